// Page changes set the binder's state; template files; numbering; checked bill-item save.
#include "tenderloom/project/page_changes.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "tenderloom/base/byte_stream.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/project/cell_validation.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tests/project/save/save_env.h"
#include "tests/common/scripted_user_io.h"

namespace tl {
namespace {

using namespace tl::test;

// Each test opens a new, unsaved project window. io supplies queued file paths and answers to
// dialogs and records every message shown, which is what the tests check.
class PageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TPrjAttri attri;
    attri.ProjectName = "页面测试";
    // A fatal failure here means gtest skips the test body, so no test runs with a null session.
    s = OpenProjectWindow(*env.ctx, io, nullptr, &attri, "", "");
    ASSERT_NE(s, nullptr);
  }
  SaveEnv env;
  ScriptedUserIO io;
  std::unique_ptr<TProjectSession> s;
};

TEST_F(PageTest, MachinePageKeepsTheOrganisationMeasureTemplates) {
  ActivatePage(*s, "ts_Measure_org");
  EXPECT_EQ(s->GridBinder->GetTreeList(), s->Grid("TreeList_Unit_Measure_Org"));
  EXPECT_EQ(s->GridBinder->GetTypeColumn(), -2);
  // The machine page binds its own grid but still uses the organisation measure templates: folder
  // 组织措施模板 and extension ZZCS.
  ActivatePage(*s, "ts_Machine");
  EXPECT_EQ(s->GridBinder->GetTreeList(), s->Grid("TreeList_Machine"));
  EXPECT_EQ(s->GridBinder->GetTemplateFolder(), s->AppPath() + "组织措施模板/");
  EXPECT_EQ(s->GridBinder->GetTemplateExt(), "ZZCS");
  EXPECT_TRUE(TabHighlighted(*s, "ts_Machine"));
  EXPECT_FALSE(TabHighlighted(*s, "ts_Measure_org"));
  // A page without a grid leaves no current grid; the résumé page sets nothing.
  ActivatePage(*s, "ts_PrjManInfo");
  EXPECT_EQ(s->GridBinder->GetTreeList(), nullptr);
  ActivatePage(*s, "ts_Qf");
  ActivatePage(*s, "ts_OtherResume");
  EXPECT_EQ(s->GridBinder->GetTreeList(), s->Grid("TreeList_QF"));
}

TEST_F(PageTest, PriceTablesAndOrganisationPages) {
  // Presetting the sub-page of pc_AllRCJ makes the price-table page bind the machine grid,
  // TreeList_AllJX.
  s->ActivePages["pc_AllRCJ"] = "ts_All_Machine";
  ActivatePage(*s, "ts_zyrcjjgb");
  EXPECT_EQ(s->GridBinder->GetTreeList(), s->Grid("TreeList_AllJX"));
  EXPECT_EQ(s->GridBinder->GetTypeColumn(), -3);
  // ActivatePage returns a result that says whether the organisation panel is shown. The security
  // page shows it and the measure-org page hides it.
  auto r = ActivatePage(*s, "ts_AllSecurity");
  EXPECT_TRUE(r.orgPanelVisible);
  EXPECT_EQ(s->GridBinder->GetTreeList(), s->Grid("Grid_Security"));
  r = ActivatePage(*s, "ts_AllMeasureOrg");
  EXPECT_FALSE(r.orgPanelVisible);
  EXPECT_EQ(s->GridBinder->GetTemplateExt(), "AWHL");
}

// An older template: no marker, the row count first, one-byte text lengths.
std::string OldTemplate() {
  std::string out;
  ByteWriter w(out);
  // This count is of top-level rows only. The second row written becomes the first row's child
  // because that row declares one child, so three rows give TopCount 2 and Count 3.
  w.I32(2);  // two top-level rows
  auto row = [&](int children, std::initializer_list<std::string> texts) {
    w.I32(24);
    w.I32(0);
    w.I32(0);
    w.I32(-1);
    w.I32(0);
    w.I32(children);
    w.I32(int32_t(texts.size()));
    for (const std::string& t : texts) {
      // The length byte counts the GBK bytes, not the UTF-8 bytes.
      const std::string g = Utf8ToGbk(t);
      w.U8(uint8_t(g.size()));
      w.Bytes(g);
    }
  };
  row(1, {"1", "安全文明施工费"});
  row(0, {"1.1", "子项"});
  row(0, {"2", "夜间施工"});
  return out;
}

TEST_F(PageTest, OldTemplateLoadsAndRoundTrips) {
  const std::string old = env.root + "old.ZZCS";
  ASSERT_TRUE(WriteFileAtomic(old, OldTemplate()));
  TreeList& org = *s->Grid("TreeList_Unit_Measure_Org");
  // With a full file path and an empty extension, LoadTemplate reads that file directly, and it
  // accepts the older layout.
  ASSERT_TRUE(LoadTemplate(*s, org, old, ""));
  ASSERT_EQ(org.TopCount(), 2u);
  EXPECT_EQ(org.Top(0)->Text(1), "安全文明施工费");
  ASSERT_EQ(org.Top(0)->ChildCount(), 1u);
  EXPECT_EQ(org.Top(0)->Child(0)->Text(1), "子项");
  EXPECT_EQ(org.Top(1)->Text(0), "2");
  EXPECT_TRUE(io.shown.empty());  // no extension: no dialog, no message

  // Export through the page's command and import into another grid.
  ActivatePage(*s, "ts_Measure_org");
  const std::string saved = env.root + "tpl/copy.ZZCS";
  std::filesystem::create_directories(env.root + "tpl");
  // This is the path the export's save dialog will return.
  io.inputs.push_back(saved);
  ExportGridTemplate(*s);
  ASSERT_TRUE(std::filesystem::exists(saved));
  EXPECT_EQ(io.shown.back().text, "模板文件导出成功！");
  // Over an existing file, answering No writes nothing.
  const auto before = std::filesystem::last_write_time(saved);
  io.inputs.push_back(saved);
  // The No answers the overwrite question. Row 1 is changed first, so an unchanged timestamp shows
  // that nothing was written.
  io.answers.push_back(Answer::No);
  org.Top(1)->SetText(1, "changed");
  ExportGridTemplate(*s);
  EXPECT_EQ(std::filesystem::last_write_time(saved), before);
  TreeList& other = *s->Grid("TreeList_Unit_Other");
  // With a folder and an extension, LoadTemplate asks for a file and gets the queued path. The
  // file loaded is the first export, so row 1 still reads 夜间施工 and not "changed".
  io.inputs.push_back(saved);
  ASSERT_TRUE(LoadTemplate(*s, other, env.root + "tpl/", "ZZCS"));
  EXPECT_EQ(io.shown.back().text, "模板导入成功！");
  ASSERT_EQ(other.Count(), 3u);
  EXPECT_EQ(other.Top(1)->Text(1), "夜间施工");
  // A damaged file keeps the grid and says so.
  ASSERT_TRUE(WriteFileAtomic(env.root + "tpl/bad.ZZCS", std::string("\xff\xff\xff\xff\x05", 5)));
  io.inputs.push_back(env.root + "tpl/bad.ZZCS");
  EXPECT_FALSE(LoadTemplate(*s, other, env.root + "tpl/", "ZZCS"));
  EXPECT_EQ(io.shown.back().text, "模板导入失败！");
  // Still 3, the rows from the earlier load: the failed load leaves the grid as it was.
  EXPECT_EQ(other.Count(), 3u);
  // An empty grid has nothing to export.
  TreeList& empty = *s->Grid("TreeList_Unit_Odd");
  // The odd-items grid starts empty in a new project, so SaveTemplate returns false and says there
  // is no data.
  EXPECT_FALSE(SaveTemplate(*s, empty, env.root, "LXXM"));
  EXPECT_EQ(io.shown.back().text, "没有数据可导出！");
}

TEST_F(PageTest, NumberingOnlyOnBillGrids) {
  ActivatePage(*s, "ts_Qf");
  // On the fee page numbering is refused and the modified flag is not touched.
  s->SectionModified = false;
  EXPECT_FALSE(NumberCodeColumn(*s));
  EXPECT_FALSE(s->SectionModified);
  // The bill page needs a specialty to work on, so a unit is created and focused first, and then a
  // specialty under it.
  TProjectNode* u = s->NewUnitNode();
  s->Tree.focused = u;
  TProjectNode* sp = s->NewSpecialtyNode(1);
  ASSERT_NE(sp, nullptr);
  s->Tree.focused = sp;
  ActivatePage(*s, "ts_SubSection");
  AppendBillItem(*s);
  AppendBillItem(*s);
  s->SectionModified = false;
  // Numbering writes a sequence into the 编码 column, so the second row gets "2".
  ASSERT_TRUE(NumberCodeColumn(*s));
  EXPECT_TRUE(s->SectionModified);
  TreeList& bill = *s->Grid("TreeList_Section");
  const int code = Col(bill, "编码");
  EXPECT_EQ(bill.Top(1)->Text(size_t(code)), "2");

  // A level error keeps the bill unsaved and shows the bill page.
  bill.Top(0)->SetText(1, "1");
  bill.Top(1)->SetText(1, "3");
  ActivatePage(*s, "ts_Qf");
  EXPECT_FALSE(SaveSectionChecked(*s));
  EXPECT_EQ(io.shown.back().text, "分部层级错误");
  EXPECT_EQ(s->ActivePages["pgc_Main"], "ts_SubSection");
  EXPECT_TRUE(s->SectionModified);
  bill.Top(1)->SetText(1, "2");
  // With levels 1 and 2 the save passes, clears the modified flag and gives the specialty a file
  // name.
  EXPECT_TRUE(SaveSectionChecked(*s));
  EXPECT_FALSE(s->SectionModified);
  EXPECT_FALSE(s->GetNodeFileName(sp).empty());
}

TEST_F(PageTest, LongTextPopupAndDetailEditing) {
  TProjectNode* u = s->NewUnitNode();
  s->Tree.focused = u;
  TProjectNode* sp = s->NewSpecialtyNode(1);
  ASSERT_NE(sp, nullptr);
  s->Tree.focused = sp;
  ActivatePage(*s, "ts_SubSection");
  TreeListNode* row = AppendBillItem(*s);
  ASSERT_NE(row, nullptr);
  TreeList& bill = *s->Grid("TreeList_Section");
  bill.SetFocused(row);
  row->SetText(size_t(Col(bill, "项目名称")), "挖土方");
  // The popup text comes from the focused row's 项目名称 cell for this popup column. Any other column
  // name gives an empty string.
  EXPECT_EQ(PopupText(*s, "TreeList_SectionColumn6"), "挖土方");
  s->SectionModified = false;
  // Closing with unchanged text returns false and leaves the flag as it was. Changed text is
  // written back into the cell and marks the section modified.
  EXPECT_FALSE(PopupCloseUp(*s, "TreeList_SectionColumn6", "挖土方"));
  EXPECT_FALSE(s->SectionModified);
  EXPECT_TRUE(PopupCloseUp(*s, "TreeList_SectionColumn6", "挖基坑土方"));
  EXPECT_TRUE(s->SectionModified);
  EXPECT_EQ(row->Text(size_t(Col(bill, "项目名称"))), "挖基坑土方");
  EXPECT_EQ(PopupText(*s, "SomeOtherColumn"), "");

  EXPECT_TRUE(BillDetailsEditable(*s));
  // Detail editing is refused while the file state is 255. The state is set back to 0 because the
  // same context is used for the rest of the test.
  env.ctx->setInfo.FileState = 255;
  EXPECT_FALSE(BillDetailsEditable(*s));
  env.ctx->setInfo.FileState = 0;
  MemTable& d = s->cd_RCJ;
  // The detail fields are created only when the table has none.
  if (d.Fields().empty()) CreateDetailFields(d);
  const size_t r = d.Append();
  d.Set(r, "Name", Value("  水泥 "));
  s->SectionModified = false;
  // Tidying trims spaces from both ends of Name and marks the section modified.
  TidyEditedDetailRow(*s, r);
  EXPECT_EQ(d.Get(r, "Name").AsText(), "水泥");
  EXPECT_TRUE(s->SectionModified);
}

}  // namespace
}  // namespace tl
