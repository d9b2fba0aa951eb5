// The shipped rule files: every level and discipline file exists in both rule folders and both
// modes, loads through the rule-file reader and holds rules whose expressions compile and
// assign; the generator refuses a broken source, naming its file and line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tenderloom/base/files.h"
#include "tenderloom/checks/expr_class.h"
#include "tenderloom/checks/rule_file.h"
#include "tests/common/temp_folder.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// Shipped rule files are looked for in the data folder of the build tree.
std::string ShippedData() {
  return std::string(TL_BINARY_DIR) + "/data/";
}

// A linear search that returns the first rule with that name, or null, so callers check before
// dereferencing.
const TGroup* FindRule(const TGroupList& rules, const std::string& name) {
  for (const TGroup& g : rules)
    if (g.Name == name) return &g;
  return nullptr;
}

// Uses EXPECT rather than ASSERT, so a missing or unreadable file records the failure and still
// returns. The empty list it gives then trips the caller's own checks.
TGroupList Load(RuleRunKind kind, bool tender, const std::string& file) {
  TGroupList rules;
  std::string err;
  std::string path = RuleFolder(ShippedData(), kind, tender) + file;
  EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_TRUE(ReadRuleFile(path, rules, &err)) << path << ": " << err;
  return rules;
}

TEST(ShippedRules, EveryLevelAndDisciplineFileLoadsAndItsExpressionsCompileAndAssign) {
  std::vector<std::string> files = {kWholeProjectRuleFile, kUnitProjectRuleFile, kDefaultRuleFile};
  // Disciplines 1 to 7 add their own file names, giving ten files. Each is checked in both folders
  // and both modes, so there are forty loads.
  for (int d = 1; d <= 7; ++d) files.push_back(DisciplineRuleFileName(d));
  for (RuleRunKind kind : {RuleRunKind::Check, RuleRunKind::Calculate})
    for (bool tender : {true, false})
      for (const std::string& file : files) {
        SCOPED_TRACE(RuleFolder("", kind, tender) + file);
        TGroupList rules = Load(kind, tender, file);
        ASSERT_FALSE(rules.empty());
        // Only the two level files carry their own tag; the default file and every discipline file
        // hold specialty rules.
        float tag = file == kWholeProjectRuleFile  ? kTagWholeProject
                    : file == kUnitProjectRuleFile ? kTagUnit
                                                   : kTagSpecialty;
        for (const TGroup& g : rules) {
          SCOPED_TRACE(g.Name);
          EXPECT_EQ(g.LevelTag, tag);
          // Every shipped rule is ticked and none sets CdLimited.
          EXPECT_EQ(g.Checked, 1);
          EXPECT_EQ(g.CdLimited, 0);
          EXPECT_LE(g.Section, 5);
          TExprParser parser;
          parser.SetExpression(g.Expression);
          // A fresh parser is used per rule; a syntax error shows as a throw from Compile.
          ASSERT_NO_THROW(parser.Compile());
          bool assigns = false;
          // Scans all compiled nodes for an assignment operator, so a rule that only compares,
          // such as "SumPrice > 0", fails here.
          for (const TExprNode& n : parser.Nodes())
            assigns = assigns || (n.kind == nkOperator && n.op == opAssign);
          EXPECT_TRUE(assigns) << g.Expression;
        }
      }
}

TEST(ShippedRules, TheBillAmountIsQuantityTimesUnitPriceRoundedToCents) {
  for (bool tender : {true, false}) {
    TGroupList rules = Load(RuleRunKind::Calculate, tender, "建筑.rol");
    const TGroup* g = FindRule(rules, "清单合价-工程量×综合单价");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Domain, 13);  // each bill item of the bill and of the technical measures
    EXPECT_EQ(g->Digit, 2);
    EXPECT_EQ(g->Expression, "SumPrice := Amount * UnitPrice");
    EXPECT_EQ(g->Field1, "Id");
    EXPECT_EQ(g->Field2, "Code");
    // The specialty total follows the bill items' amounts, and the fee table's total its rows.
    const TGroup* total = FindRule(rules, "取费-分部分项工程费");
    ASSERT_NE(total, nullptr);
    // Domain 0 has no root table, so the expression names its lists itself (Fee., FBFX.).
    EXPECT_EQ(total->Domain, 0);
    EXPECT_EQ(total->Section, 2);
    EXPECT_EQ(total->Expression, "Fee.Unit_Section_Total.SumPrice := FBFX.SUM.SumPrice");
    EXPECT_NE(FindRule(rules, "取费-专业工程造价"), nullptr);
  }
  // The unit and whole-project totals are looked for in the 投标 calculation folder only.
  EXPECT_NE(
      FindRule(Load(RuleRunKind::Calculate, false, kUnitProjectRuleFile), "单位取费-单位工程造价"),
      nullptr);
  EXPECT_NE(
      FindRule(Load(RuleRunKind::Calculate, false, kWholeProjectRuleFile), "工程项目汇总-工程总价"),
      nullptr);
}

TEST(ShippedRules, DisciplineAndModeRestrictionsReachTheRightFiles) {
  struct Case {
    RuleRunKind kind;
    bool tender;
    const char* file;
    const char* rule;
    bool present;
  } cases[] = {
      {RuleRunKind::Calculate, false, "安装.rol", "清单安装费-工程量×单价安装费", true},
      {RuleRunKind::Calculate, false, "建筑.rol", "清单安装费-工程量×单价安装费", false},
      {RuleRunKind::Calculate, true, "市政土建.rol", "组织措施-行车、行人干扰增加费", true},
      {RuleRunKind::Calculate, true, "园林.rol", "组织措施-行车、行人干扰增加费", false},
      // prices are the bidder's: the tender side's bill may carry none
      {RuleRunKind::Check, false, "建筑.rol", "清单-综合单价为空或为零", true},
      {RuleRunKind::Check, true, "建筑.rol", "清单-综合单价为空或为零", false},
      {RuleRunKind::Check, true, "建筑.rol", "清单-项目编码重复", true},
      // rate bounds are per discipline; the fallback file has no rate table names
      {RuleRunKind::Check, false, "装饰.rol", "费率-安全文明施工费费率低于下限", true},
      {RuleRunKind::Check, false, "Default.rol", "费率-安全文明施工费费率低于下限", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.rule);
    // Compares presence both ways, so a rule shipped in a file it is restricted from fails as
    // surely as a missing one.
    EXPECT_EQ(FindRule(Load(c.kind, c.tender, c.file), c.rule) != nullptr, c.present);
  }
  const TGroupList decoration = Load(RuleRunKind::Check, false, "装饰.rol");
  const TGroup* rate = FindRule(decoration, "费率-安全文明施工费费率低于下限");
  ASSERT_NE(rate, nullptr);
  // The lower-bound check reads the z_aqwm_stdf row of the StdFee list.
  EXPECT_NE(rate->Expression.find("StdFee.z_aqwm_stdf.Fee"), std::string::npos);
}

TEST(ShippedRules, MeasureCodeChecksCarryTheNamesThatRunThemRowByRow) {
  TGroupList rules = Load(RuleRunKind::Check, false, "安装.rol");
  for (const char* name :
       {"组织措施.项目编码相同", "组织措施.项目编码为空", "组织措施.非12位编码"}) {
    const TGroup* g = FindRule(rules, name);
    ASSERT_NE(g, nullptr) << name;
    // All three measure-code checks share domain 5.
    EXPECT_EQ(g->Domain, 5);
  }
}

// ------------------------------------------------------------------ the generator

class RuleGen : public ::testing::Test {
 protected:
  // Each test gets its own temporary root, removed afterwards. Sources go under src and the tool
  // writes under out.
  void SetUp() override { root_ = test::MakeFreshTempFolder("tl_rulegen_"); }
  void TearDown() override { test::RemoveTempFolder(root_.string()); }
  void Write(const std::string& rel, const std::string& text) {
    fs::path p = root_ / "src" / rel;
    fs::create_directories(p.parent_path());
    // Binary mode writes the text byte for byte, with no newline translation.
    std::ofstream(p, std::ios::binary) << text;
  }
  int Run(std::string& out) {
    // The generator is looked for in the tools folder beside the tests' binary folder.
    std::string tool = std::string(TL_BINARY_DIR) + "/../tools/tl_rulegen";
    std::string log = (root_ / "log.txt").string();
    // Paths are single-quoted for the shell, and both output streams go to one log. Run returns
    // that log so every failing assertion can print what the tool said.
    std::string cmd = "'" + tool + "' '" + (root_ / "src").string() + "' '" +
                      (root_ / "out").string() + "' >'" + log + "' 2>&1";
    // The tests only compare the status with zero, so the raw value from std::system is passed on
    // as it is.
    int rc = std::system(cmd.c_str());
    ReadWholeFile(log, out);
    return rc;
  }
  fs::path root_;
};

const char* const kHead =
    "@level specialty\n"
    "@out Rule/投标/{建筑,安装}.rol\n"
    "@define 量价 = Amount * UnitPrice\n";

TEST_F(RuleGen, WritesEachRuleIntoItsFilesWithMacrosAndContinuationLines) {
  // The indented line continues the expr line, and {量价} expands to the macro's text. The caption
  // 单一清单 resolves to domain 13, and only = 安装 keeps the second rule out of 建筑.rol.
  Write("calc.txt", std::string(kHead) +
                        "# comment\n"
                        "[合价]\n"
                        "domain = 单一清单\n"
                        "digit = 3\n"
                        "range = 0.5\n"
                        "expr = SumPrice :=\n"
                        "    {量价}\n"
                        "row = Id\n"
                        "[安装费]\n"
                        "domain = 13\n"
                        "expr = SumAZF := Amount * AZF\n"
                        "only = 安装\n");
  std::string out;
  ASSERT_EQ(Run(out), 0) << out;
  TGroupList building, install;
  ASSERT_TRUE(ReadRuleFile((root_ / "out/Rule/投标/建筑.rol").string(), building));
  ASSERT_TRUE(ReadRuleFile((root_ / "out/Rule/投标/安装.rol").string(), install));
  ASSERT_EQ(building.size(), 1u);
  ASSERT_EQ(install.size(), 2u);
  EXPECT_EQ(building[0].Name, "合价");
  EXPECT_EQ(building[0].Domain, 13);
  EXPECT_EQ(building[0].Digit, 3);
  EXPECT_DOUBLE_EQ(building[0].Range, 0.5);
  // The continuation is joined with one space: "SumPrice :=" and "Amount * UnitPrice".
  EXPECT_EQ(building[0].Expression, "SumPrice := Amount * UnitPrice");
  EXPECT_EQ(building[0].Field1, "Id");
  EXPECT_EQ(building[0].LevelTag, kTagSpecialty);
  // Rules keep their source order within a file.
  EXPECT_EQ(install[1].Name, "安装费");
}

TEST_F(RuleGen, RefusesBrokenSourcesNamingFileAndLineAndWritesNothing) {
  struct Case {
    const char* rule;  // lines after the head; the faulty line is line 5 of the file
    const char* message;
  } cases[] = {
      {"[r]\ndomain = 99\nexpr = SumPrice := 1\n", "runs nothing at this level"},
      {"[r]\ndomain = 工程信息\nexpr = SumPrice := 1\n", "no domain"},
      {"[r]\ndomain = 13\nexpr = SumPrice := Amont * UnitPrice\n", "no member AMONT"},
      {"[r]\ndomain = 13\nexpr = SumPrice > 0\n", "assigns nothing"},
      {"[r]\ndomain = 13\nexpr = SumPrice := round(Amount)\n", "no built-in function"},
      {"[r]\ndomain = 13\nexpr = SumPrice := (Amount * UnitPrice\n", "unclosed bracket"},
      {"[r]\ndomain = 13\nexpr = SumPrice := Amount; UnitPrice\n", "must not hold ;"},
      {"[r]\ndomain = 0\nexpr = Fees.Unit_Total.SumPrice := 1\n", "no list FEES"},
      {"[r]\ndomain = 13\nexpr = SumPrice := {未定义}\n", "undefined {macro}"},
      {"[r]\ndomain = 13\ndigit = x\nexpr = SumPrice := 1\n", "is not a number"},
      {"[r]\ndomain = 13\nexpr = SumPrice := 1\nwhat = 1\n", "unknown key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    // Both folders are cleared for each case, so an earlier case's output cannot satisfy the
    // nothing-written check.
    fs::remove_all(root_ / "src");
    fs::remove_all(root_ / "out");
    Write("bad.txt", std::string(kHead) + c.rule);
    std::string out;
    EXPECT_NE(Run(out), 0);
    EXPECT_NE(out.find("bad.txt:"), std::string::npos) << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    // A refused source leaves no output folder at all.
    EXPECT_FALSE(fs::exists(root_ / "out" / "Rule")) << "nothing is written";
  }
}

TEST_F(RuleGen, NamesTheLineOfTheFaultyExpression) {
  Write("bad.txt", std::string(kHead) + "\n[good]\ndomain = 13\nexpr = SumPrice := 1\n\n" +
                       "[bad]\ndomain = 13\nexpr = SumPrice := Amount * Pricee\n");
  std::string out;
  EXPECT_NE(Run(out), 0);
  EXPECT_NE(out.find("bad.txt:11:"), std::string::npos) << out;
}

TEST_F(RuleGen, RefusesOutputsOfAnotherLevelAndTwoSourcesWritingOneFile) {
  // A unit-level source may not write into a discipline file, which holds specialty rules.
  Write("a.txt",
        "@level unit\n@out Rule/投标/建筑.rol\n[r]\ndomain = 0\n"
        "expr = Fee.Single_Total.SumPrice := 1\n");
  std::string out;
  EXPECT_NE(Run(out), 0);
  EXPECT_NE(out.find("does not hold rules of this level"), std::string::npos) << out;

  fs::remove_all(root_ / "src");
  const char* rule = "[r]\ndomain = 13\nexpr = SumPrice := 1\n";
  Write("a.txt", std::string(kHead) + rule);
  // Two sources with the same head both claim 建筑.rol and 安装.rol, and the second is refused.
  Write("b.txt", std::string(kHead) + rule);
  EXPECT_NE(Run(out), 0);
  EXPECT_NE(out.find("already written by"), std::string::npos) << out;
}

}  // namespace
}  // namespace tl
