#pragma once
// The data inspector (报表数据): what a filled report holds, for checking a template against its
// data — the template's text, every dataset as a table, every variable with its value. Modal.
#include <QDialog>
#include <string>

namespace tl::reports {

class ReportEngine;

class TReportInspector : public QDialog {
  Q_OBJECT
 public:
  TReportInspector(const ReportEngine& engine, const std::string& templateFile,
                   QWidget* parent = nullptr);
};

}  // namespace tl::reports
