#pragma once
// TLHFile: one section of a section-file container (.ids).
//
// How to use it:
//  - A section knows where it lies in its container (`Offset`, `Size`), in which record-layout
//    version its records are stored (`Version`) and holds its bytes in `Stream` once loaded.
//  - `Load()` copies the section's bytes from the file into `Stream`; `Save()` writes `Stream`
//    back at `Offset` (crash-safe: the container file is rewritten through a temporary file in
//    the same folder and renamed into place) and sets `Size` to the stream's length.
//  - Both return false on failure; `LastError()` then says why in words a user can read.
//    `Load()` on a missing file returns false and changes nothing (`FileMissing()` tells
//    that case apart from a damaged file).
//  - The grid operations (`LoadToTreeList`, `SaveFromTreeList`) and the column slots live in the
//    section classes derived from this one (section_grid.h); the base versions report that the
//    section has no grid.
//  - The containers (lh_containers.h) own sections and may route `Save()` into an in-memory
//    image of the whole file while they rewrite several sections at once (see `SaveSection`).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tenderloom/base/folder_rules.h"

namespace tl {

class TreeList;

// An in-memory copy of a whole container file. A container hands one to its sections while it
// rewrites several of them, so that the file on disk changes in a single atomic step.
struct SectionFileImage {
  std::string bytes;
  // Set by an owner that places the sections itself (TfoFileBase while it holds a file's
  // image): Save() then leaves the section's bytes in `Stream` and only sets `Size`.
  bool keepStreams = false;
  // Set by every writer into `bytes` that puts other bytes there than it held (PatchImage with
  // an image, the grid savers, the containers' directory): whether the image still is the file
  // it was read from. A save that changed no byte then writes nothing.
  bool changed = false;
};

// A section opened for reading in pieces (TLHFile::OpenSection): the grid loaders read records
// a block at a time into one reused buffer instead of copying a whole section (tens of
// megabytes for a large bill) into fresh memory.
class SectionFileHandle {
 public:
  SectionFileHandle() = default;
  ~SectionFileHandle();
  SectionFileHandle(const SectionFileHandle&) = delete;
  SectionFileHandle& operator=(const SectionFileHandle&) = delete;
  // The section's size in bytes (0: an empty section, nothing to read).
  int64_t Size() const { return size_; }
  // Reads `n` bytes at `pos` of the section into `dest`; false on a short read or an error.
  bool Read(int64_t pos, size_t n, char* dest) const;

 private:
  friend class TLHFile;
  int fd_ = -1;
  int64_t offset_ = 0;
  int64_t size_ = 0;
};

class TLHFile {
 public:
  // Column slot value meaning "no grid column carries this field".
  static constexpr int32_t kUnbound = 100;
  // Sections are laid out from this byte on; the header and directory lie below it.
  static constexpr int64_t kFirstSectionOffset = 1024;

  TLHFile() = default;
  virtual ~TLHFile() = default;
  TLHFile(const TLHFile&) = delete;
  TLHFile& operator=(const TLHFile&) = delete;

  // Sets the four directory values at once (the record lists and other readers of a single
  // section use it after reading the container's directory).
  void CreateAt(const std::string& fileName, int64_t offset, int64_t size, int32_t version);

  int64_t GetSize() const { return Size; }
  int64_t GetOffset() const { return Offset; }
  const std::string& GetFileName() const { return FileName; }

  // Reads `Size` bytes at `Offset` of `FileName` into `Stream`. False (and nothing changed)
  // when the file does not exist, when the section does not lie inside the file (negative or
  // out-of-range offset or size) or when the file cannot be read.
  bool Load();
  // What Load() checks, with its results and messages, but instead of reading the section into
  // `Stream` opens it for reading in pieces through `handle`.
  bool OpenSection(SectionFileHandle& handle);
  // Load() for a caller that only reads the bytes: while an image is set (LoadFromImage) they
  // are viewed where they lie in it, not copied (`Stream` is left empty); otherwise Load() and a
  // view of `Stream`. The view lives as long as the image or `Stream`.
  bool LoadView(std::string_view& bytes);
  // True when the last `Load()` failed because the container file does not exist.
  bool FileMissing() const { return fileMissing_; }
  // While set, Load() takes the section out of `image` (the whole container file, already in
  // memory) instead of reading the file again; the same checks and messages apply. Null: read
  // the file.
  void LoadFromImage(const std::string* image) { image_ = image; }

  // Sets Size := 0 and Offset := max(offset, 1024). Used when a container is created.
  void Reset(int64_t offset);

  // Writes the whole `Stream` at `Offset` of `FileName` (the file is created when missing and
  // never truncated) and sets `Size` to the stream's length. The file is rewritten through a
  // temporary file and a rename, or into the container's image while a `SaveSection` runs.
  // Refused for an offset inside the header (below 1024) and for a write-protected file.
  virtual bool Save();

  // Grid operations, implemented by the section classes of section_grid.h. The base versions
  // set an error ("no grid for this section") and return false.
  virtual bool LoadToTreeList(TreeList& tree);
  virtual bool SaveFromTreeList(TreeList& tree);
  // Copies the column slots of `source` (a section of the same class); the base copies
  // `UniqueCodeColumn`.
  virtual void AssignColumns(const TLHFile& source);

  const std::string& LastError() const { return error_; }
  void SetError(std::string message) { error_ = std::move(message); }

  // Directory values and the in-memory section, public as the other subsystems use them.
  int64_t Size = 0;
  std::string FileName;
  int64_t Offset = 0;
  int32_t Version = 0;
  int32_t UniqueCodeColumn = kUnbound;
  std::string Stream;  // the section's bytes (12-byte head, records, text area)

  // Set by a container while it rewrites several sections at once; `Save()` then patches this
  // image instead of the file. Not owned. Leave it null otherwise.
  SectionFileImage* PendingImage = nullptr;

 protected:
  bool fileMissing_ = false;
  const std::string* image_ = nullptr;
  std::string error_;
};

// Reads the whole file at `path` into `out`, as ReadWholeFile does (same messages), into memory
// taken in large pages where the system offers them: a container file is tens of megabytes, and
// faulting that in page by page costs far more than reading it. When `out` has room for the
// file already, the file is read into that room (what `out` held is lost, also on failure).
bool ReadImageFile(const std::string& path, std::string& out, std::string* error = nullptr);
// Reads up to `n` bytes from the start of the file at `path` into `out` (fewer when the file is
// shorter). False with `error` ("Cannot open/read section file ...") when it cannot be read.
bool ReadImageHead(const std::string& path, size_t n, std::string& out, std::string& error);
// Gives `s` room for `n` bytes (without changing its contents), asking for large pages for that
// room when it is big; call before filling a large image.
void ReserveImage(std::string& s, size_t n);

// Writes `bytes` at `offset` of `image`, growing it with zero bytes as needed (never shrinking).
void PatchImage(std::string& image, int64_t offset, std::string_view bytes);
// The same into a container's image, setting its `changed` when a byte differs or it grows.
void PatchImage(SectionFileImage& image, int64_t offset, std::string_view bytes);

// False with a message when `path` exists but is write-protected (no write permission bit):
// such a container is never replaced behind the user's back. False too when what stands at
// `path` is not the program's file (a link, whose target the whole-file writer would replace;
// another user's file; a file bound there; what is not a file): section files live in the
// program's folders only, and such a place is neither written through nor replaced (`foreign`,
// when given, names it; else it is left empty).
bool CheckReplaceable(const std::string& path, std::string* error, ForeignFile* foreign = nullptr);

}  // namespace tl
