// The batch form "批量打印设置" offscreen, through its controls: ticks by keys and by the context
// menus, 打印 and 报表预览 (with the watermarked PDF shown), the bid project's hidden print
// button, the side choice, per-node report ticks in ReportMode 1, the colour and transparency
// controls, and the package batch without a form.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>

#include "tenderloom/reports/ui/fm_print_all_set.h"
#include "tenderloom/shell/app_context.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/shared_qapp.h"
#include "tests/reports/batch/batch_test_util.h"

namespace tl::reports {
namespace {

using namespace batchtest;

// Each fixture's SetUp calls this before any widget is built, because Qt widgets need a
// QApplication to exist first.
QApplication& App() {
  return test::SharedApp("report_settings_ui_tests");
}

// Right-clicks `view` at `pos`, then clicks the item `actionName` of the menu that opens.
void ClickContextMenuItem(QAbstractItemView* view, const QPoint& pos, const char* actionName) {
  // What a right click sends the view (the offscreen platform sends no context-menu event).
  QTest::mouseClick(view->viewport(), Qt::RightButton, {}, pos);
  // Sending the event synchronously makes the view's context-menu handler run before the polling
  // loop below starts looking for the popup.
  QContextMenuEvent event(QContextMenuEvent::Mouse, pos, view->viewport()->mapToGlobal(pos));
  QApplication::sendEvent(view->viewport(), &event);
  QMenu* menu = nullptr;
  // The popup can appear only after queued events have run, so this polls up to 50 rounds; a menu
  // that never opens ends the loop with null, and the test fails instead of hanging.
  for (int i = 0; i < 50 && !menu; ++i) {
    QApplication::processEvents();
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  }
  // An ASSERT in a void helper returns only from the helper, so the calling test keeps going and
  // its next tick checks are the ones that fail.
  ASSERT_NE(menu, nullptr);
  // The action is looked up by its object name (MenuItem2, N1 and so on), not by its caption.
  QAction* a = menu->findChild<QAction*>(actionName);
  ASSERT_NE(a, nullptr);
  // Clicking the centre of the action's own rectangle triggers it the way a user's click would.
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
  // Lets the triggered action's slot finish before the caller reads the ticks.
  QApplication::processEvents();
}

// Turns each row into its text plus "+" when checked and "-" otherwise, in list order, so a whole
// list compares as one vector, e.g. {"01封面+", "02清单-"}; a partially checked row counts as "-".
std::vector<std::string> ListTicks(QListWidget* list) {
  std::vector<std::string> out;
  for (int i = 0; i < list->count(); ++i)
    out.push_back(list->item(i)->text().toStdString() +
                  (list->item(i)->checkState() == Qt::Checked ? "+" : "-"));
  return out;
}

struct BatchForm : ::testing::Test {
  void SetUp() override {
    App();
    // The folder is named after the running test, so tests never share files; TearDown removes it
    // again.
    root =
        testing::ScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "/";
    app = root + "app/";
    // u8path is used because the report folders have Chinese names.
    fs::create_directories(fs::u8path(app));
    ctx = std::make_unique<AppContext>(app, root + "cache/");
    fs::create_directories(fs::u8path(ctx->WorkDir()));
    // The lambda reads tender, controlPrice and ReportMode each time it is called, so a test can
    // change them after SetUp (as the bid-project test does with tender) and the folder follows.
    runner.folderOf = [this](int level) {
      BatchFolderChoice c{app, tender, controlPrice, static_cast<int>(ctx->settings.ReportMode)};
      return BatchReportFolder(c, level);
    };
    env.io = &io;
    env.runReport = runner.Fn();
    env.cacheRoot = ctx->CacheRoot();
    env.watermark.libraryPath = BuiltPdfkiln();
    env.pdfkilnPath = BuiltPdfkiln();
    // The preview test searches the written PDF for this exact text.
    env.watermarkText = "测试工程[非正式投标文件]";
    // Lets the batch pump the Qt event queue while it runs, so clicks and repaints are not
    // stalled.
    env.processMessages = [] { QApplication::processEvents(); };
  }
  void TearDown() override {
    // The context is destroyed before its folder is removed, so it is released before the files
    // go.
    ctx.reset();
    fs::remove_all(fs::u8path(root));
  }
  // The form is shown and exposed before it is returned, so that geometry (visualItemRect, x()) is
  // valid for the clicks that follow.
  std::unique_ptr<TFm_PrintAllSet> Form(PrintAllSetOptions o = {}) {
    auto f = std::make_unique<TFm_PrintAllSet>(*ctx, tree, env, 0, o);
    f->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(f.get()));
    return f;
  }
  QPoint ItemCentre(QTreeWidget* t, QTreeWidgetItem* item) {
    return t->visualItemRect(item).center();
  }

  std::string root, app;
  // Defaults to tender mode; folderOf reads both flags when it picks a report folder.
  bool tender = true, controlPrice = false;
  std::unique_ptr<AppContext> ctx;
  // The first test relies on the tree's first building having 建筑 as its first specialty, at
  // topLevelItem(0)->child(0)->child(0).
  TProjectTree tree = SyntheticTree();
  ScriptedUserIO io;
  TemplateRunner runner;
  BatchEnvironment env;
};

TEST_F(BatchForm, TicksByKeysAndMenusThenPrintRunsTheTickedReports) {
  const std::string f = app + "招标报表/";
  WriteReport(f, "01封面", 1);
  WriteReport(f, "02清单", 1);
  WriteReport(f, "03中标后打印附件", 1);
  auto form = Form();
  EXPECT_EQ(form->windowTitle(), "批量打印设置");
  EXPECT_TRUE(form->rg1->isHidden());  // tender mode: no side choice
  QListWidget* list = form->chklstCListBoxReport;
  // On opening, the two ordinary reports are ticked and 03中标后打印附件 is not.
  EXPECT_EQ(ListTicks(list), (std::vector<std::string>{"01封面+", "02清单+", "03中标后打印附件-"}));

  // 全部不选 and 反转选中 from the list's context menu.
  const QPoint firstRow = list->visualItemRect(list->item(0)).center();
  // MenuItem2 clears every tick; MenuItem3 then inverts them, so the three unticked rows all
  // become ticked.
  ClickContextMenuItem(list, firstRow, "MenuItem2");
  EXPECT_EQ(ListTicks(list), (std::vector<std::string>{"01封面-", "02清单-", "03中标后打印附件-"}));
  ClickContextMenuItem(list, firstRow, "MenuItem3");
  EXPECT_EQ(ListTicks(list), (std::vector<std::string>{"01封面+", "02清单+", "03中标后打印附件+"}));
  // Space on the focused report toggles its tick.
  list->setFocus();
  list->setCurrentRow(2);
  // Row 2 was ticked after the invert, so Space turns it back to "-".
  QTest::keyClick(list, Qt::Key_Space);
  EXPECT_EQ(ListTicks(list), (std::vector<std::string>{"01封面+", "02清单+", "03中标后打印附件-"}));

  // The tree: untick 一号楼's 建筑 with Space on its tick column.
  QTreeWidget* t = form->TreeListProject;
  QTreeWidgetItem* spec = t->topLevelItem(0)->child(0)->child(0);
  ASSERT_EQ(spec->text(0), "建筑");
  t->setFocus();
  // Column 1 of the project tree holds the ticks; Space acts on the current column.
  t->setCurrentItem(spec, 1);
  QTest::keyClick(t, Qt::Key_Space);
  EXPECT_EQ(spec->checkState(1), Qt::Unchecked);

  // Only the two ticked reports run, in list order, each once.
  QTest::mouseClick(form->btnBtn_Print, Qt::LeftButton);
  ASSERT_EQ(runner.calls.size(), 2u);
  EXPECT_EQ(runner.calls[0].name, "01封面");
  EXPECT_EQ(runner.calls[1].name, "02清单");
  for (const auto& c : runner.calls) {
    EXPECT_EQ(c.mode, 2);
    // Each run gets the specialties still ticked after 建筑 was unticked.
    EXPECT_EQ(c.list, (std::vector<std::string>{"S12", "S21"}));
  }

  // 全部不选 on the tree: no specialty left for the lists.
  ClickContextMenuItem(t, ItemCentre(t, t->topLevelItem(0)), "N2");
  for (QTreeWidgetItemIterator it(t); *it; ++it) EXPECT_EQ((*it)->checkState(1), Qt::Unchecked);
  ClickContextMenuItem(t, ItemCentre(t, t->topLevelItem(0)), "N1");
  for (QTreeWidgetItemIterator it(t); *it; ++it) EXPECT_EQ((*it)->checkState(1), Qt::Checked);

  // Cancel hides the dialog and leaves it rejected.
  QTest::mouseClick(form->btnBtn_Cancel, Qt::LeftButton);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->result(), QDialog::Rejected);
}

// A machine without a printer.
class NoPrinter : public IReportPresenter {
 public:
  void ShowDesigner(ReportEngine&, const std::string&) override {}
  void ShowPreview(PreparedReport, const std::string&, bool) override {}
  // Counting prints lets the test show that nothing was sent to the printer.
  void Print(PreparedReport, const std::string&) override { ++prints; }
  // Reporting no printer sends 打印 into the question-and-PDF path.
  bool HasPrinter() override { return false; }
  int prints = 0;
};

TEST_F(BatchForm, WithoutAPrinterTheBatchSaysSoOnceAndOffersThePdf) {
  const std::string f = app + "招标报表/";
  for (const char* name : {"01封面", "02清单", "03汇总", "04措施", "05其他"}) WriteReport(f, name, 1);
  NoPrinter presenter;
  env.presenter = &presenter;
  std::string shown;
  env.showPdf = [&](const std::string& pdf) { shown = pdf; };
  const std::string target = root + "报表.pdf";
  auto form = Form();
  // Declined: one question for the five reports, nothing printed, nothing written.
  QTest::mouseClick(form->btnBtn_Print, Qt::LeftButton);
  // Five ticked reports still produce only one question.
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].kind, "yesno");
  EXPECT_EQ(io.shown[0].text,
            "没有可用的打印机，选中的报表无法打印。\r\n是否将选中的报表生成一个PDF文件？");
  EXPECT_EQ(presenter.prints, 0);
  EXPECT_TRUE(runner.calls.empty());
  // Accepted: the ticked reports become one PDF, shown when it is written.
  io.shown.clear();
  // Yes to the question, then the scripted save dialog answers with the target path.
  io.answers = {Answer::Yes};
  io.inputs = {target};
  QTest::mouseClick(form->btnBtn_Print, Qt::LeftButton);
  ASSERT_EQ(io.shown.size(), 2u);
  EXPECT_EQ(io.shown[0].kind, "yesno");
  EXPECT_EQ(io.shown[1].kind, "save");
  EXPECT_EQ(presenter.prints, 0);
  EXPECT_EQ(shown, target);
  // Each report adds one page, so there are five pages, in list order.
  ASSERT_EQ(PdfPages(target), 5);
  EXPECT_NE(PageText(target, 1).find("01封面 第1页"), std::string::npos);
  EXPECT_NE(PageText(target, 5).find("05其他 第1页"), std::string::npos);
  // The button is usable again once the batch has finished.
  EXPECT_TRUE(form->btnBtn_Print->isEnabled());
}

TEST_F(BatchForm, PreviewShowsTheWatermarkedPdfWithTheBarsTransparency) {
  WriteReport(app + "招标报表/", "封面", 2);
  // With ShowReportPDF on, the form shows the transparency bar and hides the colour box.
  ctx->settings.ShowReportPDF = true;
  ctx->settings.WaterColorValue = 70;
  env.showReportPDF = true;
  int pages = -1;
  std::string text;
  env.showPdf = [&](const std::string& pdf) {
    pages = PdfPages(pdf);
    // The watermark is searched for in the raw text of page 2 of the two-page report.
    text = RawPageText(pdf, 2);
  };
  auto form = Form();
  // The transparency bar instead of the colour box.
  EXPECT_TRUE(form->PrintColor->isHidden());
  EXPECT_TRUE(form->ColorLabel->isHidden());
  EXPECT_FALSE(form->BarChangeColor->isHidden());
  EXPECT_EQ(form->ColorValue->text(), "70");
  form->BarChangeColor->setFocus();
  // One Right step moves the bar by one, 70 to 71, and the label follows.
  QTest::keyClick(form->BarChangeColor, Qt::Key_Right);
  EXPECT_EQ(form->ColorValue->text(), "71");

  // Nothing highlighted: the ticked report (every report starts ticked) is previewed.
  QTest::mouseClick(form->btn1, Qt::LeftButton);
  EXPECT_TRUE(io.shown.empty());
  ASSERT_EQ(runner.calls.size(), 1u);
  EXPECT_EQ(runner.calls.back().name, "封面");
  // Preview runs the report in mode 3, while printing used mode 2.
  EXPECT_EQ(runner.calls.back().mode, 3);
  EXPECT_EQ(pages, 2);
  EXPECT_NE(text.find("测试工程[非正式投标文件]"), std::string::npos) << text;
  // The bar's value is stored back into the settings once the preview has run.
  EXPECT_EQ(ctx->settings.WaterColorValue, 71);
  EXPECT_TRUE(form->btn1->isEnabled());

  // Nothing ticked and nothing highlighted: the form asks for a report.
  QListWidget* list = form->chklstCListBoxReport;
  const QPoint firstRow = list->visualItemRect(list->item(0)).center();
  ClickContextMenuItem(list, firstRow, "MenuItem2");  // 全部不选
  QTest::mouseClick(form->btn1, Qt::LeftButton);
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].text, "请选择需要预览的报表");
  // The refusal runs nothing, so the count stays at one.
  EXPECT_EQ(runner.calls.size(), 1u);

  // The highlighted report is previewed, ticked or not.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, firstRow);
  QTest::mouseClick(form->btn1, Qt::LeftButton);
  EXPECT_EQ(io.shown.size(), 1u);
  ASSERT_EQ(runner.calls.size(), 2u);
  EXPECT_EQ(runner.calls.back().name, "封面");
}

TEST_F(BatchForm, BidProjectHidesPrintAndTheSideChoiceSwitchesFolders) {
  // A bid project lists from 投标报表 or 控制价报表 and shows the side choice.
  tender = false;
  WriteReport(app + "投标报表/", "投标总价", 1);
  WriteReport(app + "控制价报表/", "控制价封面", 1);
  WriteReport(app + "控制价报表/", "控制价汇总", 1);
  // iType 1 in Config.ini opens the form on the 投标 side (rbTB).
  IniFile ini(app + "Config.ini");
  ini.WriteInteger("ReportType", "iType", 1);
  ini.UpdateFile();
  auto form = Form({false, 254});
  EXPECT_FALSE(form->rg1->isHidden());
  EXPECT_TRUE(form->rbTB->isChecked());
  EXPECT_FALSE(form->btnBtn_Print->isVisible());  // moved out of sight
  // With these options, 打印 is moved off view and 预览 takes its x of 157.
  EXPECT_EQ(form->btn1->x(), 157);
  EXPECT_EQ(ListTicks(form->chklstCListBoxReport), std::vector<std::string>{"投标总价+"});

  // Choosing the control-price side writes iType 2 and reloads the list from 控制价报表.
  QTest::mouseClick(form->rbZBKZ, Qt::LeftButton);
  EXPECT_EQ(IniFile(app + "Config.ini").ReadInteger("ReportType", "iType", 0), 2);
  EXPECT_EQ(ListTicks(form->chklstCListBoxReport),
            (std::vector<std::string>{"控制价封面+", "控制价汇总+"}));
  QTest::mouseClick(form->rbTB, Qt::LeftButton);
  EXPECT_EQ(IniFile(app + "Config.ini").ReadInteger("ReportType", "iType", 0), 1);

  // Any other project status keeps 打印 in its place.
  auto other = Form({false, 0});
  EXPECT_TRUE(other->btnBtn_Print->isVisible());
  EXPECT_EQ(other->btn1->x(), 65);
  EXPECT_EQ(other->btnBtn_Print->x(), 157);
}

TEST_F(BatchForm, ReportModeOneKeepsTicksPerNodeAndTheColourBoxPicks) {
  // ReportMode 1 lists reports from the subfolder for the level of the selected node.
  ctx->settings.ReportMode = 1;
  WriteReport(app + "招标报表/整体工程报表/", "总封面", 1);
  WriteReport(app + "招标报表/单位工程报表/", "单位汇总", 1);
  WriteReport(app + "招标报表/单位工程报表/", "单位说明", 1);
  WriteReport(app + "招标报表/专业工程报表/", "专业清单", 1);
  auto form = Form();
  QTreeWidget* t = form->TreeListProject;
  QListWidget* list = form->chklstCListBoxReport;
  // The root node selected on opening shows the 整体工程报表 list.
  EXPECT_EQ(ListTicks(list), std::vector<std::string>{"总封面+"});
  QTreeWidgetItem* unit = t->topLevelItem(0)->child(0);
  QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, ItemCentre(t, unit));
  EXPECT_EQ(ListTicks(list), (std::vector<std::string>{"单位汇总+", "单位说明+"}));
  list->setFocus();
  list->setCurrentRow(1);
  // Row 1, 单位说明, is unticked on the unit node before another node is selected.
  QTest::keyClick(list, Qt::Key_Space);
  QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, ItemCentre(t, unit->child(0)));
  EXPECT_EQ(ListTicks(list), std::vector<std::string>{"专业清单+"});
  // Coming back to the unit node restores its own ticks, so 单位说明 is still unticked.
  QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, ItemCentre(t, unit));
  EXPECT_EQ(ListTicks(list), (std::vector<std::string>{"单位汇总+", "单位说明-"}));
  // Column 2 of the node stores its ticks as "选中报表列表;" followed by each ticked name and ";".
  EXPECT_EQ(unit->text(2), "选中报表列表;单位汇总;");

  // 水印颜色: a click on the box opens the colour choice; the chosen colour is kept.
  ASSERT_FALSE(form->PrintColor->isHidden());
  QColor offered;
  // PickColor is replaced so no real colour dialog opens; it records the colour it is offered.
  form->PickColor = [&](const QColor& initial) {
    offered = initial;
    return QColor(0x11, 0x22, 0x33);
  };
  QTest::mouseClick(form->PrintColor, Qt::LeftButton);
  EXPECT_EQ(offered, QColor(0xCC, 0xCC, 0xCC));
  // QColor(0x11, 0x22, 0x33) is stored with its blue byte highest, giving 0x332211.
  EXPECT_EQ(ctx->settings.WaterPrintColor, 0x332211);        // Windows colours are BGR
  // An invalid QColor stands for a cancelled dialog, and the stored colour is kept.
  form->PickColor = [](const QColor&) { return QColor(); };  // cancelled
  QTest::mouseClick(form->PrintColor, Qt::LeftButton);
  EXPECT_EQ(ctx->settings.WaterPrintColor, 0x332211);
}

TEST_F(BatchForm, PackageBatchWritesThePackagePdfWithoutAForm) {
  WriteReport(app + "招标报表/", "封面", 1);
  WriteReport(app + "招标报表/", "清单", 2);
  // The package path's folder is not used: the PDF goes to WorkDir under the file's stem with
  // ".PDF".
  ASSERT_TRUE(BatchPrintReports(*ctx, tree, env, 0, {}, "/any/where/滨江工程.tbs"));
  EXPECT_EQ(ctx->PackagePDFPath, ctx->WorkDir() + "滨江工程.PDF");
  // One page from 封面 plus two from 清单.
  EXPECT_EQ(PdfPages(ctx->PackagePDFPath), 3);
  // The batch leaves no modal window behind.
  EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty() || !QApplication::activeModalWidget());
}

}  // namespace
}  // namespace tl::reports
