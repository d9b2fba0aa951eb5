#pragma once
// The program started over a fresh program folder seeded from the staged shipped data (rule files
// included), and what a user does in it: answer the new-project dialog, click toolbar buttons,
// type into grid cells, answer the check-result window once its run is over; and the roads the
// window tests share: a new project with a unit and a specialty made through the tree's menu,
// bill items typed into the bill grid, 计算 with 修正, 保存, 关闭 and 打开.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tenderloom/app/app_start.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/checks/ui/frm_check_result.h"
#include "tenderloom/ui/dialogs/frm_new_prj.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/widgets/tree_list_model.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/shared_qapp.h"
#include "tests/common/temp_folder.h"

namespace tl::test {

inline QApplication& ChecksApp() {
  return SharedApp("checks_e2e_tests");
}

class ProgramRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ChecksApp();
    root_ = MakeFreshTempFolder("tl_checks_e2e_");
    home_ = root_ + "home/";
    std::filesystem::create_directories(home_);
    std::filesystem::create_directories(root_ + "cache");
    setenv("TENDERLOOM_HOME", home_.c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_ + "cache").c_str(), 1);
    setenv("TL_DATA_DIR", TL_BINARY_DIR "/data", 1);
    options_.io = &io_;
    options_.window.maximizeOnShow = false;
    options_.showSplash = false;
  }
  void TearDown() override { RemoveTempFolder(root_); }

  StartResult Start() {
    StartResult r = StartTenderloom({}, options_);
    EXPECT_TRUE(r.mainWindow) << r.error;
    if (r.mainWindow) {
      r.mainWindow->resize(1280, 860);
      r.mainWindow->show();
      QApplication::processEvents();
    }
    return r;
  }

  // Clicks the toolbar's own button of a command, as the user does.
  static void ClickButton(TfrmMain& w, const char* name) {
    QToolBar* bar = w.findChild<QToolBar*>("ToolBar2");
    ASSERT_NE(bar, nullptr);
    QWidget* button = bar->widgetForAction(w.Action(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }

  // Runs `answer` on the next modal dialog accepted by `ready` (polled while the dialog's own
  // event loop runs); gives up after `seconds` so a dialog that never comes fails the test
  // instead of hanging it.
  static void WhenModal(std::function<bool(QWidget*)> ready, std::function<void(QWidget*)> answer,
                        int seconds = 60) {
    auto* poll = new QTimer;
    auto tries = std::make_shared<int>(0);
    const int maxTries = seconds * 50;
    QObject::connect(poll, &QTimer::timeout, [poll, tries, maxTries, ready, answer] {
      QWidget* modal = QApplication::activeModalWidget();
      const bool ok = modal && ready(modal);
      if (!ok && ++*tries < maxTries) return;
      poll->stop();
      poll->deleteLater();
      ASSERT_TRUE(ok) << "no dialog came up";
      QPointer<QWidget> guard(modal);
      answer(modal);
      if (auto* dialog = qobject_cast<QDialog*>(guard.data()); dialog && dialog->isVisible()) {
        ADD_FAILURE() << "the dialog stayed open";
        dialog->reject();
      }
    });
    poll->start(20);
  }

  // The check-result window once its run is over.
  static void WhenCheckResult(std::function<void(TfrmCheckResult&)> answer) {
    WhenModal(
        [](QWidget* w) {
          auto* form = qobject_cast<TfrmCheckResult*>(w);
          return form && form->RunDone();
        },
        [answer](QWidget* w) { answer(*qobject_cast<TfrmCheckResult*>(w)); });
  }

  // Fills the new-project dialog's fields (the password ones key by key: they filter keys) and
  // presses its OK button.
  static void AnswerNewProject(const QString& name, const QString& password) {
    WhenModal([](QWidget* w) { return qobject_cast<TfrmPrjName*>(w) != nullptr; },
              [name, password](QWidget* dialog) {
                auto* form = qobject_cast<TfrmPrjName*>(dialog);
                form->Field("edtPrjName")->setText(name);
                form->Field("edtFirstCompany")->setText(QString::fromUtf8("市城建局"));
                for (const char* field : {"edtGcpw1", "edtGcpw2", "edtSectionpw1", "edtSectionpw2"})
                  QTest::keyClicks(form->Field(field), password);
                QTest::mouseClick(form->findChild<QPushButton*>("BtnOk"), Qt::LeftButton);
              });
  }

  // Clicks a cell of a grid and types `text` into it (typing starts editing), then Enter.
  static void TypeIntoCell(QTreeView& view, const QModelIndex& cell, const QString& text) {
    ASSERT_TRUE(cell.isValid());
    view.scrollTo(cell);
    QApplication::processEvents();
    const QRect r = view.visualRect(cell);
    ASSERT_FALSE(r.isEmpty());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, r.center());
    ASSERT_EQ(view.currentIndex(), cell);
    for (QChar c : text) {
      QWidget* editor = view.indexWidget(view.currentIndex());
      QWidget* target = editor ? editor : static_cast<QWidget*>(&view);
      // Characters outside Latin-1 (Chinese names) have no key of their own: they come as text.
      if (c.unicode() < 0x80)
        QTest::keyClick(target, c.toLatin1());
      else
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    QWidget* editor = view.indexWidget(view.currentIndex());
    ASSERT_NE(editor, nullptr) << "typing did not open an editor";
    QTest::keyClick(editor, Qt::Key_Return);
  }

  // The number in a grid cell (NaN when it is not one).
  static double Number(const TreeListNode* row, int column) {
    if (!row || column < 0) return std::nan("");
    const std::string t = row->Text(size_t(column));
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    return end && end != t.c_str() ? v : std::nan("");
  }

  // The row of a fee grid whose 变量 cell is `variable`.
  static TreeListNode* RowOfVariable(const TreeList& grid, const char* variable) {
    const int var = grid.FindColumnByCaption("变量");
    if (var < 0) return nullptr;
    for (TreeListNode* n : grid.PreOrder())
      if (n->Text(size_t(var)) == variable) return n;
    return nullptr;
  }

  // 新建工程 on the toolbar, the dialog answered with `name` and `password`: the project window,
  // null when none came up.
  static TFrmChild* NewProject(TfrmMain& w, const QString& name, const QString& password) {
    AnswerNewProject(name, password);
    ClickButton(w, "Btn_NewPrj");
    return w.ProjectWindow();
  }
  // 新建单位工程 on the project node, then 新建专业工程 on the new unit, from the tree's menu; the
  // discipline dialog answered with its entry `discipline` (0: 建筑). The specialty is focused.
  static void AddUnitWithSpecialty(TFrmChild& child, int discipline = 0) {
    child.ChooseDiscipline = [discipline](int& i) {
      i = discipline;
      return true;
    };
    child.PopMenu()->findChild<QAction*>("MenNewProgram")->trigger();
    child.PopMenu()->findChild<QAction*>("MenNewUnitA")->trigger();
  }
  // Both: a new project with one unit and one specialty, its specialty focused (null when no
  // project window came up).
  static TFrmChild* NewProjectWithSpecialty(TfrmMain& w, const QString& name,
                                            const QString& password, int discipline = 0) {
    TFrmChild* child = NewProject(w, name, password);
    EXPECT_NE(child, nullptr) << "no project window came up";
    if (child) AddUnitWithSpecialty(*child, discipline);
    return child;
  }

  // The bill page of the focused specialty.
  static void ShowBillPage(TFrmChild& child) {
    child.PageControl("pgc_Main")->setCurrentWidget(child.findChild<QWidget*>("ts_SubSection"));
  }
  // The first specialty of the first unit clicked in the tree, and its bill page.
  static void ShowBill(TFrmChild& child) {
    QTreeWidget* tree = child.TreeListProject();
    tree->setCurrentItem(tree->topLevelItem(0)->child(0)->child(0));
    ShowBillPage(child);
    QApplication::processEvents();
  }
  // 添加 on the bill page, then each text typed into the new row's cell under its caption: the
  // row, null when none was added or a cell could not be typed into.
  static TreeListNode* AddBillRow(TFrmChild& child,
                                  const std::vector<std::pair<const char*, QString>>& cells) {
    ShowBillPage(child);
    QTreeView* view = child.GridView("TreeList_Section");
    EXPECT_NE(view, nullptr);
    if (!view) return nullptr;
    auto* model = qobject_cast<TTreeListModel*>(view->model());
    TreeList& bill = *child.Session().Grid("TreeList_Section");
    QTest::mouseClick(child.findChild<QPushButton*>("BtnSectionAdd"), Qt::LeftButton);
    TreeListNode* row = model->NodeOf(view->currentIndex());
    EXPECT_NE(row, nullptr) << "添加 gave no row";
    if (!row) return nullptr;
    for (const auto& [caption, text] : cells) {
      const int column = bill.FindColumnByCaption(caption);
      EXPECT_GE(column, 0) << caption;
      TypeIntoCell(*view, model->IndexOf(row, column), text);
      if (::testing::Test::HasFatalFailure()) return nullptr;
    }
    return row;
  }
  struct BillItem {
    const char* code;
    const char* name;
    const char* unit;
    const char* quantity;
    const char* price;  // "": left empty
  };
  // A bill item (类别 9) added and typed in: 项目编码, 项目名称, 计量单位, 工程量 and, when given,
  // 综合单价(元).
  static TreeListNode* TypeBillItem(TFrmChild& child, const BillItem& b) {
    std::vector<std::pair<const char*, QString>> cells = {{"类别", "9"},
                                                          {"项目编码", b.code},
                                                          {"项目名称", QString::fromUtf8(b.name)},
                                                          {"计量单位", b.unit},
                                                          {"工程量", b.quantity}};
    if (*b.price) cells.push_back({"综合单价(元)", b.price});
    return AddBillRow(child, cells);
  }

  // What the result window of a 计算 showed.
  struct Calculation {
    bool finished = false;     // the run went to its end
    bool correctable = false;  // 修正 could be clicked
    QString state;             // its state pane
    QStringList billAmounts;  // 计算值 of the findings "清单合价-工程量×综合单价", in order
  };
  // 计算 on the toolbar, then 修正 in the result window once its run is over.
  static Calculation CalculateAndCorrect(TfrmMain& w) {
    Calculation c;
    WhenCheckResult([&c](TfrmCheckResult& form) {
      c.finished = form.RunFinished();
      if (auto* pane = form.findChild<QLabel*>("StatePane")) c.state = pane->text();
      if (auto* list = form.findChild<QTreeWidget*>("CheckList"))
        for (QTreeWidgetItemIterator it(list); *it; ++it)
          if ((*it)->text(1) == QString::fromUtf8("清单合价-工程量×综合单价"))
            c.billAmounts << (*it)->text(6);
      QPushButton* fix = form.findChild<QPushButton*>("BtnUpDate");
      c.correctable = fix->isEnabled();
      QTest::mouseClick(fix, Qt::LeftButton);
    });
    ClickButton(w, "Btn_CalMark");
    return c;
  }

  // 计算 on the toolbar, then 关闭 in the result window once its run is over: what it found
  // (-1 when the run did not go to its end). Nothing is corrected.
  static int CalculateAndClose(TfrmMain& w) {
    int found = -1;
    WhenCheckResult([&found](TfrmCheckResult& form) {
      if (form.RunFinished()) found = form.FindingCount();
      QTest::mouseClick(form.findChild<QPushButton*>("BtnCancel"), Qt::LeftButton);
    });
    ClickButton(w, "Btn_CalMark");
    return found;
  }

  // The project information of `side` ("招标" or "投标") that a save requires, filled with "1"
  // where it is empty.
  static void FillRequiredInfo(TProjectSession& s, const char* side) {
    for (TreeListNode* n : s.Grid("TreeList_ProjectInfo")->PreOrder())
      if (n->Text(4) == side && n->Text(1).empty()) n->SetText(1, "1");
  }
  // 保存 on the toolbar (a file name it asks for comes from io_.inputs): it says 保存成功！, and
  // where when that is not the file opened (the bid project kept in 投标文件/).
  void Save(TfrmMain& w) {
    const size_t from = io_.shown.size();
    ClickButton(w, "btn_save");
    ASSERT_GT(io_.shown.size(), from);
    const std::string& said = io_.shown.back().text;
    const std::string where = "保存成功！\n工程已保存到“";
    ASSERT_TRUE(said == "保存成功！" || said.compare(0, where.size(), where) == 0) << said;
  }
  // 关闭 from the main window, 否 to saving: the project window is gone.
  void CloseProject(TfrmMain& w) {
    io_.answers = {Answer::No};
    w.N_ClosePrjClick();
    QApplication::processEvents();
    ASSERT_EQ(w.ProjectWindow(), nullptr);
  }
  // 打开 on the toolbar with `file` and its password: the project window, null when none came up.
  TFrmChild* OpenProject(TfrmMain& w, const std::string& file, const std::string& password) {
    io_.inputs = {file, password};
    ClickButton(w, "Btn_OpenPrj");
    return w.ProjectWindow();
  }

  std::string root_, home_;
  ScriptedUserIO io_;
  StartOptions options_;
};

}  // namespace tl::test
