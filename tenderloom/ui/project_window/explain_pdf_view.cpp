/*
 * Renders PDFs with Poppler. TPdfView draws each page to an image and stacks the images as framed
 * labels in a vertical box inside its scroll area. TPDFContainers keeps one view per document name
 * and puts it in a child panel of its window, found by objectName. Reopening a name closes the
 * older view first. The views are held through QPointer, so a view already destroyed along with
 * its panel reads as null and is not deleted again.
 */
#include "tenderloom/ui/project_window/explain_pdf_view.h"

#include <poppler-qt6.h>

#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QVBoxLayout>

namespace tl {

TPdfView::TPdfView(QWidget* parent) : QScrollArea(parent) {
  setObjectName("PdfView");
  setWidgetResizable(true);
  setAlignment(Qt::AlignHCenter);
}

TPdfView::~TPdfView() = default;

bool TPdfView::Load(const QString& file, double dpi) {
  std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(file);
  // The call returns here before any widget is built, so on a failed load the view keeps whatever
  // it showed before.
  if (!doc || doc->isLocked()) return false;
  doc->setRenderHint(Poppler::Document::Antialiasing);
  doc->setRenderHint(Poppler::Document::TextAntialiasing);
  auto* pagesBox = new QWidget;
  auto* layout = new QVBoxLayout(pagesBox);
  layout->setAlignment(Qt::AlignHCenter);
  int shown = 0;
  for (int i = 0; i < doc->numPages(); ++i) {
    std::unique_ptr<Poppler::Page> page = doc->page(i);
    // A page Poppler cannot give is skipped. pages_ then counts only drawn pages, while labels
    // keep their page number, so PdfPage1 may be followed by PdfPage3.
    if (!page) continue;
    const QImage image = page->renderToImage(dpi, dpi);
    auto* label = new QLabel;
    label->setObjectName(QString("PdfPage%1").arg(i + 1));
    label->setPixmap(QPixmap::fromImage(image));
    label->setFrameShape(QFrame::Box);
    layout->addWidget(label);
    ++shown;
  }
  // QScrollArea deletes the widget it held before, so a second Load replaces the earlier pages
  // rather than adding to them.
  setWidget(pagesBox);
  file_ = file;
  pages_ = shown;
  return true;
}

bool TPdfView::CanLoad(const std::string& bytes) {
  std::unique_ptr<Poppler::Document> doc =
      Poppler::Document::loadFromData(QByteArray(bytes.data(), qsizetype(bytes.size())));
  // Unlike Load, which accepts a document with no pages, this rejects a page count below one.
  if (!doc || doc->isLocked() || doc->numPages() < 1) return false;
  return doc->page(0) != nullptr;
}

TPDFContainers::~TPDFContainers() {
  for (auto& [name, view] : views_)
    if (view) delete view.data();
}

bool TPDFContainers::OpenViewer(const std::string& name, const std::string& file,
                                const std::string& panel) {
  if (!window_) return false;
  auto* host = window_->findChild<QWidget*>(QString::fromStdString(panel));
  if (!host) return false;
  // The same name opened again replaces its old view instead of leaving both in the panel.
  CloseViewer(name);
  auto* view = new TPdfView;
  if (!view->Load(QString::fromStdString(file))) {
    delete view;
    return false;
  }
  view->setObjectName(QString::fromStdString("PdfView_" + name));
  // A panel without a layout gets a vertical one, so the view fills it.
  if (!host->layout()) new QVBoxLayout(host);
  host->layout()->addWidget(view);
  views_[name] = view;
  return true;
}

void TPDFContainers::CloseViewer(const std::string& name) {
  auto it = views_.find(name);
  if (it == views_.end()) return;
  // The pointer is null when the panel or window already destroyed the view.
  if (it->second) delete it->second.data();
  views_.erase(it);
}

bool TPDFContainers::CanOpen(const std::string& bytes) const {
  return TPdfView::CanLoad(bytes);
}

TPdfView* TPDFContainers::Viewer(const std::string& name) const {
  auto it = views_.find(name);
  return it == views_.end() ? nullptr : it->second.data();
}

}  // namespace tl
