#pragma once
// Binding the interchange library "XchgIO.Dll" for one export or import: where it is looked up,
// what a run needs from its caller, and the progress bridge the library's export reports to.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tenderloom/base/user_io.h"
#include "tenderloom/interchange/data_publish.h"
#include "xchgio/xchgio_api.h"

namespace tl {

// The library's file in `folder`, found ignoring letter case ("XchgIO.Dll" and "XchgIO.dll"
// alike); nullopt when there is none.
std::optional<std::string> FindXchgIOLibrary(const std::string& folder);

// Deletes "IOTemp.mdb" in `appPath` when that file exists (a temporary database an earlier
// library left beside the program).
void DeleteIOTempFile(const std::string& appPath);

// What an export or import run needs from its caller.
struct TExteriorEnv {
  std::string LibraryFolder;    // where "XchgIO.Dll" is looked up: the binary folder
  std::string AppPath;          // the program folder: XchgIO.ini, ErrorSQL.ini, IOTemp.mdb
  std::string TempRoot;         // where the library makes its temporary database ("" default)
  TInterchangeFolders Folders;  // the open project's working and project folders
  // A progress form with the caption; null (or unset) shows none.
  std::function<std::unique_ptr<IProgress>(const std::string& caption)> MakeProgress;
  // The run log (library refusals and errors); unset drops the lines.
  std::function<void(const std::string&)> Log;
};

// The export's progress form as the library drives it, over the caller's progress forms.
class TXchgProgressBridge final : public IXchgProgress {
 public:
  explicit TXchgProgressBridge(std::function<std::unique_ptr<IProgress>(const std::string&)> make)
      : make_(std::move(make)) {}
  ~TXchgProgressBridge() = default;

  void Start(const char* caption, int32_t total) override;
  void Advance(int32_t parts) override;
  void SetPercent(int32_t percent) override;
  void Finish() override { form_.reset(); }

 private:
  std::function<std::unique_ptr<IProgress>(const std::string&)> make_;
  std::unique_ptr<IProgress> form_;
};

}  // namespace tl
