/*
 * A PDF reader dialog: a menu bar, a toolbar holding the search box, a TPdfReaderView and a
 * page-count status line. BuildActions creates every command as a named QAction on the form.
 * BuildMenus and BuildToolbar then look them up by object name, so that order is needed. The file
 * set before exec is opened only after the window is shown, through a queued call. The search
 * object search_ is told about text edits, option changes, hint clearing and newly opened
 * documents. It decides whether the next find starts over or continues. Messages go through the
 * optional IUserIO, or through a plain message box when there is none.
 */
#include "tenderloom/reports/ui/pdf_reader_form.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "tenderloom/base/files.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/reports/ui/pdf_print.h"
#include "tenderloom/reports/ui/pdf_reader_view.h"
#include "tenderloom/shell/utils.h"

namespace tl {

namespace {

// Either case of the extension: files copied from other systems often end in ".PDF".
const char kPdfFilter[] = "PDF文件|*.pdf;*.PDF";
// The same filter in QFileDialog syntax, used when there is no IUserIO.
const char kQtPdfFilter[] = "PDF文件 (*.pdf *.PDF)";
const char kSearchHint[] = "輸入查找內容";

}  // namespace

// Widths are measured in quarters of the average character width: with an 8-pixel average the
// field is 164*8/4 = 328 pixels wide. `password` is written only when 确定 is pressed; cancelling
// returns false and leaves it as it was.
bool TPDFReaderForm::AskPassword(QWidget* parent, std::string& password) {
  QDialog dialog(parent);
  dialog.setObjectName("PasswordDialog");
  dialog.setWindowTitle("输入密码");
  const int avg = dialog.fontMetrics().averageCharWidth();
  auto* layout = new QVBoxLayout(&dialog);
  auto* prompt = new QLabel("密码", &dialog);
  auto* edit = new QLineEdit(&dialog);
  edit->setObjectName("PasswordEdit");
  edit->setEchoMode(QLineEdit::Password);
  edit->setMaxLength(255);
  edit->setFixedWidth(164 * avg / 4);
  auto* buttons = new QDialogButtonBox(&dialog);
  QPushButton* ok = buttons->addButton("确定", QDialogButtonBox::AcceptRole);
  ok->setObjectName("PasswordOk");
  ok->setDefault(true);
  buttons->addButton("取消", QDialogButtonBox::RejectRole)->setObjectName("PasswordCancel");
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(prompt);
  layout->addWidget(edit);
  layout->addWidget(buttons);
  dialog.setMinimumWidth(180 * avg / 4);
  if (dialog.exec() != QDialog::Accepted) return false;
  password = edit->text().toStdString();
  return true;
}

TPDFReaderForm::TPDFReaderForm(IUserIO* userIO, QWidget* parent)
    : QDialog(parent), userIO_(userIO) {
  setObjectName("PDFReaderForm");
  setWindowTitle("PDF 阅读器");
  resize(900, 700);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  MainMenu_ = new QMenuBar(this);
  MainMenu_->setObjectName("MainMenu");
  // Keeps the menu inside the dialog rather than handing it to the platform's global menu bar.
  MainMenu_->setNativeMenuBar(false);
  layout->setMenuBar(MainMenu_);
  tlbTools_ = new QToolBar(this);
  tlbTools_->setObjectName("tlbTools");
  tlbTools_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  layout->addWidget(tlbTools_);
  PDFReader_ = new TPdfReaderView(this);
  // Stretch 1 gives the viewer all the extra height.
  layout->addWidget(PDFReader_, 1);
  auto* status = new QStatusBar(this);
  pageStatus_ = new QLabel(status);
  pageStatus_->setObjectName("PageStatus");
  status->addWidget(pageStatus_);
  layout->addWidget(status);

  // Must run in this order: the menus and the toolbar find their actions by name, and nothing can
  // be found before BuildActions has made them.
  BuildActions();
  BuildMenus();
  BuildToolbar();

  // The viewer calls this with `retry` set after a wrong password, so the warning comes before the
  // question is asked again. The dialog's answer is passed straight back.
  PDFReader_->PasswordRequest = [this](std::string& password, bool retry) {
    if (retry) Inform("密码错误，请重新输入", MsgKind::Warning);
    return AskPassword(this, password);
  };
  connect(PDFReader_, &TPdfReaderView::PageChanged, this, [this] { UpdatePageStatus(); });
  // The right-click menu reuses the ACopyText action, so it shares that action's shortcut and
  // handler.
  connect(PDFReader_, &TPdfReaderView::ContextCopyRequested, this, [this] {
    QMenu menu(this);
    menu.addAction(findChild<QAction*>("ACopyText"));
    menu.exec(QCursor::pos());
  });
  // The navigation panel starts shown.
  PDFReader_->ShowNavigationPanel(navigationPanel_);
  UpdatePageStatus();
}

TPDFReaderForm::~TPDFReaderForm() = default;

// Parenting the action to the form is what lets findChild find it by name later.
QAction* TPDFReaderForm::MakeAction(const char* name, const QString& caption) {
  auto* action = new QAction(caption, this);
  action->setObjectName(name);
  addAction(action);  // shortcuts work while the window is active
  return action;
}

// MsgKind::Info gets the information icon, and every other kind gets the warning icon.
void TPDFReaderForm::Inform(const QString& text, MsgKind kind) {
  if (userIO_) {
    userIO_->Inform(text.toStdString(), "提示", kind);
    return;
  }
  // Plain text: the texts carry the document's own title, author and file name.
  QMessageBox box(kind == MsgKind::Info ? QMessageBox::Information : QMessageBox::Warning, "提示",
                  QString(), QMessageBox::Ok, this);
  box.setTextFormat(Qt::PlainText);
  box.setText(text);
  box.exec();
}

void TPDFReaderForm::BuildActions() {
  auto on = [this](QAction* a, auto fn) { connect(a, &QAction::triggered, this, fn); };
  TPdfReaderView* r = PDFReader_;

  // file_ changes only when a file was actually chosen, so cancelling keeps the current document
  // and its path.
  on(MakeAction("AOpen", "打开"), [this] {
    QString chosen;
    if (userIO_) {
      std::string path;
      if (!userIO_->ChooseOpenFile("打开", kPdfFilter, path)) return;
      chosen = QString::fromStdString(path);
    } else {
      chosen = QFileDialog::getOpenFileName(this, "打开", QString(), kQtPdfFilter);
    }
    if (chosen.isEmpty()) return;
    file_ = chosen;
    OpenInReader(file_);
  });
  on(MakeAction("ASaveAs", "另存为..."), [this] {
    // Does nothing until a file has been opened from disk.
    if (!QFileInfo(file_).isFile()) return;
    QString target;
    if (userIO_) {
      std::string path;
      if (!userIO_->ChooseSaveFile("保存", kPdfFilter, path)) return;
      target = QString::fromStdString(path);
    } else {
      target = QFileDialog::getSaveFileName(this, "保存", QString(), kQtPdfFilter);
    }
    if (target.isEmpty()) return;
    // Saving onto the open file itself is silently skipped. The absolute paths are compared as
    // exact strings.
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(file_).absoluteFilePath()) return;
    // The program's file dialog leaves the question about an existing file to the command.
    if (userIO_ && !ReplaceConfirmed(*userIO_, target.toStdString())) return;
    // Written beside the target and renamed over it once complete: a failed copy leaves the
    // file that was there as it was, and a disk that refused it is said with its reason.
    int notWritten = 0;
    if (!CopyFileAtomic(file_.toStdString(), target.toStdString(), nullptr, &notWritten))
      Inform(notWritten ? QString::fromStdString(
                              FileNotWrittenText(target.toStdString(), notWritten, "保存"))
                        : "文件【" + target + "】无法保存",
             MsgKind::Warning);
  });
  on(MakeAction("APrint", "打印"), [this] { PrintDocument(); });
  on(MakeAction("AExit", "退出"), [this] { close(); });

  // The rules of each command live in pdf_viewer_state.h; the window applies the answer.
  auto go = [r](std::optional<int> page) {
    if (page) r->GoToPage(*page);
  };
  on(MakeAction("AFirstPage", "第一页"), [r, go] { go(reports::FirstPageTarget(r->PageCount())); });
  on(MakeAction("APreviousPage", "上一页"),
     [r, go] { go(reports::PreviousPageTarget(r->CurPage(), r->PageCount())); });
  on(MakeAction("ANextPage", "下一页"),
     [r, go] { go(reports::NextPageTarget(r->CurPage(), r->PageCount())); });
  on(MakeAction("ALastPage", "最后一页"), [r, go] { go(reports::LastPageTarget(r->PageCount())); });

  // Zooming from a whole-page mode starts from the scale that mode shows.
  on(MakeAction("AZoomIn", "放大"), [r] {
    // An empty answer leaves the zoom unchanged.
    if (auto to = reports::ZoomInTarget(r->ZoomLevel(), r->EffectiveZoomPercent()))
      r->SetZoomLevel(*to);
  });
  on(MakeAction("AZoomOut", "缩小"), [r] {
    if (auto to = reports::ZoomOutTarget(r->ZoomLevel(), r->EffectiveZoomPercent()))
      r->SetZoomLevel(*to);
  });
  on(MakeAction("APageActualSize", "实际大小"),
     [r] { r->SetZoomLevel(TPdfReaderView::kZoomActualSize); });
  on(MakeAction("APageFitPage", "适合页面"),
     [r] { r->SetZoomLevel(TPdfReaderView::kZoomFitPage); });
  on(MakeAction("APageFitWidth", "适合宽度"),
     [r] { r->SetZoomLevel(TPdfReaderView::kZoomFitWidth); });
  on(MakeAction("ARotateClockwise", "顺时针旋转"),
     [r] { r->SetRotate(reports::RotateClockwise(r->Rotate())); });
  on(MakeAction("ARotateCouterClockwise", "逆时针旋转"),
     [r] { r->SetRotate(reports::RotateCounterClockwise(r->Rotate())); });
  // The flag lives in the form and is sent to the viewer on each toggle, so both always agree.
  on(MakeAction("AShowNavigationPanel", "导航面板"), [this] {
    navigationPanel_ = !navigationPanel_;
    PDFReader_->ShowNavigationPanel(navigationPanel_);
  });

  // Each pair is an action name and the tool name passed to SetCurrentTool. toolCaptions lists the
  // menu texts in the same order, and the loop's 6 must match both arrays.
  const std::pair<const char*, const char*> tools[] = {
      {"AToolHand", "Hand Tool"},         {"AToolSelectText", "Select Text Tool"},
      {"AToolSnapShot", "Snapshot Tool"}, {"AToolSearchText", "Find Text Tool"},
      {"AToolZoomIn", "ZoomIn Tool"},     {"AToolZoomOut", "ZoomOut Tool"}};
  const char* toolCaptions[] = {"手型工具",     "选择文本工具", "快照工具",
                                "查找文本工具", "放大工具",     "缩小工具"};
  for (int i = 0; i < 6; ++i) {
    const QString tool = tools[i].second;
    on(MakeAction(tools[i].first, toolCaptions[i]), [r, tool] { r->SetCurrentTool(tool); });
  }

  on(MakeAction("AFindTextUp", "向上搜索"), [this] { FindText(false); });
  on(MakeAction("AFindTextDown", "向下搜索"), [this] { FindText(true); });
  on(MakeAction("ACopyText", "复制选择文本"), [this] { CopySelectedText(); });
  // The platform's standard copy key, for example Ctrl+C. It works anywhere in the window because
  // MakeAction added the action to the form.
  findChild<QAction*>("ACopyText")->setShortcut(QKeySequence::Copy);

  // Commands without a button or menu item, reached by their keys.
  QAction* save = MakeAction("ASave", "保存");
  save->setEnabled(false);
  save->setToolTip(kNotAvailableText);
  // Closes the document but keeps the window open. UpdatePageStatus then clears the page text.
  on(MakeAction("AClose", "关闭"), [r, this] {
    r->CloseDocument();
    UpdatePageStatus();
  });
  findChild<QAction*>("AClose")->setShortcut(QKeySequence("Ctrl+W"));
  on(MakeAction("AInfo", "属性"), [r, this] {
    // With no document open, nothing is shown.
    if (r->HasDocument()) Inform(r->DocumentInfo());
  });
  findChild<QAction*>("AInfo")->setShortcut(QKeySequence("Ctrl+D"));
  on(MakeAction("APreviousView", "上一视图"), [r] {
    if (r->HasPreviousView()) r->GoToPreviousView();
  });
  findChild<QAction*>("APreviousView")->setShortcut(QKeySequence("Alt+Left"));
  on(MakeAction("ANextView", "下一视图"), [r] {
    if (r->HasNextView()) r->GoToNextView();
  });
  findChild<QAction*>("ANextView")->setShortcut(QKeySequence("Alt+Right"));
  // Each layout command is turned into its continuous flag and pages-across count once, here, and
  // that pair is captured by its action.
  const struct {
    const char* name;
    const char* caption;
    reports::LayoutCommand command;
    const char* key;
  } layouts[] = {
      {"ALayoutSinglePage", "单页", reports::LayoutCommand::SinglePage, "Ctrl+4"},
      {"ALayoutContinuousPage", "连续", reports::LayoutCommand::ContinuousPage, "Ctrl+5"},
      {"ALayoutFacing", "对开", reports::LayoutCommand::Facing, "Ctrl+6"},
      {"ALayoutContinuousFacing", "连续对开", reports::LayoutCommand::ContinuousFacing, "Ctrl+7"}};
  for (const auto& l : layouts) {
    QAction* a = MakeAction(l.name, l.caption);
    a->setShortcut(QKeySequence(l.key));
    const reports::ViewerLayout layout = reports::LayoutOf(l.command);
    on(a, [r, layout] { r->SetLayout(layout.continuous, layout.pagesAcross); });
  }
  // The caption is chosen by name. Each of these four is created disabled, so its key and name
  // exist without doing anything.
  for (const char* name : {"AFindText", "AFindFileText", "AGoToPage", "AZoomTo"}) {
    const QString caption = QString(name) == "AFindText"       ? "查找文本"
                            : QString(name) == "AFindFileText" ? "高級查找"
                            : QString(name) == "AGoToPage"     ? "跳至指定页面"
                                                               : "缩放至...";
    QAction* a = MakeAction(name, caption);
    a->setEnabled(false);
    a->setToolTip(kNotAvailableText);
  }
}

void TPDFReaderForm::BuildMenus() {
  auto act = [this](const char* name) { return findChild<QAction*>(name); };
  QMenu* file = MainMenu_->addMenu("文件(&F)");
  file->setObjectName("mniFile");
  file->addAction(act("AOpen"));
  // A separate menu item whose text has no "..."; it only triggers ASaveAs, so both run the same
  // save.
  QAction* saveAs = file->addAction("另存为");
  saveAs->setObjectName("mniSaveAs");
  connect(saveAs, &QAction::triggered, act("ASaveAs"), &QAction::trigger);
  file->addAction(act("APrint"));
  file->addAction(act("AExit"));

  QMenu* view = MainMenu_->addMenu("视图(&V)");
  view->setObjectName("mniView");
  QMenu* go = view->addMenu("页面跳转(&G)");
  for (const char* n : {"AFirstPage", "APreviousPage", "ANextPage", "ALastPage"})
    go->addAction(act(n));
  QMenu* zoom = view->addMenu("页面縮放(Z)");
  for (const char* n : {"AZoomIn", "AZoomOut", "APageActualSize", "APageFitPage", "APageFitWidth"})
    zoom->addAction(act(n));
  QMenu* rotate = view->addMenu("旋转视图");
  rotate->addAction(act("ARotateClockwise"));
  rotate->addAction(act("ARotateCouterClockwise"));
  view->addAction(act("AShowNavigationPanel"));

  QMenu* tools = MainMenu_->addMenu("工具(&T)");
  tools->setObjectName("mniTools");
  for (const char* n : {"AToolHand", "AToolSelectText", "AToolSnapShot", "AToolSearchText",
                        "AToolZoomIn", "AToolZoomOut"})
    tools->addAction(act(n));
  // The same QAction as tbOpen_. Hiding either one hides the open command in the menu and the
  // toolbar together.
  mniOpen_ = act("AOpen");
}

void TPDFReaderForm::BuildToolbar() {
  auto act = [this](const char* name) { return findChild<QAction*>(name); };
  for (const char* n : {"AOpen", "ASaveAs", "APrint", "AExit"}) tlbTools_->addAction(act(n));
  tlbTools_->addSeparator();
  for (const char* n : {"AFirstPage", "APreviousPage", "ANextPage", "ALastPage"})
    tlbTools_->addAction(act(n));
  tlbTools_->addSeparator();
  for (const char* n : {"AZoomIn", "AZoomOut", "APageActualSize", "APageFitPage", "APageFitWidth",
                        "ARotateClockwise", "ARotateCouterClockwise", "AShowNavigationPanel"})
    tlbTools_->addAction(act(n));
  tlbTools_->addSeparator();
  for (const char* n : {"AToolHand", "AToolSelectText", "AToolSnapShot"})
    tlbTools_->addAction(act(n));
  tlbTools_->addSeparator();
  editFindwhat_ = new QLineEdit(tlbTools_);
  editFindwhat_->setObjectName("editFindwhat");
  editFindwhat_->setFixedWidth(140);
  editFindwhat_->installEventFilter(this);
  tlbTools_->addWidget(editFindwhat_);
  // Ignored while the hint is showing, because ShowHint's setText also fires this signal and the
  // hint would otherwise become the search text.
  connect(editFindwhat_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (hintShown_) return;
    search_.TextEdited(text.toStdString());
  });
  tbFindOptions_ = new QToolButton(tlbTools_);
  tbFindOptions_->setObjectName("tbFindOptions");
  tbFindOptions_->setToolTip("查找選項");
  tbFindOptions_->setText("▾");
  tbFindOptions_->setPopupMode(QToolButton::InstantPopup);
  auto* options = new QMenu(tbFindOptions_);
  mniMatchWord_ = options->addAction("全字匹配");
  mniMatchWord_->setObjectName("mniMatchWord");
  mniMatchWord_->setCheckable(true);
  mniMatchCase_ = options->addAction("区分大小写");
  mniMatchCase_->setObjectName("mniMatchCase");
  mniMatchCase_->setCheckable(true);
  // A changed option makes the next click start a new search.
  for (QAction* a : {mniMatchWord_, mniMatchCase_})
    connect(a, &QAction::toggled, this, [this] { search_.OptionsChanged(); });
  tbFindOptions_->setMenu(options);
  tlbTools_->addWidget(tbFindOptions_);
  tlbTools_->addAction(act("AFindTextUp"));
  tlbTools_->addAction(act("AFindTextDown"));
  tbOpen_ = act("AOpen");
  // Gives each toolbar button a name made from its action: AOpen's button becomes "tb_AOpen".
  // Separators and the added widgets have unnamed actions and are skipped, so editFindwhat keeps
  // its own name.
  for (QAction* a : tlbTools_->actions())
    if (QWidget* w = tlbTools_->widgetForAction(a); w && !a->objectName().isEmpty())
      w->setObjectName("tb_" + a->objectName());
}

void TPDFReaderForm::ShowHint() {
  // The flag is set before setText so the textChanged handler ignores the hint. The Mid palette
  // colour greys it out.
  hintShown_ = true;
  QPalette palette = editFindwhat_->palette();
  palette.setColor(QPalette::Text, palette.color(QPalette::Mid));
  editFindwhat_->setPalette(palette);
  editFindwhat_->setText(kSearchHint);
}

// A click on the hint clears it and restores the default colours. Leaving the field sends its
// final text to search_. The event is still passed on, so the field behaves normally.
bool TPDFReaderForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editFindwhat_) {
    if (event->type() == QEvent::MouseButtonPress && hintShown_) {
      hintShown_ = false;
      editFindwhat_->setPalette(QPalette());
      editFindwhat_->clear();
      search_.HintCleared();
    } else if (event->type() == QEvent::FocusOut && !hintShown_) {
      search_.TextEdited(editFindwhat_->text().toStdString());
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Runs on every show: the hint comes back, and the stored file is opened again by the queued call.
void TPDFReaderForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  ShowHint();
  // The file opens once the window is on screen, so a password dialog has a parent to sit on.
  QMetaObject::invokeMethod(
      this, [this] { OpenStoredFile(); }, Qt::QueuedConnection);
}

void TPDFReaderForm::closeEvent(QCloseEvent* event) {
  QDialog::closeEvent(event);
}

void TPDFReaderForm::OpenStoredFile() {
  // A file that does not exist leaves the viewer empty, but mode 1 still hides the open command.
  if (QFileInfo(file_).isFile()) OpenInReader(file_);
  if (mode_ == 1) {
    tbOpen_->setVisible(false);
    mniOpen_->setVisible(false);
  }
}

void TPDFReaderForm::OpenInReader(const QString& file) {
  // Results other than Damaged and Opened pass silently. The status line is refreshed in every
  // case.
  switch (PDFReader_->OpenFile(file)) {
    case TPdfReaderView::OpenResult::Damaged:
      Inform("文件【" + QFileInfo(file).fileName() + "】无法打开，文件已损坏或不是PDF文件",
             MsgKind::Warning);
      break;
    case TPdfReaderView::OpenResult::Opened:
      search_.DocumentOpened();
      break;
    default:
      break;
  }
  UpdatePageStatus();
}

void TPDFReaderForm::UpdatePageStatus() {
  if (!PDFReader_->HasDocument()) {
    pageStatus_->clear();
    return;
  }
  // CurPage counts from 0, so page index 0 of 12 shows "第 1 页 / 共 12 页".
  pageStatus_->setText(
      QString("第 %1 页 / 共 %2 页").arg(PDFReader_->CurPage() + 1).arg(PDFReader_->PageCount()));
}

void TPDFReaderForm::FindText(bool downward) {
  // While the hint is showing, the box holds no real search text, so nothing is searched.
  if (hintShown_) return;
  // A first find uses the case and whole-word options and ignores the direction. Later finds step
  // up or down from the last match.
  if (search_.StartsNewSearch()) {
    PDFReader_->FindFirst(editFindwhat_->text(), mniMatchCase_->isChecked(),
                          mniMatchWord_->isChecked());
  } else {
    PDFReader_->FindNext(downward);
  }
  UpdatePageStatus();
}

void TPDFReaderForm::CopySelectedText() {
  const QString text = PDFReader_->SelectedText();
  if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

// A HighResolution printer renders at the 300 dpi cap in PrintPdfDocument. The file name becomes
// the document name that the print dialog proposes.
void TPDFReaderForm::PrintDocument() {
  if (!PDFReader_->HasDocument()) return;
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(QFileInfo(PDFReader_->FileName()).fileName());
  // A ChoosePrinter hook, when set, replaces the dialog completely.
  const bool chosen =
      ChoosePrinter ? ChoosePrinter(printer) : ChoosePrinterDialog(printer, this, userIO_);
  if (!chosen) return;
  QString error;
  // 打印到文件 writes the document itself: a PDF of drawn pages would carry no text.
  const bool ok =
      PrintsToPdfFile(printer)
          ? WritePdfToFilePrinter(PDFReader_->FileName(), printer, PDFReader_->CurPage() + 1, &error,
                                  PdfkilnPath)
          : PrintPdfDocument(*PDFReader_->Document(), printer, &error);
  if (!ok) Inform(error, MsgKind::Warning);
}

// The file and mode are set before exec, so the queued open after showing sees both. Returns the
// dialog's exec result.
int ShowPDFReader(const QString& fileName, int mode, IUserIO* userIO, QWidget* parent) {
  TPDFReaderForm form(userIO, parent);
  form.SetFile(fileName);
  form.SetMode(mode);
  return form.exec();
}

}  // namespace tl
