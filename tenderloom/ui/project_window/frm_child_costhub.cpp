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
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "costhub/costhub_intf.h"
#include "costhub/index_paths.h"
#include "tenderloom/base/dyn_lib.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/exchange/fo_configs.h"
#include "tenderloom/import/costhub_import.h"
#include "tenderloom/import/costhub_preflight.h"
#include "tenderloom/import/costhub_readers.h"
#include "tenderloom/import/level_import.h"
#include "tenderloom/import/level_names.h"
#include "tenderloom/project/cell_validation.h"
#include "tenderloom/project/container_fault.h"
#include "tenderloom/project/fee_cache.h"
#include "tenderloom/project/project_save.h"
#include "tenderloom/project/replaced_rows.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/project/tree_rebuild.h"
#include "tenderloom/projectfiles/text_cuts.h"
#include "tenderloom/projectfiles/zip_archive.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/output_files.h"
#include "tenderloom/shell/utils.h"
#include "tenderloom/ui/dialogs/import_hc_error.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/project_window/frm_child_import_env.h"
#include "tenderloom/ui/widgets/process_bar.h"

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

// What of a bid file did not come in, line by line: the items the tree has no specialty project
// for, and the priced bill items the bill lacks (with their 合价, and the sum when the file gives
// them).
std::vector<std::string> LeftOutOfBidFile(const std::vector<std::string>& items,
                                          const std::vector<TUnmatchedBillItem>& bills) {
  std::vector<std::string> lines;
  for (const std::string& name : items)
    lines.push_back("专业工程“" + name + "”：工程中没有对应的专业工程，其数据未导入。");
  for (std::string& line : UnmatchedBillLines(bills)) lines.push_back(std::move(line));
  return lines;
}

}  // namespace

namespace {

// The index's specialty documents of another kind than the specialty projects the import pairs
// them with (by position, in tree order).
std::vector<std::string> OtherKindLines(const TBudgetIndex& index, const TProjectTree& tree) {
  std::vector<std::string> lines;
  size_t n = 0;
  for (const TProjectNode* node : tree.PreOrder()) {
    if (node->level != 2) continue;
    if (n >= index.Items.size()) break;
    const TBudgetDocument& doc = index.Items[n++].Doc;
    if (doc.State == TBudgetDocState::NotNamed) continue;
    if (std::string line = OtherSpecialtyKindLine(doc.Kind, *node); !line.empty())
      lines.push_back(std::move(line));
  }
  return lines;
}

// The budget-data reader's settings for this program folder and project.
TCostHubEnv CostHubEnvOf(AppContext& ctx, const TProjectSession& s) {
  TCostHubEnv hub;
  hub.ProgramFolder = ctx.AppPath();
  hub.WorkDir = s.WorkDir();
  hub.Signatures = &ctx.zipSignatures;
  hub.MaxUnpackedSize = PackageMaxUnpackedSize(ctx);
  hub.DealMinusOne = ctx.settings.DealMinusOne;
  hub.RGJC = ctx.settings.RGJC;
  hub.JXJC = ctx.settings.JXJC;
  hub.Region = ctx.setInfo.Region;
  return hub;
}

// The section file `id` of the project that exists: the working copy, else (for a saved
// project) the project's own; "" when neither does.
std::string ExistingTarget(const TProjectSession& s, const std::string& id) {
  std::error_code e;
  std::string f = id == "Temp.ids" ? s.ProjectWorkingFile() : s.TempDir() + id;
  if (std::filesystem::exists(f, e)) return f;
  if (!s.ProjectFileName.empty()) {
    f = s.WorkDir() + s.ProjectName + "/" + id;
    if (std::filesystem::exists(f, e)) return f;
  }
  return {};
}

// Unpacks the bid file `file` into `staging` and reads its index and the documents it names
// (with the import's own settings and bounds), before anything of the project changes. nullopt
// when it cannot be imported; the user has been told why.
std::optional<TBudgetIndex> ReadBidFile(AppContext& ctx, const TImportRun& run,
                                        const TCostHubEnv& hub, const std::string& file,
                                        const TCostHubStaging& stagingFolder) {
  const std::string shownName = std::filesystem::path(file).filename().string();
  auto log = [&](const std::string& why) {
    if (TLogHelper* l = ctx.AppLog()) l->Log("导入造价枢纽投标文件 " + file + ": " + why);
  };
  std::error_code ec;
  // Made ready (emptied) when the command began; no folder at all: the work folder's reason.
  const std::string& staging = stagingFolder.Folder();
  if (staging.empty()) {
    run.Refuse(UnpackWriteFailedText(shownName, stagingFolder.Failure()));
    return std::nullopt;
  }
  // The file comes from another party: its unpacked size is bounded like a package's.
  UnpackRefusal refusal;
  std::string unzipError;
  UnpackWriteFailure writeError;
  if (!UnzipFileCapped(ctx.zipSignatures, file, staging, "", {hub.MaxUnpackedSize}, &unzipError,
                       &refusal, &writeError)) {
    log(unzipError);
    if (refusal)
      run.Refuse(UnpackRefusalMessage(shownName, refusal));
    else if (writeError)  // a sound file the work folder did not take is not called damaged
      run.Refuse(UnpackWriteFailedText(shownName, writeError));
    else
      run.Refuse(ContainerFaultText(ClassifyUnreadableContainer(ctx.zipSignatures, file), shownName,
                                    "造价枢纽投标文件"));
    return std::nullopt;
  }
  if (!std::filesystem::is_regular_file(staging + "index.xml", ec)) {
    run.Refuse("“" + shownName + "”不是造价枢纽投标文件：其中没有工程索引（index.xml）。");
    return std::nullopt;
  }
  std::string indexError;
  std::optional<TBudgetIndex> index = ReadBudgetIndex(staging, hub, &indexError);
  if (!index) {
    log("无法读取造价枢纽文件的工程索引：" + indexError);
    run.Refuse("“" + shownName + "”中的工程索引（index.xml）已损坏，无法读取。");
  }
  return index;
}

// The level "导入造价枢纽" runs on `node`: a budget document into a specialty, a budget project
// into the whole project; its source reads `file` now, before anything is written (what the
// reader cannot take is thrown). `id` receives the section file it writes.
std::unique_ptr<TImportLevel> BudgetDocumentLevel(const TProjectSession& s,
                                                  const TProjectNode& node, const TCostHubEnv& hub,
                                                  const std::string& file, const TImportEnv& env,
                                                  std::string& id) {
  if (node.level == 0) {
    auto im = std::make_unique<TImportProject>(env);
    im->Source = MakeCostHubProject(hub, file, "");
    const TProjectNode* root = s.Tree.Root();
    im->Name = root && root->project ? root->project->ProjectName : std::string();
    id = "Temp.ids";
    return im;
  }
  if (!node.specialty) return nullptr;
  auto im = std::make_unique<TImportSingle>(node.specialty->SpecialtyType, env);
  im->Source = MakeCostHubSingle(hub, file, &im->RenumberBillItems);
  im->Name = node.specialty->SpecialtyName;
  im->Caption = SpecialtyCaption(node);  // "教学楼/建筑" where the name repeats
  id = node.specialty->FileId;
  return im;
}

// Runs the level into the project's section file `id` with a progress bar: what came of it.
TImportOutcome RunBudgetDocumentLevel(TImportLevel& level, const TProjectSession& s,
                                      const std::string& id, QWidget* window, AppContext& ctx,
                                      const std::string& file) {
  TImportOutcome o;
  const std::string target = ExistingTarget(s, id);
  if (target.empty()) {
    o.why = "文件信息不存在！";
    return o;
  }
  level.SetFileName(target);
  TProcessBar progress(window);
  level.OnTotal = [&progress](int32_t n) { progress.SetTotal(n); };
  level.OnProgress = [&progress] { progress.Step(); };
  try {
    if (level.Execute()) o.status = TImportOutcome::Imported;
  } catch (const ExceptionGUIDRepeat& e) {
    o.why = e.what();  // the budget data must be mended where it was made: which GUID
  } catch (const ECostHubUnpack& e) {
    o.why = e.what();
    o.notTheFile = dynamic_cast<const ECostHubNotWritten*>(&e) != nullptr;
  } catch (const std::exception& e) {
    if (TLogHelper* l = ctx.AppLog()) l->Log("导入造价枢纽 " + file + ": " + e.what());
    o.why = UnreadableBudgetDocument(ctx.zipSignatures, file);
  }
  return o;
}

// The tree a rebuild makes of the index: its groups as units, each followed by its items.
std::vector<TRebuiltNode> RebuiltNodes(const TBudgetIndex& index) {
  std::vector<TRebuiltNode> nodes;
  for (const TBudgetTreeRow& r : index.Tree) nodes.push_back({r.unit, r.mc, r.lx});
  return nodes;
}

// "导入错误记录": the unit projects an import that was kept left out; nothing when none was.
void ShowUnitErrors(QWidget* parent, const std::vector<TBudgetUnitError>& errors) {
  if (errors.empty()) return;
  auto* window = new TImportHCError(parent);
  window->setWindowFlag(Qt::Window);
  for (const TBudgetUnitError& e : errors) window->AddError(e.UnitName, e.Count, e.Message);
  window->show();
}

}  // namespace

void TFrmChild::N8Click() {
  TProjectSession& s = *session_;
  setUpdatesEnabled(false);
  struct Finally {
    TFrmChild* w;
    ~Finally() {
      SyncProjectName(*w->session_);
      w->setUpdatesEnabled(true);
    }
  } finally{this};
  // lhTemp/, or a folder of the command's own when lhTemp/ is not the program's; emptied or
  // removed when the command ends (after the finally above).
  const TCostHubStaging stagingFolder(s.WorkDir());
  const std::string& staging = stagingFolder.Folder();
  if (s.ProjectName.empty() && io_.AskYesNo("当前工程是否需要保存？", "提示") &&
      !SaveProject(s, SaveServices, true, false, "", true, ".LH"))
    return;
  TTreeRebuild rebuild(s);
  std::vector<TBudgetUnitError> unitErrors;
  TImportRun run(s, BidFileRoad(rebuild, unitErrors));
  std::string file;
  const std::optional<TBudgetIndex> index = ChooseBidFile(run, stagingFolder, file);
  if (!index) return;
  const bool rebuilding =
      ctx_.setInfo.TenderSide && io_.AskOkCancel(
                                     "是否自动创建工程树\n\r注：请检查该工程是否包含土"
                                     "石方专业，如有请点'取消'按钮手动创建，谢谢！",
                                     "提示");
  const TImportTree tree = ImportTreeFrom(s.Tree);
  if (const std::string no = BudgetProjectProblem(*index, rebuilding ? nullptr : &tree);
      !no.empty())
    return run.Refuse(no);
  if (!run.Begin()) return;
  TImportOutcome o = rebuilding ? ImportIntoRebuiltTree(*index, rebuild, staging, unitErrors)
                                : ImportIntoTree(*index, tree, staging, unitErrors);
  if (o.status == TImportOutcome::Failed && o.why.empty() && o.said.empty())
    o.why = "“" + std::filesystem::path(file).filename().string() + "”中的数据未能导入。";
  // The question and the result come over the window as it stands, not over the last picture.
  setUpdatesEnabled(true);
  run.Finish(std::move(o));
}

TImportRoad TFrmChild::BidFileRoad(TTreeRebuild& rebuild, std::vector<TBudgetUnitError>& errors) {
  TProjectSession& s = *session_;
  TImportRoad road = WindowImportRoad(*this, "导入造价枢纽投标文件");
  // The file's tables go over the whole project's, and over the units and specialties it is
  // imported into when the tree is not rebuilt.
  road.namesOverwritten = true;
  // The file's bills come without the amounts of the fee tables they replace: computed at once.
  road.computesAmounts = true;
  // A rebuilt tree is put back with the files: the old units, their summary rows, the focus,
  // and the tabs and page the user was on (the road's reload shows them).
  road.putBack = [&rebuild] { rebuild.PutBack(); };
  road.partOf = [&rebuild](const std::string& f) { return rebuild.PartOf(f); };
  // Kept: a rebuilt tree from its new node's first page, the same tree on the page the user
  // was on; then the units left out.
  road.kept = [this, &s, &rebuild, &errors, reload = road.reload](TImportOutcome&) {
    if (rebuild.Kept()) s.ApplyTabVisibility(s.Tree.focused);
    reload();
    ShowUnitErrors(this, errors);
  };
  return road;
}

std::optional<TBudgetIndex> TFrmChild::ChooseBidFile(const TImportRun& run,
                                                     const TCostHubStaging& staging,
                                                     std::string& file) {
  // Every refusal goes through the run's: it says that the project did not change.
  if (const std::string problem = CostHubImportProblem(ctx_.AppPath(), true); !problem.empty()) {
    run.Refuse(problem);
    return std::nullopt;
  }
  if (!io_.ChooseOpenFile("导入造价枢纽投标文件", "造价枢纽投标文件(*.LHGX)|*.LHGX", file) ||
      file.empty())
    return std::nullopt;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    run.Refuse("没有找到文件！");
    return std::nullopt;
  }
  // The index and every document it names are read first (a document named twice is read
  // once), with the import's settings and bounds; what they bring decides before the tree is
  // rebuilt or a row deleted. The import then reads the documents it takes again.
  std::optional<TBudgetIndex> index =
      ReadBidFile(ctx_, run, CostHubEnvOf(ctx_, *session_), file, staging);
  // An index without a unit project is refused before the user is asked to build a tree of it.
  if (const std::string no = index ? BudgetIndexProblem(*index) : ""; !no.empty()) {
    run.Refuse(no);
    return std::nullopt;
  }
  return index;
}

TImportOutcome TFrmChild::ImportIntoTree(const TBudgetIndex& index, const TImportTree& tree,
                                         const std::string& staging,
                                         std::vector<TBudgetUnitError>& errors) {
  TProjectSession& s = *session_;
  // The specialties the pairing by position puts into another's bill: said with the result.
  std::vector<std::string> misplaced;
  if (!ctx_.setInfo.TenderSide) {
    // The bidder's prices must meet the bill: read from the working files the grids were just
    // committed into. A file whose bill items meet none is put back before anything is written.
    TImportOutcome refused;
    refused.why = BidPricesProblem(index, CostHubEnvOf(ctx_, s), tree,
                                   {s.TempDir(), s.WorkDir(), s.AppPath()}, s.ProjectName,
                                   ImportEnvOf(ctx_, s).Settings, &misplaced);
    if (!refused.why.empty()) return refused;
  }
  TImportOutcome o = ImportBudgetProject(staging, &errors);
  o.otherKinds = OtherKindLines(index, s.Tree);
  if (!misplaced.empty()) {
    // Said first; the sentence on units left out then goes with the lines (as Said puts it).
    if (!o.partly.empty() && o.leftOut.empty()) o.leftOut.push_back(o.partly);
    o.leftOut.insert(o.leftOut.begin(), misplaced.begin(), misplaced.end());
  }
  return o;
}

TImportOutcome TFrmChild::ImportIntoRebuiltTree(const TBudgetIndex& index, TTreeRebuild& rebuild,
                                                const std::string& staging,
                                                std::vector<TBudgetUnitError>& errors) {
  TProjectSession& s = *session_;
  // What the units the rebuild replaces hold is counted from the files the grids were just
  // committed into (typed rows included), before they go: it is asked with the import's own.
  const std::vector<TReplacedRows> replaced = rebuild.Replaced();
  TImportOutcome o;
  {
    // Until the import is kept or put back the window shows the project as it was (its tree,
    // tabs and page), also while the removal question is up: the road's reload shows it again.
    THeldViews held(s.hooks);
    rebuild.Rebuild(RebuiltNodes(index), io_);
    o = ImportBudgetProject(staging, &errors);
    rebuild.ShowAsItWas();
  }
  // What the engine removed went from the new nodes (the rows their templates started with):
  // the project loses what the replaced units held, and that is what the question names.
  o.removed = TRowCounts{};
  for (const TReplacedRows& r : replaced) {
    o.removed += r.counts;
    if (!r.part.empty()) o.removedParts.push_back(r.part);
    o.removedUnits.push_back(r.unit);
  }
  return o;
}

TImportOutcome TFrmChild::ImportBudgetProject(const std::string& folder,
                                              std::vector<TBudgetUnitError>* unitErrors) {
  TProjectSession& s = *session_;
  TImportOutcome o;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(folder + "index.xml", ec)) return o;
  TBudgetProjectImport im;
  im.Folder = folder;
  const TProjectNode* root = s.Tree.Root();
  im.ProjectName = root && root->project ? root->project->ProjectName : std::string();
  im.ProjectFolder = s.ProjectName;
  im.Tree = ImportTreeFrom(s.Tree);
  im.Folders = {s.TempDir(), s.WorkDir(), s.AppPath(), s.HeldFolder()};
  im.Env = ImportEnvOf(ctx_, s);
  im.Env.Cuts = std::make_shared<TTextCuts>();
  im.Env.Removed = std::make_shared<TRowCounts>();
  im.Env.Imported = std::make_shared<TRowCounts>();
  im.Env.MatchedBillItems = std::make_shared<int64_t>(0);
  im.Env.UnmatchedBills = std::make_shared<std::vector<TUnmatchedBillItem>>();
  im.CostHub = CostHubEnvOf(ctx_, s);
  // What the import has to say is shown with its result.
  im.CostHub.ShowMessage = [&o](const std::string& text) { o.said.push_back(text); };
  im.Ui.Inform = [&o](const std::string& text, const std::string&) { o.said.push_back(text); };
  const bool ok = im.Execute();
  o.status = ok ? TImportOutcome::Imported : TImportOutcome::Failed;
  o.removed = *im.Env.Removed;
  o.imported = *im.Env.Imported;
  // "文件导入成功！" only when all the file carried came in: what did not is named.
  o.leftOut = LeftOutOfBidFile(im.ItemsLeftOut, *im.Env.UnmatchedBills);
  // The bidder imports prices: how many of the file's bill items met the bill.
  if (!ctx_.setInfo.TenderSide && *im.Env.MatchedBillItems > 0)
    o.notes.push_back((o.leftOut.empty() ? "其中清单报价" : "已导入清单报价") +
                      std::to_string(*im.Env.MatchedBillItems) + "条。");
  // A unit whose specialties came in is no unit left out: what the file lacked is said.
  for (const std::string& unit : im.UnitsWithoutDocument)
    o.notes.push_back("单位工程“" + unit + "”：文件中没有单位工程的费用表，其专业工程已导入");
  // Units the file does not hold are no failure: they stay as they were, and the user is told.
  if (!im.UnitsNotInPackage.empty()) {
    std::string units;
    for (const std::string& unit : im.UnitsNotInPackage)
      units += (units.empty() ? "" : "、") + ("“" + unit + "”");
    o.notes.push_back("单位工程" + units + "不在文件中，保持原样。");
  }
  if (!im.Env.Cuts->Empty()) o.cutsMessage = TextCutsMessage(kCutsHeading, im.Env.Cuts->Lines());
  // The units left out are listed in "导入错误记录" once the import is kept.
  if (!im.UnitErrors.empty())
    o.partly =
        "有" + std::to_string(im.UnitErrors.size()) + "个单位工程未能导入，详见“导入错误记录”。";
  if (unitErrors) *unitErrors = im.UnitErrors;
  // Said with what else did not come in (the result shows the lines, not the sentence, then).
  if (!o.leftOut.empty() && !o.partly.empty()) o.leftOut.push_back(o.partly);
  return o;
}

void TFrmChild::N9Click() {
  TProjectSession& s = *session_;
  TProjectNode* node = s.Tree.focused;
  if (!node) return;
  if (node->level == 1) return SyncProjectName(s);
  // A package is unpacked into lhTemp/, or into a folder of the command's own when lhTemp/ is not
  // the program's; emptied or removed when the command ends.
  const TCostHubStaging staging(s.WorkDir());
  struct Finally {
    TFrmChild* w;
    ~Finally() {
      SyncProjectName(*w->session_);
      w->RefreshViews();
    }
  } finally{this};
  const bool whole = node->level == 0;
  TImportRoad road = WindowImportRoad(*this, "导入造价枢纽");
  road.failedHeadline = "导入失败，请确认造价枢纽文件！";
  road.notTheFileHeadline = "导入失败！";  // a full disk: the file is not to be checked
  road.succeeded = "";
  road.namesOverwritten = true;  // the document's tables go over the part's
  // Its bill comes without the amounts of the fee tables it replaces: computed at once.
  road.computesAmounts = true;
  road.kept = [this, &s, node, whole](TImportOutcome&) {
    s.ApplyTabVisibility(whole ? s.Tree.focused : node);
    if (whole)
      s.ReloadProjectGrids();
    else
      s.LoadSingleNode(node, true);
    ShowHeldFolds();
  };
  TImportRun run(s, road);
  // Every refusal goes through the run's: it says that the project did not change.
  if (const std::string problem = CostHubImportProblem(ctx_.AppPath(), whole); !problem.empty())
    return run.Refuse(problem);
  std::string file;
  if (!io_.ChooseOpenFile("", "*.lhx|*.lhx", file) || file.empty()) return;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return run.Refuse("没有找到文件！");
  auto cuts = std::make_shared<TTextCuts>();
  TImportEnv env = ImportEnvOf(ctx_, s);
  env.Cuts = cuts;
  env.Removed = std::make_shared<TRowCounts>();
  env.Imported = std::make_shared<TRowCounts>();
  TCostHubEnv hub = CostHubEnvOf(ctx_, s);
  staging.UseFor(hub);
  hub.ShowMessage = [this](const std::string& text) { io_.Inform(text, "提示", MsgKind::Warning); };
  std::unique_ptr<TImportLevel> level;
  std::string id;
  try {
    level = BudgetDocumentLevel(s, *node, hub, file, env, id);
  } catch (const ECostHubNotWritten& e) {
    return run.RefuseNotTheFile(e.what());  // the work folder's reason, not the file's
  } catch (const ECostHubUnpack& e) {
    return run.Refuse(e.what());  // too large, or a member name too long
  } catch (const std::exception& e) {
    // A document the reader cannot take (damaged, no XML inside): what is wrong with it.
    if (TLogHelper* l = ctx_.AppLog()) l->Log("导入造价枢纽 " + file + ": " + e.what());
    return run.Refuse(UnreadableBudgetDocument(ctx_.zipSignatures, file));
  }
  if (!level) return;
  // A document none of whose tables holds a row would only empty the tables it names.
  int32_t kind = 0;
  if (const std::string no = BudgetDocumentProblem(file, hub, whole, &kind); !no.empty())
    return run.Refuse(no);
  if (!run.Begin()) return;
  TImportOutcome o = RunBudgetDocumentLevel(*level, s, id, this, ctx_, file);
  o.removed = *env.Removed;
  o.imported = *env.Imported;
  if (std::string line = whole ? "" : OtherSpecialtyKindLine(kind, *node); !line.empty())
    o.otherKinds.push_back(std::move(line));
  if (!cuts->Empty()) o.cutsMessage = TextCutsMessage(kCutsHeading, cuts->Lines());
  run.Finish(std::move(o));
}

}  // namespace tl
