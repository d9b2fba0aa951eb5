/*
 * Finds the interchange library file, deletes the library's leftover temporary database, and
 * passes the library's progress calls to a form made by the caller's factory. While no form
 * exists, each bridge call does nothing.
 */
#include "tenderloom/interchange/xchg_library.h"

#include <filesystem>

#include "tenderloom/base/files.h"

namespace tl {

std::optional<std::string> FindXchgIOLibrary(const std::string& folder) {
  if (folder.empty()) return std::nullopt;
  std::optional<std::string> found = FindFileNoCase(folder, kXchgIOLibraryName);
  std::error_code ec;
  // A match that is a folder or another non-regular entry counts as not found, and so does a
  // status check that fails.
  if (found && !std::filesystem::is_regular_file(*found, ec)) return std::nullopt;
  return found;
}

void DeleteIOTempFile(const std::string& appPath) {
  if (appPath.empty()) return;
  const std::filesystem::path p = std::filesystem::path(appPath) / "IOTemp.mdb";
  std::error_code ec;
  if (std::filesystem::is_regular_file(p, ec)) std::filesystem::remove(p, ec);
}

void TXchgProgressBridge::Start(const char* caption, int32_t total) {
  form_ = make_ ? make_(caption ? caption : "") : nullptr;
  if (form_) form_->SetTotal(total);
}

void TXchgProgressBridge::Advance(int32_t parts) {
  if (form_) form_->Step(parts);
}

void TXchgProgressBridge::SetPercent(int32_t percent) {
  if (form_) form_->SetPercent(percent);
}

}  // namespace tl
