/*
 * Reads MH.dat lazily into word groups and matches names against them. GroupOf loads the file on
 * its first call and then returns the first group whose every word is a substring of the name.
 * loaded_ is set even when the file is missing, so the file is not looked for again until Reset.
 */
#include "tenderloom/shell/mh_dat.h"

#include "tenderloom/base/files.h"
#include "tenderloom/base/text_codec.h"

namespace tl {

void MHDat::Reset() {
  loaded_ = false;
  groups_.clear();
}

void MHDat::Load() {
  loaded_ = true;
  groups_.clear();
  auto path = FindFileNoCase(appPath_, "MH.dat");
  std::string bytes;
  // A missing or unreadable file leaves no groups, so GroupOf returns -1.
  if (!path || !ReadWholeFile(*path, bytes)) return;  // no file: no groups
  const std::string text = GbkToUtf8(bytes);
  size_t start = 0;
  // For example, "a,b\nc" gives the groups {a,b} and {c}, while "a\n" gives only {a}.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const bool lastLine = end == text.size();
    // A final line break does not start another (empty) group; an empty file has no groups.
    if (!(lastLine && line.empty())) {
      std::vector<std::string> words;
      size_t p = 0;
      while (p <= line.size()) {
        size_t q = line.find(',', p);
        if (q == std::string::npos) q = line.size();
        // Empty words are skipped, so "a,,b," gives {a,b}. A line holding only commas becomes an
        // empty group that matches every name.
        if (q > p) words.push_back(line.substr(p, q - p));
        p = q + 1;
      }
      groups_.push_back(std::move(words));
    }
    if (lastLine) break;
    start = end + 1;
  }
}

int MHDat::GroupOf(std::string_view name) {
  if (!loaded_) Load();
  for (size_t i = 0; i < groups_.size(); ++i) {
    bool all = true;
    for (const std::string& w : groups_[i])
      if (name.find(w) == std::string_view::npos) {
        all = false;
        break;
      }
    if (all) return int(i);
  }
  return -1;
}

}  // namespace tl
