#include "tenderloom/app/start_up_cleanup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tenderloom/burn/burn_rules.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/single_instance.h"
#include "tenderloom/shell/utils.h"

namespace tl {

namespace fs = std::filesystem;

std::vector<TLeftover> StartUpLeftovers(const AppContext& ctx) {
  return {
      // 计算 leaves its corrected copies here for 修正, and the bid-price check of 生成投标文件
      // runs the calculation over copies here too; no check window outlives a run.
      {ctx.AppPath() + "CGS/", ""},
      // 合并已有工程 unpacks the earlier project into a folder of its own (lh_importer.cpp).
      {ctx.WorkDir(), "templh-XXXXXX"},
      // The cost product's imports unpack a document that is itself a package into a folder of
      // their own (costhub_readers.h, TCostHubUnpackFolder).
      {ctx.WorkDir(), "costhub-unpack-XXXXXX"},
      // Their staging folder: the bid file's index and documents (导入造价枢纽接口数据), or a
      // package's (导入造价枢纽), unpacked for the import and emptied when it ends.
      {ctx.WorkDir() + "lhTemp/", "", true},
      // The burn window's staging folder: the copy of the chosen file and what was unpacked of it
      // for its watermark code.
      {BurnStagingFolder(ctx.CacheRoot()), ""},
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

namespace {

// A folder of ours: never a link, never another user's.
bool OwnFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

}  // namespace

bool RemoveStartUpLeftovers(const AppContext& ctx, const TInstanceGuard& guard) {
  if (!guard.ruleOn || !guard.instanceLock.Locked() || !guard.ownsWorkDir) return false;
  std::error_code ec;
  for (const TLeftover& l : StartUpLeftovers(ctx)) {
    if (l.whole) {
      if (OwnFolder(l.folder.substr(0, l.folder.size() - 1))) DeleteFolderTree(ctx, l.folder);
      continue;
    }
    if (!fs::is_directory(l.folder, ec)) continue;
    if (l.pattern.empty()) {
      ClearFolder(ctx, l.folder);
      continue;
    }
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(l.folder, ec)) {
      const std::string name = entry.path().filename().string();
      if (MatchesTempPattern(name, l.pattern) && OwnFolder(entry.path().string()))
        found.push_back(entry.path().string() + "/");
    }
    for (const std::string& folder : found) DeleteFolderTree(ctx, folder);
  }
  return true;
}

}  // namespace tl
