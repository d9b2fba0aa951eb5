/*
 * Builds the read-only unit-price comparison window. It holds two trees with the same nine
 * columns, one for bill items and one for technical measures, each with a project, unit and
 * specialty skeleton taken from the request. Build runs RunComparePrice once, from the
 * constructor, and hangs each result row under its specialty, picking the tree by the row's
 * Measure flag. Export flattens the visible tab's tree into one sheet and writes it with
 * WriteCheckResultWorkbook.
 */
#include "tenderloom/checks/ui/frm_compare_price.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "tenderloom/base/user_io.h"
#include "tenderloom/checks/ui/check_result_export.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/base/qt_text.h"

namespace tl {

namespace {

using ::tl::Q;

const QColor kFindingColour(0xE1, 0xFF, 0xF9);  // $F9FFE1 (blue-green-red)

// Column 0 holds only the names of the project, unit and specialty nodes; finding rows leave it
// empty and fill columns 1 to 8.
QTreeWidget* MakeTree(const char* name) {
  auto* t = new QTreeWidget;
  t->setObjectName(name);
  t->setHeaderLabels({"工程信息", "项目编码", "项目名称", "计量单位", "工程数量",
                      "填报综合单价（元）", "计算综合单价（元）", "差额（元）", "偏差率（%）"});
  t->setColumnWidth(0, 200);
  return t;
}

}  // namespace

Tfrm_ComparePrice::Tfrm_ComparePrice(TComparePriceEnv env, QWidget* parent)
    : QDialog(parent), env_(std::move(env)) {
  setObjectName("frm_ComparePrice");
  setWindowTitle("综合单价检查");
  resize(1000, 600);
  auto* layout = new QVBoxLayout(this);
  tabs_ = new QTabWidget;
  tabs_->setObjectName("PageControl1");
  dx_Compare_FBFX_ = MakeTree("dx_Compare_FBFX");
  dx_Compare_Tec_ = MakeTree("dx_Compare_Tec");
  tabs_->addTab(dx_Compare_FBFX_, "分部分项");
  tabs_->addTab(dx_Compare_Tec_, "技术措施");
  layout->addWidget(tabs_, 1);
  auto* buttons = new QHBoxLayout;
  auto* find = new QPushButton("查找");
  find->setObjectName("btn_Find");
  find->setEnabled(bool(env_.FindInTree));
  // The page may be the tree itself or a widget that holds one, so findChild is the fallback;
  // QTreeWidget derives from QTreeView, which FindInTree takes.
  connect(find, &QPushButton::clicked, this, [this] {
    QWidget* page = tabs_->currentWidget();
    auto* tree = qobject_cast<QTreeWidget*>(page);
    if (!tree && page) tree = page->findChild<QTreeWidget*>();
    if (tree && env_.FindInTree) env_.FindInTree(tree);
  });
  auto* excel = new QPushButton("导出Excel(&I)");
  excel->setObjectName("btn_Excel");
  auto* ok = new QPushButton("确定(&O)");
  ok->setObjectName("btn_OK");
  auto* close = new QPushButton("关闭(&C)");
  close->setObjectName("Btn_Close");
  buttons->addWidget(find);
  buttons->addWidget(excel);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  connect(excel, &QPushButton::clicked, this, &Tfrm_ComparePrice::btn_ExcelClick);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  // Runs last, once both trees exist, so the dialog is filled before exec shows it.
  Build();
}

Tfrm_ComparePrice::~Tfrm_ComparePrice() = default;

void Tfrm_ComparePrice::Build() {
  const TComparePriceResult r = RunComparePrice(env_.Request);
  // One table per tree, indexed [unit][single] in the same order as Request.Project.Units and
  // their Singles, so a row's indexes pick its node directly: UnitIndex 1 with SingleIndex 0 lands
  // under the second unit's first specialty.
  std::vector<std::vector<QTreeWidgetItem*>> singles[2];
  for (int k = 0; k < 2; ++k) {
    QTreeWidget* tree = k == 0 ? dx_Compare_FBFX_ : dx_Compare_Tec_;
    auto* root = new QTreeWidgetItem(tree, {Q(env_.Request.Project.Name)});
    for (const TCheckUnitRecord& u : env_.Request.Project.Units) {
      auto* un = new QTreeWidgetItem(root, {Q(u.Name)});
      singles[k].emplace_back();
      for (const TCheckSingleRecord& s : u.Singles)
        singles[k].back().push_back(new QTreeWidgetItem(un, {Q(s.Name)}));
    }
  }
  // Rows whose unit or single index falls outside the project's lists are skipped without a
  // message.
  for (const TComparePriceRow& row : r.Rows) {
    auto& nodes = singles[row.Measure ? 1 : 0];
    if (row.UnitIndex < 0 || size_t(row.UnitIndex) >= nodes.size() || row.SingleIndex < 0 ||
        size_t(row.SingleIndex) >= nodes[size_t(row.UnitIndex)].size())
      continue;
    auto* item =
        new QTreeWidgetItem(nodes[size_t(row.UnitIndex)][size_t(row.SingleIndex)],
                            {QString(), Q(row.Code), Q(row.Name), Q(row.Unit), Q(row.Quantity),
                             Q(row.Filled), Q(row.Computed), Q(row.Difference), Q(row.Deviation)});
    for (int c = 0; c < item->columnCount(); ++c) item->setBackground(c, kFindingColour);
  }
  dx_Compare_FBFX_->expandAll();
  dx_Compare_Tec_->expandAll();
  // The error is reported after the trees are built, so any rows the result does hold stay listed;
  // without UserIO a failure shows nothing.
  if (!r.Ok && env_.UserIO) env_.UserIO->Inform(r.Message, "提示", MsgKind::Error);
}

void Tfrm_ComparePrice::btn_ExcelClick() {
  IUserIO* io = env_.UserIO;
  if (!io) return;
  std::string chosen;
  // A cancelled dialog and an empty name both end the export before anything is written.
  if (!io->ChooseSaveFile("", kCheckExportFilter, chosen) || chosen.empty()) return;
  // The overwrite question and the write both use the adjusted name from CheckExportFileName, not
  // the chosen one; with the error_code overload a failed existence check counts as absent.
  const std::string path = CheckExportFileName(chosen);
  std::error_code ec;
  if (std::filesystem::exists(path, ec) &&
      !io->AskOkCancel("文件已存在，是否覆盖 [" + path + "] 文件？", "提示"))
    return;
  // Only tab index 1 exports technical measures; any other index exports bill items.
  QTreeWidget* tree = tabs_->currentIndex() == 1 ? dx_Compare_Tec_ : dx_Compare_FBFX_;
  TCheckExportSheet sheet;
  sheet.Caption = windowTitle().toStdString();
  sheet.Stamp = QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss").toStdString();
  for (int c = 0; c < tree->columnCount(); ++c)
    sheet.Captions.push_back(tree->headerItem()->text(c).toStdString());
  // 工程数量 to 偏差率: the figures compared.
  sheet.NumberColumns = {4, 5, 6, 7, 8};
  // Depth-first, each parent before its children, so the sheet keeps the tree's order. Node rows
  // carry only a name in column 0, and finding rows carry an empty column 0.
  std::function<void(QTreeWidgetItem*)> add = [&](QTreeWidgetItem* item) {
    std::vector<std::string> row;
    for (int c = 0; c < tree->columnCount(); ++c) row.push_back(item->text(c).toStdString());
    sheet.Rows.push_back(std::move(row));
    for (int i = 0; i < item->childCount(); ++i) add(item->child(i));
  };
  for (int i = 0; i < tree->topLevelItemCount(); ++i) add(tree->topLevelItem(i));
  std::string error;
  int notWritten = 0;
  // A partial write with a count of unwritten items is reported as a warning; any other failure is
  // reported as an error, with the engine's text when there is one.
  if (WriteCheckResultWorkbook(path, sheet, &error, &notWritten))
    io->Inform("导出成功", "提示");
  else if (notWritten)
    io->Inform("导出失败：" + FileNotWrittenText(path, notWritten, "导出"), "提示",
               MsgKind::Warning);
  else
    io->Inform(error.empty() ? "导出失败" : "导出失败\n" + error, "提示", MsgKind::Error);
}

bool ShowComparePrice(TComparePriceEnv env, QWidget* parent) {
  Tfrm_ComparePrice form(std::move(env), parent);
  return form.exec() == QDialog::Accepted;
}

}  // namespace tl
