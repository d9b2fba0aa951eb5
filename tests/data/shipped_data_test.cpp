// The shipped program folder: a new project, a unit and a specialty of every discipline are
// filled from the shipped templates into grids laid out from the shipped GridColumns.ini; every
// binding name binds, every field a save writes has its column, and saved grids load back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tenderloom/base/app_folder.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/projectfiles/grid_binding.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/section_columns.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/project/grid_template.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tools.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// The trailing slash lets callers append file names directly.
std::string ShippedDir() {
  return std::string(TL_BINARY_DIR) + "/data/";
}

// A program folder seeded from the shipped data, removed at the end.
class ProgramFolder {
 public:
  // The folder is seeded from the shipped data when it is built. A failed seed is only recorded as
  // a test failure, so later reads from the folder also fail visibly.
  ProgramFolder() : path_(test::MakeFreshTempFolder("tl_data_")) {
    std::string err;
    seeded_ = SeedProgramFolder(ShippedDir(), path_, &err);
    EXPECT_TRUE(seeded_) << err;
  }
  ~ProgramFolder() { test::RemoveTempFolder(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool seeded_ = false;
};

// The grids that carry a section, by container (0 whole project, 1 unit, 2 specialty): the
// window's own list, which the shipped layout must cover exactly.
const std::map<std::string, int>& SectionGrids() {
  // Built once on first use from ProjectGrids(), mapping each grid name to its level. If a name
  // appears twice, its last level wins.
  static const std::map<std::string, int> grids = [] {
    std::map<std::string, int> m;
    for (const TGridInfo& g : ProjectGrids()) m[g.name] = g.level;
    return m;
  }();
  return grids;
}

// The binding names each grid family accepts, as the column dialog offers them.
std::vector<std::string> FamilyKeys(const std::string& grid) {
  // Each entry pairs a family of grids with the binding names they all accept. A grid in no family
  // gets an empty list, which the binding test stops on.
  static const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> families =
      {
          {{"TreeList_ProjectInfo"}, {"唯一编码", "名称", "内容", "变量", "FlagLock", "必填项"}},
          {{"TreeList_WorkPrjInfo"}, {"唯一编码",     "序号",     "内容",
                                      "费率",         "单栋报价", "相同栋数",
                                      "合计报价",     "人工费",   "机械费",
                                      "安装人工费",   "GUID",     "计算公式",
                                      "内部计算公式", "变量",     "计算结果",
                                      "备注",         "FlagLock", "安装文明施工费",
                                      "规费",         "暂估价",   "工程质量检验试验费"}},
          {{"TreeList_AllMeasure_Tec", "TreeList_Section", "TreeList_Unit_Measure_Tec"},
           {"唯一编码",       "序号",          "类型",       "项目编码", "编码",       "项目名称",
            "单位",           "数量",          "单价",       "金额",     "人工费",     "材料费",
            "机械费",         "管理费",        "风险费",     "利润",     "单价人工费", "单价材料费",
            "单价机械费",     "单价管理费",    "单价风险费", "单价利润", "FlagLock",   "人材机",
            "备注",           "安装费",        "单价安装费", "规格型号", "特殊项目",   "暂估价",
            "暂估合价",       "特项",          "控制单价",   "控制合价", "暂估材料费", "重点评审",
            "投标单价上限价", "投标单价下限价"}},
          {{"Grid_Security", "Grid_Civilization", "Grid_Environment", "Grid_Temporary"},
           {"唯一编码", "序号", "措施项目名称", "单位", "数量", "单价", "合价", "备注", "FlagLock",
            "变量"}},
          {{"TreeList_All_Measure_Org"},
           {"唯一编码", "序号", "名称", "费率", "计算公式", "内部计算公式", "变量列", "金额",
            "FlagLock"}},
          {{"TreeList_AllOther", "TreeList_Unit_Other", "TreeList_MOther", "TreeList_MLimited",
            "TreeList_MCLLimited", "TreeList_MRGLimited", "TreeList_MUnitLimited",
            "TreeList_MServerFee", "TreeList_AllOdd", "TreeList_Unit_Odd", "TreeList_SLimited",
            "TreeList_SCLLimited", "TreeList_SUnitLimited", "TreeList_SRGLimited",
            "TreeList_SServerFee"},
           {"唯一编码", "序号", "名称", "计量单位", "数量", "综合单价", "合价", "备注", "变量",
            "FlagLock", "工作内容"}},
          {{"TreeList_AllRCJ", "TreeList_AllJX", "TreeList_Unit_WorkerPrice", "TreeList_Unit_J",
            "TreeList_AllMaterial", "TreeList_AllJG", "TreeList_Unit_C", "TreeList_Unit_JG",
            "TreeList_Machine"},
           {"唯一编码", "序号", "编码", "名称", "规格", "备选规格", "单位", "数量", "单价", "合价",
            "备注", "材料类型", "FlagLock", "标记类型", "暂估单价", "是否评审"}},
          {{"TreeList_QF", "TreeList_XStdFee", "TreeList_ZTStdFee", "TreeList_MStdFee",
            "TreeList_MFee", "TreeList_Tax"},
           {"唯一编码", "编号", "内容", "计算公式", "费率", "报价合计", "说明", "变量",
            "内部计算公式", "备注", "FlagLock", "安装文明施工费", "规费", "暂估价", "单价", "GUID",
            "相同工程数", "检验试验费"}},
          {{"TreeList_Unit_Measure_Org"},
           {"唯一编码", "序号", "项目名称", "单位", "数量", "人工费", "材料费", "机械使用费",
            "管理费", "利润", "风险费用", "金额", "FlagLock", "费率", "计算公式", "内部计算公式",
            "变量", "控制价金额", "是否评审"}},
          {{"TreeList_XFeeCal"},
           {"唯一编码", "序号", "特项名称", "费用名称", "计算基础", "招标费率", "费率", "金额",
            "备注", "FlagLock"}},
      };
  for (const auto& [grids, keys] : families)
    if (std::find(grids.begin(), grids.end(), grid) != grids.end()) return keys;
  return {};
}

// Every column slot of a slot section as a flat list (the GUID slot first).
template <class Columns>
bool AppendSlots(const TLHFile* f, std::vector<int32_t>& out) {
  // The cast picks out the section's column type. The struct is then copied as a flat array of
  // int32 slots, and the static_assert guarantees it divides into them exactly. Returning false
  // lets Slots try the next type.
  const auto* cols = dynamic_cast<const Columns*>(f);
  if (!cols) return false;
  static_assert(sizeof(Columns) % sizeof(int32_t) == 0);
  std::vector<int32_t> v(sizeof(Columns) / sizeof(int32_t));
  std::memcpy(v.data(), cols, sizeof(Columns));
  out.insert(out.end(), v.begin(), v.end());
  return true;
}
std::vector<int32_t> Slots(const TLHFile* f) {
  // The slot list starts with UniqueCodeColumn, then holds the slots of the first column type that
  // matches; the || chain stops at that match. If no type matches, the test fails and the list
  // keeps only the first slot.
  std::vector<int32_t> v{f->UniqueCodeColumn};
  bool known = AppendSlots<FBFXColumns>(f, v) || AppendSlots<FetchFeeColumns>(f, v) ||
               AppendSlots<OOUnitColumns>(f, v) || AppendSlots<OrganiseMeasureColumns>(f, v) ||
               AppendSlots<RCJColumns>(f, v) || AppendSlots<FeeCalColumns>(f, v);
  EXPECT_TRUE(known);
  return v;
}
// Collects the positions of bound slots, not their values. Two binders therefore compare equal
// when they bind the same fields, even if they gave those fields different column indexes.
std::set<size_t> BoundSlots(const TLHFile* f) {
  std::set<size_t> s;
  std::vector<int32_t> v = Slots(f);
  for (size_t i = 0; i < v.size(); ++i)
    if (IsColumnBound(v[i])) s.insert(i);
  return s;
}

// A grid with the columns of its layout section, added in the reverse of their laid-out order
// so the binder has to put every column in place.
std::unique_ptr<TreeList> DesignedGrid(const IniFile& ini, const std::string& grid) {
  // Only keys ending in "_Order" that are longer than the suffix become columns; the prefix is the
  // column name and the integer is its order, with -1 when unreadable. Sorting through reverse
  // iterators gives descending order, so A_Order=0 and B_Order=1 add B before A.
  std::vector<std::pair<int64_t, std::string>> cols;
  const std::string suffix = "_Order";
  for (const std::string& key : ini.ReadSection(grid))
    if (key.size() > suffix.size() &&
        key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0)
      cols.emplace_back(ini.ReadInteger(grid, key, -1), key.substr(0, key.size() - suffix.size()));
  std::sort(cols.rbegin(), cols.rend());
  auto t = std::make_unique<TreeList>(grid);
  for (const auto& c : cols) t->AddColumn(TreeListColumn::Named(c.second));
  return t;
}

class ShippedData : public ::testing::Test {
 protected:
  void SetUp() override {
    // The generated GridColumns.ini must already exist in the shipped folder. Tender side is set
    // on both the context and the binder, because the tests that change side always change the two
    // together.
    ASSERT_TRUE(fs::exists(ShippedDir() + "GridColumns.ini")) << "build tl_data_gen first";
    ctx_ = std::make_unique<AppContext>(folder_.path(), folder_.path() + "cache/");
    ctx_->setInfo.TenderSide = true;
    rw_ = std::make_unique<TTreeListRW>(*ctx_, &slots_);
    rw_->SetTenderSide(true);
    layout_ = std::make_unique<IniFile>(folder_.path() + "GridColumns.ini");
  }

  // A grid laid out by the binder from the seeded program folder.
  std::unique_ptr<TreeList> LaidOut(const std::string& grid, bool tenderSide = true) {
    // The binder reorders the designed columns and applies the seeded layout. A failure is
    // recorded against the grid name, but the grid is still returned.
    auto t = DesignedGrid(*layout_, grid);
    EXPECT_TRUE(rw_->LoadGridColumns(*t, false, tenderSide, 0)) << grid;
    return t;
  }

  ProgramFolder folder_;
  std::unique_ptr<AppContext> ctx_;
  GridColumnSlots slots_;
  std::unique_ptr<TTreeListRW> rw_;
  std::unique_ptr<IniFile> layout_;
};

TEST_F(ShippedData, LayoutCoversExactlyTheSectionGrids) {
  std::set<std::string> sections;
  for (const std::string& s : layout_->ReadSections()) sections.insert(s);
  std::set<std::string> expected;
  for (const auto& [g, level] : SectionGrids()) expected.insert(g);
  // The layout must hold exactly the 42 section grids of the window's list, no more and no fewer.
  EXPECT_EQ(expected.size(), 42u);
  EXPECT_EQ(sections, expected);
  for (const std::string& g : expected) EXPECT_TRUE(GridColumnSlots::IsSectionGrid(g)) << g;
  // Every discipline's layout number falls back to the one shipped file.
  for (int n = 0; n <= 7; ++n)
    EXPECT_EQ(rw_->ColumnsFilePath(n), folder_.path() + "GridColumns.ini");
}

TEST_F(ShippedData, EveryBindingNameBindsAndEverySavedFieldHasItsColumn) {
  for (const auto& [grid, level] : SectionGrids()) {
    SCOPED_TRACE(grid);
    // Slots reachable from the grid's family of binding names.
    GridColumnSlots reach;
    std::vector<std::string> keys = FamilyKeys(grid);
    ASSERT_FALSE(keys.empty());
    // (The dialog offers the technical measures the two bid-limit names their table lacks.)
    for (size_t i = 0; i < keys.size(); ++i) reach.BindGridColumn(grid, keys[i], int32_t(i));

    GridColumnSlots bound;
    TTreeListRW rw(*ctx_, &bound);
    auto t = DesignedGrid(*layout_, grid);
    ASSERT_TRUE(rw.LoadGridColumns(*t, false, true, 0));
    std::set<std::string> seen;
    for (size_t c = 0; c < t->ColumnCount(); ++c) {
      const TreeListColumn& col = t->Column(c);
      // The binder must have put each column at the position its _Order value names.
      EXPECT_EQ(layout_->ReadInteger(grid, col.name + "_Order", -1), int64_t(c)) << col.name;
      EXPECT_FALSE(col.caption.empty()) << col.name;
      if (col.saveKey.empty()) continue;
      // A save key may be carried by only one column.
      EXPECT_TRUE(seen.insert(col.saveKey).second) << "two columns bound to " << col.saveKey;
      EXPECT_TRUE(bound.BindGridColumn(grid, col.saveKey, int32_t(c)))
          << col.saveKey << " is not a binding name of this grid";
    }
    // Equal sets of bound slot positions mean every field the family can reach is carried by some
    // column of the shipped layout.
    EXPECT_EQ(BoundSlots(bound.SectionOfGrid(grid)), BoundSlots(reach.SectionOfGrid(grid)))
        << "a field the save writes has no column";
    EXPECT_GE(t->FindColumnByCaption("FLAGLOCK"), 0);
  }
}

// Each case checks that the binding name sits at a given column index and, when a name is given,
// that the column's component name matches too.
TEST_F(ShippedData, ColumnsTheWindowReadsByPositionOrNameAreInPlace) {
  const struct {
    const char* grid;
    const char* column;  // component name, or "" for the position
    int position;
    const char* saveKey;
  } cases[] = {
      {"TreeList_ProjectInfo", "", 0, "名称"},
      {"TreeList_ProjectInfo", "TreeList_ProjectInfoColumn2", 1, "内容"},
      {"TreeList_ProjectInfo", "", 2, "变量"},
      {"TreeList_ProjectInfo", "", 4, "必填项"},
      {"TreeList_XStdFee", "", 2, "费率"},
      {"TreeList_XStdFee", "", 3, "变量"},
      {"TreeList_Section", "", 1, "类型"},
      {"TreeList_Section", "TreeList_SectionColumn4", 3, "特殊项目"},
      {"TreeList_Section", "TreeList_SectionColumn6", 5, "项目名称"},
      {"TreeList_Section", "TreeList_SectionColumn31", 30, "特项"},
      {"TreeList_Unit_Measure_Tec", "dxTreeListColumn45", 3, "特殊项目"},
      {"TreeList_WorkPrjInfo", "TreeList_WorkPrjInfoColumn6", 5, "合计报价"},
      {"TreeList_QF", "TreeList_QFColumn5", 4, "报价合计"},
      {"TreeList_Tax", "dxTreeListColumn134", 4, "报价合计"},
      {"TreeList_Unit_Other", "TreeList_Unit_OtherColumn8", 7, "合价"},
  };
  for (const auto& c : cases) {
    auto t = LaidOut(c.grid);
    ASSERT_LT(size_t(c.position), t->ColumnCount()) << c.grid;
    const TreeListColumn& col = t->Column(size_t(c.position));
    EXPECT_EQ(col.saveKey, c.saveKey) << c.grid << " column " << c.position;
    if (*c.column) {
      EXPECT_EQ(col.name, c.column) << c.grid;
    }
  }
}

TEST_F(ShippedData, BothSidesSeeColumnsOnEveryPage) {
  for (const auto& [grid, level] : SectionGrids()) {
    for (bool side : {true, false}) {
      // Each side must see at least three columns on every page, while the FLAGLOCK column stays
      // hidden.
      auto t = LaidOut(grid, side);
      size_t visible = 0;
      for (size_t c = 0; c < t->ColumnCount(); ++c) visible += t->Column(c).visible;
      EXPECT_GE(visible, 3u) << grid << (side ? " tender" : " bid");
      int flag = t->FindColumnByCaption("FLAGLOCK");
      EXPECT_FALSE(t->Column(size_t(flag)).visible) << grid;
    }
  }
}

// Saves the grid into a new container of its level and loads it back into a fresh grid laid
// out the same way; every bound cell must come back.
void ExpectSaveRoundTrip(
    TreeList& grid, int level, GridColumnSlots& slots, const std::string& file,
    const std::function<std::unique_ptr<TreeList>(const std::string&)>& laidOut) {
  // The container type follows the level: 0 gives a project file, 1 a monomial file and anything
  // else a single file. Each container takes its column slots from the same binder, so saving and
  // loading map fields alike.
  std::unique_ptr<LHContainerBase> out, in;
  auto make = [&]() -> std::unique_ptr<LHContainerBase> {
    if (level == 0) {
      auto c = std::make_unique<TLHProjectFile>();
      c->AssignColumns(slots.ProjectFileColumns());
      return c;
    }
    if (level == 1) {
      auto c = std::make_unique<TLHMonomialFile>();
      c->AssignColumns(slots.MonomialFileColumns());
      return c;
    }
    auto c = std::make_unique<TLHSingleFile>();
    c->AssignColumns(slots.SingleFileColumns());
    return c;
  };
  // The writer and the reader are separate containers made by the same lambda, so loading depends
  // only on what was written to the file.
  out = make();
  ASSERT_TRUE(out->CreateNew(file)) << out->LastError();
  const ContainerSection* so = nullptr;
  // The loop finds the section bound to this grid, and a later match replaces an earlier one.
  for (const ContainerSection& s : out->Sections())
    if (grid.name == s.grid) so = &s;
  ASSERT_NE(so, nullptr) << grid.name;
  ASSERT_TRUE(out->SaveSection(*so->section, grid)) << grid.name << ": " << out->LastError();
  // The directory is written after the section, so the reader can find the section by name.
  ASSERT_TRUE(out->WriteDirectory());

  in = make();
  in->SetFileName(file);
  ASSERT_TRUE(in->ReadDirectory()) << in->LastError();
  auto back = laidOut(grid.name);
  ASSERT_TRUE(in->FindSection(so->name)->section->LoadToTreeList(*back)) << grid.name;
  ASSERT_EQ(back->Count(), grid.Count()) << grid.name;
  // The row counts are already known to be equal, so the pre-order lists line up index by index.
  std::vector<TreeListNode*> a = grid.PreOrder(), b = back->PreOrder();
  for (size_t r = 0; r < a.size(); ++r) {
    EXPECT_EQ(a[r]->Level(), b[r]->Level()) << grid.name << " row " << r;
    for (size_t c = 0; c < grid.ColumnCount(); ++c) {
      if (grid.Column(c).saveKey.empty()) continue;
      std::string x = a[r]->Text(c), y = b[r]->Text(c);
      if (grid.Column(c).saveKey == "唯一编码") continue;  // a new GUID for every row
      double dx, dy;
      // Numbers are compared by value, so "1" and "1.00" both parse to 1 and count as equal.
      if (x == y || (TryStrToFloat(x, dx) && TryStrToFloat(y, dy) && dx == dy)) continue;
      if (x.empty() && y == "False") continue;  // a review flag stores a Boolean
      // The project summary marks the columns its total row sums with a code text; the
      // columns hold amounts, so the mark lives only until the first save or roll-up.
      if (grid.name == "TreeList_WorkPrjInfo" && y.empty() && x.rfind("Single_", 0) == 0) continue;
      ADD_FAILURE() << grid.name << " row " << r << " column " << grid.Column(c).saveKey << ": \""
                    << x << "\" came back as \"" << y << "\"";
    }
  }
}

// Indexed by discipline type minus one. For example, type 4 uses "st_", which gives the variable
// "st_tax_stdf".
const char* const kRatePrefixes[7] = {"t_", "z_", "a_", "st_", "sa_", "y_", "r_"};

// Texts of one bound column over all rows, in tree order.
std::vector<std::string> ColumnTexts(const TreeList& t, const char* saveKey) {
  std::vector<std::string> out;
  // A result of -1 means no column carries this save key. The missing column is reported and an
  // empty list is returned.
  int c = t.FindColumnBySaveKey(saveKey);
  EXPECT_GE(c, 0) << t.name << " " << saveKey;
  if (c < 0) return out;
  for (TreeListNode* n : t.PreOrder()) out.push_back(n->Text(size_t(c)));
  return out;
}
bool Has(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

TEST_F(ShippedData, NewProjectWithAUnitAndASpecialtyOfEveryDiscipline) {
  // Each template-filled grid is laid out, loaded from its file and required to have rows. It is
  // then saved and reloaded through a new container file, named saved0, saved1 and so on from the
  // counter, so that no two round trips share a file.
  auto laidOut = [this](const std::string& g) { return LaidOut(g); };
  int saved = 0;
  auto load = [&](const std::string& rel, const std::string& grid) {
    SCOPED_TRACE(rel);
    auto t = LaidOut(grid);
    std::string err;
    std::string path = folder_.path() + rel;
    EXPECT_TRUE(LoadGridTemplate(*t, path, &err)) << err;
    EXPECT_GT(t->TopCount(), 0u);
    ExpectSaveRoundTrip(*t, SectionGrids().at(grid), slots_,
                        folder_.path() + "saved" + std::to_string(saved++), laidOut);
    return t;
  };

  // The new project: the whole-project grids, then the name and builder rows it fills in.
  std::map<std::string, std::unique_ptr<TreeList>> project;
  // Each template use maps a grid to a file. If a grid appears twice, the grid from the later file
  // is kept.
  for (const TTemplateUse& u : ProjectTemplates()) project[u.grid] = load(u.file, u.grid);
  std::vector<std::string> info = ColumnTexts(*project["TreeList_ProjectInfo"], "变量");
  for (const char* v :
       {"Prj_ProjectName", "Prj_BuildCompany", "Prj_BidderPrice", "Prj_Qdbj", "Prj_BidderFloatUp",
        "Prj_BidderFloatDown", "Prj_CLFloatUP", "Prj_CLFloatDown", "Prj_BidderTerm",
        "Prj_BidderDate", "Prj_TBBZJ", "Prj_BidderZFBH", "Prj_Aqwm_Kzj", "Prj_Measuer"})
    EXPECT_TRUE(Has(info, v)) << v;
  for (const std::string& side : ColumnTexts(*project["TreeList_ProjectInfo"], "必填项"))
    EXPECT_TRUE(side.empty() || side == "招标" || side == "投标") << side;
  std::vector<std::string> summary = ColumnTexts(*project["TreeList_WorkPrjInfo"], "变量");
  EXPECT_TRUE(Has(summary, "Prj_Sum_Total"));
  EXPECT_TRUE(Has(summary, "Prj_Mon_Total"));

  // A unit project.
  std::map<std::string, std::unique_ptr<TreeList>> unit;
  for (const TTemplateUse& u : UnitTemplates()) unit[u.grid] = load(u.file, u.grid);
  std::vector<std::string> unitFees = ColumnTexts(*unit["TreeList_MFee"], "变量");
  for (const char* v : {"Single_Total", "Single_FourFee", "Single_RuleFee", "Single_Tax"})
    EXPECT_TRUE(Has(unitFees, v)) << v;

  // One specialty project of every discipline.
  IniFile orgCodes(folder_.path() + "组织措施编码检查.ini");
  // Disciplines 1 to 7 are each filled as their own specialty project, with separate grids.
  for (int type = 1; type <= 7; ++type) {
    SCOPED_TRACE(DisciplineName(type));
    std::map<std::string, std::unique_ptr<TreeList>> sp;
    const std::vector<TTemplateUse> templates = SpecialtyTemplates(type);
    ASSERT_FALSE(templates.empty());
    for (const TTemplateUse& u : templates) sp[u.grid] = load(u.file, u.grid);

    std::vector<std::string> fees = ColumnTexts(*sp["TreeList_QF"], "变量");
    for (const char* v :
         {"Unit_Total", "Unit_RuleFee", "Unit_Org_Environment", "Unit_Org_Jysyf",
          "Unit_Section_Total", "Unit_Measuer", "Unit_Other", "Unit_Section_WorkFee",
          "Unit_Tec_WorkFee", "Unit_Section_MachineFee", "Unit_Tec_MachineFee"})
      EXPECT_TRUE(Has(fees, v)) << v;

    // The rate boxes find their rows: variable in column 3, rate in column 2.
    TreeList& rates = *sp["TreeList_XStdFee"];
    for (const char* name : {"tax_stdf", "aqwm_stdf", "aqwmx_stdf", "tqjg_stdf", "tqjgx_stdf"}) {
      std::string var = std::string(kRatePrefixes[type - 1]) + name;
      bool found = false;
      for (TreeListNode* n : rates.PreOrder()) found |= n->Text(3) == var;
      EXPECT_TRUE(found) << var;
    }

    // Organisation measures: 12-character codes, each once, marks listed for the discipline.
    std::string listed = ";";
    listed += orgCodes.ReadString("Org", std::to_string(type));
    listed += ";";
    TreeList& org = *sp["TreeList_Unit_Measure_Org"];
    std::vector<std::string> codes = ColumnTexts(org, "序号"), marks = ColumnTexts(org, "变量");
    ASSERT_EQ(codes.size(), marks.size());
    std::set<std::string> distinct;
    for (size_t i = 0; i < codes.size(); ++i) {
      EXPECT_EQ(codes[i].size(), 12u) << codes[i];
      EXPECT_TRUE(distinct.insert(codes[i]).second) << codes[i];
      std::string mark = ";";
      mark += marks[i];
      mark += ";";
      EXPECT_NE(listed.find(mark), std::string::npos) << marks[i];
    }

    std::vector<std::string> dayWork = ColumnTexts(*sp["TreeList_SRGLimited"], "变量");
    for (const char* v : {"Unit_WorkFeeBegin", "Unit_WorkFeeTotal", "Unit_MaterialFeeBegin",
                          "Unit_MaterialFeeTotal", "Unit_MachineFeeBegin", "Unit_MachineFeeTotal",
                          "Unit_Sum_Total"})
      EXPECT_TRUE(Has(dayWork, v)) << v;
    EXPECT_TRUE(Has(ColumnTexts(*sp["TreeList_Unit_Other"], "变量"), "UnitOther_Jgcl"));

    // Bill-item kinds: sections 1..5, items 8 or 9, and every item has a 12-character code.
    TreeList& tec = *sp["TreeList_Unit_Measure_Tec"];
    int kind = tec.FindColumnBySaveKey("类型"), code = tec.FindColumnBySaveKey("项目编码");
    int items = 0;
    for (TreeListNode* n : tec.PreOrder()) {
      std::string k = n->Text(size_t(kind));
      if (k == "8" || k == "9") {
        ++items;
        EXPECT_EQ(n->Text(size_t(code)).size(), 12u);
      } else {
        // The size check limits the kind to one character, so with the string comparison it can
        // only be 1 to 5.
        EXPECT_TRUE(k >= "1" && k <= "5" && k.size() == 1) << k;
      }
    }
    EXPECT_GT(items, 0);
  }

  // Grids no template fills start from their layout's default rows.
  for (const char* g : {"TreeList_Section", "TreeList_XFeeCal", "TreeList_AllRCJ",
                        "TreeList_Unit_C", "TreeList_Machine"}) {
    // The grid is handed to the binder before its rows are counted against DefaultRows, which
    // reads as 0 when absent.
    auto t = LaidOut(g);
    rw_->SetTreeList(t.get());
    EXPECT_EQ(int64_t(t->TopCount()), layout_->ReadInteger(g, "DefaultRows", 0)) << g;
    // The binder is cleared so that it holds no pointer to the grid destroyed at the end of this
    // iteration.
    rw_->SetTreeList(nullptr);
  }
}

// The row flags the templates carry give each side the cells it fills in.
TEST_F(ShippedData, TemplateRowsLetEachSideEditItsOwnCells) {
  const struct {
    const char* file;
    const char* grid;
    // For rows found by 类型, kind 8 is the first kind the bill-item check above counts as an item.
    const char* rowMark;  // 变量 of the row, or "" for the first row whose kind is 8
    const char* column;   // binding name of the cell
    bool tender, bid;     // editable on that side
  } cases[] = {
      {"取费模板/工程信息.QF", "TreeList_ProjectInfo", "Prj_ProjectName", "内容", true, false},
      {"取费模板/工程信息.QF", "TreeList_ProjectInfo", "Prj_BidderPrice", "内容", false, true},
      {"取费模板/工程信息.QF", "TreeList_ProjectInfo", "Prj_BidderPrice", "名称", false, false},
      {"取费模板/建筑.qf", "TreeList_QF", "Unit_Org_Environment", "费率", true, true},
      {"取费模板/建筑.qf", "TreeList_QF", "Unit_RuleFee", "费率", true, false},
      {"取费模板/建筑.qf", "TreeList_QF", "Unit_Total", "报价合计", false, false},
      {"技术措施模板/建筑.JSCS", "TreeList_Unit_Measure_Tec", "", "单价", true, true},
      {"技术措施模板/建筑.JSCS", "TreeList_Unit_Measure_Tec", "", "项目名称", true, false},
      {"专业暂列费用/计日工/安装.ZLRG", "TreeList_SRGLimited", "Unit_Sum_Total", "综合单价",
       false, false},
      {"取费模板/工程项目汇总.QF", "TreeList_WorkPrjInfo", "Prj_Sum_Total", "合计报价", false,
       true},
      {"取费模板/工程项目汇总.QF", "TreeList_WorkPrjInfo", "Prj_Mon_Total", "合计报价", false,
       false},
  };
  for (bool tender : {true, false}) {
    // The side is switched on the context and the binder together, and each grid is laid out again
    // for that side.
    ctx_->setInfo.TenderSide = tender;
    rw_->SetTenderSide(tender);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.grid) + " " + c.rowMark + " " + c.column +
                   (tender ? " tender" : " bid"));
      auto t = LaidOut(c.grid, tender);
      ASSERT_TRUE(LoadGridTemplate(*t, folder_.path() + c.file));
      rw_->SetTreeList(t.get());
      TreeListNode* row = nullptr;
      // Rows are found either by their 变量 text or by 类型 equal to "8". Keeping only the first match
      // picks the earliest such row in pre-order.
      int mark = t->FindColumnBySaveKey(*c.rowMark ? "变量" : "类型");
      for (TreeListNode* n : t->PreOrder())
        if (!row && n->Text(size_t(mark)) == (*c.rowMark ? c.rowMark : "8")) row = n;
      ASSERT_NE(row, nullptr);
      int col = t->FindColumnBySaveKey(c.column);
      ASSERT_GE(col, 0);
      // The expected answer is the case's tender or bid flag, according to the current side.
      EXPECT_EQ(rw_->CanEdit(row, col).allow, tender ? c.tender : c.bid);
      rw_->SetTreeList(nullptr);
    }
  }
}

TEST_F(ShippedData, SettingsFilesStateTheDefaults) {
  // The shipped Config.ini, XchgIO.ini and 光盘信息.ini read exactly like missing files.
  fs::path empty = fs::path(folder_.path()) / "empty";
  fs::create_directories(empty);
  // The bare context reads settings from an empty folder, so each of its values is what a missing
  // file gives. It uses its own cache folder.
  AppContext bare(empty.string() + "/", folder_.path() + "cache2/");
  ASSERT_TRUE(ctx_->LoadAppSettings());
  ASSERT_TRUE(bare.LoadAppSettings());
  const AppSettings& a = ctx_->settings;
  const AppSettings& b = bare.settings;
// Compares one settings field between the two contexts and names the field in the failure message.
#define SAME(f) EXPECT_EQ(a.f, b.f) << #f
  SAME(CalError);
  SAME(ProjectType);
  SAME(ReadCD);
  SAME(NeedMend);
  SAME(UpdateFee);
  SAME(TermDigit);
  SAME(BidderFloat);
  SAME(ZJServerFee);
  SAME(Totaltoint);
  SAME(RGJC);
  SAME(JXJC);
  SAME(TimeOut);
  SAME(ShowReportPDF);
  SAME(FileToZBS);
  SAME(IndexVersion);
  SAME(ReportMode);
  SAME(UpDateOrgCode);
  SAME(IsSLFSpecialReport);
  SAME(ImportAsZB);
  SAME(DealMinusOne);
  SAME(IsZhenHai);
  SAME(IsWenLing);
  SAME(IsWaterMarkinBackPic);
  SAME(PDFConfig);
  SAME(SetInfoPassword);
  SAME(WaterPrintColor);
  SAME(WaterColorValue);
  SAME(Qdps);
  SAME(CDLimited);
  SAME(ImportBySingle);
  SAME(XmlFilter);
  SAME(XmlDefaultExt);
  SAME(CASignature);
  SAME(CAEncryption);
  SAME(IsOriginal);
#undef SAME
  EXPECT_EQ(ctx_->setInfo.BillStandard, bare.setInfo.BillStandard);

  // The style settings are the binder's: group rows in the button face (system colour 15,
  // 0x8000000F), undefined flags in the window colour (system colour 5, 0x80000005).
  EXPECT_EQ(rw_->GroupNodeColor, 0x8000000Fu);
  EXPECT_EQ(rw_->NoDefineColor, 0x80000005u);
  // A flag of -1 maps to the window colour, while flag 7 must give some other colour.
  EXPECT_EQ(rw_->FlagLockColor(-1), 0x80000005u);
  EXPECT_NE(rw_->FlagLockColor(7), 0x80000005u);

  // Every page has a level and a caption; the page buttons follow the side.
  IniFile config(folder_.path() + "Config.ini");
  const char* pages[] = {"ts_baseinfo",
                         "ts_baseinfo2",
                         "ZTStdFee",
                         "ts_PrjInfo",
                         "ts_gcxmhz",
                         "ts_PrjTotalPrice",
                         "ts_ztcsxm",
                         "ts_ztqtxm",
                         "ts_zyrcjjgb",
                         "ts_SingleProgramPrice",
                         "TabSheet_MStdFee",
                         "TabSheet_MFee",
                         "TabSheet_MOther",
                         "TabSheet_MLimited",
                         "TabSheet_TCLLimited",
                         "TabSheet_MUnitLimited",
                         "TabSheet_MRGLimited",
                         "TabSheet_MServerFee",
                         "TreeList_StdFee",
                         "ts_Qf",
                         "ts_SubSection",
                         "ts_Measure_tec",
                         "ts_Materials",
                         "ts_Measure_org",
                         "ts_Other",
                         "ts_odd",
                         "ts_dwgcrcjb",
                         "tsxFeeCal",
                         "ts_PrjManInfo",
                         "ts_TecManInfo",
                         "ts_Machine",
                         "ts_SLimited",
                         "ts_MCLLimited",
                         "ts_SUnitLimited",
                         "ts_SRGLimited",
                         "ts_SServerFee",
                         "ts_Tax",
                         "ts_OtherResume",
                         "ts_All_WorkerPrice",
                         "ts_All_Material",
                         "ts_All_Machine",
                         "ts_All_JG",
                         "ts_Unit_WorkerPrice",
                         "ts_Unit_Material",
                         "ts_Unit_Machine",
                         "ts_Unit_JG",
                         "ts_Builder",
                         "ts_Quality",
                         "ts_Safe"};
  // Each page's TabControl entry must name one of the three container levels, and each page must
  // have a caption.
  for (const char* p : pages) {
    std::string level = config.ReadString("TabControl", p);
    EXPECT_TRUE(level == "整体工程" || level == "单位工程" || level == "专业工程") << p;
    EXPECT_FALSE(config.ReadString("TabCaption", p).empty()) << p;
  }
  // The tender side may add rows on ts_SubSection. After both the binder and the context switch to
  // bid, adding is off and the import tag is 100.
  EXPECT_TRUE(rw_->ReadTabButtonSettings("ts_SubSection").add);
  rw_->SetTenderSide(false);
  ctx_->setInfo.TenderSide = false;
  TTabButtonSettings bid = rw_->ReadTabButtonSettings("ts_SubSection");
  EXPECT_FALSE(bid.add);
  EXPECT_TRUE(bid.ExcelVisible(false));
  EXPECT_EQ(bid.ImportTag(), 100);

  // The other files the program folder carries.
  for (const char* f : {"MenuSet.ini", "Version.ini", "ServerInfo.ini", "光盘信息.ini", "TS.ini",
                        "XchgIO.ini", "组织措施编码检查.ini", "MH.dat", "BusConf.xml"})
    EXPECT_TRUE(FindFileNoCase(folder_.path(), f).has_value()) << f;
  IniFile menus(folder_.path() + "MenuSet.ini");
  for (const char* s : {"Zb_initialize", "Zb_New", "Tb_initialize", "tb_new"})
    EXPECT_TRUE(menus.SectionExists(s)) << s;
  EXPECT_EQ(IniFile(folder_.path() + "Version.ini").ReadString("Base", "Version"), "3.2.1.0");
  // Two reinforcing-bar names must fall into groups 0 and 1 of the MH.dat cache.
  EXPECT_EQ(ctx_->MHDatCache().GroupOf("φ8圆钢筋"), 0);
  EXPECT_EQ(ctx_->MHDatCache().GroupOf("螺纹钢筋 HRB400"), 1);

  // GBK on disk: the files decode and encode back to the same bytes.
  for (const char* f : {"Config.ini", "GridColumns.ini", "MenuSet.ini", "组织措施编码检查.ini"}) {
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(folder_.path() + f, bytes));
    // Decoding and then encoding must reproduce the bytes exactly. The next check requires
    // decoding to change them, which pure ASCII would not.
    EXPECT_EQ(Utf8ToGbk(GbkToUtf8(bytes)), bytes) << f;
    EXPECT_NE(GbkToUtf8(bytes), bytes) << f << " holds Chinese text";
  }
}

TEST_F(ShippedData, PackageManifestIsWellFormedXml) {
  ASSERT_TRUE(tl::test::ToolInstalled("xmllint"));
  // --noout only checks that the file parses, and its diagnostics are discarded. A status of zero
  // means the manifest is well formed.
  std::string cmd = "xmllint --noout '" + folder_.path() + "BusConf.xml' 2>/dev/null";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
}  // namespace tl
