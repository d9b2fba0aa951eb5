// Report-menu scanning, new-project rules, the other-files folder and the About texts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "mainwin_fixture.h"
#include "tenderloom/base/md5.h"
#include "tenderloom/shell/about_info.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/shell/other_files.h"
#include "tenderloom/shell/report_menu.h"
#include "tenderloom/shell/set_info.h"

namespace tl {
namespace {

using test::ProgramFolder;
namespace fs = std::filesystem;

// Flattens a scanned tree into one string: captions joined by commas in list order, each folder
// followed by its children's shape in braces, so one comparison checks order, nesting and the
// stripped extensions together.
std::string Shape(const std::vector<TReportMenuEntry>& entries) {
  std::string s;
  for (const auto& e : entries) {
    if (!s.empty()) s += ",";
    s += e.caption;
    if (e.isFolder) s += "{" + Shape(e.children) + "}";
  }
  return s;
}

TEST(ReportMenu, RunsOfReportsAreSortedAndFoldersKeepTheirPlace) {
  ProgramFolder app;
  // The reports are written out of order as b, a, d, each as a .fr3 with a same-named .rpm,
  // because a .fr3 on its own is not listed.
  for (const char* n : {"b", "a", "d"}) {
    app.WriteBytes(std::string("报表/") + n + ".fr3", "x");
    app.WriteBytes(std::string("报表/") + n + ".rpm", "x");
  }
  app.WriteBytes("报表/c/e.fr3", "x");
  app.WriteBytes("报表/c/e.rpm", "x");
  auto entries = ScanReportMenu(app.path() + "报表/");
  EXPECT_EQ(Shape(entries), "a,b,c{e},d");
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].hint, app.path() + "报表/a.fr3");
  EXPECT_TRUE(entries[2].isFolder);
  // A folder's hint has no trailing slash even though the root passed in ended with one, and its
  // children's hints continue from it after one slash.
  EXPECT_EQ(entries[2].hint, app.path() + "报表/c");
  EXPECT_EQ(entries[2].children[0].hint, app.path() + "报表/c/e.fr3");
}

TEST(ReportMenu, ExtensionCaseIgnoredAndReportsWithoutRpmLeftOut) {
  ProgramFolder app;
  // The stem must match exactly while the case of either extension is ignored, so a .FR3 pairs
  // with an .rpm, and a .fr3 with a .RPM.
  app.WriteBytes("r/分部分项.FR3", "x");
  app.WriteBytes("r/分部分项.rpm", "x");
  app.WriteBytes("r/无说明.fr3", "x");  // no .rpm: not listed
  app.WriteBytes("r/note.txt", "x");
  app.WriteBytes("r/x.rpm", "x");
  app.WriteBytes("r/大写.fr3", "x");
  app.WriteBytes("r/大写.RPM", "x");  // found ignoring case
  auto entries = ScanReportMenu(app.path() + "r");
  EXPECT_EQ(Shape(entries), "大写,分部分项");  // GBK order: 大 (B4F3) before 分 (B7D6)
  EXPECT_TRUE(ScanReportMenu(app.path() + "missing/").empty());
  EXPECT_EQ(ReportRpmPath(app.path() + "r/分部分项.FR3"), app.path() + "r/分部分项.rpm");
  // ReportRpmPath returns the .rpm actually on disk, with that file's own extension case, or an
  // empty string when the .fr3 has none.
  EXPECT_EQ(ReportRpmPath(app.path() + "r/无说明.fr3"), "");
}

TEST(ReportMenu, FolderLinkLoopsAreNotFollowed) {
  ProgramFolder app;
  app.WriteBytes("r/a.fr3", "x");
  app.WriteBytes("r/a.rpm", "x");
  // The link points back at its own parent, so following it would scan r inside r without end; the
  // expected shape "a" shows the link yields no folder entry at all.
  fs::create_directory_symlink(app.path() + "r", app.path() + "r/loop");
  EXPECT_EQ(Shape(ScanReportMenu(app.path() + "r")), "a");
}

// Baseline input that passes every rule; each table case alters one or two fields of a fresh copy
// of it.
TNewProjectInput Good() {
  TNewProjectInput in;
  in.company = "某建设单位";
  in.name = "某工程";
  in.projectPassword1 = in.projectPassword2 = "123456";
  in.lockPassword1 = in.lockPassword2 = "654321";
  return in;
}

// The table fixes the order of the checks: name before company, then the project password pair,
// then the lock pair; blanks alone count as empty, a slash or a bracket in the name fails while an
// inner space passes, and a failing pair puts focus on its first field.
TEST(NewProject, ValidationTable) {
  struct Case {
    const char* what;
    std::function<void(TNewProjectInput&)> change;
    const char* message;  // "" = passes
    TNewProjectField focus;
  } cases[] = {
      {"good", [](TNewProjectInput&) {}, "", TNewProjectField::None},
      {"no company", [](TNewProjectInput& i) { i.company = "  "; }, "请填写【建设单位】信息！",
       TNewProjectField::Company},
      {"no name", [](TNewProjectInput& i) { i.name = ""; }, "请填写【工程名称】信息！",
       TNewProjectField::Name},
      {"neither: the name wins",
       [](TNewProjectInput& i) {
         i.name = " ";
         i.company = "";
       },
       "请填写【工程名称】信息！", TNewProjectField::Name},
      {"slash", [](TNewProjectInput& i) { i.name = "A/B"; },
       "工程名称不能包含如下特殊字符,\n\\/\":?<>*|[]", TNewProjectField::Name},
      {"blank is fine", [](TNewProjectInput& i) { i.name = "A B"; }, "", TNewProjectField::None},
      {"bracket", [](TNewProjectInput& i) { i.name = "工程[1]"; },
       "工程名称不能包含如下特殊字符,\n\\/\":?<>*|[]", TNewProjectField::Name},
      {"no project password",
       [](TNewProjectInput& i) { i.projectPassword1 = i.projectPassword2 = " "; }, "请输入工程密码",
       TNewProjectField::ProjectPassword1},
      {"project passwords differ", [](TNewProjectInput& i) { i.projectPassword2 = "12345"; },
       "工程密码两次输入不一致！", TNewProjectField::ProjectPassword1},
      {"no lock password", [](TNewProjectInput& i) { i.lockPassword1 = ""; }, "请输入清单锁定密码",
       TNewProjectField::LockPassword1},
      {"lock passwords differ", [](TNewProjectInput& i) { i.lockPassword2 = "1"; },
       "清单锁定密码两次输入不一致！", TNewProjectField::LockPassword1},
      {"both pairs bad: the project password first",
       [](TNewProjectInput& i) {
         i.projectPassword2 = "9";
         i.lockPassword1 = "";
       },
       "工程密码两次输入不一致！", TNewProjectField::ProjectPassword1},
  };
  for (const auto& c : cases) {
    TNewProjectInput in = Good();
    c.change(in);
    TNewProjectVerdict v = ValidateNewProject(in);
    // ok must hold exactly when the expected message is empty, so a pass never carries a message
    // and a failure never comes without one.
    EXPECT_EQ(v.ok, std::string(c.message).empty()) << c.what;
    EXPECT_EQ(v.message, c.message) << c.what;
    EXPECT_EQ(v.focus, c.focus) << c.what;
  }
}

TEST(NewProject, RecordHoldsTrimmedTextsAndDigestsOnly) {
  TNewProjectInput in = Good();
  // Leading and trailing blanks of the name and of the passwords are dropped before storing, so
  // the record gets the digest of the trimmed password, never the pasted text.
  in.name = "  某工程 ";
  in.projectPassword1 = in.projectPassword2 = " 123456 ";  // pasted with blanks
  TProjectNameFields r;
  FillProjectRecord(in, r);
  EXPECT_EQ(r.ProjectName, "某工程");
  EXPECT_EQ(r.BuildCompany, "某建设单位");
  EXPECT_EQ(r.PasswordDigest, "e14fcd72fc01736928c70c08a0328de5");  // MD5("123456")
  EXPECT_EQ(r.LockDigest, MD5Hex("654321"));
  EXPECT_EQ(r.LockDigest.size(), 32u);
}

TEST(NewProject, PlaceholderKeepsStoredDigests) {
  TProjectNameFields r;
  r.PasswordDigest = "old-project";
  r.LockDigest = "old-lock";
  TNewProjectInput in = Good();
  // Six asterisks in both fields of a pair act as a placeholder: they pass validation and leave
  // the stored digest of that pair untouched.
  in.projectPassword1 = in.projectPassword2 = "******";
  in.lockPassword1 = in.lockPassword2 = "******";
  ASSERT_TRUE(ValidateNewProject(in).ok);
  FillProjectRecord(in, r);
  EXPECT_EQ(r.PasswordDigest, "old-project");
  EXPECT_EQ(r.LockDigest, "old-lock");
  // Only the project pair now holds a real password, so only PasswordDigest is rewritten while the
  // lock placeholder keeps the old lock digest.
  in.projectPassword1 = in.projectPassword2 = "111111";
  FillProjectRecord(in, r);
  EXPECT_EQ(r.PasswordDigest, MD5Hex("111111"));
  EXPECT_EQ(r.LockDigest, "old-lock");
}

TEST(NewProject, PasswordKeys) {
  for (char c = '0'; c <= '9'; ++c) EXPECT_TRUE(PasswordKeyAccepted(c));
  for (char c : {'a', ' ', '*', '-', '.'}) EXPECT_FALSE(PasswordKeyAccepted(c));
}

TEST(OtherFiles, FolderCaptionAndUnsafeProjectNames) {
  EXPECT_EQ(OtherFilesFolder("/p/", true, "工程"), "/p/其他招标文件/工程/");
  EXPECT_EQ(OtherFilesFolder("/p/", false, "工程"), "/p/其他投标文件/工程/");
  // A name of ".." or one holding a slash gives an empty path, so no folder outside the side
  // folder can come out.
  EXPECT_EQ(OtherFilesFolder("/p/", false, ".."), "");
  EXPECT_EQ(OtherFilesFolder("/p/", false, "a/b"), "");
  EXPECT_EQ(OtherFilesCaption(true), "其他招标文件目录");
  EXPECT_EQ(OtherFilesCaption(false), "其他投标文件目录");
}

TEST(OtherFiles, AddCountsOnlySuccessfulCopiesAndDeleteStaysInside) {
  ProgramFolder app;
  const std::string folder = app.path() + "其他投标文件/工程/";
  app.WriteBytes("src/a.pdf", "A");
  app.WriteBytes("src/b.doc", "B");
  app.WriteBytes("src/locked.xls", "L");
  ::chmod((app.path() + "src/locked.xls").c_str(), 0);
  const bool root = ::geteuid() == 0;  // root reads any file: use a missing one instead
  // The third source cannot be copied, being unreadable for an ordinary user or missing under
  // root, so exactly two of the three copies succeed.
  std::string third = root ? app.path() + "src/gone.xls" : app.path() + "src/locked.xls";
  EXPECT_TRUE(ListOtherFiles(folder).empty());  // created when missing
  EXPECT_TRUE(fs::is_directory(folder));
  // A file already in the target with other content shows that an import overwrites rather than
  // skips.
  app.WriteBytes("其他投标文件/工程/a.pdf", "old");
  AddedOtherFiles added =
      AddOtherFiles(folder, {app.path() + "src/a.pdf", app.path() + "src/b.doc", third},
                    app.path(), nullptr);
  EXPECT_EQ(added.copied, 2);
  EXPECT_EQ(AddOtherFilesMessage(added), "2个文件导入成功！");
  // A default AddedOtherFiles, with nothing copied, gets the no-import message rather than a count
  // of zero.
  EXPECT_EQ(AddOtherFilesMessage({}), "没有文件被导入！");
  EXPECT_EQ(ListOtherFiles(folder), (std::vector<std::string>{"a.pdf", "b.doc"}));
  std::string bytes;
  std::ifstream(folder + "a.pdf") >> bytes;
  EXPECT_EQ(bytes, "A");  // overwritten
  // A name that leads out of the folder through ".." is refused and the file it points at stays.
  EXPECT_FALSE(DeleteOtherFile(folder, "../../src/b.doc", app.path()));
  EXPECT_TRUE(app.Exists("src/b.doc"));
  EXPECT_TRUE(DeleteOtherFile(folder, "b.doc", app.path()));
  EXPECT_EQ(ListOtherFiles(folder), (std::vector<std::string>{"a.pdf"}));
  EXPECT_TRUE(DeleteOtherFile(folder, "not-there", app.path()));
  ::chmod((app.path() + "src/locked.xls").c_str(), 0644);
}

// With neither ini present the texts fall back to defaults: the built-in version and caption, the
// region's "$" turned into a line break, and a title ending in the tender-side mark.
TEST(About, TextsFromServerInfoAndVersion) {
  ProgramFolder app;
  TsetInfo info;
  info.TenderSide = true;
  info.Region = "台州$路桥";
  TAboutTexts t = ReadAboutTexts(app.path(), info);
  EXPECT_EQ(t.version, "版本：3.2.1.0");
  EXPECT_EQ(t.caption, "关于 Tenderloom");
  EXPECT_EQ(t.region, "台州\n路桥");
  EXPECT_EQ(t.title, "Tenderloom 电子招投标系统[招标]");

  // Both ini files are written in GBK, so ReadAboutTexts must decode them; Version comes from
  // [Base], while Caption, Tital and URL come from [Project].
  app.WriteGbk("Version.ini", "[Base]\nVersion=4.0.0.1\n");
  app.WriteGbk(
      "ServerInfo.ini",
      "[Project]\nCaption=关于本系统\nTital=第一行$第二行\nURL=https://example.invalid/\n");
  info.TenderSide = false;
  info.Region.clear();
  t = ReadAboutTexts(app.path(), info);
  EXPECT_EQ(t.version, "版本：4.0.0.1");
  EXPECT_EQ(t.caption, "关于本系统");
  // The "$" of Tital also becomes a line break, and the bid-side mark is appended after the whole
  // title.
  EXPECT_EQ(t.title, "第一行\n第二行[投标]");
  EXPECT_EQ(t.url, "https://example.invalid/");
  EXPECT_TRUE(t.region.empty());
}

}  // namespace
}  // namespace tl
