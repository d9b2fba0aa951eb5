// The package window, offscreen.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>

#include "tenderloom/projectfiles/ui/frm_file.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tests/common/shared_qapp.h"
#include "tests/projectfiles/zip/zip_test_util.h"

namespace tl {
namespace {

using namespace ziptest;

class FrmFileTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::SharedApp("zip_tests"); }
  ScratchDir scratch_;
  ZipSignatures sigs_;
};

TEST_F(FrmFileTest, PackBidFileSucceedsAndThePackageOpensWithThePassword) {
  const std::string a = scratch_ / "in/p.LH", b = scratch_ / "in/BusConf.xml";
  WriteFile(a, SampleBytes(200000, 5));
  WriteFile(b, "<BusConf/>");
  const std::string zip = scratch_ / "bid.tbs";
  ASSERT_TRUE(PackBidFile(sigs_, {a, b, scratch_ / "in/report.pdf"}, zip, "kq5837"));
  std::string err;
  ASSERT_TRUE(UnzipFile(sigs_, zip, scratch_ / "out", "kq5837", &err)) << err;
  EXPECT_EQ(ListTree(scratch_ / "out"), (std::vector<std::string>{"BusConf.xml", "p.LH"}));
}

// 生成文件 over a file that is there (the user said to replace it): the package holds this
// bid's files alone. Nothing of the earlier one goes out with it: neither a project file of
// another name nor a member dated later than the file that replaces it.
TEST_F(FrmFileTest, PackBidFileReplacesWhatWasThereWhole) {
  const std::string p = scratch_ / "in/p.LH", conf = scratch_ / "in/BusConf.xml";
  WriteFile(conf, "<BusConf/>");
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> before;  // member name, bytes; {} = no package
    std::string notAPackage;                                  // else: these bytes at the target
  } cases[] = {
      {"an earlier package with another project and a later-dated p.LH",
       {{"old.LH", "the earlier project"}, {"p.LH", "the earlier bid"}}, ""},
      {"a file that is no package", {}, "not a package"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string zip = scratch_ / "bid.tbs";
    std::filesystem::remove(zip);
    if (!c.before.empty()) {
      std::vector<std::string> files;
      for (const auto& [name, bytes] : c.before) {
        WriteFile(scratch_ / ("old/" + name), bytes);
        // Dated an hour ahead: "update" semantics would keep it over the new file.
        std::filesystem::last_write_time(scratch_ / ("old/" + name),
                                         std::filesystem::file_time_type::clock::now() +
                                             std::chrono::hours(1));
        files.push_back(scratch_ / ("old/" + name));
      }
      TCompressData old(sigs_);
      for (const auto& f : files) old.AddFile(f);
      old.SetZipName(zip);
      old.SetPassword("kq5837");
      ASSERT_TRUE(old.Zip()) << old.ErrorText();
    } else {
      WriteFile(zip, c.notAPackage);
    }
    WriteFile(p, "this bid");
    ASSERT_TRUE(PackBidFile(sigs_, {p, conf}, zip, "kq5837"));
    const std::string out = scratch_ / "out";
    std::filesystem::remove_all(out);
    std::string err;
    ASSERT_TRUE(UnzipFile(sigs_, zip, out, "kq5837", &err)) << err;
    EXPECT_EQ(ListTree(out), (std::vector<std::string>{"BusConf.xml", "p.LH"}));
    EXPECT_EQ(ReadFile(out + "/p.LH"), "this bid");
  }
}

TEST_F(FrmFileTest, PackBidFileFailsWhenTheTargetCannotBeCreated) {
  WriteFile(scratch_ / "a.txt", "a");
  EXPECT_FALSE(PackBidFile(sigs_, {scratch_ / "a.txt"}, scratch_ / "no/dir/x.tbs", "kq5837"));
}

TEST_F(FrmFileTest, WindowShowsCaptionAndHandlesReports) {
  TFrmFile form(sigs_, "kq5837");
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8("生成投标文件"));
  auto* label = form.findChild<QLabel*>("Label1");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), QString::fromUtf8("正在生成文件，请稍等..."));
  form.OnCompressProgress(1, 0x10000 + 42);  // low 16 bits only
  EXPECT_EQ(form.ProgressBar()->value(), 42);

  // Completion of an unzip does not close the window; a zip completion closes it with OK,
  // an error with Cancel.
  int finished = 0;
  QObject::connect(&form, &QDialog::finished, [&](int) { ++finished; });
  form.OnCompressComplete(2, 1);
  EXPECT_EQ(finished, 0);
  form.OnCompressComplete(1, 1);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(form.result(), QDialog::Accepted);

  TFrmFile failing(sigs_, "kq5837");
  failing.OnCompressError(1, QString::fromUtf8("压缩失败！失败原因：x "));
  EXPECT_EQ(failing.result(), QDialog::Rejected);
  EXPECT_EQ(failing.LastError(), QString::fromUtf8("压缩失败！失败原因：x "));
}

}  // namespace
}  // namespace tl
