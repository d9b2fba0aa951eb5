// Trial runs against a small project written by the test: the trial gives the values the check
// engine computes for the same rule, rounds what it traces as the engine rounds, and lists the
// members of its context.
#include "roles/role_trial.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "roles_test_support.h"
#include "tenderloom/checks/check_engine.h"
#include "tests/common/temp_folder.h"

namespace tl {
namespace {

using roles_test::Bill;

// Builds a ticked rule with a tolerance of 0.001; callers choose the domain, the expression and
// the digit count that the trace rounding uses.
TGroup Rule(uint8_t domain, const std::string& expr, int digit = 2) {
  TGroup g;
  g.Name = "合价-计算";
  g.Domain = domain;
  g.Expression = expr;
  g.Digit = digit;
  g.Range = 0.001;
  g.Checked = 1;
  return g;
}

TEST(RoleTrial, TraceRoundsAsTheEngineAndKeepsOldValuesOverNull) {
  struct Case {
    Value oldValue, newValue;
    int digit;
    std::string expect;
  } cases[] = {
      {Value(1.0), Value(12.3456), 2, "12.35"},
      {Value(1.0), Value(0.125), 2, "0.12"},  // halves go to the even neighbour
      {Value(1.0), Value(0.135), 2, "0.14"},
      {Value(1.0), Value("2.5"), 0, "2"},
      {Value(7.5), Value::Null(), 2, "7.5"},
      {Value("文本"), Value("abc"), 2, "abc"},
  };
  // Each case rounds a copy of the new value. A Null new value keeps the old value's text (7.5), a
  // text value passes through unrounded ("abc"), and the numeric text "2.5" with 0 digits rounds
  // to the even 2.
  for (const Case& c : cases) {
    Value v = c.newValue;
    TraceRound(c.digit, c.oldValue, v);
    EXPECT_EQ(v.AsText(), c.expect) << c.newValue.AsText();
  }
  // A trace line reads kind.name as [old] << [new], with each value in its text form.
  EXPECT_EQ(TraceLine("TSection", "SumPrice", Value(1.0), Value(12.35)),
            "TSection.SumPrice as [1] << [12.35]");
}

TEST(RoleTrial, MemberTreeAndPathFollowTheDots) {
  const std::vector<std::string> lines = {"FBFX@TList", "FBFX.12@TSectionQD",
                                          "FBFX.12.Amount@Double", "Fee@TList"};
  // Each dotted line becomes one node: its Text is the last segment, and its Parent is the index
  // of the node for its prefix. A line with no dot, such as Fee@TList, gets Parent -1.
  const auto nodes = MemberTree(lines);
  ASSERT_EQ(nodes.size(), 4u);
  EXPECT_EQ(nodes[2].Text, "Amount@Double");
  EXPECT_EQ(nodes[2].Parent, 1);
  EXPECT_EQ(nodes[1].Parent, 0);
  EXPECT_EQ(nodes[3].Parent, -1);
  // The path walks the parents upward and joins their names with dots, leaving out the @type part.
  EXPECT_EQ(MemberPath(nodes, 2), "FBFX.12.Amount");
}

TEST(RoleTrial, ARuleGivesTheEnginesResult) {
  test::TempFolder tmp("tl_roles_trial_");
  // For the first bill, 2 × 3.5 = 7. Both the engine's first finding and the trial's traced write
  // must show this value.
  const std::vector<FBFXRecord> bills = {
      Bill("010101001001", 2, 3.5), Bill("010101001002", 10, 1.2345), Bill("010101001003", 4, 5)};
  const std::string work = tmp.path() + "work/";
  std::filesystem::create_directories(work);
  {
    // Empty whole and unit containers, so that the project the engine opens has them beside the
    // specialty file S1.
    TLHProjectFile whole;
    roles_test::WriteContainer(whole, work + "Temp.ids", {});
    TLHMonomialFile unit;
    roles_test::WriteContainer(unit, work + "U1.ids", {});
  }
  roles_test::WriteSingle(work + "S1", bills);
  const TGroup rule = Rule(16, "SumPrice := Amount * UnitPrice");

  // The engine's calculation over the same project.
  TCheckRunRequest req;
  req.AppPath = tmp.path();
  req.CheckFolder = tmp.path() + "CGS/";
  req.WorkingFolder = work;
  req.ProjectFolder = work;
  req.Mode = 0;
  req.Project.Name = "P";
  TCheckUnitRecord u{"U", 1, "U1.ids", {}};
  u.Singles.push_back(TCheckSingleRecord{"S", 1, 1, "S1"});
  req.Project.Units.push_back(u);
  // The rule is placed in the calculation rule folder under the specialty tag, so the engine runs
  // it over S1 like any installed rule.
  const std::string folder = RuleFolder(tmp.path(), RuleRunKind::Calculate, false);
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(ExportRuleFile(folder + "建筑.rol", {rule}, kTagSpecialty));
  const TCheckRunResult r = RunCheck(req);
  ASSERT_EQ(r.State, TCheckRunState::Succeeded) << r.Message;
  ASSERT_FALSE(r.Findings.empty());
  const std::string engineFirst = r.Findings[0].CalcValue;

  // The trial takes the first bill item and traces what the rule writes.
  TRoleTrial trial;
  std::vector<std::string> log;
  // The handler allows every write, rounds it to the rule's digits and logs it, so that the logged
  // value can be compared with the engine's rounded result.
  trial.SetOnTrace([&](const std::string& kind, TObject*, const std::string& name,
                       const Value& oldValue, Value& newValue, bool& allow) {
    allow = true;
    TraceRound(rule.Digit, oldValue, newValue);
    log.push_back(TraceLine(kind, name, oldValue, newValue));
  });
  std::string error;
  ASSERT_TRUE(trial.Load(kRoleSingle, work + "S1", &error)) << error;
  EXPECT_FALSE(trial.Load(kRoleSingle, work + "S1", &error));  // the same path is not reread
  trial.Execute(kRoleSingle, rule);
  // Exactly one write is traced, because the trial takes only the first bill item.
  ASSERT_EQ(log.size(), 1u);
  // The member name is traced in upper case, and the traced new value must match the engine's
  // first CalcValue exactly.
  EXPECT_EQ(log[0].rfind("TSection.SUMPRICE as [", 0), 0u) << log[0];
  EXPECT_EQ(log[0].substr(log[0].find("<< [")), "<< [" + engineFirst + "]");
  EXPECT_EQ(engineFirst, "7");

  // Nothing of a trial reaches the file.
  for (const FBFXRecord& b : roles_test::ReadBills(work + "S1")) EXPECT_NE(b.SumPrice, 7.0);
}

// No specialty file was loaded into this trial. A specialty rule's context root still exists, it
// offers no members, and an expression still executes without throwing.
TEST(RoleTrial, ASpecialtyRuleWithoutItsFileRunsAgainstAnEmptyList) {
  TRoleTrial trial;
  TGroup rule = Rule(13, "Amount");
  TObject* root = trial.BuildContext(kRoleSingle, &rule);
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(trial.AllMembers(kRoleSingle, &rule).empty());
  EXPECT_NO_THROW(trial.Execute(kRoleSingle, Rule(13, "1 + 1")));
  // Without a rule the root is an empty named list too.
  EXPECT_TRUE(trial.AllMembers(kRoleWhole, nullptr).empty());
}

TEST(RoleTrial, WholeDomainZeroOffersTheNamedLists) {
  TRoleTrial trial;
  TGroup rule = Rule(0, "1");
  // Only top-level lines, those with no dot, are kept. MemberLineName drops the type part, and the
  // order must match the expected list exactly.
  std::vector<std::string> names;
  for (const std::string& line : trial.AllMembers(kRoleWhole, &rule))
    if (line.find('.') == std::string::npos) names.push_back(MemberLineName(line));
  const std::vector<std::string> expect = {"Monomials", "Info", "StdFee", "Fee", "Tec",   "Org",
                                           "A",         "W",    "H",      "L",   "Other", "Odd",
                                           "RG",        "CL",   "JX",     "JG"};
  EXPECT_EQ(names, expect);
}

}  // namespace
}  // namespace tl
