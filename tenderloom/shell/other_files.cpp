/*
 * Manages per-project folders of extra tender or bid files under the program folder.
 * OtherFilesFolder builds the folder from a plain project name, and ListOtherFiles creates and
 * lists it. AddOtherFiles copies chosen files in through CopyToOwnPlace, asking replaceTheirs
 * before replacing another user's file, and AddOtherFilesMessage turns its counts and refusals
 * into text. DeleteOtherFile removes one file by name.
 */
#include "tenderloom/shell/other_files.h"

#include <filesystem>
#include <system_error>

#include "tenderloom/base/files.h"
#include "tenderloom/base/text_util.h"

namespace tl {
namespace fs = std::filesystem;

std::string OtherFilesCaption(bool tenderSide) {
  return tenderSide ? "其他招标文件目录" : "其他投标文件目录";
}

namespace {
bool PlainName(const std::string& name) {
  // A name with no separator, no NUL and not "." or ".." keeps the joined path exactly one level
  // inside the folder.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}
}  // namespace

std::string OtherFilesFolder(const std::string& appPath, bool tenderSide,
                             const std::string& projectName) {
  // A name that is not plain gives an empty folder.
  if (!PlainName(projectName)) return "";
  return appPath + (tenderSide ? "其他招标文件/" : "其他投标文件/") + projectName + "/";
}

std::vector<std::string> ListOtherFiles(const std::string& folder) {
  std::error_code ec;
  // The folder is created first, so a new project lists as empty; creation errors are ignored.
  fs::create_directories(fs::path(folder), ec);
  const std::string dir = WithSlash(folder);
  std::vector<std::string> out;
  for (std::string& name : ListFilesSorted(folder)) {
    // Temporary files of atomic writes are skipped, and only files whose standing is Own or
    // OtherUsers are listed.
    if (IsAtomicWriteTempOfAnyFile(name)) continue;
    const FileStanding standing = FileStandingOf(dir + name);
    if (standing == FileStanding::Own || standing == FileStanding::OtherUsers)
      out.push_back(std::move(name));
  }
  return out;
}

AddedOtherFiles AddOtherFiles(
    const std::string& folder, const std::vector<std::string>& files, const std::string& appPath,
    const std::function<bool(const std::string& place, const std::string& source)>& replaceTheirs) {
  AddedOtherFiles added;
  const std::string target = WithSlash(folder);
  for (const auto& f : files) {
    const std::string name = fs::path(f).filename().string();
    std::error_code ec;
    // Non-plain names and anything that is not a regular file are skipped without being counted or
    // refused.
    if (!PlainName(name) || !fs::is_regular_file(fs::path(f), ec)) continue;
    const std::string place = target + name;
    const bool theirs = FileStandingOf(place) == FileStanding::OtherUsers;
    // Another user's file is replaced only when a callback is given and returns true.
    if (theirs && !(replaceTheirs && replaceTheirs(place, f))) continue;
    PlaceRefusal refused;
    if (CopyToOwnPlace(f, place, appPath, appPath, theirs, &refused)) {
      ++added.copied;
    } else if (refused) {
      added.refused.push_back(std::move(refused));
    }
  }
  return added;
}

std::string AddOtherFilesMessage(const AddedOtherFiles& added) {
  // For example, copied=2 with one refusal gives "2个文件导入成功！", a line break, then the refusal's
  // text.
  std::string text = added.copied > 0 ? std::to_string(added.copied) + "个文件导入成功！"
                                      : std::string("没有文件被导入！");
  for (const PlaceRefusal& r : added.refused) text += "\n" + r.Text("TENDERLOOM_HOME", "添加");
  return text;
}

std::string ReplaceTheirsQuestion(const std::string& place, const std::string& source) {
  // The target path is shortened in the middle to 80 characters; only the source's file name is
  // shown.
  return "文件“" + ShortenedInMiddle(place, 80) + "”属于另一个用户。是否用“" +
         fs::path(source).filename().string() + "”替换它？";
}

bool DeleteOtherFile(const std::string& folder, const std::string& fileName,
                     const std::string& appPath, PlaceRefusal* refused) {
  // A name that is not plain is rejected before anything is removed.
  if (!PlainName(fileName)) return false;
  return RemoveOwnFile(WithSlash(folder) + fileName, appPath, appPath, refused);
}

}  // namespace tl
