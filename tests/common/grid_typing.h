#pragma once
// Typing into the project window's grids as a user does: a double click opens the cell's
// editor, the text is typed key by key (characters beyond Latin-1 as an input method delivers
// them) and Enter confirms it, or the editor is left open.
#include <QAbstractItemView>
#include <QLineEdit>
#include <QString>
#include <QTest>

namespace tl::test {

inline void TypeText(QWidget* widget, const QString& text) {
  for (QChar ch : text) {
    if (ch.unicode() < 0x80)
      QTest::keyClick(widget, ch.toLatin1());
    else
      QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
  }
}

// The editor the user opens with a double click on the cell (null when none opened).
inline QLineEdit* OpenCellEditor(QAbstractItemView* view, const QModelIndex& index) {
  view->setFocus();
  view->scrollTo(index);
  view->setCurrentIndex(index);
  const QRect cell = view->visualRect(index);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
  return qobject_cast<QLineEdit*>(view->indexWidget(index));
}

// Types `text` over the cell's value; Enter confirms it unless `leaveOpen`. The editor, or null
// when none opened.
inline QLineEdit* TypeIntoCell(QAbstractItemView* view, const QModelIndex& index,
                               const QString& text, bool leaveOpen = false) {
  QLineEdit* editor = OpenCellEditor(view, index);
  if (!editor) return nullptr;
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);  // the old value is replaced
  TypeText(editor, text);
  if (!leaveOpen) QTest::keyClick(editor, Qt::Key_Return);
  return editor;
}

}  // namespace tl::test
