#pragma once
// TFrmChild: the project window. An MDI child of the main window holding one open project (a
// TProjectSession): the project tree "TreeListProject" on the left, the page control "pgc_Main"
// on the right with its 38 pages (inner page controls included) built from the session's page
// table, every grid a QTreeView over its TreeList, the unit and specialty edit boxes, the
// résumé sheets and the explanation PDFs. Controls carry their component names as objectNames.
//
// The window holds no project state of its own: it shows the session and turns clicks into
// calls on it; after the session changed tabs, edits or the tree it repaints (ViewsChanged).
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tenderloom/project/page_changes.h"
#include "tenderloom/project/project_save.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/ui/widgets/view_folds.h"

class QAction;
class QComboBox;
class QContextMenuEvent;
class QKeyEvent;
class QResizeEvent;
class QHBoxLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QMenu;
class QMdiArea;
class QMdiSubWindow;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;

namespace tl {

class AppContext;
class IUserIO;
class TPDFContainers;
class TPDFDescriptionOperator;
class TFeeCache;
class TTextCuts;
class TCostHubStaging;
class TFindDialogs;
class TResumePage;
class TShownTabs;
class TTreeListModel;
class TMemTableModel;
struct TCellChoices;
struct TImportOutcome;
struct TImportRoad;
struct TImportTree;
struct TBudgetIndex;
struct TBudgetUnitError;
class TImportRun;
class TTreeRebuild;
struct TLocate;

class TFrmChild : public QWidget {
  Q_OBJECT
 public:
  // Takes over an opened session (see OpenProjectWindow). `ctx` and `io` outlive the window.
  TFrmChild(AppContext& ctx, IUserIO& io, std::unique_ptr<TProjectSession> session,
            QWidget* parent = nullptr);
  ~TFrmChild() override;

  // Opens a project window: an existing project unpacked into WorkDir (`fileName` given) or a
  // new one (`attri` from the new-project dialog). Null when no window is open afterwards (the
  // session has already told the user why). A supplement opened on the bid side takes the bid
  // work of the project file chosen in "选择已有工程文件" before the window is returned, and stays
  // open whatever the merge's result.
  static std::unique_ptr<TFrmChild> Open(AppContext& ctx, IUserIO& io, TPrjAttri* attri,
                                         const std::string& fileName, const std::string& password);
  // Open without the merge, for a caller that shows the window first: the project file whose
  // bid work a supplement takes (named by `mergeFrom`, or chosen in "选择已有工程文件") is left in
  // `existingProject` ("" : none) for ImportPackedProject, whose result then comes over the
  // window. A merge the user chose in the dialog leaves the supplement open whatever its result
  // (it says what it could not carry over); a caller that named the file decides.
  // `provenDigest`: a password digest the user has proven earlier in the same command (see
  // CheckProjectPassword).
  static std::unique_ptr<TFrmChild> Load(AppContext& ctx, IUserIO& io, TPrjAttri* attri,
                                         const std::string& fileName, const std::string& password,
                                         const std::string& mergeFrom,
                                         std::string& existingProject,
                                         const std::string& provenDigest = {});
  // The open hooks of the window's own services (the bid side's choice of an existing project
  // for a supplement). The chosen project file is left in `existingProjectFile`; the merge
  // itself (ImportPackedProject) runs once the window exists.
  static TSessionHooks OpenHooks(IUserIO& io, std::string& existingProjectFile);
  // Places the window into `mdi` as a maximised child and shows it. The sub-window owns the
  // window from then on (release the unique_ptr) and deletes it once it has closed.
  QMdiSubWindow* ShowIn(QMdiArea& mdi);

  TProjectSession& Session() const { return *session_; }
  QTreeWidget* TreeListProject() const { return tree_; }
  QTabWidget* PageControl(const QString& name) const;
  // Every tab of the page controls in its page's place until the returned holder goes, for the
  // dialogs that list the pages in their order (hidden tabs otherwise stand in front of the
  // last shown one, ui/widgets/shown_tabs.h).
  [[nodiscard]] std::shared_ptr<void> PagesInPageOrder();
  QTreeView* GridView(const QString& name) const;
  TResumePage* ResumePage(TResumeKind kind) const { return resumes_[size_t(kind)]; }
  QMenu* PopMenu() const { return popMenu_; }
  TPDFDescriptionOperator& PdfDescriptions() const { return *pdfDescriptions_; }
  TPDFContainers& PdfContainers() const { return *pdfContainers_; }
  TFeeCache& FeeCache() const { return *feeCache_; }
  // True once the window has closed (it stays listed in the MDI area until its sub-window goes).
  bool IsClosed() const { return closed_; }

  // Chooses the discipline of a new specialty (0..6; false: cancelled). Defaults to the
  // discipline dialog; tests replace it.
  std::function<bool(int& index)> ChooseDiscipline;
  // Told once the window has closed (the main window's command state goes back to "no project").
  std::function<void()> OnClosed;
  // F2 in free-edit state: the main window's column settings. Empty: not available.
  std::function<void()> ColumnSettings;
  // Told when the access hot key switched free editing: the main window's command state for
  // (state, side) — side 2 while free editing is on (frm_child_access.cpp).
  std::function<void(int state, int side)> CommandState;
  // Told after the access hot key switched free editing on (true) or off: the main window says
  // so in its status bar.
  std::function<void(bool on)> FreeEditShown;
  // What the project save uses besides the session (progress marks, fingerprint readers).
  TSaveServices SaveServices;

  // ---- repaint from the session ----
  void RefreshViews();
  // The line above the pages that says the amounts wait for 计算, shown while they do.
  void ShowAmountsWait();
  void RebuildTree();
  // Widens the tree pane (up to a third of the window) when a node's name would be cut.
  void FitTreePane();
  void ShowResumes();
  QTreeWidgetItem* ItemOf(const TProjectNode* node) const;
  TProjectNode* NodeOf(const QTreeWidgetItem* item) const;
  // Focuses a node in the tree (runs the node change as a click would). False when the save of
  // the node left refused the change.
  bool FocusNode(TProjectNode* node);

  // Sets the context menu's items for the focused node; false when no menu opens.
  bool PrepareContextMenu();

  // ---- explanation PDFs ----
  void ShowTenderPdf();
  void ShowBidPdf();
  void ApplyPdfButtonState();
  void ReleasePdfDescriptions();
  void ImportPdf(bool tender);

  // Merges the existing packed project `existingProjectFile` into the open project (working
  // files first, then the packed project's data, totals and grids again). The import's result.
  bool ImportPackedProject(const std::string& existingProjectFile);
  // Imports the budget project of `folder` (index.xml with its budget documents, folder ending
  // in '/') into the working files, inside N8Click's import run (frm_child_costhub.cpp): what
  // came of it (failed when the folder has no index); the unit projects left out, which
  // "导入错误记录" lists once the import is kept, into `unitErrors` when given.
  TImportOutcome ImportBudgetProject(const std::string& folder,
                                     std::vector<TBudgetUnitError>* unitErrors = nullptr);

 public slots:
  void ActNewProgramExecute();
  void ActNewUnitAExecute();
  void MenDelNodeClick();
  void RenameClick();
  void MenPrjPropertyClick();
  // Tree menu "导入标准接口数据" (frm_child_import.cpp).
  void ActImportXMLExecute();
  // Tree menu "导出标准接口数据": the open project as a standard-interface file
  // (frm_child_export.cpp).
  void ActExportXmlExecute();
  // Tree menu "导入造价枢纽接口数据": the cost product's bid file (frm_child_costhub.cpp).
  void N8Click();
  // Tree menu "导入造价枢纽": one budget document of the cost product into the focused
  // specialty, or a budget project into the whole project (frm_child_costhub.cpp).
  void N9Click();
  // The grid pages' "导入Excel" and "导出到Excel" on the binder's current grid
  // (frm_child_excel.cpp); the import form is chosen by the sender's tag and caption.
  void actImportExcelExecute();
  void ActExportExcelExecute();
  void pgc_MainChange();
  void Btn_ImportZBSMPDFClick();
  void Btn_ZBSMClearClick();
  void Btn_ImportTBSMClick();
  void Btn_ClearTBSMClick();
  void FormKeyDownF2();
  // Alt+Up: the access code, then free editing on or off (frm_child_access.cpp).
  void HotKeyAltUp();
  // Row commands on the binder's current grid, and on the detail rows of its focused bill row.
  void actTreeListAppendExecute();
  void actTreeListInsertExecute();
  void actTreeListDeleteExecute();
  void actTreeListDeleleAllExecute();
  void SpeedButton5Click();
  // The bill page's price-limit buttons (frm_child_limits.cpp).
  void SpeedButton137Click();
  void SpeedButton136Click();
  void RCJAppendRecord();
  void RCJInsertRecord();
  void RCJDeleteRecord();
  void RCJDeleteAllRecord();

  // ---- the form's edit boxes and detail grids (frm_child_edits.cpp) ----
  // OnExit of edtWorkPrjName, EdtMName and edtUnitName: a refused name keeps the focus in `box`.
  void edtWorkPrjNameExit(QLineEdit* box);
  // OnExit of edtWorkPrjSum.
  void edtWorkPrjSumExit();
  // OnClick of rbUnitPrice and rbSumprice.
  void rbUnitPriceClick();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // The tree pane widens to show its nodes' names whole once the window has its size.
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildForm();
  QWidget* BuildPage(const TPageInfo& page);
  QWidget* BuildGridView(const char* gridName);
  // The words a grid column shows for its stored texts (a bill row's kind, yes/no fields).
  const TCellChoices* CellChoicesOf(const TreeList& grid, int column) const;
  QWidget* BuildInnerControl(const char* pageControl);
  QWidget* BuildPdfPage(bool tender);
  QWidget* BuildUnitEdits();
  QWidget* BuildSpecialtyEdits();
  QWidget* BuildUnitFeeEdits();
  QWidget* BuildOtherResumes();
  QWidget* BuildStandardRateBar();
  void ApplyEditionControls();
  void BuildPopMenu();
  void BuildRowActions();
  QWidget* BuildRowBar(const TPageInfo& page);
  QWidget* BuildDetailBar(const char* detailGrid);
  void AfterRowCommand(TreeList* grid, TreeListNode* row, bool edit);
  void ApplyTabButtons(const struct TTabButtonSettings& s, const std::string& tab);
  void ApplyTabs();
  void ShowNodeEdits();
  void SameCountExit(QLineEdit* box, bool specialtyBox);
  void TreeCurrentChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  void TreeItemEdited(QTreeWidgetItem* item);
  void GridFocusMoved(TTreeListModel* model, const QModelIndex& index);
  // The detail grid under the bill shows the rows of the bill row focused now (an empty grid
  // when none is): where every change of the bill rows, of their focus and of the page ends.
  void ShowFocusedRowDetails();
  // ---- the form's edit boxes and detail grids (frm_child_edits.cpp) ----
  // Runs `handler` when `box` loses the focus to another control of the application (not when a
  // message or another window takes it for a moment).
  void OnExit(QLineEdit* box, std::function<void()> handler);
  // The detail grids' editing permission and their edited handler.
  void ConnectDetailGrids();
  // ---- N8Click's steps (frm_child_costhub.cpp) ----
  // The bid file's road: a rebuilt tree put back with the files, the units left out listed once
  // the import is kept.
  TImportRoad BidFileRoad(TTreeRebuild& rebuild, std::vector<TBudgetUnitError>& errors);
  // The bid file chosen (into `file`), unpacked into `staging` and its index read; nullopt when
  // there is none to import (the user has been told why).
  std::optional<TBudgetIndex> ChooseBidFile(const TImportRun& run, const TCostHubStaging& staging,
                                            std::string& file);
  // The file into the tree as it is (the bid side's prices first checked against the bill), or
  // into the tree rebuilt from its index.
  TImportOutcome ImportIntoTree(const TBudgetIndex& index, const TImportTree& tree,
                                const std::string& staging, std::vector<TBudgetUnitError>& errors);
  TImportOutcome ImportIntoRebuiltTree(const TBudgetIndex& index, TTreeRebuild& rebuild,
                                       const std::string& staging,
                                       std::vector<TBudgetUnitError>& errors);

  AppContext& ctx_;
  IUserIO& io_;
  std::unique_ptr<TProjectSession> session_;
  std::unique_ptr<TFeeCache> feeCache_;
  std::unique_ptr<TPDFContainers> pdfContainers_;
  std::unique_ptr<TPDFDescriptionOperator> pdfDescriptions_;
  std::unique_ptr<TFindDialogs> ownFindDialogs_;  // when no FindDialogs was given
  QTreeWidget* tree_ = nullptr;
  QTabWidget* pgcMain_ = nullptr;
  QLabel* amountsWait_ = nullptr;
  QMenu* popMenu_ = nullptr;
  std::map<QString, QTabWidget*> pageControls_;
  // Each page control's tab bar kept clear of its hidden tabs (ui/widgets/shown_tabs.h); made
  // with the first tabs shown or hidden, children of their page controls.
  std::map<QString, QPointer<TShownTabs>> shownTabs_;
  TShownTabs* ShownTabsOf(const QString& name, QTabWidget* control);
  std::map<QString, QTreeView*> gridViews_;
  std::map<QString, TTreeListModel*> models_;
  // HoldFolds: the views' folds, the node they belong to, and whether the import still runs
  // (the grids it fills on its way are not what the user sees after it).
  std::map<QString, TViewFolds> heldFolds_;
  std::string heldFoldsNode_;
  bool foldsImporting_ = false;
  void ShowHeldFoldsOf(const QString& grid);
  std::string FocusedNodeKey() const;
  std::vector<QTableView*> detailViews_;
  TMemTableModel* detailModel_ = nullptr;
  TResumePage* resumes_[kResumeCount] = {};
  QLineEdit *edtWorkPrjName_ = nullptr, *dxEdit1_ = nullptr, *edtWorkPrjSum_ = nullptr,
            *EdtMName_ = nullptr, *EdtMSameCount_ = nullptr, *edtUnitName_ = nullptr;
  QSpinBox* SEUnitQty_ = nullptr;
  QComboBox* ComboBox1_ = nullptr;
  QRadioButton *rbUnitPrice_ = nullptr, *rbSumprice_ = nullptr;
  bool refreshing_ = false;
  bool closed_ = false;
  std::string editingOldText_;

  // ---- page changes, templates and grid commands (frm_child_commands.cpp) ----
 public slots:
  // OnChange of the inner page controls.
  void pc_AllOrgChange();
  void pc_AllOtherChange();
  void pc_AllRCJChange();
  void pc_UnitRCJChange();
  // The template buttons of the grid pages, the grid menu's N26 / N25 and the actions
  // ActExportTemplate / ActImportTemplate.
  void ActExportTemplateExecute();
  void ActImportTemplateExecute();
  // The grid menu's 自动设置编号.
  void N7Click();

 public:
  // The grid menu pmMD (shown on the grids by a right click).
  QMenu* GridMenu() const { return pmMD_; }
  // The window's part of the grid set-up: the controls that exist only in free editing (run
  // again whenever the binder's free-edit state changed).
  void SetupGrids();
  // Opens the long-text editor of the popup column at `index` of `view` (Ctrl+Enter or Alt+Down
  // on the cell). False when that cell has no popup or may not be edited.
  bool OpenPopupMemo(QTreeView* view, const QModelIndex& index);
  bool HasPopupMemo(QTreeView* view, const QModelIndex& index) const;
  // A right click at `pos` of the grid's cells: pmMD, unless the grid's menu is held back.
  void GridContextPopup(QTreeView* view, const QPoint& pos);
  // The row keys of the grid shown by `view` (no editor open): Insert adds a row below the
  // focused one, Ctrl+Delete deletes the focused row (with the usual question), Down on the last
  // row adds a row at the end. Each only where the page offers the matching row button.
  // True when the key was used.
  bool GridKey(QTreeView* view, const QKeyEvent& key);
  // Ctrl+F: the find dialog over the grid that has the focus (else the shown page's grid).
  void FindInGrid();
  // The find dialogs the window opens (the main window's when it sets this; else the window's
  // own, made on first use).
  TFindDialogs* FindDialogs = nullptr;

 protected:
  // FormContextPopup: the form itself shows no context menu.
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // pmMD, the template actions, the grids' context menus and long-text popups (after the pages
  // are built).
  void BuildGridCommands();
  // The template buttons of a grid page's button bar.
  void AddTemplateButtons(QLayout* row, const TPageInfo& page);
  // The Excel buttons of a grid page's button bar (frm_child_excel.cpp).
  void AddExcelButtons(QLayout* row, const TPageInfo& page);
  QMenu* ExcelMenu();
  QWidget* BuildOrgTemplatePanel();
  void InnerPageChange(const char* control, TPageChange (*change)(TProjectSession&));
  void ApplyOrgPanel(const TPageChange& change);
  void KeepTabStripInPlace(QTabWidget* control);
  QMenu* pmMD_ = nullptr;

  // ---- rule checks and calculations (frm_child_checks.cpp) ----
 public:
  // Shows the row a check finding names: focuses its project node (saving the node left),
  // activates the visible tab sheets that hold its grid from the outermost in, then focuses the
  // grid and the row (by its GUID, else by its place in the grid's row order) and keeps that
  // place in ReselectRowIndex. "未能自动定位错误记录" when the node, a tab or the row is missing.
  void LocateRow(const TLocate& locate);
  // The whole-project grids / the focused node's grids again from the working files, repainted.
  void ReloadProjectGrids();
  void ReloadCurrentNode();
  // After a check or calculation run: every node's fee values read anew from the tables the run
  // may have rewritten; after 修正 (`corrected`) each unit's total also goes into its record and
  // the unit page's 投标总价, as the summary's row now shows it, and the summary lists one row
  // for each unit of the project.
  void FeesAfterCheckRun(bool corrected);
  // Ends the edit in progress in the window's grids, keeping what was typed (a toolbar button
  // or a menu item does not take the focus from the grid).
  void EndGridEdit();
  // Around an import (frm_child_import_env.h): which divisions of the grids the user had open
  // or folded, taken before the import changes anything, and given back once it is kept or put
  // back to the rows the grids then hold, by the rows' GUIDs, else their places (TViewFolds) —
  // also to a grid filled only later (the bill, when its page is shown) while the node the user
  // was on stays focused. Taken again before the grids are filled a second time (the
  // calculation after an import), folds still waiting for such a grid stay held.
  void HoldFolds();
  void ShowHeldFolds();
  // Focuses and selects row `index` (pre-order, from 0) of the grid shown by `view`; false when
  // the grid has no such row.
  bool FocusGridRow(QTreeView* view, int index);
  // The grid view of the binder's current grid, or null.
  QTreeView* CurrentGridView() const;
};

}  // namespace tl
