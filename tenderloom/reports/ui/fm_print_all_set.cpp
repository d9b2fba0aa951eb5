/*
 * A modal form for setting up batch printing. It builds a TPrintAllSet model from the project tree
 * and the folder choice read from Config.ini and the settings. The model's Nodes appear as a tick
 * tree and its Reports as a tick list, and the itemChanged handlers write the user's ticks back
 * into the model. Every refill runs with filling_ set, so those handlers ignore it. Preview and
 * print hand env_ to the model, and env_.stopped reads stopped_, which 取消 sets. BatchPrintReports
 * either runs a separate model straight into the package PDF with no form, or shows this form
 * modally.
 */
#include "tenderloom/reports/ui/fm_print_all_set.h"

#include <QApplication>
#include <QColorDialog>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <map>

#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/own_place.h"
#include "tenderloom/reports/ui/pdf_reader_form.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/app_settings.h"
#include "tenderloom/base/qt_text.h"

namespace tl::reports {

namespace {

using ::tl::Q;

// Stored under column 0 of each tree item: the item's index into model_->Nodes, so a click leads
// back to its node whatever the tree's shape.
constexpr int kNodeIndexRole = Qt::UserRole + 1;

// Windows colours are 0x00BBGGRR.
QColor FromWindowsColor(int64_t c) {
  // Example: 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF; the top byte is ignored.
  return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}
int64_t ToWindowsColor(const QColor& c) {
  // The inverse of FromWindowsColor; alpha is dropped, so red 0x00, green 0x80 and blue 0xFF give
  // back 0x00FF8000.
  return int64_t(c.red()) | (int64_t(c.green()) << 8) | (int64_t(c.blue()) << 16);
}

// Reads ReportType/iType from Config.ini under the program folder, 0 when absent; FormCreate and
// FolderChoice act only on 1 and 2.
int ReportTypeSetting(const AppContext& ctx) {
  return static_cast<int>(
      IniFile(ConfigIniPath(ctx.AppPath())).ReadInteger("ReportType", "iType", 0));
}

BatchFolderChoice FolderChoice(const AppContext& ctx, bool tenderMode) {
  BatchFolderChoice c;
  c.appPath = ctx.AppPath();
  c.tenderMode = tenderMode;
  // The control-price side is chosen only outside tender mode and only when Config.ini says iType
  // 2.
  c.controlPrice = !tenderMode && ReportTypeSetting(ctx) == 2;
  c.reportMode = static_cast<int>(ctx.settings.ReportMode);
  return c;
}

// Three actions in fixed order (all, none, invert), each named from `names` and wired to the
// handler with the same index; the connection has `parent` as context, so it ends with the form.
QMenu* TickMenu(QWidget* parent, const char* menuName, const char* const names[3],
                const std::function<void()> handlers[3]) {
  auto* menu = new QMenu(parent);
  menu->setObjectName(menuName);
  const char* captions[] = {"全部选中", "全部不选", "反转选中"};
  for (int i = 0; i < 3; ++i) {
    QAction* a = menu->addAction(captions[i]);
    a->setObjectName(names[i]);
    QObject::connect(a, &QAction::triggered, parent, handlers[i]);
  }
  return menu;
}

}  // namespace

TFm_PrintAllSet::TFm_PrintAllSet(AppContext& ctx, const TProjectTree& tree, BatchEnvironment env,
                                 int kind, PrintAllSetOptions options, QWidget* parent)
    : QDialog(parent), ctx_(ctx), env_(std::move(env)), options_(options) {
  setObjectName("Fm_PrintAllSet");
  // Runs started from this form ask env_.stopped between steps; it reads stopped_, so 取消 reaches a
  // preview or batch already under way, and the lambda is valid as long as the form owns env_.
  env_.stopped = [this] { return stopped_; };
  setWindowTitle("批量打印设置");
  resize(620, 460);
  // The model must exist before FillTree and ShowReports below, which draw only from model_.
  model_ = std::make_unique<TPrintAllSet>(tree, FolderChoice(ctx_, options_.tenderMode), kind);

  auto* layout = new QVBoxLayout(this);
  auto* split = new QSplitter(this);
  TreeListProject = new QTreeWidget(split);
  TreeListProject->setObjectName("TreeListProject");
  TreeListProject->setColumnCount(3);
  TreeListProject->setHeaderLabels({"名称", "选择", "选中的报表"});
  TreeListProject->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  TreeListProject->setColumnHidden(2, true);  // the per-node ticks, kept for ReportMode 1
  TreeListProject->setContextMenuPolicy(Qt::CustomContextMenu);
  chklstCListBoxReport = new QListWidget(split);
  chklstCListBoxReport->setObjectName("chklstCListBoxReport");
  chklstCListBoxReport->setContextMenuPolicy(Qt::CustomContextMenu);
  split->setStretchFactor(1, 1);
  layout->addWidget(split, 1);

  auto* options1 = new QHBoxLayout;
  rg1 = new QGroupBox("请选择格式", this);
  rg1->setObjectName("rg1");
  auto* rgLayout = new QHBoxLayout(rg1);
  rbZBKZ = new QRadioButton("招标控制价", rg1);
  rbZBKZ->setObjectName("rbZBKZ");
  rbTB = new QRadioButton("投标报价", rg1);
  rbTB->setObjectName("rbTB");
  rgLayout->addWidget(rbZBKZ);
  rgLayout->addWidget(rbTB);
  options1->addWidget(rg1);
  ColorLabel = new QLabel("水印颜色", this);
  ColorLabel->setObjectName("ColorLabel");
  PrintColor = new QFrame(this);
  PrintColor->setObjectName("PrintColor");
  PrintColor->setFixedSize(40, 20);
  PrintColor->setFrameShape(QFrame::Box);
  PrintColor->setAutoFillBackground(true);
  // A QFrame has no click signal, so its mouse releases are caught in eventFilter and turned into
  // PrintColorMouseUp.
  PrintColor->installEventFilter(this);
  ColorLabel2 = new QLabel("透明度", this);
  ColorLabel2->setObjectName("ColorLabel2");
  BarChangeColor = new QSlider(Qt::Horizontal, this);
  BarChangeColor->setObjectName("BarChangeColor");
  BarChangeColor->setRange(0, 100);
  BarChangeColor->setFixedWidth(140);
  ColorValue = new QLabel(this);
  ColorValue->setObjectName("ColorValue");
  options1->addWidget(ColorLabel);
  options1->addWidget(PrintColor);
  options1->addWidget(ColorLabel2);
  options1->addWidget(BarChangeColor);
  options1->addWidget(ColorValue);
  options1->addStretch(1);
  layout->addLayout(options1);

  // The buttons stand at fixed places, so a bid project can move 打印 out of sight.
  auto* buttons = new QWidget(this);
  buttons->setObjectName("pnlButtons");
  buttons->setFixedHeight(40);
  btn1 = new QPushButton("报表预览", buttons);
  btn1->setObjectName("btn1");
  btnBtn_Print = new QPushButton("打印", buttons);
  btnBtn_Print->setObjectName("btnBtn_Print");
  btnBtn_Cancel = new QPushButton("取消", buttons);
  btnBtn_Cancel->setObjectName("btnBtn_Cancel");
  // All three buttons start at one place; 取消 is fixed here, and showEvent places 报表预览 and 打印 by
  // project status.
  for (QPushButton* b : {btn1, btnBtn_Print, btnBtn_Cancel}) b->setGeometry(0, 8, 80, 26);
  btnBtn_Cancel->move(249, 8);
  layout->addWidget(buttons);

  const char* const treeNames[] = {"N1", "N2", "N3"};
  const std::function<void()> treeHandlers[] = {[this] { N1Click(); }, [this] { N2Click(); },
                                                [this] { N3Click(); }};
  PopupMenu = TickMenu(this, "PopupMenu", treeNames, treeHandlers);
  const char* const listNames[] = {"MenuItem1", "MenuItem2", "MenuItem3"};
  const std::function<void()> listHandlers[] = {
      [this] { MenuItem1Click(); }, [this] { MenuItem2Click(); }, [this] { MenuItem3Click(); }};
  PopupMenu1 = TickMenu(this, "PopupMenu1", listNames, listHandlers);

  connect(TreeListProject, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    PopupMenu->popup(TreeListProject->viewport()->mapToGlobal(p));
  });
  connect(chklstCListBoxReport, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) {
            PopupMenu1->popup(chklstCListBoxReport->viewport()->mapToGlobal(p));
          });
  connect(TreeListProject, &QTreeWidget::currentItemChanged, this,
          &TFm_PrintAllSet::TreeListProjectChangeNode);
  // setCheckState during a refill also emits itemChanged, so filling_ keeps refills from writing
  // back; only column 1 carries the node's tick.
  connect(TreeListProject, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int col) {
    if (filling_ || col != 1) return;
    const int i = item->data(0, kNodeIndexRole).toInt();
    model_->Nodes[static_cast<size_t>(i)].ticked = item->checkState(1) == Qt::Checked;
  });
  connect(chklstCListBoxReport, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (filling_) return;
    // Rows line up with model_->Reports because ShowReports adds them in the same order; the
    // bounds check guards against a row missing from the model.
    const int row = chklstCListBoxReport->row(item);
    if (row >= 0 && row < static_cast<int>(model_->Reports.size()))
      model_->Reports[static_cast<size_t>(row)].ticked = item->checkState() == Qt::Checked;
  });
  connect(btn1, &QPushButton::clicked, this, &TFm_PrintAllSet::btn1Click);
  connect(btnBtn_Print, &QPushButton::clicked, this, &TFm_PrintAllSet::btnBtn_PrintClick);
  connect(btnBtn_Cancel, &QPushButton::clicked, this, &TFm_PrintAllSet::btnBtn_CancelClick);
  connect(BarChangeColor, &QSlider::valueChanged, this, &TFm_PrintAllSet::BarChangeColorChange);
  connect(rbTB, &QRadioButton::clicked, this, &TFm_PrintAllSet::rbTBClick);
  // Both radio buttons lead to one handler, which reads the checked state rather than the sender.
  connect(rbZBKZ, &QRadioButton::clicked, this, &TFm_PrintAllSet::rbTBClick);

  // FormCreate sets the side before the lists are filled. FillTree picks its first item while
  // filling_ is set, so TreeListProjectChangeNode does not fire ChangeNode during construction.
  FormCreate();
  FillTree();
  ShowReports();
  ShowColor();
  // The colour controls for the picture watermark, or the transparency of the PDF watermark.
  const bool pdf = ctx_.settings.ShowReportPDF;
  ColorLabel->setVisible(!pdf);
  PrintColor->setVisible(!pdf);
  ColorLabel2->setVisible(pdf);
  BarChangeColor->setVisible(pdf);
  ColorValue->setVisible(pdf);
  // setValue emits valueChanged only when the value differs from the slider's 0, so the label is
  // also set directly.
  BarChangeColor->setValue(static_cast<int>(ctx_.settings.WaterColorValue));
  ColorValue->setText(QString::number(ctx_.settings.WaterColorValue));
}

TFm_PrintAllSet::~TFm_PrintAllSet() = default;

void TFm_PrintAllSet::FormCreate() {
  // In tender mode the side choice is hidden, and a hidden group makes rbTBClick do nothing.
  if (options_.tenderMode) {
    rg1->hide();
    return;
  }
  const int type = ReportTypeSetting(ctx_);
  // iType 1 selects 投标报价, 2 selects 招标控制价, and any other value hides the choice.
  if (type == 1)
    rbTB->setChecked(true);
  else if (type == 2)
    rbZBKZ->setChecked(true);
  else
    rg1->hide();
}

void TFm_PrintAllSet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Runs on every show. Example: for a bid project on a 1920-wide screen, 打印 moves to x = 3840 and
  // 报表预览 takes its place at 157; otherwise 报表预览 is at 65 and 打印 at 157.
  if (!options_.tenderMode && options_.documentStatus == 254) {
    btn1->move(157, 8);
    const int screenWidth = screen() ? screen()->geometry().width() : 1024;
    btnBtn_Print->move(2 * screenWidth, 8);
    btnBtn_Print->hide();
  } else {
    btn1->move(65, 8);
    btnBtn_Print->move(157, 8);
  }
}

// Items are built in Nodes order, and each is hung under the item already made for its parent
// pointer; a node whose parent has no item yet becomes a top-level item.
void TFm_PrintAllSet::FillTree() {
  filling_ = true;
  TreeListProject->clear();
  std::map<const TProjectTree::Node*, QTreeWidgetItem*> items;
  for (size_t i = 0; i < model_->Nodes.size(); ++i) {
    const BatchNode& n = model_->Nodes[i];
    auto parentIt = items.find(n.node->parent);
    auto* item = parentIt != items.end() ? new QTreeWidgetItem(parentIt->second)
                                         : new QTreeWidgetItem(TreeListProject);
    item->setText(0, Q(n.node->text));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(1, n.ticked ? Qt::Checked : Qt::Unchecked);
    item->setData(0, kNodeIndexRole, static_cast<int>(i));
    items[n.node] = item;
  }
  TreeListProject->expandAll();
  // Choosing the first item here, with filling_ still set, does not call ChangeNode.
  if (QTreeWidgetItem* first = TreeListProject->topLevelItem(0))
    TreeListProject->setCurrentItem(first);
  filling_ = false;
}

void TFm_PrintAllSet::ShowReports() {
  filling_ = true;
  chklstCListBoxReport->clear();
  for (const auto& r : model_->Reports) {
    auto* item = new QListWidgetItem(Q(r.name), chklstCListBoxReport);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(r.ticked ? Qt::Checked : Qt::Unchecked);
  }
  // A preview needs at least one report, so an empty list disables 报表预览.
  btn1->setEnabled(chklstCListBoxReport->count() > 0);
  filling_ = false;
}

// Updates ticks and column 2 in place without rebuilding the tree, and moves the current item to
// the model's focused node; filling_ stops the selection change from calling ChangeNode again.
void TFm_PrintAllSet::ShowNodeTicks() {
  filling_ = true;
  QTreeWidgetItemIterator it(TreeListProject);
  for (; *it; ++it) {
    const int i = (*it)->data(0, kNodeIndexRole).toInt();
    const BatchNode& n = model_->Nodes[static_cast<size_t>(i)];
    (*it)->setCheckState(1, n.ticked ? Qt::Checked : Qt::Unchecked);
    (*it)->setText(2, Q(n.reports));
    if (i == model_->FocusedNode() && TreeListProject->currentItem() != *it)
      TreeListProject->setCurrentItem(*it);
  }
  filling_ = false;
}

void TFm_PrintAllSet::ShowColor() {
  QPalette p = PrintColor->palette();
  p.setColor(QPalette::Window, FromWindowsColor(ctx_.settings.WaterPrintColor));
  PrintColor->setPalette(p);
}

void TFm_PrintAllSet::TreeListProjectChangeNode(QTreeWidgetItem* node, QTreeWidgetItem*) {
  if (filling_ || !node) return;
  model_->ChangeNode(node->data(0, kNodeIndexRole).toInt());
  // In ReportMode 1 the report list belongs to the chosen node, so both the list and the per-node
  // texts are redrawn.
  if (model_->Folders.reportMode == 1) {
    ShowReports();
    ShowNodeTicks();
  }
}

void TFm_PrintAllSet::btn1Click() {
  stopped_ = false;
  btn1->setEnabled(false);
  // Lets the disabled button repaint before a preview that may take long.
  QApplication::processEvents();
  env_.watermark.WaterColorValue = BarChangeColor->value();
  // The slider is visible only in PDF mode, so only then is its value saved to the settings; env_
  // gets it either way.
  if (ctx_.settings.ShowReportPDF) ctx_.settings.WaterColorValue = BarChangeColor->value();
  env_.watermark.WaterPrintColor = static_cast<uint32_t>(ctx_.settings.WaterPrintColor);
  // The highlighted report, else the ticked ones.
  QListWidgetItem* current = chklstCListBoxReport->currentItem();
  // -1 when no list item is both current and selected, in which case the model previews the ticked
  // reports.
  model_->Preview(env_, current && current->isSelected() ? chklstCListBoxReport->row(current) : -1);
  btn1->setEnabled(chklstCListBoxReport->count() > 0);
}

void TFm_PrintAllSet::btnBtn_PrintClick() {
  stopped_ = false;
  btnBtn_Print->setEnabled(false);
  QApplication::processEvents();
  // In PDF mode 打印 does not run a batch: it only opens the package PDF, through the hook when one
  // is set, else in the reader window.
  if (ctx_.settings.ShowReportPDF) {
    if (ShowPackagePdf)
      ShowPackagePdf(ctx_.PackagePDFPath);
    else
      ShowPDFReader(Q(ctx_.PackagePDFPath), 1, env_.io, this);
  } else {
    model_->PrintChecked(env_, 2);
    // Both lists are redrawn from the model after the batch; the button is enabled again whatever
    // the outcome.
    ShowReports();
    ShowNodeTicks();
  }
  btnBtn_Print->setEnabled(true);
}

void TFm_PrintAllSet::btnBtn_CancelClick() {
  // A preview or a batch still running stops before its next report and shows nothing.
  stopped_ = true;
  reject();
}

void TFm_PrintAllSet::PrintColorMouseUp() {
  const QColor initial = FromWindowsColor(ctx_.settings.WaterPrintColor);
  const QColor chosen =
      PickColor ? PickColor(initial) : QColorDialog::getColor(initial, this, "水印颜色");
  // An invalid colour is how both the hook and QColorDialog report a cancel, and it leaves the
  // setting unchanged.
  if (!chosen.isValid()) return;
  ctx_.settings.WaterPrintColor = ToWindowsColor(chosen);
  ShowColor();
}

void TFm_PrintAllSet::BarChangeColorChange(int position) {
  // Only the label follows the slider; btn1Click reads the slider itself.
  ColorValue->setText(QString::number(position));
}

void TFm_PrintAllSet::rbTBClick() {
  // Hidden in tender mode and when Config.ini names neither side, so no choice is saved then.
  if (rg1->isHidden()) return;
  IniFile ini(ConfigIniPath(ctx_.AppPath()));
  ini.WriteInteger("ReportType", "iType", rbTB->isChecked() ? 1 : 2);
  std::string error;
  // A failed write of Config.ini is reported only when env_ has an io, and the switch to the new
  // side goes ahead anyway.
  if (!ini.UpdateFile(&error) && env_.io) env_.io->Inform(error, "提示", MsgKind::Warning);
  // The model changes folder and refills its report list, so ticks from the other side are not
  // carried over.
  model_->Folders.controlPrice = rbZBKZ->isChecked();
  model_->FillReportList();
  ShowReports();
}

void TFm_PrintAllSet::N1Click() {
  // The tree's menu (N1 to N3) applies all, none or invert to the node ticks in the model, then
  // redraws them.
  model_->TickNodes(TickOp::All);
  ShowNodeTicks();
}
void TFm_PrintAllSet::N2Click() {
  model_->TickNodes(TickOp::None);
  ShowNodeTicks();
}
void TFm_PrintAllSet::N3Click() {
  model_->TickNodes(TickOp::Invert);
  ShowNodeTicks();
}
void TFm_PrintAllSet::MenuItem1Click() {
  // The list's menu (MenuItem1 to 3) does the same for the report ticks.
  model_->TickReports(TickOp::All);
  ShowReports();
}
void TFm_PrintAllSet::MenuItem2Click() {
  model_->TickReports(TickOp::None);
  ShowReports();
}
void TFm_PrintAllSet::MenuItem3Click() {
  model_->TickReports(TickOp::Invert);
  ShowReports();
}

bool TFm_PrintAllSet::eventFilter(QObject* watched, QEvent* event) {
  // Acts on a release over the colour frame but still forwards every event to QDialog.
  if (watched == PrintColor && event->type() == QEvent::MouseButtonRelease) PrintColorMouseUp();
  return QDialog::eventFilter(watched, event);
}

bool BatchPrintReports(AppContext& ctx, const TProjectTree& tree, BatchEnvironment env, int kind,
                       PrintAllSetOptions options, const std::string& targetFile, QWidget* parent,
                       BatchShortfall* shortfall) {
  if (!targetFile.empty()) {
    // With a target no form is shown: a separate model with the default ticks of its folder does
    // the work.
    TPrintAllSet set(tree, FolderChoice(ctx, options.tenderMode), kind);
    ctx.PackagePDFPath = PackagePdfPath(ctx.WorkDir(), targetFile);
    // The package's PDF is the program's file in the work folder: a link, another user's file or
    // a file bound at its place is not written through, and the batch does not run.
    if (PlaceRefusal r = JudgeOwnPlace(ctx.PackagePDFPath, ctx.AppPath())) {
      const std::string why = r.Text("TENDERLOOM_HOME", "生成");
      // A refusal goes into `shortfall` when one is given, else to env.io, else nowhere; the batch
      // does not run.
      if (shortfall)
        shortfall->failure = why;
      else if (env.io)
        env.io->Inform(why, "提示", MsgKind::Warning);
      return false;
    }
    // The watermark comes from the saved settings, since there is no slider to read.
    env.watermark.WaterColorValue = static_cast<int>(ctx.settings.WaterColorValue);
    env.watermark.WaterPrintColor = static_cast<uint32_t>(ctx.settings.WaterPrintColor);
    return set.PrintAll(env, ctx.PackagePDFPath, shortfall);
  }
  TFm_PrintAllSet form(ctx, tree, std::move(env), kind, options, parent);
  form.exec();
  // The modal path returns true however the form was closed.
  return true;
}

}  // namespace tl::reports
