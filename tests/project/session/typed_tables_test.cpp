// What an import writes over that a user typed, without a window: the tables named (by the
// working files before and after, and by a grid before and after), and the words of the
// questions that name them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "session_env.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/project/import_run.h"
#include "tenderloom/project/replaced_rows.h"
#include "tenderloom/shell/utils.h"
#include "tests/common/scripted_user_io.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

// The row of `grid` whose 变量 is `variable`.
TreeListNode* RowOf(TreeList& grid, const char* variable) {
  const int var = grid.FindColumnByCaption("变量");
  for (TreeListNode* n : grid.PreOrder())
    if (var >= 0 && n->Text(size_t(var)) == variable) return n;
  return nullptr;
}

void Set(TProjectSession& s, const char* grid, const char* variable, const char* caption,
         const char* text) {
  TreeList& g = *s.Grid(grid);
  TreeListNode* n = RowOf(g, variable);
  ASSERT_NE(n, nullptr) << grid << " " << variable;
  n->SetText(size_t(g.FindColumnByCaption(caption)), text);
}

// A grid of `grid`'s columns holding its rows.
std::unique_ptr<TreeList> CopyOf(const TreeList& grid) {
  std::unique_ptr<TreeList> copy = CopyTreeListColumns(grid, 3);
  copy->name = grid.name;
  std::function<void(const TreeListNode*, TreeListNode*)> rows = [&](const TreeListNode* from,
                                                                     TreeListNode* parent) {
    TreeListNode* n = copy->AddChild(parent);
    for (size_t c = 0; c < grid.ColumnCount(); ++c) n->Set(c, from->Get(c));
    for (size_t i = 0; i < from->ChildCount(); ++i) rows(from->Child(i), n);
  };
  for (size_t i = 0; i < grid.TopCount(); ++i) rows(grid.Top(i), nullptr);
  return copy;
}

// A new unit with a 建筑 specialty over the shipped templates (组织措施's first row 安全文明施工费
// at 6.82, 取费's Unit_Org_Environment at 6.82, the unit's 取费 row Single_Total): what the user
// typed (`typed`) committed and kept aside as the files before an import, then what the import
// wrote (`imported`) committed. Named: the tables of the parts whose typed values were written
// over, by the files and by the grid `grid` before and after.
TEST(TypedTables, ATableIsNamedWhenAnImportWritesOverWhatWasTyped) {
  using Change = std::function<void(TProjectSession&)>;
  auto orgRate = [](const char* text) {
    return [text](TProjectSession& s) {
      TreeList& org = *s.Grid("TreeList_Unit_Measure_Org");
      org.Top(0)->SetText(size_t(org.FindColumnByCaption("费率(%)")), text);
    };
  };
  auto orgAmount = [](TProjectSession& s) {
    TreeList& org = *s.Grid("TreeList_Unit_Measure_Org");
    org.Top(0)->SetText(size_t(org.FindColumnByCaption("金额(元)")), "500");
  };
  auto both = [](Change a, Change b) {
    return [a, b](TProjectSession& s) {
      a(s);
      b(s);
    };
  };
  const Change nothing = [](TProjectSession&) {};
  const struct {
    const char* what;
    Change typed, imported;
    const char* grid;  // the grid looked at before and after
    std::vector<TOverwrittenTable> named;
    const char* line;  // the grid's words
  } cases[] = {
      {"a typed rate, the file's another",
       orgRate("7"),
       orgRate("9"),
       "TreeList_Unit_Measure_Org",
       {{"专业工程“建筑”", "组织措施"}},
       "专业工程“建筑”：组织措施（已修改）"},
      {"a typed rate, the file's the same",
       orgRate("7"),
       orgRate("7.00"),
       "TreeList_Unit_Measure_Org",
       {},
       ""},
      {"the template's rate, the file's another",
       nothing,
       orgRate("9"),
       "TreeList_Unit_Measure_Org",
       {},
       ""},
      {"a typed rate, the file brings amounts only",
       orgRate("7"),
       orgAmount,
       "TreeList_Unit_Measure_Org",
       {},
       ""},
      {"a typed rate, the file's rows in another order",
       orgRate("7"),
       [](TProjectSession& s) {
         TreeList& org = *s.Grid("TreeList_Unit_Measure_Org");
         TreeListNode* first = org.Top(0);
         TreeListNode* moved = org.InsertAfter(org.Top(1));
         for (size_t c = 0; c < org.ColumnCount(); ++c) moved->Set(c, first->Get(c));
         org.Delete(first);
       },
       "TreeList_Unit_Measure_Org",
       {{"专业工程“建筑”", "组织措施"}},
       "专业工程“建筑”：组织措施（已修改）"},
      {"a typed 取费 rate, the file's another",
       [](TProjectSession& s) { Set(s, "TreeList_QF", "Unit_Org_Environment", "费率(%)", "3.5"); },
       [](TProjectSession& s) { Set(s, "TreeList_QF", "Unit_Org_Environment", "费率(%)", "6.82"); },
       "TreeList_QF",
       {{"专业工程“建筑”", "取费"}},
       "专业工程“建筑”：取费（已修改）"},
      {"a typed base of the unit's 取费, the file's another",
       [](TProjectSession& s) { Set(s, "TreeList_MFee", "Single_Total", "计算基数", "甲"); },
       [](TProjectSession& s) { Set(s, "TreeList_MFee", "Single_Total", "计算基数", "乙"); },
       "TreeList_MFee",
       {{"单位工程“单位工程”", "取费"}},
       "单位工程“单位工程”：取费（已修改）"},
      {"typed rates of two tables, the file's others",
       both(orgRate("7"),
            [](TProjectSession& s) { Set(s, "TreeList_Tax", "Tax_Zzs", "费率(%)", "3"); }),
       both(orgRate("9"),
            [](TProjectSession& s) { Set(s, "TreeList_Tax", "Tax_Zzs", "费率(%)", "9"); }),
       "TreeList_Tax",
       {{"专业工程“建筑”", "组织措施"}, {"专业工程“建筑”", "税金"}},
       "专业工程“建筑”：税金（已修改）"},
      // A row the user added that the file lacks: the import's count of the rows it removes
      // names it.
      {"a row added, the file without it",
       [](TProjectSession& s) {
         TreeList& org = *s.Grid("TreeList_Unit_Measure_Org");
         org.AddTop()->SetText(size_t(org.FindColumnByCaption("项目名称")), "夜间施工增加费");
       },
       [](TProjectSession& s) {
         TreeList& org = *s.Grid("TreeList_Unit_Measure_Org");
         org.Delete(org.Top(org.TopCount() - 1));
       },
       "TreeList_Unit_Measure_Org",
       {},
       ""},
      // The bill is the import's own: its items take the file's values.
      {"a typed bill item, the file's another",
       [](TProjectSession& s) {
         TreeList& bill = *s.Grid("TreeList_Section");
         bill.AddTop()->SetText(size_t(bill.FindColumnByCaption("项目名称")), "平整场地");
       },
       [](TProjectSession& s) {
         TreeList& bill = *s.Grid("TreeList_Section");
         bill.Top(0)->SetText(size_t(bill.FindColumnByCaption("项目名称")), "挖一般土方");
       },
       "TreeList_Section",
       {},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SessionEnv env;
    UseShippedData(env);
    ScriptedUserIO io;
    auto s = OpenNewSession(env, io, "教学楼工程");
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->NewUnitNode(), nullptr);
    ASSERT_NE(s->NewSpecialtyNode(1), nullptr);
    ASSERT_NO_FATAL_FAILURE(c.typed(*s));
    ASSERT_TRUE(s->SaveGridsToTemp());
    ASSERT_TRUE(s->CommitCurrentNode());
    // The files as they stood before the import, kept aside.
    const std::string aside = env.root + "before/";
    std::map<std::string, std::string> kept;
    fs::create_directories(aside);
    for (const auto& e : fs::directory_iterator(s->TempDir())) {
      if (!e.is_regular_file()) continue;
      kept[e.path().lexically_normal().string()] = aside + e.path().filename().string();
      fs::copy_file(e.path(), aside + e.path().filename().string());
    }
    const std::unique_ptr<TreeList> gridBefore = CopyOf(*s->Grid(c.grid));
    ASSERT_NO_FATAL_FAILURE(c.imported(*s));
    ASSERT_TRUE(s->CommitCurrentNode());
    const auto named = OverwrittenTables(*s, [&kept](const std::string& path) {
      auto it = kept.find(fs::path(path).lexically_normal().string());
      return it == kept.end() ? std::string() : it->second;
    });
    EXPECT_EQ(named, c.named);
    EXPECT_EQ(OverwrittenGridLine(*s, *gridBefore, *s->Grid(c.grid)), c.line);
  }
}

// Every table a user types into, of every part, is one the comparison looks at: a row added with
// a name of its own, which the file the import brings holds with another name, names the table
// (by the files and by the grid), and the rebuild of a unit counts the row the unit's tables hold
// beyond their templates. The tables and their words as the user reads them, by the grid that
// shows each.
TEST(TypedTables, EveryTableOfEveryPartIsCompared) {
  const std::string specialty = "专业工程“建筑”", unit = "单位工程“单位工程”", whole = "整体工程";
  const struct {
    const char* grid;
    const std::string& part;
    const char* table;
  } cases[] = {
      {"TreeList_XStdFee", specialty, "最低费率"},
      {"TreeList_QF", specialty, "取费"},
      {"TreeList_Unit_Measure_Org", specialty, "组织措施"},
      {"TreeList_Unit_Other", specialty, "其他项目"},
      {"TreeList_Unit_Odd", specialty, "零星项目"},
      {"TreeList_SLimited", specialty, "暂列金额"},
      {"TreeList_SCLLimited", specialty, "材料暂估"},
      {"TreeList_SUnitLimited", specialty, "专业工程暂估"},
      {"TreeList_SRGLimited", specialty, "计日工"},
      {"TreeList_SServerFee", specialty, "总承包服务费"},
      {"TreeList_Tax", specialty, "税金"},
      {"TreeList_MStdFee", unit, "最低费率"},
      {"TreeList_MFee", unit, "取费"},
      {"TreeList_MOther", unit, "其他项目"},
      {"TreeList_MLimited", unit, "暂列金额"},
      {"TreeList_MCLLimited", unit, "材料暂估"},
      {"TreeList_MUnitLimited", unit, "专业工程暂估"},
      {"TreeList_MRGLimited", unit, "计日工"},
      {"TreeList_MServerFee", unit, "总承包服务费"},
      {"TreeList_ZTStdFee", whole, "最低费率"},
      {"Grid_Security", whole, "安全施工"},
      {"Grid_Civilization", whole, "文明施工"},
      {"Grid_Environment", whole, "环境保护"},
      {"Grid_Temporary", whole, "临时设施"},
      {"TreeList_All_Measure_Org", whole, "整体组织措施"},
      {"TreeList_AllOther", whole, "其他项目"},
      {"TreeList_AllOdd", whole, "零星项目"},
  };
  // The name of the row the user added: the grid's first column whose caption holds 名称.
  auto nameColumn = [](const TreeList& grid) {
    for (size_t c = 0; c < grid.ColumnCount(); ++c)
      if (grid.Column(c).caption.find("名称") != std::string::npos) return int(c);
    return -1;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.grid);
    SessionEnv env;
    UseShippedData(env);
    ScriptedUserIO io;
    auto s = OpenNewSession(env, io, "教学楼工程");
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->NewUnitNode(), nullptr);
    ASSERT_NE(s->NewSpecialtyNode(1), nullptr);
    TreeList* grid = s->Grid(c.grid);
    ASSERT_NE(grid, nullptr);
    const int name = nameColumn(*grid);
    ASSERT_GE(name, 0) << "no 名称 column";
    TreeListNode* added = grid->AddTop();
    added->SetText(size_t(name), "甲方另列的费用");
    ASSERT_TRUE(s->SaveGridsToTemp());
    ASSERT_TRUE(s->CommitCurrentNode());
    if (&c.part != &whole) {
      // The rebuild replaces the unit: the row is named among what it holds.
      EXPECT_EQ(RowsOfUnit(*s, *s->Tree.Unit(0)).part, unit + "：" + c.table + "1行");
    }
    const std::string aside = env.root + "before/";
    std::map<std::string, std::string> kept;
    fs::create_directories(aside);
    for (const auto& e : fs::directory_iterator(s->TempDir())) {
      if (!e.is_regular_file()) continue;
      kept[e.path().lexically_normal().string()] = aside + e.path().filename().string();
      fs::copy_file(e.path(), aside + e.path().filename().string());
    }
    const std::unique_ptr<TreeList> gridBefore = CopyOf(*grid);
    // The file the import brings holds the row under another name.
    grid->Top(grid->TopCount() - 1)->SetText(size_t(name), "乙方的费用");
    ASSERT_TRUE(s->SaveGridsToTemp());
    ASSERT_TRUE(s->CommitCurrentNode());
    const auto named = OverwrittenTables(*s, [&kept](const std::string& path) {
      auto it = kept.find(fs::path(path).lexically_normal().string());
      return it == kept.end() ? std::string() : it->second;
    });
    EXPECT_EQ(named, (std::vector<TOverwrittenTable>{{c.part, c.table}}));
    EXPECT_EQ(OverwrittenGridLine(*s, *gridBefore, *s->Grid(c.grid)),
              c.part + "：" + c.table + "（已修改）");
  }
}

// The questions' words for what an import writes over, worked by hand.
TEST(TypedTables, TheQuestionsNameTheTablesWrittenOverBesideTheRowsRemoved) {
  auto outcome = [](std::optional<int64_t> bills, TRowCounts removed,
                    std::vector<TOverwrittenTable> overwritten) {
    TImportOutcome o;
    o.status = TImportOutcome::Imported;
    if (bills) o.imported = TRowCounts{*bills, 0, {}};
    o.removed = std::move(removed);
    o.overwritten = std::move(overwritten);
    return o;
  };
  const TOverwrittenTable org{"专业工程“教学楼/建筑”", "组织措施"};
  const struct {
    const char* what;
    TImportOutcome o;
    const char* question;
  } cases[] = {
      {"written over, nothing removed", outcome(2, {}, {org}),
       "将导入清单2行，并改写现有的数据（专业工程“教学楼/建筑”：组织措施（已修改）），是否继续？"},
      {"a row removed and a table written over in one specialty, a unit's table too",
       outcome(4, TRowCounts{1, 0, {{"专业工程“教学楼/建筑”", "清单", 1}}},
               {org, {"单位工程“教学楼”", "取费"}}),
       "将导入清单4行，并删除现有的清单1行，改写现有的数据（专业工程“教学楼/建筑”：清单1行、"
       "组织措施（已修改）；单位工程“教学楼”：取费（已修改）），是否继续？"},
      {"a road that does not count what comes in",
       outcome(std::nullopt, {}, {{"整体工程", "最低费率"}}),
       "导入将改写现有的数据（整体工程：最低费率（已修改）），是否继续？"},
      {"rows removed, nothing typed written over",
       outcome(5, TRowCounts{4, 0, {{"专业工程“建筑”", "清单", 4}}}, {}),
       "将导入清单5行，并删除现有的清单4行（专业工程“建筑”：清单4行），是否继续？"},
      {"nothing removed, nothing written over", outcome(5, {}, {}), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ImportQuestion(c.o), c.question);
  }
  // A specialty of another kind first; the replaced units of a rebuild beside the project's
  // table written over.
  TImportOutcome kinds = outcome(1, {}, {org});
  kinds.otherKinds = {"文件的专业为装饰，将导入到“教学楼/建筑”"};
  EXPECT_EQ(ImportQuestion(kinds),
            "文件的专业为装饰，将导入到“教学楼/建筑”。\n将导入清单1行，并改写现有的数据（专业工程"
            "“教学楼/建筑”：组织措施（已修改）），是否继续？");
  TImportOutcome rebuilt = outcome(1, {}, {{"整体工程", "整体组织措施"}});
  rebuilt.removedParts = {"单位工程“综合楼”：取费（已修改）"};
  EXPECT_EQ(ImportQuestion(rebuilt),
            "将导入清单1行，并删除或改写现有的数据（单位工程“综合楼”：取费（已修改）；整体工程："
            "整体组织措施（已修改）），是否继续？");
  // The grid's question of 导入Excel.
  const std::string line = "专业工程“建筑”：组织措施（已修改）";
  EXPECT_EQ(RemovalQuestion(0, 3, 0, line),
            "将导入3行，并改写现有的数据（专业工程“建筑”：组织措施（已修改）），是否继续？");
  EXPECT_EQ(RemovalQuestion(2, 3, 1, line),
            "将导入3行（1行不导入），并删除现有的2行，改写现有的数据（专业工程“建筑”：组织措施（已"
            "修改）），是否继续？");
  EXPECT_EQ(RemovalQuestion(0, std::nullopt, 0, line),
            "导入将改写现有的数据（专业工程“建筑”：组织措施（已修改）），是否继续？");
  EXPECT_EQ(RemovalQuestion(2, 3, 1), "将导入3行（1行不导入），并删除现有的2行，是否继续？");
}

// The rebuild's question: every unit it takes out is named, then what they held, then what it
// writes over of the project's own tables; worked by hand. Untouched units alone ask nothing
// (the rebuild was just agreed to).
TEST(TypedTables, TheRebuildsQuestionNamesEveryUnitItTakesOut) {
  const struct {
    const char* what;
    TRowCounts removed;
    std::vector<std::string> parts;
    std::vector<std::string> units;
    std::vector<TOverwrittenTable> overwritten;
    const char* question;
  } cases[] = {
      {"two units with bill rows, one with its count",
       TRowCounts{16, 0, {}},
       {"单位工程“教学楼”：清单11行", "单位工程“宿舍楼”：相同栋数2、清单5行"},
       {"教学楼", "宿舍楼"},
       {},
       "将导入清单1行，并删除现有的单位工程“教学楼”、“宿舍楼”，清单16行（单位工程“教学楼”：清单11"
       "行；单位工程“宿舍楼”：相同栋数2、清单5行），是否继续？"},
      {"a unit that held only a typed rate, beside an untouched one",
       {},
       {"单位工程“综合楼”：取费（已修改）"},
       {"综合楼", "附楼"},
       {},
       "将导入清单1行，并删除现有的单位工程“综合楼”、“附楼”（单位工程“综合楼”：取费（已修改）），"
       "是否继续？"},
      {"bill and other rows, and the project's own table written over",
       TRowCounts{4, 1, {}},
       {"单位工程“综合楼”：清单4行、组织措施1行"},
       {"综合楼"},
       {{"整体工程", "整体组织措施"}},
       "将导入清单1行，并删除现有的单位工程“综合楼”，清单4行，其他表1行，删除或改写现有的数据（"
       "单位工程“综合楼”：清单4行、组织措施1行；整体工程：整体组织措施（已修改）），是否继续？"},
      {"untouched units only", {}, {}, {"单位工程"}, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TImportOutcome o;
    o.status = TImportOutcome::Imported;
    o.imported = TRowCounts{1, 0, {}};
    o.removed = c.removed;
    o.removedParts = c.parts;
    o.removedUnits = c.units;
    o.overwritten = c.overwritten;
    EXPECT_EQ(ImportQuestion(o), c.question);
  }
}

}  // namespace
}  // namespace tl::test
