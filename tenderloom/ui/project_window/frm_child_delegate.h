#pragma once
// The project window's grid delegate: the window's own cell rules on top of the grid binder's.
//
// When an edit ends, the window's validate handler of the edited column runs first (it may put
// the stored value back into the editor), then the binder's check stores the editor's text, then
// the grid's edited handler runs (change markers, totals, the project name). The project
// information and fee-rate grids are coloured by the window's own row rule.
#include <QStyledItemDelegate>
#include <functional>

#include "tenderloom/project/project_session.h"
#include "tenderloom/ui/widgets/tree_list_delegate.h"

class QLineEdit;

namespace tl {

// A delegate whose editor opens only while `editing` allows it (the project tree's names, the
// detail grids).
class TEditGateDelegate : public QStyledItemDelegate {
 public:
  TEditGateDelegate(std::function<bool()> editing, QObject* parent)
      : QStyledItemDelegate(parent), editing_(std::move(editing)) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    if (editing_ && !editing_()) return nullptr;
    return QStyledItemDelegate::createEditor(parent, option, index);
  }

 private:
  std::function<bool()> editing_;
};

class TTreeListModel;

class TFrmChildDelegate : public TTreeListDelegate {
 public:
  TFrmChildDelegate(TProjectSession& session, QObject* parent)
      : TTreeListDelegate(*session.GridBinder, parent), session_(session) {}

  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

 protected:
  // Through the session's user channel, as every other message of the window.
  void ShowRefusal(const std::string& text) override;

 private:
  // The column's validate handler. False when the edit was reverted: the editor then shows the
  // stored value and nothing is stored.
  bool ValidateColumn(TTreeListModel& model, TreeListNode* node, int column, QLineEdit& edit) const;
  // The grid's edited handler, after the value was stored over `before`.
  void GridEdited(TTreeListModel& model, TreeListNode* node, int column,
                  const std::string& before) const;

  TProjectSession& session_;
  // A message shown while an edit is committed takes the focus from the editor, which would
  // commit the same edit again.
  mutable bool committing_ = false;
  // Set while a summary edit is committed: SummaryTotalIsTheSum before the cell took the text.
  mutable bool totalWasSum_ = false;
};

}  // namespace tl
