#include "tenderloom/project/import_run.h"

#include <algorithm>
#include <filesystem>

#include "tenderloom/base/user_io.h"
#include "tenderloom/import/level_import.h"
#include "tenderloom/import/level_names.h"
#include "tenderloom/project/amounts_wait.h"
#include "tenderloom/project/check_run.h"
#include "tenderloom/project/headline_price.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/project/typed_specialty_totals.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/shell/app_context.h"

namespace tl {

namespace {

constexpr const char* kUnchanged = "工程没有改动。";
constexpr const char* kCutNote = "部分文字超过工程字段的长度，导入时被截断。";

// The part of the project a working file holds, for the user: "专业工程“建筑”（Temp/{…}）";
// `partOf` names a part no longer in the tree.
std::string Describe(const TProjectSession& s, const std::string& path,
                     const std::function<std::string(const std::string&)>& partOf) {
  namespace fs = std::filesystem;
  const std::string name = fs::path(path).filename().string();
  std::string part;
  if (name == "Temp.ids" || name == s.ProjectName + ".ids") part = "整体工程";
  for (const TProjectNode* n : s.Tree.PreOrder()) {
    if (!part.empty()) break;
    if (n->unit && n->unit->UnitId == name) part = "单位工程“" + n->text + "”";
    if (n->specialty && n->specialty->FileId == name)
      part = "专业工程“" + SpecialtyCaption(*n) + "”";
  }
  if (part.empty() && partOf) part = partOf(name);
  std::string where = path;
  if (where.rfind(s.WorkDir(), 0) == 0) where = where.substr(s.WorkDir().size());
  return part.empty() ? where : part + "（" + where + "）";
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += (out.empty() ? "" : "\n") + l;
  return out;
}

// A reason that ends by saying the project is unchanged (the checks of what a file brings say
// so themselves) without that line: the run says it, or says what could not be put back.
std::string WithoutUnchanged(std::string why) {
  const std::string line = std::string("\n") + kUnchanged;
  if (why.size() >= line.size() && why.compare(why.size() - line.size(), line.size(), line) == 0)
    why.resize(why.size() - line.size());
  return why;
}

// Why an import that ran to its end brought nothing (`why`): what did not come in, line by line.
std::string NothingCameIn(std::string why, const TImportOutcome& o) {
  std::vector<std::string> lines = o.said;
  lines.insert(lines.end(), o.leftOut.begin(), o.leftOut.end());
  if (!o.partly.empty()) lines.push_back(o.partly);
  if (lines.empty()) return why + "。";
  return why + "：\n" + Joined(lines);
}

// What goes, after "删除" (rows removed, `removed` as the user reads them, "" when none) and
// "改写" (`overwritten`: what the bracket names, "" when nothing typed is written over; with
// `partsGo` it names parts that go whole as well).
std::string WhatGoes(const std::string& removed, const std::string& overwritten,
                     bool partsGo = false) {
  if (overwritten.empty()) return "删除现有的" + removed;
  return (removed.empty() ? "" : "删除现有的" + removed + "，") +
         (partsGo ? "删除或改写现有的数据（" : "改写现有的数据（") + overwritten + "）";
}

}  // namespace

std::string RemovalQuestion(int64_t removed, std::optional<int64_t> imported, int64_t notImported,
                            const std::string& overwritten) {
  const std::string goes = WhatGoes(
      removed > 0 || overwritten.empty() ? std::to_string(removed) + "行" : "", overwritten);
  if (!imported) return "导入将" + goes + "，是否继续？";
  std::string text = "将导入" + std::to_string(*imported) + "行";
  if (notImported > 0) text += "（" + std::to_string(notImported) + "行不导入）";
  return text + "，并" + goes + "，是否继续？";
}

std::string RowCountsText(const TRowCounts& c) {
  std::string text;
  if (c.bill > 0 || c.other == 0) text = "清单" + std::to_string(c.bill) + "行";
  if (c.other > 0) text += (text.empty() ? "" : "，") + ("其他表" + std::to_string(c.other) + "行");
  return text;
}

namespace {

// The rows the import engine removed, then the tables written over that a user had typed into,
// one line per unit or specialty in the order they were met: "专业工程“教学楼/建筑”：清单2行、
// 技术措施1行、组织措施（已修改）".
std::vector<std::string> ChangedByPart(const TRowCounts& c,
                                       const std::vector<TOverwrittenTable>& overwritten) {
  std::vector<std::string> parts, lines;
  auto add = [&parts, &lines](const std::string& part, const std::string& what) {
    const auto at = std::find(parts.begin(), parts.end(), part);
    if (at != parts.end()) {
      lines[size_t(at - parts.begin())] += "、" + what;
      return;
    }
    parts.push_back(part);
    lines.push_back(part + "：" + what);
  };
  for (const TTableRows& t : c.tables)
    if (t.rows > 0) add(t.part, t.table + std::to_string(t.rows) + "行");
  for (const TOverwrittenTable& t : overwritten) add(t.part, t.table + "（已修改）");
  return lines;
}

std::string RemovalPart(const TImportOutcome& o) {
  // The parts replaced follow the rows they held in brackets, then the rows the import removed
  // and the typed tables it wrote over, by unit or specialty and table; parts that changed only
  // what a new node starts with stand alone.
  std::vector<std::string> parts = o.removedParts;
  for (std::string& line : ChangedByPart(o.removed, o.overwritten))
    parts.push_back(std::move(line));
  std::string joined;
  for (size_t i = 0; i < parts.size(); ++i) joined += (i ? "；" : "") + parts[i];
  std::string goes;
  if (!o.removedUnits.empty()) {
    // A rebuild: the units go whole, each named, then the rows they held and what else.
    goes = "删除现有的单位工程";
    for (size_t i = 0; i < o.removedUnits.size(); ++i)
      goes += (i ? "、“" : "“") + o.removedUnits[i] + "”";
    if (o.removed.Total() > 0) goes += "，" + RowCountsText(o.removed);
    if (!o.overwritten.empty())
      goes += (o.removedParts.empty() ? "，改写现有的数据（" : "，删除或改写现有的数据（") +
              joined + "）";
    else if (!joined.empty())
      goes += "（" + joined + "）";
  } else if (o.overwritten.empty()) {
    std::string removed = o.removed.Total() > 0 || joined.empty() ? RowCountsText(o.removed) : "";
    if (!joined.empty()) removed += removed.empty() ? joined : "（" + joined + "）";
    goes = WhatGoes(removed, "");
  } else {
    goes = WhatGoes(o.removed.Total() > 0 ? RowCountsText(o.removed) : "", joined,
                    !o.removedParts.empty());
  }
  if (!o.imported) return "导入将" + goes + "，是否继续？";
  std::string text = "将导入" + RowCountsText(*o.imported);
  if (o.notImported > 0) text += "（" + std::to_string(o.notImported) + "行不导入）";
  return text + "，并" + goes + "，是否继续？";
}

}  // namespace

std::string ImportQuestion(const TImportOutcome& o) {
  // One sentence per specialty of another kind.
  std::string kinds;
  for (const std::string& line : o.otherKinds) kinds += (kinds.empty() ? "" : "。\n") + line;
  std::string changes;
  for (const std::string& line : o.changes) changes += line + "\n";
  if (o.removed.Total() <= 0 && o.removedParts.empty() && o.overwritten.empty()) {
    if (changes.empty()) return kinds.empty() ? "" : kinds + "，是否继续？";
    return (kinds.empty() ? "" : kinds + "。\n") + changes + "是否继续？";
  }
  return (kinds.empty() ? "" : kinds + "。\n") + changes + RemovalPart(o);
}

std::string OtherSpecialtyKindLine(int fileKind, const TProjectTree::Node& node) {
  if (!IsKnownSpecialtyKind(fileKind) || !node.specialty ||
      node.specialty->SpecialtyType == fileKind)
    return {};
  return std::string("文件的专业为") + DisciplineName(fileKind) + "，将导入到“" +
         SpecialtyCaption(node) + "”";
}

std::string NotRestoredText(const std::vector<std::string>& what) {
  std::string text = "工程的工作文件未能全部恢复：";
  for (const std::string& w : what) text += "\n    " + w;
  return text +
         "\n当前工程的数据不完整，不能保存。请关闭工程（不保存）后重新打开，"
         "上次保存的工程文件没有改动。";
}

std::vector<std::string> TImportRun::HeldFolders(const TProjectSession& s) {
  return {s.TempDir(), s.ProjectName.empty() ? "" : s.WorkDir() + s.ProjectName + "/"};
}

TImportRun::TImportRun(TProjectSession& s, TImportRoad road) : s_(s), road_(std::move(road)) {}

TImportRun::~TImportRun() {
  if (!begun_) return;
  begun_ = false;
  std::string text;
  try {
    PutBack(text);  // a failure is recorded in the session, which refuses to save
  } catch (...) {
    // Unwinding already: what could not be put back stays recorded in the session.
  }
}

void TImportRun::Log(const std::string& line) const {
  if (TLogHelper* log = s_.Context().AppLog()) log->Log(road_.name + ": " + line);
}

bool TImportRun::Begin() {
  if (road_.endEdit) road_.endEdit();
  mark_ = s_.MarkBeforeUndoable();
  totalWasSum_ = s_.hooks.TotalIsTheSum && s_.hooks.TotalIsTheSum();
  std::string why, advice;
  // The grids into their working files. A commit that fails leaves what the user typed only in
  // the grids: a put-back reloads the grids from the files, so nothing may be imported then.
  // The disk's reason is said with it (a full or read-only disk is no fault of the project).
  auto notWritten = [this, &why, &advice](const char* what) {
    Log(std::string(what) + ": " + s_.LastError());
    why = "工程的数据不能写入工作文件";
    if (const ForeignFile& refused = s_.LastRefused()) {
      advice = ForeignFileText(refused, "TENDERLOOM_HOME", "导入");
    } else if (const int e = s_.LastWriteErrno()) {
      const WriteRefusedWords words =
          WriteRefusedWordsOf(UnpackWriteFailureAt(e, s_.TempDir()), "导入");
      why += "（" + words.reason + "）";
      advice = words.advice;
    }
    return false;
  };
  auto commit = [this, &notWritten] {
    const bool project = s_.SaveGridsToTemp();
    const bool node = s_.CommitCurrentNode();
    return (project && node) || notWritten("commit");
  };
  // The whole project's working file is held from before the import to the command's end
  // (HoldProjectFile): the import, the calculation and the roll-up write it once between them.
  // Its copy is refused as the commit would be, with the disk's reason.
  auto hold = [this, &notWritten] { return s_.HoldProjectFile() || notWritten("hold"); };
  bool taken = false;
  if (mark_.unchanged) {
    // As saved: the commit writes nothing the record lacks, and the way back is the saved state.
    // The commit goes into the held copy: a project whose working file is still the saved one
    // gets no copy of it in the working folder.
    taken = snapshot_.Take(HeldFolders(s_), &why);
    if (taken && !(hold() && commit())) {
      // The files are put back as saved; the grids, untouched, still show the project.
      std::vector<std::string> failed;
      std::string error;
      s_.EndProjectFileHold(false);
      if (!snapshot_.Restore(&failed, &error)) Log("put back after a failed commit: " + error);
      s_.NoteUndone(mark_);
      taken = false;
    }
  } else {
    // The way back holds what the user typed: the grids are in the files first (the whole
    // project's in the held copy, which a put-back leaves in its working file).
    // A hold refused (the working file's place is not the program's) is the commit's refusal
    // too: the commit still puts the node grids in their files, and says why.
    const bool held = hold();
    taken = commit() && held && snapshot_.Take(HeldFolders(s_), &why);
    if (taken && !s_.KeepProjectFileWayBack()) {
      Log("way back: " + s_.LastError());
      why = "工程的数据不能写入工作文件";
      taken = false;
    }
  }
  if (!taken) s_.EndProjectFileHold(false);
  if (!taken && advice.empty() && snapshot_.Refused()) {
    // A place in the way back that is not the program's is named, with why and the way out.
    why = "工作文件夹中有不属于本程序的文件或文件夹";
    advice = snapshot_.Refused().Text("TENDERLOOM_HOME", "导入");
  }
  if (!taken && advice.empty() && snapshot_.RefusedErrno())
    advice =
        WriteRefusedWordsOf(UnpackWriteFailureAt(snapshot_.RefusedErrno(), s_.TempDir()), "导入")
            .advice;
  // The totals typed over in the project as the user has it (the commit made every table of
  // the roll-up): the calculation of a road that computes makes each its parts' sum, and they go
  // back after it.
  if (taken) {
    typedTotals_ = TypedFeeTotals(s_);
    for (TTypedFee& t : TypedSpecialtyTotals(s_)) typedTotals_.push_back(t);
  }
  if (!taken) {
    Log("way back not taken: " + why);
    s_.UserIO().Inform("导入前不能保存工程的当前状态：" + why + "，未导入。" + advice, "提示",
                       MsgKind::Warning);
    return false;
  }
  // The nodes the import makes (a rebuilt tree) are held with the whole project's file.
  s_.HoldNewNodeFiles();
  if (snapshot_.Copied() > 0)
    Log("way back: " + std::to_string(snapshot_.Linked()) + " files linked, " +
        std::to_string(snapshot_.Copied()) + " copied");
  begun_ = true;
  return true;
}

bool TImportRun::PutBack(std::string& text) {
  if (road_.putBack) road_.putBack();
  std::vector<std::string> failed;
  std::string error;
  bool restored = snapshot_.Restore(&failed, &error);
  // The held files go: the whole project's working file was not written since the way back was
  // taken, and is left as the way back holds it.
  if (!s_.EndProjectFileHold(false)) {
    if (restored) error = s_.LastError();
    failed.push_back(s_.TempDir() + "Temp.ids");
    restored = false;
  }
  if (road_.reload) road_.reload();
  if (!restored) {
    Log("put back: " + error);
    std::vector<std::string> what;
    for (const std::string& f : failed) what.push_back(Describe(s_, f, road_.partOf));
    s_.NotePutBackFailed(what);
    text = NotRestoredText(what);
    return false;
  }
  // Only a project that was as saved is recorded as saved again (NoteUndone checks that the
  // tree and the grids stand as they did); a change made before the command still asks.
  if (mark_.unchanged) s_.NoteUndone(mark_);
  return true;
}

std::string TImportRun::Before(const std::string& path) const {
  // The whole project as the user had it went into the held copy, kept as the way back.
  if (path == s_.TempDir() + "Temp.ids")
    if (std::string wayBack = s_.ProjectFileWayBack(); !wayBack.empty()) return wayBack;
  if (std::string kept = snapshot_.KeptCopyOf(path); !kept.empty()) return kept;
  // A file below the folders the import writes that the way back does not hold was not there;
  // one elsewhere (the saved project's whole-project file) the import left as it was.
  for (const std::string& folder : HeldFolders(s_))
    if (!folder.empty() && path.rfind(folder, 0) == 0) return {};
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) ? path : std::string();
}

void TImportRun::Refuse(const std::string& why) const {
  Refuse(road_.failedHeadline, why);
}

void TImportRun::RefuseNotTheFile(const std::string& why) const {
  Refuse(road_.notTheFileHeadline.value_or(road_.failedHeadline), why);
}

void TImportRun::Refuse(const std::string& headline, const std::string& why) const {
  std::string text = headline;
  if (!why.empty()) text += (text.empty() ? "" : "\n") + why;
  // A reason that already says the project is unchanged is not followed by the same words.
  if (text.find(kUnchanged) == std::string::npos)
    text += (text.empty() ? "" : "\n") + std::string(kUnchanged);
  s_.UserIO().Inform(text, "提示", MsgKind::Warning);
}

void TImportRun::Say(const TImportOutcome& o) {
  IUserIO& io = s_.UserIO();
  for (const std::string& m : o.said) io.Inform(m, "提示");
  if (!o.cutsMessage.empty()) io.Inform(o.cutsMessage, "提示", MsgKind::Warning);
  if (o.resultShown) {
    // The road said its result; what followed it (the amounts not computed) is said after it.
    if (!o.notes.empty())
      io.Inform(Joined(o.notes), "提示", o.noteWarns ? MsgKind::Warning : MsgKind::Info);
    return;
  }
  const bool cut = !o.cutsMessage.empty();
  std::string text;
  bool partial = true;
  if (!o.leftOut.empty()) {
    text = road_.leftOutHeading;
    for (const std::string& l : o.leftOut) text += "\n" + l;
    if (cut) text += std::string("\n") + kCutNote;
  } else if (!o.partly.empty()) {
    text = "文件已导入，但" + o.partly + (cut ? std::string("\n") + kCutNote : "");
  } else if (cut) {
    text = std::string("文件已导入，但") + kCutNote;
  } else {
    text = road_.succeeded;
    partial = false;
    // A success says how much came in, when the road counts it.
    if (!text.empty() && o.imported) text += "\n共导入" + RowCountsText(*o.imported) + "。";
  }
  for (const std::string& n : o.notes) text += (text.empty() ? "" : "\n") + n;
  if (!text.empty())
    io.Inform(text, "提示", partial || o.noteWarns ? MsgKind::Warning : MsgKind::Info);
}

bool TImportRun::ComputeAmounts(TImportOutcome& o) {
  int column = -1;
  const TreeListNode* row = SummaryTotalRow(s_, column);
  // What the calculation would write over: a typed 工程总价, and whether the price was the total.
  const std::string total = row ? row->Text(size_t(column)) : std::string();
  const std::optional<THeadlinePrice> price = HeadlinePriceOf(s_);
  const bool priceWasTotal = price && price->hasTotal && PriceAgreesWithTotal(s_, *price);
  // The grids are filled anew after the calculation: the road takes what the user sees of them
  // again first (endEdit), as before the import.
  auto notComputed = [this, &o](const std::string& why) {
    Log("calculation: " + why);
    o.notes.push_back("金额未能自动计算：" + why + "\n需【计算】并【修正】后更新。");
    o.noteWarns = true;
    NoteAmountsWait(s_, true);
    return false;
  };
  if (!o.notComputed.empty()) return notComputed(o.notComputed);
  if (road_.endEdit) road_.endEdit();
  const TRulesRunAside run = CalculateAndCorrect(s_);
  // Only a run that took its corrections changed the files: otherwise the grids still hold what
  // the import brought, which the files may lack.
  if (!run.ran) {
    if (road_.noReload) road_.noReload();
    return notComputed(run.failure);
  }
  // A calculation that corrected nothing left the files as the grids were written into them.
  if (run.findings.empty()) {
    if (road_.noReload) road_.noReload();
  } else if (road_.reload) {
    road_.reload();
  }
  NoteAmountsWait(s_, false);
  if (!totalWasSum_) {
    // A total that was typed stays (the reloaded grid holds the calculation's); where there was
    // none the calculation's stands.
    if (TreeListNode* now = total.empty() ? nullptr : SummaryTotalRow(s_, column))
      now->SetText(size_t(column), total);
    return false;
  }
  return priceWasTotal;
}

bool TImportRun::KeepTypedTotals(TImportOutcome& o) {
  std::vector<TTypedFee> typed;
  typed.swap(typedTotals_);
  bool kept = false;
  for (TTypedFee& t : typed) {
    // A node the import took out of the tree is no longer there to keep anything.
    TProjectNode* node = nullptr;
    for (TProjectNode* n : s_.Tree.PreOrder())
      if (n->id == t.id) node = n;
    if (!node) continue;
    t.node = node;
    const bool specialty = node->level == 2;
    std::string error;
    if (TypeNodeFee(s_, node, t.code, t.value, &error)) {
      kept = true;
      // A specialty's typed total is known only by its mark: it goes with the figure (a merge
      // brings the bidder's).
      if (specialty) NoteTypedSpecialtyTotal(s_, node, t.value);
      continue;
    }
    Log("typed total " + t.code + " not kept: " + error);
    if (specialty) {
      NoteTypedSpecialtyTotal(s_, node, std::nullopt);
      o.notes.push_back(TypedSpecialtyTotalNotKept(t));
      o.noteWarns = true;
    }
  }
  return kept;
}

bool TImportRun::Finish(TImportOutcome o) {
  if (!begun_) return false;
  begun_ = false;
  IUserIO& io = s_.UserIO();
  // An import that ran to its end and brought nothing is no success: it is put back with what
  // did not come in, before anyone is asked about the rows it would remove.
  if (o.status == TImportOutcome::Imported && o.imported && o.imported->Total() == 0) {
    o.status = TImportOutcome::Failed;
    o.why = NothingCameIn(road_.nothing, o);
  }
  // The typed tables written over, read from the way back and the files the import left.
  if (o.status == TImportOutcome::Imported && road_.namesOverwritten)
    o.overwritten = OverwrittenTables(s_, [this](const std::string& path) { return Before(path); });
  const std::string question = o.status == TImportOutcome::Imported ? ImportQuestion(o) : "";
  if (!question.empty() && !io.AskOkCancel(question, "提示")) o.status = TImportOutcome::Declined;
  if (o.status == TImportOutcome::Imported) {
    snapshot_.Drop();
    if (road_.kept) road_.kept(o);
    if (o.typedTotals) typedTotals_ = std::move(*o.typedTotals);
    if (o.totalWasSum) totalWasSum_ = *o.totalWasSum;
    // The calculation's corrections of the units, the roll-ups and the typed totals below work
    // on the fee tables in memory: each node file is written once, when they are done, and only
    // when its bytes changed.
    THeldFeeTables held(s_);
    const bool priceFollows = road_.computesAmounts && ComputeAmounts(o);
    held.Hold();
    // One roll-up for every road, after the road has shown the files it kept: the units now in
    // the tree make the summary, at once and in what the next save writes.
    if (s_.hooks.RecomputeAllFees) s_.hooks.RecomputeAllFees(totalWasSum_);
    // The typed totals the calculation replaced go back, and every table above them follows
    // (the 工程总价 as it now stands: the sum, or kept typed).
    if (road_.computesAmounts && KeepTypedTotals(o) && s_.hooks.RecomputeAllFees)
      s_.hooks.RecomputeAllFees(SummaryTotalIsTheSum(s_));
    // A table not written (a node file's place that turned out not to be the program's while
    // the command ran is refused) leaves its node file behind the figures: said as the
    // calculation not done, and the amounts wait for 计算 and 修正.
    bool written = true;
    if (std::string error; !held.Write(&error)) {
      Log("fee tables not written: " + error);
      written = false;
      o.notes.push_back("金额未能自动计算：" + error + "\n需【计算】并【修正】后更新。");
      o.noteWarns = true;
      NoteAmountsWait(s_, true);
    }
    // A headline price that was the 工程总价 takes the total the calculation made, as 修正
    // takes it; one that differed stays, for the checks before output to name.
    if (priceFollows && written)
      if (const std::optional<THeadlinePrice> p = HeadlinePriceOf(s_);
          p && !PriceAgreesWithTotal(s_, *p) && !TakeComputedTotal(s_, *p))
        o.notes.push_back("未能将工程总价填入工程信息，请手工填写。");
    // The whole project's working file, once, with all the command changed in it. One not put
    // in place (its place turned out not to be the program's, the disk refused it) leaves the
    // working files in no state of the project: said, and no save writes them over the
    // project file.
    if (!s_.EndProjectFileHold(true)) {
      Log("project file not written: " + s_.LastError());
      s_.NoteImportNotWritten();
      o.notes.push_back(s_.NotWrittenText("导入", "导入的数据未能全部写入工作文件") +
                        "\n当前工程的数据不完整，不能保存：请关闭工程（不保存）后重新打开。");
      o.noteWarns = true;
    }
    if (s_.hooks.ViewsChanged) s_.hooks.ViewsChanged();
    Say(o);
    return true;
  }
  std::string notRestored;
  const bool back = PutBack(notRestored);
  switch (o.status) {
    case TImportOutcome::Failed: {
      std::string text = o.notTheFile && road_.notTheFileHeadline ? *road_.notTheFileHeadline
                                                                  : road_.failedHeadline;
      const std::string why = WithoutUnchanged(o.why.empty() ? Joined(o.said) : o.why);
      if (!why.empty()) text += (text.empty() ? "" : "\n") + why;
      text += (text.empty() ? "" : "\n") + (back ? std::string(kUnchanged) : notRestored);
      io.Inform(text, "提示", back ? MsgKind::Warning : MsgKind::Error);
      break;
    }
    case TImportOutcome::Declined:
      if (back)
        io.Inform("已取消导入，工程没有改动。", "提示", MsgKind::Warning);
      else
        io.Inform("已取消导入。\n" + notRestored, "提示", MsgKind::Error);
      break;
    default:
      if (!back) io.Inform(notRestored, "提示", MsgKind::Error);
      break;
  }
  return false;
}

}  // namespace tl
