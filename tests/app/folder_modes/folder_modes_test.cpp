// Every folder the program makes under its work folder is the user's alone from the moment it
// exists: under the usual umask 022 a folder made 0755 and set to 0700 afterwards is open to
// other local users in between. The program is started over the shipped program folder (whose
// settings archive is unpacked through ".setinfo-unpack-<pid>"), a project is made and saved
// (its node folder written by 保存) and a budget document (.lhx) is imported (unpacked through
// lhTemp/); the mode of each folder is taken as the folder is made.
#include <sys/stat.h>
#include <unistd.h>

#include "tenderloom/projectfiles/zip_archive.h"
#include "tenderloom/projectfiles/zip_signatures.h"
#include "tests/app/folder_modes/folder_births.h"
#include "tests/checks/e2e/check_window_support.h"
#include "tests/costhub/costhub_fixture.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

class FolderModes : public ProgramRun {
 protected:
  void SetUp() override {
    ProgramRun::SetUp();
    PlaceLibraryBesideProgram(std::string(TL_BINARY_DIR) + "/CostHubPlugIn.dll",
                              BinaryDir() + "CostHubPlugIn.dll");
    oldMask_ = ::umask(022);  // the usual mask: a folder made with 0777 would be 0755
  }
  void TearDown() override {
    StopWatchingFolderBirths();
    ::umask(oldMask_);
    ProgramRun::TearDown();
  }

  // The folders made since the last call, each with its mode at creation; none may be open to
  // anyone but the user. `expected` are names that must be among them (the step's own folders,
  // so the watch is seen to work).
  void ExpectPrivateBirths(const char* step, const std::vector<std::string>& expected) {
    SCOPED_TRACE(step);
    std::vector<std::string> names;
    for (const FolderBirth& b : TakeFolderBirths()) {
      EXPECT_EQ(b.mode, 0700u) << b.path << " was made " << std::oct << b.mode;
      names.push_back(fs::path(b.path).filename().string());
    }
    for (const std::string& e : expected)
      EXPECT_NE(std::find(names.begin(), names.end(), e), names.end())
          << e << " was not made; made: " << ::testing::PrintToString(names);
  }

  mode_t oldMask_ = 022;
};

TEST_F(FolderModes, EveryFolderMadeUnderTheWorkFolderIsPrivateFromItsCreation) {
  // A budget document of the cost product: one specialty document in a package.
  const std::string lhx = root_ + "土建.lhx";
  {
    ZipSignatures sigs;
    SetProgramZipSignatures(sigs);
    ZipWriter zw(sigs);
    ASSERT_TRUE(zw.Create(lhx));
    ASSERT_TRUE(zw.AddBytes(ToXml(FullSingleDocument()), "土建.xml", 0));
    ASSERT_TRUE(zw.Finish());
  }
  const std::string work = home_ + "我的工程";
  WatchFolderBirths(work);

  // The start: the work folder, its Temp/, and the settings archive's unpacking.
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  ExpectPrivateBirths("start", {"我的工程", ".setinfo-unpack-" + std::to_string(::getpid())});

  // 保存 of a new project with a unit and a specialty writes its node folder.
  TFrmChild* child = NewProjectWithSpecialty(w, "教学楼", "579");  // 建筑
  ASSERT_NE(child, nullptr);
  TProjectSession& s = child->Session();
  FillRequiredInfo(s, r.ctx->setInfo.TenderSide ? "招标" : "投标");
  TakeFolderBirths();  // what the new project made is not the step's
  io_.inputs = {root_ + "教学楼.LH"};
  Save(w);
  ExpectPrivateBirths("保存", {s.ProjectName});

  // 导入造价枢纽 of the .lhx package on the specialty: unpacked through lhTemp/.
  io_.shown.clear();
  io_.answers = {Answer::Ok, Answer::Ok};
  io_.inputs = {lhx};
  child->PopMenu()->findChild<QAction*>("N9")->trigger();
  // The document was read: its removal question came, and nothing was refused. (Its 零星项目
  // table holds no total row, so the import's calculation cannot run over it: said, no refusal.)
  bool asked = false;
  for (const auto& m : io_.shown) {
    asked = asked || m.kind == "okcancel";
    if (m.kind == "inform")
      EXPECT_EQ(m.text.rfind("金额未能自动计算：零星项目中找不到合计行，无法计算。", 0), 0u)
          << m.text;
  }
  EXPECT_TRUE(asked);
  ExpectPrivateBirths("导入造价枢纽", {"lhTemp"});

  StopWatchingFolderBirths();
  CloseProject(w);
  r.mainWindow->close();
}

}  // namespace
}  // namespace tl::test
