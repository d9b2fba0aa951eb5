#pragma once
// The rule lists the rule editor edits: one list per project level, the clipboard rule and the
// commands on them, without any window. The window only shows this state and turns clicks into
// these calls, so every command can be tried headless.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tenderloom/checks/rule_file.h"

namespace tl {

// Tab order of the editor: whole project, unit project, specialty projects.
enum TRoleLevel : int { kRoleWhole = 0, kRoleUnit = 1, kRoleSingle = 2 };
inline constexpr int kRoleLevels = 3;

// The level tag written for the rules of a tab (3.0 whole, 5.0 unit, 4.0 specialty).
float RoleLevelTag(int level);
// The tab a record of a rule file belongs to by its level tag (older tags 0, 1, 2 included);
// -1 for a tag the editor does not know.
int RoleLevelOfTag(float tag);

// Splits the field editor's text: ';' separates, the first three pieces become Field1..Field3;
// a field without a piece keeps its value.
void ApplyFieldText(const std::string& text, TGroup& rule);
std::string FieldText(const TGroup& rule);  // Field1;Field2;Field3;

// A fresh rule as 添加 and 插入 make it.
TGroup NewRole();

class TRoleRules {
 public:
  TGroupList& Rules(int level) { return lists_[level]; }
  const TGroupList& Rules(int level) const { return lists_[level]; }

  // List commands on one tab. Each returns the index now selected (or -1).
  int Append(int level);              // new rule at the end; the selection does not move
  int Insert(int level, int before);  // new rule before `before` (append when out of range)
  bool Remove(int level, int index);
  bool MoveUp(int level, int index);
  bool MoveDown(int level, int index);
  void CheckAll(int level, bool checked);
  void InvertChecks(int level);

  // The clipboard: 复制 takes a copy of a rule, 粘贴 copies it over another.
  void Copy(const TGroup& rule) { clipboard_ = rule; }
  bool HasClipboard() const { return clipboard_.has_value(); }
  bool Paste(TGroup& into) const;

  void Clear();  // 新建: every list emptied

  // Reads a rule file into the three lists by level tag (file order within each list); records
  // of unknown tags are dropped. A damaged file changes nothing and gives false.
  bool Load(const std::string& path, std::string* error);
  // Writes all lists (whole 3.0, specialty 4.0, unit 5.0) through a temporary file; a failure
  // leaves the file that was there as it was, and `writeErrno` (when given) the system's reason.
  bool Save(const std::string& path, std::string* error, int* writeErrno = nullptr) const;
  // The bytes Save writes: two states with the same image are the same rules (the editor's
  // "modified" is a difference from the image last loaded or saved).
  std::string Image() const;
  // Writes the ticked rules of one tab with its tag, as Save writes.
  bool Export(const std::string& path, int level, std::string* error,
              int* writeErrno = nullptr) const;

 private:
  TGroupList lists_[kRoleLevels];
  std::optional<TGroup> clipboard_;
};

}  // namespace tl
