// The marks of the specialties' 专业工程造价 typed by hand, in the project file's PrjInfo.ini
// beside the mark that amounts wait: set, replaced and taken away one specialty and one side at a
// time, without touching what else the file holds; the file goes when the marks were all it held,
// and a file at the place that is not the program's (a link) is neither read through nor written.
#include "tenderloom/projectfiles/typed_marks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/common/temp_folder.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

std::string Text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string Marks(const std::string& path, bool tenderSide = true) {
  std::string out;
  for (const auto& [id, v] : ReadTypedSpecialtyTotals(path, tenderSide))
    out += (out.empty() ? "" : " ") + id + "=" + std::to_string(v).substr(0, 8);
  return out;
}

class TypedMarks : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = MakeFreshTempFolder("tl_typed_marks_");
    ini_ = root_ + "work/PrjInfo.ini";
    fs::create_directories(root_ + "work");
  }
  void TearDown() override { RemoveTempFolder(root_); }
  std::string root_, ini_;
};

TEST_F(TypedMarks, EachSpecialtyIsMarkedAndUnmarkedAloneBesideTheWaitingMark) {
  const std::string a = "{A1}", b = "{B2}";
  std::ofstream(ini_) << "[Calculation]\nAmountsWait=1\n";
  struct Step {
    const char* name;
    std::string id;
    std::optional<double> figure;
    const char* marks;  // as read afterwards
  } steps[] = {
      {"a typed", a, 12000.0, "{A1}=12000.00"},
      {"b typed", b, 9112.4, "{A1}=12000.00 {B2}=9112.400"},
      {"a typed again", a, 10000.5, "{A1}=10000.50 {B2}=9112.400"},
      {"a given back", a, std::nullopt, "{B2}=9112.400"},
      {"a given back once more", a, std::nullopt, "{B2}=9112.400"},
      {"b given back", b, std::nullopt, ""},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    std::string error;
    ASSERT_TRUE(WriteTypedSpecialtyTotal(ini_, root_, true, s.id, s.figure, &error)) << error;
    EXPECT_EQ(Marks(ini_), s.marks);
    EXPECT_NE(Text(ini_).find("AmountsWait=1"), std::string::npos) << Text(ini_);
  }
  EXPECT_EQ(Text(ini_).find("TypedTotals"), std::string::npos) << Text(ini_);
}

// The tender's marks travel in every file made of the project, the tender file a bidder opens
// included: each side reads and takes away only its own.
TEST_F(TypedMarks, EachSideReadsItsOwnMarks) {
  ASSERT_TRUE(WriteTypedSpecialtyTotal(ini_, root_, true, "{A1}", 12000.0));
  EXPECT_EQ(Marks(ini_, false), "");
  ASSERT_TRUE(WriteTypedSpecialtyTotal(ini_, root_, false, "{A1}", 9000.0));
  EXPECT_EQ(Marks(ini_, true), "{A1}=12000.00");
  EXPECT_EQ(Marks(ini_, false), "{A1}=9000.000");
  ASSERT_TRUE(WriteTypedSpecialtyTotal(ini_, root_, false, "{A1}", std::nullopt));
  EXPECT_EQ(Marks(ini_, true), "{A1}=12000.00");
  EXPECT_EQ(Marks(ini_, false), "");
}

TEST_F(TypedMarks, TheFileGoesWhenTheMarksWereAllItHeld) {
  ASSERT_TRUE(WriteTypedSpecialtyTotal(ini_, root_, true, "{A1}", 12000.0));
  ASSERT_TRUE(fs::is_regular_file(ini_));
  ASSERT_TRUE(WriteTypedSpecialtyTotal(ini_, root_, true, "{A1}", std::nullopt));
  EXPECT_FALSE(fs::exists(ini_));
  // No file, no mark: nothing to take away, and nothing is made.
  ASSERT_TRUE(WriteTypedSpecialtyTotal(ini_, root_, true, "{A1}", std::nullopt));
  EXPECT_FALSE(fs::exists(ini_));
  EXPECT_EQ(Marks(ini_), "");
}

TEST_F(TypedMarks, ALinkAtThePlaceIsNeitherWrittenThroughNorRemoved) {
  const std::string elsewhere = root_ + "users.ini";
  std::ofstream(elsewhere) << "[Mine]\nx=1\n";
  fs::create_symlink(elsewhere, ini_);
  for (const std::optional<double> figure : {std::optional<double>(1.0), std::optional<double>()}) {
    std::string error;
    PlaceRefusal refused;
    EXPECT_FALSE(WriteTypedSpecialtyTotal(ini_, root_, true, "{A1}", figure, &error, &refused));
    EXPECT_TRUE(bool(refused));
    EXPECT_TRUE(fs::is_symlink(ini_));
    EXPECT_EQ(Text(elsewhere), "[Mine]\nx=1\n");
  }
}

}  // namespace
}  // namespace tl::test
