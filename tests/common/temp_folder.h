#pragma once
// Fresh folders for tests: each run and each call gets its own, and the clean-up removes
// everything in it, read-only entries a test left behind included.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace tl::test {

inline void RemoveTempFolder(const std::string& path);

// Removes the folders `prefix` + process id + "_" + number in `base` whose process is gone: a
// test program that crashed or was killed never ran the clean-up of its folders.
inline void SweepFoldersOfEndedRuns(const std::filesystem::path& base, const std::string& prefix) {
  std::vector<std::string> ended;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(base, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    const size_t cut = name.find('_', prefix.size());
    if (cut == std::string::npos || cut == prefix.size()) continue;
    const std::string pid = name.substr(prefix.size(), cut - prefix.size());
    if (pid.find_first_not_of("0123456789") != std::string::npos || pid.size() > 9) continue;
    if (::kill(pid_t(std::stol(pid)), 0) != 0 && errno == ESRCH) ended.push_back(it->path());
  }
  for (const std::string& folder : ended) RemoveTempFolder(folder);
}

// Creates an empty folder named `prefix` + process id + a running number under the system temp
// folder (under /dev/shm instead when `memoryBacked` and there is one). The path ends with '/'.
// The folders of the same prefix left by runs that ended without their clean-up go first.
inline std::string MakeFreshTempFolder(const std::string& prefix, bool memoryBacked = false) {
  static std::atomic<int> counter{0};
  std::error_code ec;
  const std::filesystem::path base = memoryBacked && std::filesystem::is_directory("/dev/shm", ec)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
  SweepFoldersOfEndedRuns(base, prefix);
  const std::string path =
      (base / (prefix + std::to_string(::getpid()) + "_" + std::to_string(counter++))).string() +
      "/";
  std::filesystem::remove_all(path, ec);
  std::filesystem::create_directories(path);
  return path;
}

// Removes a folder tree, first giving the owner full rights on every entry in it.
inline void RemoveTempFolder(const std::string& path) {
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path, ec);
}

class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "tl_test_")
      : path_(MakeFreshTempFolder(prefix)) {}
  ~TempFolder() { RemoveTempFolder(path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }  // ends with '/'

 private:
  std::string path_;
};

}  // namespace tl::test
