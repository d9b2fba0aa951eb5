// The project window's imports of outside project data: the standard-interface XML file of the
// tree menu's "导入标准接口数据", and the merge of an existing packed project into a supplement
// opened on the bid side. Both write the working section files in TempDir and reload the grids.
//
// With the interchange library XchgIO in the binary folder the XML command imports through it;
// without it the standard-interface importer reads the file.
#include <QApplication>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tenderloom/Serializer/shift_code.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/exchange/std_xml_model.h"
#include "tenderloom/import/lh_importer.h"
#include "tenderloom/import/xml_importer.h"
#include "tenderloom/interchange/import_exterior.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/output_files.h"
#include "tenderloom/project/cell_validation.h"
#include "tenderloom/project/fee_cache.h"
#include "tenderloom/project/project_save.h"
#include "tenderloom/project/work_files_snapshot.h"
#include "tenderloom/projectfiles/text_cuts.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/project_window/frm_child_import_env.h"
#include "tenderloom/ui/project_window/frm_child_xchg.h"
#include "tenderloom/ui/dialogs/frm_pack.h"
#include "tenderloom/ui/widgets/process_bar.h"

namespace tl {

namespace {

constexpr const char* kImportXmlCaption = "导入标准接口数据";

TImportFolders ImportFoldersOf(const TProjectSession& s) {
  return {s.TempDir(), s.WorkDir(), s.AppPath()};
}

// The folders an import writes: the working copies, and the saved project's folder that a node
// without a working copy falls back to.
std::vector<std::string> ImportedFolders(const TProjectSession& s) {
  return {s.TempDir(), s.ProjectName.empty() ? "" : s.WorkDir() + s.ProjectName + "/"};
}

// The project's name and tender number as the information grid holds them; an import may bring
// the file's, and the user is told when it did.
struct TNamedInfo {
  const char* variable;
  const char* caption;
};
constexpr TNamedInfo kReplacedInfo[] = {{"Prj_ProjectName", "工程名称"},
                                        {"Prj_TendereeNo", "招标编号"}};

std::vector<std::string> InfoValues(TProjectSession& s) {
  std::vector<std::string> out(std::size(kReplacedInfo));
  TreeList* info = s.Grid("TreeList_ProjectInfo");
  const int var = FeeColumnOf(s, "TreeList_ProjectInfo", &FetchFeeColumns::VariableColumn);
  const int val = FeeColumnOf(s, "TreeList_ProjectInfo", &FetchFeeColumns::ContentColumn);
  if (!info || var < 0 || val < 0) return out;
  for (size_t i = 0; i < std::size(kReplacedInfo); ++i)
    for (TreeListNode* n : info->PreOrder())
      if (SameText(n->Text(size_t(var)), kReplacedInfo[i].variable)) {
        out[i] = n->Text(size_t(val));
        break;
      }
  return out;
}

// One line per value the import replaced: "工程名称由“旧”改为“新”。". A value that was empty
// before is only filled in and needs no word.
std::string ReplacedInfo(const std::vector<std::string>& before,
                         const std::vector<std::string>& after) {
  std::string text;
  for (size_t i = 0; i < std::size(kReplacedInfo) && i < before.size() && i < after.size(); ++i)
    if (!before[i].empty() && before[i] != after[i])
      text += std::string("\n") + kReplacedInfo[i].caption + "由“" + before[i] + "”改为“" +
              after[i] + "”。";
  return text;
}

// The chosen name with the default extension when it has none.
std::string WithDefaultExt(const std::string& path, const std::string& ext) {
  if (ext.empty() || !std::filesystem::path(path).extension().empty()) return path;
  return ext.front() == '.' ? path + ext : path + "." + ext;
}

}  // namespace

void TFrmChild::ActImportXMLExecute() {
  TProjectSession& s = *session_;
  // A project never saved has no project folder yet: offer to save it first.
  if (s.ProjectName.empty() && io_.AskYesNo("当前工程是否需要保存？", "提示")) {
    if (!SaveProject(s, SaveServices, true, false, "", true, ".LH")) return;
  }
  EndGridEdit();
  // A failed import leaves the working files as they were before this command, and the grids as
  // the user left them (see TImportUndo).
  TImportUndo undo;
  std::string undoError;
  undo.KeepSavedState(s);
  bool undoable = undo.TakeBefore(ImportedFolders(s), &undoError);
  s.SaveGridsToTemp();
  s.CommitCurrentNode();
  undoable = undoable && undo.TakeCommitted(&undoError);

  struct Finally {
    TFrmChild* w;
    bool reload = true;  // off once a failed import has reloaded the grids itself
    ~Finally() {
      TProjectSession& s = *w->session_;
      if (reload) {
        s.ReloadProjectGrids();
        s.ReloadCurrentNode();
      }
      SyncProjectName(s);
      w->RefreshViews();
      if (reload) w->pgc_MainChange();  // the visible page's grid (the bill page loads on activation)
    }
  } finally{this};

  std::string file;
  if (!io_.ChooseOpenFile(kImportXmlCaption, ctx_.settings.XmlFilter, file) || file.empty()) return;
  file = WithDefaultExt(file, ctx_.settings.XmlDefaultExt);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::u8path(file), ec)) {
    io_.Inform("文件不存在,不能导入!", "提示");
    return;
  }
  if (!undoable) {
    if (TLogHelper* log = ctx_.AppLog()) log->Log("导入标准接口数据 " + file + ": " + undoError);
    io_.Inform("文件导入失败！\n无法备份工程的工作文件，不能导入。\n工程没有改动。", "提示",
               MsgKind::Warning);
    return;
  }
  // Puts the working files and the grids back as they were before this command.
  auto restore = [&] {
    finally.reload = false;
    std::string restoreError;
    const bool restored = undo.Undo(
        [&] {
          s.ReloadProjectGrids();
          s.ReloadCurrentNode();
          pgc_MainChange();
        },
        &restoreError);
    if (!restored)
      if (TLogHelper* log = ctx_.AppLog()) log->Log("导入标准接口数据 restore: " + restoreError);
    return restored;
  };
  // The result first, then why, then whether the project was kept as it was.
  auto failed = [&](const std::string& why) {
    if (!restore()) {
      io_.Inform("文件导入失败！" + (why.empty() ? std::string() : "\n" + why) +
                     "\n" + kNotRestored,
                 "提示", MsgKind::Error);
      return;
    }
    io_.Inform("文件导入失败！" + (why.empty() ? std::string() : "\n" + why) + "\n工程没有改动。",
               "提示", MsgKind::Warning);
  };
  // Rows of the project the merges deleted (no row of the file claimed them): kept only when the
  // user agrees; otherwise the import is undone as a failed one.
  auto removed = std::make_shared<int64_t>(0);
  auto keptRemoval = [&] {
    if (!RemovalRefused(io_, *removed)) return true;
    if (!restore()) {
      io_.Inform(std::string("已取消导入。\n") + kNotRestored, "提示", MsgKind::Error);
      return false;
    }
    io_.Inform(kImportCancelled, "提示", MsgKind::Warning);
    return false;
  };
  const std::vector<std::string> infoBefore = InfoValues(s);
  // The information as the import left it, read back from the working files.
  auto replacedInfo = [&] {
    s.ReloadProjectGrids();
    return ReplacedInfo(infoBefore, InfoValues(s));
  };
  if (XchgIOLibraryFile()) {
    TImportEnv env = ImportEnvOf(ctx_, s);
    env.Dropped = std::make_shared<std::vector<std::string>>();
    env.Removed = removed;
    TImportExterior importer(file, s.ProjectName, s.Tree, ExteriorEnvOf(ctx_, s), env);
    const bool ok = importer.Execute();
    ctx_.settings.ImportBySingle = importer.ImportBySingle();  // as read for this import
    if (!ok) {
      failed(importer.LastError());
      return;
    }
    if (!keptRemoval()) return;
    feeCache_->RefreshAllFees();
    // Success only when nothing was left out; otherwise one warning that says what was.
    std::string left;
    if (!importer.Warning().empty()) left += "\n" + importer.Warning();
    for (const std::string& part : importer.FailedParts()) left += "\n" + part;
    for (const std::string& row : *env.Dropped) left += "\n" + row;
    InformLongTexts(io_, importer.LongTexts(), "以下文字超过工程字段的长度，导入时被截断：");
    // A text cut to fit is no whole import either.
    const bool cut = !importer.LongTexts().empty();
    const char* kCut = "部分文字超过工程字段的长度，导入时被截断。";
    std::string text;
    if (!left.empty())
      text = "文件已导入，但以下数据未能导入：" + left + (cut ? std::string("\n") + kCut : "");
    else
      text = cut ? std::string("文件已导入，但") + kCut : "文件导入成功！";
    if (importer.WithoutBidder())
      text += "\n文件按招标方导出，不含综合单价、合价、费率和金额，工程中的这些数值保持不变。";
    text += replacedInfo();
    io_.Inform(text, "提示", left.empty() && !cut ? MsgKind::Info : MsgKind::Warning);
    return;
  }
  SerializerRegistry registry;
  RegisterStdXmlClasses(registry);
  RegisterShiftCodeClasses(registry);
  TImportEnv env = ImportEnvOf(ctx_, s);
  env.Cuts = std::make_shared<TTextCuts>();
  env.Dropped = std::make_shared<std::vector<std::string>>();
  env.Removed = removed;
  TXMLImporter importer(registry, ImportTreeFrom(s.Tree), ImportFoldersOf(s), s.ProjectName, file,
                        env);
  std::string said;  // what the importer had to say, shown with the result
  importer.Ui.Inform = [&said](const std::string& text, const std::string&) {
    said += (said.empty() ? "" : "\n") + text;
  };
  // Each level (the whole project, each unit, each specialty) restarts the bar with its rows.
  auto progress = std::make_unique<TProcessBar>(this);
  importer.Ui.OnTotal = [bar = progress.get()](int32_t n) { bar->SetTotal(n); };
  importer.Ui.OnProgress = [bar = progress.get()] { bar->Step(); };
  const bool imported = importer.Execute();
  progress.reset();  // closed before the result is told
  if (imported) {
    if (!keptRemoval()) return;
    feeCache_->RefreshAllFees();
    // Success only when the tree took every unit and specialty project of the file.
    std::string left;
    for (const std::string& line : importer.LeftOut()) left += "\n" + line;
    for (const std::string& row : *env.Dropped) left += "\n" + row;
    const std::string replaced = replacedInfo();
    // Texts cut to fit their field are listed first; the result then says they were.
    const bool cut = !env.Cuts->Empty();
    if (cut)
      io_.Inform(TextCutsMessage("以下文字超过工程字段的长度，导入时被截断：", env.Cuts->Lines()),
                 "提示");
    const char* kCut = "部分文字超过工程字段的长度，导入时被截断。";
    if (!left.empty())
      io_.Inform("文件已导入，但以下数据未能导入：" + left + (cut ? std::string("\n") + kCut : "") +
                     replaced,
                 "提示", MsgKind::Warning);
    else if (cut)
      io_.Inform(std::string("文件已导入，但") + kCut + replaced, "提示", MsgKind::Warning);
    else
      io_.Inform("文件导入成功！" + replaced, "提示");
  } else {
    failed(said);
  }
}

bool TFrmChild::ImportPackedProject(const std::string& existingProjectFile) {
  TProjectSession& s = *session_;
  // A merge stopped by an error keeps nothing of what it wrote before the error.
  TImportUndo undo;
  std::string undoError;
  undo.KeepSavedState(s);
  bool undoable = undo.TakeBefore(ImportedFolders(s), &undoError);
  s.SaveGridsToTemp();
  undoable = undoable && undo.TakeCommitted(&undoError);
  if (!undoable)
    if (TLogHelper* log = ctx_.AppLog()) log->Log("合并已有工程 snapshot: " + undoError);
  TImportEnv env = ImportEnvOf(ctx_, s);
  env.Removed = std::make_shared<int64_t>(0);
  TLhImporter importer(ctx_.zipSignatures, ImportTreeFrom(s.Tree), ImportFoldersOf(s),
                       s.ProjectName, existingProjectFile, env);
  importer.MaxUnpackedSize = PackageMaxUnpackedSize(ctx_);
  // Inside the work folder, where the next start finds it when a killed merge left it.
  importer.TempParent = ctx_.WorkDir();
  importer.Ui.Inform = [this](const std::string& text, const std::string& caption) {
    io_.Inform(text, caption);
  };
  auto progress = std::make_unique<TProcessBar>(this);
  importer.Ui.OnTotal = [bar = progress.get()](int32_t n) { bar->SetTotal(n); };
  importer.Ui.OnProgress = [bar = progress.get()] { bar->Step(); };
  bool ok = false;
  bool failed = false;
  try {
    ok = importer.Execute();
  } catch (const std::exception& e) {
    failed = true;
    if (TLogHelper* log = ctx_.AppLog()) log->Log("合并已有工程", e);
  }
  progress.reset();
  bool restored = false;
  // A merge that deleted rows of the supplement is kept only when the user agrees.
  const bool refused =
      !failed && importer.Unpacked() && undoable && RemovalRefused(io_, *env.Removed);
  // A package that could not be unpacked brought nothing; a merge stopped by an error is undone.
  if ((failed || refused || !importer.Unpacked()) && undoable) {
    restored = undo.Undo(
        [&] {
          s.ReloadProjectGrids();
          s.ReloadCurrentNode();
        },
        &undoError);
    if (!restored)
      if (TLogHelper* log = ctx_.AppLog()) log->Log("合并已有工程 restore: " + undoError);
    RefreshViews();
  } else {
    feeCache_->RefreshAllFees();
    s.ReloadProjectGrids();
    s.ReloadCurrentNode();
    RefreshViews();
    pgc_MainChange();
  }
  if (refused) {
    io_.Inform(restored ? std::string(kImportCancelled)
                        : std::string("已取消导入。\n") + kNotRestored,
               "提示", restored ? MsgKind::Warning : MsgKind::Error);
    return false;
  }
  // What was not carried over is said: the bidder must not take the supplement for priced.
  if (!ok) {
    const std::string file =
        "已有工程文件“" + std::filesystem::path(existingProjectFile).filename().string() + "”";
    std::string text;
    if (!importer.OverCapMessage().empty()) {
      text = importer.OverCapMessage() + "\n" + file + "未能合并，其中的报价没有带入当前工程。";
    } else if (!importer.Unpacked()) {
      text = file + "已损坏或不是工程文件，未能合并，其中的报价没有带入当前工程。";
    } else if (failed && restored) {
      text = "合并" + file + "时出错，其中的报价没有带入当前工程，当前工程没有改动。";
    } else if (failed) {
      text = "合并" + file + "时出错，其中的报价未能全部带入当前工程。";
    } else {
      text = file + "中以下部分未能合并，其中的报价没有带入当前工程：";
      for (const std::string& id : importer.FailedParts()) {
        std::string part = "整体工程";
        for (TProjectNode* n : s.Tree.PreOrder()) {
          if (n->unit && n->unit->UnitId == id && !id.empty()) part = "单位工程“" + n->text + "”";
          if (n->specialty && n->specialty->FileId == id && !id.empty())
            part = "专业工程“" + n->text + "”";
        }
        text += "\n    " + part;
      }
    }
    io_.Inform(text, "提示", MsgKind::Warning);
  }
  return ok;
}

TSessionHooks TFrmChild::OpenHooks(IUserIO& io, std::string& existingProjectFile) {
  TSessionHooks hooks;
  hooks.SelectExistingProjectFile = [&io](const std::string& supplement, std::string& chosen) {
    return SelectExistingProjectFile(QApplication::activeWindow(), io, supplement, chosen) &&
           !chosen.empty();
  };
  // Only noted here: the merge runs once the window over the loaded supplement exists.
  hooks.ImportPackedProject = [&existingProjectFile](const std::string& file) {
    existingProjectFile = file;
    return true;
  };
  return hooks;
}

}  // namespace tl
