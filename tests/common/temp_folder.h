#pragma once
// Fresh folders for tests: each run and each call gets its own, and the clean-up removes
// everything in it, read-only entries a test left behind included.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

namespace tl::test {

// Creates an empty folder named `prefix` + process id + a running number under the system temp
// folder (under /dev/shm instead when `memoryBacked` and there is one). The path ends with '/'.
inline std::string MakeFreshTempFolder(const std::string& prefix, bool memoryBacked = false) {
  static std::atomic<int> counter{0};
  std::error_code ec;
  const std::filesystem::path base = memoryBacked && std::filesystem::is_directory("/dev/shm", ec)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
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
