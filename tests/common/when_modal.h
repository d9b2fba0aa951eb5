#pragma once
// Answering the program's modal dialogs from a test: the dialogs run their own event loop, so
// the answer is queued before the click that opens one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "tenderloom/ui/dialogs/frm_new_prj.h"

namespace tl::test {

// Calls `answer` with the next modal dialog once it is up; gives up after a few seconds so a
// dialog that never comes fails the test instead of hanging it. The answer must close it.
inline void WhenModal(std::function<void(QWidget*)> answer) {
  auto* poll = new QTimer;
  auto tries = std::make_shared<int>(0);
  QObject::connect(poll, &QTimer::timeout, [poll, tries, answer] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal && ++*tries < 500) return;
    poll->stop();
    poll->deleteLater();
    ASSERT_NE(modal, nullptr) << "no dialog came up";
    QPointer<QWidget> guard(modal);
    answer(modal);
    if (auto* dialog = qobject_cast<QDialog*>(guard.data()); dialog && dialog->isVisible()) {
      ADD_FAILURE() << "the dialog stayed open";
      dialog->reject();
    }
  });
  poll->start(10);
}

// Fills the new-project dialog's fields (the password ones key by key: they filter keys) and
// presses its OK button.
inline void AnswerNewProject(const QString& name, const QString& password) {
  WhenModal([name, password](QWidget* dialog) {
    auto* form = qobject_cast<TfrmPrjName*>(dialog);
    ASSERT_NE(form, nullptr);
    form->Field("edtPrjName")->setText(name);
    form->Field("edtFirstCompany")->setText(QString::fromUtf8("市城建局"));
    for (const char* field : {"edtGcpw1", "edtGcpw2", "edtSectionpw1", "edtSectionpw2"})
      QTest::keyClicks(form->Field(field), password);
    QTest::mouseClick(form->findChild<QPushButton*>("BtnOk"), Qt::LeftButton);
  });
}

}  // namespace tl::test
