#pragma once
// TPopupMemo: the multi-line editor of the grids' long-text columns (a bill item's name and
// feature text, the technical measures' feature text). It opens under the cell, as wide as its
// column (a small dialog rather than a popup, so that it survives focus moves), shows the cell's
// text and hands back what was typed when the user confirms
// ("确定" or Ctrl+Enter); "取消" or Esc leaves the cell as it was.
#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;

namespace tl {

// What hovering a cell with a long-text popup says.
inline constexpr const char* kPopupMemoHint = "Ctrl+Enter 或 Alt+↓：多行编辑";

class TPopupMemo : public QDialog {
  Q_OBJECT
 public:
  // `column` is the grid column's component name (kept as a property for the caller).
  TPopupMemo(const QString& column, const QString& text, QWidget* parent = nullptr);

  QString Column() const { return column_; }
  QString Text() const;
  QPlainTextEdit* Memo() const { return memo_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString column_;
  QPlainTextEdit* memo_ = nullptr;
};

}  // namespace tl
