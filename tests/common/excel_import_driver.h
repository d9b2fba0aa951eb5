#pragma once
// 导入Excel through a grid page's import button as the user takes it: the workbook comes from the
// scripted file chooser; 自动设置 and 确定 in the import form, then 确定 in the progress dialog to
// run the import and once more to close it. Questions on the way are the scripted user's.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "tenderloom/excel/ui/excel_import_dialog.h"

namespace tl::test {

// Clicks the face of `button` (a menu button's face imports with the page's own form) and
// answers the forms; returns once no dialog is up. `key`: the field whose 主键 box is ticked in
// the key-column form (the bid side's bill pages match the sheet's rows to the bill's by it).
inline void ImportThroughForm(QAbstractButton* button, const char* key = nullptr) {
  ASSERT_NE(button, nullptr);
  bool done = false;
  QTimer::singleShot(0, [&] {
    QPointer<excel::TfrmImport> form =
        qobject_cast<excel::TfrmImport*>(QApplication::activeModalWidget());
    if (!form) {
      done = true;
      return;
    }
    QTest::mouseClick(form->findChild<QPushButton*>("btnAuto"), Qt::LeftButton);
    if (key) {
      auto* list = form->findChild<QTableWidget*>("lvMapping");
      bool ticked = false;
      for (int r = 0; list && r < list->rowCount(); ++r)
        if (list->item(r, 1)->text() == QString::fromUtf8(key) && list->columnCount() == 6) {
          list->item(r, 4)->setCheckState(Qt::Checked);  // 主键
          ticked = true;
        }
      EXPECT_TRUE(ticked) << "no 主键 box for " << key;
    }
    QTimer::singleShot(0, [&] {
      auto* progress = qobject_cast<excel::TfrmExcelProgress*>(QApplication::activeModalWidget());
      if (progress) {
        auto* ok = progress->findChild<QPushButton*>("btnOk");
        QTest::mouseClick(ok, Qt::LeftButton);                             // the import runs
        if (progress->isVisible()) QTest::mouseClick(ok, Qt::LeftButton);  // and is closed
      }
      done = true;
    });
    QTest::mouseClick(form->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    // A refused import brings the form back for the mapping to be mended: no import came.
    if (form && form->isVisible()) {
      ADD_FAILURE() << "the import form came back: the import was refused";
      form->reject();
    }
  });
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, button->height() / 2));
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }));
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
}

}  // namespace tl::test
