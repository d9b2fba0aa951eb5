/*
 * Builds a read-only data inspector over a filled report. It has one tab with the template text,
 * one tab of variables, and one table tab for each non-null dataset. All data is copied into
 * widgets once, in the constructor, so later changes to the engine are not shown. No cell can be
 * edited, and the only button closes the dialog.
 */
#include "tenderloom/reports/ui/run/report_inspector.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <set>

#include "tenderloom/base/files.h"
#include "tenderloom/reports/engine/report_engine.h"
#include "tenderloom/reports/engine/report_template.h"
#include "tenderloom/base/qt_text.h"

namespace tl::reports {
namespace {

using ::tl::Q;

// Copies a dataset into a new table widget: one column per field in field order, with the field
// names as headers, and one row per record. Each cell is the record's text for that field.
QTableWidget* TableOf(const MemTable& t, QWidget* parent) {
  auto* view =
      new QTableWidget(static_cast<int>(t.RowCount()), static_cast<int>(t.FieldCount()), parent);
  QStringList headers;
  for (const FieldDef& f : t.Fields()) headers << Q(f.name);
  view->setHorizontalHeaderLabels(headers);
  for (size_t r = 0; r < t.RowCount(); ++r)
    for (size_t c = 0; c < t.FieldCount(); ++c)
      view->setItem(int(r), int(c), new QTableWidgetItem(Q(t.Text(r, int(c)))));
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  return view;
}

}  // namespace

TReportInspector::TReportInspector(const ReportEngine& engine, const std::string& templateFile,
                                   QWidget* parent)
    : QDialog(parent) {
  setObjectName("ReportInspector");
  setWindowTitle("报表数据 - " + Q(engine.Template().name));
  resize(900, 600);
  auto* layout = new QVBoxLayout(this);
  auto* tabs = new QTabWidget(this);
  tabs->setObjectName("InspectorTabs");
  layout->addWidget(tabs, 1);

  // The template as the file holds it.
  auto* text = new QPlainTextEdit(this);
  text->setObjectName("TemplateText");
  text->setReadOnly(true);
  std::string bytes;
  // When the file cannot be read, the tab shows the source text the engine keeps instead.
  if (!ReadWholeFile(templateFile, bytes)) bytes = engine.Template().source;
  text->setPlainText(Q(bytes));
  tabs->addTab(text, "模板");

  // Variables: the run's values, then the template's defaults it did not replace.
  auto* vars = new QTableWidget(0, 2, this);
  vars->setObjectName("Variables");
  vars->setHorizontalHeaderLabels({"变量", "值"});
  vars->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto addVar = [&](const std::string& name, const std::string& value) {
    const int row = vars->rowCount();
    vars->insertRow(row);
    vars->setItem(row, 0, new QTableWidgetItem(Q(name)));
    vars->setItem(row, 1, new QTableWidgetItem(Q(value)));
  };
  // Holds the run's variable names as the engine gives them. A template default is listed only
  // when its upper-cased name is not among them. For example, a default named "Total" is hidden
  // when the run holds "TOTAL".
  std::set<std::string> seen;
  for (const auto& [name, value] : engine.Variables()) {
    addVar(name, value.AsText());
    seen.insert(name);
  }
  for (const auto& [name, value] : engine.Template().variables)
    if (!seen.count(UpperAscii(name))) addVar(name, value);
  vars->horizontalHeader()->setStretchLastSection(true);
  tabs->addTab(vars, "变量");

  // Each dataset gets a tab titled with its name; a null entry gets none.
  for (const auto& [name, table] : engine.Datasets()) {
    if (!table) continue;
    QTableWidget* view = TableOf(*table, this);
    view->setObjectName("Dataset_" + Q(name));
    tabs->addTab(view, Q(name));
  }

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* close = buttons->addButton("关闭", QDialogButtonBox::RejectRole);
  close->setObjectName("BtnClose");
  // The close button has the reject role, so closing always ends the dialog with Rejected.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

}  // namespace tl::reports
