/*
 * Builds the report menu tree from a folder. Scan lists folders and .fr3 files, sorts them with
 * ReportNameLess, and recurses into folders while depth remains. A .fr3 file becomes an entry only
 * when an .rpm file of the same stem sits beside it, found by ReportRpmPath without regard to
 * letter case. Folders keep their sorted place, and the reports that sort between two folders are
 * emitted just before the later folder.
 */
#include "tenderloom/shell/report_menu.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "tenderloom/base/files.h"
#include "tenderloom/base/text_codec.h"

namespace tl {
namespace fs = std::filesystem;

namespace {

std::string WithoutTrailingSlashes(const std::string& folder) {
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  return f;
}


bool IsReportFile(const std::string& dir, const std::string& name) {
  if (name.size() < 4) return false;
  if (AsciiLower(name.substr(name.size() - 4)) != ".fr3") return false;
  return !ReportRpmPath(dir + "/" + name).empty();
}

void Scan(const std::string& dir, int depthLeft, std::vector<TReportMenuEntry>& out) {
  std::error_code ec;
  fs::directory_iterator it(fs::path(dir), ec);
  if (ec) return;
  struct Item {
    std::string name;
    bool folder;
  };
  std::vector<Item> items;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const auto& e = *it;
    std::string name = e.path().filename().string();
    std::error_code ec2;
    bool isLink = e.is_symlink(ec2);
    // A link to a folder is not taken as a folder, so the scan never descends through a link.
    bool isDir = !isLink && e.is_directory(ec2);
    bool isFile = e.is_regular_file(ec2);  // follows links: a linked report file still counts
    if (isDir)
      items.push_back({name, true});
    else if (isFile)
      items.push_back({name, false});
  }
  std::sort(items.begin(), items.end(),
            [](const Item& a, const Item& b) { return ReportNameLess(a.name, b.name); });

  std::vector<std::string> pending;
  // Emits the reports gathered since the last folder; each caption drops the four-character ".fr3"
  // ending.
  auto flush = [&] {
    std::sort(pending.begin(), pending.end(), ReportNameLess);
    for (const auto& name : pending) {
      TReportMenuEntry r;
      r.caption = name.substr(0, name.size() - 4);
      r.hint = dir + "/" + name;
      out.push_back(std::move(r));
    }
    pending.clear();
  };
  for (const auto& item : items) {
    if (item.folder) {
      flush();
      TReportMenuEntry sub;
      sub.caption = item.name;
      sub.hint = dir + "/" + item.name;
      sub.isFolder = true;
      // At depthLeft 0 a folder is still listed, but without children: with maxDepth 1, the top
      // folder and one level of subfolders are scanned.
      if (depthLeft > 0) Scan(sub.hint, depthLeft - 1, sub.children);
      out.push_back(std::move(sub));
    } else if (IsReportFile(dir, item.name)) {
      pending.push_back(item.name);
    }
  }
  flush();
}

}  // namespace

bool ReportNameLess(const std::string& a, const std::string& b) {
  // Names are compared through their GBK form; when CompareText finds them equal, the UTF-8 byte
  // order breaks the tie, so the order is total.
  int c = CompareText(Utf8ToGbk(a), Utf8ToGbk(b));
  return c != 0 ? c < 0 : a < b;
}

std::vector<TReportMenuEntry> ScanReportMenu(const std::string& folder, int maxDepth) {
  std::vector<TReportMenuEntry> out;
  Scan(WithoutTrailingSlashes(folder), maxDepth, out);
  return out;
}

std::string ReportRpmPath(const std::string& fr3Path) {
  fs::path p = fs::path(fr3Path);
  std::string dir = p.parent_path().string();
  std::string base = p.filename().string();
  // The last four characters are replaced, so "a.fr3" looks for "a.rpm"; a name shorter than four
  // characters gives no path.
  if (base.size() < 4) return "";
  base = base.substr(0, base.size() - 4) + ".rpm";
  if (auto found = FindFileNoCase(dir, base)) return *found;
  return "";
}

}  // namespace tl
