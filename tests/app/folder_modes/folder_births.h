#pragma once
// Every folder created below a watched folder, with its mode as it was made. The test program
// that links folder_births.cpp defines mkdir and mkdirat itself: every call of the program's code
// (and of the C++ library's std::filesystem) reaches them, creates the folder through the system
// call and takes its mode at once, before anything else could change it. (mkdtemp creates its
// folder inside the C library, always 0700, and is not seen.)
#include <string>
#include <vector>

namespace tl::test {

struct FolderBirth {
  std::string path;  // absolute
  unsigned mode;     // permission bits right after the creation
};

// Starts recording the folders made at or below `folder` (absolute, without a trailing '/').
void WatchFolderBirths(const std::string& folder);
// Stops recording.
void StopWatchingFolderBirths();
// What was recorded since the last call, in creation order.
std::vector<FolderBirth> TakeFolderBirths();

}  // namespace tl::test
