#include "tenderloom/shell/other_files.h"

#include <filesystem>
#include <system_error>

#include "tenderloom/base/files.h"

namespace tl {
namespace fs = std::filesystem;

std::string OtherFilesCaption(bool tenderSide) {
  return tenderSide ? "其他招标文件目录" : "其他投标文件目录";
}

namespace {
bool PlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}
}  // namespace

std::string OtherFilesFolder(const std::string& appPath, bool tenderSide,
                             const std::string& projectName) {
  if (!PlainName(projectName)) return "";
  return appPath + (tenderSide ? "其他招标文件/" : "其他投标文件/") + projectName + "/";
}

std::vector<std::string> ListOtherFiles(const std::string& folder) {
  std::error_code ec;
  fs::create_directories(fs::path(folder), ec);
  return ListFilesSorted(folder);
}

int AddOtherFiles(const std::string& folder, const std::vector<std::string>& files) {
  std::error_code ec;
  fs::create_directories(fs::path(folder), ec);
  int copied = 0;
  for (const auto& f : files) {
    fs::path src = fs::path(f);
    std::string name = src.filename().string();
    if (!PlainName(name)) continue;
    std::string target = folder;
    if (!target.empty() && target.back() != '/') target += '/';
    // Copied beside the target first and renamed into place: a failed copy leaves an
    // existing file of that name as it was.
    fs::path dst = fs::path(target + name);
    fs::path tmp = fs::path(target + "." + name + ".part");
    std::error_code cec;
    if (!fs::is_regular_file(src, cec)) continue;
    if (!fs::copy_file(src, tmp, fs::copy_options::overwrite_existing, cec)) {
      fs::remove(tmp, cec);
      continue;
    }
    fs::rename(tmp, dst, cec);
    if (cec) {
      fs::remove(tmp, cec);
      continue;
    }
    ++copied;
  }
  return copied;
}

std::string AddOtherFilesMessage(int copied) {
  if (copied > 0) return std::to_string(copied) + "个文件导入成功！";
  return "没有文件被导入！";
}

bool DeleteOtherFile(const std::string& folder, const std::string& fileName) {
  if (!PlainName(fileName)) return false;
  std::string target = folder;
  if (!target.empty() && target.back() != '/') target += '/';
  std::error_code ec;
  fs::path p = fs::path(target + fileName);
  if (!fs::exists(p, ec)) return true;
  return fs::remove(p, ec);
}

}  // namespace tl
