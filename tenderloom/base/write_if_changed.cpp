#include "tenderloom/base/write_if_changed.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>

#include "tenderloom/base/files.h"
#include "tenderloom/base/md5.h"

namespace tl {

namespace {

constexpr size_t kPiece = size_t(1) << 20;

// An open regular file, read a piece at a time.
class Reader {
 public:
  explicit Reader(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat st {};
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) size_ = int64_t(st.st_size);
  }
  ~Reader() {
    if (fd_ >= 0) ::close(fd_);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // The file's size; -1 when it could not be opened or is no regular file.
  int64_t Size() const { return size_; }
  // Reads exactly `n` bytes into `dest`; false on a short read or an error.
  bool Read(char* dest, size_t n) {
    while (n > 0) {
      const ssize_t r = ::read(fd_, dest, n);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      dest += r;
      n -= size_t(r);
    }
    return true;
  }
  // True when nothing follows what was read (the file did not grow meanwhile).
  bool AtEnd() {
    char c;
    ssize_t r;
    do r = ::read(fd_, &c, 1);
    while (r < 0 && errno == EINTR);
    return r == 0;
  }

 private:
  int fd_;
  int64_t size_ = -1;
};

}  // namespace

bool FileHolds(const std::string& path, std::string_view bytes) {
  Reader in(path);
  if (in.Size() != int64_t(bytes.size())) return false;
  std::unique_ptr<char[]> buffer(new char[kPiece]);
  for (size_t at = 0; at < bytes.size(); at += kPiece) {
    const size_t n = std::min(kPiece, bytes.size() - at);
    if (!in.Read(buffer.get(), n) || std::memcmp(buffer.get(), bytes.data() + at, n) != 0)
      return false;
  }
  return in.AtEnd();
}

bool FilesHoldTheSame(const std::string& a, const std::string& b) {
  Reader ra(a), rb(b);
  if (ra.Size() < 0 || ra.Size() != rb.Size()) return false;
  std::unique_ptr<char[]> bufA(new char[kPiece]), bufB(new char[kPiece]);
  for (int64_t left = ra.Size(); left > 0;) {
    const size_t n = size_t(std::min<int64_t>(left, int64_t(kPiece)));
    if (!ra.Read(bufA.get(), n) || !rb.Read(bufB.get(), n) ||
        std::memcmp(bufA.get(), bufB.get(), n) != 0)
      return false;
    left -= int64_t(n);
  }
  return ra.AtEnd() && rb.AtEnd();
}

void RemoveLeftoversOf(const std::string& path) {
  const std::string base = std::filesystem::path(path).filename().string();
  RemoveLeftoverTemps(path,
                      [&base](std::string_view name) { return IsAtomicWriteTemp(name, base); });
}

namespace {

// `write` unless `same` (the file at `path` holds what it would write already): then only what
// killed writes left beside the file goes.
bool WriteUnlessSame(const std::string& path, bool same, bool* written,
                     const std::function<bool()>& write) {
  if (written) *written = false;
  if (same) {
    RemoveLeftoversOf(path);
    return true;
  }
  if (!write()) return false;
  if (written) *written = true;
  return true;
}

}  // namespace

bool WriteFileIfChanged(const std::string& path, std::string_view bytes, bool* written,
                        std::string* error) {
  return WriteUnlessSame(path, FileHolds(path, bytes), written,
                         [&] { return WriteFileAtomic(path, bytes, error); });
}

bool CopyFileIfChanged(const std::string& from, const std::string& to, bool* written,
                       std::string* error) {
  return WriteUnlessSame(to, FilesHoldTheSame(from, to), written,
                         [&] { return CopyFileAtomic(from, to, error); });
}

bool WriteFileAtomicWithDigest(const std::string& path, std::string_view bytes, std::string* md5,
                               std::string* error) {
  if (!md5) return WriteFileAtomic(path, bytes, error);
  std::string digest;
  std::thread hashing;
  try {
    hashing = std::thread([&digest, bytes] { digest = MD5Hex(bytes); });
  } catch (const std::system_error&) {
    // No thread to be had: the digest after the write, from the same bytes.
  }
  const bool ok = WriteFileAtomic(path, bytes, error);
  const int reason = errno;
  if (hashing.joinable())
    hashing.join();
  else if (ok)
    digest = MD5Hex(bytes);
  errno = reason;
  if (ok) *md5 = std::move(digest);
  return ok;
}

}  // namespace tl
