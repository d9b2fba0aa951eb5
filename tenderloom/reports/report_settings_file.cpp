/*
 * Lists and edits the per-report settings files of one report folder and keeps the bid-letter
 * choice. LoadReportSettingsRows pairs each .fr3 template with its .rpm and reads one row from
 * each, and SaveReportSettingsRows writes the same keys back. The bid-letter functions read and
 * write one integer in Config.ini.
 */
#include "tenderloom/reports/report_settings_file.h"

#include <algorithm>
#include <filesystem>

#include "tenderloom/base/ini_file.h"
#include "tenderloom/shell/app_settings.h"

namespace tl::reports {

namespace fs = std::filesystem;

namespace {

std::string LowerAscii(std::string s) {
  // Only ASCII A to Z are changed, so the bytes of multi-byte names pass through untouched.
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool IsPlainFileName(const std::string& name) {
  // Rejecting separators, ".", ".." and NUL keeps folder + name + ".rpm" inside the folder.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

std::string ReportSettingsFolder(const std::string& appPath, bool tenderMode, bool bidReport) {
  if (tenderMode) return appPath + "招标报表/";
  return appPath + (bidReport ? "投标报表/" : "控制价报表/");
}

std::vector<ReportSettingsRow> LoadReportSettingsRows(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // A failing open or step ends the loop quietly, keeping the names gathered so far.
  for (fs::directory_iterator it(fs::u8path(folder), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ec2;
    if (!it->is_regular_file(ec2)) continue;
    const std::string file = it->path().filename().string();
    // The extension test ignores case ("A.FR3" passes), but the partner below must be spelled
    // exactly name + ".rpm".
    if (file.size() < 4 || LowerAscii(file.substr(file.size() - 4)) != ".fr3") continue;
    const std::string name = file.substr(0, file.size() - 4);
    if (!fs::is_regular_file(fs::u8path(folder + name + ".rpm"), ec2)) continue;
    names.push_back(name);
  }
  // A byte-order sort, so the rows do not depend on directory order.
  std::sort(names.begin(), names.end());
  std::vector<ReportSettingsRow> rows;
  for (const auto& name : names) {
    IniFile ini(folder + name + ".rpm");
    ReportSettingsRow r;
    r.Report = name;
    r.DataSource = ini.ReadString("插页", "数据源");
    r.DataSourceName = ini.ReadString("插页", "数据源名称");
    r.Loop = ini.ReadBool("循环", "专业工程", false);
    // Absent keys keep the row's defaults: "0" for 行数 and 类型, false for 专业工程, empty text
    // elsewhere.
    r.EmptyRows = ini.ReadString("空行", "行数", "0");
    r.ProjectType = ini.ReadString("工程类型", "类型", "0");
    r.SummaryKeys = ini.ReadString("汇总打印", "关键字");
    r.SummaryFields = ini.ReadString("汇总打印", "字段");
    r.SummaryEmptyFields = ini.ReadString("汇总打印", "空字段");
    rows.push_back(std::move(r));
  }
  return rows;
}

bool SaveReportSettingsRows(const std::string& folder, const std::vector<ReportSettingsRow>& rows,
                            std::string* error) {
  for (const auto& r : rows) {
    // Each name is checked only when its turn comes, so rows before an invalid one are already
    // written.
    if (!IsPlainFileName(r.Report)) {
      if (error) *error = "报表名称无效：" + r.Report;
      return false;
    }
    IniFile ini(folder + r.Report + ".rpm");
    ini.WriteString("插页", "数据源", r.DataSource);
    ini.WriteString("插页", "数据源名称", r.DataSourceName);
    ini.WriteBool("循环", "专业工程", r.Loop);
    ini.WriteString("空行", "行数", r.EmptyRows);
    ini.WriteString("工程类型", "类型", r.ProjectType);
    ini.WriteString("汇总打印", "关键字", r.SummaryKeys);
    ini.WriteString("汇总打印", "字段", r.SummaryFields);
    ini.WriteString("汇总打印", "空字段", r.SummaryEmptyFields);
    // The first file that cannot be written stops the loop with its error.
    if (!ini.UpdateFile(error)) return false;
  }
  return true;
}

const std::vector<std::string>& BidLetterTemplates() {
  // Built once on the first call and shared by every later call.
  static const std::vector<std::string> items = {"投标函（土建1-1）",    "投标函（土建2-1）",
                                                 "投标函（市政1-1）",    "投标函（市政2-1）",
                                                 "投标函（园林绿化-1）", ""};
  return items;
}

int ReadBidLetterTemplate(const std::string& appPath) {
  return static_cast<int>(IniFile(ConfigIniPath(appPath)).ReadInteger("Other", "SetReportTbh", 0));
}

bool WriteBidLetterTemplate(const std::string& appPath, int index, std::string* error) {
  IniFile ini(ConfigIniPath(appPath));
  ini.WriteInteger("Other", "SetReportTbh", index);
  return ini.UpdateFile(error);
}

}  // namespace tl::reports
