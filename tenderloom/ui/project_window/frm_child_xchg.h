#pragma once
// What the project window's "导出标准接口数据" and "导入标准接口数据" need to run the interchange
// library XchgIO: the library's place (the binary folder), the run's folders, its progress
// forms and log, and the note about texts too long for their field.
#include <memory>
#include <string>
#include <vector>

#include "tenderloom/base/app_folder.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/interchange/xchg_library.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/app_log.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/ui/widgets/process_bar.h"

namespace tl {

// The library file in the binary folder, looked up ignoring letter case; nullopt when absent
// (the commands then use the standard-interface exporter and importer).
inline std::optional<std::string> XchgIOLibraryFile() {
  return FindXchgIOLibrary(BinaryDir());
}

inline TExteriorEnv ExteriorEnvOf(AppContext& ctx, const TProjectSession& s) {
  TExteriorEnv env;
  env.LibraryFolder = BinaryDir();
  env.AppPath = s.AppPath();
  env.Folders = {s.TempDir(), s.WorkDir(), s.ProjectWorkingFile()};
  env.MakeProgress = [](const std::string& caption) -> std::unique_ptr<IProgress> {
    return std::make_unique<TProcessBar>(nullptr, caption);
  };
  if (TLogHelper* log = ctx.AppLog()) env.Log = [log](const std::string& line) { log->Log(line); };
  return env;
}

// Tells the user which texts did not fit their field (at most 20 lines, then how many more).
inline void InformLongTexts(IUserIO& io, const std::vector<std::string>& lines,
                            const std::string& heading) {
  if (lines.empty()) return;
  std::string text = heading;
  const size_t shown = std::min<size_t>(lines.size(), 20);
  for (size_t i = 0; i < shown; ++i) text += "\n" + lines[i];
  if (lines.size() > shown) text += "\n……另有" + std::to_string(lines.size() - shown) + "处";
  io.Inform(text, "提示");
}

}  // namespace tl
