#pragma once
// File names an index document gives (BudgetData, TechMeasure) are relative to the index's own
// folder and must stay inside it: an outside file could otherwise steer an import to any file
// on the machine. Backslashes of the cost-estimation software's Windows paths become '/'.
#include <string>

#include "tenderloom/base/files.h"

namespace tl {

// `folder` (with or without a trailing '/') joined with `relative` when `relative` is a
// non-empty relative name without "." or ".." parts that stays inside `folder` (symbolic
// links resolved); otherwise the empty text.
inline std::string ConfinedIndexPath(const std::string& folder, const std::string& relative) {
  if (folder.empty() || relative.empty()) return {};
  std::string rel = relative;
  for (char& c : rel)
    if (c == '\\') c = '/';
  if (rel.front() == '/' || (rel.size() >= 2 && rel[1] == ':')) return {};
  size_t start = 0;
  while (start <= rel.size()) {
    size_t end = rel.find('/', start);
    if (end == std::string::npos) end = rel.size();
    const std::string part = rel.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return {};
    start = end + 1;
  }
  std::string base = folder;
  if (base.back() != '/') base += '/';
  const std::string path = base + rel;
  if (!IsInsideFolder(path, base)) return {};
  return path;
}

}  // namespace tl
