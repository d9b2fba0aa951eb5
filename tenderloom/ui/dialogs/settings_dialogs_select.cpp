// 选择列: the column picker.
#include "tenderloom/ui/dialogs/settings_dialogs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/app_settings.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/ui/dialogs/settings_dialogs_internal.h"

namespace tl {

using namespace settings_dialogs_internal;

// ---------------------------------------------------------------------------------------------
// 选择列
// ---------------------------------------------------------------------------------------------

TfrmSelectColumns::TfrmSelectColumns(QWidget* parent) : QDialog(parent) {
  setObjectName("frmSelectColumns");
  setWindowTitle(QString::fromUtf8("选择列"));
  auto* layout = new QVBoxLayout(this);
  grid_ = new QTableWidget(0, 2);
  grid_->setObjectName("cxGrid1");
  grid_->setHorizontalHeaderLabels({"选择", "名称"});
  grid_->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(grid_, 1);
  auto* buttons = new QHBoxLayout;
  QPushButton* ok = DialogButton("btnOK", "确定(&O)");
  QPushButton* cancel = DialogButton("btnCancel", "取消(&C)");
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
}

// Rebuilds the grid with one row per "<column>_Caption" key in the grid's section of
// GridColumns.ini. A row starts ticked when its caption occurs anywhere inside `columns`. A blank
// grid name or a missing file leaves the grid empty.
void FillSelectColumns(TfrmSelectColumns& dialog, const AppContext& ctx,
                       const std::string& gridName, const std::string& columns) {
  QTableWidget* grid = dialog.Grid();
  // Cleared before the early returns, so a refill never keeps rows from an earlier fill.
  grid->setRowCount(0);
  const QString trimmed = Q(gridName).trimmed();
  if (trimmed.isEmpty()) return;
  auto path = FindFileNoCase(ctx.AppPath(), "GridColumns.ini");
  if (!path) return;
  IniFile ini(*path);
  const std::string sec = S(trimmed);
  for (const std::string& key : ini.ReadSection(sec)) {
    const size_t at = key.find("_Caption");
    if (at == std::string::npos) continue;
    std::string column = key;
    // Erases the 8 characters of "_Caption" at its first occurrence. For example, key
    // "Price_Caption" gives column "Price", and the caption is then read back under
    // "Price_Caption".
    column.erase(at, 8);
    const std::string caption = ini.ReadString(sec, column + "_Caption", "");
    const int r = grid->rowCount();
    grid->insertRow(r);
    auto* box = new QCheckBox;
    // This is a substring test. With columns "单价;数量;", caption "单价" is ticked, and so is any
    // caption contained in a ticked one. An empty caption is never ticked.
    box->setChecked(!caption.empty() && columns.find(caption) != std::string::npos);
    grid->setCellWidget(r, 0, box);
    auto* name = new QTableWidgetItem(Q(caption));
    // Only the check box can change; the caption is what gets written back.
    name->setFlags(name->flags() & ~Qt::ItemIsEditable);
    grid->setItem(r, 1, name);
  }
}

// Relies on the layout FillSelectColumns builds: a check box in column 0 and an item in column 1.
// It rebuilds `columns` from the ticked rows in grid order, each followed by ";", e.g. "单价;数量;".
// No ticks gives an empty string.
void GetSelectedColumns(const TfrmSelectColumns& dialog, std::string& columns) {
  QTableWidget* grid = dialog.Grid();
  columns.clear();
  for (int r = 0; r < grid->rowCount(); ++r)
    if (qobject_cast<QCheckBox*>(grid->cellWidget(r, 0))->isChecked())
      columns += S(grid->item(r, 1)->text()) + ";";
}

bool SelectColumns(QWidget* parent, const AppContext& ctx, const std::string& gridName,
                   std::string& columns, const std::string& pageName) {
  TfrmSelectColumns dlg(parent);
  dlg.setWindowTitle(QString::fromUtf8("选择列") + " (" + QString::fromUtf8("插页---") +
                     Q(pageName) + ")");
  FillSelectColumns(dlg, ctx, gridName, columns);
  // On cancel `columns` is left untouched; only OK replaces it.
  if (dlg.exec() != QDialog::Accepted) return false;
  GetSelectedColumns(dlg, columns);
  return true;
}

}  // namespace tl
