#pragma once
// One way in and one way back for every command that brings rows from a file into the open
// project (导入标准接口数据 with or without the interchange library, the cost product's bid file
// and budget documents, the packed project merged into a supplement, 导入Excel). A command's
// handler says only what it imports; the run does the rest, the same for every road:
//
//   Begin   after the user has chosen the file (and after the checks that need no way back):
//           ends the cell editor, notes whether the project is as saved, takes the way back on
//           disk (TWorkFilesSnapshot) and commits the grids into the working files. When the
//           project is as saved the way back is taken before the commit, so that putting it back
//           leaves the files byte for byte as saved; otherwise the commit comes first and the
//           way back holds what the user typed. From before the commit to the command's end the
//           whole project's working file is held (TProjectSession::HoldProjectFile): the commit,
//           the import, the calculation and the roll-up write it in a copy of the command's own,
//           with the node files a rebuilt tree makes, and each goes into the working folder
//           once when the import is kept (a project left as saved gets no working copy of its
//           whole project); put back, the copy goes, the working file holding the grids as the
//           commit wrote them. A way back that cannot be taken, or grids that
//           cannot be written into their files, stop the command before anything is imported
//           ("导入前不能保存工程的当前状态：…，未导入。", with the disk's reason and advice where
//           the system refused a write: "…工程的数据不能写入工作文件（磁盘空间不足），未导入。
//           请腾出磁盘空间后再导入。"; the grids keep what was typed).
//   the road imports and describes what came of it (TImportOutcome);
//   Finish  judges: a failure, a 取消 and an import that brought nothing (no row came in, when
//           the road counts them) are put back, an import that deleted rows the project held,
//           or wrote over a table a user had typed into (replaced_rows.h), asks first; it keeps
//           or puts back and says the result in the road's words, a success with the rows that
//           came in ("文件导入成功！\n共导入N行。").
//
// Putting back restores the working files, lets the road put back what it changed besides them
// (the tree a bid file rebuilt), reloads the grids from the files, and — only when the project
// was as saved before the command — records it as saved again (NoteUndone). What the user had
// typed is then in the grids, in the working files, in the next save and in the close question.
// A put-back that fails is recorded in the session (NotePutBackFailed): the files are named,
// saving refuses, and the close question offers to close without saving.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tenderloom/import/row_counts.h"
#include "tenderloom/project/fee_cache.h"
#include "tenderloom/project/replaced_rows.h"
#include "tenderloom/project/saved_state.h"
#include "tenderloom/project/work_files_snapshot.h"
#include "tenderloom/projectfiles/project_tree.h"

namespace tl {

class TProjectSession;

// What a road's import came to.
struct TImportOutcome {
  enum Status {
    Imported,  // ran to its end: kept (after the removal question when it removed rows)
    Failed,    // stopped by an error (`why`): put back
    Declined,  // the user said 取消 (to a question the road asked itself, or during the import)
    Nothing,   // no import took place and nothing needs saying (a dialog closed): put back
  } status = Failed;
  // Failed: why, under the road's headline ("" : what the importer said); a last line
  // "工程没有改动。" is left to the run, which says it only when the project was put back.
  std::string why;
  // Failed: `why` is the computer's (a full disk, a work folder that cannot be written), not the
  // file's: said under the road's `notTheFileHeadline`.
  bool notTheFile = false;
  // Rows the project held that the import deleted: claimed by no row of the file, or in a unit
  // or specialty the import replaced (those also named in `removedParts`).
  TRowCounts removed;
  // The units and specialties the import replaced with what they held, one each:
  // "单位工程“教学楼”：清单11行、技术措施1行". Said in the removal question.
  std::vector<std::string> removedParts;
  // The units a rebuild of the tree takes out, whatever they held, by name in tree order: when
  // the question is asked it names each of them ("删除现有的单位工程“教学楼”、“宿舍楼”，…").
  std::vector<std::string> removedUnits;
  // The tables of the parts that are there which held values a user typed and hold others
  // after the import (filled by the run on a road that `namesOverwritten`). Asked before the
  // import is kept, also when no row is removed.
  std::vector<TOverwrittenTable> overwritten;
  // The file's specialties that went into a specialty project of another kind, one each:
  // "文件的专业为装饰，将导入到“建筑”". Asked before the import is kept.
  std::vector<std::string> otherKinds;
  // What else the import changes of the user's work that its rows do not show, one line each
  // ("工程名称由“城东小学教学楼”改为“城东小学”。", the priced bill items it deletes): said in the
  // question before the rows, after `otherKinds`, and asked about alone when nothing else is.
  std::vector<std::string> changes;
  // Rows that came in; none when the road does not count them. None at all is no success: the
  // import is put back and the user told "文件中没有可导入的数据" with what did not come in.
  std::optional<TRowCounts> imported;
  int64_t notImported = 0;           // rows of the file left out, when `imported` is counted
  std::vector<std::string> said;     // what the importer said on the way, in order
  std::vector<std::string> leftOut;  // what did not come in, one line each
  std::string partly;  // a partial result in one sentence ("有2个单位工程未能导入，…。")
  std::string cutsMessage;         // the texts cut to fit their fields, shown before the result
  std::vector<std::string> notes;  // lines said after the result
  bool noteWarns = false;          // a note says what is still to be done: the result warns
  // Set where the import brought the summary's 工程总价 from a file of its own (a merge brings the
  // bidder's summary): whether it held the sum of its parts there. The 工程总价 then follows the
  // units by that, not by the project before the import: the sum follows them, a price the
  // bidder typed stays.
  std::optional<bool> totalWasSum;
  bool resultShown = false;  // the road has shown its result itself
  // Set by the road's `kept` when what it brought could not go into the working files (a bill
  // whose divisions skip a level): on a road that `computesAmounts` no calculation runs, and the
  // result says the amounts follow after 【计算】 with this reason.
  std::string notComputed;
  // Set where the import brought the priced work of a project of its own (a merge brings the
  // bidder's): the totals typed over there, as the road read them from that project, in place
  // of those the project held before the import. Like those they go back after the calculation,
  // and the tables above them follow.
  std::optional<std::vector<TTypedFee>> typedTotals;
};

// A road: its words and what it needs done around the import.
struct TImportRoad {
  std::string name;                               // the command, for the log
  std::string failedHeadline = "文件导入失败！";  // "" : the reason stands alone
  // Over a failure that is not the file's, where the road's own headline blames the file;
  // unset: failedHeadline.
  std::optional<std::string> notTheFileHeadline;
  std::string succeeded = "文件导入成功！";       // "" : a plain success says nothing
  std::string leftOutHeading = "文件已导入，但以下数据未能导入：";  // over TImportOutcome::leftOut
  // Why an import that brought no row failed, under the headline (followed by what did not come
  // in, when known).
  std::string nothing = "文件中没有可导入的数据";
  std::function<void()> endEdit;  // ends the window's cell editor, keeping what was typed
  std::function<void()> reload;   // the grids again from the working files
  // After endEdit, where the grids are not filled again (a calculation that did not run or
  // corrected nothing): what endEdit took for the reload is let go, the grids staying as they
  // are.
  std::function<void()> noReload;
  std::function<void()> putBack;  // what the road changed besides the files, put back first
  // After an import is kept, before its result is said (grids, windows; may add notes). The
  // run then recomputes every total (TSessionHooks::RecomputeAllFees): the summary follows the
  // units the import brought, replaced or left.
  std::function<void(TImportOutcome&)> kept;

  // The part of the project a working file (by name) belonged to when it is no longer in the
  // tree ("单位工程“一号楼”": a node the road made and took away again); "" when unknown.
  std::function<std::string(const std::string& fileName)> partOf;
  // The road writes over the parts that are there: before the import is kept the run compares
  // their files with the way back and names each table that held typed values and holds others
  // now (OverwrittenTables). Off where the road asks about its grid itself (导入Excel) or runs
  // before anything could be typed (the merge into a supplement as it is opened).
  bool namesOverwritten = false;
  // The road brings amounts that were not computed over what it brought (another program's
  // bill without its fee tables, a bid's prices merged into a supplement's items): once the
  // import is kept the calculation runs over the working files with its corrections taken, as
  // 计算 and 修正 would, before the result is said, so the rows' 合价, the fee tables, the
  // summary and the units show the figures of what is now in the project. A total that was
  // typed over as the roll-up keeps it stays as it was: a 工程总价 that was not the sum of its
  // parts, a unit's 单位工程造价 (its page's 投标总价, the summary's 单栋报价) or the summary's
  // 单位工程费用合计 that was not its table's child rows' sum before the import, and a
  // specialty's 专业工程造价 typed by hand (its mark, TypedSpecialtyTotals), in a part the
  // import left in the tree; the tables above follow it. Only 修正, which the user
  // chooses, puts the computed ones in their place. A headline price (投标总价 / 招标控制价)
  // that was the 工程总价 follows it. A calculation that cannot run is said with the result
  // ("金额未能自动计算：<why>\n需【计算】并【修正】后更新。", a warning; also after a result the
  // road showed itself), and the project window then says the amounts wait (amounts_wait.h);
  // one that ran clears that word, every amount of the project being computed.
  bool computesAmounts = false;
};

class TImportRun {
 public:
  TImportRun(TProjectSession& s, TImportRoad road);
  // A run begun and never finished (an exception passing through) is put back.
  ~TImportRun();
  TImportRun(const TImportRun&) = delete;
  TImportRun& operator=(const TImportRun&) = delete;

  // See the header comment. False when the way back cannot be taken: the user has been told
  // why, and the road must not import.
  bool Begin();
  // Judges the outcome, asks, keeps or puts back, and says the result. True when the import is
  // kept.
  bool Finish(TImportOutcome outcome);
  // A refusal before Begin (a file that cannot be read, or that brings nothing for this
  // project): the road's headline, why, and that the project did not change (unless `why` says
  // so already).
  void Refuse(const std::string& why) const;
  // A refusal whose reason is the computer's, not the file's: under the road's
  // `notTheFileHeadline`.
  void RefuseNotTheFile(const std::string& why) const;

  // The folders an import writes: the working copies, and the saved project's folder that a
  // node without a working copy falls back to.
  static std::vector<std::string> HeldFolders(const TProjectSession& s);

 private:
  // Puts the project back (see the header comment); false with `text` naming what could not be
  // put back.
  bool PutBack(std::string& text);
  void Refuse(const std::string& headline, const std::string& why) const;
  void Log(const std::string& line) const;
  void Say(const TImportOutcome& o);
  // Where a file the import may have written stood before it (TFileBefore).
  std::string Before(const std::string& path) const;
  // The calculation after a kept import of a road that `computesAmounts`; a failure is noted in
  // `o`. True when the headline price is to follow the 工程总价 once the totals are made.
  bool ComputeAmounts(TImportOutcome& o);
  // The totals typed over that the calculation made their parts' sum, put back (after the
  // roll-up has made every table of the calculation's figures); the roll-up then runs again
  // from them. False when there were none. A specialty's typed total that cannot go back (its
  // fee table has no 专业工程造价 any more) is named in `o`'s notes.
  bool KeepTypedTotals(TImportOutcome& o);

  TProjectSession& s_;
  TImportRoad road_;
  TWorkFilesSnapshot snapshot_;
  TSavedMark mark_;
  // The summary's 工程总价 held the sum before the import (TImportOutcome::totalWasSum, when set,
  // takes its place).
  bool totalWasSum_ = false;
  // The totals typed over (a unit's 单位工程造价, the summary's 单位工程费用合计) as they stood
  // before the import (TypedFeeTotals, read once the grids were committed).
  std::vector<TTypedFee> typedTotals_;
  bool begun_ = false;
};

// The removal question of a road that counts rows of one grid (导入Excel):
// "导入将删除现有的N行，是否继续？", or, when it counts what comes in,
// "将导入M行（K行不导入），并删除现有的N行，是否继续？" (the part in brackets only when rows
// are left out). A grid that held typed values the import writes over (`overwritten`, as
// OverwrittenGridLine says it) is named after the rows: "将导入M行，并改写现有的数据（专业工程
// “建筑”：组织措施（已修改）），是否继续？", "…并删除现有的N行，改写现有的数据（…），是否继续？".
// Asked with 确定/取消 under "提示".
std::string RemovalQuestion(int64_t removed, std::optional<int64_t> imported = std::nullopt,
                            int64_t notImported = 0, const std::string& overwritten = "");
// Rows in the user's words: "清单5行，其他表65行"; "清单5行" when no other table's row is
// counted, "其他表65行" when no bill row is.
std::string RowCountsText(const TRowCounts& c);
// What an import of project data asks before it is kept, in the user's words; "" when it asks
// nothing. Rows it removes:
// "将导入清单5行，其他表65行，并删除现有的清单4行（专业工程“教学楼/建筑”：清单4行），是否继续？"
// (the part in brackets names the replaced units, TImportOutcome::removedParts, then the tables
// of each unit or specialty the import engine removed rows from, TRowCounts::tables:
// "（专业工程“教学楼/建筑”：清单2行、技术措施1行）"; without a count of what comes in:
// "导入将删除现有的清单4行，是否继续？"). A specialty of another kind
// (TImportOutcome::otherKinds) comes first, on a line of its own:
// "文件的专业为装饰，将导入到“建筑”。\n将导入…", or alone:
// "文件的专业为装饰，将导入到“建筑”，是否继续？". What else changes (TImportOutcome::changes)
// follows it, one line each, before the rows: "工程名称由“甲”改为“乙”。\n将导入…", or alone:
// "工程名称由“甲”改为“乙”。\n是否继续？". Tables written over that a user had typed into
// (TImportOutcome::overwritten) join the bracket, on their part's line after its removed rows:
// "将导入清单4行，并删除现有的清单1行，改写现有的数据（专业工程“教学楼/建筑”：清单1行、组织措施（已
// 修改）），是否继续？", or with no row removed "将导入清单5行，并改写现有的数据（专业工程“建筑”：
// 组织措施（已修改）），是否继续？". A rebuild names every unit it takes out
// (TImportOutcome::removedUnits) before what they held:
//   "将导入清单1行，并删除现有的单位工程“教学楼”、“宿舍楼”，清单16行（单位工程“教学楼”：清单11行；
//    单位工程“宿舍楼”：相同栋数2、清单5行），是否继续？";
// with the project's own tables written over:
//   "…并删除现有的单位工程“综合楼”，删除或改写现有的数据（单位工程“综合楼”：取费（已修改）；
//    整体工程：…），是否继续？".
std::string ImportQuestion(const TImportOutcome& o);

// "文件的专业为装饰，将导入到“建筑”": the file's specialty of kind `fileKind` going into the
// specialty project `node` of another kind, the node named as SpecialtyCaption names it; "" when
// the kinds agree or either is unknown. Every road that pairs a file's specialties with the
// project's says it through TImportOutcome::otherKinds.
std::string OtherSpecialtyKindLine(int fileKind, const TProjectTree::Node& node);

// What a failed put-back tells the user, naming each part whose working file may be wrong.
std::string NotRestoredText(const std::vector<std::string>& what);

}  // namespace tl
