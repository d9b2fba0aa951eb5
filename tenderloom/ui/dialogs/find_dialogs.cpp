/*
 * Provides a non-modal find box with a search text and an up/down choice. Find runs the virtual
 * DoFind, which each subclass implements over its own target: a tree-list grid (or any item tree),
 * an in-memory grid, a dataset cursor, or a rich-text editor. TFindDialogs creates one dialog of
 * each kind on first use, keeps them in guarded pointers, chooses among them by control type in
 * ShowTreeListFindDialog, and lends the shown dialog to a modal host window until that window
 * hides.
 */
#include "tenderloom/ui/dialogs/find_dialogs.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeView>
#include <QVBoxLayout>
#include <vector>

#include "tenderloom/base/mem_table.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/project/find_rules.h"
#include "tenderloom/ui/widgets/tree_list_model.h"
#include "tenderloom/shell/utils.h"

namespace tl {

TQDCustomfindDialog::TQDCustomfindDialog(IUserIO& io, QWidget* parent) : QDialog(parent), io_(io) {
  setWindowTitle("查找");
  setModal(false);
  EdtFind = new QLineEdit(this);
  EdtFind->setObjectName("EdtFind");
  RbUp = new QRadioButton("向上", this);
  RbUp->setObjectName("RbUp");
  RbDown = new QRadioButton("向下", this);
  RbDown->setObjectName("RbDown");
  RbDown->setChecked(true);
  auto* next = new QPushButton("查找下一个", this);
  next->setObjectName("BtnFindNext");
  next->setDefault(true);
  auto* close = new QPushButton("取消", this);
  auto* v = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("查找内容:", this));
  row->addWidget(EdtFind);
  v->addLayout(row);
  auto* dir = new QHBoxLayout;
  dir->addWidget(RbUp);
  dir->addWidget(RbDown);
  dir->addStretch();
  dir->addWidget(next);
  dir->addWidget(close);
  v->addLayout(dir);
  connect(next, &QPushButton::clicked, this, &TQDCustomfindDialog::Find);
  connect(close, &QPushButton::clicked, this, &QDialog::close);
}

TQDCustomfindDialog::~TQDCustomfindDialog() = default;

QString TQDCustomfindDialog::FindText() const {
  return EdtFind->text();
}
void TQDCustomfindDialog::SetFindText(const QString& t) {
  EdtFind->setText(t);
}
bool TQDCustomfindDialog::Down() const {
  return RbDown->isChecked();
}
void TQDCustomfindDialog::SetDown(bool down) {
  (down ? RbDown : RbUp)->setChecked(true);
}

void TQDCustomfindDialog::Find() {
  // Shown as a message: an error escaping a slot would end the program.
  if (!CanFind()) {
    io_.Inform(kNoSearchTarget, "提示", MsgKind::Warning);
    return;
  }
  DoFind();
}

void TQDCustomfindDialog::NotFound() {
  const std::string text = FindText().toStdString();
  // A caller-supplied handler replaces the default "not found" message entirely.
  if (OnNotFound)
    OnNotFound(text);
  else
    ShowInfo(io_, NotFoundMessage(text));
}

namespace {

// Every row of a tree model in pre-order (collapsed branches included), as column-0 indexes.
void RowsInOrder(const QAbstractItemModel& model, const QModelIndex& parent,
                 std::vector<QModelIndex>& out) {
  // Rows come from the model, not the view, so rows under collapsed branches are searched too.
  for (int r = 0; r < model.rowCount(parent); ++r) {
    const QModelIndex row = model.index(r, 0, parent);
    out.push_back(row);
    RowsInOrder(model, row, out);
  }
}

// The tree-list search over any tree (the review windows' trees): from the row after the
// focused one (before it when !down), the first row with a cell that contains `text` exactly.
QModelIndex FindInItemTree(const QAbstractItemModel& model, const QModelIndex& focused,
                           const QString& text, bool down) {
  std::vector<QModelIndex> rows;
  RowsInOrder(model, {}, rows);
  const QModelIndex at = focused.siblingAtColumn(0);
  int pos = -1;
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i] == at) pos = int(i);
  // When the focused row is not in the model, nothing is searched.
  if (pos < 0) return {};
  // The walk stops at either end without wrapping. With rows A, A1, B and A1 focused, down checks
  // only B and up checks only A. contains is case-sensitive here.
  for (int i = pos + (down ? 1 : -1); i >= 0 && i < int(rows.size()); i += down ? 1 : -1)
    for (int c = 0; c < model.columnCount(rows[size_t(i)].parent()); ++c)
      if (rows[size_t(i)].siblingAtColumn(c).data(Qt::DisplayRole).toString().contains(text))
        return rows[size_t(i)];
  return {};
}

}  // namespace

void TTreeListFindDialog::DoFind() {
  auto* model = qobject_cast<TTreeListModel*>(view_->model());
  if (!model) {
    // A tree of its own items: the same search over what its cells show.
    QAbstractItemModel* m = view_->model();
    const QModelIndex current = view_->currentIndex();
    if (!m || !current.isValid()) return;
    const QModelIndex hit = FindInItemTree(*m, current, FindText(), Down());
    if (!hit.isValid()) {
      NotFound();
      return;
    }
    // Every ancestor is expanded so the hit row can be shown and selected.
    for (QModelIndex p = hit.parent(); p.isValid(); p = p.parent()) view_->expand(p);
    view_->setCurrentIndex(hit);
    view_->scrollTo(hit);
    return;
  }
  TreeList& grid = model->Grid();
  // With no focused node the search does not run and no message is shown.
  if (!grid.Focused()) return;
  if (TreeListNode* n = FindInTreeList(grid, FindText().toStdString(), Down())) {
    grid.SetFocused(n);
    QModelIndex idx = model->IndexOf(n, 0);
    view_->setCurrentIndex(idx);
    view_->scrollTo(idx);
  } else {
    NotFound();
  }
}

void TQDDxTLFindDialog::DoFind() {
  auto* model = qobject_cast<TTreeListModel*>(view_->model());
  if (!model) return;
  TreeList& grid = model->Grid();
  TFindHit hit = FindInMemoryGrid(grid, FindText().toStdString(), Down());
  if (hit.node) {
    grid.SetFocused(hit.node);
    // Both the node and the column of the hit are focused, so the cell itself becomes current.
    grid.SetFocusedColumn(hit.column);
    QModelIndex idx = model->IndexOf(hit.node, hit.column);
    view_->setCurrentIndex(idx);
    view_->scrollTo(idx);
  } else {
    NotFound();
    // Brings the find box back to the front after the message.
    raise();
  }
}

void TQDDxDBTLFindDialog::DoFind() {
  // The search starts from the cursor's current row, or row 0 when the cursor offers no position
  // callback.
  const int start = cursor_.current ? cursor_.current() : 0;
  std::vector<int> fields{cursor_.focusedField};
  // The focused field is always searched, and field 1 as well when the dataset has at least two
  // fields.
  if (cursor_.data->FieldCount() >= 2) fields.push_back(1);
  int row = FindInDataSet(*cursor_.data, start, fields, FindText().toStdString(), Down());
  if (row >= 0) {
    if (cursor_.moveTo) cursor_.moveTo(row);
  } else {
    NotFound();
    if (cursor_.moveTo) cursor_.moveTo(start);  // back to the bookmark
  }
}

void TQdRichEditFindDialog::DoFind() {
  QTextCursor c = edit_->textCursor();
  const QString content = edit_->toPlainText();
  const QString text = FindText();
  // The text and the current selection go over as UTF-16 units, so the returned offset and the
  // text length index the editor's plain text directly.
  int at = FindInRichText(
      std::u16string_view(reinterpret_cast<const char16_t*>(content.utf16()),
                          size_t(content.size())),
      c.selectionStart(), c.selectionEnd() - c.selectionStart(),
      std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())));
  if (at >= 0) {
    c.setPosition(at);
    // Anchor at the hit, cursor after it, so the found text ends up selected.
    c.setPosition(at + int(text.size()), QTextCursor::KeepAnchor);
    edit_->setTextCursor(c);
  }
  // Focus returns to the editor so the selection is visible.
  edit_->setFocus();
}

TFindDialogs::TFindDialogs(IUserIO& io, QWidget* parent) : io_(io), parent_(parent) {}
TFindDialogs::~TFindDialogs() {
  // Each pointer is null when its dialog was already destroyed with its parent, and deleting null
  // does nothing.
  delete treeList_.data();
  delete memoryGrid_.data();
  delete dataSet_.data();
  delete richEdit_.data();
}

TTreeListFindDialog* TFindDialogs::TreeListDialog() {
  // Created on first use; if the dialog has been destroyed the guarded pointer is null and a new
  // one is made.
  if (!treeList_) treeList_ = new TTreeListFindDialog(io_, parent_);
  return treeList_;
}
TQDDxTLFindDialog* TFindDialogs::MemoryGridDialog() {
  if (!memoryGrid_) memoryGrid_ = new TQDDxTLFindDialog(io_, parent_);
  return memoryGrid_;
}
TQDDxDBTLFindDialog* TFindDialogs::DataSetDialog() {
  if (!dataSet_) dataSet_ = new TQDDxDBTLFindDialog(io_, parent_);
  return dataSet_;
}
TQdRichEditFindDialog* TFindDialogs::RichEditDialog() {
  if (!richEdit_) richEdit_ = new TQdRichEditFindDialog(io_, parent_);
  return richEdit_;
}

TQDCustomfindDialog* TFindDialogs::ShowTreeListFindDialog(QWidget* control) {
  if (!control) return nullptr;
  TQDCustomfindDialog* shown = nullptr;
  if (auto* edit = qobject_cast<QTextEdit*>(control)) {
    RichEditDialog()->SetControl(edit);
    shown = RichEditDialog();
  } else if (auto* view = qobject_cast<QTreeView*>(control)) {
    // A tree view marked with the loadAllRecords property gets the in-memory grid search; any
    // other tree view gets the tree-list search.
    if (view->property("loadAllRecords").toBool()) {
      MemoryGridDialog()->SetControl(view);
      shown = MemoryGridDialog();
    } else {
      TreeListDialog()->SetControl(view);
      shown = TreeListDialog();
    }
  }
  // Any control that is neither a text edit nor a tree view shows nothing and returns null.
  if (shown) {
    KeepReachable(shown, control->window());
    shown->show();
    shown->raise();
  }
  return shown;
}

// A modal window (the review windows run modally) blocks every window that is not its own: the
// dialog is lent to it while it is shown and comes back to its owner when it hides.
void TFindDialogs::KeepReachable(QDialog* dialog, QWidget* host) {
  QWidget* owner = parent_;
  if (!host || host == owner || !host->isModal()) {
    // setParent clears the window flags, so Qt::Dialog is passed again to keep the dialog a
    // separate window.
    if (dialog->parentWidget() != owner) dialog->setParent(owner, Qt::Dialog);
    return;
  }
  // Already lent to this host: a second watcher is not installed.
  if (dialog->parentWidget() == host) return;
  dialog->setParent(host, Qt::Dialog);
  struct GiveBack : QObject {
    QPointer<QDialog> dialog;
    QPointer<QWidget> owner;
    // When the host hides, the dialog is hidden and handed back to its owner, and the watcher
    // deletes itself. Returning false lets the host still receive the event.
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Hide && dialog && dialog->parentWidget() == watched) {
        dialog->hide();
        dialog->setParent(owner, Qt::Dialog);
        deleteLater();
      }
      return false;
    }
  };
  auto* back = new GiveBack;
  // Parented to the host, the watcher is destroyed with the host even if the host never hides.
  back->setParent(host);
  back->dialog = dialog;
  back->owner = owner;
  host->installEventFilter(back);
}

}  // namespace tl
