/*
 * Shows a modeless dialog for choosing the specialty projects that take over the current
 * specialty's fee rates, and hands the chosen file ids to a caller-supplied callback. SetSource
 * deep-copies the project tree into Row values and records the focused specialty's file id and
 * type. Each showEvent rebuilds the check tree from that copy, leaving out the current specialty.
 * Check changes cascade down to children and then up to parents, with toggling_ guarding against
 * the itemChanged signal re-entering. 确认 collects the checked specialty rows and calls the
 * callback. A single instance is kept in a QPointer and reused by ShowUnifyFee.
 */
#include "tenderloom/ui/dialogs/unify_fee_dialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "tenderloom/base/user_io.h"

namespace tl {

namespace {

// Per-row data is stored in column 0 under these roles; the check box lives in column 1.
constexpr int kFileIdRole = Qt::UserRole;
constexpr int kTypeRole = Qt::UserRole + 1;
constexpr int kLevelRole = Qt::UserRole + 2;

// A function-local static, so it is created on first call. The QPointer turns null again once the
// dialog is deleted, and ShowUnifyFee then builds a new one.
QPointer<TfrmFee>& Instance() {
  static QPointer<TfrmFee> instance;
  return instance;
}

}  // namespace

TfrmFee::TfrmFee(QWidget* owner) : QDialog(owner) {
  setObjectName("frmFee");
  setWindowTitle(QString::fromUtf8("统一费率"));
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(QString::fromUtf8("统一费率"));
  title->setObjectName("lblTitle");
  layout->addWidget(title);
  auto* note = new QLabel(QString::fromUtf8(
      "    将当前专业工程节点所选的费率应用到选择的专业工程节点特项，当前工程节点不在选择列表"));
  note->setWordWrap(true);
  layout->addWidget(note);
  tree_ = new QTreeWidget;
  tree_->setObjectName("dxTreeList_main");
  tree_->setHeaderLabels({QString::fromUtf8("名称"), QString::fromUtf8("选择")});
  layout->addWidget(tree_, 1);
  // Every check change, including ones made in code, reaches ToggleClick; code that sets check
  // states raises toggling_ so this handler ignores them.
  connect(tree_, &QTreeWidget::itemChanged, this, &TfrmFee::ToggleClick);
  auto* buttons = new QHBoxLayout;
  auto button = [&](const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption));
    b->setObjectName(QString::fromLatin1(name));
    // With auto-default off, none of the buttons becomes the default button when it takes focus.
    b->setAutoDefault(false);
    buttons->addWidget(b);
    return b;
  };
  connect(button("btnSelectSame", "勾选相同专业节点"), &QPushButton::clicked, this,
          &TfrmFee::Button1Click);
  buttons->addStretch(1);
  connect(button("Button5", "确认"), &QPushButton::clicked, this, &TfrmFee::Button2Click);
  connect(button("Button6", "取消"), &QPushButton::clicked, this, &TfrmFee::Button3Click);
  layout->addLayout(buttons);
  resize(420, 480);
}

// Only the file id and type of the focused node's specialty are kept; without a specialty,
// currentId_ stays empty and currentType_ stays 0.
void TfrmFee::SetSource(const TProjectTree& tree, const TProjectTree::Node* focused,
                        ConfirmFn onConfirm, IUserIO& io) {
  onConfirm_ = std::move(onConfirm);
  // Kept as a pointer, so `io` must outlive the dialog or the next SetSource call.
  io_ = &io;
  currentId_.clear();
  currentType_ = 0;
  if (focused && focused->specialty) {
    currentId_ = focused->specialty->FileId;
    currentType_ = focused->specialty->SpecialtyType;
  }
  // The recursive lambda needs std::function so that it can call itself. Rows are deep value
  // copies, so the dialog keeps no pointer into `tree`.
  std::function<Row(const TProjectTree::Node&)> copy = [&](const TProjectTree::Node& n) {
    Row r;
    r.text = n.text;
    r.level = n.level;
    if (n.specialty) {
      r.fileId = n.specialty->FileId;
      r.type = n.specialty->SpecialtyType;
    }
    for (const auto& c : n.children) r.children.push_back(copy(*c));
    return r;
  };
  // A tree without a root leaves an empty Row, and FormShow then adds nothing.
  source_ = tree.Root() ? copy(*tree.Root()) : Row{};
}

void TfrmFee::showEvent(QShowEvent* e) {
  // The tree is rebuilt before the base class shows the window, so a fresh show always starts from
  // the current source_.
  FormShow();
  QDialog::showEvent(e);
}

void TfrmFee::FormShow() {
  // Raised for the whole rebuild, so that setCheckState on new items does not run the cascade.
  toggling_ = true;
  tree_->clear();
  // The current specialty is left out; every other row starts ticked.
  std::function<void(const Row&, QTreeWidgetItem*)> add = [&](const Row& r,
                                                              QTreeWidgetItem* parent) {
    // Returning here drops the current specialty together with all of its children.
    if (r.level == 2 && r.fileId == currentId_) return;
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
    item->setText(0, QString::fromStdString(r.text));
    item->setData(0, kFileIdRole, QString::fromStdString(r.fileId));
    item->setData(0, kTypeRole, r.type);
    item->setData(0, kLevelRole, r.level);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(1, Qt::Checked);
    for (const Row& c : r.children) add(c, item);
  };
  // The root row is added only when it has text or children, which an empty default Row has
  // neither of.
  if (!source_.text.empty() || !source_.children.empty()) add(source_, nullptr);
  tree_->expandAll();
  toggling_ = false;
}

void TfrmFee::ToggleClick(QTreeWidgetItem* item, int column) {
  // Only user changes to the check column matter; text edits and changes made in code are ignored.
  if (toggling_ || column != 1) return;
  toggling_ = true;
  // Any state other than Checked is pushed down to the children as Unchecked.
  const Qt::CheckState state = item->checkState(1) == Qt::Checked ? Qt::Checked : Qt::Unchecked;
  std::function<void(QTreeWidgetItem*)> down = [&](QTreeWidgetItem* p) {
    for (int i = 0; i < p->childCount(); ++i) {
      p->child(i)->setCheckState(1, state);
      down(p->child(i));
    }
  };
  down(item);
  // Cleared before RecomputeParents, which saves and raises the flag itself.
  toggling_ = false;
  RecomputeParents();
}

// Sets each parent's box from its children: Checked when all children are Checked, Unchecked when
// all are Unchecked, PartiallyChecked otherwise. A partial child counts as neither, so a parent
// whose only child is partial also becomes partial.
void TfrmFee::RecomputeParents() {
  // Saves the flag instead of clearing it, so callers that already hold it raised keep it raised.
  const bool was = toggling_;
  toggling_ = true;
  std::vector<QTreeWidgetItem*> rows;
  // The iterator visits rows in pre-order, so walking the list backwards handles every child
  // before its parent.
  for (QTreeWidgetItemIterator it(tree_); *it; ++it) rows.push_back(*it);
  // Backwards: a grandparent sees its children's new states.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    QTreeWidgetItem* r = *it;
    if (r->childCount() == 0) continue;
    int on = 0, off = 0;
    for (int i = 0; i < r->childCount(); ++i) {
      const Qt::CheckState s = r->child(i)->checkState(1);
      if (s == Qt::Checked)
        ++on;
      else if (s == Qt::Unchecked)
        ++off;
    }
    r->setCheckState(1, on == r->childCount()    ? Qt::Checked
                        : off == r->childCount() ? Qt::Unchecked
                                                 : Qt::PartiallyChecked);
  }
  toggling_ = was;
}

// Checks every level-2 row whose specialty type equals the current one and unchecks every other
// level-2 row. Rows at other levels are left as they are and get their state from
// RecomputeParents.
void TfrmFee::Button1Click() {
  toggling_ = true;
  for (QTreeWidgetItemIterator it(tree_); *it; ++it)
    if ((*it)->data(0, kLevelRole).toInt() == 2)
      (*it)->setCheckState(
          1, (*it)->data(0, kTypeRole).toInt() == currentType_ ? Qt::Checked : Qt::Unchecked);
  toggling_ = false;
  RecomputeParents();
}

// Reads only the grandchildren of the first top-level item, that is the rows two levels below the
// root. Only fully Checked rows count, in tree order.
std::vector<std::string> TfrmFee::CheckedFileIds() const {
  std::vector<std::string> ids;
  QTreeWidgetItem* top = tree_->topLevelItem(0);
  if (!top) return ids;
  for (int u = 0; u < top->childCount(); ++u)
    for (int s = 0; s < top->child(u)->childCount(); ++s) {
      QTreeWidgetItem* r = top->child(u)->child(s);
      if (r->checkState(1) == Qt::Checked)
        ids.push_back(r->data(0, kFileIdRole).toString().toStdString());
    }
  return ids;
}

void TfrmFee::Button2Click() {
  const std::vector<std::string> ids = CheckedFileIds();
  // The completion message appears only when a callback is set, it returns true and an IUserIO is
  // known. The dialog closes in every case.
  if (onConfirm_ && onConfirm_(ids) && io_) io_->Inform("统一费率完成", "提示");
  close();
}

void TfrmFee::Button3Click() {
  close();
}

TfrmFee* UnifyFeeInstance() {
  return Instance().data();
}

bool ShowUnifyFee(QWidget* owner, const TProjectTree& tree, const TProjectTree::Node* focused,
                  TfrmFee::ConfirmFn onConfirm, IUserIO& io) {
  QPointer<TfrmFee>& inst = Instance();
  // The dialog is made once and parented to the first caller's `owner`.
  if (!inst) {
    inst = new TfrmFee(owner);
    // Freed with the application.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, inst.data(),
                     &QObject::deleteLater);
  }
  inst->SetSource(tree, focused, std::move(onConfirm), io);
  // Hiding first makes show() send a new showEvent even when the dialog is already open, so
  // FormShow rebuilds the tree from the new source.
  if (inst->isVisible()) inst->hide();
  inst->show();
  inst->raise();
  return true;
}

}  // namespace tl
