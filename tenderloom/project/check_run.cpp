#include "tenderloom/project/check_run.h"

#include <cmath>
#include <filesystem>

#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/base/own_place.h"
#include "tenderloom/base/text_util.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/checks/rule_file.h"
#include "tenderloom/project/fee_cache.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/project/work_files_text.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/app_settings.h"
#include "tenderloom/shell/utils.h"

namespace tl {

TCheckProjectRecord CheckProjectRecordOf(TProjectSession& s) {
  s.Tree.RebuildLists();
  TCheckProjectRecord p;
  TProjectNode* root = s.Tree.Root();
  if (!root) return p;
  p.Name = root->text;
  for (const auto& unitNode : root->children) {
    if (!unitNode->unit) continue;
    const TProgramAttri& u = *unitNode->unit;
    TCheckUnitRecord ur;
    ur.Name = u.UnitName.empty() ? unitNode->text : u.UnitName;
    ur.Count = u.SameCount;
    ur.DataFileName = u.UnitId;
    for (const auto& specNode : unitNode->children) {
      if (!specNode->specialty) continue;
      const TUnitAttri& sp = *specNode->specialty;
      TCheckSingleRecord sr;
      sr.Name = sp.SpecialtyName.empty() ? specNode->text : sp.SpecialtyName;
      sr.Count = sp.SameCount;
      sr.Discipline = sp.SpecialtyType;
      sr.DataFileName = sp.FileId;
      ur.Singles.push_back(std::move(sr));
    }
    p.Units.push_back(std::move(ur));
  }
  return p;
}

namespace {

std::string ProjectFolderOf(const TProjectSession& s) {
  if (s.ProjectName.empty()) return s.TempDir();
  return s.WorkDir() + s.ProjectName + "/";
}

}  // namespace

int SessionColumn(const TreeList& grid, std::string_view name);  // tree_rules.cpp

namespace {

// The caption of the page that shows `grid`, as the window shows it (Config.ini [TabCaption],
// else the form's own).
std::string PageCaptionOf(const std::string& appPath, const std::string& grid) {
  IniFile ini(ConfigIniPath(appPath));
  for (const TPageInfo& p : ProjectPages()) {
    if (!p.grid || grid != p.grid) continue;
    const std::string shown = ini.ReadString("TabCaption", p.sheet, "");
    return shown.empty() ? p.caption : shown;
  }
  return {};
}

// The name (名称) of the row whose variable is `markCode` in the template a new node fills
// `grid` from; "" when there is none.
std::string TemplateRowName(TProjectSession& s, const std::string& grid, int discipline,
                            const std::string& markCode) {
  std::vector<TTemplateUse> uses = SpecialtyTemplates(discipline);
  uses.insert(uses.end(), UnitTemplates().begin(), UnitTemplates().end());
  uses.insert(uses.end(), ProjectTemplates().begin(), ProjectTemplates().end());
  for (const TTemplateUse& t : uses) {
    if (grid != t.grid) continue;
    TreeList rows;
    if (!s.LoadTemplateRows(t, rows)) return {};
    const int var = SessionColumn(rows, "变量"), name = SessionColumn(rows, "名称");
    if (var < 0 || name < 0) return {};
    if (TreeListNode* row = FindNodeByText(rows, size_t(var), markCode))
      return row->Text(size_t(name));
    return {};
  }
  return {};
}

}  // namespace

TSessionCheckWindow::TSessionCheckWindow(TProjectSession& s) {
  TProjectSession* session = &s;
  window_.ProjectInfoValue = [session](const std::string& variable) -> std::string {
    TreeList* info = session->Grid("TreeList_ProjectInfo");
    if (!info) return {};
    const int var = info->FindColumnByCaption("变量");
    const int content = info->FindColumnByCaption("内容");
    if (var < 0 || content < 0) return {};
    TreeListNode* row = FindNodeByText(*info, size_t(var), variable);
    return row ? row->Text(size_t(content)) : std::string();
  };
  window_.TempDir = s.TempDir();
  window_.HeldDir = s.HeldFolder();
  window_.ProjectDir = ProjectFolderOf(s);
  window_.PageCaption = [session](const std::string& grid) {
    return PageCaptionOf(session->AppPath(), grid);
  };
  window_.RowCaption = [session](const std::string& grid, int discipline,
                                 const std::string& markCode) {
    return TemplateRowName(*session, grid, discipline, markCode);
  };
}

TCheckRunRequest MakeCheckRunRequest(TProjectSession& s, uint8_t mode,
                                     const TSessionCheckWindow* window) {
  TCheckRunRequest req;
  req.AppPath = s.AppPath();
  req.Mode = mode;
  req.TenderMode = s.TenderSide();
  req.RuleFolder = RuleFolder(req.AppPath, mode == 1 ? RuleRunKind::Check : RuleRunKind::Calculate,
                              req.TenderMode);
  req.CheckFolder = req.AppPath + "CGS/";
  req.ManagedRoot = req.AppPath;
  req.WorkingFolder = s.TempDir();
  req.ProjectFolder = ProjectFolderOf(s);
  req.HeldFolder = s.HeldFolder();
  req.Project = CheckProjectRecordOf(s);
  req.Settings = ReadCheckSettings(req.AppPath);
  req.ProjectWindow = window ? &window->Window() : nullptr;
  // The check's folder shares the node files by hard link, which moves their change time: what
  // they hold is kept first, so a check that changed nothing leaves nothing for 关闭 to ask.
  s.NoteFilesBeforeLinked({req.WorkingFolder, req.ProjectFolder});
  return req;
}

namespace {

// RunRulesAside, and with `takeCorrections` the run's corrected files copied into the working
// folder before the folder aside goes (as 修正 copies them); a copy that fails is the run's
// failure.
TRulesRunAside RunRules(TProjectSession& s, uint8_t mode, bool takeCorrections) {
  TRulesRunAside out;
  // The work folder is the session's own and is emptied when the project closes: a run that
  // was killed leaves nothing behind for long.
  const std::string aside = s.WorkDir() + "CGS/";
  bool heldAside = false;  // the fee tables' holding removes the folder when it ends
  try {
    // A grid that could not be written leaves its file behind what the user sees: the rules
    // would judge, and correct, the file's older rows.
    if (!s.SaveGridsToTemp() || !s.CommitCurrentNode()) {
      out.failure = s.NotWrittenText("检查", kMsgDataFileSaveFailed);
      return out;
    }
    TSessionCheckWindow window(s);
    TCheckRunRequest req = MakeCheckRunRequest(s, mode, &window);
    req.CheckFolder = aside;
    req.ManagedRoot = s.WorkDir();
    TCheckRunResult r = RunCheck(req);
    switch (r.State) {
      case TCheckRunState::Succeeded:
        out.ran = true;
        out.findings = std::move(r.Findings);
        break;
      case TCheckRunState::MissingRuleFolder:
        out.failure = r.Message.empty() ? "缺少[" + req.RuleFolder + "]文件夹" : r.Message;
        break;
      case TCheckRunState::Failed:
        out.failure = r.Message.empty() ? "数据准备失败。" : r.Message;
        break;
    }
    if (out.ran && takeCorrections) {
      std::string error;
      // Inside a command that holds the fee tables (an import) the unit files the window does
      // not show are put in place with the roll-up that follows, and the files the command
      // holds (the whole project's, the nodes it made) take their corrections where they are
      // held: each is written once, when the command ends.
      std::vector<std::string> intoHeld;
      auto takenLater = [&s, &aside, &heldAside, &intoHeld](const std::string& name) {
        if (TakeCorrectedUnitFile(s, aside, name)) return heldAside = true;
        std::error_code ec;
        if (s.HeldFolder().empty() || !std::filesystem::is_regular_file(s.HeldFolder() + name, ec))
          return false;
        intoHeld.push_back(name);
        return true;
      };
      PlaceRefusal refused;
      bool ok =
          CopyCorrectedFilesBackExcept(aside, req.WorkingFolder, s.WorkDir(), takenLater, &error);
      for (const std::string& name : intoHeld)
        ok = ok && CopyToOwnPlace(aside + name, s.HeldFolder() + name, s.WorkDir(), {}, false,
                                  &refused, &error);
      if (!ok) {
        if (refused) error = refused.Text("TENDERLOOM_HOME", "修正");
        out.ran = false;
        out.failure = error.empty() ? "计算结果未能写入工作文件。" : error;
      }
    }
  } catch (const std::exception& e) {
    out.ran = false;
    out.failure = *e.what() ? e.what() : kCheckFailedWithoutDetails;
  } catch (...) {
    out.ran = false;
    out.failure = kCheckFailedWithoutDetails;
  }
  // Only the folder the run made goes (something else under that name is left for the user).
  std::error_code ec;
  if (!heldAside && std::filesystem::is_directory(std::filesystem::symlink_status(aside, ec)))
    DeleteFolderTree(aside, s.WorkDir(), nullptr);
  return out;
}

// A figure of a finding: a finite number; an empty text is none.
bool ParseTotal(const std::string& text, double& v) {
  return !text.empty() && TryStrToFloat(text, v) && std::isfinite(v);
}

}  // namespace

TRulesRunAside RunRulesAside(TProjectSession& s, uint8_t mode) {
  return RunRules(s, mode, false);
}

TRulesRunAside CalculateAndCorrect(TProjectSession& s) {
  return RunRules(s, 0, true);
}

TCalculatedTotal CalculateProjectTotal(TProjectSession& s) {
  TRulesRunAside run = RunRulesAside(s, 0);
  TCalculatedTotal out;
  out.ran = run.ran;
  out.failure = std::move(run.failure);
  if (run.ran) out.total = NewProjectTotal(run.findings);
  return out;
}

std::optional<double> NewProjectTotal(const std::vector<TCheckFinding>& findings) {
  std::optional<double> computed;
  for (const TCheckFinding& f : findings) {
    double v;
    if (f.Level == TCheckLevel::Whole && f.CategoryName == "取费项目" &&
        f.CodeText == "Prj_Sum_Total" && ParseTotal(TrimControlsAndSpaces(f.CalcValue), v))
      computed = v;
  }
  return computed;
}

std::optional<double> CalculatedProjectTotal(TProjectSession& s) {
  return CalculateProjectTotal(s).total;
}

}  // namespace tl
