/*
 * Implements the Qt item model over a TreeList grid: each index carries its TreeListNode pointer,
 * rows come from a node's children or the grid's top rows, and the grid's observer calls become
 * Qt's paired begin/end reset, insert and remove calls or a whole-row dataChanged. The display
 * text goes through a column's choices or decimal padding, while the edit role and setData keep
 * the stored text. SyncTreeView lays a view out from the grid's columns; on its first call for a
 * view it stores least widths for short-word columns in a view property and connects the model's
 * reset, insert and change signals so those widths only grow as content arrives.
 */
#include "tenderloom/ui/widgets/tree_list_model.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTreeView>
#include <algorithm>
#include <functional>

#include "tenderloom/project/tree_list_rw.h"

namespace tl {

namespace {
// A plain decimal number ("28.6", "-3", "1250.") with at least `digits` places after the point;
// more places stay as stored, so showing never rounds a value away. Other texts (empty, words,
// exponent forms) are shown as they are.
std::string WithDecimalPlaces(const std::string& text, int digits) {
  // An optional leading sign is skipped. For example, "-3" with 2 digits leaves intStart at 1 and
  // gives "-3.00".
  size_t i = text.empty() || (text[0] != '-' && text[0] != '+') ? 0 : 1;
  const size_t intStart = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  // A text with no integer digits, such as "-" or ".5", is left as it is.
  if (i == intStart) return text;
  size_t places = 0;
  if (i < text.size()) {
    if (text[i] != '.') return text;
    for (size_t j = i + 1; j < text.size(); ++j, ++places)
      if (text[j] < '0' || text[j] > '9') return text;
  }
  // With 2 digits, "28.6" counts 1 place and gets one '0', giving "28.60". "3.14159" already has 5
  // places and is returned unchanged.
  if (places >= size_t(digits)) return text;
  std::string out = text;
  // A bare integer or a trailing point gets the point first: "1250" and "1250." both become
  // "1250.00".
  if (i == text.size()) out += '.';
  out.append(size_t(digits) - places, '0');
  return out;
}
}  // namespace

std::string TCellChoices::Shown(const std::string& stored) const {
  for (const auto& [value, word] : items)
    if (value == stored) return word;
  // A stored text that is not in `items` gets its word from `other` when there is one, and
  // otherwise shows as stored.
  return other ? other(stored) : stored;
}

std::string TCellChoices::Stored(const std::string& shown) const {
  for (const auto& [value, word] : items)
    if (word == shown) return value;
  // Words of other stored texts carry their number in brackets: 清单(9), 定额(12).
  const size_t open = shown.rfind('(');
  // The brackets must hold at least one character and end the text. The inner text is accepted
  // only if `other` turns it back into exactly this word, so "清单(9)" gives "9", while a typed text
  // that merely ends in brackets stays as it is.
  if (other && open != std::string::npos && shown.size() > open + 2 && shown.back() == ')') {
    const std::string inner = shown.substr(open + 1, shown.size() - open - 2);
    if (other(inner) == shown) return inner;
  }
  return shown;
}

QColor ColorFromValue(uint32_t v, const QPalette& pal) {
  // "No colour" is tested before anything else and gives an invalid QColor, which callers read as
  // "no background".
  if (v == kColorNone) return {};
  if (v & 0x80000000u) {
    // The low byte of a system colour picks a palette role, and any index not listed falls back to
    // the Window colour.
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
  // The low byte is red, the next byte green and the third blue. For example, 0x000000FF gives
  // pure red.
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
  // The row is the node's position among its siblings, so an index built here matches one built by
  // index() for the same node.
  return n ? createIndex(int(n->Index()), column, n) : QModelIndex();
}

std::vector<TreeListNode*> TTreeListModel::PersistentRows() const {
  std::vector<TreeListNode*> rows;
  for (const QModelIndex& i : persistentIndexList())
    if (TreeListNode* n = NodeOf(i)) rows.push_back(n);
  // Several persistent indexes (one per column, or a view's own copies) can name one node. Sorting
  // by pointer and then unique leaves each node once, but not in row order.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

QModelIndex TTreeListModel::index(int row, int column, const QModelIndex& parent) const {
  // A column outside the grid's columns gives an invalid index, and so does a null node for the
  // row.
  if (row < 0 || column < 0 || column >= columnCount(parent)) return {};
  TreeListNode* p = NodeOf(parent);
  TreeListNode* n = p ? p->Child(size_t(row)) : grid_.Top(size_t(row));
  return n ? createIndex(row, column, n) : QModelIndex();
}

QModelIndex TTreeListModel::parent(const QModelIndex& child) const {
  TreeListNode* n = NodeOf(child);
  TreeListNode* p = n ? n->Parent() : nullptr;
  // A parent index always uses column 0, the column that holds child rows.
  return p ? createIndex(int(p->Index()), 0, p) : QModelIndex();
}

int TTreeListModel::rowCount(const QModelIndex& parent) const {
  // Only column 0 has children, so cells of other columns report no rows.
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
      // Choices are checked first, so a choice column shows its word even when its layout type is
      // 2.
      if (const TCellChoices* c = ChoicesOf(idx.column()))
        return QString::fromStdString(c->Shown(n->Text(col)));
      if (col < grid_.ColumnCount() && grid_.Column(col).typeTag == 2)
        return QString::fromStdString(WithDecimalPlaces(n->Text(col), kFloatColumnDecimals));
      return QString::fromStdString(n->Text(col));
    case Qt::EditRole:
      // The editor gets the raw stored text, so padding and choice words are never written back by
      // an edit.
      return QString::fromStdString(n->Text(col));
    case Qt::BackgroundRole: {
      // Colours apply only while the binder is bound to this grid. Otherwise the view paints its
      // default background.
      if (!binder_ || binder_->GetTreeList() != &grid_) return {};
      QColor c = ColorFromValue(binder_->DrawCell(n, idx.column(), false, kColorNone));
      return c.isValid() ? QVariant(c) : QVariant();
    }
    case Qt::TextAlignmentRole: {
      if (col >= grid_.ColumnCount()) return {};
      const TreeListColumn& c = grid_.Column(col);
      // Horizontal alignment: 1 is right, 2 is centred and anything else is left. Vertical
      // alignment: 0 is top, 1 is bottom and anything else is centred.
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
  // The view is refreshed through the grid's CellChanged callback, not from here.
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
  // The binder's FreeEdit makes every column editable, even one the layout marks read-only.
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
  // A null parent gives an invalid index, which Qt reads as the root for top-level rows.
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
  // Column changes are handled as a full reset, because Qt's column insert and remove calls need
  // ranges that the grid does not report.
  beginResetModel();
}
void TTreeListModel::ColumnsChanged() {
  endResetModel();
}
void TTreeListModel::FocusChanged(TreeListNode* n, int col) {
  // A focus column below 0 is clamped to column 0.
  emit GridFocusChanged(IndexOf(n, std::max(0, col)));
}
void TTreeListModel::AppearanceChanged() {
  emit GridAppearanceChanged();
}

namespace {

constexpr const char* kFitWidthsProperty = "tlContentWidths";

// Columns whose cells are short words read whole or not at all: ordinals (序号), codes (编码,
// 编号, 代码), kinds (类别) and every column picked from a list. The tree column too: its
// indentation grows with the row's depth.
bool FitsItsContent(const TTreeListModel& model, int column, int treeColumn) {
  if (column == treeColumn || model.ChoicesOf(column)) return true;
  const std::string& caption = model.Grid().Column(size_t(column)).caption;
  for (const char* word : {"序号", "编码", "编号", "代码", "类别"})
    if (caption.find(word) != std::string::npos) return true;
  return false;
}

// What the short-word columns need for `rows` (all rows when null), at least `widths` (empty:
// start from their captions and choice words).
QList<int> ContentWidths(const QTreeView& view, const TTreeListModel& model, QList<int> widths,
                         const std::vector<TreeListNode*>* rows) {
  const TreeList& g = model.Grid();
  const int columns = int(g.ColumnCount());
  const int treeColumn = std::max(0, view.treePosition());
  const QFontMetrics cell(view.font());
  // The style's margins on both sides of a cell's text, and room for a focus frame.
  const int margin =
      2 * (view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1) + 6;
  std::vector<int> fit;
  for (int c = 0; c < columns; ++c)
    if (FitsItsContent(model, c, treeColumn)) fit.push_back(c);
  // A list of the wrong length (empty, or from before a column change) is rebuilt from the
  // captions, with 6 px more for the header. Choice columns also get room for their widest word.
  if (widths.size() != columns) {
    widths = QList<int>(columns, 0);
    const QFontMetrics head(view.header()->font());
    for (int c : fit) {
      widths[c] =
          head.horizontalAdvance(QString::fromStdString(g.Column(size_t(c)).caption)) + margin + 6;
      if (const TCellChoices* choices = model.ChoicesOf(c))
        for (const auto& item : choices->items)
          widths[c] = std::max(
              widths[c], cell.horizontalAdvance(QString::fromStdString(item.second)) + margin);
    }
  }
  if (fit.empty()) return widths;
  const int indent = view.indentation();
  const int rootIndent = view.rootIsDecorated() ? indent : 0;
  // `all` is filled only when no rows were given, so the loop walks either the given rows or the
  // whole grid in pre-order.
  const std::vector<TreeListNode*> all = rows ? std::vector<TreeListNode*>() : g.PreOrder();
  for (TreeListNode* row : rows ? *rows : all) {
    for (int c : fit) {
      const QString shown = model.data(model.IndexOf(row, c), Qt::DisplayRole).toString();
      int w = cell.horizontalAdvance(shown) + margin;
      // The tree column also needs the row's indentation. For example, with an indentation of 20
      // and a decorated root, Level 2 adds 20 + 40 = 60 px.
      if (c == treeColumn) w += rootIndent + indent * row->Level();
      widths[c] = std::max(widths[c], w);
    }
  }
  return widths;
}

// Takes what `rows` need (all rows when null) into the view's widths, never on a cursor move,
// and widens the columns that are narrower now.
void RefitColumns(QTreeView& view, const TTreeListModel& model,
                  const std::vector<TreeListNode*>* rows) {
  // Without rows (after a reset) the widths start again from empty. With rows, the stored widths
  // are only raised.
  QList<int> fit = rows ? view.property(kFitWidthsProperty).value<QList<int>>() : QList<int>();
  fit = ContentWidths(view, model, fit, rows);
  view.setProperty(kFitWidthsProperty, QVariant::fromValue(fit));
  const TreeList& g = model.Grid();
  for (size_t i = 0; i < g.ColumnCount() && int(i) < fit.size(); ++i)
    if (g.Column(i).visible && g.Column(i).width > 0 && view.columnWidth(int(i)) < fit[int(i)])
      view.setColumnWidth(int(i), fit[int(i)]);
}

// The rows of `first`..`last` under `parent` with everything below them.
std::vector<TreeListNode*> RowsWithChildren(const TTreeListModel& model, const QModelIndex& parent,
                                            int first, int last) {
  std::vector<TreeListNode*> out;
  std::function<void(TreeListNode*)> add = [&](TreeListNode* n) {
    if (!n) return;
    out.push_back(n);
    for (size_t i = 0; i < n->ChildCount(); ++i) add(n->Child(i));
  };
  // A row whose index is invalid gives a null node, which `add` skips.
  for (int r = first; r <= last; ++r) add(model.NodeOf(model.index(r, 0, parent)));
  return out;
}

}  // namespace

void SyncTreeView(QTreeView& view, const TTreeListModel& model) {
  const TreeList& g = model.Grid();
  // The property is absent only on the first call for this view, so the connections below are made
  // once per view.
  if (!view.property(kFitWidthsProperty).isValid()) {
    view.setProperty(kFitWidthsProperty,
                     QVariant::fromValue(ContentWidths(view, model, {}, nullptr)));
    QObject::connect(&model, &QAbstractItemModel::modelReset, &view,
                     [&view, &model] { RefitColumns(view, model, nullptr); });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &view,
                     [&view, &model](const QModelIndex& parent, int first, int last) {
                       const auto rows = RowsWithChildren(model, parent, first, last);
                       RefitColumns(view, model, &rows);
                     });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &view,
                     [&view, &model](const QModelIndex& from, const QModelIndex& to) {
                       // The changed range is read as rows from..to under the first index's
                       // parent.
                       const auto rows =
                           RowsWithChildren(model, from.parent(), from.row(), to.row());
                       RefitColumns(view, model, &rows);
                     });
  }
  // A layout's width is a least width: codes, kinds and ordinals are never cut.
  const QList<int> fit = view.property(kFitWidthsProperty).value<QList<int>>();
  for (size_t i = 0; i < g.ColumnCount(); ++i) {
    view.setColumnHidden(int(i), !g.Column(i).visible);
    int width = g.Column(i).width;
    // The layout width is a floor that the content width can only raise. Columns with width 0 keep
    // whatever width the view already has.
    if (int(i) < fit.size() && g.Column(i).width > 0) width = std::max(width, fit[int(i)]);
    if (width > 0) view.setColumnWidth(int(i), width);
  }
  view.setUniformRowHeights(true);
  // A grid without its own popup menu opens none.
  view.setContextMenuPolicy(g.appearance.hasPopupMenu ? Qt::DefaultContextMenu : Qt::NoContextMenu);
  if (TreeListNode* f = g.Focused()) {
    // A negative focused column is clamped to column 0 before the view is moved and scrolled to
    // the focused cell.
    QModelIndex idx = model.IndexOf(f, std::max(0, g.FocusedColumn()));
    view.setCurrentIndex(idx);
    view.scrollTo(idx);
  }
}

}  // namespace tl
