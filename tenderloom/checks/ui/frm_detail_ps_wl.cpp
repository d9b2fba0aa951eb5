/*
 * Lets the user pick bill items and main materials for the detailed review. TDetailReview is
 * loaded from the request and owns the rows and their Ticked flags. Both trees get a project, unit
 * and specialty skeleton, and each row item stores its index into the review's rows under
 * kRowRole. Check-box changes are written into the review; building_ stops the check states the
 * code sets itself from re-entering the handlers. changed_ tracks unsaved edits until SaveMarks
 * writes the percent and the review, and closing with unsaved edits asks whether to save.
 */
#include "tenderloom/checks/ui/frm_detail_ps_wl.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>

#include "tenderloom/base/number_text.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/base/qt_text.h"

namespace tl {

namespace {

using ::tl::Q;
QString N(double v) {
  return Q(FloatToStr(v));
}

const QColor kNodeColour(0xE1, 0xFF, 0xF9);  // $F9FFE1 (blue-green-red)
constexpr int kRowRole = Qt::UserRole + 1;   // index into the review's rows; -1 a project node

// The GUID enumerators are the last column, so they also serve as the count of visible columns
// passed to Node, which leaves the hidden GUID column uncoloured.
enum BillColumn { BInfo, BCode, BName, BFeature, BUnit, BAmount, BPrice, BSum, BReview, BGuid };
enum MatColumn { MInfo, MCode, MName, MSpecs, MUnit, MPrice, MReview, MGuid };

// A null parent makes a top-level item. The -1 under kRowRole marks a node rather than a review
// row, which the handlers rely on to tell the two apart. Material nodes are never checkable, so
// the BReview index only matters in the bill tree.
QTreeWidgetItem* Node(QTreeWidgetItem* parent, QTreeWidget* tree, const std::string& name,
                      int columns, bool checkable) {
  auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
  item->setText(0, Q(name));
  item->setData(0, kRowRole, -1);
  for (int c = 0; c < columns; ++c) item->setBackground(c, kNodeColour);
  if (checkable) {
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(BReview, Qt::Unchecked);
  }
  return item;
}

}  // namespace

TFrm_DetailPsWL::TFrm_DetailPsWL(TDetailPsWLEnv env, QWidget* parent)
    : QDialog(parent), env_(std::move(env)) {
  setObjectName("Frm_DetailPsWL");
  setWindowTitle("详细评审项目设定");
  resize(1100, 640);
  auto* layout = new QVBoxLayout(this);
  auto* tabs = new QTabWidget;
  tabs->setObjectName("PageControl1");

  auto* billPage = new QWidget;
  auto* billLayout = new QVBoxLayout(billPage);
  dx_DetailPs_ = new QTreeWidget;
  dx_DetailPs_->setObjectName("dx_DetailPs");
  dx_DetailPs_->setHeaderLabels({"工程信息", "项目编码", "项目名称", "项目特征描述", "计量单位",
                                 "工程数量", "综合单价", "合价", "是否评审", "GUID"});
  dx_DetailPs_->setColumnHidden(BGuid, true);
  billLayout->addWidget(dx_DetailPs_, 1);
  auto* auto_ = new QHBoxLayout;
  auto_->addWidget(new QLabel("清单项目单项报价按从大到小，取占清单总数量"));
  Edit_Avg_ = new QLineEdit;
  Edit_Avg_->setObjectName("Edit_Avg");
  // The validator admits only digits and dots, but it still allows empty text and several dots;
  // the text reaches ParsePercent and WriteQdpsParam as typed.
  Edit_Avg_->setValidator(
      new QRegularExpressionValidator(QRegularExpression("[0-9.]*"), Edit_Avg_));
  Edit_Avg_->setMaximumWidth(80);
  auto_->addWidget(Edit_Avg_);
  auto_->addWidget(new QLabel("%的清单项目"));
  auto* btnAuto = new QPushButton("自动筛选(&S)");
  btnAuto->setObjectName("btn_Auto");
  auto_->addWidget(btnAuto);
  auto_->addStretch(1);
  billLayout->addLayout(auto_);
  tabs->addTab(billPage, "分部分项");

  dx_DetailPs_CL_ = new QTreeWidget;
  dx_DetailPs_CL_->setObjectName("dx_DetailPs_CL");
  dx_DetailPs_CL_->setHeaderLabels(
      {"工程信息", "材料编码", "材料名称", "备选规格", "单位", "单价", "是否评审", "GUID"});
  dx_DetailPs_CL_->setColumnHidden(MGuid, true);
  const int matTab = tabs->addTab(dx_DetailPs_CL_, "主要材料");
  // The hidden tab is still built and filled; RefreshStatus leaves materials out of the status
  // text.
  if (env_.HideMaterials) tabs->setTabVisible(matTab, false);
  layout->addWidget(tabs, 1);

  auto* buttons = new QHBoxLayout;
  auto* find = new QPushButton("查找");
  find->setObjectName("btn_Find");
  find->setEnabled(bool(env_.FindInTree));
  // Here the bill page is a widget holding the tree and the percent row, so findChild is needed;
  // the material page is the tree itself.
  connect(find, &QPushButton::clicked, this, [this, tabs] {
    QWidget* page = tabs->currentWidget();
    auto* tree = qobject_cast<QTreeWidget*>(page);
    if (!tree && page) tree = page->findChild<QTreeWidget*>();
    if (tree && env_.FindInTree) env_.FindInTree(tree);
  });
  auto* ok = new QPushButton("确定(&O)");
  ok->setObjectName("btn_OK");
  auto* close = new QPushButton("关闭(&C)");
  close->setObjectName("Btn_Close");
  buttons->addWidget(find);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  auto* bar = new QStatusBar;
  status_ = new QLabel;
  status_->setTextFormat(Qt::PlainText);
  status_->setObjectName("StatusText");
  bar->addWidget(status_, 1);
  layout->addWidget(bar);

  connect(btnAuto, &QPushButton::clicked, this, &TFrm_DetailPsWL::btn_AutoClick);
  connect(ok, &QPushButton::clicked, this, &TFrm_DetailPsWL::btn_OKClick);
  // This connects to the overridden reject, so 关闭 asks to save in the same way as the title-bar
  // close.
  connect(close, &QPushButton::clicked, this, &TFrm_DetailPsWL::reject);
  connect(dx_DetailPs_, &QTreeWidget::itemChanged, this, &TFrm_DetailPsWL::BillItemChanged);
  connect(dx_DetailPs_CL_, &QTreeWidget::itemChanged, this, &TFrm_DetailPsWL::MaterialItemChanged);

  // The percent is read before Build, and Build never changes it.
  Edit_Avg_->setText(Q(ReadQdpsParam(env_.Request.WorkFolder)));
  Build();
  RefreshStatus();
}

TFrm_DetailPsWL::~TFrm_DetailPsWL() = default;

// building_ stays set for the whole build, so the setCheckState calls below do not reach
// BillItemChanged or MaterialItemChanged. A failed Load is reported but the trees are still built
// from whatever rows the review holds.
void TFrm_DetailPsWL::Build() {
  building_ = true;
  std::string error;
  if (!review_.Load(env_.Request, &error) && env_.UserIO)
    env_.UserIO->Inform(error, "提示", MsgKind::Error);
  const bool billEditable = env_.TenderMode && env_.Qdps;
  const TCheckProjectRecord& p = env_.Request.Project;
  std::vector<std::vector<QTreeWidgetItem*>> billNodes, matNodes;
  auto* billRoot = Node(nullptr, dx_DetailPs_, p.Name, BGuid, billEditable);
  auto* matRoot = Node(nullptr, dx_DetailPs_CL_, p.Name, MGuid, false);
  for (const TCheckUnitRecord& u : p.Units) {
    auto* bu = Node(billRoot, nullptr, u.Name, BGuid, billEditable);
    auto* mu = Node(matRoot, nullptr, u.Name, MGuid, false);
    billNodes.emplace_back();
    matNodes.emplace_back();
    for (const TCheckSingleRecord& s : u.Singles) {
      billNodes.back().push_back(Node(bu, nullptr, s.Name, BGuid, billEditable));
      matNodes.back().push_back(Node(mu, nullptr, s.Name, MGuid, false));
    }
  }
  // Under each specialty the rows keep their order in the file; the sorted list only decides
  // the automatic choice.
  auto& bills = review_.BillRows();
  // The sort keys are unit, specialty and Record, and stable_sort keeps the review's order among
  // equal keys. Each item keeps its original index i under kRowRole, so ticks map back whatever
  // the display order.
  std::vector<size_t> order(bills.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return std::tie(bills[a].UnitIndex, bills[a].SingleIndex, bills[a].Record) <
           std::tie(bills[b].UnitIndex, bills[b].SingleIndex, bills[b].Record);
  });
  for (size_t i : order) {
    const TReviewBillRow& r = bills[i];
    // The review's unit and single indexes must lie within Request.Project's units and singles,
    // because they index the node tables here without a range check.
    auto* item =
        new QTreeWidgetItem(billNodes[size_t(r.UnitIndex)][size_t(r.SingleIndex)],
                            {QString(), Q(r.Code), Q(r.Name), Q(r.Feature), Q(r.Unit), N(r.Amount),
                             N(r.UnitPrice), N(r.SumPrice), QString(), Q(r.Guid)});
    item->setData(0, kRowRole, int(i));
    item->setFlags(billEditable ? item->flags() | Qt::ItemIsUserCheckable
                                : item->flags() & ~Qt::ItemIsUserCheckable);
    item->setCheckState(BReview, r.Ticked ? Qt::Checked : Qt::Unchecked);
  }
  auto& mats = review_.MaterialRows();
  for (size_t i = 0; i < mats.size(); ++i) {
    const TReviewMaterialRow& r = mats[i];
    auto* item = new QTreeWidgetItem(matNodes[size_t(r.UnitIndex)][size_t(r.SingleIndex)],
                                     {QString(), Q(r.Code), Q(r.Name), Q(r.Specs), Q(r.Unit),
                                      N(r.UnitPrice), QString(), Q(r.Guid)});
    item->setData(0, kRowRole, int(i));
    // A material box can be changed only in tender mode and only on a row the review marks
    // Representative; the others just show their stored tick.
    const bool editable = env_.TenderMode && r.Representative;
    item->setFlags(editable ? item->flags() | Qt::ItemIsUserCheckable
                            : item->flags() & ~Qt::ItemIsUserCheckable);
    item->setCheckState(MReview, r.Ticked ? Qt::Checked : Qt::Unchecked);
  }
  dx_DetailPs_->expandAll();
  dx_DetailPs_CL_->expandAll();
  building_ = false;
}

// Called after AutoChoose has rewritten the review's Ticked flags. It redraws every bill row's box
// from the review and leaves node boxes as they are.
void TFrm_DetailPsWL::ShowBillTicks() {
  building_ = true;
  std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
    const int row = item->data(0, kRowRole).toInt();
    if (row >= 0)
      item->setCheckState(BReview,
                          review_.BillRows()[size_t(row)].Ticked ? Qt::Checked : Qt::Unchecked);
    for (int i = 0; i < item->childCount(); ++i) walk(item->child(i));
  };
  for (int i = 0; i < dx_DetailPs_->topLevelItemCount(); ++i) walk(dx_DetailPs_->topLevelItem(i));
  building_ = false;
}

// A row writes its own Ticked flag. A node first sets the flags of every row beneath it, then
// redraws all descendant boxes with building_ set so those changes do not come back here. For
// example, ticking a unit whose two specialties hold 3 and 2 rows sets 5 flags and redraws 7
// boxes.
void TFrm_DetailPsWL::BillItemChanged(QTreeWidgetItem* item, int column) {
  if (building_ || column != BReview) return;
  const bool on = item->checkState(BReview) == Qt::Checked;
  const int row = item->data(0, kRowRole).toInt();
  if (row >= 0) {
    review_.BillRows()[size_t(row)].Ticked = on;
  } else {
    // A project, unit or specialty row sets every row below it.
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* it) {
      for (int i = 0; i < it->childCount(); ++i) {
        QTreeWidgetItem* c = it->child(i);
        const int r = c->data(0, kRowRole).toInt();
        if (r >= 0) review_.BillRows()[size_t(r)].Ticked = on;
        walk(c);
      }
    };
    walk(item);
    building_ = true;
    std::function<void(QTreeWidgetItem*)> mark = [&](QTreeWidgetItem* it) {
      for (int i = 0; i < it->childCount(); ++i) {
        it->child(i)->setCheckState(BReview, on ? Qt::Checked : Qt::Unchecked);
        mark(it->child(i));
      }
    };
    mark(item);
    building_ = false;
  }
  changed_ = true;
  RefreshStatus();
}

void TFrm_DetailPsWL::MaterialItemChanged(QTreeWidgetItem* item, int column) {
  if (building_ || column != MReview) return;
  const int row = item->data(0, kRowRole).toInt();
  // Node boxes in the material tree are never checkable, so only rows get this far.
  if (row < 0) return;
  review_.MaterialRows()[size_t(row)].Ticked = item->checkState(MReview) == Qt::Checked;
  changed_ = true;
  RefreshStatus();
}

void TFrm_DetailPsWL::btn_AutoClick() {
  // changed_ is set even when the automatic choice repeats the current ticks.
  review_.AutoChoose(ParsePercent(Edit_Avg_->text().toStdString()));
  ShowBillTicks();
  changed_ = true;
  RefreshStatus();
}

// The status gets ticked and total counts for both lists; the last argument drops materials when
// their tab is hidden.
void TFrm_DetailPsWL::RefreshStatus() {
  status_->setText(Q(DetailReviewStatus(
      review_.TickedBills(), int32_t(review_.BillRows().size()), review_.TickedMaterials(),
      int32_t(review_.MaterialRows().size()), !env_.HideMaterials)));
}

// The percent is written first, and && skips the review save when that write fails, so error holds
// the first failure. On failure changed_ stays set and the grids are not reloaded.
bool TFrm_DetailPsWL::SaveMarks() {
  std::string error;
  const bool ok =
      WriteQdpsParam(env_.Request.WorkFolder, Edit_Avg_->text().toStdString(), &error) &&
      review_.Save(&error);
  if (!ok) {
    if (env_.UserIO) env_.UserIO->Inform("保存失败\n" + error, "提示", MsgKind::Error);
    return false;
  }
  changed_ = false;
  if (env_.ReloadProjectGrids) env_.ReloadProjectGrids();
  return true;
}

// On a failed save the window stays open with the edits intact.
void TFrm_DetailPsWL::btn_OKClick() {
  if (SaveMarks()) accept();
}

// With unsaved edits and a yes answer, a successful save closes the window as accepted and a
// failed save keeps it open. A no answer, or no UserIO, discards the edits.
void TFrm_DetailPsWL::reject() {
  if (changed_ && env_.UserIO && env_.UserIO->AskYesNo("已选择清单项目是否保存", "提示")) {
    if (SaveMarks()) accept();
    return;
  }
  QDialog::reject();
}

// Only SaveMarks success leads to accept, so true means the marks were written.
bool ShowDetailPsWL(TDetailPsWLEnv env, QWidget* parent) {
  TFrm_DetailPsWL form(std::move(env), parent);
  return form.exec() == QDialog::Accepted;
}

}  // namespace tl
