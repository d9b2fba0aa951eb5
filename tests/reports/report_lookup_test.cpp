// Report lookup: folders by mode and level, the settings file, the missing-file messages, the
// choice of data builder by report name, FloatToRMB and the watermark texts.
#include "tenderloom/reports/report_lookup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/text_codec.h"
#include "tests/common/scripted_user_io.h"
#include "tests/reports/report_test_util.h"

namespace tl::reports {
namespace {

namespace fs = std::filesystem;

// Writes the iType key under [ReportType] in prog + "Config.ini". The ASSERT only leaves this
// helper, so a failed write still lets the caller go on.
void WriteConfigIType(const std::string& prog, int iType) {
  IniFile ini(prog + "Config.ini");
  ini.WriteInteger("ReportType", "iType", iType);
  ASSERT_TRUE(ini.UpdateFile());
}

// Tender mode always uses 招标报表, whatever the iType. In bid mode iType 2 gives 控制价报表, while 0 and 1
// give 投标报表. ReportMode 1 adds a level folder for levels 0, 1 and 2 only, so -1 and 3 get none.
// Check reports go to 检查报表 with no level folder.
TEST(ReportLookup, FolderByModeKindAndLevel) {
  const std::string prog = testing::ScratchDir("folders") + "/";
  struct Case {
    bool tender;
    int reportMode, iType;
    bool isCheck;
    int level;
    const char* folder;
  } cases[] = {
      {true, 0, 0, false, 2, "招标报表/"},  // ReportMode 0 ignores the level
      {true, 1, 0, false, 0, "招标报表/整体工程报表/"},
      {true, 1, 0, false, 1, "招标报表/单位工程报表/"},
      {true, 1, 0, false, 2, "招标报表/专业工程报表/"},
      {true, 1, 0, false, -1, "招标报表/"},
      {false, 0, 0, false, -1, "投标报表/"},
      {false, 0, 1, false, -1, "投标报表/"},
      {false, 0, 2, false, -1, "控制价报表/"},
      {false, 1, 2, false, 1, "控制价报表/单位工程报表/"},
      {false, 1, 0, false, 3, "投标报表/"},
      {false, 1, 2, true, 1, "检查报表/"},  // check reports never take a level folder
      {true, 1, 0, true, 0, "检查报表/"},
      {true, 0, 2, false, -1, "招标报表/"},  // iType only matters in bid mode
  };
  for (const auto& c : cases) {
    // The config is rewritten in every case because the folder depends on the iType read from that
    // file.
    WriteConfigIType(prog, c.iType);
    ReportLocation loc{prog, c.tender, c.reportMode};
    EXPECT_EQ(GetReportFolder(loc, c.isCheck, c.level), prog + c.folder)
        << c.tender << " " << c.reportMode << " " << c.iType << " " << c.isCheck << " " << c.level;
  }
}

TEST(ReportLookup, NoConfigMeansBidReports) {
  const std::string prog = testing::ScratchDir("noconfig") + "/";
  // With no Config.ini the bid folder is used.
  EXPECT_EQ(GetReportFolder({prog, false, 0}, false, -1), prog + "投标报表/");
}

void WriteGbk(const std::string& path, const std::string& utf8) {
  // Converts to GBK bytes and opens the file through u8path, so Chinese paths and contents reach
  // disk as the reader expects.
  std::ofstream(fs::u8path(path), std::ios::binary) << Utf8ToGbk(utf8);
}

TEST(ReportLookup, SettingsFileIsReadAsGbkWithDefaults) {
  const std::string dir = testing::ScratchDir("rpm") + "/";
  // Lines end in CRLF. 类型 under [工程类型] becomes ReportType, and the three [汇总打印] keys fill the
  // summary fields. Every other key is read through ReadReportSetting, and an absent key gives "".
  WriteGbk(dir + "a.rpm",
           "[插页]\r\n数据源=TreeList_Section\r\n[工程类型]\r\n类型=4\r\n"
           "[汇总打印]\r\n关键字=编码;名称\r\n字段=金额\r\n空字段=名称\r\n"
           "[Report]\r\nPDFName=说明.pdf\r\n");
  ReportSettings s = ReadReportSettings(dir + "a.rpm");
  EXPECT_EQ(s.ReportType, 4);
  EXPECT_EQ(s.SummaryKeys, "编码;名称");
  EXPECT_EQ(s.SummaryFields, "金额");
  EXPECT_EQ(s.SummaryEmptyFields, "名称");
  EXPECT_EQ(s.ReadReportSetting("插页", "数据源"), "TreeList_Section");
  EXPECT_EQ(s.ReadReportSetting("Report", "PDFName"), "说明.pdf");
  EXPECT_EQ(s.ReadReportSetting("空行", "行数"), "");

  // A type of "x" that is not a number falls back to 0, and absent summary keys stay empty.
  WriteGbk(dir + "b.rpm", "[工程类型]\r\n类型=x\r\n");
  ReportSettings d = ReadReportSettings(dir + "b.rpm");
  EXPECT_EQ(d.ReportType, 0);
  EXPECT_EQ(d.SummaryKeys, "");
}

TEST(ReportLookup, MissingFilesAreToldSettingsFirst) {
  const std::string prog = testing::ScratchDir("missing") + "/";
  // Only the folder exists at first, so the missing .rpm is reported. Once the .rpm exists the
  // missing .fr3 is reported. With both present the lookup succeeds, loads the settings and shows
  // no further message.
  fs::create_directories(fs::u8path(prog + "招标报表"));
  const std::string folder = GetReportFolder(ReportLocation{prog, true, 0}, false, -1);
  ScriptedUserIO io;
  ReportFiles files;

  EXPECT_FALSE(FindReportFiles(io, folder, "封面", files));
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].text, "打开报表出错，没有找到报表[封面]的配置文件！");
  EXPECT_EQ(io.shown[0].caption, "提示");

  WriteGbk(prog + "招标报表/封面.rpm", "[工程类型]\r\n类型=4\r\n");
  EXPECT_FALSE(FindReportFiles(io, folder, "封面", files));
  ASSERT_EQ(io.shown.size(), 2u);
  EXPECT_EQ(io.shown[1].text, "打开报表出错，没有找到报表[封面]的模板文件！");

  WriteGbk(prog + "招标报表/封面.fr3", "<report/>");
  EXPECT_TRUE(FindReportFiles(io, folder, "封面", files));
  EXPECT_EQ(files.Settings.ReportType, 4);
  EXPECT_EQ(io.shown.size(), 2u);
}

// The builder depends on the report name and the flags. For example, 工程项目投标报价汇总表 gives
// ProjectFeeSummary with type 4 and the Ex variant with slf set. 外包装封面 gives PackageCover with
// type 0 and SummaryPrint with type 4. Some names change with moban ("0" against "1"). argument
// tells apart variants of one builder, such as 0, 1 and 2 across the three ResumeReport names.
TEST(ReportLookup, BuilderByName) {
  using B = ReportBuilder;
  struct Case {
    const char* name;
    int type;
    bool slf;
    const char* moban;
    B builder;
    int arg;
  } cases[] = {
      {"工程项目投标报价汇总表", 4, false, "1", B::ProjectFeeSummary, 0},
      {"工程项目投标报价汇总表", 0, true, "1", B::ProjectFeeSummaryEx, 0},
      {"工程项目报价汇总表", 0, true, "1", B::ProjectFeeSummaryEx, 0},
      {"工程项目报价汇总表", 0, false, "1", B::InsertPage, 0},
      {"单项工程投标报价汇总表", 0, false, "1", B::ProjectFeeSummary, 0},
      {"施工组织措施项目清单", 3, false, "1", B::OrgMeasureList, 0},
      {"施工组织措施项目清单", 0, false, "1", B::InsertPage, 0},
      {"工程量清单综合单价计算表", 0, false, "1", B::UnitPriceTable, 0},
      {"人材机汇总表", 0, false, "1", B::RCJSummary, 0},
      {"工程量清单报价总说明", 0, false, "1", B::ExplanationReport, 0},
      {"编制说明", 4, false, "1", B::ExplanationReport, 0},
      {"单位工程报价汇总表", 0, false, "1", B::UnitQuoteSummary, 0},
      {"定额分析表", 0, false, "1", B::QuotaAnalysis, 0},
      {"措施项目分析表", 0, false, "1", B::MeasureAnalysis, 0},
      {"符合性检查报表", 0, false, "1", B::CheckReport, 0},
      {"措施项目清单计价表", 0, false, "1", B::MeasureListing, 0},
      {"措施项目清单计价及综合单价分析表", 0, false, "0", B::UnitPriceAnalysis, 1},
      {"单位工程投标报价汇总表", 0, false, "1", B::UnitFeeSummary, 0},
      {"单位工程招标控制价汇总表", 0, false, "2", B::UnitFeeList, 0},
      {"工程量清单综合单价分析表", 0, false, "0", B::UnitPriceAnalysis, 0},
      {"清单项目工料机单价分析", 0, false, "0", B::UnitPriceAnalysis, 1},
      {"工程量清单工料机分析表", 0, false, "1", B::InsertPage, 0},
      {"清单综合单价工料机分析表", 0, false, "1", B::QuotaResourceAnalysis, 1},
      {"综合单价分析表费用计算表", 0, false, "1", B::FeeCalculation, 0},  // goes on to test 15
      {"费用计算表", 0, false, "1", B::FeeCalculation, 0},
      {"项目负责人简历", 0, false, "1", B::ResumeReport, 0},
      {"技术负责人简历", 0, false, "1", B::ResumeReport, 1},
      {"管理机构配备表", 0, false, "1", B::ResumeReport, 2},
      {"投标函", 4, false, "1", B::BidLetter, 0},
      {"项目承诺书", 0, false, "1", B::BidLetter, 0},
      {"任意报表", 4, false, "1", B::SummaryPrint, 0},
      {"外包装封面", 0, false, "1", B::PackageCover, 0},
      {"外包装封面", 4, false, "1", B::SummaryPrint, 0},
      {"分部分项工程量清单", 0, false, "1", B::InsertPage, 0},
  };
  for (const auto& c : cases) {
    // Flags are given in the order type, slf, moban.
    DispatchFlags f{c.type, c.slf, c.moban};
    BuilderChoice b = ChooseReportBuilder(c.name, f);
    EXPECT_EQ(b.builder, c.builder) << c.name << " -> " << ReportBuilderName(b.builder);
    EXPECT_EQ(b.argument, c.arg) << c.name;
  }
}

TEST(ReportLookup, FloatToRMBUsesTheMoneyRoutine) {
  // Zero gives "零". Numeric text such as "1001" converts like a number. Non-numeric text and an
  // empty Value give "".
  EXPECT_EQ(FloatToRMB(Value(0.0)).AsText(), "零");
  EXPECT_EQ(FloatToRMB(Value(12.3)).AsText(), "壹拾贰元叁角整");
  EXPECT_EQ(FloatToRMB(Value("1001")).AsText(), "壹仟零壹元整");
  EXPECT_EQ(FloatToRMB(Value("abc")).AsText(), "");
  EXPECT_EQ(FloatToRMB(Value()).AsText(), "");
}

TEST(ReportLookup, WatermarkTexts) {
  struct Case {
    bool tender;
    int status;
    const char *line1, *line2, *pdf;
  } cases[] = {
      {true, 255, "某工程", "", "某工程"},
      {false, 255, "WM-7", "某工程", "某工程WM-7"},
      {false, 254, "[非正式投标文件]", "某工程", "某工程[非正式投标文件]"},
  };
  for (const auto& c : cases) {
    WatermarkSource s{c.tender, c.status, "某工程", "WM-7"};
    WatermarkLines l = ReportWatermarkLines(s);
    EXPECT_EQ(l.Text1, c.line1);
    EXPECT_EQ(l.Text2, c.line2);
    EXPECT_EQ(PdfWatermarkText(s), c.pdf);
  }
}

}  // namespace
}  // namespace tl::reports
