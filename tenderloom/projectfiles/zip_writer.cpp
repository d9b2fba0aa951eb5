// The archive writer: members streamed or deflated on worker threads, then the central
// directory. The reader and the shared record pieces are in zip_archive.cpp / zip_internal.h.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "tenderloom/projectfiles/zip_archive.h"
#include "tenderloom/projectfiles/zip_internal.h"

namespace tl {

using namespace zip_internal;

// ---------------------------------------------------------------------------------------------
// ZipWriter

// The central-directory facts of one written member.
struct ZipWriter::Record {
  // The member's name bytes as both headers store them; their length goes into 16-bit fields, so
  // the writers accept only 1 to 0xFFFF bytes.
  std::string rawName;
  uint16_t versionMadeBy = 0x0014;  // MS-DOS host, format 2.0
  uint16_t versionNeeded = 20;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t dosDateTime = 0;
  uint32_t crc = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  // DOS attribute byte: 0x20 (archive) for members packed here, plus 0x01 when read-only;
  // AddFromArchive copies the source's value instead.
  uint32_t externalAttributes = 0;
  // Offset of the member's local header from the archive start; AddStream patches at offset + 4,
  // and Finish stores it as 32 bits, which the 4 GB checks keep in range.
  uint64_t offset = 0;
};

// Output file with its own buffer; positions can be revisited to patch headers.
struct ZipWriter::Impl {
  int fd = -1;
  std::string path;
  // Bytes queued but not yet written; they belong at flushedPos, and pos stays flushedPos +
  // buffer.size(), the offset where the next Write lands.
  std::string buffer;
  uint64_t pos = 0;  // logical write position
  uint64_t flushedPos = 0;
  std::vector<Record> records;
  // Set by Flush, PatchAt or Finish when the system refuses a write; WriteErrno reports it.
  int writeErrno = 0;  // the system's reason of the write into the archive that failed

  // Writes the whole buffer at flushedPos with pwrite, resuming after short writes and retrying
  // EINTR; a pwrite that writes nothing without an error is reported as ENOSPC so the caller still
  // gets a reason. On failure the buffer is kept as it was.
  bool Flush(std::string* error) {
    const char* p = buffer.data();
    size_t n = buffer.size();
    uint64_t at = flushedPos;
    while (n > 0) {
      ssize_t w = ::pwrite(fd, p, n, off_t(at));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        writeErrno = w < 0 ? errno : ENOSPC;  // nothing written and no error: no room
        SetError(error, "cannot write \"" + path + "\": " + std::strerror(writeErrno));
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
    // Bytes are only queued until the buffer reaches 4 * kChunk, so a refused write can surface on
    // a later Write or in Finish rather than in the call that queued the bytes.
    if (buffer.size() >= 4 * kChunk) return Flush(error);
    return true;
  }
  // Flushes first so queued bytes land at their old offsets, then moves both positions; AddStream
  // uses it to go back to a member's data start. Bytes already written beyond the new position
  // stay in the file until Finish truncates it.
  bool Seek(uint64_t to, std::string* error) {
    if (!Flush(error)) return false;
    pos = flushedPos = to;
    return true;
  }
  // Writes at an absolute offset without moving pos. The flush comes first so the queued header
  // being patched is on disk; otherwise a later Flush would write the zeroed fields over the
  // patch. A single pwrite with a short count fails, reported as ENOSPC when errno has no reason.
  bool PatchAt(uint64_t at, const std::string& bytes, std::string* error) {
    if (!Flush(error)) return false;
    const ssize_t w = ::pwrite(fd, bytes.data(), bytes.size(), off_t(at));
    if (w != ssize_t(bytes.size())) {
      writeErrno = w < 0 ? errno : ENOSPC;
      SetError(error, "cannot write \"" + path + "\": " + std::strerror(writeErrno));
      return false;
    }
    return true;
  }
  // Only releases the descriptor, without syncing; the destructor uses it for an archive that was
  // never finished.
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
  // Read fills up to n bytes and returns fewer only at the end of the data.
  virtual ssize_t Read(char* p, size_t n) = 0;  // 0 at the end, -1 on error
  virtual uint64_t SizeHint() const = 0;
};

// Reads from the caller's view without owning it, so the viewed bytes must live as long as the
// stream; AddBytes keeps them for its whole call.
struct BytesStream : StreamSource {
  explicit BytesStream(std::string_view d) : data(d) {}
  bool Rewind() override {
    at = 0;
    return true;
  }
  ssize_t Read(char* p, size_t n) override {
    // Clamped to what remains, so a read at the end returns 0 as the StreamSource contract asks.
    n = std::min(n, data.size() - at);
    std::memcpy(p, data.data() + at, n);
    at += n;
    return ssize_t(n);
  }
  uint64_t SizeHint() const override { return data.size(); }
  std::string_view data;
  size_t at = 0;
};

// Owns fd and closes it in the destructor, so every early return of AddFile and PackFile releases
// the file.
struct FileStream : StreamSource {
  ~FileStream() override {
    if (fd >= 0) ::close(fd);
  }
  // lseek returns the new offset; 0 means the next Read starts again at the first byte.
  bool Rewind() override { return ::lseek(fd, 0, SEEK_SET) == 0; }
  // Loops until n bytes or end of file, so a short count means the file ended; this lets AddStream
  // tell the last chunk by a return of 0.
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
  // The size fstat reported at open; the file can still grow or shrink while it is read, which the
  // passes check on the bytes actually read.
  uint64_t SizeHint() const override { return size; }
  int fd = -1;
  uint64_t size = 0;
};

}  // namespace

// Every local, central and end record takes its signature word from sigs_.
ZipWriter::ZipWriter(const ZipSignatures& sigs) : sigs_(sigs) {}
ZipWriter::~ZipWriter() {
  if (impl_) impl_->Close();
}

size_t ZipWriter::Count() const { return impl_ ? impl_->records.size() : 0; }

// While an archive is open, the reason of its failed write; after a failed Create, when impl_ was
// dropped, the reason the file could not be created.
int ZipWriter::WriteErrno() const { return impl_ ? impl_->writeErrno : createErrno_; }

// O_TRUNC empties an existing file at the path, and mode 0666 is reduced by the umask. On failure
// impl_ is reset, so the Add calls and Finish then answer that the archive is not open.
bool ZipWriter::Create(const std::string& path, std::string* error) {
  createErrno_ = 0;
  impl_ = std::make_unique<Impl>();
  impl_->path = path;
  impl_->fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (impl_->fd < 0) {
    createErrno_ = errno;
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
  // Size, type and times come from fstat on the descriptor that is read, so they describe that
  // same file; errno is the reason of whichever call failed.
  if (fs.fd < 0 || ::fstat(fs.fd, &st) != 0) {
    SetError(error, "cannot read \"" + diskPath + "\": " + std::strerror(errno));
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    SetError(error, "\"" + diskPath + "\" is not a regular file");
    return false;
  }
  fs.size = uint64_t(st.st_size);
  // The owner's write bit decides the member's DOS read-only bit; a file with mode 0444 is stored
  // with 0x21.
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
  // Callers in this file pass a FileStream or a BytesStream; the pointer is used as a StreamSource
  // only.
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
  // An early refusal by the size hint; the byte count actually read is checked again during
  // deflating, since a file can grow after fstat.
  if (src->SizeHint() >= 0xFFFFFFFFull) {
    SetError(error, "member \"" + memberName + "\" is 4 GB or larger (ZIP64 is not supported)");
    return false;
  }
  Record rec;
  bool utf8 = false;
  // MemberNameBytes gives the stored bytes and reports through utf8 whether the UTF-8 flag must be
  // set.
  rec.rawName = MemberNameBytes(memberName, utf8);
  if (rec.rawName.empty() || rec.rawName.size() > 0xFFFF) {
    SetError(error, "member name \"" + memberName + "\" is empty or too long");
    return false;
  }
  // A non-empty password encrypts every member this writer adds.
  const bool encrypt = !password_.empty();
  rec.flags = uint16_t((utf8 ? kFlagUtf8 : 0) | (encrypt ? kFlagEncrypted : 0));
  rec.dosDateTime = DosDateTime(modTime);
  rec.externalAttributes = 0x20 | (readOnly ? 0x01 : 0);  // archive bit, read-only bit
  // The member starts at the current logical position, before its local header is queued.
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
  // Only with encryption is the source read an extra time; total keeps its length so the deflate
  // pass can prove it read the same bytes.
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

  // The fixed 30-byte local header with method, CRC and both sizes left zero; PatchAt fills them
  // once the data is written.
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
  // Where the member's data, or its 12-byte encryption header, begins; the stored fallback seeks
  // back here.
  const uint64_t dataStart = out.pos;

  // Progress of this member: 0 first, 100 last, whole percentages between.
  int lastPercent = 0;
  const uint64_t hint = src->SizeHint();
  if (onPercent_) onPercent_(0);
  // Percent of the size hint, capped at 99 so 100 is sent only after the member is complete: hint
  // 1,000 and 530 bytes read give 53; an unchanged percent is not sent again, and a hint of 0
  // sends only 0 and 100.
  auto report = [&](uint64_t done) {
    if (!onPercent_ || hint == 0) return;
    int pct = int(std::min<uint64_t>(99, done * 100 / hint));
    if (pct > lastPercent) {
      lastPercent = pct;
      onPercent_(pct);
    }
  };

  std::unique_ptr<ZipCrypto> crypto;
  // Each call makes a fresh ZipCrypto from the password, so the stored rewrite starts from the
  // initial keys rather than from where the deflate pass left them. Eleven random bytes plus the
  // CRC's top byte as check byte: CRC 0x1A2B3C4D gives 0x1A; all 12 bytes are then encrypted.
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
  // The CRC of the bytes this pass actually reads, compared with the first pass's when encrypting.
  uLong crc2 = ::crc32(0, nullptr, 0);
  {
    z_stream zs{};
    // Negative window bits give raw deflate without a zlib header or trailer, as zip members are
    // stored; 8 is the memory level.
    if (deflateInit2(&zs, level_, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      SetError(error, "cannot start compression");
      return false;
    }
    std::string zout(kChunk, '\0');
    bool ok = true;
    // The read that returns 0 ends the loop: its empty input is passed with Z_FINISH so deflate
    // emits its final block.
    for (bool last = false; ok && !last;) {
      ssize_t n = src->Read(buf.data(), buf.size());
      if (n < 0) {
        ok = readFailed();
        break;
      }
      last = n == 0;
      crc2 = ::crc32(crc2, reinterpret_cast<const Bytef*>(buf.data()), uInt(n));
      readBytes += uint64_t(n);
      // The limit on bytes actually read, since the 32-bit size fields cannot hold 0xFFFFFFFF or
      // more.
      if (readBytes >= 0xFFFFFFFFull) {
        SetError(error, "member " + named + " is 4 GB or larger (ZIP64 is not supported)");
        ok = false;
        break;
      }
      zs.next_in = reinterpret_cast<Bytef*>(buf.data());
      zs.avail_in = uInt(n);
      // deflate is called again while it fills zout completely, so no output stays inside zlib;
      // each piece is encrypted in the order written, because ZipCrypto's keys advance with every
      // byte.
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
  // With encryption the check byte was taken from the first pass, so both passes must have read
  // identical bytes.
  if (encrypt && (crc2 != crc || readBytes != total)) {
    SetError(error, "file " + named + " changed while it was being packed");
    return false;
  }
  crc = crc2;
  rec.method = 8;
  // An empty file gives deflate output but zero input, and incompressible data gives output at
  // least its own size: both end up stored.
  if (compressed >= readBytes) {
    // Not smaller deflated: store it instead.
    rec.method = 0;
    // Going back to dataStart makes the stored bytes overwrite the deflated attempt.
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
    // The stored pass must read the bytes the deflate pass read, or the header's CRC would not
    // match the stored data.
    if (crc3 != crc || again != readBytes) {
      SetError(error, "file " + named + " changed while it was being packed");
      return false;
    }
    compressed = readBytes;
  }
  if (onPercent_) onPercent_(100);

  rec.crc = uint32_t(crc);
  rec.uncompressedSize = uint32_t(readBytes);
  // When encrypting, the compressed size counts the 12-byte encryption header in front of the
  // data.
  rec.compressedSize = uint32_t(compressed + (encrypt ? 12 : 0));
  // Version 2.0 is needed for deflate or encryption, 1.0 for plain stored data.
  rec.versionNeeded = (rec.method == 8 || encrypt) ? 20 : 10;
  // pos is now the end of this member's data; the check comes before the member is recorded.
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
  // The 22 bytes after the signature, from version needed through uncompressed size; the name
  // length and extra length fields already hold their final values.
  if (!out.PatchAt(rec.offset + 4, patch, error)) return false;
  // A member is recorded only once complete, so Finish lists only finished members.
  out.records.push_back(std::move(rec));
  return true;
}

// ---- members deflated on worker threads ----------------------------------------------------

// One member made ready by a worker: its data as it goes into the archive before encryption
// (deflated, or stored when deflating would not make it smaller) and its header facts.
struct ZipWriter::Packed {
  // Set by a worker, under the mutex, once the slot holds its result; the writer thread waits on
  // it.
  bool ready = false;
  bool ok = false;
  bool streamed = false;  // too big to hold: the writer thread adds it with AddFile
  std::string error;
  // The member's data before encryption; WritePacked encrypts it in place.
  std::string data;
  uint16_t method = 8;
  uint32_t crc = 0;
  uint64_t size = 0;
  int64_t modTime = 0;
  bool readOnly = false;
};

namespace {

// Files larger than 32 MiB are not held in memory by a worker; they are marked streamed and the
// writer thread adds them through AddFile.
constexpr uint64_t kParallelMemberMax = 32ull << 20;

// Deflates the file at `path` into `p` the way AddStream does (same level and parameters).
void PackFile(const std::string& path, int level, ZipWriter::Packed& p) {
  // Failures are recorded in p rather than returned, so the writer thread can report them in
  // member order.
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
  // Only modTime and readOnly are taken for a streamed file; AddFile opens and stats it again when
  // its turn comes.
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
  // The same stored-or-deflated rule as AddStream.
  if (p.data.size() >= total) {
    // Not smaller deflated: stored, read again.
    if (!fs.Rewind()) return fail("cannot read the data of " + named);
    // The whole file is read again into data; it must have exactly total bytes, no byte beyond,
    // and the same CRC as the deflate pass, or the member fails as changed.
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

// Runs on the writer thread. Every header value is known from the worker's result, so the local
// header is written in its final form without a later patch.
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
  // Checked before anything is queued, so a refusal leaves pos where it was; compressedSize
  // already counts the encryption header.
  if (out.pos + header.size() + rec.compressedSize >= 0xFFFFFFFFull) {
    SetError(error, "the archive would be 4 GB or larger (ZIP64 is not supported)");
    return false;
  }
  if (!out.Write(header.data(), header.size(), error)) return false;
  if (encrypt) {
    // A fresh ZipCrypto per member, as each encrypted member starts from the password's initial
    // keys.
    ZipCrypto crypto(password_);
    char head[12];
    if (getrandom(head, 11, 0) != 11) {
      SetError(error, "no random source for the encryption header");
      return false;
    }
    head[11] = char(uint8_t(p.crc >> 24));
    crypto.EncryptBuffer(head, 12);
    if (!out.Write(head, 12, error)) return false;
    // Encrypts the worker's buffer in place; p is not used afterwards.
    crypto.EncryptBuffer(p.data.data(), p.data.size());
  }
  if (!out.Write(p.data.data(), p.data.size(), error)) return false;
  out.records.push_back(std::move(rec));
  return true;
}

// Members are written in the order of `files`, whatever order the workers finish them in.
bool ZipWriter::AddFiles(const std::vector<DiskMember>& files, std::string* error) {
  if (!impl_) {
    SetError(error, "the archive is not open for writing");
    return false;
  }
  // Four workers take a save of the large bench project to about 0.4 of `zip -6 -r` while its
  // peak memory stays where the one-by-one save had it (each deflate stream holds some 270 KB).
  const size_t threads =
      std::min<size_t>({std::max(1u, std::thread::hardware_concurrency()), 4, files.size()});
  // A progress callback or a single thread takes the sequential path, where AddStream reports each
  // member's percentages.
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
  // next is the index the next worker takes, written the count of members already in the archive.
  size_t next = 0, written = 0;
  bool stop = false;
  auto work = [&] {
    for (;;) {
      size_t i;
      {
        std::unique_lock<std::mutex> lock(m);
        // A worker takes member i only while i < written + window: with window 4 and nothing
        // written, members 0 to 3 are taken and member 4 waits until member 0 is written.
        changed.wait(lock, [&] { return stop || (next < files.size() && next < written + window); });
        if (stop) return;
        i = next++;
      }
      Packed p;
      // An exception from PackFile, such as a failed allocation, becomes the member's error
      // instead of ending the thread.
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
  // On every return path its destructor sets stop, wakes all workers and joins them; a worker
  // inside PackFile first finishes that member.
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
      // Waiting for slot i itself keeps the archive in list order even when later members are
      // ready first.
      changed.wait(lock, [&] { return packed[i].ready; });
      p = std::move(packed[i]);
      // Leaving an empty Packed in the slot frees the member's data once it is written.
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
      // Advancing written opens the window for the next member to be taken.
      written = i + 1;
      // After a failure no worker takes another member.
      if (!ok) stop = true;
    }
    changed.notify_all();
    if (!ok) return false;
  }
  return true;
}

// Copies a member's stored bytes as they are, without inflating or decrypting them.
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
  // Version needed comes from offset 4 of the source's local header, the rest of the header facts
  // from its central entry.
  rec.versionNeeded = Get16(reinterpret_cast<const unsigned char*>(raw.data()) + 4);
  rec.flags = e.flags;
  rec.method = e.method;
  // DOS date in the high 16 bits, time in the low 16, as the headers store them.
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
  // Source bytes 6 to 13: flags, method, time and date, unchanged.
  rebuilt.append(raw, 6, 8);  // flags, method, time, date
  Put32(rebuilt, rec.crc);
  Put32(rebuilt, rec.compressedSize);
  Put32(rebuilt, rec.uncompressedSize);
  // From offset 26 on: name length, extra length, name, extra field and whatever follows them in
  // raw.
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
  // The central directory starts right after the last member's data.
  const uint64_t cdOffset = out.pos;
  std::string cd;
  // One 46-byte central record plus the name bytes per member, with no extra field or comment.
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
    // The cast keeps all bits, since every member was accepted only while the archive stayed below
    // 0xFFFFFFFF.
    Put32(cd, uint32_t(r.offset));
    cd += r.rawName;
  }
  if (cdOffset + cd.size() >= 0xFFFFFFFFull) {
    SetError(error, "the archive would be 4 GB or larger (ZIP64 is not supported)");
    return false;
  }
  // The 22-byte end record: both disk numbers 0, the member count twice (on this disk and in
  // total), the directory's size and offset, no comment.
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
    // errno is the reason of whichever of ftruncate and fsync failed.
    out.writeErrno = errno;
    SetError(error, "cannot finish \"" + out.path + "\": " + std::strerror(errno));
    return false;
  }
  if (::close(out.fd) != 0) {
    // The descriptor is not used again whatever close returned, so the destructor does not close
    // it a second time.
    out.fd = -1;
    out.writeErrno = errno;
    SetError(error, "cannot finish \"" + out.path + "\": " + std::strerror(errno));
    return false;
  }
  out.fd = -1;
  return true;
}

}  // namespace tl
