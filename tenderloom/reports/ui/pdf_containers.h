#pragma once
// TPDFContainers: a pool of PDF viewers kept under text keys (compared ignoring case), each
// shown inside a panel the caller gives, filling it, with the viewer's outline panel off. The
// pool owns its viewers: it frees them when it is destroyed, or lets go of one whose panel was
// destroyed first. TShowPDF ("浏览PDF") shows one PDF in such a viewer, modally.
//
// (The project window's explanation-PDF panels keep their own small pool, tl::TPDFContainers
// in tenderloom/shell/ui/explain_pdf_view.h; this one serves the report windows.)
#include <QDialog>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

class QFrame;

namespace tl {
class TPdfReaderView;
}

namespace tl::reports {

class TPDFContainers {
 public:
  TPDFContainers() = default;
  // CloseAll, then the viewers are freed.
  ~TPDFContainers();
  TPDFContainers(const TPDFContainers&) = delete;
  TPDFContainers& operator=(const TPDFContainers&) = delete;

  // The first viewer kept under `key`, or null.
  TPdfReaderView* Find(const QString& key) const;
  // A new viewer kept under `key` (a second one under the same key is not prevented; Find
  // returns the first).
  TPdfReaderView* NewViewer(const QString& key);
  TPdfReaderView* GetViewer(const QString& key);
  // Closes the document of the viewer under `key`, if there is one.
  void CloseFile(const QString& key);
  // Closes every viewer's document, in list order; the entries stay (the pool is ending).
  void CloseAll();
  // When the file exists: the key's viewer moves into `parent`, filling it, and opens the file
  // (no password). Otherwise nothing happens.
  void OpenFile(const QString& key, const QString& fileName, QWidget* parent);
  // GetViewer, CloseFile, OpenFile, repaint `parent`; true when a viewer was had.
  bool ShowFile(const QString& key, const QString& fileName, QWidget* parent);
  size_t Count() const { return entries_.size(); }

 private:
  struct Entry {
    QString key;
    QPointer<TPdfReaderView> viewer;
  };
  std::vector<Entry> entries_;
};

// The modal window "浏览PDF" showing one file in its panel `Panel1` through a pool of its own
// (key "ReportShowPDF"), created when shown and freed when closed.
class TShowPDF : public QDialog {
  Q_OBJECT
 public:
  explicit TShowPDF(QWidget* parent = nullptr);
  ~TShowPDF() override;
  void SetFile(const QString& file, int flag) {
    file_ = file;
    flag_ = flag;
  }
  QFrame* Panel() const { return Panel1_; }
  TPDFContainers* Containers() const { return containers_.get(); }
  TPdfReaderView* Viewer() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  QFrame* Panel1_ = nullptr;
  std::unique_ptr<TPDFContainers> containers_;
  QString file_;
  int flag_ = 1;  // kept with the window; changes nothing
};

// Shows `fileName` in a modal TShowPDF and returns when the user closes it.
int ShowPDF(const QString& fileName, int flag, QWidget* parent = nullptr);

}  // namespace tl::reports
