#pragma once
// What a user typed into the tables of a project, against what an import does to them: asked in
// the import's question before the import is kept, so that no typed work goes without a word.
//
// The values a user fills in of a row are compared, as the row's node file stores them: names,
// codes, units, quantities, rates (费率), bases (计算基数), marks and remarks, and the row's place
// in the table (its level and its order: a moved row is a change). Not compared: the row's
// identity, its lock flag, the rows the program keeps for the parts of the tree (a fee table's
// rows with a GUID), and the figures the program works out from the rest (the amounts of the fee
// tables and of the organisation measures, made again by the roll-up and by 计算). The bill and
// the technical measures are compared whole, and other items and provisional sums with their
// amounts (a 暂列金额 is typed as an amount).
//
// Typed means unlike what a new part of its kind starts with (its templates): a rate typed and
// typed back, or a table never touched, is no work of the user's. A table that an earlier import
// or the tender filled counts as typed too: once saved, who wrote a value cannot be told, and a
// question too many loses nothing.
//
// Two roads ask with it:
//  - the rebuild of the tree from a bid file (every unit and specialty goes): RowsOfUnit names
//    every table of a unit that holds more than, or other than, its templates, and a count of
//    the unit or of its specialties typed other than 1; the question names every unit it
//    removes (TImportOutcome::removedUnits);
//  - an import that writes over the parts that are there (导入标准接口数据 with or without the
//    interchange library, the bid file into the tree as it is, 导入造价枢纽 into a specialty or the
//    whole project, 导入Excel into a grid): OverwrittenTables / OverwrittenGridLine name each
//    table that held typed values and holds other values after the import. A table whose values
//    the file brings back as they were is not named, nor one the import only fills from its
//    template's, nor one it only takes rows out of (its count of the rows it removes names
//    those). The bill and the technical measures are left to the import's own count of the
//    rows it removes: their items are matched one by one, and an item the file brings takes the
//    file's values, which is what the import is for.
// Counted from the working files after the grids were committed into them, so values typed and
// not saved count too.
#include <functional>
#include <string>
#include <vector>

#include "tenderloom/import/row_counts.h"
#include "tenderloom/projectfiles/project_tree.h"

namespace tl {

class TProjectSession;
class TreeList;

struct TReplacedRows {
  std::string unit;   // the unit's name, as the tree shows it
  TRowCounts counts;  // the rows added beyond the templates
  // "单位工程“宿舍楼”：相同栋数2、取费（已修改）、清单11行、组织措施（已修改）": a count of
  // the unit or of a specialty other than the one a new node starts with ("相同栋数2",
  // "专业工程“装饰”的相同工程数3"), then the tables in page order: the rows a table holds beyond
  // its template counted, a table otherwise unlike it (a value typed into a template row, a
  // template row deleted or moved) marked, a node file that cannot be read named; "" when the
  // unit holds nothing but what new nodes start with.
  std::string part;
};

// What `unit` and its specialties hold against what a new unit and new specialties of their
// kinds start with (a count of 1, their templates), the counts first, then table by table: the
// fee tables (最低费率, 取费, 税金), the bill, the measures, other items and provisional sums, row
// for row (see the header comment). The resource summaries are not compared: they follow the
// bill.
TReplacedRows RowsOfUnit(const TProjectSession& s, const TProjectTree::Node& unit);

// A table of a part an import wrote over while it held typed values: part "专业工程“教学楼/建筑”",
// "单位工程“教学楼”" or "整体工程" (a specialty named as SpecialtyCaption names it), table as the
// user reads it ("组织措施", "取费", "税金"…).
struct TOverwrittenTable {
  std::string part;
  std::string table;
  bool operator==(const TOverwrittenTable& o) const { return part == o.part && table == o.table; }
};

// Where the file at `path` (a working copy, or the saved project's own) was kept as it stood
// before the import: a path to read it from, "" when there was none.
using TFileBefore = std::function<std::string(const std::string& path)>;

// Every part of the tree whose file was there before the import (`before`) and is there now,
// table by table in tree and page order: the tables that held typed values and now hold others.
// A file or table that cannot be read is passed over (the import itself would have failed on
// it).
std::vector<TOverwrittenTable> OverwrittenTables(const TProjectSession& s,
                                                 const TFileBefore& before);

// The grid `after` of the focused part (by its name) against `before`, its rows before an import
// into it: "专业工程“建筑”：组织措施（已修改）" when it held typed values and now holds others; ""
// otherwise, and for a grid no question names this way (the bill, the technical measures, the
// resources, the information).
std::string OverwrittenGridLine(const TProjectSession& s, const TreeList& before,
                                const TreeList& after);

}  // namespace tl
