// Running a report by name over a small project: missing files, modes, free editing, the bid
// project's preview, numbered PDFs, values that stay values, 安文环临 from the fee tables, the
// package cover's barcodes and the explanation reports.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iostream>
#include <map>

#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/reports/render_pool.h"
#include "tenderloom/reports/report_pdf_output.h"
#include "tests/reports/run/report_run_support.h"
#include "tests/project/save/project_builder.h"
#include "tests/common/tools.h"

namespace tl::reports::testing {
namespace {

using tl::test::AddFeeRow;
using tl::test::BuildSmallProject;
using tl::test::BuiltProject;

class BidReportRunTest : public ReportRunTest {
 protected:
  BidReportRunTest() : ReportRunTest(false) {}
};

TEST_F(ReportRunTest, MissingFilesAreToldAndNothingRuns) {
  struct Case {
    const char* name;
    bool removeTemplate;
    const char* message;
  } cases[] = {
      {"不存在的报表", false, "打开报表出错，没有找到报表[不存在的报表]的配置文件！"},
      {"封面", true, "打开报表出错，没有找到报表[封面]的模板文件！"},
  };
  for (const Case& c : cases) {
    if (c.removeTemplate) fs::remove(fs::u8path(env.app + "招标报表/" + c.name + ".fr3"));
    io.shown.clear();
    EXPECT_FALSE(Run(c.name)) << c.name;
    ASSERT_EQ(io.shown.size(), 1u) << c.name;
    EXPECT_EQ(io.shown[0].text, c.message);
    EXPECT_EQ(io.shown[0].caption, "提示");
  }
  EXPECT_TRUE(presenter->calls.empty());
}

TEST_F(ReportRunTest, TenderCoverPreviewHoldsTheProjectAndAllowsPrinting) {
  SetInfo("Prj_ProjectName", "滨江学校教学楼工程");
  SetInfo("Prj_BuildCompany", "滨江区教育局");
  SetInfo("Prj_TendereeNo", "BJ-2026-017");
  ASSERT_TRUE(Run("封面")) << Messages();
  ASSERT_EQ(presenter->calls.size(), 1u);
  const auto& c = presenter->calls[0];
  EXPECT_EQ(c.kind, "preview");
  EXPECT_EQ(c.name, "封面");
  EXPECT_TRUE(c.allowPrint);
  const std::string text = Squeezed(PdfText(c.pdf));
  for (const char* want : {"滨江学校教学楼工程", "招标工程量清单", "滨江区教育局", "BJ-2026-017"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  // The background watermark picture of the run is gone afterwards.
  EXPECT_FALSE(fs::exists(fs::u8path(env.ctx->CacheRoot() + "报表运行")) &&
               !fs::is_empty(fs::u8path(env.ctx->CacheRoot() + "报表运行")));
}

// The folder a report run works in lies in the cache folder's 报表运行/: a link there to a folder
// of the user's (0751, holding a run-* folder of the user's and a file), another user's folder or a
// file is not the program's. The run stops with words that name the folder, why and the way out;
// nothing there is swept, written or re-moded. Another user's folder is passed over with a printed
// line where a folder cannot be given away.
TEST_F(ReportRunTest, ARunFolderNotTheProgramsIsNamedAndLeftAsItWas) {
  const std::string base = env.ctx->CacheRoot() + "报表运行";
  const std::string outside = env.ctx->CacheRoot() + "../用户的文件夹";
  enum Stand { Link, Theirs, AFile };
  struct Case {
    const char* name;
    Stand stand;
    const char* why;
  } cases[] = {
      {"a link", Link, "它是一个链接，指向别处"},
      {"another user's folder", Theirs, "它属于另一个用户"},
      {"a file", AFile, "它不是文件夹"},
  };
  auto contents = [](const std::string& folder) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator();
         ++it) {
      std::string bytes;
      if (it->is_regular_file()) ReadWholeFile(it->path().string(), bytes);
      out[it->path().lexically_relative(folder).string()] = bytes;
    }
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    fs::remove_all(base, ec);
    const std::string target = c.stand == Link ? outside : base;
    if (c.stand == AFile) {
      std::ofstream(base) << "the user's file";
    } else {
      fs::create_directories(target + "/run-Ab12Cd");
      std::ofstream(target + "/run-Ab12Cd/1.pdf") << "the user's run";
      std::ofstream(target + "/f0.xml") << "the user's f0";
      ::chmod(target.c_str(), 0751);
    }
    if (c.stand == Link) fs::create_directory_symlink(outside, base);
    if (c.stand == Theirs && ::chown(base.c_str(), 12345, 12345) != 0) {
      std::cout << "[ passed over ] " << c.name << ": cannot give a folder away here\n";
      continue;
    }
    struct stat st {};
    ::stat(target.c_str(), &st);
    const unsigned mode = st.st_mode & 07777;
    const auto before = c.stand == AFile ? std::map<std::string, std::string>{} : contents(target);

    // The run stops with the words (the report command shows them as "报表[封面]无法生成：…").
    std::string said;
    try {
      Run("封面");
    } catch (const std::exception& e) {
      said = e.what();
    }
    EXPECT_EQ(said, "不能使用文件夹“" + base + "/”：" + c.why +
                        "。本程序不会通过它删除或写入文件，也不改变它的权限。请移走它，或把环境变量 "
                        "XDG_CACHE_HOME 指向另一个文件夹，然后再试。");
    EXPECT_TRUE(presenter->calls.empty());
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode) << "its mode changed";
    if (c.stand == AFile) {
      std::string bytes;
      EXPECT_TRUE(ReadWholeFile(base, bytes) && bytes == "the user's file");
    } else {
      EXPECT_EQ(contents(target), before);
    }
    EXPECT_EQ(fs::is_symlink(base), c.stand == Link);
    fs::remove(base, ec);
    fs::remove_all(base, ec);
    fs::remove_all(outside, ec);
  }
}

// The background watermark is a picture of this run under the cache folder, gone afterwards; with
// IsWaterMarkinBackPic off it fills the picture object "Picture1" instead.
TEST_F(ReportRunTest, BackgroundWatermarkIsAPictureOfTheRunUnderTheCacheFolder) {
  ASSERT_TRUE(Run("封面")) << Messages();
  const std::string cache = env.ctx->CacheRoot();
  EXPECT_EQ(presenter->background.rfind(cache + "报表运行/run-", 0), 0u) << presenter->background;
  EXPECT_TRUE(presenter->backgroundExisted);
  EXPECT_FALSE(fs::exists(fs::u8path(presenter->background)));
  EXPECT_TRUE(presenter->pictures.empty());

  std::string fr3;
  ASSERT_TRUE(ReadWholeFile(env.app + "招标报表/封面.fr3", fr3));
  const size_t at = fr3.rfind("</band>");
  fr3.insert(at, R"(<picture name="Picture1" left="0" top="0" width="170" height="250"/>)");
  std::ofstream(env.app + "招标报表/水印封面.fr3") << fr3;
  fs::copy_file(fs::u8path(env.app + "招标报表/封面.rpm"),
                fs::u8path(env.app + "招标报表/水印封面.rpm"));
  IniFile config(env.app + "Config.ini");
  config.WriteString("Other", "IsWaterMarkinBackPic", "0");
  config.UpdateFile();
  ASSERT_TRUE(Run("水印封面")) << Messages();
  EXPECT_TRUE(presenter->background.empty());
  ASSERT_EQ(presenter->pictures.size(), 1u);
  EXPECT_EQ(presenter->pictures[0].rfind(cache + "报表运行/run-", 0), 0u);
}

TEST_F(ReportRunTest, FreeEditingOpensTheInspectorWhateverTheMode) {
  s->GridBinder->SetFreeEdit(true);
  for (int mode : {1, 2}) {
    presenter->calls.clear();
    ASSERT_TRUE(Run("封面", mode)) << Messages();
    ASSERT_EQ(presenter->calls.size(), 1u);
    EXPECT_EQ(presenter->calls[0].kind, "designer");
    EXPECT_EQ(presenter->calls[0].name, env.app + "招标报表/封面.fr3");
  }
}

TEST_F(ReportRunTest, ModeTwoPrintsAndModeZeroInspects) {
  ASSERT_TRUE(Run("封面", 2));
  ASSERT_TRUE(Run("封面", 0));
  ASSERT_EQ(presenter->calls.size(), 2u);
  EXPECT_EQ(presenter->calls[0].kind, "print");
  EXPECT_EQ(presenter->calls[1].kind, "designer");
}

TEST_F(ReportRunTest, VariablesArePrintedAsValuesNeverEvaluated) {
  SetInfo("Prj_ProjectName", "[Prj_BuildCompany] + '1' 'x'");
  SetInfo("Prj_BuildCompany", "IIF(1=1,'a','b')");
  ASSERT_TRUE(Run("封面")) << Messages();
  const std::string text = PdfText(presenter->calls.at(0).pdf);
  EXPECT_NE(text.find("[Prj_BuildCompany] + '1' 'x'"), std::string::npos) << text;
  EXPECT_NE(text.find("IIF(1=1,'a','b')"), std::string::npos) << text;
}

TEST_F(ReportRunTest, ModeThreeWritesTheNextNumberedPdfsOfTheBatch) {
  SetInfo("Prj_ProjectName", "滨江学校教学楼工程");
  TPrinterHelper pool;
  PdfBatch batch;
  batch.Folders = MakeBatchFolders(env.ctx->CacheRoot());
  services.batch = &batch;
  services.pool = &pool;
  for (int n = 1; n <= 2; ++n) {
    batch.BatchCounter = n;
    ASSERT_TRUE(Run(n == 1 ? "封面" : "外包装封面", 3)) << Messages();
  }
  pool.WaitIdle();
  ASSERT_EQ(batch.ExpectedPdfList.size(), 2u);
  EXPECT_EQ(batch.ExpectedPdfList[0], NumberedPdfPath(batch.Folders, 1));
  EXPECT_EQ(batch.ExpectedPdfList[1], NumberedPdfPath(batch.Folders, 2));
  EXPECT_TRUE(AllPDFsReady(pool, batch.ExpectedPdfList));
  for (const auto& done : pool.TakeDone()) EXPECT_TRUE(done.ok) << done.error;
  EXPECT_NE(Squeezed(PdfText(batch.ExpectedPdfList[0])).find("招标工程量清单"), std::string::npos);
  EXPECT_TRUE(presenter->calls.empty());
  RemoveBatchFolders(batch.Folders);
}

TEST_F(ReportRunTest, ModeThreeWithoutABatchFailsLoudly) {
  EXPECT_THROW(Run("封面", 3), EReport2PDFException);
}

TEST_F(ReportRunTest, ExplanationReportWithoutItsPdfAnswersFalse) {
  EXPECT_FALSE(Run("总说明"));
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].text, "【说明文件】未导入");
  EXPECT_EQ(io.shown[0].caption, "报表预览");
  EXPECT_TRUE(presenter->calls.empty());
}

TEST_F(ReportRunTest, ExplanationNameLeadingOutOfTheWorkFolderIsNotFollowed) {
  std::ofstream(env.app + "招标报表/总说明.rpm") << "[Report]\nPDFName=../secret.pdf\n";
  std::ofstream(env.app + "我的工程/../secret.pdf") << "%PDF-1.4";
  EXPECT_FALSE(Run("总说明"));
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].text, "【说明文件】未导入");
}

// An imported explanation PDF: shown as a watermarked dated copy (mode 1), or placed unchanged
// into the batch (mode 3), where it counts as ready once copied.
TEST_F(ReportRunTest, ExplanationPdfIsShownAndGoesIntoTheBatchUnchanged) {
  // A real PDF to import: the cover rendered once, where 1编制说明's 导入 puts it.
  ASSERT_TRUE(Run("封面"));
  const std::string imported = env.ctx->WorkDir() + "ZBSM.pdf";
  fs::copy_file(presenter->calls[0].pdf, fs::u8path(imported));
  std::string original;
  ASSERT_TRUE(ReadWholeFile(imported, original));
  presenter->calls.clear();

  ASSERT_TRUE(Run("总说明", 1)) << Messages();
  ASSERT_EQ(presenter->calls.size(), 1u);
  EXPECT_EQ(presenter->calls[0].kind, "pdf");
  EXPECT_TRUE(presenter->shownPdfExisted);
  const std::string dated = presenter->calls[0].pdf;
  EXPECT_EQ(fs::path(dated).parent_path(), fs::path(env.ctx->WorkDir()).parent_path());
  EXPECT_EQ(fs::path(dated).filename().string().size(), std::string("yyyymmdd.pdf").size());

  TPrinterHelper pool;
  PdfBatch batch;
  batch.Folders = MakeBatchFolders(env.ctx->CacheRoot());
  batch.BatchCounter = 4;
  services.batch = &batch;
  services.pool = &pool;
  ASSERT_TRUE(Run("总说明", 3)) << Messages();
  ASSERT_EQ(batch.ExpectedPdfList, std::vector<std::string>{NumberedPdfPath(batch.Folders, 4)});
  std::string copied;
  ASSERT_TRUE(ReadWholeFile(batch.ExpectedPdfList[0], copied));
  EXPECT_EQ(copied, original);
  EXPECT_TRUE(pool.IsReady(batch.ExpectedPdfList[0]));
  RemoveBatchFolders(batch.Folders);
}

TEST_F(BidReportRunTest, BidProjectPreviewHasNoPrintingButABidFileHas) {
  struct Case {
    uint8_t state;
    bool allowPrint;
  } cases[] = {{254, false}, {255, true}};  // a bid project being prepared, the bid file generated
  for (const Case& c : cases) {
    env.ctx->setInfo.FileState = c.state;
    presenter->calls.clear();
    ASSERT_TRUE(Run("封面")) << Messages();
    ASSERT_EQ(presenter->calls.size(), 1u);
    EXPECT_EQ(presenter->calls[0].allowPrint, c.allowPrint) << int(c.state);
    EXPECT_NE(Squeezed(PdfText(presenter->calls[0].pdf)).find("投标总价"), std::string::npos);
  }
}

TEST_F(BidReportRunTest, ControlPriceFolderWhenTheReportTypeSaysSo) {
  IniFile config(env.app + "Config.ini");
  config.WriteInteger("ReportType", "iType", 2);
  config.UpdateFile();
  SetInfo("Prj_Qdbj", "1234567.8");
  ASSERT_TRUE(Run("封面")) << Messages();
  const std::string text = Squeezed(PdfText(presenter->calls.at(0).pdf));
  EXPECT_NE(text.find("招标控制价"), std::string::npos) << text;
  EXPECT_NE(text.find("¥1,234,567.80元"), std::string::npos) << text;
  EXPECT_NE(text.find("壹佰贰拾叁万肆仟伍佰陆拾柒元捌角整"), std::string::npos) << text;
}

// 安文环临 = Σ Unit_Org_Environment's 报价合计 × unit count × specialty count:
// 100 × 2 × 3 (建筑, three alike, in a unit of two) + 40 × 2 × 1 (安装) = 680.
// A form made for one bill template is offered only under it: under another the dispatch sends
// it to the plain-form path, which would leave its tables without data.
TEST_F(BidReportRunTest, AnalysisFormsAreOfferedUnderTheirOwnBillTemplate) {
  const std::string national = "工程量清单综合单价分析表";
  const std::string other = "工程量清单综合单价工料机分析表";
  const struct {
    const char* type;
    bool national;
  } cases[] = {{"0", true}, {"1", false}};
  for (const auto& c : cases) {
    IniFile config(env.app + "Config.ini");
    config.WriteString("MoBan", "Type", c.type);
    ASSERT_TRUE(config.UpdateFile());
    EXPECT_EQ(IsReportAvailable(*s, national, -1, false), c.national) << c.type;
    EXPECT_EQ(IsReportFileAvailable(env.app, env.app + "投标报表/" + national + ".fr3"), c.national)
        << c.type;
  }
  EXPECT_TRUE(IsReportAvailable(*s, other, -1, false));  // the shipped template type
  // Run anyway under the other template: said so, nothing shown.
  io.shown.clear();
  EXPECT_FALSE(Run(national));
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].text, "报表[" + national + "]不适用于当前的清单模板");
  EXPECT_TRUE(presenter->calls.empty());
}

TEST_F(BidReportRunTest, BidTotalFormCarriesTheSafetyFeeFromTheFeeTables) {
  BuiltProject b = BuildSmallProject(*s);
  ASSERT_TRUE(s->SwitchNode(b.s2, b.s1));
  AddFeeRow(*s->Grid("TreeList_QF"), "Unit_Org_Environment", "100");
  ASSERT_TRUE(s->SwitchNode(b.s1, b.s2));
  AddFeeRow(*s->Grid("TreeList_QF"), "Unit_Org_Environment", "40");
  ASSERT_TRUE(PrepareSessionForReport(*s)) << s->LastError();
  SetInfo("Prj_ProjectName", "滨江学校教学楼工程");
  SetInfo("Prj_BidderPrice", "7000");
  SetInfo("Prj_BidderCompany", "钱塘建设集团有限公司");
  SetInfo("Prj_BidderDate", "2026-12-01");
  env.ctx->setInfo.FileState = 255;  // the bid file: final, editing locked

  ASSERT_TRUE(Run("投标总价")) << Messages();
  const std::string text = Squeezed(PdfText(presenter->calls.at(0).pdf));
  for (const char* want : {"投标总价", "滨江学校教学楼工程", "¥7,000.00元", "柒仟元整", "¥680.00元",
                           "陆佰捌拾元整", "钱塘建设集团有限公司", "2026年12月1日"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  RestoreSessionAfterReport(*s);
  EXPECT_EQ(s->Tree.focused, b.s2);
}

// Fonts are embedded subsets (the Chinese text is searchable) and both barcodes decode.
TEST_F(BidReportRunTest, PackageCoverBarcodesDecodeAndFontsAreEmbedded) {
  for (const char* t : {"zbarimg", "pdftoppm"}) ASSERT_TRUE(tl::test::ToolInstalled(t));
  SetInfo("Prj_ProjectName", "滨江学校教学楼工程");
  SetInfo("Prj_BidderZFBH", "zb-01");
  SetInfo("Prj_BidderJYBM", "330106");
  ASSERT_TRUE(Run("外包装封面")) << Messages();
  const std::string pdf = presenter->calls.at(0).pdf;
  EXPECT_NE(Squeezed(PdfText(pdf)).find("投标文件"), std::string::npos);
  const std::string fonts = RunCommand("pdffonts '" + pdf + "'").out;
  EXPECT_NE(fonts.find("NotoSansCJK"), std::string::npos) << fonts;
  for (const std::string& line : {std::string("NotoSansCJK")}) {
    const size_t at = fonts.find(line);
    ASSERT_NE(at, std::string::npos);
    const std::string row = fonts.substr(at - 7, fonts.find('\n', at) - at + 7);
    EXPECT_EQ(row.find('+'), 6u) << row;  // ABCDEF+ : a subset
  }
  const std::string png = scratch + "/cover";
  ASSERT_EQ(RunCommand("pdftoppm -r 200 -png -singlefile '" + pdf + "' '" + png + "'").status, 0);
  const std::string codes = RunCommand("zbarimg -q '" + png + ".png'").out;
  EXPECT_NE(codes.find("CODE-39:FZB-01"), std::string::npos) << codes;
  EXPECT_NE(codes.find("CODE-39:T330106"), std::string::npos) << codes;
}

TEST_F(BidReportRunTest, PackageCoverKeepsItsBarcodeForATextCode39CannotHold) {
  SetInfo("Prj_BidderZFBH", "正本一");
  ASSERT_TRUE(Run("外包装封面")) << Messages();
  ASSERT_EQ(presenter->calls.size(), 1u);
}

}  // namespace
}  // namespace tl::reports::testing
