#pragma once
// The other-files folder of a project: a folder of attached files the user adds and removes.
// The folder lies in the program folder; what stands at a file's place there that is not the
// program's (a link, another user's file, a file bound there) is judged when a file is added or
// removed, and never written through, replaced unasked or removed.
#include <functional>
#include <string>
#include <vector>

#include "tenderloom/base/own_place.h"

namespace tl {

// Caption of the window by edition side.
std::string OtherFilesCaption(bool tenderSide);
// The project's folder: AppPath + "其他招标文件/" (tender) or "其他投标文件/" (bid) + project
// name + "/". Empty when the project name would lead outside that folder (a name such as
// "..", or one holding a path separator).
std::string OtherFilesFolder(const std::string& appPath, bool tenderSide,
                             const std::string& projectName);

// Creates the folder when missing; the names of its files, sorted: regular files, this user's
// or another user's, never a link, a file bound there or the temporary file of a write.
std::vector<std::string> ListOtherFiles(const std::string& folder);

// What became of the files chosen for the folder.
struct AddedOtherFiles {
  int copied = 0;
  // The places that were not the program's and were left as they were (a link, a file bound
  // there, what is not a file), in the order chosen.
  std::vector<PlaceRefusal> refused;
};

// Copies each file into the folder under its own name, replacing a file of this user's there,
// each written whole beside its place and renamed over it (CopyToOwnPlace below `appPath`). A
// file that cannot be read or written only lowers the count. Another user's file of that name
// is replaced only when `replaceTheirs(place, source)` says yes; refused, it is neither counted nor
// listed as refused.
AddedOtherFiles AddOtherFiles(
    const std::string& folder, const std::vector<std::string>& files, const std::string& appPath,
    const std::function<bool(const std::string& place, const std::string& source)>& replaceTheirs);
// The message after adding: n > 0: n + "个文件导入成功！", else "没有文件被导入！"; each refusal
// follows on a line of its own, with the way out (retry "添加").
std::string AddOtherFilesMessage(const AddedOtherFiles& added);
// The question before another user's file at `place` is replaced by the chosen `source`.
std::string ReplaceTheirsQuestion(const std::string& place, const std::string& source);

// Deletes the named file of the folder when it exists and is the program's to remove (a file of
// this user's; RemoveOwnFile below `appPath`). Names with a path separator, "." and ".." are
// refused (false); a place that is not the program's is left as it was (false, `refused` naming
// it).
bool DeleteOtherFile(const std::string& folder, const std::string& fileName,
                     const std::string& appPath, PlaceRefusal* refused = nullptr);

inline constexpr const char* kDeleteOtherFileQuestion = "是否删除该文件？";

}  // namespace tl
