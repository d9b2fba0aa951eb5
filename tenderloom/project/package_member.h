#pragma once
// The project file a package hands out (the package edition's .zbs / .tbs).
//
// The user keeps their project file as their work: a tender project until a tender was really
// issued, a bid project they can still price. What the package hands out is the generated
// document: the same project in the generated file state (1 tender file, 2..253 supplement,
// 255 bid file). The member is made from the project file just saved, so the two hold the same
// work and differ in the state alone; the user's file is only read.
#include <cstdint>
#include <string>

namespace tl {

struct ZipSignatures;

// Writes `target` (a new file, in a folder of the caller's own): every member of the project
// container `projectFile` carried over unchanged, but the project's index `projectName` + ".idx",
// whose file state becomes `fileState`. False with `error` when the project file cannot be read
// or holds no readable index; `writeErrno` is the system's reason when `target` could not be
// written (0 otherwise). A failure leaves no `target`.
bool WritePackageMember(ZipSignatures& sigs, const std::string& projectFile,
                        const std::string& projectName, uint8_t fileState,
                        const std::string& target, std::string* error = nullptr,
                        int* writeErrno = nullptr);

}  // namespace tl
