// Settings of the program folder's ini files, the edition record and the start-up procedure.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/common/temp_folder.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/projectfiles/zip_archive.h"
#include "tenderloom/projectfiles/zip_signatures.h"
#include "tenderloom/shell/app_context.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// The program's ini files are GBK, so test text is converted from UTF-8 before writing.
void WriteGbk(const std::string& path, const std::string& utf8) {
  std::ofstream(path, std::ios::binary) << Utf8ToGbk(utf8);
}

std::string ReadUtf8(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(ReadWholeFile(path, bytes));
  // Converts the GBK bytes back to UTF-8 so the text can be searched with UTF-8 literals.
  return GbkToUtf8(bytes);
}

struct Member {
  std::string name, data;
};

// Writes a password-protected archive using the signature set that SetProgramZipSignatures fills,
// giving each member the same fixed time.
void MakeArchive(const std::string& path, const std::string& password,
                 const std::vector<Member>& members) {
  ZipSignatures sigs;
  SetProgramZipSignatures(sigs);
  ZipWriter w(sigs);
  w.SetPassword(password);
  std::string err;
  ASSERT_TRUE(w.Create(path, &err)) << err;
  for (const Member& m : members)
    ASSERT_TRUE(w.AddBytes(m.data, m.name, 1700000000, false, &err)) << err;
  ASSERT_TRUE(w.Finish(&err)) << err;
}

TEST(Settings, DefaultsWithoutAnyIniFile) {
  test::TempFolder dir;
  AppContext ctx(dir.path(), dir.path() + "cache");
  // FileState is set non-zero first to show that loading resets it to 0.
  ctx.setInfo.FileState = 7;
  ASSERT_TRUE(ctx.LoadAppSettings());
  const AppSettings& s = ctx.settings;
  EXPECT_EQ(ctx.setInfo.BillStandard, "1");
  EXPECT_FALSE(IsNationalBillStandard(ctx.setInfo));
  EXPECT_EQ(ctx.setInfo.FileState, 0);
  EXPECT_TRUE(s.TermDigit);
  EXPECT_TRUE(s.BidderFloat);
  EXPECT_TRUE(s.IsWaterMarkinBackPic);
  EXPECT_TRUE(s.PDFConfig);
  for (bool b : {s.ReadCD,        s.NeedMend,           s.UpdateFee,
                 s.ZJServerFee,   s.Totaltoint,         s.RGJC,
                 s.JXJC,          s.ShowReportPDF,      s.FileToZBS,
                 s.UpDateOrgCode, s.IsSLFSpecialReport, s.ImportAsZB,
                 s.DealMinusOne,  s.IsZhenHai,          s.IsWenLing,
                 s.Qdps,          s.CDLimited,          s.ImportBySingle,
                 s.CASignature,   s.CAEncryption,       s.IsOriginal})
    EXPECT_FALSE(b);
  EXPECT_EQ(s.TimeOut, 10000);
  EXPECT_EQ(s.IndexVersion, 13);
  EXPECT_EQ(s.ReportMode, 0);
  EXPECT_EQ(s.ProjectType, 0);
  EXPECT_DOUBLE_EQ(s.CalError, 0.5);
  EXPECT_EQ(s.WaterPrintColor, 0xCCCCCC);
  EXPECT_EQ(s.WaterColorValue, 70);
  EXPECT_EQ(s.XmlFilter, "XML文件(*.XML)|*.XML");
  EXPECT_EQ(s.XmlDefaultExt, ".XML");
  // With no Config.ini this is the archive password that the StartUp tests rely on.
  EXPECT_EQ(s.SetInfoPassword, "Q8m3Rt6Hp1Wd7N");
  EXPECT_FALSE(fs::exists(dir.path() + "Config.ini"));  // reading never creates the file
}

TEST(Settings, SectionAndKeyNamesIgnoreLetterCase) {
  test::TempFolder dir;
  // One section spelled three ways: "other" for ZJServerFee and "Other" elsewhere are the same.
  WriteGbk(dir.path() + "config.INI",
           "[OTHER]\nzjserverfee=1\nTERMDIGIT=0\nTimeOut=2500\nCalError=0.25\nProjectType=258\n"
           "[moban]\ntype=0\n[version]\nVERSION=14\n[qdps]\nQDPS=1\n[ca]\nsignature=1\n");
  AppContext ctx(dir.path(), dir.path() + "cache");
  ctx.LoadConfigIni();
  EXPECT_TRUE(ctx.settings.ZJServerFee);
  EXPECT_FALSE(ctx.settings.TermDigit);
  EXPECT_EQ(ctx.settings.TimeOut, 2500);
  EXPECT_DOUBLE_EQ(ctx.settings.CalError, 0.25);
  EXPECT_EQ(ctx.settings.ProjectType, 2);  // an integer stored in a byte
  EXPECT_EQ(ctx.settings.IndexVersion, 14);
  // [moban] type=0 gives BillStandard "0", which IsNationalBillStandard accepts.
  EXPECT_EQ(ctx.setInfo.BillStandard, "0");
  EXPECT_TRUE(IsNationalBillStandard(ctx.setInfo));
  EXPECT_TRUE(ctx.settings.Qdps);
  EXPECT_TRUE(ctx.settings.CASignature);
  // Only signature is set in [ca], so encryption keeps its default false.
  EXPECT_FALSE(ctx.settings.CAEncryption);
}

TEST(Settings, LoadConfigIniResetsAFinalState) {
  test::TempFolder dir;
  AppContext ctx(dir.path(), dir.path() + "cache");
  ctx.setInfo.FileState = 255;  // the bid file: final, editing locked
  EXPECT_TRUE(ctx.IsFinalState());
  // LoadConfigIni resets FileState to 0 whatever it was, here from the final 255.
  ctx.LoadConfigIni();
  EXPECT_EQ(ctx.setInfo.FileState, 0);
  EXPECT_FALSE(ctx.IsFinalState());
}

TEST(Settings, SetInfoIniSide) {
  test::TempFolder dir;
  struct Case {
    std::string text;
    bool tender;
  } cases[] = {
      {"[setting]\nOther_1=某某版\nOther_3=台州$路桥\n", false},  // no makside: bid side
      {"[setting]\nmakside=1\n", true},
      {"[SETTING]\nMAKSIDE=2\n", false},
      {"", false},
  };
  // TenderSide starts opposite to the expected value, so a read that left it untouched would fail;
  // only makside=1 gives the tender side, while 2, a missing key or an empty file give the bid
  // side.
  for (const Case& c : cases) {
    WriteGbk(dir.path() + "setinfo.ini", c.text);
    TsetInfo info;
    info.TenderSide = !c.tender;
    ReadSetInfoIni(dir.path() + "setinfo.ini", info);
    EXPECT_EQ(info.TenderSide, c.tender) << c.text;
  }
  TsetInfo info;
  // A missing file leaves the TsetInfo at its defaults.
  ReadSetInfoIni(dir.path() + "missing.ini", info);
  EXPECT_FALSE(info.TenderSide);
  WriteGbk(dir.path() + "setinfo.ini", cases[0].text);
  ReadSetInfoIni(dir.path() + "setinfo.ini", info);
  EXPECT_EQ(info.Title, "某某版");
  EXPECT_EQ(info.Region, "台州$路桥");
  EXPECT_TRUE(IsRegionalEdition(info));
  info.Region = "仙居县";  // the regional name is spelled with two blanks between characters
  EXPECT_FALSE(IsRegionalEdition(info));
  info.Region = "浙江仙  居  县";
  EXPECT_TRUE(IsRegionalEdition(info));
}

TEST(Settings, WatermarkSettingsWrittenBackAtExit) {
  test::TempFolder dir;
  // The comment line and the unrelated keys must survive the write-back at exit.
  WriteGbk(dir.path() + "Config.ini",
           "; 水印设置\n[Other]\nWaterPrintColor=13421772\nTermDigit=0\n[MoBan]\nType=2\n");
  {
    AppContext ctx(dir.path(), dir.path() + "cache");
    // The constructor already reads Config.ini, so the watermark keys are loaded without
    // LoadConfigIni.
    EXPECT_EQ(ctx.settings.WaterPrintColor, 13421772);
    ctx.settings.WaterPrintColor = 255;  // changed by a printing window during the run
    ctx.settings.WaterColorValue = 40;
    // Finalize writes the changed watermark values back into Config.ini and keeps the file's other
    // text.
    ctx.Finalize();
  }
  const std::string text = ReadUtf8(dir.path() + "Config.ini");
  EXPECT_NE(text.find("; 水印设置"), std::string::npos);
  EXPECT_NE(text.find("TermDigit=0"), std::string::npos);
  EXPECT_NE(text.find("Type=2"), std::string::npos);
  AppContext next(dir.path(), dir.path() + "cache");
  EXPECT_EQ(next.settings.WaterPrintColor, 255);
  EXPECT_EQ(next.settings.WaterColorValue, 40);
  next.LoadConfigIni();
  EXPECT_FALSE(next.settings.TermDigit);
  // No temporary file is left beside it.
  int files = 0;
  // Only Config.ini may remain as a regular file in the folder.
  for (auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST(Settings, WriteQdpsKeepsOtherKeys) {
  test::TempFolder dir;
  WriteGbk(dir.path() + "Config.ini", "[Other]\nRGJC=1\n");
  // WriteQdps changes only its own key, so RGJC=1 in [Other] is kept.
  ASSERT_TRUE(WriteQdps(dir.path(), true));
  EXPECT_TRUE(ReadQdps(dir.path()));
  AppContext ctx(dir.path(), dir.path() + "cache");
  ctx.LoadConfigIni();
  EXPECT_TRUE(ctx.settings.RGJC);
  EXPECT_TRUE(ctx.settings.Qdps);
}

TEST(Settings, XchgIOAndDiscInfo) {
  test::TempFolder dir;
  WriteGbk(dir.path() + "XchgIO.ini",
           "[Schema]\nFilter=接口文件(*.JK)|*.JK\nDefaultExt=.JK\n[import]\nImportBySingle=1\n");
  // IsOriginal is kept once per side; LoadDiscInfoIni reads [招标] on the tender side and [投标] on
  // the bid side.
  WriteGbk(dir.path() + "光盘信息.ini", "[招标]\nIsOriginal=1\n[投标]\nIsOriginal=0\n");
  AppContext ctx(dir.path(), dir.path() + "cache");
  EXPECT_EQ(ctx.settings.XmlFilter, "接口文件(*.JK)|*.JK");
  EXPECT_EQ(ctx.settings.XmlDefaultExt, ".JK");
  EXPECT_TRUE(ctx.settings.ImportBySingle);
  ctx.setInfo.TenderSide = true;
  ctx.LoadDiscInfoIni();
  EXPECT_TRUE(ctx.settings.IsOriginal);
  ctx.setInfo.TenderSide = false;
  ctx.LoadDiscInfoIni();
  EXPECT_FALSE(ctx.settings.IsOriginal);
}

TEST(StartUp, CreatesWorkFoldersWithoutArchive) {
  test::TempFolder dir;
  AppContext ctx(dir.path(), dir.path() + "cache");
  // The work folder is 我的工程 under the program folder, with Temp inside it.
  EXPECT_EQ(ctx.WorkDir(), dir.path() + "我的工程/");
  EXPECT_EQ(ctx.TempDir(), dir.path() + "我的工程/Temp/");
  std::string err;
  // Without a setinfo archive, start-up only makes the folders and writes no setinfo.ini.
  EXPECT_TRUE(ctx.InitAppEnvironment(&err)) << err;
  EXPECT_TRUE(fs::is_directory(ctx.TempDir()));
  EXPECT_FALSE(fs::exists(ctx.WorkDir() + "setinfo.ini"));
}

TEST(StartUp, UnpacksSettingsArchiveFlatIntoWorkFolder) {
  test::TempFolder dir;
  // The archive is the file "setinfo" in the program folder, encrypted with the default password.
  MakeArchive(dir.path() + "setinfo", "Q8m3Rt6Hp1Wd7N",
              {{"setinfo.ini", Utf8ToGbk("[setting]\nmakside=1\nOther_1=招标版\n")},
               {"pics/start.jpg", "JPEGDATA"}});
  AppContext ctx(dir.path(), dir.path() + "cache");
  fs::create_directories(ctx.WorkDir());
  // An older setinfo.ini in the work folder is overwritten by the archive's copy.
  WriteGbk(ctx.WorkDir() + "setinfo.ini", "old");
  std::string err;
  ASSERT_TRUE(ctx.InitAppEnvironment(&err)) << err;
  TsetInfo info;
  ReadSetInfoIni(ctx.WorkDir() + "setinfo.ini", info);
  EXPECT_TRUE(info.TenderSide);
  EXPECT_EQ(info.Title, "招标版");
  std::string jpg;
  EXPECT_TRUE(ReadWholeFile(ctx.WorkDir() + "start.jpg", jpg));  // stored folder not recreated
  EXPECT_EQ(jpg, "JPEGDATA");
  EXPECT_FALSE(fs::exists(ctx.WorkDir() + "pics"));
  // rfind(".setinfo", 0) == 0 tests for that prefix, so no entry may start with ".setinfo".
  for (auto& e : fs::directory_iterator(ctx.WorkDir()))
    EXPECT_NE(e.path().filename().string().rfind(".setinfo", 0), 0u) << "staging folder left";
}

TEST(StartUp, PasswordIsASettingAndNeverReported) {
  test::TempFolder dir;
  // The archive uses a password other than the default, so the first start-up fails.
  MakeArchive(dir.path() + "setinfo", "OtherKey123", {{"setinfo.ini", "[setting]\nmakside=1\n"}});
  {
    AppContext ctx(dir.path(), dir.path() + "cache");
    std::string err;
    EXPECT_FALSE(ctx.InitAppEnvironment(&err));
    EXPECT_FALSE(err.empty());
    // The error never contains the password that was tried.
    EXPECT_EQ(err.find("Q8m3Rt6Hp1Wd7N"), std::string::npos);
    EXPECT_FALSE(fs::exists(ctx.WorkDir() + "setinfo.ini"));
  }
  // SetInfoPassword in Config.ini supplies the key the next context opens the archive with.
  WriteGbk(dir.path() + "Config.ini", "[Other]\nSetInfoPassword=OtherKey123\n");
  AppContext ctx(dir.path(), dir.path() + "cache");
  std::string err;
  EXPECT_TRUE(ctx.InitAppEnvironment(&err)) << err;
  EXPECT_TRUE(fs::exists(ctx.WorkDir() + "setinfo.ini"));
  // The password read from Config.ini is registered as a secret and masked.
  EXPECT_EQ(ctx.Secrets().Scrub("key OtherKey123 used"), "key ****** used");
}

TEST(StartUp, EmptyArchiveChangesNothing) {
  test::TempFolder dir;
  // An archive with no members succeeds and leaves Temp empty.
  MakeArchive(dir.path() + "setinfo", "Q8m3Rt6Hp1Wd7N", {});
  AppContext ctx(dir.path(), dir.path() + "cache");
  std::string err;
  EXPECT_TRUE(ctx.InitAppEnvironment(&err)) << err;
  EXPECT_TRUE(fs::is_empty(ctx.WorkDir() + "Temp/"));
}

TEST(StartUp, DamagedArchiveIsAClearError) {
  test::TempFolder dir;
  // Text that is no archive makes start-up fail with a message, yet the work folders are already
  // made.
  WriteGbk(dir.path() + "setinfo", "not an archive at all");
  AppContext ctx(dir.path(), dir.path() + "cache");
  std::string err;
  EXPECT_FALSE(ctx.InitAppEnvironment(&err));
  EXPECT_FALSE(err.empty());
  EXPECT_TRUE(fs::is_directory(ctx.TempDir()));
}

}  // namespace
}  // namespace tl
