// 插页设置: the tab-sheet dialog over the project window's pages.
#include "tenderloom/ui/dialogs/settings_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/app_settings.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/ui/dialogs/settings_dialogs_internal.h"

namespace tl {

using namespace settings_dialogs_internal;

// ---------------------------------------------------------------------------------------------
// 插页设置
// ---------------------------------------------------------------------------------------------

void WriteSideBool(IniFile& ini, bool tenderSide, std::string_view section, std::string_view key,
                   bool value) {
  ini.WriteBool(std::string(tenderSide ? "Z" : "T") + std::string(section), key, value);
}

namespace {

// The first page control inside `page` that is not itself inside a further page control.
const QTabWidget* NestedPageControl(const QWidget& page) {
  for (const QTabWidget* tabs : page.findChildren<QTabWidget*>()) {
    const QWidget* p = tabs->parentWidget();
    bool direct = true;
    for (; p && p != &page; p = p->parentWidget())
      if (qobject_cast<const QTabWidget*>(p)) direct = false;
    if (direct) return tabs;
  }
  return nullptr;
}

const char* const kSideKeys[] = {"MH", "Add", "Insert", "Delete", "Clear"};

}  // namespace

TfrmTabSheets::TfrmTabSheets(const IniFile& ini, const QTabWidget& pageControl, bool qdps,
                             QWidget* parent, std::string path, IUserIO* io)
    : QDialog(parent), path_(std::move(path)), io_(io) {
  setObjectName("frmTabSheets");
  setWindowTitle(QString::fromUtf8("插页设置"));
  auto* layout = new QVBoxLayout(this);
  chkQdps_ = new QCheckBox(QString::fromUtf8("允许招标手工选择"));
  chkQdps_->setObjectName("chkQdps");
  chkQdps_->setChecked(qdps);
  layout->addWidget(chkQdps_);
  tree_ = new QTreeWidget;
  tree_->setObjectName("cxTreeList1");
  tree_->setColumnCount(cCount);
  tree_->setHeaderLabels({"插页标题", "插页名称", "显示位置", "导入", "招标显示", "投标显示",
                          "招标模糊", "招标增加", "招标插入", "招标删除", "招标全部删除",
                          "投标模糊", "投标增加", "投标插入", "投标删除", "投标全部删除"});
  layout->addWidget(tree_, 1);
  auto* top = new QTreeWidgetItem(tree_, {QString::fromUtf8("工程项目"), "PageControl"});
  top->setFlags(top->flags() & ~Qt::ItemIsEditable);
  AddPages(top, pageControl, ini);
  tree_->expandAll();

  auto* buttons = new QHBoxLayout;
  QPushButton* ok = DialogButton("btnOK", "确定");
  QPushButton* cancel = DialogButton("btnCancel", "取消");
  connect(ok, &QPushButton::clicked, this, &TfrmTabSheets::btnOKClick);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  resize(1100, 600);
}

void TfrmTabSheets::AddPages(QTreeWidgetItem* parent, const QTabWidget& control,
                             const IniFile& ini) {
  for (int i = 0; i < control.count(); ++i) {
    const QWidget* page = control.widget(i);
    const QString name = page->objectName();
    const std::string key = S(name);
    auto* row = new QTreeWidgetItem(parent, {control.tabText(i), name});
    auto* caption = new QLineEdit(control.tabText(i));
    tree_->setItemWidget(row, cCaption, caption);
    auto* level = PickList(TabLevelItems(), true);
    level->setEditText(Q(ini.ReadString("TabControl", key, "")));
    tree_->setItemWidget(row, cLevel, level);
    auto* excel = PickList(ExcelItems(), false);
    SetPick(excel, ItemText(ExcelItems(), ini.ReadInteger("Excel", key, 0)));
    tree_->setItemWidget(row, cExcel, excel);
    auto check = [&](int col, bool on) {
      auto* cb = new QCheckBox;
      cb->setChecked(on);
      tree_->setItemWidget(row, col, cb);
    };
    check(cZVisible, ReadSideBool(ini, true, "Visible", key, true));
    check(cTVisible, ReadSideBool(ini, false, "Visible", key, true));
    for (int side = 0; side < 2; ++side) {
      const bool tender = side == 0;
      const int first = tender ? cZMH : cTMH;
      for (int k = 0; k < 5; ++k)
        check(first + k, ReadSideBool(ini, tender, kSideKeys[k], key, k != 0));
    }
    if (const QTabWidget* nested = NestedPageControl(*page)) AddPages(row, *nested, ini);
  }
}

QTreeWidgetItem* TfrmTabSheets::RowOf(const QString& pageName) const {
  for (QTreeWidgetItemIterator it(tree_); *it; ++it)
    if ((*it)->text(cName) == pageName) return *it;
  return nullptr;
}

QWidget* TfrmTabSheets::Cell(QTreeWidgetItem* row, int col) const {
  return row ? tree_->itemWidget(row, col) : nullptr;
}

void TfrmTabSheets::Save(IniFile& ini) const {
  QTreeWidgetItemIterator it(tree_);
  if (*it) ++it;  // the project row is not a page
  for (; *it; ++it) {
    QTreeWidgetItem* row = *it;
    const std::string key = S(row->text(cName));
    auto checked = [&](int col) { return qobject_cast<QCheckBox*>(Cell(row, col))->isChecked(); };
    ini.WriteString("TabControl", key,
                    S(qobject_cast<QComboBox*>(Cell(row, cLevel))->currentText()));
    ini.WriteString("TabCaption", key, S(qobject_cast<QLineEdit*>(Cell(row, cCaption))->text()));
    ini.WriteInteger(
        "Excel", key,
        ItemIndex(ExcelItems(), S(qobject_cast<QComboBox*>(Cell(row, cExcel))->currentText())));
    for (int k = 0; k < 5; ++k) {
      WriteSideBool(ini, true, kSideKeys[k], key, checked(cZMH + k));
      WriteSideBool(ini, false, kSideKeys[k], key, checked(cTMH + k));
    }
    WriteSideBool(ini, true, "Visible", key, checked(cZVisible));
    WriteSideBool(ini, false, "Visible", key, checked(cTVisible));
  }
}

bool TfrmTabSheets::WriteBack(std::string* error) const {
  // Read the file again: the rest of Config.ini is not the dialog's, and a save refused and tried
  // once more after the user moved the file away writes into what stands there then, not into
  // the text of the user's file the dialog was filled from. The switch goes in the same write, so
  // that one press meets one refusal at most.
  IniFile fresh(path_);
  Save(fresh);
  fresh.WriteInteger("Qdps", "Qdps", chkQdps_->isChecked() ? 1 : 0);
  return fresh.UpdateFile(error);
}

void TfrmTabSheets::btnOKClick() {
  if (SavedOnConfirm(path_, [this](std::string* error) { return WriteBack(error); }, io_))
    accept();
}

bool EditTabSheets(QWidget* parent, AppContext& ctx, const QTabWidget& pageControl, IUserIO& io) {
  const std::string path = ConfigIniPath(ctx.AppPath());
  if (!SettingsFileIsOwn(path, io)) return false;
  bool written = false;
  bool qdps = ctx.settings.Qdps;
  {
    const IniFile ini(path);
    TfrmTabSheets dlg(ini, pageControl, ctx.settings.Qdps, parent, path, &io);
    written = dlg.exec() == QDialog::Accepted;
    qdps = dlg.QdpsBox()->isChecked();
  }
  // Confirmed, the switch was written with the pages. Closed otherwise, it is still stored when
  // the user changed it; left as it was, nothing is written (a place refused on 确定 is not
  // refused a second time on the way out).
  const bool changed = qdps != ctx.settings.Qdps;
  ctx.settings.Qdps = qdps;
  if (written || !changed) return written;
  std::string error;
  if (!WriteQdps(ctx.AppPath(), qdps, &error)) io.Inform(error, "提示", MsgKind::Warning);
  return false;
}

}  // namespace tl
