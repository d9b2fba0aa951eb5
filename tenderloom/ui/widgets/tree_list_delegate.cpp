#include "tenderloom/ui/widgets/tree_list_delegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QValidator>
#include <algorithm>

#include "tenderloom/base/tree_list.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/projectfiles/records.h"
#include "tenderloom/projectfiles/text_cuts.h"
#include "tenderloom/ui/widgets/qt_user_io.h"
#include "tenderloom/ui/widgets/tree_list_model.h"

namespace tl {

namespace {
const char* kColumnProperty = "tlColumn";

// Holds an editor's text within the GBK bytes of the record field it is saved into: a key or a
// paste that would make it longer is refused, so what the grid shows is what the save keeps.
// A text already longer (from older data) may still be shortened a character at a time.
class TGbkWidthValidator : public QValidator {
 public:
  TGbkWidthValidator(size_t width, QLineEdit* edit) : QValidator(edit), width_(width), edit_(edit) {}
  State validate(QString& input, int&) const override {
    const size_t n = TTextCuts::GbkBytes(input.toStdString());
    if (n <= width_ || n < TTextCuts::GbkBytes(edit_->text().toStdString())) return Acceptable;
    return Invalid;
  }
  size_t Width() const { return width_; }

 private:
  size_t width_;
  QLineEdit* edit_;
};

const TTreeListModel* ModelOf(const QModelIndex& i) {
  return qobject_cast<const TTreeListModel*>(i.model());
}
}  // namespace

namespace {
// What a paste of `pasted` over the editor's selection would exceed: nullopt when it fits (or
// the editor has no field width), else the whole text's bytes, the field's and the room left.
struct TPasteRoom {
  size_t total = 0, width = 0, room = 0;
};
std::optional<TPasteRoom> PasteRoom(const QLineEdit* edit, const std::string& pasted) {
  const auto* v = dynamic_cast<const TGbkWidthValidator*>(edit->validator());
  if (!v) return std::nullopt;
  QString rest = edit->text();
  if (edit->hasSelectedText()) rest.remove(edit->selectionStart(), edit->selectedText().size());
  const size_t kept = TTextCuts::GbkBytes(rest.toStdString());
  const size_t total = kept + TTextCuts::GbkBytes(pasted);
  if (total <= v->Width()) return std::nullopt;
  return TPasteRoom{total, v->Width(), v->Width() > kept ? v->Width() - kept : 0};
}
}  // namespace

std::optional<TPasteCut> PasteFitting(QLineEdit* edit, const QString& text) {
  const std::string pasted = text.toStdString();
  const std::optional<TPasteRoom> r = PasteRoom(edit, pasted);
  if (!r) {
    edit->insert(text);
    return std::nullopt;
  }
  // Kept as typed: a character GBK lacks stays until the save, as it does in a typed text.
  edit->insert(QString::fromStdString(TTextCuts::KeepWithin(pasted, r->room)));
  return TPasteCut{{}, r->total, r->width};
}

std::string PasteCutsMessage(const std::vector<TPasteCut>& cuts) {
  std::vector<std::string> lines;
  for (const TPasteCut& c : cuts) {
    std::string line =
        c.column + "：" + std::to_string(c.bytes) + "字节，超过" + std::to_string(c.width) + "字节";
    // The same text pasted into many cells of a column is one line.
    if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
  }
  return TextCutsMessage("粘贴的文字超过单元格的长度，只保留了前面能容纳的部分：", lines);
}

TTreeListDelegate::TTreeListDelegate(const TTreeListRW& binder, QObject* parent)
    : QStyledItemDelegate(parent), binder_(binder) {}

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
  if (const TCellChoices* choices = m->ChoicesOf(index.column())) {
    auto* box = new QComboBox(parent);
    box->setFrame(false);
    for (const auto& [stored, word] : choices->items)
      box->addItem(QString::fromStdString(word), QString::fromStdString(stored));
    return box;
  }
  auto* edit = new QLineEdit(parent);
  edit->setFrame(false);
  edit->setReadOnly(d.popupReadOnly);
  edit->setProperty(kColumnProperty, index.column());
  if (const size_t width = binder_.TextWidth(index.column()))
    edit->setValidator(new TGbkWidthValidator(width, edit));
  edit->installEventFilter(const_cast<TTreeListDelegate*>(this));
  return edit;
}

bool TTreeListDelegate::PasteOverlong(QLineEdit* edit) const {
  if (edit->isReadOnly()) return false;
  QString clip = QGuiApplication::clipboard()->text();
  clip.replace("\r\n", "\n");
  if (clip.endsWith('\n')) clip.chop(1);  // a copied cell of a sheet ends with a line break
  if (!PasteRoom(edit, clip.toStdString())) return false;
  if (std::optional<TPasteCut> cut = PasteFitting(edit, clip)) {
    const int col = edit->property(kColumnProperty).toInt();
    if (auto* view = qobject_cast<QAbstractItemView*>(parent()); view && view->model())
      cut->column = view->model()->headerData(col, Qt::Horizontal).toString().toStdString();
    TellRefusal(PasteCutsMessage({*cut}));
  }
  return true;
}

void TTreeListDelegate::ShowEditorMenu(QLineEdit* edit, const QPoint& globalPos) const {
  QMenu* menu = edit->createStandardContextMenu();
  // The menu's 粘贴 is Ctrl+V's: the editor's own would refuse an overlong text unsaid. It is
  // the action wired to the editor's paste (its caption is translated, its shortcut may be left
  // out); it is named "edit-paste" as newer Qt versions name it.
  for (QAction* paste : menu->actions()) {
    // Qt wires it by name or by member pointer, depending on its version.
    const bool byName = QObject::disconnect(paste, SIGNAL(triggered()), edit, SLOT(paste()));
    if (!byName && !QObject::disconnect(paste, &QAction::triggered, edit, &QLineEdit::paste))
      continue;
    paste->setObjectName(QStringLiteral("edit-paste"));
    QObject::connect(paste, &QAction::triggered, edit, [this, edit] {
      if (!PasteOverlong(edit)) edit->paste();
    });
    break;
  }
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(globalPos);
}

bool TTreeListDelegate::eventFilter(QObject* object, QEvent* event) {
  auto* edit = qobject_cast<QLineEdit*>(object);
  if (edit && event->type() == QEvent::ContextMenu &&
      edit->contextMenuPolicy() == Qt::DefaultContextMenu) {
    ShowEditorMenu(edit, static_cast<QContextMenuEvent*>(event)->globalPos());
    return true;
  }
  if (edit && event->type() == QEvent::KeyPress) {
    auto* ke = static_cast<QKeyEvent*>(event);
    if (ke->matches(QKeySequence::Paste) && PasteOverlong(edit)) return true;
    const QString t = ke->text();
    // Shortcuts (Ctrl+V, Ctrl+A, ...) are no typed characters: they are the editor's own.
    const bool shortcut = ke->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    if (!shortcut && (t.size() == 1 || (t.size() == 2 && t[0].isHighSurrogate()))) {
      const char32_t key = t.toUcs4().value(0);
      const int col = edit->property(kColumnProperty).toInt();
      // The key replaces the selected text, so the rules look at the text without it.
      QString rest = edit->text();
      if (edit->hasSelectedText()) rest.remove(edit->selectionStart(), edit->selectedText().size());
      if (key >= 0x20 && binder_.KeyPress(key, rest.toStdString(), col) == 0)
        return true;  // rejected key: dropped
    }
  }
  return QStyledItemDelegate::eventFilter(object, event);
}

void TTreeListDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* box = qobject_cast<QComboBox*>(editor);
  if (!box) {
    QStyledItemDelegate::setEditorData(editor, index);
    return;
  }
  // A stored text outside the list (a kind only imports write) is offered as it is, so leaving
  // the list untouched keeps it.
  const QString stored = index.data(Qt::EditRole).toString();
  int at = box->findData(stored);
  if (at < 0) {
    box->addItem(index.data(Qt::DisplayRole).toString(), stored);
    at = box->count() - 1;
  }
  box->setCurrentIndex(at);
}

void TTreeListDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                     const QModelIndex& index) const {
  StoreEdit(editor, model, index);
}

bool TTreeListDelegate::StoreEdit(QWidget* editor, QAbstractItemModel* model,
                                  const QModelIndex& index) const {
  if (auto* box = qobject_cast<QComboBox*>(editor)) {
    if (box->currentIndex() < 0) return false;
    model->setData(index, box->currentData(), Qt::EditRole);
    return true;
  }
  auto* edit = qobject_cast<QLineEdit*>(editor);
  if (!edit || !Applies(index)) {
    QStyledItemDelegate::setModelData(editor, model, index);
    return true;
  }
  if (edit->isReadOnly()) return false;
  std::string text = edit->text().toStdString();
  // A text that is no number where one is needed leaves the stored value in the cell, and the
  // user hears why.
  const TTreeListModel* m = ModelOf(index);
  const TreeListNode* node = m ? m->NodeOf(index) : nullptr;
  std::string refusal;
  binder_.ValidateEdit(index.column(), text, node ? node->Text(size_t(index.column())) : "",
                       &refusal);
  if (!refusal.empty()) {
    edit->setText(QString::fromStdString(text));
    TellRefusal(refusal);
    return false;
  }
  model->setData(index, QString::fromStdString(text), Qt::EditRole);
  return true;
}

void TTreeListDelegate::TellRefusal(const std::string& text) const {
  // Said once the edit has ended: a message box raised while the editor is being stored would
  // take its focus and end the same edit a second time.
  auto* self = const_cast<TTreeListDelegate*>(this);
  if (!self->pending_.insert(text).second) return;  // already waiting to be said
  QTimer::singleShot(0, self, [self, text] {
    self->pending_.erase(text);
    self->ShowRefusal(text);
  });
}

void TTreeListDelegate::ShowRefusal(const std::string& text) {
  auto* view = qobject_cast<QWidget*>(parent());
  QtUserIO(view ? view->window() : nullptr).Inform(text, "提示", MsgKind::Warning);
}

bool TTreeListDelegate::AcceptsTyping(const QModelIndex& index) const {
  if (!Applies(index)) return true;
  const TEditDecision d = binder_.CanEdit(ModelOf(index)->NodeOf(index), index.column());
  return d.allow && !d.popupReadOnly;
}

void TTreeListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  if (!Applies(index)) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  const TTreeListModel* m = ModelOf(index);
  const TreeListNode* node = m->NodeOf(index);
  const bool selected = option.state & QStyle::State_Selected;
  // The grid's own colour before the row flags decide: the highlight colour on the selected
  // cell, the group-node colour on rows with children in the Outlook paint style.
  uint32_t own = kColorNone;
  if (selected)
    own = binder_.SelectedColor;
  else if (m->Grid().appearance.paintStyle == 1 && node && node->ChildCount() > 0)
    own = binder_.GroupNodeColor;
  QColor c = ColorFromValue(binder_.DrawCell(node, index.column(), selected, own), option.palette);
  QStyleOptionViewItem opt(option);
  initStyleOption(&opt, index);
  if (c.isValid()) {
    // The binder's colour is the selection colour: no style highlight or focus tint over it.
    opt.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    opt.backgroundBrush = QBrush(c);
  }
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
  if (c.isValid() && (option.state & QStyle::State_HasFocus)) {
    // The current cell keeps a thin dotted frame: the highlight colour may be the window colour.
    painter->save();
    painter->setPen(QPen(option.palette.color(QPalette::Highlight), 1, Qt::DotLine));
    painter->drawRect(option.rect.adjusted(1, 1, -2, -2));
    painter->restore();
  }
  const QColor line = ColorFromValue(binder_.TreeLineColor, option.palette);
  if (line.isValid()) {
    painter->save();
    painter->setPen(line);
    const QRect& r = option.rect;
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->restore();
  }
}

QSize TTreeListDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  QSize s = QStyledItemDelegate::sizeHint(option, index);
  if (const TTreeListModel* m = ModelOf(index); m && m->Grid().appearance.rowHeight > 0)
    s.setHeight(m->Grid().appearance.rowHeight);
  return s;
}

}  // namespace tl
