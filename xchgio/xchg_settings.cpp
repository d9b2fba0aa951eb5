/*
 * Reads XchgIO.ini and keeps the error record: LogSQLError holds only the latest message and
 * counts every failure, and Flush writes that one text under today's date, then clears it.
 */
#include "xchgio/xchg_settings.h"

#include <ctime>

#include "tenderloom/base/ini_file.h"

namespace tl {

TXchgSettings LoadXchgSettings(const std::string& appPath) {
  TXchgSettings s;
  // Without a program folder, no file is read and the defaults stand.
  if (appPath.empty()) return s;
  IniFile ini(appPath + "XchgIO.ini");
  s.Schema = ini.ReadString("Schema", "Schema", "");
  s.Ggxx = ini.ReadBool("CL", "Ggxx", false);
  s.ImportBySingle = ini.ReadBool("Import", "ImportBySingle", false);
  s.ProjectA = ini.ReadBool("Export", "Project_A", false);
  return s;
}

TErrorRecord::~TErrorRecord() {
  Flush();
}

void TErrorRecord::LogSQLError(const std::string& text) {
  // One ini value: line breaks of a database message would split it.
  pending_.clear();
  for (char c : text) pending_ += (c == '\r' || c == '\n') ? ' ' : c;
  ++failures_;
}

void TErrorRecord::Flush() {
  // After a write, pending_ is empty, so a second Flush writes nothing until a new failure is
  // noted.
  if (pending_.empty() || appPath_.empty()) return;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char day[16];
  std::strftime(day, sizeof day, "%Y-%m-%d", &local);
  IniFile ini(appPath_ + "ErrorSQL.ini");
  ini.WriteString(day, "ErrorMsg", pending_);
  ini.UpdateFile(nullptr);
  pending_.clear();
}

}  // namespace tl
