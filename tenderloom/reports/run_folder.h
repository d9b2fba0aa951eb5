#pragma once
// The folders a report run, a preview or a batch keeps its files in while it works
// ("<base>/run-XXXXXX/": prepared pages, numbered PDFs, PDFs being written).
//
// A run holds its folder (an exclusive flock on the folder itself) for as long as it lives, and
// removes it when it ends. A run that was killed has dropped its hold with its process, so its
// folder is an orphan: every new run first sweeps the orphans of its base away. A folder a run
// is still holding is never touched, and neither is one a run kept on purpose (Keep: the files
// the user was told about after a failure), since those are marked kept.
#include <memory>
#include <string>

namespace tl::reports {

class TRunFolder {
 public:
  // Sweeps the orphans of `base` (created when missing, 0700), then makes and holds a fresh run
  // folder in it. A `base` that is a link, another user's folder or a file is not used: null, and
  // `error` says so with the way out (ForeignFolderText). Null, with the reason in `error`, when
  // the folder cannot be made.
  static std::unique_ptr<TRunFolder> Make(const std::string& base, std::string* error = nullptr);
  // Removes the folder and everything in it, unless it was kept; then drops the hold.
  ~TRunFolder();
  TRunFolder(const TRunFolder&) = delete;
  TRunFolder& operator=(const TRunFolder&) = delete;

  // The folder, ending with '/'.
  const std::string& Path() const { return path_; }
  // Leaves the folder in place when the run ends, marked so that no later sweep removes it.
  void Keep();

 private:
  TRunFolder(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::string path_;
  int fd_ = -1;
  bool kept_ = false;
};

// Removes every "run-*" folder of `base` that no living run holds and that was not kept.
// Failures are ignored (a folder that cannot be removed is tried again by the next sweep).
void SweepOrphanRunFolders(const std::string& base);

// The name of the marker a kept folder carries.
inline constexpr const char* kKeptRunFolderMarker = ".kept";

}  // namespace tl::reports
