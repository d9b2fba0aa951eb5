// The project window's imports of outside project data: the standard-interface XML file of the
// tree menu's "导入标准接口数据", and the merge of an existing packed project into a supplement
// opened on the bid side. Both write the working section files in TempDir and reload the grids.
//
// With the interchange library XchgIO in the binary folder the XML command imports through it;
// without it the standard-interface importer reads the file.
#include <QApplication>
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tenderloom/Serializer/shift_code.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/exchange/std_xml_model.h"
#include "tenderloom/import/lh_importer.h"
#include "tenderloom/import/xml_importer.h"
#include "tenderloom/interchange/import_exterior.h"
#include "tenderloom/interchange/interchange_preflight.h"
#include "tenderloom/project/cell_validation.h"
#include "tenderloom/project/fee_cache.h"
#include "tenderloom/project/fee_columns.h"
#include "tenderloom/project/project_save.h"
#include "tenderloom/projectfiles/data_list.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/text_cuts.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/output_files.h"
#include "tenderloom/ui/dialogs/frm_pack.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/project_window/frm_child_import_env.h"
#include "tenderloom/ui/project_window/frm_child_xchg.h"
#include "tenderloom/ui/widgets/process_bar.h"

namespace tl {

namespace {

constexpr const char* kImportXmlCaption = "导入标准接口数据";
constexpr const char* kNoLibraryText =
    "文件是用接口库XchgIO.Dll导出的接口数据文件，程序目录中没有XchgIO.Dll，不能导入。"
    "请把XchgIO.Dll放回程序目录（或重新安装本程序）后再导入。";

TImportFolders ImportFoldersOf(const TProjectSession& s) {
  return {s.TempDir(), s.WorkDir(), s.AppPath(), s.HeldFolder()};
}

// One row of the project information: its variable ("Prj_ProjectName"), the caption the user
// reads ("工程名称") and its content. An import brings the file's, and a value it replaces is
// named in its question and its result.
struct TInfoValue {
  std::string variable, caption, content;
};

// The project information as the information grid holds it, in the grid's order.
std::vector<TInfoValue> InfoValues(TProjectSession& s) {
  std::vector<TInfoValue> out;
  TreeList* info = s.Grid("TreeList_ProjectInfo");
  const int var = FeeColumnOf(s, "TreeList_ProjectInfo", &FetchFeeColumns::VariableColumn);
  const int cap = FeeColumnOf(s, "TreeList_ProjectInfo", &FetchFeeColumns::NumberColumn);
  const int val = FeeColumnOf(s, "TreeList_ProjectInfo", &FetchFeeColumns::ContentColumn);
  if (!info || var < 0 || cap < 0 || val < 0) return out;
  for (TreeListNode* n : info->PreOrder())
    out.push_back({n->Text(size_t(var)), n->Text(size_t(cap)), n->Text(size_t(val))});
  return out;
}

// The same as the whole project's working file `path` holds it (after an import, before the
// grids are filled again); none when the file cannot be read.
std::vector<TInfoValue> InfoValuesOfFile(const std::string& path) {
  TLHProjectFile f;
  f.SetFileName(path);
  TLHFetchFeeDataList list;
  std::string error;
  if (!f.ReadDirectory() || !LoadSectionRecords(list, f.ProjectInfo, "ProjectInfo", error))
    return {};
  std::vector<TInfoValue> out;
  for (int32_t r = 0; r < list.GetCount(); ++r) {
    const FetchFeeRecord& x = list.GetItem(r)->Rec;
    out.push_back({x.MarkCode, x.Code, x.Name});
  }
  return out;
}

// One line per value the import replaced: "工程名称由“旧”改为“新”。", "投标单位“旧”被清空。". A
// value that was empty before is only filled in and needs no word; a row the file does not
// reach stays.
std::vector<std::string> ReplacedInfo(const std::vector<TInfoValue>& before,
                                      const std::vector<TInfoValue>& after) {
  std::vector<std::string> lines;
  for (const TInfoValue& b : before) {
    if (b.content.empty() || b.variable.empty()) continue;
    const auto a = std::find_if(after.begin(), after.end(), [&b](const TInfoValue& v) {
      return SameText(v.variable, b.variable);
    });
    if (a == after.end() || a->content == b.content) continue;
    const std::string& caption = b.caption.empty() ? b.variable : b.caption;
    if (a->content.empty())
      lines.push_back(caption + "“" + b.content + "”被清空。");
    else
      lines.push_back(caption + "由“" + b.content + "”改为“" + a->content + "”。");
  }
  return lines;
}

// The chosen name with the default extension when it has none.
std::string WithDefaultExt(const std::string& path, const std::string& ext) {
  if (ext.empty() || !std::filesystem::path(path).extension().empty()) return path;
  return ext.front() == '.' ? path + ext : path + "." + ext;
}

// What an import of project data does to the prices of the bill items: the items that kept
// their figures, those that came in, and the project's items it deleted with theirs.
struct TBillPrices {
  std::shared_ptr<int64_t> matched = std::make_shared<int64_t>(0);
  std::shared_ptr<int64_t> items = std::make_shared<int64_t>(0);
  std::shared_ptr<std::vector<TUnmatchedBillItem>> removed =
      std::make_shared<std::vector<TUnmatchedBillItem>>();
  void Into(TImportEnv& env) const {
    env.MatchedBillItems = matched;
    env.BillItems = items;
    env.RemovedBills = removed;
  }
  // The priced items deleted are named in the question. A file written without the bidder's
  // data (`withoutBidder`) brings no figures: the result says which items kept the project's and
  // which came in without any.
  void Say(bool withoutBidder, TImportOutcome& o) const {
    const std::vector<std::string> gone = DeletedPricedBillLines(*removed);
    o.changes.insert(o.changes.end(), gone.begin(), gone.end());
    if (!withoutBidder) return;
    std::string note = "文件按招标方导出，不含综合单价、合价、费率和金额";
    const int64_t kept = *matched, fresh = *items - *matched;
    if (fresh <= 0 && gone.empty()) {
      o.notes.push_back(note + "，工程中的这些数值保持不变。");
      return;
    }
    std::vector<std::string> parts;
    if (kept > 0) parts.push_back(std::to_string(kept) + "条清单与工程中的相同，保留了原有的数值");
    if (fresh > 0)
      parts.push_back("导入的" + std::to_string(fresh) +
                      "条新清单没有这些数值，需填写综合单价后【计算】");
    if (!gone.empty()) parts.push_back("删除的清单的报价不再计入");
    for (size_t i = 0; i < parts.size(); ++i) note += (i ? "；" : "：") + parts[i];
    o.notes.push_back(note + "。");
    o.noteWarns = o.noteWarns || fresh > 0;
  }
};

// The interchange library's import of `file`: what came of it.
TImportOutcome ImportThroughLibrary(AppContext& ctx, TProjectSession& s, const std::string& file) {
  TImportOutcome o;
  TImportEnv env = ImportEnvOf(ctx, s);
  env.Dropped = std::make_shared<std::vector<std::string>>();
  env.Removed = std::make_shared<TRowCounts>();
  env.Imported = std::make_shared<TRowCounts>();
  const TBillPrices prices;
  prices.Into(env);
  TImportExterior importer(file, s.ProjectName, s.Tree, ExteriorEnvOf(ctx, s), env);
  const bool ok = importer.Execute();
  ctx.settings.ImportBySingle = importer.ImportBySingle();  // as read for this import
  if (!ok) {
    o.why = importer.LastError();
    return o;
  }
  o.status = TImportOutcome::Imported;
  o.removed = *env.Removed;
  o.imported = *env.Imported;
  // The file's specialties are paired with the project's by position: one of another kind is
  // asked about before the import is kept.
  for (const TPairedSpecialty& p : importer.Paired())
    if (std::string line = OtherSpecialtyKindLine(p.fileKind, *p.node); !line.empty())
      o.otherKinds.push_back(std::move(line));
  // Success only when nothing was left out; otherwise one warning that says what was.
  if (!importer.Warning().empty()) o.leftOut.push_back(importer.Warning());
  for (const std::string& part : importer.FailedParts()) o.leftOut.push_back(part);
  for (const std::string& row : *env.Dropped) o.leftOut.push_back(row);
  // A text cut to fit is no whole import either.
  if (!importer.LongTexts().empty())
    o.cutsMessage = TextCutsMessage(kCutsHeading, importer.LongTexts());
  prices.Say(importer.WithoutBidder(), o);
  return o;
}

// The standard-interface reader's import of `file`: what came of it.
TImportOutcome ImportStandardXml(AppContext& ctx, TProjectSession& s, QWidget* window,
                                 const std::string& file) {
  TImportOutcome o;
  SerializerRegistry registry;
  RegisterStdXmlClasses(registry);
  RegisterShiftCodeClasses(registry);
  TImportEnv env = ImportEnvOf(ctx, s);
  env.Cuts = std::make_shared<TTextCuts>();
  env.Dropped = std::make_shared<std::vector<std::string>>();
  env.Removed = std::make_shared<TRowCounts>();
  env.Imported = std::make_shared<TRowCounts>();
  const TBillPrices prices;
  prices.Into(env);
  TXMLImporter importer(registry, ImportTreeFrom(s.Tree), ImportFoldersOf(s), s.ProjectName, file,
                        env);
  // What the importer has to say (a file it cannot read) is shown with the result.
  importer.Ui.Inform = [&o](const std::string& text, const std::string&) {
    o.said.push_back(text);
  };
  // Each level (the whole project, each unit, each specialty) restarts the bar with its rows.
  auto progress = std::make_unique<TProcessBar>(window);
  importer.Ui.OnTotal = [bar = progress.get()](int32_t n) { bar->SetTotal(n); };
  importer.Ui.OnProgress = [bar = progress.get()] { bar->Step(); };
  const bool imported = importer.Execute();
  progress.reset();  // closed before the result is told
  if (!imported) return o;
  o.status = TImportOutcome::Imported;
  o.said.clear();
  o.removed = *env.Removed;
  o.imported = *env.Imported;
  // Success only when the tree took every unit and specialty project of the file. (A
  // standard-interface file names no specialty kind: there is no other kind to ask about.)
  for (const std::string& line : importer.LeftOut()) o.leftOut.push_back(line);
  for (const std::string& row : *env.Dropped) o.leftOut.push_back(row);
  if (!env.Cuts->Empty()) o.cutsMessage = TextCutsMessage(kCutsHeading, env.Cuts->Lines());
  // The standard-interface file carries the prices it has: the items deleted are named.
  prices.Say(false, o);
  return o;
}

// The parts of the open project the merge could not fill, as the user knows them:
// "专业工程“教学楼/建筑”" (the unit named where specialty names repeat).
std::vector<std::string> FailedPartNames(const TImportTree& tree,
                                         const std::vector<std::string>& failed) {
  std::vector<std::string> names;
  for (const std::string& id : failed) {
    std::string part = "整体工程";
    for (const TImportTreeUnit& u : tree.Units) {
      if (!id.empty() && u.UnitId == id) part = "单位工程“" + u.UnitName + "”";
      for (const TImportTreeSpecialty& sp : u.Specialties)
        if (!id.empty() && sp.FileId == id) part = "专业工程“" + sp.Text + "”";
    }
    names.push_back(part);
  }
  return names;
}

// What a merge that came in did not carry over, one line each: the parts it could not merge;
// the earlier bid's priced items the supplement deleted (their prices go with them); the
// supplement's items no price came into. Under `parts` a heading of their own only when other
// lines follow the result's heading.
std::vector<std::string> NotCarriedOver(const std::vector<std::string>& parts,
                                        const std::vector<TUnmatchedBillItem>& removed,
                                        const std::vector<TUnmatchedBillItem>& added) {
  std::vector<std::string> lines;
  if (!parts.empty()) lines.push_back("以下部分未能合并，其中的报价没有带入当前工程：");
  for (const std::string& part : parts) lines.push_back("    " + part);
  // An item the bidder had not priced loses nothing with it.
  std::vector<TUnmatchedBillItem> priced;
  for (const TUnmatchedBillItem& b : removed)
    if (b.SumPrice != 0 || b.UnitPrice != 0) priced.push_back(b);
  for (std::string& line : RemovedBillLines(priced)) lines.push_back(std::move(line));
  for (std::string& line : UnpricedBillLines(added)) lines.push_back(std::move(line));
  return lines;
}

// Whether the bidder's summary, as the packed project holds it (amounts by 变量, -1: none), had
// its 工程总价 as the sum of its parts; none when the file's summary could not be read.
std::optional<bool> BidTotalWasSum(const std::map<std::string, double>& bid) {
  if (bid.empty()) return std::nullopt;
  auto amount = [&bid](const char* variable) -> std::optional<double> {
    const auto it = bid.find(variable);
    if (it == bid.end() || it->second == -1) return std::nullopt;
    return it->second;
  };
  TSummaryAmounts a;
  a.hasUnits = bid.count("Prj_Mon_Total") > 0;
  a.total = amount("Prj_Sum_Total");
  a.units = amount("Prj_Mon_Total").value_or(0);
  a.measures = amount("Prj_Other").value_or(0);
  a.other = amount("Prj_OtherFee").value_or(0);
  return TotalIsTheSum(a);
}

// The totals the bidder typed over in the packed project (TLhImporter::TypedTotals), as the
// parts of the open project they belong to. A typed figure stays where it was typed while its
// basis does: a unit the supplement left without any bill item has none, and its typed total
// gives way to the calculation; a unit that lost some of its items keeps it. Either is said in
// `lines`, with the items the supplement deleted from the unit (`removed`, the bidder's items no
// item of the supplement took).
std::vector<TTypedFee> BidTypedTotals(TProjectSession& s, const TImportTree& tree,
                                      const TLhImporter& importer,
                                      const std::vector<TUnmatchedBillItem>& removed,
                                      std::vector<std::string>& lines) {
  std::vector<TTypedFee> out;
  for (const TLhImporter::TypedTotal& t : importer.TypedTotals()) {
    const TImportTreeUnit* unit = nullptr;
    for (const TImportTreeUnit& u : tree.Units)
      if (!t.part.empty() && u.UnitId == t.part) unit = &u;
    std::vector<TUnmatchedBillItem> gone;
    bool anyLeft = false, allKnown = true;
    for (size_t i = 0; unit && i < unit->Specialties.size(); ++i) {
      const TImportTreeSpecialty& sp = unit->Specialties[i];
      for (const TUnmatchedBillItem& b : removed)
        if (b.Level == sp.Text) gone.push_back(b);
      const auto after = importer.BillItemsAfter().find(sp.FileId);
      if (after == importer.BillItemsAfter().end())
        allKnown = false;
      else if (after->second > 0)
        anyLeft = true;
    }
    const std::string typed =
        unit ? "单位工程“" + unit->UnitName + "”的投标总价" + FormatMoney(t.value) + "是填报的，"
             : std::string();
    // "2条清单（合价共8,360.00）", the sum only when not 0.
    auto counted = [](const std::vector<TUnmatchedBillItem>& items) {
      double sum = 0;
      for (const TUnmatchedBillItem& b : items) sum += b.SumPrice;
      return std::to_string(items.size()) + "条清单" +
             (sum != 0 ? "（合价共" + FormatMoney(sum) + "）" : std::string());
    };
    if (!gone.empty() && allKnown && !anyLeft) {
      lines.push_back(typed + "补充文件删除了它的全部" + counted(gone) + "，已改为计算值。");
      continue;
    }
    // An item the bidder had not priced took nothing out of the typed total.
    std::vector<TUnmatchedBillItem> priced;
    for (const TUnmatchedBillItem& b : gone)
      if (b.SumPrice != 0 || b.UnitPrice != 0) priced.push_back(b);
    if (!priced.empty())
      lines.push_back(typed + "已保留；它含补充文件删除的" + counted(priced) +
                      "的报价，请核对后修改。");
    for (TProjectNode* n : s.Tree.PreOrder())
      if (t.part.empty() ? n->level == 0
                         : (n->unit && n->unit->UnitId == t.part) ||
                               (n->specialty && n->specialty->FileId == t.part))
        out.push_back(TTypedFee{n, n->id, t.code, t.value});
  }
  return out;
}

// The existing packed project merged into the open one: what came of it. `named` is the file
// as the messages name it; `partsFailed` is how many parts could not be merged.
TImportOutcome MergePackedProject(AppContext& ctx, TProjectSession& s, QWidget* window, IUserIO& io,
                                  const std::string& file, const std::string& named,
                                  size_t& partsFailed) {
  TImportOutcome o;
  partsFailed = 0;
  TImportEnv env = ImportEnvOf(ctx, s);
  env.Removed = std::make_shared<TRowCounts>();
  env.Imported = std::make_shared<TRowCounts>();
  // The bidder's prices by item: which of them found no item, and which items found no price.
  if (!ctx.setInfo.TenderSide) {
    env.UnmatchedBills = std::make_shared<std::vector<TUnmatchedBillItem>>();
    env.UnpricedBills = std::make_shared<std::vector<TUnmatchedBillItem>>();
  }
  const TImportTree tree = ImportTreeFrom(s.Tree);
  TLhImporter importer(ctx.zipSignatures, tree, ImportFoldersOf(s), s.ProjectName, file, env);
  importer.MaxUnpackedSize = PackageMaxUnpackedSize(ctx);
  // Inside the work folder, where the next start finds it when a killed merge left it.
  importer.TempParent = ctx.WorkDir();
  importer.Ui.Inform = [&io](const std::string& text, const std::string& caption) {
    io.Inform(text, caption, MsgKind::Warning);
  };
  auto progress = std::make_unique<TProcessBar>(window);
  importer.Ui.OnTotal = [bar = progress.get()](int32_t n) { bar->SetTotal(n); };
  importer.Ui.OnProgress = [bar = progress.get()] { bar->Step(); };
  bool thrown = false;
  try {
    importer.Execute();
  } catch (const std::exception& e) {
    thrown = true;
    if (TLogHelper* log = ctx.AppLog()) log->Log("合并已有工程", e);
  }
  progress.reset();
  // What was not carried over is said: the bidder must not take the supplement for priced.
  const std::string notCarried = "未能合并，其中的报价没有带入当前工程。";
  if (!importer.OverCapMessage().empty()) {
    o.why = importer.OverCapMessage() + "\n" + named + notCarried;
  } else if (const UnpackWriteFailure& disk = importer.WriteFailure()) {
    // A full or read-only work folder is not the bidder's project's fault.
    o.why = UnpackWriteFailedText(std::filesystem::path(file).filename().string(), disk, "合并") +
            "\n" + named + notCarried;
    o.notTheFile = !disk.FileAtFault();
  } else if (!importer.Unpacked()) {
    o.why = named + "已损坏或不是工程文件，" + notCarried;
  } else if (thrown) {
    o.why = "合并" + named + "时出错，其中的报价没有带入当前工程。";
  } else {
    o.status = TImportOutcome::Imported;
    o.removed = *env.Removed;
    o.imported = *env.Imported;
    const std::vector<std::string> parts = FailedPartNames(tree, importer.FailedParts());
    partsFailed = parts.size();
    if (o.imported->Total() == 0) {
      // Nothing came in: the merge is put back, and the parts are named under why.
      for (const std::string& part : parts) o.leftOut.push_back("    " + part);
    } else {
      static const std::vector<TUnmatchedBillItem> none;
      o.leftOut = NotCarriedOver(parts, env.UnmatchedBills ? *env.UnmatchedBills : none,
                                 env.UnpricedBills ? *env.UnpricedBills : none);
      // The 工程总价 came with the bidder's summary: it follows the merged units when it was the
      // sum of the bid's parts, and stays when the bidder typed it.
      o.totalWasSum = BidTotalWasSum(importer.WholeSummary());
      // So do the unit totals the bidder typed (a unit's 投标总价 or 单栋报价, the summary's
      // 单位工程费用合计): the merge's fee tables do not carry them, and the calculation would
      // make them the sum.
      o.typedTotals = BidTypedTotals(s, tree, importer,
                                     env.UnmatchedBills ? *env.UnmatchedBills : none, o.leftOut);
      if (o.leftOut.empty()) o.notes.push_back(named + "已合并到当前工程。");
    }
  }
  return o;
}

}  // namespace

void TFrmChild::ActImportXMLExecute() {
  TProjectSession& s = *session_;
  // A project never saved has no project folder yet: offer to save it first.
  if (s.ProjectName.empty() && io_.AskYesNo("当前工程是否需要保存？", "提示") &&
      !SaveProject(s, SaveServices, true, false, "", true, ".LH"))
    return;
  std::string file;
  if (!io_.ChooseOpenFile(kImportXmlCaption, ctx_.settings.XmlFilter, file) || file.empty()) return;
  file = WithDefaultExt(file, ctx_.settings.XmlDefaultExt);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::u8path(file), ec)) {
    io_.Inform("文件不存在,不能导入!", "提示", MsgKind::Warning);
    return;
  }
  TImportRoad road = WindowImportRoad(*this, kImportXmlCaption);
  const bool library = XchgIOLibraryFile().has_value();
  if (!library) {
    // The interchange library's own file cannot be read without the library: said as that,
    // not as a file of another kind.
    const TInterchangeShape shape = InterchangeShapeOf(file);
    if (shape.judged && shape.root == "Data") {
      TImportRun(s, road).Refuse(kNoLibraryText);
      return;
    }
  }
  road.namesOverwritten = true;  // the file's tables go over the project's
  // The file's 合价 and fee amounts are another project's (the bid side keeps the tender's
  // quantities under the file's prices): the project's own are computed before the result.
  road.computesAmounts = true;
  std::vector<TInfoValue> infoBefore;
  // Kept: the grids (the run then recomputes the totals), and a word on the project's name or
  // number the file replaced.
  road.kept = [this, &s, &infoBefore, reload = road.reload](TImportOutcome& o) {
    reload();
    for (std::string& line : ReplacedInfo(infoBefore, InfoValues(s))) o.notes.push_back(line);
    SyncProjectName(s);
    RefreshViews();
  };
  TImportRun run(s, road);
  if (!run.Begin()) return;
  infoBefore = InfoValues(s);
  TImportOutcome o =
      library ? ImportThroughLibrary(ctx_, s, file) : ImportStandardXml(ctx_, s, this, file);
  // The file's project name or tender number in place of the project's is asked about first.
  if (o.status == TImportOutcome::Imported) {
    const std::vector<std::string> renamed =
        ReplacedInfo(infoBefore, InfoValuesOfFile(s.ProjectWorkingFile()));
    o.changes.insert(o.changes.begin(), renamed.begin(), renamed.end());
  }
  run.Finish(std::move(o));
}

bool TFrmChild::ImportPackedProject(const std::string& existingProjectFile) {
  const std::string named =
      "已有工程文件“" + std::filesystem::path(existingProjectFile).filename().string() + "”";
  TImportRoad road = WindowImportRoad(*this, "合并已有工程");
  road.failedHeadline = "";  // the reason names the file and what was not carried over
  road.succeeded = "";
  road.leftOutHeading = named + "已合并到当前工程，但：";
  road.nothing = named + "没有合并任何数据，其中的报价没有带入当前工程";
  road.kept = [reload = road.reload](TImportOutcome&) { reload(); };
  // The bidder's prices came into the supplement's items, whose 合价 and fee tables are the
  // supplement's: the merged bid is computed before its result.
  road.computesAmounts = true;
  TImportRun run(*session_, road);
  if (!run.Begin()) return false;
  size_t partsFailed = 0;
  TImportOutcome o =
      MergePackedProject(ctx_, *session_, this, io_, existingProjectFile, named, partsFailed);
  // Whole: every part merged (an item the supplement removed or added is no failed part).
  return run.Finish(std::move(o)) && partsFailed == 0;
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
