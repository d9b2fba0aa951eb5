#pragma once
// Spreadsheet keyboard for the project window's grids.
//
// TGridView (a tree grid over a TTreeListModel) and TGridTableView (a detail grid over a table
// model) behave alike:
//  - Enter or Tab in an open editor stores the text and moves to the next cell that can be
//    typed into, left to right and then on to the next row's first such cell; Shift+Tab goes
//    back the same way. The editor is closed; typing on the new cell opens it again.
//  - Up or Down in an open line editor stores the text, closes the editor and then does what the
//    key does in the grid: the cell above or below, and on the last (or first) row whatever the
//    grid does there, so a value typed on the last row is never left behind in its editor.
//  - Esc in an open editor closes it without storing: the cell keeps its stored value.
//  - Without an open editor: a printable key opens the editor on the current cell with that
//    key (it replaces the cell's text, as in a spreadsheet); Enter opens the editor, or moves on
//    when the current cell cannot be typed into; Tab and Shift+Tab move between such cells.
//  - Ctrl+V without an open editor writes the clipboard's text into the current cell, or into
//    every cell of the selection, as if it were typed there and stored with Enter: the same
//    cells take it and the same checks refuse it (a text that is no number in a number cell
//    keeps the stored value and says so, once). A text longer than the field behind its
//    column keeps what fits, as typing does, and the paste says which columns were cut, once. The
//    line break a sheet puts after a copied cell is not part of the text. A block copied from a
//    sheet (tabs between cells, line breaks between rows) fills the visible cells to the right and
//    below from the selection's first cell; what lies beyond the grid's last row or column is not
//    pasted, and the user is told.
//  - TGridView: Ctrl+Right opens the division on the cursor's row, Ctrl+Left folds it (the
//    keypad's + and - stay keys that are typed into a cell).
// "Can be typed into" means: a visible column, an editable item, and, for a grid whose delegate
// is a TTreeListDelegate, a cell the grid binder lets the user edit (read-only popups excluded).
#include <QPersistentModelIndex>
#include <QTableView>
#include <QTreeView>
#include <map>
#include <vector>

#include "tenderloom/ui/widgets/tree_list_delegate.h"

namespace tl {

// Whether typing into the cell would change it (see above).
bool IsTypableCell(const QAbstractItemView* view, const QModelIndex& index);
// The next (forward) or previous typable cell after `from` in reading order; invalid when none.
QModelIndex NextTypableCell(const QAbstractItemView* view, const QModelIndex& from, bool forward);
// Makes the first typable cell of `row`'s row current and opens its editor. False when the
// row has no such cell (the row is then made current as it is).
bool EditFirstEditable(QAbstractItemView* view, const QModelIndex& row);

// The keyboard shared by both grid views: watches the editors the view opens.
class TGridKeyboard : public QObject {
  Q_OBJECT
 public:
  explicit TGridKeyboard(QAbstractItemView* view);
  // Called by the view after it opened an editor on `index`.
  void EditorOpened(const QModelIndex& index);
  // The view's key handling without an open editor; true when the key was used.
  bool ViewKeyPress(QKeyEvent* event);
  // What Ctrl+V without an open editor does with `text` (see above).
  void Paste(const QString& text);

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;

 private:
  // Stores the editor's text and closes it; the cell it edited (invalid when gone).
  QPersistentModelIndex CommitAndClose(QWidget* editor);
  void CommitAndMove(QWidget* editor, bool forward);
  void CommitAndStep(QWidget* editor, const QKeyEvent& key);
  // Opens the cell's editor, puts `text` in as a paste over its whole text would and stores it
  // as Enter does; nothing when typing would not reach the cell.
  void WriteCell(const QModelIndex& index, const QString& text);
  // A message about the view's grid, through its delegate's channel when it has one.
  void Tell(const std::string& text);
  QAbstractItemView* view_;
  std::map<QObject*, QPersistentModelIndex> editors_;  // open editors and their cells
  std::vector<TPasteCut> pasteCuts_;                   // texts the running paste cut to fit
};

class TGridView : public QTreeView {
  Q_OBJECT
 public:
  explicit TGridView(QWidget* parent = nullptr);
  TGridKeyboard& Keyboard() { return keyboard_; }
  using QTreeView::edit;  // edit(index) stays callable beside the override below

 protected:
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // Tree lines in the grid's tree-line colour and style (solid or dotted).
  void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;

 private:
  // Ctrl+Right opens the division the cursor is on, Ctrl+Left folds it (or the one holding the
  // row); true when the key was one of these.
  bool ExpandKey(QKeyEvent* event);
  TGridKeyboard keyboard_;
};

class TGridTableView : public QTableView {
  Q_OBJECT
 public:
  explicit TGridTableView(QWidget* parent = nullptr);
  TGridKeyboard& Keyboard() { return keyboard_; }
  using QTableView::edit;

 protected:
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TGridKeyboard keyboard_;
};

}  // namespace tl
