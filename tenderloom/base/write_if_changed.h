#pragma once
// Writes that leave a file alone when it already holds what would be written, and a write that
// hands back the digest of what it wrote. A save writes each file it changes once and the others
// not at all: a file rewritten with its own bytes costs a whole write and a sync for nothing,
// and a digest read back from a file just written reads the whole file once more.
//
// Every write here goes through the atomic writer (files.h): the file is the old one or the new
// one, never a part. Comparing reads the files a piece at a time into one small buffer.
#include <string>
#include <string_view>

namespace tl {

// True when the regular file at `path` holds exactly `bytes` (the sizes are compared first);
// false when it differs, is missing or cannot be read.
bool FileHolds(const std::string& path, std::string_view bytes);

// True when the regular files `a` and `b` hold the same bytes; false when they differ or either
// is missing or cannot be read.
bool FilesHoldTheSame(const std::string& a, const std::string& b);

// What killed writes of `path` left beside it, removed as a write of `path` removes it
// (RemoveLeftoverTemps): a file left as it is because it holds what would be written gets the
// same clean-up as one written.
void RemoveLeftoversOf(const std::string& path);

// WriteFileAtomic when the file does not hold `bytes` already; `written` (when given) says
// whether it wrote. Errors and errno as for WriteFileAtomic.
bool WriteFileIfChanged(const std::string& path, std::string_view bytes, bool* written = nullptr,
                        std::string* error = nullptr);

// CopyFileAtomic when `to` does not hold the bytes of `from` already; `written` as above.
bool CopyFileIfChanged(const std::string& from, const std::string& to, bool* written = nullptr,
                       std::string* error = nullptr);

// WriteFileAtomic that also gives the MD5 (32 lower-case hex digits) of the bytes written: it is
// computed from `bytes` on a second thread while the write waits for the disk, not by reading the
// file back. `md5` is left as it was when the write fails; errno as for WriteFileAtomic.
bool WriteFileAtomicWithDigest(const std::string& path, std::string_view bytes, std::string* md5,
                               std::string* error = nullptr);

}  // namespace tl
