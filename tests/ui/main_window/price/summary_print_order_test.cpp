// The printed 工程项目报价汇总表 lists its rows as 3.工程项目汇总 shows them: the units (序号 1 to 3),
// each followed by its specialty, then the rows that add them up (4 to 7), on the bid project
// and on the supplement merged into it. Read from the PDF the report menu shows (pdftotext).
#include <fstream>
#include <set>
#include <sstream>

#include "bid_road.h"
#include "tests/common/project_window_driver.h"

namespace tl::test {
namespace {

class SummaryPrintOrder : public HeadlinePriceRoad {
 protected:
  // The summary's rows in the printed order: "序号 名称" for a numbered row, the name alone for
  // a specialty's (lines of the page's title, header and footer left out).
  static std::vector<std::string> PrintedRows(const std::string& text) {
    static const std::set<std::string> names = {"教学楼", "食堂",           "宿舍楼",
                                                "建筑",   "单位工程费用合计", "整体措施项目费",
                                                "其他费用", "工程总价"};
    std::vector<std::string> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string first, second;
      words >> first >> second;
      const bool numbered = !first.empty() && first.find_first_not_of("0123456789") == std::string::npos;
      if (numbered && names.count(second))
        out.push_back(first + " " + second);
      else if (!numbered && names.count(first))
        out.push_back(first);
    }
    return out;
  }
};

TEST_F(SummaryPrintOrder, TheUnitsPrintAboveTheirTotalsMergedOrNot) {
  ASSERT_TRUE(ToolInstalled("pdftotext"));
  const std::string tenderFile = root_ + "实验楼.LHZ";
  const std::string supplement = root_ + "实验楼.LHB";  // the bid project of its name is the saved one
  // The tender side: three units, each with a 建筑 specialty, named as the user types them over
  // the tree's node; the tender file, then a supplement (the tender file put back as the bidder
  // received it).
  {
    UseEdition(true);
    SetConfig("Other", "NeedMend", "1");
    StartResult r = Start();
    ASSERT_TRUE(r.mainWindow);
    TfrmMain& w = *r.mainWindow;
    TFrmChild* child = NewProject(w, "实验楼", "468");
    ASSERT_NE(child, nullptr);
    QTreeWidget* tree = child->TreeListProject();
    for (const char* unit : {"教学楼", "食堂", "宿舍楼"}) {
      tree->setCurrentItem(tree->topLevelItem(0));
      AddUnitWithSpecialty(*child);
      QTreeWidgetItem* added = tree->topLevelItem(0)->child(tree->topLevelItem(0)->childCount() - 1);
      added->setText(0, QString::fromUtf8(unit));
    }
    FillRequired(child->Session(), "招标");
    io_.inputs = {tenderFile};
    ClickButton(w, "Btn_ToFile");
    ASSERT_TRUE(fs::is_regular_file(tenderFile));
    std::ifstream in(tenderFile, std::ios::binary);
    const std::string tenderBytes((std::istreambuf_iterator<char>(in)), {});
    io_.inputs = {supplement};
    ClickButton(w, "Btn_ToFile");
    ASSERT_TRUE(fs::is_regular_file(supplement));
    std::ofstream(tenderFile, std::ios::binary) << tenderBytes;
    CloseProject(w);
    w.close();
  }
  const std::vector<std::string> want = {"1 教学楼",         "建筑",           "2 食堂",
                                         "建筑",             "3 宿舍楼",       "建筑",
                                         "4 单位工程费用合计", "5 整体措施项目费", "6 其他费用",
                                         "7 工程总价"};
  UseEdition(false);
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  // The bid project, as opened from the tender file and saved.
  TFrmChild* child = Open(w, tenderFile);
  ASSERT_NE(child, nullptr);
  FillRequired(child->Session(), "投标");
  Save(w);
  EXPECT_EQ(PrintedRows(ReportText(w, "工程项目报价汇总表", true)), want);
  CloseProject(w);
  // The supplement applied to the saved bid project (是 to the question on 打开).
  io_.answers = {Answer::Yes};
  child = Open(w, supplement);
  ASSERT_NE(child, nullptr);
  ASSERT_EQ(child->Session().ProjectFileName, home_ + "投标文件/实验楼.LH");
  EXPECT_EQ(PrintedRows(ReportText(w, "工程项目报价汇总表", true)), want);
  // 食堂's row deleted from 3工程项目汇总 (free editing; the unit stays in the tree), then 计算
  // and 修正: the page and the print list the three units again, numbered 1 to 3.
  ASSERT_NO_FATAL_FAILURE(SummaryRowButton(*child, io_, 1, "ts_gcxmhz_Delete"));
  EXPECT_EQ(PrintedRows(ReportText(w, "工程项目报价汇总表", true)),
            std::vector<std::string>({"1 教学楼", "建筑", "2 宿舍楼", "建筑", "3 单位工程费用合计",
                                      "4 整体措施项目费", "5 其他费用", "6 工程总价"}))
      << "before 计算";
  ASSERT_TRUE(CalculateAndCorrect(w).finished);
  EXPECT_EQ(PrintedRows(ReportText(w, "工程项目报价汇总表", true)), want) << "after 修正";
  CloseProject(w);
  w.close();
}

}  // namespace
}  // namespace tl::test
