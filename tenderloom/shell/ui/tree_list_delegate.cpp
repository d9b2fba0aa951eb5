/*
 * Routes editing and painting of the cells that belong to the binder's own tree list through that
 * binder; indexes from any other model get the plain styled-delegate behaviour. createEditor asks
 * the binder whether a cell may be edited and returns a frameless line edit tagged with its
 * column, with this delegate as its event filter. eventFilter offers each typed character to the
 * binder, setModelData lets the binder validate the text before storing it, and paint takes the
 * cell colour from the binder.
 */
#include "tenderloom/shell/ui/tree_list_delegate.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include "tenderloom/base/tree_list.h"
#include "tenderloom/shell/tree_list_rw.h"
#include "tenderloom/shell/ui/tree_list_model.h"

namespace tl {

namespace {
const char* kColumnProperty = "tlColumn";
const TTreeListModel* ModelOf(const QModelIndex& i) {
  return qobject_cast<const TTreeListModel*>(i.model());
}
}  // namespace

TTreeListDelegate::TTreeListDelegate(const TTreeListRW& binder, QObject* parent)
    : QStyledItemDelegate(parent), binder_(binder) {}

// True only when the index comes from a TTreeListModel whose grid is the very object the binder
// holds: a second grid with the same content does not count.
bool TTreeListDelegate::Applies(const QModelIndex& index) const {
  const TTreeListModel* m = ModelOf(index);
  return m && binder_.GetTreeList() == &m->Grid();
}

QWidget* TTreeListDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
  if (!Applies(index)) return QStyledItemDelegate::createEditor(parent, option, index);
  const TTreeListModel* m = ModelOf(index);
  TEditDecision d = binder_.CanEdit(m->NodeOf(index), index.column());
  if (!d.allow) return nullptr;
  auto* edit = new QLineEdit(parent);
  edit->setFrame(false);
  edit->setReadOnly(d.popupReadOnly);
  // The column travels with the editor because eventFilter receives only the widget, not the
  // index.
  edit->setProperty(kColumnProperty, index.column());
  // createEditor is const but installEventFilter needs a non-const object, hence the cast.
  edit->installEventFilter(const_cast<TTreeListDelegate*>(this));
  return edit;
}

bool TTreeListDelegate::eventFilter(QObject* object, QEvent* event) {
  auto* edit = qobject_cast<QLineEdit*>(object);
  if (edit && event->type() == QEvent::KeyPress) {
    auto* ke = static_cast<QKeyEvent*>(event);
    const QString t = ke->text();
    // Only a single character is offered: one UTF-16 unit, or a surrogate pair that toUcs4 joins
    // into one code point; longer key texts pass untouched.
    if (t.size() == 1 || (t.size() == 2 && t[0].isHighSurrogate())) {
      const char32_t key = t.toUcs4().value(0);
      const int col = edit->property(kColumnProperty).toInt();
      // Control characters below the space never reach the binder. For the rest, a result of 0
      // swallows the key, and the binder sees the editor text as it was before this key.
      if (key >= 0x20 && binder_.KeyPress(key, edit->text().toStdString(), col) == 0)
        return true;  // rejected key: dropped
    }
  }
  return QStyledItemDelegate::eventFilter(object, event);
}

void TTreeListDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                     const QModelIndex& index) const {
  auto* edit = qobject_cast<QLineEdit*>(editor);
  if (!edit || !Applies(index)) {
    QStyledItemDelegate::setModelData(editor, model, index);
    return;
  }
  // A read-only popup writes nothing back, so the cell keeps its value.
  if (edit->isReadOnly()) return;
  std::string text = edit->text().toStdString();
  binder_.ValidateEdit(index.column(), text);  // a failed number empties the text
  model->setData(index, QString::fromStdString(text), Qt::EditRole);
}

void TTreeListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  if (!Applies(index)) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  const TTreeListModel* m = ModelOf(index);
  const bool selected = option.state & QStyle::State_Selected;
  QColor c = ColorFromValue(
      binder_.DrawCell(m->NodeOf(index), index.column(), selected, kColorNone), option.palette);
  QStyleOptionViewItem opt(option);
  // Only a valid colour from the binder replaces the standard background and selection look.
  if (c.isValid()) {
    painter->fillRect(option.rect, c);
    opt.state &= ~QStyle::State_Selected;  // the binder's colour is the selection colour
    opt.backgroundBrush = QBrush(c);
  }
  QStyledItemDelegate::paint(painter, opt, index);
}

}  // namespace tl
