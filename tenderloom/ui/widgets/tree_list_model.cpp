#include "tenderloom/ui/widgets/tree_list_model.h"

#include <QHeaderView>
#include <QTreeView>

#include "tenderloom/project/tree_list_rw.h"

namespace tl {

namespace {
// A plain decimal number ("28.6", "-3", "1250.") with at least `digits` places after the point;
// more places stay as stored, so showing never rounds a value away. Other texts (empty, words,
// exponent forms) are shown as they are.
std::string WithDecimalPlaces(const std::string& text, int digits) {
  size_t i = text.empty() || (text[0] != '-' && text[0] != '+') ? 0 : 1;
  const size_t intStart = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == intStart) return text;
  size_t places = 0;
  if (i < text.size()) {
    if (text[i] != '.') return text;
    for (size_t j = i + 1; j < text.size(); ++j, ++places)
      if (text[j] < '0' || text[j] > '9') return text;
  }
  if (places >= size_t(digits)) return text;
  std::string out = text;
  if (i == text.size()) out += '.';
  out.append(size_t(digits) - places, '0');
  return out;
}
}  // namespace

std::string TCellChoices::Shown(const std::string& stored) const {
  for (const auto& [value, word] : items)
    if (value == stored) return word;
  return other ? other(stored) : stored;
}

QColor ColorFromValue(uint32_t v, const QPalette& pal) {
  if (v == kColorNone) return {};
  if (v & 0x80000000u) {
    switch (v & 0xFF) {
      case 0x05:
        return pal.color(QPalette::Base);  // window background
      case 0x0D:
        return pal.color(QPalette::Highlight);  // highlight
      case 0x0F:
        return pal.color(QPalette::Button);  // button face
      case 0x08:
        return pal.color(QPalette::Text);  // window text
      default:
        return pal.color(QPalette::Window);
    }
  }
  return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

TTreeListModel::TTreeListModel(TreeList& grid, const TTreeListRW* binder, QObject* parent)
    : QAbstractItemModel(parent), grid_(grid), binder_(binder) {
  grid_.AddObserver(this);
}

TTreeListModel::~TTreeListModel() {
  grid_.RemoveObserver(this);
}

TreeListNode* TTreeListModel::NodeOf(const QModelIndex& i) const {
  return i.isValid() ? static_cast<TreeListNode*>(i.internalPointer()) : nullptr;
}

QModelIndex TTreeListModel::IndexOf(TreeListNode* n, int column) const {
  return n ? createIndex(int(n->Index()), column, n) : QModelIndex();
}

QModelIndex TTreeListModel::index(int row, int column, const QModelIndex& parent) const {
  if (row < 0 || column < 0 || column >= columnCount(parent)) return {};
  TreeListNode* p = NodeOf(parent);
  TreeListNode* n = p ? p->Child(size_t(row)) : grid_.Top(size_t(row));
  return n ? createIndex(row, column, n) : QModelIndex();
}

QModelIndex TTreeListModel::parent(const QModelIndex& child) const {
  TreeListNode* n = NodeOf(child);
  TreeListNode* p = n ? n->Parent() : nullptr;
  return p ? createIndex(int(p->Index()), 0, p) : QModelIndex();
}

int TTreeListModel::rowCount(const QModelIndex& parent) const {
  if (parent.column() > 0) return 0;
  TreeListNode* p = NodeOf(parent);
  return int(p ? p->ChildCount() : grid_.TopCount());
}

int TTreeListModel::columnCount(const QModelIndex&) const {
  return int(grid_.ColumnCount());
}

QVariant TTreeListModel::data(const QModelIndex& idx, int role) const {
  TreeListNode* n = NodeOf(idx);
  if (!n) return {};
  const size_t col = size_t(idx.column());
  switch (role) {
    case Qt::DisplayRole:
      if (const TCellChoices* c = ChoicesOf(idx.column()))
        return QString::fromStdString(c->Shown(n->Text(col)));
      if (col < grid_.ColumnCount() && grid_.Column(col).typeTag == 2)
        return QString::fromStdString(WithDecimalPlaces(n->Text(col), kFloatColumnDecimals));
      return QString::fromStdString(n->Text(col));
    case Qt::EditRole:
      return QString::fromStdString(n->Text(col));
    case Qt::BackgroundRole: {
      if (!binder_ || binder_->GetTreeList() != &grid_) return {};
      QColor c = ColorFromValue(binder_->DrawCell(n, idx.column(), false, kColorNone));
      return c.isValid() ? QVariant(c) : QVariant();
    }
    case Qt::TextAlignmentRole: {
      if (col >= grid_.ColumnCount()) return {};
      const TreeListColumn& c = grid_.Column(col);
      Qt::Alignment h = c.alignment == 1   ? Qt::AlignRight
                        : c.alignment == 2 ? Qt::AlignHCenter
                                           : Qt::AlignLeft;
      Qt::Alignment v = c.vAlignment == 0   ? Qt::AlignTop
                        : c.vAlignment == 1 ? Qt::AlignBottom
                                            : Qt::AlignVCenter;
      return int(h | v);
    }
    default:
      return {};
  }
}

bool TTreeListModel::setData(const QModelIndex& idx, const QVariant& value, int role) {
  TreeListNode* n = NodeOf(idx);
  if (!n || role != Qt::EditRole) return false;
  n->SetText(size_t(idx.column()), value.toString().toStdString());  // CellChanged follows
  return true;
}

QVariant TTreeListModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
    return {};
  return QString::fromStdString(grid_.Column(size_t(section)).caption);
}

Qt::ItemFlags TTreeListModel::flags(const QModelIndex& idx) const {
  if (!idx.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  const bool freeEdit = binder_ && binder_->FreeEdit;
  if (freeEdit || !grid_.Column(size_t(idx.column())).readOnly) f |= Qt::ItemIsEditable;
  return f;
}

void TTreeListModel::ModelAboutToReset() {
  beginResetModel();
}
void TTreeListModel::ModelReset() {
  endResetModel();
}
void TTreeListModel::RowsAboutToBeInserted(TreeListNode* p, size_t f, size_t l) {
  beginInsertRows(IndexOf(p), int(f), int(l));
}
void TTreeListModel::RowsInserted(TreeListNode*, size_t, size_t) {
  endInsertRows();
}
void TTreeListModel::RowsAboutToBeRemoved(TreeListNode* p, size_t f, size_t l) {
  beginRemoveRows(IndexOf(p), int(f), int(l));
}
void TTreeListModel::RowsRemoved(TreeListNode*, size_t, size_t) {
  endRemoveRows();
}
void TTreeListModel::CellChanged(TreeListNode* n, size_t col) {
  // A row flag change recolours the whole row.
  QModelIndex first = IndexOf(n, 0), last = IndexOf(n, std::max(0, columnCount() - 1));
  (void)col;
  emit dataChanged(first, last);
}
void TTreeListModel::ColumnsAboutToChange() {
  beginResetModel();
}
void TTreeListModel::ColumnsChanged() {
  endResetModel();
}
void TTreeListModel::FocusChanged(TreeListNode* n, int col) {
  emit GridFocusChanged(IndexOf(n, std::max(0, col)));
}
void TTreeListModel::AppearanceChanged() {
  emit GridAppearanceChanged();
}

void SyncTreeView(QTreeView& view, const TTreeListModel& model) {
  const TreeList& g = model.Grid();
  for (size_t i = 0; i < g.ColumnCount(); ++i) {
    view.setColumnHidden(int(i), !g.Column(i).visible);
    if (g.Column(i).width > 0) view.setColumnWidth(int(i), g.Column(i).width);
  }
  view.setUniformRowHeights(true);
  // A grid without its own popup menu opens none.
  view.setContextMenuPolicy(g.appearance.hasPopupMenu ? Qt::DefaultContextMenu : Qt::NoContextMenu);
  if (TreeListNode* f = g.Focused()) {
    QModelIndex idx = model.IndexOf(f, std::max(0, g.FocusedColumn()));
    view.setCurrentIndex(idx);
    view.scrollTo(idx);
  }
}

}  // namespace tl
