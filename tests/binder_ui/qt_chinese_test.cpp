// Qt's own texts in Chinese: the buttons of the program's message boxes and the file dialog, as
// the user sees them once the application has loaded Qt's zh_CN catalogue.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "tenderloom/base/user_io.h"
#include "tenderloom/shell/ui/application.h"
#include "tenderloom/shell/ui/file_dialogs.h"
#include "tenderloom/shell/ui/qt_user_io.h"
#include "tests/common/shared_qapp.h"

namespace tl {
namespace {

QApplication& App() {
  return test::SharedApp("binder_ui_tests");
}

// Runs `look` on the modal dialog once it is on screen.
void WhenModalShown(std::function<void(QWidget*)> look) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, look] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      timer->stop();
      timer->deleteLater();
      look(w);
    }
  });
  timer->start();
}

TEST(QtChinese, MessageBoxButtonsAndFileDialogSpeakChinese) {
  QApplication& app = App();
  ASSERT_TRUE(InstallQtTranslations(app))
      << "qtbase_zh_CN.qm missing: install qt6-translations-l10n";
  QtUserIO io;

  QString yes, no;
  WhenModalShown([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    yes = box->button(QMessageBox::Yes)->text();
    no = box->button(QMessageBox::No)->text();
    box->button(QMessageBox::Yes)->click();
  });
  EXPECT_TRUE(io.AskYesNo("是否保存？"));
  EXPECT_NE(yes, QString("&Yes"));
  EXPECT_TRUE(yes.contains(QString::fromUtf8("是"))) << yes.toStdString();
  EXPECT_TRUE(no.contains(QString::fromUtf8("否"))) << no.toStdString();

  QString ok, cancel;
  WhenModalShown([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    ok = box->button(QMessageBox::Ok)->text();
    cancel = box->button(QMessageBox::Cancel)->text();
    box->button(QMessageBox::Cancel)->click();
  });
  EXPECT_FALSE(io.AskOkCancel("继续吗？"));
  EXPECT_TRUE(ok.contains(QString::fromUtf8("确定"))) << ok.toStdString();
  EXPECT_TRUE(cancel.contains(QString::fromUtf8("取消"))) << cancel.toStdString();

  // The open dialog of the windows that pick several files.
  QStringList buttons;
  WhenModalShown([&](QWidget* w) {
    auto* dlg = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dlg, nullptr);
    for (QAbstractButton* b : dlg->findChild<QDialogButtonBox*>()->buttons()) buttons << b->text();
    dlg->reject();
  });
  ScriptedUserIO quiet;
  EXPECT_TRUE(ExecuteOpenDialog(nullptr, quiet, "导入", "", "PDF文件|*.pdf", true).isEmpty());
  ASSERT_EQ(buttons.size(), 2);
  EXPECT_TRUE(buttons.join(' ').contains(QString::fromUtf8("取消")))
      << buttons.join(' ').toStdString();
  EXPECT_FALSE(buttons.contains("&Open"));
  EXPECT_FALSE(buttons.contains("Cancel"));
}

}  // namespace
}  // namespace tl
