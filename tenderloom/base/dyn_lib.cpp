/*
 * Wraps dlopen and dlsym in a movable, owning handle that records a user-readable Chinese message
 * in error_ on each failure. Load checks first that a path containing '/' exists, and Symbol
 * treats both a dlerror report and a null address as a missing entry.
 */
#include "tenderloom/base/dyn_lib.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <utility>

#include "tenderloom/base/app_folder.h"

namespace tl {

DynLib::DynLib(DynLib&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_)) {}

// The handle held so far is closed before the other one is taken, so it is not leaked.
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
    error_ = "无法加载程序库：没有给出文件名";
    return false;
  }
  // A path without '/' would make dlopen search the system folders; the program only loads
  // its own libraries by their full path, so say plainly when the file is not there.
  struct stat st {};
  const size_t slash = path.rfind('/');
  // Only a path with a slash is checked, and the missing-file text is split into file name and
  // folder at the last slash.
  if (slash != std::string::npos && ::stat(path.c_str(), &st) != 0) {
    error_ = MissingLibraryText(path.substr(slash + 1), path.substr(0, slash + 1));
    return false;
  }
  // Clears any stale dlerror text so that the later dlerror call reports only this dlopen.
  dlerror();
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* e = dlerror();
    error_ = "无法加载程序库“" + path + "”（" + (e ? e : "原因不明") + "），请重新安装程序。";
    return false;
  }
  return true;
}

void* DynLib::Symbol(const char* name) const {
  if (!handle_) {
    error_ = std::string("无法取得程序库入口“") + (name ? name : "") + "”：程序库没有加载";
    return nullptr;
  }
  if (!name) {
    error_ = "无法取得没有名字的程序库入口";
    return nullptr;
  }
  // dlsym can return null for a symbol that exists, so dlerror is read as well. Here both cases
  // count as failure.
  dlerror();
  void* p = dlsym(handle_, name);
  const char* e = dlerror();
  if (e || !p) {
    error_ = std::string("程序库中没有入口“") + name + "”" + (e ? std::string("（") + e + "）" : "") +
             "，请重新安装程序。";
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

std::string MissingLibraryText(const std::string& fileName, const std::string& folder) {
  return "缺少程序库“" + fileName + "”（在“" + folder + "”中没有找到），请重新安装程序。";
}

}  // namespace tl
