// Rule files: the layout, the level-tag boundary, damaged files, folders and fallbacks.
#include <gtest/gtest.h>

#include <filesystem>

#include "tenderloom/base/byte_stream.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/checks/rule_file.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// One record written by hand, tag first.
void WriteRecord(ByteWriter& w, float tag, const std::string& name, bool cdByte) {
  // Field order of a record: the tag as a 4-byte float, the name, domain and section as single
  // bytes, the expression, range as a double, digit as int32, the three fields, Checked, then the
  // optional CdLimited byte.
  w.F32(tag);
  // The name is stored as GBK and read back as UTF-8, as the first record's comparison with "旧规则"
  // shows.
  w.LenPrefixed32(Utf8ToGbk(name));
  w.U8(13);
  w.U8(2);
  w.LenPrefixed32("AMOUNT > 0");
  w.F64(0.5);
  w.I32(2);
  w.LenPrefixed32("ID");
  w.LenPrefixed32("");
  w.LenPrefixed32(Utf8ToGbk("名称"));
  w.U8(1);
  // Nothing in the record marks whether this byte exists; the reader decides from the tag alone,
  // so writing it for a tag of 2.0 would shift every later record.
  if (cdByte) w.U8(1);
}

class RuleFileTest : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    // One folder per test, named after it and emptied first, so files left by an earlier run
    // cannot turn an expected empty load into a loaded one.
    dir = fs::path(TL_BINARY_DIR) / "rule_file_tests" /
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
};

TEST_F(RuleFileTest, LevelTagDecidesWhetherTheCdLimitedByteFollows) {
  std::string bytes;
  ByteWriter w(bytes);
  // The file starts with the record count as an int32, here 3.
  w.I32(3);
  WriteRecord(w, 2.0f, "旧规则", false);  // 2.0: ends after Checked
  WriteRecord(w, 2.5f, "b", true);        // strictly greater than 2.0: carries the byte
  WriteRecord(w, 3.0f, "c", true);
  TGroupList rules;
  std::string error;
  ASSERT_TRUE(ParseRuleFile(bytes, rules, &error)) << error;
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_EQ(rules[0].Name, "旧规则");
  EXPECT_EQ(rules[0].CdLimited, 0);
  EXPECT_EQ(rules[1].CdLimited, 1);
  EXPECT_EQ(rules[2].Domain, 13);
  EXPECT_EQ(rules[2].Section, 2);
  EXPECT_EQ(rules[2].Expression, "AMOUNT > 0");
  EXPECT_EQ(rules[2].Range, 0.5);
  EXPECT_EQ(rules[2].Digit, 2);
  EXPECT_EQ(rules[2].Field1, "ID");
  EXPECT_EQ(rules[2].Field2, "");
  EXPECT_EQ(rules[2].Field3, "名称");
  EXPECT_EQ(rules[2].Checked, 1);
}

TEST_F(RuleFileTest, WriteAllReadBackKeepsEveryRecordInFileOrder) {
  TGroupList whole(1), specialty(2), unit(1);
  whole[0].Name = "整体";
  whole[0].Expression = "FBFX.SUM.Amount > 0";
  whole[0].CdLimited = 1;
  specialty[0].Name = "专业1";
  specialty[0].Range = 0.01;
  specialty[0].Digit = -3;
  specialty[1].Name = "专业2";
  specialty[1].Checked = 1;
  unit[0].Name = "单位";
  unit[0].Field1 = "Code";
  const std::string path = (dir / "整体工程.rol").string();
  std::string error;
  ASSERT_TRUE(WriteAllRuleFile(path, whole, specialty, unit, &error)) << error;

  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  ByteReader head(bytes);
  // The lists hold 1 + 2 + 1 rules, giving the count 4; the next float is the first record's tag,
  // 3.0 for the whole-project list.
  EXPECT_EQ(head.I32(), 4);
  EXPECT_EQ(head.F32(), 3.0f);

  TGroupList loaded;
  ASSERT_TRUE(LoadWholeProjectRules(dir.string(), loaded, &error)) << error;
  ASSERT_EQ(loaded.size(), 4u);
  const char* names[] = {"整体", "专业1", "专业2", "单位"};
  // Each list gets its level's tag on writing (whole 3.0, specialty 4.0, unit 5.0); the test never
  // sets LevelTag itself.
  const float tags[] = {3.0f, 4.0f, 4.0f, 5.0f};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(loaded[i].Name, names[i]);
    EXPECT_EQ(loaded[i].LevelTag, tags[i]);
  }
  EXPECT_EQ(loaded[0].CdLimited, 1);
  EXPECT_EQ(loaded[0].Expression, "FBFX.SUM.Amount > 0");
  EXPECT_EQ(loaded[1].Range, 0.01);
  EXPECT_EQ(loaded[1].Digit, -3);
  EXPECT_EQ(loaded[3].Field1, "Code");

  // Export writes only the ticked rules of one level.
  ASSERT_TRUE(ExportRuleFile((dir / "x.rol").string(), specialty, kTagSpecialty, &error));
  // Reading replaces the list's contents: loaded held four rules before and holds one after.
  ASSERT_TRUE(ReadRuleFile((dir / "x.rol").string(), loaded, &error));
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].Name, "专业2");
}

TEST_F(RuleFileTest, EmptyAndMissingFilesGiveNoRules) {
  // The list starts non-empty so each call must clear it. An empty unit file and an absent
  // whole-project file both load as no rules, with success.
  TGroupList rules(2);
  std::string error;
  ASSERT_TRUE(WriteAllRuleFile((dir / "单位工程.rol").string(), {}, {}, {}, &error));
  ASSERT_TRUE(LoadMonomialRules(dir.string(), rules, &error));
  EXPECT_TRUE(rules.empty());
  rules.resize(1);
  ASSERT_TRUE(LoadWholeProjectRules(dir.string(), rules, &error));
  EXPECT_TRUE(rules.empty());
  rules.resize(1);
  // A negative count is accepted as no rules, unlike the damaged counts refused below.
  ASSERT_TRUE(ParseRuleFile(std::string("\xFF\xFF\xFF\xFF", 4), rules, &error));  // count -1
  EXPECT_TRUE(rules.empty());
}

TEST_F(RuleFileTest, DamagedFilesAreRefusedAndChangeNothing) {
  std::string good;
  {
    ByteWriter w(good);
    w.I32(1);
    WriteRecord(w, 3.0f, "r", true);
  }
  std::string negative = good;
  // Bytes 0-3 hold the count and 4-7 the tag, so bytes 8-11 are the name's length; all four set to
  // 0xFF read as -1.
  negative[8] = '\xFF';  // the name's length becomes negative
  negative[9] = negative[10] = negative[11] = '\xFF';
  std::string huge = good;
  // Byte 11 is the length's most significant byte, just as byte 0 is the count's least
  // (shortCount), so 0x7F here makes the length close to 2^31.
  huge[11] = 0x7F;  // a name length far beyond the file
  std::string shortCount = good;
  shortCount[0] = 2;  // two rules claimed, one present
  std::string absurd = good;
  absurd[3] = 0x7F;  // a count no file of this size can hold
  // Dropping the final byte removes the CdLimited byte that a 3.0 tag requires. "no count" is
  // shorter than the four-byte count.
  const std::pair<const char*, std::string> cases[] = {
      {"negative length", negative},
      {"huge length", huge},
      {"short", shortCount},
      {"absurd count", absurd},
      {"truncated", good.substr(0, good.size() - 1)},
      {"no count", "\x01\x00"}};
  for (const auto& [what, bytes] : cases) {
    TGroupList rules(1);
    rules[0].Name = "kept";
    std::string error;
    EXPECT_FALSE(ParseRuleFile(bytes, rules, &error)) << what;
    EXPECT_NE(error.find("Damaged rule file"), std::string::npos) << what;
    ASSERT_EQ(rules.size(), 1u);
    // A refused parse leaves the caller's list as it was.
    EXPECT_EQ(rules[0].Name, "kept");
  }
  ASSERT_TRUE(WriteFileAtomic((dir / "单位工程.rol").string(), huge));
  TGroupList rules;
  std::string error;
  EXPECT_FALSE(LoadMonomialRules(dir.string(), rules, &error));
  // The loader's error names the file it refused.
  EXPECT_NE(error.find("单位工程.rol"), std::string::npos);
}

TEST_F(RuleFileTest, SpecialtyFilesFallBackToDefault) {
  TGroupList one(1);
  one[0].Name = "default";
  ASSERT_TRUE(WriteAllRuleFile((dir / "default.rol").string(), one, {}, {}));  // case ignored
  one[0].Name = "building";
  ASSERT_TRUE(WriteAllRuleFile((dir / "建筑.rol").string(), one, {}, {}));
  struct Case {
    int32_t discipline;
    const char* expected;
  } cases[] = {{1, "building"}, {0, "default"}, {8, "default"}, {3, "default"}};
  for (const Case& c : cases) {
    TGroupList rules;
    std::string error;
    ASSERT_TRUE(LoadSingleRules(dir.string(), c.discipline, rules, &error)) << error;
    ASSERT_EQ(rules.size(), 1u) << c.discipline;
    EXPECT_EQ(rules[0].Name, c.expected) << c.discipline;
  }
  fs::remove(dir / "default.rol");
  TGroupList rules(1);
  // With neither the discipline file nor the default file present, the load still succeeds and
  // clears the list.
  ASSERT_TRUE(LoadSingleRules(dir.string(), 5, rules));
  EXPECT_TRUE(rules.empty());
}

TEST(RuleFolders, NamesPerModeLevelAndDiscipline) {
  // Check rules live under RuleSpecial and calculation rules under Rule. The flag picks 招标 when
  // true and 投标 when false, and a trailing slash on the app path is not doubled.
  EXPECT_EQ(RuleFolder("/app/", RuleRunKind::Check, true), "/app/RuleSpecial/招标/");
  EXPECT_EQ(RuleFolder("/app", RuleRunKind::Calculate, false), "/app/Rule/投标/");
  const char* names[] = {"Default.rol",  "建筑.rol", "装饰.rol", "安装.rol",   "市政土建.rol",
                         "市政安装.rol", "园林.rol", "人防.rol", "Default.rol"};
  for (int d = 0; d <= 8; ++d) EXPECT_EQ(DisciplineRuleFileName(d), names[d]);
  EXPECT_STREQ(RuleDomainCaption(40), "规费、税金");
  // A domain without a caption gives an empty string, not null.
  EXPECT_STREQ(RuleDomainCaption(25), "");
  EXPECT_STREQ(RuleDomainLevels(13), "WS");
  EXPECT_STREQ(RuleDomainLevels(31), "U");
  EXPECT_STREQ(RuleSectionCaption(5), "技术清单投标");
}

}  // namespace
}  // namespace tl
