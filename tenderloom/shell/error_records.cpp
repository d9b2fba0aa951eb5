/*
 * Appends numbered exception records to ErrorMessage.ini in the program folder and decides which
 * exceptions end the program. HandleApplicationException classifies first and returns false for
 * ignored exceptions. Otherwise it informs the user, builds the record text and appends it through
 * LogException, which reads Count, scrubs the text and rewrites the file.
 */
#include "tenderloom/shell/error_records.h"

#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/app_exceptions.h"
#include "tenderloom/shell/app_log.h"  // FormatDateTime
#include "tenderloom/shell/secret_scrubber.h"

namespace tl {

bool LogException(const std::string& appPath, std::string_view text, const SecretScrubber* scrubber,
                  std::time_t now, std::string* error) {
  // An existing file whose name differs only in letter case is reused; when none is found, the
  // record goes to a new ErrorMessage.ini in appPath.
  std::string path =
      FindFileNoCase(appPath, "ErrorMessage.ini").value_or(appPath + "ErrorMessage.ini");
  IniFile ini(path);
  // A file that could not be read is left untouched, and the load error goes to the caller.
  if (!ini.LoadError().empty()) {
    if (error) *error = ini.LoadError();
    return false;
  }
  int64_t n = ini.ReadInteger("ErrorMessage", "Count", 0);
  // A negative Count restarts the numbering. For example, Count=3 gives n=4 and the keys Memo4 and
  // Time4.
  if (n < 0) n = 0;
  ++n;
  std::string memo = scrubber ? scrubber->Scrub(text) : std::string(text);
  // "a\r\nb" becomes "a  b", with one blank per break character.
  for (char& c : memo)
    if (c == '\r' || c == '\n') c = ' ';  // an ini value is one line
  const std::string num = std::to_string(n);
  ini.WriteInteger("ErrorMessage", "Count", n);
  ini.WriteString("ErrorMessage", "Memo" + num, memo);
  ini.WriteString("ErrorMessage", "Time" + num, FormatDateTime(now));
  return ini.UpdateFile(error);
}

ExceptionVerdict ClassifyException(const std::exception* e) {
  // dynamic_cast of a null pointer yields null, so a null `e` falls through to ReportAndTerminate.
  if (dynamic_cast<const EDatabaseError*>(e) || dynamic_cast<const EdxEditInvalidInput*>(e))
    return ExceptionVerdict::Ignore;
  return ExceptionVerdict::ReportAndTerminate;
}

std::string ExceptionRecordText(const std::exception* e) {
  if (!e) return "Exception:unknown exception";
  return ExceptionClassName(*e) + ":" + e->what();
}

bool HandleApplicationException(AppContext& ctx, IUserIO& io, const std::exception* e) {
  if (ClassifyException(e) == ExceptionVerdict::Ignore) return false;
  io.Inform(kUnexpectedExceptionText, "提示", MsgKind::Info);
  const std::string text = ExceptionRecordText(e);
  // LogException's result is not checked, so the program still ends when the record cannot be
  // written.
  LogException(ctx.AppPath(), text, &ctx.Secrets());
  return true;
}

}  // namespace tl
