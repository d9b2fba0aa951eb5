/*
 * Reads and writes a container made of a fixed header, a directory of uniquely named parameters
 * and uniquely named streams (each with offset, length and CRC-32), then the stream bytes in
 * directory order. EdfWriter collects entries, and Build lays them out, computing offsets from the
 * directory's size. EdfReader::Open reads the header and directory and validates them through
 * ParseEdfDirectory. ReadStream later reopens the file, checks its size is unchanged and verifies
 * the stream's CRC. All integers are little-endian.
 */
#include "platform/edf/edf_container.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "tenderloom/base/files.h"

namespace tl::edf {

namespace {

// Reads `bytes` bytes from `at`, taking the last byte as the highest; e.g. 01 02 gives 0x0201.
uint64_t GetLE(std::string_view b, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

void PutLE(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The limit of 0xFFFF is because names are stored with a 2-byte length.
bool ValidName(std::string_view s) {
  return !s.empty() && s.size() <= 0xFFFF && s.find('\0') == std::string_view::npos;
}

// Reads within [pos, end) of `b`, refusing to step past `end`.
struct Cursor {
  std::string_view b;
  size_t pos;
  size_t end;
  bool Take(size_t n, std::string_view* out) {
    // Compared as `end - pos` so a huge `n` cannot wrap; `pos` never passes `end`.
    if (n > end - pos) return false;
    *out = b.substr(pos, n);
    pos += n;
    return true;
  }
  bool Int(int bytes, uint64_t* v) {
    std::string_view s;
    if (!Take(static_cast<size_t>(bytes), &s)) return false;
    *v = GetLE(s, 0, bytes);
    return true;
  }
};

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// Loops because pread may return fewer bytes than asked. Zero (end of file) or an error fails the
// whole read, so a file that shrank never yields a partly filled buffer.
bool PreadAll(int fd, char* dst, size_t n, uint64_t offset) {
  while (n > 0) {
    const ssize_t r = ::pread(fd, dst, n, static_cast<off_t>(offset));
    if (r <= 0) return false;
    dst += r;
    n -= static_cast<size_t>(r);
    offset += static_cast<uint64_t>(r);
  }
  return true;
}

// Closes the descriptor on every return path.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

uint32_t EdfCrc32(std::string_view bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  for (size_t at = 0; at < bytes.size();) {
    // zlib's crc32 takes a uInt length, so the input is fed in chunks of at most 1 GiB.
    const size_t n = std::min<size_t>(bytes.size() - at, 1u << 30);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + at), static_cast<uInt>(n));
    at += n;
  }
  return static_cast<uint32_t>(crc);
}

const std::string* EdfDirectory::FindParam(std::string_view name) const {
  for (const auto& p : params)
    if (p.first == name) return &p.second;
  return nullptr;
}

const EdfStreamEntry* EdfDirectory::FindStream(std::string_view name) const {
  for (const auto& s : streams)
    if (s.name == name) return &s;
  return nullptr;
}

bool ParseEdfDirectory(std::string_view head, uint64_t fileSize, EdfDirectory* dir,
                       std::string* error) {
  *dir = {};
  if (head.size() < kEdfHeaderSize || head.substr(0, kEdfMagic.size()) != kEdfMagic)
    return Fail(error, "not an EDF document");
  if (GetLE(head, 8, 2) != 1) return Fail(error, "unknown EDF version");
  if (GetLE(head, 10, 2) != 0) return Fail(error, "unknown EDF flags");
  const uint64_t paramCount = GetLE(head, 12, 4);
  const uint64_t streamCount = GetLE(head, 16, 4);
  const uint64_t dirSize = GetLE(head, 20, 4);
  if (paramCount > kMaxEdfEntries || streamCount > kMaxEdfEntries || dirSize > kMaxEdfDirectory)
    return Fail(error, "EDF directory too large");
  // The earlier check guarantees head.size() >= kEdfHeaderSize, so no subtraction here can wrap.
  // The directory must fit both within the file and within the bytes given.
  if (fileSize < head.size() || fileSize - kEdfHeaderSize < dirSize ||
      head.size() - kEdfHeaderSize < dirSize)
    return Fail(error, "EDF directory runs past the end of the file");
  const uint64_t dataStart = kEdfHeaderSize + dirSize;
  // The cursor stops at dataStart, so entries cannot read into stream data.
  Cursor c{head, kEdfHeaderSize, static_cast<size_t>(dataStart)};
  for (uint64_t i = 0; i < paramCount; ++i) {
    uint64_t n = 0, m = 0;
    std::string_view name, value;
    if (!c.Int(2, &n) || !c.Take(n, &name) || !c.Int(4, &m) || !c.Take(m, &value))
      return Fail(error, "EDF parameter runs past the directory");
    // A repeated name is refused, so every lookup by name has a single answer.
    if (!ValidName(name) || value.find('\0') != std::string_view::npos || dir->FindParam(name))
      return Fail(error, "bad EDF parameter");
    dir->params.emplace_back(std::string(name), std::string(value));
  }
  for (uint64_t i = 0; i < streamCount; ++i) {
    uint64_t n = 0;
    std::string_view name;
    EdfStreamEntry e;
    uint64_t crc = 0;
    if (!c.Int(2, &n) || !c.Take(n, &name) || !c.Int(8, &e.offset) || !c.Int(8, &e.length) ||
        !c.Int(4, &crc))
      return Fail(error, "EDF stream entry runs past the directory");
    if (!ValidName(name) || dir->FindStream(name)) return Fail(error, "bad EDF stream name");
    // E.g. fileSize 1000, offset 900: length 100 passes and length 101 fails. `fileSize -
    // e.offset` runs only after `offset <= fileSize` is known.
    if (e.offset < dataStart || e.offset > fileSize || e.length > fileSize - e.offset)
      return Fail(error, "EDF stream lies outside the file");
    e.name = std::string(name);
    e.crc = static_cast<uint32_t>(crc);
    dir->streams.push_back(std::move(e));
  }
  // The entries must use the declared directory size exactly.
  if (c.pos != c.end) return Fail(error, "EDF directory has bytes left over");
  return true;
}

bool EdfReader::Open(const std::string& path, std::string* error) {
  dir_ = {};
  path_.clear();
  Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat st {};
  if (f.fd < 0 || ::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode))
    return Fail(error, "cannot open \"" + path + "\"");
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  // A file shorter than the header gives a short head, which ParseEdfDirectory then refuses.
  std::string head(static_cast<size_t>(std::min<uint64_t>(size, kEdfHeaderSize)), '\0');
  if (!PreadAll(f.fd, head.data(), head.size(), 0)) return Fail(error, "cannot read the header");
  // The directory is read only when the magic matches and its size fits. Otherwise head stays
  // header-only and ParseEdfDirectory reports the specific problem.
  if (head.size() == kEdfHeaderSize && head.substr(0, 8) == kEdfMagic) {
    const uint64_t dirSize = GetLE(head, 20, 4);
    if (dirSize <= kMaxEdfDirectory && dirSize <= size - kEdfHeaderSize) {
      head.resize(kEdfHeaderSize + dirSize);
      if (!PreadAll(f.fd, head.data() + kEdfHeaderSize, dirSize, kEdfHeaderSize))
        return Fail(error, "cannot read the directory");
    }
  }
  if (!ParseEdfDirectory(head, size, &dir_, error)) return false;
  // path_ and fileSize_ are set only after a successful parse, which ReadStream relies on.
  path_ = path;
  fileSize_ = size;
  return true;
}

bool EdfReader::ReadStream(std::string_view name, std::string* out, std::string* error) const {
  const EdfStreamEntry* e = dir_.FindStream(name);
  if (!e) return Fail(error, "no stream \"" + std::string(name) + "\"");
  Fd f{::open(path_.c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat st {};
  // The file may have changed since Open: check the size again before trusting the offsets.
  if (f.fd < 0 || ::fstat(f.fd, &st) != 0 || static_cast<uint64_t>(st.st_size) != fileSize_)
    return Fail(error, "the document changed or cannot be read");
  // e->length was bounded by the file size at Open, and that size was rechecked just above.
  std::string bytes(static_cast<size_t>(e->length), '\0');
  if (!PreadAll(f.fd, bytes.data(), bytes.size(), e->offset))
    return Fail(error, "cannot read the stream");
  // A mismatch leaves `out` untouched.
  if (EdfCrc32(bytes) != e->crc) return Fail(error, "the stream is damaged");
  *out = std::move(bytes);
  return true;
}

bool EdfWriter::AddParam(std::string name, std::string value) {
  // The limits match the field widths: 2-byte name length and 4-byte value length.
  if (!ValidName(name) || value.find('\0') != std::string::npos || value.size() > 0xFFFFFFFFu)
    return false;
  for (const auto& p : params_)
    if (p.first == name) return false;
  params_.emplace_back(std::move(name), std::move(value));
  return true;
}

bool EdfWriter::AddStream(std::string name, std::string bytes) {
  // The stream's size is not limited here; its length field is 8 bytes.
  if (!ValidName(name)) return false;
  for (const auto& s : streams_)
    if (s.first == name) return false;
  streams_.emplace_back(std::move(name), std::move(bytes));
  return true;
}

std::string EdfWriter::Build() const {
  std::string dir;
  for (const auto& [name, value] : params_) {
    PutLE(dir, name.size(), 2);
    dir += name;
    PutLE(dir, value.size(), 4);
    dir += value;
  }
  // Stream offsets depend on the whole directory size, so each stream entry's size (2 + name + 8 +
  // 8 + 4) is added first. E.g. parameter "a"="xy" takes 9 bytes and stream "s" takes 23, so
  // dirSize is 32 and the first stream starts at the header size + 32.
  size_t dirSize = dir.size();
  for (const auto& s : streams_) dirSize += 2 + s.first.size() + 8 + 8 + 4;
  uint64_t offset = kEdfHeaderSize + dirSize;
  for (const auto& [name, bytes] : streams_) {
    PutLE(dir, name.size(), 2);
    dir += name;
    PutLE(dir, offset, 8);
    PutLE(dir, bytes.size(), 8);
    PutLE(dir, EdfCrc32(bytes), 4);
    offset += bytes.size();
  }
  // The header is built after the directory so that dir.size() is known.
  std::string out(kEdfMagic);
  PutLE(out, 1, 2);
  PutLE(out, 0, 2);
  PutLE(out, params_.size(), 4);
  PutLE(out, streams_.size(), 4);
  PutLE(out, dir.size(), 4);
  out += dir;
  for (const auto& s : streams_) out += s.second;
  return out;
}

bool EdfWriter::Save(const std::string& path, std::string* error) const {
  // The Add methods do not limit counts, so they are checked here against the parser's own limit.
  if (params_.size() > kMaxEdfEntries || streams_.size() > kMaxEdfEntries)
    return Fail(error, "too many EDF entries");
  return WriteFileAtomic(path, Build(), error);
}

}  // namespace tl::edf
