#pragma once
// Run-time loading of shared libraries (dlopen/dlsym) with readable error texts.
#include <string>

namespace tl {

class DynLib {
 public:
  DynLib() = default;
  DynLib(const DynLib&) = delete;
  DynLib& operator=(const DynLib&) = delete;
  DynLib(DynLib&& other) noexcept;
  DynLib& operator=(DynLib&& other) noexcept;
  ~DynLib();

  // Loads the library at `path` (unloading any previous one). On failure error() says why in
  // words a user can act on, naming the file and the folder it was looked for in.
  bool Load(const std::string& path);
  // nullptr (with error() set) when not loaded or the symbol is missing.
  void* Symbol(const char* name) const;
  const std::string& error() const { return error_; }
  bool loaded() const { return handle_ != nullptr; }
  void Unload();

 private:
  void* handle_ = nullptr;
  mutable std::string error_;
};

// BinaryDir() + fileName: where the program's own shared libraries live.
std::string LibraryPathInBinaryDir(const std::string& fileName);

// "缺少程序库“<fileName>”（在“<folder>”中没有找到），请重新安装程序。"
std::string MissingLibraryText(const std::string& fileName, const std::string& folder);

}  // namespace tl
