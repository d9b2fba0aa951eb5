// The burn window's rules without a window or a drive.
#include "tenderloom/burn/burn_rules.h"

#include <gtest/gtest.h>

#include "burn_test_util.h"
#include "tests/common/temp_folder.h"

namespace tl {
namespace {

// The disc id is the file name up to its first dot, then a dash and a two-digit counter. So
// "a.b.LHZ" gives "a-01", and a name without a dot leaves an empty stem, giving "-03".
TEST(BurnRules, DiscIds) {
  struct Case {
    const char* file;
    int counter;
    const char* id;
  } cases[] = {{"标书.LHZ", 1, "标书-01"}, {"标书.LHZ", 9, "标书-09"}, {"标书.LHZ", 10, "标书-10"},
               {"投标.LHT", 2, "投标-02"}, {"a.b.LHZ", 1, "a-01"},     {"无点文件", 3, "-03"}};
  for (const Case& c : cases) EXPECT_EQ(DiscId(c.file, c.counter), c.id) << c.file;
}

TEST(BurnRules, DiscIdCharacters) {
  // Empty text and each listed character get their own fixed message, and an acceptable id gives
  // nullopt.
  EXPECT_EQ(CheckDiscId(""), std::optional<std::string>("光盘标识码不能为空！"));
  EXPECT_EQ(CheckDiscId("标书-01"), std::nullopt);
  const std::string refused = "光盘标识码不能包含如下特殊字符,\r\n\\/\":?<>*|[]";
  for (const char* id : {"a[1", "a]", "a\\b", "a/b", "a\"", "a:b", "a?", "a<", "a>", "a*", "a|"})
    EXPECT_EQ(CheckDiscId(id), std::optional<std::string>(refused)) << id;
}

// Leading zeros are dropped, and zero, empty, non-digit or negative input all become 1. The copies
// box accepts only digits and backspace as keys.
TEST(BurnRules, Copies) {
  struct Case {
    const char* typed;
    const char* shown;
  } cases[] = {{"05", "5"}, {"0", "1"}, {"", "1"}, {"x", "1"}, {"12", "12"}, {"-3", "1"}};
  for (const Case& c : cases) EXPECT_EQ(NormalizeCopies(c.typed), c.shown) << c.typed;
  EXPECT_TRUE(CopiesKeyAccepted(U'7'));
  EXPECT_TRUE(CopiesKeyAccepted(U'\b'));
  EXPECT_FALSE(CopiesKeyAccepted(U'a'));
  EXPECT_FALSE(CopiesKeyAccepted(U'-'));
}

// The file filter is chosen by region: an empty region gets the default filter, and each named
// region gets its own.
TEST(BurnRules, FilterByRegion) {
  EXPECT_EQ(BurnFileFilter(""), "LH文件（*.LHZ;*.LHT;*.LHB）|*.LHZ;*.LHT;*.LHB");
  EXPECT_EQ(
      BurnFileFilter("台州市黄岩区"),
      "LH文件（*.LH;*.招标文件;*.变更文件;*.投标文件）|*.LH;*.招标文件;*.变更文件;*.投标文件");
  EXPECT_EQ(BurnFileFilter("三门县"), "商务标文件(*.zbs;*.tbs)|*.zbs;*.tbs");
}

// The limit is 103 UTF-16 units per name. 85 Chinese characters make 85 units, but the character
// outside the basic plane takes 2 units, so it plus 102 letters makes 104 and is cut. Results are
// relative to the staging folder, subfolder included.
TEST(BurnRules, NamesTheJolietTreeWouldCut) {
  test::TempFolder dir("tl_burn_names_");
  const std::string staging = dir.path() + "Temp/";
  const std::string chinese85 = [] {
    std::string s;
    for (int i = 0; i < 85; ++i) s += "标";
    return s;
  }();
  const std::string ascii103(103, 'a'), ascii104(104, 'b');
  test::WriteBytes(staging + chinese85, "x");           // 85 units: whole
  test::WriteBytes(staging + ascii103, "x");            // exactly the limit: whole
  test::WriteBytes(staging + "附件/" + ascii104, "x");  // one over: cut
  test::WriteBytes(staging + "𠀀" + std::string(102, 'c'), "x");  // a surrogate pair: 104 units
  EXPECT_EQ(NamesCutOnDisc(staging),
            (std::vector<std::string>{"附件/" + ascii104, "𠀀" + std::string(102, 'c')}));
  // A missing folder yields an empty list rather than failing.
  EXPECT_TRUE(NamesCutOnDisc(dir.path() + "missing/").empty());
}

// The watermark code is read from the index file inside the container. Input that is not a zip
// gives nullopt.
TEST(BurnRules, WatermarkCodeFromTheContainersIndexFile) {
  test::TempFolder dir("tl_burn_rules_");
  ZipSignatures sigs;
  const std::string container = dir.path() + "投标.LHT";
  ASSERT_TRUE(test::MakeContainer(sigs, dir.path() + "work/", container, "{WM-42}"));
  const std::string staging = dir.path() + "cache/tenderloom/Temp/";
  EXPECT_EQ(ReadWatermarkCode(sigs, container, staging, 0), std::optional<std::string>("{WM-42}"));
  // Not a container: nothing, and nothing read.
  test::WriteBytes(dir.path() + "bad.LHT", "not a zip");
  EXPECT_EQ(ReadWatermarkCode(sigs, dir.path() + "bad.LHT", staging, 0), std::nullopt);
  // The staging folder is the cache folder followed by tenderloom/Temp/.
  EXPECT_EQ(BurnStagingFolder("/c/"), "/c/tenderloom/Temp/");
}

}  // namespace
}  // namespace tl
