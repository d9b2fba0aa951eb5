#include "tenderloom/project/replaced_rows.h"

#include <map>
#include <vector>

#include "tenderloom/base/tree_list.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/projectfiles/fo_files.h"

namespace tl {

namespace {

// One table a user fills, as the removal question names it, and the grid that shows it.
template <class File>
struct TCountedTable {
  const char* word;
  const TfoTableList& (*list)(const File&);
  const char* grid;  // null: a new node starts it empty
};

const TCountedTable<TfoSingleFile> kSpecialtyTables[] = {
    {"清单", [](const TfoSingleFile& f) -> const TfoTableList& { return f.Section; }, nullptr},
    {"技术措施", [](const TfoSingleFile& f) -> const TfoTableList& { return f.UnitMeasureTec; },
     "TreeList_Unit_Measure_Tec"},
    {"组织措施", [](const TfoSingleFile& f) -> const TfoTableList& { return f.UnitMeasureOrg; },
     "TreeList_Unit_Measure_Org"},
    {"其他项目", [](const TfoSingleFile& f) -> const TfoTableList& { return f.UnitOther; },
     "TreeList_Unit_Other"},
    {"零星项目", [](const TfoSingleFile& f) -> const TfoTableList& { return f.UnitOdd; },
     "TreeList_Unit_Odd"},
    {"暂列金额", [](const TfoSingleFile& f) -> const TfoTableList& { return f.SLimited; },
     "TreeList_SLimited"},
    {"材料暂估", [](const TfoSingleFile& f) -> const TfoTableList& { return f.SCLLimited; },
     "TreeList_SCLLimited"},
    {"专业工程暂估", [](const TfoSingleFile& f) -> const TfoTableList& { return f.SUnitLimited; },
     "TreeList_SUnitLimited"},
    {"计日工", [](const TfoSingleFile& f) -> const TfoTableList& { return f.SRGLimited; },
     "TreeList_SRGLimited"},
    {"总承包服务费", [](const TfoSingleFile& f) -> const TfoTableList& { return f.SServerFee; },
     "TreeList_SServerFee"},
};
const TCountedTable<TfoMonFile> kUnitTables[] = {
    {"其他项目", [](const TfoMonFile& f) -> const TfoTableList& { return f.MOther; },
     "TreeList_MOther"},
    {"暂列金额", [](const TfoMonFile& f) -> const TfoTableList& { return f.MLimited; },
     "TreeList_MLimited"},
    {"材料暂估", [](const TfoMonFile& f) -> const TfoTableList& { return f.MCLLimited; },
     "TreeList_MCLLimited"},
    {"专业工程暂估", [](const TfoMonFile& f) -> const TfoTableList& { return f.MUnitLimited; },
     "TreeList_MUnitLimited"},
    {"计日工", [](const TfoMonFile& f) -> const TfoTableList& { return f.MRGLimited; },
     "TreeList_MRGLimited"},
    {"总承包服务费", [](const TfoMonFile& f) -> const TfoTableList& { return f.MServerFee; },
     "TreeList_MServerFee"},
};

// The rows of the template a new node fills `grid` from (0 without one). Each template file is
// read once however many specialties of its kind the unit holds (`read`, by file).
size_t TemplateRowCount(const TProjectSession& s, const std::vector<TTemplateUse>& uses,
                        const char* grid, std::map<std::string, size_t>& read) {
  if (!grid) return 0;
  for (const TTemplateUse& use : uses) {
    if (std::string(grid) != use.grid) continue;
    if (auto known = read.find(use.file); known != read.end()) return known->second;
    TreeList rows;
    s.LoadTemplateRows(use, rows);
    return read[use.file] = rows.Count();
  }
  return 0;
}

// Adds the rows of `file`'s tables beyond their templates to `byWord` (in `order`).
template <class File, size_t N>
void CountFile(const TProjectSession& s, const std::string& path, const TCountedTable<File> (&t)[N],
               const std::vector<TTemplateUse>& uses, std::map<std::string, size_t>& read,
               std::map<std::string, int64_t>& byWord, std::vector<std::string>& order) {
  if (path.empty()) return;
  File f;
  f.SetFileName(path);
  if (!f.ReadHeader() || !f.LoadTables()) return;
  for (const TCountedTable<File>& table : t) {
    const size_t held = size_t(table.list(f).Count());
    const size_t start = TemplateRowCount(s, uses, table.grid, read);
    if (held <= start) continue;
    if (!byWord.count(table.word)) order.push_back(table.word);
    byWord[table.word] += int64_t(held - start);
  }
}

}  // namespace

TReplacedRows RowsOfUnit(const TProjectSession& s, const TProjectNode& unit) {
  std::map<std::string, size_t> read;
  std::map<std::string, int64_t> byWord;
  std::vector<std::string> order;
  for (const auto& child : unit.children) {
    if (!child->specialty) continue;
    CountFile(s, s.GetNodeFileName(child.get()), kSpecialtyTables,
              SpecialtyTemplates(child->specialty->SpecialtyType), read, byWord, order);
  }
  CountFile(s, s.GetMonomialFileName(&unit), kUnitTables, UnitTemplates(), read, byWord, order);
  TReplacedRows out;
  std::string tables;
  for (const std::string& word : order) {
    const int64_t n = byWord[word];
    (word == "清单" ? out.counts.bill : out.counts.other) += n;
    tables += (tables.empty() ? "" : "、") + word + std::to_string(n) + "行";
  }
  if (!tables.empty()) out.part = "单位工程“" + unit.text + "”：" + tables;
  return out;
}

}  // namespace tl
