// The engine end to end: a bill report over 200 rows laid out and written to PDF, proved with
// the real PDF tools (pdftotext, pdffonts, qpdf, zbarimg).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <tuple>

#include "report_test_util.h"
#include "tenderloom/reports/engine/pdf_export.h"
#include "tenderloom/reports/engine/report_engine.h"
#include "tests/common/tools.h"

namespace tl::reports {
namespace {

using testing::RunCommand;
using testing::ScratchDir;

// Bill report template shared by the layout and PDF tests: a page header with page X of Y, a
// title, a column header, a group header on the first field whose new-page value is the
// placeholder NEWPAGE, a data row whose name cell grows while its number and amount cells follow
// the band, a per-group sum, a summary with count and grand total, and a page footer whose
// per-page sum has no thousands separator.
const char* kBillTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<report name="分部分项工程量清单">
  <page paper="A4" margin-left="15" margin-top="12" margin-right="15" margin-bottom="12">
    <band type="page-header" height="8">
      <text name="PageNo" left="0" top="0" width="180" height="6" align="right">第[Page#]页 共[TotalPages#]页</text>
    </band>
    <band type="report-title" height="14">
      <text name="Title" left="0" top="0" width="180" height="12" size="16" bold="true" align="center">[工程名称]</text>
    </band>
    <band type="column-header" height="7">
      <text name="H1" left="0" top="0" width="20" height="7" frame="all" align="center">序号</text>
      <text name="H2" left="20" top="0" width="110" height="7" frame="all" align="center">项目名称</text>
      <text name="H3" left="130" top="0" width="50" height="7" frame="all" align="center">金额（元）</text>
    </band>
    <band type="group-header" name="GroupHeader1" height="7" condition='Bill."专业"' new-page="NEWPAGE">
      <text name="GroupName" left="0" top="0" width="180" height="7" bold="true">专业：[Bill."专业"]</text>
    </band>
    <band type="master-data" name="MasterData1" dataset="Bill" height="7">
      <text name="No" left="0" top="0" width="20" height="7" frame="all" align="center" stretch="band">[Line#]</text>
      <text name="Name" left="20" top="0" width="110" height="7" frame="all" stretch="grow">[Bill."名称"]</text>
      <text name="Amount" left="130" top="0" width="50" height="7" frame="all" align="right" stretch="band" number-format="#,##0.00">[Bill."金额"]</text>
    </band>
    <band type="group-footer" name="GroupFooter1" height="7">
      <text name="GroupSum" left="0" top="0" width="180" height="7" align="right" number-format="#,##0.00">[Bill."专业"]小计：[SUM(Bill."金额", MasterData1)]</text>
    </band>
    <band type="summary" height="10">
      <text name="Count" left="0" top="2" width="60" height="7">共[COUNT(MasterData1)]项</text>
      <text name="Total" left="60" top="2" width="120" height="7" align="right" number-format="#,##0.00">合计：[SUM(Bill."金额")]</text>
    </band>
    <band type="page-footer" height="8">
      <text name="PageSum" left="0" top="1" width="180" height="6" number-format="0.00">本页小计[SUM(Bill."金额")]</text>
    </band>
  </page>
</report>)";

// NEWPAGE occurs once in the template, so one replace of its 7 characters sets the group header's
// new-page attribute to true or false.
std::string Template(bool newPage) {
  std::string t = kBillTemplate;
  t.replace(t.find("NEWPAGE"), 7, newPage ? "true" : "false");
  return t;
}

// Rows 0 to 119 fall in the first group and the rest in the second; row i is named with i + 1 and
// costs i + 1.5. For n = 200 the first group sums 0+…+119 plus 120 × 1.5 = 7140 + 180 = 7320, the
// whole table 19900 + 300 = 20200, leaving 12880 for the second group.
MemTable BillRows(int n) {
  MemTable t;
  t.AddField("专业", FieldType::String, 20);
  t.AddField("名称", FieldType::String, 200);
  t.AddField("金额", FieldType::Float);
  for (int i = 0; i < n; ++i) {
    size_t r = t.Append();
    t.Set(r, 0, Value(i < 120 ? "土建工程" : "安装工程"));
    std::string name = "钢筋混凝土基础" + std::to_string(i + 1);
    // Only row index 5 gets a long name, enough to grow its 110 mm wide name cell beyond the
    // template height.
    if (i == 5)
      name +=
          "，含模板制作、安装、拆除、整理堆放及场内外运输，清理模板粘结物及模内杂物、刷隔离剂等全部"
          "工作内容";
    t.Set(r, 1, Value(name));
    t.Set(r, 2, Value(i + 1.5));
  }
  return t;
}

// Returns the first item of that name on one page, or nullptr when the page has none, which the
// tests use to ask whether a band printed there.
const PreparedItem* FindItem(const PreparedPage& p, const std::string& name) {
  for (const PreparedItem& it : p.items)
    if (it.name == name) return &it;
  return nullptr;
}

// Collects every item of that name across all pages in print order, so index k is the k-th printed
// instance, e.g. the k-th data row for "Name".
std::vector<const PreparedItem*> Items(const PreparedReport& r, const std::string& name) {
  std::vector<const PreparedItem*> v;
  for (const PreparedPage& p : r.pages)
    for (const PreparedItem& it : p.items)
      if (it.name == name) v.push_back(&it);
  return v;
}

TEST(ReportLayout, BillReportPagesGroupsAndTotals) {
  MemTable bill = BillRows(200);
  ReportEngine e(LoadTemplateText(Template(false), "bill.fr3"));
  e.SetDataset("Bill", &bill);
  e.SetVariable("工程名称", Value("杭州市某住宅楼工程"));
  PreparedReport r = e.Prepare();
  ASSERT_GT(r.pages.size(), 4u);
  size_t n = r.pages.size();
  // Page numbers know the total from the first pass.
  for (size_t i = 0; i < n; ++i) {
    const PreparedItem* pn = FindItem(r.pages[i], "PageNo");
    ASSERT_TRUE(pn);
    // Page numbers are 1-based and the total is the final page count, e.g. page 1 of 6 reads 第1页
    // 共6页.
    EXPECT_EQ(pn->text, "第" + std::to_string(i + 1) + "页 共" + std::to_string(n) + "页");
    // Column headers repeat on every page; nothing runs into the page footer.
    EXPECT_TRUE(FindItem(r.pages[i], "H2")) << "page " << i + 1;
    const PreparedItem* foot = FindItem(r.pages[i], "PageSum");
    ASSERT_TRUE(foot);
    for (const PreparedItem& it : r.pages[i].items) {
      if (it.name == "Name") {
        // PageSum sits 1 mm down its footer band (top="1"), so foot->y - 1 is the footer band's
        // top edge; every name cell must end at or above it, with 1e-6 slack for rounding.
        EXPECT_LE(it.y + it.h, foot->y - 1 + 1e-6);
      }
    }
  }
  // The report-title band prints once in the whole report, with the variable substituted.
  EXPECT_EQ(Items(r, "Title").size(), 1u);
  EXPECT_EQ(Items(r, "Title")[0]->text, "杭州市某住宅楼工程");
  auto sums = Items(r, "GroupSum");
  // One group footer per group value: two groups give two sums, in group order.
  ASSERT_EQ(sums.size(), 2u);
  EXPECT_EQ(sums[0]->text, "土建工程小计：7,320.00");  // 1.5 + 2.5 + ... + 120.5
  EXPECT_EQ(sums[1]->text, "安装工程小计：12,880.00");
  auto total = Items(r, "Total");
  ASSERT_EQ(total.size(), 1u);
  // The summary's SUM has no band argument and must add every row: 20200, as worked out in
  // BillRows.
  EXPECT_EQ(total[0]->text, "合计：20,200.00");
  // COUNT(MasterData1) counts data rows across both groups, not per group.
  EXPECT_EQ(Items(r, "Count").at(0)->text, "共200项");
  // Page-footer sums add up to the report total.
  double pageSums = 0;
  // The page footer's 0.00 format has no thousands separator, so stod can read the number after
  // the prefix; substr skips the prefix by its UTF-8 byte length.
  for (const PreparedItem* it : Items(r, "PageSum"))
    pageSums += std::stod(it->text.substr(std::string("本页小计").size()));
  // Each row's amount must be counted on exactly one page: a row dropped or counted twice at a
  // page break would move the sum off 20200.
  EXPECT_NEAR(pageSums, 20200, 1e-6);
  // Row numbers and the stretched row: the long name grows its band, its neighbours follow.
  auto names = Items(r, "Name");
  auto numbers = Items(r, "No");
  auto amounts = Items(r, "Amount");
  ASSERT_EQ(names.size(), 200u);
  // [Line#] keeps counting across the group break: the last row is 200, not 80.
  EXPECT_EQ(numbers[199]->text, "200");
  // Row index 5 holds the long name; its 7 mm band must grow past 10 mm.
  EXPECT_GT(names[5]->h, 10.0);
  // Cells with stretch="band" take the grown height of their row, so the frames line up.
  EXPECT_DOUBLE_EQ(amounts[5]->h, names[5]->h);
  EXPECT_DOUBLE_EQ(numbers[5]->h, names[5]->h);
  // The row before keeps the template height of 7 mm.
  EXPECT_DOUBLE_EQ(names[4]->h, 7.0);
  // The next row starts right at the grown row's bottom, so everything below is pushed down by the
  // growth.
  EXPECT_NEAR(names[6]->y, names[5]->y + names[5]->h, 1e-6);
}

// With new-page on the group header, 130 rows give 120 in the first group and 10 in the second;
// the second group's header must open a fresh page.
TEST(ReportLayout, GroupHeaderWithNewPageStartsEachLaterGroupOnAPage) {
  MemTable bill = BillRows(130);
  ReportEngine e(LoadTemplateText(Template(true), "bill.fr3"));
  e.SetDataset("Bill", &bill);
  e.SetVariable("工程名称", Value("x"));
  PreparedReport r = e.Prepare();
  int found = 0;
  for (const PreparedPage& p : r.pages) {
    const PreparedItem* g = FindItem(p, "GroupName");
    // Only pages whose group header names the second group are checked; the first group's header
    // is not asked to start a page.
    if (!g || g->text != "专业：安装工程") continue;
    ++found;
    const PreparedItem* h = FindItem(p, "H1");
    ASSERT_TRUE(h);
    EXPECT_NEAR(g->y, h->y + h->h, 1e-6);  // first band under the column header
    // No row of the first group may share that page; its last row is named with 120.
    for (const PreparedItem& it : p.items) EXPECT_NE(it.text, "钢筋混凝土基础120");
  }
  // Exactly one page shows the second group's header.
  EXPECT_EQ(found, 1);
}

TEST(ReportLayout, GroupFooterWithNewPageEndsThePage) {
  std::string t = Template(false);
  // Turns on new-page for the group footer only; the header's NEWPAGE was set to false.
  t.replace(t.find("<band type=\"group-footer\" name=\"GroupFooter1\""),
            std::string("<band type=\"group-footer\" name=\"GroupFooter1\"").size(),
            "<band type=\"group-footer\" name=\"GroupFooter1\" new-page=\"true\"");
  // 125 rows: 120 in the first group and 5 in the second, so each group ends with its own footer.
  MemTable bill = BillRows(125);
  ReportEngine e(LoadTemplateText(t, "bill.fr3"));
  e.SetDataset("Bill", &bill);
  e.SetVariable("工程名称", Value("x"));
  PreparedReport r = e.Prepare();
  std::vector<size_t> footerPages;
  for (size_t p = 0; p < r.pages.size(); ++p)
    if (FindItem(r.pages[p], "GroupSum")) footerPages.push_back(p);
  ASSERT_EQ(footerPages.size(), 2u);
  // After the first footer a new page starts with the next group; the last footer adds none.
  const PreparedPage& next = r.pages.at(footerPages[0] + 1);
  const PreparedItem* g = FindItem(next, "GroupName");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->text, "专业：安装工程");
  EXPECT_EQ(footerPages[1], r.pages.size() - 1);
  // new-page on a summary band is refused when the template is loaded, before any data is bound.
  EXPECT_THROW(
      LoadTemplateText(
          "<report><page><band type=\"summary\" height=\"3\" new-page=\"true\"/></page></report>",
          "s.fr3"),
      EReportError);
}

// Two growing cells in one row: the shorter one still ends where the row ends (its frame meets
// the row's bottom line); a growing text that stops above the band's bottom in the template
// keeps its own height. Heights in millimetres, as the template gives them.
TEST(ReportLayout, AGrowingCellEndsWithItsRow) {
  // Spec and Note print the same short field; only Note has no frame and a template height below
  // the band's 7 mm.
  const char* xml = R"(<report><page>
<band type="master-data" name="M" dataset="Mat" height="7">
<text name="Name" left="0" top="0" width="30" height="7" frame="all" stretch="grow">[Mat."名称"]</text>
<text name="Spec" left="30" top="0" width="30" height="7" frame="all" stretch="grow">[Mat."规格"]</text>
<text name="Note" left="60" top="0" width="30" height="6.5" stretch="grow">[Mat."规格"]</text>
<text name="Unit" left="90" top="0" width="15" height="7" frame="all" stretch="band">m3</text>
</band></page></report>)";
  MemTable mat;
  mat.AddField("名称", FieldType::String, 200);
  mat.AddField("规格", FieldType::String, 20);
  const size_t r = mat.Append();
  mat.Set(r, 0, Value("预拌混凝土C30（泵送，含外加剂及运输至现场浇筑点）"));
  mat.Set(r, 1, Value("C30"));
  ReportEngine e(LoadTemplateText(xml, "m.fr3"));
  e.SetDataset("Mat", &mat);
  PreparedReport p = e.Prepare();
  std::map<std::string, PreparedItem> at;
  // Keyed by name: one data row gives one item per cell, so four entries mean nothing printed
  // twice.
  for (const PreparedItem& it : p.pages.at(0).items) at[it.name] = it;
  ASSERT_EQ(at.size(), 4u);
  const double row = at["Name"].h;
  ASSERT_GT(row, 7.0) << "the long name grows the row";
  // Spec's short text fits in 7 mm, yet a growing cell whose template bottom meets the band's
  // bottom ends with the grown row.
  EXPECT_DOUBLE_EQ(at["Spec"].h, row);
  EXPECT_DOUBLE_EQ(at["Unit"].h, row);
  // Note's template bottom lies 0.5 mm above the band's, so it keeps its own 6.5 mm.
  EXPECT_DOUBLE_EQ(at["Note"].h, 6.5);
}

TEST(ReportLayout, DetailBandsFollowTheirMasterRow) {
  // Two detail bands under one master, each linked by BillId to the master's code field, then a
  // group footer with no group header and a summary summing D1's quantity.
  const char* xml = R"(<report><page>
<band type="master-data" name="M" dataset="Bill" height="6"><text name="B" left="0" top="0" width="80" height="6">[Bill."编码"]</text></band>
<band type="detail-data" name="D1" dataset="Rcj" master="M" detail-field="BillId" master-field="编码" height="5"><text name="R" left="5" top="0" width="80" height="5">[Rcj."名称"]×[Line#]</text></band>
<band type="detail-data" name="D2" dataset="Note" master="M" detail-field="BillId" master-field="编码" height="5"><text name="N" left="5" top="0" width="80" height="5">[Note."备注"]</text></band>
<band type="group-footer" height="5"/>
<band type="summary" height="6"><text name="S" left="0" top="0" width="80" height="6">[SUM(Rcj."数量", D1)]</text></band>
</page></report>)";
  // A group footer without a header is refused; the same template without it works.
  EXPECT_THROW(LoadTemplateText(xml, "d.fr3"), EReportError);
  // Removes the headerless group footer by its exact text, which must match the template byte for
  // byte.
  std::string ok = xml;
  ok.erase(ok.find("<band type=\"group-footer\""),
           std::string("<band type=\"group-footer\" height=\"5\"/>").size());
  MemTable bill, rcj, note;
  bill.AddField("编码", FieldType::String, 20);
  for (const char* c : {"010101", "010102"}) bill.Set(bill.Append(), 0, Value(c));
  rcj.AddField("BillId", FieldType::String, 20);
  rcj.AddField("名称", FieldType::String, 20);
  rcj.AddField("数量", FieldType::Float);
  // The detail rows interleave the two codes, so each master row must select its own rows by key
  // while keeping dataset order.
  struct {
    const char* bill;
    const char* name;
    double q;
  } rows[] = {
      {"010102", "水泥", 2}, {"010101", "人工", 1}, {"010102", "砂", 3}, {"010101", "钢筋", 4}};
  for (auto& x : rows) {
    size_t r = rcj.Append();
    rcj.Set(r, 0, Value(x.bill));
    rcj.Set(r, 1, Value(x.name));
    rcj.Set(r, 2, Value(x.q));
  }
  note.AddField("BillId", FieldType::String, 20);
  note.AddField("备注", FieldType::String, 20);
  // Only the second code has a note, so D2 prints nothing under the first.
  size_t nr = note.Append();
  note.Set(nr, 0, Value("010102"));
  note.Set(nr, 1, Value("见图"));
  ReportEngine e(LoadTemplateText(ok, "d.fr3"));
  e.SetDataset("Bill", &bill);
  e.SetDataset("Rcj", &rcj);
  e.SetDataset("Note", &note);
  PreparedReport r = e.Prepare();
  std::vector<std::string> seq;
  for (const PreparedItem& it : r.pages.at(0).items) seq.push_back(it.text);
  // [Line#] in D1 restarts at 1 under each master row (水泥×1 after 钢筋×2), D2 follows D1 within the
  // same master row, and the summary adds all four quantities, 2 + 1 + 3 + 4 = 10.
  std::vector<std::string> want = {"010101", "人工×1", "钢筋×2", "010102",
                                   "水泥×1", "砂×2",   "见图",   "10"};
  EXPECT_EQ(seq, want);
}

// The filter 10 > 类别 keeps rows of kind 8 and 9 and drops 10 and 11; footer and summary count and
// sum over M, and the summary's band-less SUM must add only printed rows.
TEST(ReportLayout, AFilteredMasterBandPrintsAndCountsOnlyItsRows) {
  // Bill rows (类别 8, 9), their quota rows (10 and up) and a row without a kind.
  const char* xml = R"(<report><page>
<band type="group-header" name="G" height="5" condition='Bill."专业"'><text name="GH" left="0" top="0" width="80" height="5">[Bill."专业"]</text></band>
<band type="master-data" name="M" dataset="Bill" filter='10 &gt; Bill."类别"' height="5"><text name="B" left="0" top="0" width="80" height="5">[Line#] [Bill."名称"]</text></band>
<band type="detail-data" name="D" dataset="Rcj" master="M" detail-field="BillId" master-field="名称" height="5"><text name="R" left="5" top="0" width="80" height="5">[Rcj."名称"]</text></band>
<band type="group-footer" group="G" height="5"><text name="GS" left="0" top="0" width="80" height="5">[COUNT(M)] [SUM(Bill."金额", M)]</text></band>
<band type="summary" height="5"><text name="S" left="0" top="0" width="80" height="5">[COUNT(M)] [SUM(Bill."金额")] [SUM(Rcj."数量", D)]</text></band>
</page></report>)";
  MemTable bill, rcj;
  bill.AddField("专业", FieldType::String, 20);
  bill.AddField("类别", FieldType::Integer);
  bill.AddField("名称", FieldType::String, 20);
  bill.AddField("金额", FieldType::Float);
  struct Row {
    const char* group;
    int kind;  // -1: no value
    const char* name;
    double amount;
  } rows[] = {{"土建", 8, "平整场地", 500},  {"土建", 10, "人工平整", 500}, {"土建", 11, "碾压", 0},
              {"土建", 9, "挖土方", 2000},   {"土建", 10, "人工挖土", 2000}, {"安装", 10, "配管定额", 7},
              {"安装", 8, "配管", 300},      {"安装", -1, "", 0}};
  for (const Row& x : rows) {
    const size_t r = bill.Append();
    bill.Set(r, 0, Value(x.group));
    // A kind of -1 leaves the field unset, so the last row has no kind value at all.
    if (x.kind >= 0) bill.Set(r, 1, Value(int32_t(x.kind)));
    bill.Set(r, 2, Value(x.name));
    bill.Set(r, 3, Value(x.amount));
  }
  rcj.AddField("BillId", FieldType::String, 20);
  rcj.AddField("名称", FieldType::String, 20);
  rcj.AddField("数量", FieldType::Float);
  // Rcj rows hang under names: 挖土方 and 配管 pass the filter, while the 100 under 人工挖土 sits under a
  // dropped row and must never print or be summed.
  for (const auto& [id, name, q] : std::vector<std::tuple<const char*, const char*, double>>{
           {"挖土方", "人工", 3}, {"人工挖土", "定额人工", 100}, {"配管", "钢管", 4}}) {
    const size_t r = rcj.Append();
    rcj.Set(r, 0, Value(id));
    rcj.Set(r, 1, Value(name));
    rcj.Set(r, 2, Value(q));
  }
  ReportEngine e(LoadTemplateText(xml, "f.fr3"));
  e.SetDataset("Bill", &bill);
  e.SetDataset("Rcj", &rcj);
  PreparedReport r = e.Prepare();
  std::vector<std::string> seq;
  for (const PreparedItem& it : r.pages.at(0).items) seq.push_back(it.text);
  const std::vector<std::string> want = {"土建", "1 平整场地", "2 挖土方", "人工", "2 2500",
                                         "安装", "3 配管", "钢管", "4 ", "2 300",
                                         "4 2800 7"};
  EXPECT_EQ(seq, want);
  // A filter outside a master band, or one that is no Boolean, is refused.
  EXPECT_THROW(LoadTemplateText("<report><page><band type=\"summary\" height=\"3\" filter=\"1 = 1\"/></page></report>", "s.fr3"),
               EReportError);
  // Swaps the filter for a text field: the template still loads, and only Prepare finds the filter
  // is not Boolean and must name it in the message.
  std::string bad = xml;
  bad.replace(bad.find("10 &gt; Bill.\"类别\""), std::string("10 &gt; Bill.\"类别\"").size(),
              "Bill.\"名称\"");
  ReportEngine e2(LoadTemplateText(bad, "f.fr3"));
  e2.SetDataset("Bill", &bill);
  e2.SetDataset("Rcj", &rcj);
  try {
    e2.Prepare();
    ADD_FAILURE() << "a filter that is no Boolean must fail";
  } catch (const EReportError& err) {
    EXPECT_NE(std::string(err.what()).find("filter"), std::string::npos) << err.what();
  }
}

// A page header that names the group of the rows below it: every page of a two-group bill
// names the group of the rows it holds, whether the master band has a filter or not, and
// whether the page breaks before the next group's header or after the last group's footer.
TEST(ReportLayout, EveryPageHeaderNamesTheGroupOfItsOwnRows) {
  struct Case {
    const char* what;
    const char* filter;       // the master band's filter attribute, or ""
    const char* headerBreak;  // new-page of the group header
    const char* footerBreak;  // new-page of the group footer
  } cases[] = {
      {"no filter, header breaks", "", "true", "false"},
      {"filter, header breaks", R"( filter='10 &gt; Bill."类别"')", "true", "false"},
      {"filter, footer breaks", R"( filter='10 &gt; Bill."类别"')", "false", "true"},
  };
  // 建筑: bill rows A1..A3 (a quota row under each), 附属用房: B1..B2. One page per group.
  MemTable bill;
  bill.AddField("专业", FieldType::String, 20);
  bill.AddField("类别", FieldType::Integer);
  bill.AddField("名称", FieldType::String, 20);
  // The first group ends with A3, a kind 9 row, so its last printed row is a bill row with or
  // without the filter.
  for (const auto& [group, kind, name] : std::vector<std::tuple<const char*, int, const char*>>{
           {"建筑", 9, "A1"}, {"建筑", 10, "a1"}, {"建筑", 9, "A2"}, {"建筑", 10, "a2"},
           {"建筑", 9, "A3"}, {"附属用房", 9, "B1"}, {"附属用房", 10, "b1"},
           {"附属用房", 9, "B2"}, {"附属用房", 10, "b2"}}) {
    const size_t r = bill.Append();
    bill.Set(r, 0, Value(group));
    bill.Set(r, 1, Value(int32_t(kind)));
    bill.Set(r, 2, Value(name));
  }
  for (const Case& c : cases) {
    // The group header has zero height and no items, so it only marks the group change and the
    // break; the page header reads the group field from the data.
    std::string xml = std::string(R"(<report><page>
<band type="page-header" height="5"><text name="PH" left="0" top="0" width="80" height="5">专业工程：[Bill."专业"]</text></band>
<band type="group-header" name="G" height="0" condition='Bill."专业"' new-page=")") +
                      c.headerBreak + R"("></band>
<band type="master-data" name="M" dataset="Bill")" + c.filter + R"( height="5"><text name="B" left="0" top="0" width="80" height="5">[Bill."名称"]</text></band>
<band type="group-footer" group="G" height="5" new-page=")" + c.footerBreak +
                      R"("><text name="GF" left="0" top="0" width="80" height="5">合计</text></band>
</page></report>)";
    ReportEngine e(LoadTemplateText(xml, "h.fr3"));
    e.SetDataset("Bill", &bill);
    const PreparedReport r = e.Prepare();
    // Two groups with one break between them give exactly two pages in every case, with no empty
    // page.
    ASSERT_EQ(r.pages.size(), 2u) << c.what;
    std::vector<std::string> pages;
    for (const PreparedPage& pg : r.pages) {
      std::string texts;
      for (const PreparedItem& it : pg.items) texts += it.text + "|";
      pages.push_back(texts);
    }
    // An empty filter string means the master band gets no filter attribute.
    const bool filtered = *c.filter != '\0';
    // Page 2's header must name the second group even in the footer-break case, where the break
    // comes right after the first group's footer.
    EXPECT_EQ(pages[0], filtered ? "专业工程：建筑|A1|A2|A3|合计|"
                                 : "专业工程：建筑|A1|a1|A2|a2|A3|合计|")
        << c.what;
    EXPECT_EQ(pages[1], filtered ? "专业工程：附属用房|B1|B2|合计|"
                                 : "专业工程：附属用房|B1|b1|B2|b2|合计|")
        << c.what;
  }
}

// Fixture for tests that check the written PDF with external tools: SetUp fails the test if
// pdftotext, pdffonts or qpdf is missing and makes a scratch directory; TearDown deletes it.
class ReportPdf : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* t : {"pdftotext", "pdffonts", "qpdf"})
      ASSERT_TRUE(tl::test::ToolInstalled(t));
    dir_ = ScratchDir("pdf");
  }
  void TearDown() override {
    // dir_ stays empty when an ASSERT in SetUp returns before ScratchDir, so nothing is removed
    // then.
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  std::string dir_;
};

TEST_F(ReportPdf, BillReportIsSearchableWithEmbeddedCjkSubsets) {
  MemTable bill = BillRows(200);
  ReportEngine e(LoadTemplateText(Template(false), "bill.fr3"));
  e.SetDataset("Bill", &bill);
  e.SetVariable("工程名称", Value("杭州市某住宅楼工程"));
  PreparedReport r = e.Prepare();
  std::string pdf = dir_ + "/分部分项工程量清单.pdf";
  // Writes the prepared report to a PDF whose path and title are not ASCII.
  ExportPdf(r, pdf, "分部分项工程量清单");
  std::string n = std::to_string(r.pages.size());

  // pdftotext with "-" writes the extracted UTF-8 text to stdout; finding each string proves the
  // text can be extracted.
  auto text = RunCommand("pdftotext -enc UTF-8 '" + pdf + "' -");
  ASSERT_EQ(text.status, 0);
  // 200.50 is the last row's amount, 199 + 1.5, in the #,##0.00 format; the page strings use the
  // final page count n.
  for (const std::string& want : std::vector<std::string>{
           "杭州市某住宅楼工程", "钢筋混凝土基础1", "钢筋混凝土基础200", "项目名称",
           "土建工程小计：7,320.00", "安装工程小计：12,880.00", "合计：20,200.00", "共200项",
           "第1页 共" + n + "页", "第" + n + "页 共" + n + "页", "200.50"})
    EXPECT_NE(text.out.find(want), std::string::npos) << "missing: " << want;

  auto pages = RunCommand("qpdf --show-npages '" + pdf + "'");
  // qpdf --show-npages prints the count and a newline; it must match the prepared page count.
  EXPECT_EQ(pages.out, n + "\n");
  auto check = RunCommand("qpdf --check '" + pdf + "' 2>&1");
  EXPECT_EQ(check.status, 0) << check.out;
  // qpdf --check must both exit 0 and report no syntax or stream encoding errors.
  EXPECT_NE(check.out.find("No syntax or stream encoding errors"), std::string::npos) << check.out;

  // Every font is embedded as a subset (name prefixed "ABCDEF+"); the CJK font among them.
  auto fonts = RunCommand("pdffonts '" + pdf + "'");
  ASSERT_EQ(fonts.status, 0);
  // One pdffonts row: a six-capital subset tag and '+', the font name, the type and encoding
  // columns, then the emb, sub and uni flags and the two object-number columns.
  std::regex line(R"(^([A-Z]{6})\+(\S+)\s+.*\s(yes|no)\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+\s*$)");
  int cjk = 0, rows = 0;
  std::istringstream in(fonts.out);
  for (std::string l; std::getline(in, l);) {
    // Skips the column header, the dashed rule and blank lines, so each remaining line is one
    // font.
    if (l.rfind("name", 0) == 0 || l.rfind("----", 0) == 0 || l.empty()) continue;
    ++rows;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l, m, line)) << "not an embedded subset: " << l;
    EXPECT_EQ(m[3], "yes") << l;  // emb
    EXPECT_EQ(m[4], "yes") << l;  // sub
    EXPECT_EQ(m[5], "yes") << l;  // ToUnicode
    // A font counts as CJK when its name contains "CJK".
    if (m[2].str().find("CJK") != std::string::npos) ++cjk;
  }
  EXPECT_GT(rows, 0);
  EXPECT_GT(cjk, 0) << fonts.out;
}

TEST_F(ReportPdf, LandscapePagesAndABrokenFolderFailLoudly) {
  const char* xml = R"(<report><page orientation="landscape">
<band type="report-title" height="10"><text name="T" left="0" top="0" width="200" height="10">横向报表</text></band>
</page></report>)";
  ReportEngine e(LoadTemplateText(xml, "l.fr3"));
  PreparedReport r = e.Prepare();
  ASSERT_EQ(r.pages.size(), 1u);
  std::string pdf = dir_ + "/l.pdf";
  ExportPdf(r, pdf);
  auto info = RunCommand("pdfinfo '" + pdf + "'");
  // A landscape A4 page measures 841.89 × 595.276 points, i.e. 297 and 210 mm at 72/25.4 points
  // per mm, width first.
  EXPECT_NE(info.out.find("841.89 x 595.276"), std::string::npos) << info.out;
  // Writing into a folder that does not exist throws and leaves no file.
  EXPECT_THROW(ExportPdf(r, dir_ + "/no/such/folder/x.pdf"), EReportError);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/no/such/folder/x.pdf"));
}

TEST_F(ReportPdf, Code39BarcodeDecodes) {
  const char* xml = R"(<report><page>
<band type="report-title" height="40">
<text name="BarName" left="0" top="0" width="120" height="8">[项目编号]</text>
<barcode name="BarCode" left="10" top="10" width="120" height="25">[项目编号]</barcode>
</band></page></report>)";
  ReportEngine e(LoadTemplateText(xml, "b.fr3"));
  e.SetVariable("项目编号", Value("TL-2024-0815"));
  PreparedReport r = e.Prepare();
  const PreparedItem* bc = FindItem(r.pages.at(0), "BarCode");
  ASSERT_TRUE(bc);
  // Code 39: 10 bars per character plus the start and stop characters (5 dark each).
  EXPECT_EQ(bc->bars.size(), (std::string("TL-2024-0815").size() + 2) * 5);
  // Every bar must end within the item's 120 mm width.
  for (const Bar& b : bc->bars) EXPECT_LE(b.x + b.w, 120 + 1e-6);
  std::string pdf = dir_ + "/b.pdf";
  ExportPdf(r, pdf);
  for (const char* t : {"zbarimg", "pdftoppm"}) ASSERT_TRUE(tl::test::ToolInstalled(t));
  // pdftoppm writes page 1 as the prefix plus "-1.png", which is the name zbarimg reads below.
  auto ras = RunCommand("pdftoppm -r 200 -png -f 1 -l 1 '" + pdf + "' '" + dir_ + "/b'");
  ASSERT_EQ(ras.status, 0);
  auto dec = RunCommand("zbarimg --raw -q '" + dir_ + "/b-1.png'");
  // zbarimg --raw prints only the decoded text and a newline, so the round trip must give back the
  // exact value.
  EXPECT_EQ(dec.out, "TL-2024-0815\n");
  // A text Code 39 cannot hold is refused with the object named.
  ReportEngine bad(LoadTemplateText(xml, "b.fr3"));
  // Code 39 holds no CJK characters, so this value fails in Prepare, before any export.
  bad.SetVariable("项目编号", Value("编号"));
  try {
    bad.Prepare();
    FAIL();
  } catch (const EReportError& err) {
    EXPECT_NE(std::string(err.what()).find("\"BarCode\""), std::string::npos) << err.what();
  }
}

}  // namespace
}  // namespace tl::reports
