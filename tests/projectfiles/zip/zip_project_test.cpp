// Packing a project's work folder and unpacking containers.
#include "tenderloom/projectfiles/zip_project.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <iostream>
#include <optional>
#include <vector>

#include "tenderloom/base/guid.h"
#include "tenderloom/projectfiles/fo_files.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/zip_archive.h"
#include "tests/common/root_proof.h"
#include "tests/common/tools.h"
#include "tests/common/zero_bomb.h"
#include "tests/projectfiles/zip/zip_test_util.h"

namespace tl {
namespace {

using namespace ziptest;

class ZipProjectTest : public ::testing::Test {
 protected:
  ScratchDir scratch_;
  std::string work_ = scratch_ / "我的工程";
  std::string out_ = scratch_ / "out";
  ZipSignatures sigs_;  // standard until the first operation

  std::vector<std::string> MemberNames(const std::string& zip) {
    ZipSignatures program;
    SetProgramZipSignatures(program);
    ZipReader r(program);
    std::vector<std::string> names;
    if (!r.Open(zip)) return names;
    for (const ZipEntry& e : r.Entries()) names.push_back(e.name);
    return names;
  }
};

TEST_F(ZipProjectTest, PacksTheMembersInOrderAndRestoresThem) {
  const std::string P = "新建工程";
  for (const std::string& name :
       {std::string("Config.ini"), std::string("Version.ini"), std::string("QdpsParam.ini"),
        std::string("PrjInfo.ini"), std::string("hcImport.ini"), P + ".ids", P + ".idx",
        std::string("TBSM.pdf"), P + ".AQY", P + ".ZLY", P + ".SGY", P + ".JSFZR", P + ".XMFZR",
        std::string("ZBSM.pdf")}) {
    WriteFile(work_ + "/" + name, "content of " + name);
  }
  WriteFile(work_ + "/" + P + "/b.ids", SampleBytes(50000, 2));
  WriteFile(work_ + "/" + P + "/a.ids", "unit");
  WriteFile(work_ + "/" + P + "/单项/c.ids", "specialty");
  WriteFile(work_ + "/unrelated.txt", "not packed");
  const std::string zip = scratch_ / "box/p.LH";
  fs::create_directories(scratch_ / "box");

  std::string err;
  ASSERT_TRUE(ZipProject(sigs_, zip, "", P, work_, &err)) << err;
  EXPECT_EQ(sigs_.Local(), kZipProgramLocalSig);  // set by the operation and left in force
  EXPECT_EQ(MemberNames(zip),
            (std::vector<std::string>{
                "ZBSM.pdf", P + ".XMFZR", P + ".JSFZR", P + ".SGY", P + ".ZLY", P + ".AQY",
                "TBSM.pdf", P + ".idx", P + ".ids", "hcImport.ini", "PrjInfo.ini", P + "/a.ids",
                P + "/b.ids", P + "/单项/c.ids", "QdpsParam.ini", "Version.ini", "Config.ini"}));
  const std::string head = ReadFile(zip).substr(0, 4);
  EXPECT_NE(head, "PK\x03\x04");
  ASSERT_TRUE(tl::test::ToolInstalled("unzip"));
  EXPECT_NE(Shell("unzip -l '" + zip + "'"), 0);

  ASSERT_TRUE(UnzipFile(sigs_, zip, out_, "", &err)) << err;
  EXPECT_EQ(ReadFile(out_ + "/" + P + "/单项/c.ids"), "specialty");
  EXPECT_EQ(ReadFile(out_ + "/" + P + "/b.ids"), ReadFile(work_ + "/" + P + "/b.ids"));
  EXPECT_EQ(ListTree(out_).size(), 17u);  // and no staging folder left behind
}

TEST_F(ZipProjectTest, MissingMembersAreSkippedSilently) {
  WriteFile(work_ + "/P.idx", "idx");
  WriteFile(work_ + "/P.ids", "ids");
  WriteFile(work_ + "/P/1.ids", "unit");
  const std::string zip = scratch_ / "p.LH";
  std::string err;
  ASSERT_TRUE(ZipProject(sigs_, zip, "", "P", work_, &err)) << err;
  EXPECT_EQ(MemberNames(zip), (std::vector<std::string>{"P.idx", "P.ids", "P/1.ids"}));
}

// A link put at a member's place, at the top of the work folder or in the project's folder, is
// listed among the members (the save judges each before it packs) and never packed through: the
// container is not written and the one there stays as it was.
TEST_F(ZipProjectTest, ALinkAtAMembersPlaceIsListedButNeverPacked) {
  const std::string elsewhere = scratch_ / "用户的文件.txt";
  WriteFile(elsewhere, "用户自己的文件");
  for (const std::string place : {"Config.ini", "P/附件.txt", "P.XMFZR"}) {
    SCOPED_TRACE(place);
    fs::remove_all(work_);
    WriteFile(work_ + "/P.idx", "idx");
    WriteFile(work_ + "/P/1.ids", "unit");
    fs::create_directories(fs::path(work_ + "/" + place).parent_path());
    fs::create_symlink(elsewhere, work_ + "/" + place);
    bool listed = false;
    for (const ZipMember& m : ProjectMembers("P", work_))
      listed = listed || m.diskPath == work_ + "/" + place;
    EXPECT_TRUE(listed);
    const std::string zip = scratch_ / "p.LH";
    WriteFile(zip, "the container saved before");
    std::string err;
    EXPECT_FALSE(ZipProject(sigs_, zip, "", "P", work_, &err));
    EXPECT_NE(err.find(place), std::string::npos) << err;
    EXPECT_EQ(ReadFile(zip), "the container saved before");
    EXPECT_EQ(ReadFile(elsewhere), "用户自己的文件");
  }
}

TEST_F(ZipProjectTest, ReplacesAReadOnlyContainer) {
  WriteFile(work_ + "/P.idx", "new idx");
  const std::string zip = scratch_ / "p.LH";
  WriteFile(zip, "old container");
  fs::permissions(zip, fs::perms::owner_read | fs::perms::group_read);
  std::string err;
  ASSERT_TRUE(ZipProject(sigs_, zip, "", "P", work_, &err)) << err;
  EXPECT_EQ(MemberNames(zip), (std::vector<std::string>{"P.idx"}));
}

TEST_F(ZipProjectTest, AFailedPackLeavesThePreviousContainerAsItWas) {
  WriteFile(work_ + "/P.idx", "idx");
  const std::string zip = scratch_ / "p.LH";
  ASSERT_TRUE(ZipProject(sigs_, zip, "", "P", work_));
  const std::string before = ReadFile(zip);
  // A member too large for an archive without ZIP64 (a sparse file: no data is written).
  WriteFile(work_ + "/P.ids", "");
  fs::resize_file(work_ + "/P.ids", uint64_t(4) << 30);
  std::string err;
  EXPECT_FALSE(ZipProject(sigs_, zip, "", "P", work_, &err));
  EXPECT_NE(err.find("ZIP64"), std::string::npos) << err;
  EXPECT_EQ(ReadFile(zip), before);
  EXPECT_EQ(ListTree(scratch_.path()).size(), 3u) << "temporary file left behind";
}

TEST_F(ZipProjectTest, PasswordProtectedContainer) {
  WriteFile(work_ + "/P.idx", "secret idx");
  const std::string zip = scratch_ / "p.zbs";
  ASSERT_TRUE(ZipProject(sigs_, zip, "kq5837", "P", work_));
  std::string err;
  EXPECT_FALSE(UnzipFile(sigs_, zip, out_, "", &err));
  EXPECT_FALSE(UnzipFile(sigs_, zip, out_, "nope", &err));
  EXPECT_TRUE(ListTree(out_).empty());
  ASSERT_TRUE(UnzipFile(sigs_, zip, out_, "kq5837", &err)) << err;
  EXPECT_EQ(ReadFile(out_ + "/P.idx"), "secret idx");
}

TEST_F(ZipProjectTest, EmptyAndForeignArchivesGiveFalse) {
  ZipSignatures program;
  SetProgramZipSignatures(program);
  const std::string empty = scratch_ / "empty.LH";
  ZipWriter w(program);
  ASSERT_TRUE(w.Create(empty));
  ASSERT_TRUE(w.Finish());
  std::string err;
  EXPECT_FALSE(UnzipFile(sigs_, empty, out_, "", &err));
  EXPECT_NE(err.find("no members"), std::string::npos) << err;

  // An ordinary zip archive (standard signatures) is not a container.
  const std::string plain = scratch_ / "plain.zip";
  ZipWriter pw(ZipSignatures{});
  ASSERT_TRUE(pw.Create(plain));
  ASSERT_TRUE(pw.AddBytes("x", "x.txt", 1700000000));
  ASSERT_TRUE(pw.Finish());
  EXPECT_FALSE(UnzipFile(sigs_, plain, out_, "", &err));
  EXPECT_FALSE(UnzipFile(sigs_, scratch_ / "missing.LH", out_, "", &err));
  EXPECT_TRUE(ListTree(scratch_ / "out").empty());
}

TEST_F(ZipProjectTest, ReadOnlyTargetIsReplacedAndReadOnlyBitKept) {
  ZipSignatures program;
  SetProgramZipSignatures(program);
  const std::string zip = scratch_ / "c.LH";
  ZipWriter w(program);
  ASSERT_TRUE(w.Create(zip));
  ASSERT_TRUE(w.AddBytes("fresh", "doc.txt", 1700000000, false));
  ASSERT_TRUE(w.AddBytes("locked", "ro.txt", 1700000000, true));
  ASSERT_TRUE(w.Finish());
  WriteFile(out_ + "/doc.txt", "stale");
  fs::permissions(out_ + "/doc.txt", fs::perms::owner_read);
  std::string err;
  ASSERT_TRUE(UnzipFile(sigs_, zip, out_, "", &err)) << err;
  EXPECT_EQ(ReadFile(out_ + "/doc.txt"), "fresh");
  const auto roPerms = fs::status(out_ + "/ro.txt").permissions();
  EXPECT_EQ(roPerms & fs::perms::owner_write, fs::perms::none);
  EXPECT_EQ(roPerms & fs::perms::owner_exec, fs::perms::none);
  EXPECT_NE(fs::status(out_ + "/doc.txt").permissions() & fs::perms::owner_write, fs::perms::none);
}

TEST_F(ZipProjectTest, UnsafeNamesAndOversizedArchivesAreRefusedBeforeAnythingIsWritten) {
  ZipSignatures program;
  SetProgramZipSignatures(program);
  struct Case {
    const char* what;
    std::string storedName;  // the member name's bytes as stored
    size_t size;             // bytes of the member (zeros: they deflate to almost nothing)
    uint64_t cap;            // the archive's allowed unpacked size, 0 for none
  };
  const std::vector<Case> cases = {
      {"parent", "../evil.txt", 4, 0},
      {"absolute", "/tmp/evil.txt", 4, 0},
      {"parent below a folder", "a/../../evil.txt", 4, 0},
      {"drive letter", "C:/evil.txt", 4, 0},
      {"backslashes", "a\\..\\..\\evil.txt", 4, 0},
      // A GBK lead byte before '/': decoded, the slash is a separator of its own.
      {"slash swallowed by a lead byte", "\x81/../evil.txt", 4, 0},
      {"over the size cap", "big.bin", 3 << 20, uint64_t(2) << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string zip = scratch_ / "t.LH";
    // Written under a stand-in name of the same length whose bytes are then replaced, so the
    // archive stores exactly the bytes of the case.
    const std::string standIn(c.storedName.size(), 'Q');
    ZipWriter w(program);
    ASSERT_TRUE(w.Create(zip));
    ASSERT_TRUE(w.AddBytes("good", "good.txt", 1700000000));
    ASSERT_TRUE(w.AddBytes(std::string(c.size, '\0'), standIn, 1700000000));
    ASSERT_TRUE(w.Finish());
    std::string bytes = ReadFile(zip);
    int replaced = 0;
    for (size_t at = bytes.find(standIn); at != std::string::npos;
         at = bytes.find(standIn, at + standIn.size()), ++replaced)
      bytes.replace(at, standIn.size(), c.storedName);
    ASSERT_EQ(replaced, 2);  // the local header and the central directory
    WriteFile(zip, bytes);
    std::string err;
    EXPECT_FALSE(UnzipFileCapped(sigs_, zip, out_ + "/in", "", {c.cap}, &err));
    EXPECT_FALSE(err.empty());
    EXPECT_TRUE(ListTree(out_).empty());
    EXPECT_FALSE(fs::exists(out_ + "/in/?"));  // no stray folder from a decoded lead byte
    EXPECT_FALSE(fs::exists(scratch_ / "evil.txt"));
  }
  // The same archive within the cap unpacks.
  const std::string zip = scratch_ / "fits.LH";
  ZipWriter w(program);
  ASSERT_TRUE(w.Create(zip));
  ASSERT_TRUE(w.AddBytes(std::string(size_t(3) << 20, '\0'), "big.bin", 1700000000));
  ASSERT_TRUE(w.Finish());
  std::string err;
  EXPECT_TRUE(UnzipFileCapped(sigs_, zip, out_ + "/in", "", {uint64_t(3) << 20}, &err)) << err;
  EXPECT_EQ(fs::file_size(out_ + "/in/big.bin"), uintmax_t(3) << 20);
}

// An archive that is mostly a bomb: a megabyte whose one member honestly declares and inflates
// to a gigabyte, well within the total cap. It is refused from its directory, nothing written,
// with the ratio's sentence.
TEST_F(ZipProjectTest, AContainerThatIsMostlyABombIsRefusedBeforeAnythingIsWritten) {
  const std::string zip = scratch_ / "膨胀.LH";
  test::WriteZeroBombContainer(zip, "bomb.bin", uint64_t(1) << 30);
  ASSERT_LT(fs::file_size(zip), uintmax_t(3) << 19);  // about a megabyte
  const uint64_t cap = uint64_t(2048) << 20;          // [Other] PackageMaxSize's default
  std::string err;
  UnpackRefusal refusal;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(UnzipFileCapped(sigs_, zip, out_, "", {cap}, &err, &refusal));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_TRUE(refusal);
  EXPECT_EQ(refusal.declaredTotal, uint64_t(1) << 30);
  EXPECT_EQ(ListTree(scratch_.path()), std::vector<std::string>{"膨胀.LH"});
  EXPECT_EQ(
      UnpackRefusalMessage("膨胀.LH", refusal),
      "文件“膨胀.LH”解压后有 1024 MB，是文件本身的 600 倍以上，不是本程序保存的文件，不能打开！");
}

// The program's own containers stay far below the ratio bound: a bill of 8,000 empty rows (each
// with the GUID a save gives it) and the same rows without GUIDs, the most alike records a
// section file can hold, unpack under the default cap. Both are over the bound's 16 MiB floor.
TEST_F(ZipProjectTest, ContainersOfManyEmptyRowsStillUnpack) {
  for (bool guids : {true, false}) {
    SCOPED_TRACE(guids ? "rows with GUIDs" : "rows without GUIDs");
    fs::remove_all(work_);
    fs::remove_all(out_);
    fs::create_directories(work_ + "/P");
    WriteFile(work_ + "/P.idx", "index");
    const std::string spec = work_ + "/P/U0S0";
    ASSERT_TRUE(TLHSingleFile().CreateNew(spec));
    {
      TfoSingleFile f;
      f.SetFileName(spec);
      ASSERT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
      for (int i = 0; i < 8000; ++i) {
        FBFXRecord& r = f.Section.GetItem(f.Section.Append())->Rec;
        if (guids) r.UniqueCode = NewGUID();
      }
      ASSERT_TRUE(f.RewriteTable(f.Section)) << f.LastError();
      ASSERT_TRUE(f.WriteHeader()) << f.LastError();
    }
    ASSERT_GT(fs::file_size(spec), uintmax_t(16) << 20);
    const std::string zip = out_ + "/P.LH";
    fs::create_directories(out_);
    std::string err;
    ASSERT_TRUE(ZipProject(sigs_, zip, "", "P", work_ + "/", &err)) << err;
    const double ratio = double(fs::file_size(spec)) / double(fs::file_size(zip));
    RecordProperty(guids ? "ratio_with_guids" : "ratio_without_guids", int(ratio));
    UnpackRefusal refusal;
    EXPECT_TRUE(UnzipFileCapped(sigs_, zip, out_ + "/in", "",
                                {uint64_t(2048) << 20, ContainerKind::Project}, &err, &refusal))
        << err << " at " << ratio << ":1";
    EXPECT_FALSE(refusal);
    EXPECT_EQ(fs::file_size(out_ + "/in/P/U0S0"), fs::file_size(spec));
  }
}

TEST_F(ZipProjectTest, UnpackedFilesAndFoldersAreTheUsersAlone) {
  ZipSignatures program;
  SetProgramZipSignatures(program);
  const std::string zip = scratch_ / "m.LH";
  ZipWriter w(program);
  ASSERT_TRUE(w.Create(zip));
  ASSERT_TRUE(w.AddBytes("i", "P.idx", 1700000000));
  ASSERT_TRUE(w.AddBytes("s", "P/单位.ids", 1700000000));
  ASSERT_TRUE(w.AddBytes("r", "ro.txt", 1700000000, true));
  ASSERT_TRUE(w.Finish());
  const mode_t oldMask = ::umask(022);  // the usual mask would leave files readable by all
  std::string err;
  const bool ok = UnzipFile(sigs_, zip, out_, "", &err);
  ::umask(oldMask);
  ASSERT_TRUE(ok) << err;
  auto mode = [](const std::string& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  };
  EXPECT_EQ(mode(out_ + "/P.idx"), 0600u);
  EXPECT_EQ(mode(out_ + "/P/单位.ids"), 0600u);
  EXPECT_EQ(mode(out_ + "/P"), 0700u);
  EXPECT_EQ(mode(out_ + "/ro.txt"), 0400u);
}

TEST_F(ZipProjectTest, TruncatedOrCorruptArchiveChangesNothing) {
  WriteFile(work_ + "/P.idx", SampleBytes(30000, 4));
  WriteFile(work_ + "/P.ids", SampleBytes(30000, 5));
  const std::string zip = scratch_ / "p.LH";
  ASSERT_TRUE(ZipProject(sigs_, zip, "", "P", work_));
  const std::string good = ReadFile(zip);
  WriteFile(out_ + "/P.idx", "existing");
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string corrupt = good;
  corrupt[good.size() / 2] ^= 0x40;  // inside the second member's data
  const std::vector<Case> cases = {
      {"cut in the middle", good.substr(0, good.size() / 2)},
      {"end record cut", good.substr(0, good.size() - 5)},
      {"data corrupt", corrupt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bad = scratch_ / "bad.LH";
    WriteFile(bad, c.bytes);
    std::string err;
    EXPECT_FALSE(UnzipFile(sigs_, bad, out_, "", &err));
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(ListTree(out_), std::vector<std::string>{"P.idx"});
    EXPECT_EQ(ReadFile(out_ + "/P.idx"), "existing");
  }
}

TEST_F(ZipProjectTest, AMemberThatCannotBeWrittenLandsNothing) {
  ZipSignatures program;
  SetProgramZipSignatures(program);
  const std::string zip = scratch_ / "c.LH";
  ZipWriter w(program);
  ASSERT_TRUE(w.Create(zip));
  ASSERT_TRUE(w.AddBytes("first", "a.txt", 1700000000));
  ASSERT_TRUE(w.AddBytes("blocked", "sub/b.txt", 1700000000));
  ASSERT_TRUE(w.Finish());
  WriteFile(out_ + "/sub", "a file where the member needs a folder");
  std::string err;
  EXPECT_FALSE(UnzipFile(sigs_, zip, out_, "", &err));
  EXPECT_NE(err.find("in the way"), std::string::npos) << err;
  EXPECT_EQ(ListTree(out_), std::vector<std::string>{"sub"});  // a.txt did not land either
}

TEST_F(ZipProjectTest, GbkNamesWithBackslashTrailBytesSurvive) {
  const std::string P = "表淺";  // the second character's GBK trail byte is 0x5C
  WriteFile(work_ + "/" + P + ".idx", "i");
  WriteFile(work_ + "/" + P + "/淺.ids", "s");
  const std::string zip = scratch_ / "g.LH";
  ASSERT_TRUE(ZipProject(sigs_, zip, "", P, work_));
  std::string err;
  ASSERT_TRUE(UnzipFile(sigs_, zip, out_, "", &err)) << err;
  EXPECT_EQ(ListTree(out_), (std::vector<std::string>{P + ".idx", P + "/淺.ids"}));
}

// A sound archive the destination does not take: the unpacking says the system's reason, asked
// of the disk itself where it applies (a file system with no file left, not one with no space),
// the folder when it is the folder that could not be made, and the member when its own name is
// too long (the file's fault). Real failures each: a tmpfs of one block or of no file (mounted
// where the test may mount; otherwise that case is passed over, said on the output), a file size
// limit, a file in the folder's way, a 0500 folder for a child without root's permission
// override, a member name of 300 bytes.
TEST_F(ZipProjectTest, AnUnpackingTheDestinationDidNotTakeSaysTheSystemsReason) {
  ZipSignatures program;
  SetProgramZipSignatures(program);
  const std::string longName(300, 'x');
  auto archive = [&](const std::string& zip, const std::string& member) {
    ZipWriter w(program);
    ASSERT_TRUE(w.Create(zip));
    ASSERT_TRUE(w.AddBytes(SampleBytes(16384, 7), member, 1700000000));
    ASSERT_TRUE(w.Finish());
  };
  const std::string sound = scratch_ / "sound.LHGX", named = scratch_ / "named.LHGX";
  archive(sound, "s1.xml");
  archive(named, longName + ".xml");
  struct Case {
    const char* name;
    std::string zip, dest;
    std::function<bool()> prepare;  // false: this machine cannot make the case
    int errnum;
    bool noFilesLeft;
    bool folderNamed;
    std::string member;
  };
  std::optional<test::SmallDisk> disk;
  std::optional<test::FileSizeLimit> limit;
  const std::string in = out_ + "/in";
  const std::vector<Case> cases = {
      {"no space", sound, in,
       [&] {
         fs::create_directories(in);
         return disk.emplace(in, "size=4k").ok();
       },
       ENOSPC, false, false, "s1.xml"},
      {"no file left", sound, in,
       [&] {
         fs::create_directories(in);
         return disk.emplace(in, "size=64k,nr_inodes=1").ok();
       },
       ENOSPC, true, false, ""},
      {"a file size limit", sound, in, [&] { return limit.emplace(4096).ok(); }, EFBIG, false,
       false, "s1.xml"},
      {"a file in the folder's way", sound, out_ + "/blocked/in",
       [&] {
         fs::create_directories(out_);
         WriteFile(out_ + "/blocked", "x");
         return true;
       },
       ENOTDIR, false, true, ""},
      {"a member name too long", named, in, [] { return true; }, ENAMETOOLONG, false, false,
       longName + ".xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out_);
    if (!c.prepare()) {
      std::cout << "[ passed over ] " << c.name << ": cannot be made here\n";
      disk.reset();
      continue;
    }
    std::string err;
    UnpackRefusal refusal;
    UnpackWriteFailure failure;
    const bool ok = UnzipFileCapped(sigs_, c.zip, c.dest, "", {}, &err, &refusal, &failure);
    limit.reset();
    EXPECT_FALSE(ok);
    EXPECT_FALSE(refusal);
    EXPECT_EQ(failure.errnum, c.errnum) << err;
    EXPECT_EQ(failure.noFilesLeft, c.noFilesLeft);
    EXPECT_EQ(failure.folder, c.folderNamed ? c.dest : "");
    EXPECT_EQ(failure.member, c.member);
    EXPECT_EQ(failure.FileAtFault(), c.errnum == ENAMETOOLONG);
    disk.reset();
  }
  fs::remove_all(out_);

  // No permission, for a process that permission bits bind: the unpack folder cannot be made in
  // a folder it may not write.
  const std::string locked = out_ + "/locked";
  fs::create_directories(locked);
  ASSERT_EQ(::chmod(locked.c_str(), 0500), 0);
  const std::optional<std::string> refused = test::RunWithoutPermissionOverride([&] {
    UnpackWriteFailure failure;
    UnzipFileCapped(sigs_, sound, locked + "/in", "", {}, nullptr, nullptr, &failure);
    return std::to_string(failure.errnum) + (failure.folder.empty() ? "" : " folder");
  });
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(*refused, std::to_string(EACCES) + " folder");
  ::chmod(locked.c_str(), 0700);
}

}  // namespace
}  // namespace tl
