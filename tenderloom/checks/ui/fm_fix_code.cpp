/*
 * Shows the bill-code fixer as a modal dialog with two trees of the same shape, one for 分部分项 rows
 * and one for 技术措施 rows. A one-shot timer calls btnCheckClick once the dialog's event loop runs.
 * That call rebuilds both trees from the request's units and specialties, runs RunFixCode with a
 * status callback and hangs each returned row under its specialty node through SingleNode. 修正 only
 * accepts the dialog; ShowFixCode, which owns the dialog, then copies the fixed files back and
 * tells the user the outcome.
 */
#include "tenderloom/checks/ui/fm_fix_code.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "tenderloom/base/user_io.h"
#include "tenderloom/base/qt_text.h"

namespace tl {

namespace {

using ::tl::Q;

// The order must match the header labels set in MakeTree, since items are filled by these indexes.
enum Column { PrjColumn, NameColumn, OldCodeColumn, NewCodeColumn, ColumnCount };

QTreeWidget* MakeTree(const char* name) {
  auto* t = new QTreeWidget;
  t->setObjectName(name);
  t->setColumnCount(ColumnCount);
  t->setHeaderLabels({"项目名称", "名称", "原清单编码", "修正后清单编码"});
  t->setColumnWidth(PrjColumn, 220);
  t->setColumnWidth(NameColumn, 260);
  return t;
}

}  // namespace

Tfm_FixCode::Tfm_FixCode(TFixCodeEnv env, QWidget* parent) : QDialog(parent), env_(std::move(env)) {
  setObjectName("fm_FixCode");
  setWindowTitle("招标编码修正");
  resize(900, 560);
  auto* layout = new QVBoxLayout(this);
  auto* tabs = new QTabWidget;
  tabs->setObjectName("PageControl1");
  TreelistCode_ = MakeTree("TreelistCode");
  TecTreeListCode_ = MakeTree("TecTreeListCode");
  tabs->addTab(TreelistCode_, "分部分项清单");
  tabs->addTab(TecTreeListCode_, "技术措施清单");
  layout->addWidget(tabs, 1);

  auto* bottom = new QHBoxLayout;
  StatusPane_ = new QLabel;
  StatusPane_->setTextFormat(Qt::PlainText);  // messages carry codes and names from the project
  StatusPane_->setObjectName("StatusPane");
  FieldStatus_ = new QLabel("0");
  FieldStatus_->setObjectName("FieldStatus");
  bottom->addWidget(StatusPane_, 1);
  bottom->addWidget(FieldStatus_);
  btnCheck_ = new QPushButton("开始检查");
  btnCheck_->setObjectName("btnCheck");
  // Hidden, because the run starts from the timer rather than from this button.
  btnCheck_->hide();
  btnFix_ = new QPushButton("修正");
  btnFix_->setObjectName("btnFix");
  btnFix_->setEnabled(false);
  btnExit_ = new QPushButton("退出");
  btnExit_->setObjectName("btnExit");
  bottom->addWidget(btnCheck_);
  bottom->addWidget(btnFix_);
  bottom->addWidget(btnExit_);
  layout->addLayout(bottom);
  connect(btnCheck_, &QPushButton::clicked, this, &Tfm_FixCode::btnCheckClick);
  connect(btnFix_, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnExit_, &QPushButton::clicked, this, &QDialog::reject);

  Timer1_ = new QTimer(this);
  Timer1_->setObjectName("Timer1");
  Timer1_->setInterval(1000);
  connect(Timer1_, &QTimer::timeout, this, &Tfm_FixCode::Timer1Timer);
  // Fires a second after the window is built, so the synchronous run begins from the dialog's own
  // event loop.
  Timer1_->start();
}

Tfm_FixCode::~Tfm_FixCode() = default;

void Tfm_FixCode::Timer1Timer() {
  // Stopped first, so one timer start gives exactly one run.
  Timer1_->stop();
  btnCheckClick();
}

// Clearing first lets a rerun start from empty trees. Each tree gets the shape 建设工程 > 单位工程 > unit
// > specialty, which SingleNode walks by index.
void Tfm_FixCode::BuildTrees() {
  for (QTreeWidget* tree : {TreelistCode_, TecTreeListCode_}) {
    tree->clear();
    auto* root = new QTreeWidgetItem(tree, {"建设工程"});
    auto* units = new QTreeWidgetItem(root, {"单位工程"});
    for (const TCheckUnitRecord& u : env_.Request.Project.Units) {
      auto* un = new QTreeWidgetItem(units, {Q(u.Name)});
      for (const TCheckSingleRecord& s : u.Singles) new QTreeWidgetItem(un, {Q(s.Name)});
    }
    tree->expandAll();
  }
}

QTreeWidgetItem* Tfm_FixCode::SingleNode(QTreeWidget* tree, int unit, int single) const {
  // The indexes follow the order of Project.Units and of each unit's Singles. An index out of
  // range, or a tree without its root, yields nullptr through QTreeWidgetItem::child.
  QTreeWidgetItem* units = tree->topLevelItem(0) ? tree->topLevelItem(0)->child(0) : nullptr;
  QTreeWidgetItem* u = units ? units->child(unit) : nullptr;
  return u ? u->child(single) : nullptr;
}

void Tfm_FixCode::btnCheckClick() {
  btnFix_->setEnabled(false);
  BuildTrees();
  StatusPane_->setStyleSheet({});
  auto status = [this](const std::string& text) {
    StatusPane_->setText(Q(text));
    // Repaints at once, because the run holds the event loop and a queued update would only show
    // at the end.
    StatusPane_->repaint();
  };
  const TFixCodeResult r = RunFixCode(env_.Request, status);
  for (const TFixCodeRow& row : r.Rows) {
    QTreeWidgetItem* parent =
        SingleNode(row.Measure ? TecTreeListCode_ : TreelistCode_, row.UnitIndex, row.SingleIndex);
    // A row whose unit or specialty index has no node is dropped.
    if (!parent) continue;
    auto* item = new QTreeWidgetItem(parent);
    item->setText(NameColumn, Q(row.Name));
    item->setText(OldCodeColumn, Q(row.OldCode));
    item->setText(NewCodeColumn, Q(row.NewCode));
  }
  TreelistCode_->expandAll();
  TecTreeListCode_->expandAll();
  // Shows the total the run reports, not a count of the rows listed here.
  FieldStatus_->setText(QString::number(r.Total));
  if (!r.Ok) {
    // A failed run never offers 修正: the copies are not whole.
    StatusPane_->setStyleSheet("color: red");
    StatusPane_->setText(Q(r.Message));
  } else {
    // For example, Total 3 with FixCode 2 lists the rows but keeps 修正 off.
    btnFix_->setEnabled(r.Total >= 1 && env_.Request.Settings.FixCode == 1);
  }
  // Set on failure as well, so RunDone says only that the run ended.
  done_ = true;
}

bool ShowFixCode(TFixCodeEnv env, QWidget* parent) {
  IUserIO* io = env.UserIO;
  // Request and UserIO are taken before env is moved into the form, because they are needed after
  // the dialog closes.
  const TFixCodeRequest req = env.Request;
  Tfm_FixCode form(std::move(env), parent);
  if (form.exec() != QDialog::Accepted) return false;
  std::string error;
  const std::string root = req.ManagedRoot;
  bool refused = false;
  // Reached only after 修正; 退出 or closing the window returns false without copying anything.
  if (!CopyFixedFilesBack(req.CheckFolder, req.WorkingFolder, root, &error, &refused)) {
    // A refusal names the file, why and the way out, and nothing was written: a warning, as the
    // correction after 计算 gives it.
    if (io && refused)
      io->Inform(error, "提示", MsgKind::Warning);
    else if (io)
      io->Inform(error.empty() ? "修正失败" : "修正失败\n" + error, "提示", MsgKind::Error);
    return false;
  }
  if (io) io->Inform("修正完成", "提示");
  return true;
}

}  // namespace tl
