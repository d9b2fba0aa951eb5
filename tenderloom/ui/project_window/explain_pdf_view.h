#pragma once
// A small PDF viewer: the pages of a document drawn by Poppler into images stacked in a scroll
// area. TPDFContainers opens such viewers inside named panels of a window for the explanation
// PDFs of the project window.
#include <QPointer>
#include <QScrollArea>
#include <map>
#include <memory>
#include <string>

#include "tenderloom/project/explain_pdf.h"

namespace tl {

class TPdfView : public QScrollArea {
  Q_OBJECT
 public:
  explicit TPdfView(QWidget* parent = nullptr);
  ~TPdfView() override;
  // Loads and draws every page of `file` at `dpi`. False (nothing shown) for a file Poppler
  // cannot read or a locked document.
  bool Load(const QString& file, double dpi = 96.0);
  // True when Poppler reads `bytes` as an unlocked document with at least one page.
  static bool CanLoad(const std::string& bytes);
  int PageCount() const { return pages_; }
  const QString& FileName() const { return file_; }

 private:
  QString file_;
  int pages_ = 0;
};

// The viewers of one window, by document name, each inside the panel (objectName) it was
// opened in.
class TPDFContainers : public IPdfViewerHost {
 public:
  explicit TPDFContainers(QWidget* window) : window_(window) {}
  ~TPDFContainers() override;
  bool OpenViewer(const std::string& name, const std::string& file,
                  const std::string& panel) override;
  void CloseViewer(const std::string& name) override;
  bool CanOpen(const std::string& bytes) const override;
  TPdfView* Viewer(const std::string& name) const;

 private:
  QPointer<QWidget> window_;
  std::map<std::string, QPointer<TPdfView>> views_;
};

}  // namespace tl
