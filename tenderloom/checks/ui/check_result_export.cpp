#include "tenderloom/checks/ui/check_result_export.h"

#include <unistd.h>
#include <xlsxwriter.h>

#include <atomic>
#include <cctype>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace tl {

namespace fs = std::filesystem;

namespace {

bool IsContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool ContainsName(const std::string& caption) {
  return caption.find("名称") != std::string::npos;
}

// A name next to the target that nothing else uses; hidden so a file manager does not offer it.
fs::path TemporaryNameBeside(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  const fs::path folder = target.parent_path();
  for (;;) {
    fs::path candidate =
        folder / ("." + target.filename().string() + "." + std::to_string(::getpid()) + "-" +
                  std::to_string(counter.fetch_add(1)) + ".part");
    std::error_code ec;
    if (!fs::exists(candidate, ec)) return candidate;
  }
}

// Fills the sheet; the first error stops it.
lxw_error FillSheet(lxw_worksheet* ws, const TCheckExportSheet& sheet) {
  lxw_error err = worksheet_write_string(ws, 0, 0, sheet.Stamp.c_str(), nullptr);
  for (size_t c = 0; err == LXW_NO_ERROR && c < sheet.Captions.size(); ++c) {
    const auto col = static_cast<lxw_col_t>(c + 1);
    err = worksheet_write_string(ws, 1, col, sheet.Captions[c].c_str(), nullptr);
    if (err == LXW_NO_ERROR && ContainsName(sheet.Captions[c]))
      err = worksheet_set_column(ws, col, col, kCheckExportNameColumnWidth, nullptr);
  }
  for (size_t r = 0; err == LXW_NO_ERROR && r < sheet.Rows.size(); ++r) {
    const std::vector<std::string>& row = sheet.Rows[r];
    for (size_t c = 0; err == LXW_NO_ERROR && c < row.size() && c < sheet.Captions.size(); ++c) {
      // Empty cells stay blank rather than holding an empty string.
      if (row[c].empty()) continue;
      err = worksheet_write_string(ws, static_cast<lxw_row_t>(r + 2), static_cast<lxw_col_t>(c + 1),
                                   row[c].c_str(), nullptr);
    }
  }
  return err;
}

}  // namespace

std::string CheckExportSheetName(const std::string& caption) {
  std::string out;
  size_t chars = 0;
  for (size_t i = 0; i < caption.size();) {
    size_t len = 1;
    while (i + len < caption.size() && IsContinuationByte(caption[i + len])) ++len;
    if (chars == 31) break;
    const char c = caption[i];
    if (len == 1 && std::string_view("[]:*?/\\").find(c) != std::string_view::npos)
      out += '_';
    else
      out.append(caption, i, len);
    ++chars;
    i += len;
  }
  while (!out.empty() && out.front() == '\'') out.erase(0, 1);
  while (!out.empty() && out.back() == '\'') out.pop_back();
  return out.empty() ? "Sheet1" : out;
}

std::string CheckExportFileName(const std::string& chosen) {
  std::string ext = fs::path(chosen).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == kCheckExportExtension ? chosen : chosen + kCheckExportExtension;
}

bool WriteCheckResultWorkbook(const std::string& path, const TCheckExportSheet& sheet,
                              std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  const fs::path target(path);
  std::error_code ec;
  if (fs::is_directory(target, ec)) return fail("[" + path + "] 是文件夹");
  const fs::path temp = TemporaryNameBeside(target);

  lxw_workbook* wb = workbook_new(temp.string().c_str());
  if (!wb) return fail("无法创建工作簿");
  const std::string sheetName = CheckExportSheetName(sheet.Caption);
  lxw_error err = LXW_NO_ERROR;
  if (lxw_worksheet* ws = workbook_add_worksheet(wb, sheetName.c_str()))
    err = FillSheet(ws, sheet);
  else
    err = LXW_ERROR_PARAMETER_VALIDATION;  // only an unusable name gets here
  // The workbook is closed (and freed) on every path; a failed fill is not kept.
  const lxw_error closed = workbook_close(wb);
  if (err == LXW_NO_ERROR) err = closed;
  if (err != LXW_NO_ERROR) {
    fs::remove(temp, ec);
    return fail(lxw_strerror(err));
  }
  fs::rename(temp, target, ec);
  if (ec) {
    const std::string why = ec.message();
    fs::remove(temp, ec);
    return fail(why);
  }
  return true;
}

}  // namespace tl
