#pragma once
// Level importers: merge one level of outside data (a specialty project, a unit project, the
// whole project) into its section file, table by table, as the level's column configuration
// (CostHub/ColumnConfig.xml, MonomialColumnConfig.xml, ProjectColumnConfig.xml in the program
// folder) enables tables and columns.
//
// How to use it: create the importer (reads the configuration once), SetFileName, set Source,
// OnProgress, OnTotal and Name, call Execute once.
//
// Guarantees:
//  - All or nothing: the tables are merged in memory and rewritten into a temporary copy of the
//    section file, which replaces the file (rename) only when every enabled table, every
//    rewrite and the header succeeded. A failing table, rewrite or header leaves the file
//    byte-identical and makes Execute return false; a crash leaves the old file.
//  - A failing table writes one line to the log: Name + ":导入" + section word + "出现异常！" +
//    the message. A file that cannot be read is logged the same way (section word "文件").
//  - A configuration that is missing, cannot be read (damaged file, a child of another class) or
//    holds fewer tables than the level needs refuses the import: Execute returns false before it
//    touches anything, and LastError() names the file. Importing with no configuration would
//    merge nothing and still look like a success.
//  - Create throws when a table of the configuration has fewer columns than its assign needs.
//  - Exceptions of the source that escape its getters are caught per table like any failure,
//    except the two the user has to act on (ExceptionGUIDRepeat, FeeCalErrorException): they are
//    logged like any failure and then passed on to the caller, the file left as it was.
//  - A specialty import (TImportSingle) for a kind outside 1..7 is refused before the file is
//    read: LastError() is UnknownSpecialtyKindText(kind). No configuration has columns for it.
//  - What a source does not carry is left alone: a table whose section the source has no place
//    for (ISourceSections) is neither cleared nor written, and a column a table's rows do not
//    carry (ISourceColumns) keeps the record's value.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tenderloom/base/mem_table.h"
#include "tenderloom/base/reflection.h"
#include "tenderloom/import/merge_rules.h"
#include "tenderloom/import/row_counts.h"
#include "tenderloom/projectfiles/text_cuts.h"
#include "tenderloom/import/source_intf.h"

namespace tl {

class TfoFileBase;

// A bill item of the file (kind 8 or 9) that the bid side's merge found no bill item for: its
// price did not come in.
struct TUnmatchedBillItem {
  std::string Level;  // the level as the user knows it (the specialty project's name)
  std::string Code, Name;
  double SumPrice = 0;  // 合价 as the file gives it; 0 when it gives none (or -1, "no value")
  double UnitPrice = 0;  // 综合单价 likewise: priced but not yet calculated has no 合价
};
// "010301001001 砖基础（合价15,204.00）": the item for the user (the 合价 only when not 0).
std::string UnmatchedBillText(const TUnmatchedBillItem& item);
// The file's bill items the project has no bill item for, for the user: the heading
// "以下N条清单在本工程中找不到，其报价（合价共…）未导入：" (the sum only when not 0), then one line
// per item, "“<level>”：" + UnmatchedBillText. None when `items` is empty.
std::vector<std::string> UnmatchedBillLines(const std::vector<TUnmatchedBillItem>& items);
// The earlier bid's priced items a supplement deleted (merged into it), for the user: the heading
// "以下N条清单已按补充文件删除，其报价（合价共…）不再计入：" (the sum only when not 0), then one
// line per item, "“<level>”：010101004001 挖基坑土方（合价20,000.00）", an item priced by its
// 综合单价 alone "…（综合单价40.00）". None when `items` is empty.
std::vector<std::string> RemovedBillLines(const std::vector<TUnmatchedBillItem>& items);
// The project's priced bill items an import deletes (RemovedBills, those with a 综合单价 or 合价),
// for the user before the import is kept: "以下N条清单将被删除，其报价（合价共…）随之删除：" (the
// sum only when not 0), then one line per item as RemovedBillLines gives it, at most `most` of
// them and then "……等N条". None when no item is priced.
std::vector<std::string> DeletedPricedBillLines(const std::vector<TUnmatchedBillItem>& items,
                                                size_t most = 10);
// The project's bill items no row of the file went into (UnpricedBills), for the user: those
// without figures under "以下N条清单为新增清单，尚无报价：", one line per item ("“<level>”：<code>
// <name>"); those the project shows figures for (a supplement's own price) under
// "以下N条清单为新增清单，尚未报价（所示价格为补充文件所带）：", each with its figures
// ("…（综合单价380.00）", "…（综合单价380.00，合价144,400.00）"). None when empty.
std::vector<std::string> UnpricedBillLines(const std::vector<TUnmatchedBillItem>& items);

// What every level importer needs from its caller.
struct TImportEnv {
  std::string ProgramFolder;      // holds CostHub/
  TImportSettings Settings;
  MemTable DetailTemplate;        // the detail dataset of the open project window (fields only)
  std::function<void(const std::string&)> Log;  // the run log; unset: lines are dropped
  const ClassRegistry* Classes = nullptr;  // with the column-configuration classes; null: own
  // Where texts cut to fit their record field are noted (by level and table, row, column's
  // caption); null: not noted. The caller tells the user (text_cuts.h).
  std::shared_ptr<TTextCuts> Cuts;
  // Rows a merge left out, one line each ("<level> <table>：<row's name>", a bill item by
  // UnmatchedBillText); null: not noted.
  std::shared_ptr<std::vector<std::string>> Dropped;
  // The bill items the bid side's merges found no bill item for, added once a level's file is
  // written; set, they are noted here and not in Dropped. Null: not noted.
  std::shared_ptr<std::vector<TUnmatchedBillItem>> UnmatchedBills;
  // The bill items of the project (kinds 8 and 9 of the bill and technical-measure tables) that
  // no row of the file went into, added once a level's file is written, with the figures the
  // project itself holds for them (no price of the file's). On the bid side, the items still to
  // be priced.
  // Null: not noted.
  std::shared_ptr<std::vector<TUnmatchedBillItem>> UnpricedBills;
  // Existing records the merges delete (taken by a delete pass, claimed by no row of the file),
  // added up over every table and level, the bill's apart from the other tables', and noted by
  // level and table (TRowCounts::tables, the level by its Caption); null: not counted. The
  // caller asks before it keeps them.
  std::shared_ptr<TRowCounts> Removed;
  // Rows of the source that wrote a value into a record (updated or added), added up the same
  // way once a level's file is written; null: not counted. An import that brought nothing is no
  // success.
  std::shared_ptr<TRowCounts> Imported;
  // Of those, the bill items (kinds 8 and 9 of the bill and technical-measure tables) that went
  // into a bill item the project already had: on the bid side, the prices that matched.
  std::shared_ptr<int64_t> MatchedBillItems;
  // The bill items (kinds 8 and 9 of the bill and technical-measure tables) that wrote into a
  // record, matched or new; null: not counted. Less MatchedBillItems: the items that came in new.
  std::shared_ptr<int64_t> BillItems;
  // The project's bill items (kinds 8 and 9 of the bill and technical-measure tables) the merges
  // deleted (no row of the file claimed them), with the figures they held, added once a level's
  // file is written; null: not noted. Their prices go with them, which the question says.
  std::shared_ptr<std::vector<TUnmatchedBillItem>> RemovedBills;
};

// The specialty kinds (SpecialtyType) the program knows: 1 建筑 to 7 人防.
inline bool IsKnownSpecialtyKind(int kind) {
  return kind >= 1 && kind <= 7;
}
// "专业类型0不是本程序的专业，未导入。": why a specialty of another kind is not imported.
std::string UnknownSpecialtyKindText(int kind);

enum class ColumnConfigLevel;

// Why the level's column configuration under `programFolder` can't drive an import (missing,
// unreadable, fewer tables than the level needs), in words that name the file; empty when it
// can. `classes` must know the column-configuration classes; null: the importer's own.
std::string ColumnConfigProblem(const std::string& programFolder, ColumnConfigLevel level,
                                const ClassRegistry* classes = nullptr);
// The same for the three levels a whole-project import writes; the first problem found.
std::string ColumnConfigsProblem(const std::string& programFolder,
                                 const ClassRegistry* classes = nullptr);

class TImportLevel {
 public:
  virtual ~TImportLevel();
  TImportLevel(const TImportLevel&) = delete;
  TImportLevel& operator=(const TImportLevel&) = delete;

  void SetFileName(const std::string& FileName) { FileName_ = FileName; }
  const std::string& GetFileName() const { return FileName_; }
  bool Execute();

  std::string Name;
  std::string Caption;  // the level as the user knows it, naming cut texts; empty: Name
  TProgressCallback OnProgress;
  TTotalCallback OnTotal;
  uint32_t Sections = 0;  // bit per enabled configuration table
  // Whether the bill items written get their sequence numbers from their position (a source
  // whose rows carry their own numbers turns it off: see MakeCostHubSingle).
  bool RenumberBillItems = true;
  // The last failure's log line (empty after success).
  const std::string& LastError() const { return lastError_; }
  // The Extend value of configuration table `pos` (0 when it has none).
  int32_t ExtendOf(int pos) const;
  // The configured assign of table `pos`, null when the table is not enabled.
  IAssign* AssignOf(int pos) const;

 protected:
  enum class Level { Single, Monomial, Project };
  TImportLevel(Level level, int unitKind, TImportEnv env);

  struct Step;  // one table's section routine
  virtual std::vector<Step> Steps(TfoFileBase& file) = 0;
  virtual uint32_t Prepare() = 0;
  // Whether the source's format has a place for the table of section bit `bit`
  // (ISourceSections); a table it has no place for is left alone.
  virtual bool CarriesSection(int bit) = 0;

  Level level_;
  int unitKind_;
  TImportEnv env_;
  std::string FileName_;
  std::string lastError_;
  std::vector<std::unique_ptr<IAssign>> assigns_;
  std::vector<int32_t> extends_;
  std::string configError_;  // set when the configuration refuses the import

 private:
  void Fail(const std::string& word, const std::string& message);
  // The level as the rows removed from it are named: "专业工程“<Caption>”", "单位工程“…”",
  // "整体工程".
  std::string RemovedPart() const;
};

// The columns of `assign` the rows of `reader` carry (ISourceColumns); empty: every column.
std::vector<bool> CarriedColumns(const IPtr<ISourceReader>& reader, const IAssign& assign);

class TImportSingle : public TImportLevel {
 public:
  TImportSingle(int UnitKind, TImportEnv env);
  IPtr<IDataSingle> Source;

 protected:
  std::vector<Step> Steps(TfoFileBase& file) override;
  uint32_t Prepare() override;
  bool CarriesSection(int bit) override;
};

class TImportMonomial : public TImportLevel {
 public:
  explicit TImportMonomial(TImportEnv env);
  IPtr<IDataMonomial> Source;

 protected:
  std::vector<Step> Steps(TfoFileBase& file) override;
  uint32_t Prepare() override;
  bool CarriesSection(int bit) override;
};

class TImportProject : public TImportLevel {
 public:
  explicit TImportProject(TImportEnv env);
  IPtr<IDataProject> Source;

 protected:
  std::vector<Step> Steps(TfoFileBase& file) override;
  uint32_t Prepare() override;
  bool CarriesSection(int bit) override;
};

}  // namespace tl
