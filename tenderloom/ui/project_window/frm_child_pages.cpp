/*
 * Handles the project window's page switching, the explanation PDFs on the two base-info sheets,
 * and closing the window. A page change writes each page control's shown sheet into the session
 * and lets the page-change rules pick the binder's current grid. It then refreshes the tabs, the
 * PDFs, the PDF button states and the focused row's detail grid. Grid focus moves keep the
 * TreeList's focused node and column in step with the view. Closing ends editing, asks the
 * session, then releases the PDFs and clears the working files before OnClosed runs.
 */
#include "tenderloom/ui/project_window/frm_child.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/project/explain_pdf.h"
#include "tenderloom/project/fee_cache.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/project/page_changes.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/shell/utils.h"
#include "tenderloom/ui/project_window/explain_pdf_view.h"
#include "tenderloom/ui/dialogs/frm_new_prj.h"
#include "tenderloom/ui/dialogs/input_name_dialog.h"
#include "tenderloom/ui/project_window/resume_pages.h"
#include "tenderloom/ui/widgets/tree_list_delegate.h"
#include "tenderloom/ui/widgets/tree_list_model.h"
#include "tenderloom/ui/project_window/frm_child_delegate.h"
#include "tenderloom/ui/project_window/frm_child_util.h"
#include "tenderloom/ui/widgets/mem_table_model.h"
namespace tl {

using namespace frm_child_detail;

// ---------------------------------------------------------------------------------------------
// Pages
// ---------------------------------------------------------------------------------------------

void TFrmChild::pgc_MainChange() {
  // Once closeEvent has set closed_, tab changes are ignored.
  if (closed_ || !pgcMain_->currentWidget()) return;
  // The session learns the shown sheet of every page control, then the page-change rules set the
  // binder's current grid, folders and columns (an inner control may move to its first visible
  // sheet, which the tabs then follow).
  for (auto& [name, control] : pageControls_)
    if (control->currentWidget() && FindPageBySheet(control->currentWidget()->objectName().toStdString()))
      session_->ActivePages[name.toStdString()] = control->currentWidget()->objectName().toStdString();
  const std::string sheet = pgcMain_->currentWidget()->objectName().toStdString();
  // The rules run only after ActivePages was rewritten above, so they read the sheets now shown.
  const TPageChange change = ::tl::MainPageChanged(*session_);
  // Only the ts_ztcsxm sheet applies the organisation panel from the change.
  if (sheet == "ts_ztcsxm") ApplyOrgPanel(change);
  ApplyTabs();
  // The PDFs are shown only when their own sheet comes up.
  if (sheet == "ts_baseinfo") ShowTenderPdf();
  if (sheet == "ts_baseinfo2") ShowBidPdf();
  ApplyPdfButtonState();
  ShowFocusedRowDetails();
}

void TFrmChild::GridFocusMoved(TTreeListModel* model, const QModelIndex& index) {
  // While refreshing_ is set, focus signals from models being rebuilt leave the grid's focus
  // alone.
  if (refreshing_ || closed_) return;
  TreeList& grid = model->Grid();
  TreeListNode* node = model->NodeOf(index);
  if (node && grid.Focused() != node) grid.SetFocused(node);
  if (index.isValid()) grid.SetFocusedColumn(index.column());
  // A grid that is not the binder's current one keeps its focus but does not drive the detail
  // grid.
  if (session_->GridBinder->GetTreeList() == &grid) ShowFocusedRowDetails();
}

void TFrmChild::ShowFocusedRowDetails() {
  if (!detailModel_) return;
  TreeList* grid = session_->GridBinder->GetTreeList();
  const TPageInfo* page = grid ? FindPageByGrid(grid->name) : nullptr;
  // Rows are loaded only when the page has a detail grid. The model reloads in every case.
  if (page && page->detailGrid && *page->detailGrid) session_->LoadFocusedRowDetails(*grid);
  detailModel_->Reload();
}

// ---------------------------------------------------------------------------------------------
// Explanation PDFs
// ---------------------------------------------------------------------------------------------

void TFrmChild::ShowTenderPdf() {
  // Returns early when the PDF is already shown, so coming back to the sheet does not show it
  // again.
  if (!pdfDescriptions_ || pdfDescriptions_->IsShown(kTenderPdfName)) return;
  pdfDescriptions_->Show(kTenderPdfName, "pnlZBSMMain");
  // Warns only when the file exists yet could not be shown. A missing file stays silent.
  if (!pdfDescriptions_->IsShown(kTenderPdfName) && pdfDescriptions_->Exists(kTenderPdfName))
    io_.Inform("文件【" + pdfDescriptions_->GetFileName(kTenderPdfName) + "】无法显示", "提示",
               MsgKind::Warning);
}

void TFrmChild::ShowBidPdf() {
  if (!pdfDescriptions_ || pdfDescriptions_->IsShown(kBidPdfName)) return;
  pdfDescriptions_->Show(kBidPdfName, "Panel_TBSMMain");
  if (!pdfDescriptions_->IsShown(kBidPdfName) && pdfDescriptions_->Exists(kBidPdfName))
    io_.Inform("文件【" + pdfDescriptions_->GetFileName(kBidPdfName) + "】无法显示", "提示",
               MsgKind::Warning);
}

void TFrmChild::ApplyPdfButtonState() {
  if (!pgcMain_->currentWidget()) return;
  const std::optional<TPdfButtonState> s = PdfButtonStateFor(
      session_->AppPath(), pgcMain_->currentWidget()->objectName().toStdString(),
      ctx_.IsFinalState());
  // Without a state for this sheet, the buttons keep whatever they had.
  if (!s) return;
  const std::pair<const char*, bool> buttons[] = {{"Btn_ImportZBSMPDF", s->importTender},
                                                  {"Btn_ZBSMClear", s->clearTender},
                                                  {"Btn_ImportTBSM", s->importBid},
                                                  {"Btn_ClearTBSM", s->clearBid}};
  // Buttons this window does not contain are skipped.
  for (const auto& [name, on] : buttons)
    if (auto* b = findChild<QPushButton*>(name)) b->setEnabled(on);
}

void TFrmChild::ReleasePdfDescriptions() {
  // The viewer is dropped before the description files in the work folder are deleted.
  pdfDescriptions_.reset();
  DeletePdfDescriptions(session_->WorkDir());
}

void TFrmChild::ImportPdf(bool tender) {
  if (!pdfDescriptions_) return;
  auto* import = findChild<QPushButton*>(tender ? "Btn_ImportZBSMPDF" : "Btn_ImportTBSM");
  auto* clear = findChild<QPushButton*>(tender ? "Btn_ZBSMClear" : "Btn_ClearTBSM");
  import->setEnabled(false);
  clear->setEnabled(false);
  std::string path;
  if (io_.ChooseOpenFile(kPdfImportCaption, kPdfImportFilter, path)) {
    pdfDescriptions_->Import(tender ? kTenderPdfName : kBidPdfName, path, io_);
    if (tender)
      ShowTenderPdf();
    else
      ShowBidPdf();
  }
  import->setEnabled(true);
  clear->setEnabled(true);
}

void TFrmChild::Btn_ImportZBSMPDFClick() { ImportPdf(true); }
void TFrmChild::Btn_ImportTBSMClick() { ImportPdf(false); }
void TFrmChild::Btn_ZBSMClearClick() {
  if (pdfDescriptions_) pdfDescriptions_->Close(kTenderPdfName);
}
void TFrmChild::Btn_ClearTBSMClick() {
  if (pdfDescriptions_) pdfDescriptions_->Close(kBidPdfName);
}

// ---------------------------------------------------------------------------------------------
// Closing
// ---------------------------------------------------------------------------------------------

void TFrmChild::closeEvent(QCloseEvent* event) {
  // A window already closed is let go without asking again.
  if (closed_) {
    event->accept();
    return;
  }
  // What is being typed counts before the question (a project unchanged since its save closes
  // without one): an open cell editor stores its text, a box left for the tree runs its exit.
  EndGridEdit();
  if (QWidget* focus = QApplication::focusWidget();
      focus && isAncestorOf(focus) && qobject_cast<QLineEdit*>(focus))
    tree_->setFocus(Qt::OtherFocusReason);
  // On KeepOpen the window stays, with the ended edits kept.
  if (session_->AskClose() == TCloseAnswer::KeepOpen) {
    event->ignore();
    return;
  }
  // Set before the release and the file clearing, so page changes and focus moves raised from here
  // on do nothing.
  closed_ = true;
  ReleasePdfDescriptions();
  session_->ClearWorkingFiles();
  event->accept();
  // The owner is told only after the event was accepted and the working files were cleared.
  if (OnClosed) OnClosed();
}

}  // namespace tl
