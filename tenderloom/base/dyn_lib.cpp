#include "tenderloom/base/dyn_lib.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <utility>

#include "tenderloom/base/app_folder.h"

namespace tl {

DynLib::DynLib(DynLib&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_)) {}

DynLib& DynLib::operator=(DynLib&& other) noexcept {
  if (this != &other) {
    Unload();
    handle_ = std::exchange(other.handle_, nullptr);
    error_ = std::move(other.error_);
  }
  return *this;
}

DynLib::~DynLib() { Unload(); }

bool DynLib::Load(const std::string& path) {
  Unload();
  error_.clear();
  if (path.empty()) {
    error_ = "Cannot load library: no file name given";
    return false;
  }
  // A path without '/' would make dlopen search the system folders; the program only loads
  // its own libraries by their full path, so say plainly when the file is not there.
  struct stat st {};
  if (path.find('/') != std::string::npos && ::stat(path.c_str(), &st) != 0) {
    error_ = "Cannot load library \"" + path + "\": the file does not exist";
    return false;
  }
  dlerror();
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* e = dlerror();
    error_ = "Cannot load library \"" + path + "\": " + (e ? e : "unknown error");
    return false;
  }
  return true;
}

void* DynLib::Symbol(const char* name) const {
  if (!handle_) {
    error_ = std::string("Cannot look up \"") + (name ? name : "") + "\": no library is loaded";
    return nullptr;
  }
  if (!name) {
    error_ = "Cannot look up a symbol without a name";
    return nullptr;
  }
  dlerror();
  void* p = dlsym(handle_, name);
  const char* e = dlerror();
  if (e || !p) {
    error_ = std::string("The library has no entry \"") + name + "\"" + (e ? std::string(": ") + e : "");
    return nullptr;
  }
  return p;
}

void DynLib::Unload() {
  if (handle_) {
    dlclose(handle_);
    handle_ = nullptr;
  }
}

std::string LibraryPathInBinaryDir(const std::string& fileName) { return BinaryDir() + fileName; }

}  // namespace tl
