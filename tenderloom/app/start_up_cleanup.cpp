#include "tenderloom/app/start_up_cleanup.h"

#include <filesystem>

#include "tenderloom/base/files.h"
#include "tenderloom/base/own_place.h"
#include "tenderloom/burn/burn_rules.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/single_instance.h"
#include "tenderloom/shell/utils.h"

namespace tl {

namespace fs = std::filesystem;

std::vector<TLeftover> StartUpLeftovers(const AppContext& ctx) {
  return {
      // 计算 leaves its corrected copies here for 修正, and the bid-price check of 生成投标文件
      // runs the calculation over copies here too; no check window outlives a run.
      {ctx.AppPath() + "CGS/", TLeftover::Content, ""},
      // 合并已有工程 unpacks the earlier project into a folder of its own (lh_importer.cpp).
      {ctx.WorkDir(), TLeftover::TempFolders, "templh-XXXXXX"},
      // The cost product's imports unpack a document that is itself a package into a folder of
      // their own (costhub_readers.h, TCostHubUnpackFolder); the bid file's import stages there
      // too when lhTemp/ is not the program's own (TCostHubStaging).
      {ctx.WorkDir(), TLeftover::TempFolders, "costhub-unpack-XXXXXX"},
      // The package edition's generate writes the package's project file into a folder of its
      // own (main_window_files.cpp, PackGeneratedProject).
      {ctx.WorkDir(), TLeftover::TempFolders, "package-XXXXXX"},
      // Their staging folder: the bid file's index and documents (导入造价枢纽接口数据), or a
      // package's (导入造价枢纽), unpacked for the import and emptied when it ends.
      {ctx.WorkDir() + "lhTemp/", TLeftover::Whole, ""},
      // An import holds the whole project's working file and the node files it makes here until
      // it ends (TProjectSession::HoldProjectFile).
      {ctx.WorkDir() + "HeldWork/", TLeftover::Whole, ""},
      // The burn window's staging folder: the copy of the chosen file and what was unpacked of it
      // for its watermark code.
      {BurnStagingFolder(ctx.CacheRoot()), TLeftover::Content, ""},
      // 保存 writes the project file beside its place and renames it over it, and keeps a copy in
      // the edition's document folder (the open dialog's folders); the working copies of the
      // index and the whole-project file go into the work folder the same way, and the node files
      // into its folders (Temp/, the project's folder, an opened package's folder). A save or an
      // import killed half-way leaves its temporary file there.
      {ctx.AppPath() + "招标文件/", TLeftover::HalfWritten, ""},
      {ctx.AppPath() + "投标文件/", TLeftover::HalfWritten, ""},
      {ctx.WorkDir(), TLeftover::HalfWrittenBelow, ""},
  };
}

bool MatchesTempPattern(const std::string& name, const std::string& pattern) {
  const size_t fixed = pattern.find_last_not_of('X') + 1;
  if (fixed == pattern.size() || name.size() != pattern.size() ||
      name.compare(0, fixed, pattern, 0, fixed) != 0)
    return false;
  for (size_t i = fixed; i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

bool IsHalfWrittenFile(std::string_view name) {
  return IsTempNameBesideAnyFile(name) || IsAtomicWriteTempOfAnyFile(name);
}

bool RemoveStartUpLeftovers(const AppContext& ctx, const TInstanceGuard& guard) {
  if (!guard.ruleOn || !guard.instanceLock.Locked() || !guard.ownsWorkDir) return false;
  std::error_code ec;
  for (const TLeftover& l : StartUpLeftovers(ctx)) {
    // Nothing through a link, in another user's folder or a file put in place of the line's
    // folder or of a folder on the way to it from the program folder or the cache root.
    const std::string& cache = ctx.CacheRoot();
    const bool cached = !cache.empty() && l.folder.compare(0, cache.size(), cache) == 0;
    if (FirstForeignFolder(l.folder, cached ? cache : ctx.AppPath())) continue;
    switch (l.kind) {
      case TLeftover::Whole:
        if (StandingOf(l.folder) == FolderStanding::Own) DeleteFolderTree(ctx, l.folder);
        break;
      case TLeftover::Content:
        if (StandingOf(l.folder) == FolderStanding::Own) ClearFolder(ctx, l.folder);
        break;
      case TLeftover::HalfWritten:
        // Regular files of this user's that no writer holds (a running save holds its lock).
        RemoveLeftoverTempsInFolder(l.folder, IsHalfWrittenFile);
        break;
      case TLeftover::HalfWrittenBelow:
        RemoveLeftoverTempsBelow(l.folder, IsHalfWrittenFile);
        break;
      case TLeftover::TempFolders: {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(l.folder, ec)) {
          const std::string name = entry.path().filename().string();
          if (MatchesTempPattern(name, l.pattern) &&
              StandingOf(entry.path().string()) == FolderStanding::Own)
            found.push_back(entry.path().string() + "/");
        }
        for (const std::string& folder : found) DeleteFolderTree(ctx, folder);
        break;
      }
    }
  }
  return true;
}

}  // namespace tl
