/*
 * Runs the rule engine on a project and shows its findings as a tree. The tree holds the whole
 * project, each unit and each specialty, each level with its result categories and the finding
 * rows under them. The constructor builds that skeleton and starts a one-shot timer. Timer1Timer
 * calls env_.Run, which reports each level it starts through OnStatus, then places the findings
 * with AddResultRow, prunes empty branches and fits the columns. Item data on the nodes is read
 * back by double-click, the report preview and the Excel export. ShowCheckResult wraps the dialog
 * and applies 修正 afterwards.
 */
#include "tenderloom/checks/ui/frm_check_result.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "tenderloom/base/qt_text.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/checks/ui/check_result_export.h"
#include "tenderloom/projectfiles/zip_project.h"

namespace tl {

namespace {

using ::tl::Q;

// Columns of CheckList.
enum Column {
  XMColumn,
  CheckTypeColumn,
  IndexColumn,
  CodeColumn,
  NameColumn,
  ValueColumn,
  CalValueColumn,
  // This hidden column holds the finding's position in its grid. An empty cell marks a row that
  // cannot be located.
  NoColumn,
  ColumnCount
};

// Item data: which level a level node stands for.
constexpr int kLevelRole = Qt::UserRole + 1;
// Set on level nodes: the unit's or specialty's data file name, empty for the whole project.
// LevelNode matches findings against it.
constexpr int kFileIdRole = Qt::UserRole + 2;
// Set on finding rows in NoColumn: the row guid that is passed on to LocateRow.
constexpr int kGuidRole = Qt::UserRole + 3;

// The background that BuildTree paints on level and category nodes.
const QColor kLevelColour(0xE1, 0xFF, 0xF9);  // $F9FFE1

// Pairs a category caption shown in the tree with the object name of the grid its rows come from.
struct GridOf {
  const char* category;
  const char* grid;
};

// An entry's position in its level's table is the index that a finding's Category refers to, and
// its caption is how AddResultRow finds the category node. Reordering or renaming an entry
// therefore changes where findings land. Any level other than Whole or Unit gets the specialty
// table.
const std::vector<GridOf>& GridTable(TCheckLevel level) {
  static const std::vector<GridOf> whole = {
      {"工程信息", "TreeList_ProjectInfo"},    {"取费项目", "TreeList_WorkPrjInfo"},
      {"技术措施", "TreeList_AllMeasure_Tec"}, {"组织措施", "TreeList_All_Measure_Org"},
      {"安全施工", "Grid_Security"},           {"文明施工", "Grid_Civilization"},
      {"环境保护", "Grid_Environment"},        {"临时设施", "Grid_Temporary"},
      {"其他项目", "TreeList_AllOther"},       {"零星项目", "TreeList_AllOdd"},
      {"主要人工", "TreeList_AllRCJ"},         {"主要材料", "TreeList_AllMaterial"},
      {"主要机械", "TreeList_AllJX"},          {"甲供材料", "TreeList_AllJG"}};
  static const std::vector<GridOf> unit = {
      {"取费项目", "TreeList_MFee"},        {"其他项目", "TreeList_MOther"},
      {"暂列费用", "TreeList_MLimited"},    {"暂列材料", "TreeList_MCLLimited"},
      {"暂列工日", "TreeList_MRGLimited"},  {"暂列专业", "TreeList_MUnitLimited"},
      {"总承包服务", "TreeList_MServerFee"}};
  static const std::vector<GridOf> single = {{"取费项目", "TreeList_QF"},
                                             {"分部分项", "TreeList_Section"},
                                             {"措施项目", "TreeList_Unit_Measure_Tec"},
                                             {"组织措施", "TreeList_Unit_Measure_Org"},
                                             {"其他项目", "TreeList_Unit_Other"},
                                             {"零星项目", "TreeList_Unit_Odd"},
                                             {"主要人工", "TreeList_Unit_WorkerPrice"},
                                             {"主要材料", "TreeList_Unit_C"},
                                             {"主要机械", "TreeList_Unit_J"},
                                             {"甲供材料", "TreeList_Unit_JG"},
                                             {"暂列金额", "TreeList_SLimited"},
                                             {"暂列材料", "TreeList_SCLLimited"},
                                             {"暂列专业", "TreeList_SUnitLimited"},
                                             {"暂列工日", "TreeList_SRGLimited"},
                                             {"总承包服务", "TreeList_SServerFee"},
                                             {"规费税金", "TreeList_Tax"}};
  return level == TCheckLevel::Whole ? whole : level == TCheckLevel::Unit ? unit : single;
}

}  // namespace

const std::vector<std::string>& ResultCategories(TCheckLevel level) {
  // Each list is built once, on the first call, and the returned references stay valid for the
  // program's lifetime.
  static const auto names = [](TCheckLevel l) {
    std::vector<std::string> out;
    for (const GridOf& g : GridTable(l)) out.push_back(g.category);
    return out;
  };
  static const std::vector<std::string> whole = names(TCheckLevel::Whole);
  static const std::vector<std::string> unit = names(TCheckLevel::Unit);
  static const std::vector<std::string> single = names(TCheckLevel::Single);
  return level == TCheckLevel::Whole ? whole : level == TCheckLevel::Unit ? unit : single;
}

// Returns an empty string when the caption is not in the level's table; CheckListDblClick then
// does nothing.
std::string ResultCategoryGrid(TCheckLevel level, const std::string& category) {
  for (const GridOf& g : GridTable(level))
    if (category == g.category) return g.grid;
  return {};
}

TfrmCheckResult::TfrmCheckResult(TCheckResultEnv env, QWidget* parent)
    : QDialog(parent), env_(std::move(env)) {
  setObjectName("frmCheckResult");
  // Mode 1 is a check; any other mode is a calculation.
  setWindowTitle(env_.Request.Mode == 1 ? "检查" : "计算");
  resize(760, 502);
  // An env without these gets RunCheck and CopyCorrectedFilesBack.
  if (!env_.Run) env_.Run = RunCheck;
  if (!env_.CopyBack) env_.CopyBack = CopyCorrectedFilesBack;

  auto* layout = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  btnWrite_ = new QPushButton("导出到Excel", this);
  btnWrite_->setObjectName("btnWrite");
  btnWrite_->setVisible(env_.ShowExcelExport);
  BtnUpDate_ = new QPushButton("修正", this);
  BtnUpDate_->setObjectName("BtnUpDate");
  // Stays off until a run ends with something 修正 may act on (see Timer1Timer).
  BtnUpDate_->setEnabled(false);
  BtnCancel_ = new QPushButton("关闭", this);
  BtnCancel_->setObjectName("BtnCancel");
  btn1_ = new QPushButton("预览", this);
  btn1_->setObjectName("btn1");
  // The check report (符合性检查报表) needs the report run the main window provides.
  btn1_->setEnabled(bool(env_.PrintCheckReport));
  bar->addWidget(btnWrite_);
  bar->addWidget(btn1_);
  bar->addStretch();
  bar->addWidget(BtnUpDate_);
  bar->addWidget(BtnCancel_);
  layout->addLayout(bar);

  CheckList_ = new QTreeWidget(this);
  CheckList_->setObjectName("CheckList");
  CheckList_->setColumnCount(ColumnCount);
  CheckList_->setHeaderLabels(
      {"项目名称", "类型", "行号", "编码", "名称", "填报值", "计算值", "序号"});
  CheckList_->setColumnHidden(NoColumn, true);
  CheckList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layout->addWidget(CheckList_, 1);

  Panel2_ = new QLabel(
      "注意：编制\"招标控制价\"报价时允许【人工费+机械费】与计算值不相等，\n"
      "               且由于【人工费+机械费】与计算值不相等引起的计算性错误，不需要修正。",
      this);
  Panel2_->setObjectName("Panel2");
  // The note appears only for calculation runs with a nonzero ReportType.
  Panel2_->setVisible(env_.Request.Mode == 0 && env_.ReportType != 0);
  layout->addWidget(Panel2_);

  auto* status = new QStatusBar(this);
  StatePane_ = new QLabel(this);
  StatePane_->setTextFormat(Qt::PlainText);  // messages carry names from rule and project files
  StatePane_->setObjectName("StatePane");
  ProgressBar_ = new QProgressBar(this);
  ProgressBar_->setObjectName("ProgressBar");
  FieldStatus_ = new QLabel("0", this);
  FieldStatus_->setObjectName("FieldStatus");
  status->addWidget(StatePane_, 1);
  status->addWidget(ProgressBar_);
  status->addWidget(FieldStatus_);
  layout->addWidget(status);

  connect(BtnUpDate_, &QPushButton::clicked, this, &TfrmCheckResult::BtnUpDateClick);
  connect(BtnCancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(btn1_, &QPushButton::clicked, this, &TfrmCheckResult::btn1Click);
  connect(btnWrite_, &QPushButton::clicked, this, &TfrmCheckResult::btnWriteClick);
  connect(CheckList_, &QTreeWidget::itemDoubleClicked, this, &TfrmCheckResult::CheckListDblClick);

  // The skeleton must exist before any finding arrives, and the bar needs its range before the
  // first status message.
  BuildTree();
  ProgressBar_->setRange(0, RunSteps());
  ProgressBar_->setValue(0);

  Timer1_ = new QTimer(this);
  Timer1_->setObjectName("Timer1");
  Timer1_->setInterval(1000);
  connect(Timer1_, &QTimer::timeout, this, &TfrmCheckResult::Timer1Timer);
  // The run starts a second later from the event loop rather than inside the constructor.
  Timer1_->start();

  // Centred on the primary screen's free area. Without a screen, the window keeps the position Qt
  // gives it.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

TfrmCheckResult::~TfrmCheckResult() = default;

void TfrmCheckResult::BuildTree() {
  auto addLevel = [this](QTreeWidgetItem* parent, const std::string& name, TCheckLevel level,
                         const std::string& fileId) {
    // Each level node gets its name, level and file id, plus one child for every category of its
    // level. Unused categories are removed after the run.
    auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(CheckList_);
    node->setText(XMColumn, Q(name));
    node->setData(XMColumn, kLevelRole, static_cast<int>(level));
    node->setData(XMColumn, kFileIdRole, Q(fileId));
    for (const std::string& category : ResultCategories(level)) {
      auto* c = new QTreeWidgetItem(node);
      c->setText(XMColumn, Q(category));
    }
    return node;
  };
  // The whole project is the only top-level node; units go under it and specialties under their
  // unit.
  QTreeWidgetItem* root = addLevel(nullptr, "工程项目", TCheckLevel::Whole, "");
  for (const TCheckUnitRecord& u : env_.Request.Project.Units) {
    QTreeWidgetItem* unit = addLevel(root, u.Name, TCheckLevel::Unit, u.DataFileName);
    for (const TCheckSingleRecord& s : u.Singles)
      addLevel(unit, s.Name, TCheckLevel::Single, s.DataFileName);
  }
  // Level and category nodes are the ones with a 项目名称; they carry the level colour.
  std::function<void(QTreeWidgetItem*)> paint = [&](QTreeWidgetItem* item) {
    for (int c = 0; c < ColumnCount; ++c) item->setBackground(c, kLevelColour);
    for (int i = 0; i < item->childCount(); ++i) paint(item->child(i));
  };
  // Painted before any finding is added, so only skeleton nodes are coloured.
  paint(root);
}

// Searches depth-first, and the first match wins. Category and finding nodes carry no level role,
// so the isValid test skips them. The whole project matches on level alone; units and specialties
// must also match on file id.
QTreeWidgetItem* TfrmCheckResult::LevelNode(TCheckLevel level, const std::string& fileId) const {
  std::function<QTreeWidgetItem*(QTreeWidgetItem*)> find =
      [&](QTreeWidgetItem* item) -> QTreeWidgetItem* {
    QVariant l = item->data(XMColumn, kLevelRole);
    if (l.isValid() && l.toInt() == static_cast<int>(level) &&
        (level == TCheckLevel::Whole || item->data(XMColumn, kFileIdRole).toString() == Q(fileId)))
      return item;
    for (int i = 0; i < item->childCount(); ++i)
      if (QTreeWidgetItem* hit = find(item->child(i))) return hit;
    return nullptr;
  };
  for (int i = 0; i < CheckList_->topLevelItemCount(); ++i)
    if (QTreeWidgetItem* hit = find(CheckList_->topLevelItem(i))) return hit;
  return nullptr;
}

void TfrmCheckResult::AddResultRow(const TCheckFinding& f) {
  // A finding whose level node, category index or category node cannot be found is dropped without
  // being counted.
  QTreeWidgetItem* level = LevelNode(f.Level, f.LevelFileId);
  if (!level) return;
  const std::vector<std::string>& categories = ResultCategories(f.Level);
  if (f.Category < 0 || f.Category >= static_cast<int>(categories.size())) return;
  QTreeWidgetItem* category = nullptr;
  // The category node is matched by caption, so the tree's caption and the table entry must agree.
  for (int i = 0; i < level->childCount(); ++i)
    if (level->child(i)->text(XMColumn) == Q(categories[static_cast<size_t>(f.Category)]))
      category = level->child(i);
  if (!category) return;
  auto* row = new QTreeWidgetItem(category);
  row->setText(CheckTypeColumn, Q(f.TypeText));
  row->setToolTip(CheckTypeColumn, Q(f.TypeText));
  row->setText(IndexColumn, Q(f.RowText));
  row->setText(CodeColumn, Q(f.CodeText));
  row->setText(NameColumn, Q(f.NameText));
  row->setToolTip(NameColumn, Q(f.NameText));
  row->setText(ValueColumn, Q(f.OldValue));
  row->setText(CalValueColumn, Q(f.CalcValue));
  // A negative Position leaves the cell empty, which CheckListDblClick treats as not locatable.
  row->setText(NoColumn, f.Position >= 0 ? QString::number(f.Position) : QString());
  row->setData(NoColumn, kGuidRole, Q(f.RowGuid));
  // Counts only findings that were placed; FieldStatus shows the running total.
  ++count_;
  FieldStatus_->setText(QString::number(count_));
}

int TfrmCheckResult::RunSteps() const {
  // The engine says which level it starts: every specialty twice (its own rules, then again
  // after its unit's), every unit once, the whole project last.
  int steps = 1;
  // For example, two units with three and one specialties give 1 + (1 + 6) + (1 + 2) = 11 steps.
  for (const TCheckUnitRecord& u : env_.Request.Project.Units)
    steps += 1 + 2 * static_cast<int>(u.Singles.size());
  return steps;
}

void TfrmCheckResult::OnStatus(const std::string& text) {
  StatePane_->setText(Q(text));
  StatePane_->setToolTip(Q(text));
  // Each status message counts as one step, and the clamp keeps extra messages from overrunning
  // the bar.
  ProgressBar_->setValue(std::min(ProgressBar_->value() + 1, ProgressBar_->maximum()));
  if (progress_) {
    progress_->SetCaption((env_.Request.Mode == 1 ? "正在检查：" : "正在计算：") + text);
    progress_->Step();
  }
  // Lets the labels and the bar repaint during the synchronous run while clicks and keys stay
  // queued, so no button acts mid-run.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmCheckResult::Timer1Timer() {
  // Stopped before the long run so it happens only once.
  Timer1_->stop();
  StatePane_->setText("准备中...");
  // Updates stay off while rows are added and removed, and come back on only after the columns are
  // fitted.
  CheckList_->setUpdatesEnabled(false);
  TCheckRunResult result;
  {
    // A large project keeps the engine busy for a while: the progress form counts the levels
    // started of all of them, and is closed before the result is shown.
    std::unique_ptr<IProgress> progress =
        env_.MakeProgress
            ? env_.MakeProgress(this, env_.Request.Mode == 1 ? "正在检查..." : "正在计算...")
            : nullptr;
    // OnStatus uses this raw pointer. It is cleared before the block ends, where the unique_ptr
    // destroys the progress form.
    progress_ = progress.get();
    // The progress form counts to the same total as the bar.
    if (progress_) progress_->SetTotal(RunSteps());
    try {
      result = env_.Run(env_.Request, [this](const std::string& t) { OnStatus(t); });
    } catch (const std::exception& e) {
      // A run that breaks is a failure, never an empty result.
      result.State = TCheckRunState::Failed;
      result.Message = e.what();
      result.Findings.clear();
    }
    progress_ = nullptr;
  }
  // Findings are added even after a failed run if it returned any; only an exception clears them.
  for (const TCheckFinding& f : result.Findings) AddResultRow(f);
  // The price finding is asked for only after a successful run and is given the engine's findings.
  // When it yields one, priceFinding_ lets a check run be corrected too.
  if (result.State == TCheckRunState::Succeeded && env_.PriceFinding) {
    if (std::optional<TCheckFinding> price = env_.PriceFinding(result.Findings)) {
      AddResultRow(*price);
      priceFinding_ = true;
    }
  }
  // Pruning comes after every addition, so a category with even one finding stays.
  RemoveEmptyBranches();
  CheckList_->expandAll();
  FitTextColumns();
  CheckList_->setUpdatesEnabled(true);
  if (result.State == TCheckRunState::Succeeded) {
    ProgressBar_->setValue(ProgressBar_->maximum());
    StatePane_->setText("完成");
    StatePane_->setToolTip("完成");
    StatePane_->setStyleSheet({});
    finished_ = true;
    // After success, a calculation can always be corrected, but a check only when a price finding
    // was added.
    BtnUpDate_->setEnabled(env_.Request.Mode == 0 || priceFinding_);
  } else {
    // On failure finished_ stays false, which keeps 修正 off and BtnUpDateClick inert.
    std::string message = result.Message.empty() ? "数据准备失败。" : result.Message;
    StatePane_->setStyleSheet("color: red;");
    StatePane_->setText(Q(message));
    StatePane_->setToolTip(Q(message));
  }
  done_ = true;
}

void TfrmCheckResult::FitTextColumns() {
  // Every column is in sight at the window's size. 行号, 编码 and the two values (the amount 修正
  // writes beside the one typed) take the width of their texts; the group names, the kind and
  // the name share what is left, none wider than its longest text (a cut kind or name shows
  // whole in its tooltip).
  int avail = CheckList_->viewport()->width();
  if (!CheckList_->verticalScrollBar()->isVisible())  // the rows just added may still bring it
    avail -= CheckList_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, CheckList_);
  // What resizing to the contents would give, measured without resizing: the last column
  // stretches to the list's edge, so its width says nothing about its texts.
  auto want = [this](int column) {
    const QAbstractItemView* view = CheckList_;  // the measure is public there
    // The larger of the header caption's width and the widest cell's width.
    return std::max(CheckList_->header()->sectionSizeHint(column), view->sizeHintForColumn(column));
  };
  for (int column : {int(IndexColumn), int(CodeColumn), int(ValueColumn), int(CalValueColumn)}) {
    const int width = want(column);
    CheckList_->setColumnWidth(column, width);
    avail -= width;
  }
  // The narrowest wants first: what one does not use is left to the wider ones.
  std::vector<std::pair<int, int>> shared;  // (width wanted, column)
  for (int column : {int(XMColumn), int(CheckTypeColumn), int(NameColumn)})
    shared.push_back({want(column), column});
  // The pairs sort by wanted width first.
  std::sort(shared.begin(), shared.end());
  constexpr int kNarrowest = 48;
  int left = static_cast<int>(shared.size());
  for (const auto& [wanted, column] : shared) {
    // Example: 400 px left, with wants of 80, 150 and 500. The first gets min(80, 133) = 80, the
    // second min(150, 160) = 150, and the last gets the remaining 170. The 48-pixel floor applies
    // even when less is left.
    const int width = std::max(kNarrowest, std::min(wanted, avail / left));
    CheckList_->setColumnWidth(column, width);
    avail -= width;
    --left;
  }
}

void TfrmCheckResult::RemoveEmptyBranches() {
  // From the last node to the first: level and category nodes (those with a 项目名称) without
  // children go; finding rows stay.
  std::function<void(QTreeWidgetItem*)> prune = [&](QTreeWidgetItem* item) {
    // Children are pruned first, so a node whose categories all went is already childless when its
    // parent's second loop checks it. For example, a specialty without findings loses every
    // category and is then removed from its unit.
    for (int i = item->childCount() - 1; i >= 0; --i) prune(item->child(i));
    // Walks backwards so that taking a child does not shift the ones still to be checked.
    for (int i = item->childCount() - 1; i >= 0; --i) {
      QTreeWidgetItem* c = item->child(i);
      if (!c->text(XMColumn).isEmpty() && c->childCount() == 0) delete item->takeChild(i);
    }
  };
  for (int i = CheckList_->topLevelItemCount() - 1; i >= 0; --i) {
    QTreeWidgetItem* top = CheckList_->topLevelItem(i);
    prune(top);
    // The whole-project node goes too when nothing at all was found, which leaves the list empty.
    if (!top->text(XMColumn).isEmpty() && top->childCount() == 0)
      delete CheckList_->takeTopLevelItem(i);
  }
}

void TfrmCheckResult::CheckListDblClick(QTreeWidgetItem* item, int) {
  // Only finding rows with a position can be located, and only when the env provides LocateRow.
  if (!item || item->text(NoColumn).isEmpty() || !env_.LocateRow) return;
  // A finding row sits under its category node, which sits under its level node.
  QTreeWidgetItem* category = item->parent();
  QTreeWidgetItem* level = category ? category->parent() : nullptr;
  if (!level) return;
  TLocate loc;
  loc.Level = static_cast<TCheckLevel>(level->data(XMColumn, kLevelRole).toInt());
  loc.FileId = level->data(XMColumn, kFileIdRole).toString().toStdString();
  loc.Grid = ResultCategoryGrid(loc.Level, category->text(XMColumn).toStdString());
  loc.Row = item->text(NoColumn).toInt();
  loc.RowGuid = item->data(NoColumn, kGuidRole).toString().toStdString();
  // A category with no grid in its level's table is ignored.
  if (loc.Grid.empty()) return;
  env_.LocateRow(loc);
}

void TfrmCheckResult::BtnUpDateClick() {
  // Repeats the enabling rule and also requires a finished run, so the dialog cannot be accepted
  // before the run ends.
  if ((env_.Request.Mode != 0 && !priceFinding_) || !finished_) return;
  accept();
}

void TfrmCheckResult::btn1Click() {
  if (!env_.PrintCheckReport) return;  // the button is disabled then
  // The tree as the report reads it: the columns shown, then what each level node stands for.
  TreeList tree("CheckList");
  // The columns are every list column, the hidden 序号 included, followed by 记录名称, 记录标识 and 记录级别 at
  // indexes ColumnCount to ColumnCount + 2.
  for (int c = 0; c < ColumnCount; ++c)
    tree.AddColumn(TreeListColumn::Named("", CheckList_->headerItem()->text(c).toStdString()));
  for (const char* caption : {"记录名称", "记录标识", "记录级别"})
    tree.AddColumn(TreeListColumn::Named("", caption));
  std::function<void(const QTreeWidgetItem*, TreeListNode*)> add =
      [&](const QTreeWidgetItem* item, TreeListNode* parent) {
        TreeListNode* node = tree.AddChild(parent);
        for (int c = 0; c < ColumnCount; ++c) node->SetText(size_t(c), item->text(c).toStdString());
        const QVariant level = item->data(XMColumn, kLevelRole);
        if (level.isValid()) {
          const auto l = static_cast<TCheckLevel>(level.toInt());
          // The whole-project node shows 工程项目, so its record name comes from the project name
          // instead.
          node->SetText(ColumnCount, l == TCheckLevel::Whole ? env_.Request.Project.Name
                                                             : item->text(XMColumn).toStdString());
          node->SetText(ColumnCount + 1, item->data(XMColumn, kFileIdRole).toString().toStdString());
          // Written as the level's integer value. Category and finding rows leave these three
          // columns empty.
          node->SetText(ColumnCount + 2, std::to_string(static_cast<int>(level.toInt())));
        }
        for (int i = 0; i < item->childCount(); ++i) add(item->child(i), node);
      };
  for (int i = 0; i < CheckList_->topLevelItemCount(); ++i) add(CheckList_->topLevelItem(i), nullptr);
  env_.PrintCheckReport(tree);
}

TCheckExportSheet TfrmCheckResult::ExportSheet() const {
  TCheckExportSheet sheet;
  sheet.Caption = windowTitle().toStdString();
  sheet.Stamp = QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss").toStdString();
  // Visible columns in the order the header shows them.
  std::vector<int> columns;
  const QHeaderView* header = CheckList_->header();
  for (int visual = 0; visual < header->count(); ++visual) {
    const int logical = header->logicalIndex(visual);
    // Hidden columns are left out, so 序号 never reaches the workbook.
    if (logical < 0 || CheckList_->isColumnHidden(logical)) continue;
    // 行号 is a figure; the two values stay as the rule wrote them (a code or a unit as well as
    // an amount).
    if (logical == IndexColumn) sheet.NumberColumns.push_back(columns.size());
    // columns.size() before the push is the column's place in the sheet, not its logical index.
    // With the header unmoved, 行号 is sheet column 2.
    columns.push_back(logical);
    sheet.Captions.push_back(CheckList_->headerItem()->text(logical).toStdString());
  }
  std::function<void(const QTreeWidgetItem*)> add = [&](const QTreeWidgetItem* item) {
    std::vector<std::string> row;
    // Every node becomes a row, depth-first in tree order, level and category nodes included.
    // Those nodes have text only in the 项目名称 column.
    for (int c : columns) row.push_back(item->text(c).toStdString());
    sheet.Rows.push_back(std::move(row));
    for (int i = 0; i < item->childCount(); ++i) add(item->child(i));
  };
  for (int i = 0; i < CheckList_->topLevelItemCount(); ++i) add(CheckList_->topLevelItem(i));
  return sheet;
}

void TfrmCheckResult::btnWriteClick() {
  IUserIO* io = env_.UserIO;
  // Without a user interface nothing is asked and nothing is written.
  if (!io) return;
  std::string chosen;
  // A cancelled dialog or an empty name ends the export here.
  if (!io->ChooseSaveFile("", kCheckExportFilter, chosen) || chosen.empty()) return;
  // The extension is fixed before the existence check, so the prompt names the file that will
  // actually be written.
  const std::string path = CheckExportFileName(chosen);
  std::error_code ec;
  // An error from exists counts as the file not existing, so no overwrite prompt appears.
  if (std::filesystem::exists(path, ec) &&
      !io->AskOkCancel("文件已存在，是否覆盖 [" + path + "] 文件？", "提示"))
    return;
  std::string error;
  int notWritten = 0;
  // The user asked for a file: a failure is said, never passed over in silence.
  if (WriteCheckResultWorkbook(path, ExportSheet(), &error, &notWritten))
    io->Inform("导出成功", "提示");
  else if (notWritten)
    io->Inform("导出失败：" + FileNotWrittenText(path, notWritten, "导出"), "提示",
               MsgKind::Warning);
  else
    io->Inform(error.empty() ? "导出失败" : "导出失败\n" + error, "提示", MsgKind::Error);
  // Refreshed after every write attempt that got past the prompts, whether or not it succeeded.
  if (env_.RefreshStatusPanel) env_.RefreshStatusPanel();
}

bool ShowCheckResult(TCheckResultEnv env, QWidget* parent) {
  // req refers into env, so the defaults set here travel with env into the form.
  TCheckRunRequest& req = env.Request;
  // An empty RuleFolder is derived from the program path, the run kind and TenderMode.
  if (req.RuleFolder.empty())
    req.RuleFolder = RuleFolder(
        req.AppPath, req.Mode == 1 ? RuleRunKind::Check : RuleRunKind::Calculate, req.TenderMode);
  std::error_code ec;
  // Without the rule folder no dialog is shown. An error from is_directory counts as the folder
  // missing.
  if (!std::filesystem::is_directory(req.RuleFolder, ec)) {
    if (env.UserIO)
      env.UserIO->Inform("缺少[" + req.RuleFolder + "]文件夹", "提示", MsgKind::Warning);
    return false;
  }
  // Everything needed after the dialog closes is copied out before env is moved into the form.
  IUserIO* io = env.UserIO;
  auto reload = env.ReloadProjectGrids;
  const std::string checkFolder = req.CheckFolder;
  const std::string workingFolder = req.WorkingFolder;
  // CopyBack gets ManagedRoot, or AppPath when ManagedRoot is empty.
  const std::string managedRoot = req.ManagedRoot.empty() ? req.AppPath : req.ManagedRoot;
  TfrmCheckResult form(std::move(env), parent);
  if (form.exec() != QDialog::Accepted) return false;
  // Only a calculation copies corrected files back, and the project grids are reloaded after a
  // successful copy.
  if (form.Mode() == 0) {
    std::string error;
    if (!form.Env().CopyBack(checkFolder, workingFolder, managedRoot, &error)) {
      // A worded failure names the file and the way out (a place that is not the program's).
      if (io)
        io->Inform(error.empty() ? "修正失败" : error, "提示",
                   error.empty() ? MsgKind::Error : MsgKind::Warning);
      return false;
    }
    if (reload) reload();
  }
  // The price takes the total the corrections have just made (or the summary's, after a check).
  if (form.HasPriceFinding() && form.Env().TakeComputedPrice && !form.Env().TakeComputedPrice()) {
    if (io) io->Inform("未能将工程总价填入工程信息，请手工填写。", "提示", MsgKind::Warning);
    return false;
  }
  // Reached after a check without a price finding too, since nothing above stops it.
  if (io) io->Inform("修正完成", "提示");
  return true;
}

}  // namespace tl
