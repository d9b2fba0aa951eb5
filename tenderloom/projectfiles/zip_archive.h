#pragma once
// Reader and writer of zip archives with replaceable record signatures (see zip_signatures.h).
//
// What they handle: stored and deflated members, the traditional PKWARE encryption, CRC-32
// checks, member names in GBK (or UTF-8 when the member says so). What they refuse: ZIP64,
// archives spread over several disks, other compression methods, strong encryption. Every
// length, count and offset read from an archive is checked against the file; a damaged archive
// yields a clear error text, never a crash or a read outside the data.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tenderloom/projectfiles/zip_signatures.h"

namespace tl {

// The end record is searched for over at most this many bytes at the end of the archive:
// the 22-byte record plus the longest possible archive comment.
inline constexpr size_t kZipEndSearchSpan = 22 + 65535;

// Members an archive can hold without ZIP64.
inline constexpr size_t kZipMaxEntries = 0xFFFF;

// One member as the central directory describes it.
struct ZipEntry {
  std::string name;     // UTF-8, separators as stored ('/' normally, '\\' in some archives)
  std::string rawName;  // the stored bytes (GBK unless utf8Name)
  bool utf8Name = false;
  uint16_t versionMadeBy = 0;
  uint16_t flags = 0;
  uint16_t method = 0;  // 0 stored, 8 deflated
  uint16_t dosTime = 0;
  uint16_t dosDate = 0;
  uint32_t crc32 = 0;
  uint32_t compressedSize = 0;  // including the 12-byte encryption header when encrypted
  uint32_t uncompressedSize = 0;
  uint32_t externalAttributes = 0;
  uint32_t localHeaderOffset = 0;
  uint64_t dataOffset = 0;  // first byte after the local header (set when the archive opens)

  bool Encrypted() const { return (flags & 1) != 0; }
  // A name ending in a separator (checked on the stored bytes, GBK-aware).
  bool IsDirectory() const;
  // The read-only bit, from DOS attributes or from Unix mode bits, whichever the member has.
  bool ReadOnly() const;
  // Seconds since the epoch for the stored DOS date and time, taken as local time.
  int64_t ModTime() const;
};

// Random-access bytes an archive is read from.
class ZipSource {
 public:
  virtual ~ZipSource() = default;
  virtual uint64_t Size() const = 0;
  // Reads exactly n bytes at offset; false when they are not all there.
  virtual bool ReadAt(uint64_t offset, void* buffer, size_t n) = 0;
};

class ZipReader {
 public:
  explicit ZipReader(const ZipSignatures& sigs);
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // Opens an archive file and reads its directory. False with a message when the file is
  // missing, is not an archive under the signatures in force, or is damaged.
  bool Open(const std::string& path, std::string* error = nullptr);
  // Same over bytes in memory; `bytes` must stay alive while the reader is used.
  bool OpenMemory(std::string_view bytes, std::string* error = nullptr);

  const std::vector<ZipEntry>& Entries() const { return entries_; }
  const std::string& Comment() const { return comment_; }

  // Receives the member's bytes in order; returning false stops the extraction.
  using Sink = std::function<bool(const char* data, size_t n)>;
  // Called with bytes of the member done so far and its size.
  using Progress = std::function<void(uint64_t done, uint64_t total)>;

  // Decrypts (when the member is encrypted), inflates and streams one member, checking the
  // password, its size and CRC-32. False with a message on any mismatch; the sink may
  // have received part of the data by then.
  bool Extract(size_t index, const std::string& password, const Sink& sink,
               std::string* error = nullptr, const Progress& progress = {});
  // Extract into a string; refuses members larger than maxSize.
  bool ExtractToString(size_t index, const std::string& password, std::string& out,
                       std::string* error = nullptr, size_t maxSize = size_t(1) << 30);

  // The member's stored record bytes (local header, name, extra field, data) as they are in
  // the archive; used to carry members over unchanged into a new archive.
  bool ReadLocalRecord(size_t index, std::string& out, std::string* error = nullptr);

 private:
  bool ReadDirectory(std::string* error);

  ZipSignatures sigs_;
  std::unique_ptr<ZipSource> source_;
  std::vector<ZipEntry> entries_;
  std::string comment_;
};

class ZipWriter {
 public:
  explicit ZipWriter(const ZipSignatures& sigs);
  ~ZipWriter();  // closes the file if still open; it does not delete it
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Empty: members are stored plain. Otherwise every member is encrypted with it.
  void SetPassword(std::string password) { password_ = std::move(password); }
  void SetLevel(int level) { level_ = level; }  // deflate level, 6 by default
  // Called with the percentage of the member being written: 0 when it starts, 100 when it
  // is done, and whenever the whole percentage changes between.
  void SetOnPercent(std::function<void(int)> onPercent) { onPercent_ = std::move(onPercent); }

  // Creates (truncates) the archive file. Callers that replace an existing archive write to
  // a temporary name and rename it into place after Finish.
  bool Create(const std::string& path, std::string* error = nullptr);

  // Adds a file from disk under memberName (UTF-8, '/' between folders). A member that would
  // not be smaller deflated is stored.
  bool AddFile(const std::string& diskPath, const std::string& memberName,
               std::string* error = nullptr);
  // Adds files from disk in the given order, as AddFile one by one would (the same archive
  // bytes but for the random encryption headers), deflating several members at once on worker
  // threads. Members are written in order; at most a few are held deflated in memory at a time
  // and members above 32 MB are streamed as AddFile does. With a progress callback set, the
  // members are added one by one through AddFile. Stops at the first failure.
  struct DiskMember {
    std::string diskPath;
    std::string memberName;
  };
  bool AddFiles(const std::vector<DiskMember>& files, std::string* error = nullptr);
  // Adds bytes from memory, with the given modification time (seconds since the epoch).
  bool AddBytes(std::string_view data, const std::string& memberName, int64_t modTime,
                bool readOnly = false, std::string* error = nullptr);
  // Copies a member of another archive unchanged (it keeps its own encryption).
  bool AddFromArchive(ZipReader& from, size_t index, std::string* error = nullptr);

  // Writes the central directory and the end record and closes the file.
  bool Finish(std::string* error = nullptr);
  size_t Count() const;
  // The system's reason (ENOSPC, EROFS, ...) when the archive file itself could not be made or
  // written; 0 when no write into it failed (a member's source that could not be read is not
  // one).
  int WriteErrno() const;

 private:
  struct Impl;
  struct Record;
  bool AddStream(const std::string& memberName, int64_t modTime, bool readOnly, void* stream,
                 std::string* error);

 public:
  struct Packed;  // a member deflated by a worker thread (zip_archive.cpp)

 private:
  bool WritePacked(const std::string& memberName, Packed& packed, std::string* error);

  ZipSignatures sigs_;
  std::string password_;
  int level_ = 6;
  std::function<void(int)> onPercent_;
  std::unique_ptr<Impl> impl_;
  int createErrno_ = 0;
};

// Splits a member name into safe path components below an extraction folder. Refuses
// (false, with a message) empty names, absolute names, drive letters, ".." components and
// NUL bytes; "." and empty components are dropped. Components come back in UTF-8.
bool SplitMemberName(const ZipEntry& entry, std::vector<std::string>& parts,
                     std::string* error = nullptr);

// Member name bytes to store for a UTF-8 name: GBK when GBK can carry every character,
// otherwise the UTF-8 itself (and `utf8` set, which the writer records in the member's flags).
std::string MemberNameBytes(const std::string& utf8Name, bool& utf8);

}  // namespace tl
