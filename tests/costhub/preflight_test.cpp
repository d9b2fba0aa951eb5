// A budget file replaces only the tables it carries, and what a bid file or a budget document
// lacks is said before anything is changed. Fixtures are budget documents written by the test
// from docs/costhub.md.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "costhub_fixture.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/guid.h"
#include "tenderloom/import/costhub_import.h"
#include "tenderloom/import/costhub_preflight.h"
#include "tenderloom/import/level_import.h"
#include "tenderloom/projectfiles/fo_files.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/zip_archive.h"
#include "tests/common/import_env.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::Bill;
using test::G;
using test::XNode;

TGUID GuidOf(int n) {
  TGUID g{};
  EXPECT_TRUE(TryStrToGUID(G(n), g));
  return g;
}

class BudgetFiles : public ::testing::Test {
 protected:
  BudgetFiles() {
    dir = ::testing::TempDir() + "/costhub_preflight_" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    fs::remove_all(dir);
    env = test::MakeCostHubProgramFolder(dir);
    ienv.ProgramFolder = env.ProgramFolder;
    ienv.Settings.TenderSide = true;
    ienv.Log = [this](const std::string& line) { log += line + "\n"; };
  }
  ~BudgetFiles() override { fs::remove_all(dir); }

  // A specialty file holding what a new 建筑 specialty holds of the tables the bill-only file
  // does not carry: the sporadic items with their 合计 row, an other item and a labour row (the
  // template's lock flags), and a bill item.
  std::string FilledSpecialty(const std::string& name) {
    const std::string file = dir + name;
    TLHSingleFile c;
    EXPECT_TRUE(c.CreateNew(file)) << c.LastError();
    test::WriteSectionFile<TfoSingleFile>(file, [](TfoSingleFile& f) {
      for (const auto& [name, mark] : {std::pair{"零星用工", "Odd_Rg"}, {"合计", "Odd_Total"}}) {
        OOUnitRecord& r = f.UnitOdd.GetItem(f.UnitOdd.Append())->Rec;
        r.Name = name;
        r.MarkCode = mark;
        r.FlagLock = 6;
      }
      OOUnitRecord& o = f.UnitOther.GetItem(f.UnitOther.Append())->Rec;
      o.Name = "暂列金额";
      o.MarkCode = "UnitOther_Zlje";
      o.FlagLock = 10;
      RCJUnitRecord& l = f.UnitWorkerPrice.GetItem(f.UnitWorkerPrice.Append())->Rec;
      l.Name = "综合人工";
      l.FlagLock = 10;
      FBFXRecord& b = f.Section.GetItem(f.Section.Append())->Rec;
      b.UniqueCode = GuidOf(99);
      b.Code = "010101002001";
      b.Name = "挖一般土方";
      b.iType = 8;
      b.FlagLock = 10;
    });
    return file;
  }

  std::string dir, log;
  TCostHubEnv env;
  TImportEnv ienv;
};

XNode BillOnly(std::vector<XNode> rows, const std::string& zy = "1") {
  XNode doc("SingleProject", {{"zy", zy}});
  doc.Add(XNode("QD", {{"Tag", "FBFX"}}, std::move(rows)));
  return doc;
}

XNode PricedBill(int n, const std::string& code = "010101001001") {
  return Bill(G(n), 3, code, "平整场地", {{"gcl", "2"}, {"dj", "25"}, {"hj", "50"}});
}

std::vector<std::string> Names(TfoOOUnit& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list.GetItem(i)->Rec.Name);
  return out;
}

// The bid file of the fault: its specialty document holds the bill alone. The bill is replaced;
// the sporadic items with their 合计 row, the other items and the labour stay as they were.
// A table the document holds but leaves empty is the file's word that it is empty: its delete
// pass still runs. A document that is not there carries nothing.
TEST_F(BudgetFiles, ASpecialtyDocumentReplacesOnlyTheTablesItHolds) {
  struct Case {
    const char* what;
    XNode doc;
    bool write;  // false: the document named is not there
    std::vector<std::string> bill, odd;
    int other, labour;
  };
  XNode emptyOdd = BillOnly({PricedBill(1)});
  emptyOdd.Add(XNode("QFB", {{"Tag", "LXXM"}}));
  const Case cases[] = {
      {"the bill alone", BillOnly({PricedBill(1)}), true, {"平整场地"}, {"零星用工", "合计"}, 1, 1},
      {"the bill and an empty sporadic table", emptyOdd, true, {"平整场地"}, {}, 1, 1},
      {"no document", BillOnly({}), false, {"挖一般土方"}, {"零星用工", "合计"}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = FilledSpecialty("s.dat");
    fs::remove(dir + "s.xml");
    if (c.write) test::WriteXml(dir + "s.xml", c.doc);
    TImportSingle im(1, ienv);
    im.SetFileName(file);
    im.Source = MakeCostHubSingle(env, dir + "s.xml");
    ASSERT_TRUE(im.Execute()) << im.LastError() << log;
    im.Source = nullptr;
    TfoSingleFile back;
    back.SetFileName(file);
    ASSERT_TRUE(back.ReadHeader() && back.LoadTables()) << back.LastError();
    std::vector<std::string> bill;
    for (int i = 0; i < back.Section.Count(); ++i)
      bill.push_back(back.Section.GetItem(i)->Rec.Name);
    EXPECT_EQ(bill, c.bill);
    EXPECT_EQ(Names(back.UnitOdd), c.odd);
    if (back.UnitOdd.Count() == 2) {
      EXPECT_EQ(back.UnitOdd.GetItem(1)->Rec.MarkCode, "Odd_Total");
    }
    EXPECT_EQ(back.UnitOther.Count(), c.other);
    EXPECT_EQ(back.UnitWorkerPrice.Count(), c.labour);
    fs::remove(file);
  }
}

// The whole project's document without technical measures (and without the sporadic items)
// leaves 整体技术措施 and 零星项目 of the project as they were; the table it holds is replaced.
TEST_F(BudgetFiles, TheWholeProjectKeepsWhatItsDocumentDoesNotHold) {
  const std::string file = dir + "Temp.ids";
  {
    TLHProjectFile p;
    ASSERT_TRUE(p.CreateNew(file)) << p.LastError();
  }
  test::WriteSectionFile<TfoProjectFile>(file, [](TfoProjectFile& f) {
    FBFXRecord& t = f.AllMeasureTec.GetItem(f.AllMeasureTec.Append())->Rec;
    t.Name = "大型机械设备进出场及安拆";
    t.iType = 8;
    t.FlagLock = 10;
    OOUnitRecord& odd = f.AllOdd.GetItem(f.AllOdd.Append())->Rec;
    odd.Name = "合计";
    odd.MarkCode = "PrjOdd_Total";
    odd.FlagLock = 10;
    OOUnitRecord& other = f.AllOther.GetItem(f.AllOther.Append())->Rec;
    other.Name = "旧暂列金额";
    other.FlagLock = 10;
  });
  XNode whole("SingleProject");
  whole.Add(XNode("QFB", {{"Tag", "ZTQTXM"}}, {test::Fee(G(40), "1", "整体暂列金额", "5000")}));
  test::WriteXml(dir + "whole.xml", whole);
  TImportProject im(ienv);
  im.SetFileName(file);
  im.Source = MakeCostHubProject(env, dir + "whole.xml", "");
  ASSERT_TRUE(im.Execute()) << im.LastError() << log;
  im.Source = nullptr;
  TfoProjectFile back;
  back.SetFileName(file);
  ASSERT_TRUE(back.ReadHeader() && back.LoadTables()) << back.LastError();
  ASSERT_EQ(back.AllMeasureTec.Count(), 1);
  EXPECT_EQ(back.AllMeasureTec.GetItem(0)->Rec.Name, "大型机械设备进出场及安拆");
  EXPECT_EQ(Names(back.AllOdd), std::vector<std::string>{"合计"});
  EXPECT_EQ(Names(back.AllOther), std::vector<std::string>{"整体暂列金额"});
}

// ---- the bid file's index ---------------------------------------------------------------------

struct Doc {
  std::string name;  // file name below the bid file's folder
  XNode content;
};

class BidFilePreflight : public BudgetFiles {
 protected:
  // Writes the bid file's folder: index.xml over the given groups, and the documents.
  std::string Folder(const XNode& index, const std::vector<Doc>& docs) {
    const std::string folder = dir + "bid/";
    fs::remove_all(folder);
    fs::create_directories(folder);
    test::WriteXml(folder + "index.xml", index);
    for (const Doc& d : docs) test::WriteXml(folder + d.name, d.content);
    return folder;
  }
};

XNode Index(std::vector<XNode> groups, const std::string& whole = "") {
  XNode idx("BudgetProject", {{"Name", "实验学校"}, {"BudgetData", whole}});
  for (XNode& g : groups) idx.Add(std::move(g));
  return idx;
}
XNode Group(const std::string& name, std::vector<XNode> items) {
  return XNode("BudgetGroup", {{"Name", name}, {"BudgetData", ""}}, std::move(items));
}
XNode Item(const std::string& name, const std::string& data) {
  return XNode("BudgetItem", {{"Name", name}, {"BudgetData", data}});
}

// The tree rows a rebuild makes carry the names and kinds the file gives.
TEST_F(BidFilePreflight, TheIndexGivesTheTreeItsNamesAndKinds) {
  const std::string folder =
      Folder(Index({Group("教学楼", {Item("土建", "s1.xml"), Item("安装", "s2.xml")}),
                    Group("食堂", {Item("装饰", "s3.xml")})}),
             {{"s1.xml", BillOnly({PricedBill(1)}, "1")},
              {"s2.xml", BillOnly({PricedBill(2)}, "3")},
              {"s3.xml", BillOnly({}, "2")}});
  std::string error;
  const std::optional<TBudgetIndex> index = ReadBudgetIndex(folder, env, &error);
  ASSERT_TRUE(index) << error;
  struct Row {
    bool unit;
    std::string mc;
    int lx;
  };
  const Row expected[] = {{true, "教学楼", 0},
                          {false, "土建", 1},
                          {false, "安装", 3},
                          {true, "食堂", 0},
                          {false, "装饰", 2}};
  ASSERT_EQ(index->Tree.size(), std::size(expected));
  for (size_t i = 0; i < index->Tree.size(); ++i) {
    EXPECT_EQ(index->Tree[i].unit, expected[i].unit) << i;
    EXPECT_EQ(index->Tree[i].mc, expected[i].mc) << i;
    EXPECT_EQ(index->Tree[i].lx, expected[i].lx) << i;
  }
  ASSERT_EQ(index->Items.size(), 3u);
  EXPECT_EQ(index->Items[0].Doc.State, TBudgetDocState::Carried);
  EXPECT_EQ(index->Items[2].Doc.State, TBudgetDocState::Empty);

  // An index the library can't read, and no library: nothing is read, the reason given.
  std::ofstream(folder + "index.xml", std::ios::trunc) << "<BudgetProject";
  EXPECT_FALSE(ReadBudgetIndex(folder, env, &error));
  EXPECT_FALSE(error.empty());
  TCostHubEnv noLibrary = env;
  noLibrary.LibraryPath = dir + "nowhere.dll";
  error.clear();
  EXPECT_FALSE(ReadBudgetIndex(folder, noLibrary, &error));
  EXPECT_FALSE(error.empty());
}

// What a bid file lacks, said before the tree is rebuilt or a row deleted. `rebuild`: the tree
// is made from the index; otherwise the project's tree holds one unit with one specialty (or
// none at all).
TEST_F(BidFilePreflight, WhatTheFileLacksIsSaidBeforeAnythingChanges) {
  const XNode rows = BillOnly({PricedBill(1)}, "1");
  const XNode empty("SingleProject", {{"zy", "1"}});
  XNode wholeRows("SingleProject");
  wholeRows.Add(XNode("QFB", {{"Tag", "ZTQTXM"}}, {test::Fee(G(40), "1", "整体暂列金额", "5000")}));
  TImportTree oneSpecialty;
  oneSpecialty.Units = {{"U1", {{1, "S1", "土建"}}, "教学楼", 1}};
  const TImportTree noNodes;
  struct Case {
    const char* what;
    XNode index;
    std::vector<Doc> docs;
    const TImportTree* tree;  // null: rebuilt
    std::string said;
  };
  const Case cases[] = {
      {"no unit, rebuilt",
       Index({}, "whole.xml"),
       {{"whole.xml", wholeRows}},
       nullptr,
       "文件中没有可导入的数据，工程没有改动。\n文件的工程索引中没有单位工程。"},
      {"no unit, the project's tree",
       Index({}, "whole.xml"),
       {{"whole.xml", wholeRows}},
       &oneSpecialty,
       "文件中没有可导入的数据，工程没有改动。\n文件的工程索引中没有单位工程。"},
      {"a specialty of kind 0, rebuilt",
       Index({Group("教学楼", {Item("土石方", "s1.xml")})}),
       {{"s1.xml", BillOnly({PricedBill(1)}, "0")}},
       nullptr,
       "专业类型0不是本程序的专业，未导入。\n专业工程：土石方\n工程没有改动。"},
      {"a specialty without a document, rebuilt",
       Index({Group("教学楼", {Item("土建", "s1.xml"), Item("安装", "")})}),
       {{"s1.xml", rows}},
       nullptr,
       "专业类型0不是本程序的专业，未导入。\n专业工程：安装\n工程没有改动。"},
      {"a specialty of kind 0 into the tree built by hand",
       Index({Group("教学楼", {Item("土石方", "s1.xml")})}),
       {{"s1.xml", BillOnly({PricedBill(1)}, "0")}},
       &oneSpecialty,
       ""},
      {"documents missing",
       Index({Group("教学楼", {Item("土建", "s1.xml")})}, "whole.xml"),
       {},
       nullptr,
       "文件中没有可导入的数据，工程没有改动。\n预算文件“whole.xml”（整体工程）不存在。\n"
       "预算文件“s1.xml”（专业工程“土建”）不存在。"},
      {"documents empty",
       Index({Group("教学楼", {Item("土建", "s1.xml")})}),
       {{"s1.xml", empty}},
       nullptr,
       "文件中没有可导入的数据，工程没有改动。\n预算文件“s1.xml”（专业工程“土建”）中没有数据。"},
      // A document without data and without a kind: what is said is that it has no data.
      {"documents empty and without a kind, rebuilt",
       Index({Group("教学楼", {Item("土建", "s1.xml")})}),
       {{"s1.xml", XNode("SingleProject")}},
       nullptr,
       "文件中没有可导入的数据，工程没有改动。\n预算文件“s1.xml”（专业工程“土建”）中没有数据。"},
      {"the whole project's rows are no reason to rebuild",
       Index({Group("教学楼", {Item("土建", "s1.xml")})}, "whole.xml"),
       {{"s1.xml", empty}, {"whole.xml", wholeRows}},
       nullptr,
       "文件中没有可导入的数据，工程没有改动。\n预算文件“s1.xml”（专业工程“土建”）中没有数据。"},
      {"the whole project's rows into the project's tree",
       Index({Group("教学楼", {Item("土建", "s1.xml")})}, "whole.xml"),
       {{"s1.xml", empty}, {"whole.xml", wholeRows}},
       &oneSpecialty,
       ""},
      {"one document of two missing",
       Index({Group("教学楼", {Item("土建", "s1.xml"), Item("安装", "s2.xml")})}),
       {{"s1.xml", rows}},
       nullptr,
       "文件不完整，工程没有改动。\n预算文件“s2.xml”（专业工程“安装”）不存在。"},
      {"nothing for a tree without nodes",
       Index({Group("教学楼", {Item("土建", "s1.xml")})}),
       {{"s1.xml", rows}},
       &noNodes,
       "文件中没有可导入的数据，工程没有改动。\n工程中没有与文件的单位工程、专业工程对应的节点。"},
      {"a whole bid file, rebuilt",
       Index({Group("教学楼", {Item("土建", "s1.xml")})}),
       {{"s1.xml", rows}},
       nullptr,
       ""},
      {"a whole bid file into the project's tree",
       Index({Group("教学楼", {Item("土建", "s1.xml")})}),
       {{"s1.xml", rows}},
       &oneSpecialty,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = Folder(c.index, c.docs);
    std::string error;
    const std::optional<TBudgetIndex> index = ReadBudgetIndex(folder, env, &error);
    ASSERT_TRUE(index) << error;
    EXPECT_EQ(BudgetProjectProblem(*index, c.tree), c.said);
    // Before the rebuild question only the index itself is asked about.
    const bool noUnit = std::string(c.what).rfind("no unit", 0) == 0;
    EXPECT_EQ(BudgetIndexProblem(*index), noUnit ? c.said : "");
  }
}

// 导入造价枢纽: one budget document, as an XML file or packed (.lhx).
TEST_F(BidFilePreflight, ABudgetDocumentWithoutRowsIsRefused) {
  auto pack = [this](const std::string& name, const XNode& doc) {
    ZipSignatures sigs;
    SetProgramZipSignatures(sigs);
    ZipWriter w(sigs);
    EXPECT_TRUE(w.Create(dir + name));
    EXPECT_TRUE(w.AddBytes(test::ToXml(doc), "data.xml", 0));
    EXPECT_TRUE(w.Finish());
    return dir + name;
  };
  XNode emptyBill("SingleProject", {{"zy", "1"}});
  emptyBill.Add(XNode("QD", {{"Tag", "FBFX"}}));
  XNode wholeRows("SingleProject");
  wholeRows.Add(XNode("QFB", {{"Tag", "ZTQTXM"}}, {test::Fee(G(40), "1", "整体暂列金额", "5000")}));
  test::WriteXml(dir + "rows.xml", BillOnly({PricedBill(1)}));
  test::WriteXml(dir + "empty.xml", emptyBill);
  test::WriteXml(dir + "whole.xml", wholeRows);
  std::ofstream(dir + "damaged.xml") << "<SingleProject";
  const std::string refused = "文件中没有可导入的数据，工程没有改动。\n";
  struct Case {
    std::string file;
    bool whole;
    std::string said;
  };
  const Case cases[] = {
      {dir + "rows.xml", false, ""},
      {dir + "empty.xml", false, refused + "“empty.xml”中没有数据。"},
      {pack("rows.lhx", BillOnly({PricedBill(1)})), false, ""},
      {pack("empty.lhx", emptyBill), false, refused + "“empty.lhx”中没有数据。"},
      {dir + "whole.xml", true, ""},
      {dir + "rows.xml", true, refused + "“rows.xml”中没有数据。"},  // a specialty's tables only
      {dir + "damaged.xml", false, ""},  // the import says what is wrong with it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + (c.whole ? " whole" : " specialty"));
    EXPECT_EQ(BudgetDocumentProblem(c.file, env, c.whole), c.said);
  }
  // Packages are unpacked into a folder of the check's own, never into the work folder.
  EXPECT_FALSE(fs::exists(env.WorkDir + "lhTemp"));
}

// The bid side's priced file: its bill items must meet the project's bill. Matched by GUID, and
// under the national standard also by code on a bill item the tender left to the bidder.
TEST_F(BidFilePreflight, PricesThatMatchNoBillItemAreSaidBeforeTheImport) {
  fs::create_directories(dir + "temp");
  auto specialty = [this](uint8_t flag) {
    const std::string file = dir + "temp/S1";
    fs::remove(file);
    TLHSingleFile c;
    EXPECT_TRUE(c.CreateNew(file)) << c.LastError();
    test::WriteSectionFile<TfoSingleFile>(file, [flag](TfoSingleFile& f) {
      FBFXRecord& b = f.Section.GetItem(f.Section.Append())->Rec;
      b.UniqueCode = GuidOf(1);
      b.Code = "010101001001";
      b.iType = 8;
      b.FlagLock = flag;
    });
  };
  TImportTree tree;
  tree.Units = {{"U1", {{1, "S1", "土建"}}, "教学楼", 1}};
  const TImportFolders folders{dir + "temp/", dir + "work/", env.ProgramFolder};
  TImportSettings bid;
  bid.TenderSide = false;
  TImportSettings national = bid;
  national.BillStandard = "0";
  struct Case {
    const char* what;
    XNode doc;
    uint8_t flag;
    const TImportSettings& settings;
    std::string said;
  };
  // The refusal of a file whose bill items carry our codes under other GUIDs.
  auto otherTender = [](const std::string& same) {
    return "文件中的清单与工程不符，没有导入任何报价：\n“土建”：清单标识与本工程不符：" + same +
           "（如“010101001001 平整场地”），但标识不同，文件不是按本工程的招标文件编制的。请导入"
           "按本工程的招标文件编制的投标文件。\n工程没有改动。";
  };
  const Case cases[] = {
      {"the same GUID", BillOnly({PricedBill(1)}), 10, bid, ""},
      {"other GUIDs, neither code ours", BillOnly({PricedBill(5, "010101002001")}), 10, bid,
       "文件中的清单与工程不符，没有导入任何报价：\n“土建”：文件的1条清单在工程中都找不到（如"
       "“010101002001 平整场地”）。\n工程没有改动。"},
      // A file priced on another tender file's bill: our codes under other GUIDs.
      {"other GUIDs, one code ours", BillOnly({PricedBill(5), PricedBill(6, "010101002001")}), 10,
       bid, otherTender("文件的2条清单中有1条编码与工程相同")},
      {"national: the code of an item left to the bidder", BillOnly({PricedBill(5)}), 13, national,
       ""},
      {"not national: the same code is no match", BillOnly({PricedBill(5)}), 13, bid,
       otherTender("文件的1条清单编码与工程相同")},
      {"national: the code of an item the tender fixed", BillOnly({PricedBill(5)}), 10, national,
       otherTender("文件的1条清单编码与工程相同")},
      {"no bill item in the file", BillOnly({Bill(G(7), 2, "0101", "土石方工程")}), 10, bid, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    specialty(c.flag);
    const std::string folder =
        Folder(Index({Group("教学楼", {Item("土建", "s1.xml")})}), {{"s1.xml", c.doc}});
    std::string error;
    const std::optional<TBudgetIndex> index = ReadBudgetIndex(folder, env, &error);
    ASSERT_TRUE(index) << error;
    EXPECT_EQ(BidPricesProblem(*index, env, tree, folders, "", c.settings), c.said);
  }
}

// The budget-project import counts what came in, and never writes a specialty of a kind the
// program does not know: the file stays as it was.
TEST_F(BidFilePreflight, TheBudgetProjectImportCountsWhatCameInAndRefusesUnknownKinds) {
  fs::create_directories(dir + "temp");
  const std::string folder =
      Folder(Index({Group("教学楼", {Item("土建", "s1.xml")})}),
             {{"s1.xml", BillOnly({PricedBill(1), PricedBill(2, "010101002001")})}});
  for (const int kind : {1, 0}) {
    SCOPED_TRACE(kind);
    const std::string file = FilledSpecialty("temp/S1");
    std::string before;
    ASSERT_TRUE(ReadWholeFile(file, before));
    TBudgetProjectImport im;
    im.Folder = folder;
    im.Tree.Units = {{"U1", {{kind, "S1", "土建"}}, "教学楼", 1}};
    im.Folders.TempDir = dir + "temp/";
    im.Folders.WorkDir = dir + "work/";
    im.Env = ienv;
    im.Env.Imported = std::make_shared<TRowCounts>();
    im.Env.MatchedBillItems = std::make_shared<int64_t>(0);
    im.CostHub = env;
    std::vector<std::string> informed;
    im.Ui.Inform = [&](const std::string& m, const std::string&) { informed.push_back(m); };
    if (kind == 1) {
      ASSERT_TRUE(im.Execute()) << log;
      // Two bill items came in; neither was in the bill (G(99) is): no price matched.
      EXPECT_EQ(im.Env.Imported->Total(), 2);
      EXPECT_EQ(*im.Env.MatchedBillItems, 0);
    } else {
      EXPECT_FALSE(im.Execute());
      EXPECT_EQ(im.Env.Imported->Total(), 0);
      EXPECT_NE(log.find("专业类型0不是本程序的专业，未导入。"), std::string::npos) << log;
      std::string after;
      ASSERT_TRUE(ReadWholeFile(file, after));
      EXPECT_TRUE(after == before);
    }
    fs::remove(file);
  }
}

// The bid file lies unpacked in the work folder's lhTemp/, and the first specialty's document is
// itself a package: it is unpacked elsewhere, so the index and the second document are still
// there when the second specialty is imported.
TEST_F(BidFilePreflight, ADocumentThatIsAPackageLeavesTheBidFilesFolderAlone) {
  fs::create_directories(dir + "temp");
  const std::string folder = env.WorkDir + "lhTemp/";
  fs::create_directories(folder);
  test::WriteXml(folder + "index.xml",
                 Index({Group("教学楼", {Item("土建", "s1.lhx"), Item("装饰", "s2.xml")})}));
  {
    ZipSignatures sigs;
    SetProgramZipSignatures(sigs);
    ZipWriter w(sigs);
    ASSERT_TRUE(w.Create(folder + "s1.lhx"));
    ASSERT_TRUE(w.AddBytes(test::ToXml(BillOnly({PricedBill(1)})), "data.xml", 0));
    ASSERT_TRUE(w.Finish());
  }
  test::WriteXml(folder + "s2.xml", BillOnly({PricedBill(2, "011101001001")}));
  FilledSpecialty("temp/S1");
  FilledSpecialty("temp/S2");
  TBudgetProjectImport im;
  im.Folder = folder;
  im.Tree.Units = {{"U1", {{1, "S1", "土建"}, {2, "S2", "装饰"}}, "教学楼", 1}};
  im.Folders.TempDir = dir + "temp/";
  im.Folders.WorkDir = env.WorkDir;
  im.Env = ienv;
  im.CostHub = env;  // WorkDir: the work folder whose lhTemp/ holds the bid file
  ASSERT_TRUE(im.Execute()) << log;
  EXPECT_TRUE(fs::exists(folder + "index.xml"));
  EXPECT_TRUE(fs::exists(folder + "s2.xml"));
  for (const auto& [file, code] :
       {std::pair{"temp/S1", "010101001001"}, std::pair{"temp/S2", "011101001001"}}) {
    SCOPED_TRACE(file);
    TfoSingleFile back;
    back.SetFileName(dir + file);
    ASSERT_TRUE(back.ReadHeader() && back.LoadTables()) << back.LastError();
    ASSERT_EQ(back.Section.Count(), 1);
    EXPECT_EQ(back.Section.GetItem(0)->Rec.Code, code);
  }
}

}  // namespace
}  // namespace tl
