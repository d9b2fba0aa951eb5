/*
 * Edits one column's text in a plain text box inside a dialog: OK or Ctrl+Enter accepts and Cancel
 * rejects, and the caller reads the result through Text(). Since the dialog deletes itself once
 * closed, Text() is only usable while the dialog still exists.
 */
#include "tenderloom/ui/widgets/popup_memo.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tl {

TPopupMemo::TPopupMemo(const QString& column, const QString& text, QWidget* parent)
    : QDialog(parent), column_(column) {
  setObjectName("PopupMemo");
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  memo_ = new QPlainTextEdit;
  memo_->setObjectName("MemoTreeList");
  memo_->setPlainText(text);
  // The caret starts after the existing text, so typing extends it instead of starting at its
  // beginning.
  memo_->moveCursor(QTextCursor::End);
  memo_->installEventFilter(this);
  layout->addWidget(memo_, 1);
  auto* buttons = new QDialogButtonBox;
  QPushButton* ok = buttons->addButton(QString::fromUtf8("确定"), QDialogButtonBox::AcceptRole);
  ok->setObjectName("MemoOk");
  QPushButton* cancel = buttons->addButton(QString::fromUtf8("取消"), QDialogButtonBox::RejectRole);
  cancel->setObjectName("MemoCancel");
  // Enter belongs to the memo (new line), not to a default button.
  ok->setAutoDefault(false);
  cancel->setAutoDefault(false);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // Focus given to the dialog lands in the memo, so typing can start at once.
  setFocusProxy(memo_);
}

QString TPopupMemo::Text() const {
  return memo_->toPlainText();
}

bool TPopupMemo::eventFilter(QObject* watched, QEvent* event) {
  if (watched == memo_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Only Ctrl+Enter accepts; returning true keeps the memo from also inserting a line break,
    // while plain Enter still reaches it as a new line.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        (key->modifiers() & Qt::ControlModifier)) {
      accept();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace tl
