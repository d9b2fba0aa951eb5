#pragma once
// "数据源选择": lists the grids of a window's page control as a two-level tree (component name,
// caption) so a report setting can name its data source.
#include <QDialog>
#include <string>
#include <vector>

#include "tenderloom/project/find_rules.h"

class QTabWidget;
class QTreeWidget;

namespace tl {

class TfrmDataSourceSelect : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmDataSourceSelect(QWidget* parent = nullptr);
  // Fills the tree from the pages of `pages` (tree lists are QTreeView objects named by their
  // objectName; nested page controls are QTabWidgets).
  void Fill(QTabWidget& pages);
  void Fill(const std::vector<TDataSourcePage>& pages);
  QTreeWidget* Tree;

 public slots:
  void BtnOkClick();
};

// What the chooser sees of a page control.
std::vector<TDataSourcePage> DescribePages(QTabWidget& pages);

// Modal; true on OK with column 0 (name) and column 1 (caption) of the focused row.
bool SelectDataSource(QTabWidget& pages, QWidget* parent, std::string& name, std::string& caption);

}  // namespace tl
