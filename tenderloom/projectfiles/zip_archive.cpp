/*
 * Holds the reading side of the archive code, plus helpers for names, entry fields and signatures.
 * Open or OpenMemory wraps a file descriptor or a memory view in a ZipSource. ReadDirectory then
 * finds the end record under the signatures in force, checks each central entry against its local
 * header, and refuses members that share bytes; only after all of that does it publish entries_.
 * Extract streams one member through optional traditional decryption and raw inflate into a sink,
 * checking its length and CRC-32. ExtractToString and ReadLocalRecord both rely on the offsets
 * that ReadDirectory has already checked.
 */
#include "tenderloom/projectfiles/zip_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "tenderloom/base/text_codec.h"
#include "tenderloom/projectfiles/zip_internal.h"

namespace tl {

using namespace zip_internal;

// A zero argument picks the matching standard signature, so passing all zeros gives plain zip
// records.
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

// Switches to the program's own three record signatures, which every reader or writer built with
// these sigs then uses.
void SetProgramZipSignatures(ZipSignatures& sigs) {
  SetZipSignatures(sigs, kZipProgramCentralSig, kZipProgramLocalSig, kZipProgramEndSig);
}

namespace {

// Reads from a view it does not own; the bytes must outlive the reader.
class MemorySource : public ZipSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  uint64_t Size() const override { return bytes_.size(); }
  bool ReadAt(uint64_t offset, void* buffer, size_t n) override {
    // Testing offset first keeps `size - offset` from wrapping when offset lies past the end.
    if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
    if (n) std::memcpy(buffer, bytes_.data() + offset, n);
    return true;
  }

 private:
  std::string_view bytes_;
};

// Owns the descriptor and closes it on destruction, so Open hands it over only once fstat has
// passed.
class FileSource : public ZipSource {
 public:
  FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~FileSource() override { ::close(fd_); }
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, void* buffer, size_t n) override {
    if (offset > size_ || n > size_ - offset) return false;
    char* p = static_cast<char*>(buffer);
    // pread may return fewer bytes than asked, so the loop continues until n is met. EINTR is
    // retried, while a return of 0 (the file has become shorter than its recorded size) or an
    // error fails the read.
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
  // Example traces: "a/b/" gives {"a","b"} with trailing set; "/a" gives {"","a"} with leading
  // set; "a//b" gives {"a","","b"}; an empty name gives {""}.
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
  // A name ending in a separator pushes no empty last part, which is what lets callers treat it as
  // a folder.
  if (trailingSep) *trailingSep = lastWasSep;
  if (!lastWasSep) parts.push_back(std::move(cur));
  return parts;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// ZipEntry

bool ZipEntry::IsDirectory() const {
  // Splits the stored bytes, not the decoded name, so a GBK trail byte equal to '\\' at the end
  // does not count as a separator.
  bool trailing = false;
  SplitRaw(rawName, utf8Name, nullptr, &trailing);
  return trailing;
}

bool ZipEntry::ReadOnly() const {
  // The high byte of versionMadeBy names the host system; 3 means the upper 16 bits of the
  // external attributes hold Unix mode bits.
  unsigned host = versionMadeBy >> 8;
  if (host == 3) {  // Unix: mode bits in the high half
    uint32_t mode = externalAttributes >> 16;
    // 0200 is the owner-write bit. A Unix entry with zero mode bits falls back to the DOS
    // read-only attribute, bit 0.
    if (mode != 0) return (mode & 0200) == 0;
  }
  return (externalAttributes & 0x01) != 0;
}

// DOS fields: date bits 15–9 are years since 1980, 8–5 the month, 4–0 the day; time bits 15–11 are
// hours, 10–5 minutes, 4–0 seconds halved. Out-of-range fields are clamped, so a damaged value
// still gives a valid tm.
int64_t ZipEntry::ModTime() const {
  struct tm tmv {};
  // tm_year counts from 1900, so adding 80 turns the DOS offset from 1980 into tm's base.
  tmv.tm_year = ((dosDate >> 9) & 0x7F) + 80;
  tmv.tm_mon = std::clamp(int((dosDate >> 5) & 0x0F), 1, 12) - 1;
  tmv.tm_mday = std::clamp(int(dosDate & 0x1F), 1, 31);
  tmv.tm_hour = std::min(int((dosTime >> 11) & 0x1F), 23);
  tmv.tm_min = std::min(int((dosTime >> 5) & 0x3F), 59);
  // The 5-bit field doubled can reach 62, so it is capped at 59.
  tmv.tm_sec = std::min(int(dosTime & 0x1F) * 2, 59);
  // -1 lets mktime decide whether daylight saving applies on that local date.
  tmv.tm_isdst = -1;
  return int64_t(mktime(&tmv));
}

// parts is cleared first and holds only kept components on success; on failure it may hold a
// partial list.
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
  // Splitting with utf8 true breaks at every '/' and '\\' in the decoded text. Examples: "./a"
  // keeps {"a"}, "x\\..\\y" fails on "..", "C:/x" fails on the drive letter.
  std::vector<std::string> names = SplitRaw(decoded, true, &leading, nullptr);
  if (leading) {
    SetError(error, "member name " + shown + " is an absolute path");
    return false;
  }
  // Only the first component is tested for a letter followed by ':'; a colon anywhere else passes.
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

// GBK is chosen only when decoding it gives back the exact UTF-8 name; a character GBK lacks
// breaks that round trip, and the UTF-8 bytes are stored instead.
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

// Any earlier archive is dropped first, so a failed Open leaves no entries and no source; Extract
// then reports "no such member".
bool ZipReader::Open(const std::string& path, std::string* error) {
  entries_.clear();
  source_.reset();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetError(error, "cannot open \"" + path + "\": " + std::strerror(errno));
    return false;
  }
  struct stat st;
  // fstat supplies the size FileSource uses for all bounds checks; anything other than a regular
  // file is refused.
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

// On failure source_ is reset, so a reader over bad bytes keeps no view into them.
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
  // i starts at the last position where a whole end record fits in the tail and counts down to 0.
  // The first match whose comment length fits inside the tail wins, so a signature inside a
  // comment sitting further back is not taken.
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
  // endOffset is the record's position in the whole file; the central directory must end at or
  // before it.
  const uint64_t endOffset = size - span + endPos;
  const uint16_t diskNo = Get16(e + 4), cdDisk = Get16(e + 6);
  const uint16_t diskEntries = Get16(e + 8), totalEntries = Get16(e + 10);
  const uint32_t cdSize = Get32(e + 12), cdOffset = Get32(e + 16);
  // The comment length was checked against the tail in the search loop, so this copy stays inside
  // `tail`.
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
  // The sum is formed in 64 bits so that two large 32-bit values cannot wrap round and pass.
  if (uint64_t(cdOffset) + cdSize > endOffset) {
    SetError(error, "damaged archive: the central directory lies outside the file");
    return false;
  }
  // Each central header takes at least kCentralHeaderSize bytes, so the count is bounded by cdSize
  // before the directory is read or any space is reserved.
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
    // pos never exceeds cdSize, because every record length is checked before pos advances, so
    // this subtraction cannot wrap.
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
    // Each record is the fixed header followed by a variable name, extra field and comment; recLen
    // covers them all and moves pos to the next record.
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
      // Each extra block is a 16-bit id and a 16-bit length followed by data. A block that
      // overruns the field ends the walk.
      while (xp + 4 <= extraLen) {
        uint16_t id = Get16(x + xp), len = Get16(x + xp + 2);
        if (xp + 4 + len > extraLen) break;
        // Version 1 is required, and the CRC-32 of the stored name bytes must match, so a field
        // left over after the name was changed is ignored.
        if (id == 0x7075 && len >= 5 && x[xp + 4] == 1 &&
            Get32(x + xp + 5) == uint32_t(::crc32(0, h + kCentralHeaderSize, nameLen))) {
          entry.name.assign(reinterpret_cast<const char*>(x + xp + 9), len - 5);
          // rawName becomes the UTF-8 text and utf8Name is set, so IsDirectory and SplitMemberName
          // split what is now the name.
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
    // A stored member's data is its content, plus the 12-byte encryption header when encrypted.
    // Example: 100 content bytes, encrypted, must record 112.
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
    // Local header offsets: 6 flags, 8 method, 26 name length, 28 extra length. The local extra
    // length may differ from the central one, so dataOffset uses the local value.
    if ((Get16(lh + 6) & kFlagEncrypted) != (entry.flags & kFlagEncrypted) ||
        Get16(lh + 8) != entry.method || lNameLen != nameLen) {
      SetError(error, named + ": local header disagrees with the directory");
      return false;
    }
    entry.dataOffset = uint64_t(entry.localHeaderOffset) + kLocalHeaderSize + lNameLen + lExtraLen;
    // Together with the overlap test below, this bounds every member's data to the region before
    // the directory, which ReadLocalRecord and Extract rely on.
    if (entry.dataOffset + entry.compressedSize > cdOffset) {
      SetError(error, named + ": member data runs into the central directory");
      return false;
    }
    std::string lname(nameLen, '\0');
    // Comparing the name bytes ties each directory entry to its own local record rather than to
    // another member's.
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
  // Pointers into `entries` are sorted by offset; the vector is not resized or moved while they
  // are in use.
  std::sort(order.begin(), order.end(), [](const ZipEntry* a, const ZipEntry* b) {
    return a->localHeaderOffset < b->localHeaderOffset;
  });
  for (size_t i = 1; i < order.size(); ++i) {
    // Each member's local header must start at or after the end of the data of the member before
    // it; touching records are allowed.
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
  // Reading starts at the data after the local header and is limited to the checked compressed
  // size.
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
    // The last byte of the decrypted 12-byte header must equal the high byte of the CRC. When the
    // data-descriptor flag is set, the CRC is not known while writing, so the high byte of the DOS
    // time is used.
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
  // Negative window bits select raw deflate with no zlib header or trailer, which is how zip
  // members store it.
  if (deflated && inflateInit2(&zs, -MAX_WBITS) != Z_OK) {
    SetError(error, "cannot start decompression");
    return false;
  }
  // Ends inflate on every return path once it has started; stored members never start it, so
  // active is false for them.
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
  // Stored members have no stream, so they count as ended and pass the final check.
  bool streamEnd = !deflated;
  // A wrong password passes the one-byte check of the encryption header once in 256 tries; what
  // follows then is noise, and only the password can tell the two apart.
  const std::string damaged = e.Encrypted()
                                  ? "wrong password for " + named + ", or its data is corrupt"
                                  : "damaged archive: data of " + named + " is corrupt";
  auto emit = [&](const char* p, size_t n) -> bool {
    // Output beyond the recorded size is refused here, so a deflate stream can never make the sink
    // take more than uncompressedSize bytes. produced never passes that size, so the subtraction
    // cannot wrap.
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
    // An empty step skips emit; a sink refusal or too much output ends the extraction.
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
    // The stream ended during an earlier chunk, yet compressed bytes remain.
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
      // Z_BUF_ERROR with no output means inflate needs input it does not have, so control goes
      // back to read more.
      if (rc == Z_BUF_ERROR && have == 0) break;
    }
    // Output may still be pending inside zlib once the input chunk is used up.
    while (!streamEnd && zs.avail_in == 0) {
      int rc = Z_OK;
      size_t have = 0;
      if (!inflateStep(rc, have)) return false;
      if (have == 0) break;
    }
    // The stream ended partway through this chunk, leaving unused compressed bytes.
    if (streamEnd && zs.avail_in > 0) {
      SetError(error, damaged + " (bytes after the end of the stream)");
      return false;
    }
  }
  if (!streamEnd) {
    SetError(error, damaged + " (the stream ends early)");
    return false;
  }
  // Catches a stream that ends cleanly but produces fewer bytes than the directory records.
  if (produced != e.uncompressedSize) {
    SetError(error, damaged + " (shorter than recorded)");
    return false;
  }
  if (uint32_t(crc) != e.crc32) {
    // For encrypted members a CRC mismatch usually means a wrong password that happened to pass
    // the header check.
    SetError(error, e.Encrypted() ? "wrong password for " + named + ", or its data is corrupt"
                                  : damaged + " (CRC mismatch)");
    return false;
  }
  return true;
}

bool ZipReader::ExtractToString(size_t index, const std::string& password, std::string& out,
                                std::string* error, size_t maxSize) {
  // The recorded size is checked before any decoding. Because emit refuses output past that size,
  // buffer never grows beyond maxSize. An index out of range falls through to Extract, which
  // reports it.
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
  // out changes only on success; a failed extraction leaves the caller's string as it was.
  if (ok) out = std::move(buffer);
  return ok;
}

bool ZipReader::ReadLocalRecord(size_t index, std::string& out, std::string* error) {
  if (!source_ || index >= entries_.size()) {
    SetError(error, "no such member");
    return false;
  }
  const ZipEntry& e = entries_[index];
  // Covers the local header, its name and extra field, and the data. ReadDirectory has already
  // ensured that this span ends before the central directory.
  uint64_t len = e.dataOffset + e.compressedSize - e.localHeaderOffset;
  out.assign(size_t(len), '\0');
  if (!source_->ReadAt(e.localHeaderOffset, out.data(), size_t(len))) {
    SetError(error, "cannot read member \"" + e.name + "\"");
    return false;
  }
  return true;
}

}  // namespace tl
