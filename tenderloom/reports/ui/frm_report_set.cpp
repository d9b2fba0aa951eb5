/*
 * Two setting dialogs. TFrmu_ReportSet loads the settings rows of one report folder into a flat
 * grid with one column per field and edits them in place; "…" cell buttons call the chooser
 * callbacks, and Rows reads the grid back for SaveReportSettingsRows. The folder comes from
 * Folder(), which depends on the program mode and the chosen side, so loading, saving and
 * switching sides all go through it. TForm1 offers the bid-letter templates in a combo box and
 * writes the chosen index on 确定.
 */
#include "tenderloom/reports/ui/frm_report_set.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/shell/app_settings.h"
#include "tenderloom/base/qt_text.h"

namespace tl::reports {

namespace {

using ::tl::Q;
// Converts a QString to std::string for the settings rows and chooser callbacks.
std::string S(const QString& s) {
  return s.toStdString();
}

// The report's name names its files: shown, never edited; the tick column has no text editor.
class NoEditDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // No editor means no text editing in the columns given this delegate; the 循环 checkbox still
  // toggles, since check states do not go through an editor.
  QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override {
    return nullptr;
  }
};

// The four columns whose cells get a "…" button; cSummaryEmptyFields is reached by the switch's
// default branch in AddRow.
bool HasButton(int column) {
  return column == TFrmu_ReportSet::cDataSourceName || column == TFrmu_ReportSet::cSummaryKeys ||
         column == TFrmu_ReportSet::cSummaryFields ||
         column == TFrmu_ReportSet::cSummaryEmptyFields;
}

}  // namespace

TFrmu_ReportSet::TFrmu_ReportSet(const std::string& appPath, bool tenderMode, IUserIO& io,
                                 ReportSetChoosers choosers, QWidget* parent)
    : QDialog(parent),
      appPath_(appPath),
      tenderMode_(tenderMode),
      io_(io),
      choosers_(std::move(choosers)) {
  setObjectName("Frmu_ReportSet");
  setWindowTitle("报表设置");
  resize(900, 480);
  auto* layout = new QVBoxLayout(this);

  RadioGroup1 = new QGroupBox("请选择格式", this);
  RadioGroup1->setObjectName("RadioGroup1");
  auto* rg = new QHBoxLayout(RadioGroup1);
  rbTB = new QRadioButton("投标报价", RadioGroup1);
  rbTB->setObjectName("rbTB");
  rbZBKZ = new QRadioButton("招标控制价", RadioGroup1);
  rbZBKZ->setObjectName("rbZBKZ");
  rg->addWidget(rbTB);
  rg->addWidget(rbZBKZ);
  rg->addStretch(1);
  auto* panel2 = new QWidget(this);
  panel2->setObjectName("Panel2");
  auto* p2 = new QHBoxLayout(panel2);
  p2->setContentsMargins(0, 0, 0, 0);
  p2->addWidget(RadioGroup1);
  layout->addWidget(panel2);
  // The side first listed follows the report type the program last printed with.
  const int type =
      static_cast<int>(IniFile(ConfigIniPath(appPath_)).ReadInteger("ReportType", "iType", 1));
  (type == 2 ? rbZBKZ : rbTB)->setChecked(true);
  // In tender mode the side is hidden, but Folder still passes rbTB's checked state.
  if (tenderMode_) panel2->hide();

  dxTreeList3 = new QTreeWidget(this);
  dxTreeList3->setObjectName("dxTreeList3");
  dxTreeList3->setRootIsDecorated(false);
  dxTreeList3->setColumnCount(cCount);
  dxTreeList3->setHeaderLabels(
      {"Name", "报表", "名称", "循环", "空行", "工程类型", "汇总关键字", "汇总字段", "空字段"});
  // Typing starts an edit; Backspace and Delete are caught by eventFilter first and clear the data
  // source instead.
  dxTreeList3->setEditTriggers(QAbstractItemView::DoubleClicked |
                               QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);
  dxTreeList3->header()->setSectionResizeMode(QHeaderView::Interactive);
  dxTreeList3->setColumnWidth(cReport, 200);
  dxTreeList3->setItemDelegateForColumn(cReport, new NoEditDelegate(dxTreeList3));
  dxTreeList3->setItemDelegateForColumn(cLoop, new NoEditDelegate(dxTreeList3));
  dxTreeList3->installEventFilter(this);
  layout->addWidget(dxTreeList3, 1);

  Label1 = new QLabel(
      "工程类型：0-所有专业，1 -非安装类专业， 2-安装类专业,\n"
      "3-组织措施报表打印有汇总金额的组织措施插页，4-打印汇总报表",
      this);
  Label1->setObjectName("Label1");
  layout->addWidget(Label1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  BtnOk = new QPushButton("确定(&O)", this);
  BtnOk->setObjectName("BtnOk");
  BtnCancel = new QPushButton("取消(&C)", this);
  BtnCancel->setObjectName("BtnCancel");
  BitBtnApply = new QPushButton("应用(&Y)", this);
  BitBtnApply->setObjectName("BitBtnApply");
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnCancel);
  buttons->addWidget(BitBtnApply);
  layout->addLayout(buttons);

  connect(BtnOk, &QPushButton::clicked, this, &TFrmu_ReportSet::BtnOkClick);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(BitBtnApply, &QPushButton::clicked, this, &TFrmu_ReportSet::BitBtnApplyClick);
  connect(rbTB, &QRadioButton::clicked, this, &TFrmu_ReportSet::rbTBClick);
  connect(rbZBKZ, &QRadioButton::clicked, this, &TFrmu_ReportSet::rbTBClick);
  LoadReports();
}

std::string TFrmu_ReportSet::Folder() const {
  // Follows the radio button at call time, so loads and saves use whichever side is checked.
  return ReportSettingsFolder(appPath_, tenderMode_, rbTB->isChecked());
}

void TFrmu_ReportSet::AddRow(const ReportSettingsRow& r) {
  auto* item = new QTreeWidgetItem(dxTreeList3);
  item->setFlags((item->flags() | Qt::ItemIsEditable | Qt::ItemIsUserCheckable));
  item->setText(cName, Q(r.DataSource));
  item->setText(cReport, Q(r.Report));
  item->setText(cDataSourceName, Q(r.DataSourceName));
  item->setCheckState(cLoop, r.Loop ? Qt::Checked : Qt::Unchecked);
  item->setText(cEmptyRows, Q(r.EmptyRows));
  item->setText(cProjectType, Q(r.ProjectType));
  item->setText(cSummaryKeys, Q(r.SummaryKeys));
  item->setText(cSummaryFields, Q(r.SummaryFields));
  item->setText(cSummaryEmptyFields, Q(r.SummaryEmptyFields));
  // The row number is used only in the button's object name.
  const int row = dxTreeList3->indexOfTopLevelItem(item);
  for (int col = 0; col < cCount; ++col) {
    if (!HasButton(col)) continue;
    // A transparent cell widget: the cell's text shows through, the button sits at its right.
    auto* cell = new QWidget;
    auto* h = new QHBoxLayout(cell);
    h->setContentsMargins(0, 0, 0, 0);
    h->addStretch(1);
    auto* b = new QToolButton(cell);
    // Named by row and column, for example btnCell_3_6; CellButton finds buttons through the cell
    // widget instead.
    b->setObjectName(QString("btnCell_%1_%2").arg(row).arg(col));
    b->setText("…");
    b->setFixedWidth(20);
    h->addWidget(b);
    dxTreeList3->setItemWidget(item, col, cell);
    connect(b, &QToolButton::clicked, this, [this, item, col] {
      // The current cell is set first because each handler works on currentItem.
      dxTreeList3->setCurrentItem(item, col);
      switch (col) {
        case cDataSourceName:
          dxTreeList3Column2ButtonClick();
          break;
        case cSummaryKeys:
          dxTreeList3Column7ButtonClick();
          break;
        case cSummaryFields:
          dxTreeList3Column8ButtonClick();
          break;
        default:
          dxTreeList3Column9ButtonClick();
          break;
      }
    });
  }
}

QToolButton* TFrmu_ReportSet::CellButton(int row, int column) const {
  QTreeWidgetItem* item = dxTreeList3->topLevelItem(row);
  if (!item) return nullptr;
  QWidget* cell = dxTreeList3->itemWidget(item, column);
  // Null for a row past the end or a column without a button.
  return cell ? cell->findChild<QToolButton*>() : nullptr;
}

void TFrmu_ReportSet::LoadReports() {
  // Rebuilds from disk, which drops any unsaved edits in the grid.
  dxTreeList3->clear();
  for (const auto& r : LoadReportSettingsRows(Folder())) AddRow(r);
}

std::vector<ReportSettingsRow> TFrmu_ReportSet::Rows() const {
  std::vector<ReportSettingsRow> rows;
  // Reads the rows in grid order; Loop comes from the check state, every other field from the cell
  // text.
  for (int i = 0; i < dxTreeList3->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* it = dxTreeList3->topLevelItem(i);
    ReportSettingsRow r;
    r.DataSource = S(it->text(cName));
    r.Report = S(it->text(cReport));
    r.DataSourceName = S(it->text(cDataSourceName));
    r.Loop = it->checkState(cLoop) == Qt::Checked;
    r.EmptyRows = S(it->text(cEmptyRows));
    r.ProjectType = S(it->text(cProjectType));
    r.SummaryKeys = S(it->text(cSummaryKeys));
    r.SummaryFields = S(it->text(cSummaryFields));
    r.SummaryEmptyFields = S(it->text(cSummaryEmptyFields));
    rows.push_back(std::move(r));
  }
  return rows;
}

void TFrmu_ReportSet::CommitEdit() {
  // Moving the focus away and back ends an open cell editor and keeps its text.
  BtnOk->setFocus();
  dxTreeList3->setFocus();
}

bool TFrmu_ReportSet::SaveReports(bool notify) {
  // An open editor would otherwise keep its text out of Rows.
  CommitEdit();
  std::string error;
  if (!SaveReportSettingsRows(Folder(), Rows(), &error)) {
    // A failure is always shown and returns false, so 确定 keeps the dialog open; success is
    // announced only for 应用.
    io_.Inform("保存失败：" + error, "提示", MsgKind::Warning);
    return false;
  }
  if (notify) io_.Inform("保存成功!", "提示");
  return true;
}

void TFrmu_ReportSet::BitBtnApplyClick() {
  SaveReports(true);
}

void TFrmu_ReportSet::BtnOkClick() {
  if (SaveReports(false)) accept();
}

void TFrmu_ReportSet::rbTBClick() {
  // Switching sides loads the other folder; unsaved edits on this side are lost.
  LoadReports();
}

void TFrmu_ReportSet::dxTreeList3Column2ButtonClick() {
  QTreeWidgetItem* item = dxTreeList3->currentItem();
  if (!item || !choosers_.SelectDataSource) return;
  std::string name, display;
  // A refused choice leaves both cells as they were; on success the chooser sets both the
  // data-source name and its display name.
  if (!choosers_.SelectDataSource(name, display)) return;
  item->setText(cName, Q(name));
  item->setText(cDataSourceName, Q(display));
  CommitEdit();
}

void TFrmu_ReportSet::PickColumns(int column) {
  QTreeWidgetItem* item = dxTreeList3->currentItem();
  if (!item || !choosers_.SelectColumns) return;
  std::string text = S(item->text(column));
  // The current cell text goes in and comes back edited; a single trailing ';' is then dropped, so
  // "A;B;" is stored as "A;B".
  if (choosers_.SelectColumns(S(item->text(cName)), text, S(item->text(cDataSourceName)))) {
    if (!text.empty() && text.back() == ';') text.pop_back();
    item->setText(column, Q(text));
  }
  // Runs even when the chooser was cancelled.
  CommitEdit();
}

void TFrmu_ReportSet::dxTreeList3Column7ButtonClick() {
  PickColumns(cSummaryKeys);
}
void TFrmu_ReportSet::dxTreeList3Column8ButtonClick() {
  PickColumns(cSummaryFields);
}
void TFrmu_ReportSet::dxTreeList3Column9ButtonClick() {
  PickColumns(cSummaryEmptyFields);
}

bool TFrmu_ReportSet::eventFilter(QObject* watched, QEvent* event) {
  // dxTreeList3KeyDown: Backspace or Delete on a row (not while a cell is being edited) clears
  // its data source.
  // An open cell editor has the focus and takes its own keys, so only the grid's keys come here.
  if (watched == dxTreeList3 && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
      if (QTreeWidgetItem* item = dxTreeList3->currentItem()) {
        item->setText(cName, QString());
        item->setText(cDataSourceName, QString());
        CommitEdit();
      }
      // Both keys are swallowed even when no row is current.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void ShowReportSet(const std::string& appPath, bool tenderMode, IUserIO& io,
                   ReportSetChoosers choosers, QWidget* parent) {
  TFrmu_ReportSet form(appPath, tenderMode, io, std::move(choosers), parent);
  // Blocks until the dialog closes; saving happens inside it.
  form.exec();
}

// ---- TForm1 ----

TForm1::TForm1(const std::string& appPath, IUserIO& io, QWidget* parent)
    : QDialog(parent), appPath_(appPath), io_(io) {
  setObjectName("Form1");
  setWindowTitle("选择投标函");
  auto* layout = new QVBoxLayout(this);
  lbl1 = new QLabel("请选择投标函：", this);
  lbl1->setObjectName("lbl1");
  cbbComboBox1 = new QComboBox(this);
  cbbComboBox1->setObjectName("cbbComboBox1");
  for (const auto& t : BidLetterTemplates()) cbbComboBox1->addItem(Q(t));
  const int index = ReadBidLetterTemplate(appPath_);
  // A stored index outside the template list leaves nothing selected; 确定 then writes index -1.
  cbbComboBox1->setCurrentIndex(index >= 0 && index < cbbComboBox1->count() ? index : -1);
  auto* row = new QHBoxLayout;
  btnReport1 = new QPushButton("确定", this);
  btnReport1->setObjectName("btnReport1");
  btn2 = new QPushButton("取消", this);
  btn2->setObjectName("btn2");
  row->addStretch(1);
  row->addWidget(btnReport1);
  row->addWidget(btn2);
  layout->addWidget(lbl1);
  layout->addWidget(cbbComboBox1);
  layout->addLayout(row);
  connect(btnReport1, &QPushButton::clicked, this, &TForm1::btnReport1Click);
  connect(btn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm1::btnReport1Click() {
  std::string error;
  // On a write failure the dialog stays open with the choice unchanged.
  if (!WriteBidLetterTemplate(appPath_, cbbComboBox1->currentIndex(), &error)) {
    io_.Inform(error, "提示", MsgKind::Warning);
    return;
  }
  accept();
}

}  // namespace tl::reports
