/*
 * Runs one interchange export by loading the XchgIO library from the library folder, resolving its
 * output function and calling it with a publisher over the project tree, the file name, options
 * and a message buffer. Every failure goes through Fail, which stores the text and writes it to
 * the log. The long-text report is copied out after the call, whether or not it succeeded.
 */
#include "tenderloom/interchange/exterior_export.h"

#include "tenderloom/base/dyn_lib.h"
#include "tenderloom/shell/app_settings.h"

namespace tl {

TExteriorExport::TExteriorExport(const TProjectTree& TreeList, std::string ProjectFolder,
                                 std::string FileName, TExteriorEnv env, bool TenderSide,
                                 bool ImportAsZB)
    : tree_(TreeList),
      projectFolder_(std::move(ProjectFolder)),
      fileName_(std::move(FileName)),
      env_(std::move(env)),
      tenderSide_(TenderSide),
      importAsZB_(ImportAsZB) {}

// Always returns false, so callers can write `return Fail(...)`.
bool TExteriorExport::Fail(const std::string& message) {
  lastError_ = message;
  if (env_.Log) env_.Log("导出标准接口数据：" + message);
  return false;
}

bool TExteriorExport::Execute() {
  // Reset so that results from an earlier Execute do not carry over.
  lastError_.clear();
  longTexts_.clear();
  writeErrno_ = 0;
  const std::optional<std::string> path = FindXchgIOLibrary(env_.LibraryFolder);
  if (!path) return Fail(MissingLibraryText(kXchgIOLibraryName, env_.LibraryFolder));
  DynLib lib;  // declared first: unloaded after every reference below is released
  if (!lib.Load(*path)) return Fail(lib.error());
  auto output = reinterpret_cast<TXchgOutputFn>(lib.Symbol(kXchgOutputName));
  if (!output) return Fail(lib.error());

  auto report = std::make_shared<TTextWidthReport>();
  int32_t rc = kXchgFailed;
  char message[2048] = {};
  {
    IPtr<IDataPublish> publisher = MakeInterfaced<IDataPublish, TDataPublish>(
        tree_, projectFolder_, env_.Folders, ReadImportBySingle(env_.AppPath), report);
    TXchgProgressBridge progress(env_.MakeProgress);
    TXchgOptions options;
    options.AppPath = env_.AppPath.c_str();
    // An empty TempRoot is passed as null, not as an empty string.
    options.TempRoot = env_.TempRoot.empty() ? nullptr : env_.TempRoot.c_str();
    options.Progress = &progress;
    options.WriteErrno = &writeErrno_;
    rc = output(publisher.get(), fileName_.c_str(), WithoutBidder() ? 1 : 0, &options, message,
                int32_t(sizeof message));
  }
  // Copied before rc is checked, so LongTexts is filled even when the export fails.
  longTexts_ = report->Lines;
  // An empty library message falls back to a fixed text, so LastError is never empty after a
  // failure.
  if (rc != kXchgOk) return Fail(message[0] ? std::string(message) : "XchgIO Output failed");
  return true;
}

}  // namespace tl
