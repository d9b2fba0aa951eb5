/*
 * Adds the project window's own cell rules to the grid binder's delegate when an edited cell is
 * stored. setModelData first checks which grid and column the edit belongs to. On one grid it may
 * store a remark instead of the typed text. Otherwise it hands the store to TTreeListDelegate and
 * compares the cell's text before and after, to mark the session's section as changed.
 */
#include "tenderloom/shell/ui/frm_child_delegate.h"

#include <QLineEdit>

#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/shell/ui/frm_child_util.h"
#include "tenderloom/shell/ui/tree_list_model.h"
#include "tenderloom/shell/utils.h"

namespace tl {

using namespace frm_child_detail;

namespace {
// Strips leading and trailing spaces and tabs only; an empty or all-blank string gives "", e.g. "
// \tUnitOther_Jgcl " becomes "UnitOther_Jgcl".
std::string Trim(std::string s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}
}  // namespace

void TFrmChildDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                     const QModelIndex& index) const {
  auto* m = qobject_cast<TTreeListModel*>(model);
  auto* edit = qobject_cast<QLineEdit*>(editor);
  TreeListNode* node = m ? m->NodeOf(index) : nullptr;
  // Anything this delegate cannot resolve gets the base behaviour unchanged: another model or
  // editor type, no node, a read-only editor, or a column outside the grid.
  if (!m || !edit || !node || edit->isReadOnly() || index.column() < 0 ||
      size_t(index.column()) >= m->Grid().ColumnCount()) {
    TTreeListDelegate::setModelData(editor, model, index);
    return;
  }
  TreeList& grid = m->Grid();
  const std::string& column = grid.Column(size_t(index.column())).name;
  // TreeList_Unit_OtherColumn8Validate: the material row of the other items takes its remark
  // when what was typed is not a number.
  if (SameText(grid.name, "TreeList_Unit_Other") &&
      SameText(column, "TreeList_Unit_OtherColumn8")) {
    // Columns are found by caption; if either is missing (-1) the rule is skipped and the typed
    // text is stored normally.
    const int var = ColumnOf(grid, "变量"), remark = ColumnOf(grid, "备注");
    double v;
    if (var >= 0 && remark >= 0 && Trim(node->Text(size_t(var))) == "UnitOther_Jgcl" &&
        !TryStrToFloat(edit->text().toStdString(), v)) {
      // The remark replaces the typed text and the base store is skipped, so the section-modified
      // check below is not reached for this edit.
      model->setData(index, QString::fromStdString(node->Text(size_t(remark))), Qt::EditRole);
      return;
    }
  }
  // The old text is copied before the base store so the comparison below sees the change; a store
  // that leaves the text equal does not mark the section.
  const std::string before = node->Text(size_t(index.column()));
  TTreeListDelegate::setModelData(editor, model, index);
  // TreeList_SectionColumn31ToggleClick: the provisional mark of a bill row changes the bill.
  if (SameText(grid.name, "TreeList_Section") && SameText(column, "TreeList_SectionColumn31") &&
      node->Text(size_t(index.column())) != before)
    session_.SectionModified = true;
}

}  // namespace tl
