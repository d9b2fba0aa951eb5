#include "tenderloom/base/app_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "tenderloom/base/atomic_file_writer.h"
#include "tenderloom/base/files.h"

namespace fs = std::filesystem;

namespace tl {
namespace {

std::string WithSlash(std::string p) {
  if (p.empty() || p.back() != '/') p.push_back('/');
  return p;
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// The user's home folder: $HOME, else the password database's entry for the user. Never a
// shared folder such as /tmp, where anyone could plant or read the program's files; empty when
// neither source names one.
std::string Home() {
  std::string h = Env("HOME");
  if (!h.empty()) return h;
  struct passwd entry {};
  struct passwd* found = nullptr;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? size_t(size) : 16384);
  while (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) == ERANGE &&
         buf.size() < (1u << 20))
    buf.resize(buf.size() * 2);
  if (found && found->pw_dir && found->pw_dir[0] == '/') return found->pw_dir;
  return {};
}

// The way out of every refusal of the program folder: the disk, or another folder.
constexpr const char* kProgramFolderWayOut =
    "请让程序文件夹所在的磁盘可以写入，或把环境变量 TENDERLOOM_HOME 指向另一个可以写入的文件夹，"
    "然后重新启动本程序。";

}  // namespace

std::string ResolveAppPath() {
  std::string home = Env("TENDERLOOM_HOME");
  if (!home.empty()) return WithSlash(home);
  std::string xdg = Env("XDG_DATA_HOME");
  if (xdg.empty()) {
    const std::string home = Home();
    if (home.empty()) return {};
    xdg = home + "/.local/share";
  }
  return WithSlash(WithSlash(xdg) + "tenderloom");
}

std::string ResolveCacheRoot() {
  std::string xdg = Env("XDG_CACHE_HOME");
  if (xdg.empty()) {
    const std::string home = Home();
    if (home.empty()) return {};
    xdg = home + "/.cache";
  }
  return WithSlash(WithSlash(xdg) + "tenderloom");
}

std::string BinaryDir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return WithSlash(fs::current_path().string());
  return WithSlash(exe.parent_path().string());
}

std::string ShippedDataDir() {
  std::string d = Env("TL_DATA_DIR");
  if (!d.empty()) return WithSlash(d);
  return BinaryDir() + "data/";
}

bool SeedProgramFolder(const std::string& dataDir, const std::string& appPath, std::string* error) {
  std::error_code ec;
  fs::path src(dataDir), dst(appPath);
  // The program folder holds the user's projects, keys and settings: private to the user.
  std::error_code ec0;
  const bool existed = fs::is_directory(dst, ec0);
  if (!MakePrivateFolder(appPath)) {
    const int e = errno;
    if (error)
      *error = "不能使用程序文件夹“" + appPath + "”：" +
               (existed ? "不能把它设为只有本用户可以访问（" : "不能建立它（") + FileErrorText(e) +
               "）。" + kProgramFolderWayOut;
    return false;
  }
  if (!fs::is_directory(src, ec)) return true;  // nothing shipped: nothing to seed
  for (auto it = fs::recursive_directory_iterator(src, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    fs::path rel = fs::relative(it->path(), src, ec);
    if (ec) break;
    fs::path target = dst / rel;
    if (it->is_directory(ec)) {
      fs::create_directories(target, ec);
    } else if (!fs::exists(target, ec)) {
      fs::create_directories(target.parent_path(), ec);
      // Through the whole-file writer, so a half-copied file never looks shipped and a link
      // put at the place is replaced, never followed.
      int writeErrno = 0;
      if (!ec && !CopyFileAtomic(it->path().string(), target.string(), nullptr, &writeErrno)) {
        const int e = writeErrno ? writeErrno : errno;
        if (error)
          *error = writeErrno
                       ? "不能把本程序自带的文件“" + rel.string() + "”放入程序文件夹“" + appPath +
                             "”（" + FileErrorText(e) + "）。" + kProgramFolderWayOut
                       : "不能读取本程序自带的文件“" + it->path().string() + "”（" +
                             FileErrorText(e) + "）。请重新安装本程序。";
        return false;
      }
    }
    if (ec) {
      if (error)
        *error = "不能把本程序自带的文件“" + rel.string() + "”放入程序文件夹“" + appPath + "”（" +
                 FileErrorText(ec.value()) + "）。" + kProgramFolderWayOut;
      return false;
    }
  }
  if (ec) {
    if (error)
      *error = "不能读取本程序自带的数据文件夹“" + dataDir + "”（" + FileErrorText(ec.value()) +
               "）。请重新安装本程序。";
    return false;
  }
  return true;
}

}  // namespace tl
