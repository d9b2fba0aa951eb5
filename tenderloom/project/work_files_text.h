#pragma once
// The words for a write into the work folder that the disk refused, shared by the save, the
// session's node-file writes, the check run and the page changes.

#include <string>

namespace tl {

inline constexpr const char* kMsgDataFileSaveFailed = "数据文件保存失败";

// A write into the work folder `workDir` the disk refused, in the user's words: `head` (the program's word
// for what failed) and, when the system gave its reason `errnum`, that reason and the way out,
// ending with the command to run again: "数据文件保存失败\n工程的数据不能写入工作文件夹（磁盘空间
// 不足），请腾出磁盘空间后再保存。"; then, when a save stopped and `savedFile` (the project file it
// would have replaced) is there, "\n上次保存的工程文件没有改动。". Without a reason: no middle
// line.
std::string WorkFilesNotWrittenText(const std::string& workDir, int errnum,
                                    const std::string& retry,
                                    const std::string& head = kMsgDataFileSaveFailed,
                                    const std::string& savedFile = {});

}  // namespace tl
