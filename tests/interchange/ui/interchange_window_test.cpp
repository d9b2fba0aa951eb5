// The project window's "导出标准接口数据" and "导入标准接口数据" as a user meets them, clicked in
// the tree's context menu with the file chosen in the dialogs. Built twice: into the binary
// folder beside XchgIO.Dll (the commands run the interchange library), and into the tests
// folder without it (the commands fall back to the standard-interface exporter and importer).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tenderloom/base/app_folder.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/guid.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/exchange/fo_configs.h"
#include "tenderloom/interchange/xchg_library.h"
#include "tenderloom/project/project_save.h"
#include "tenderloom/projectfiles/fo_files.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tests/common/import_env.h"
#include "tests/common/project_window_driver.h"
#include "tests/common/root_proof.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/shared_qapp.h"
#include "tests/common/work_files.h"
#include "tests/project/session/session_env.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

#ifdef TL_EXPECT_XCHGIO
constexpr bool kWithLibrary = true;
#else
constexpr bool kWithLibrary = false;
#endif

const char* const kHostileName = "综合楼'; DROP TABLE Single;-- \"A\" ' OR 1=1";

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class InterchangeWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SharedApp("interchange_ui_tests");
    WriteOpenConfigs(env.app);
    ASSERT_EQ(FindXchgIOLibrary(BinaryDir()).has_value(), kWithLibrary) << BinaryDir();
  }

  std::unique_ptr<TFrmChild> NewProject(const std::string& name) {
    auto w = OpenNewProject(*env.ctx, io, name, "123456", "某建设单位");
    if (!w) return w;
    AlwaysChoose(*w, 0);  // 建筑
    EXPECT_TRUE(ShowWithKeyboard(*w));
    return w;
  }

  // A unit with one specialty, the specialty focused.
  void AddUnitAndSpecialty(TFrmChild& w) {
    ChooseFromTreeMenu(w, Root(w), "MenNewProgram");
    ChooseFromTreeMenu(w, Root(w)->child(0), "MenNewUnitA");
    QTreeWidgetItem* spec = Root(w)->child(0)->child(0);
    ASSERT_NE(spec, nullptr);
    QTree(w);
  }
  void QTree(TFrmChild& w) {
    QTreeWidget* tree = w.TreeListProject();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualItemRect(Root(w)->child(0)->child(0)).center());
  }

  // A new project with a unit and its specialty, imported into one specialty at a time
  // (XchgIO.ini [Import] ImportBySingle=1).
  std::unique_ptr<TFrmChild> NewProjectImportingBySingle() {
    IniFile ini(env.app + "XchgIO.ini");
    ini.WriteString("Import", "ImportBySingle", "1");
    EXPECT_TRUE(ini.UpdateFile());
    auto w = NewProject("工程");
    if (w) AddUnitAndSpecialty(*w);
    return w;
  }
  // What the user was told and asked, in order (the file dialogs left out).
  std::vector<std::string> Said() const {
    std::vector<std::string> said;
    for (const auto& m : io.shown)
      if (m.kind == "inform" || m.kind == "okcancel") said.push_back(m.text);
    return said;
  }

  bool ShownStartingWith(const std::string& head) const {
    for (const auto& s : io.shown)
      if (s.text.rfind(head, 0) == 0) return true;
    return false;
  }
  bool Shown(const std::string& text) const {
    for (const auto& s : io.shown)
      if (s.text == text) return true;
    return false;
  }

  // A division and one bill item (twelve-digit code, a name with quotes and SQL) in a
  // specialty's working file.
  static void WriteBills(const std::string& path, const std::string& itemName = kHostileName) {
    TfoSingleFile f;
    f.SetFileName(path);
    ASSERT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
    for (int i = 0; i < 2; ++i) {
      FBFXRecord& r = f.Section.GetItem(f.Section.Append())->Rec;
      r.UniqueCode = NewGUID();
      r.iType = i == 0 ? 1 : 8;
      r.NodeLevel = i;
      r.Code = i == 0 ? "0101" : "010101001001";
      r.Name = i == 0 ? "土石方工程" : itemName;
      r._Unit = i == 0 ? "" : "m3";
      r.Amount = i == 0 ? -1 : 12.5;
      r.UnitPrice = i == 0 ? -1 : 18.5;
    }
    for (TfoTableList* l : f.Lists()) ASSERT_TRUE(f.RewriteTable(*l)) << f.LastError();
    ASSERT_TRUE(f.WriteHeader()) << f.LastError();
  }

  SessionEnv env;
  ScriptedUserIO io;
};

TEST_F(InterchangeWindowTest, ExportAndImportFromTheTreeMenu) {
  auto w = NewProject(kHostileName);
  ASSERT_NE(w, nullptr);
  AddUnitAndSpecialty(*w);
  // Bill rows in the focused specialty, loaded into its grid as if typed.
  const std::string fileId = w->Session().Tree.Unit(0)->children[0]->specialty->FileId;
  w->Session().CommitCurrentNode();  // the node file exists once the grids were stored
  WriteBills(w->Session().TempDir() + fileId);
  w->Session().ReloadCurrentNode();

  const std::string out = env.root + "交换 'x';";  // the default extension is added
  io.shown.clear();
  io.inputs = {out};
  ChooseFromTreeMenu(*w, Root(*w), "N2");
  ASSERT_FALSE(io.shown.empty());
  EXPECT_EQ(io.shown[0].kind, "save");
  // The tender side's interchange file carries no prices, and the message says so.
  EXPECT_TRUE(kWithLibrary
                  ? Shown("导出成功\n文件按招标方导出，不含综合单价、合价、费率和金额等报价数据。")
                  : Shown("导出成功"));
  EXPECT_FALSE(Shown("导出失败"));
  const std::string file = out + env.ctx->settings.XmlDefaultExt;
  ASSERT_TRUE(fs::exists(file));
  const std::string xml = FileText(file);
  // With the library the file is an interchange file (root "Data"); without it the
  // standard-interface exporter's.
  EXPECT_EQ(xml.find("<Data ") != std::string::npos, kWithLibrary) << xml.substr(0, 300);
  w->close();

  // A second project of the same shape imports the file through "导入标准接口数据".
  auto w2 = NewProject("另一工程");
  ASSERT_NE(w2, nullptr);
  AddUnitAndSpecialty(*w2);
  io.shown.clear();
  io.answers = {Answer::No};  // not saved first
  io.inputs = {file};
  ChooseFromTreeMenu(*w2, Root(*w2)->child(0)->child(0), "XML2");
  // The two bill rows (a division and a bill item) came in, and the result counts them.
  // Through the library the bill item came without prices, and the result says so (the project
  // had no bill to keep figures of).
  EXPECT_TRUE(kWithLibrary
                  ? Shown("文件导入成功！\n共导入清单2行。\n文件按招标方导出，不含综合单价、合价、"
                          "费率和金额：导入的1条新清单没有这些数值，需填写综合单价后【计算】。")
                  : Shown("文件导入成功！\n共导入清单2行。"));
  EXPECT_FALSE(ShownStartingWith("文件导入失败！"));
  // The bill rows arrived in the second project's specialty, names unchanged.
  TfoSingleFile f;
  f.SetFileName(w2->Session().TempDir() +
                w2->Session().Tree.Unit(0)->children[0]->specialty->FileId);
  ASSERT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
  ASSERT_EQ(f.Section.GetCount(), 2);
  EXPECT_EQ(f.Section.GetItem(0)->Rec.Code, "0101");
  EXPECT_EQ(f.Section.GetItem(1)->Rec.Name, kHostileName);
  EXPECT_EQ(f.Section.GetItem(1)->Rec.Code, "010101001001");
  EXPECT_FALSE(fs::exists(env.app + "IOTemp.mdb"));
  w2->close();
}

// 导出标准接口数据 over an earlier file (the one already sent to the other party), on a disk that
// cannot take the new file: the earlier file stays byte for byte, nothing is left beside it, and
// the disk's reason is said; with room the one question is asked and the file is replaced. The
// other roads that write a file the user names are in
// tests/ui/main_window/files/whole_replacement_test.cpp; this one also runs with the library.
TEST_F(InterchangeWindowTest, AnExportReplacesTheEarlierFileOnlyWithAWholeOne) {
  auto w = NewProject("教学楼");
  ASSERT_NE(w, nullptr);
  AddUnitAndSpecialty(*w);
  const std::string folder = env.root + "盘/";
  fs::create_directories(folder);
  test::SmallDisk disk(folder, "size=4m");
  if (!disk.ok()) {
    std::cout << "[ passed over ] no small disk can be mounted here\n";
    return;
  }
  const std::string file = folder + "接口.XML", earlier = std::string(3000, 'e') + "上次的接口文件";
  ASSERT_TRUE(WriteFileAtomic(file, earlier));
  {
    // Ever smaller pieces, down to one byte, until the disk takes no more.
    const int fd = ::open((folder + "填满").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    for (size_t piece : {block.size(), size_t(1)})
      while (::write(fd, block.data(), piece) == ssize_t(piece)) {
      }
    ::close(fd);
  }
  const std::string question = "文件已存在，是否覆盖 [" + file + "] 文件？";
  for (bool room : {false, true}) {
    SCOPED_TRACE(room ? "with room" : "the disk full");
    if (room) fs::remove(folder + "填满");
    io.shown.clear();
    io.answers = {Answer::Ok};
    io.inputs = {file};
    ChooseFromTreeMenu(*w, Root(*w), "N2");
    std::vector<std::string> asked, informed;
    for (const auto& m : io.shown) {
      if (m.kind == "okcancel") asked.push_back(m.text);
      if (m.kind == "inform") informed.push_back(m.text);
    }
    EXPECT_EQ(asked, std::vector<std::string>{question});
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(folder)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    if (!room) {
      EXPECT_EQ(informed, std::vector<std::string>{
                              "导出失败：不能写入文件“接口.XML”（磁盘空间不足），请腾出磁盘空间后再导出。"});
      EXPECT_TRUE(FileText(file) == earlier) << "the earlier file changed";
      EXPECT_EQ(left, (std::vector<std::string>{"填满", "接口.XML"}));
    } else {
      EXPECT_EQ(informed,
                std::vector<std::string>{
                    kWithLibrary
                        ? "导出成功\n文件按招标方导出，不含综合单价、合价、费率和金额等报价数据。"
                        : "导出成功"});
      EXPECT_EQ(FileText(file).rfind("<?xml", 0), 0u);
      EXPECT_EQ(left, std::vector<std::string>{"接口.XML"});
    }
  }
  w->close();
}

// A file that holds no project, or a project without rows, into a saved project with a bill:
// one box says what the file lacks and that nothing changed, the working files are as they were,
// and 关闭 asks nothing. With the library the file is an interchange file; without it, a
// standard-interface file (an interchange file then needs the library, which is said with the
// way out).
TEST_F(InterchangeWindowTest, AFileThatBringsNothingChangesNothing) {
  struct Case {
    const char* what;
    const char* text;
    std::string said;
  };
  const std::string noProject = "文件导入失败！\n文件中没有工程数据，不能导入。\n工程没有改动。";
  const std::vector<Case> cases =
      kWithLibrary
          ? std::vector<Case>{{"an interchange file without a project",
                               "<Data Schema=\"\" Version=\"1.0\"></Data>", noProject}}
          : std::vector<Case>{
                {"a standard-interface file without a project",
                 "<?xml version=\"1.0\"?><DianZiPingBiaoProject Class=\"DianZiPingBiaoProject\"/>",
                 noProject},
                {"a project without rows",
                 "<?xml version=\"1.0\"?><DianZiPingBiaoProject Class=\"DianZiPingBiaoProject\">"
                 "<GongCheng Class=\"ZhengTiGongCheng\"/></DianZiPingBiaoProject>",
                 "文件导入失败！\n文件中没有可导入的数据。\n工程没有改动。"},
                {"an interchange file", "<Data Schema=\"\" Version=\"1.0\"></Data>",
                 "文件导入失败！\n文件是用接口库XchgIO.Dll导出的接口数据文件，程序目录中没有"
                 "XchgIO.Dll，不能导入。请把XchgIO.Dll放回程序目录（或重新安装本程序）后再导入。\n"
                 "工程没有改动。"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto w = NewProject("工程");
    ASSERT_NE(w, nullptr);
    AddUnitAndSpecialty(*w);
    TProjectSession& s = w->Session();
    const std::string spec = s.TempDir() + s.Tree.Unit(0)->children[0]->specialty->FileId;
    s.CommitCurrentNode();
    WriteBills(spec);
    s.ReloadCurrentNode();
    const std::string project = env.root + "工程.LH";
    ASSERT_TRUE(SaveProject(s, w->SaveServices, false, false, project, false, ".LH"));
    const std::vector<std::string> folders = {s.TempDir(), s.WorkDir() + s.ProjectName + "/"};
    const auto before = FilesBelow(folders);
    const std::string file = env.root + "空.XML";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
    io.shown.clear();
    io.inputs = {file};
    ChooseFromTreeMenu(*w, Root(*w)->child(0)->child(0), "XML2");
    EXPECT_EQ(Said(), std::vector<std::string>{c.said});
    EXPECT_TRUE(FilesBelow(folders) == before) << "the working files changed";
    EXPECT_EQ(BillRows(spec).size(), 2u);
    io.shown.clear();
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(io.shown.empty()) << io.shown.front().text;
  }
}

TEST_F(InterchangeWindowTest, ImportOfAFileThatIsNoInterchangeFileFails) {
  auto w = NewProject("工程");
  ASSERT_NE(w, nullptr);
  AddUnitAndSpecialty(*w);
  const std::string file = env.root + "bad.XML";
  { std::ofstream(file) << "<Data><Zygc"; }
  io.shown.clear();
  io.answers = {Answer::No};
  io.inputs = {file};
  ChooseFromTreeMenu(*w, Root(*w)->child(0)->child(0), "XML2");
  EXPECT_TRUE(ShownStartingWith("文件导入失败！"));
  EXPECT_FALSE(ShownStartingWith("文件导入成功！"));
  w->close();
}

// The single-specialty import and the field widths belong to the library path: only the
// program beside the library has these two tests.
#ifdef TL_EXPECT_XCHGIO
TEST_F(InterchangeWindowTest, SingleSpecialtyImportWithTheRootFocusedIsRefused) {
  auto w = NewProjectImportingBySingle();
  ASSERT_NE(w, nullptr);
  const std::string file = env.root + "any.XML";
  { std::ofstream(file) << "<Data/>"; }
  io.shown.clear();
  io.answers = {Answer::No};
  io.inputs = {file};
  ChooseFromTreeMenu(*w, Root(*w), "XML2");  // the whole project focused, not a specialty
  // One message: the result, its cause, and that nothing changed.
  EXPECT_TRUE(Shown("文件导入失败！\n请先在工程树中选中要导入的专业工程\n工程没有改动。"));
  EXPECT_TRUE(env.ctx->settings.ImportBySingle);  // the setting as read for this import
  w->close();
}

// 导入标准接口数据 by single specialty (ImportBySingle=1) with the 建筑 of a saved project focused,
// and a file another project exported whole (two units): the library refuses another structure.
// One message names the file's units, the specialty it was to go into and the two ways out; the
// working and saved files are as they were.
TEST_F(InterchangeWindowTest, AWholeProjectFileIntoOneSpecialtyNamesItsUnitsAndTheWayOut) {
  auto w = NewProjectImportingBySingle();
  ASSERT_NE(w, nullptr);
  TProjectSession& s = w->Session();
  ASSERT_TRUE(SaveProject(s, w->SaveServices, false, false, env.root + "工程.LH", false, ".LH"));
  const std::vector<std::string> folders = {s.TempDir(), s.WorkDir() + s.ProjectName + "/"};
  const auto before = FilesBelow(folders);
  const std::string file = env.root + "另一个工程.XML";
  {
    std::ofstream(file)
        << "<Data Schema=\"\" Version=\"1.0\"><Gcxx Gcmc=\"实验学校\"><DwgcCollector>"
           "<Dwgc Xh=\"1\" Mc=\"教学楼\"><ZygcCollector><Zygc Xh=\"1\" Lx=\"Zy_1\" "
           "Mc=\"土建\"/></ZygcCollector></Dwgc><Dwgc Xh=\"2\" Mc=\"宿舍楼\"/>"
           "</DwgcCollector></Gcxx></Data>";
  }
  io.shown.clear();
  io.inputs = {file};
  ChooseFromTreeMenu(*w, Root(*w)->child(0)->child(0), "XML2");
  EXPECT_EQ(Said(),
            std::vector<std::string>{
                "文件导入失败！\n文件中是整个工程的数据（单位工程“教学楼”、“宿舍楼”），不是一个"
                "专业工程，不能导入到专业工程“建筑”。请选择单个专业工程导出的文件；或在XchgIO.ini"
                "的[Import]中把ImportBySingle设为0，按整个工程导入。\n工程没有改动。"});
  EXPECT_TRUE(FilesBelow(folders) == before) << "the working files changed";
  w->close();
}

// The interchange fields are as wide as the project's own: the longest name a bill item holds
// goes out whole, with no warning, and comes back whole. (The design's fields were narrower: a
// 2040-character name was listed as too long and lost its end on the way back.)
TEST_F(InterchangeWindowTest, TheLongestNameAProjectHoldsGoesOutAndComesBackWhole) {
  auto w = NewProject("工程");
  ASSERT_NE(w, nullptr);
  AddUnitAndSpecialty(*w);
  const std::string fileId = w->Session().Tree.Unit(0)->children[0]->specialty->FileId;
  w->Session().CommitCurrentNode();
  const std::string longName(2047, 'N');  // the field's whole width
  WriteBills(w->Session().TempDir() + fileId, longName);
  w->Session().ReloadCurrentNode();
  io.shown.clear();
  const std::string file = env.root + "long.XML";
  io.inputs = {file};
  ChooseFromTreeMenu(*w, Root(*w), "N2");
  EXPECT_TRUE(ShownStartingWith("导出成功"));
  EXPECT_FALSE(ShownStartingWith("以下文字超过"));
  w->close();

  auto w2 = NewProject("另一工程");
  ASSERT_NE(w2, nullptr);
  AddUnitAndSpecialty(*w2);
  io.shown.clear();
  io.answers = {Answer::No};
  io.inputs = {file};
  ChooseFromTreeMenu(*w2, Root(*w2)->child(0)->child(0), "XML2");
  EXPECT_TRUE(ShownStartingWith("文件导入成功！"));
  EXPECT_FALSE(ShownStartingWith("以下文字超过"));
  TfoSingleFile f;
  f.SetFileName(w2->Session().TempDir() +
                w2->Session().Tree.Unit(0)->children[0]->specialty->FileId);
  ASSERT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
  ASSERT_EQ(f.Section.GetCount(), 2);
  EXPECT_EQ(f.Section.GetItem(1)->Rec.Name, longName);

  // A file from elsewhere whose name is longer than the field: the import says which text was
  // cut, and its result is no plain success.
  {
    std::string text;
    ASSERT_TRUE(ReadWholeFile(file, text));
    const size_t at = text.find(longName);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, longName.size(), std::string(2100, 'N'));
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  }
  io.shown.clear();
  io.inputs = {file};
  ChooseFromTreeMenu(*w2, Root(*w2)->child(0)->child(0), "XML2");
  std::vector<std::string> informs;
  for (const auto& m : io.shown)
    if (m.kind != "open" && m.kind != "yesno") informs.push_back(m.text);
  ASSERT_EQ(informs.size(), 2u);
  EXPECT_EQ(informs[0].rfind("以下文字超过工程字段的长度，导入时被截断：\n", 0), 0u) << informs[0];
  EXPECT_EQ(informs[1],
            "文件已导入，但部分文字超过工程字段的长度，导入时被截断。\n"
            "文件按招标方导出，不含综合单价、合价、费率和金额，工程中的这些数值保持不变。");
  EXPECT_FALSE(ShownStartingWith("文件导入成功！"));
  w2->close();
}
#endif  // TL_EXPECT_XCHGIO

}  // namespace
}  // namespace tl::test
