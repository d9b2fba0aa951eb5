/*
 * Edits the five texts of a locked bill item. ModifyLockedItem finds the columns for the grid's
 * name through LockedItemColumns and reads the focused row through them. It shows the texts with
 * SetTexts and, on OK, writes Texts() back through WriteLockedItem. Before accepting, BtnOkClick
 * runs ValidateLockedItem on the code and the quantity and keeps the dialog open on a bad field.
 * While the user types, the event filter on the quantity edit asks LockedQuantityKey about each
 * character, so many bad entries never reach that check.
 */
#include "tenderloom/ui/dialogs/modify_section_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "tenderloom/base/tree_list.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/shell/utils.h"

namespace tl {

Tfm_ModifySection::Tfm_ModifySection(IUserIO& io, QWidget* parent) : QDialog(parent), io_(io) {
  setObjectName("fm_ModifySection");
  setWindowTitle("修改锁定清单");
  // Creates a line edit owned by the dialog and gives it an object name, so each field can be
  // found by that name.
  auto mk = [this](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    return e;
  };
  edtsectioncode = mk("edtsectioncode");
  edtsectionunit = mk("edtsectionunit");
  edtsectionamount = mk("edtsectionamount");
  mmosectionname = new QPlainTextEdit(this);
  mmosectionname->setObjectName("mmosectionname");
  mmosectionFeature = new QPlainTextEdit(this);
  mmosectionFeature->setObjectName("mmosectionFeature");
  BtnOk = new QPushButton("确定", this);
  BtnOk->setObjectName("BtnOk");
  BtnCancel = new QPushButton("取消", this);
  BtnCancel->setObjectName("BtnCancel");
  auto* form = new QFormLayout;
  form->addRow("项目编码：", edtsectioncode);
  form->addRow("项目名称：", mmosectionname);
  form->addRow("项目特征：", mmosectionFeature);
  form->addRow("计量单位：", edtsectionunit);
  form->addRow("工 程 量：", edtsectionamount);
  auto* v = new QVBoxLayout(this);
  v->addLayout(form);
  v->addWidget(new QLabel("注：一般情况不要修改清单，除补充通知以外。", this));
  auto* h = new QHBoxLayout;
  h->addStretch();
  h->addWidget(BtnOk);
  h->addWidget(BtnCancel);
  v->addLayout(h);
  // Only the quantity edit gets the filter; eventFilter also checks the object and passes every
  // other event on unchanged.
  edtsectionamount->installEventFilter(this);
  connect(BtnOk, &QPushButton::clicked, this, &Tfm_ModifySection::BtnOkClick);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool Tfm_ModifySection::eventFilter(QObject* object, QEvent* event) {
  if (object == edtsectionamount && event->type() == QEvent::KeyPress) {
    auto* ke = static_cast<QKeyEvent*>(event);
    // Backspace always goes through, so the user can delete even a character the key rule would
    // not let in.
    if (ke->key() == Qt::Key_Backspace) return false;
    const QString t = ke->text();
    // Only printable input is judged. Keys with no text, such as the arrows, and control
    // characters below 0x20, such as Tab and Enter, fall through to the default handling.
    if (!t.isEmpty() && t[0].unicode() >= 0x20) {
      // Converting to UCS-4 lets a character outside the basic plane be judged as one code point
      // rather than half a surrogate pair.
      char32_t key = t.toUcs4().value(0);
      // A zero result swallows the key press, so the character never reaches the edit. The rule
      // sees the text as it was before this key.
      if (LockedQuantityKey(key, edtsectionamount->text().toStdString()) == 0) return true;
    }
  }
  return QDialog::eventFilter(object, event);
}

void Tfm_ModifySection::SetTexts(const TLockedItemTexts& t) {
  edtsectioncode->setText(QString::fromStdString(t.code));
  mmosectionname->setPlainText(QString::fromStdString(t.name));
  mmosectionFeature->setPlainText(QString::fromStdString(t.feature));
  edtsectionunit->setText(QString::fromStdString(t.unit));
  edtsectionamount->setText(QString::fromStdString(t.quantity));
}

// The brace order must match TLockedItemTexts: code, name, feature, unit, quantity, the same order
// SetTexts reads them in.
TLockedItemTexts Tfm_ModifySection::Texts() const {
  return {edtsectioncode->text().toStdString(), mmosectionname->toPlainText().toStdString(),
          mmosectionFeature->toPlainText().toStdString(), edtsectionunit->text().toStdString(),
          edtsectionamount->text().toStdString()};
}

void Tfm_ModifySection::BtnOkClick() {
  // Result 1 gets the empty-code warning and focus on the code, result 2 the bad-quantity warning
  // and focus on the quantity, and any other value accepts.
  switch (ValidateLockedItem(edtsectioncode->text().toStdString(),
                             edtsectionamount->text().toStdString())) {
    case 1:
      io_.Inform(kEmptyItemCode, "提示", MsgKind::Warning);
      edtsectioncode->setFocus();
      return;
    case 2:
      io_.Inform(kBadQuantity, "提示", MsgKind::Warning);
      edtsectionamount->setFocus();
      return;
    default:
      accept();
  }
}

bool ModifyLockedItem(TTreeListRW& binder, const GridColumnSlots& columnSlots, IUserIO& io,
                      QWidget* parent) {
  TreeList* grid = binder.GetTreeList();
  // Without a grid or a focused row, nothing is shown and the call returns false.
  if (!grid || !grid->Focused()) return false;
  const TLockedItemColumns cols = LockedItemColumns(columnSlots, grid->name);
  // LockedItemColumns finds the columns from the grid's name; a grid it does not recognise gives
  // invalid columns, and the dialog never opens.
  if (!cols.valid()) return false;
  TreeListNode* node = grid->Focused();
  Tfm_ModifySection dlg(io, parent);
  dlg.SetTexts(ReadLockedItem(*node, cols));
  // On 取消 the row is left untouched, because nothing is written before this point.
  if (dlg.exec() != QDialog::Accepted) return false;
  WriteLockedItem(*node, cols, dlg.Texts(), binder);
  return true;
}

}  // namespace tl
