#include "tenderloom/project/work_files_text.h"

#include <filesystem>

#include "tenderloom/projectfiles/zip_project.h"

namespace tl {

std::string WorkFilesNotWrittenText(const std::string& workDir, int errnum,
                                    const std::string& retry,
                                    const std::string& head, const std::string& savedFile) {
  std::string text = head;
  if (errnum) {
    // A disk with no file left is told from one with no byte left by the work folder's disk.
    const WriteRefusedWords words =
        WriteRefusedWordsOf(UnpackWriteFailureAt(errnum, workDir), retry);
    text += "\n工程的数据不能写入工作文件夹（" + words.reason + "）" +
            (words.advice.empty() ? "，请再" + retry + "。" : "，" + words.advice);
  }
  std::error_code ec;
  // The container is the last thing a save writes: the file saved before is as it was.
  if (!savedFile.empty() && std::filesystem::is_regular_file(savedFile, ec)) text += "\n上次保存的工程文件没有改动。";
  return text;
}

}  // namespace tl
