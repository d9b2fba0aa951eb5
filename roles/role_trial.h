#pragma once
// Trial runs of one rule on loaded section files: the three files of a project (whole project,
// unit project, specialty project), one check adapter per table over its records, and the
// context the check engine would hand the rule for its level, domain and section. Values a rule
// writes change the loaded records in memory only; nothing is ever written back to a file.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "roles/role_rules.h"
#include "tenderloom/checks/cgs.h"
#include "tenderloom/checks/cgs_expression.h"
#include "tenderloom/checks/check_context.h"

namespace tl {

class TLHDataList;

class TRoleTrial {
 public:
  // Called before a check object's member is written: the adapter kind's class name
  // ("TInfomation", "TSection", "TMeasure", "TOther", "TMaterial"), then the on-set arguments.
  using TTraceEvent =
      std::function<void(const std::string& kindClass, TObject* sender, const std::string& name,
                         const Value& oldValue, Value& newValue, bool& allow)>;

  TRoleTrial();
  ~TRoleTrial();
  TRoleTrial(const TRoleTrial&) = delete;
  TRoleTrial& operator=(const TRoleTrial&) = delete;

  TCGSFactory& Factory() { return factory_; }
  TCGSExpression& Expression() { return expression_; }
  void SetOnTrace(TTraceEvent e) { onTrace_ = std::move(e); }

  // Loads the tables of a level's section file. The path already loaded for the level is not
  // read again (false, no error). On a read failure: false with the error; tables already
  // given new records keep them.
  bool Load(int level, const std::string& path, std::string* error);
  const std::string& LoadedPath(int level) const { return paths_[level]; }
  bool IsLoaded(int level) const { return !paths_[level].empty(); }

  // The root the rule runs against on the tab `level` (an empty named list without a rule).
  // The previous root is freed first; the trial owns the root until the next call.
  TObject* BuildContext(int level, const TGroup* rule);
  // Evaluates the rule's expression against a freshly built root; throws what the rule
  // language throws.
  Value Execute(int level, const TGroup& rule);
  // Member lines of the root's adapter ("name@type", nested members as dotted paths).
  std::vector<std::string> AllMembers(int level, const TGroup* rule);

  struct Table;

 private:
  void Link();

  TCGSFactory factory_;
  TCGSExpression expression_{factory_};
  TCheckContext context_;
  TTraceEvent onTrace_;
  std::vector<std::unique_ptr<Table>> tables_[kRoleLevels];
  std::string paths_[kRoleLevels];
  std::vector<std::unique_ptr<TObject>> root_;  // the root and whatever it borrows from
};

// What the trace does to a value a rule writes: a number is rounded to `digit` decimals the way
// the check engine rounds a recomputed value (halves to the even neighbour, no offset); Null over
// a non-empty value keeps the old value.
void TraceRound(int32_t digit, const Value& oldValue, Value& newValue);
// "<class>.<name> as [<old>] << [<new>]"
std::string TraceLine(const std::string& kindClass, const std::string& name, const Value& oldValue,
                      const Value& newValue);

// Builds the member tree from member lines: each line's node text is what follows its last
// '.', its parent the last node added at a lower depth. Returns (depth, parent index, text).
struct TMemberNode {
  int Parent = -1;
  int Depth = 0;
  std::string Text;
};
std::vector<TMemberNode> MemberTree(const std::vector<std::string>& lines);
// The path a node inserts: each node's text before '@', top first, joined by '.'.
std::string MemberPath(const std::vector<TMemberNode>& nodes, int index);

}  // namespace tl
