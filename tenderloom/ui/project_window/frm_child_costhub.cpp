// The project window's imports of the cost product's data. The bid file (tree menu
// "导入造价枢纽接口数据", also run by the main window's "导入造价枢纽电子标书"): the package is
// unpacked into 我的工程/lhTemp/ and its budget project (index.xml and the budget documents it
// names) is imported into the working files through the budget-data library. On the tender side
// the command first offers to rebuild the project tree from the index: every unit project goes,
// and the index's groups and items become the new units and specialties. "导入造价枢纽": one
// budget document into the focused specialty, or a budget project into the whole project.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "costhub/costhub_intf.h"
#include "costhub/index_paths.h"
#include "tenderloom/base/dyn_lib.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/exchange/fo_configs.h"
#include "tenderloom/import/costhub_import.h"
#include "tenderloom/import/costhub_preflight.h"
#include "tenderloom/import/costhub_readers.h"
#include "tenderloom/import/level_import.h"
#include "tenderloom/projectfiles/zip_archive.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/output_files.h"
#include "tenderloom/project/cell_validation.h"
#include "tenderloom/project/fee_cache.h"
#include "tenderloom/project/container_fault.h"
#include "tenderloom/project/project_save.h"
#include "tenderloom/project/work_files_snapshot.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/projectfiles/text_cuts.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/project_window/frm_child_import_env.h"
#include "tenderloom/ui/dialogs/import_hc_error.h"
#include "tenderloom/ui/widgets/process_bar.h"
#include "tenderloom/shell/utils.h"

namespace tl {

namespace {

// Why a budget import can't run from this program folder (the budget-data library or a column
// configuration it needs missing or unreadable); empty when it can. Asked before anything is
// changed, so a refusal leaves the project as it was.
std::string CostHubImportProblem(const std::string& programFolder, bool wholeProject) {
  DynLib probe;
  if (!probe.Load(LibraryPathInBinaryDir(kCostHubLibraryName))) return probe.error();
  return wholeProject ? ColumnConfigsProblem(programFolder)
                      : ColumnConfigProblem(programFolder, ColumnConfigLevel::Specialty);
}

// The groups of the index in document order, each followed by its own items with the kind
// (`Zy` of the item's budget document, 0 when it is not a number or the file is missing): what
// ReadBudgetIndex (import/costhub_preflight.h) reads as the index's tree. nullopt, with `error`
// set, when the library or the index can't be read: the tree must then stay as it is rather than
// lose its units to an empty list.
std::optional<std::vector<TBudgetTreeRow>> ReadBudgetTree(const std::string& folder,
                                                          std::string& error) {
  std::optional<TBudgetIndex> index = ReadBudgetIndex(folder, TCostHubEnv{}, &error);
  if (!index) {
    error = "无法读取造价枢纽文件的工程索引" + (error.empty() ? std::string() : "：" + error);
    return std::nullopt;
  }
  return std::move(index->Tree);
}

// Why a budget document could not be read: a package that does not unpack is damaged or no
// package; otherwise what it holds is not a budget document the reader takes.
std::string UnreadableBudgetDocument(ZipSignatures& sigs, const std::string& file) {
  const std::string name = std::filesystem::path(file).filename().string();
  std::string ext = std::filesystem::path(file).extension().string();
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (ext != ".xml") {
    SetProgramZipSignatures(sigs);
    ZipReader zip(sigs);
    if (!zip.Open(file))
      return ContainerFaultText(ClassifyUnreadableContainer(sigs, file), name, "造价枢纽文件");
  }
  return "“" + name + "”中的数据已损坏或不是造价枢纽预算文件，无法读取。";
}

}  // namespace

int SessionColumn(const TreeList& grid, std::string_view name);  // tree_rules.cpp

namespace {

// The unit projects taken out of the tree by a rebuild, kept until the import is known to have
// succeeded: a failed import puts them back as they were.
struct TDetachedUnits {
  std::vector<std::unique_ptr<TProjectNode>> units;
  TProjectNode* focused = nullptr;
  size_t deletedFiles = 0;  // DeletedNodeFiles' length before the rebuild
};

// Replaces the unit projects of the tree by the groups and items `rows` read from the index.
// The old units are moved into `detached` (their files noted for deletion at the next save, as
// a deletion by hand does), so that PutBackUnits can undo the rebuild.
void RebuildTreeFromIndex(TProjectSession& s, IUserIO& io, const std::vector<TBudgetTreeRow>& rows,
                          TDetachedUnits& detached) {
  detached.focused = s.Tree.focused;
  detached.deletedFiles = s.DeletedNodeFiles.size();
  TreeList* summary = s.Grid("TreeList_WorkPrjInfo");
  TProjectNode* root = s.Tree.Root();
  while (s.Tree.UnitCount() > 0) {
    TProjectNode* unit = s.Tree.Unit(0);
    s.DeletedNodeFiles.push_back(unit->unit->UnitId);
    for (auto& c : unit->children)
      if (c->specialty) s.DeletedNodeFiles.push_back(c->specialty->FileId);
    const int col = summary ? SessionColumn(*summary, "GUID") : -1;
    if (TreeListNode* row =
            col >= 0 ? FindNodeByText(*summary, size_t(col), unit->unit->UnitId) : nullptr) {
      TreeListNode* next = row->NextSibling();
      summary->Delete(row);
      if (next) TTreeListRW::RenumberSequence(next);
    }
    detached.units.push_back(std::move(root->children.front()));
    root->children.erase(root->children.begin());
  }
  s.Tree.focused = root;
  for (const TBudgetTreeRow& r : rows) {
    std::string message;
    bool ok = true;
    if (r.unit) {
      s.CommitCurrentNode();
      auto record = std::make_unique<TProgramAttri>();
      record->UnitName = r.mc;
      record->SameCount = 1;
      record->UnitId = TTreeListRW::NewGUIDString();
      ok = s.AddTreeNode(1, s.Tree.Root(), nullptr, std::move(record), -1, message);
    } else {
      // A kind the program does not know makes no specialty (the import refuses such a file
      // before the rebuild: BudgetProjectProblem).
      if (!IsKnownSpecialtyKind(r.lx)) continue;
      TProjectNode* parent = s.Tree.focused;
      if (parent && parent->level == 2) parent = parent->parent;
      if (!parent || parent->level != 1) continue;
      s.CommitCurrentNode();
      auto record = std::make_unique<TUnitAttri>();
      record->SpecialtyName = r.mc;
      record->SameCount = 1;
      record->SpecialtyType = r.lx;
      record->FileId = TTreeListRW::NewGUIDString();
      ok = s.AddTreeNode(2, parent, std::move(record), nullptr, r.lx, message);
    }
    if (!ok) io.Inform("创建失败！", "提示");
  }
}

// Undoes RebuildTreeFromIndex: the units it made go, the old ones come back in their place with
// the focus they had. The grids are reloaded by the caller once the files are restored.
void PutBackUnits(TProjectSession& s, TDetachedUnits& detached) {
  TProjectNode* root = s.Tree.Root();
  root->children.clear();
  for (auto& u : detached.units) root->children.push_back(std::move(u));
  detached.units.clear();
  s.Tree.focused = detached.focused ? detached.focused : root;
  s.DeletedNodeFiles.resize(detached.deletedFiles);
  s.Tree.RebuildLists();
}

// The folders an import writes: the working copies, and the saved project's folder that a node
// without a working copy falls back to.
std::vector<std::string> WorkFolders(const TProjectSession& s) {
  return {s.TempDir(), s.ProjectName.empty() ? "" : s.WorkDir() + s.ProjectName + "/"};
}

// The lines a failed import shows: the result first, then why, then that nothing changed.
std::string FailedImportText(const std::string& why) {
  return "文件导入失败！\n" + why + "\n工程没有改动。";
}

}  // namespace

void TFrmChild::N8Click() {
  TProjectSession& s = *session_;
  setUpdatesEnabled(false);
  if (s.ProjectName.empty() && io_.AskYesNo("当前工程是否需要保存？", "提示")) {
    if (!SaveProject(s, SaveServices, true, false, "", true, ".LH")) {
      setUpdatesEnabled(true);
      return;
    }
  }
  EndGridEdit();
  const std::string staging = s.WorkDir() + "lhTemp/";
  struct Finally {
    TFrmChild* w;
    std::string staging;
    ~Finally() {
      SyncProjectName(*w->session_);
      std::error_code ec;
      if (std::filesystem::is_directory(staging, ec)) ClearFolder(w->ctx_, staging);
      w->setUpdatesEnabled(true);
    }
  } finally{this, staging};

  if (const std::string problem = CostHubImportProblem(ctx_.AppPath(), true); !problem.empty()) {
    io_.Inform(problem, "提示");
    return;
  }
  std::string file;
  if (!io_.ChooseOpenFile("导入造价枢纽投标文件", "造价枢纽投标文件(*.LHGX)|*.LHGX", file) ||
      file.empty())
    return;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    io_.Inform("没有找到文件！", "提示");
    return;
  }
  const std::string shownName = std::filesystem::path(file).filename().string();
  auto log = [this, &file](const std::string& why) {
    if (TLogHelper* l = ctx_.AppLog()) l->Log("导入造价枢纽投标文件 " + file + ": " + why);
  };
  // Everything the import needs is read and checked before the tree or a file changes: the
  // package unpacks whole, it holds an index, and the index can be read.
  auto refuse = [this](const std::string& why) {
    io_.Inform(FailedImportText(why), "提示", MsgKind::Warning);
  };
  std::filesystem::create_directories(staging, ec);
  ClearFolder(ctx_, staging);
  // The file comes from another party: its unpacked size is bounded like a package's.
  UnpackRefusal refusal;
  std::string unzipError;
  if (!UnzipFileCapped(ctx_.zipSignatures, file, staging, "", {PackageMaxUnpackedSize(ctx_)},
                       &unzipError, &refusal)) {
    log(unzipError);
    if (refusal) {
      io_.Inform(UnpackRefusalMessage(shownName, refusal), "提示", MsgKind::Warning);
      return;
    }
    return refuse(ContainerFaultText(ClassifyUnreadableContainer(ctx_.zipSignatures, file),
                                     shownName, "造价枢纽投标文件"));
  }
  if (!std::filesystem::is_regular_file(staging + "index.xml", ec))
    return refuse("“" + shownName + "”不是造价枢纽投标文件：其中没有工程索引（index.xml）。");
  std::string indexError;
  const std::optional<std::vector<TBudgetTreeRow>> rows = ReadBudgetTree(staging, indexError);
  if (!rows) {
    log(indexError);
    return refuse("“" + shownName + "”中的工程索引（index.xml）已损坏，无法读取。");
  }
  const bool rebuild =
      ctx_.setInfo.TenderSide && io_.AskOkCancel("是否自动创建工程树\n\r注：请检查该工程是否包含土"
                                                 "石方专业，如有请点'取消'按钮手动创建，谢谢！",
                                                 "提示");
  if (rebuild && std::none_of(rows->begin(), rows->end(),
                              [](const TBudgetTreeRow& r) { return r.unit; }))
    return refuse("“" + shownName + "”的工程索引中没有单位工程，不能据此创建工程树。");

  // A failed import puts the working files back as they were before this command, and the grids
  // as the user left them (see TImportUndo).
  TImportUndo undo;
  std::string snapError;
  undo.KeepSavedState(s);
  bool undoable = undo.TakeBefore(WorkFolders(s), &snapError);
  s.SaveGridsToTemp();
  s.CommitCurrentNode();
  undoable = undoable && undo.TakeCommitted(&snapError);
  if (!undoable) {
    log(snapError);
    return refuse("无法备份工程的工作文件，不能导入。");
  }
  TDetachedUnits detached;
  if (rebuild) {
    RebuildTreeFromIndex(s, io_, *rows, detached);
    RefreshViews();
    s.SaveGridsToTemp();
    s.CommitCurrentNode();
    s.ApplyTabVisibility(s.Tree.focused);
  }
  int leftOut = 0;
  TTextCuts cuts;
  std::vector<std::string> said;
  int64_t removed = 0;
  const bool imported = ImportBudgetProject(staging, &leftOut, &cuts, &said, &removed);
  // Rows of the project the merges deleted are kept only when the user agrees; 取消 undoes the
  // import as a failed one.
  const bool cancelled = imported && RemovalRefused(io_, removed);
  if (imported && !cancelled) {
    for (const std::string& m : said) io_.Inform(m, "提示");
    feeCache_->RefreshAllFees();
    if (!cuts.Empty())
      io_.Inform(TextCutsMessage("以下文字超过工程字段的长度，导入时被截断：", cuts.Lines()), "提示");
    const std::string cutNote = cuts.Empty() ? "" : "\n部分文字超过工程字段的长度，导入时被截断。";
    if (leftOut == 0 && cuts.Empty())
      io_.Inform("文件导入成功！", "提示");
    else if (leftOut == 0)
      io_.Inform("文件已导入，但部分文字超过工程字段的长度，导入时被截断。", "提示", MsgKind::Warning);
    else
      io_.Inform("文件已导入，但有" + std::to_string(leftOut) +
                     "个单位工程未能导入，详见“导入错误记录”。" + cutNote,
                 "提示", MsgKind::Warning);
    return;
  }
  // Nothing of a failed import stays: the files, the tree and the grids are as they were.
  std::string restoreError;
  if (rebuild) PutBackUnits(s, detached);
  const bool restored = undo.Undo(
      [&] {
        s.ApplyTabVisibility(s.Tree.focused);
        s.ReloadProjectGrids();
        s.ReloadCurrentNode();
        RefreshViews();
        pgc_MainChange();
        feeCache_->RefreshAllFees();
      },
      &restoreError);
  if (cancelled) {
    if (!restored) log("restore: " + restoreError);
    io_.Inform(restored ? std::string(kImportCancelled)
                        : std::string("已取消导入。\n") + kNotRestored,
               "提示", restored ? MsgKind::Warning : MsgKind::Error);
    return;
  }
  std::string why;
  for (const std::string& m : said) why += (why.empty() ? "" : "\n") + m;
  if (why.empty()) why = "“" + shownName + "”中的数据未能导入。";
  if (!restored) {
    log("restore: " + restoreError);
    io_.Inform("文件导入失败！\n" + why + "\n工程的工作文件未能全部恢复，请不要保存，关闭后重新打开工程。",
               "提示", MsgKind::Error);
    return;
  }
  io_.Inform(FailedImportText(why), "提示", MsgKind::Warning);
}

bool TFrmChild::ImportBudgetProject(const std::string& folder, int* unitsLeftOut,
                                    TTextCuts* cuts, std::vector<std::string>* messages,
                                    int64_t* removedRows) {
  TProjectSession& s = *session_;
  if (unitsLeftOut) *unitsLeftOut = 0;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(folder + "index.xml", ec)) return false;
  s.SaveGridsToTemp();
  if (s.Tree.focused && s.Tree.focused->level == 2) s.SaveSingleNode(s.Tree.focused);

  TBudgetProjectImport im;
  im.Folder = folder;
  const TProjectNode* root = s.Tree.Root();
  im.ProjectName = root && root->project ? root->project->ProjectName : std::string();
  im.ProjectFolder = s.ProjectName;
  im.Tree = ImportTreeFrom(s.Tree);
  im.Folders = {s.TempDir(), s.WorkDir(), s.AppPath()};
  im.Env = ImportEnvOf(ctx_, s);
  if (cuts) im.Env.Cuts = std::make_shared<TTextCuts>();
  im.Env.Removed = std::make_shared<int64_t>(0);
  im.CostHub.ProgramFolder = ctx_.AppPath();
  im.CostHub.WorkDir = s.WorkDir();
  im.CostHub.Signatures = &ctx_.zipSignatures;
  im.CostHub.DealMinusOne = ctx_.settings.DealMinusOne;
  im.CostHub.RGJC = ctx_.settings.RGJC;
  im.CostHub.JXJC = ctx_.settings.JXJC;
  im.CostHub.Region = ctx_.setInfo.Region;
  im.CostHub.ShowMessage = [this, messages](const std::string& text) {
    if (messages)
      messages->push_back(text);
    else
      io_.Inform(text, "提示");
  };
  im.Ui.Inform = [this, messages](const std::string& text, const std::string& caption) {
    if (messages)
      messages->push_back(text);
    else
      io_.Inform(text, caption);
  };
  const bool ok = im.Execute();
  if (cuts && im.Env.Cuts) cuts->Append(*im.Env.Cuts);
  if (removedRows) *removedRows = *im.Env.Removed;
  s.ApplyTabVisibility(s.Tree.focused);
  s.ReloadProjectGrids();
  s.ReloadCurrentNode();
  RefreshViews();
  pgc_MainChange();
  if (!im.UnitErrors.empty()) {
    auto* errors = new TImportHCError(this);
    errors->setWindowFlag(Qt::Window);
    for (const TBudgetUnitError& e : im.UnitErrors) errors->AddError(e.UnitName, e.Count, e.Message);
    errors->show();
    if (unitsLeftOut) *unitsLeftOut = errors->ErrorCount();
  }
  return ok;
}

void TFrmChild::N9Click() {
  TProjectSession& s = *session_;
  TProjectNode* node = s.Tree.focused;
  if (!node) return;
  if (node->level == 1) {
    SyncProjectName(s);
    return;
  }
  EndGridEdit();
  const std::string staging = s.WorkDir() + "lhTemp/";
  struct Finally {
    TFrmChild* w;
    std::string staging;
    ~Finally() {
      std::error_code ec;
      if (std::filesystem::is_directory(staging, ec)) ClearFolder(w->ctx_, staging);
      SyncProjectName(*w->session_);
      w->RefreshViews();
    }
  } finally{this, staging};

  if (const std::string problem = CostHubImportProblem(ctx_.AppPath(), node->level == 0);
      !problem.empty()) {
    io_.Inform(problem, "提示");
    return;
  }
  std::string file;
  if (!io_.ChooseOpenFile("", "*.lhx|*.lhx", file) || file.empty()) return;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    io_.Inform("没有找到文件！", "提示");
    return;
  }
  TCostHubEnv hub;
  hub.ProgramFolder = ctx_.AppPath();
  hub.WorkDir = s.WorkDir();
  hub.Signatures = &ctx_.zipSignatures;
  hub.MaxUnpackedSize = PackageMaxUnpackedSize(ctx_);
  hub.DealMinusOne = ctx_.settings.DealMinusOne;
  hub.RGJC = ctx_.settings.RGJC;
  hub.JXJC = ctx_.settings.JXJC;
  hub.Region = ctx_.setInfo.Region;
  hub.ShowMessage = [this](const std::string& text) { io_.Inform(text, "提示"); };
  const char* kFailed = "导入失败，请确认造价枢纽文件！";
  auto log = [this](const std::string& line) {
    if (TLogHelper* l = ctx_.AppLog()) l->Log(line);
  };
  // A target file that exists: the working copy, else (for a saved project) the project's own.
  auto target = [&](const std::string& id) -> std::string {
    std::error_code e;
    std::string f = s.TempDir() + id;
    if (std::filesystem::exists(f, e)) return f;
    if (!s.ProjectFileName.empty()) {
      f = s.WorkDir() + s.ProjectName + "/" + id;
      if (std::filesystem::exists(f, e)) return f;
    }
    return {};
  };
  TProcessBar progress(this);
  // Texts cut to fit their field are said once the import is done.
  auto cuts = std::make_shared<TTextCuts>();
  auto removed = std::make_shared<int64_t>(0);
  auto envWithCuts = [&] {
    TImportEnv env = ImportEnvOf(ctx_, s);
    env.Cuts = cuts;
    env.Removed = removed;
    return env;
  };
  auto tellCuts = [&] {
    if (cuts->Empty()) return;
    io_.Inform(TextCutsMessage("以下文字超过工程字段的长度，导入时被截断：", cuts->Lines()), "提示");
    io_.Inform("文件已导入，但部分文字超过工程字段的长度，导入时被截断。", "提示", MsgKind::Warning);
  };
  // The grids are written into their files before the import; a failed import puts the files
  // back as they were before this command (the grids themselves are not touched by a failure).
  TImportUndo undo;
  bool undoable = false;
  // Whether the working files are back as they were before this command.
  auto undoFailed = [&] {
    std::string error;
    if (undoable && !undo.Undo({}, &error)) {
      log("导入造价枢纽 restore: " + error);
      return false;
    }
    return undoable;
  };
  // Rows of the project the merge deleted are kept only when the user agrees; 取消 undoes the
  // import as a failed one (the grids still show the rows as they were).
  auto cancelledRemoval = [&] {
    if (!undoable || !RemovalRefused(io_, *removed)) return false;
    if (undoFailed())
      io_.Inform(kImportCancelled, "提示", MsgKind::Warning);
    else
      io_.Inform(std::string("已取消导入。\n") + kNotRestored, "提示", MsgKind::Error);
    return true;
  };
  try {
    if (node->level == 2 && node->specialty) {
      TImportSingle im(node->specialty->SpecialtyType, envWithCuts());
      im.Source = MakeCostHubSingle(hub, file, &im.RenumberBillItems);
      undo.KeepSavedState(s);
      undoable = undo.TakeBefore(WorkFolders(s));
      s.SaveSingleNode(node);
      const std::string into = target(node->specialty->FileId);
      if (into.empty()) {
        io_.Inform("文件信息不存在！", "提示");
        return;
      }
      im.SetFileName(into);
      im.Name = node->specialty->SpecialtyName;
      im.OnTotal = [&progress](int32_t n) { progress.SetTotal(n); };
      im.OnProgress = [&progress] { progress.Step(); };
      if (im.Execute()) {
        if (cancelledRemoval()) return;
        s.ApplyTabVisibility(node);
        s.LoadSingleNode(node, true);
        tellCuts();
      } else {
        undoFailed();
        io_.Inform(kFailed, "提示", MsgKind::Warning);
      }
    } else if (node->level == 0) {
      TImportProject im(envWithCuts());
      im.Source = MakeCostHubProject(hub, file, "");
      undo.KeepSavedState(s);
      undoable = undo.TakeBefore(WorkFolders(s));
      s.SaveGridsToTemp();
      const std::string into = target("Temp.ids");
      if (into.empty()) {
        io_.Inform("文件信息不存在！", "提示");
        return;
      }
      im.SetFileName(into);
      const TProjectNode* root = s.Tree.Root();
      im.Name = root && root->project ? root->project->ProjectName : std::string();
      im.OnTotal = [&progress](int32_t n) { progress.SetTotal(n); };
      im.OnProgress = [&progress] { progress.Step(); };
      if (im.Execute()) {
        if (cancelledRemoval()) return;
        s.ApplyTabVisibility(s.Tree.focused);
        s.ReloadProjectGrids();
        tellCuts();
      } else {
        undoFailed();
        io_.Inform(kFailed, "提示", MsgKind::Warning);
      }
    }
  } catch (const ECostHubTooLarge& e) {
    undoFailed();
    log("导入造价枢纽 " + file + ": " + e.what());
    io_.Inform(e.what(), "提示", MsgKind::Warning);
  } catch (const ExceptionGUIDRepeat& e) {
    // The budget data must be mended where it was made: say which GUID.
    undoFailed();
    log("导入造价枢纽 " + file + ": " + e.what());
    io_.Inform(e.what(), "提示", MsgKind::Warning);
    io_.Inform(kFailed, "提示", MsgKind::Warning);
  } catch (const std::exception& e) {
    undoFailed();
    // A document the reader cannot take (damaged, no XML inside): the working files are as
    // they were, and the user is told what is wrong with the file.
    log("导入造价枢纽 " + file + ": " + e.what());
    io_.Inform(std::string(kFailed) + "\n" + UnreadableBudgetDocument(ctx_.zipSignatures, file) +
                   "\n工程没有改动。",
               "提示", MsgKind::Warning);
  }
}

}  // namespace tl
