// Résumé records: byte layout, cutting to field widths, import and export of one sheet.
#include "tenderloom/project/resume_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tenderloom/base/text_codec.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

// Each test gets its own folder under the system temp directory, named with the process id, and it
// is removed in TearDown.
class ResumeFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = (fs::temp_directory_path() / ("tl_resume_" + std::to_string(::getpid()))).string() + "/";
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // Writes the bytes as given, in binary mode, and returns the full path for the import call.
  std::string Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir + name, std::ios::binary) << bytes;
    return dir + name;
  }
  std::string dir;
};

// Mixes ASCII and Chinese text and gives Info a multi-line value with \r\n, so the round trip
// covers the encoding and line breaks.
TResumeFields Sample() {
  TResumeFields f;
  f.Name = "张三";
  f.Sex = "男";
  f.Age = "45";
  f.Subject = "工业与民用建筑";
  f.Grade = "一级建造师";
  f.School = "高级工程师";
  f.Edu = "本科";
  f.StartTime = "1998年7月";
  f.WorkTime = "20";
  f.LicenseNo = "浙133000000001";
  f.IDCard = "330100197901010000";
  f.Info = "1998-2005 施工员\r\n2005-今 项目经理";
  f.ReMark = "无";
  return f;
}

// The leader sheets' records are 256 bytes longer (12103 − 11847). That is the remark field, which
// starts at offset 11847. Staff sheets drop the remark, so it comes back empty.
TEST(ResumeRecord, SizesAndRoundTripPerSheet) {
  for (const TResumeSheet& sheet : ResumeSheets()) {
    const std::string rec = ResumeRecordFromFields(sheet.kind, Sample());
    EXPECT_EQ(rec.size(), sheet.leader ? 12103u : 11847u) << sheet.extension;
    TResumeFields back = ResumeFieldsFromRecord(sheet.kind, rec);
    TResumeFields want = Sample();
    if (!sheet.leader) want.ReMark.clear();  // the staff records have no remark
    EXPECT_EQ(back, want) << sheet.extension;
  }
}

// Name is a length byte followed by its GBK bytes, and Sex starts at 256, so Name takes 256 bytes
// in all. School is a fixed 512-byte field with a zero after the text.
TEST(ResumeRecord, FieldsSitAtTheirOffsetsAsGbk) {
  const std::string rec = ResumeRecordFromFields(TResumeKind::ProjectLeader, Sample());
  const std::string name = Utf8ToGbk("张三");
  EXPECT_EQ(uint8_t(rec[0]), name.size());
  EXPECT_EQ(rec.substr(1, name.size()), name);
  EXPECT_EQ(uint8_t(rec[256]), Utf8ToGbk("男").size());
  const std::string school = Utf8ToGbk("高级工程师");
  EXPECT_EQ(rec.substr(790, school.size()), school);  // char[512], no length byte
  EXPECT_EQ(rec[790 + school.size()], '\0');
  EXPECT_EQ(uint8_t(rec[11847]), Utf8ToGbk("无").size());  // the remark after the résumé text
}

// Name is cut to 255 bytes, the most its length byte can hold. Info is cut to exactly 10240 bytes.
TEST(ResumeRecord, LongTextsAreCutToTheFieldWidth) {
  TResumeFields f;
  f.Name = std::string(300, 'A');
  f.Info = std::string(10300, 'x');
  const std::string rec = ResumeRecordFromFields(TResumeKind::ProjectLeader, f);
  EXPECT_EQ(uint8_t(rec[0]), 255);
  TResumeFields back = ResumeFieldsFromRecord(TResumeKind::ProjectLeader, rec);
  EXPECT_EQ(back.Name, std::string(255, 'A'));
  EXPECT_EQ(back.Info, std::string(10240, 'x'));  // fills the field, no terminator
  // A double-byte text is cut on a character boundary: 300 characters give 127 of them.
  f.Name.clear();
  for (int i = 0; i < 300; ++i) f.Name += "张";
  back = ResumeFieldsFromRecord(TResumeKind::ProjectLeader,
                                ResumeRecordFromFields(TResumeKind::ProjectLeader, f));
  // 300 × 张 makes 600 GBK bytes. Cutting at 255 would split a character, so the text stops at 254
  // bytes, which is 127 characters.
  EXPECT_EQ(Utf8ToGbk(back.Name).size(), 254u);
}

// The record is rebuilt from the shorter School, and every byte after its text in the 512-byte
// field must be zero.
TEST(ResumeRecord, ShorterTextLeavesNoTraceOfTheLongerOne) {
  TResumeFields f;
  f.School = "浙江大学土木工程学院建筑工程专业";
  std::string rec = ResumeRecordFromFields(TResumeKind::Builder, f);
  f.School = "某大学";
  rec = ResumeRecordFromFields(TResumeKind::Builder, ResumeFieldsFromRecord(TResumeKind::Builder, rec));
  rec = ResumeRecordFromFields(TResumeKind::Builder, f);
  const size_t n = Utf8ToGbk("某大学").size();
  EXPECT_EQ(rec.substr(790 + n, 512 - n), std::string(512 - n, '\0'));
  EXPECT_EQ(ResumeFieldsFromRecord(TResumeKind::Builder, rec).School, "某大学");
}

// The role letter follows the control prefix: P, Q, S and T for the four kinds shown.
TEST(ResumeRecord, ControlNamesCarryTheRoleLetter) {
  const auto& layout = ResumeLayout();
  EXPECT_EQ(ResumeControlName(TResumeKind::ProjectLeader, layout[0]), "dxEdtPName");
  EXPECT_EQ(ResumeControlName(TResumeKind::Quality, layout[6]), "dxEdtQEdu");
  EXPECT_EQ(ResumeControlName(TResumeKind::Safety, layout[11]), "dxMemoSInfo");
  EXPECT_EQ(ResumeControlName(TResumeKind::TechLeader, layout[12]), "dxMemoTReMark");
}

TEST_F(ResumeFiles, ImportNeedsAWholeRecord) {
  const std::string full = ResumeRecordFromFields(TResumeKind::ProjectLeader, Sample());
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
  } cases[] = {
      {"exact.XMFZR", full, true},
      {"longer.XMFZR", full + std::string(50, 'z'), true},  // the first record's bytes
      {"short.XMFZR", std::string(11000, 'a'), false},
      {"empty.XMFZR", "", false},
  };
  for (const Case& c : cases) {
    // Filling the buffer with \x01 beforehand shows whether a failed import wrote anything into
    // it.
    std::string record(12103, '\x01');
    std::string error;
    const bool ok = ImportResumeFile(TResumeKind::ProjectLeader, Write(c.name, c.bytes), record, &error);
    EXPECT_EQ(ok, c.ok) << c.name;
    if (ok) {
      EXPECT_EQ(record, full) << c.name;
      EXPECT_EQ(ResumeFieldsFromRecord(TResumeKind::ProjectLeader, record).ReMark, "无");
    } else {
      EXPECT_EQ(record, std::string(12103, '\x01')) << c.name;  // unchanged
      EXPECT_FALSE(error.empty());
    }
  }
  std::string record;
  // A missing file fails even when no error string is passed.
  EXPECT_FALSE(ImportResumeFile(TResumeKind::ProjectLeader, dir + "missing.XMFZR", record));
}

// The safety sheet is a staff record, so the export file is 11847 bytes with no remark, and
// importing it gives back the same bytes.
TEST_F(ResumeFiles, ExportWritesExactlyTheRecord) {
  const std::string rec = ResumeRecordFromFields(TResumeKind::Safety, Sample());
  ASSERT_TRUE(ExportResumeFile(TResumeKind::Safety, dir + "a.AQY", rec));
  EXPECT_EQ(fs::file_size(dir + "a.AQY"), 11847u);
  std::string back;
  ASSERT_TRUE(ImportResumeFile(TResumeKind::Safety, dir + "a.AQY", back));
  EXPECT_EQ(back, rec);
}

}  // namespace
}  // namespace tl::test
