#include "tenderloom/base/atomic_file_writer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "tenderloom/base/files_detail.h"

namespace fs = std::filesystem;

namespace tl {
namespace {

using files_detail::Errno;
using files_detail::Fd;
using files_detail::kTempBaseLength;
using files_detail::SetError;

}  // namespace

AtomicFileWriter::~AtomicFileWriter() { Abandon(); }

void AtomicFileWriter::Abandon() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(tmp_.c_str());
    fd_ = -1;
  }
}

bool AtomicFileWriter::Fail(const std::string& what, int e, std::string* error) {
  Abandon();
  errno_ = e;
  SetError(error, "Cannot write \"" + path_ + "\": " + what + ": " + Errno(e));
  errno = e;  // the reason, not what the clean-up left
  return false;
}

namespace {

std::mutex privateRootsMutex;
std::vector<std::string>& PrivateRoots() {
  static std::vector<std::string> roots;
  return roots;
}

// `path` made absolute and lexically normal, without a trailing '/'.
std::string NormalPath(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(path), ec);
  if (ec) p = fs::path(path);
  std::string out = p.lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

bool PrivateRootOf(const std::string& path, std::string* root);
void MakeFoldersPrivateBetween(const std::string& root, const std::string& folder);

}  // namespace

void AddPrivateRoot(const std::string& folder) {
  const std::string root = NormalPath(folder);
  std::lock_guard<std::mutex> lock(privateRootsMutex);
  auto& roots = PrivateRoots();
  if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
}

namespace {

bool PrivateRootOf(const std::string& path, std::string* root) {
  const std::string p = NormalPath(path);
  std::lock_guard<std::mutex> lock(privateRootsMutex);
  for (const std::string& r : PrivateRoots()) {
    if (p.size() > r.size() && p.compare(0, r.size(), r) == 0 && (r == "/" || p[r.size()] == '/')) {
      if (root) *root = r;
      return true;
    }
  }
  return false;
}

void MakeFoldersPrivateBetween(const std::string& root, const std::string& folder) {
  const std::string f = NormalPath(folder);
  if (f.size() < root.size() || f.compare(0, root.size(), root) != 0) return;
  for (size_t pos = root.size(); pos != std::string::npos;) {
    const size_t next = f.find('/', pos + 1);
    const std::string part = f.substr(0, next);
    struct stat st {};
    // Never through a link: a folder that is one is left as it is.
    if (::lstat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 07777) != 0700 &&
        st.st_uid == ::geteuid())
      ::chmod(part.c_str(), 0700);
    pos = next;
  }
}

}  // namespace

bool UnderPrivateRoot(const std::string& path) {
  return PrivateRootOf(path, nullptr);
}

bool AtomicFileWriter::Open(const std::string& givenPath, std::string* error, int forcedMode) {
  Abandon();
  errno_ = 0;
  if (givenPath.empty() || givenPath.back() == '/') {
    SetError(error, "Cannot write \"" + givenPath + "\": not a file name");
    errno = errno_ = EINVAL;
    return false;
  }
  // A file reached through a symbolic link is replaced where it really is; renaming over the
  // link would turn the link into a separate copy.
  path_ = givenPath;
  struct stat lst {};
  if (::lstat(path_.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    std::error_code ec;
    const fs::path real = fs::canonical(path_, ec);
    if (!ec) path_ = real.string();
  }
  const size_t slash = path_.rfind('/');
  dir_ = slash == std::string::npos ? "." : (slash == 0 ? "/" : path_.substr(0, slash));
  base_ = slash == std::string::npos ? path_ : path_.substr(slash + 1);

  // Keep the permissions of the file being replaced.
  mode_ = 0666;
  keepMode_ = false;
  struct stat old {};
  if (::stat(path_.c_str(), &old) == 0) {
    if (S_ISDIR(old.st_mode)) {
      SetError(error, "Cannot write \"" + path_ + "\": it is a folder");
      errno = errno_ = EISDIR;
      return false;
    }
    mode_ = old.st_mode & 07777;
    keepMode_ = true;
  }
  if (forcedMode >= 0) {
    mode_ = static_cast<mode_t>(forcedMode);
    keepMode_ = true;
  } else if (std::string root; PrivateRootOf(path_, &root)) {
    // Below a private root: the owner's rights only, and the folders on the way entered by the
    // owner alone.
    mode_ = keepMode_ ? ((mode_ & S_IWUSR) ? 0600 : 0400) : 0600;
    keepMode_ = true;
    forcedMode = static_cast<int>(mode_);
    MakeFoldersPrivateBetween(root, dir_);
  }

  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    unsigned char rnd[6];
    if (::getrandom(rnd, sizeof rnd, 0) != static_cast<ssize_t>(sizeof rnd))
      for (size_t i = 0; i < sizeof rnd; ++i)
        rnd[i] = static_cast<unsigned char>((::getpid() >> (8 * (i % 4))) + attempt * 37 + i);
    static const char kHex[] = "0123456789abcdef";
    std::string suffix;
    for (unsigned char c : rnd) {
      suffix.push_back(kHex[c >> 4]);
      suffix.push_back(kHex[c & 15]);
    }
    tmp_ = dir_ + "/." + base_.substr(0, kTempBaseLength) + "." + suffix + ".tmp";
    // A file that is to be private never exists with wider rights, not even for a moment.
    fd = ::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                forcedMode >= 0 ? static_cast<mode_t>(forcedMode) & 0600 : 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd >= 0) LockTempFile(fd);
  if (fd < 0) {
    const int e = errno;
    SetError(error, "Cannot create a temporary file beside \"" + path_ + "\": " + Errno(e));
    errno = errno_ = e;
    return false;
  }
  fd_ = fd;
  written_ = started_ = 0;
  return true;
}

bool AtomicFileWriter::Write(std::string_view bytes, std::string* error) {
  if (fd_ < 0) {
    SetError(error, "Cannot write \"" + path_ + "\": the file is not open");
    return false;
  }
  // Written a megabyte at a time; the disk is set to write each one at once, while the next is
  // copied (the sync at Commit still waits for all of it).
  constexpr size_t kPiece = size_t(1) << 20;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = ::write(fd_, bytes.data() + done, std::min(kPiece, bytes.size() - done));
    if (w < 0) {
      if (errno == EINTR) continue;
      return Fail("write failed", errno, error);
    }
    done += static_cast<size_t>(w);
    written_ += static_cast<uint64_t>(w);
    if (written_ - started_ >= kPiece) {
      ::sync_file_range(fd_, static_cast<off64_t>(started_), static_cast<off64_t>(written_ - started_),
                        SYNC_FILE_RANGE_WRITE);
      started_ = written_;
    }
  }
  return true;
}

bool AtomicFileWriter::Commit(std::string* error) {
  if (fd_ < 0) {
    SetError(error, "Cannot write \"" + path_ + "\": the file is not open");
    return false;
  }
  if (keepMode_ && ::fchmod(fd_, mode_) != 0) return Fail("cannot set permissions", errno, error);
  if (::fsync(fd_) != 0) return Fail("flush to disk failed", errno, error);
  // Renamed while still open and locked, so no clean-up of another write takes it for a
  // leftover; the data is on disk already, closing cannot lose it.
  if (::rename(tmp_.c_str(), path_.c_str()) != 0) return Fail("cannot replace it", errno, error);
  ::close(fd_);
  fd_ = -1;
  // The folder is opened once: synced, then cleared of leftovers of interrupted writes.
  Fd d(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.fd < 0) return true;
  ::fsync(d.fd);
  const std::string base = base_;
  files_detail::RemoveLeftoverTempsAt(
      d.fd, [&](std::string_view name) { return IsAtomicWriteTemp(name, base); });
  return true;
}

bool AtomicFileWriter::CommitWritten(std::string* error) {
  if (fd_ < 0) {
    SetError(error, "Cannot write \"" + path_ + "\": the file is not open");
    return false;
  }
  // The writer may have replaced the file by a rename of its own: the file that stands at the
  // temporary name now is the one synced and put in place, under our lock.
  const int now = ::open(tmp_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (now < 0) return Fail("the written file is gone", errno, error);
  struct stat st {};
  if (::fstat(now, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int e = errno ? errno : EINVAL;
    ::close(now);
    return Fail("the written file is not a file", e, error);
  }
  ::close(fd_);
  fd_ = now;
  LockTempFile(fd_);
  return Commit(error);
}

bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error) {
  AtomicFileWriter w;
  return w.Open(path, error) && w.Write(bytes, error) && w.Commit(error);
}

bool WriteFilePrivate(const std::string& path, std::string_view bytes, std::string* error) {
  AtomicFileWriter w;
  return w.Open(path, error, 0600) && w.Write(bytes, error) && w.Commit(error);
}

namespace {

// `from` copied over `to` through an AtomicFileWriter opened with `forcedMode`, a piece at a
// time; `writeErrno` as for CopyFilePrivate.
bool CopyThroughWriter(const std::string& from, const std::string& to, int forcedMode,
                       std::string* error, int* writeErrno) {
  if (writeErrno) *writeErrno = 0;
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.fd < 0) {
    SetError(error, "Cannot open \"" + from + "\": " + Errno(errno));
    return false;
  }
  AtomicFileWriter out;
  auto writeFailed = [&] {
    if (writeErrno) *writeErrno = out.ErrorNumber();
    return false;
  };
  if (!out.Open(to, error, forcedMode)) return writeFailed();
  std::vector<char> buf(size_t(1) << 20);
  for (;;) {
    const ssize_t r = ::read(in.fd, buf.data(), buf.size());
    if (r < 0) {
      if (errno == EINTR) continue;
      SetError(error, "Cannot read \"" + from + "\": " + Errno(errno));
      return false;  // the writer removes its temporary file
    }
    if (r == 0) break;
    if (!out.Write(std::string_view(buf.data(), size_t(r)), error)) return writeFailed();
  }
  return out.Commit(error) || writeFailed();
}

}  // namespace

bool CopyFilePrivate(const std::string& from, const std::string& to, std::string* error,
                     int* writeErrno) {
  return CopyThroughWriter(from, to, 0600, error, writeErrno);
}

bool CopyFileAtomic(const std::string& from, const std::string& to, std::string* error,
                    int* writeErrno) {
  return CopyThroughWriter(from, to, -1, error, writeErrno);
}

bool LockTempFile(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

bool IsAtomicWriteTemp(std::string_view name, std::string_view base) {
  // "." + base (its first kTempBaseLength bytes) + "." + 12 lower-case hex digits + ".tmp"
  base = base.substr(0, std::min(base.size(), kTempBaseLength));
  constexpr size_t kHexDigits = 12;
  if (name.size() != 1 + base.size() + 1 + kHexDigits + 4) return false;
  if (name[0] != '.' || name.substr(1, base.size()) != base || name[1 + base.size()] != '.')
    return false;
  const std::string_view hex = name.substr(2 + base.size(), kHexDigits);
  for (char c : hex)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return name.substr(name.size() - 4) == ".tmp";
}

bool IsAtomicWriteTempOfAnyFile(std::string_view name) {
  // "." + a name of 1 to kTempBaseLength bytes + "." + 12 lower-case hex digits + ".tmp"
  constexpr size_t kTail = 1 + 12 + 4;
  if (name.size() < 1 + 1 + kTail || name.size() > 1 + kTempBaseLength + kTail || name[0] != '.')
    return false;
  return IsAtomicWriteTemp(name, name.substr(1, name.size() - 1 - kTail));
}

}  // namespace tl
