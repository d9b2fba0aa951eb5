// The project window's edit boxes of the unit and specialty pages and its detail grids: what
// happens when the user leaves a box, clicks a price-mode button or edits a detail row.
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>

#include "tenderloom/project/cell_validation.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/project_window/frm_child_delegate.h"
#include "tenderloom/ui/widgets/mem_table_model.h"

namespace tl {

namespace {

// Calls its handler when the watched box loses the focus for good: a message box or another
// window that takes the focus for a moment is no exit (the box gets it back afterwards).
class TExitFilter : public QObject {
 public:
  TExitFilter(QObject* parent, std::function<void()> handler)
      : QObject(parent), handler_(std::move(handler)) {}

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::FocusOut && !running_) {
      const Qt::FocusReason why = static_cast<QFocusEvent*>(event)->reason();
      if (why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason) {
        running_ = true;
        handler_();
        running_ = false;
      }
    }
    return QObject::eventFilter(object, event);
  }

 private:
  std::function<void()> handler_;
  bool running_ = false;
};

}  // namespace

void TFrmChild::OnExit(QLineEdit* box, std::function<void()> handler) {
  box->installEventFilter(new TExitFilter(box, std::move(handler)));
}

void TFrmChild::edtWorkPrjNameExit(QLineEdit* box) {
  if (refreshing_ || closed_ || !box) return;
  if (box != edtWorkPrjName_ && box != EdtMName_ && box != edtUnitName_) return;
  if (!::tl::RenameFocusedNode(*session_, box->text().toStdString(), box == edtUnitName_)) {
    // The focus goes back once the control that took it has it.
    QPointer<QLineEdit> back(box);
    QTimer::singleShot(0, this, [back] {
      if (back) back->setFocus(Qt::OtherFocusReason);
    });
    return;
  }
  RefreshViews();  // the tree shows the new caption, the unit's two name boxes the new name
}

void TFrmChild::edtWorkPrjSumExit() {
  if (refreshing_ || closed_) return;
  ::tl::StoreUnitQuote(*session_, edtWorkPrjSum_->text().toStdString());
  ShowNodeEdits();  // the unit's figure as the roll-up kept it
}

void TFrmChild::rbUnitPriceClick() {
  if (refreshing_ || closed_) return;
  ::tl::SetPriceMode(*session_, rbUnitPrice_->isChecked());
}

void TFrmChild::ConnectDetailGrids() {
  if (detailModel_) {
    detailModel_->onCellEdited_ = [this](size_t row) { TidyEditedDetailRow(*session_, row); };
    // Said once the edit has ended: a box raised while the editor is stored would take its focus.
    detailModel_->onRefused_ = [this](const std::string& text) {
      QTimer::singleShot(0, this, [this, text] { io_.Inform(text, "提示", MsgKind::Warning); });
    };
  }
  for (QTableView* view : detailViews_) {
    const QString name = view->objectName();
    std::function<bool()> editing;
    if (name == "dxDBGridSectionRCJ")
      editing = [this] { return BillDetailsEditable(*session_); };
    else if (name == "Grid_Measure_RCJ")
      editing = [this] { return MeasureDetailsEditable(*session_); };
    view->setItemDelegate(new TEditGateDelegate(std::move(editing), view));
  }
}

}  // namespace tl
