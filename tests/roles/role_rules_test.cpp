// The rule lists without a window: level tags, the field text, list commands and the file
// round trip.
#include "roles/role_rules.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/common/temp_folder.h"

namespace tl {
namespace {

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(RoleRules, LevelTagsOldAndNewGoToTheirTabsAndUnknownOnesAreDropped) {
  struct Case {
    float tag;
    int level;
  } cases[] = {{0.0f, kRoleWhole},  {3.0f, kRoleWhole}, {1.0f, kRoleSingle},
               {4.0f, kRoleSingle}, {2.0f, kRoleUnit},  {5.0f, kRoleUnit},
               {6.0f, -1},          {2.5f, -1},         {-1.0f, -1}};
  for (const Case& c : cases) EXPECT_EQ(RoleLevelOfTag(c.tag), c.level) << c.tag;
  EXPECT_EQ(RoleLevelTag(kRoleWhole), 3.0f);
  EXPECT_EQ(RoleLevelTag(kRoleUnit), 5.0f);
  EXPECT_EQ(RoleLevelTag(kRoleSingle), 4.0f);
}

TEST(RoleRules, FieldTextFillsTheFieldsThatHaveALine) {
  struct Case {
    const char* text;
    const char *f1, *f2, *f3;
  } cases[] = {
      {"A;;B;", "A", "", "B"},           // path, two separators, second path, separator
      {"X;Y;Z;", "X", "Y", "Z"},         //
      {"Only", "Only", "old2", "old3"},  // fields without a line keep their value
      {"", "old1", "old2", "old3"},
  };
  for (const Case& c : cases) {
    TGroup g;
    g.Field1 = "old1";
    g.Field2 = "old2";
    g.Field3 = "old3";
    ApplyFieldText(c.text, g);
    EXPECT_EQ(g.Field1, c.f1) << c.text;
    EXPECT_EQ(g.Field2, c.f2) << c.text;
    EXPECT_EQ(g.Field3, c.f3) << c.text;
  }
}

TEST(RoleRules, ANewRuleSavedAtOnceWritesItsDefaults) {
  test::TempFolder tmp("tl_roles_");
  TRoleRules r;
  r.Append(kRoleWhole);
  ASSERT_TRUE(r.Save(tmp.path() + "a.rol", nullptr));
  TGroupList back;
  ASSERT_TRUE(ReadRuleFile(tmp.path() + "a.rol", back));
  ASSERT_EQ(back.size(), 1u);
  const TGroup& g = back[0];
  EXPECT_EQ(g.Name, "新建项目");
  EXPECT_EQ(g.Domain, 0);
  EXPECT_EQ(g.Section, 0);
  EXPECT_EQ(g.Expression, "");
  EXPECT_EQ(g.Range, 0.5);
  EXPECT_EQ(g.Digit, 2);
  EXPECT_EQ(g.Field1 + g.Field2 + g.Field3, "");
  EXPECT_EQ(g.Checked, 0);
  EXPECT_EQ(g.CdLimited, 0);
  EXPECT_EQ(g.LevelTag, 3.0f);
}

// One rule record of an older file, spelled out: the level tag (a little-endian float), the
// name (GBK) after its length, domain and section, an empty expression, range 0.0, digit 0,
// three empty fields and Checked; the CdLimited byte only after tags above 2.0.
std::string OldRecord(const std::string& tag, const std::string& gbkName, bool cdLimitedByte) {
  std::string r = tag;
  r += std::string("\x04\x00\x00\x00", 4) + gbkName;  // four bytes of name
  r += std::string("\x00\x00", 2);                    // domain, section
  r += std::string(4, '\0');                           // expression: length 0
  r += std::string(8, '\0');                           // range 0.0
  r += std::string(4, '\0');                           // digit 0
  r += std::string(12, '\0');                          // three fields: length 0 each
  r += '\0';                                           // Checked
  if (cdLimitedByte) r += '\0';
  return r;
}

TEST(RoleRules, OldTagsAreReadAndSavedWithTheNewTags) {
  test::TempFolder tmp("tl_roles_");
  // An older file: tags 0.0, 1.0, 2.0 and no CdLimited byte; plus one record of an unknown tag.
  const std::string tag0(4, '\0'), tag1("\x00\x00\x80\x3F", 4), tag2("\x00\x00\x00\x40", 4),
      tag7("\x00\x00\xE0\x40", 4);
  const std::string bytes = std::string("\x04\x00\x00\x00", 4) +    // four records
                            OldRecord(tag0, "\xD5\xFB\xCC\xE5", false) +  // 整体
                            OldRecord(tag1, "\xD7\xA8\xD2\xB5", false) +  // 专业
                            OldRecord(tag2, "\xB5\xA5\xCE\xBB", false) +  // 单位
                            OldRecord(tag7, "\xCE\xB4\xD6\xAA", true);    // 未知
  {
    std::ofstream out(tmp.path() + "old.rol", std::ios::binary);
    out << bytes;
  }
  TRoleRules r;
  ASSERT_TRUE(r.Load(tmp.path() + "old.rol", nullptr));
  ASSERT_EQ(r.Rules(kRoleWhole).size(), 1u);
  ASSERT_EQ(r.Rules(kRoleSingle).size(), 1u);
  ASSERT_EQ(r.Rules(kRoleUnit).size(), 1u);
  EXPECT_EQ(r.Rules(kRoleSingle)[0].Name, "专业");
  // Loading again shows each rule once.
  ASSERT_TRUE(r.Load(tmp.path() + "old.rol", nullptr));
  EXPECT_EQ(r.Rules(kRoleWhole).size(), 1u);
  ASSERT_TRUE(r.Save(tmp.path() + "new.rol", nullptr));
  TGroupList back;
  ASSERT_TRUE(ReadRuleFile(tmp.path() + "new.rol", back));
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0].LevelTag, 3.0f);
  EXPECT_EQ(back[0].Name, "整体");
  EXPECT_EQ(back[1].LevelTag, 4.0f);
  EXPECT_EQ(back[1].Name, "专业");
  EXPECT_EQ(back[2].LevelTag, 5.0f);
  EXPECT_EQ(back[2].Name, "单位");
  for (const TGroup& g : back) EXPECT_EQ(g.CdLimited, 0);
}

TEST(RoleRules, ADamagedFileChangesNothing) {
  test::TempFolder tmp("tl_roles_");
  {
    std::ofstream out(tmp.path() + "bad.rol", std::ios::binary);
    out << std::string("\x05\x00\x00\x00\x00\x00\x40\x40", 8);  // five rules announced, none there
  }
  TRoleRules r;
  r.Append(kRoleUnit);
  std::string error;
  EXPECT_FALSE(r.Load(tmp.path() + "bad.rol", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(r.Rules(kRoleUnit).size(), 1u);
}

TEST(RoleRules, ExportWritesOnlyTickedRulesWithTheTabsTag) {
  test::TempFolder tmp("tl_roles_");
  TRoleRules r;
  r.Append(kRoleUnit);
  r.Append(kRoleUnit);
  ASSERT_TRUE(r.Export(tmp.path() + "none.rol", kRoleUnit, nullptr));
  EXPECT_EQ(Bytes(tmp.path() + "none.rol"), std::string(4, '\0'));  // count 0
  r.Rules(kRoleUnit)[1].Checked = 1;
  r.Rules(kRoleUnit)[1].Name = "勾选";
  ASSERT_TRUE(r.Export(tmp.path() + "one.rol", kRoleUnit, nullptr));
  TGroupList back;
  ASSERT_TRUE(ReadRuleFile(tmp.path() + "one.rol", back));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].Name, "勾选");
  EXPECT_EQ(back[0].LevelTag, 5.0f);
}

TEST(RoleRules, MovesStopAtTheEnds) {
  TRoleRules r;
  for (int i = 0; i < 3; ++i) {
    TGroup g;
    g.Name = std::to_string(i);
    r.Rules(kRoleWhole).push_back(g);
  }
  EXPECT_FALSE(r.MoveUp(kRoleWhole, 0));
  EXPECT_FALSE(r.MoveDown(kRoleWhole, 2));
  EXPECT_TRUE(r.MoveDown(kRoleWhole, 0));
  EXPECT_EQ(r.Rules(kRoleWhole)[1].Name, "0");
  r.InvertChecks(kRoleWhole);
  r.Rules(kRoleWhole)[2].Checked = 0;
  r.InvertChecks(kRoleWhole);
  EXPECT_EQ(r.Rules(kRoleWhole)[0].Checked, 0);
  EXPECT_EQ(r.Rules(kRoleWhole)[2].Checked, 1);
}

}  // namespace
}  // namespace tl
