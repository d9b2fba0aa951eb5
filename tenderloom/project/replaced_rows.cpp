#include "tenderloom/project/replaced_rows.h"

#include <map>
#include <memory>
#include <vector>

#include "tenderloom/base/tree_list.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/projectfiles/grid_binding.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/records.h"
#include "tenderloom/shell/utils.h"

namespace tl {

namespace {

// A row of a table as its node file stores it, its identity left out: what a new node's row
// and the row a user left in the table are compared by. The grid's cells go through the
// section's own conversion, so a number typed as "8.5" and stored as 8.50 are one value.
std::string StoredRow(const TLHFBFXFile& sec, const TreeListNode& row) {
  FBFXRecord r;
  std::string longText;
  sec.NodeToRecord(row, r, longText);
  r.UniqueCode = TGUID{};
  return std::to_string(row.Level()) + ":" + EncodeRecord(r) + longText;
}
std::string StoredRow(const TLHOrganiseMeasure& sec, const TreeListNode& row) {
  OrganiseMeasureRecord r;
  sec.NodeToRecord(row, r);
  r.UniqueCode = TGUID{};
  return std::to_string(row.Level()) + ":" + EncodeRecord(r);
}
std::string StoredRow(const TLHOOUnit& sec, const TreeListNode& row) {
  OOUnitRecord r;
  sec.NodeToRecord(row, r);
  r.UniqueCode = TGUID{};
  return std::to_string(row.Level()) + ":" + EncodeRecord(r);
}

template <class Sec>
std::vector<std::string> StoredRows(const Sec& sec, const TreeList& rows) {
  std::vector<std::string> out;
  for (const TreeListNode* row : rows.PreOrder()) out.push_back(StoredRow(sec, *row));
  return out;
}

// What a table of the node file holds against what a new node starts it with.
struct TTableState {
  size_t held = 0, start = 0;
  bool same = true;  // row for row what a new node stores
};

// The rows a new node fills `grid` from (none without a template), each template file read
// once however many specialties of its kind the unit holds (`read`, by file).
const TreeList* TemplateRows(const TProjectSession& s, const std::vector<TTemplateUse>& uses,
                             const char* grid,
                             std::map<std::string, std::unique_ptr<TreeList>>& read) {
  if (!grid) return nullptr;
  for (const TTemplateUse& use : uses) {
    if (std::string(grid) != use.grid) continue;
    auto& rows = read[use.file];
    if (!rows) {
      rows = std::make_unique<TreeList>(grid);
      if (!s.LoadTemplateRows(use, *rows)) rows->Clear();
    }
    return rows.get();
  }
  return nullptr;
}

// One table a user fills, as the removal question names it: its section of the node file and
// the grid that shows it (null: a new node starts it empty).
template <class File>
struct TCountedTable {
  const char* word;
  TLHFile& (*section)(File&);
  const char* grid;
};

// clang-format off
#define TL_TABLE(File, word, member, grid) \
  {word, [](File& f) -> TLHFile& { return f.member; }, grid}
const TCountedTable<TLHSingleFile> kSpecialtyTables[] = {
    TL_TABLE(TLHSingleFile, "清单", Section, nullptr),
    TL_TABLE(TLHSingleFile, "技术措施", UnitMeasureTec, "TreeList_Unit_Measure_Tec"),
    TL_TABLE(TLHSingleFile, "组织措施", UnitMeasureOrg, "TreeList_Unit_Measure_Org"),
    TL_TABLE(TLHSingleFile, "其他项目", UnitOther, "TreeList_Unit_Other"),
    TL_TABLE(TLHSingleFile, "零星项目", UnitOdd, "TreeList_Unit_Odd"),
    TL_TABLE(TLHSingleFile, "暂列金额", SLimited, "TreeList_SLimited"),
    TL_TABLE(TLHSingleFile, "材料暂估", SCLLimited, "TreeList_SCLLimited"),
    TL_TABLE(TLHSingleFile, "专业工程暂估", SUnitLimited, "TreeList_SUnitLimited"),
    TL_TABLE(TLHSingleFile, "计日工", SRGLimited, "TreeList_SRGLimited"),
    TL_TABLE(TLHSingleFile, "总承包服务费", SServerFee, "TreeList_SServerFee"),
};
const TCountedTable<TLHMonomialFile> kUnitTables[] = {
    TL_TABLE(TLHMonomialFile, "其他项目", MOther, "TreeList_MOther"),
    TL_TABLE(TLHMonomialFile, "暂列金额", MLimited, "TreeList_MLimited"),
    TL_TABLE(TLHMonomialFile, "材料暂估", MCLLimited, "TreeList_MCLLimited"),
    TL_TABLE(TLHMonomialFile, "专业工程暂估", MUnitLimited, "TreeList_MUnitLimited"),
    TL_TABLE(TLHMonomialFile, "计日工", MRGLimited, "TreeList_MRGLimited"),
    TL_TABLE(TLHMonomialFile, "总承包服务费", MServerFee, "TreeList_MServerFee"),
};
#undef TL_TABLE
// clang-format on

// The table `sec` of the node file (read into a grid of `shown`'s columns) against `start`.
TTableState Compare(TLHFile& sec, const TreeList& shown, const TreeList* start, bool& readable) {
  std::unique_ptr<TreeList> held = CopyTreeListColumns(shown, 3);
  held->name = shown.name;
  TTableState t;
  if (!sec.LoadToTreeList(*held)) {
    readable = false;
    return t;
  }
  t.held = held->Count();
  t.start = start ? start->Count() : 0;
  auto rows = [&sec](const TreeList& grid) {
    if (auto* f = dynamic_cast<TLHFBFXFile*>(&sec)) return StoredRows(*f, grid);
    if (auto* f = dynamic_cast<TLHOrganiseMeasure*>(&sec)) return StoredRows(*f, grid);
    if (auto* f = dynamic_cast<TLHOOUnit*>(&sec)) return StoredRows(*f, grid);
    return std::vector<std::string>();
  };
  t.same = t.held == t.start && (!start || rows(*held) == rows(*start));
  return t;
}

// What the unit's part of the question lists, table by table in page order: the rows added
// beyond the template (counted), the tables otherwise changed, the files that cannot be read.
struct TUnitTables {
  std::vector<std::string> order;
  std::map<std::string, int64_t> added;
  std::map<std::string, bool> changed;
  std::vector<std::string> unreadable;

  void Note(const std::string& word, const TTableState& t) {
    if (t.same) return;
    if (!added.count(word) && !changed.count(word)) order.push_back(word);
    if (t.held > t.start)
      added[word] += int64_t(t.held - t.start);
    else
      changed[word] = true;
  }
};

// Compares the tables of the node file `path` with what a new node of their kind starts with.
// `what` names the file when it cannot be read.
template <class File, size_t N>
void CompareFile(const TProjectSession& s, const std::string& path, File& file,
                 const TCountedTable<File> (&tables)[N], const std::vector<TTemplateUse>& uses,
                 std::map<std::string, std::unique_ptr<TreeList>>& read, const std::string& what,
                 TUnitTables& out) {
  file.SetFileName(path);
  bool readable = !path.empty() && file.ReadDirectory();
  for (const TCountedTable<File>& table : tables) {
    if (!readable) break;
    const char* gridName = table.grid ? table.grid : "TreeList_Section";
    const TreeList* shown = s.Grid(gridName);
    if (!shown) continue;
    const TTableState t =
        Compare(table.section(file), *shown, TemplateRows(s, uses, table.grid, read), readable);
    if (readable) out.Note(table.word, t);
  }
  if (!readable) out.unreadable.push_back(what);
}

}  // namespace

TReplacedRows RowsOfUnit(const TProjectSession& s, const TProjectNode& unit) {
  std::map<std::string, std::unique_ptr<TreeList>> read;
  TUnitTables tables;
  for (const auto& child : unit.children) {
    if (!child->specialty) continue;
    TLHSingleFile file;
    file.AssignColumns(s.Slots().SingleFileColumns());
    CompareFile(s, s.GetNodeFileName(child.get()), file, kSpecialtyTables,
                SpecialtyTemplates(child->specialty->SpecialtyType), read,
                "专业工程“" + child->text + "”的文件无法读取", tables);
  }
  TLHMonomialFile file;
  file.AssignColumns(s.Slots().MonomialFileColumns());
  CompareFile(s, s.GetMonomialFileName(&unit), file, kUnitTables, UnitTemplates(), read,
              "单位工程的文件无法读取", tables);
  TReplacedRows out;
  std::string listed;
  auto add = [&listed](const std::string& item) { listed += (listed.empty() ? "" : "、") + item; };
  for (const std::string& word : tables.order) {
    if (auto n = tables.added.find(word); n != tables.added.end()) {
      (word == "清单" ? out.counts.bill : out.counts.other) += n->second;
      add(word + std::to_string(n->second) + "行");
    } else {
      add(word + "（已修改）");
    }
  }
  for (const std::string& what : tables.unreadable) add(what);
  if (!listed.empty()) out.part = "单位工程“" + unit.text + "”：" + listed;
  return out;
}

}  // namespace tl
