/*
 * Reads and writes single sections of a section file, each given by Offset and Size, either from
 * the file on disk or from a whole-file image held in memory. Load, LoadView and OpenSection first
 * check that the section lies inside the file, and an empty section at any non-negative offset
 * reads as no rows. Save writes Stream at Offset, either into the pending image or into a full
 * copy of the file that WriteFileAtomic then puts in place, after CheckReplaceable has refused a
 * foreign or read-only target. ReadImageFile, ReserveImage and PatchImage build and grow those
 * images, and PatchImage on a SectionFileImage also records whether any byte changed.
 */
#include "tenderloom/projectfiles/lh_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tenderloom/base/files.h"

namespace tl {

namespace {

// Reads `size` bytes at `offset` of an open file; false on a short read. The bytes go through
// a small buffer that stays in the cache and are appended: sizing the string first would
// zero-fill megabytes of fresh memory only to read over them at once.
bool ReadAt(std::FILE* f, int64_t offset, int64_t size, std::string& out) {
  // out is cleared even for size 0, so a zero-size read yields an empty string.
  out.clear();
  if (size == 0) return true;
  if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  constexpr size_t kChunk = size_t(128) << 10;
  out.reserve(static_cast<size_t>(size));
  // The buffer is the smaller of 128 KiB and the request: a 10-byte section allocates 10 bytes.
  std::unique_ptr<char[]> chunk(new char[std::min(kChunk, static_cast<size_t>(size))]);
  size_t left = static_cast<size_t>(size);
  while (left > 0) {
    const size_t n = std::min(kChunk, left);
    // A short read, at end of file or on error, fails the whole call, and out may then hold only
    // part of the bytes.
    if (std::fread(chunk.get(), 1, n, f) != n) return false;
    out.append(chunk.get(), n);
    left -= n;
  }
  return true;
}

}  // namespace

// Reads up to n bytes from the start of the file. A shorter file is not an error: with n = 1024
// and a 600-byte file, out holds 600 bytes. Only a stream error fails.
bool ReadImageHead(const std::string& path, size_t n, std::string& out, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = "Cannot open section file \"" + path + "\": " + std::strerror(errno);
    return false;
  }
  out.assign(n, '\0');
  const size_t got = std::fread(out.data(), 1, n, f);
  const bool bad = std::ferror(f) != 0;
  std::fclose(f);
  if (bad) {
    error = "Cannot read section file \"" + path + "\".";
    return false;
  }
  out.resize(got);
  return true;
}

// Only ever grows capacity. For n of at least 8 MiB (4 × 2 MiB), it also advises huge pages on the
// fully aligned 2 MiB pages of the new buffer.
void ReserveImage(std::string& s, size_t n) {
  constexpr size_t kLarge = size_t(2) << 20;
  if (n <= s.capacity()) return;
  s.reserve(n);
  if (n < 4 * kLarge) return;
  // The fresh buffer is untouched yet: ask for large pages for the whole pages inside it.
  const auto begin = reinterpret_cast<uintptr_t>(s.data());
  // from is rounded up past the bytes the string already holds, and to is rounded down to n, so
  // only whole untouched pages are advised. An empty range advises nothing.
  const uintptr_t from = (begin + s.size() + kLarge - 1) & ~uintptr_t(kLarge - 1);
  const uintptr_t to = (begin + n) & ~uintptr_t(kLarge - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// Missing or non-regular paths, and files under 8 MiB with no reusable buffer, go to
// ReadWholeFile. Other files are read with pread into one buffer.
bool ReadImageFile(const std::string& path, std::string& out, std::string* error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return ReadWholeFile(path, out, error);
  // A buffer handed in with room for the file is read into where it is: its pages are there
  // already, and the bytes it holds are read over instead of being zeroed first.
  const bool reuse = out.capacity() > size_t(st.st_size);
  if (st.st_size < (8 << 20) && !reuse) return ReadWholeFile(path, out, error);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ReadWholeFile(path, out, error);
  std::string data;
  if (reuse) data = std::move(out);
  else ReserveImage(data, size_t(st.st_size) + 1);
  data.resize(size_t(st.st_size));
  size_t got = 0;
  bool ok = true;
  while (got < data.size()) {
    const ssize_t r = ::pread(fd, data.data() + got, data.size() - got, off_t(got));
    // A read interrupted by a signal is retried at the same position.
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      ok = r == 0;  // shorter than it was: read again the ordinary way below
      break;
    }
    got += size_t(r);
  }
  char extra;
  // A one-byte read at the end must return 0, which proves the file did not grow while being read.
  // Otherwise the ordinary read below replaces whatever is in out.
  if (ok && got == data.size() && ::pread(fd, &extra, 1, off_t(got)) == 0) {
    ::close(fd);
    out = std::move(data);
    return true;
  }
  ::close(fd);
  return ReadWholeFile(path, out, error);  // the file changed size or a read failed
}

// A write past the end pads the gap with zeros: on a 1000-byte image, 10 bytes at offset 1024 give
// 1034 bytes, with 1000..1023 zero.
void PatchImage(std::string& image, int64_t offset, std::string_view bytes) {
  if (bytes.empty()) return;  // writing nothing never extends the file
  const size_t end = static_cast<size_t>(offset) + bytes.size();
  // Reserving before the resize lets large growth get the huge-page advice before any of its pages
  // are touched.
  if (image.size() < end) ReserveImage(image, end);
  if (image.size() < end) image.resize(end, '\0');
  if (!bytes.empty()) std::memcpy(image.data() + offset, bytes.data(), bytes.size());
}

void PatchImage(SectionFileImage& image, int64_t offset, std::string_view bytes) {
  if (bytes.empty()) return;
  const size_t at = static_cast<size_t>(offset);
  // changed is set once, when a write extends the image or alters a byte, and is never cleared
  // here. Rewriting identical bytes leaves it false.
  if (!image.changed &&
      (image.bytes.size() < at + bytes.size() ||
       std::memcmp(image.bytes.data() + at, bytes.data(), bytes.size()) != 0))
    image.changed = true;
  PatchImage(image.bytes, offset, bytes);
}

// foreign is reset first, so after a true return it is empty. A foreign file and an existing path
// with no write bit are refused, and a missing path is accepted.
bool CheckReplaceable(const std::string& path, std::string* error, ForeignFile* foreign) {
  if (foreign) *foreign = {};
  if (const ForeignFile f = ForeignFileAt(path)) {
    if (foreign) *foreign = f;
    if (error)
      *error = "Section file \"" + path +
               "\" is not the program's own (a link, another user's, a mount); it was not changed.";
    return false;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return true;  // missing: it will be created
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    if (error) *error = "Section file \"" + path + "\" is read-only; it was not changed.";
    return false;
  }
  return true;
}

// Only sets the fields and touches no file.
void TLHFile::CreateAt(const std::string& fileName, int64_t offset, int64_t size,
                       int32_t version) {
  FileName = fileName;
  Offset = offset;
  Size = size;
  Version = version;
}

SectionFileHandle::~SectionFileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

bool SectionFileHandle::Read(int64_t pos, size_t n, char* dest) const {
  // Bounds are relative to the section: pos must lie in 0..size_ and n must not exceed size_ -
  // pos. Written this way, the test cannot overflow.
  if (pos < 0 || pos > size_ || int64_t(n) > size_ - pos || fd_ < 0) return false;
  while (n > 0) {
    // Partial reads advance pos and dest, and the loop continues until n bytes arrive. End of file
    // fails the read.
    const ssize_t r = ::pread(fd_, dest, n, static_cast<off_t>(offset_ + pos));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    dest += r;
    pos += r;
    n -= size_t(r);
  }
  return true;
}

// Any previous descriptor is closed first. For an empty section the call succeeds but leaves the
// handle closed with size 0.
bool TLHFile::OpenSection(SectionFileHandle& handle) {
  if (handle.fd_ >= 0) ::close(handle.fd_);
  handle.fd_ = -1;
  handle.offset_ = handle.size_ = 0;
  fileMissing_ = false;
  struct stat st {};
  if (FileName.empty() || ::stat(FileName.c_str(), &st) != 0) {
    fileMissing_ = true;
    error_ = "Section file \"" + FileName + "\" does not exist.";
    return false;
  }
  const int64_t fileSize = static_cast<int64_t>(st.st_size);
  // Offset > fileSize - Size is the overflow-free form of Offset + Size > fileSize.
  if (Offset < 0 || Size < 0 || Size > fileSize || Offset > fileSize - Size) {
    if (Size == 0 && Offset >= 0) return true;  // an empty section reads as no rows
    error_ = "Section file \"" + FileName + "\" is damaged: a section at offset " +
             std::to_string(Offset) + " with size " + std::to_string(Size) +
             " does not lie inside the file (" + std::to_string(fileSize) + " bytes).";
    return false;
  }
  const int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error_ = "Cannot open section file \"" + FileName + "\": " + std::strerror(errno);
    return false;
  }
  handle.fd_ = fd;
  handle.offset_ = Offset;
  handle.size_ = Size;
  return true;
}

// With an image, the view points into that image without copying and Stream is cleared. Without
// one, it falls back to Load and views Stream.
bool TLHFile::LoadView(std::string_view& bytes) {
  if (!image_) {
    if (!Load()) return false;
    bytes = Stream;
    return true;
  }
  fileMissing_ = false;
  bytes = {};
  const int64_t fileSize = static_cast<int64_t>(image_->size());
  if (Offset < 0 || Size < 0 || Size > fileSize || Offset > fileSize - Size) {
    if (Size == 0 && Offset >= 0) {  // an empty section reads as no rows
      Stream.clear();
      return true;
    }
    error_ = "Section file \"" + FileName + "\" is damaged: a section at offset " +
             std::to_string(Offset) + " with size " + std::to_string(Size) +
             " does not lie inside the file (" + std::to_string(fileSize) + " bytes).";
    return false;
  }
  Stream.clear();
  bytes = std::string_view(*image_).substr(size_t(Offset), size_t(Size));
  return true;
}

bool TLHFile::Load() {
  // With an image, the section's bytes are copied from it into Stream, and the file on disk is not
  // read.
  if (image_) {
    std::string_view bytes;
    if (!LoadView(bytes)) return false;
    Stream.assign(bytes);
    return true;
  }
  fileMissing_ = false;
  struct stat st {};
  if (FileName.empty() || ::stat(FileName.c_str(), &st) != 0) {
    fileMissing_ = true;
    error_ = "Section file \"" + FileName + "\" does not exist.";
    return false;
  }
  const int64_t fileSize = static_cast<int64_t>(st.st_size);
  if (Offset < 0 || Size < 0 || Size > fileSize || Offset > fileSize - Size) {
    if (Size == 0 && Offset >= 0) {
      // An empty section reads as no rows wherever its offset points.
      Stream.clear();
      return true;
    }
    error_ = "Section file \"" + FileName + "\" is damaged: a section at offset " +
             std::to_string(Offset) + " with size " + std::to_string(Size) +
             " does not lie inside the file (" + std::to_string(fileSize) + " bytes).";
    return false;
  }
  std::FILE* f = std::fopen(FileName.c_str(), "rb");
  if (!f) {
    error_ = "Cannot open section file \"" + FileName + "\": " + std::strerror(errno);
    return false;
  }
  std::string bytes;
  const bool ok = ReadAt(f, Offset, Size, bytes);
  std::fclose(f);
  if (!ok) {
    error_ = "Cannot read section file \"" + FileName + "\" at offset " + std::to_string(Offset) +
             ".";
    return false;
  }
  Stream = std::move(bytes);
  return true;
}

// The offset is raised to kFirstSectionOffset when lower, so Reset(0) leaves Offset at that value
// with Size 0.
void TLHFile::Reset(int64_t offset) {
  Size = 0;
  Offset = std::max<int64_t>(offset, kFirstSectionOffset);
}

bool TLHFile::Save() {
  // Offsets below the first section are refused, so the header and directory are never overwritten
  // by a section.
  if (Offset < kFirstSectionOffset) {
    error_ = "Cannot save a section at offset " + std::to_string(Offset) +
             ": sections lie behind the file's header and directory (from byte 1024).";
    return false;
  }
  if (PendingImage) {
    // keepStreams skips the byte patch, yet Size still follows Stream.
    if (!PendingImage->keepStreams) PatchImage(*PendingImage, Offset, Stream);
    Size = static_cast<int64_t>(Stream.size());
    return true;
  }
  if (!CheckReplaceable(FileName, &error_)) return false;
  std::string image;
  struct stat st {};
  // A missing file starts from an empty image, and PatchImage then pads zeros up to Offset.
  if (::stat(FileName.c_str(), &st) == 0) {
    std::string err;
    if (!ReadImageFile(FileName, image, &err)) {
      error_ = "Cannot read section file \"" + FileName + "\": " + err;
      return false;
    }
  }
  PatchImage(image, Offset, Stream);
  std::string err;
  if (!WriteFileAtomic(FileName, image, &err)) {
    error_ = "Cannot write section file \"" + FileName + "\": " + err;
    return false;
  }
  // Size changes only after the atomic write succeeds, so a failed save leaves the section's entry
  // as it was.
  Size = static_cast<int64_t>(Stream.size());
  return true;
}

// These base versions always fail, with error_ set.
bool TLHFile::LoadToTreeList(TreeList&) {
  error_ = "This section has no grid to load into.";
  return false;
}

bool TLHFile::SaveFromTreeList(TreeList&) {
  error_ = "This section has no grid to save from.";
  return false;
}

// Only UniqueCodeColumn is copied.
void TLHFile::AssignColumns(const TLHFile& source) { UniqueCodeColumn = source.UniqueCodeColumn; }

}  // namespace tl
