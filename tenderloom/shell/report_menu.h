#pragma once
// The report menus: a report folder scanned into menu entries. A report is a ".fr3" file
// (extension in any letter case) with a same-named ".rpm" beside it; sub-folders become
// sub-menus filled the same way. Entries are listed in name order (the order the file
// system of the original installations returned them); within each run of report files
// between two sub-folders the reports are sorted by name, while runs and sub-folders keep the
// listing order.
#include <string>
#include <vector>

namespace tl {

struct TReportMenuEntry {
  std::string caption;  // report: file name without its last four characters; folder: its name
  std::string hint;     // full path: folder + "/" + name
  bool isFolder = false;
  std::vector<TReportMenuEntry> children;  // sub-folder contents
};

// Scans `folder` (with or without a trailing '/'). A missing or unreadable folder gives no
// entries. Sub-folders are followed at most `maxDepth` levels deep, and symbolic links to
// folders are not followed, so a looping tree cannot run away.
// The order reports are listed in, in menus and in the batch list: ASCII letters folded, other
// characters by their GBK bytes (which puts the common Chinese characters in pinyin order).
bool ReportNameLess(const std::string& a, const std::string& b);

std::vector<TReportMenuEntry> ScanReportMenu(const std::string& folder, int maxDepth = 16);

// The message shown when a sample report's ".rpm" is missing.
inline constexpr const char* kSampleReportMissingRpmText = "打开报表出错，没有找到.rmp文件！";

// The ".rpm" path that belongs to a ".fr3" path (same folder and base name; an existing file
// whose name differs only in letter case is used). Empty when there is none.
std::string ReportRpmPath(const std::string& fr3Path);

}  // namespace tl
