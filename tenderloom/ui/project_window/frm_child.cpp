/*
 * The project window: a splitter with the project-node tree on the left and, on the right, tabs
 * built from the pgc_Main page table. Each grid page gets a row-button bar and a TGridView over a
 * TTreeListModel bound to the session's grid of that name. Some pages get a shared detail view
 * over cd_RCJ beneath the grid. The constructor builds the widgets first, then the fee cache and
 * the session hooks that call back into the window, and only then fills the tree and views. The
 * destructor clears those hooks and deletes the child widgets and detail model while the session
 * still exists. Open and Load make the session through OpenProjectWindow and wrap it in a window.
 */
#include "tenderloom/ui/project_window/frm_child.h"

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
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>
#include <memory>

#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/project/amounts_wait.h"
#include "tenderloom/project/explain_pdf.h"
#include "tenderloom/project/fee_cache.h"
#include "tenderloom/project/fee_rates.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/project/page_changes.h"
#include "tenderloom/project/row_kinds.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/shell/utils.h"
#include "tenderloom/ui/project_window/explain_pdf_view.h"
#include "tenderloom/ui/dialogs/find_dialogs.h"
#include "tenderloom/ui/widgets/flow_layout.h"
#include "tenderloom/ui/dialogs/frm_new_prj.h"
#include "tenderloom/ui/widgets/grid_view.h"
#include "tenderloom/ui/dialogs/input_name_dialog.h"
#include "tenderloom/ui/project_window/resume_pages.h"
#include "tenderloom/ui/widgets/tree_list_delegate.h"
#include "tenderloom/ui/widgets/tree_list_model.h"
#include "tenderloom/ui/dialogs/unify_fee_dialog.h"
#include "tenderloom/ui/project_window/frm_child_delegate.h"
#include "tenderloom/ui/project_window/frm_child_util.h"
#include "tenderloom/ui/widgets/mem_table_model.h"
namespace tl {

using namespace frm_child_detail;

namespace {

// The object name lets findChild calls, such as the ones in ApplyEditionControls, reach the button
// later.
QPushButton* Button(const char* name, const char* caption) {
  auto* b = new QPushButton(Q(caption));
  b->setObjectName(name);
  return b;
}

QLineEdit* Edit(const char* name) {
  auto* e = new QLineEdit;
  e->setObjectName(name);
  return e;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Creation
// ---------------------------------------------------------------------------------------------

TFrmChild::TFrmChild(AppContext& ctx, IUserIO& io, std::unique_ptr<TProjectSession> session,
                     QWidget* parent)
    : QWidget(parent), ctx_(ctx), io_(io), session_(std::move(session)) {
  // The widget itself is not deleted on close; ShowIn sets deletion on close on the MDI subwindow
  // that holds it instead.
  setObjectName("FrmChild");
  setAttribute(Qt::WA_DeleteOnClose, false);
  // The containers look panels up among this window's children, and the description operator opens
  // PDFs from the session's work folder through them.
  pdfContainers_ = std::make_unique<TPDFContainers>(this);
  pdfDescriptions_ =
      std::make_unique<TPDFDescriptionOperator>(session_->WorkDir(), pdfContainers_.get());
  // The index is both the starting choice and the one the user picked; the result says whether a
  // kind was chosen.
  ChooseDiscipline = [this](int& index) {
    return ChooseSpecialtyKind(io_, this, kDisciplineDialogCaption, index);
  };
  // ApplyEditionControls finds pnl14, SpeedButton137 and SpeedButton136 by name, so it only works
  // after BuildForm has created them.
  BuildForm();
  ApplyEditionControls();
  ConnectDetailGrids();

  // The fee cache: every node's fee values now, the roll-up whenever the window is idle and a
  // fee changed, and the hooks that keep it current on loads and node changes.
  feeCache_ = std::make_unique<TFeeCache>(*session_);
  feeCache_->Install();
  SaveServices.fees = feeCache_.get();
  // Every node's fees are collected in pre-order, then FeeModified is cleared. This way the first
  // collection is not taken as an edit, and the idle timer does not roll up at once.
  for (TProjectNode* n : session_->Tree.PreOrder()) feeCache_->CollectNodeFees(n);
  session_->FeeModified = false;
  auto* idle = new QTimer(this);
  idle->setObjectName("FeeIdleTimer");
  // Every 250 ms the timer checks FeeModified. Any number of fee edits between two ticks cause a
  // single refresh, and none happens after the window is marked closed.
  idle->setInterval(250);
  connect(idle, &QTimer::timeout, this, [this] {
    if (!closed_ && session_->FeeModified) feeCache_->RefreshIfFeesModified();
  });
  idle->start();
  // The close question's Yes saves the project as a project file.
  if (!session_->hooks.SaveProjectForClose)
    session_->hooks.SaveProjectForClose = [this] {
      // A SaveProjectForClose the opener already set is kept; this save is installed only when
      // none was set.
      return SaveProject(*session_, SaveServices, true, false, "", true, ".LH");
    };
  // These lambdas capture this, which is why the destructor sets each of them back to null.
  session_->hooks.ViewsChanged = [this] { RefreshViews(); };
  session_->hooks.AmountsWaitChanged = [this] { ShowAmountsWait(); };
  session_->hooks.PageChanged = [this] {
    // The tabs are reapplied before the change handler runs, so pgc_MainChange sees the page set
    // of the new state.
    ApplyTabs();
    pgc_MainChange();
  };
  setWindowTitle(Q(session_->Caption));
  // The first fill runs in a fixed order: the tree, then the resume pages, the grid views, and
  // finally the handler of the current tab.
  RebuildTree();
  ShowResumes();
  RefreshViews();
  pgc_MainChange();
  // FormShow: with the disc-written flag on, the tree takes the focus.
  if (ctx_.settings.IsOriginal) tree_->setFocus();
}

// The hooks are cleared first, so nothing the session does during teardown calls back into a
// half-destroyed window.
TFrmChild::~TFrmChild() {
  if (session_) {
    session_->hooks.ViewsChanged = nullptr;
    session_->hooks.AmountsWaitChanged = nullptr;
    session_->hooks.PageChanged = nullptr;
    session_->hooks.SaveProjectForClose = nullptr;
    session_->hooks.CollectNodeFees = nullptr;
    session_->hooks.RefreshNodeFees = nullptr;
    session_->hooks.RefreshAllFees = nullptr;
    session_->hooks.RecomputeFeesFrom = nullptr;
    session_->hooks.TotalIsTheSum = nullptr;
    session_->hooks.RecomputeAllFees = nullptr;
  }
  // The viewers are children of this window: close them while it still exists.
  pdfDescriptions_.reset();
  // The description operator holds a raw pointer to the containers, so it is reset before them.
  pdfContainers_.reset();
  // The views' models watch the session's grids: they go before the session does.
  qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
  // As a QObject rather than a widget, the model is missed by the child-widget deletion above. It
  // watches cd_RCJ, so it is deleted here, before the session member goes.
  delete detailModel_;
  detailModel_ = nullptr;
}

// A project chosen while loading (a supplement on the bid side) is imported only once the window
// exists, because the import needs the window.
std::unique_ptr<TFrmChild> TFrmChild::Open(AppContext& ctx, IUserIO& io, TPrjAttri* attri,
                                           const std::string& fileName,
                                           const std::string& password) {
  std::string existingProject;
  std::unique_ptr<TFrmChild> w = Load(ctx, io, attri, fileName, password, {}, existingProject);
  if (w && !existingProject.empty()) w->ImportPackedProject(existingProject);
  return w;
}

std::unique_ptr<TFrmChild> TFrmChild::Load(AppContext& ctx, IUserIO& io, TPrjAttri* attri,
                                           const std::string& fileName, const std::string& password,
                                           const std::string& mergeFrom,
                                           std::string& existingProject,
                                           const std::string& provenDigest) {
  existingProject.clear();  // chosen while loading a supplement on the bid side
  TSessionHooks hooks = OpenHooks(io, existingProject);
  // The caller already knows which project holds the bid work: nothing to choose.
  if (!mergeFrom.empty())
    hooks.SelectExistingProjectFile = [mergeFrom](const std::string&, std::string& chosen) {
      chosen = mergeFrom;
      return true;
    };
  std::unique_ptr<TProjectSession> session =
      OpenProjectWindow(ctx, io, nullptr, attri, fileName, password, hooks, provenDigest);
  if (!session) return nullptr;
  // Choosing and importing an existing project belong to opening only; after this, the window
  // itself does the import (see Open).
  session->hooks.SelectExistingProjectFile = nullptr;
  session->hooks.ImportPackedProject = nullptr;
  return std::make_unique<TFrmChild>(ctx, io, std::move(session));
}

// The subwindow deletes itself on close and takes its title from this window.
QMdiSubWindow* TFrmChild::ShowIn(QMdiArea& mdi) {
  QMdiSubWindow* sub = mdi.addSubWindow(this);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  sub->setWindowTitle(windowTitle());
  sub->showMaximized();
  return sub;
}

void TFrmChild::BuildForm() {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* splitter = new QSplitter(Qt::Horizontal);
  splitter->setObjectName("Splitter_Main");
  layout->addWidget(splitter);

  tree_ = new QTreeWidget;
  tree_->setObjectName("TreeListProject");
  tree_->setColumnCount(1);
  tree_->setHeaderLabels({Q("名称")});
  // Names are edited in place (F2, a double click or 重命名) where TreeListProjectEditing allows.
  tree_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::DoubleClicked);
  tree_->setItemDelegate(
      new TEditGateDelegate([this] { return session_->NodeRenameAllowed(); }, tree_));
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  splitter->addWidget(tree_);
  connect(tree_, &QTreeWidget::currentItemChanged, this, &TFrmChild::TreeCurrentChanged);
  connect(tree_, &QTreeWidget::itemChanged, this, &TFrmChild::TreeItemEdited);
  connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // Only a right click on the current item opens a menu; a click on another row or on empty
    // space does nothing.
    QTreeWidgetItem* item = tree_->itemAt(pos);
    // The menu opens only on the focused node.
    if (!item || item != tree_->currentItem()) return;
    // When PrepareContextMenu returns false, no menu is shown.
    if (PrepareContextMenu()) popMenu_->popup(tree_->viewport()->mapToGlobal(pos));
  });

  pgcMain_ = new QTabWidget;
  pgcMain_->setObjectName("pgc_Main");
  // Both the outer tabs and the inner tab controls (added in BuildInnerControl) are registered by
  // name, so PageControl can return either.
  pageControls_["pgc_Main"] = pgcMain_;
  // The tabs appear in the order of the page table's pgc_Main entries, one for each.
  for (const TPageInfo* page : PagesOf("pgc_Main"))
    pgcMain_->addTab(BuildPage(*page), Q(page->caption));
  // Below every page: the line that says the amounts wait for 计算 (shown while they do). It
  // comes when a typed figure is confirmed, between two clicks of the user's: below the pages it
  // takes its room from the bottom of the grid, and the rows under the mouse stay where they were.
  auto* pages = new QWidget;
  pages->setObjectName("Pnl_Pages");
  auto* pagesLayout = new QVBoxLayout(pages);
  pagesLayout->setContentsMargins(0, 0, 0, 0);
  pagesLayout->setSpacing(0);
  amountsWait_ = new QLabel(Q(kAmountsWaitText));
  amountsWait_->setObjectName("AmountsWaitLine");
  amountsWait_->setTextFormat(Qt::PlainText);
  amountsWait_->setWordWrap(true);
  amountsWait_->setStyleSheet("QLabel { background: #fff3c4; color: #8a4b00; padding: 4px; }");
  amountsWait_->setVisible(false);
  // The tabs take all spare height, and the wait line takes only its own height when visible.
  pagesLayout->addWidget(pgcMain_, 1);
  pagesLayout->addWidget(amountsWait_);
  splitter->addWidget(pages);
  // The page side absorbs resizes, and the tree starts at a fifth of the width.
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({200, 800});
  connect(pgcMain_, &QTabWidget::currentChanged, this, [this] {
    // Tab changes made while the window is refreshing do not run the change handler.
    if (!refreshing_) pgc_MainChange();
  });
  // These inner controls exist only once BuildPage has built them, so they are connected after the
  // page loop. A control the table did not build gives null and is skipped.
  const std::pair<const char*, void (TFrmChild::*)()> innerChanges[] = {
      {"pc_AllOrg", &TFrmChild::pc_AllOrgChange},
      {"pc_AllOther", &TFrmChild::pc_AllOtherChange},
      {"pc_AllRCJ", &TFrmChild::pc_AllRCJChange},
      {"pc_UnitRCJ", &TFrmChild::pc_UnitRCJChange}};
  for (const auto& [name, change] : innerChanges)
    if (QTabWidget* control = PageControl(name))
      connect(control, &QTabWidget::currentChanged, this, change);

  // The pop menu, the grid commands and the grid setup follow the pages, because they work on the
  // views those pages created.
  BuildPopMenu();
  BuildGridCommands();
  SetupGrids();

  // The binder reports the button settings of a grid's tab sheet when the grid becomes current.
  session_->GridBinder->TabSheetOf = [](const TreeList& grid) -> std::pair<std::string, std::string> {
    const TPageInfo* p = FindPageByGrid(grid.name);
    if (!p) return {"", ""};
    std::string outer;
    if (std::string_view(p->pageControl) != "pgc_Main")
      for (const TPageInfo* q : PagesOf("pgc_Main"))
        if (q->innerControl && std::string_view(q->innerControl) == p->pageControl) outer = q->sheet;
    return {p->sheet, outer};
  };
  // The binder's third argument is not used here.
  session_->GridBinder->OnTabButtons = [this](const TTabButtonSettings& s, const std::string& tab,
                                              const std::string&) { ApplyTabButtons(s, tab); };

  auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
  f2->setObjectName("ShortcutF2");
  f2->setContext(Qt::WidgetWithChildrenShortcut);
  // Outside free editing F2 stays with the focused control (the tree and the grids edit with it).
  f2->setEnabled(session_->GridBinder && session_->GridBinder->FreeEdit);
  connect(f2, &QShortcut::activated, this, &TFrmChild::FormKeyDownF2);
  // WidgetWithChildrenShortcut makes these keys fire only while the focus is inside this window,
  // so several project windows do not answer the same keys.
  auto* find = new QShortcut(QKeySequence::Find, this);
  find->setObjectName("ShortcutFind");
  find->setContext(Qt::WidgetWithChildrenShortcut);
  connect(find, &QShortcut::activated, this, &TFrmChild::FindInGrid);
  auto* altUp = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Up), this);
  altUp->setObjectName("ShortcutAltUp");
  altUp->setContext(Qt::WidgetWithChildrenShortcut);
  connect(altUp, &QShortcut::activated, this, &TFrmChild::HotKeyAltUp);
}

// Each sheet is handled by name. The PDF, resume, other-resume and unit pages return early. Three
// sheets get a header panel, and the rest then get nested tabs, a grid (with a detail grid when
// the page has one), or an empty stretch.
QWidget* TFrmChild::BuildPage(const TPageInfo& page) {
  const std::string sheet = page.sheet;
  if (sheet == "ts_baseinfo") return BuildPdfPage(true);
  if (sheet == "ts_baseinfo2") return BuildPdfPage(false);

  auto* w = new QWidget;
  w->setObjectName(page.sheet);
  auto* layout = new QVBoxLayout(w);
  layout->setContentsMargins(2, 2, 2, 2);
  if (sheet == "ts_PrjManInfo" || sheet == "ts_TecManInfo") {
    const TResumeKind kind =
        sheet == "ts_PrjManInfo" ? TResumeKind::ProjectLeader : TResumeKind::TechLeader;
    // The page edits the session's resume record of its kind. It is also kept in resumes_ under
    // the same index, where ShowResumes can reach it.
    auto* r = new TResumePage(kind, session_->ResumeRecords[size_t(kind)], io_);
    resumes_[size_t(kind)] = r;
    layout->addWidget(r);
    return w;
  }
  if (sheet == "ts_OtherResume") {
    layout->addWidget(BuildOtherResumes());
    return w;
  }
  if (sheet == "ts_SingleProgramPrice") {
    layout->addWidget(BuildUnitEdits());
    layout->addStretch(1);
    return w;
  }
  // These header panels sit above the grid or inner tabs that the code below adds to the same
  // sheet.
  if (sheet == "TreeList_StdFee") layout->addWidget(BuildStandardRateBar());
  if (sheet == "ts_Qf") layout->addWidget(BuildSpecialtyEdits());
  if (sheet == "TabSheet_MFee") layout->addWidget(BuildUnitFeeEdits());
  // A page without its own grid but with an inner control gets nested tabs. ts_ztcsxm also gets
  // the organisation template panel above them.
  if (page.grid == nullptr && page.innerControl && *page.innerControl) {
    if (sheet == "ts_ztcsxm") layout->addWidget(BuildOrgTemplatePanel());
    layout->addWidget(BuildInnerControl(page.innerControl));
    return w;
  }
  if (page.grid && *page.grid) {
    layout->addWidget(BuildRowBar(page));
    if (page.detailGrid && *page.detailGrid) {
      auto* split = new QSplitter(Qt::Vertical);
      split->addWidget(BuildGridView(page.grid));
      auto* detailBox = new QWidget;
      auto* detailLayout = new QVBoxLayout(detailBox);
      detailLayout->setContentsMargins(0, 0, 0, 0);
      auto* detail = new TGridTableView;  // the grids' keyboard (Enter, Tab, typing)
      detail->setObjectName(page.detailGrid);
      // One model, made on the first detail page, serves every detail view; all of them show
      // cd_RCJ.
      if (!detailModel_) {
        detailModel_ = new TMemTableModel(session_->cd_RCJ, this);
        // cd_RCJAfterPost: a stored detail cell goes back into the bill row.
        detailModel_->onEdited_ = [this](size_t row) {
          if (session_->GridBinder->DetailBeforePostActive())
            TTreeListRW::DetailBeforePost(session_->cd_RCJ, row);
          session_->cd_RCJAfterPost();
        };
      }
      detail->setModel(detailModel_);
      detail->setSelectionBehavior(QAbstractItemView::SelectRows);
      detail->setSelectionMode(QAbstractItemView::SingleSelection);
      detailViews_.push_back(detail);
      detailLayout->addWidget(BuildDetailBar(page.detailGrid));
      detailLayout->addWidget(detail, 1);
      split->addWidget(detailBox);
      // The grid gets three parts of the height and the detail view one.
      split->setStretchFactor(0, 3);
      split->setStretchFactor(1, 1);
      layout->addWidget(split, 1);
    } else {
      layout->addWidget(BuildGridView(page.grid), 1);
    }
  } else {
    // A page with neither a grid nor an inner control keeps only an empty stretch.
    layout->addStretch(1);
  }
  return w;
}

QWidget* TFrmChild::BuildGridView(const char* gridName) {
  auto* view = new TGridView;  // the grids' keyboard (Enter, Tab, typing)
  view->setObjectName(gridName);
  // The view is registered even when the session has no grid by that name. In that case it is
  // returned without a model.
  gridViews_[Q(gridName)] = view;
  TreeList* grid = session_->Grid(gridName);
  if (!grid) return view;
  auto* model = new TTreeListModel(*grid, session_->GridBinder.get(), view);
  models_[Q(gridName)] = model;
  // Each time a cell editor opens, the model asks for the fixed choices of that column.
  model->Choices = [this](const TreeList& g, int column) { return CellChoicesOf(g, column); };
  view->setModel(model);
  // A page shown again, a row added or deleted: the rows stay, and so do the divisions open.
  KeepFoldsThroughResets(*view, *model);
  view->setItemDelegate(new TFrmChildDelegate(*session_, view));
  // A range of cells can be selected to paste into (TGridView).
  view->setSelectionMode(QAbstractItemView::ContiguousSelection);
  view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);
  view->setAlternatingRowColors(true);
  view->header()->setSectionsMovable(false);
  // The view is synced once now, and again on each appearance change, focus change and model
  // reset.
  SyncTreeView(*view, *model);
  auto sync = [view, model] { SyncTreeView(*view, *model); };
  connect(model, &TTreeListModel::GridAppearanceChanged, view, sync);
  connect(model, &TTreeListModel::GridFocusChanged, view, sync);
  connect(model, &QAbstractItemModel::modelReset, view, sync);
  // A grid filled after an import (its page shown only now) gets the folds the user had.
  connect(model, &QAbstractItemModel::modelReset, view, [this, name = Q(gridName)] {
    ShowHeldFoldsOf(name);
  });
  // The selection model exists only after setModel, so this connection has to follow it.
  connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this, model](const QModelIndex& current) { GridFocusMoved(model, current); });
  return view;
}

// The two choice tables are built once, on the first call, and shared by all windows. The returned
// pointers therefore stay valid. The kind table pairs each bill row kind's code, as stored text,
// with its word. Stored values outside the list are shown through RowKindText or YesNoText.
const TCellChoices* TFrmChild::CellChoicesOf(const TreeList& grid, int column) const {
  static const TCellChoices kinds = [] {
    TCellChoices c;
    for (const TRowKind& k : BillRowKinds()) c.items.emplace_back(std::to_string(k.code), k.word);
    c.other = [](std::string_view stored) { return RowKindText(stored); };
    return c;
  }();
  static const TCellChoices yesNo = [] {
    TCellChoices c;
    c.items = {{"True", kYesWord}, {"False", kNoWord}};
    c.other = [](std::string_view stored) { return YesNoText(stored); };
    return c;
  }();
  // A negative column or a window without a session gets no choices, so the cell gets a plain
  // editor.
  if (column < 0 || !session_) return nullptr;
  const bool bill = grid.name == "TreeList_Section" || grid.name == "TreeList_Unit_Measure_Tec" ||
                    grid.name == "TreeList_AllMeasure_Tec";
  // Only the type column of the three bill grids offers row kinds; for example, if BillTypeColumn
  // gives 3, only column 3 of those grids does.
  if (bill && session_->BillTypeColumn(grid) == column) return &kinds;
  if (IsYesNoColumn(*session_, grid, column)) return &yesNo;
  return nullptr;
}

// Only inner pages that name a grid get a row bar and a view; the others stay empty tabs.
QWidget* TFrmChild::BuildInnerControl(const char* pageControl) {
  auto* tabs = new QTabWidget;
  tabs->setObjectName(pageControl);
  pageControls_[Q(pageControl)] = tabs;
  for (const TPageInfo* page : PagesOf(pageControl)) {
    auto* w = new QWidget;
    w->setObjectName(page->sheet);
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(2, 2, 2, 2);
    if (page->grid && *page->grid) {
      layout->addWidget(BuildRowBar(*page));
      layout->addWidget(BuildGridView(page->grid), 1);
    }
    tabs->addTab(w, Q(page->caption));
  }
  return tabs;
}

QWidget* TFrmChild::BuildPdfPage(bool tender) {
  auto* w = new QWidget;
  w->setObjectName(tender ? "ts_baseinfo" : "ts_baseinfo2");
  auto* layout = new QVBoxLayout(w);
  layout->setContentsMargins(2, 2, 2, 2);
  auto* bar = new QHBoxLayout;
  QPushButton* import = tender ? Button("Btn_ImportZBSMPDF", "导入") : Button("Btn_ImportTBSM", "导入");
  QPushButton* clear = tender ? Button("Btn_ZBSMClear", "清除") : Button("Btn_ClearTBSM", "清除");
  bar->addWidget(import);
  bar->addWidget(clear);
  bar->addStretch(1);
  layout->addLayout(bar);
  auto* panel = new QWidget;
  // TPDFContainers finds the panel a viewer goes into by its object name, so this name is what
  // such a lookup has to match.
  panel->setObjectName(tender ? "pnlZBSMMain" : "Panel_TBSMMain");
  auto* panelLayout = new QVBoxLayout(panel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(panel, 1);
  if (tender) {
    connect(import, &QPushButton::clicked, this, &TFrmChild::Btn_ImportZBSMPDFClick);
    connect(clear, &QPushButton::clicked, this, &TFrmChild::Btn_ZBSMClearClick);
  } else {
    connect(import, &QPushButton::clicked, this, &TFrmChild::Btn_ImportTBSMClick);
    connect(clear, &QPushButton::clicked, this, &TFrmChild::Btn_ClearTBSMClick);
  }
  return w;
}

QWidget* TFrmChild::BuildUnitEdits() {
  auto* box = new QWidget;
  box->setObjectName("Pnl_UnitInfo");
  auto* form = new QFormLayout(box);
  edtWorkPrjName_ = Edit("edtWorkPrjName");
  dxEdit1_ = Edit("dxEdit1");
  edtWorkPrjSum_ = Edit("edtWorkPrjSum");
  form->addRow(Q("单位工程名称"), edtWorkPrjName_);
  form->addRow(Q("相同栋数"), dxEdit1_);
  form->addRow(Q("投标总价"), edtWorkPrjSum_);
  // Only digits can be typed, and the box can be left empty.
  dxEdit1_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), dxEdit1_));
  connect(dxEdit1_, &QLineEdit::editingFinished, this, [this] { SameCountExit(dxEdit1_, false); });
  OnExit(edtWorkPrjName_, [this] { edtWorkPrjNameExit(edtWorkPrjName_); });
  OnExit(edtWorkPrjSum_, [this] { edtWorkPrjSumExit(); });
  // edtBiddingTotalChange: an edit that makes the text no number is undone. Only that edit: the
  // box's own undo would take back everything typed since the box was entered.
  auto lastNumber = std::make_shared<QString>();
  // An empty text counts as a number, so the box can be cleared.
  auto isNumber = [](const QString& text) {
    double v;
    return text.isEmpty() || TryStrToFloat(text.toStdString(), v);
  };
  // textChanged also fires on text set by the program, including the restore below, so lastNumber
  // follows every valid value and not only typed ones.
  connect(edtWorkPrjSum_, &QLineEdit::textChanged, this, [lastNumber, isNumber](const QString& t) {
    if (isNumber(t)) *lastNumber = t;
  });
  connect(edtWorkPrjSum_, &QLineEdit::textEdited, this,
          [this, lastNumber, isNumber](const QString& text) {
            if (isNumber(text)) return;
            // The cursor moves back by the length the edit added. For example, with "12.5" and 'a'
            // typed at position 2, the text is "12a.5" with the cursor at 3. That gives 3 - (5 -
            // 4) = 2, and "12.5" comes back with the cursor at 2. An edit that shortened the text
            // moves it forward instead, and max keeps it from going below 0.
            const int cursor =
                edtWorkPrjSum_->cursorPosition() - int(text.size() - lastNumber->size());
            edtWorkPrjSum_->setText(*lastNumber);
            edtWorkPrjSum_->setCursorPosition(std::max(0, cursor));
          });
  return box;
}

QWidget* TFrmChild::BuildUnitFeeEdits() {
  auto* box = new QWidget;
  box->setObjectName("Pnl_Unit_Fee");
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  EdtMName_ = Edit("EdtMName");
  EdtMSameCount_ = Edit("EdtMSameCount");
  EdtMSameCount_->setValidator(
      new QRegularExpressionValidator(QRegularExpression("[0-9]*"), EdtMSameCount_));
  row->addWidget(new QLabel(Q("单位工程名称")));
  row->addWidget(EdtMName_, 2);
  row->addWidget(new QLabel(Q("相同栋数")));
  row->addWidget(EdtMSameCount_, 1);
  connect(EdtMSameCount_, &QLineEdit::editingFinished, this,
          [this] { SameCountExit(EdtMSameCount_, false); });
  OnExit(EdtMName_, [this] { edtWorkPrjNameExit(EdtMName_); });
  return box;
}

QWidget* TFrmChild::BuildSpecialtyEdits() {
  auto* box = new QWidget;
  box->setObjectName("Pnl_SpecialtyInfo");
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  edtUnitName_ = Edit("edtUnitName");
  SEUnitQty_ = new QSpinBox;
  SEUnitQty_->setObjectName("SEUnitQty");
  SEUnitQty_->setRange(0, 999999);
  rbUnitPrice_ = new QRadioButton(Q("暂估单价"));
  rbUnitPrice_->setObjectName("rbUnitPrice");
  rbSumprice_ = new QRadioButton(Q("暂估合价"));
  rbSumprice_->setObjectName("rbSumprice");
  OnExit(edtUnitName_, [this] { edtWorkPrjNameExit(edtUnitName_); });
  for (QRadioButton* rb : {rbUnitPrice_, rbSumprice_})
    connect(rb, &QRadioButton::clicked, this, &TFrmChild::rbUnitPriceClick);
  row->addWidget(new QLabel(Q("专业工程名称")));
  row->addWidget(edtUnitName_, 2);
  row->addWidget(new QLabel(Q("相同工程数")));
  row->addWidget(SEUnitQty_, 1);
  row->addWidget(rbUnitPrice_);
  row->addWidget(rbSumprice_);
  // The session stores the count and returns the value it kept. Text that is not an integer shows
  // as 1. The signal blocker keeps the write-back from firing spin box signals.
  connect(SEUnitQty_, &QSpinBox::editingFinished, this, [this] {
    if (refreshing_) return;
    const std::string v = session_->StoreSameCount(std::to_string(SEUnitQty_->value()), true);
    int64_t n = 1;
    TryStrToInt(v, n);
    QSignalBlocker b(SEUnitQty_);
    SEUnitQty_->setValue(int(n));
  });
  return box;
}

// The standard-rate panel: its two boxes write the regional standard rates into the focused
// specialty's minimum-rate grid.
QWidget* TFrmChild::BuildStandardRateBar() {
  auto* bar = new QWidget;
  bar->setObjectName("Pnl_StdFeeBar");
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  auto* pnl14 = new QWidget;
  pnl14->setObjectName("pnl14");
  auto* inner = new QHBoxLayout(pnl14);
  inner->setContentsMargins(0, 0, 0, 0);
  ComboBox1_ = new QComboBox;
  ComboBox1_->setObjectName("ComboBox1");
  inner->addWidget(new QLabel(Q("标准费率模板：")));
  inner->addWidget(ComboBox1_);
  auto* comboBox2 = new QComboBox;
  comboBox2->setObjectName("ComboBox2");
  comboBox2->addItems({Q("缩短工期10%"), Q("缩短工期20%"), Q("缩短工期30%"), QString()});
  comboBox2->setCurrentIndex(3);
  inner->addWidget(new QLabel(Q("提前竣工增加费：")));
  inner->addWidget(comboBox2);
  row->addWidget(pnl14);
  // ComboBox1Change / ComboBox2Change: only a user's choice writes rates (the window refills
  // the location box on node changes without touching the grid).
  auto stdFeeChange = [this](std::vector<TStdFeeValue> (*rates)(int, int), int item) {
    // Rates are written only while a level-2 node with a specialty is focused; other nodes ignore
    // the choice.
    const TProjectTree::Node* node = session_->Tree.focused;
    if (!node || node->level != 2 || !node->specialty) return;
    if (TreeList* grid = session_->Grid("TreeList_XStdFee"))
      ApplyStdFeeValues(*grid, rates(node->specialty->SpecialtyType, item));
  };
  // The combo index goes to the rate function as the item, together with the focused specialty's
  // type.
  connect(ComboBox1_, &QComboBox::activated, this,
          [stdFeeChange](int item) { stdFeeChange(&LocationRates, item); });
  connect(comboBox2, &QComboBox::activated, this,
          [stdFeeChange](int item) { stdFeeChange(&EarlyCompletionRates, item); });
  // 统一费率: the current specialty's rates go to the specialties ticked in the dialog; each is
  // focused in turn (the node change saves the one left), the last one stays focused.
  QPushButton* unify = Button("SpeedButton139", "统一费率");
  // The button is shown only on the tender side with the UpdateFee setting on.
  unify->setVisible(ctx_.setInfo.TenderSide && ctx_.settings.UpdateFee);
  connect(unify, &QPushButton::clicked, this, [this] {
    // The dialog's callback may run after this window is gone. The QPointer then reads null and
    // the callback returns false.
    QPointer<TFrmChild> self(this);
    ShowUnifyFee(
        nullptr, session_->Tree, session_->Tree.focused,
        [self](const std::vector<std::string>& fileIds) {
          if (!self) return false;
          TProjectSession& s = *self->session_;
          TreeList* grid = s.Grid("TreeList_XStdFee");
          if (!grid) return false;
          // The list is read once, before any node is focused. Every ticked specialty therefore
          // gets the rates the starting one had, although the grid then shows each target in turn.
          const std::vector<TStdFee> list = StdFeeList(*grid);
          for (const std::string& id : fileIds) {
            std::vector<TProjectNode*> matches;
            // The whole tree is walked, and every level-2 node with that FileId is collected, so
            // duplicates each get the rates.
            std::function<void(TProjectNode*)> walk = [&](TProjectNode* n) {
              if (n->level == 2 && n->specialty && n->specialty->FileId == id) matches.push_back(n);
              for (auto& c : n->children) walk(c.get());
            };
            if (s.Tree.Root()) walk(s.Tree.Root());
            for (TProjectNode* n : matches)
              if (self->FocusNode(n)) ApplyStdFeeList(*grid, list);
          }
          return true;
        },
        io_);
  });
  row->addWidget(unify);
  row->addStretch(1);
  return bar;
}

// Which edition shows the standard-rate panel and its buttons (by the region of the edition).
void TFrmChild::ApplyEditionControls() {
  const std::string& region = ctx_.setInfo.Region;
  const bool tender = ctx_.setInfo.TenderSide;
  // Region names are matched as substrings and the first matching branch wins. A region matching
  // none hides the panel and both limit buttons.
  auto in = [&](const char* name) { return region.find(name) != std::string::npos; };
  bool panel = false, price = false, material = false;
  if (in("路桥")) {
    panel = tender;
    price = tender;
  } else if (in("仙  居  县")) {
    price = tender;
  } else if (in("黄岩")) {
    panel = true;
    price = material = tender;
  }
  auto show = [this](const char* name, bool on) {
    // Controls a page table did not create (such as a missing bill page's SpeedButton137) are
    // skipped.
    if (auto* w = findChild<QWidget*>(name)) w->setVisible(on);
  };
  show("pnl14", panel);
  show("SpeedButton137", price);
  show("SpeedButton136", material);
}

QWidget* TFrmChild::BuildOtherResumes() {
  auto* tabs = new QTabWidget;
  tabs->setObjectName("pc_OtherResume");
  const struct {
    TResumeKind kind;
    const char* caption;
  } staff[] = {{TResumeKind::Builder, "施工员"},
               {TResumeKind::Quality, "质量员"},
               {TResumeKind::Safety, "安全员"}};
  for (const auto& s : staff) {
    auto* w = new QWidget;
    // Each staff tab takes the object name of its kind's resume sheet.
    w->setObjectName(ResumeSheet(s.kind).page);
    auto* layout = new QVBoxLayout(w);
    auto* r = new TResumePage(s.kind, session_->ResumeRecords[size_t(s.kind)], io_);
    resumes_[size_t(s.kind)] = r;
    layout->addWidget(r);
    tabs->addTab(w, Q(s.caption));
  }
  return tabs;
}

// The four row actions belong to the window, and their names let BuildRowBar tell whether they
// already exist.
void TFrmChild::BuildRowActions() {
  const struct {
    const char* name;
    const char* caption;
    void (TFrmChild::*slot)();
  } actions[] = {{"actTreeListAppend", "增加", &TFrmChild::actTreeListAppendExecute},
                 {"actTreeListInsert", "插入", &TFrmChild::actTreeListInsertExecute},
                 {"actTreeListDelete", "删除", &TFrmChild::actTreeListDeleteExecute},
                 {"actTreeListDeleleAll", "全部删除", &TFrmChild::actTreeListDeleleAllExecute}};
  for (const auto& a : actions) {
    auto* act = new QAction(Q(a.caption), this);
    act->setObjectName(a.name);
    connect(act, &QAction::triggered, this, a.slot);
    addAction(act);
  }
}

// The row buttons of a grid page. The bill page appends and inserts through its own commands;
// the other-item pages refuse an insertion before their total row.
QWidget* TFrmChild::BuildRowBar(const TPageInfo& page) {
  // The actions are made once, on the first row bar built.
  if (findChildren<QAction*>("actTreeListAppend").isEmpty()) BuildRowActions();
  auto* bar = new QWidget;
  bar->setObjectName(QString("Bar_") + page.sheet);
  // The buttons wrap to a second line in a narrow window.
  auto* row = new TFlowLayout(bar);
  const std::string grid = page.grid;
  // On these pages the insert button runs SpeedButton5Click instead of the usual insert action.
  const bool otherItems = grid == "TreeList_Unit_Other" || grid == "TreeList_Unit_Odd" ||
                          grid == "TreeList_AllOther" || grid == "TreeList_AllOdd" ||
                          grid == "TreeList_MOther";
  auto add = [&](const QString& name, const char* caption, auto slot) {
    auto* b = new QPushButton(Q(caption));
    b->setObjectName(name);
    // ApplyTabButtons shows or hides a button by this caption; buttons without it, such as the
    // detail bar's, are left alone.
    b->setProperty("rowCommand", caption);
    connect(b, &QPushButton::clicked, this, slot);
    row->addWidget(b);
  };
  const QString sheet = page.sheet;
  if (grid == "TreeList_Section") {
    // The bill page runs the session's own bill commands and passes their result to
    // AfterRowCommand together with the bill grid.
    add("BtnSectionAdd", "增加", [this] {
      AfterRowCommand(session_->Grid("TreeList_Section"), AppendBillItem(*session_), true);
    });
    add("btn_Insert_Section", "插入", [this] {
      AfterRowCommand(session_->Grid("TreeList_Section"), InsertBillItem(*session_), true);
    });
  } else {
    add(sheet + "_Append", "增加", &TFrmChild::actTreeListAppendExecute);
    if (otherItems)
      add(sheet + "_SpeedButton5", "插入", &TFrmChild::SpeedButton5Click);
    else
      add(sheet + "_Insert", "插入", &TFrmChild::actTreeListInsertExecute);
  }
  add(sheet + "_Delete", "删除", &TFrmChild::actTreeListDeleteExecute);
  add(sheet + "_DeleteAll", "全部删除", &TFrmChild::actTreeListDeleleAllExecute);
  AddTemplateButtons(row, page);
  AddExcelButtons(row, page);
  // The price-limit buttons of the editions that compute limits (shown by ApplyEditionControls):
  // the control-price limits on the bill page, the material limits on the material page.
  if (grid == "TreeList_Section") {
    auto* b = new QPushButton(Q("计算上下限控制综合单价"));
    b->setObjectName("SpeedButton137");
    connect(b, &QPushButton::clicked, this, &TFrmChild::SpeedButton137Click);
    row->addWidget(b);
  } else if (grid == "TreeList_Unit_C") {
    auto* b = new QPushButton(Q("计算上下限材料单价"));
    b->setObjectName("SpeedButton136");
    connect(b, &QPushButton::clicked, this, &TFrmChild::SpeedButton136Click);
    row->addWidget(b);
  }
  return bar;
}

QWidget* TFrmChild::BuildDetailBar(const char* detailGrid) {
  auto* bar = new QWidget;
  bar->setObjectName(QString("Bar_") + detailGrid);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  // These buttons carry no rowCommand, so tab settings never hide them. Their names are the detail
  // grid's name with the suffix added.
  const std::pair<const char*, void (TFrmChild::*)()> buttons[] = {
      {"增加", &TFrmChild::RCJAppendRecord},
      {"插入", &TFrmChild::RCJInsertRecord},
      {"删除", &TFrmChild::RCJDeleteRecord},
      {"全部删除", &TFrmChild::RCJDeleteAllRecord}};
  const char* names[] = {"_RCJAppend", "_RCJInsert", "_RCJDelete", "_RCJDeleteAll"};
  for (size_t i = 0; i < 4; ++i) {
    auto* b = new QPushButton(Q(buttons[i].first));
    b->setObjectName(QString(detailGrid) + names[i]);
    connect(b, &QPushButton::clicked, this, buttons[i].second);
    row->addWidget(b);
  }
  row->addStretch(1);
  return bar;
}

void TFrmChild::ApplyTabButtons(const TTabButtonSettings& s, const std::string& tab) {
  // The bar is found as "Bar_" plus the tab, the same name BuildRowBar gives a sheet's bar; a tab
  // without a bar changes nothing.
  auto* bar = findChild<QWidget*>(Q("Bar_" + tab));
  if (!bar) return;
  for (auto* b : bar->findChildren<QAbstractButton*>()) {
    const QString c = b->property("rowCommand").toString();
    if (c == Q("增加")) b->setVisible(s.add);
    if (c == Q("插入")) b->setVisible(s.insert);
    if (c == Q("删除")) b->setVisible(s.del);
    if (c == Q("全部删除")) b->setVisible(s.clear);
    // Excel import buttons are shown from the settings and the window's side, and they also get
    // the import tag from the settings.
    if (b->property("excelImport").toBool()) {
      b->setVisible(s.ExcelVisible(session_->TenderSide()));
      b->setProperty("tag", s.ImportTag());
    }
  }
}

}  // namespace tl
