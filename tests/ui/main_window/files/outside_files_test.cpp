// Files from other parties reach neither the desktop nor the user's other files: a text from an
// opened file shows literally in a real message box and no link opens; the program and work
// folders and what is unpacked into them are the user's alone; a package opens only what it
// holds itself, within the unpacked size allowed.
#include <sys/stat.h>

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBrowser>

#include "files_test_support.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/projectfiles/package_job.h"
#include "tenderloom/projectfiles/zip_archive.h"
#include "tenderloom/projectfiles/zip_signatures.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/ui/widgets/qt_user_io.h"
#include "tests/common/zero_bomb.h"

namespace tl::test {
namespace {

unsigned Mode(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The program's real message boxes, with the file choices and the password prompt answered by
// the test.
class RealBoxesIO : public QtUserIO {
 public:
  std::deque<std::string> inputs;
  bool ChooseOpenFile(const std::string&, const std::string&, std::string& path) override {
    return Next(path);
  }
  bool InputText(const std::string&, const std::string&, std::string& value, bool) override {
    return Next(value);
  }

 private:
  bool Next(std::string& out) {
    if (inputs.empty()) return false;
    out = inputs.front();
    inputs.pop_front();
    return true;
  }
};

// Records every address the desktop is asked to open, for the schemes given: QTextBrowser's
// setSource(QUrl) slot stands in for the desktop's opener.
class OpenedUrls {
 public:
  explicit OpenedUrls(std::vector<QString> schemes) : schemes_(std::move(schemes)) {
    for (const QString& s : schemes_) QDesktopServices::setUrlHandler(s, &sink_, "setSource");
  }
  ~OpenedUrls() {
    for (const QString& s : schemes_) QDesktopServices::unsetUrlHandler(s);
  }
  QUrl Last() const { return sink_.source(); }

 private:
  std::vector<QString> schemes_;
  QTextBrowser sink_;
};

class OutsideFiles : public ProgramFolder {
 protected:
  void SetUp() override {
    ProgramFolder::SetUp();
    fs::create_directories(root_ + "out");
  }
  // The settings archive of a bid edition whose region is 三门.
  void UseSanmenBidEdition() {
    if (!fs::exists(home_ + "Config.ini")) {
      StartResult first = Start();  // seeds the program folder
      first.mainWindow->close();
    }
    ZipSignatures sigs;
    SetProgramZipSignatures(sigs);
    ZipWriter w(sigs);
    w.SetPassword("Q8m3Rt6Hp1Wd7N");
    std::string err;
    ASSERT_TRUE(w.Create(home_ + "setinfo", &err)) << err;
    ASSERT_TRUE(w.AddBytes(Utf8ToGbk("[setting]\nmakside=2\nOther_1=投标版\nOther_3=三门\n"),
                           "setinfo.ini", 1700000000, false, &err))
        << err;
    ASSERT_TRUE(w.Finish(&err)) << err;
  }
  // The program started, a tender project saved as `file` and the program closed.
  void StartAndSaveProject(const std::string& file) {
    StartResult r = Start();
    ASSERT_TRUE(r.mainWindow);
    SaveProject(*r.mainWindow, file);
    EXPECT_TRUE(r.mainWindow->close());
  }
  // A tender project saved as `file`, then closed.
  void SaveProject(TfrmMain& w, const std::string& file) {
    ASSERT_NE(NewTenderProject(w, "教学楼", "246"), nullptr);
    io_.inputs = {file};
    ClickButton(w, "btn_save");
    ASSERT_TRUE(fs::is_regular_file(file));
    CloseProject(w);
  }
};

// A tender file whose project name is a link: the import's message shows the name as it is, and
// clicking anywhere on the text opens nothing.
TEST_F(OutsideFiles, ALinkInATenderFilesProjectNameShowsLiterallyAndOpensNothing) {
  UseSanmenBidEdition();
  const std::string name = "<a href=\"file:///etc/passwd\">x</a>";
  const std::string tenderFile = root_ + "out/链接.LH";
  {
    ZipSignatures sigs;
    SetProgramZipSignatures(sigs);
    ZipWriter w(sigs);
    std::string err;
    ASSERT_TRUE(w.Create(tenderFile, &err)) << err;
    ASSERT_TRUE(w.AddBytes(Utf8ToGbk("[ZBFileInfo]\nVersion=\nProjectName=" + name + "\n"),
                           "Version.ini", 1700000000, false, &err))
        << err;
    ASSERT_TRUE(w.Finish(&err)) << err;
  }
  RealBoxesIO boxes;
  options_.io = &boxes;
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  ASSERT_NE(r.ctx->setInfo.Region.find("三门"), std::string::npos);

  OpenedUrls opened({"file", "http", "https", "smb"});
  QString shown;
  Qt::TextFormat format = Qt::AutoText;
  int linksActivated = 0;
  ModalSteps steps({On<QMessageBox>([&](QMessageBox* box) {
    auto* label = box->findChild<QLabel*>("qt_msgbox_label");
    if (!label || !label->isVisible()) return false;
    shown = label->text();
    format = label->textFormat();
    QObject::connect(label, &QLabel::linkActivated, [&] { ++linksActivated; });
    // Click along the whole text, where a link would be.
    for (int x = 2; x < label->width(); x += 6)
      QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(x, label->height() / 2));
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    return true;
  })});
  boxes.inputs = {tenderFile};
  w.Action("N_1")->trigger();  // 导入标书
  EXPECT_TRUE(steps.done());
  EXPECT_EQ(shown.toStdString(), "未读取到版本号【】和工程名称【" + name + "】，不能打开此文件！");
  EXPECT_EQ(format, Qt::PlainText);
  EXPECT_EQ(linksActivated, 0);
  EXPECT_TRUE(opened.Last().isEmpty()) << opened.Last().toString().toStdString();
  EXPECT_EQ(w.ProjectWindow(), nullptr);
  EXPECT_TRUE(w.close());
}

// The program folder, the work folder, its Temp folder, the cache root and an opened project's
// unpacked files can be entered and read by the user alone, whatever the umask.
TEST_F(OutsideFiles, ProgramAndWorkFoldersAndAnOpenedProjectAreTheUsersAlone) {
  const mode_t oldMask = ::umask(022);
  fs::permissions(home_, fs::perms(0755));  // an existing folder others may enter
  const std::string project = root_ + "out/教学楼.LH";
  {
    StartResult r = Start();
    ASSERT_TRUE(r.mainWindow);
    EXPECT_EQ(Mode(home_), 0700u);
    EXPECT_EQ(Mode(home_ + "我的工程"), 0700u);
    EXPECT_EQ(Mode(home_ + "我的工程/Temp"), 0700u);
    EXPECT_EQ(Mode(r.ctx->CacheRoot()), 0700u);
    SaveProject(*r.mainWindow, project);
    io_.inputs = {project, "246"};
    ClickButton(*r.mainWindow, "Btn_OpenPrj");
    ASSERT_NE(r.mainWindow->ProjectWindow(), nullptr);
    // Everything the container brought: the index and section files, the project's folder of
    // node files, the résumés, Version.ini (Temp/ holds the working copies, see below).
    int indexFiles = 0, nodeFiles = 0;
    const std::string work = home_ + "我的工程/";
    for (auto it = fs::recursive_directory_iterator(work); it != fs::recursive_directory_iterator();
         ++it) {
      const std::string path = it->path().string();
      if (path == work + "Temp") {
        it.disable_recursion_pending();
        continue;
      }
      EXPECT_EQ(Mode(path), it->is_directory() ? 0700u : 0600u) << path;
      if (it->path().extension() == ".idx") ++indexFiles;
      if (it.depth() == 1) ++nodeFiles;
    }
    EXPECT_EQ(indexFiles, 1);
    EXPECT_GT(nodeFiles, 0);
    EXPECT_EQ(Mode(home_ + "我的工程/Temp"), 0700u);
    // Saving writes the working copies in Temp/ and the project's own files in the work folder:
    // they are as private as the unpacked ones, and so are the folders that hold them.
    r.mainWindow->ProjectWindow()->Session().SectionModified = true;
    ClickButton(*r.mainWindow, "btn_save");
    int written = 0;
    for (auto it = fs::recursive_directory_iterator(work); it != fs::recursive_directory_iterator();
         ++it) {
      EXPECT_EQ(Mode(it->path().string()), it->is_directory() ? 0700u : 0600u) << it->path();
      if (it->path().parent_path() == fs::path(work + "Temp")) ++written;
    }
    EXPECT_GT(written, 0) << "the save wrote nothing into Temp/";
    CloseProject(*r.mainWindow);
    EXPECT_TRUE(r.mainWindow->close());
  }
  ::umask(oldMask);
}

// The tender package edition: a second package without a manifest, opened after a first one,
// finds nothing of the first (no manifest, project file or PDF left over) and opens nothing; a
// package larger than Config.ini [Other] PackageMaxSize allows is not unpacked at all. Each
// refusal says why, and nothing of the refused package stays in the work folder.
TEST_F(OutsideFiles, APackageOpensOnlyWhatItHoldsWithinTheSizeAllowed) {
  const std::string project = root_ + "out/教学楼.LH";
  ASSERT_NO_FATAL_FAILURE(StartAndSaveProject(project));
  SetConfig("Other", "FileToZBS", "1");
  SetConfig("Other", "PackageMaxSize", "1");  // megabytes
  const std::string pack = root_ + "pack/";
  fs::create_directories(pack);
  fs::copy_file(project, pack + "first.LH");
  WriteBytes(pack + "first.pdf", "%PDF-1.4 the first package's report");
  WriteBytes(pack + "BusConf.xml",
             "<?xml version=\"1.0\" encoding=\"GB2312\"?><BusConf prjname=\"\"><files>"
             "<file name=\"first.LH\" location=\"\" type=\".LH\" description=\"\"/>"
             "<file name=\"first.pdf\" location=\"\" type=\".pdf\" description=\"\"/>"
             "</files></BusConf>");
  fs::copy_file(project, pack + "second.LH");
  WriteBytes(pack + "big.pdf", std::string(size_t(3) << 19, '\0'));  // 1.5 MB
  auto makePackage = [&](const std::string& target, const std::vector<std::string>& files) {
    ZipSignatures sigs;
    TCompressData job(sigs);
    for (const std::string& f : files) job.AddFile(pack + f);
    job.SetZipName(target);
    job.SetPassword("kq5837");
    ASSERT_TRUE(job.Zip());
  };
  const std::string first = root_ + "out/first.zbs";
  const std::string second = root_ + "out/second.zbs";
  const std::string big = root_ + "out/big.zbs";
  makePackage(first, {"BusConf.xml", "first.LH", "first.pdf"});
  makePackage(second, {"second.LH"});
  makePackage(big, {"BusConf.xml", "first.LH", "big.pdf"});

  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  const std::string folder = home_ + "我的工程/招标文件/";
  io_.inputs = {first, "246"};
  ClickButton(w, "Btn_OpenPrj");
  ASSERT_NE(w.ProjectWindow(), nullptr);
  EXPECT_EQ(r.ctx->PackagePDFPath, folder + "first.pdf");
  EXPECT_EQ(Mode(folder + "first.LH"), 0600u);
  CloseProject(w);

  io_.shown.clear();
  io_.inputs = {second, "246"};
  ClickButton(w, "Btn_OpenPrj");
  EXPECT_EQ(w.ProjectWindow(), nullptr);
  EXPECT_TRUE(r.ctx->PackagePDFPath.empty());
  for (const char* left : {"BusConf.xml", "first.LH", "first.pdf"})
    EXPECT_FALSE(fs::exists(folder + left)) << left;
  EXPECT_EQ(Informed(),
            std::vector<std::string>{"不能打开此文件！\n“second.zbs”中没有可用的BusConf.xml。"});
  EXPECT_FALSE(fs::exists(folder + "second.zbs"));

  // big.pdf is 1.5 MB, so the package unpacks to more than 1 MB: 2 MB when rounded up.
  io_.shown.clear();
  io_.inputs = {big, "246"};
  ClickButton(w, "Btn_OpenPrj");
  EXPECT_EQ(w.ProjectWindow(), nullptr);
  EXPECT_FALSE(fs::exists(folder + "big.pdf"));
  EXPECT_FALSE(fs::exists(folder + "BusConf.xml"));
  EXPECT_EQ(Informed(),
            std::vector<std::string>{"文件“big.zbs”解压后有 2 MB，超过了允许的 1 MB（Config.ini "
                                     "[Other] PackageMaxSize），不能打开！"});
  EXPECT_TRUE(fs::is_empty(folder)) << "the package's copy is left";
  EXPECT_TRUE(w.close());
}

// Packages that cannot be used, each refused with its reason and without a trace in the work
// folder: a manifest whose root holds 100,000 attributes, or is given 300,000 defaulted ones by a
// parameter entity of its document type (libxml2 took minutes over either), is refused at once;
// so is any manifest with a document type; one that is not XML and a package that is no
// container at all are said to be so. Each refusal carries the warning icon.
TEST_F(OutsideFiles, AnUnusablePackageIsRefusedAtOnceWithItsReason) {
  const std::string project = root_ + "out/教学楼.LH";
  ASSERT_NO_FATAL_FAILURE(StartAndSaveProject(project));
  SetConfig("Other", "FileToZBS", "1");
  std::string wide = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<BusConf";
  for (int i = 0; i < 100000; ++i) wide += " a" + std::to_string(i) + "=\"\"";
  wide +=
      "><files><file name=\"p.LH\" location=\"\" type=\".LH\" description=\"\"/></files>"
      "</BusConf>";
  auto makePackage = [&](const std::string& name, const std::string& busConf) {
    const std::string pack = root_ + "pack-" + name + "/";
    fs::create_directories(pack);
    fs::copy_file(project, pack + "p.LH");
    WriteBytes(pack + "BusConf.xml", busConf);
    ZipSignatures sigs;
    TCompressData job(sigs);
    job.AddFile(pack + "BusConf.xml");
    job.AddFile(pack + "p.LH");
    job.SetZipName(root_ + "out/" + name);
    job.SetPassword("kq5837");
    EXPECT_TRUE(job.Zip());
  };
  // 300,000 attributes defaulted through a parameter entity: the declaration holds no mark the
  // attribute bound counts (the defaults are quoted inside the entity's quotes).
  std::string hidden =
      "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<!DOCTYPE BusConf [<!ENTITY % d \"<!ATTLIST "
      "BusConf";
  for (int i = 0; i < 300000; ++i) hidden += " a" + std::to_string(i) + " CDATA 'x'";
  hidden +=
      ">\"> %d;]>\n<BusConf><files><file name=\"p.LH\" location=\"\" type=\".LH\" "
      "description=\"\"/></files></BusConf>";
  makePackage("wide.zbs", wide);
  makePackage("hidden.zbs", hidden);
  makePackage("doctype.zbs",
              "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<!DOCTYPE BusConf>\n<BusConf><files>"
              "<file name=\"p.LH\" location=\"\" type=\".LH\" description=\"\"/></files>"
              "</BusConf>");
  makePackage("notxml.zbs", "<BusConf><files>");
  WriteBytes(root_ + "out/plain.zbs", "not a container");
  struct Case {
    const char* file;
    const char* message;
  } cases[] = {
      {"wide.zbs", "不能打开此文件！\n不能读取文件“BusConf.xml”：第2行的元素属性多于256个。"},
      {"hidden.zbs", "不能打开此文件！\n不能读取文件“BusConf.xml”：文件中含有文档类型定义。"},
      {"doctype.zbs", "不能打开此文件！\n不能读取文件“BusConf.xml”：文件中含有文档类型定义。"},
      {"notxml.zbs", "不能打开此文件！\n“notxml.zbs”中没有可用的BusConf.xml。"},
      {"plain.zbs", "不能打开此文件！\n“plain.zbs”无法解压：不是工程包、密码不符或文件已损坏。"},
  };
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  const std::string folder = home_ + "我的工程/招标文件/";
  for (const Case& c : cases) {
    io_.shown.clear();
    io_.inputs = {root_ + "out/" + c.file, "246"};
    QElapsedTimer clock;
    clock.start();
    ClickButton(w, "Btn_OpenPrj");
    const qint64 ms = clock.elapsed();
    EXPECT_LT(ms, 2000) << c.file;
    RecordProperty(std::string("open_ms_") + c.file, int(ms));
    EXPECT_EQ(w.ProjectWindow(), nullptr) << c.file;
    EXPECT_EQ(Informed(), std::vector<std::string>{c.message}) << c.file;
    for (const auto& m : io_.shown)  // a refusal, under the warning icon
      if (m.kind == "inform") EXPECT_EQ(m.icon, MsgKind::Warning) << c.file;
    EXPECT_TRUE(fs::is_empty(folder)) << c.file << ": something of the package is left";
    EXPECT_FALSE(fs::exists(home_ + "招标文件/p.LH")) << c.file;
  }
  EXPECT_TRUE(w.close());
}

// A project container (the normal edition's .LH) from another party is bounded like a package:
// one whose member inflates to 2 MB (from a few kilobytes) is refused from its directory with the
// bound's sentence, and the work folder holds nothing afterwards; one within the bound opens.
TEST_F(OutsideFiles, AContainerOverTheUnpackedSizeAllowedIsRefusedBeforeItIsUnpacked) {
  const std::string project = root_ + "out/教学楼.LH";
  ASSERT_NO_FATAL_FAILURE(StartAndSaveProject(project));
  SetConfig("Other", "PackageMaxSize", "1");  // megabytes
  const std::string big = root_ + "out/膨胀.LH";
  {
    ZipSignatures sigs;
    SetProgramZipSignatures(sigs);
    ZipWriter zw(sigs);
    std::string err;
    ASSERT_TRUE(zw.Create(big, &err)) << err;
    ASSERT_TRUE(
        zw.AddBytes(std::string(size_t(2) << 20, '\0'), "膨胀.ids", 1700000000, false, &err))
        << err;
    ASSERT_TRUE(zw.AddBytes("x", "膨胀.idx", 1700000000, false, &err)) << err;
    ASSERT_TRUE(zw.Finish(&err)) << err;
  }
  ASSERT_LT(fs::file_size(big), 64u * 1024);
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  io_.shown.clear();
  io_.inputs = {big, "246"};
  ClickButton(w, "Btn_OpenPrj");
  EXPECT_EQ(w.ProjectWindow(), nullptr);
  // 2 MB and one byte, rounded up to whole megabytes.
  EXPECT_EQ(Informed(),
            std::vector<std::string>{"文件“膨胀.LH”解压后有 3 MB，超过了允许的 1 MB（Config.ini "
                                     "[Other] PackageMaxSize），不能打开！"});
  const std::string work = home_ + "我的工程/";
  for (auto it = fs::recursive_directory_iterator(work); it != fs::recursive_directory_iterator();
       ++it)
    EXPECT_FALSE(it->is_regular_file()) << it->path() << " is left in the work folder";

  io_.shown.clear();
  io_.inputs = {project, "246"};
  ClickButton(w, "Btn_OpenPrj");
  EXPECT_NE(w.ProjectWindow(), nullptr);
  EXPECT_EQ(Informed(), std::vector<std::string>{});
  CloseProject(w);
  EXPECT_TRUE(w.close());
}

// A container that is mostly a bomb: about a megabyte whose one member honestly inflates to a
// gigabyte, within the default cap (2048 MB). Before, the open wrote the gigabyte into the work
// folder and only then said the project had no index; now the directory refuses it at once, with
// the ratio's sentence, and nothing lands in the work folder.
TEST_F(OutsideFiles, AContainerThatIsMostlyABombIsRefusedBeforeItIsUnpacked) {
  const std::string bomb = root_ + "out/膨胀.LH";
  WriteZeroBombContainer(bomb, "bomb.ids", uint64_t(1) << 30);
  ASSERT_LT(fs::file_size(bomb), uintmax_t(3) << 19);
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  io_.shown.clear();
  io_.inputs = {bomb, "246"};
  QElapsedTimer clock;
  clock.start();
  ClickButton(w, "Btn_OpenPrj");
  EXPECT_LT(clock.elapsed(), 2000);
  EXPECT_EQ(w.ProjectWindow(), nullptr);
  EXPECT_EQ(Informed(),
            std::vector<std::string>{"文件“膨胀.LH”解压后有 1024 MB，是文件本身的 "
                                     "600 倍以上，不是本程序保存的文件，不能打开！"});
  const std::string work = home_ + "我的工程/";
  for (auto it = fs::recursive_directory_iterator(work); it != fs::recursive_directory_iterator();
       ++it)
    EXPECT_FALSE(it->is_regular_file()) << it->path() << " is left in the work folder";
  EXPECT_TRUE(w.close());
}

// 导入标书 takes a container from another party as well: bounded the same way, said the same way.
TEST_F(OutsideFiles, ABidImportOverTheUnpackedSizeAllowedIsRefusedWithTheBoundsSentence) {
  UseBidEdition();
  SetConfig("Other", "PackageMaxSize", "1");  // megabytes
  const std::string big = root_ + "out/大.LH";
  {
    ZipSignatures sigs;
    SetProgramZipSignatures(sigs);
    ZipWriter zw(sigs);
    std::string err;
    ASSERT_TRUE(zw.Create(big, &err)) << err;
    // Two members of 768 KiB each: 1.5 MB together, 2 MB rounded up.
    ASSERT_TRUE(zw.AddBytes(std::string(size_t(3) << 18, 'a'), "大.ids", 1700000000, false, &err))
        << err;
    ASSERT_TRUE(zw.AddBytes(std::string(size_t(3) << 18, 'b'), "大.idx", 1700000000, false, &err))
        << err;
    ASSERT_TRUE(zw.Finish(&err)) << err;
  }
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  io_.shown.clear();
  io_.inputs = {big};
  w.Action("N_1")->trigger();  // 导入标书
  EXPECT_EQ(w.ProjectWindow(), nullptr);
  EXPECT_EQ(Informed(),
            std::vector<std::string>{"文件“大.LH”解压后有 2 MB，超过了允许的 1 MB（Config.ini "
                                     "[Other] PackageMaxSize），不能打开！"});
  const std::string work = home_ + "我的工程/";
  for (auto it = fs::recursive_directory_iterator(work); it != fs::recursive_directory_iterator();
       ++it)
    EXPECT_FALSE(it->is_regular_file()) << it->path() << " is left in the work folder";
  EXPECT_TRUE(w.close());
}

// 60,000 members of a few bytes each (inside the size cap and the ratio) kept 打开 busy for
// minutes on the window's thread, each member written and synced on its own. No project holds so
// many files: on every road that opens a container from another party (a project file, a
// package, 导入标书) it is refused from its directory within two seconds, with the sentence that
// says why, and nothing of it lands in the work folder.
TEST_F(OutsideFiles, AContainerOfTooManyMembersIsRefusedAtOnceOnEveryOpeningRoad) {
  const std::string said =
      "中有 60000 个文件，一个工程不会有这么多文件（最多 4096 个），不能打开！";
  struct Case {
    const char* file;
    const char* command;  // the main window's action
    bool package;
    bool bid;
  } cases[] = {
      {"多.LH", "Btn_OpenPrj", false, false},
      {"多.zbs", "Btn_OpenPrj", true, false},
      {"多标.LH", "N_1", false, true},  // 导入标书
  };
  {
    StartResult first = Start();  // seeds the program folder
    ASSERT_TRUE(first.mainWindow);
    EXPECT_TRUE(first.mainWindow->close());
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    if (c.bid) UseBidEdition();
    SetConfig("Other", "FileToZBS", c.package ? "1" : "0");
    const std::string file = root_ + "out/" + c.file;
    // Bare names serve every kind: the count alone refuses them.
    WriteManyMemberContainer(file, 60000, "m", {"P.idx"});
    StartResult r = Start();
    ASSERT_TRUE(r.mainWindow);
    TfrmMain& w = *r.mainWindow;
    io_.shown.clear();
    io_.inputs = {file, "246"};
    QElapsedTimer clock;
    clock.start();
    w.Action(c.command)->trigger();
    const qint64 ms = clock.elapsed();
    EXPECT_LT(ms, 2000);
    RecordProperty(std::string("open_ms_") + c.command + (c.package ? "_package" : ""), int(ms));
    EXPECT_EQ(w.ProjectWindow(), nullptr);
    EXPECT_EQ(Informed(), std::vector<std::string>{std::string("文件“") + c.file + "”" + said});
    const std::string work = home_ + "我的工程/";
    for (auto it = fs::recursive_directory_iterator(work); it != fs::recursive_directory_iterator();
         ++it)
      EXPECT_FALSE(it->is_regular_file()) << it->path() << " is left in the work folder";
    EXPECT_TRUE(w.close());
  }
}

}  // namespace
}  // namespace tl::test
