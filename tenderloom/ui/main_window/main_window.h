#pragma once
// TfrmMain: the program's frame window. A QMdiArea hosts the one project window; the main
// menu, the toolbar "ToolBar2", the status bar "SBState" and the side panel "pnlRight" sit
// around it. Every menu item and toolbar button is a QAction whose objectName is its component
// name (N_NewPrj, Btn_NewPrj, ...), so commands and tests find them by name.
//
// Commands that cannot run in this installation (the web pages without a configured address,
// report forms whose data this bill template does not give) are present but disabled, with a
// tooltip saying so; the command state machine still tracks what MenuSet.ini would allow for
// them (CommandStateEnabled).
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tenderloom/shell/menu_set.h"
#include "tenderloom/ui/project_window/frm_child_util.h"

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;

namespace tl {

class AppContext;
class IUserIO;
class TFindDialogs;
class TFrmChild;
class TProjectSession;
class TEnginePreOutputCheck;
struct ForeignFolder;
struct ForeignFile;
struct TPrjAttri;
struct TSavedMark;

// Shown as the tooltip of commands that are not available in this build.
// A second instance that does not own the work folder refuses the commands that unpack into it.
inline constexpr const char* kGuestRefused =
    "另一个程序窗口正在使用工作文件夹，请在该窗口中操作工程！";
inline constexpr const char* kPdfComponentMissingText =
    "PDF相关组件缺失，请重新安装程序或联系软件商!";

// Menu access keys: the caption as a menu shows it ("文件(&F)", an "&" of the caption doubled)
// and the plain caption back (what MenuSet.ini and the menu settings window hold).
QString MenuCaptionWithKey(const QString& plain, QChar key);
QString PlainMenuCaption(const QString& text);
// Gives every item of `menu` (and of its submenus) without a key of its own the next free digit
// or letter of its menu.
void GiveMenuAccessKeys(QMenu* menu);

struct TMainWindowOptions {
  // The library that shows PDF files; its absence ends the program at start-up.
  std::string pdfViewerLibrary = "libpoppler-qt6.so.3";
  // False: the window is not maximised when shown (tests, screenshots of a fixed size).
  bool maximizeOnShow = true;
  // False: another instance uses the work folder; closing must not empty it, and the commands
  // that unpack into it refuse to run.
  bool ownsWorkDir = true;
  // Not owning it because the lock file could not be made or locked (a read-only disk): the
  // system's reason, said instead of another window; 0 when another instance holds it.
  int workDirLockErrno = 0;
  // The key library "Crypt.dll" of the open and burn commands; empty: the binary folder's.
  std::string keyLibraryPath;
  // The document library "Edfkiln.dll" of the platform documents; empty: the binary folder's.
  std::string edfLibraryPath;
  // Opens a web address; empty: the desktop's browser (tests watch instead).
  std::function<void(const std::string&)> openUrl;
  // Opens a file of the program folder with the desktop's program for it (false when none
  // could); empty: the desktop's default program (tests watch instead).
  std::function<bool(const std::string&)> openFile;
};

class TfrmMain : public QMainWindow {
  Q_OBJECT
 public:
  // `ctx` and `io` must outlive the window. `appTitle` becomes the caption.
  // Runs the window's creation: settings, log, PDF component check, report menus, initial
  // command state. When the PDF component is missing the message is shown and Created()
  // is false: the caller ends the program without showing the window.
  TfrmMain(AppContext& ctx, IUserIO& io, const QString& appTitle, TMainWindowOptions options = {},
           QWidget* parent = nullptr);
  ~TfrmMain() override;

  bool Created() const { return created_; }

  // The menu and toolbar state for a state (0 no project, 1 project open) and a side (0
  // tender, 1 bid, 2 everything enabled, 3 view only), from MenuSet.ini.
  void SetCommandState(int state, int side);
  // Progress marks in status panel 0 (0 clears them); lets pending paint events run.
  void ShowProgressMarks(int count);
  // The open project's state in status panel 2; with no project window, that none is open.
  void ShowStatusText();
  void SetViewOnly();
  // Every item of the report menu and of the sample-report menu becomes visible and takes
  // `enabled`.
  void EnableProjectCommands(bool enabled);
  // Fills `parent` from `folder`: kind 1 report menu, kind 2 sample reports.
  void BuildReportMenu(const std::string& folder, QMenu* parent, int kind);
  // False, with the loader's reason in `why`, when the PDF viewer library can't be loaded.
  bool RegisterPdfReader(std::string* why = nullptr);
  // Focuses a top-level row of the project window's grid; with no project window only
  // resets ReselectRowIndex.
  void ReselectRow(int index);

  // The command controls (menus and toolbar) as the state machine and the menu-settings window
  // see them, with the state last applied.
  TCommandLayout CommandLayout() const;
  // What the last state allowed for a command, before "not available yet" is applied.
  bool CommandStateEnabled(const QString& name) const;
  bool CommandAvailable(const QString& name) const;
  QAction* Action(const QString& name) const;
  QMenu* Menu(const QString& name) const;
  QMdiArea* MdiArea() const { return mdi_; }
  QLabel* StatusPanel(int index) const;
  const std::string& SystemDrive() const { return systemDrive_; }
  // False when another instance uses the work folder: commands that unpack into it, open or
  // create a project there must refuse to run.
  bool OwnsWorkDir() const { return options_.ownsWorkDir; }

 public slots:
  void N4Click();
  void N_AboutClick();
  void Btn_AboutClick();
  void N_ExitClick();
  void N_CascadeClick();
  void N_HorizontalClick();
  void N_VerticalClick();
  void N_HelpFileClick();
  void btnDocumentClick();
  // Opens a document of the program folder with the desktop's program for it, or says that it
  // is missing ("没有找到<what>：<file>" and `missingNote`) or that nothing can open it.
  void OpenProgramDocument(const std::string& file, const std::string& what,
                           const std::string& missingNote);
  void PrintReportMenuClick();
  void SampleReportMenuClick();
  // Project commands (main_window_project.cpp): new, open and close the one project window.
  void N_NewPrjClick();
  void Btn_NewPrjClick();
  void N_OpenPrjClick();
  void N_ClosePrjClick();
  // File commands (main_window_files.cpp): 导入标书, 导出标书, generate the output file, 刻录 and
  // 浏览PDF.
  void N_1Click();
  void ExportDZBSClick();
  void Btn_ToFileClick();
  void N_WriteDataClick();
  void btn_PDFClick();
  // Save commands (main_window_save.cpp): the open project into its project file; the window
  // stays open. btn_saveClick runs N_2Click in the bid edition.
  void Men_SaveClick();
  void btn_saveClick();
  void N_2Click();
  // Check commands (main_window_checks.cpp): 检查 runs the check rules, 计算 the calculation
  // rules over the open project's working files in the check-result window; the grids are
  // reloaded afterwards. Without a project: "请首先打开工程项目，才能进行检查!".
  void Btn_CheckMarkClick();
  void Btn_CalMarkClick();
  // Bill-review commands (main_window_review.cpp): 招标编码 (the bill-code fixer), 设置评审项目
  // (the detailed-review choice, 仙居 edition only) and 综合单价分析 (the unit-price check).
  void Btn_CheckZBCodeClick();
  void btn_DetailPsClick();
  void btn_analyseClick();
  void btnResultSxxClick();
  // 修改单元格锁定内容 (main_window_unlock.cpp).
  void nModifyClick();
  void btnOtherFilesClick();
  // Grid settings (main_window_settings.cpp): 列设置 and 插页设置 need the project window's
  // binder in free editing ("不处于二次开发状态下，不能进行列设置！" otherwise; nothing without a
  // project window); 整体风格 always opens. The project window's F2 runs 列设置.
  void nRowSetClick();
  void nItemSetClick();
  void nStyleClick();
  // 导入造价枢纽电子标书 runs the project window's "导入造价枢纽接口数据" when its tree menu
  // shows that item enabled for the focused node (main_window_costhub.cpp).
  void TbbImportHCClick();
  // Batch reports (main_window_reports_batch.cpp): 报表输出 opens the batch form over the open
  // project; 报表设置 the report settings form ("在打开工程的情况下才能进行设置！" without one).
  void NSetColumnsClick();
  void nReportSetClick();

 public:
  // The open project window, or null.
  TFrmChild* ProjectWindow() const;
  // Opens a project window (new project: `attri`; existing unpacked project: `fileName`) inside
  // the MDI area. False when none opened. `mergeFrom`: the unpacked project is a supplement on
  // the bid side that takes the bid work of that project file. A supplement's merge runs once
  // its window is shown (its result comes over it); when a merge of `mergeFrom` brought nothing
  // in, the window is taken away again, false is returned and `mergeFailed` is set.
  // `provenDigest`: a password digest the user has proven earlier in the same command.
  bool OpenProjectChild(TPrjAttri* attri, const std::string& fileName,
                        const std::string& mergeFrom = {}, bool* mergeFailed = nullptr,
                        const std::string& provenDigest = {});
  // Saves the open project as the save commands do (message, checks, ".LH"). False when no
  // project window is open or the save did not complete.
  bool SaveOpenProject();
  // The package edition's manifest and package: BusConf.xml filled from the open project and
  // packed with the project file P and the report PDF into Z (the PDF the batch wrote for Z,
  // its extension in either case). False when anything is missing or fails, with `why` the
  // words for the user ("压缩失败！" first when the manifest or the pack failed); nothing is
  // shown here.
  bool PackBusConf(const std::string& P, const std::string& Z, std::string& why);
  // Before a bid file is written: the project saved into its project file (".LH") in the bid
  // project's state, when the generation started from one (`stateBefore` 254). False when that
  // save failed (it has said why).
  bool SaveBidProjectWithBidFile(TProjectSession& s, uint8_t stateBefore,
                                 TSavedMark* asSaved = nullptr);
  // The project saved into its project file (".LH", no message) in the state `workState` it has
  // as the user's work, while a generation has set the state of its output; the project keeps
  // that generated state afterwards. False when the save failed (it has said why). `asSaved`
  // (when given) becomes the project as saved, in `workState`, once the save succeeded.
  bool SaveProjectAsWork(TProjectSession& s, uint8_t workState, TSavedMark* asSaved = nullptr);
  // The package edition's generate after the preparation (`prepared`) and the file dialog
  // (`confirmed`, `chosen`): when prepared and confirmed, every report printed into one PDF;
  // the project file saved as the user's work (`workState`: its ProjectFileState before the
  // generation) in every case; then the package made of the manifest, that PDF and the project in the
  // generated state. True when the package was written and the user told so; false when the
  // user has heard why not (`document`: what was not generated). `asSaved` becomes the project
  // as the save left it.
  bool GeneratePackage(TFrmChild& w, uint8_t workState, bool prepared, bool confirmed,
                       const std::string& chosen, const std::string& document, TSavedMark& asSaved);
  // Btn_ToFileClick's steps: the preparation by side and state (the checks before output and
  // the generated state); the file chosen in the save dialog (`x` its extension; false when
  // cancelled or an existing file is not to be replaced); the plain and regional editions' file
  // written (the bid project saved with it when it was one, `S0`); and the tender file
  // remembered, or a supplement or change file copied over the tender file it follows
  // (`document` names it when that copy fails).
  bool PrepareGeneration(TProjectSession& s, TEnginePreOutputCheck& checks);
  bool ChooseGeneratedFile(TProjectSession& s, const std::string& x, std::string& chosen);
  bool GeneratePlainFile(TFrmChild& w, uint8_t S0, const std::string& chosen, const std::string& x,
                         TSavedMark& asSaved);
  void CarryGeneratedTenderFile(const std::string& x, const std::string& chosen,
                                const std::string& document);
  // The package Z of the project saved just before: its project file, in the generated state
  // (project/package_member.h), packed by PackBusConf with the report PDF. False with `why` as
  // PackBusConf gives it.
  bool PackGeneratedProject(TProjectSession& s, const std::string& Z, std::string& why);
  // The tender file remembered by open and generate (normal and regional editions).
  const std::string& TenderFilePath() const { return tenderFilePath_; }
  // Prints every report of the open project into one PDF named after the target file in the
  // work folder (the package edition's generate). True when the PDF holds every report; false
  // with `why` the words for the user when it does not or none came (a report that could not
  // run has said why itself). Empty: batch printing is not available, and the package
  // edition's generate says so.
  std::function<bool(TFrmChild& window, const std::string& targetFile, std::string& why)>
      BatchPrintReports;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void FormCreate();
  void CreateMenus();
  void CreateToolBar();
  void CreateStatusBar();
  void ConnectProjectCommands();
  void ConnectSaveCommands();
  void ConnectCheckCommands();
  void ConnectReviewCommands();
  void ConnectUnlockCommand();
  // The web pages (main_window_web.cpp): 公司主页, 检查更新 and the side panel's price service.
  void ReadWebAddresses();
  void ConnectWebCommands();
  void OpenWebPage(const std::string& url);
  void ConnectFileCommands();
  // Also gives BatchPrintReports its function (the package edition's generate).
  void ConnectReportBatchCommands();
  // "另一个程序..." and false when this instance does not own the work folder.
  bool RefuseAsGuest();
  // Says, as ForeignFolderText words it, and true when one of the program folders `folders`
  // (or a folder on the way to it from the program folder) is a link or another user's folder:
  // the command then touches none of them. A file in a folder's way is left to the step that
  // makes the folder, which names it as a disk's refusal ("路径中有同名的文件"). With
  // `mountsBelow`, a folder below it where another file system is mounted is refused too.
  bool RefuseForeignFolders(const std::vector<std::string>& folders, const std::string& retry,
                            const std::string& mountsBelow = {});
  // Says, as ForeignFolderText words it, and true when `folder` of the program folder, where a
  // command is about to write, or a folder on the way to it is not the program's own at this
  // moment: a link, another user's folder, a mount or not a folder.
  bool RefuseNotOwnFolder(const std::string& folder, const std::string& retry);
  void SayForeignFolder(const ForeignFolder& foreign, const std::string& retry);
  // Says, as ForeignFileText words it, and true when a link, another user's file or something
  // not a regular file lies at `file`, a file's place in a program folder where the program
  // keeps a file under its own name (the saved bid project): nothing is read as the program's
  // file from it, written, replaced or removed through it.
  bool RefuseNotOwnFile(const std::string& file, const std::string& retry);
  void SayForeignFile(const ForeignFile& foreign, const std::string& retry);
  // The saved bid project's place, `AppPath`/投标文件/<name>.LH (`bidProject`): refused, said as
  // above, when its folder or the file's place is not the program's own at this moment; and
  // whether both are, for a copy that goes there without a word when they are not.
  bool RefuseNotOwnBidProjectPlace(const std::string& bidProject, const std::string& retry);
  bool BidProjectPlaceIsOwn(const std::string& bidProject) const;
  // The bid package edition's open of a project file: BusConf.xml's prjversion, prjid and
  // prjname from the work folder's Version.ini [ZBFileInfo]; true when version and name are set.
  bool UpdateBusConfFromVersionIni();
  void CopyVersionIniToProgram();
  // 打开's steps (main_window_project.cpp), over what the open has found out on its way.
  struct OpenRoad {
    std::string chosen;      // the file the user chose
    std::string ext;         // its extension
    std::string F;           // the project file that opens
    std::string bidProject;  // the bid side's place of the bid project (投标文件/<stem>.LH)
    std::string kept;        // where the project file is kept (a tender package's, the bid's)
    std::string mergeFrom;   // the saved bid project a supplement takes the bid work of
    std::string note;        // what the status bar adds for a file that was not verified
    bool tenderPackage = false;  // a tender package whose project file is kept in 招标文件/
    bool supplement = false;
    bool openedSaved = false;     // the saved project opens instead of the chosen file
    bool savedLeftAlone = false;  // the package's project opens without taking its place
    bool wizardRan = false;       // verified: view-only
  };
  enum class OpenStep { Go, Stop, Cancelled };
  // No other project, not a guest, the folders the open empties the program's own; the side
  // folder made. False when the open must not start (said why).
  bool ReadyToOpen(const std::string& sideFolder, const std::string& staging);
  // The chosen file into the work folder: a package or platform document unpacked, the file
  // verified and unpacked, its version judged. False when it stopped (said why).
  bool UnpackChosenFile(OpenRoad& road, const std::string& staging);
  // The place the project file is kept judged, and the question over a saved project there:
  // Go (with what opens), Stop (said why) or Cancelled (the user said 取消).
  OpenStep ChooseOverSavedProject(OpenRoad& road);
  // The project window over what opens (the saved bid project when a supplement's merge
  // brought nothing in). False when none opened.
  bool OpenChosenProject(OpenRoad& road);
  // The window's project file where the side keeps it (the copy made when nothing is lost),
  // its state (the package edition's bid project), and the menus.
  void PlaceOpenedProjectFile(const OpenRoad& road);
  // What the opened file is to the session (the tender file, view-only, the status note; the
  // supplement not applied): true when the status text is still to be refreshed.
  bool FinishOpen(const OpenRoad& road);
  // The open's steps before the project window (main_window_project.cpp). Each says why it
  // stops, leaves nothing of a refused file in the work folder, and returns false.
  // The package (.zbs, .tbs) or platform document `chosen` (extension `ext`) into the work
  // folder's side folder; `F` becomes the project file it holds. A project file passes as it is.
  bool UnpackChosenDocument(const std::string& chosen, const std::string& ext, std::string& F);
  bool OpenPackage(const std::string& chosen, const std::string& folder,
                   const std::string& keepFolder, std::string& F);
  // OpenPackage's steps: the work folder's side folder `folder` made ready and emptied; the
  // package copied there and unpacked; its manifest read (`F`, the project file it names, and
  // the package PDF); a member that is not a project file copied into `keepFolder`. Each
  // refused one says why through RefusePackage, which leaves nothing of the package behind.
  bool RefusePackage(const std::string& chosen, const std::string& folder, const std::string& why,
                     const std::string& logged);
  bool ReadyPackageFolder(const std::string& chosen, const std::string& folder);
  bool UnpackPackageCopy(const std::string& chosen, const std::string& folder);
  bool ReadPackageManifest(const std::string& chosen, const std::string& folder, std::string& F);
  bool KeepPackageMember(const std::string& folder, const std::string& keepFolder,
                         const std::string& F);
  bool OpenPlatformDocument(const std::string& chosen, const std::string& folder, std::string& F);
  // `F` verified (and decrypted) over a staging copy and unpacked into the work folder;
  // `wizardRan` when it was verified, `note` what the status bar adds when it was not.
  bool VerifyAndUnpack(const std::string& chosen, const std::string& staging, std::string& F,
                       bool& wizardRan, std::string& note);
  // The unpacked file's program version; for the bid package edition's project file
  // (`bidProjectFile`) the tender file's data it needs.
  bool FileVersionAllowsOpen(bool bidProjectFile);
  // The bid edition keeps a project's bid work in `AppPath`/投标文件/<name>.LH. Before a tender
  // file (`source`, the file the user chose: `shown`) takes that place, a saved bid project
  // there that differs from it is kept unless the user says otherwise.
  enum class BidProjectChoice { Replace, OpenSaved, Cancel };
  BidProjectChoice AskBeforeReplacingBidProject(const std::string& bidProject,
                                                const std::string& source,
                                                const std::string& shown);
  // True when `bidProject` is a saved bid project whose bytes differ from `source`.
  static bool SavedBidProjectDiffers(const std::string& bidProject, const std::string& source);
  // A supplement (`shown`) opened over a saved bid project: applied to the saved bid work (the
  // default), or the saved project opens without it. It never replaces the saved project.
  enum class SupplementChoice { Apply, OpenSaved, Cancel };
  SupplementChoice AskHowToOpenSupplement(const std::string& bidProject, const std::string& shown);
  // 打开 on the bid side of the unpacked `F` (a supplement when `supplement`; `chosen` the file
  // the user chose) over the saved bid project `bidProject`: its place judged, then the question
  // the two files call for, if any. `OpenChosen` also when there is nothing to ask.
  enum class SavedBidRoad { OpenChosen, MergeIntoSaved, OpenSaved, Cancel };
  SavedBidRoad ChooseOverSavedBidProject(const std::string& bidProject, const std::string& F,
                                         const std::string& chosen, bool supplement);
  // 打开 on the tender side of a package whose project file `F` (`chosen` the package) is kept
  // in 招标文件/ as `saved`: its place judged, then, when a saved project there differs, the
  // user chooses: open the saved one (the default), open the package's without taking the saved
  // one's place (its first save asks for a name), or nothing. Neither replaces the saved file.
  // `TakePlace` when nothing stands there to lose.
  enum class TenderProjectChoice { TakePlace, OpenSaved, LeaveSaved, Cancel };
  TenderProjectChoice ChooseOverSavedTenderProject(const std::string& saved, const std::string& F,
                                                   const std::string& chosen);
  // Opens the saved project `bidProject` (`what`: "投标工程", "工程") in place of a file the
  // user chose (unpacked into the work folder first); false, having said why, when it cannot be
  // unpacked.
  bool UnpackSavedBidProject(const std::string& bidProject, const std::string& what);
  // The save's WriteTenderFileInfo step over the document reader (main_window_save.cpp).
  void InstallTenderFileInfo(TFrmChild& w);
  // The common frame of 检查 (mode 1) and 计算 (mode 0).
  void RunCheckCommand(uint8_t mode);
  QAction* AddMenuItem(QMenu* menu, const char* name, const char* caption, int tag = 0);
  QAction* AddButton(const char* name, const char* caption, int tag = 0);
  void AddSeparator(QMenu* menu, const char* name);
  void AddToolSeparator(const char* name);
  void ApplyAvailability(QAction* a);
  void ApplyLayout(const TCommandLayout& layout);
  void FillReportMenu(QMenu* parent, const std::vector<struct TReportMenuEntry>& entries, int kind);

  AppContext& ctx_;
  IUserIO& io_;
  TMainWindowOptions options_;
  bool created_ = false;
  bool shownOnce_ = false;
  std::string systemDrive_;
  std::string tenderFilePath_;
  int lastState_ = 0;
  int lastSide_ = 0;

  QMdiArea* mdi_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QMenu* mmReport_ = nullptr;
  QMenu* n8_ = nullptr;
  std::vector<QMenu*> topMenus_;
  std::vector<QAction*> toolActions_;
  std::vector<QLabel*> panels_;
  std::set<QString> unavailable_;
  std::string homeUrl_, updateUrl_, priceUrl_;
  // The find dialogs (Ctrl+F in the grids, 查找 of the review windows), kept to the end.
  std::unique_ptr<TFindDialogs> findDialogs_;

 public:
  TFindDialogs& FindDialogs();
};

}  // namespace tl
