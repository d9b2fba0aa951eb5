/*
 * One dialog serves two prompts. SetupPassword shows a masked edit and hides the combo, while
 * SetupSpecialtyKind hides the edit and fills the combo from SpecialtyKinds(). A setup call must
 * come before exec, because it sets password_, and password_ decides whether 确定 checks for an
 * empty edit. InputPassword and ChooseSpecialtyKind each build the dialog on the stack and run it
 * modally. They copy the edit text or the combo index out only when the dialog ends with OK, and
 * leave the output untouched otherwise.
 */
#include "tenderloom/ui/dialogs/input_name_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "tenderloom/base/user_io.h"
#include "tenderloom/project/find_rules.h"
#include "tenderloom/shell/utils.h"

namespace tl {

TFm_InputName::TFm_InputName(IUserIO& io, QWidget* parent) : QDialog(parent), io_(io) {
  setObjectName("Fm_InputName");
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  // The edit is shown only in password mode, so its masking is set once here for every use.
  Edit1->setEchoMode(QLineEdit::Password);
  cbb1 = new QComboBox(this);
  cbb1->setObjectName("cbb1");
  BtnOk = new QPushButton("确定", this);
  BtnOk->setObjectName("BtnOk");
  // As the default button, 确定 also fires on Enter, so the empty-password check runs for Enter too.
  BtnOk->setDefault(true);
  BtnCancel = new QPushButton("取消", this);
  BtnCancel->setObjectName("BtnCancel");
  auto* v = new QVBoxLayout(this);
  v->addWidget(Label1);
  v->addWidget(Edit1);
  v->addWidget(cbb1);
  auto* h = new QHBoxLayout;
  h->addStretch();
  h->addWidget(BtnOk);
  h->addWidget(BtnCancel);
  v->addLayout(h);
  connect(BtnOk, &QPushButton::clicked, this, &TFm_InputName::BtnOkClick);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFm_InputName::SetupPassword(const QString& caption) {
  password_ = true;
  setWindowTitle(caption);
  Label1->setText(QString::fromUtf8(kPasswordLabel));
  Edit1->show();
  cbb1->hide();
}

void TFm_InputName::SetupSpecialtyKind(const QString& caption) {
  password_ = false;
  setWindowTitle(caption);
  move(20, 100);
  Label1->setText(QString::fromUtf8(kSpecialtyLabel));
  Edit1->hide();
  // The combo is cleared before it is filled, so calling setup again does not list the kinds
  // twice.
  cbb1->clear();
  for (const std::string& k : SpecialtyKinds()) cbb1->addItem(QString::fromStdString(k));
  // The first kind is preselected, so confirming without touching the combo yields index 0.
  cbb1->setCurrentIndex(0);
  cbb1->show();
}

void TFm_InputName::BtnOkClick() {
  // In kind mode password_ is false, so the hidden edit is never checked and 确定 always accepts.
  if (password_ && Edit1->text().isEmpty()) {
    io_.Inform(kPasswordEmpty, "提示", MsgKind::Warning);
    return;
  }
  accept();
}

bool InputPassword(IUserIO& io, QWidget* parent, const std::string& caption, std::string& text) {
  TFm_InputName dlg(io, parent);
  dlg.SetupPassword(QString::fromStdString(caption));
  if (dlg.exec() != QDialog::Accepted) return false;
  text = dlg.Edit1->text().toStdString();
  return true;
}

bool ChooseSpecialtyKind(IUserIO& io, QWidget* parent, const std::string& caption, int& index) {
  TFm_InputName dlg(io, parent);
  dlg.SetupSpecialtyKind(QString::fromStdString(caption));
  if (dlg.exec() != QDialog::Accepted) return false;
  // The index follows the order of SpecialtyKinds(), since the combo was filled in that order.
  index = dlg.cbb1->currentIndex();
  return true;
}

}  // namespace tl
