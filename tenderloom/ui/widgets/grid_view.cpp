#include "tenderloom/ui/widgets/grid_view.h"

#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <map>
#include <vector>

#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/ui/widgets/qt_user_io.h"
#include "tenderloom/ui/widgets/tree_list_delegate.h"
#include "tenderloom/ui/widgets/tree_list_model.h"

namespace tl {

namespace {

QHeaderView* HeaderOf(const QAbstractItemView* view) {
  if (auto* t = qobject_cast<const QTreeView*>(view)) return t->header();
  if (auto* t = qobject_cast<const QTableView*>(view)) return t->horizontalHeader();
  return nullptr;
}

// The visible columns under `parent` in the order the user sees them.
std::vector<int> VisibleColumns(const QAbstractItemView* view, const QModelIndex& parent) {
  std::vector<int> out;
  const QAbstractItemModel* m = view->model();
  if (!m) return out;
  const int n = m->columnCount(parent);
  const QHeaderView* h = HeaderOf(view);
  for (int visual = 0; visual < n; ++visual) {
    const int logical = h ? h->logicalIndex(visual) : visual;
    if (logical < 0 || logical >= n) continue;
    if (h && h->isSectionHidden(logical)) continue;
    out.push_back(logical);
  }
  return out;
}

// The row shown after (or before) `index`'s row, in the same column; invalid at either end.
QModelIndex RowAfter(const QAbstractItemView* view, const QModelIndex& index, bool forward) {
  if (auto* t = qobject_cast<const QTreeView*>(view))
    return forward ? t->indexBelow(index) : t->indexAbove(index);
  const QAbstractItemModel* m = view->model();
  auto* table = qobject_cast<const QTableView*>(view);
  for (int r = index.row() + (forward ? 1 : -1); r >= 0 && r < m->rowCount(index.parent());
       r += forward ? 1 : -1) {
    if (table && table->isRowHidden(r)) continue;
    return m->index(r, index.column(), index.parent());
  }
  return {};
}

// The first typable cell of `row`'s row from the start (forward) or from the end.
QModelIndex TypableInRow(const QAbstractItemView* view, const QModelIndex& row, bool forward) {
  std::vector<int> cols = VisibleColumns(view, row.parent());
  const int n = int(cols.size());
  for (int i = 0; i < n; ++i) {
    const QModelIndex cell = row.siblingAtColumn(cols[size_t(forward ? i : n - 1 - i)]);
    if (IsTypableCell(view, cell)) return cell;
  }
  return {};
}

bool IsPrintableKey(const QKeyEvent* e) {
  if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const QString t = e->text();
  return !t.isEmpty() && t.at(0).isPrint();
}

}  // namespace

bool IsTypableCell(const QAbstractItemView* view, const QModelIndex& index) {
  if (!view || !index.isValid() || !(index.flags() & Qt::ItemIsEditable)) return false;
  if (const QHeaderView* h = HeaderOf(view); h && h->isSectionHidden(index.column())) return false;
  if (auto* d = qobject_cast<const TTreeListDelegate*>(view->itemDelegateForIndex(index)))
    return d->AcceptsTyping(index);
  return true;
}

QModelIndex NextTypableCell(const QAbstractItemView* view, const QModelIndex& from, bool forward) {
  if (!view || !from.isValid()) return {};
  // The rest of the row first.
  std::vector<int> cols = VisibleColumns(view, from.parent());
  const int n = int(cols.size());
  int pos = -1;
  for (int i = 0; i < n; ++i)
    if (cols[size_t(i)] == from.column()) pos = i;
  if (pos < 0) pos = forward ? -1 : n;
  for (int i = pos + (forward ? 1 : -1); i >= 0 && i < n; i += forward ? 1 : -1) {
    const QModelIndex cell = from.siblingAtColumn(cols[size_t(i)]);
    if (IsTypableCell(view, cell)) return cell;
  }
  // Then the following (or preceding) rows.
  for (QModelIndex r = RowAfter(view, from, forward); r.isValid(); r = RowAfter(view, r, forward))
    if (QModelIndex cell = TypableInRow(view, r, forward); cell.isValid()) return cell;
  return {};
}

bool EditFirstEditable(QAbstractItemView* view, const QModelIndex& row) {
  if (!view || !row.isValid()) return false;
  // A cell picked from a list (a new bill row's kind) is filled in already: typing starts at
  // the first cell that takes text.
  QModelIndex cell;
  auto* model = qobject_cast<const TTreeListModel*>(view->model());
  for (int c : VisibleColumns(view, row.parent())) {
    const QModelIndex at = row.siblingAtColumn(c);
    if (IsTypableCell(view, at) && !(model && model->ChoicesOf(c))) {
      cell = at;
      break;
    }
  }
  if (!cell.isValid()) cell = TypableInRow(view, row, true);
  const QModelIndex target = cell.isValid() ? cell : row;
  view->setCurrentIndex(target);
  view->scrollTo(target);
  if (!cell.isValid()) return false;
  view->setFocus();
  view->edit(cell);
  return view->indexWidget(cell) != nullptr;
}

// ---------------------------------------------------------------------------------------------

TGridKeyboard::TGridKeyboard(QAbstractItemView* view) : view_(view) {}

void TGridKeyboard::EditorOpened(const QModelIndex& index) {
  QWidget* editor = view_->indexWidget(index);
  if (!editor) return;
  const bool watched = editors_.count(editor) != 0;
  editors_[editor] = QPersistentModelIndex(index);
  if (watched) return;
  connect(editor, &QObject::destroyed, this, [this](QObject* o) { editors_.erase(o); });
  // Installed after the delegate's own filter, so it sees Enter and Tab first.
  editor->installEventFilter(this);
}

bool TGridKeyboard::eventFilter(QObject* object, QEvent* event) {
  auto* editor = qobject_cast<QWidget*>(object);
  if (editor && event->type() == QEvent::KeyPress) {
    auto* ke = static_cast<QKeyEvent*>(event);
    if (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    switch (ke->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        CommitAndMove(editor, true);
        return true;
      case Qt::Key_Tab:
        CommitAndMove(editor, !(ke->modifiers() & Qt::ShiftModifier));
        return true;
      case Qt::Key_Backtab:
        CommitAndMove(editor, false);
        return true;
      case Qt::Key_Up:
      case Qt::Key_Down:
        // A line edit has no use for them; a list editor keeps them for its words.
        if (!qobject_cast<QLineEdit*>(editor)) break;
        CommitAndStep(editor, *ke);
        return true;
      default:
        break;  // Esc and everything else: the delegate's handling
    }
  }
  return QObject::eventFilter(object, event);
}

QPersistentModelIndex TGridKeyboard::CommitAndClose(QWidget* editor) {
  auto it = editors_.find(editor);
  if (it == editors_.end()) return {};
  const QPersistentModelIndex index = it->second;
  if (!index.isValid() || view_->indexWidget(index) != editor) return {};
  QAbstractItemDelegate* d = view_->itemDelegateForIndex(index);
  QPointer<QWidget> alive(editor);
  emit d->commitData(editor);
  // Storing may have closed the editor already (a window that took the focus meanwhile).
  if (alive && view_->indexWidget(index) == editor)
    emit d->closeEditor(editor, QAbstractItemDelegate::NoHint);
  view_->setFocus();
  return index;  // invalid when the row went away while the text was stored
}

void TGridKeyboard::CommitAndStep(QWidget* editor, const QKeyEvent& key) {
  if (editors_.find(editor) == editors_.end()) return;
  CommitAndClose(editor);
  // The grid then takes the key as it does without an editor: the row above or below, or on
  // the last row whatever the grid does there (a new row, or nothing).
  QKeyEvent again(QEvent::KeyPress, key.key(), key.modifiers(), key.text());
  QCoreApplication::sendEvent(view_, &again);
}

void TGridKeyboard::CommitAndMove(QWidget* editor, bool forward) {
  const QPersistentModelIndex index = CommitAndClose(editor);
  if (!index.isValid()) return;
  const QModelIndex next = NextTypableCell(view_, index, forward);
  if (next.isValid()) {
    view_->setCurrentIndex(next);
    view_->scrollTo(next);
  }
}

void TGridKeyboard::WriteCell(const QModelIndex& index, const QString& text) {
  if (!IsTypableCell(view_, index)) return;
  // The cell becomes the current one as when it is typed into (the window's handlers look at
  // the focused cell); the selection stays.
  view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  view_->edit(index);
  QWidget* editor = view_->indexWidget(index);
  if (!editor) return;
  bool store = false;
  if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    // As Ctrl+A and Ctrl+V in the editor: a text too long for the field keeps what fits.
    line->selectAll();
    store = !line->isReadOnly();
    if (store) {
      if (std::optional<TPasteCut> cut = PasteFitting(line, text)) {
        cut->column =
            view_->model()->headerData(index.column(), Qt::Horizontal).toString().toStdString();
        pasteCuts_.push_back(*cut);
      }
    }
  } else if (auto* box = qobject_cast<QComboBox*>(editor)) {
    // A list takes one of its own words (or the code it stores for one).
    int at = box->findText(text);
    if (at < 0) at = box->findData(text);
    if (at >= 0) box->setCurrentIndex(at);
    store = at >= 0;
  }
  if (store) {
    CommitAndClose(editor);
    return;
  }
  emit view_->itemDelegateForIndex(index)->closeEditor(editor, QAbstractItemDelegate::NoHint);
  view_->setFocus();
}

void TGridKeyboard::Tell(const std::string& text) {
  if (auto* d = qobject_cast<TTreeListDelegate*>(view_->itemDelegate())) {
    d->Tell(text);
    return;
  }
  QtUserIO(view_->window()).Inform(text, "提示", MsgKind::Warning);
}

void TGridKeyboard::Paste(const QString& clip) {
  const QPersistentModelIndex current = view_->currentIndex();
  if (!view_->model() || !current.isValid()) return;
  QString text = clip;
  text.replace("\r\n", "\n");
  if (text.endsWith('\n')) text.chop(1);  // a copied cell of a sheet ends with a line break
  std::vector<QStringList> block;
  for (const QString& line : text.split('\n')) block.push_back(line.split('\t'));
  // The cells chosen: the selection's when the view selects cells, else the current one.
  QModelIndexList cells;
  if (view_->selectionBehavior() == QAbstractItemView::SelectItems)
    cells = view_->selectionModel()->selectedIndexes();
  if (cells.isEmpty()) cells = {current};
  std::vector<std::pair<QPersistentModelIndex, QString>> writes;
  int beyond = 0;
  if (block.size() == 1 && block[0].size() == 1) {
    for (const QModelIndex& c : cells) writes.emplace_back(c, block[0][0]);
  } else {
    // From the selection's first cell (top row, then leftmost visible column).
    QModelIndex anchor = cells.front();
    const std::vector<int> visible = VisibleColumns(view_, anchor.parent());
    auto place = [&](const QModelIndex& i) {
      return int(std::find(visible.begin(), visible.end(), i.column()) - visible.begin());
    };
    for (const QModelIndex& c : cells) {
      const QRect a = view_->visualRect(anchor), r = view_->visualRect(c);
      if (r.top() < a.top() || (r.top() == a.top() && place(c) < place(anchor))) anchor = c;
    }
    QModelIndex row = anchor;
    for (const QStringList& values : block) {
      if (!row.isValid()) {
        beyond += int(values.size());
        continue;
      }
      const std::vector<int> cols = VisibleColumns(view_, row.parent());
      const auto first = std::find(cols.begin(), cols.end(), anchor.column());
      for (int i = 0; i < values.size(); ++i) {
        const auto at = first + i;
        if (first == cols.end() || at >= cols.end()) {
          ++beyond;
          continue;
        }
        writes.emplace_back(row.siblingAtColumn(*at), values[i]);
      }
      row = RowAfter(view_, row, true);
    }
  }
  pasteCuts_.clear();
  for (const auto& [cell, value] : writes)
    if (cell.isValid()) WriteCell(cell, value);
  if (current.isValid())
    view_->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
  // Said once for the whole paste, however many cells were cut.
  if (!pasteCuts_.empty()) Tell(PasteCutsMessage(pasteCuts_));
  pasteCuts_.clear();
  if (beyond > 0)
    Tell("剪贴板中有" + std::to_string(beyond) + "个单元格超出表格的范围，没有粘贴。");
}

bool TGridKeyboard::ViewKeyPress(QKeyEvent* e) {
  if (e->matches(QKeySequence::Paste)) {
    Paste(QGuiApplication::clipboard()->text());
    e->accept();
    return true;
  }
  if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const QModelIndex cur = view_->currentIndex();
  auto move = [&](bool forward) {
    QModelIndex next = NextTypableCell(view_, cur, forward);
    if (!cur.isValid() && view_->model()) {
      const QModelIndex first = view_->model()->index(0, 0);
      next = first.isValid() ? TypableInRow(view_, first, true) : QModelIndex();
      if (first.isValid() && !next.isValid()) next = NextTypableCell(view_, first, true);
    }
    if (next.isValid()) {
      view_->setCurrentIndex(next);
      view_->scrollTo(next);
    }
    e->accept();
    return true;
  };
  switch (e->key()) {
    case Qt::Key_Tab:
      return move(!(e->modifiers() & Qt::ShiftModifier));
    case Qt::Key_Backtab:
      return move(false);
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (IsTypableCell(view_, cur)) {
        view_->edit(cur);
        e->accept();
        return true;
      }
      return move(true);
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------------------------

namespace {
template <class View>
void SetUpGrid(View& v) {
  v.setSelectionBehavior(QAbstractItemView::SelectItems);
  // A range of cells can be selected (Shift with a click or the arrows) to paste into.
  v.setSelectionMode(QAbstractItemView::ContiguousSelection);
  v.setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
  // Tab reaches the view's key handling instead of moving the focus to the next control.
  v.setTabKeyNavigation(true);
}
}  // namespace

TGridView::TGridView(QWidget* parent) : QTreeView(parent), keyboard_(this) {
  SetUpGrid(*this);
}

bool TGridView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  if (!QTreeView::edit(index, trigger, event)) return false;
  keyboard_.EditorOpened(index);
  return true;
}

void TGridView::keyPressEvent(QKeyEvent* event) {
  if (state() != EditingState) {
    if (ExpandKey(event)) return;
    if (keyboard_.ViewKeyPress(event)) return;
    // A printable key opens the editor with the key, before the tree's own use of "+", "-"
    // and "*" (expand and collapse) or its search by first letter.
    if (IsPrintableKey(event) && currentIndex().isValid() &&
        edit(currentIndex(), AnyKeyPressed, event))
      return;
  }
  QTreeView::keyPressEvent(event);
}

bool TGridView::ExpandKey(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  if (mods != Qt::ControlModifier ||
      (event->key() != Qt::Key_Right && event->key() != Qt::Key_Left))
    return false;
  event->accept();
  const QModelIndex cur = currentIndex();
  if (!cur.isValid() || !model()) return true;
  const QModelIndex row = cur.siblingAtColumn(0);
  if (event->key() == Qt::Key_Right) {
    if (model()->hasChildren(row)) expand(row);
    return true;
  }
  // Ctrl+Left folds the division the cursor is on: the row itself when it is an open division,
  // else the division that holds it (the cursor moves up onto it, so it never hides).
  if (model()->hasChildren(row) && isExpanded(row)) {
    collapse(row);
    return true;
  }
  const QModelIndex parent = row.parent();
  if (!parent.isValid()) return true;
  collapse(parent);
  setCurrentIndex(parent.siblingAtColumn(cur.column()));
  return true;
}

void TGridView::resizeEvent(QResizeEvent* event) {
  QTreeView::resizeEvent(event);
  // A grid made wider or narrower starts again at its first columns (序号, 编码, 名称), where a
  // row is read, instead of keeping the scroll of the old width.
  if (event->oldSize().width() != event->size().width() && state() != EditingState)
    horizontalScrollBar()->setValue(0);
}

void TGridView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
  QTreeView::drawBranches(painter, rect, index);
  auto* m = qobject_cast<const TTreeListModel*>(model());
  if (!m || !m->Binder()) return;
  const QColor color = ColorFromValue(m->Binder()->TreeLineColor, palette());
  if (!color.isValid()) return;
  const int indent = indentation();
  int level = 0;
  for (QModelIndex p = index.parent(); p.isValid(); p = p.parent()) ++level;
  painter->save();
  painter->setPen(
      QPen(color, 1, m->Grid().appearance.treeLineStyle == 1 ? Qt::DotLine : Qt::SolidLine));
  const int left = rect.right() + 1 - indent * (level + 1);
  const int midY = rect.center().y();
  auto centreX = [&](int l) { return left + l * indent + indent / 2; };
  // The row's own elbow: down from the top, on to the next sibling, across to the text.
  const bool hasNext = index.siblingAtRow(index.row() + 1).isValid();
  painter->drawLine(centreX(level), rect.top(), centreX(level), hasNext ? rect.bottom() : midY);
  painter->drawLine(centreX(level), midY, rect.right(), midY);
  // The ancestors' lines that carry on to their next siblings.
  int l = level - 1;
  for (QModelIndex a = index.parent(); a.isValid(); a = a.parent(), --l)
    if (a.siblingAtRow(a.row() + 1).isValid())
      painter->drawLine(centreX(l), rect.top(), centreX(l), rect.bottom());
  painter->restore();
}

TGridTableView::TGridTableView(QWidget* parent) : QTableView(parent), keyboard_(this) {
  SetUpGrid(*this);
}

bool TGridTableView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  if (!QTableView::edit(index, trigger, event)) return false;
  keyboard_.EditorOpened(index);
  return true;
}

void TGridTableView::keyPressEvent(QKeyEvent* event) {
  if (state() != EditingState) {
    if (keyboard_.ViewKeyPress(event)) return;
    if (IsPrintableKey(event) && currentIndex().isValid() &&
        edit(currentIndex(), AnyKeyPressed, event))
      return;
  }
  QTableView::keyPressEvent(event);
}

}  // namespace tl
