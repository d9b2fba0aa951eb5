#include "tenderloom/ui/project_window/frm_child_delegate.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>

#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/project/amounts_wait.h"
#include "tenderloom/project/cell_validation.h"
#include "tenderloom/project/fee_cache.h"
#include "tenderloom/project/fee_columns.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/projectfiles/section_columns.h"
#include "tenderloom/shell/utils.h"
#include "tenderloom/ui/project_window/frm_child_util.h"
#include "tenderloom/ui/widgets/tree_list_model.h"

namespace tl {

using namespace frm_child_detail;

namespace {

std::string Trim(std::string s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

bool Is(const std::string& a, const char* b) {
  return SameText(a, b);
}

// The grids coloured by the window's own row rule rather than the binder's.
bool DrawnByWindow(const std::string& grid) {
  for (const char* g :
       {"TreeList_ProjectInfo", "TreeList_ZTStdFee", "TreeList_XStdFee", "TreeList_XFeeCal"})
    if (Is(grid, g)) return true;
  return false;
}

}  // namespace

bool TFrmChildDelegate::ValidateColumn(TTreeListModel& model, TreeListNode* node, int column,
                                       QLineEdit& edit) const {
  TreeList& grid = model.Grid();
  const std::string& name = grid.Column(size_t(column)).name;
  const std::string typed = edit.text().toStdString();
  if (Is(grid.name, "TreeList_ProjectInfo") && Is(name, "TreeList_ProjectInfoColumn2")) {
    const TProjectInfoCheck r = EnterProjectInfoValue(session_, node, typed);
    edit.setText(Q(r.text));
    return r.accepted;
  }
  // The two totals take numbers only: a text that is none is put back, and the user hears why.
  if (Is(grid.name, "TreeList_WorkPrjInfo") && Is(name, "TreeList_WorkPrjInfoColumn6")) {
    bool ok = true;
    edit.setText(Q(EnterSummaryTotal(session_, node, typed, &ok)));
    if (!ok) TellRefusal(NumberRefusalText(grid.Column(size_t(column)).caption, false));
    return ok;
  }
  if (Is(grid.name, "TreeList_QF") && Is(name, "TreeList_QFColumn5")) {
    bool ok = true;
    edit.setText(Q(EnterSpecialtyTotal(session_, node, typed, &ok)));
    if (!ok) TellRefusal(NumberRefusalText(grid.Column(size_t(column)).caption, false));
    return ok;
  }
  if (Is(grid.name, "TreeList_Tax") && Is(name, "dxTreeListColumn134")) {
    // The amount of the fees-and-taxes grid runs the specialty-total rule on the specialty fee
    // table's focused row. That grid has no editor open, so its stored amount is the text; the
    // edit of this grid itself goes on as typed.
    if (TreeList* qf = session_.Grid("TreeList_QF"))
      if (TreeListNode* row = qf->Focused()) {
        const int total = FeeColumnOf(session_, "TreeList_QF", &FetchFeeColumns::TotalColumn);
        if (total >= 0) EnterSpecialtyTotal(session_, row, row->Text(size_t(total)));
      }
    return true;
  }
  return true;
}

void TFrmChildDelegate::GridEdited(TTreeListModel& model, TreeListNode* node, int column,
                                   const std::string& before) const {
  const std::string& grid = model.Grid().name;
  // A typed number the calculation computes amounts from: they wait for 计算 and 修正.
  if (TypedEditLeavesAmountsWaiting(session_, model.Grid(), column, before,
                                    node->Text(size_t(column))))
    NoteAmountsWait(session_, true);
  if (Is(grid, "TreeList_Section")) {
    MarkBillChanged(session_);
  } else if (Is(grid, "TreeList_ProjectInfo")) {
    // TreeList_ProjectInfoEdited
    SyncProjectName(session_);
  } else if (Is(grid, "TreeList_WorkPrjInfo")) {
    UpdateSummaryRowAfterEdit(session_, node, column);
    SummaryPartEdited(session_, node, column, totalWasSum_);
  } else if (Is(grid, "TreeList_MFee")) {
    UnitFeeTableEdited(session_, node, column);
  } else if (Is(grid, "TreeList_QF")) {
    MarkSpecialtyFeesChanged(session_);
  }
}

void TFrmChildDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                     const QModelIndex& index) const {
  auto* m = qobject_cast<TTreeListModel*>(model);
  auto* edit = qobject_cast<QLineEdit*>(editor);
  TreeListNode* node = m ? m->NodeOf(index) : nullptr;
  if (m && node && qobject_cast<QComboBox*>(editor)) {
    // A choice from a list (a row's kind, yes or no): stored as chosen, then the grid's edited
    // handler as after a typed edit.
    const std::string before = node->Text(size_t(index.column()));
    TTreeListDelegate::setModelData(editor, model, index);
    GridEdited(*m, node, index.column(), before);
    return;
  }
  if (!m || !edit || !node || edit->isReadOnly() || index.column() < 0 ||
      size_t(index.column()) >= m->Grid().ColumnCount()) {
    TTreeListDelegate::setModelData(editor, model, index);
    return;
  }
  if (committing_) return;
  TreeList& grid = m->Grid();
  const std::string& column = grid.Column(size_t(index.column())).name;
  // TreeList_Unit_OtherColumn8Validate: the material row of the other items takes its remark
  // when what was typed is not a number (stored as it stands, past the number check).
  if (Is(grid.name, "TreeList_Unit_Other") && Is(column, "TreeList_Unit_OtherColumn8")) {
    const int var = ColumnOf(grid, "变量"), remark = ColumnOf(grid, "备注");
    double v;
    if (var >= 0 && remark >= 0 && Trim(node->Text(size_t(var))) == "UnitOther_Jgcl" &&
        !TryStrToFloat(edit->text().toStdString(), v)) {
      model->setData(index, Q(node->Text(size_t(remark))), Qt::EditRole);
      return;
    }
  }
  committing_ = true;
  const std::string before = node->Text(size_t(index.column()));
  // Whether the 工程总价 was the sum of its parts before a part of it takes what was typed.
  totalWasSum_ = Is(grid.name, "TreeList_WorkPrjInfo") && SummaryTotalIsTheSum(session_);
  if (ValidateColumn(*m, node, index.column(), *edit)) {
    // A refused number stores nothing: the grid is not marked changed.
    if (StoreEdit(editor, model, index)) GridEdited(*m, node, index.column(), before);
  } else if (SameText(m->Grid().name, "TreeList_ProjectInfo")) {
    // The edit ends with the stored value: the project name still follows the information.
    GridEdited(*m, node, index.column(), before);
  }
  committing_ = false;
}

void TFrmChildDelegate::ShowRefusal(const std::string& text) {
  session_.UserIO().Inform(text, "提示", MsgKind::Warning);
}

void TFrmChildDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  const auto* m = qobject_cast<const TTreeListModel*>(index.model());
  if (!m || !DrawnByWindow(m->Grid().name)) {
    TTreeListDelegate::paint(painter, option, index);
    return;
  }
  // TreeList_ProjectInfoCustomDraw
  const bool selected = option.state & QStyle::State_Selected;
  const uint32_t value = ProjectInfoCellColour(*session_.GridBinder, m->Grid(), m->NodeOf(index),
                                               index.column(), selected, kColorNone);
  QStyleOptionViewItem opt(option);
  initStyleOption(&opt, index);
  // Only this rule colours these grids: without a colour of its own the cell is plain.
  const QColor c = ColorFromValue(value, option.palette);
  opt.backgroundBrush = c.isValid() ? QBrush(c) : QBrush();
  if (c.isValid()) opt.state &= ~QStyle::State_Selected;  // the rule's colour is the selection
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
}

}  // namespace tl
