#include "tenderloom/project/replaced_rows.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/text_util.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/import/level_names.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/projectfiles/grid_binding.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/records.h"
#include "tenderloom/shell/utils.h"

namespace tl {

namespace {

// A row as the comparison sees it (see the header comment): the values a user fills in, as the
// section's own conversion stores them, so a number typed as "8.5" and stored as 8.50 are one
// value; its level first. nullopt for a row the comparison leaves out.
std::string WithLevel(const TreeListNode& row, const std::string& values) {
  return std::to_string(row.Level()) + ":" + values;
}
std::optional<std::string> TypedRow(const TLHFBFXFile& sec, const TreeListNode& row) {
  FBFXRecord r;
  std::string longText;
  sec.NodeToRecord(row, r, longText);
  r.UniqueCode = TGUID{};
  return WithLevel(row, EncodeRecord(r) + longText);
}
std::optional<std::string> TypedRow(const TLHFetchFee& sec, const TreeListNode& row) {
  FetchFeeRecord r;
  sec.NodeToRecord(row, r);
  // A row the program keeps for a unit or specialty of the tree, its amounts rolled up.
  if (!TrimControlsAndSpaces(r.GUID).empty()) return std::nullopt;
  FetchFeeRecord typed;
  typed.Code = r.Code;
  typed.Name = r.Name;
  typed.Expression = r.Expression;
  typed.CalExpresstion = r.CalExpresstion;
  typed.Fee = r.Fee;
  typed.Sbz = r.Sbz;
  typed.MarkCode = r.MarkCode;
  return WithLevel(row, EncodeRecord(typed));
}
std::optional<std::string> TypedRow(const TLHOrganiseMeasure& sec, const TreeListNode& row) {
  OrganiseMeasureRecord r;
  sec.NodeToRecord(row, r);
  OrganiseMeasureRecord typed;
  typed.Code = r.Code;
  typed.Name = r.Name;
  typed.Expression = r.Expression;
  typed.Fee = r.Fee;
  typed._Unit = r._Unit;
  typed.Amount = r.Amount;
  typed.Sbz = r.Sbz;
  typed.MarkCode = r.MarkCode;
  typed.CalExpresstion = r.CalExpresstion;
  typed.Review = r.Review;
  return WithLevel(row, EncodeRecord(typed));
}
std::optional<std::string> TypedRow(const TLHOOUnit& sec, const TreeListNode& row) {
  OOUnitRecord r;
  sec.NodeToRecord(row, r);
  r.UniqueCode = TGUID{};
  r.FlagLock = kEmptyByte;
  return WithLevel(row, EncodeRecord(r));
}

template <class Sec>
std::vector<std::string> TypedRowsOf(const Sec& sec, const TreeList& rows) {
  std::vector<std::string> out;
  for (const TreeListNode* row : rows.PreOrder())
    if (std::optional<std::string> r = TypedRow(sec, *row)) out.push_back(std::move(*r));
  return out;
}

// The rows of `rows` (a grid of the table `sec` stores) as the comparison sees them.
std::vector<std::string> TypedRows(const TLHFile& sec, const TreeList& rows) {
  if (auto* f = dynamic_cast<const TLHFBFXFile*>(&sec)) return TypedRowsOf(*f, rows);
  if (auto* f = dynamic_cast<const TLHFetchFee*>(&sec)) return TypedRowsOf(*f, rows);
  if (auto* f = dynamic_cast<const TLHOrganiseMeasure*>(&sec)) return TypedRowsOf(*f, rows);
  if (auto* f = dynamic_cast<const TLHOOUnit*>(&sec)) return TypedRowsOf(*f, rows);
  return {};
}

// One table a user types into, as the questions name it, by the grid that shows it. `items`:
// the bill and the technical measures, which only the rebuild compares (an import matches their
// items one by one and counts the rows it removes).
struct TTypedTable {
  const char* word;
  const char* grid;
  bool items = false;
};

// Each level's tables in page order.
const TTypedTable kSpecialtyTables[] = {
    {"最低费率", "TreeList_XStdFee"},
    {"取费", "TreeList_QF"},
    {"清单", "TreeList_Section", true},
    {"技术措施", "TreeList_Unit_Measure_Tec", true},
    {"组织措施", "TreeList_Unit_Measure_Org"},
    {"其他项目", "TreeList_Unit_Other"},
    {"零星项目", "TreeList_Unit_Odd"},
    {"暂列金额", "TreeList_SLimited"},
    {"材料暂估", "TreeList_SCLLimited"},
    {"专业工程暂估", "TreeList_SUnitLimited"},
    {"计日工", "TreeList_SRGLimited"},
    {"总承包服务费", "TreeList_SServerFee"},
    {"税金", "TreeList_Tax"},
};
const TTypedTable kUnitTables[] = {
    {"最低费率", "TreeList_MStdFee"},    {"取费", "TreeList_MFee"},
    {"其他项目", "TreeList_MOther"},     {"暂列金额", "TreeList_MLimited"},
    {"材料暂估", "TreeList_MCLLimited"}, {"专业工程暂估", "TreeList_MUnitLimited"},
    {"计日工", "TreeList_MRGLimited"},   {"总承包服务费", "TreeList_MServerFee"},
};
const TTypedTable kProjectTables[] = {
    {"最低费率", "TreeList_ZTStdFee"}, {"安全施工", "Grid_Security"},
    {"文明施工", "Grid_Civilization"}, {"环境保护", "Grid_Environment"},
    {"临时设施", "Grid_Temporary"},    {"整体组织措施", "TreeList_All_Measure_Org"},
    {"其他项目", "TreeList_AllOther"}, {"零星项目", "TreeList_AllOdd"},
};

// A level of the tree with its tables and what its new parts start them with.
struct TLevelTables {
  std::span<const TTypedTable> tables;
  std::vector<TTemplateUse> uses;
};
TLevelTables TablesOf(const TProjectNode& node) {
  if (node.level == 2)
    return {kSpecialtyTables, node.specialty ? SpecialtyTemplates(node.specialty->SpecialtyType)
                                             : std::vector<TTemplateUse>()};
  if (node.level == 1) return {kUnitTables, UnitTemplates()};
  return {kProjectTables, ProjectTemplates()};
}

// The rows a new part fills `grid` from (none without a template), each template file read
// once however many parts of its kind there are (`read`, by file).
class TTemplates {
 public:
  explicit TTemplates(const TProjectSession& s) : s_(s) {}
  const TreeList* Rows(const std::vector<TTemplateUse>& uses, const char* grid) {
    for (const TTemplateUse& use : uses) {
      if (std::string(grid) != use.grid) continue;
      auto& rows = read_[use.file];
      if (!rows) {
        rows = std::make_unique<TreeList>(grid);
        if (!s_.LoadTemplateRows(use, *rows)) rows->Clear();
      }
      return rows.get();
    }
    return nullptr;
  }
  // The template's rows as the comparison sees them (through `sec`'s conversion).
  std::vector<std::string> Typed(const std::vector<TTemplateUse>& uses, const TTypedTable& t,
                                 const TLHFile& sec) {
    const TreeList* rows = Rows(uses, t.grid);
    return rows ? TypedRows(sec, *rows) : std::vector<std::string>();
  }

 private:
  const TProjectSession& s_;
  std::map<std::string, std::unique_ptr<TreeList>> read_;
};

const ContainerSection* SectionOfGrid(const LHContainerBase& file, const char* grid) {
  for (const ContainerSection& cs : file.Sections())
    if (std::string(cs.grid) == grid) return &cs;
  return nullptr;
}

// A node file opened for reading its tables as the comparison sees them.
class TPartFile {
 public:
  TPartFile(const TProjectSession& s, int level, const std::string& path) : s_(s) {
    if (level == 2) {
      file_ = std::make_unique<TLHSingleFile>();
      file_->AssignColumns(s.Slots().SingleFileColumns());
    } else if (level == 1) {
      file_ = std::make_unique<TLHMonomialFile>();
      file_->AssignColumns(s.Slots().MonomialFileColumns());
    } else {
      file_ = std::make_unique<TLHProjectFile>();
      file_->AssignColumns(s.Slots().ProjectFileColumns());
    }
    file_->SetFileName(path);
    readable_ = !path.empty() && file_->ReadDirectory();
  }
  bool Readable() const { return readable_; }
  // The table of `grid`: its section (null when the file has none) and its rows; nullopt when
  // the section cannot be read.
  const TLHFile* Section(const char* grid) const {
    const ContainerSection* cs = SectionOfGrid(*file_, grid);
    return cs ? cs->section : nullptr;
  }
  std::optional<std::vector<std::string>> Rows(const char* grid) const {
    const ContainerSection* cs = SectionOfGrid(*file_, grid);
    const TreeList* shown = s_.Grid(grid);
    if (!cs || !shown) return std::vector<std::string>();
    std::unique_ptr<TreeList> held = CopyTreeListColumns(*shown, 3);
    held->name = shown->name;
    if (!cs->section->LoadToTreeList(*held)) return std::nullopt;
    return TypedRows(*cs->section, *held);
  }

 private:
  const TProjectSession& s_;
  std::unique_ptr<LHContainerBase> file_;
  bool readable_ = false;
};

// Whether `after` is `before` with rows taken out and nothing else changed: the import only
// removed rows, which its own count names.
bool OnlyRowsRemoved(const std::vector<std::string>& before,
                     const std::vector<std::string>& after) {
  if (after.size() >= before.size()) return false;
  size_t i = 0;
  for (const std::string& row : before)
    if (i < after.size() && row == after[i]) ++i;
  return i == after.size();
}

// What the unit's part of the rebuild's question lists, table by table in page order: the rows
// added beyond the template (counted), the tables otherwise changed, the files that cannot be
// read.
struct TUnitTables {
  std::vector<std::string> order;
  std::map<std::string, int64_t> added;
  std::map<std::string, bool> changed;
  std::vector<std::string> unreadable;

  void Note(const std::string& word, const std::vector<std::string>& held,
            const std::vector<std::string>& start) {
    if (held == start) return;
    if (!added.count(word) && !changed.count(word)) order.push_back(word);
    if (held.size() > start.size())
      added[word] += int64_t(held.size() - start.size());
    else
      changed[word] = true;
  }
};

// Compares the tables of the node file of `node` with what a new node of its kind starts with.
// `what` names the file when it cannot be read.
void CompareWithTemplates(const TProjectSession& s, const TProjectNode& node,
                          const std::string& path, TTemplates& templates, const std::string& what,
                          TUnitTables& out) {
  const TPartFile file(s, node.level, path);
  const TLevelTables level = TablesOf(node);
  bool readable = file.Readable();
  for (const TTypedTable& table : level.tables) {
    if (!readable) break;
    const TLHFile* sec = file.Section(table.grid);
    if (!sec) continue;
    const std::optional<std::vector<std::string>> held = file.Rows(table.grid);
    if (!held) {
      readable = false;
      break;
    }
    out.Note(table.word, *held, templates.Typed(level.uses, table, *sec));
  }
  if (!readable) out.unreadable.push_back(what);
}

std::string PartName(const TProjectNode& node) {
  if (node.level == 2) return "专业工程“" + SpecialtyCaption(node) + "”";
  if (node.level == 1) return "单位工程“" + node.text + "”";
  return "整体工程";
}

}  // namespace

TReplacedRows RowsOfUnit(const TProjectSession& s, const TProjectNode& unit) {
  TTemplates templates(s);
  TUnitTables tables;
  for (const auto& child : unit.children) {
    if (!child->specialty) continue;
    CompareWithTemplates(s, *child, s.GetNodeFileName(child.get()), templates,
                         "专业工程“" + child->text + "”的文件无法读取", tables);
  }
  CompareWithTemplates(s, unit, s.GetMonomialFileName(&unit), templates, "单位工程的文件无法读取",
                       tables);
  TReplacedRows out;
  out.unit = unit.text;
  std::string listed;
  auto add = [&listed](const std::string& item) { listed += (listed.empty() ? "" : "、") + item; };
  // The counts typed on the unit's and its specialties' own pages (a new one counts once) go
  // with them too: the summary multiplies their prices by them.
  if (unit.unit && unit.unit->SameCount != 1)
    add("相同栋数" + std::to_string(unit.unit->SameCount));
  for (const auto& child : unit.children)
    if (child->specialty && child->specialty->SameCount != 1)
      add("专业工程“" + child->text + "”的相同工程数" +
          std::to_string(child->specialty->SameCount));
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

std::vector<TOverwrittenTable> OverwrittenTables(const TProjectSession& s,
                                                 const TFileBefore& before) {
  std::vector<TOverwrittenTable> out;
  TTemplates templates(s);
  const std::string saved = s.ProjectName.empty() ? "" : s.WorkDir() + s.ProjectName;
  for (const TProjectNode* node : s.Tree.PreOrder()) {
    // The file the part has now, and where it stood before: its working copy, else the saved
    // project's own.
    std::string now, id;
    if (node->level == 0) {
      now = s.ProjectWorkingFile();
      std::error_code ec;
      if (!std::filesystem::exists(now, ec)) now = saved.empty() ? "" : saved + ".ids";
    } else {
      id = node->level == 1 ? (node->unit ? node->unit->UnitId : "")
                            : (node->specialty ? node->specialty->FileId : "");
      if (id.empty()) continue;
      now = node->level == 1 ? s.GetMonomialFileName(node) : s.GetNodeFileName(node);
    }
    std::string was = before(node->level == 0 ? s.TempDir() + "Temp.ids" : s.TempDir() + id);
    if (was.empty() && !saved.empty())
      was = before(node->level == 0 ? saved + ".ids" : saved + "/" + id);
    if (now.empty() || was.empty()) continue;
    // A file the import did not replace is the one kept (nothing writes a working file in
    // place, work_files_snapshot.h): its tables are as they were, and need not be read twice.
    std::error_code ec;
    if (std::filesystem::equivalent(was, now, ec)) continue;
    const TPartFile a(s, node->level, was), b(s, node->level, now);
    if (!a.Readable() || !b.Readable()) continue;
    const TLevelTables level = TablesOf(*node);
    for (const TTypedTable& table : level.tables) {
      if (table.items) continue;
      const TLHFile* sec = a.Section(table.grid);
      if (!sec) continue;
      const auto held = a.Rows(table.grid), left = b.Rows(table.grid);
      // What the file brings back as it was, and what was not typed, goes without a word; rows
      // the import only removed are named by its count.
      if (!held || !left || *held == *left || OnlyRowsRemoved(*held, *left)) continue;
      if (*held == templates.Typed(level.uses, table, *sec)) continue;
      out.push_back({PartName(*node), table.word});
    }
  }
  return out;
}

std::string OverwrittenGridLine(const TProjectSession& s, const TreeList& before,
                                const TreeList& after) {
  // The part whose grid it is: the focused specialty, the focused unit (or the focused
  // specialty's), or the whole project.
  const TProjectNode* node = s.Tree.focused;
  const TTypedTable* table = nullptr;
  for (int level : {2, 1, 0}) {
    const TProjectNode* part = node;
    while (part && part->level > level) part = part->parent;
    if (!part || part->level != level) continue;
    for (const TTypedTable& t : TablesOf(*part).tables)
      if (!t.items && SameText(t.grid, after.name)) table = &t;
    if (table) {
      node = part;
      break;
    }
  }
  const TLHFile* sec = table ? s.Slots().SectionOfGrid(after.name) : nullptr;
  if (!sec) return {};
  const std::vector<std::string> held = TypedRows(*sec, before), left = TypedRows(*sec, after);
  if (held == left || OnlyRowsRemoved(held, left)) return {};
  TTemplates templates(s);
  if (held == templates.Typed(TablesOf(*node).uses, *table, *sec)) return {};
  return PartName(*node) + "：" + table->word + "（已修改）";
}

}  // namespace tl
