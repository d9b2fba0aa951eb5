// What the program clears and stages in stays its own ground, in the program started over the
// shipped program folder, on projects saved, closed and opened again: 打开 with a file system
// mounted inside the work folder leaves its files and opens the project; 导入造价枢纽接口数据
// beside an lhTemp/ that is not the program's (a link, another user's folder, one holding a
// mounted file system) stages in a folder of its own and runs as usual, leaving lhTemp/ and what
// it leads to as they were.
#include <sys/stat.h>
#include <unistd.h>

#include <QMenu>
#include <deque>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>

#include "tenderloom/base/app_folder.h"
#include "tests/checks/e2e/check_window_support.h"
#include "tests/common/root_proof.h"
#include "tests/costhub/costhub_fixture.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each file's bytes under `folder` (links and folders named as such), by path below it.
std::map<std::string, std::string> Contents(const std::string& folder) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string rel = it->path().lexically_relative(folder).string();
    if (it->is_symlink(ec))
      out[rel] = "link to " + fs::read_symlink(it->path(), ec).string();
    else if (it->is_directory(ec))
      out[rel] = "folder";
    else
      out[rel] = FileBytes(it->path().string());
  }
  return out;
}

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class OwnGround : public ProgramRun {
 protected:
  void SetUp() override {
    ProgramRun::SetUp();
    PlaceLibraryBesideProgram(std::string(TL_BINARY_DIR) + "/CostHubPlugIn.dll",
                              BinaryDir() + "CostHubPlugIn.dll");
  }

  // The bid file: one unit 一号楼 with one 建筑 specialty whose document holds one priced bill
  // item 平整场地, 2 × 25 = 50.
  std::string OneUnitBidFile() {
    XNode index("BudgetProject", {{"Name", "实验学校"}, {"BudgetData", ""}});
    index.Add(XNode("BudgetGroup", {{"Name", "一号楼"}, {"BudgetData", "u1.xml"}},
                    {XNode("BudgetItem", {{"Name", "建筑"}, {"BudgetData", "s1.xml"}})}));
    XNode doc("SingleProject", {{"zy", "1"}});
    doc.Add(XNode("QD", {{"Tag", "FBFX"}},
                  {Bill(G(1), 3, "010101001001", "平整场地",
                        {{"dw", "m2"}, {"gcl", "2"}, {"dj", "25"}, {"hj", "50"}})}));
    const std::string bid = root_ + "一号楼.LHGX";
    ZipSignatures sigs;
    WriteBidFile(sigs, bid, index,
                 {{"u1.xml", ToXml(XNode("SingleProject"))}, {"s1.xml", ToXml(doc)}});
    return bid;
  }

  static std::vector<std::string> TreeTexts(TFrmChild& child) {
    std::vector<std::string> out;
    for (QTreeWidgetItemIterator it(child.TreeListProject()); *it; ++it)
      out.push_back((*it)->text(0).toStdString());
    return out;
  }

  // A project 综合楼工程 (one unit, a 建筑 specialty with the bill item 挖一般土方 typed in),
  // saved as `file`, closed and opened again.
  TFrmChild* SavedAndReopened(TfrmMain& w, const std::string& file) {
    TFrmChild* child = NewProjectWithSpecialty(w, "综合楼工程", "579");
    if (!child) return nullptr;
    QTreeWidget* tree = child->TreeListProject();
    tree->setCurrentItem(tree->topLevelItem(0)->child(0)->child(0));
    QApplication::processEvents();
    EXPECT_NE(TypeBillItem(*child, {"010101002001", "挖一般土方", "m3", "3", "20"}), nullptr);
    FillRequiredInfo(child->Session(), "招标");
    io_.inputs = {file};
    Save(w);
    CloseProject(w);
    return OpenProject(w, file, "579");
  }
};

// A tmpfs with four files mounted inside the work folder, as a user may leave one: 打开 empties
// the work folder of what is the program's before it unpacks, and leaves the mounted files all
// there; the project opens as saved (nothing is called damaged). Closing the project, which
// empties the work folder again, leaves them too.
TEST_F(OwnGround, AnOpenLeavesAFileSystemMountedInTheWorkFolder) {
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  const std::string file = root_ + "综合楼工程.LH";
  TFrmChild* child = SavedAndReopened(w, file);
  ASSERT_NE(child, nullptr);
  CloseProject(w);

  const std::string mounted = r.ctx->WorkDir() + "挂载/";
  fs::create_directories(mounted);
  SmallDisk disk(mounted, "size=1m");
  if (!disk.ok()) {
    std::cout << "[ passed over ] a tmpfs in the work folder: cannot mount here\n";
    EXPECT_TRUE(w.close());
    return;
  }
  for (const char* f : {"a.ids", "b.ids", "c.idx", "d/e.xml"}) {
    fs::create_directories(fs::path(mounted + f).parent_path());
    std::ofstream(mounted + f) << f;
  }
  const auto before = Contents(mounted);
  ASSERT_EQ(before.size(), 5u);  // four files and the folder d

  io_.shown.clear();
  child = OpenProject(w, file, "579");
  ASSERT_NE(child, nullptr);
  for (const auto& m : io_.shown)
    if (m.kind == "inform") ADD_FAILURE() << m.text;
  EXPECT_EQ(TreeTexts(*child), (std::vector<std::string>{"综合楼工程", "单位工程", "建筑"}));
  EXPECT_EQ(Contents(mounted), before);
  CloseProject(w);
  EXPECT_EQ(Contents(mounted), before);
  EXPECT_TRUE(w.close());
}

// 导入造价枢纽接口数据 on the tender side, 确定 at the rebuild, with lhTemp/ in the work folder not
// the program's: a link to a folder of the user's (0755, holding files named as the bid file's
// own documents), another user's folder (0755), a folder with a tmpfs mounted inside. Each time
// the import runs as usual in a folder of its own ("文件导入成功！", the tree rebuilt from the
// file), and what stood at lhTemp/ is as it was: the link a link, its target's files and mode
// unchanged, nothing written into it, the other user's folder and the mounted files as they
// were; no folder of the import's own is left. Where this machine cannot
// mount or give a folder away, the case is passed over with a printed line.
TEST_F(OwnGround, ARebuildImportBesideAnLhTempNotTheProgramsLeavesItAsItWas) {
  const std::string bid = OneUnitBidFile();
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  const std::string work = r.ctx->WorkDir(), lhTemp = work + "lhTemp";
  const std::string outside = root_ + "用户的文件夹";
  std::optional<SmallDisk> disk;
  struct Case {
    const char* name;
    std::function<bool()> make;  // false: cannot be made here
    std::string watched;         // the folder whose content must stay
    bool modeKept;               // and its mode (lhTemp/ of the user's own is made private)
  };
  const Case cases[] = {
      {"a link named lhTemp",
       [&] {
         fs::create_directories(outside);
         for (const char* f : {"index.xml", "s1.xml", "u1.xml"})
           std::ofstream(outside + "/" + f) << "the user's " << f;
         ::chmod(outside.c_str(), 0755);
         fs::create_directory_symlink(outside, lhTemp);
         return true;
       },
       outside, true},
      {"another user's lhTemp",
       [&] {
         fs::create_directories(lhTemp);
         std::ofstream(lhTemp + "/index.xml") << "theirs";
         ::chmod(lhTemp.c_str(), 0755);
         return ::chown(lhTemp.c_str(), 12345, 12345) == 0;
       },
       lhTemp, true},
      {"a tmpfs inside lhTemp",
       [&] {
         fs::create_directories(lhTemp + "/m");
         if (!disk.emplace(lhTemp + "/m", "size=1m").ok()) return false;
         for (const char* f : {"index.xml", "s1.xml", "u1.xml", "d.ids"})
           std::ofstream(lhTemp + "/m/" + f) << "mounted " << f;
         return true;
       },
       lhTemp, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = root_ + "综合楼工程" + std::to_string(++n) + ".LH";
    TFrmChild* child = SavedAndReopened(w, file);
    ASSERT_NE(child, nullptr);
    std::error_code ec;
    fs::remove_all(lhTemp, ec);
    if (!c.make()) {
      std::cout << "[ passed over ] " << c.name << ": cannot mount or give a folder away here\n";
      CloseProject(w);
      continue;
    }
    const auto before = Contents(c.watched);
    const unsigned mode = ModeOf(c.watched);
    ASSERT_FALSE(before.empty());

    io_.shown.clear();
    io_.answers = {Answer::Ok, Answer::Ok, Answer::Ok};
    io_.inputs = {bid};
    QTreeWidget* tree = child->TreeListProject();
    tree->setCurrentItem(tree->topLevelItem(0));
    QApplication::processEvents();
    child->PopMenu()->findChild<QAction*>("N8")->trigger();
    QApplication::processEvents();
    std::vector<std::string> said;
    for (const auto& m : io_.shown)
      if (m.kind != "open") said.push_back(m.text);
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back().rfind("文件导入成功！", 0), 0u) << said.back();
    EXPECT_EQ(TreeTexts(*child), (std::vector<std::string>{"综合楼工程", "一号楼", "建筑"}));

    EXPECT_EQ(Contents(c.watched), before);
    if (c.modeKept) {
      EXPECT_EQ(ModeOf(c.watched), mode);
    }
    if (c.watched == outside) {
      EXPECT_TRUE(fs::is_symlink(lhTemp));
      EXPECT_EQ(fs::read_symlink(lhTemp, ec).string(), outside);
    }
    for (const auto& e : fs::directory_iterator(work))
      EXPECT_NE(e.path().filename().string().rfind("costhub-unpack-", 0), 0u) << e.path();

    // Saved and opened again, the import is there. Another user's lhTemp/ stays in the work
    // folder through the closing, so 打开 cannot empty the work folder: it says so, naming it, and
    // opens once the user has taken it away.
    ASSERT_NO_FATAL_FAILURE(Save(w));
    ASSERT_NO_FATAL_FAILURE(CloseProject(w));
    if (c.watched == lhTemp && c.modeKept) {
      EXPECT_EQ(Contents(c.watched), before);
      io_.shown.clear();
      EXPECT_EQ(OpenProject(w, file, "579"), nullptr);
      std::vector<std::string> informed;
      for (const auto& m : io_.shown)
        if (m.kind == "inform") informed.push_back(m.text);
      ASSERT_EQ(informed.size(), 1u);
      EXPECT_EQ(informed[0],
                "不能打开此文件！\n不能清空工作文件夹：“lhTemp”不能删除（没有权限），"
                "请移走它（必要时请管理员帮助），或把环境变量 TENDERLOOM_HOME 指向另一个文件夹，"
                "然后再打开。");
      EXPECT_EQ(Contents(c.watched), before);
      fs::remove_all(lhTemp, ec);
    }
    child = OpenProject(w, file, "579");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(TreeTexts(*child), (std::vector<std::string>{"综合楼工程", "一号楼", "建筑"}));
    CloseProject(w);
    disk.reset();
    fs::remove(lhTemp, ec);
    fs::remove_all(lhTemp, ec);
    fs::remove_all(outside, ec);
  }
  EXPECT_TRUE(w.close());
}

}  // namespace
}  // namespace tl::test
