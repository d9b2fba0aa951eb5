#pragma once
// The library's settings from "XchgIO.ini", its error record "ErrorSQL.ini" and the per-call
// context that carries both with the last-message text. Both files live in the host program's
// folder (AppPath); the settings are read once per call, which is once per library load.
#include <string>

namespace tl {

struct TXchgSettings {
  std::string Schema;           // [Schema] Schema: written as the root's Schema; imports must match
  bool Ggxx = false;            // [CL] Ggxx: materials also match on 规格 (model and size)
  bool ImportBySingle = false;  // [Import] ImportBySingle: one specialty project instead of all
  bool ProjectA = false;        // [Export] Project_A: write the project-level measure rows
};

// Reads AppPath + "XchgIO.ini" (GBK). A missing file or key gives the defaults above; Booleans
// are integers, non-zero meaning on.
TXchgSettings LoadXchgSettings(const std::string& appPath);

// The error record AppPath + "ErrorSQL.ini": section = today's date (yyyy-mm-dd), key ErrorMsg,
// one value per day (a later failure replaces the earlier one). What is recorded names the table
// and the database's error, never a statement or a value of the file: bid data does not leak
// into the record. Failures are kept in memory and written once by Flush (also on destruction),
// so an import with many refused rows does not rewrite the file per row.
class TErrorRecord {
 public:
  explicit TErrorRecord(std::string appPath) : appPath_(std::move(appPath)) {}
  TErrorRecord(const TErrorRecord&) = delete;
  TErrorRecord& operator=(const TErrorRecord&) = delete;
  ~TErrorRecord();

  // Notes `text` as today's ErrorMsg (replacing an earlier note).
  void LogSQLError(const std::string& text);
  // Writes the last noted text, when there is one, through a temporary file and a rename.
  // A record that cannot be written is given up silently: it must never stop an import.
  void Flush();
  int FailureCount() const { return failures_; }

 private:
  std::string appPath_;
  std::string pending_;
  int failures_ = 0;
};

// Everything one export or import call shares: settings, error record, last-message text.
struct TXchgContext {
  explicit TXchgContext(const std::string& appPath)
      : AppPath(appPath), Settings(LoadXchgSettings(appPath)), Errors(appPath) {}
  std::string AppPath;
  TXchgSettings Settings;
  TErrorRecord Errors;
  std::string LastMessage;  // the refusal text of an import ("数据版本不匹配", ...)
};

}  // namespace tl
