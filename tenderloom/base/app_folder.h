#pragma once
// The program folder (AppPath) and its seeding from the shipped data folder.
#include <string>

namespace tl {

// $TENDERLOOM_HOME when set and not empty, else $XDG_DATA_HOME/tenderloom, else
// ~/.local/share/tenderloom. The home folder is $HOME, or the user's entry in the password
// database when HOME is unset. Ends with '/'; empty when no home folder can be found.
std::string ResolveAppPath();

// The folder under which paths that live on drive C: or the system drive go:
// $XDG_CACHE_HOME/tenderloom/ (else ~/.cache/tenderloom/, home as above). Ends with '/'; empty
// when no home folder can be found.
std::string ResolveCacheRoot();

// The folder of the running executable, ending with '/'.
std::string BinaryDir();

// The shipped data folder: $TL_DATA_DIR when set, else BinaryDir() + "data/".
std::string ShippedDataDir();

// Copies every file of `dataDir` (recursively) that is missing under `appPath` into it.
// Files already present are never overwritten. Returns false with the user's words (the folder
// or file, the disk's reason, the way out) in `error` when the folder cannot be made private or
// a file cannot be copied; files copied before the failure stay.
bool SeedProgramFolder(const std::string& dataDir, const std::string& appPath, std::string* error);

}  // namespace tl
