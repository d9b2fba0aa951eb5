// Files of the cost product that are well formed but bring nothing for the open project, through
// the project window's commands on a saved project: each is refused in one box that says what is
// missing, before the tree is rebuilt or a row deleted (and, where the check needs the working
// files, put back); the working files and the saved project file stay byte for byte, the tree
// keeps its nodes, and 关闭 asks nothing. A file that does bring rows says how many, and 关闭 then
// asks. Bid files are written by the test from docs/costhub.md.
#include <gtest/gtest.h>

#include <QTreeWidgetItemIterator>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tenderloom/base/ini_file.h"
#include "tests/costhub/import_window_fixture.h"

namespace tl::test {
namespace {

class NothingToImport : public ImportWindow {
 protected:
  // The index of a bid file: the whole project's document `whole` (may be ""), and one unit
  // 一号楼 (document u1.xml) with one specialty `item` (document `doc`), unless `unit` is false.
  static XNode Index(const std::string& whole, const std::string& item = "土建", bool unit = true,
                     const std::string& doc = "s1.xml") {
    XNode idx("BudgetProject", {{"Name", "外部工程"}, {"BudgetData", whole}});
    if (unit)
      idx.Add(XNode("BudgetGroup", {{"Name", "一号楼"}, {"BudgetData", "u1.xml"}},
                    {XNode("BudgetItem", {{"Name", item}, {"BudgetData", doc}})}));
    return idx;
  }
  static XNode BillOnly(std::vector<XNode> bills, const std::string& zy = "1") {
    XNode doc("SingleProject", {{"zy", zy}});
    doc.Add(XNode("QD", {{"Tag", "FBFX"}}, std::move(bills)));
    return doc;
  }
  std::string Package(const std::string& name, const XNode& index,
                      const std::vector<std::pair<std::string, std::string>>& docs) {
    const std::string path = env.root + name;
    WriteBidFile(env.ctx->zipSignatures, path, index, docs);
    return path;
  }

  static std::vector<std::string> TreeTexts(TFrmChild& w) {
    std::vector<std::string> out;
    for (QTreeWidgetItemIterator it(w.TreeListProject()); *it; ++it)
      out.push_back((*it)->text(0).toStdString());
    return out;
  }
  std::map<std::string, std::string> WorkingFiles(TFrmChild& w) const {
    TProjectSession& s = w.Session();
    return FilesBelow({s.TempDir(), s.WorkDir() + s.ProjectName + "/"});
  }
  std::vector<std::string> Shown(const char* kind) const {
    std::vector<std::string> out;
    for (const auto& m : io.shown)
      if (m.kind == kind) out.push_back(m.text);
    return out;
  }
};

const char* const kTreeQuestion =
    "是否自动创建工程树\n\r注：请检查该工程是否包含土石方专业，如有请点'取消'按钮手动创建，谢谢！";

TEST_F(NothingToImport, AFileThatBringsNothingIsRefusedAndNothingChanges) {
  const std::string empty = ToXml(XNode("SingleProject"));
  XNode wholeRows("SingleProject");
  wholeRows.Add(XNode("QFB", {{"Tag", "ZTQTXM"}}, {Fee(G(40), "1", "整体暂列金额", "5000")}));
  XNode emptyBill("SingleProject", {{"zy", "1"}});
  emptyBill.Add(XNode("QD", {{"Tag", "FBFX"}}));
  const std::string emptyLhx = env.root + "空.lhx";
  {
    ZipWriter zw(env.ctx->zipSignatures);
    ASSERT_TRUE(zw.Create(emptyLhx));
    ASSERT_TRUE(zw.AddBytes(ToXml(emptyBill), "data.xml", 0));
    ASSERT_TRUE(zw.Finish());
  }
  // A document that is a package declaring 2 MB, against a bound of 1 MB: the bid file itself is
  // small, its document is not.
  IniFile ini(env.app + "Config.ini");
  ini.WriteInteger("Other", "PackageMaxSize", 1);  // megabytes
  ASSERT_TRUE(ini.UpdateFile());
  std::string large;
  {
    const std::string lhx = env.root + "大.lhx";
    ZipWriter zw(env.ctx->zipSignatures);
    ASSERT_TRUE(zw.Create(lhx));
    ASSERT_TRUE(zw.AddBytes(std::string(size_t(2) << 20, '\0'), "data.xml", 0));
    ASSERT_TRUE(zw.Finish());
    large = Bytes(lhx);
  }
  const std::string missing = Package("缺文件.LHGX", Index("whole.xml"), {});
  const std::string refused = "文件导入失败！\n文件中没有可导入的数据，工程没有改动。\n";
  const std::string missingLines =
      "预算文件“whole.xml”（整体工程）不存在。\n预算文件“s1.xml”（专业工程“土建”）不存在。\n"
      "预算文件“u1.xml”（单位工程“一号楼”）不存在。";
  struct Case {
    const char* what;
    std::string file;
    const char* command;  // N8 on the root, N9 on 建筑
    bool tenderSide;
    std::deque<Answer> answers;
    bool treeQuestion;  // 是否自动创建工程树 is asked
    std::string said;   // the one box
  };
  const Case cases[] = {
      {"budget documents missing, tree rebuilt",
       missing,
       "N8",
       true,
       {Answer::Ok},
       true,
       refused + missingLines},
      {"budget documents missing, the project's tree",
       missing,
       "N8",
       true,
       {Answer::Cancel},
       true,
       refused + missingLines},
      {"budget documents empty, tree rebuilt",
       Package("空文件.LHGX", Index("whole.xml"),
               {{"whole.xml", empty}, {"u1.xml", empty}, {"s1.xml", empty}}),
       "N8",
       true,
       {Answer::Ok},
       true,
       refused +
           "预算文件“whole.xml”（整体工程）中没有数据。\n预算文件“s1.xml”（专业工程“土建”）中没有"
           "数据。\n预算文件“u1.xml”（单位工程“一号楼”）中没有数据。"},
      // No unit: refused before the tree question, whatever it would have been answered.
      {"an index without units, 确定 ready",
       Package("无单位.LHGX", Index("whole.xml", "", false), {{"whole.xml", ToXml(wholeRows)}}),
       "N8",
       true,
       {Answer::Ok, Answer::Ok},
       false,
       refused + "文件的工程索引中没有单位工程。"},
      {"an index without units, 取消 ready",
       env.root + "无单位.LHGX",
       "N8",
       true,
       {Answer::Cancel, Answer::Ok},
       false,
       refused + "文件的工程索引中没有单位工程。"},
      {"a specialty of kind 0, tree rebuilt",
       Package("土石方.LHGX", Index("", "土石方"),
               {{"u1.xml", empty},
                {"s1.xml", ToXml(BillOnly({Bill(G(1), 3, "010101001001", "平整场地",
                                                {{"gcl", "2"}, {"dj", "25"}})},
                                          "0"))}}),
       "N8",
       true,
       {Answer::Ok, Answer::Ok},
       true,
       "文件导入失败！\n专业类型0不是本程序的专业，未导入。\n专业工程：土石方\n工程没有改动。"},
      {"a budget document over the unpacked size allowed",
       Package("大文件.LHGX", Index("", "土建", true, "s1.lhx"),
               {{"u1.xml", empty}, {"s1.lhx", large}}),
       "N8",
       true,
       {Answer::Cancel},
       true,
       refused +
           "预算文件“s1.lhx”（专业工程“土建”）不能读取：文件“s1.lhx”解压后有 2 MB，超过了允许的 1 "
           "MB（Config.ini [Other] "
           "PackageMaxSize），不能打开！\n预算文件“u1.xml”（单位工程“一号楼”）"
           "中没有数据。"},
      {"a budget document without rows",
       emptyLhx,
       "N9",
       true,
       {Answer::Ok},
       false,
       "导入失败，请确认造价枢纽文件！\n文件中没有可导入的数据，工程没有改动。\n“空."
       "lhx”中没有数据。"},
      // The bidder's prices for bill items the tender's bill does not hold.
      {"bid side: no bill item matches",
       Package(
           "报价.LHGX", Index(""),
           {{"u1.xml", empty},
            {"s1.xml",
             ToXml(BillOnly(
                 {Bill(G(801), 3, "010101001001", "平整场地", {{"gcl", "2"}, {"dj", "25"}}),
                  Bill(G(802), 3, "010101002001", "挖一般土方", {{"gcl", "1"}, {"dj", "30"}})}))}}),
       "N8",
       false,
       {Answer::Ok},
       false,
       "文件导入失败！\n文件中的清单与工程不符，没有导入任何报价：\n“建筑”：清单标识与本工程不符："
       "文件的2条清单中有1条编码与工程相同（如“010101001001 平整场地”），但标识不同，文件不是按本"
       "工程的招标文件编制的。请导入按本工程的招标文件编制的投标文件。\n工程没有改动。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    env.ctx->setInfo.TenderSide = true;
    auto w = SavedProject();
    ASSERT_NE(w, nullptr);
    if (std::string(c.command) == "N9") Focus(*w, Root(*w)->child(0)->child(0));
    env.ctx->setInfo.TenderSide = c.tenderSide;
    TProjectSession& s = w->Session();
    ASSERT_TRUE(s.UnchangedSinceSave());
    const std::vector<std::string> tree = TreeTexts(*w);
    const auto before = WorkingFiles(*w);
    const std::string saved = Bytes(projectFile);

    io.shown.clear();
    io.answers = c.answers;
    io.inputs = {c.file};
    Trigger(*w, c.command);
    EXPECT_EQ(Shown("inform"), std::vector<std::string>{c.said});
    EXPECT_EQ(Shown("okcancel"), c.treeQuestion ? std::vector<std::string>{kTreeQuestion}
                                                : std::vector<std::string>{});
    EXPECT_TRUE(WorkingFiles(*w) == before) << "the working files changed";
    EXPECT_EQ(TreeTexts(*w), tree);
    EXPECT_EQ(BillRows(FileOf(*w, 0)),
              (std::vector<std::string>{"010101001001 平整场地", "010401001001 砖基础",
                                        "010515001001 现浇构件钢筋"}));
    // Nothing changed: 关闭 asks nothing, and the saved project file is as it was.
    io.shown.clear();
    io.answers.clear();
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(io.shown.empty()) << io.shown.front().text;
    EXPECT_TRUE(Bytes(projectFile) == saved) << "the project file changed";
  }
  env.ctx->setInfo.TenderSide = true;
}

// A budget document the checks before the import take (its 取费表 holds a row) from which no row
// comes in: the row carries no fee code, so it meets no row of the specialty's 取费表. The import
// runs to its end, counts nothing, and is put back as a failure; what the user had typed, the
// editor's text included, stays through 保存, 关闭 and 打开.
TEST_F(NothingToImport, AnImportThatRanButBroughtNoRowIsPutBackWithWhatWasTyped) {
  XNode doc("SingleProject", {{"name", "土建工程"}, {"zy", "1"}});
  doc.Add(XNode("QFB", {{"Tag", "HZFX"}}, {Fee(G(50), "1", "自定义费用", "120")}));
  const std::string file = env.root + "土建.xml";
  std::ofstream(file, std::ios::binary | std::ios::trunc) << ToXml(doc);
  auto w = SavedProject();
  ASSERT_NE(w, nullptr);
  ASSERT_NO_FATAL_FAILURE(TypeAndLeaveUnsaved(*w));  // ends on 建筑, its editor open
  io.shown.clear();
  io.answers = {Answer::Ok};  // a removal question, were one asked, would let the import stay
  io.inputs = {file};
  Trigger(*w, "N9");
  EXPECT_EQ(Shown("inform"),
            std::vector<std::string>{
                "导入失败，请确认造价枢纽文件！\n文件中没有可导入的数据。\n工程没有改动。"});
  EXPECT_EQ(Shown("okcancel"), std::vector<std::string>{});
  EXPECT_EQ(NameInGrid(*w, 0), "平整场地（改）");
  EXPECT_EQ(NameInGrid(*w, 2), "现浇构件钢筋（改）");

  TProjectSession& s = w->Session();
  ASSERT_TRUE(SaveProject(s, w->SaveServices, false, false, projectFile, false, ".LH"));
  io.shown.clear();
  ASSERT_TRUE(w->close());
  EXPECT_TRUE(io.shown.empty()) << "asked after the save";
  w.reset();
  auto again = ReopenProject(*env.ctx, io, projectFile, "2468");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(BillRows(FileOf(*again, 0)),
            (std::vector<std::string>{"010101001001 平整场地（改）", "010401001001 砖基础",
                                      "010515001001 现浇构件钢筋（改）"}));
  EXPECT_EQ(BillRows(FileOf(*again, 1)),
            std::vector<std::string>{"011101001001 水泥砂浆楼地面（改）"});
  io.answers = {Answer::No};
  again->close();
}

// The bid file whose specialty document holds the bill alone, into the project's own tree (取消
// at the tree question): the one bill item comes in, the result counts it, and 关闭 asks.
TEST_F(NothingToImport, AFileThatBringsRowsSaysHowManyAndClosingAsks) {
  const std::string file =
      Package("清单.LHGX", Index(""),
              {{"u1.xml", ToXml(XNode("SingleProject"))},
               {"s1.xml", ToXml(BillOnly({Bill(G(2), 3, "010101001001", "平整场地",
                                               {{"gcl", "2"}, {"dj", "25"}, {"hj", "50"}})}))}});
  auto w = SavedProject();
  ASSERT_NE(w, nullptr);
  io.shown.clear();
  io.answers = {Answer::Cancel, Answer::Ok};  // the tree as it is; the rows the file lacks go
  io.inputs = {file};
  Trigger(*w, "N8");
  const std::vector<std::string> questions = Shown("okcancel");
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[0], kTreeQuestion);
  // The tender side's bill becomes the file's: 砖基础 and 现浇构件钢筋, which it lacks, go.
  EXPECT_EQ(questions[1],
            "将导入清单1行，并删除现有的清单2行（专业工程“建筑”：清单2行），是否继续？");
  EXPECT_EQ(Shown("inform"), std::vector<std::string>{"文件导入成功！\n共导入清单1行。"});
  EXPECT_EQ(BillRows(FileOf(*w, 0)), std::vector<std::string>{"010101001001 平整场地"});
  io.shown.clear();
  io.answers = {Answer::Cancel};
  EXPECT_FALSE(w->close());
  EXPECT_EQ(Shown("yesnocancel"), std::vector<std::string>{"是否保存 [教学楼工程] 工程？"});
  io.answers = {Answer::No};
  EXPECT_TRUE(w->close());
}

}  // namespace
}  // namespace tl::test
