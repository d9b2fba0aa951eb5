/*
 * Builds a two-level chooser of a window's grids. DescribePages walks each page of a QTabWidget
 * and records the tree views and nested tab widgets it finds; for a nested tab widget, each
 * sub-page is named by its first tree view. BuildDataSourceRows flattens that description into
 * levelled rows, Fill turns them into QTreeWidget items, and SelectDataSource runs the dialog
 * modally and reads the name and caption of the current item.
 */
#include "tenderloom/ui/dialogs/data_source_select.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tl {

namespace {

// Direct child widgets of a page in creation order, looking through plain layout containers
// only as far as needed to find tree views and page controls.
void Scan(QWidget* w, std::vector<QWidget*>& out) {
  for (QObject* o : w->children()) {
    auto* c = qobject_cast<QWidget*>(o);
    if (!c) continue;
    // Descent stops at a tree view or a tab widget, so tree views inside a nested tab widget are
    // not listed on their own; they are reached only through that control's pages.
    if (qobject_cast<QTreeView*>(c) || qobject_cast<QTabWidget*>(c))
      out.push_back(c);
    else
      Scan(c, out);
  }
}

QString FirstTreeList(QWidget* page) {
  std::vector<QWidget*> found;
  Scan(page, found);
  for (QWidget* c : found)
    if (qobject_cast<QTreeView*>(c)) return c->objectName();
  return {};
}

}  // namespace

std::vector<TDataSourcePage> DescribePages(QTabWidget& pages) {
  std::vector<TDataSourcePage> out;
  for (int i = 0; i < pages.count(); ++i) {
    QWidget* page = pages.widget(i);
    TDataSourcePage p;
    p.name = page->objectName().toStdString();
    p.caption = pages.tabText(i).toStdString();
    std::vector<QWidget*> found;
    Scan(page, found);
    for (QWidget* c : found) {
      TDataSourcePage::Control ctl;
      if (auto* tab = qobject_cast<QTabWidget*>(c)) {
        // A nested tab widget contributes one control with one entry per sub-page, pairing the tab
        // text with that page's first tree-view name.
        ctl.isPageControl = true;
        for (int j = 0; j < tab->count(); ++j)
          ctl.pages.push_back(
              {tab->tabText(j).toStdString(), FirstTreeList(tab->widget(j)).toStdString()});
      } else {
        ctl.treeListName = c->objectName().toStdString();
      }
      p.controls.push_back(std::move(ctl));
    }
    out.push_back(std::move(p));
  }
  return out;
}

TfrmDataSourceSelect::TfrmDataSourceSelect(QWidget* parent) : QDialog(parent) {
  setObjectName("frmDataSourceSelect");
  setWindowTitle("数据源选择");
  Tree = new QTreeWidget(this);
  Tree->setObjectName("TreeList1");
  Tree->setColumnCount(2);
  Tree->setHeaderLabels({"Name", ""});
  auto* ok = new QPushButton("确定", this);
  auto* cancel = new QPushButton("取消", this);
  auto* v = new QVBoxLayout(this);
  v->addWidget(Tree);
  auto* h = new QHBoxLayout;
  h->addStretch();
  h->addWidget(ok);
  h->addWidget(cancel);
  v->addLayout(h);
  connect(ok, &QPushButton::clicked, this, &TfrmDataSourceSelect::BtnOkClick);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // A double-click accepts the dialog just like OK, with the clicked row as the current item.
  connect(Tree, &QTreeWidget::itemDoubleClicked, this, &TfrmDataSourceSelect::BtnOkClick);
}

void TfrmDataSourceSelect::Fill(QTabWidget& pages) {
  Fill(DescribePages(pages));
}

void TfrmDataSourceSelect::Fill(const std::vector<TDataSourcePage>& pages) {
  Tree->clear();
  QTreeWidgetItem* root = nullptr;
  QTreeWidgetItem* page = nullptr;
  for (const TDataSourceRow& r : BuildDataSourceRows(pages)) {
    QStringList cols{QString::fromStdString(r.name), QString::fromStdString(r.caption)};
    // Each row's level picks its parent: level 0 is a top item, level 1 hangs under the latest
    // level-0 item, any other level under the latest level-1 item, so rows must arrive parent
    // first.
    if (r.level == 0)
      root = new QTreeWidgetItem(Tree, cols);
    else if (r.level == 1)
      page = new QTreeWidgetItem(root, cols);
    else
      new QTreeWidgetItem(page, cols);
  }
  Tree->expandAll();
  // root is the last top-level item created, so OK without any click returns it.
  if (root) Tree->setCurrentItem(root);
}

void TfrmDataSourceSelect::BtnOkClick() {
  accept();
}

bool SelectDataSource(QTabWidget& pages, QWidget* parent, std::string& name, std::string& caption) {
  TfrmDataSourceSelect dlg(parent);
  dlg.Fill(pages);
  // Accepting with no current item still counts as a cancel.
  if (dlg.exec() != QDialog::Accepted || !dlg.Tree->currentItem()) return false;
  name = dlg.Tree->currentItem()->text(0).toStdString();
  caption = dlg.Tree->currentItem()->text(1).toStdString();
  return true;
}

}  // namespace tl
