#pragma once
// The project window's grid delegate: the window's own cell rules on top of the grid binder's.
#include "tenderloom/shell/project_session.h"
#include "tenderloom/shell/ui/tree_list_delegate.h"

namespace tl {

class TFrmChildDelegate : public TTreeListDelegate {
 public:
  TFrmChildDelegate(TProjectSession& session, QObject* parent)
      : TTreeListDelegate(*session.GridBinder, parent), session_(session) {}

  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;

 private:
  TProjectSession& session_;
};

}  // namespace tl
