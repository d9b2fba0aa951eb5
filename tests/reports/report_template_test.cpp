/*
 * Checks the report template loader from both sides. A full template is read into pages, bands and
 * objects with their attributes. Damaged XML or bad attributes raise EReportError naming the
 * element, the object and the line. Faults only the data can reveal surface later from
 * ReportEngine::Prepare, naming the band and the object. A seeded mutation run over the good
 * template then checks that any text either loads or fails with EReportError, and that whatever
 * loads also prepares or fails the same way.
 */
#include "tenderloom/reports/engine/report_template.h"

#include <gtest/gtest.h>

#include <random>

#include "tenderloom/reports/engine/report_engine.h"

namespace tl::reports {
namespace {

// Holds a page header, a group header with a condition, a master band with text, barcode, picture
// and line objects, a detail band linked to that master, and a footer closing G1. It also seeds
// the mutation test.
const char* kGood = R"(<?xml version="1.0" encoding="UTF-8"?>
<report name="清单">
  <variables><variable name="工程名称" value="默认工程"/></variables>
  <page paper="A4" orientation="landscape" margin-left="12" margin-top="8">
    <band type="page-header" height="8">
      <text name="PageNo" left="0" top="0" width="100" height="6">第[Page#]页 共[TotalPages#]页</text>
    </band>
    <band type="group-header" name="G1" height="7" condition='Bill."专业"'>
      <text name="GroupName" left="0" top="0" width="100" height="7">[Bill."专业"]</text>
    </band>
    <band type="master-data" name="MasterData1" dataset="Bill" height="7">
      <text name="Memo1" left="0" top="0" width="100" height="7" stretch="grow" frame="left,top" number-format="0.00">[Bill."金额"]</text>
      <barcode name="BarCode" left="100" top="0" width="60" height="7">[Bill."编码"]</barcode>
      <picture name="Picture1" left="170" top="0" width="10" height="7"/>
      <line name="L" left="0" top="6" width="180" height="0"/>
    </band>
    <band type="detail-data" name="Detail1" dataset="Rcj" master="MasterData1" detail-field="BillId" master-field="Id" height="6"/>
    <band type="group-footer" name="F1" group="G1" height="7"/>
  </page>
</report>)";

TEST(ReportTemplate, ReadsBandsObjectsAndPage) {
  // The second argument is the file name that error messages carry, as the damaged-template cases
  // expect for "bad.fr3".
  ReportTemplate t = LoadTemplateText(kGood, "good.fr3");
  EXPECT_EQ(t.name, "清单");
  ASSERT_EQ(t.pages.size(), 1u);
  const ReportPageDesign& p = t.pages[0];
  EXPECT_TRUE(p.landscape);
  // A4 in landscape gives 297 by 210, so orientation swaps the paper's width and height.
  EXPECT_DOUBLE_EQ(p.width, 297);
  EXPECT_DOUBLE_EQ(p.height, 210);
  EXPECT_DOUBLE_EQ(p.marginLeft, 12);
  // kGood sets no margin-right, so 10 is the value the loader gives an unset margin.
  EXPECT_DOUBLE_EQ(p.marginRight, 10);
  // Bands keep document order (header, group header, master, detail, footer), and the indexes
  // below depend on it.
  ASSERT_EQ(p.bands.size(), 5u);
  EXPECT_EQ(p.bands[1].kind, BandKind::GroupHeader);
  ASSERT_TRUE(p.bands[1].condition);
  const Band& m = p.bands[2];
  EXPECT_EQ(m.dataset, "Bill");
  ASSERT_EQ(m.objects.size(), 4u);
  EXPECT_EQ(m.objects[0].stretch, Stretch::Grow);
  // frame="left,top" sets exactly those two sides and leaves right unset.
  EXPECT_TRUE(m.objects[0].frame.left && m.objects[0].frame.top && !m.objects[0].frame.right);
  EXPECT_EQ(m.objects[1].kind, ObjectKind::Barcode);
  EXPECT_EQ(m.objects[2].kind, ObjectKind::Picture);
  EXPECT_EQ(p.bands[3].detailField, "BillId");
  EXPECT_EQ(p.bands[4].group, "G1");
  ASSERT_EQ(t.variables.size(), 1u);
}

// A damaged template names what is wrong and where.
TEST(ReportTemplate, DamagedTemplatesNameTheElement) {
  auto page = [](const std::string& body) {
    return "<report>\n<page>\n<band type=\"master-data\" name=\"MasterData1\" height=\"7\">\n" +
           body + "\n</band>\n</page>\n</report>";
  };
  // Each case pairs an input with substrings that must all occur somewhere in the error message,
  // in any order.
  struct Case {
    std::string xml;
    std::vector<std::string> want;
  } cases[] = {
      {"<report><page>", {"bad.fr3", "well-formed", "line"}},
      {"<reprt/>", {"root element must be <report>"}},
      {"<report/>", {"no <page>"}},
      {page("<txt name=\"Memo1\"/>"), {"unknown object", "<txt>", "\"Memo1\"", "line 4"}},
      {page("<text name=\"Memo1\" width=\"abc\"/>"),
       {"<text>", "\"Memo1\"", "width", "'abc'", "line 4"}},
      {page("<text name=\"Memo2\" width=\"-5\"/>"), {"\"Memo2\"", "out of range"}},
      {page("<text name=\"Memo3\" colour=\"#000000\"/>"),
       {"\"Memo3\"", "unknown attribute colour"}},
      {page("<text name=\"Memo4\">[SUM(Bill.\"金额\"]</text>"),
       {"\"Memo4\"", "')' missing", "line 4"}},
      {page("<text name=\"Memo5\">[Page#</text>"), {"\"Memo5\"", "without ']'"}},
      {page("<text name=\"Memo6\" align=\"middle\"/>"), {"\"Memo6\"", "align", "middle"}},
      {page("<barcode name=\"BarCode\" type=\"qr\"/>"), {"\"BarCode\"", "qr"}},
      {page("<picture left=\"1\"/>"), {"<picture>", "needs a name"}},
      {"<report><page><band type=\"footer\" height=\"3\"/></page></report>",
       {"<band>", "'footer'"}},
      {"<report><page><band type=\"summary\"/></page></report>", {"<band>", "height missing"}},
      {"<report><page><band type=\"group-header\" height=\"3\"/></page></report>",
       {"needs a condition"}},
      {"<report><page><band type=\"master-data\" name=\"M\" height=\"3\"/>"
       "<band type=\"group-header\" name=\"G\" condition=\"1\" height=\"3\"/>"
       "<band type=\"group-footer\" name=\"F\" group=\"Nope\" height=\"3\"/></page></report>",
       {"\"F\"", "\"Nope\""}},
      {"<report><page margin-left=\"150\" margin-right=\"60\"/></report>", {"<page>", "margins"}},
      {"<report><page paper=\"B5\"/></report>", {"<page>", "B5"}},
      {"<!DOCTYPE report [<!ENTITY x \"boom\">]><report><page/></report>", {"document type"}},
  };
  // A case that loads is a failure. Only EReportError is caught, so any other exception escapes
  // and fails the test.
  for (const Case& c : cases) {
    try {
      LoadTemplateText(c.xml, "bad.fr3");
      ADD_FAILURE() << "accepted: " << c.xml;
    } catch (const EReportError& e) {
      std::string msg = e.what();
      for (const std::string& w : c.want)
        EXPECT_NE(msg.find(w), std::string::npos) << msg << "\n  wanted: " << w;
    }
  }
}

TEST(ReportTemplate, MissingFileIsAClearError) {
  try {
    // The folder does not exist, and the message must still carry the non-ASCII file name.
    LoadTemplateFile("/nonexistent/报表.fr3");
    FAIL();
  } catch (const EReportError& e) {
    EXPECT_NE(std::string(e.what()).find("报表.fr3"), std::string::npos);
  }
}

// Faults only the data can show come out of Prepare naming the band and object.
TEST(ReportTemplate, DataFaultsNameTheBandAndObject) {
  // Loading cannot know the dataset's fields, so this template loads and the unknown field only
  // shows at Prepare.
  const char* xml = R"(<report><page>
<band type="master-data" name="MasterData1" dataset="Bill" height="7">
<text name="Memo9" left="0" top="0" width="50" height="7">[Bill."无此字段"]</text>
</band></page></report>)";
  {
    // With no dataset bound, Prepare fails on the dataset itself before any field is looked at.
    ReportEngine e(LoadTemplateText(xml, "t.fr3"));
    try {
      e.Prepare();
      FAIL();
    } catch (const EReportError& err) {
      EXPECT_NE(std::string(err.what()).find("\"Bill\" is not given"), std::string::npos)
          << err.what();
    }
  }
  MemTable bill;
  bill.AddField("名称", FieldType::String, 50);
  bill.Set(bill.Append(), 0, Value("x"));
  ReportEngine e(LoadTemplateText(xml, "t.fr3"));
  // Bound as "bill" while the band names "Bill". The expected message concerns the field, not the
  // dataset, so the lowercase name is accepted.
  e.SetDataset("bill", &bill);
  try {
    e.Prepare();
    FAIL();
  } catch (const EReportError& err) {
    std::string m = err.what();
    EXPECT_NE(m.find("MasterData1"), std::string::npos) << m;
    EXPECT_NE(m.find("\"Memo9\" (line 3)"), std::string::npos) << m;
    EXPECT_NE(m.find("无此字段"), std::string::npos) << m;
  }
}

// A template cannot make the engine run over every row once per row.
TEST(ReportTemplate, AggregatesDoNotNest) {
  // The template loads; Prepare rejects the aggregate inside an aggregate and names object S.
  const char* xml = R"(<report><page>
<band type="master-data" name="M" dataset="Bill" height="7"/>
<band type="summary" height="7"><text name="S" left="0" top="0" width="50" height="7">[SUM(SUM(Bill."A"))]</text></band>
</page></report>)";
  MemTable bill;
  bill.AddField("A", FieldType::Float);
  bill.Set(bill.Append(), 0, Value(1.0));
  ReportEngine e(LoadTemplateText(xml, "n.fr3"));
  e.SetDataset("Bill", &bill);
  try {
    e.Prepare();
    FAIL();
  } catch (const EReportError& err) {
    EXPECT_NE(std::string(err.what()).find("do not nest"), std::string::npos) << err.what();
    EXPECT_NE(std::string(err.what()).find("\"S\""), std::string::npos) << err.what();
  }
}

// Damaged templates of every kind load or fail with EReportError, and what loads lays out or
// fails the same way: never a crash, never another exception.
TEST(ReportTemplate, MutatedTemplatesFailCleanly) {
  // The fields match what kGood reads: Bill's 专业, 金额, 编码 and Id, and Rcj's BillId joined to Id.
  MemTable bill, rcj;
  bill.AddField("专业", FieldType::String, 20);
  bill.AddField("金额", FieldType::Float);
  bill.AddField("编码", FieldType::String, 20);
  bill.AddField("Id", FieldType::Integer);
  for (int i = 0; i < 3; ++i) {
    size_t r = bill.Append();
    // Rows 0 and 1 share one group value and row 2 differs, so the group changes once; amounts are
    // 0, 2.5 and 5.
    bill.Set(r, 0, Value(i < 2 ? "土建" : "安装"));
    bill.Set(r, 1, Value(i * 2.5));
    bill.Set(r, 2, Value("A" + std::to_string(i)));
    bill.Set(r, 3, Value(i));
  }
  rcj.AddField("BillId", FieldType::Integer);
  // Its single row has BillId 1, matching the second Bill row, so the detail band has one row to
  // print.
  rcj.Set(rcj.Append(), 0, Value(1));
  // Seed 25 makes all 1500 rounds repeat on every run, so a template printed by a failure can be
  // replayed.
  std::mt19937 rng(25);
  const std::string base = kGood;
  // Mostly markup and expression punctuation, so edits tend to break tags, quoting, attributes and
  // bracketed expressions.
  const std::string junk = "<>\"'[]()=/&;#0-9.a ";
  int loaded = 0;
  for (int round = 0; round < 1500; ++round) {
    std::string t = base;
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < edits; ++k) {
      // Each round removes at most 32 characters from a long base, so t.size() never reaches zero;
      // erase clamps a count that runs past the end.
      size_t at = rng() % t.size();
      // Three edit kinds: replace one character, delete 1 to 8 characters, or insert one.
      switch (rng() % 3) {
        case 0:
          t[at] = junk[rng() % junk.size()];
          break;
        case 1:
          t.erase(at, 1 + rng() % 8);
          break;
        default:
          t.insert(at, 1, junk[rng() % junk.size()]);
          break;
      }
    }
    try {
      ReportEngine e(LoadTemplateText(t, "m.fr3"));
      // Counts templates the loader accepted, which are the only ones that reach Prepare.
      ++loaded;
      e.SetDataset("Bill", &bill);
      e.SetDataset("Rcj", &rcj);
      e.Prepare();
    } catch (const EReportError&) {
    } catch (const std::exception& ex) {
      // Prints the mutated text so the failing template can be reproduced.
      ADD_FAILURE() << "other exception: " << ex.what() << "\n" << t;
    }
  }
  // At least one template must load, or the run would exercise only the loader's rejections and
  // never Prepare.
  EXPECT_GT(loaded, 0);
}

}  // namespace
}  // namespace tl::reports
