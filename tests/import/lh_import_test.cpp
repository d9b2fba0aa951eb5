// The packed-project import: a project packed into the program's container merged into another
// project of the same shape, parts paired by file name.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "tenderloom/exchange/fo_configs.h"
#include "tenderloom/import/lh_importer.h"
#include "tenderloom/projectfiles/fo_files.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tests/common/import_env.h"
#include "tests/common/root_proof.h"
#include "tests/common/zero_bomb.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

class LhImport : public ::testing::Test {
 protected:
  LhImport() {
    root = ::testing::TempDir() + "/lh_import_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(root);
    app = root + "/app";
    work = root + "/work/";  // the packed project's work folder: P.ids and P/
    dst = root + "/dst/";
    scratch = root + "/scratch";
    for (const std::string& d : {app, work + "P", dst, scratch}) fs::create_directories(d);
    env.ProgramFolder = app;
    env.Settings.TenderSide = false;  // the bidder carries prices into a supplement
    env.Log = [this](const std::string& line) { log += line + "\n"; };
    test::WriteOpenConfigs(app);
    tree.ProjectStem = "P";
    tree.Units.push_back({"U0", {{1, "U0S0"}}});
  }
  ~LhImport() override { fs::remove_all(root); }

  // Source: a bill item priced, with lock flag 6, and a fee row; target: the same keys, priced 0
  // and with a control price of its own.
  void MakeProjects() {
    ASSERT_TRUE(TLHProjectFile().CreateNew(work + "P.ids"));
    ASSERT_TRUE(TLHMonomialFile().CreateNew(work + "P/U0"));
    ASSERT_TRUE(TLHSingleFile().CreateNew(work + "P/U0S0"));
    ASSERT_TRUE(TLHProjectFile().CreateNew(dst + "Temp.ids"));
    ASSERT_TRUE(TLHMonomialFile().CreateNew(dst + "U0"));
    ASSERT_TRUE(TLHSingleFile().CreateNew(dst + "U0S0"));
    guid = NewGUID();
    feeGuid = NewGUID();
    test::WriteSectionFile<TfoSingleFile>(work + "P/U0S0", [&](TfoSingleFile& f) {
      auto& b = f.Section.GetItem(f.Section.Append())->Rec;
      b.UniqueCode = guid;
      b.iType = 8;
      b.Code = "010101001001";
      b.Name = "平整场地";
      b._Unit = "m2";
      b.Amount = 100;
      b.UnitPrice = 12.5;
      b.SumPrice = 1250;
      b.ControlPrice = 0;  // the package's record holds one, but it is not carried
      b.FlagLock = 6;
      auto& q = f.QF.GetItem(f.QF.Append())->Rec;
      q.UniqueCode = feeGuid;
      q.MarkCode = "F1";
      q.SumPrice = 321;
    });
    test::WriteSectionFile<TfoSingleFile>(dst + "U0S0", [&](TfoSingleFile& f) {
      auto& b = f.Section.GetItem(f.Section.Append())->Rec;
      b.UniqueCode = guid;
      b.iType = 8;
      b.Code = "010101001001";
      b.Amount = 100;
      b.ControlPrice = 13;
      b.FlagLock = 3;
      auto& q = f.QF.GetItem(f.QF.Append())->Rec;
      q.UniqueCode = feeGuid;
      q.MarkCode = "F1";
      q.FlagLock = 3;
    });
    SetProgramZipSignatures(sigs);
    std::string error;
    ASSERT_TRUE(ZipProject(sigs, pack, "", "P", work, &error)) << error;
  }

  std::string root, app, work, dst, scratch, log;
  std::string pack = "";
  TGUID guid{}, feeGuid{};
  ZipSignatures sigs;
  TImportEnv env;
  TImportTree tree;
};

TEST_F(LhImport, PackedProjectMergesIntoAnotherByFileName) {
  pack = root + "/P.LH";
  MakeProjects();
  TLhImporter im(sigs, tree, {dst, root, app}, "P", pack, env);
  im.TempParent = scratch;
  EXPECT_TRUE(im.Execute()) << log;
  EXPECT_FALSE(fs::exists(im.LastFolder()));
  EXPECT_TRUE(fs::is_empty(scratch));

  TfoSingleFile back;
  back.SetFileName(dst + "U0S0");
  ASSERT_TRUE(back.ReadHeader() && back.LoadTables());
  ASSERT_EQ(back.Section.GetCount(), 1);
  const FBFXRecord& b = back.Section.GetItem(0)->Rec;
  EXPECT_EQ(b.UnitPrice, 12.5);
  EXPECT_EQ(b.SumPrice, 1250);
  EXPECT_EQ(b.Name, "平整场地");
  EXPECT_EQ(b.ControlPrice, -1);  // not carried: empty, never a control price of 0
  ASSERT_EQ(back.QF.GetCount(), 1);
  EXPECT_EQ(back.QF.GetItem(0)->Rec.SumPrice, 321);
}

TEST_F(LhImport, PartsWithoutTheirFileFailButTheOthersImport) {
  pack = root + "/P.LH";
  MakeProjects();
  TImportTree other = tree;
  other.Units.push_back({"U9", {{1, "U9S0"}}});  // no such files in the package
  ASSERT_TRUE(TLHMonomialFile().CreateNew(dst + "U9"));
  const auto before = fs::file_size(dst + "U9");
  TLhImporter im(sigs, other, {dst, root, app}, "P", pack, env);
  im.TempParent = scratch;
  EXPECT_FALSE(im.Execute());
  EXPECT_EQ(fs::file_size(dst + "U9"), before);
  TfoSingleFile back;
  back.SetFileName(dst + "U0S0");
  ASSERT_TRUE(back.ReadHeader() && back.LoadTables());
  EXPECT_EQ(back.Section.GetItem(0)->Rec.UnitPrice, 12.5);

  // Another stem, and a package that is no container: nothing found, folder still removed.
  TImportTree renamed = tree;
  renamed.ProjectStem = "Q";
  TLhImporter im2(sigs, renamed, {dst, root, app}, "P", pack, env);
  im2.TempParent = scratch;
  EXPECT_FALSE(im2.Execute());
  TLhImporter im3(sigs, tree, {dst, root, app}, "P", root + "/missing.LH", env);
  im3.TempParent = scratch;
  EXPECT_FALSE(im3.Execute());
  EXPECT_TRUE(fs::is_empty(scratch));
}

// The importer's own bounds, with no cap set by its caller: a packed project of 4,097 members
// (one more than any project holds) is refused from its directory with the count's sentence;
// nothing is unpacked and the target stays as it was.
TEST_F(LhImport, AFileOfMoreMembersThanAProjectHoldsIsRefusedByTheImportersOwnBounds) {
  pack = root + "/P.LH";
  MakeProjects();  // the target's files
  pack = root + "/多.LH";
  test::WriteManyMemberContainer(pack, 4097, "P/U", {"P.idx", "P.ids"});
  const auto before = fs::last_write_time(dst + "U0S0");
  TLhImporter im(sigs, tree, {dst, root, app}, "P", pack, env);
  im.TempParent = scratch;
  EXPECT_FALSE(im.Execute());
  EXPECT_FALSE(im.Unpacked());
  EXPECT_EQ(im.OverCapMessage(),
            "文件“多.LH”中有 4097 个文件，一个工程不会有这么多文件（最多 4096 个），不能打开！");
  EXPECT_TRUE(fs::is_empty(scratch));
  EXPECT_EQ(fs::last_write_time(dst + "U0S0"), before);
}

// The folder the merge unpacks into takes nothing: a disk with no byte left, with no file left
// (a tmpfs mounted on it, where the test may mount), or read-only. Nothing is unpacked, the
// importer says the disk's reason, not that the file is damaged, and the target is as it was.
TEST_F(LhImport, AFolderThatTakesNothingIsTheDisksFaultNotTheFiles) {
  pack = root + "/P.LH";
  MakeProjects();
  struct Case {
    const char* name;
    const char* options;  // the tmpfs's; "" : the folder bound read-only
    const char* text;
  };
  const Case cases[] = {
      // One page: the second member finds none.
      {"no space", "size=4k",
       "不能把“P.LH”解压到工作文件夹（磁盘空间不足），请腾出磁盘空间后再合并。"},
      // The root, the unpack folder and its staging folder: no member gets a file.
      {"no file left", "nr_inodes=3",
       "不能把“P.LH”解压到工作文件夹（磁盘上的文件数已达上限），请删除不用的文件后再合并。"},
      {"read-only", "",
       "不能把“P.LH”解压到工作文件夹（磁盘是只读的），请让工作文件夹所在的磁盘可以写入后再合并。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = fs::last_write_time(dst + "U0S0");
    std::optional<test::SmallDisk> disk;
    std::optional<test::ReadOnlyFolder> readOnly;
    const bool made =
        *c.options ? disk.emplace(scratch, c.options).ok() : readOnly.emplace(scratch).ok();
    if (!made) {
      std::cout << "[ passed over ] " << c.name << ": cannot be made here\n";
      continue;
    }
    TLhImporter im(sigs, tree, {dst, root, app}, "P", pack, env);
    im.TempParent = scratch;
    EXPECT_FALSE(im.Execute());
    EXPECT_FALSE(im.Unpacked());
    EXPECT_TRUE(im.OverCapMessage().empty());
    ASSERT_TRUE(im.WriteFailure());
    EXPECT_FALSE(im.WriteFailure().FileAtFault());
    EXPECT_EQ(UnpackWriteFailedText("P.LH", im.WriteFailure(), "合并"), c.text);
    EXPECT_TRUE(fs::is_empty(scratch)) << "the unpack folder is left";
    disk.reset();
    readOnly.reset();
    EXPECT_EQ(fs::last_write_time(dst + "U0S0"), before);
  }
}

TEST_F(LhImport, BillItemLockFlagAndSubItemsReachTheModel) {
  ASSERT_TRUE(TLHSingleFile().CreateNew(work + "S"));
  test::WriteSectionFile<TfoSingleFile>(work + "S", [](TfoSingleFile& f) {
    auto& b = f.UnitMeasureTec.GetItem(f.UnitMeasureTec.Append())->Rec;
    b.FlagLock = 6;
    b.ControlPrice = 9;
  });
  auto model = SpecialtyFromSectionFile(work + "S");
  ASSERT_EQ(model->JiShuCuoShi->Count(), 1u);
  EXPECT_EQ(model->JiShuCuoShi->At(0)->LockFlag, 6);
  EXPECT_EQ(model->JiShuCuoShi->At(0)->KongZhiDanJia, -1);
  EXPECT_EQ(model->JiShuCuoShi->At(0)->ZiMu->Count(), 0u);  // empty long text: no sub-items
  EXPECT_THROW(SpecialtyFromSectionFile(work + "none"), std::runtime_error);
}

}  // namespace
}  // namespace tl
