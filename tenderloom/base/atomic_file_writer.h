#pragma once
// The whole-file writer: every file the program rewrites is written beside its place and renamed
// over it when complete, so a reader finds the old file or the whole new one, never a part; and
// the temporary files an interrupted write leaves are known by their names.
#include <cstdint>
#include <string>
#include <string_view>

namespace tl {

// Writes to a temporary file in the same folder, fsyncs it, renames it over `path` and syncs
// the folder. On failure the old file is untouched and the temporary file removed, and errno
// holds the system's reason (ENOSPC, EROFS, ...; EISDIR where a folder stands at `path`), as it
// does after a failed AtomicFileWriter step and WriteFilePrivate.
bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error = nullptr);

// WriteFileAtomic for a file only this user may read and write: the new file has mode 0600
// from its creation on, whatever mode the file it replaces had.
bool WriteFilePrivate(const std::string& path, std::string_view bytes,
                      std::string* error = nullptr);

// Copies `from` over `to` as WriteFilePrivate writes it, a piece at a time (0600, whatever the
// original's mode; a read-only original gives a writable copy). `writeErrno` (when given)
// receives the system's reason when the copy could not be written (a full or read-only disk), 0
// when it could or when `from` could not be read.
bool CopyFilePrivate(const std::string& from, const std::string& to, std::string* error = nullptr,
                     int* writeErrno = nullptr);

// Copies `from` over `to` as WriteFileAtomic writes it, a piece at a time (`to` keeps its mode, a
// new one gets the usual one): `to` is the old file or the whole copy, never a part. `writeErrno`
// (when given) as for CopyFilePrivate.
bool CopyFileAtomic(const std::string& from, const std::string& to, std::string* error = nullptr,
                    int* writeErrno = nullptr);

// Makes `folder` (and every folder added before) a private root: what our atomic writers write
// below it is the user's alone, as unpacked files are. A new file is 0600, a replaced one keeps
// only its owner's rights (0600, or 0400 when it was read-only), and the folders between the root
// and the file are set to 0700. The program adds its work folder at start-up.
void AddPrivateRoot(const std::string& folder);
// True when `path` lies below a private root (lexically, both made absolute).
bool UnderPrivateRoot(const std::string& path);

// The same write in pieces, for output too large to hold whole: Open makes the temporary file,
// Write appends to it, Commit does what WriteFileAtomic does after its write. The disk starts
// writing each megabyte as soon as it is written (sync_file_range), so the sync at Commit waits
// only for the last of it instead of the whole file. A writer
// destroyed (or failing) before Commit removes its temporary file and leaves `path` untouched.
// `forcedMode` >= 0 gives the new file that mode (as WriteFilePrivate does with 0600) instead of
// the replaced file's.
class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  bool Open(const std::string& path, std::string* error = nullptr, int forcedMode = -1);
  bool Write(std::string_view bytes, std::string* error = nullptr);
  bool Commit(std::string* error = nullptr);
  // The file being replaced (after Open: where a link leads).
  const std::string& Path() const { return path_; }

  // For a writer that takes a file name (a library writing a workbook or a PDF): after Open it
  // writes TempPath(), the new empty file beside Path(), in place or by a rename of its own over
  // it; CommitWritten then syncs whatever file stands there and renames it over Path() as
  // Commit does. Dropped without it, the temporary file goes and Path() is untouched.
  const std::string& TempPath() const { return tmp_; }
  bool CommitWritten(std::string* error = nullptr);
  // The system's error number of the step that failed (ENOSPC, EROFS, ...; EISDIR where a folder
  // stands at the path); 0 while none has.
  int ErrorNumber() const { return errno_; }

 private:
  void Abandon();
  bool Fail(const std::string& what, int e, std::string* error);

  std::string path_, dir_, base_, tmp_;
  int fd_ = -1;
  int errno_ = 0;
  uint64_t written_ = 0;  // bytes written so far
  uint64_t started_ = 0;  // of them, those whose writing to disk has been started
  unsigned mode_ = 0666;
  bool keepMode_ = false;
};

// Our atomic writers hold an exclusive lock (flock) on their temporary file while it exists, so
// a temporary file nobody holds is one an interrupted write of ours left behind, unless another
// program has it open (programs that write a file of such a name do not take our lock).
bool LockTempFile(int fd);

// True when `name` is a temporary file WriteFileAtomic makes for a file named `base`.
bool IsAtomicWriteTemp(std::string_view name, std::string_view base);
// True when `name` is a temporary file WriteFileAtomic makes for some file:
// "." + name + "." + 12 lower-case hex digits + ".tmp".
bool IsAtomicWriteTempOfAnyFile(std::string_view name);

}  // namespace tl
