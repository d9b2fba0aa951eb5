#pragma once
// The reader's viewer widget: one PDF drawn by Poppler, with page navigation, zoom, rotation,
// page layouts, text search, a text selection, the outline panel and a history of views.
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QScrollArea;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace Poppler {
class Document;
}

namespace tl {

class TPdfReaderView : public QWidget {
  Q_OBJECT
 public:
  // Zoom levels below kMinZoomPercent name whole-page modes; others are percentages.
  static constexpr int kZoomActualSize = 0;
  static constexpr int kZoomFitPage = 1;
  static constexpr int kZoomFitWidth = 2;
  static constexpr int kMinZoomPercent = 10;
  static constexpr int kMaxZoomPercent = 6400;

  enum class OpenResult { Opened, Missing, Damaged, Locked };

  explicit TPdfReaderView(QWidget* parent = nullptr);
  ~TPdfReaderView() override;

  // Asked for the password of a locked document; false when the user gives up. Called again
  // after a password that does not unlock the document.
  std::function<bool(std::string& password, bool retry)> PasswordRequest;

  OpenResult OpenFile(const QString& file, const QString& password = QString());
  void CloseDocument();
  bool HasDocument() const;
  // The open document (null when none), for printing.
  Poppler::Document* Document() const { return doc_.get(); }
  const QString& FileName() const { return file_; }

  int CurPage() const { return cur_; }  // from 0
  int PageCount() const;
  void GoToPage(int page);

  int ZoomLevel() const { return zoom_; }
  void SetZoomLevel(int zoom);
  // The scale a page is drawn at, in percent of its actual size.
  double EffectiveZoomPercent() const;

  int Rotate() const { return rotate_; }  // quarter turns clockwise, 0..3
  void SetRotate(int quarterTurns);

  QString CurrentTool() const { return tool_; }
  void SetCurrentTool(const QString& tool) { tool_ = tool; }

  // Continuous: every page in one scroll; facing: two pages side by side.
  void SetLayout(bool continuous, int pagesAcross);
  bool Continuous() const { return continuous_; }
  int PagesAcross() const { return across_; }

  // The first match from the current page on; then the next one downward or upward, wrapping.
  bool FindFirst(const QString& text, bool matchCase, bool wholeWord);
  bool FindNext(bool downward);
  QString SelectedText() const { return selected_; }

  bool ShowNavigationPanel(bool shown);
  bool NavigationPanelShown() const;
  QTreeWidget* OutlineTree() const { return outline_; }

  bool HasNextView() const { return viewPos_ + 1 < static_cast<int>(views_.size()); }
  bool HasPreviousView() const { return viewPos_ > 0; }
  void GoToNextView();
  void GoToPreviousView();

  // Title, author, producer and page count, one per line.
  QString DocumentInfo() const;

 signals:
  void PageChanged(int page);
  void ContextCopyRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Relayout();
  void ShowPage(int page, bool remember);
  void FillOutline();
  double DpiFor(int page, int pagesShown) const;
  QLabel* PageLabel(int page) const;
  int PageAt(QObject* label) const;
  void SelectRect(int page, const QRect& rectOnLabel, bool snapshot);

  std::unique_ptr<Poppler::Document> doc_;
  QString file_;
  int cur_ = 0;
  int zoom_ = 100;
  int rotate_ = 0;
  QString tool_ = "Hand Tool";
  bool continuous_ = true;
  int across_ = 1;
  QSplitter* splitter_ = nullptr;
  QTreeWidget* outline_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  std::vector<QLabel*> labels_;
  // Search state: every match of the current search, the one selected.
  struct Match {
    int page;
    QRectF rect;  // in points of the unrotated page
  };
  std::vector<Match> matches_;
  int matchPos_ = -1;
  QString selected_;
  int highlightPage_ = -1;
  QRectF highlight_;
  std::vector<int> views_;
  int viewPos_ = -1;
  QPoint pressPos_;
  QPoint pressScroll_;
  int pressPage_ = -1;
};

}  // namespace tl
