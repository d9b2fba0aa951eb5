// The main window's file commands through its buttons and menu items, offscreen: the version
// check of the open command, guests, generate cancelled and supplements, export, import of a
// tender file, and the package edition (packages, tender-platform documents, WriteTenderFileInfo).
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QMdiArea>
#include <QPushButton>

#include "files_test_support.h"
#include "platform/edf/edf_container.h"
#include "tenderloom/burn/ui/frm_rwdvd.h"
#include "tenderloom/projectfiles/package_job.h"
#include "tenderloom/projectfiles/ui/frm_update_program.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/reports/ui/pdf_reader_form.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/base_zb_file.h"
#include "tenderloom/shell/bus_conf.h"
#include "tenderloom/shell/set_info.h"
#include "tenderloom/shell/single_instance.h"
#include "tests/common/project_container.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/write_watch.h"

namespace tl::test {
namespace {

class FileCommands : public ProgramFolder {
 protected:
  void SetUp() override {
    ProgramFolder::SetUp();
    options_.window.edfLibraryPath = TL_BINARY_DIR "/Edfkiln.dll";
    fs::create_directories(root_ + "out");
  }
  void SetProgramVersion(const std::string& v) {
    IniFile ini(home_ + "Version.ini");
    ini.WriteString("Base", "Version", v);
    ASSERT_TRUE(ini.UpdateFile());
  }
  // The program started, 教学楼 saved as `file` with the password 246 (NewProjectSavedAs), the
  // project and the program closed.
  void StartAndSaveNewProject(const std::string& file) {
    StartResult r = Start();
    ASSERT_TRUE(r.mainWindow);
    NewProjectSavedAs(*r.mainWindow, file, "246");
    CloseProject(*r.mainWindow);
    EXPECT_TRUE(r.mainWindow->close());
  }
};

TEST_F(FileCommands, VersionOfTheOpenedFileDecidesNoticeAndOpen) {
  struct Case {
    const char* program;
    const char* file;
    bool notice;
    bool opens;
  } cases[] = {{"3.2.1.5", "3.2.1.7", true, true},   // newer file: notice, opens
               {"3.2.1.7", "3.2.1.5", false, true},  // older file: no notice
               {"3.2.2.0", "3.2.1.9", true, false},  // third part differs: refused
               {"3.2.1", "3.2.1.0", true, false}};   // three parts: refused
  const std::string file = root_ + "out/教学楼.LH";
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  NewProjectSavedAs(w, file, "246");
  CloseProject(w);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " / " + c.file);
    SetProgramVersion(c.file);
    {
      // The container still carries the previous case's version: a notice may come.
      ModalSteps closeNotice({On<Tfrm_UpdateProgram>([](Tfrm_UpdateProgram* n) {
        QTest::mouseClick(n->findChild<QPushButton*>("btnOK"), Qt::LeftButton);
        return true;
      })});
      io_.inputs = {file, "246"};
      w.N_OpenPrjClick();
    }
    ASSERT_NE(w.ProjectWindow(), nullptr);
    io_.inputs = {};
    ClickButton(w, "btn_save");  // the container now carries the file's version
    CloseProject(w);
    SetProgramVersion(c.program);
    bool noticeShown = false;
    ModalSteps steps({On<Tfrm_UpdateProgram>([&](Tfrm_UpdateProgram* n) {
      noticeShown = true;
      QTest::mouseClick(n->findChild<QPushButton*>("btnOK"), Qt::LeftButton);
      return true;
    })});
    io_.inputs = {file, "246"};
    ClickButton(w, "Btn_OpenPrj");
    EXPECT_EQ(noticeShown, c.notice);
    EXPECT_EQ(w.ProjectWindow() != nullptr, c.opens);
    if (w.ProjectWindow()) {
      CloseProject(w);
    } else {
      // Nothing of a refused file stays in the work folder.
      EXPECT_TRUE(fs::is_empty(home_ + "我的工程/")) << c.program;
    }
    SetProgramVersion(c.file);
  }
  EXPECT_TRUE(w.close());
}

TEST_F(FileCommands, AGuestRefusesTheCommandsThatUnpackIntoTheWorkFolder) {
  // Another instance holds the work folder.
  fs::create_directories(home_);
  const int fd = ::open((home_ + kWorkDirLockName).c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  StartResult r = Start();
  ::close(fd);
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  for (const char* command : {"Btn_OpenPrj", "Btn_NewPrj"}) {
    io_.shown.clear();
    ClickButton(w, command);
    ASSERT_EQ(io_.shown.size(), 1u) << command;
    EXPECT_EQ(io_.shown[0].text, kGuestRefused);
    EXPECT_EQ(w.ProjectWindow(), nullptr);
  }
  io_.shown.clear();
  w.N_1Click();
  ASSERT_EQ(io_.shown.size(), 1u);
  EXPECT_EQ(io_.shown[0].text, kGuestRefused);
  EXPECT_TRUE(w.close());
}

TEST_F(FileCommands, GenerateCancelledKeepsTheStateAndASupplementReplacesTheTenderFile) {
  {
    StartResult first = Start();  // seeds the program folder
    first.mainWindow->close();
  }
  SetConfig("Other", "NeedMend", "1");  // supplements offered
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  ASSERT_NE(NewTenderProject(w, "体育馆", "357"), nullptr);
  // Cancelled in the save dialog: nothing written, the state as before.
  io_.inputs = {};
  ClickButton(w, "Btn_ToFile");
  EXPECT_EQ(r.ctx->setInfo.FileState, 0);  // a tender project being prepared
  EXPECT_TRUE(w.TenderFilePath().empty());
  // The tender file, then a supplement: the supplement's content replaces the tender file.
  const std::string tender = root_ + "out/体育馆.LHZ";
  io_.inputs = {tender};
  ClickButton(w, "Btn_ToFile");
  ASSERT_TRUE(fs::is_regular_file(tender));
  EXPECT_EQ(r.ctx->setInfo.FileState, 1);  // the tender file generated or opened
  const std::string supplement = root_ + "out/体育馆补充.LHB";
  io_.inputs = {supplement};
  ClickButton(w, "Btn_ToFile");
  ASSERT_TRUE(fs::is_regular_file(supplement));
  EXPECT_EQ(r.ctx->setInfo.FileState, 2);
  EXPECT_TRUE(w.StatusPanel(2)->text().contains(QString::fromUtf8("补丁文件[1]")));
  EXPECT_EQ(ReadBytes(tender), ReadBytes(supplement));
  // Cancelled again: back to the supplement state it had.
  io_.inputs = {};
  ClickButton(w, "Btn_ToFile");
  EXPECT_EQ(r.ctx->setInfo.FileState, 2);
  CloseProject(w);
  EXPECT_TRUE(w.close());
}

// The generated tender and supplement files are outputs: after them the project's own file is
// still the .LH, so 关闭 → 是 saves into it as 保存 does, with no file dialog and no overwrite
// question, and leaves the generated files as they were. The .LH opens with every change.
TEST_F(FileCommands, SavingAfterAGenerationWritesTheProjectFileWithoutAskingForAName) {
  {
    StartResult first = Start();  // seeds the program folder
    first.mainWindow->close();
  }
  SetConfig("Other", "NeedMend", "1");  // supplements offered
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  const std::string project = root_ + "out/教学楼.LH";
  NewProjectSavedAs(w, project, "246");
  TFrmChild* child = w.ProjectWindow();
  ASSERT_NE(child, nullptr);
  // The bill row's name typed in its cell's editor, then Enter.
  auto typeName = [&](const char* name) {
    TreeList& bill = *child->Session().Grid("TreeList_Section");
    ASSERT_GT(bill.TopCount(), 0u);
    QTreeView* view = child->GridView("TreeList_Section");
    auto* model = qobject_cast<TTreeListModel*>(view->model());
    const QModelIndex cell = model->IndexOf(bill.Top(0), bill.FindColumnByCaption("项目名称"));
    view->setFocus();
    view->setCurrentIndex(cell);
    view->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(cell));
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    editor->insert(QString::fromUtf8(name));
    QTest::keyClick(editor, Qt::Key_Return);
  };
  ASSERT_EQ(FirstBillCell(*child, "项目名称"), "配电箱");
  typeName("配电箱甲");
  const std::string tender = root_ + "out/教学楼.LHZ";
  io_.inputs = {tender};
  ClickButton(w, "Btn_ToFile");
  ASSERT_TRUE(fs::is_regular_file(tender));
  ASSERT_EQ(r.ctx->setInfo.FileState, 1);
  EXPECT_EQ(child->Session().ProjectFileName, project);
  typeName("配电箱乙");
  const std::string supplement = root_ + "out/教学楼补充.LHB";
  io_.inputs = {supplement};
  ClickButton(w, "Btn_ToFile");
  ASSERT_TRUE(fs::is_regular_file(supplement));
  ASSERT_EQ(r.ctx->setInfo.FileState, 2);
  typeName("配电箱丙");  // typed after the supplement: only the project file takes it
  const std::string tenderBytes = ReadBytes(tender), supplementBytes = ReadBytes(supplement);

  // 关闭 → 是: saved into the .LH with no file dialog and no overwrite question.
  io_.shown.clear();
  io_.inputs.clear();
  io_.answers = {Answer::Yes};
  w.N_ClosePrjClick();
  QApplication::processEvents();
  ASSERT_EQ(w.ProjectWindow(), nullptr);
  std::vector<std::string> asked;
  for (const auto& m : io_.shown) asked.push_back(m.kind + ": " + m.text);
  EXPECT_EQ(asked, (std::vector<std::string>{"yesnocancel: 是否保存 [教学楼] 工程？",
                                             "inform: 保存成功！"}));
  EXPECT_EQ(ReadBytes(tender), tenderBytes);
  EXPECT_EQ(ReadBytes(supplement), supplementBytes);

  child = OpenWith(w, project, "246", std::nullopt);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(FirstBillCell(*child, "项目名称"), "配电箱丙");
  CloseProject(w);
  EXPECT_TRUE(w.close());
}

TEST_F(FileCommands, TenderSideBurnsThroughTheMenuAndACancelledBurnReturnsToTheProject) {
  {
    StartResult first = Start();  // seeds the program folder
    first.mainWindow->close();
  }
  const std::string image = root_ + "tender.iso";
  SetConfig("Burn", "ImageFile", image);
  SetConfig("Burn", "ScanDrives", "0");
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  ASSERT_NE(NewTenderProject(w, "体育馆", "357"), nullptr);
  const std::string tender = root_ + "out/体育馆.LHZ";
  io_.inputs = {tender};
  ClickButton(w, "Btn_ToFile");
  ASSERT_TRUE(fs::is_regular_file(tender));
  // 刻录 in the 刻录 menu: the disc is labelled with the project name.
  ASSERT_TRUE(w.Action("N_WriteData")->isEnabled());
  io_.shown.clear();
  io_.inputs = {tender};
  io_.answers = {Answer::Yes};
  QString discId;
  {
    ModalSteps steps({On<Tfrm_RWDVD>([&](Tfrm_RWDVD* b) {
                        auto* write = b->findChild<QPushButton*>("btnWrite");
                        if (!write->isEnabled()) return false;
                        discId = b->findChild<QLineEdit*>("edtDiscId")->text();
                        QTest::mouseClick(write, Qt::LeftButton);
                        return true;
                      }),
                      On<Tfrm_RWDVD>([](Tfrm_RWDVD* b) {
                        auto* exit = b->findChild<QPushButton*>("btnExit");
                        if (!exit->isEnabled() || exit->text() != QString::fromUtf8("完成！"))
                          return false;
                        QTest::mouseClick(exit, Qt::LeftButton);
                        return true;
                      })});
    w.Action("N_WriteData")->trigger();
    EXPECT_TRUE(steps.done());
  }
  EXPECT_EQ(discId, QString::fromUtf8("体育馆-01"));
  EXPECT_TRUE(Shown("刻录完成"));
  const std::string listing = RunShell("xorriso -indev '" + image + "' -ls /");
  EXPECT_NE(listing.find("体育馆.LHZ"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Volume id    : '体育馆'"), std::string::npos) << listing;
  EXPECT_EQ(r.ctx->setInfo.FileState, 1);  // the tender file generated or opened
  // Leaving the burn window without a disc returns the tender file to a tender project.
  io_.shown.clear();
  io_.inputs = {tender};
  {
    ModalSteps steps({On<Tfrm_RWDVD>([](Tfrm_RWDVD* b) {
      QTest::mouseClick(b->findChild<QPushButton*>("btnExit"), Qt::LeftButton);
      return true;
    })});
    ClickButton(w, "TB_WriteData");
    EXPECT_TRUE(steps.done());
  }
  EXPECT_FALSE(Shown("刻录完成"));
  EXPECT_EQ(r.ctx->setInfo.FileState, 0);  // a tender project being prepared
  CloseProject(w);
  EXPECT_TRUE(w.close());
}

TEST_F(FileCommands, ImportOpensATenderFileOnTheBidSideAndExportCopiesTheSavedProject) {
  const std::string file = root_ + "out/教学楼.LH";
  ASSERT_NO_FATAL_FAILURE(StartAndSaveNewProject(file));
  UseBidEdition();
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  ASSERT_TRUE(w.Action("N_1")->isEnabled());
  io_.inputs = {file, "246"};
  w.Action("N_1")->trigger();
  ASSERT_NE(w.ProjectWindow(), nullptr);
  EXPECT_EQ(w.ProjectWindow()->Session().ProjectFileName, home_ + "投标文件/教学楼.LH");
  EXPECT_EQ(ReadBytes(home_ + "投标文件/教学楼.LH"), ReadBytes(file));
  // A second import while a project is open is refused (the command itself, as the menu is
  // disabled then).
  io_.shown.clear();
  w.N_1Click();
  ASSERT_EQ(io_.shown.size(), 1u);
  EXPECT_EQ(io_.shown[0].text, "请关闭当前工程后，再导入标书");
  // 保存标书 saves the bid project.
  FillRequiredInfo(w.ProjectWindow()->Session(), "投标");
  ASSERT_TRUE(w.Action("N_2")->isEnabled());
  io_.shown.clear();
  w.Action("N_2")->trigger();
  EXPECT_TRUE(ShownSaved());
  // 导出标书: the user refuses to overwrite, nothing is written; then accepts.
  const std::string exported = root_ + "out/导出.LH";
  WriteBytes(exported, "old");
  ASSERT_TRUE(w.Action("ExportDZBS")->isEnabled());
  io_.shown.clear();
  io_.inputs = {exported};
  io_.answers = {Answer::Cancel};
  w.Action("ExportDZBS")->trigger();
  EXPECT_TRUE(Shown("文件已存在，是否覆盖 [" + exported + "] 文件？"));
  EXPECT_EQ(ReadBytes(exported), "old");
  io_.inputs = {exported};
  io_.answers = {Answer::Ok};
  w.Action("ExportDZBS")->trigger();
  EXPECT_TRUE(Shown("导出成功"));
  EXPECT_EQ(ReadBytes(exported), ReadBytes(home_ + "投标文件/教学楼.LH"));
  CloseProject(w);
  EXPECT_TRUE(w.close());
}

TEST_F(FileCommands, PackageEditionOpensPlatformDocumentsAndPackagesWithCheckedManifests) {
  const std::string project = root_ + "out/教学楼.LH";
  ASSERT_NO_FATAL_FAILURE(StartAndSaveNewProject(project));
  UseBidEdition();
  SetConfig("Other", "FileToZBS", "1");

  // A tender-platform document holding the project container, its summary and parameters.
  edf::EdfWriter doc;
  ASSERT_TRUE(doc.AddParam("DocumentIdentifier", "ZB-2024-001"));
  ASSERT_TRUE(doc.AddParam("DocumentAdditionalVersion", "2"));
  ASSERT_TRUE(
      doc.AddStream("summary",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Summary>"
                    "<Item MarkCode=\"Prj_BuildCompany\" Content=\"市城建局\"/>"
                    "<Item MarkCode=\"Prj_ProjectName\" Content=\"教学楼工程\"/></Summary>"));
  ASSERT_TRUE(doc.AddStream("BUSINESS_LH", ReadBytes(project)));
  const std::string document = root_ + "out/教学楼.招标文件";
  std::string error;
  ASSERT_TRUE(doc.Save(document, &error)) << error;

  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  ASSERT_TRUE(r.ctx->settings.FileToZBS);
  io_.inputs = {document, "246"};
  ClickButton(w, "Btn_OpenPrj");
  ASSERT_NE(w.ProjectWindow(), nullptr);
  EXPECT_EQ(r.ctx->OpenedFilePath, home_ + "我的工程/投标文件/教学楼.招标文件");
  EXPECT_EQ(w.ProjectWindow()->Session().ProjectFileName, home_ + "投标文件/教学楼.LH");
  {
    TBusConf conf;
    ASSERT_TRUE(conf.Load(home_ + "BusConf.xml"));
    EXPECT_EQ(conf.RootAttr("prjid"), "ZB-2024-001");
    EXPECT_EQ(conf.RootAttr("prjversion"), "2");
    EXPECT_EQ(conf.RootAttr("prjname"), "教学楼工程");
  }
  // The save writes the document's data into the program folder's Version.ini.
  FillRequiredInfo(w.ProjectWindow()->Session(), "投标");
  io_.shown.clear();
  ClickButton(w, "btn_save");
  EXPECT_TRUE(ShownSaved());
  {
    IniFile version(home_ + "Version.ini");
    EXPECT_EQ(version.ReadString("ZBFileInfo", "Version", ""), "2");
    EXPECT_EQ(version.ReadString("ZBFileInfo", "ProjectName", ""), "教学楼工程");
    EXPECT_EQ(version.ReadString("ZBFileInfo", "ProjectID", ""), "ZB-2024-001");
  }
  // A second save finds the same data there: the program folder's Version.ini is not written
  // again.
  {
    WriteWatch watch;
    ASSERT_TRUE(watch.Add(home_));
    io_.shown.clear();
    ClickButton(w, "btn_save");
    EXPECT_TRUE(ShownSaved());
    bool overflow = false;
    const std::map<std::string, int> writes = watch.Writes(overflow);
    ASSERT_FALSE(overflow);
    EXPECT_EQ(writes.count(home_ + "Version.ini"), 0u) << "Version.ini rewritten unchanged";
  }
  CloseProject(w);

  // A bid package whose manifest names a path outside its folder is not opened.
  const std::string pack = root_ + "pack/";
  WriteBytes(
      pack + "BusConf.xml",
      "<?xml version=\"1.0\" encoding=\"GB2312\"?><BusConf prjname=\"\"><files>"
      "<file name=\"../../evil.LH\" location=\"\" type=\".LH\" description=\"\"/>"
      "<file name=\"r.pdf\" location=\"\" type=\".pdf\" description=\"\"/></files></BusConf>");
  fs::copy_file(project, pack + "evil.LH");
  const std::string tbs = root_ + "out/坏包.tbs";
  {
    TCompressData job(r.ctx->zipSignatures);
    job.AddFile(pack + "BusConf.xml");
    job.AddFile(pack + "evil.LH");
    job.SetZipName(tbs);
    job.SetPassword("kq5837");
    ASSERT_TRUE(job.Zip());
  }
  io_.inputs = {tbs, "246"};
  ClickButton(w, "Btn_OpenPrj");
  EXPECT_EQ(w.ProjectWindow(), nullptr);
  EXPECT_FALSE(fs::exists(home_ + "evil.LH"));
  EXPECT_FALSE(fs::exists(home_ + "投标文件/evil.LH"));

  // Extensions compare exactly: a package named in capitals is not one.
  const std::string capitals = root_ + "out/教学楼.TBS";
  fs::copy_file(tbs, capitals);
  io_.shown.clear();
  io_.inputs = {capitals};
  ClickButton(w, "Btn_OpenPrj");
  EXPECT_TRUE(Shown("不能打开此文件！"));
  EXPECT_EQ(w.ProjectWindow(), nullptr);
  EXPECT_TRUE(w.close());
}

TEST_F(FileCommands, PackageEditionGeneratesAPackageAndOpensIt) {
  {
    StartResult first = Start();  // seeds the program folder
    first.mainWindow->close();
  }
  SetConfig("Other", "FileToZBS", "1");
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  ASSERT_NE(NewTenderProject(w, "图书馆", "468"), nullptr);
  int printed = 0;
  w.BatchPrintReports = [&](TFrmChild&, const std::string& target, std::string&) {
    ++printed;  // stands in for the report PDF of the batch printing
    WriteBytes(home_ + "我的工程/" + fs::path(target).stem().string() + ".pdf", kOnePagePdf);
    return true;
  };
  // A damaged manifest template: the pack fails and says so; nothing reads as generated.
  const std::string busConf = ReadBytes(home_ + "BusConf.xml");
  WriteBytes(home_ + "BusConf.xml", "<BusConf><files>");
  const std::string package = root_ + "out/图书馆.zbs";
  io_.shown.clear();
  io_.inputs = {package, root_ + "out/图书馆.LH"};  // the new project is saved first
  ClickButton(w, "Btn_ToFile");
  EXPECT_TRUE(Shown("压缩失败！\n程序文件夹中的清单模板“BusConf.xml”无法读取。\n招标文件未生成。"));
  EXPECT_FALSE(Shown("生成文件成功！"));
  EXPECT_FALSE(fs::exists(package));
  EXPECT_EQ(r.ctx->setInfo.FileState, 0);  // a tender project being prepared
  // With the template: the package holds the project file, the PDF and the filled manifest.
  WriteBytes(home_ + "BusConf.xml", busConf);
  io_.shown.clear();
  io_.inputs = {package};
  ClickButton(w, "Btn_ToFile");
  EXPECT_TRUE(Shown("生成文件成功！"));
  ASSERT_TRUE(fs::is_regular_file(package));
  EXPECT_EQ(printed, 2);
  EXPECT_EQ(r.ctx->setInfo.FileState, 1);  // the tender file generated or opened
  const std::string projectFile = w.ProjectWindow()->Session().ProjectFileName;
  const std::string unpacked = root_ + "unpacked/";
  ASSERT_TRUE(UnzipFile(r.ctx->zipSignatures, package, unpacked, "kq5837"));
  TBusConf conf;
  ASSERT_TRUE(conf.Load(unpacked + "BusConf.xml"));
  EXPECT_EQ(BusConfProjectFileName(conf), fs::path(projectFile).filename().string());
  EXPECT_EQ(BusConfPdfFileName(conf), "图书馆.pdf");
  EXPECT_EQ(ReadBytes(unpacked + "图书馆.pdf"), kOnePagePdf);
  // The project file the user keeps as it was saved, in the state of the tender file.
  EXPECT_EQ(ButTheIndex(unpacked + BusConfProjectFileName(conf)), ButTheIndex(projectFile));
  EXPECT_EQ(StoredState(unpacked + BusConfProjectFileName(conf)), 1);
  EXPECT_EQ(StoredState(projectFile), 0);
  CloseProject(w);

  // The package opens: the project from the manifest's project file, the PDF kept for 浏览PDF.
  io_.inputs = {package, "468"};
  ClickButton(w, "Btn_OpenPrj");
  ASSERT_NE(w.ProjectWindow(), nullptr);
  EXPECT_EQ(r.ctx->PackagePDFPath, home_ + "我的工程/招标文件/图书馆.pdf");
  EXPECT_TRUE(fs::is_regular_file(r.ctx->PackagePDFPath));
  EXPECT_TRUE(fs::is_regular_file(home_ + "招标文件/" + BusConfProjectFileName(conf)));
  // 浏览PDF shows the package's PDF in the reader window.
  ASSERT_TRUE(w.Action("btn_PDF")->isVisible());
  QString shownPdf;
  {
    ModalSteps steps({On<TPDFReaderForm>([&](TPDFReaderForm* reader) {
      shownPdf = reader->windowTitle();
      reader->reject();
      return true;
    })});
    ClickButton(w, "btn_PDF");
    EXPECT_TRUE(steps.done());
  }
  EXPECT_FALSE(shownPdf.isNull());
  CloseProject(w);
  EXPECT_TRUE(w.close());
}

// The summary comes from the tender platform: an item with more attributes than a summary holds
// is refused before the parser reads it, and the user is told which file; 256 still read. A
// document type is refused the same way, at once even when a parameter entity of it would give
// the item 300,000 defaulted attributes (libxml2 took minutes over them).
TEST(TenderDocumentReader, ASummaryWithTooManyAttributesIsRefusedAndSaid) {
  TempFolder dir("tl_zbfile_");
  fs::create_directories(dir.path() + "work/投标文件");
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  const std::string item = "<R><Item MarkCode=\"Prj_ProjectName\" Content=\"教学楼\"";
  std::string hidden = "<!DOCTYPE R [<!ENTITY % d \"<!ATTLIST Item";
  for (int i = 0; i < 300000; ++i) hidden += " a" + std::to_string(i) + " CDATA 'x'";
  hidden += ">\"> %d;]>\n";
  struct Case {
    int extra;  // attributes beside MarkCode and Content
    std::string docType;
    const char* name;
    std::vector<std::string> shown;
  } cases[] = {
      {254, "", "教学楼", {}},
      {255, "", "", {"不能读取文件“项目信息.xml”：第2行的元素属性多于256个。"}},
      {100000, "", "", {"不能读取文件“项目信息.xml”：第2行的元素属性多于256个。"}},
      {0, hidden, "", {"不能读取文件“项目信息.xml”：文件中含有文档类型定义。"}},
      {0, "<!DOCTYPE R>\n", "", {"不能读取文件“项目信息.xml”：文件中含有文档类型定义。"}},
  };
  for (const Case& c : cases) {
    std::string xml = head + c.docType + item;
    for (int i = 0; i < c.extra; ++i) xml += " a" + std::to_string(i) + "=\"\"";
    WriteBytes(dir.path() + "work/投标文件/项目信息.xml", xml + "/></R>");
    ScriptedUserIO io;
    TBaseZbFile f(io, dir.path() + "work/", TL_BINARY_DIR "/Edfkiln.dll");
    ASSERT_TRUE(f.LibraryLoaded());
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(f.GetProjectName(), c.name) << c.extra << c.docType.substr(0, 20);
    EXPECT_LT(clock.elapsed(), 2000) << c.extra << c.docType.substr(0, 20);
    std::vector<std::string> shown;
    for (const auto& m : io.shown) shown.push_back(m.text);
    EXPECT_EQ(shown, c.shown) << c.extra << c.docType.substr(0, 20);
  }
}

TEST(TenderDocumentReader, StreamsParametersAndFailures) {
  TempFolder dir("tl_zbfile_");
  ScriptedUserIO io;
  const std::string lib = TL_BINARY_DIR "/Edfkiln.dll";
  edf::EdfWriter doc;
  ASSERT_TRUE(doc.AddParam("DocumentIdentifier", "ID-1"));
  ASSERT_TRUE(doc.AddStream("summary", "<R><Item MarkCode=\"Other\" Content=\"x\"/></R>"));
  ASSERT_TRUE(doc.Save(dir.path() + "a.招标文件", nullptr));
  fs::create_directories(dir.path() + "work/投标文件");
  TBaseZbFile f(io, dir.path() + "work/", lib);
  ASSERT_TRUE(f.LibraryLoaded());
  ASSERT_TRUE(f.OpenDocument(dir.path() + "a.招标文件"));
  EXPECT_EQ(f.GetDocumentIdentifier(), "ID-1");
  EXPECT_EQ(f.GetDocumentAdditionalVersion(), "");  // missing parameter: empty
  const std::string summary = dir.path() + "work/投标文件/项目信息.xml";
  EXPECT_EQ(f.GetStream("summary", summary), summary);
  EXPECT_EQ(f.GetProjectName(), "");  // no Prj_ProjectName item
  EXPECT_EQ(f.GetStream("BUSINESS_LH", dir.path() + "work/投标文件/a.LH"), "读取失败");
  f.CloseDocument();
  EXPECT_TRUE(io.shown.empty());
  // A document that cannot be opened, and a missing library.
  WriteBytes(dir.path() + "bad.招标文件", "not a document");
  EXPECT_FALSE(f.OpenDocument(dir.path() + "bad.招标文件"));
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].text, "打开EDF文件出错！\n文件“" + dir.path() +
                                  "bad.招标文件”不是招标平台的文件或已损坏，请选择招标方发布的"
                                  "招标文件或补充文件。");
  EXPECT_EQ(f.GetStream("summary", summary), "读取失败");
  TBaseZbFile none(io, dir.path() + "work/", dir.path() + "no/Edfkiln.dll");
  EXPECT_FALSE(none.LibraryLoaded());
  EXPECT_EQ(io.shown.back().text,
            "缺少程序库“Edfkiln.dll”（在“" + dir.path() + "no/”中没有找到），请重新安装程序。");
  EXPECT_FALSE(none.OpenDocument(dir.path() + "a.招标文件"));
  EXPECT_EQ(none.GetDocumentIdentifier(), "");
  EXPECT_EQ(none.GetStream("summary", summary), "");
}

TEST(BusConfManifest, MemberNamesAreBareFileNames) {
  TempFolder dir("tl_busconf_");
  struct Case {
    const char* name;
    bool kept;
  } cases[] = {{"工程.LH", true}, {"../x.LH", false}, {"a/b.LH", false}, {"a\\b.LH", false},
               {"C:x.LH", false}, {"..", false},      {"", false},       {"报表 1.LH", true}};
  for (const Case& c : cases) {
    WriteBytes(dir.path() + "BusConf.xml",
               std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><R><files>"
                           "<file name=\"a.LH\" type=\".LH\"/><file name=\"") +
                   c.name + "\" type=\".LH\"/></files></R>");
    TBusConf conf;
    ASSERT_TRUE(conf.Load(dir.path() + "BusConf.xml"));
    EXPECT_EQ(BusConfProjectFileName(conf), c.kept ? std::string(c.name) : std::string()) << c.name;
  }
  // The template is filled by position and written back as GB2312-declared GBK.
  WriteBytes(dir.path() + "t.xml",
             "<?xml version=\"1.0\" encoding=\"GB2312\"?><BusConf prjname=\"\"><files>"
             "<file name=\"\" location=\"\" type=\".LH\" description=\"\"/>"
             "<file name=\"\" location=\"\" type=\".pdf\" description=\"\"/></files></BusConf>");
  TBusConf t;
  ASSERT_TRUE(t.Load(dir.path() + "t.xml"));
  t.SetRootAttr("prjname", "教学楼");
  ASSERT_TRUE(t.SetFile(0, "教学楼.LH", ".LH"));
  ASSERT_TRUE(t.SetFile(1, "教学楼.pdf", ".pdf"));
  EXPECT_FALSE(t.SetFile(2, "x", ".x"));
  ASSERT_TRUE(t.Save(dir.path() + "t.xml"));
  const std::string bytes = ReadBytes(dir.path() + "t.xml");
  EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"GB2312\"?>", 0), 0u);
  EXPECT_NE(bytes.find("\xbd\xcc\xd1\xa7\xc2\xa5"), std::string::npos);  // 教学楼 in GBK
  TBusConf back;
  ASSERT_TRUE(back.Load(dir.path() + "t.xml"));
  EXPECT_EQ(back.RootAttr("prjname"), "教学楼");
  EXPECT_EQ(BusConfProjectFileName(back), "教学楼.LH");
  EXPECT_EQ(BusConfPdfFileName(back), "教学楼.pdf");
  // Not XML: refused.
  WriteBytes(dir.path() + "bad.xml", "<R><files>");
  EXPECT_FALSE(TBusConf().Load(dir.path() + "bad.xml"));
}

// A manifest carries no document type: one is refused with the file named, whatever it declares
// or points to; the same words in a comment or a CDATA section are text and read.
TEST(BusConfManifest, ADocumentTypeIsRefusedWithTheFileNamed) {
  TempFolder dir("tl_busconf_");
  const std::string refused = "不能读取文件“BusConf.xml”：文件中含有文档类型定义。";
  const std::string files = "<files><file name=\"p.LH\" type=\".LH\"/></files>";
  struct Case {
    std::string prolog;
    std::string text;   // before the files
    const char* error;  // "" when read
  } cases[] = {
      {"<!DOCTYPE R>", "", refused.c_str()},
      {"<!DOCTYPE R SYSTEM \"file:///etc/passwd\">", "", refused.c_str()},
      {"<!DOCTYPE R [<!ENTITY n \"x\">]>", "", refused.c_str()},
      {"<!DOCTYPE R [<!ATTLIST R prjname CDATA '假'>]>", "", refused.c_str()},
      {"<!-- <!DOCTYPE R> -->", "<![CDATA[<!DOCTYPE R>]]>", ""},
  };
  for (const Case& c : cases) {
    WriteBytes(dir.path() + "BusConf.xml", "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n" +
                                               c.prolog + "\n<R>" + c.text + files + "</R>");
    TBusConf conf;
    std::string error;
    EXPECT_EQ(conf.Load(dir.path() + "BusConf.xml", &error), std::string(c.error).empty())
        << c.prolog;
    EXPECT_EQ(error, c.error) << c.prolog;
    EXPECT_EQ(BusConfProjectFileName(conf), std::string(c.error).empty() ? "p.LH" : "") << c.prolog;
  }
}

}  // namespace
}  // namespace tl::test
