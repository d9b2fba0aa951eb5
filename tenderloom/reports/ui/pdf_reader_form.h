#pragma once
// The modal PDF reader ("PDF 阅读器"): a toolbar, menus and actions over one viewer widget.
#include <QDialog>
#include <QString>
#include <functional>
#include <string>

#include "tenderloom/base/user_io.h"
#include "tenderloom/reports/pdf_viewer_state.h"

class QAction;
class QPrinter;
class QLabel;
class QLineEdit;
class QMenuBar;
class QToolBar;
class QToolButton;

namespace tl {

class IUserIO;
class TPdfReaderView;

class TPDFReaderForm : public QDialog {
  Q_OBJECT
 public:
  // `userIO` shows messages and the file choices; without one, Qt's own dialogs are used.
  explicit TPDFReaderForm(IUserIO* userIO = nullptr, QWidget* parent = nullptr);
  ~TPDFReaderForm() override;

  void SetFile(const QString& file) { file_ = file; }
  const QString& File() const { return file_; }
  void SetMode(int mode) { mode_ = mode; }
  int Mode() const { return mode_; }
  TPdfReaderView* Reader() const { return PDFReader_; }
  bool NewSearch() const { return search_.NewSearch(); }
  // 打印 asks this for the printer (a print dialog when empty); false cancels the print.
  std::function<bool(QPrinter&)> ChoosePrinter;
  // Where 打印到文件 finds Pdfkiln for a page range (empty: the binary folder's "Pdfkiln.dll").
  std::string PdfkilnPath;

  // The password dialog built for a locked document; false when cancelled.
  static bool AskPassword(QWidget* parent, std::string& password);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAction* MakeAction(const char* name, const QString& caption);
  void BuildActions();
  void BuildMenus();
  void BuildToolbar();
  void OpenStoredFile();
  void OpenInReader(const QString& file);
  void UpdatePageStatus();
  void ShowHint();
  void FindText(bool downward);
  void CopySelectedText();
  void PrintDocument();
  void Inform(const QString& text, MsgKind kind = MsgKind::Info);

  IUserIO* userIO_ = nullptr;
  QString file_;
  int mode_ = 0;
  reports::SearchState search_;
  bool navigationPanel_ = true;
  bool hintShown_ = false;

  TPdfReaderView* PDFReader_ = nullptr;
  QMenuBar* MainMenu_ = nullptr;
  QToolBar* tlbTools_ = nullptr;
  QLineEdit* editFindwhat_ = nullptr;
  QToolButton* tbFindOptions_ = nullptr;
  QAction* mniMatchWord_ = nullptr;
  QAction* mniMatchCase_ = nullptr;
  QAction* tbOpen_ = nullptr;   // the toolbar's 打开
  QAction* mniOpen_ = nullptr;  // the menu's 打开
  QLabel* pageStatus_ = nullptr;
};

// Shows `fileName` in a modal reader window and returns its result; mode 1 hides 打开.
int ShowPDFReader(const QString& fileName, int mode, IUserIO* userIO = nullptr,
                  QWidget* parent = nullptr);

}  // namespace tl
