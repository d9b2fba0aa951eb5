/*
 * Keeps PDF viewers in a list of key and viewer pairs. Find, GetViewer and NewViewer look up a
 * viewer or add one, and OpenFile and ShowFile move it into a caller's panel and load a file. The
 * pool owns the viewers it creates, but each viewer is held through a QPointer, so a viewer
 * destroyed with its panel reads as null and is skipped everywhere. TShowPDF builds a new pool
 * each time it is shown and throws it away in done, so every showing starts from a fresh viewer
 * under the key "ReportShowPDF".
 */
#include "tenderloom/reports/ui/pdf_containers.h"

#include <QFileInfo>
#include <QFrame>
#include <QLayout>
#include <QVBoxLayout>

#include "tenderloom/reports/ui/pdf_reader_view.h"

namespace tl::reports {

// CloseAll runs first, so every document is closed before any viewer is deleted.
TPDFContainers::~TPDFContainers() {
  CloseAll();
  for (Entry& e : entries_) delete e.viewer.data();  // null when its panel already took it
}

// Matches the key ignoring case. Entries whose viewer has been destroyed are skipped, so GetViewer
// then adds a new entry under the same key and the dead entry stays in the list.
TPdfReaderView* TPDFContainers::Find(const QString& key) const {
  for (const Entry& e : entries_)
    if (e.key.compare(key, Qt::CaseInsensitive) == 0 && e.viewer) return e.viewer.data();
  return nullptr;
}

TPdfReaderView* TPDFContainers::NewViewer(const QString& key) {
  // The viewer is named after its key, so "Report" gives "PDFViewer_Report".
  auto* viewer = new TPdfReaderView;  // no owner: the pool frees it
  viewer->setObjectName("PDFViewer_" + key);
  viewer->ShowNavigationPanel(false);
  entries_.push_back({key, viewer});
  return viewer;
}

TPdfReaderView* TPDFContainers::GetViewer(const QString& key) {
  if (TPdfReaderView* v = Find(key)) return v;
  return NewViewer(key);
}

void TPDFContainers::CloseFile(const QString& key) {
  if (TPdfReaderView* v = Find(key)) v->CloseDocument();
}

void TPDFContainers::CloseAll() {
  for (Entry& e : entries_)
    if (e.viewer) e.viewer->CloseDocument();
}

void TPDFContainers::OpenFile(const QString& key, const QString& fileName, QWidget* parent) {
  if (!QFileInfo(fileName).isFile()) return;
  TPdfReaderView* v = GetViewer(key);
  // The viewer is moved only when it is not already in `parent`, so a repeated open does not add
  // it to the layout twice.
  if (parent && v->parentWidget() != parent) {
    QLayout* layout = parent->layout();
    // A panel without a layout gets a margin-free vertical one, so the viewer fills the panel.
    if (!layout) {
      layout = new QVBoxLayout(parent);
      layout->setContentsMargins(0, 0, 0, 0);
    }
    v->setParent(parent);
    layout->addWidget(v);
  }
  v->show();
  v->OpenFile(fileName);
}

bool TPDFContainers::ShowFile(const QString& key, const QString& fileName, QWidget* parent) {
  TPdfReaderView* v = GetViewer(key);
  if (!v) return false;
  // Closes whatever the viewer showed before, so a missing `fileName` leaves it empty instead of
  // showing the old file.
  CloseFile(key);
  OpenFile(key, fileName, parent);
  if (parent) parent->update();
  return true;
}

// ---- TShowPDF ----

namespace {
const char kShowKey[] = "ReportShowPDF";
}

TShowPDF::TShowPDF(QWidget* parent) : QDialog(parent) {
  setObjectName("ShowPDF");
  setWindowTitle("浏览PDF");
  resize(800, 600);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Panel1_ = new QFrame(this);
  Panel1_->setObjectName("Panel1");
  layout->addWidget(Panel1_);
}

TShowPDF::~TShowPDF() = default;

TPdfReaderView* TShowPDF::Viewer() const {
  return containers_ ? containers_->Find(kShowKey) : nullptr;
}

// The pool is made lazily and the file is shown on every show, so SetFile must be called before
// exec.
void TShowPDF::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!containers_) containers_ = std::make_unique<TPDFContainers>();
  containers_->ShowFile(kShowKey, file_, Panel1_);
}

// Resetting the pool deletes the viewer, which also removes it from Panel1_, so a later show
// builds a new one.
void TShowPDF::done(int result) {
  if (containers_) {
    containers_->CloseFile(kShowKey);
    containers_.reset();
  }
  QDialog::done(result);
}

// Returns the dialog's exec result code.
int ShowPDF(const QString& fileName, int flag, QWidget* parent) {
  TShowPDF form(parent);
  form.SetFile(fileName, flag);
  return form.exec();
}

}  // namespace tl::reports
