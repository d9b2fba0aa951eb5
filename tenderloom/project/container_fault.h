#pragma once
// What is wrong with a container (a project file, a bid file of the cost product, a budget
// document) that could not be unpacked, in words for the user.
#include <string>

#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/projectfiles/zip_signatures.h"

namespace tl {

enum class ContainerFault {
  Missing,       // the file cannot be read at all
  Empty,         // the file has no bytes
  Damaged,       // it starts as a container does, but the rest cannot be read (cut off, altered)
  NotContainer,  // it is no container of ours (a picture, a document renamed)
};

// Looks at the first record of `path`: a container starts with a member's local header, under
// the program's words or the standard ones.
ContainerFault ClassifyUnreadableContainer(const ZipSignatures& sigs, const std::string& path);

// "“name”已损坏（文件不完整或数据有误）" and the like; `kind` names what the file should have been
// ("工程文件", "造价枢纽投标文件"). A long name is shortened in the middle (ShownFileName).
std::string ContainerFaultText(ContainerFault fault, const std::string& fileName,
                               const std::string& kind);

// Why the container `path` could not be unpacked, in one sentence naming it as `fileName`: the
// work folder's reason when it did not take the unpacking (UnpackWriteFailedText, its advice
// ending with the command to try again, `retry`: "打开", "导入"), else what is wrong with the
// file itself (ContainerFaultText). A sound file is never called damaged for a full or read-only
// disk.
std::string UnpackFailureText(const ZipSignatures& sigs, const std::string& path,
                              const std::string& fileName, const UnpackWriteFailure& writeFailure,
                              const std::string& retry, const std::string& kind = "工程文件");

}  // namespace tl
