/*
 * Collects a project's name, construction company and two passwords, each typed twice, and hands
 * them to ValidateNewProject when 确定 is pressed. Every edit is made by AddEdit, which installs the
 * dialog as its event filter, so eventFilter sees each key first: Enter moves on or confirms, and
 * keys typed into the four password fields are screened by PasswordKeyAccepted. A failed check
 * shows the verdict's message and focuses the field it names; a passing one fills the caller's
 * record, clears IsOriginal and accepts. The record is held by reference, so it must outlive the
 * dialog.
 */
#include "tenderloom/ui/dialogs/frm_new_prj.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/utils.h"

namespace tl {

namespace {
const char* kExplanation =
    "   "
    "以下内容为必填内容，不填不能新建工程；其中工程密码为投标人拿到招标光盘打开电子招标文件所用，"
    "随电子招标光盘一起交给投标人；清单锁定密码为投标人根据招标变更书面通知修改清单五统一时使用，"
    "与招标变更书面通知一起交给投标人。";

// Finds Config.ini in the program folder regardless of case, falls back to the exact name when
// none is found, and returns [Other] ZhenHaiPassword, or kDefaultZhenHaiPassword when the key is
// missing.
std::string ZhenHaiPassword(const AppContext& ctx) {
  std::string path = ctx.AppPath() + "Config.ini";
  if (auto found = FindFileNoCase(ctx.AppPath(), "Config.ini")) path = *found;
  IniFile ini(path);
  return ini.ReadString("Other", "ZhenHaiPassword", kDefaultZhenHaiPassword);
}
}  // namespace

QLineEdit* TfrmPrjName::AddEdit(const char* name, int maxLength) {
  auto* e = new QLineEdit;
  e->setObjectName(QString::fromLatin1(name));
  e->setMaxLength(maxLength);
  // eventFilter depends on this: without it neither Enter nor the password key screening would
  // apply to the edit.
  e->installEventFilter(this);
  return e;
}

TfrmPrjName::TfrmPrjName(AppContext& ctx, IUserIO& io, int mode, TProjectNameFields& record,
                         QWidget* parent)
    : QDialog(parent), ctx_(ctx), io_(io), record_(record) {
  setObjectName("frmPrjName");
  auto* v = new QVBoxLayout(this);
  auto* explanation = new QLabel(QString::fromUtf8(kExplanation));
  explanation->setWordWrap(true);
  v->addWidget(explanation);
  auto* form = new QFormLayout;
  edtPrjName_ = AddEdit("edtPrjName", kMaxNameLength);
  edtFirstCompany_ = AddEdit("edtFirstCompany", kMaxNameLength);
  edtGcpw1_ = AddEdit("edtGcpw1", kMaxPasswordLength);
  edtGcpw2_ = AddEdit("edtGcpw2", kMaxPasswordLength);
  edtSectionpw1_ = AddEdit("edtSectionpw1", kMaxPasswordLength);
  edtSectionpw2_ = AddEdit("edtSectionpw2", kMaxPasswordLength);
  // The four password fields get masked echo and the same hint; name and company stay plain.
  for (QLineEdit* p : {edtGcpw1_, edtGcpw2_, edtSectionpw1_, edtSectionpw2_}) {
    p->setEchoMode(QLineEdit::Password);
    p->setStyleSheet("QLineEdit { lineedit-password-character: 42 }");  // "*"
    p->setToolTip(QString::fromUtf8(kPasswordHint));
    p->setAttribute(Qt::WA_InputMethodEnabled, false);  // composed text would bypass the key filter
  }
  form->addRow(QString::fromUtf8("工程名称"), edtPrjName_);
  form->addRow(QString::fromUtf8("建设单位"), edtFirstCompany_);
  form->addRow(QString::fromUtf8("工程密码"), edtGcpw1_);
  form->addRow(QString::fromUtf8("重复工程密码"), edtGcpw2_);
  form->addRow(QString::fromUtf8("清单锁定密码"), edtSectionpw1_);
  form->addRow(QString::fromUtf8("重复清单锁定密码"), edtSectionpw2_);
  v->addLayout(form);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  // Enter on a button presses it (确定 when no button has the focus); Esc cancels.
  auto* ok = new QPushButton(QString::fromUtf8("确定"));
  ok->setObjectName("BtnOk");
  ok->setDefault(true);
  auto* cancel = new QPushButton(QString::fromUtf8("取消"));
  cancel->setObjectName("BtnCancel");
  connect(ok, &QPushButton::clicked, this, &TfrmPrjName::BtnOkClick);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  v->addLayout(buttons);

  // In this edition both project password fields get the fixed value and are disabled, so the two
  // copies match and cannot be edited.
  if (ctx_.settings.IsZhenHai) {
    const QString fixed = QString::fromStdString(ZhenHaiPassword(ctx_));
    edtGcpw1_->setText(fixed);
    edtGcpw2_->setText(fixed);
    edtGcpw1_->setEnabled(false);
    edtGcpw2_->setEnabled(false);
  }
  // Mode 0 shows the record's name and company and puts the placeholder into all four password
  // fields, replacing any value set just above; other modes leave the fields as they are.
  if (mode == 0) {
    setWindowTitle(QString::fromUtf8("工程项目属性"));
    edtFirstCompany_->setText(QString::fromStdString(record_.BuildCompany));
    edtPrjName_->setText(QString::fromStdString(record_.ProjectName));
    for (QLineEdit* p : {edtGcpw1_, edtGcpw2_, edtSectionpw1_, edtSectionpw2_})
      p->setText(QString::fromUtf8(kPasswordPlaceholder));
  } else {
    setWindowTitle(QString::fromUtf8("新建工程"));
  }
  edtPrjName_->setFocus();
}

// Looks an edit up by the object name AddEdit gave it, such as "edtGcpw1"; an unknown name gives
// null.
QLineEdit* TfrmPrjName::Field(const char* name) const {
  return findChild<QLineEdit*>(QString::fromLatin1(name));
}

bool TfrmPrjName::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Return and keypad Enter are handled alike; returning true keeps the key from the edit
    // itself.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // Enter moves on to the next field; in the last field it confirms the dialog.
      if (watched == edtSectionpw2_)
        BtnOkClick();
      else
        focusNextChild();
      return true;
    }
    const bool password = watched == edtGcpw1_ || watched == edtGcpw2_ ||
                          watched == edtSectionpw1_ || watched == edtSectionpw2_;
    // Paste shortcuts and Backspace pass unscreened; only keys that produce printable text are
    // checked.
    if (password && !key->matches(QKeySequence::Paste)) {
      const QString text = key->text();
      if (key->key() == Qt::Key_Backspace) return false;
      if (!text.isEmpty() && text.at(0).isPrint()) {
        // A key producing more than one character is passed as 0; a rejected key is swallowed and
        // never reaches the field.
        const char c = text.size() == 1 ? char(text.at(0).unicode()) : 0;
        if (!PasswordKeyAccepted(c)) return true;  // dropped
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmPrjName::BtnOkClick() {
  TNewProjectInput in;
  in.company = edtFirstCompany_->text().toStdString();
  in.name = edtPrjName_->text().toStdString();
  in.projectPassword1 = edtGcpw1_->text().toStdString();
  in.projectPassword2 = edtGcpw2_->text().toStdString();
  in.lockPassword1 = edtSectionpw1_->text().toStdString();
  in.lockPassword2 = edtSectionpw2_->text().toStdString();
  // All checks are made by ValidateNewProject on the six texts; the dialog only maps its focus
  // value back to a field.
  const TNewProjectVerdict v = ValidateNewProject(in);
  if (!v.ok) {
    io_.Inform(v.message, "提示", MsgKind::Warning);
    // Only four fields can be refocused; None leaves the focus where it was.
    switch (v.focus) {
      case TNewProjectField::Company:
        edtFirstCompany_->setFocus();
        break;
      case TNewProjectField::Name:
        edtPrjName_->setFocus();
        break;
      case TNewProjectField::ProjectPassword1:
        edtGcpw1_->setFocus();
        break;
      case TNewProjectField::LockPassword1:
        edtSectionpw1_->setFocus();
        break;
      case TNewProjectField::None:
        break;
    }
    return;
  }
  // record_ is written only here, after validation passes, so a rejected or cancelled dialog
  // leaves it as it was.
  FillProjectRecord(in, record_);
  ctx_.settings.IsOriginal = false;
  accept();
}

bool ShowNewProjectDialog(QWidget* parent, AppContext& ctx, IUserIO& io, int mode,
                          TProjectNameFields& record) {
  TfrmPrjName dialog(ctx, io, mode, record, parent);
  // True only when BtnOkClick accepted, that is validation passed and the record was filled.
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace tl
