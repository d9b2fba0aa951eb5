#pragma once
// The program started over a fresh program folder seeded from the staged shipped data (rule files
// included), and what a user does in it: answer the new-project dialog, click toolbar buttons,
// type into grid cells, answer the check-result window once its run is over.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "tenderloom/app/app_start.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/checks/ui/frm_check_result.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/dialogs/frm_new_prj.h"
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

  std::string root_, home_;
  ScriptedUserIO io_;
  StartOptions options_;
};

}  // namespace tl::test
