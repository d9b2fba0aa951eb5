// Qt's own texts in Chinese: the buttons of the program's message boxes and the file dialog, as
// the user sees them once the application has loaded Qt's zh_CN catalogue.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>

#include "tenderloom/base/user_io.h"
#include "tenderloom/ui/main_window/application.h"
#include "tenderloom/ui/widgets/file_dialogs.h"
#include "tenderloom/ui/widgets/process_bar.h"
#include "tenderloom/ui/widgets/qt_user_io.h"
#include "tests/common/scripted_user_io.h"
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

// Every box the program shows has a Chinese title: the caption it is given, and 提示 where a
// caller gives none (the box would otherwise carry the program's file name). The progress form
// has no frame, yet the window list names it 提示 too.
TEST(QtChinese, MessageBoxesAndTheProgressFormHaveChineseTitles) {
  App();
  QtUserIO io;
  const struct {
    const char* caption;
    MsgKind kind;
    const char* title;
  } cases[] = {{"", MsgKind::Info, "提示"},
               {"提示", MsgKind::Info, "提示"},
               {"警告", MsgKind::Warning, "警告"},
               {"错误", MsgKind::Error, "错误"}};
  for (const auto& c : cases) {
    QString title, platformTitle;
    WhenModalShown([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      title = box->windowTitle();
      if (QWindow* handle = box->windowHandle()) platformTitle = handle->title();
      box->button(QMessageBox::Ok)->click();
    });
    io.Inform("规范性检查发现3个错误，请确认！", c.caption, c.kind);
    EXPECT_EQ(title, QString::fromUtf8(c.title)) << c.caption;
    EXPECT_EQ(platformTitle, QString::fromUtf8(c.title)) << c.caption;
  }
  // The one-line input of a caller that gives no caption.
  QString inputTitle;
  WhenModalShown([&](QWidget* w) {
    inputTitle = w->windowTitle();
    qobject_cast<QDialog*>(w)->reject();
  });
  std::string value = "1";
  EXPECT_FALSE(io.InputText("", "请输入密码", value, true));
  EXPECT_EQ(inputTitle, QString::fromUtf8("提示"));

  TProcessBar progress(nullptr, "正在生成【材料暂估单价表】");
  progress.SetTotal(2);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&progress));
  EXPECT_EQ(progress.windowTitle(), QString::fromUtf8("提示"));
  ASSERT_NE(progress.windowHandle(), nullptr);
  EXPECT_EQ(progress.windowHandle()->title(), QString::fromUtf8("提示"));
}

// The file list of Qt's own file dialog: the type of a folder and of a file of no known type, the
// size and the date in the Chinese way, never "Folder", "KiB" or an English month.
TEST(QtChinese, FileDialogListSpeaksChinese) {
  QApplication& app = App();
  ASSERT_TRUE(InstallQtTranslations(app))
      << "qtbase_zh_CN.qm missing: install qt6-translations-l10n";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkdir("子目录"));
  QFile file(dir.filePath("标书.zzq"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(12000, 'x'));  // "11.72 KiB" in the English way
  file.close();

  QStringList folderRow, fileRow;
  WhenModalShown([&](QWidget* w) {
    auto* dlg = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dlg, nullptr);
    QAbstractItemModel* list = dlg->proxyModel();
    ASSERT_NE(list, nullptr) << "the file dialog shows Qt's own file list";
    auto* files = dlg->findChild<QFileSystemModel*>();
    ASSERT_NE(files, nullptr);
    auto rowOf = [dlg, list, files](const QString& path) {
      QStringList row;
      const QModelIndex at = dlg->proxyModel()->mapFromSource(files->index(path));
      for (int c = 0; c < 4; ++c) row << list->index(at.row(), c, at.parent()).data().toString();
      return row;
    };
    // The list fills in the background; wait for both rows.
    auto* poll = new QTimer(dlg);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, dlg, [&, dlg, poll, files, rowOf] {
      const QModelIndex f = files->index(dir.filePath("标书.zzq"));
      if (!f.isValid() || files->lastModified(f).isNull()) return;
      poll->stop();
      folderRow = rowOf(dir.filePath("子目录"));
      fileRow = rowOf(dir.filePath("标书.zzq"));
      dlg->reject();
    });
    poll->start();
  });
  QFileDialog::getOpenFileName(nullptr, "打开", dir.path(), "全部文件 (*)", nullptr,
                               QFileDialog::DontUseNativeDialog);

  ASSERT_EQ(folderRow.size(), 4);
  ASSERT_EQ(fileRow.size(), 4);
  EXPECT_EQ(folderRow[2], QString::fromUtf8("文件夹")) << folderRow.join('|').toStdString();
  // 12000 / 1024 = 11.72
  EXPECT_EQ(fileRow[1], QString("11.7 kB")) << fileRow.join('|').toStdString();
  EXPECT_FALSE(fileRow[2].contains("File")) << fileRow[2].toStdString();
  const QDateTime now = QDateTime::currentDateTime();
  EXPECT_TRUE(fileRow[3].startsWith(QString::number(now.date().year()) + "/"))
      << fileRow[3].toStdString();
}

}  // namespace
}  // namespace tl
