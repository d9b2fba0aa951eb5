#pragma once
// The report settings form's data without a window: one row per report of the mode's report
// folder, read from and written back to the report's settings file (<name>.rpm, GBK ini), and
// the bid-letter template choice kept in Config.ini.
#include <string>
#include <vector>

namespace tl::reports {

struct ReportSettingsRow {
  std::string DataSource;          // [插页] 数据源: component name of the data-source grid
  std::string Report;              // the report's name (its file name without extension)
  std::string DataSourceName;      // [插页] 数据源名称
  bool Loop = false;               // [循环] 专业工程
  std::string EmptyRows = "0";     // [空行] 行数
  std::string ProjectType = "0";   // [工程类型] 类型
  std::string SummaryKeys;         // [汇总打印] 关键字
  std::string SummaryFields;       // [汇总打印] 字段
  std::string SummaryEmptyFields;  // [汇总打印] 空字段
};

// The folder the form lists: appPath + "招标报表/" in tender mode; in bid mode "投标报表/" with
// 投标报价 chosen, else "控制价报表/". Level folders are not listed.
std::string ReportSettingsFolder(const std::string& appPath, bool tenderMode, bool bidReport);

// Every file of the folder whose extension in lower case is ".fr3" and which has a same-named
// ".rpm" beside it (sub-folders skipped), sorted by name, with its settings.
std::vector<ReportSettingsRow> LoadReportSettingsRows(const std::string& folder);

// Writes every row's nine values into folder + row.Report + ".rpm" (数据源 and 数据源名称 also
// when empty), each file through a temporary file and a rename. A report name that is not a
// plain file name is refused. False with the reason when a file could not be written; the rows
// before it are written.
bool SaveReportSettingsRows(const std::string& folder, const std::vector<ReportSettingsRow>& rows,
                            std::string* error = nullptr);

// The bid-letter templates offered by the choice form, in order; the sixth entry is empty.
const std::vector<std::string>& BidLetterTemplates();
// Config.ini [Other] SetReportTbh of the program folder (default 0).
int ReadBidLetterTemplate(const std::string& appPath);
bool WriteBidLetterTemplate(const std::string& appPath, int index, std::string* error = nullptr);

}  // namespace tl::reports
