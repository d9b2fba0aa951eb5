#include "tenderloom/projectfiles/zip_archive.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "tenderloom/base/text_codec.h"

namespace tl {

void SetZipSignatures(ZipSignatures& sigs, uint32_t Central, uint32_t Local,
                      uint32_t EndOfCentral) {
  // Written only when they change: the package job sets them again on its worker thread,
  // after the window's thread has set the same words before starting it.
  const uint32_t c = Central ? Central : kZipStdCentralSig;
  const uint32_t l = Local ? Local : kZipStdLocalSig;
  const uint32_t e = EndOfCentral ? EndOfCentral : kZipStdEndSig;
  if (sigs.central != c) sigs.central = c;
  if (sigs.local != l) sigs.local = l;
  if (sigs.endOfCentral != e) sigs.endOfCentral = e;
}

void SetProgramZipSignatures(ZipSignatures& sigs) {
  SetZipSignatures(sigs, kZipProgramCentralSig, kZipProgramLocalSig, kZipProgramEndSig);
}

namespace {

constexpr size_t kChunk = 256 * 1024;
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kEndRecordSize = 22;
constexpr uint32_t kZip64LocatorSig = 0x07064B50;
constexpr uint16_t kFlagEncrypted = 1;
constexpr uint16_t kFlagDataDescriptor = 8;
constexpr uint16_t kFlagStrongEncryption = 0x40;
constexpr uint16_t kFlagUtf8 = 0x800;

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

uint16_t Get16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void Put16(std::string& s, uint16_t v) {
  s.push_back(char(v & 0xFF));
  s.push_back(char(v >> 8));
}
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}

// The traditional PKWARE stream cipher.
class ZipCrypto {
 public:
  explicit ZipCrypto(const std::string& password) {
    for (unsigned char c : password) Update(c);
  }
  uint8_t Decrypt(uint8_t c) {
    uint8_t plain = c ^ StreamByte();
    Update(plain);
    return plain;
  }
  uint8_t Encrypt(uint8_t plain) {
    uint8_t c = plain ^ StreamByte();
    Update(plain);
    return c;
  }
  void DecryptBuffer(char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) p[i] = char(Decrypt(uint8_t(p[i])));
  }
  void EncryptBuffer(char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) p[i] = char(Encrypt(uint8_t(p[i])));
  }

 private:
  static uint32_t Crc(uint32_t crc, uint8_t b) {
    static const z_crc_t* table = get_crc_table();
    return table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  }
  void Update(uint8_t c) {
    k0_ = Crc(k0_, c);
    k1_ = (k1_ + (k0_ & 0xFF)) * 134775813u + 1;
    k2_ = Crc(k2_, uint8_t(k1_ >> 24));
  }
  uint8_t StreamByte() const {
    uint32_t t = (k2_ | 2) & 0xFFFF;
    return uint8_t((t * (t ^ 1)) >> 8);
  }
  uint32_t k0_ = 0x12345678u, k1_ = 0x23456789u, k2_ = 0x34567890u;
};

class MemorySource : public ZipSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  uint64_t Size() const override { return bytes_.size(); }
  bool ReadAt(uint64_t offset, void* buffer, size_t n) override {
    if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
    if (n) std::memcpy(buffer, bytes_.data() + offset, n);
    return true;
  }

 private:
  std::string_view bytes_;
};

class FileSource : public ZipSource {
 public:
  FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~FileSource() override { ::close(fd_); }
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, void* buffer, size_t n) override {
    if (offset > size_ || n > size_ - offset) return false;
    char* p = static_cast<char*>(buffer);
    while (n > 0) {
      ssize_t got = ::pread(fd_, p, n, off_t(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      p += got;
      n -= size_t(got);
      offset += uint64_t(got);
    }
    return true;
  }

 private:
  int fd_;
  uint64_t size_;
};

// True for bytes that can follow a GBK lead byte as its trail.
bool IsGbkTrailByte(unsigned char c) {
  return c >= 0x40 && c <= 0xFE && c != 0x7F;
}

// Splits stored name bytes at '/' and '\\'. In GBK names a backslash byte can be the second
// byte of a double-byte character, so lead bytes carry their trail byte along; a lead byte
// before a byte that cannot be a trail ('/' among them) stands alone, as the decoder takes it.
std::vector<std::string> SplitRaw(std::string_view raw, bool utf8, bool* leadingSep,
                                  bool* trailingSep) {
  std::vector<std::string> parts;
  std::string cur;
  bool lastWasSep = false;
  for (size_t i = 0; i < raw.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(raw[i]);
    if (!utf8 && IsGbkLeadByte(c) && i + 1 < raw.size() &&
        IsGbkTrailByte(static_cast<unsigned char>(raw[i + 1]))) {
      cur.push_back(char(c));
      cur.push_back(raw[++i]);
      lastWasSep = false;
      continue;
    }
    if (c == '/' || c == '\\') {
      if (i == 0 && leadingSep) *leadingSep = true;
      parts.push_back(std::move(cur));
      cur.clear();
      lastWasSep = true;
      continue;
    }
    cur.push_back(char(c));
    lastWasSep = false;
  }
  if (trailingSep) *trailingSep = lastWasSep;
  if (!lastWasSep) parts.push_back(std::move(cur));
  return parts;
}

uint32_t DosDateTime(int64_t t) {
  time_t tt = time_t(t);
  struct tm tmv;
  if (!localtime_r(&tt, &tmv) || tmv.tm_year < 80) {
    return (uint32_t((0 << 9) | (1 << 5) | 1) << 16);  // 1980-01-01 00:00
  }
  if (tmv.tm_year > 207) tmv.tm_year = 207;
  uint32_t date = uint32_t(((tmv.tm_year - 80) << 9) | ((tmv.tm_mon + 1) << 5) | tmv.tm_mday);
  uint32_t time = uint32_t((tmv.tm_hour << 11) | (tmv.tm_min << 5) | (tmv.tm_sec / 2));
  return (date << 16) | time;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// ZipEntry

bool ZipEntry::IsDirectory() const {
  bool trailing = false;
  SplitRaw(rawName, utf8Name, nullptr, &trailing);
  return trailing;
}

bool ZipEntry::ReadOnly() const {
  unsigned host = versionMadeBy >> 8;
  if (host == 3) {  // Unix: mode bits in the high half
    uint32_t mode = externalAttributes >> 16;
    if (mode != 0) return (mode & 0200) == 0;
  }
  return (externalAttributes & 0x01) != 0;
}

int64_t ZipEntry::ModTime() const {
  struct tm tmv {};
  tmv.tm_year = ((dosDate >> 9) & 0x7F) + 80;
  tmv.tm_mon = std::clamp(int((dosDate >> 5) & 0x0F), 1, 12) - 1;
  tmv.tm_mday = std::clamp(int(dosDate & 0x1F), 1, 31);
  tmv.tm_hour = std::min(int((dosTime >> 11) & 0x1F), 23);
  tmv.tm_min = std::min(int((dosTime >> 5) & 0x3F), 59);
  tmv.tm_sec = std::min(int(dosTime & 0x1F) * 2, 59);
  tmv.tm_isdst = -1;
  return int64_t(mktime(&tmv));
}

bool SplitMemberName(const ZipEntry& entry, std::vector<std::string>& parts, std::string* error) {
  parts.clear();
  const std::string& raw = entry.rawName;
  const std::string shown = "\"" + entry.name + "\"";
  if (raw.empty()) {
    SetError(error, "a member has an empty name");
    return false;
  }
  if (raw.find('\0') != std::string::npos) {
    SetError(error, "member name " + shown + " contains a NUL byte");
    return false;
  }
  // The checks run on the name as it will be written, decoded first and split afterwards: a
  // byte pair that looks like one GBK character to a byte-wise split can decode to a character
  // and a separator (0x81 '/'), which would carry a ".." past a check of the stored bytes.
  const std::string decoded = entry.utf8Name ? raw : GbkToUtf8(raw);
  bool leading = false;
  std::vector<std::string> names = SplitRaw(decoded, true, &leading, nullptr);
  if (leading) {
    SetError(error, "member name " + shown + " is an absolute path");
    return false;
  }
  if (!names.empty() && names[0].size() >= 2 && names[0][1] == ':' &&
      std::isalpha(static_cast<unsigned char>(names[0][0]))) {
    SetError(error, "member name " + shown + " starts with a drive letter");
    return false;
  }
  for (std::string& n : names) {
    if (n.empty() || n == ".") continue;
    if (n == "..") {
      SetError(error, "member name " + shown + " leads out of the target folder");
      return false;
    }
    parts.push_back(std::move(n));
  }
  if (parts.empty()) {
    SetError(error, "member name " + shown + " names no file");
    return false;
  }
  return true;
}

std::string MemberNameBytes(const std::string& utf8Name, bool& utf8) {
  std::string gbk = Utf8ToGbk(utf8Name);
  if (GbkToUtf8(gbk) == utf8Name) {
    utf8 = false;
    return gbk;
  }
  utf8 = true;
  return utf8Name;
}

// ---------------------------------------------------------------------------------------------
// ZipReader

ZipReader::ZipReader(const ZipSignatures& sigs) : sigs_(sigs) {}
ZipReader::~ZipReader() = default;

bool ZipReader::Open(const std::string& path, std::string* error) {
  entries_.clear();
  source_.reset();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetError(error, "cannot open \"" + path + "\": " + std::strerror(errno));
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    SetError(error, "\"" + path + "\" is not a regular file");
    return false;
  }
  source_ = std::make_unique<FileSource>(fd, uint64_t(st.st_size));
  if (!ReadDirectory(error)) {
    source_.reset();
    return false;
  }
  return true;
}

bool ZipReader::OpenMemory(std::string_view bytes, std::string* error) {
  entries_.clear();
  source_ = std::make_unique<MemorySource>(bytes);
  if (!ReadDirectory(error)) {
    source_.reset();
    return false;
  }
  return true;
}

bool ZipReader::ReadDirectory(std::string* error) {
  const uint64_t size = source_->Size();
  if (size < kEndRecordSize) {
    SetError(error, "not an archive: the file is too short");
    return false;
  }
  // Search backwards for the end record over the tail that can hold it.
  const size_t span = size_t(std::min<uint64_t>(size, kZipEndSearchSpan));
  std::string tail(span, '\0');
  if (!source_->ReadAt(size - span, tail.data(), span)) {
    SetError(error, "cannot read the archive");
    return false;
  }
  const auto* t = reinterpret_cast<const unsigned char*>(tail.data());
  const uint32_t endSig = sigs_.EndOfCentral();
  size_t endPos = std::string::npos;
  for (size_t i = span - kEndRecordSize + 1; i-- > 0;) {
    if (Get32(t + i) != endSig) continue;
    uint16_t commentLen = Get16(t + i + 20);
    if (i + kEndRecordSize + commentLen <= span) {
      endPos = i;
      break;
    }
  }
  if (endPos == std::string::npos) {
    SetError(error, "not an archive of this kind: no end record found");
    return false;
  }
  const unsigned char* e = t + endPos;
  const uint64_t endOffset = size - span + endPos;
  const uint16_t diskNo = Get16(e + 4), cdDisk = Get16(e + 6);
  const uint16_t diskEntries = Get16(e + 8), totalEntries = Get16(e + 10);
  const uint32_t cdSize = Get32(e + 12), cdOffset = Get32(e + 16);
  comment_.assign(reinterpret_cast<const char*>(e + 22), Get16(e + 20));

  if (totalEntries == 0xFFFF || cdSize == 0xFFFFFFFFu || cdOffset == 0xFFFFFFFFu ||
      (endPos >= 20 && Get32(e - 20) == kZip64LocatorSig)) {
    SetError(error, "ZIP64 archives are not supported");
    return false;
  }
  if (diskNo != 0 || cdDisk != 0 || diskEntries != totalEntries) {
    SetError(error, "archives spread over several disks are not supported");
    return false;
  }
  if (uint64_t(cdOffset) + cdSize > endOffset) {
    SetError(error, "damaged archive: the central directory lies outside the file");
    return false;
  }
  if (uint64_t(totalEntries) * kCentralHeaderSize > cdSize) {
    SetError(error, "damaged archive: the central directory is too short for its entries");
    return false;
  }
  std::string cd(cdSize, '\0');
  if (!source_->ReadAt(cdOffset, cd.data(), cdSize)) {
    SetError(error, "cannot read the central directory");
    return false;
  }
  const auto* c = reinterpret_cast<const unsigned char*>(cd.data());
  const uint32_t centralSig = sigs_.Central();
  const uint32_t localSig = sigs_.Local();
  size_t pos = 0;
  std::vector<ZipEntry> entries;
  entries.reserve(totalEntries);
  for (size_t n = 0; n < totalEntries; ++n) {
    const std::string where = "damaged archive: central directory entry " + std::to_string(n + 1);
    if (cdSize - pos < kCentralHeaderSize) {
      SetError(error, where + " is cut short");
      return false;
    }
    const unsigned char* h = c + pos;
    if (Get32(h) != centralSig) {
      SetError(error, where + " has a wrong signature");
      return false;
    }
    ZipEntry entry;
    entry.versionMadeBy = Get16(h + 4);
    entry.flags = Get16(h + 8);
    entry.method = Get16(h + 10);
    entry.dosTime = Get16(h + 12);
    entry.dosDate = Get16(h + 14);
    entry.crc32 = Get32(h + 16);
    entry.compressedSize = Get32(h + 20);
    entry.uncompressedSize = Get32(h + 24);
    const uint16_t nameLen = Get16(h + 28), extraLen = Get16(h + 30), commentLen = Get16(h + 32);
    const uint16_t startDisk = Get16(h + 34);
    entry.externalAttributes = Get32(h + 38);
    entry.localHeaderOffset = Get32(h + 42);
    const size_t recLen = kCentralHeaderSize + size_t(nameLen) + extraLen + commentLen;
    if (cdSize - pos < recLen) {
      SetError(error, where + " runs past the directory");
      return false;
    }
    entry.rawName.assign(reinterpret_cast<const char*>(h + kCentralHeaderSize), nameLen);
    entry.utf8Name = (entry.flags & kFlagUtf8) != 0;
    if (entry.utf8Name) {
      entry.name = entry.rawName;
    } else {
      entry.name = GbkToUtf8(entry.rawName);
      // Info-ZIP's Unicode path field carries the UTF-8 name beside a native one.
      const unsigned char* x = h + kCentralHeaderSize + nameLen;
      size_t xp = 0;
      while (xp + 4 <= extraLen) {
        uint16_t id = Get16(x + xp), len = Get16(x + xp + 2);
        if (xp + 4 + len > extraLen) break;
        if (id == 0x7075 && len >= 5 && x[xp + 4] == 1 &&
            Get32(x + xp + 5) == uint32_t(::crc32(0, h + kCentralHeaderSize, nameLen))) {
          entry.name.assign(reinterpret_cast<const char*>(x + xp + 9), len - 5);
          entry.rawName = entry.name;
          entry.utf8Name = true;
        }
        xp += 4 + size_t(len);
      }
    }
    const std::string named = where + " (\"" + entry.name + "\")";
    if (entry.compressedSize == 0xFFFFFFFFu || entry.uncompressedSize == 0xFFFFFFFFu ||
        entry.localHeaderOffset == 0xFFFFFFFFu || startDisk == 0xFFFF) {
      SetError(error, "ZIP64 archives are not supported");
      return false;
    }
    if (startDisk != 0) {
      SetError(error, "archives spread over several disks are not supported");
      return false;
    }
    if (entry.flags & kFlagStrongEncryption) {
      SetError(error, named + " uses strong encryption, which is not supported");
      return false;
    }
    if (entry.method != 0 && entry.method != 8) {
      SetError(error, named + " uses compression method " + std::to_string(entry.method) +
                          ", which is not supported");
      return false;
    }
    if (entry.Encrypted() && entry.compressedSize < 12) {
      SetError(error, named + " is too short for an encrypted member");
      return false;
    }
    if (entry.method == 0 &&
        uint64_t(entry.compressedSize) != uint64_t(entry.uncompressedSize) +
                                              (entry.Encrypted() ? 12 : 0)) {
      SetError(error, named + " is stored with sizes that disagree");
      return false;
    }
    // The local header must be there, agree with the directory, and its data must end
    // before the central directory.
    if (uint64_t(entry.localHeaderOffset) + kLocalHeaderSize > cdOffset) {
      SetError(error, named + " points outside the member data");
      return false;
    }
    unsigned char lh[kLocalHeaderSize];
    if (!source_->ReadAt(entry.localHeaderOffset, lh, kLocalHeaderSize) ||
        Get32(lh) != localSig) {
      SetError(error, named + ": local header missing or with a wrong signature");
      return false;
    }
    const uint16_t lNameLen = Get16(lh + 26), lExtraLen = Get16(lh + 28);
    if ((Get16(lh + 6) & kFlagEncrypted) != (entry.flags & kFlagEncrypted) ||
        Get16(lh + 8) != entry.method || lNameLen != nameLen) {
      SetError(error, named + ": local header disagrees with the directory");
      return false;
    }
    entry.dataOffset = uint64_t(entry.localHeaderOffset) + kLocalHeaderSize + lNameLen + lExtraLen;
    if (entry.dataOffset + entry.compressedSize > cdOffset) {
      SetError(error, named + ": member data runs into the central directory");
      return false;
    }
    std::string lname(nameLen, '\0');
    if (!source_->ReadAt(uint64_t(entry.localHeaderOffset) + kLocalHeaderSize, lname.data(),
                         nameLen) ||
        lname != std::string_view(reinterpret_cast<const char*>(h + kCentralHeaderSize), nameLen)) {
      SetError(error, named + ": local header names another member");
      return false;
    }
    entries.push_back(std::move(entry));
    pos += recLen;
  }
  // Members may not share bytes: overlapping records are a known way to make tiny archives
  // expand without bound.
  std::vector<const ZipEntry*> order;
  order.reserve(entries.size());
  for (const ZipEntry& en : entries) order.push_back(&en);
  std::sort(order.begin(), order.end(), [](const ZipEntry* a, const ZipEntry* b) {
    return a->localHeaderOffset < b->localHeaderOffset;
  });
  for (size_t i = 1; i < order.size(); ++i) {
    if (order[i]->localHeaderOffset < order[i - 1]->dataOffset + order[i - 1]->compressedSize) {
      SetError(error, "damaged archive: members \"" + order[i - 1]->name + "\" and \"" +
                          order[i]->name + "\" overlap");
      return false;
    }
  }
  entries_ = std::move(entries);
  return true;
}

bool ZipReader::Extract(size_t index, const std::string& password, const Sink& sink,
                        std::string* error, const Progress& progress) {
  if (!source_ || index >= entries_.size()) {
    SetError(error, "no such member");
    return false;
  }
  const ZipEntry& e = entries_[index];
  const std::string named = "member \"" + e.name + "\"";
  uint64_t offset = e.dataOffset;
  uint64_t remaining = e.compressedSize;
  std::unique_ptr<ZipCrypto> crypto;
  if (e.Encrypted()) {
    if (password.empty()) {
      SetError(error, named + " is encrypted and no password was given");
      return false;
    }
    crypto = std::make_unique<ZipCrypto>(password);
    char head[12];
    if (!source_->ReadAt(offset, head, 12)) {
      SetError(error, "cannot read " + named);
      return false;
    }
    crypto->DecryptBuffer(head, 12);
    uint8_t check = (e.flags & kFlagDataDescriptor) ? uint8_t(e.dosTime >> 8) : uint8_t(e.crc32 >> 24);
    if (uint8_t(head[11]) != check) {
      SetError(error, "wrong password for " + named);
      return false;
    }
    offset += 12;
    remaining -= 12;
  }
  z_stream zs{};
  const bool deflated = e.method == 8;
  if (deflated && inflateInit2(&zs, -MAX_WBITS) != Z_OK) {
    SetError(error, "cannot start decompression");
    return false;
  }
  struct InflateGuard {
    z_stream* zs;
    bool active;
    ~InflateGuard() {
      if (active) inflateEnd(zs);
    }
  } guard{&zs, deflated};

  std::string in(size_t(std::min<uint64_t>(remaining, kChunk)), '\0');
  std::string out(deflated ? kChunk : 0, '\0');
  uint64_t produced = 0;
  uLong crc = ::crc32(0, nullptr, 0);
  bool streamEnd = !deflated;
  const std::string damaged = "damaged archive: data of " + named + " is corrupt";
  auto emit = [&](const char* p, size_t n) -> bool {
    if (n > e.uncompressedSize - produced) {
      SetError(error, damaged + " (longer than recorded)");
      return false;
    }
    crc = ::crc32(crc, reinterpret_cast<const Bytef*>(p), uInt(n));
    produced += n;
    if (!sink(p, n)) {
      SetError(error, "writing " + named + " failed");
      return false;
    }
    if (progress) progress(produced, e.uncompressedSize);
    return true;
  };
  // One inflate call into `out`, passing on what it gives (`have` bytes).
  auto inflateStep = [&](int& rc, size_t& have) -> bool {
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) {
      streamEnd = true;
    } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
      SetError(error, damaged);
      return false;
    }
    have = out.size() - zs.avail_out;
    return !have || emit(out.data(), have);
  };
  if (progress) progress(0, e.uncompressedSize);
  while (remaining > 0) {
    size_t n = size_t(std::min<uint64_t>(remaining, kChunk));
    if (!source_->ReadAt(offset, in.data(), n)) {
      SetError(error, "cannot read " + named);
      return false;
    }
    offset += n;
    remaining -= n;
    if (crypto) crypto->DecryptBuffer(in.data(), n);
    if (!deflated) {
      if (!emit(in.data(), n)) return false;
      continue;
    }
    if (streamEnd) {
      SetError(error, damaged + " (bytes after the end of the stream)");
      return false;
    }
    zs.next_in = reinterpret_cast<Bytef*>(in.data());
    zs.avail_in = uInt(n);
    while (zs.avail_in > 0 && !streamEnd) {
      int rc = Z_OK;
      size_t have = 0;
      if (!inflateStep(rc, have)) return false;
      if (rc == Z_BUF_ERROR && have == 0) break;
    }
    // Output may still be pending inside zlib once the input chunk is used up.
    while (!streamEnd && zs.avail_in == 0) {
      int rc = Z_OK;
      size_t have = 0;
      if (!inflateStep(rc, have)) return false;
      if (have == 0) break;
    }
    if (streamEnd && zs.avail_in > 0) {
      SetError(error, damaged + " (bytes after the end of the stream)");
      return false;
    }
  }
  if (!streamEnd) {
    SetError(error, damaged + " (the stream ends early)");
    return false;
  }
  if (produced != e.uncompressedSize) {
    SetError(error, damaged + " (shorter than recorded)");
    return false;
  }
  if (uint32_t(crc) != e.crc32) {
    SetError(error, e.Encrypted() ? "wrong password for " + named + ", or its data is corrupt"
                                  : damaged + " (CRC mismatch)");
    return false;
  }
  return true;
}

bool ZipReader::ExtractToString(size_t index, const std::string& password, std::string& out,
                                std::string* error, size_t maxSize) {
  if (index < entries_.size() && entries_[index].uncompressedSize > maxSize) {
    SetError(error, "member \"" + entries_[index].name + "\" is too large to load");
    return false;
  }
  std::string buffer;
  bool ok = Extract(
      index, password,
      [&](const char* p, size_t n) {
        buffer.append(p, n);
        return true;
      },
      error);
  if (ok) out = std::move(buffer);
  return ok;
}

bool ZipReader::ReadLocalRecord(size_t index, std::string& out, std::string* error) {
  if (!source_ || index >= entries_.size()) {
    SetError(error, "no such member");
    return false;
  }
  const ZipEntry& e = entries_[index];
  uint64_t len = e.dataOffset + e.compressedSize - e.localHeaderOffset;
  out.assign(size_t(len), '\0');
  if (!source_->ReadAt(e.localHeaderOffset, out.data(), size_t(len))) {
    SetError(error, "cannot read member \"" + e.name + "\"");
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// ZipWriter

// The central-directory facts of one written member.
struct ZipWriter::Record {
  std::string rawName;
  uint16_t versionMadeBy = 0x0014;  // MS-DOS host, format 2.0
  uint16_t versionNeeded = 20;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t dosDateTime = 0;
  uint32_t crc = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  uint32_t externalAttributes = 0;
  uint64_t offset = 0;
};

// Output file with its own buffer; positions can be revisited to patch headers.
struct ZipWriter::Impl {
  int fd = -1;
  std::string path;
  std::string buffer;
  uint64_t pos = 0;  // logical write position
  uint64_t flushedPos = 0;
  std::vector<Record> records;

  bool Flush(std::string* error) {
    const char* p = buffer.data();
    size_t n = buffer.size();
    uint64_t at = flushedPos;
    while (n > 0) {
      ssize_t w = ::pwrite(fd, p, n, off_t(at));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        SetError(error, "cannot write \"" + path + "\": " + std::strerror(errno));
        return false;
      }
      p += w;
      n -= size_t(w);
      at += uint64_t(w);
    }
    buffer.clear();
    flushedPos = pos;
    return true;
  }
  bool Write(const char* p, size_t n, std::string* error) {
    buffer.append(p, n);
    pos += n;
    if (buffer.size() >= 4 * kChunk) return Flush(error);
    return true;
  }
  bool Seek(uint64_t to, std::string* error) {
    if (!Flush(error)) return false;
    pos = flushedPos = to;
    return true;
  }
  bool PatchAt(uint64_t at, const std::string& bytes, std::string* error) {
    if (!Flush(error)) return false;
    if (::pwrite(fd, bytes.data(), bytes.size(), off_t(at)) != ssize_t(bytes.size())) {
      SetError(error, "cannot write \"" + path + "\": " + std::strerror(errno));
      return false;
    }
    return true;
  }
  void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

namespace {

// A source of member bytes that can be read twice (the second time when a member turns out
// to be better stored than deflated, or after a first pass computed the CRC).
struct StreamSource {
  virtual ~StreamSource() = default;
  virtual bool Rewind() = 0;
  virtual ssize_t Read(char* p, size_t n) = 0;  // 0 at the end, -1 on error
  virtual uint64_t SizeHint() const = 0;
};

struct BytesStream : StreamSource {
  explicit BytesStream(std::string_view d) : data(d) {}
  bool Rewind() override {
    at = 0;
    return true;
  }
  ssize_t Read(char* p, size_t n) override {
    n = std::min(n, data.size() - at);
    std::memcpy(p, data.data() + at, n);
    at += n;
    return ssize_t(n);
  }
  uint64_t SizeHint() const override { return data.size(); }
  std::string_view data;
  size_t at = 0;
};

struct FileStream : StreamSource {
  ~FileStream() override {
    if (fd >= 0) ::close(fd);
  }
  bool Rewind() override { return ::lseek(fd, 0, SEEK_SET) == 0; }
  ssize_t Read(char* p, size_t n) override {
    size_t got = 0;
    while (got < n) {
      ssize_t r = ::read(fd, p + got, n - got);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return -1;
      if (r == 0) break;
      got += size_t(r);
    }
    return ssize_t(got);
  }
  uint64_t SizeHint() const override { return size; }
  int fd = -1;
  uint64_t size = 0;
};

}  // namespace

ZipWriter::ZipWriter(const ZipSignatures& sigs) : sigs_(sigs) {}
ZipWriter::~ZipWriter() {
  if (impl_) impl_->Close();
}

size_t ZipWriter::Count() const { return impl_ ? impl_->records.size() : 0; }

bool ZipWriter::Create(const std::string& path, std::string* error) {
  impl_ = std::make_unique<Impl>();
  impl_->path = path;
  impl_->fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (impl_->fd < 0) {
    SetError(error, "cannot create \"" + path + "\": " + std::strerror(errno));
    impl_.reset();
    return false;
  }
  return true;
}

bool ZipWriter::AddFile(const std::string& diskPath, const std::string& memberName,
                        std::string* error) {
  FileStream fs;
  fs.fd = ::open(diskPath.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fs.fd < 0 || ::fstat(fs.fd, &st) != 0) {
    SetError(error, "cannot read \"" + diskPath + "\": " + std::strerror(errno));
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    SetError(error, "\"" + diskPath + "\" is not a regular file");
    return false;
  }
  fs.size = uint64_t(st.st_size);
  bool readOnly = (st.st_mode & S_IWUSR) == 0;
  return AddStream(memberName, int64_t(st.st_mtime), readOnly, &fs, error);
}

bool ZipWriter::AddBytes(std::string_view data, const std::string& memberName, int64_t modTime,
                         bool readOnly, std::string* error) {
  BytesStream bs(data);
  return AddStream(memberName, modTime, readOnly, &bs, error);
}

bool ZipWriter::AddStream(const std::string& memberName, int64_t modTime, bool readOnly,
                          void* streamPtr, std::string* error) {
  auto* src = static_cast<StreamSource*>(streamPtr);
  if (!impl_) {
    SetError(error, "the archive is not open for writing");
    return false;
  }
  Impl& out = *impl_;
  if (out.records.size() >= kZipMaxEntries) {
    SetError(error, "too many members for one archive (ZIP64 is not supported)");
    return false;
  }
  if (src->SizeHint() >= 0xFFFFFFFFull) {
    SetError(error, "member \"" + memberName + "\" is 4 GB or larger (ZIP64 is not supported)");
    return false;
  }
  Record rec;
  bool utf8 = false;
  rec.rawName = MemberNameBytes(memberName, utf8);
  if (rec.rawName.empty() || rec.rawName.size() > 0xFFFF) {
    SetError(error, "member name \"" + memberName + "\" is empty or too long");
    return false;
  }
  const bool encrypt = !password_.empty();
  rec.flags = uint16_t((utf8 ? kFlagUtf8 : 0) | (encrypt ? kFlagEncrypted : 0));
  rec.dosDateTime = DosDateTime(modTime);
  rec.externalAttributes = 0x20 | (readOnly ? 0x01 : 0);  // archive bit, read-only bit
  rec.offset = out.pos;
  const std::string named = "\"" + memberName + "\"";

  std::string buf(kChunk, '\0');
  auto readFailed = [&]() {
    SetError(error, "cannot read the data of " + named);
    return false;
  };
  // With encryption the header's check byte is the CRC's high byte, needed before any data
  // is written: a first pass computes it.
  uLong crc = ::crc32(0, nullptr, 0);
  uint64_t total = 0;
  if (encrypt) {
    for (;;) {
      ssize_t n = src->Read(buf.data(), buf.size());
      if (n < 0) return readFailed();
      if (n == 0) break;
      crc = ::crc32(crc, reinterpret_cast<const Bytef*>(buf.data()), uInt(n));
      total += uint64_t(n);
    }
    if (!src->Rewind()) return readFailed();
  }

  std::string header;
  Put32(header, sigs_.Local());
  Put16(header, rec.versionNeeded);
  Put16(header, rec.flags);
  Put16(header, 0);  // method, patched
  Put32(header, rec.dosDateTime);
  Put32(header, 0);  // crc, patched
  Put32(header, 0);  // compressed size, patched
  Put32(header, 0);  // uncompressed size, patched
  Put16(header, uint16_t(rec.rawName.size()));
  Put16(header, 0);
  header += rec.rawName;
  if (!out.Write(header.data(), header.size(), error)) return false;
  const uint64_t dataStart = out.pos;

  // Progress of this member: 0 first, 100 last, whole percentages between.
  int lastPercent = 0;
  const uint64_t hint = src->SizeHint();
  if (onPercent_) onPercent_(0);
  auto report = [&](uint64_t done) {
    if (!onPercent_ || hint == 0) return;
    int pct = int(std::min<uint64_t>(99, done * 100 / hint));
    if (pct > lastPercent) {
      lastPercent = pct;
      onPercent_(pct);
    }
  };

  std::unique_ptr<ZipCrypto> crypto;
  auto writeEncryptionHeader = [&]() -> bool {
    if (!encrypt) return true;
    crypto = std::make_unique<ZipCrypto>(password_);
    char head[12];
    if (getrandom(head, 11, 0) != 11) {
      SetError(error, "no random source for the encryption header");
      return false;
    }
    head[11] = char(uint8_t(crc >> 24));
    crypto->EncryptBuffer(head, 12);
    return out.Write(head, 12, error);
  };

  // Deflate pass.
  if (!writeEncryptionHeader()) return false;
  uint64_t readBytes = 0;
  uint64_t compressed = 0;
  uLong crc2 = ::crc32(0, nullptr, 0);
  {
    z_stream zs{};
    if (deflateInit2(&zs, level_, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      SetError(error, "cannot start compression");
      return false;
    }
    std::string zout(kChunk, '\0');
    bool ok = true;
    for (bool last = false; ok && !last;) {
      ssize_t n = src->Read(buf.data(), buf.size());
      if (n < 0) {
        ok = readFailed();
        break;
      }
      last = n == 0;
      crc2 = ::crc32(crc2, reinterpret_cast<const Bytef*>(buf.data()), uInt(n));
      readBytes += uint64_t(n);
      if (readBytes >= 0xFFFFFFFFull) {
        SetError(error, "member " + named + " is 4 GB or larger (ZIP64 is not supported)");
        ok = false;
        break;
      }
      zs.next_in = reinterpret_cast<Bytef*>(buf.data());
      zs.avail_in = uInt(n);
      do {
        zs.next_out = reinterpret_cast<Bytef*>(zout.data());
        zs.avail_out = uInt(zout.size());
        deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
        size_t have = zout.size() - zs.avail_out;
        if (crypto) crypto->EncryptBuffer(zout.data(), have);
        compressed += have;
        if (have && !out.Write(zout.data(), have, error)) {
          ok = false;
          break;
        }
      } while (zs.avail_out == 0);
      // Progress counts the first pass only; a stored rewrite is not reported again.
      report(readBytes);
    }
    deflateEnd(&zs);
    if (!ok) return false;
  }
  if (encrypt && (crc2 != crc || readBytes != total)) {
    SetError(error, "file " + named + " changed while it was being packed");
    return false;
  }
  crc = crc2;
  rec.method = 8;
  if (compressed >= readBytes) {
    // Not smaller deflated: store it instead.
    rec.method = 0;
    if (!src->Rewind() || !out.Seek(dataStart, error)) return readFailed();
    if (!writeEncryptionHeader()) return false;
    uLong crc3 = ::crc32(0, nullptr, 0);
    uint64_t again = 0;
    for (;;) {
      ssize_t n = src->Read(buf.data(), buf.size());
      if (n < 0) return readFailed();
      if (n == 0) break;
      crc3 = ::crc32(crc3, reinterpret_cast<const Bytef*>(buf.data()), uInt(n));
      again += uint64_t(n);
      if (crypto) crypto->EncryptBuffer(buf.data(), size_t(n));
      if (!out.Write(buf.data(), size_t(n), error)) return false;
    }
    if (crc3 != crc || again != readBytes) {
      SetError(error, "file " + named + " changed while it was being packed");
      return false;
    }
    compressed = readBytes;
  }
  if (onPercent_) onPercent_(100);

  rec.crc = uint32_t(crc);
  rec.uncompressedSize = uint32_t(readBytes);
  rec.compressedSize = uint32_t(compressed + (encrypt ? 12 : 0));
  rec.versionNeeded = (rec.method == 8 || encrypt) ? 20 : 10;
  if (out.pos >= 0xFFFFFFFFull) {
    SetError(error, "the archive would be 4 GB or larger (ZIP64 is not supported)");
    return false;
  }
  std::string patch;
  Put16(patch, rec.versionNeeded);
  Put16(patch, rec.flags);
  Put16(patch, rec.method);
  Put32(patch, rec.dosDateTime);
  Put32(patch, rec.crc);
  Put32(patch, rec.compressedSize);
  Put32(patch, rec.uncompressedSize);
  if (!out.PatchAt(rec.offset + 4, patch, error)) return false;
  out.records.push_back(std::move(rec));
  return true;
}

// ---- members deflated on worker threads ----------------------------------------------------

// One member made ready by a worker: its data as it goes into the archive before encryption
// (deflated, or stored when deflating would not make it smaller) and its header facts.
struct ZipWriter::Packed {
  bool ready = false;
  bool ok = false;
  bool streamed = false;  // too big to hold: the writer thread adds it with AddFile
  std::string error;
  std::string data;
  uint16_t method = 8;
  uint32_t crc = 0;
  uint64_t size = 0;
  int64_t modTime = 0;
  bool readOnly = false;
};

namespace {

constexpr uint64_t kParallelMemberMax = 32ull << 20;

// Deflates the file at `path` into `p` the way AddStream does (same level and parameters).
void PackFile(const std::string& path, int level, ZipWriter::Packed& p) {
  auto fail = [&](const std::string& m) {
    p.ok = false;
    p.error = m;
  };
  FileStream fs;
  fs.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fs.fd < 0 || ::fstat(fs.fd, &st) != 0)
    return fail("cannot read \"" + path + "\": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return fail("\"" + path + "\" is not a regular file");
  p.modTime = int64_t(st.st_mtime);
  p.readOnly = (st.st_mode & S_IWUSR) == 0;
  if (uint64_t(st.st_size) > kParallelMemberMax) {
    p.streamed = true;
    p.ok = true;
    return;
  }
  const std::string named = "\"" + path + "\"";
  // A small read buffer per worker keeps the memory of a parallel save near a sequential one.
  thread_local std::string buf;
  buf.resize(kChunk / 4);
  z_stream zs{};
  if (deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return fail("cannot start compression");
  struct End {
    z_stream* z;
    ~End() { deflateEnd(z); }
  } end{&zs};
  uLong crc = ::crc32(0, nullptr, 0);
  uint64_t total = 0;
  p.data.clear();
  for (bool last = false; !last;) {
    const ssize_t n = fs.Read(buf.data(), buf.size());
    if (n < 0) return fail("cannot read the data of " + named);
    last = n == 0;
    crc = ::crc32(crc, reinterpret_cast<const Bytef*>(buf.data()), uInt(n));
    total += uint64_t(n);
    if (total >= 0xFFFFFFFFull)
      return fail("member " + named + " is 4 GB or larger (ZIP64 is not supported)");
    zs.next_in = reinterpret_cast<Bytef*>(buf.data());
    zs.avail_in = uInt(n);
    do {
      const size_t at = p.data.size();
      // Room for what this piece may give, no more: memory is touched as output grows.
      const size_t room = kChunk / 8;
      p.data.resize(at + room);
      zs.next_out = reinterpret_cast<Bytef*>(p.data.data() + at);
      zs.avail_out = uInt(room);
      deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
      p.data.resize(at + room - zs.avail_out);
    } while (zs.avail_out == 0);
  }
  p.crc = uint32_t(crc);
  p.size = total;
  p.method = 8;
  if (p.data.size() >= total) {
    // Not smaller deflated: stored, read again.
    if (!fs.Rewind()) return fail("cannot read the data of " + named);
    p.data.assign(size_t(total), '\0');
    size_t got = 0;
    while (got < total) {
      const ssize_t n = fs.Read(p.data.data() + got, size_t(total) - got);
      if (n <= 0) break;
      got += size_t(n);
    }
    char extra;
    if (got != total || fs.Read(&extra, 1) != 0 ||
        uint32_t(::crc32(::crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(p.data.data()),
                         uInt(total))) != p.crc)
      return fail("file " + named + " changed while it was being packed");
    p.method = 0;
  }
  p.ok = true;
}

}  // namespace

bool ZipWriter::WritePacked(const std::string& memberName, Packed& p, std::string* error) {
  Impl& out = *impl_;
  if (out.records.size() >= kZipMaxEntries) {
    SetError(error, "too many members for one archive (ZIP64 is not supported)");
    return false;
  }
  Record rec;
  bool utf8 = false;
  rec.rawName = MemberNameBytes(memberName, utf8);
  if (rec.rawName.empty() || rec.rawName.size() > 0xFFFF) {
    SetError(error, "member name \"" + memberName + "\" is empty or too long");
    return false;
  }
  const bool encrypt = !password_.empty();
  rec.flags = uint16_t((utf8 ? kFlagUtf8 : 0) | (encrypt ? kFlagEncrypted : 0));
  rec.dosDateTime = DosDateTime(p.modTime);
  rec.externalAttributes = 0x20 | (p.readOnly ? 0x01 : 0);
  rec.offset = out.pos;
  rec.method = p.method;
  rec.crc = p.crc;
  rec.uncompressedSize = uint32_t(p.size);
  rec.compressedSize = uint32_t(p.data.size() + (encrypt ? 12 : 0));
  rec.versionNeeded = (rec.method == 8 || encrypt) ? 20 : 10;
  std::string header;
  Put32(header, sigs_.Local());
  Put16(header, rec.versionNeeded);
  Put16(header, rec.flags);
  Put16(header, rec.method);
  Put32(header, rec.dosDateTime);
  Put32(header, rec.crc);
  Put32(header, rec.compressedSize);
  Put32(header, rec.uncompressedSize);
  Put16(header, uint16_t(rec.rawName.size()));
  Put16(header, 0);
  header += rec.rawName;
  if (out.pos + header.size() + rec.compressedSize >= 0xFFFFFFFFull) {
    SetError(error, "the archive would be 4 GB or larger (ZIP64 is not supported)");
    return false;
  }
  if (!out.Write(header.data(), header.size(), error)) return false;
  if (encrypt) {
    ZipCrypto crypto(password_);
    char head[12];
    if (getrandom(head, 11, 0) != 11) {
      SetError(error, "no random source for the encryption header");
      return false;
    }
    head[11] = char(uint8_t(p.crc >> 24));
    crypto.EncryptBuffer(head, 12);
    if (!out.Write(head, 12, error)) return false;
    crypto.EncryptBuffer(p.data.data(), p.data.size());
  }
  if (!out.Write(p.data.data(), p.data.size(), error)) return false;
  out.records.push_back(std::move(rec));
  return true;
}

bool ZipWriter::AddFiles(const std::vector<DiskMember>& files, std::string* error) {
  if (!impl_) {
    SetError(error, "the archive is not open for writing");
    return false;
  }
  // Four workers take a save of the large bench project to about 0.4 of `zip -6 -r` while its
  // peak memory stays where the one-by-one save had it (each deflate stream holds some 270 KB).
  const size_t threads =
      std::min<size_t>({std::max(1u, std::thread::hardware_concurrency()), 4, files.size()});
  if (onPercent_ || threads < 2) {
    for (const DiskMember& f : files)
      if (!AddFile(f.diskPath, f.memberName, error)) return false;
    return true;
  }
  // Workers take members in order, at most `window` ahead of the one being written, so the
  // deflated members held in memory stay few.
  const size_t window = threads;
  std::vector<Packed> packed(files.size());
  std::mutex m;
  std::condition_variable changed;
  size_t next = 0, written = 0;
  bool stop = false;
  auto work = [&] {
    for (;;) {
      size_t i;
      {
        std::unique_lock<std::mutex> lock(m);
        changed.wait(lock, [&] { return stop || (next < files.size() && next < written + window); });
        if (stop) return;
        i = next++;
      }
      Packed p;
      try {
        PackFile(files[i].diskPath, level_, p);
      } catch (const std::exception& e) {
        p.ok = false;
        p.error = e.what();
      }
      std::lock_guard<std::mutex> lock(m);
      p.ready = true;
      packed[i] = std::move(p);
      changed.notify_all();
    }
  };
  std::vector<std::thread> pool;
  struct Join {
    std::vector<std::thread>& pool;
    std::mutex& m;
    std::condition_variable& cv;
    bool& stop;
    ~Join() {
      {
        std::lock_guard<std::mutex> lock(m);
        stop = true;
      }
      cv.notify_all();
      for (std::thread& t : pool) t.join();
    }
  } join{pool, m, changed, stop};
  for (size_t t = 0; t < threads; ++t) pool.emplace_back(work);
  for (size_t i = 0; i < files.size(); ++i) {
    Packed p;
    {
      std::unique_lock<std::mutex> lock(m);
      changed.wait(lock, [&] { return packed[i].ready; });
      p = std::move(packed[i]);
      packed[i] = Packed();
    }
    bool ok;
    if (!p.ok) {
      SetError(error, p.error);
      ok = false;
    } else if (p.streamed) {
      ok = AddFile(files[i].diskPath, files[i].memberName, error);
    } else {
      ok = WritePacked(files[i].memberName, p, error);
    }
    {
      std::lock_guard<std::mutex> lock(m);
      written = i + 1;
      if (!ok) stop = true;
    }
    changed.notify_all();
    if (!ok) return false;
  }
  return true;
}

bool ZipWriter::AddFromArchive(ZipReader& from, size_t index, std::string* error) {
  if (!impl_) {
    SetError(error, "the archive is not open for writing");
    return false;
  }
  if (impl_->records.size() >= kZipMaxEntries) {
    SetError(error, "too many members for one archive (ZIP64 is not supported)");
    return false;
  }
  std::string raw;
  if (!from.ReadLocalRecord(index, raw, error)) return false;
  const ZipEntry& e = from.Entries()[index];
  Record rec;
  // The stored name bytes (the reader may have replaced rawName with the UTF-8 name of an
  // extra field, which is not carried over).
  rec.rawName.assign(raw.data() + kLocalHeaderSize,
                     Get16(reinterpret_cast<const unsigned char*>(raw.data()) + 26));
  rec.versionMadeBy = e.versionMadeBy;
  rec.versionNeeded = Get16(reinterpret_cast<const unsigned char*>(raw.data()) + 4);
  rec.flags = e.flags;
  rec.method = e.method;
  rec.dosDateTime = (uint32_t(e.dosDate) << 16) | e.dosTime;
  rec.crc = e.crc32;
  rec.compressedSize = e.compressedSize;
  rec.uncompressedSize = e.uncompressedSize;
  rec.externalAttributes = e.externalAttributes;
  rec.offset = impl_->pos;
  // Rewrite the local signature (the source may use other words) and put the sizes and CRC
  // into the header; a data descriptor after the data, if any, is not carried over.
  std::string rebuilt;
  Put32(rebuilt, sigs_.Local());
  Put16(rebuilt, rec.versionNeeded);
  rebuilt.append(raw, 6, 8);  // flags, method, time, date
  Put32(rebuilt, rec.crc);
  Put32(rebuilt, rec.compressedSize);
  Put32(rebuilt, rec.uncompressedSize);
  rebuilt.append(raw, 26, std::string::npos);
  if (impl_->pos + rebuilt.size() >= 0xFFFFFFFFull) {
    SetError(error, "the archive would be 4 GB or larger (ZIP64 is not supported)");
    return false;
  }
  if (!impl_->Write(rebuilt.data(), rebuilt.size(), error)) return false;
  impl_->records.push_back(std::move(rec));
  return true;
}

bool ZipWriter::Finish(std::string* error) {
  if (!impl_) {
    SetError(error, "the archive is not open for writing");
    return false;
  }
  Impl& out = *impl_;
  const uint64_t cdOffset = out.pos;
  std::string cd;
  for (const Record& r : out.records) {
    Put32(cd, sigs_.Central());
    Put16(cd, r.versionMadeBy);
    Put16(cd, r.versionNeeded);
    Put16(cd, r.flags);
    Put16(cd, r.method);
    Put32(cd, r.dosDateTime);
    Put32(cd, r.crc);
    Put32(cd, r.compressedSize);
    Put32(cd, r.uncompressedSize);
    Put16(cd, uint16_t(r.rawName.size()));
    Put16(cd, 0);  // extra
    Put16(cd, 0);  // comment
    Put16(cd, 0);  // disk
    Put16(cd, 0);  // internal attributes
    Put32(cd, r.externalAttributes);
    Put32(cd, uint32_t(r.offset));
    cd += r.rawName;
  }
  if (cdOffset + cd.size() >= 0xFFFFFFFFull) {
    SetError(error, "the archive would be 4 GB or larger (ZIP64 is not supported)");
    return false;
  }
  std::string end;
  Put32(end, sigs_.EndOfCentral());
  Put16(end, 0);
  Put16(end, 0);
  Put16(end, uint16_t(out.records.size()));
  Put16(end, uint16_t(out.records.size()));
  Put32(end, uint32_t(cd.size()));
  Put32(end, uint32_t(cdOffset));
  Put16(end, 0);
  cd += end;
  if (!out.Write(cd.data(), cd.size(), error) || !out.Flush(error)) return false;
  // A member rewritten as stored can leave bytes of its deflated attempt past the end.
  if (::ftruncate(out.fd, off_t(out.pos)) != 0 || ::fsync(out.fd) != 0) {
    SetError(error, "cannot finish \"" + out.path + "\": " + std::strerror(errno));
    return false;
  }
  if (::close(out.fd) != 0) {
    out.fd = -1;
    SetError(error, "cannot finish \"" + out.path + "\": " + std::strerror(errno));
    return false;
  }
  out.fd = -1;
  return true;
}

}  // namespace tl
