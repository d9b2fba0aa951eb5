// The project session's tables, tree rules and row commands.
#include <gtest/gtest.h>

#include <set>

#include "session_env.h"
#include "tenderloom/base/detail_packet.h"
#include "tenderloom/project/grid_template.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tests/common/scripted_user_io.h"

namespace tl::test {
namespace {

// The page table is pinned by counts: 38 main pages whose index fields run 0..37 in order, five
// sub-page controls of fixed sizes, and 42 grids. Each grid may sit on only one page, and every
// grid of ProjectGrids must be reachable from some page. Adding a page or a grid means changing
// these numbers.
TEST(SessionTables, PageTableCoversEveryGridOnce) {
  EXPECT_EQ(PagesOf("pgc_Main").size(), 38u);
  for (size_t i = 0; i < 38; ++i) EXPECT_EQ(PagesOf("pgc_Main")[i]->index, int(i));
  EXPECT_EQ(PagesOf("pc_AllOrg").size(), 5u);
  EXPECT_EQ(PagesOf("pc_AllOther").size(), 2u);
  EXPECT_EQ(PagesOf("pc_AllRCJ").size(), 4u);
  EXPECT_EQ(PagesOf("pc_UnitRCJ").size(), 4u);
  EXPECT_EQ(PagesOf("pc_OtherResume").size(), 3u);
  std::set<std::string> onPages;
  // Pages without a grid (null or an empty name) are skipped. insert's second member is false on a
  // repeat, so a grid placed on two pages fails here with its name.
  for (const TPageInfo& p : ProjectPages())
    if (p.grid && *p.grid) {
      EXPECT_TRUE(onPages.insert(p.grid).second) << p.grid;
    }
  EXPECT_EQ(ProjectGrids().size(), 42u);
  for (const TGridInfo& g : ProjectGrids()) EXPECT_TRUE(onPages.count(g.name)) << g.name;
}

// SessionEnv lays the grids out from ColumnsOf. Each grid's column count and its captions, in
// order, must therefore match that function exactly, including the generic three-column layout of
// grids it does not name.
TEST(SessionTables, GridsAreBuiltFromTheColumnLayout) {
  SessionEnv env;
  ScriptedUserIO io;
  auto s = env.NewSession(io);
  for (const TGridInfo& g : ProjectGrids()) {
    TreeList* grid = s->Grid(g.name);
    ASSERT_NE(grid, nullptr) << g.name;
    auto cols = ColumnsOf(g.name);
    ASSERT_EQ(grid->ColumnCount(), cols.size()) << g.name;
    for (size_t i = 0; i < cols.size(); ++i) EXPECT_EQ(grid->Column(i).caption, cols[i].caption);
  }
  // Grid lookup ignores letter case, so the lowercase name yields the same pointer. An unknown
  // name yields nullptr and does not create a grid.
  EXPECT_EQ(s->Grid("treelist_section"), s->Grid("TreeList_Section"));
  EXPECT_EQ(s->Grid("TreeList_Nothing"), nullptr);
}

// ---- context menu ----

struct MenuCase {
  // One row of the context-menu table: the side (true for tender, false for bid), the tree level
  // (0 root, 1 unit, 2 specialty), the region set on the context, and the ImportBySingle setting,
  // followed by the expected item states.
  bool tender;
  int level;
  std::string region;
  bool bySingle;
  // expected: visible/enabled of MenNewProgram, MenNewUnitA, MenDelNode, N2, N8
  TMenuItemState newProgram, newUnit, del, n2, n8;
};

TEST(SessionTreeRules, ContextMenuTable) {
  // hidden and gone differ only in enabled, which eq does not compare for an invisible item. Both
  // therefore assert only that the item is not shown.
  const TMenuItemState on{true, true}, disabled{true, false}, hidden{false, true},
      gone{false, false};
  // Read off the table: on the bid side the three node commands are hidden at every level, a
  // non-empty region hides N2 at every level, and N8 shows only at the root. On the tender side,
  // new-program is greyed at a specialty, and new-unit and delete are greyed at the root. Example:
  // tender, level 1, bySingle gives N2 hidden, but without bySingle it is on.
  const MenuCase cases[] = {
      {true, 0, "", false, on, disabled, disabled, on, on},
      {true, 1, "", false, on, on, on, on, hidden},
      {true, 2, "", false, disabled, on, on, on, hidden},
      {true, 0, "温州市瓯海区", false, on, disabled, disabled, gone, on},
      {true, 2, "", true, disabled, on, on, on, hidden},
      {true, 2, "温州市龙湾区", true, disabled, on, on, gone, hidden},
      {true, 1, "", true, on, on, on, hidden, hidden},
      {false, 0, "", false, hidden, hidden, hidden, on, on},
      {false, 1, "", false, hidden, hidden, hidden, on, hidden},
      {false, 2, "", false, hidden, hidden, hidden, on, hidden},
      {false, 0, "温州市龙湾区", false, hidden, hidden, hidden, gone, on},
  };
  for (const MenuCase& c : cases) {
    // Each case gets its own environment. The region and ImportBySingle are written on its context
    // before the session is made, so no case sees another's settings.
    SessionEnv env(c.tender);
    env.ctx->setInfo.Region = c.region;
    env.ctx->settings.ImportBySingle = c.bySingle;
    ScriptedUserIO io;
    auto s = env.NewSession(io);
    // The tree is built by hand with one unit under the root and one specialty under it, with no
    // templates involved. The level field only picks which of the three nodes is tested.
    auto* root = s->Tree.SetRoot("P", std::make_unique<TPrjAttri>());
    auto* unit = s->Tree.AddUnit("U", std::make_unique<TProgramAttri>());
    auto* spec = s->Tree.AddSpecialty(unit, "S", std::make_unique<TUnitAttri>());
    TProjectNode* node = c.level == 0 ? root : c.level == 1 ? unit : spec;
    s->Tree.focused = node;
    auto m = s->NodeContextMenu(node);
    ASSERT_TRUE(m.has_value());
    const std::string where = (c.tender ? "tender" : "bid") + std::string(" level ") +
                              std::to_string(c.level) + " " + c.region +
                              (c.bySingle ? " bySingle" : "");
    // enabled is compared only when the expected item is visible, so a hidden item's enabled flag
    // is left free.
    auto eq = [&](const TMenuItemState& a, const TMenuItemState& b, const char* item) {
      EXPECT_EQ(a.visible, b.visible) << where << " " << item << " visible";
      if (a.visible) {
        EXPECT_EQ(a.enabled, b.enabled) << where << " " << item << " enabled";
      }
    };
    eq(m->MenNewProgram, c.newProgram, "MenNewProgram");
    eq(m->MenNewUnitA, c.newUnit, "MenNewUnitA");
    eq(m->MenDelNode, c.del, "MenDelNode");
    eq(m->N2, c.n2, "N2");
    // XML2 has no column of its own in the table because its visibility always follows N2's.
    EXPECT_EQ(m->N2.visible, m->XML2.visible);
    eq(m->N8, c.n8, "N8");
    EXPECT_FALSE(m->N9.visible);
    // Not on another node than the focused one, and never in the final state.
    EXPECT_FALSE(s->NodeContextMenu(node == root ? unit : root).has_value());
    env.ctx->setInfo.FileState = 255;  // the bid file: final, editing locked
    EXPECT_FALSE(s->NodeContextMenu(node).has_value());
  }
}

// ---- new nodes, org codes, delete ----

// A session with a new project's root and a 建筑 organisation-measure template whose codes the
// [Org] list names.
class NewProjectTest : public ::testing::Test {
 protected:
  // The [Org] list is written under keys "1" and "2", both naming ZZCS_AQ and ZZCS_WM. One
  // four-row template is saved under both the 建筑 and 装饰 names. All of this happens before the
  // project opens, so new specialties find these files.
  void SetUp() override {
    std::filesystem::create_directories(env.app + "组织措施模板");
    IniFile org(env.app + "组织措施编码检查.ini");
    org.WriteString("Org", "1", "ZZCS_AQ;ZZCS_WM");
    org.WriteString("Org", "2", "ZZCS_AQ;ZZCS_WM");
    org.UpdateFile();
    {
      TreeList t;
      for (int i = 0; i < 4; ++i) t.AddColumn(TreeListColumn::Named("c" + std::to_string(i)));
      // Column 0 holds the code, column 1 the name, and column 2 the variable that the [Org] list
      // is matched against.
      auto row = [&](const char* code, const char* name, const char* var) {
        TreeListNode* n = t.AddTop();
        n->SetText(0, code);
        n->SetText(1, name);
        n->SetText(2, var);
      };
      row("041109001001", "安全文明施工费", "ZZCS_AQ");
      row("041109002001", "夜间施工增加费", "ZZCS_YJ");
      // The padding spaces are dropped on the way into the grid: OrgCodes later reads this row as
      // "041109003001".
      row(" 041109003001 ", "文明施工费", "ZZCS_WM");
      // This code is listed (ZZCS_AQ) but is too short to carry a three-digit serial. It shows
      // that such codes are left as they are.
      row("04110900", "短编码", "ZZCS_AQ");
      ASSERT_TRUE(SaveGridTemplate(t, env.app + "组织措施模板/建筑.ZZCS"));
      ASSERT_TRUE(SaveGridTemplate(t, env.app + "组织措施模板/装饰.ZZCS"));
    }
    TPrjAttri attri;
    attri.ProjectName = "测试工程";
    attri.BuildCompany = "建设单位";
    attri.PasswordDigest = "x";
    s = OpenProjectWindow(*env.ctx, io, nullptr, &attri, "", "");
    ASSERT_NE(s, nullptr);
  }

  // Reads column 0 of the organisation-measure grid in pre-order. After NewSpecialtyNode, this
  // grid shows the codes of the specialty just made.
  std::vector<std::string> OrgCodes() {
    std::vector<std::string> out;
    TreeList* g = s->Grid("TreeList_Unit_Measure_Org");
    for (TreeListNode* n : g->PreOrder()) out.push_back(n->Text(0));
    return out;
  }

  // The members are constructed before SetUp runs, so env's program folder already exists when
  // SetUp writes into env.app.
  SessionEnv env;
  ScriptedUserIO io;
  std::unique_ptr<TProjectSession> s;
};

// A freshly opened project has only its root, with a 38-character ProjectId. The project-level tab
// shows and the unit fee tab does not. The main page control starts on ts_PrjInfo, and no message
// is shown.
TEST_F(NewProjectTest, NewProjectShowsTheRootOnly) {
  ASSERT_NE(s->Tree.Root(), nullptr);
  EXPECT_EQ(s->Tree.Root()->text, "测试工程");
  EXPECT_EQ(s->Caption, "测试工程");
  EXPECT_EQ(s->Tree.UnitCount(), 0u);
  EXPECT_EQ(s->Tree.Root()->project->ProjectId.size(), 38u);
  EXPECT_TRUE(s->TabVisible("ts_PrjInfo"));
  EXPECT_FALSE(s->TabVisible("TabSheet_MFee"));
  EXPECT_EQ(s->ActivePages["pgc_Main"], "ts_PrjInfo");
  EXPECT_EQ(s->TabStates["ts_PrjInfo"].caption, "2工程信息");
  EXPECT_TRUE(io.shown.empty());
}

// Worked example with UpDateOrgCode on: the last three digits of a listed code become the count of
// specialties in the same family. For the second 建筑, ZZCS_AQ becomes 041109001002 and ZZCS_WM
// becomes 041109003002. The unlisted ZZCS_YJ keeps 041109002001.
TEST_F(NewProjectTest, OrgCodeSerialFollowsTheSpecialtiesOfTheSameFamily) {
  env.ctx->settings.UpDateOrgCode = true;
  TProjectNode* unit = s->NewUnitNode();
  ASSERT_NE(unit, nullptr);
  // First 建筑: the template's codes stay.
  ASSERT_NE(s->NewSpecialtyNode(1), nullptr);
  EXPECT_EQ(OrgCodes(),
            (std::vector<std::string>{"041109001001", "041109002001", "041109003001", "04110900"}));
  // Second 建筑: serial + 1 for the listed variables only; too short a code stays.
  s->Tree.focused = unit;
  ASSERT_NE(s->NewSpecialtyNode(1), nullptr);
  EXPECT_EQ(OrgCodes(),
            (std::vector<std::string>{"041109001002", "041109002001", "041109003002", "04110900"}));
  // 装饰 after two 建筑: the pair counts them too (n = 3).
  ASSERT_NE(s->NewSpecialtyNode(2), nullptr);
  EXPECT_EQ(OrgCodes()[0], "041109001003");
  // 安装 is of another family: no [Org] list, codes from its (missing) template: empty grid.
  ASSERT_NE(s->NewSpecialtyNode(3), nullptr);
  EXPECT_TRUE(OrgCodes().empty());
  EXPECT_TRUE(io.shown.empty());
}

// With the setting off, a second 建筑 keeps the template's serial 001.
TEST_F(NewProjectTest, OrgCodesStayWhenTheSettingIsOff) {
  env.ctx->settings.UpDateOrgCode = false;
  s->NewUnitNode();
  s->NewSpecialtyNode(1);
  s->NewSpecialtyNode(1);
  EXPECT_EQ(OrgCodes()[0], "041109001001");
}

// In ColumnsOf's summary layout, the columns are serial, name, same count, GUID and FLAGLOCK. The
// new unit's row thus reads "1", its name, "1", its UnitId and the flag "2". Making the unit also
// swaps the visible tabs from project level to unit level.
TEST_F(NewProjectTest, NewNodesSeedTheirParentsFeeRows) {
  TProjectNode* unit = s->NewUnitNode();
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->text, "单位工程");
  EXPECT_EQ(unit->unit->UnitName, "单位工程");
  EXPECT_EQ(unit->unit->SameCount, 1);
  EXPECT_EQ(s->Tree.focused, unit);
  TreeList* sum = s->Grid("TreeList_WorkPrjInfo");
  ASSERT_EQ(sum->TopCount(), 1u);
  EXPECT_EQ(sum->Top(0)->Text(0), "1");
  EXPECT_EQ(sum->Top(0)->Text(1), "单位工程");
  EXPECT_EQ(sum->Top(0)->Text(2), "1");
  EXPECT_EQ(sum->Top(0)->Text(3), unit->unit->UnitId);
  EXPECT_EQ(sum->Top(0)->Text(4), "2");
  EXPECT_TRUE(s->TabVisible("TabSheet_MFee"));
  EXPECT_FALSE(s->TabVisible("ts_PrjInfo"));

  // Discipline 3 is named 安装. The unit's fee grid gets one row for it, holding the specialty's
  // FileId in the GUID column and the same flag "2". The binder switches to column file 3, and the
  // section is marked modified.
  TProjectNode* spec = s->NewSpecialtyNode(3);
  ASSERT_NE(spec, nullptr);
  EXPECT_EQ(spec->text, "安装");
  EXPECT_EQ(spec->specialty->SpecialtyType, 3);
  EXPECT_EQ(s->GridBinder->ColumnsFileNo, 3);
  EXPECT_TRUE(s->SectionModified);
  TreeList* fee = s->Grid("TreeList_MFee");
  ASSERT_EQ(fee->TopCount(), 1u);
  EXPECT_EQ(fee->Top(0)->Text(1), "安装");
  EXPECT_EQ(fee->Top(0)->Text(3), spec->specialty->FileId);
  EXPECT_EQ(fee->Top(0)->Text(4), "2");
  EXPECT_EQ(s->NodeEdits.specialtyName, "安装");
  EXPECT_TRUE(s->TabVisible("ts_SubSection"));
  // Cancelled discipline dialog: nothing.
  EXPECT_EQ(s->NewSpecialtyNode(0), nullptr);
}

// A unit made from a record that carries a name (a bid file's group) shows that name in the
// tree and the project summary; a record without one shows the tree's own caption.
TEST_F(NewProjectTest, AUnitShowsTheNameItsRecordCarries) {
  // The loop runs once with a name and once with an empty name, and the empty one falls back to
  // 单位工程. Each row is then found in the summary by the UnitId in column 3.
  for (const std::string name : {"教学楼", ""}) {
    SCOPED_TRACE(name);
    auto record = std::make_unique<TProgramAttri>();
    record->UnitName = name;
    record->SameCount = 1;
    record->UnitId = TTreeListRW::NewGUIDString();
    const std::string id = record->UnitId;
    std::string message;
    // Level 1 under the root adds a unit; -1 is passed as the index argument.
    ASSERT_TRUE(s->AddTreeNode(1, s->Tree.Root(), nullptr, std::move(record), -1, message));
    TProjectNode* unit = s->Tree.Unit(s->Tree.UnitCount() - 1);
    const std::string shown = name.empty() ? "单位工程" : name;
    EXPECT_EQ(unit->text, shown);
    TreeList* sum = s->Grid("TreeList_WorkPrjInfo");
    TreeListNode* row = sum->FindNodeByText(3, id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Text(1), shown);
    s->Tree.focused = s->Tree.Root();
  }
}

// Two units, the first with one specialty. Their summary rows are serials 1 and 2.
TEST_F(NewProjectTest, DeletingAUnitNotesItsFilesAndDropsItsSummaryRow) {
  TProjectNode* u1 = s->NewUnitNode();
  const std::string u1Id = u1->unit->UnitId;
  TProjectNode* sp = s->NewSpecialtyNode(1);
  const std::string spId = sp->specialty->FileId;
  s->Tree.focused = s->Tree.Root();
  TProjectNode* u2 = s->NewUnitNode();
  TreeList* sum = s->Grid("TreeList_WorkPrjInfo");
  ASSERT_EQ(sum->TopCount(), 2u);
  EXPECT_EQ(sum->Top(1)->Text(0), "2");

  // Answering No keeps both units. The question names the unit and warns that its specialties go
  // with it.
  io.answers = {Answer::No};
  EXPECT_FALSE(s->AskDeleteNode(u1));
  EXPECT_EQ(s->Tree.UnitCount(), 2u);
  EXPECT_EQ(io.shown.back().text, "将一起删除[单位工程]存在的专业工程,确定删除");
  EXPECT_EQ(io.shown.back().caption, "确认删除");

  // Answering Yes removes the unit and its specialty. DeletedNodeFiles lists the unit's id first,
  // then the specialty's file id. The remaining summary row is renumbered, and focus returns to
  // the root.
  io.answers = {Answer::Yes};
  s->Tree.focused = u1;
  ASSERT_TRUE(s->AskDeleteNode(u1));
  EXPECT_EQ(s->Tree.UnitCount(), 1u);
  EXPECT_EQ(s->DeletedNodeFiles, (std::vector<std::string>{u1Id, spId}));
  ASSERT_EQ(sum->TopCount(), 1u);
  EXPECT_EQ(sum->Top(0)->Text(3), u2->unit->UnitId);
  EXPECT_EQ(sum->Top(0)->Text(0), "1");  // renumbered
  EXPECT_EQ(s->Tree.focused, s->Tree.Root());
}

// ValidateNodeName trims spaces, and a blank name keeps the current name. A name with a forbidden
// character is refused with a message. Renaming a unit rewrites its summary row, and renaming the
// root changes the caption and ProjectName.
TEST_F(NewProjectTest, RenameAndSameCountBoxes) {
  TProjectNode* unit = s->NewUnitNode();
  EXPECT_TRUE(s->NodeRenameAllowed());
  auto name = s->ValidateNodeName(unit, "  一号楼 ");
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(*name, "一号楼");
  EXPECT_EQ(unit->unit->UnitName, "一号楼");
  EXPECT_EQ(s->Grid("TreeList_WorkPrjInfo")->Top(0)->Text(1), "一号楼");
  EXPECT_EQ(*s->ValidateNodeName(unit, "   "), "一号楼");
  EXPECT_FALSE(s->ValidateNodeName(unit, "a/b").has_value());
  EXPECT_EQ(io.shown.back().text, "名称不能输入 / \\ : * ? \" < > | 等字符!");
  auto root = s->ValidateNodeName(s->Tree.Root(), "新名称");
  ASSERT_TRUE(root.has_value());
  EXPECT_EQ(s->Caption, "新名称");
  EXPECT_EQ(s->Tree.Root()->project->ProjectName, "新名称");

  // Worked cases for the focused unit: an empty, zero, negative or non-numeric entry is stored as
  // 1, and "12" stays 12. The result is written to the unit record and to NodeEdits alike.
  for (auto [in, out] : std::vector<std::pair<std::string, std::string>>{
           {"", "1"}, {"0", "1"}, {"-3", "1"}, {"abc", "1"}, {"12", "12"}}) {
    s->Tree.focused = unit;
    EXPECT_EQ(s->StoreSameCount(in, false), out) << in;
    EXPECT_EQ(std::to_string(unit->unit->SameCount), out);
    EXPECT_EQ(s->NodeEdits.unitSameCount, out);
  }
  TProjectNode* spec = s->NewSpecialtyNode(4);
  s->Tree.focused = spec;
  // With true the count goes to the focused specialty instead. Storing it marks the fees modified.
  EXPECT_EQ(s->StoreSameCount("", true), "1");
  EXPECT_EQ(s->StoreSameCount("5", true), "5");
  EXPECT_EQ(spec->specialty->SameCount, 5);
  EXPECT_EQ(s->NodeEdits.specialtySameCount, 5);
  EXPECT_TRUE(s->FeeModified);
  // The key filter accepts digits and backspace, and rejects the minus sign and the decimal point.
  EXPECT_TRUE(TProjectSession::SameCountKeyAccepted(U'7'));
  EXPECT_TRUE(TProjectSession::SameCountKeyAccepted(U'\b'));
  EXPECT_FALSE(TProjectSession::SameCountKeyAccepted(U'-'));
  EXPECT_FALSE(TProjectSession::SameCountKeyAccepted(U'.'));
}

TEST_F(NewProjectTest, RegionalEditionLocationBoxAndUnitFees) {
  // Setting a region turns on the regional behaviour. The hook records which node's fees get
  // summed.
  env.ctx->setInfo.Region = "台州市黄岩区";
  std::vector<std::string> summed;
  s->hooks.SumRegionalUnitFees = [&](TProjectNode* n) { summed.push_back(n->text); };
  TProjectNode* unit = s->NewUnitNode();
  TProjectNode* a = s->NewSpecialtyNode(1);
  s->Tree.focused = unit;
  TProjectNode* b = s->NewSpecialtyNode(4);
  // Cleared because making the specialties may already have called the hook.
  summed.clear();
  // The location box follows the second argument: 建筑 gets three items and 市政土建 two. The hook is
  // called for the first argument, the node being left, as the recorded order 市政土建 then 建筑 shows.
  ASSERT_TRUE(s->SwitchNode(b, a));
  EXPECT_EQ(s->LocationBoxItems, (std::vector<std::string>{"非市区", "市区一般", "市区临街"}));
  ASSERT_TRUE(s->SwitchNode(a, b));
  EXPECT_EQ(s->LocationBoxItems, (std::vector<std::string>{"非市区", "市区一般"}));
  EXPECT_EQ(summed, (std::vector<std::string>{"市政土建", "建筑"}));
  summed.clear();
  s->CommitCurrentNode();
  EXPECT_EQ(summed, (std::vector<std::string>{"建筑"}));  // each unit's first specialty
}

// Cancel keeps the window, and No closes without saving. Yes closes only once SaveProjectForClose
// is set and returns true. A locked final file closes without asking, so no message is added.
TEST_F(NewProjectTest, CloseQuestion) {
  io.answers = {Answer::Cancel};
  EXPECT_EQ(s->AskClose(), TCloseAnswer::KeepOpen);
  EXPECT_EQ(io.shown.back().text, "是否保存 [测试工程] 工程？");
  io.answers = {Answer::No};
  EXPECT_EQ(s->AskClose(), TCloseAnswer::CloseWithoutSaving);
  // Yes without a save operation: refused, the window stays.
  io.answers = {Answer::Yes};
  EXPECT_EQ(s->AskClose(), TCloseAnswer::KeepOpen);
  s->hooks.SaveProjectForClose = [] { return true; };
  io.answers = {Answer::Yes};
  EXPECT_EQ(s->AskClose(), TCloseAnswer::CloseSaved);
  env.ctx->setInfo.FileState = 255;  // the bid file: final, editing locked
  const size_t before = io.shown.size();
  EXPECT_EQ(s->AskClose(), TCloseAnswer::CloseWithoutSaving);
  EXPECT_EQ(io.shown.size(), before);
}

// ---- rows ----

class RowsTest : public ::testing::Test {
 protected:
  // Each call makes a fresh environment for the requested side and replaces the previous one. io
  // is shared across calls, so tests clear io.shown when they need a clean record.
  std::unique_ptr<TProjectSession> Make(bool tender) {
    env = std::make_unique<SessionEnv>(tender);
    return env->NewSession(io);
  }
  std::unique_ptr<SessionEnv> env;
  ScriptedUserIO io;
};

// New fee rows get the side's flag in column 4, the FLAGLOCK column of this layout: "6" on the
// tender side and "11" on the bid side. InsertRow puts the new row before the focused one, here at
// the top.
TEST_F(RowsTest, NewRowsCarryTheSidesFlag) {
  for (bool tender : {true, false}) {
    auto s = Make(tender);
    TreeList& g = *s->Grid("TreeList_MFee");
    TreeListNode* a = s->AppendRow(g);
    EXPECT_EQ(a->Text(4), tender ? "6" : "11");
    g.SetFocused(a);
    TreeListNode* b = s->InsertRow(g);
    EXPECT_EQ(g.Top(0), b);
    EXPECT_EQ(b->Text(4), tender ? "6" : "11");
  }
}

// A new row of a bill grid takes the kind its place implies: a bill item, or a quota row where
// it follows a quota row or hangs under a bill item; other grids get no kind.
TEST_F(RowsTest, NewBillRowsTakeTheKindOfTheirPlace) {
  auto s = Make(true);
  TreeList& g = *s->Grid("TreeList_Section");
  // In ColumnsOf's bill layout, the kind column is 类别. Kind "8" marks a bill item and "10" a quota
  // row.
  const int kind = s->BillTypeColumn(g);
  ASSERT_GE(kind, 0);
  auto kindOf = [&](const TreeListNode* n) { return n->Text(size_t(kind)); };
  TreeListNode* item = s->AppendRow(g);
  EXPECT_EQ(kindOf(item), "8");
  // Under the bill item: one of its quota rows.
  TreeListNode* quota = g.AddChild(item);
  quota->SetText(size_t(kind), "10");
  g.SetFocused(quota);
  // InsertRowBelow on a child row keeps the new row under the same parent.
  TreeListNode* below = s->InsertRowBelow(g);
  EXPECT_EQ(below->Parent(), item);
  EXPECT_EQ(kindOf(below), "10");
  // Appended after the last quota row: another quota row; after a bill item: a bill item.
  EXPECT_EQ(kindOf(s->AppendRow(g)), "10");
  // Relabels the row just appended as a bill item, so the next append follows it and takes "8".
  g.Top(g.TopCount() - 1)->SetText(size_t(kind), "8");
  EXPECT_EQ(kindOf(s->AppendRow(g)), "8");
  // Inserted before the first row: a bill item.
  g.SetFocused(g.Top(0));
  EXPECT_EQ(kindOf(s->InsertRow(g)), "8");
  // The technical measures alike; a fee table has no kind to take.
  TreeList& tec = *s->Grid("TreeList_Unit_Measure_Tec");
  const int tecKind = s->BillTypeColumn(tec);
  ASSERT_GE(tecKind, 0);
  EXPECT_EQ(s->AppendRow(tec)->Text(size_t(tecKind)), "8");
  TreeList& fee = *s->Grid("TreeList_MFee");
  TreeListNode* feeRow = s->AppendRow(fee);
  // Only the flag column of the fee row is filled; every other cell stays empty.
  for (size_t c = 0; c < fee.ColumnCount(); ++c)
    if (fee.Column(c).caption != "FlagLock" && fee.Column(c).caption != "FLAGLOCK")
      EXPECT_EQ(feeRow->Text(c), "") << fee.Column(c).caption;
}

TEST_F(RowsTest, InsertBeforeATotalRowIsRefused) {
  auto s = Make(true);
  TreeList& g = *s->Grid("TreeList_Unit_Measure_Org");
  // Column 2 of this layout is the variable. The value Other_Total marks a total row.
  TreeListNode* total = g.AddTop();
  total->SetText(2, "Other_Total");
  g.SetFocused(total);
  s->InsertRowBeforeFocused(g);
  EXPECT_EQ(g.TopCount(), 1u);
  EXPECT_EQ(io.shown.back().text, "不能在合计列前插入！");
  // FreeEdit lifts the rule, and the row goes in before the total.
  s->GridBinder->FreeEdit = true;
  s->InsertRowBeforeFocused(g);
  EXPECT_EQ(g.TopCount(), 2u);
}

TEST_F(RowsTest, DeleteRowPermissionByFlagAndSide) {
  struct C {
    std::string flag;
    bool tender, freeEdit, allowed;
  };
  // Worked from the table: a non-numeric or missing flag and flag 21 are deletable, and flag 0 is
  // refused. On the tender side 6 is deletable and 20 is not. On the bid side 11 is deletable,
  // while 5 and 10 are not. Free edit allows 3 but still refuses 15.
  const C cases[] = {
      {"", true, false, true},    {"abc", false, false, true}, {"21", true, false, true},
      {"0", true, false, false},  {"5", false, false, false},  {"3", true, true, true},
      {"6", true, false, true},   {"10", false, false, false}, {"11", false, false, true},
      {"20", true, false, false}, {"15", true, true, false},
  };
  for (const C& c : cases) {
    auto s = Make(c.tender);
    s->GridBinder->FreeEdit = c.freeEdit;
    TreeList& g = *s->Grid("TreeList_MFee");
    TreeListNode* r = g.AddTop();
    r->SetText(4, c.flag);
    g.SetFocused(r);
    io.shown.clear();
    io.answers = {Answer::Yes};
    EXPECT_EQ(s->DeleteRow(g), c.allowed) << c.flag << " " << c.tender << c.freeEdit;
    EXPECT_EQ(g.TopCount(), c.allowed ? 0u : 1u);
    if (!c.allowed) {
      EXPECT_EQ(io.shown.back().text, "不能删除当前锁定行!");
    }
  }
  // Answering No changes nothing.
  auto s = Make(true);
  TreeList& g = *s->Grid("TreeList_MFee");
  g.SetFocused(g.AddTop());
  io.answers = {Answer::No};
  EXPECT_FALSE(s->DeleteRow(g));
  EXPECT_EQ(g.TopCount(), 1u);
  EXPECT_EQ(io.shown.back().text, "确定删除当前行吗？");
}

// Rows with flags -1 (none), 0..20 and 21 in the bill grid; what delete-all leaves.
TEST_F(RowsTest, DeleteAllTable) {
  // K keeps the row as it is, E empties it, and D deletes it.
  enum A { K, E, D };
  struct C {
    bool tender, freeEdit, emptyLocked;
    std::vector<A> expect;  // for flags none, 0, 1, ..., 20, 21
  };
  // Slot 0 is the row without a flag, and slot f+1 is flag f. Rows without a flag or above 20 are
  // deleted, and free edit deletes 0..5. Flag 0 is kept, while 1 and 2 are each kept on one side
  // and emptied on the other. Flags 3..5 are emptied. Flags 6..10 are deleted on the tender side
  // and emptied on the bid side, and 11..20 the reverse.
  auto table = [](bool tender, bool freeEdit) {
    std::vector<A> v{D};
    for (int f = 0; f <= 21; ++f) {
      A a;
      if (f > 20)
        a = D;
      else if (f <= 5 && freeEdit)
        a = D;
      else if (f == 0)
        a = K;
      else if (f == 2)
        a = tender ? K : E;
      else if (f == 1)
        a = tender ? E : K;
      else if (f <= 5)
        a = E;
      else if (f <= 10)
        a = tender ? D : E;
      else
        a = tender ? E : D;
      v.push_back(a);
    }
    return v;
  };
  // The written-out cases of the row-editing rules.
  const std::vector<A> bidNoFree = table(false, false);
  EXPECT_EQ(bidNoFree[1], K);   // flag 0
  EXPECT_EQ(bidNoFree[2], K);   // flag 1
  EXPECT_EQ(bidNoFree[3], E);   // flag 2
  EXPECT_EQ(bidNoFree[11], E);  // flag 10
  EXPECT_EQ(bidNoFree[12], D);  // flag 11
  const std::vector<A> tenderNoFree = table(true, false);
  EXPECT_EQ(tenderNoFree[3], K);   // flag 2
  EXPECT_EQ(tenderNoFree[7], D);   // flag 6
  EXPECT_EQ(tenderNoFree[12], E);  // flag 11

  const C cases[] = {
      {true, false, true, table(true, false)},
      {false, false, true, table(false, false)},
      {true, true, true, table(true, true)},
      {false, true, true, table(false, true)},
  };
  for (const C& c : cases) {
    auto s = Make(c.tender);
    s->GridBinder->FreeEdit = c.freeEdit;
    TreeList& g = *s->Grid("TreeList_Section");
    // 23 rows: one without a flag plus flags 0..21. Column 6 is FLAGLOCK and column 7 the detail
    // column of this layout.
    std::vector<std::string> flags{""};
    for (int f = 0; f <= 21; ++f) flags.push_back(std::to_string(f));
    for (const std::string& f : flags) {
      TreeListNode* r = g.AddTop();
      r->SetText(1, "1");  // type
      r->SetText(2, "010101001" + f);
      r->SetText(3, "name" + f);
      r->SetText(4, "12.5");
      r->SetText(6, f);
      r->SetText(7, "detail");
    }
    s->DeleteAllRows(g, 7, c.emptyLocked);
    // Walks the expected rows and skips the deleted ones. The survivors must keep their order and
    // flag, be emptied or kept as expected, and be renumbered from 1 in column 0.
    size_t row = 0;
    for (size_t i = 0; i < flags.size(); ++i) {
      const std::string where = "flag '" + flags[i] + "' tender " + std::to_string(c.tender) +
                                " free " + std::to_string(c.freeEdit);
      if (c.expect[i] == D) continue;
      ASSERT_LT(row, g.TopCount()) << where;
      TreeListNode* r = g.Top(row++);
      EXPECT_EQ(r->Text(6), flags[i]) << where;  // hidden: never emptied
      if (c.expect[i] == K) {
        EXPECT_EQ(r->Text(3), "name" + flags[i]) << where;
        EXPECT_EQ(r->Text(7), "detail") << where;
      } else {
        EXPECT_EQ(r->Text(3), "") << where;
        EXPECT_EQ(r->Text(7), "") << where;
      }
      EXPECT_EQ(r->Text(0), std::to_string(row)) << where;  // renumbered
    }
    EXPECT_EQ(row, g.TopCount());
  }
}

// A locked column keeps its text even on emptied rows. Both rows carry flag 11, which the tender
// side empties. The type-8 row keeps its code but loses its price, and the row with a provisional
// price keeps its price but loses its code.
TEST_F(RowsTest, DeleteAllEmptiesLockedColumnsNeverAndKeepsCodesAndProvisionalPrices) {
  auto s = Make(true);
  TreeList& g = *s->Grid("TreeList_Section");
  g.Column(3).locked = true;  // 项目名称 locked: never emptied
  auto add = [&](const char* type, const char* prov) {
    TreeListNode* r = g.AddTop();
    r->SetText(1, type);
    r->SetText(2, "CODE");
    r->SetText(3, "NAME");
    r->SetText(4, "9.5");
    r->SetText(5, prov);
    r->SetText(6, "11");  // tender side: empty
  };
  add("8", "");
  add("1", "3.2");
  s->DeleteAllRows(g, 7, true);
  ASSERT_EQ(g.TopCount(), 2u);
  EXPECT_EQ(g.Top(0)->Text(2), "CODE");  // type 8 keeps its code
  EXPECT_EQ(g.Top(0)->Text(3), "NAME");
  EXPECT_EQ(g.Top(0)->Text(4), "");
  EXPECT_EQ(g.Top(1)->Text(2), "");
  EXPECT_EQ(g.Top(1)->Text(4), "9.5");  // a provisional price keeps the unit price
  // EmptyLocked false: rows to empty stay as they are.
  add("1", "");
  s->DeleteAllRows(g, 7, false);
  EXPECT_EQ(g.Top(2)->Text(2), "CODE");
}

// No leaves the row and SectionModified unset. Yes clears the grid and sets it.
TEST_F(RowsTest, DeleteAllAskedFirst) {
  auto s = Make(true);
  TreeList& g = *s->Grid("TreeList_Section");
  g.AddTop();
  io.answers = {Answer::No};
  s->AskDeleteAllRows(g);
  EXPECT_EQ(g.TopCount(), 1u);
  EXPECT_FALSE(s->SectionModified);
  EXPECT_EQ(io.shown.back().text, "确定删除所有行吗？");
  io.answers = {Answer::Yes};
  s->AskDeleteAllRows(g);
  EXPECT_EQ(g.TopCount(), 0u);
  EXPECT_TRUE(s->SectionModified);
}

// The bill row of the current grid with five detail rows Code 1..5.
class DetailTest : public RowsTest {
 protected:
  // The focused row has kind "10", a quota row, so detail rows may be added to it. Five rows with
  // codes 1..5 and names m1..m5 are posted, and cd_RCJAfterPost writes them into the row's detail
  // cell, column 7.
  void SetUp() override {
    s = Make(true);
    g = s->Grid("TreeList_Section");
    s->GridBinder->SetTreeList(g);
    row = g->AddTop();
    row->SetText(1, "10");
    g->SetFocused(row);
    for (int i = 1; i <= 5; ++i) {
      size_t r = s->cd_RCJ.Append();
      s->cd_RCJ.Set(r, kDetailCodeField, Value(i));
      s->cd_RCJ.Set(r, 1, Value("m" + std::to_string(i)));
    }
    s->cd_RCJAfterPost();
  }
  // Each detail row is rendered as code:name, so both the order and the renumbering show.
  std::vector<std::string> Codes() {
    std::vector<std::string> v;
    for (size_t r = 0; r < s->cd_RCJ.RowCount(); ++r)
      v.push_back(s->cd_RCJ.Text(r, kDetailCodeField) + ":" + s->cd_RCJ.Text(r, 1));
    return v;
  }
  std::unique_ptr<TProjectSession> s;
  TreeList* g = nullptr;
  TreeListNode* row = nullptr;
};

// Inserting at code 3 puts an empty row in that place. m3..m5 move down and are renumbered 4..6.
TEST_F(DetailTest, InsertBeforeCode3GivesSixRowsNumberedInOrder) {
  EXPECT_TRUE(s->RCJInsertRecord(3));
  EXPECT_EQ(Codes(), (std::vector<std::string>{"1:m1", "2:m2", "3:", "4:m3", "5:m4", "6:m5"}));
  // The bill row's detail cell holds the six rows.
  MemTable back;
  ASSERT_TRUE(DecodeDetailPacket(row->Text(7), back));
  EXPECT_EQ(back.RowCount(), 6u);
  EXPECT_TRUE(s->SectionModified);
}

// Appending is allowed only on a quota row, and the new row takes code 6. Kinds 7 and 1000 are
// refused with a message, and a non-numeric kind is refused with no message.
TEST_F(DetailTest, AppendOnlyOnQuotaRows) {
  EXPECT_TRUE(s->RCJAppendRecord());
  EXPECT_EQ(s->cd_RCJ.RowCount(), 6u);
  EXPECT_EQ(s->cd_RCJ.Text(5, kDetailCodeField), "6");
  for (const char* type : {"7", "1000"}) {
    row->SetText(1, type);
    io.shown.clear();
    EXPECT_FALSE(s->RCJAppendRecord());
    EXPECT_EQ(io.shown.back().text, "只有定额才能增加人材机");
  }
  row->SetText(1, "x");
  io.shown.clear();
  EXPECT_FALSE(s->RCJAppendRecord());
  EXPECT_TRUE(io.shown.empty());
}

// No keeps the cell and all five rows, while Yes empties the cell. After that, RCJDeleteRecord
// finds nothing and returns false without asking.
TEST_F(DetailTest, DeleteAllAnsweredNoKeepsTheDetail) {
  const std::string before = row->Text(7);
  io.answers = {Answer::No};
  EXPECT_FALSE(s->RCJDeleteAllRecord());
  EXPECT_EQ(row->Text(7), before);
  EXPECT_EQ(s->cd_RCJ.RowCount(), 5u);
  io.answers = {Answer::Yes};
  EXPECT_TRUE(s->RCJDeleteAllRecord());
  EXPECT_EQ(row->Text(7), "");
  io.answers = {Answer::Yes};
  EXPECT_FALSE(s->RCJDeleteRecord(0));  // empty: nothing to ask
}

}  // namespace
}  // namespace tl::test
