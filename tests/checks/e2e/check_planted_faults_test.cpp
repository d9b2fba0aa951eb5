// 检查 over a project with planted faults: a repeated bill code, an empty price, a unit missing
// from the valid-unit list (m2 and M2 are the same unit), a price over its bid limit. The
// toolbar's 检查 lists the faults the tender rules know and never offers 修正; the bid rules
// over the same files find exactly the planted faults, each at its level and category.
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <algorithm>
#include <set>
#include <tuple>

#include "check_window_support.h"
#include "tests/common/progress_watcher.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/checks/rule_file.h"
#include "tenderloom/project/check_run.h"
#include "tenderloom/project/engine_pre_output_check.h"

namespace tl::test {
namespace {

struct Row {
  const char* code;
  const char* unit;
  const char* quantity;
  const char* price;  // "" leaves the price empty
  const char* upperLimit;
};

// Rows 1 and 2 repeat a code (with the same price, so only the code is at fault); row 3 has no
// price (shown as 0); row 4's unit is not in the list; row 5's price is above its limit; row 6
// says M2, which the list holds as m2.
const Row kRows[] = {
    {"010101001001", "m2", "10", "5", ""},    {"010101001001", "m2", "20", "5", ""},
    {"010101002001", "m3", "30", "", ""},     {"010101003001", "平方", "4", "6", ""},
    {"010101004001", "m", "5", "12.5", "12"}, {"010101005001", "M2", "6", "7", "8"}};

class PlantedFaults : public ProgramRun {
 protected:
  // A new tender project with one unit, one 建筑 specialty and the rows above, typed into the
  // bill grid; then 计算 and 修正, so the amounts and totals are right and only the planted
  // faults remain.
  TFrmChild* MakeProject(TfrmMain& w) {
    TFrmChild* child = NewProjectWithSpecialty(w, "仓库", "468");  // 建筑
    if (!child) return nullptr;
    int n = 0;
    for (const Row& r : kRows) {
      std::vector<std::pair<const char*, QString>> cells = {
          {"类别", "9"},
          {"项目编码", r.code},
          {"项目名称", QString("Item %1").arg(++n)},
          {"项目特征", "C20"},
          {"计量单位", QString::fromUtf8(r.unit)},
          {"工程量", r.quantity}};
      if (*r.price) cells.push_back({"综合单价(元)", r.price});
      if (*r.upperLimit) cells.push_back({"投标单价上限价", r.upperLimit});
      if (!AddBillRow(*child, cells)) return nullptr;
    }
    QTabWidget* pgc = child->PageControl("pgc_Main");
    // The technical measures of the template: their quantities and prices filled in.
    pgc->setCurrentWidget(child->findChild<QWidget*>("ts_Measure_tec"));
    QTreeView* tecView = child->GridView("TreeList_Unit_Measure_Tec");
    auto* tecModel = qobject_cast<TTreeListModel*>(tecView->model());
    TreeList& tec = *child->Session().Grid("TreeList_Unit_Measure_Tec");
    const int kind = tec.FindColumnByCaption("类别");
    for (TreeListNode* row : tec.PreOrder()) {
      if (row->Text(size_t(kind)) != "8") continue;
      TypeIntoCell(*tecView, tecModel->IndexOf(row, tec.FindColumnByCaption("工程量")), "100");
      TypeIntoCell(*tecView, tecModel->IndexOf(row, tec.FindColumnByCaption("综合单价(元)")), "3");
    }
    ShowBillPage(*child);
    EXPECT_TRUE(CalculateAndCorrect(w).finished);
    return child;
  }
};

// (类型, 编码) of every finding row of the result window, in order.
std::vector<std::pair<std::string, std::string>> Listed(TfrmCheckResult& form) {
  std::vector<std::pair<std::string, std::string>> out;
  QTreeWidget* list = form.findChild<QTreeWidget*>("CheckList");
  for (QTreeWidgetItemIterator it(list); *it; ++it)
    if ((*it)->text(0).isEmpty())  // finding rows carry no 项目名称
      out.emplace_back((*it)->text(1).toStdString(), (*it)->text(3).toStdString());
  return out;
}

TEST_F(PlantedFaults, CheckListsExactlyThePlantedFaultsAndNeverCorrects) {
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  TFrmChild* child = MakeProject(w);
  ASSERT_NE(child, nullptr);

  // The toolbar's 检查 with the tender rules: the repeated code (both rows) and the unit.
  std::vector<std::pair<std::string, std::string>> listed;
  bool correctable = true;
  std::string state;
  int located = -1;
  ProgressWatcher progress;
  bool progressGone = false;
  WhenCheckResult([&](TfrmCheckResult& form) {
    EXPECT_EQ(form.Mode(), 1);
    progressGone = form.findChild<TProcessBar*>() == nullptr;
    listed = Listed(form);
    correctable = form.findChild<QPushButton*>("BtnUpDate")->isEnabled();
    state = form.findChild<QLabel*>("StatePane")->text().toStdString();
    // A double-click on the unit's finding shows that bill row in the project window.
    QTreeWidget* list = form.findChild<QTreeWidget*>("CheckList");
    for (QTreeWidgetItemIterator it(list); *it; ++it)
      if ((*it)->text(3) == "010101003001") {
        list->scrollToItem(*it);
        const QPoint at = list->visualItemRect(*it).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        located = r.ctx->ReselectRowIndex;
        break;
      }
    form.findChild<QPushButton*>("BtnCancel")->click();
  });
  ClickButton(w, "Btn_CheckMark");
  EXPECT_EQ(state, "完成");
  EXPECT_FALSE(correctable);
  // While the engine ran, the progress form counted the levels: the specialty twice, the
  // unit, the whole project; it was gone when the findings were listed.
  EXPECT_EQ(progress.forms, 1);
  std::vector<QString> counts, captions;
  for (const auto& sample : progress.samples) {
    EXPECT_TRUE(sample.visible);
    counts.push_back(sample.shownText);
    captions.push_back(sample.caption);
  }
  EXPECT_EQ(counts, (std::vector<QString>{"1/4", "2/4", "3/4", "4/4"}));
  ASSERT_EQ(captions.size(), 4u);
  EXPECT_EQ(captions.back(), "正在检查：整体工程...");
  EXPECT_TRUE(progressGone);
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(listed,
            (std::vector<P>{{"清单-项目编码重复", "010101001001"},
                            {"清单-项目编码重复", "010101001001"},
                            {"清单-计量单位不规范", "010101003001"}}));

  EXPECT_EQ(located, 3);
  for (const auto& m : io_.shown) EXPECT_NE(m.text, "未能自动定位错误记录");
  // The located row stays focused after the grids were reloaded.
  QTreeView* billView = child->GridView("TreeList_Section");
  auto* billModel = qobject_cast<TTreeListModel*>(billView->model());
  TreeListNode* focused = billModel->NodeOf(billView->currentIndex());
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(focused->Text(
                size_t(child->Session().Grid("TreeList_Section")->FindColumnByCaption("项目编码"))),
            "010101003001");
  EXPECT_EQ(r.ctx->ReselectRowIndex, -1);

  // The bid rules over the same working files: exactly the planted faults.
  TProjectSession& s = child->Session();
  TSessionCheckWindow window(s);
  TCheckRunRequest req = MakeCheckRunRequest(s, 1, &window);
  req.TenderMode = false;
  req.RuleFolder = RuleFolder(req.AppPath, RuleRunKind::Check, false);
  TCheckRunResult result = RunCheck(req);
  ASSERT_EQ(result.State, TCheckRunState::Succeeded) << result.Message;
  // Each finding as level / category / column shown / code / row: the bill grid's rows are the
  // planted faults; the technical-measure rows of the templates (not filled in here) and the
  // other levels are left out of the exact list.
  std::vector<std::string> bill, elsewhere;
  for (const TCheckFinding& f : result.Findings) {
    const std::string line =
        f.CategoryName + "|" + f.CodeText + "|" + std::to_string(f.Position) + "|" + f.OldValue;
    if (f.Level == TCheckLevel::Single && f.CategoryName == "分部分项")
      bill.push_back(line);
    else
      elsewhere.push_back(line);
  }
  std::sort(bill.begin(), bill.end());
  std::vector<std::string> want = {
      "分部分项|010101001001|0|010101001001", "分部分项|010101001001|1|010101001001",
      "分部分项|010101002001|2|0", "分部分项|010101003001|3|平方", "分部分项|010101004001|4|12.5"};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(bill, want);
  for (const std::string& e : elsewhere) ADD_FAILURE() << e;
  for (const TCheckFinding& f : result.Findings)
    EXPECT_EQ(f.LevelFileId, s.Tree.Root()->children[0]->children[0]->specialty->FileId);

  io_.answers = {Answer::No};
  w.N_ClosePrjClick();
  QApplication::processEvents();
  EXPECT_TRUE(w.close());
}

// Before a file is generated: with MustRepair on and [RuleSpecial] Zhao = 2, the findings stop
// the generation; a run that breaks (a damaged rule file) stops it too and says why, never
// reading as a clean project.
TEST_F(PlantedFaults, ThePreOutputCheckStopsOnFindingsAndOnABrokenRun) {
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  TFrmChild* child = MakeProject(w);
  ASSERT_NE(child, nullptr);
  IniFile config(home_ + "Config.ini");
  config.WriteString("Other", "MustRepair", "1");
  config.WriteString("RuleSpecial", "Zhao", "2");
  ASSERT_TRUE(config.UpdateFile());
  TEnginePreOutputCheck engine;
  TProjectSession& s = child->Session();
  io_.shown.clear();
  EXPECT_FALSE(PrepareTenderFile(s, engine));
  ASSERT_EQ(io_.shown.size(), 1u);
  EXPECT_EQ(io_.shown[0].text,
            "规范性检查发现3个错误，请确认！\n招标文件未生成。\n请点【检查】查看这些错误，改正后重新生成。");
  EXPECT_NE(r.ctx->setInfo.FileState, 1);  // the tender file generated or opened

  ASSERT_TRUE(WriteFileAtomic(RuleFolder(home_, RuleRunKind::Check, true) + "建筑.rol", "broken"));
  io_.shown.clear();
  EXPECT_FALSE(PrepareTenderFile(s, engine));
  ASSERT_EQ(io_.shown.size(), 1u);
  EXPECT_EQ(io_.shown[0].text.rfind("检查未能完成，不能生成文件：", 0), 0u) << io_.shown[0].text;
  EXPECT_FALSE(engine.LastFailure().empty());

  io_.answers = {Answer::No};
  w.N_ClosePrjClick();
  QApplication::processEvents();
  EXPECT_TRUE(w.close());
}

}  // namespace
}  // namespace tl::test
