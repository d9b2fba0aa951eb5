#pragma once
// The program folder (AppPath) and its seeding from the shipped data folder.
#include <string>

namespace tl {

// $TENDERLOOM_HOME when set and not empty, else $XDG_DATA_HOME/tenderloom, else
// ~/.local/share/tenderloom. Always ends with '/'.
std::string ResolveAppPath();

// The folder under which paths that live on drive C: or the system drive go:
// $XDG_CACHE_HOME/tenderloom/ (else ~/.cache/tenderloom/). Always ends with '/'.
std::string ResolveCacheRoot();

// The folder of the running executable, ending with '/'.
std::string BinaryDir();

// The shipped data folder: $TL_DATA_DIR when set, else BinaryDir() + "data/".
std::string ShippedDataDir();

// Copies every file of `dataDir` (recursively) that is missing under `appPath` into it.
// Files already present are never overwritten. Returns false with a message in `error`
// when a file cannot be copied; files copied before the failure stay.
bool SeedProgramFolder(const std::string& dataDir, const std::string& appPath, std::string* error);

}  // namespace tl
