// The report designer's document: edits of a template's XML, each checked by the template reader
// and undoable back to the file's own bytes; table columns; saving in place; damaged files never
// opened. And the engine's one-band sample the designer draws.
#include "tenderloom/reports/engine/template_design.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "tenderloom/base/files.h"
#include "tenderloom/base/mem_table.h"
#include "tenderloom/reports/engine/report_engine.h"
#include "tests/reports/report_test_util.h"

namespace tl::reports {
namespace {

namespace fs = std::filesystem;

// A table of three columns (序号 0–20, 名称 20–120, 金额 120–180) under a unit row across it.
const char* kTable = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- hand-written table for the designer's tests -->
<report name="表格">
  <variables>
    <variable name="Prj_ProjectName" value=""/>
  </variables>
  <page margin-left="15" margin-right="15">
    <band type="page-header" height="12">
      <text name="Title" left="0" top="0" width="180" height="10" size="16" align="center">清单</text>
      <text name="PageNo" left="150" top="0" width="30" height="5">[Page#]</text>
    </band>
    <band type="column-header" height="8">
      <text name="H0" left="0" top="0" width="20" height="8" frame="all">序号</text>
      <text name="H1" left="20" top="0" width="100" height="8" frame="all">名称</text>
      <text name="H2" left="120" top="0" width="60" height="8" frame="all">金额</text>
    </band>
    <band type="group-header" name="G" height="7" condition='Bill."Unit"'>
      <text name="U" left="0" top="0" width="180" height="7" frame="all">单位：[Bill."Unit"]</text>
    </band>
    <band type="master-data" name="M" dataset="Bill" height="7">
      <text name="D0" left="0" top="0" width="20" height="7" frame="all">[Line#]</text>
      <text name="D1" left="20" top="0" width="100" height="7" frame="all">[Bill."Name"]</text>
      <text name="D2" left="120" top="0" width="60" height="7" frame="all" number-format="#,##0.00">[Bill."Amount"]</text>
    </band>
  </page>
</report>
)";

// Name and horizontal place of one band object; the column tests change only left and width, so
// only these are compared.
struct Geo {
  std::string name;
  double left, width;
};

// The left edge and width of every object of a band, by name.
std::vector<Geo> Geometry(const TemplateDesign& d, int band) {
  // Objects are listed in the band's own order, so comparing two vectors also checks that no
  // object was reordered within its band; the page is always 0.
  std::vector<Geo> out;
  for (const ReportObject& o : d.BandAt({0, band})->objects)
    out.push_back({o.name, o.left, o.width});
  return out;
}

// Positions are compared within 1e-9 so that sums worked out in doubles, such as 20 + 80, still
// match the hand-written numbers; names must match exactly.
bool operator==(const Geo& a, const Geo& b) {
  return a.name == b.name && std::fabs(a.left - b.left) < 1e-9 &&
         std::fabs(a.width - b.width) < 1e-9;
}
// Lets gtest print a mismatch readably, for example H1@20+80.
std::ostream& operator<<(std::ostream& os, const Geo& g) {
  return os << g.name << "@" << g.left << "+" << g.width;
}

// Indices of kTable's bands in file order: 0 page header, 1 column header, 2 group header, 3
// master data.
constexpr int kHeader = 1, kGroup = 2, kMaster = 3;

// Each test writes kTable afresh into its own scratch folder and opens it, so every test starts
// from an unmodified design whose bytes equal kTable.
class DesignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing::ScratchDir("design");
    file = dir + "/表格.fr3";
    // Written in binary mode so the file holds kTable byte for byte, with no newline translation,
    // because Bytes() and the undo checks compare against kTable exactly.
    std::ofstream(file, std::ios::binary) << kTable;
    std::string err;
    // An ASSERT here ends the test before any check runs on a design that did not open; err
    // carries the reader's reason.
    ASSERT_TRUE(d.Open(file, &err)) << err;
  }
  // Reads what is on disk, as opposed to d.Bytes(), which is the design's text in memory; the save
  // test compares the two.
  std::string FileBytes() {
    std::string b;
    EXPECT_TRUE(ReadWholeFile(file, b));
    return b;
  }
  std::string dir, file;
  // Opened in SetUp; tests that need a file left closed use their own TemplateDesign.
  TemplateDesign d;
};

TEST_F(DesignTest, EditChangesOnlyItsObjectAndUndoGivesBackTheFilesBytes) {
  EXPECT_EQ(d.Bytes(), kTable);
  EXPECT_FALSE(d.Modified());
  EXPECT_FALSE(d.CanUndo());
  // ObjectRef is page, band, index, so this is D1, the 名称 data cell; the numbers are left, top,
  // width, height.
  ASSERT_TRUE(d.SetGeometry({0, kMaster, 1}, 21.5, 0.25, 90.123, 7)) << d.LastError();
  const ReportObject& o = *d.Object({0, kMaster, 1});
  EXPECT_EQ(o.left, 21.5);
  EXPECT_EQ(o.top, 0.25);
  // 90.123 is kept to two decimals, 90.12, both in the model and in the attribute written to the
  // text.
  EXPECT_EQ(o.width, 90.12);  // two decimals
  EXPECT_TRUE(d.Modified());
  // Everything else is as the file has it: the comment, the other lines.
  EXPECT_NE(d.Bytes().find("<!-- hand-written table for the designer's tests -->"),
            std::string::npos);
  // Only D1's changed attributes are rewritten; the rest of its tag must read as before.
  EXPECT_NE(d.Bytes().find(R"(<text name="D1" left="21.5" top="0.25" width="90.12" height="7")"),
            std::string::npos)
      << d.Bytes();
  // D2's whole element is unchanged, including its number-format with the comma.
  EXPECT_NE(d.Bytes().find(R"(<text name="D2" left="120" top="0" width="60" height="7" frame="all" number-format="#,##0.00">[Bill."Amount"]</text>)"),
            std::string::npos)
      << d.Bytes();

  // Undo gives back the exact original text and clears Modified, so Modified tracks a difference
  // from the saved bytes rather than a count of edits.
  ASSERT_TRUE(d.Undo());
  EXPECT_EQ(d.Bytes(), kTable);
  EXPECT_FALSE(d.Modified());
  // The model follows the undone text: left is 20 again.
  EXPECT_EQ(d.Object({0, kMaster, 1})->left, 20);
  ASSERT_TRUE(d.Redo());
  EXPECT_EQ(d.Object({0, kMaster, 1})->left, 21.5);
  // One edit was undone and redone, so nothing is left to redo.
  EXPECT_FALSE(d.CanRedo());
}

// Each edit must be refused as a whole: it returns false, sets LastError, leaves the bytes at
// kTable and pushes no undo step. All cases run on one design in turn, so a refused edit that
// still changed something would also fail every later case.
TEST_F(DesignTest, EditTheReaderRefusesChangesNothing) {
  struct Case {
    const char* what;
    std::function<bool(TemplateDesign&)> edit;
  };
  // kTable's page has four bands and the master band has three objects, so index 9 and band 9
  // point at nothing; height 400 and left -300 put the object or band off the sheet.
  const Case cases[] = {
      {"unclosed expression", [](TemplateDesign& t) { return t.SetText({0, kMaster, 1}, "[Bill."); }},
      {"band taller than the sheet",
       [](TemplateDesign& t) { return t.SetBandHeight({0, kMaster}, 400); }},
      {"object left of the sheet",
       [](TemplateDesign& t) { return t.SetGeometry({0, kMaster, 0}, -300, 0, 20, 7); }},
      {"no such object", [](TemplateDesign& t) { return t.Delete({0, kMaster, 9}); }},
      {"text of a line-less object",
       [](TemplateDesign& t) { return t.SetNumberFormat({0, 9, 0}, "0.00"); }},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.edit(d)) << c.what;
    EXPECT_FALSE(d.LastError().empty()) << c.what;
    EXPECT_EQ(d.Bytes(), kTable) << c.what;
    EXPECT_FALSE(d.CanUndo()) << c.what;
  }
}

TEST_F(DesignTest, TextLooksAndNewObjects) {
  // H1, the 名称 header cell.
  const ObjectRef h1{0, kHeader, 1};
  ASSERT_TRUE(d.SetText(h1, "项目名称"));
  ASSERT_TRUE(d.SetFont(h1, "Noto Serif CJK SC", 12, true, false));
  FrameSides f;
  // Only top and bottom are set; left and right stay false, which the byte check below expects to
  // be written as frame="top,bottom".
  f.top = f.bottom = true;
  f.width = 0.5;
  ASSERT_TRUE(d.SetFrame(h1, f));
  ASSERT_TRUE(d.SetAlignment(h1, HAlign::Center, VAlign::Bottom));
  ASSERT_TRUE(d.SetNumberFormat(h1, "0.000"));
  const ReportObject& o = *d.Object(h1);
  EXPECT_EQ(o.text, "项目名称");
  EXPECT_EQ(o.font, "Noto Serif CJK SC");
  EXPECT_EQ(o.size, 12);
  EXPECT_TRUE(o.bold);
  EXPECT_FALSE(o.italic);
  EXPECT_TRUE(o.frame.top && o.frame.bottom && !o.frame.left && !o.frame.right);
  EXPECT_EQ(o.frame.width, 0.5);
  EXPECT_EQ(o.halign, HAlign::Center);
  EXPECT_EQ(o.valign, VAlign::Bottom);
  EXPECT_EQ(o.numberFormat, "0.000");
  EXPECT_NE(d.Bytes().find(R"(frame="top,bottom")"), std::string::npos);
  ASSERT_TRUE(d.SetNumberFormat(h1, ""));  // no format: the attribute goes
  // "0.000" occurs nowhere else in kTable, so its absence shows the whole attribute was removed.
  EXPECT_EQ(d.Bytes().find("0.000"), std::string::npos);

  ObjectRef made;
  // The page header holds Title and PageNo, so the new text is appended at index 2; text objects
  // are named Memo with a running number.
  ASSERT_TRUE(d.AddText({0, 0}, 0, 6, 80, 5, "编制：[Prj_ProjectName]", &made));
  EXPECT_EQ(made, (ObjectRef{0, 0, 2}));
  EXPECT_EQ(d.Object(made)->name, "Memo1");
  EXPECT_EQ(d.Object(made)->text, "编制：[Prj_ProjectName]");
  ASSERT_TRUE(d.AddText({0, 0}, 90, 6, 40, 5, "", &made));
  EXPECT_EQ(d.Object(made)->name, "Memo2");
  ObjectRef line;
  // A height of 0 makes a horizontal line; lines are named on their own count, so this is Line1
  // even after two Memos.
  ASSERT_TRUE(d.AddLine({0, 0}, 0, 11.5, 180, 0, &line));
  EXPECT_EQ(d.Object(line)->kind, ObjectKind::Line);
  EXPECT_EQ(d.Object(line)->name, "Line1");
  // New elements sit on lines of their own, indented like their siblings.
  EXPECT_NE(d.Bytes().find("\n      <line name=\"Line1\""), std::string::npos) << d.Bytes();
  // Deleting index 0 shifts PageNo to the front of the band.
  ASSERT_TRUE(d.Delete({0, 0, 0}));  // the title
  EXPECT_EQ(d.BandAt({0, 0})->objects.front().name, "PageNo");
  EXPECT_EQ(d.Bytes().find("name=\"Title\""), std::string::npos);

  // A text object added to an empty band is indented inside it.
  ASSERT_TRUE(d.AddText({0, kGroup}, 0, 0, 10, 5, "x", &made));
  // The group band held U and the added "x"; two deletes at index 0 remove both and leave the band
  // empty.
  ASSERT_TRUE(d.Delete({0, kGroup, 0}));
  ASSERT_TRUE(d.Delete({0, kGroup, 0}));
  ASSERT_TRUE(d.AddText({0, kGroup}, 0, 0, 10, 5, "y", &made));
  // Once the band is emptied and refilled, its start tag is written anew: kTable's single-quoted
  // condition comes back double-quoted with &quot; inside.
  EXPECT_NE(d.Bytes().find("condition=\"Bill.&quot;Unit&quot;\">\n      <text name=\"Memo3\""),
            std::string::npos)
      << d.Bytes();

  while (d.CanUndo()) d.Undo();
  // Undoing every step restores even that rewritten start tag, so the bytes equal kTable again.
  EXPECT_EQ(d.Bytes(), kTable);
}

TEST_F(DesignTest, ObjectMovesIntoAnotherBand) {
  ObjectRef moved;
  // PageNo goes into the group band at left 100, top 1, after U, so its new index is 1.
  ASSERT_TRUE(d.MoveToBand({0, 0, 1}, {0, kGroup}, 100, 1, &moved));
  EXPECT_EQ(moved, (ObjectRef{0, kGroup, 1}));
  EXPECT_EQ(d.Object(moved)->name, "PageNo");
  EXPECT_EQ(d.Object(moved)->left, 100);
  EXPECT_EQ(d.BandAt({0, 0})->objects.size(), 1u);
}

TEST_F(DesignTest, ColumnIsTheCellsOfTheTableBandsWithTheSameEdges) {
  // D1's edges, 20 and 120, match only H1's; U spans 0–180 and is not a cell of this column.
  const auto col = d.ColumnOf({0, kMaster, 1});
  EXPECT_EQ(col, (std::vector<ObjectRef>{{0, kHeader, 1}, {0, kMaster, 1}}));
  EXPECT_TRUE(d.ColumnOf({0, 0, 1}).empty());  // the page header holds no table
}

// Widths and places worked out by hand from the three columns 0+20, 20+100, 120+60 and the unit
// row 0+180 across them.
TEST_F(DesignTest, ColumnWidthMovesTheColumnsRightOfItAndWidensTheRowAcrossThem) {
  // H1 goes from 100 to 80, so D1 follows, H2 and D2 move left by 20 (120 to 100), and U, which
  // spans every column, narrows from 180 to 160. The page header is no table, so Title and PageNo
  // keep their places.
  ASSERT_TRUE(d.SetColumnWidth({0, kHeader, 1}, 80)) << d.LastError();
  const std::vector<Geo> header = {{"H0", 0, 20}, {"H1", 20, 80}, {"H2", 100, 60}};
  const std::vector<Geo> master = {{"D0", 0, 20}, {"D1", 20, 80}, {"D2", 100, 60}};
  EXPECT_EQ(Geometry(d, kHeader), header);
  EXPECT_EQ(Geometry(d, kMaster), master);
  EXPECT_EQ(Geometry(d, kGroup), (std::vector<Geo>{{"U", 0, 160}}));
  EXPECT_EQ(Geometry(d, 0), (std::vector<Geo>{{"Title", 0, 180}, {"PageNo", 150, 30}}));
}

TEST_F(DesignTest, ColumnsTradePlaces) {
  // 金额 swaps with its left neighbour 名称: 金额 takes the slot starting at 20, and 名称 follows it at 20
  // + 60 = 80. The header cells move with the data cells.
  ASSERT_TRUE(d.MoveColumn({0, kMaster, 2}, -1)) << d.LastError();  // 金额 before 名称
  EXPECT_EQ(Geometry(d, kHeader),
            (std::vector<Geo>{{"H0", 0, 20}, {"H1", 80, 100}, {"H2", 20, 60}}));
  EXPECT_EQ(Geometry(d, kMaster),
            (std::vector<Geo>{{"D0", 0, 20}, {"D1", 80, 100}, {"D2", 20, 60}}));
  // The neighbours are found by position, not by index in the band: H0's right neighbour is now H2
  // at 20, so H2 goes to 0 and H0 to 60, while H1 stays at 80.
  ASSERT_TRUE(d.MoveColumn({0, kHeader, 0}, +1));  // 序号 after 金额
  EXPECT_EQ(Geometry(d, kHeader),
            (std::vector<Geo>{{"H0", 60, 20}, {"H1", 80, 100}, {"H2", 0, 60}}));
  // H1 at 80 is now rightmost and H2 at 0 leftmost, so both moves are refused.
  EXPECT_FALSE(d.MoveColumn({0, kHeader, 1}, +1));  // already the last
  EXPECT_FALSE(d.MoveColumn({0, kHeader, 2}, -1));  // already the first
  // Reordering keeps the table's total width, so U stays 0+180.
  EXPECT_EQ(Geometry(d, kGroup), (std::vector<Geo>{{"U", 0, 180}}));
}

TEST_F(DesignTest, ColumnsAreInsertedAndDeleted) {
  ObjectRef made;
  // A 15-wide column goes right of 序号 in both table bands: header Memo1 and data Memo2, each at
  // left 20. The columns to its right shift by 15 (20 to 35, 120 to 135), and U grows from 180 to
  // 195.
  ASSERT_TRUE(d.InsertColumn({0, kHeader, 0}, 15, "单位", &made)) << d.LastError();
  EXPECT_EQ(made, (ObjectRef{0, kHeader, 1}));
  const ReportObject& h = *d.Object(made);
  EXPECT_EQ(h.text, "单位");
  // kTable's cells have frame="all", so the copied sides include left and right.
  EXPECT_TRUE(h.frame.left && h.frame.right);  // looks of the cell it was made from
  EXPECT_EQ(Geometry(d, kHeader), (std::vector<Geo>{{"H0", 0, 20},
                                                   {"Memo1", 20, 15},
                                                   {"H1", 35, 100},
                                                   {"H2", 135, 60}}));
  EXPECT_EQ(Geometry(d, kMaster), (std::vector<Geo>{{"D0", 0, 20},
                                                   {"Memo2", 20, 15},
                                                   {"D1", 35, 100},
                                                   {"D2", 135, 60}}));
  EXPECT_EQ(d.Object({0, kMaster, 1})->text, "");
  EXPECT_EQ(Geometry(d, kGroup), (std::vector<Geo>{{"U", 0, 195}}));

  // After the insert, index 2 of the master band is D1; its 100-wide column goes from both bands,
  // 金额 moves from 135 to 35, and U narrows from 195 to 95.
  ASSERT_TRUE(d.DeleteColumn({0, kMaster, 2})) << d.LastError();  // 名称
  EXPECT_EQ(Geometry(d, kHeader),
            (std::vector<Geo>{{"H0", 0, 20}, {"Memo1", 20, 15}, {"H2", 35, 60}}));
  EXPECT_EQ(Geometry(d, kMaster),
            (std::vector<Geo>{{"D0", 0, 20}, {"Memo2", 20, 15}, {"D2", 35, 60}}));
  EXPECT_EQ(Geometry(d, kGroup), (std::vector<Geo>{{"U", 0, 95}}));

  EXPECT_FALSE(d.DeleteColumn({0, 0, 0}));  // the title is no table cell
  while (d.CanUndo()) d.Undo();
  // Inserting and deleting columns are each undone as steps, back to kTable's exact bytes.
  EXPECT_EQ(d.Bytes(), kTable);
}

TEST_F(DesignTest, SaveWritesInPlaceAndUndoneEditsSaveTheOriginalBytes) {
  ASSERT_TRUE(d.SetText({0, kHeader, 1}, "项目名称"));
  std::string err;
  // Save writes the design's bytes over the opened file and clears Modified.
  ASSERT_TRUE(d.Save(&err)) << err;
  EXPECT_FALSE(d.Modified());
  EXPECT_EQ(FileBytes(), d.Bytes());
  // Read back through the template reader, so the saved text is also checked as a valid template.
  EXPECT_EQ(LoadTemplateFile(file).pages[0].bands[kHeader].objects[1].text, "项目名称");
  for (const auto& e : fs::directory_iterator(dir))  // no temporary file left beside it
    EXPECT_EQ(e.path().filename().string(), "表格.fr3");
  // Undoing after a save makes the design differ from the file again, so Modified turns true.
  ASSERT_TRUE(d.Undo());
  EXPECT_TRUE(d.Modified());
  ASSERT_TRUE(d.Save(&err)) << err;
  // Saving the undone state writes kTable's original bytes.
  EXPECT_EQ(FileBytes(), kTable);
}

// Each damaged file must be refused with a reason that contains the case's says text; the design
// stays closed, Save refuses, and the file keeps its bytes. Opening a file that is not there must
// not create it.
TEST(DesignOpen, DamagedOrMissingTemplateIsNotOpenedAndNeverWritten) {
  const std::string dir = testing::ScratchDir("design_damaged");
  const struct {
    const char* name;
    const char* bytes;
    const char* says;
  } cases[] = {
      {"broken.fr3", "<report><page><band type=\"master-data\" height=\"5\">", "well-formed"},
      {"unknown.fr3", "<report><page><band type=\"nonsense\" height=\"5\"/></page></report>",
       "no band type"},
      {"doctype.fr3", "<!DOCTYPE report [<!ENTITY x \"y\">]><report><page/></report>",
       "document type"},
  };
  for (const auto& c : cases) {
    const std::string path = dir + "/" + c.name;
    std::ofstream(path, std::ios::binary) << c.bytes;
    TemplateDesign d;
    std::string err;
    EXPECT_FALSE(d.Open(path, &err)) << c.name;
    EXPECT_NE(err.find(c.says), std::string::npos) << c.name << ": " << err;
    EXPECT_FALSE(d.IsOpen());
    EXPECT_FALSE(d.Save(&err));
    std::string now;
    ASSERT_TRUE(ReadWholeFile(path, now));
    EXPECT_EQ(now, c.bytes) << c.name;
  }
  TemplateDesign d;
  std::string err;
  EXPECT_FALSE(d.Open(dir + "/none.fr3", &err));
  EXPECT_FALSE(fs::exists(dir + "/none.fr3"));
}

// What the reader makes of a template, object by object, as text.
std::string Dump(const ReportTemplate& t) {
  // Writes every variable, page, band and object field on text lines, so two templates compare as
  // one string and any field that differs shows in the mismatch.
  std::ostringstream os;
  for (const auto& [n, v] : t.variables) os << "var " << n << "=" << v << "\n";
  for (const ReportPageDesign& p : t.pages) {
    os << "page " << p.width << "x" << p.height << " " << p.marginLeft << "," << p.marginTop
       << "," << p.marginRight << "," << p.marginBottom << "\n";
    for (const Band& b : p.bands) {
      os << " band " << BandKindName(b.kind) << " " << b.name << " h" << b.height << " ds "
         << b.dataset << " " << b.masterBand << " " << b.detailField << "=" << b.masterField
         << " cond " << b.conditionText << " g " << b.group << " np" << b.newPage << "\n";
      // Enums are cast to int so they print as numbers.
      for (const ReportObject& o : b.objects)
        os << "  " << int(o.kind) << " " << o.name << " " << o.left << "," << o.top << ","
           << o.width << "," << o.height << " [" << o.text << "] " << o.font << " " << o.size
           << " b" << o.bold << " i" << o.italic << " w" << o.wrap << " a" << int(o.halign)
           << int(o.valign) << " s" << int(o.stretch) << " nf" << o.numberFormat << " df"
           << o.dateFormat << " hz" << o.hideZeros << " c" << o.color << " f" << o.fill << " fr"
           << o.frame.left << o.frame.top << o.frame.right << o.frame.bottom << o.frame.width
           << " bc" << o.barcodeType << o.showText << " ka" << o.keepAspect << "\n";
    }
  }
  return os.str();
}

// Every shipped template opens in the designer, and an edit of one object leaves what the reader
// makes of everything else exactly as it was.
TEST(DesignShipped, EditOfOneObjectKeepsEveryOtherAsItWas) {
  // Counts the templates seen; the check that more than 50 were seen keeps an empty or misplaced
  // data folder from passing without testing anything.
  int seen = 0;
  for (const auto& e : fs::recursive_directory_iterator(std::string(TL_BINARY_DIR) + "/data")) {
    if (e.path().extension() != ".fr3") continue;
    ++seen;
    const std::string path = e.path().string();
    TemplateDesign d;
    std::string err;
    ASSERT_TRUE(d.Open(path, &err)) << err;
    const std::string before = Dump(d.Template());
    // The first object: moved down by 0.5 mm and back through the model, then undone.
    ObjectRef first;
    // The first object is index 0 of the first band of page 0 that has any objects.
    for (size_t b = 0; b < d.Page(0)->bands.size() && !first.Valid(); ++b)
      if (!d.Page(0)->bands[b].objects.empty()) first = {0, int(b), 0};
    ASSERT_TRUE(first.Valid()) << path;
    // Copied, because the edits below change the object a reference would point at.
    const ReportObject o = *d.Object(first);
    ASSERT_TRUE(d.SetGeometry(first, o.left, o.top + 0.5, o.width, o.height)) << d.LastError();
    std::string after = Dump(d.Template());
    // The expected model comes from the reader on the unchanged file plus the same 0.5 added by
    // hand, so any other field the edit disturbed shows up as a difference.
    ReportTemplate expected = LoadTemplateFile(path);
    expected.pages[0].bands[size_t(first.band)].objects[0].top += 0.5;
    EXPECT_EQ(after, Dump(expected)) << path;
    // Moving it back is a second edit, not an undo, and must give back the dump taken before the
    // first.
    ASSERT_TRUE(d.SetGeometry(first, o.left, o.top, o.width, o.height));
    EXPECT_EQ(Dump(d.Template()), before) << path;
    while (d.CanUndo()) d.Undo();
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    // Undoing both edits must give the file's bytes exactly.
    EXPECT_EQ(d.Bytes(), bytes) << path;
  }
  EXPECT_GT(seen, 50);
}

// The designer's view of a band: the first row's values, aggregates over every row, and the raw
// text of an object that cannot be evaluated (with the reason).
TEST(SampleBand, FirstRowValuesAndRawTextOfWhatCannotBeEvaluated) {
  // One master band with the page's left margin at 15 mm.
  ReportEngine e(LoadTemplateText(R"(<report><page margin-left="15">
    <band type="master-data" name="M" dataset="Bill" height="7">
      <text name="A" left="0" top="0" width="50" height="7" number-format="#,##0.00">[Bill."Amount"]</text>
      <text name="B" left="50" top="0" width="50" height="7">[工程名称] [FloatToRMB(12.3)]</text>
      <text name="C" left="100" top="0" width="50" height="7">[Bill."Missing"]</text>
      <text name="S" left="150" top="0" width="30" height="7">[SUM(Bill."Amount")]</text>
    </band></page></report>)"));
  MemTable bill;
  bill.AddField("Amount", FieldType::Float);
  // Two rows, 1234.5 and 0.5: the sample shows the first row, while SUM covers both.
  bill.Set(bill.Append(), "Amount", Value(1234.5));
  bill.Set(bill.Append(), "Amount", Value(0.5));
  e.SetDataset("Bill", &bill);
  e.SetVariable("工程名称", Value(std::string("教学楼")));
  e.SetFunction("FloatToRMB", [](const std::vector<Value>&) { return Value(std::string("壹拾贰元叁角整")); });
  // Page 0, band 0: one entry per object, in the band's order.
  const auto s = e.SampleBand(0, 0);
  ASSERT_EQ(s.size(), 4u);
  // The number format gives 1234.5 as 1,234.50.
  EXPECT_EQ(s[0].item.text, "1,234.50");
  // x is the margin 15 plus the object's left of 0.
  EXPECT_EQ(s[0].item.x, 15);  // from the sheet's edge
  EXPECT_TRUE(s[0].error.empty());
  EXPECT_EQ(s[1].item.text, "教学楼 壹拾贰元叁角整");
  // An unknown field leaves the object's raw text, and the error names the field.
  EXPECT_EQ(s[2].item.text, "[Bill.\"Missing\"]");
  EXPECT_NE(s[2].error.find("Missing"), std::string::npos) << s[2].error;
  // 1234.5 + 0.5 = 1235; with no number format, the sum is printed as 1235.
  EXPECT_EQ(s[3].item.text, "1235");
  // The dataset name is found regardless of case and returned as it was given to SetDataset.
  EXPECT_EQ(e.GivenName("BILL"), "Bill");
  EXPECT_EQ(e.FunctionNames(), std::vector<std::string>{"FloatToRMB"});
  // The page has only band 0, so band 1 gives an empty sample.
  EXPECT_TRUE(e.SampleBand(1, 0).empty());
}

// SetTemplate keeps the run's data and lays out the new design with it.
TEST(SampleBand, AnotherDesignKeepsTheRunsData) {
  ReportEngine e(LoadTemplateText(
      R"(<report><page><band type="report-title" height="7"><text name="A" width="50" height="7">[X]</text></band></page></report>)"));
  // Set before the template is replaced.
  e.SetVariable("X", Value(std::string("甲")));
  // The new design declares X with a default of 默认 and Y as 乙: the run's X, 甲, wins over the
  // default, and Y comes from the design.
  e.SetTemplate(LoadTemplateText(R"(<report><variables><variable name="X" value="默认"/><variable name="Y" value="乙"/></variables><page><band type="report-title" height="7"><text name="A" width="50" height="7">[X][Y]</text></band></page></report>)"));
  EXPECT_EQ(e.SampleBand(0, 0).at(0).item.text, "甲乙");
  // Both the sample and a full Prepare give 甲乙.
  EXPECT_EQ(e.Prepare().pages.at(0).items.at(0).text, "甲乙");
}

}  // namespace
}  // namespace tl::reports
