// The bounds on containers from other parties, checked from the directory before anything is
// written: a bomb padded so that the whole archive keeps the ratio, a member that inflates beyond
// what it declares, too many members, and members a container of its kind never holds.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "tenderloom/projectfiles/zip_project.h"
#include "tests/common/zero_bomb.h"
#include "tests/projectfiles/zip/zip_test_util.h"

namespace tl {
namespace {

using namespace ziptest;
using test::ForgedMember;
using test::WriteForgedContainer;

constexpr uint64_t kCap = uint64_t(2048) << 20;  // [Other] PackageMaxSize's default

class UnpackBoundsTest : public ::testing::Test {
 protected:
  ScratchDir scratch_;
  std::string out_ = scratch_ / "out";
  ZipSignatures sigs_;

  // Unpacks `zip` within the bounds, timing it; the refusal's sentence for the user (empty when
  // the bounds let it through) and whether it unpacked.
  struct Result {
    bool ok = false;
    std::string said;
    std::string error;
    std::chrono::steady_clock::duration took{};
  };
  Result Unpack(const std::string& zip, ContainerKind kind) {
    Result r;
    UnpackRefusal refusal;
    const auto start = std::chrono::steady_clock::now();
    r.ok = UnzipFileCapped(sigs_, zip, out_, "", {kCap, kind}, &r.error, &refusal);
    r.took = std::chrono::steady_clock::now() - start;
    if (refusal) r.said = UnpackRefusalMessage(fs::path(zip).filename().string(), refusal);
    return r;
  }
};

std::string RandomBytes(size_t n) {
  std::mt19937 rng(7);
  std::string s(n, '\0');
  for (char& c : s) c = char(rng());
  return s;
}

// A gigabyte of zeros packs to about a megabyte; 1.7 MB of incompressible bytes beside it bring
// the whole archive to about 390:1, inside the archive's 600:1. The bomb's own ratio refuses it
// from the directory, and nothing is written.
TEST_F(UnpackBoundsTest, APaddedBombIsRefusedByItsOwnRatioBeforeAnythingIsWritten) {
  const std::string zip = scratch_ / "垫充.LH";
  WriteForgedContainer(zip, {{"P.idx", 0, "index", {}},
                             {"P/pad.bin", 0, RandomBytes(1700000), {}},
                             {"P/bomb.ids", uint64_t(1) << 30, {}, {}}});
  const uint64_t packed = fs::file_size(zip);
  ASSERT_LT((uint64_t(1) << 30) / packed, 600u)
      << "the padding must keep the whole archive's ratio";
  const Result r = Unpack(zip, ContainerKind::Project);
  EXPECT_FALSE(r.ok);
  EXPECT_LT(r.took, std::chrono::seconds(2));
  EXPECT_EQ(r.said,
            "文件“垫充.LH”中的“P/bomb.ids”解压后有 1024 MB，是其压缩后大小的 600 倍以上，不是本程序"
            "保存的文件，不能打开！");
  EXPECT_EQ(ListTree(scratch_.path()), std::vector<std::string>{"垫充.LH"});
}

// The bounds read what members declare; the reader holds each member to it. A member that
// declares a kilobyte and inflates to a gigabyte passes the directory and is stopped at its first
// bytes over the kilobyte: the archive is refused and nothing lands.
TEST_F(UnpackBoundsTest, AMemberThatInflatesBeyondWhatItDeclaresIsStoppedThere) {
  const std::string zip = scratch_ / "谎报.LH";
  WriteForgedContainer(zip,
                       {{"P.idx", 0, "index", {}}, {"P/bomb.ids", uint64_t(1) << 30, {}, 1024}});
  const Result r = Unpack(zip, ContainerKind::Project);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.said, "");  // not the bounds: the reader
  EXPECT_NE(r.error.find("longer than recorded"), std::string::npos) << r.error;
  EXPECT_LT(r.took, std::chrono::seconds(2));
  EXPECT_EQ(ListTree(scratch_.path()), std::vector<std::string>{"谎报.LH"});
}

// A project holds one file per unit and per specialty beside its fourteen fixed files: 4,096
// members unpack, one more is refused from the directory with nothing written. 60,000 members of
// a few bytes each (the shape that kept an open busy for minutes) are refused at once.
TEST_F(UnpackBoundsTest, MoreMembersThanAProjectHoldsAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    size_t members;
    bool unpacks;
    const char* said;
  } cases[] = {
      {4096, true, ""},
      {4097, false,
       "文件“多.LH”中有 4097 个文件，一个工程不会有这么多文件（最多 4096 个），不能打开！"},
      {60000, false,
       "文件“多.LH”中有 60000 个文件，一个工程不会有这么多文件（最多 4096 个），不能打开！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.members);
    fs::remove_all(out_);
    const std::string zip = scratch_ / "多.LH";
    test::WriteManyMemberContainer(zip, c.members, "P/U", {"P.idx", "P.ids"});
    const Result r = Unpack(zip, ContainerKind::Project);
    EXPECT_EQ(r.ok, c.unpacks) << r.error;
    EXPECT_EQ(r.said, c.said);
    if (c.unpacks) {
      EXPECT_EQ(ListTree(out_).size(), c.members);
    } else {
      EXPECT_LT(r.took, std::chrono::seconds(2));
      EXPECT_EQ(ListTree(scratch_.path()), std::vector<std::string>{"多.LH"});
    }
  }
}

// A project container holds what ZipProject stores: the fixed files of one project name P
// (names compared ignoring ASCII case, as the program looks them up) and files below the folder
// P. A package holds bare file names. The cost product's files may hold any names.
TEST_F(UnpackBoundsTest, MembersAContainerOfItsKindNeverHoldsAreRefused) {
  const std::vector<std::string> project = {
      "ZBSM.pdf",     "教学楼.XMFZR",  "教学楼.JSFZR", "教学楼.SGY",   "教学楼.ZLY",  "教学楼.AQY",
      "TBSM.pdf",     "教学楼.idx",    "教学楼.ids",   "hcImport.ini", "PrjInfo.ini", "教学楼/U1",
      "教学楼/子/S1", "QdpsParam.ini", "Version.ini",  "config.INI"};
  struct Case {
    const char* what;
    ContainerKind kind;
    std::vector<std::string> names;
    const char* said;  // "" when it unpacks
  } cases[] = {
      {"a project's own members", ContainerKind::Project, project, ""},
      {"only the index, in other letter case", ContainerKind::Project, {"P.IDX", "p/u1"}, ""},
      {"a file the program never writes",
       ContainerKind::Project,
       {"P.idx", "P/U1", "run.sh"},
       "文件“t.LH”中有本程序不会保存的“run.sh”，不能打开！"},
      {"a folder beside the project's",
       ContainerKind::Project,
       {"P.idx", "Q/U1"},
       "文件“t.LH”中有本程序不会保存的“Q/U1”，不能打开！"},
      {"a second project's index",
       ContainerKind::Project,
       {"P.idx", "Q.idx"},
       "文件“t.LH”中有本程序不会保存的“Q.idx”，不能打开！"},
      {"a package's bare names", ContainerKind::Package, {"BusConf.xml", "a.LH", "b.pdf"}, ""},
      {"a folder in a package",
       ContainerKind::Package,
       {"BusConf.xml", "sub/a.LH"},
       "文件“t.LH”中有本程序不会保存的“sub/a.LH”，不能打开！"},
      {"the cost product's folders", ContainerKind::Foreign, {"index.xml", "sub/a.xml"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(out_);
    const std::string zip = scratch_ / "t.LH";
    std::vector<ForgedMember> members;
    for (const std::string& n : c.names) members.push_back({n, 0, "x", {}});
    WriteForgedContainer(zip, members);
    const Result r = Unpack(zip, c.kind);
    EXPECT_EQ(r.said, c.said);
    EXPECT_EQ(r.ok, std::string(c.said).empty()) << r.error;
    if (r.ok)
      EXPECT_EQ(ListTree(out_).size(), c.names.size());
    else
      EXPECT_FALSE(fs::exists(out_));
  }
}

// The count, the per-member ratio and the names do not hang on the size cap: a cap of 0 (what a
// caller that forgets to set one passes), the largest cap there is, and the plain UnzipFile,
// which names none, all refuse the same three archives from the directory with the same
// sentence, and nothing is written.
TEST_F(UnpackBoundsTest, TheCountTheRatioAndTheNamesHoldWhateverTheCap) {
  const std::string many = scratch_ / "多.LH";
  test::WriteManyMemberContainer(many, 4097, "P/U", {"P.idx"});
  const std::string padded = scratch_ / "垫充.LH";
  WriteForgedContainer(padded, {{"P.idx", 0, "index", {}},
                                {"P/pad.bin", 0, RandomBytes(1700000), {}},
                                {"P/bomb.ids", uint64_t(1) << 30, {}, {}}});
  const std::string strange = scratch_ / "怪.LH";
  WriteForgedContainer(strange, {{"P.idx", 0, "index", {}}, {"run.sh", 0, "x", {}}});
  struct Archive {
    std::string zip;
    ContainerKind kind;
    const char* said;
  } archives[] = {
      {many, ContainerKind::Foreign,
       "文件“多.LH”中有 4097 个文件，一个工程不会有这么多文件（最多 4096 个），不能打开！"},
      {padded, ContainerKind::Foreign,
       "文件“垫充.LH”中的“P/bomb.ids”解压后有 1024 MB，是其压缩后大小的 600 倍以上，不是本程序"
       "保存的文件，不能打开！"},
      {strange, ContainerKind::Project, "文件“怪.LH”中有本程序不会保存的“run.sh”，不能打开！"},
  };
  const std::vector<std::string> before = ListTree(scratch_.path());
  for (const Archive& a : archives) {
    for (uint64_t cap : {uint64_t(0), ~uint64_t(0)}) {
      SCOPED_TRACE(a.zip + " under a cap of " + std::to_string(cap));
      UnpackRefusal refusal;
      std::string error;
      EXPECT_FALSE(UnzipFileCapped(sigs_, a.zip, out_, "", {cap, a.kind}, &error, &refusal));
      EXPECT_EQ(UnpackRefusalMessage(fs::path(a.zip).filename().string(), refusal), a.said);
    }
  }
  // The plain unpacking: any names (the settings archive's), but the count and the ratio hold.
  std::string error;
  EXPECT_FALSE(UnzipFile(sigs_, many, out_, "", &error));
  EXPECT_NE(error.find("4097 members"), std::string::npos) << error;
  EXPECT_FALSE(UnzipFile(sigs_, padded, out_, "", &error));
  EXPECT_NE(error.find("P/bomb.ids"), std::string::npos) << error;
  EXPECT_EQ(ListTree(scratch_.path()), before);
}

}  // namespace
}  // namespace tl
