/*
 * Carries out the rule editor's commands on three per-level rule lists and a clipboard rule, and
 * maps tabs to and from the level tags of rule files. Load sorts records into the lists by tag,
 * while Save, Image and Export pass the lists in the order whole, specialty, unit, each with its
 * tag, to the rule-file functions. Every level argument must be 0, 1 or 2, because lists_ is
 * indexed with no check here.
 */
#include "roles/role_rules.h"

#include <utility>

namespace tl {

float RoleLevelTag(int level) {
  switch (level) {
    case kRoleWhole:
      return kTagWholeProject;
    case kRoleUnit:
      return kTagUnit;
    default:
      return kTagSpecialty;
  }
}

int RoleLevelOfTag(float tag) {
  // Exact float comparison works because every tag is a small whole number, which a float stores
  // exactly; 2.5 or any other tag gives -1.
  if (tag == 0.0f || tag == 3.0f) return kRoleWhole;
  if (tag == 1.0f || tag == 4.0f) return kRoleSingle;
  if (tag == 2.0f || tag == 5.0f) return kRoleUnit;
  return -1;
}

// Example: "a;;c;" splits into "a", "" and "c", so Field2 is cleared. Example: "a;b" gives two
// pieces, so Field3 keeps its old value. A trailing piece without ';' is kept only when it is
// non-empty.
void ApplyFieldText(const std::string& text, TGroup& rule) {
  std::vector<std::string> lines;
  std::string cur;
  for (char c : text) {
    if (c == ';') {
      lines.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  std::string* fields[] = {&rule.Field1, &rule.Field2, &rule.Field3};
  for (size_t i = 0; i < 3 && i < lines.size(); ++i) *fields[i] = lines[i];
}

std::string FieldText(const TGroup& rule) {
  return rule.Field1 + ";" + rule.Field2 + ";" + rule.Field3 + ";";
}

TGroup NewRole() {
  TGroup g;
  g.Name = "新建项目";
  g.Range = 0.5;
  g.Digit = 2;
  return g;
}

int TRoleRules::Append(int level) {
  lists_[level].push_back(NewRole());
  return int(lists_[level].size()) - 1;
}

int TRoleRules::Insert(int level, int before) {
  TGroupList& l = lists_[level];
  // A negative index or one past the end falls back to Append, so the result is then the new last
  // index.
  if (before < 0 || before >= int(l.size())) return Append(level);
  l.insert(l.begin() + before, NewRole());
  return before;
}

bool TRoleRules::Remove(int level, int index) {
  TGroupList& l = lists_[level];
  if (index < 0 || index >= int(l.size())) return false;
  l.erase(l.begin() + index);
  return true;
}

bool TRoleRules::MoveUp(int level, int index) {
  TGroupList& l = lists_[level];
  // Index 0 is refused because there is nothing above it; MoveDown likewise refuses the last
  // index.
  if (index <= 0 || index >= int(l.size())) return false;
  std::swap(l[index], l[index - 1]);
  return true;
}

bool TRoleRules::MoveDown(int level, int index) {
  TGroupList& l = lists_[level];
  if (index < 0 || index + 1 >= int(l.size())) return false;
  std::swap(l[index], l[index + 1]);
  return true;
}

void TRoleRules::CheckAll(int level, bool checked) {
  for (TGroup& g : lists_[level]) g.Checked = checked ? 1 : 0;
}

void TRoleRules::InvertChecks(int level) {
  // Any Checked value other than 1 becomes 1, so 0 and 2 both turn into 1.
  for (TGroup& g : lists_[level]) g.Checked = g.Checked == 1 ? 0 : 1;
}

bool TRoleRules::Paste(TGroup& into) const {
  if (!clipboard_) return false;
  into = *clipboard_;
  return true;
}

void TRoleRules::Clear() {
  for (TGroupList& l : lists_) l.clear();
}

bool TRoleRules::Load(const std::string& path, std::string* error) {
  TGroupList all;
  // The file is read into a scratch list first, so a failed read leaves the current lists
  // untouched; Clear runs only after a successful read.
  if (!ReadRuleFile(path, all, error)) return false;
  Clear();
  for (TGroup& g : all) {
    const int level = RoleLevelOfTag(g.LevelTag);
    if (level >= 0) lists_[level].push_back(std::move(g));
  }
  return true;
}

bool TRoleRules::Save(const std::string& path, std::string* error, int* writeErrno) const {
  return WriteAllRuleFile(path, lists_[kRoleWhole], lists_[kRoleSingle], lists_[kRoleUnit], error,
                          writeErrno);
}

std::string TRoleRules::Image() const {
  return BuildRuleFile({{&lists_[kRoleWhole], RoleLevelTag(kRoleWhole)},
                        {&lists_[kRoleSingle], RoleLevelTag(kRoleSingle)},
                        {&lists_[kRoleUnit], RoleLevelTag(kRoleUnit)}},
                       false);
}

bool TRoleRules::Export(const std::string& path, int level, std::string* error,
                        int* writeErrno) const {
  return ExportRuleFile(path, lists_[level], RoleLevelTag(level), error, writeErrno);
}

}  // namespace tl
