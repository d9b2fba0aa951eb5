#pragma once
// The other-files folder of a project: a folder of attached files the user adds and removes.
#include <string>
#include <vector>

namespace tl {

// Caption of the window by edition side.
std::string OtherFilesCaption(bool tenderSide);
// The project's folder: AppPath + "其他招标文件/" (tender) or "其他投标文件/" (bid) + project
// name + "/". Empty when the project name would lead outside that folder (a name such as
// "..", or one holding a path separator).
std::string OtherFilesFolder(const std::string& appPath, bool tenderSide,
                             const std::string& projectName);

// Creates the folder when missing; the names of its files (not sub-folders), sorted.
std::vector<std::string> ListOtherFiles(const std::string& folder);

// Copies each file into the folder under its own name, overwriting; returns how many copies
// succeeded (a file that cannot be read or written only lowers the count).
int AddOtherFiles(const std::string& folder, const std::vector<std::string>& files);
// The message after adding: n > 0: n + "个文件导入成功！", else "没有文件被导入！".
std::string AddOtherFilesMessage(int copied);

// Deletes the named file of the folder when it exists. Names with a path separator, "." and
// ".." are refused (false).
bool DeleteOtherFile(const std::string& folder, const std::string& fileName);

inline constexpr const char* kDeleteOtherFileQuestion = "是否删除该文件？";

}  // namespace tl
