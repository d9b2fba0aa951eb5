// The version comparison of the open command and the notice window "文件版本提示".
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <fstream>

#include "tenderloom/base/ini_file.h"
#include "tenderloom/projectfiles/ui/frm_update_program.h"
#include "tenderloom/projectfiles/version_compare.h"
#include "tests/common/shared_qapp.h"
#include "tests/common/temp_folder.h"

namespace tl {
namespace {

// One row of the table: the program's version text, the file's version text, and the verdict
// CompareVersions must give for that pair.
struct VersionCase {
  const char* program;
  const char* file;
  VersionVerdict expected;
};

TEST(CompareVersions, Table) {
  const VersionCase cases[] = {
      {"3.2.1.5", "3.2.1.7", VersionVerdict::UpdateAdvised},  // newer file: notice, opens
      {"3.2.1.7", "3.2.1.5", VersionVerdict::Same},           // older file: no notice
      {"3.2.1.5", "3.2.1.5", VersionVerdict::Same},
      {"3.2.1.5", "3.2.2.1", VersionVerdict::Incompatible},  // third part differs
      {"3.2.1.5", "4.2.1.5", VersionVerdict::Incompatible},
      {"3.2.1", "3.2.1", VersionVerdict::Incompatible},  // three parts are never enough
      {"3.2.1.0", "3.2.1", VersionVerdict::Incompatible},
      {"", "3.2.1.0", VersionVerdict::Incompatible},
      {"3.2.1.9", "3.2.1.10", VersionVerdict::UpdateAdvised},  // fourth parts compare as numbers
      {"3.2.1.10", "3.2.1.9", VersionVerdict::Same},
      {"3.2.1.x", "3.2.1.1", VersionVerdict::UpdateAdvised},  // not a number reads as 0
      {"3.2.1.1", "3.2.1.beta", VersionVerdict::Same},
      {"3.02.1.1", "3.2.1.1", VersionVerdict::Incompatible},    // the first three compare as texts
      {"3.2.1.5.9", "3.2.1.6", VersionVerdict::UpdateAdvised},  // parts past the fourth not read
  };
  // The message names both versions, so a failing row can be told apart from the rest of the
  // table.
  for (const VersionCase& c : cases)
    EXPECT_EQ(CompareVersions(c.program, c.file), c.expected)
        << "program " << c.program << ", file " << c.file;
}

TEST(CompareFileVersion, ReadsBothIniFilesAndDefaultsAMissingOne) {
  test::TempFolder dir;
  const std::string programIni = dir.path() + "program/Version.ini";
  const std::string fileIni = dir.path() + "work/Version.ini";
  std::filesystem::create_directories(dir.path() + "program");
  std::filesystem::create_directories(dir.path() + "work");
  IniFile program(programIni);
  // The record is read from these keys: Base/Version, Info/地区 into Area, Info/计价规范 into GF, and
  // Update/URL into URL.
  program.WriteString("Base", "Version", "3.2.1.5");
  program.WriteString("Info", "地区", "台州");
  program.WriteString("Info", "计价规范", "2013清单");
  program.WriteString("Update", "URL", "http://localhost/update");
  // Nothing reaches the disk until UpdateFile, and CompareFileVersion reads the file from disk.
  ASSERT_TRUE(program.UpdateFile());

  // The work folder has no Version.ini: the file reads as 3.2.1.0.
  TVersionInfo p, f;
  EXPECT_EQ(CompareFileVersion(programIni, fileIni, &p, &f), VersionVerdict::Same);
  EXPECT_EQ(f.Version, "3.2.1.0");
  // A missing record has no update address.
  EXPECT_EQ(f.URL, "");
  EXPECT_EQ(p.Area, "台州");
  EXPECT_EQ(p.GF, "2013清单");
  EXPECT_EQ(p.URL, "http://localhost/update");

  IniFile file(fileIni);
  file.WriteString("Base", "Version", "3.2.1.7");
  file.WriteString("Info", "地区", "杭州");  // region and standard are shown, not compared
  ASSERT_TRUE(file.UpdateFile());
  // The same p and f are passed again and filled from scratch. The file's 7 is above the program's
  // 5, so an update is advised, and the different region does not change that.
  EXPECT_EQ(CompareFileVersion(programIni, fileIni, &p, &f), VersionVerdict::UpdateAdvised);
  EXPECT_EQ(f.Area, "杭州");
}

// The field widths are in bytes, not characters.
TEST(ReadVersionInfo, CutsEachFieldToItsWidthOnACharacterBoundary) {
  test::TempFolder dir;
  const std::string path = dir.path() + "Version.ini";
  IniFile ini(path);
  ini.WriteString("Base", "Version", std::string(60, '9'));
  ini.WriteString("Info", "计价规范", std::string(99, 'a') + "规范");  // 99 + 4 GBK bytes
  ASSERT_TRUE(ini.UpdateFile());
  const TVersionInfo info = ReadVersionInfo(path);
  // The 60 nines keep only their first 50.
  EXPECT_EQ(info.Version, std::string(50, '9'));
  // 规 is not split between its bytes: the whole character goes, and the cut lands after the 99
  // a's.
  EXPECT_EQ(info.GF, std::string(99, 'a'));  // half a character is never kept
}

// The braces follow TVersionInfo's own field order, which puts the address before the standard.
// Info takes gf before url, so callers keep that order.
TVersionInfo Info(const char* version, const char* area, const char* gf, const char* url) {
  return TVersionInfo{version, area, url, gf};
}

// Both modes share one pair of records, whose third parts differ (1 against 2). The mode alone
// picks the sentence.
TEST(VersionNotice, ShowsBothRecordsAndClosesWithOk) {
  test::SharedApp("crypt_ui_tests");
  struct Case {
    int mode;
    const char* text;
  };
  const Case cases[] = {
      {0, "主程序版本与文件版本不一致，请下载相应的程序打开此文件"},
      {1, "当前版本不一致,但可以兼容使用，建议更新"},
  };
  for (const Case& c : cases) {
    const TVersionInfo program = Info("3.2.1.5", "台州", "2013清单", "http://localhost/update");
    const TVersionInfo file = Info("3.2.2.1", "杭州", "2018清单", "");
    bool sawNotice = false;
    // ShowVersionNotice returns only when the notice closes, so the checks are queued first. The
    // zero-delay timer fires inside the notice's own event loop, where activeModalWidget is the
    // notice.
    QTimer::singleShot(0, [&] {
      auto* notice = qobject_cast<Tfrm_UpdateProgram*>(QApplication::activeModalWidget());
      // A failed ASSERT only returns from the lambda. sawNotice then stays false, and the check
      // after the call reports it.
      ASSERT_NE(notice, nullptr);
      sawNotice = true;
      EXPECT_EQ(notice->windowTitle(), "文件版本提示");
      QLabel* link = notice->findChild<QLabel*>("lblLink");
      EXPECT_TRUE(link->text().contains(c.text));
      EXPECT_TRUE(link->text().contains("http://localhost/update"));
      EXPECT_EQ(link->toolTip(), "http://localhost/update");
      EXPECT_EQ(notice->findChild<QLabel*>("gbProgramVersion")->text(), "3.2.1.5");
      EXPECT_EQ(notice->findChild<QLabel*>("gbProgramArea")->text(), "台州");
      EXPECT_EQ(notice->findChild<QLabel*>("gbProgramGF")->text(), "2013清单");
      EXPECT_EQ(notice->findChild<QLabel*>("gbFileVersion")->text(), "3.2.2.1");
      EXPECT_EQ(notice->findChild<QLabel*>("gbFileArea")->text(), "杭州");
      EXPECT_EQ(notice->findChild<QLabel*>("gbFileGF")->text(), "2018清单");
      QPushButton* ok = notice->findChild<QPushButton*>("btnOK");
      ASSERT_NE(ok, nullptr);
      EXPECT_EQ(ok->text(), "确定");
      // Clicking 确定 ends the modal loop, so ShowVersionNotice returns and the next mode can run.
      QTest::mouseClick(ok, Qt::LeftButton);
    });
    ShowVersionNotice(nullptr, program, file, c.mode);
    EXPECT_TRUE(sawNotice);
  }
}

TEST(VersionNotice, WithoutAnUpdateAddressTheTextIsNoLink) {
  test::SharedApp("crypt_ui_tests");
  // An empty program address leaves only the sentence, as plain text.
  Tfrm_UpdateProgram notice(nullptr, Info("3.2.1.5", "", "", ""), Info("3.2.2.1", "", "", ""), 0);
  EXPECT_EQ(notice.LinkLabel()->text(), "主程序版本与文件版本不一致，请下载相应的程序打开此文件");
  EXPECT_FALSE(notice.LinkLabel()->openExternalLinks());
}

// The update link opens through the same check as the program's other web addresses: only an
// http or https address is a link at all. The file's record is shown as the text it is.
TEST(VersionNotice, OnlyAWebAddressIsALinkAndTheFilesRecordIsPlainText) {
  test::SharedApp("crypt_ui_tests");
  // These four schemes are routed to a test object, so no click during the test reaches the
  // desktop's real opener.
  const QString schemes[] = {"http", "file", "smb", "javascript"};
  // A file record carrying link markup. It would turn into a file: link if the record were shown
  // as rich text.
  const std::string markup = "<a href=\"file:///etc/passwd\">杭州</a>";
  const struct {
    const char* url;
    bool link;
  } cases[] = {{"http://localhost/update", true},
               {"file:///etc/passwd", false},
               {"smb://server/share", false},
               {"javascript:alert(1)", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    QTextBrowser opened;  // its setSource(QUrl) slot stands in for the desktop's opener
    for (const QString& scheme : schemes)
      QDesktopServices::setUrlHandler(scheme, &opened, "setSource");
    Tfrm_UpdateProgram notice(nullptr, Info("3.2.1.5", "", "", c.url),
                              Info("3.2.2.1", markup.c_str(), markup.c_str(), ""), 1);
    notice.show();
    QLabel* link = notice.LinkLabel();
    // Only the http address makes the label rich text; the three other schemes leave it plain.
    EXPECT_EQ(link->textFormat(), c.link ? Qt::RichText : Qt::PlainText);
    // The label never opens links by itself: any opening goes through the program's own check.
    EXPECT_FALSE(link->openExternalLinks());
    if (!c.link) {
      // A refused address is not shown at all, not even as text beside the sentence.
      EXPECT_EQ(link->text(), "当前版本不一致,但可以兼容使用，建议更新");
    }
    // The click lands near the start of the first line of text, where the link sits when there is
    // one.
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(12, link->fontMetrics().height() / 2 + 1));
    // A plain-text label opens nothing, so the source stays an empty QUrl.
    EXPECT_EQ(opened.source(), c.link ? QUrl(c.url) : QUrl());
    for (const char* name : {"gbFileArea", "gbFileGF"}) {
      QLabel* label = notice.findChild<QLabel*>(name);
      // The markup comes back byte for byte: it was shown as text, not interpreted.
      EXPECT_EQ(label->text().toStdString(), markup) << name;
      EXPECT_EQ(label->textFormat(), Qt::PlainText) << name;
    }
    // The handlers are removed before this round's opened is destroyed at the end of the
    // iteration. Without that, a later openUrl could reach a deleted object.
    for (const QString& scheme : schemes) QDesktopServices::unsetUrlHandler(scheme);
  }
}

}  // namespace
}  // namespace tl
