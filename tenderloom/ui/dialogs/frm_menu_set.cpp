/*
 * Shows a command layout's menu settings in a 13-column tree and writes them back. The constructor
 * gets rows from BuildMenuSetRows over the layout and the file as read at creation, and AddRow
 * turns each row and its children into items recursively; RowOf and Rows walk the items back into
 * rows in the same order. OK saves through WriteBack into a freshly read file and closes only when
 * that succeeds. EditMenuSettings checks the file with SettingsFileIsOwn before any window is
 * built.
 */
#include "tenderloom/ui/dialogs/frm_menu_set.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "tenderloom/base/ini_file.h"
#include "tenderloom/shell/utils.h"
#include "tenderloom/ui/dialogs/settings_dialogs.h"
#include "tenderloom/base/qt_text.h"

namespace tl {

const char* const kMenuSetColumnNames[13] = {
    "dxTreelist_SetMenuName",          "dxTreelist_SetMenuZBInitCaption",
    "dxTreelist_SetMenuZBInitVisible", "dxTreelist_SetMenuZBInitEable",
    "dxTreelist_SetMenuZBNewCaption",  "dxTreelist_SetMenuZBNewVisible",
    "dxTreelist_SetMenuZBNewEnable",   "dxTreelist_SetMenuTBInitCaption",
    "dxTreelist_SetMenuTBInitVisible", "dxTreelist_SetMenuTBinitEnable",
    "dxTreelist_SetMenuTBNewCaption",  "dxTreelist_SetMenuTBNewVisible",
    "dxTreelist_SetMenuTBNewEnable"};

namespace {
using ::tl::Q;
// First column of section `section`; each section's three columns follow the name column as
// caption, visible, enabled. For section 2: caption 7, visible 8, enabled 9; section 3 gives 10 to
// 12, the last of the 13 columns.
int CaptionColumn(int section) {
  return 1 + section * 3;
}
}  // namespace

Tfm_SetBtnMenu::Tfm_SetBtnMenu(const TCommandLayout& layout, const std::string& iniPath,
                               QWidget* parent, IUserIO* io)
    : QDialog(parent), io_(io), ini_(std::make_unique<IniFile>(iniPath)), path_(iniPath) {
  setObjectName("fm_SetBtnMenu");
  setWindowTitle(QString::fromUtf8("设置按钮及菜单"));
  auto* v = new QVBoxLayout(this);
  grid_ = new QTreeWidget;
  grid_->setObjectName("dxTreelist_SetMenu");
  grid_->setColumnCount(13);
  // One name header plus three for each of the four sections makes the 13 headers setColumnCount
  // expects.
  QStringList headers;
  headers << QString::fromUtf8("名称");
  for (int s = 0; s < 4; ++s)
    headers << QString::fromUtf8("标题") << QString::fromUtf8("可见") << QString::fromUtf8("可用");
  grid_->setHeaderLabels(headers);
  grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::SelectedClicked);
  v->addWidget(grid_, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = new QPushButton(QString::fromUtf8("确定"));
  ok->setObjectName("BtnOK");
  auto* cancel = new QPushButton(QString::fromUtf8("取消"));
  cancel->setObjectName("BtnCancel");
  connect(ok, &QPushButton::clicked, this, &Tfm_SetBtnMenu::BtnOKClick);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  v->addLayout(buttons);

  // Repaints are held off while the whole tree is built and expanded, then turned back on.
  grid_->setUpdatesEnabled(false);
  for (const auto& row : BuildMenuSetRows(layout, *ini_)) AddRow(nullptr, row);
  grid_->expandAll();
  grid_->setUpdatesEnabled(true);
  resize(1000, 600);
}

Tfm_SetBtnMenu::~Tfm_SetBtnMenu() = default;

void Tfm_SetBtnMenu::AddRow(QTreeWidgetItem* parent, const TMenuSetRow& row) {
  auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(grid_);
  // Every item, children included, is editable and checkable: the caption columns hold text, the
  // visible and enabled columns hold check states.
  item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
  item->setText(0, Q(row.name));
  for (int s = 0; s < 4; ++s) {
    const TMenuSetting& set = row.settings[s];
    item->setText(CaptionColumn(s), Q(set.caption));
    item->setCheckState(CaptionColumn(s) + 1, set.visible ? Qt::Checked : Qt::Unchecked);
    item->setCheckState(CaptionColumn(s) + 2, set.enabled ? Qt::Checked : Qt::Unchecked);
  }
  // Recursion mirrors the row tree; RowOf reads children back in the same order.
  for (const auto& child : row.children) AddRow(item, child);
}

namespace {
TMenuSetRow RowOf(const QTreeWidgetItem* item) {
  TMenuSetRow row;
  row.name = item->text(0).toStdString();
  for (int s = 0; s < 4; ++s) {
    row.settings[s].caption = item->text(CaptionColumn(s)).toStdString();
    // Only Qt::Checked reads back as true; unchecked and partly checked boxes both give false.
    row.settings[s].visible = item->checkState(CaptionColumn(s) + 1) == Qt::Checked;
    row.settings[s].enabled = item->checkState(CaptionColumn(s) + 2) == Qt::Checked;
  }
  for (int i = 0; i < item->childCount(); ++i) row.children.push_back(RowOf(item->child(i)));
  return row;
}
}  // namespace

std::vector<TMenuSetRow> Tfm_SetBtnMenu::Rows() const {
  std::vector<TMenuSetRow> rows;
  for (int i = 0; i < grid_->topLevelItemCount(); ++i)
    rows.push_back(RowOf(grid_->topLevelItem(i)));
  return rows;
}

bool Tfm_SetBtnMenu::WriteBack(std::string* error) {
  // Read the file again: a save refused and tried once more after the user moved the file away
  // writes the rows into what stands there then, not into the text of the user's file the window
  // was filled from.
  IniFile fresh(path_);
  // Rows are taken from the grid at the moment of the call, so the user's current edits are what
  // is written.
  WriteMenuSetRows(Rows(), fresh);
  return fresh.UpdateFile(error);
}

void Tfm_SetBtnMenu::BtnOKClick() {
  std::string error;
  if (WriteBack(&error)) {
    // The only accept in this class, reached only after a successful save.
    accept();
    return;
  }
  // Nothing was saved: the window stays with the user's edits, to be confirmed again once the
  // file is moved away, or cancelled.
  if (io_) io_->Inform("菜单设置保存失败：" + error, "错误", MsgKind::Warning);
}

bool EditMenuSettings(QWidget* parent, IUserIO& io, const TCommandLayout& layout,
                      const std::string& appPath) {
  const std::string path = MenuSetIniPath(appPath);
  // A refused file means no window and false, the same result as a cancelled window.
  if (!SettingsFileIsOwn(path, io)) return false;
  Tfm_SetBtnMenu window(layout, path, parent, &io);
  return window.exec() == QDialog::Accepted;
}

}  // namespace tl
