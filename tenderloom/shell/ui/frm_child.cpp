/*
 * Shows one open project session in an MDI child window: a project tree on the left, and the page
 * controls built from the page table on the right. The pages hold grid views over the session's
 * grids, one shared detail table, unit and specialty boxes, résumé pages and explanation-PDF
 * panels. Commands go to the session, and the window then redraws through RefreshViews and
 * pgc_MainChange. The session calls back through hooks set in the constructor and cleared in the
 * destructor. refreshing_ marks redraws so the widgets' own change signals do not feed back into
 * the session, and closed_ stops timer and handlers once a close went through.
 */
#include "tenderloom/shell/ui/frm_child.h"

#include <QAbstractTableModel>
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
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/explain_pdf.h"
#include "tenderloom/shell/fee_cache.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/shell/page_changes.h"
#include "tenderloom/shell/tree_list_rw.h"
#include "tenderloom/shell/utils.h"
#include "tenderloom/shell/ui/explain_pdf_view.h"
#include "tenderloom/shell/ui/frm_new_prj.h"
#include "tenderloom/shell/ui/input_name_dialog.h"
#include "tenderloom/shell/ui/main_window.h"
#include "tenderloom/shell/ui/resume_pages.h"
#include "tenderloom/shell/ui/tree_list_delegate.h"
#include "tenderloom/shell/ui/tree_list_model.h"

namespace tl {

// The detail rows of the focused bill item (cd_RCJ), read-only here: the row commands edit them.
class TMemTableModel : public QAbstractTableModel {
 public:
  // Holds only a reference to the table, so the table must outlive the model; the window's
  // destructor deletes the model while the session still exists.
  TMemTableModel(MemTable& table, QObject* parent) : QAbstractTableModel(parent), table_(table) {}
  // The model keeps no copy of the rows: a reset makes the attached views ask for counts and cells
  // again after the table changed beneath them.
  void Reload() {
    beginResetModel();
    endResetModel();
  }
  int rowCount(const QModelIndex& parent = {}) const override {
    // A valid parent has no children, which keeps the model a flat table.
    return parent.isValid() ? 0 : int(table_.RowCount());
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : int(table_.Fields().size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if ((role != Qt::DisplayRole && role != Qt::EditRole) || !index.isValid()) return {};
    return QString::fromStdString(table_.Get(size_t(index.row()), index.column()).AsText());
  }
  // Cells become editable only once onEdited_ is set, as BuildPage does when it creates the model.
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    return onEdited_ ? f | Qt::ItemIsEditable : f;
  }
  // Converts the typed text by the field's type. Empty text stores a null value, Integer and
  // LargeInt take a parsed whole number (Integer narrowed to 32 bits), and Float takes a parsed
  // number. String and Memo take the text as typed, and anything else is refused.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (role != Qt::EditRole || !index.isValid() || !onEdited_) return false;
    const std::string text = value.toString().toStdString();
    const FieldType type = table_.Fields()[size_t(index.column())].type;
    Value v(text);
    double d;
    int64_t n;
    if (text.empty())
      v = Value();
    else if ((type == FieldType::Integer || type == FieldType::LargeInt) && TryStrToInt(text, n))
      v = type == FieldType::Integer ? Value(int32_t(n)) : Value(n);
    else if (type == FieldType::Float && TryStrToFloat(text, d))
      v = Value(d);
    else if (type != FieldType::String && type != FieldType::Memo)
      return false;  // not a value of the field's type: the old value stays
    // Stores first, then lets onEdited_ post the row, then tells the views, so the posting already
    // sees the new value.
    table_.Set(size_t(index.row()), index.column(), v);
    onEdited_(size_t(index.row()));
    emit dataChanged(index, index);
    return true;
  }
  // Called after a cell was stored (the row is posted).
  std::function<void(size_t row)> onEdited_;
  // Vertical headers, and horizontal sections past the last field, show the 1-based section
  // number.
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (role != Qt::DisplayRole) return {};
    if (o == Qt::Horizontal && section < int(table_.Fields().size()))
      return QString::fromStdString(table_.Fields()[size_t(section)].name);
    return section + 1;
  }

 private:
  MemTable& table_;
};

namespace {

// Both overloads read their text as UTF-8, the Chinese literals of this file included.
QString Q(const std::string& s) { return QString::fromStdString(s); }
QString Q(const char* s) { return QString::fromUtf8(s); }

// A grid column by caption, else by save key; -1.
int ColumnOf(const TreeList& grid, std::string_view name) {
  // A caption match wins over a save-key match of the same text.
  int c = grid.FindColumnByCaption(name);
  if (c < 0) c = grid.FindColumnBySaveKey(name);
  return c;
}

// The object name is how later findChild lookups by name find the button again.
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

// The grids' delegate with the window's own cell rules on top of the binder's.
class TFrmChildDelegate : public TTreeListDelegate {
 public:
  TFrmChildDelegate(TProjectSession& session, QObject* parent)
      : TTreeListDelegate(*session.GridBinder, parent), session_(session) {}

  // Hands the edit to the base delegate unchanged unless all of these hold: the model is a
  // tree-list model, the editor is a writable line edit, the index has a node and the column lies
  // inside the grid.
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override {
    auto* m = qobject_cast<TTreeListModel*>(model);
    auto* edit = qobject_cast<QLineEdit*>(editor);
    TreeListNode* node = m ? m->NodeOf(index) : nullptr;
    if (!m || !edit || !node || edit->isReadOnly() || index.column() < 0 ||
        size_t(index.column()) >= m->Grid().ColumnCount()) {
      TTreeListDelegate::setModelData(editor, model, index);
      return;
    }
    TreeList& grid = m->Grid();
    const std::string& column = grid.Column(size_t(index.column())).name;
    // TreeList_Unit_OtherColumn8Validate: the material row of the other items takes its remark
    // when what was typed is not a number.
    if (SameText(grid.name, "TreeList_Unit_Other") &&
        SameText(column, "TreeList_Unit_OtherColumn8")) {
      // When the row's 变量 cell, trimmed, is UnitOther_Jgcl and the typed text is no number, the
      // cell gets the row's 备注 text. The base delegate is skipped, so the typed text is dropped.
      const int var = ColumnOf(grid, "变量"), remark = ColumnOf(grid, "备注");
      double v;
      if (var >= 0 && remark >= 0 && Trim(node->Text(size_t(var))) == "UnitOther_Jgcl" &&
          !TryStrToFloat(edit->text().toStdString(), v)) {
        model->setData(index, QString::fromStdString(node->Text(size_t(remark))), Qt::EditRole);
        return;
      }
    }
    // The text before the edit, to tell whether the base delegate really changed the provisional
    // mark.
    const std::string before = node->Text(size_t(index.column()));
    TTreeListDelegate::setModelData(editor, model, index);
    // TreeList_SectionColumn31ToggleClick: the provisional mark of a bill row changes the bill.
    if (SameText(grid.name, "TreeList_Section") && SameText(column, "TreeList_SectionColumn31") &&
        node->Text(size_t(index.column())) != before)
      session_.SectionModified = true;
  }

 private:
  // Trims spaces and tabs only, and an all-blank text gives "". Example: "  UnitOther_Jgcl\t"
  // becomes "UnitOther_Jgcl".
  static std::string Trim(std::string s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
  }
  TProjectSession& session_;
};

// ---------------------------------------------------------------------------------------------
// Creation
// ---------------------------------------------------------------------------------------------

TFrmChild::TFrmChild(AppContext& ctx, IUserIO& io, std::unique_ptr<TProjectSession> session,
                     QWidget* parent)
    : QWidget(parent), ctx_(ctx), io_(io), session_(std::move(session)) {
  setObjectName("FrmChild");
  // Closing this widget does not delete it. ShowIn makes the MDI sub-window delete itself on
  // close, and this child goes with it.
  setAttribute(Qt::WA_DeleteOnClose, false);
  // The containers come first because the description operator is given a pointer to them; the
  // destructor drops them in the opposite order.
  pdfContainers_ = std::make_unique<TPDFContainers>(this);
  pdfDescriptions_ =
      std::make_unique<TPDFDescriptionOperator>(session_->WorkDir(), pdfContainers_.get());
  // The default discipline chooser; ActNewUnitAExecute does nothing when it is empty or returns
  // false.
  ChooseDiscipline = [this](int& index) {
    return ChooseSpecialtyKind(io_, this, kDisciplineDialogCaption, index);
  };
  // The form is built before the edition rules run, since ApplyEditionControls finds its widgets
  // by object name.
  BuildForm();
  ApplyEditionControls();

  // The fee cache: every node's fee values now, the roll-up whenever the window is idle and a
  // fee changed, and the hooks that keep it current on loads and node changes.
  feeCache_ = std::make_unique<TFeeCache>(*session_);
  feeCache_->Install();
  SaveServices.fees = feeCache_.get();
  // Every node's fees are collected once up front. FeeModified is then cleared so this first
  // collection does not count as a change for the idle timer.
  for (TProjectNode* n : session_->Tree.PreOrder()) feeCache_->CollectNodeFees(n);
  session_->FeeModified = false;
  // Polls every 250 ms: the cache refreshes when a fee changed and the window is still open, and
  // does nothing once closeEvent sets closed_.
  auto* idle = new QTimer(this);
  idle->setObjectName("FeeIdleTimer");
  idle->setInterval(250);
  connect(idle, &QTimer::timeout, this, [this] {
    if (!closed_ && session_->FeeModified) feeCache_->RefreshIfFeesModified();
  });
  idle->start();
  // The close question's Yes saves the project as a project file.
  if (!session_->hooks.SaveProjectForClose)
    session_->hooks.SaveProjectForClose = [this] {
      return SaveProject(*session_, SaveServices, true, false, "", true, ".LH");
    };
  // The save hook above is set only when the session has none yet, so one already in place stays.
  // These lambdas capture this, which is why the destructor clears the hooks.
  session_->hooks.ViewsChanged = [this] { RefreshViews(); };
  session_->hooks.PageChanged = [this] {
    ApplyTabs();
    pgc_MainChange();
  };
  // Initial fill: tree, résumés, all views, then the page rules for the tab shown first.
  setWindowTitle(Q(session_->Caption));
  RebuildTree();
  ShowResumes();
  RefreshViews();
  pgc_MainChange();
  // FormShow: with the disc-written flag on, the tree takes the focus.
  if (ctx_.settings.IsOriginal) tree_->setFocus();
}

// Clears every hook set on the session, so a session call after this window is gone reaches
// nothing.
TFrmChild::~TFrmChild() {
  if (session_) {
    session_->hooks.ViewsChanged = nullptr;
    session_->hooks.PageChanged = nullptr;
    session_->hooks.SaveProjectForClose = nullptr;
    session_->hooks.CollectNodeFees = nullptr;
    session_->hooks.RefreshNodeFees = nullptr;
    session_->hooks.RefreshAllFees = nullptr;
  }
  // The viewers are children of this window: close them while it still exists.
  pdfDescriptions_.reset();
  pdfContainers_.reset();
  // The views' models watch the session's grids: they go before the session does.
  qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
  // The detail model is a QObject child, not a widget, so the sweep above leaves it; it goes here,
  // before the session table it refers to.
  delete detailModel_;
  detailModel_ = nullptr;
}

// Null when OpenProjectWindow gives back no session; otherwise the new window takes the session.
std::unique_ptr<TFrmChild> TFrmChild::Open(AppContext& ctx, IUserIO& io, TPrjAttri* attri,
                                           const std::string& fileName,
                                           const std::string& password) {
  std::unique_ptr<TProjectSession> session =
      OpenProjectWindow(ctx, io, nullptr, attri, fileName, password);
  if (!session) return nullptr;
  return std::make_unique<TFrmChild>(ctx, io, std::move(session));
}

// The sub-window takes this widget and deletes itself on close; it opens maximized under the
// window's title.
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

  // Each tree item keeps its node's id in Qt::UserRole, which NodeOf and ItemOf rely on; typing
  // starts only through RenameClick, as the edit triggers are off.
  tree_ = new QTreeWidget;
  tree_->setObjectName("TreeListProject");
  tree_->setColumnCount(1);
  tree_->setHeaderLabels({Q("名称")});
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  splitter->addWidget(tree_);
  connect(tree_, &QTreeWidget::currentItemChanged, this, &TFrmChild::TreeCurrentChanged);
  connect(tree_, &QTreeWidget::itemChanged, this, &TFrmChild::TreeItemEdited);
  connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    QTreeWidgetItem* item = tree_->itemAt(pos);
    // The menu opens only on the focused node.
    if (!item || item != tree_->currentItem()) return;
    if (PrepareContextMenu()) popMenu_->exec(tree_->viewport()->mapToGlobal(pos));
  });

  pgcMain_ = new QTabWidget;
  pgcMain_->setObjectName("pgc_Main");
  // Each page control is entered in pageControls_ under its object name. BuildPage adds the inner
  // ones while these tabs are filled.
  pageControls_["pgc_Main"] = pgcMain_;
  for (const TPageInfo* page : PagesOf("pgc_Main"))
    pgcMain_->addTab(BuildPage(*page), Q(page->caption));
  splitter->addWidget(pgcMain_);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({200, 800});
  // Connected after all pages exist so the inner controls are included. refreshing_ keeps the tab
  // changes made by ApplyTabs from re-entering pgc_MainChange.
  for (auto& [name, control] : pageControls_)
    connect(control, &QTabWidget::currentChanged, this, [this] {
      if (!refreshing_) pgc_MainChange();
    });

  BuildPopMenu();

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
  // The third argument is not used; the buttons are looked up by the tab alone.
  session_->GridBinder->OnTabButtons = [this](const TTabButtonSettings& s, const std::string& tab,
                                              const std::string&) { ApplyTabButtons(s, tab); };

  auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
  f2->setObjectName("ShortcutF2");
  // WidgetWithChildrenShortcut keeps the key to the child window holding the focus, so several
  // open projects do not compete for it.
  f2->setContext(Qt::WidgetWithChildrenShortcut);
  connect(f2, &QShortcut::activated, this, &TFrmChild::FormKeyDownF2);
  auto* altUp = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Up), this);
  altUp->setObjectName("ShortcutAltUp");
  altUp->setContext(Qt::WidgetWithChildrenShortcut);
  connect(altUp, &QShortcut::activated, this, &TFrmChild::HotKeyAltUp);
}

// Chooses the page's contents by its sheet name. PDF pages, résumé pages and the unit box are
// fixed layouts. Other pages may get an extra bar on top, an inner page control, or a grid with
// row buttons and a detail table below.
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
    // resumes_ is indexed by the résumé kind, so ShowResumes fills each page from its own record.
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
  // These bars stack above whatever the page holds next.
  if (sheet == "TreeList_StdFee") layout->addWidget(BuildStandardRateBar());
  if (sheet == "ts_Qf") layout->addWidget(BuildSpecialtyEdits());
  if (sheet == "TabSheet_MFee") layout->addWidget(BuildUnitFeeEdits());
  // A page with no grid of its own but an inner control is filled by that control alone.
  if (page.grid == nullptr && page.innerControl && *page.innerControl) {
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
      auto* detail = new QTableView;
      detail->setObjectName(page.detailGrid);
      // One detail model, made on the first detail page, serves every detail table of the window;
      // all of them show the session's cd_RCJ.
      if (!detailModel_) {
        detailModel_ = new TMemTableModel(session_->cd_RCJ, this);
        // cd_RCJAfterPost: a stored detail cell goes back into the bill row.
        detailModel_->onEdited_ = [this](size_t row) {
          // When the binder says the before-post step is active, the row is prepared first and
          // then posted back by the session.
          if (session_->GridBinder->DetailBeforePostActive())
            TTreeListRW::DetailBeforePost(session_->cd_RCJ, row);
          session_->cd_RCJAfterPost();
        };
      }
      detail->setModel(detailModel_);
      detail->setSelectionBehavior(QAbstractItemView::SelectRows);
      detail->setSelectionMode(QAbstractItemView::SingleSelection);
      // Kept for FocusedDetailRow, which finds the row the detail buttons act on.
      detailViews_.push_back(detail);
      detailLayout->addWidget(BuildDetailBar(page.detailGrid));
      detailLayout->addWidget(detail, 1);
      split->addWidget(detailBox);
      split->setStretchFactor(0, 3);
      split->setStretchFactor(1, 1);
      layout->addWidget(split, 1);
    } else {
      layout->addWidget(BuildGridView(page.grid), 1);
    }
  } else {
    layout->addStretch(1);
  }
  return w;
}

// The view is registered even when the session has no grid of that name; it then stays without a
// model.
QWidget* TFrmChild::BuildGridView(const char* gridName) {
  auto* view = new QTreeView;
  view->setObjectName(gridName);
  gridViews_[Q(gridName)] = view;
  TreeList* grid = session_->Grid(gridName);
  if (!grid) return view;
  auto* model = new TTreeListModel(*grid, session_->GridBinder.get(), view);
  models_[Q(gridName)] = model;
  view->setModel(model);
  // The delegate belongs to the view and adds this window's cell rules to the binder's.
  view->setItemDelegate(new TFrmChildDelegate(*session_, view));
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);
  view->setAlternatingRowColors(true);
  view->header()->setSectionsMovable(false);
  // The view's columns and focus follow the grid now, and again whenever the model reports a
  // change of appearance, a focus change or a reset.
  SyncTreeView(*view, *model);
  auto sync = [view, model] { SyncTreeView(*view, *model); };
  connect(model, &TTreeListModel::GridAppearanceChanged, view, sync);
  connect(model, &TTreeListModel::GridFocusChanged, view, sync);
  connect(model, &QAbstractItemModel::modelReset, view, sync);
  // Moving the current cell moves the grid's focused node and column; see GridFocusMoved.
  connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this, model](const QModelIndex& current) { GridFocusMoved(model, current); });
  return view;
}

// The inner tabs hold only grids with their row buttons: no detail table and no extra bars.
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

// The button and panel object names are the ones ApplyPdfButtonState, ImportPdf and the PDF viewer
// placement look for.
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
  // Digits only, with the empty text allowed; the session checks the value when editing ends.
  dxEdit1_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), dxEdit1_));
  connect(dxEdit1_, &QLineEdit::editingFinished, this, [this] { SameCountExit(dxEdit1_, false); });
  // edtBiddingTotalChange: a text that is not a number is undone.
  connect(edtWorkPrjSum_, &QLineEdit::textEdited, this, [this](const QString& text) {
    double v;
    if (!text.isEmpty() && !TryStrToFloat(text.toStdString(), v)) edtWorkPrjSum_->undo();
  });
  return box;
}

// A second name and count box for the same unit on the fee page. ShowNodeEdits and SameCountExit
// keep the count equal to the first pair.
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
  rbUnitPrice_ = new QRadioButton(Q("暂定单价"));
  rbUnitPrice_->setObjectName("rbUnitPrice");
  rbSumprice_ = new QRadioButton(Q("暂定总价"));
  rbSumprice_->setObjectName("rbSumprice");
  row->addWidget(new QLabel(Q("专业工程名称")));
  row->addWidget(edtUnitName_, 2);
  row->addWidget(new QLabel(Q("相同工程数")));
  row->addWidget(SEUnitQty_, 1);
  row->addWidget(rbUnitPrice_);
  row->addWidget(rbSumprice_);
  // The session checks the count and returns the text to show. That text is parsed back, with n
  // starting at 1, and written with the box's signals blocked.
  connect(SEUnitQty_, &QSpinBox::editingFinished, this, [this] {
    if (refreshing_) return;
    const std::string v = session_->dxEdit1Exit(std::to_string(SEUnitQty_->value()), true);
    int64_t n = 1;
    TryStrToInt(v, n);
    QSignalBlocker b(SEUnitQty_);
    SEUnitQty_->setValue(int(n));
  });
  return box;
}

// The standard-rate panel and its two computing buttons; their commands belong to the
// standard fee-rate code, which this build does not have yet.
QWidget* TFrmChild::BuildStandardRateBar() {
  // Both buttons carry the not-available tooltip and only show that message when pressed;
  // ApplyEditionControls decides which of them, and the panel, are visible.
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
  inner->addWidget(new QLabel(Q("地区类别")));
  inner->addWidget(ComboBox1_);
  row->addWidget(pnl14);
  for (auto [name, caption] : {std::pair{"SpeedButton137", "计算上下限控制综合单价"},
                               std::pair{"SpeedButton136", "计算上下限材料单价"}}) {
    QPushButton* b = Button(name, caption);
    b->setToolTip(Q(kNotAvailableYetText));
    connect(b, &QPushButton::clicked, this, &TFrmChild::NotAvailableClick);
    row->addWidget(b);
  }
  row->addStretch(1);
  return bar;
}

// Which edition shows the standard-rate panel and its buttons (by the region of the edition).
void TFrmChild::ApplyEditionControls() {
  // The region decides. 路桥 shows the panel and the price button on the tender side, and 仙  居  县
  // only the price button on the tender side. 黄岩 shows the panel always and both buttons on the
  // tender side, and any other region hides all three. Example: a 黄岩 bid edition shows the panel
  // without buttons.
  const std::string& region = ctx_.setInfo.Region;
  const bool tender = ctx_.setInfo.TenderSide;
  // Substring tests, tried in the order below, so a region text naming two places follows the
  // first match.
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
    if (auto* w = findChild<QWidget*>(name)) w->setVisible(on);
  };
  show("pnl14", panel);
  show("SpeedButton137", price);
  show("SpeedButton136", material);
}

// The three staff résumés share one tab control; each page is named after its résumé sheet.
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
    w->setObjectName(ResumeSheet(s.kind).page);
    auto* layout = new QVBoxLayout(w);
    auto* r = new TResumePage(s.kind, session_->ResumeRecords[size_t(s.kind)], io_);
    resumes_[size_t(s.kind)] = r;
    layout->addWidget(r);
    tabs->addTab(w, Q(s.caption));
  }
  return tabs;
}

// The four row commands as window actions with fixed object names; BuildRowBar makes them once, on
// the first bar.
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
  if (findChildren<QAction*>("actTreeListAppend").isEmpty()) BuildRowActions();
  auto* bar = new QWidget;
  bar->setObjectName(QString("Bar_") + page.sheet);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  const std::string grid = page.grid;
  // The other-item grids insert through SpeedButton5Click, which refuses a row before their total
  // row.
  const bool otherItems = grid == "TreeList_Unit_Other" || grid == "TreeList_Unit_Odd" ||
                          grid == "TreeList_AllOther" || grid == "TreeList_AllOdd" ||
                          grid == "TreeList_MOther";
  // Each button carries its caption as the rowCommand property, which ApplyTabButtons matches to
  // show or hide it. Object names include the sheet, so the buttons of different pages differ.
  auto add = [&](const QString& name, const char* caption, auto slot) {
    auto* b = new QPushButton(Q(caption));
    b->setObjectName(name);
    b->setProperty("rowCommand", caption);
    connect(b, &QPushButton::clicked, this, slot);
    row->addWidget(b);
  };
  const QString sheet = page.sheet;
  // The bill grid's buttons go straight to the session's commands, then focus the returned row and
  // open it for editing.
  if (grid == "TreeList_Section") {
    add("BtnSectionAdd", "增加", [this] {
      AfterRowCommand(session_->Grid("TreeList_Section"), BtnSectionAddClick(*session_), true);
    });
    add("btn_Insert_Section", "插入", [this] {
      AfterRowCommand(session_->Grid("TreeList_Section"), btn_Insert_SectionClick(*session_),
                      true);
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
  row->addStretch(1);
  return bar;
}

// The detail buttons act on the session's cd_RCJ rows and reload the shared detail model.
QWidget* TFrmChild::BuildDetailBar(const char* detailGrid) {
  auto* bar = new QWidget;
  bar->setObjectName(QString("Bar_") + detailGrid);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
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

// Finds the bar named after the tab sheet and shows each row button as the binder's settings say;
// a tab without such a bar is left alone.
void TFrmChild::ApplyTabButtons(const TTabButtonSettings& s, const std::string& tab) {
  auto* bar = findChild<QWidget*>(Q("Bar_" + tab));
  if (!bar) return;
  for (auto* b : bar->findChildren<QPushButton*>()) {
    const QString c = b->property("rowCommand").toString();
    if (c == Q("增加")) b->setVisible(s.add);
    if (c == Q("插入")) b->setVisible(s.insert);
    if (c == Q("删除")) b->setVisible(s.del);
    if (c == Q("全部删除")) b->setVisible(s.clear);
  }
}

// The detail rows are reloaded even when no row came back. The row is then focused in its view at
// the grid's focused column, or column 0 when that is -1. It is opened for editing when edit is
// true.
void TFrmChild::AfterRowCommand(TreeList* grid, TreeListNode* row, bool edit) {
  if (detailModel_) detailModel_->Reload();
  if (!grid || !row) return;
  auto m = models_.find(Q(grid->name));
  QTreeView* view = GridView(Q(grid->name));
  if (m == models_.end() || !view) return;
  int col = std::max(0, grid->FocusedColumn());
  const QModelIndex index = m->second->IndexOf(row, col);
  view->setFocus();
  view->setCurrentIndex(index);
  view->scrollTo(index);
  if (edit) view->edit(index);
}

// The binder's current grid, set by the page-change rules; the shared row commands act on it, not
// on the page whose button was pressed.
static TreeList* CurrentGridOf(TProjectSession& s) { return s.GridBinder->GetTreeList(); }

void TFrmChild::actTreeListAppendExecute() {
  TreeList* g = CurrentGridOf(*session_);
  if (g) AfterRowCommand(g, session_->AppendRow(*g, true), true);
}

void TFrmChild::actTreeListInsertExecute() {
  TreeList* g = CurrentGridOf(*session_);
  if (g) AfterRowCommand(g, session_->InsertRow(*g), true);
}

void TFrmChild::SpeedButton5Click() {
  TreeList* g = CurrentGridOf(*session_);
  if (!g) return;
  // The row count tells whether the insertion was accepted; a refused insertion leaves the focus
  // where it was.
  const size_t before = g->Count();
  session_->SpeedButton5Click(*g);
  if (g->Count() > before) AfterRowCommand(g, g->Focused(), true);
}

void TFrmChild::actTreeListDeleteExecute() {
  TreeList* g = CurrentGridOf(*session_);
  if (!g) return;
  session_->DeleteRow(*g);
  // After a deletion the grid's new focused row gets the view's focus, without an editor.
  AfterRowCommand(g, g->Focused(), false);
}

void TFrmChild::actTreeListDeleleAllExecute() {
  TreeList* g = CurrentGridOf(*session_);
  if (!g) return;
  session_->actTreeListDeleleAllExecute(*g);
  AfterRowCommand(g, g->Focused(), false);
}

// The focused row of the detail grid that is on screen (-1: none).
static int FocusedDetailRow(const std::vector<QTableView*>& views) {
  for (QTableView* v : views)
    if (v->isVisible() && v->currentIndex().isValid()) return v->currentIndex().row();
  for (QTableView* v : views)
    if (v->currentIndex().isValid()) return v->currentIndex().row();
  return -1;
}

void TFrmChild::RCJAppendRecord() {
  session_->RCJAppendRecord();
  if (detailModel_) detailModel_->Reload();
}

void TFrmChild::RCJInsertRecord() {
  const int row = FocusedDetailRow(detailViews_);
  // Nothing is inserted without a focused detail row inside the table.
  if (row < 0 || size_t(row) >= session_->cd_RCJ.RowCount()) return;
  int64_t code = 0;
  // The focused row's code field is handed to the session as an int; code starts at 0 before it is
  // read.
  session_->cd_RCJ.Get(size_t(row), kDetailCodeField).TryAsInt64(code);
  session_->RCJInsertRecord(int(code));
  if (detailModel_) detailModel_->Reload();
}

void TFrmChild::RCJDeleteRecord() {
  const int row = FocusedDetailRow(detailViews_);
  // With no focused row nothing is deleted, but the model is still reloaded.
  if (row >= 0) session_->RCJDeleteRecord(size_t(row));
  if (detailModel_) detailModel_->Reload();
}

void TFrmChild::RCJDeleteAllRecord() {
  session_->RCJDeleteAllRecord();
  if (detailModel_) detailModel_->Reload();
}

// The tree's context menu. N2's caption is fixed at construction by ImportAsZB, and the four
// interface items only show the not-available message.
void TFrmChild::BuildPopMenu() {
  popMenu_ = new QMenu(this);
  popMenu_->setObjectName("PopMenu");
  const struct {
    const char* name;
    const char* caption;
    void (TFrmChild::*slot)();
  } items[] = {
      {"MenNewProgram", "新建单位工程", &TFrmChild::ActNewProgramExecute},
      {"MenNewUnitA", "新建专业工程", &TFrmChild::ActNewUnitAExecute},
      {"MenDelNode", "删除节点", &TFrmChild::MenDelNodeClick},
      {"Rename", "重命名", &TFrmChild::RenameClick},
      {"MenPrjProperty", "工程属性", &TFrmChild::MenPrjPropertyClick},
      {"N2", ctx_.settings.ImportAsZB ? "导出招标标准接口数据" : "导出标准接口数据",
       &TFrmChild::NotAvailableClick},
      {"XML2", "导入标准接口数据", &TFrmChild::NotAvailableClick},
      {"N8", "导入造价枢纽接口数据", &TFrmChild::NotAvailableClick},
      {"N9", "导入造价枢纽", &TFrmChild::NotAvailableClick},
  };
  for (const auto& item : items) {
    QAction* a = popMenu_->addAction(Q(item.caption));
    a->setObjectName(item.name);
    connect(a, &QAction::triggered, this, item.slot);
  }
  for (const char* name : {"N2", "XML2", "N8", "N9"})
    if (auto* a = popMenu_->findChild<QAction*>(name)) a->setToolTip(Q(kNotAvailableYetText));
}

// ---------------------------------------------------------------------------------------------
// Showing the session
// ---------------------------------------------------------------------------------------------

QTabWidget* TFrmChild::PageControl(const QString& name) const {
  auto it = pageControls_.find(name);
  return it == pageControls_.end() ? nullptr : it->second;
}

QTreeView* TFrmChild::GridView(const QString& name) const {
  auto it = gridViews_.find(name);
  return it == gridViews_.end() ? nullptr : it->second;
}

// Looks the node up by the id kept in the item's Qt::UserRole.
TProjectNode* TFrmChild::NodeOf(const QTreeWidgetItem* item) const {
  if (!item) return nullptr;
  return session_->Tree.Find(item->data(0, Qt::UserRole).toULongLong());
}

// A linear walk over all items, comparing the stored ids.
QTreeWidgetItem* TFrmChild::ItemOf(const TProjectNode* node) const {
  if (!node) return nullptr;
  for (QTreeWidgetItemIterator it(tree_); *it; ++it)
    if ((*it)->data(0, Qt::UserRole).toULongLong() == node->id) return *it;
  return nullptr;
}

// refreshing_ is saved and restored rather than cleared, so a call nested in another redraw keeps
// the outer state. The blocker keeps setText and setCurrentItem from reaching TreeItemEdited and
// TreeCurrentChanged.
void TFrmChild::RebuildTree() {
  const bool was = refreshing_;
  refreshing_ = true;
  QSignalBlocker block(tree_);
  // Same nodes in the same order: only texts change, so an open editor survives.
  std::vector<TProjectNode*> nodes = session_->Tree.PreOrder();
  std::vector<QTreeWidgetItem*> items;
  for (QTreeWidgetItemIterator it(tree_); *it; ++it) items.push_back(*it);
  // The tree counts as the same when both pre-order walks have equal length and each item carries
  // its node's id under its node's parent.
  bool same = nodes.size() == items.size();
  for (size_t i = 0; same && i < nodes.size(); ++i)
    same = items[i]->data(0, Qt::UserRole).toULongLong() == nodes[i]->id &&
           NodeOf(items[i]->parent()) == nodes[i]->parent;
  if (same) {
    for (size_t i = 0; i < nodes.size(); ++i)
      if (items[i]->text(0) != Q(nodes[i]->text)) items[i]->setText(0, Q(nodes[i]->text));
  } else {
    tree_->clear();
    const QIcon icons[3] = {style()->standardIcon(QStyle::SP_DirHomeIcon),
                            style()->standardIcon(QStyle::SP_DirIcon),
                            style()->standardIcon(QStyle::SP_FileIcon)};
    std::map<const TProjectNode*, QTreeWidgetItem*> made;
    // Pre-order puts each parent before its children, so the parent item already exists; a node
    // whose parent was not made becomes a top-level item.
    for (TProjectNode* n : nodes) {
      QTreeWidgetItem* item = n->parent && made.count(n->parent)
                                  ? new QTreeWidgetItem(made[n->parent])
                                  : new QTreeWidgetItem(tree_);
      item->setText(0, Q(n->text));
      item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(n->id));
      // The image index picks the home, folder or file icon; values outside 0..2 are clamped, so
      // -1 shows the home icon and 5 the file icon.
      item->setIcon(0, icons[std::clamp(n->imageIndex, 0, 2)]);
      item->setFlags(item->flags() | Qt::ItemIsEditable);
      made[n] = item;
    }
    tree_->expandAll();
  }
  // The session's focused node becomes the current item while signals are still blocked.
  if (QTreeWidgetItem* f = ItemOf(session_->Tree.focused)) tree_->setCurrentItem(f);
  refreshing_ = was;
}

// Tab states are looked up by the sheet's object name and active pages by the control's name;
// nothing is done while the session has no tab states.
void TFrmChild::ApplyTabs() {
  if (session_->TabStates.empty()) return;
  const bool was = refreshing_;
  refreshing_ = true;
  for (auto& [name, control] : pageControls_) {
    for (int i = 0; i < control->count(); ++i) {
      auto it = session_->TabStates.find(control->widget(i)->objectName().toStdString());
      if (it == session_->TabStates.end()) continue;
      control->setTabVisible(i, it->second.visible);
      control->setTabText(i, Q(it->second.caption));
    }
    auto active = session_->ActivePages.find(name.toStdString());
    // findChild also searches nested inner controls, so the page is made current only when it is a
    // tab of this control itself.
    if (active != session_->ActivePages.end())
      if (auto* page = control->findChild<QWidget*>(Q(active->second)))
        if (control->indexOf(page) >= 0) control->setCurrentWidget(page);
  }
  refreshing_ = was;
}

void TFrmChild::ShowNodeEdits() {
  const bool was = refreshing_;
  refreshing_ = true;
  const TNodeEdits& e = session_->NodeEdits;
  edtWorkPrjName_->setText(Q(e.unitName));
  EdtMName_->setText(Q(e.unitName));
  dxEdit1_->setText(Q(e.unitSameCount));
  EdtMSameCount_->setText(Q(e.unitSameCount));
  edtWorkPrjSum_->setText(Q(e.unitFee));
  edtUnitName_->setText(Q(e.specialtyName));
  {
    QSignalBlocker b(SEUnitQty_);
    SEUnitQty_->setValue(e.specialtySameCount);
  }
  rbUnitPrice_->setChecked(e.unitPriceMode);
  rbSumprice_->setChecked(!e.unitPriceMode);
  // Who may type where: the tender side names units and specialties, the bid side enters the
  // unit's bid total; free-edit state opens everything.
  const bool free = session_->GridBinder && session_->GridBinder->FreeEdit;
  const bool tender = session_->TenderSide();
  for (QLineEdit* name : {edtWorkPrjName_, dxEdit1_, edtUnitName_, EdtMName_})
    name->setEnabled(free || tender);
  edtWorkPrjSum_->setEnabled(free || !tender);
  SEUnitQty_->setReadOnly(!free && !tender);
  EdtMSameCount_->setReadOnly(!free && !tender);
  refreshing_ = was;
}

// Entries stay null for résumé pages that were not built, and are skipped.
void TFrmChild::ShowResumes() {
  for (TResumePage* r : resumes_)
    if (r) r->ShowRecord();
}

// Redraws everything from the session: tree, tabs, edit boxes, the titles of this window and its
// sub-window, the detail rows and the location box.
void TFrmChild::RefreshViews() {
  RebuildTree();
  ApplyTabs();
  ShowNodeEdits();
  setWindowTitle(Q(session_->Caption));
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->setWindowTitle(windowTitle());
  if (detailModel_) detailModel_->Reload();
  // The location box of a regional edition's specialty.
  QStringList items;
  for (const std::string& item : session_->LocationBoxItems) items << Q(item);
  QStringList shown;
  for (int i = 0; i < ComboBox1_->count(); ++i) shown << ComboBox1_->itemText(i);
  // The box is refilled only when its items differ, so an unchanged list keeps its selection.
  if (items != shown) {
    QSignalBlocker b(ComboBox1_);
    ComboBox1_->clear();
    ComboBox1_->addItems(items);
  }
}

// ---------------------------------------------------------------------------------------------
// Tree
// ---------------------------------------------------------------------------------------------

bool TFrmChild::FocusNode(TProjectNode* node) {
  QTreeWidgetItem* item = ItemOf(node);
  if (!item) return false;
  tree_->setCurrentItem(item);
  return session_->Tree.focused == node;
}

void TFrmChild::TreeCurrentChanged(QTreeWidgetItem* current, QTreeWidgetItem*) {
  if (refreshing_ || closed_) return;
  TProjectNode* node = NodeOf(current);
  TProjectNode* old = session_->Tree.focused;
  if (!node || node == old) return;
  // The tree is disabled while the session saves the node left and loads the new one, so no
  // further click arrives meanwhile.
  tree_->setEnabled(false);
  const bool ok = session_->TreeListProjectChangeNode(old, node);
  tree_->setEnabled(true);
  if (!ok) {
    // The save of the node left failed: the focus stays on it.
    QSignalBlocker b(tree_);
    if (QTreeWidgetItem* back = ItemOf(old)) tree_->setCurrentItem(back);
  }
  RefreshViews();
  pgc_MainChange();
}

// No state from the session means no menu; otherwise each named action takes its visibility and
// enabled state.
bool TFrmChild::PrepareContextMenu() {
  std::optional<TContextMenuState> state =
      session_->TreeListProjectContextPopup(session_->Tree.focused);
  if (!state) return false;
  const std::pair<const char*, const TMenuItemState*> items[] = {
      {"MenNewProgram", &state->MenNewProgram}, {"MenNewUnitA", &state->MenNewUnitA},
      {"MenDelNode", &state->MenDelNode},       {"Rename", &state->Rename},
      {"MenPrjProperty", &state->MenPrjProperty}, {"N2", &state->N2},
      {"XML2", &state->XML2},                   {"N8", &state->N8},
      {"N9", &state->N9}};
  for (const auto& [name, s] : items)
    if (auto* a = popMenu_->findChild<QAction*>(name)) {
      a->setVisible(s->visible);
      a->setEnabled(s->enabled);
    }
  return true;
}

void TFrmChild::ActNewProgramExecute() {
  session_->ActNewProgramExecute();
  RefreshViews();
  pgc_MainChange();
}

void TFrmChild::ActNewUnitAExecute() {
  int index = 0;
  if (!ChooseDiscipline || !ChooseDiscipline(index)) return;
  // The chooser counts from 0, the session's disciplines from 1.
  session_->ActNewUnitAExecute(index + 1);
  RefreshViews();
  pgc_MainChange();
}

void TFrmChild::MenDelNodeClick() {
  session_->MenDelNodeClick(session_->Tree.focused);
  RefreshViews();
  pgc_MainChange();
}

void TFrmChild::RenameClick() {
  // The session decides whether renaming is allowed now; the editor then ends in TreeItemEdited.
  if (!session_->TreeListProjectEditing()) return;
  if (QTreeWidgetItem* item = tree_->currentItem()) tree_->editItem(item, 0);
}

void TFrmChild::TreeItemEdited(QTreeWidgetItem* item) {
  if (refreshing_) return;
  TProjectNode* node = NodeOf(item);
  if (!node) return;
  const std::string typed = item->text(0).toStdString();
  // An unchanged text needs nothing from the session.
  if (typed == node->text) return;
  // Refused or not: the item shows the node's text afterwards (trimmed, or the old one).
  session_->TreeListProjectNameValidate(node, typed);
  QSignalBlocker b(tree_);
  item->setText(0, Q(node->text));
  RefreshViews();
}

// Edits the root project's attributes in the new-project dialog and writes the result back into
// the root record, the tree text and the project-info rows.
void TFrmChild::MenPrjPropertyClick() {
  TProjectNode* root = session_->Tree.Root();
  if (!root || !root->project) return;
  TPrjAttri& r = *root->project;
  TreeList* info = session_->Grid("TreeList_ProjectInfo");
  const int var = info ? ColumnOf(*info, "变量") : -1;
  const int content = info ? ColumnOf(*info, "内容") : -1;
  auto row = [&](const char* key) -> TreeListNode* {
    return var >= 0 && content >= 0 ? FindNodeByText(*info, size_t(var), key) : nullptr;
  };
  TreeListNode* companyRow = row("Prj_BuildCompany");
  // The company is read from the info grid before the dialog, so it holds the grid's value, or ""
  // without that row, even when the dialog is cancelled.
  r.BuildCompany = companyRow ? companyRow->Text(size_t(content)) : "";
  TProjectNameFields fields{r.BuildCompany, r.ProjectName, r.PasswordDigest, r.LockDigest};
  // Mode 0 for the dialog; on cancel the other fields stay as they were.
  if (!ShowNewProjectDialog(this, ctx_, io_, 0, fields)) return;
  r.BuildCompany = fields.BuildCompany;
  r.ProjectName = fields.ProjectName;
  r.PasswordDigest = fields.PasswordDigest;
  r.LockDigest = fields.LockDigest;
  root->text = r.ProjectName;
  if (TreeListNode* n = row("Prj_ProjectName")) n->SetText(size_t(content), r.ProjectName);
  if (TreeListNode* c = row("Prj_BuildCompany")) c->SetText(size_t(content), r.BuildCompany);
  RefreshViews();
}

void TFrmChild::NotAvailableClick() { io_.Inform(kNotAvailableYetText, "提示"); }

// Ignored during a redraw. The session checks the typed count and returns the text to show, and
// both unit count boxes get it with their signals blocked.
void TFrmChild::SameCountExit(QLineEdit* box, bool specialtyBox) {
  if (refreshing_) return;
  const QString v = Q(session_->dxEdit1Exit(box->text().toStdString(), specialtyBox));
  // The two boxes of the unit show the same count.
  for (QLineEdit* b : {dxEdit1_, EdtMSameCount_}) {
    QSignalBlocker block(b);
    b->setText(v);
  }
}

void TFrmChild::FormKeyDownF2() {
  // Works only in the free-edit state; column settings come from the ColumnSettings hook when one
  // is set, otherwise the not-available message shows.
  if (!session_->GridBinder || !session_->GridBinder->FreeEdit) return;
  if (ColumnSettings)
    ColumnSettings();
  else
    NotAvailableClick();
}

// The hot key toggles the free-edit state; that command belongs to the import and check
// commands of the window, which this build does not have yet.
void TFrmChild::HotKeyAltUp() { NotAvailableClick(); }

// ---------------------------------------------------------------------------------------------
// Pages
// ---------------------------------------------------------------------------------------------

void TFrmChild::pgc_MainChange() {
  // Does nothing after close or while pgc_Main shows no page. Only sheets known to the page table
  // are recorded as active.
  if (closed_ || !pgcMain_->currentWidget()) return;
  // The session learns the shown sheet of every page control, then the page-change rules set the
  // binder's current grid, folders and columns (an inner control may move to its first visible
  // sheet, which the tabs then follow).
  for (auto& [name, control] : pageControls_)
    if (control->currentWidget() && FindPageBySheet(control->currentWidget()->objectName().toStdString()))
      session_->ActivePages[name.toStdString()] = control->currentWidget()->objectName().toStdString();
  // The sheet is read before the page rules run, so the PDF shown below belongs to the sheet that
  // was shown on entry.
  const std::string sheet = pgcMain_->currentWidget()->objectName().toStdString();
  ::tl::pgc_MainChange(*session_);
  ApplyTabs();
  if (sheet == "ts_baseinfo") ShowTenderPdf();
  if (sheet == "ts_baseinfo2") ShowBidPdf();
  ApplyPdfButtonState();
  if (detailModel_) detailModel_->Reload();
}

// Mirrors the view's current cell into the grid's focused node and column. The detail rows follow
// only for a grid that has a detail table and is the binder's current grid.
void TFrmChild::GridFocusMoved(TTreeListModel* model, const QModelIndex& index) {
  if (refreshing_ || closed_) return;
  TreeList& grid = model->Grid();
  TreeListNode* node = model->NodeOf(index);
  if (node && grid.Focused() != node) grid.SetFocused(node);
  if (index.isValid()) grid.SetFocusedColumn(index.column());
  const TPageInfo* page = FindPageByGrid(grid.name);
  if (page && page->detailGrid && *page->detailGrid && session_->GridBinder->GetTreeList() == &grid) {
    session_->TreeList_AllMeasure_TecChangeNode(grid);
    if (detailModel_) detailModel_->Reload();
  }
}

// ---------------------------------------------------------------------------------------------
// Explanation PDFs
// ---------------------------------------------------------------------------------------------

void TFrmChild::ShowTenderPdf() {
  // A PDF already shown is left alone. A failure is reported only when the file exists, so a
  // project without that PDF stays silent.
  if (!pdfDescriptions_ || pdfDescriptions_->IsShown(kTenderPdfName)) return;
  pdfDescriptions_->Show(kTenderPdfName, "pnlZBSMMain");
  if (!pdfDescriptions_->IsShown(kTenderPdfName) && pdfDescriptions_->Exists(kTenderPdfName))
    io_.Inform("文件【" + pdfDescriptions_->GetFileName(kTenderPdfName) + "】无法显示", "提示",
               MsgKind::Warning);
}

void TFrmChild::ShowBidPdf() {
  if (!pdfDescriptions_ || pdfDescriptions_->IsShown(kBidPdfName)) return;
  pdfDescriptions_->Show(kBidPdfName, "Panel_TBSMMain");
  if (!pdfDescriptions_->IsShown(kBidPdfName) && pdfDescriptions_->Exists(kBidPdfName))
    io_.Inform("文件【" + pdfDescriptions_->GetFileName(kBidPdfName) + "】无法显示", "提示",
               MsgKind::Warning);
}

// With no state for the sheet the buttons stay as they are; the document's final state is passed
// to the rule.
void TFrmChild::ApplyPdfButtonState() {
  if (!pgcMain_->currentWidget()) return;
  const std::optional<TPdfButtonState> s = PdfButtonStateFor(
      session_->AppPath(), pgcMain_->currentWidget()->objectName().toStdString(),
      ctx_.IsFinalState());
  if (!s) return;
  const std::pair<const char*, bool> buttons[] = {{"Btn_ImportZBSMPDF", s->importTender},
                                                  {"Btn_ZBSMClear", s->clearTender},
                                                  {"Btn_ImportTBSM", s->importBid},
                                                  {"Btn_ClearTBSM", s->clearBid}};
  for (const auto& [name, on] : buttons)
    if (auto* b = findChild<QPushButton*>(name)) b->setEnabled(on);
}

// The viewers go first so the PDF files are closed before they are deleted from the work folder.
void TFrmChild::ReleasePdfDescriptions() {
  pdfDescriptions_.reset();
  DeletePdfDescriptions(session_->WorkDir());
}

void TFrmChild::ImportPdf(bool tender) {
  if (!pdfDescriptions_) return;
  auto* import = findChild<QPushButton*>(tender ? "Btn_ImportZBSMPDF" : "Btn_ImportTBSM");
  auto* clear = findChild<QPushButton*>(tender ? "Btn_ZBSMClear" : "Btn_ClearTBSM");
  import->setEnabled(false);
  // Both buttons stay disabled while the file dialog is open and the copy runs.
  clear->setEnabled(false);
  std::string path;
  if (io_.ChooseOpenFile(kPdfImportCaption, kPdfImportFilter, path)) {
    const char* name = tender ? kTenderPdfName : kBidPdfName;
    // Choosing the project's own copy would delete it before it is copied: it simply stays.
    std::error_code ec;
    // On an error ec is set and false comes back, so the copy goes ahead.
    const bool itself = std::filesystem::equivalent(path, pdfDescriptions_->GetFileName(name), ec);
    if (!itself) {
      // The viewer of that PDF is closed before the new copy is made.
      pdfDescriptions_->Close(name);
      CopyPdfDescription(session_->WorkDir(), name, path, io_);
    }
    if (tender)
      ShowTenderPdf();
    else
      ShowBidPdf();
  }
  import->setEnabled(true);
  clear->setEnabled(true);
}

void TFrmChild::Btn_ImportZBSMPDFClick() { ImportPdf(true); }
void TFrmChild::Btn_ImportTBSMClick() { ImportPdf(false); }
// Clearing closes the viewer of the tender PDF; the bid one below does the same for its own.
void TFrmChild::Btn_ZBSMClearClick() {
  if (pdfDescriptions_) pdfDescriptions_->Close(kTenderPdfName);
}
void TFrmChild::Btn_ClearTBSMClick() {
  if (pdfDescriptions_) pdfDescriptions_->Close(kBidPdfName);
}

// ---------------------------------------------------------------------------------------------
// Closing
// ---------------------------------------------------------------------------------------------

void TFrmChild::closeEvent(QCloseEvent* event) {
  // A second close after one that went through is accepted without asking again.
  if (closed_) {
    event->accept();
    return;
  }
  // The session's close question can keep the window open.
  if (session_->FormCloseQuery() == TCloseAnswer::KeepOpen) {
    event->ignore();
    return;
  }
  // closed_ is set first so the idle timer and the tree and grid handlers stop before the session
  // closes. The PDFs are released before FormClose, and OnClosed runs last, after the event is
  // accepted.
  closed_ = true;
  ReleasePdfDescriptions();
  session_->FormClose();
  event->accept();
  if (OnClosed) OnClosed();
}

}  // namespace tl
