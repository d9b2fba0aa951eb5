// The report settings rows: which reports are listed, the values read with their defaults, and
// writing them back (GBK ini, whole file through a rename, empty data sources kept as keys).
#include "tenderloom/reports/report_settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/text_codec.h"
#include "tests/reports/report_test_util.h"

namespace tl::reports {
namespace {

namespace fs = std::filesystem;

// The 乙表 settings file gets every key the row reads, so each field can be checked. 甲表 gets an
// empty settings file, so its row shows the defaults.
TEST(ReportSettingsFile, ListsTemplatesWithSettingsOnly) {
  const std::string dir = testing::ScratchDir("rset") + "/";
  WriteFileAtomic(dir + "乙表.fr3", "x");
  {
    IniFile ini(dir + "乙表.rpm");
    ini.WriteString("插页", "数据源", "TreeList_Section");
    ini.WriteString("插页", "数据源名称", "分部分项");
    ini.WriteBool("循环", "专业工程", true);
    ini.WriteString("空行", "行数", "5");
    ini.WriteString("工程类型", "类型", "4");
    ini.WriteString("汇总打印", "关键字", "项目编码;项目名称");
    ini.WriteString("汇总打印", "字段", "合价");
    ini.WriteString("汇总打印", "空字段", "项目名称");
    // The block ends here so that the IniFile goes out of scope once UpdateFile has written it,
    // and the load below reads the finished file.
    ini.UpdateFile();
  }
  WriteFileAtomic(dir + "甲表.FR3", "x");  // capitals, with settings: listed
  WriteFileAtomic(dir + "甲表.rpm", "");
  WriteFileAtomic(dir + "丙表.fr3", "x");  // no settings: not listed
  // A folder named like a template is not listed, even with a matching .rpm. With 丙表 and 子 left
  // out, only two rows remain.
  fs::create_directories(fs::u8path(dir + "子.fr3"));
  WriteFileAtomic(dir + "子.rpm", "");

  const auto rows = LoadReportSettingsRows(dir);
  ASSERT_EQ(rows.size(), 2u);
  // 乙 is U+4E59 and 甲 is U+7532, so in UTF-8 乙 starts with byte E4 and 甲 with E7, and 乙 sorts
  // first.
  EXPECT_EQ(rows[0].Report, "乙表");  // byte order of the names
  EXPECT_EQ(rows[1].Report, "甲表");
  const ReportSettingsRow& b = rows[0];
  EXPECT_EQ(b.DataSource, "TreeList_Section");
  EXPECT_EQ(b.DataSourceName, "分部分项");
  EXPECT_TRUE(b.Loop);
  EXPECT_EQ(b.EmptyRows, "5");
  EXPECT_EQ(b.ProjectType, "4");
  EXPECT_EQ(b.SummaryKeys, "项目编码;项目名称");
  EXPECT_EQ(b.SummaryFields, "合价");
  EXPECT_EQ(b.SummaryEmptyFields, "项目名称");
  const ReportSettingsRow& a = rows[1];  // defaults
  EXPECT_EQ(a.DataSource, "");
  EXPECT_FALSE(a.Loop);
  // When these keys are missing they default to the text "0", while DataSource defaults to an
  // empty string.
  EXPECT_EQ(a.EmptyRows, "0");
  EXPECT_EQ(a.ProjectType, "0");
  fs::remove_all(fs::u8path(dir));
}

TEST(ReportSettingsFile, SaveWritesEveryKeyInGbkAndKeepsOtherKeys) {
  const std::string dir = testing::ScratchDir("rsave") + "/";
  WriteFileAtomic(dir + "说明.fr3", "x");
  {
    IniFile ini(dir + "说明.rpm");
    ini.WriteString("Report", "PDFName", "说明.pdf");
    ini.WriteString("插页", "数据源", "TreeList_Section");
    ini.UpdateFile();
  }
  auto rows = LoadReportSettingsRows(dir);
  ASSERT_EQ(rows.size(), 1u);
  // The cleared data source and name check that an empty value is still written as a key, not
  // dropped.
  rows[0].DataSource.clear();
  rows[0].DataSourceName.clear();
  rows[0].Loop = true;
  rows[0].SummaryKeys = "名称";
  ASSERT_TRUE(SaveReportSettingsRows(dir, rows));
  IniFile back(dir + "说明.rpm");
  EXPECT_TRUE(back.ValueExists("插页", "数据源"));
  // The "?" default would come back if the key were absent, so an empty result shows the key
  // exists with an empty value.
  EXPECT_EQ(back.ReadString("插页", "数据源", "?"), "");
  EXPECT_TRUE(back.ValueExists("插页", "数据源名称"));
  EXPECT_EQ(back.ReadString("循环", "专业工程"), "1");
  EXPECT_EQ(back.ReadString("汇总打印", "关键字"), "名称");
  // A key that has no row field must survive the rewrite of the whole file.
  EXPECT_EQ(back.ReadString("Report", "PDFName"), "说明.pdf");  // untouched
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(dir + "说明.rpm", bytes));
  // The file is GBK on disk, so the section header is searched for as GBK bytes.
  EXPECT_NE(bytes.find(Utf8ToGbk("[汇总打印]")), std::string::npos);

  // A name that climbs out of the folder must fail the save, report an error and write nothing
  // outside the folder.
  rows[0].Report = "../逃出";
  std::string error;
  EXPECT_FALSE(SaveReportSettingsRows(dir, rows, &error));
  EXPECT_FALSE(fs::exists(fs::u8path(dir + "../逃出.rpm")));
  EXPECT_FALSE(error.empty());
  fs::remove_all(fs::u8path(dir));
}

TEST(ReportSettingsFile, FoldersAndBidLetterChoice) {
  // With the first flag set the folder is 招标报表, with only the second it is 投标报表, and with neither
  // it is 控制价报表.
  EXPECT_EQ(ReportSettingsFolder("/p/", true, false), "/p/招标报表/");
  EXPECT_EQ(ReportSettingsFolder("/p/", false, true), "/p/投标报表/");
  EXPECT_EQ(ReportSettingsFolder("/p/", false, false), "/p/控制价报表/");
  const std::string dir = testing::ScratchDir("tbh") + "/";
  // A fresh folder has no stored choice, so the choice reads as 0.
  EXPECT_EQ(ReadBidLetterTemplate(dir), 0);
  ASSERT_TRUE(WriteBidLetterTemplate(dir, 3));
  EXPECT_EQ(ReadBidLetterTemplate(dir), 3);
  // The choice lives in the folder's Config.ini as Other/SetReportTbh.
  EXPECT_EQ(IniFile(dir + "Config.ini").ReadInteger("Other", "SetReportTbh", 0), 3);
  ASSERT_EQ(BidLetterTemplates().size(), 6u);
  EXPECT_EQ(BidLetterTemplates()[4], "投标函（园林绿化-1）");
  EXPECT_EQ(BidLetterTemplates()[5], "");
  fs::remove_all(fs::u8path(dir));
}

}  // namespace
}  // namespace tl::reports
