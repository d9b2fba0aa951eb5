// The index file: exact bytes, side and state rules on reading, price modes, old files and
// refusal of damaged or hostile files.
#include "tenderloom/project/index_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "binder_fixture.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/shell/disk_serial.h"
#include "tenderloom/shell/machine_info.h"

namespace tl {
namespace {

// Encodes a string as the index file does: a little-endian u32 byte count followed by the bytes.
// So Str("-1") is 02 00 00 00 '-' '1', and Str("") is four zero bytes.
std::string Str(std::string_view gbk) {
  std::string s;
  uint32_t n = uint32_t(gbk.size());
  for (int i = 0; i < 4; ++i) s.push_back(char((n >> (8 * i)) & 0xFF));
  return s + std::string(gbk);
}
// Four little-endian bytes of a signed value, so I32(-5) gives FB FF FF FF.
std::string I32(int32_t v) {
  uint32_t u = uint32_t(v);
  return {char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF), char((u >> 24) & 0xFF)};
}

// A project with two units. The first has SameCount 2, a fee and three specialties with types 1 to
// 3 and PriceMode 0, 1, 0; the second has default attributes and no specialties. The name is
// copied before AddSpecialty because argument evaluation order is unspecified, and s may already
// be moved into the parameter when a reference to its name would be read.
TProjectTree SampleTree() {
  TProjectTree t;
  auto p = std::make_unique<TPrjAttri>();
  p->ProjectName = "教学楼";
  p->PasswordDigest = "d47674ac2c7e54972b55dccb0338e717";
  p->ProjectId = "{11111111-2222-3333-4444-555555555555}";
  t.SetRoot("教学楼", std::move(p));
  auto u = std::make_unique<TProgramAttri>();
  u->UnitName = "一号楼";
  u->SameCount = 2;
  u->UnitFee = "1234.5";
  u->UnitId = "{AAAAAAAA-2222-3333-4444-555555555555}";
  auto* un = t.AddUnit("一号楼", std::move(u));
  for (int i = 0; i < 3; ++i) {
    auto s = std::make_unique<TUnitAttri>();
    s->SpecialtyName = "专业" + std::to_string(i);
    s->SameCount = 1;
    s->SpecialtyType = i + 1;
    s->FileId = "{BBBBBBBB-2222-3333-4444-55555555555" + std::to_string(i) + "}";
    s->PriceMode = uint8_t(i % 2);
    std::string name = s->SpecialtyName;
    t.AddSpecialty(un, name, std::move(s));
  }
  t.AddUnit("二号楼", std::make_unique<TProgramAttri>());
  return t;
}

// Config.ini supplies version 13, project type 3 and the "|" delimiter. With the bid side, state
// 254 and a blank disk, every byte of the written Temp.idx is fixed.
TEST(IndexFile, EmptyProjectHasExactBytes) {
  test::BinderFolder f;
  f.WriteIni("Config.ini",
             "[Other]\nHardWareInfoDelimiter=|\nProjectType=3\n[Version]\nVersion=13\n");
  auto ctx = f.Context();
  ctx->LoadAppSettings();
  ctx->InitAppEnvironment();
  ctx->setInfo.TenderSide = false;
  ctx->setInfo.FileState = 254;
  ctx->setInfo.BillStandard = "0";
  TProjectTree tree;
  auto p = std::make_unique<TPrjAttri>();
  p->ProjectName = "工程";
  tree.SetRoot("工程", std::move(p));
  FakeMachineInfo m;
  m.disk = " ";
  m.cpu = "BFEBFBFF000306A9";
  FakeDiskSerialReader disk("", "");
  THardwareInfoDelimiter d(ctx->AppPath());
  std::string err;
  ASSERT_TRUE(WriteIndexFile(*ctx, tree, false, m, disk, d, &err)) << err;
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(ctx->TempDir() + "Temp.idx", bytes));

  // The four leading bytes are the version, the file state and the project type, then a zero byte.
  std::string want = {char(13), char(254), char(3), char(0)};
  want += Str("") + Str("") + Str(Utf8ToGbk("工程"));
  want += Str("-1") + Str("0");  // bid side, not final, not written to disc
  want += Str("") + Str("");
  want += Str("|BFEBFBFF000306A9||");  // empty disk, board and adapter keep their separators
  want += std::string(4, '\0');        // no units
  want += Str("v3.2.1.1");             // marker, then an empty price-mode block
  EXPECT_EQ(bytes, want);
  EXPECT_EQ(std::string(4, '\0'), Str(""));  // an empty string is four zero bytes
}

// Each row gives the side, final, IsOriginal and the two expected flag strings. The tender side
// writes "0","0" unless final or original turns the first into "-1". The bid side always writes
// "-1" first, and "-1" second as well when final or original.
TEST(IndexFile, FlagsByModeAndFinal) {
  struct Case {
    bool tender, final_, original;
    const char* item8;
    const char* item9;
  } cases[] = {
      {true, false, false, "0", "0"},   {true, true, false, "-1", "0"},
      {true, false, true, "-1", "0"},   {false, false, false, "-1", "0"},
      {false, true, false, "-1", "-1"}, {false, false, true, "-1", "-1"},
  };
  for (const Case& c : cases) {
    // A fresh folder per case, so each case reads only its own Temp.idx.
    test::BinderFolder f;
    auto ctx = f.Context();
    ctx->InitAppEnvironment();
    ctx->setInfo.TenderSide = c.tender;
    ctx->settings.IsOriginal = c.original;
    TProjectTree tree = SampleTree();
    FakeMachineInfo m;
    // Serials padded with trailing spaces, so the tender-side fingerprint shows the trim.
    FakeDiskSerialReader disk("WD-123              ", "1234-ABCD");
    THardwareInfoDelimiter d(ctx->AppPath());
    ASSERT_TRUE(WriteIndexFile(*ctx, tree, c.final_, m, disk, d));
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(ctx->TempDir() + "Temp.idx", bytes));
    TIndexFileData data;
    ASSERT_TRUE(DecodeIndexFile(bytes, data));
    EXPECT_EQ(IndexBoolText(data.header.tenderFlag), c.item8);
    EXPECT_EQ(IndexBoolText(data.header.bidFlag), c.item9);
    if (c.tender) {  // tender side: disk serial trimmed + separator + volume serial
      EXPECT_EQ(data.tree.Root()->project->Fingerprint, "WD-123 1234-ABCD");
    }
  }
}

// Writes a sample file with the given state byte and opens it on a side.
struct OpenResult {
  bool ok;
  std::string error;
  uint8_t state;
};
// Encodes SampleTree straight to disk with the chosen state byte and project type 5. It presets
// FileState to 77 so that a refused load shows it left setInfo alone, then returns the outcome and
// the state the load left behind.
OpenResult OpenWithState(uint8_t stored, bool tenderSide) {
  test::BinderFolder f;
  auto ctx = f.Context();
  TIndexHeader h;
  h.fileState = stored;
  h.projectType = 5;
  std::string path = f.app() + "p.idx";
  WriteFileAtomic(path, EncodeIndexFile(SampleTree(), h));
  ctx->setInfo.TenderSide = tenderSide;
  ctx->setInfo.FileState = 77;
  TProjectTree tree;
  std::string err;
  bool ok = LoadIndexFile(*ctx, path, tree, &err);
  if (ok) {
    // A successful load copies the header's project type into settings.
    EXPECT_EQ(ctx->settings.ProjectType, 5);
  }
  return {ok, err, ctx->setInfo.FileState};
}

// The tender side keeps the stored byte, except 254, which is refused with the message and leaves
// 77. The bid side turns every stored byte into 254, except 255, which stays.
TEST(IndexFile, StateByteBySide) {
  struct Case {
    uint8_t stored;
    bool tender;
    bool ok;
    uint8_t state;
  } cases[] = {
      {0, true, true, 0},      {1, true, true, 1},      {5, true, true, 5},
      {255, true, true, 255},  {254, true, false, 77},  // refused, nothing changed
      {0, false, true, 254},   {1, false, true, 254},   {5, false, true, 254},
      {254, false, true, 254}, {255, false, true, 255},
  };
  for (const Case& c : cases) {
    OpenResult r = OpenWithState(c.stored, c.tender);
    EXPECT_EQ(r.ok, c.ok) << int(c.stored) << " " << c.tender;
    EXPECT_EQ(r.state, c.state) << int(c.stored) << " " << c.tender;
    if (!c.ok) {
      EXPECT_EQ(r.error, "招标状态不能打开投标工程");
    }
  }
}

// The tree survives encode and decode, and the price modes from the block after the marker land on
// the specialties by their order.
TEST(IndexFile, PriceModesSurviveAndApplyByPosition) {
  TIndexHeader h;
  std::string bytes = EncodeIndexFile(SampleTree(), h);
  TIndexFileData d;
  ASSERT_TRUE(DecodeIndexFile(bytes, d));
  ASSERT_EQ(d.tree.UnitCount(), 2u);
  auto* u = d.tree.Unit(0);
  EXPECT_EQ(u->unit->SameCount, 2);
  EXPECT_EQ(u->unit->UnitFee, "1234.5");
  ASSERT_EQ(u->children.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(u->children[size_t(i)]->specialty->PriceMode, i % 2);
    EXPECT_EQ(u->children[size_t(i)]->specialty->SpecialtyType, i + 1);
  }
  EXPECT_EQ(d.tree.Root()->project->Units.size(), 2u);
  // Re-encoding the decoded tree yields identical bytes, so nothing is lost or reordered.
  EXPECT_EQ(EncodeIndexFile(d.tree, h), bytes);  // a reopened project writes the same file

  // The older marker reads its block the same way; the stored ids are not compared.
  std::string old = bytes;
  size_t at = old.find("v3.2.1.1");
  old.replace(at, 8, "v3.2.0.1");
  // idAt is searched from the marker on, so it hits an id inside the price-mode block. Changing
  // its first character shows the modes still apply by position, and the second specialty keeps
  // mode 1.
  size_t idAt = old.find("{BBBBBBBB", at);
  old[idAt + 1] = 'C';
  TIndexFileData d2;
  ASSERT_TRUE(DecodeIndexFile(old, d2));
  EXPECT_EQ(d2.tree.Unit(0)->children[1]->specialty->PriceMode, 1);

  // Without the block (or with 8 bytes or fewer after the tree) every mode is 0.
  std::string cut = bytes.substr(0, at - 4);
  for (std::string tail : {std::string(), std::string(8, 'x')}) {
    TIndexFileData d3;
    ASSERT_TRUE(DecodeIndexFile(cut + tail, d3));
    EXPECT_EQ(d3.tree.Unit(0)->children[1]->specialty->PriceMode, 0);
  }
  // An unknown marker ends the read there.
  std::string other = bytes;
  // The replacement has the same length, so no later bytes move. Decoding still succeeds, and
  // every mode stays at its default of 0.
  other.replace(at, 8, "v9.9.9.9");
  TIndexFileData d4;
  ASSERT_TRUE(DecodeIndexFile(other, d4));
  EXPECT_EQ(d4.tree.Unit(0)->children[1]->specialty->PriceMode, 0);
}

// The node's display text, not the attribute's own name, is what gets stored as SpecialtyName.
TEST(IndexFile, RenamedSpecialtyNodeTextIsStored) {
  TProjectTree t = SampleTree();
  t.Unit(0)->children[0]->text = "新名称";
  TIndexFileData d;
  ASSERT_TRUE(DecodeIndexFile(EncodeIndexFile(t, {}), d));
  EXPECT_EQ(d.tree.Unit(0)->children[0]->specialty->SpecialtyName, "新名称");
}

// TryIndexTextToBool accepts "-1", "1", "0" and true/false in any letter case, and refuses
// anything else.
TEST(IndexFile, BooleanTextsStillRead) {
  struct Case {
    const char* text;
    bool ok, value;
  } cases[] = {{"-1", true, true},    {"0", true, false},     {"1", true, true},
               {"True", true, true},  {"FALSE", true, false}, {"true", true, true},
               {"yes", false, false}, {"", false, false}};
  for (const Case& c : cases) {
    // v starts as the opposite of the expected value, so a passing check proves it was written.
    bool v = !c.value;
    EXPECT_EQ(TryIndexTextToBool(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  // A file holding "True"/"False" in the flag strings loads.
  std::string bytes = EncodeIndexFile(SampleTree(), {});
  // The first Str("0") pair is the default header's two flag strings. Their 10 bytes are replaced
  // by 17, and the length prefixes let the rest of the file still read.
  size_t at = bytes.find(Str("0") + Str("0"));
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, 10, Str("True") + Str("False"));
  TIndexFileData d;
  ASSERT_TRUE(DecodeIndexFile(bytes, d));
  EXPECT_TRUE(d.header.tenderFlag);
  EXPECT_FALSE(d.header.bidFlag);
}

// For every prefix ending inside the tree, decoding fails, and LoadIndexFile fails without
// replacing the caller's tree, as its unchanged root pointer shows.
TEST(IndexFile, EveryTruncationIsRefusedAndChangesNothing) {
  test::BinderFolder f;
  auto ctx = f.Context();
  ctx->setInfo.TenderSide = true;
  std::string bytes = EncodeIndexFile(SampleTree(), {});
  // treeEnd is where the marker's length prefix starts.
  const size_t treeEnd = bytes.find(Str("v3.2.1.1"));
  TProjectTree keep = SampleTree();
  const auto* keepRoot = keep.Root();
  for (size_t n = 0; n < bytes.size(); ++n) {
    TIndexFileData d;
    bool ok = DecodeIndexFile(bytes.substr(0, n), d);
    // Cut inside the tree: refused. Cut after the tree: at most the price modes are missing,
    // unless a partial block remains (more than 8 bytes), which is refused as well.
    if (n < treeEnd) {
      EXPECT_FALSE(ok) << n;
    }
    std::string path = f.app() + "t.idx";
    WriteFileAtomic(path, bytes.substr(0, n));
    if (n < treeEnd) {
      // A null error pointer is accepted.
      EXPECT_FALSE(LoadIndexFile(*ctx, path, keep, nullptr));
      EXPECT_EQ(keep.Root(), keepRoot);  // the open tree is untouched
    }
  }
}

TEST(IndexFile, HostileCountsLengthsAndIdsAreRefused) {
  std::string good = EncodeIndexFile(SampleTree(), {});
  TIndexFileData d;
  std::string err;
  // A negative string length right after the four bytes.
  std::string neg = good;
  // Offset 4 holds the length of the first string after the four header bytes.
  neg.replace(4, 4, I32(-5));
  EXPECT_FALSE(DecodeIndexFile(neg, d, &err));
  EXPECT_FALSE(err.empty());
  // A length far beyond the file.
  std::string big = good;
  // 0x7FFFFFF0 is positive but far larger than the file, so it is refused on size rather than
  // sign.
  big.replace(4, 4, I32(0x7FFFFFF0));
  EXPECT_FALSE(DecodeIndexFile(big, d));

  // Ids that would leave the project folder.
  for (const char* id : {"../evil", "a/b", "a\\b", "..", "c:x", "x\ny"}) {
    TProjectTree t = SampleTree();
    t.Unit(0)->children[0]->specialty->FileId = id;
    EXPECT_FALSE(DecodeIndexFile(EncodeIndexFile(t, {}), d, &err)) << id;
    TProjectTree t2 = SampleTree();
    t2.Unit(0)->unit->UnitId = id;
    EXPECT_FALSE(DecodeIndexFile(EncodeIndexFile(t2, {}), d)) << id;
    TProjectTree t3 = SampleTree();
    t3.Root()->project->ProjectId = id;
    EXPECT_FALSE(DecodeIndexFile(EncodeIndexFile(t3, {}), d)) << id;
  }
  // Braced ids, Chinese names, underscores and even the empty string pass IsSafeFileId.
  for (const char* id : {"{11111111-2222-3333-4444-555555555555}", "教学楼", "plain_name", ""})
    EXPECT_TRUE(IsSafeFileId(id)) << id;
  // A unit count that cannot fit into the rest of the file.
  TProjectTree empty;
  empty.SetRoot("x", std::make_unique<TPrjAttri>());
  std::string e = EncodeIndexFile(empty, {});
  size_t unitAt = e.size() - Str("v3.2.1.1").size() - 4;
  // A million units cannot fit in the bytes left, and -1 is negative, so both are refused.
  e.replace(unitAt, 4, I32(1000000));
  EXPECT_FALSE(DecodeIndexFile(e, d));
  e.replace(unitAt, 4, I32(-1));
  EXPECT_FALSE(DecodeIndexFile(e, d));
}

// Each partial reader pulls one field straight from the file path without the caller building a
// tree.
TEST(IndexFile, PartialReadersTakeOneItem) {
  test::BinderFolder f;
  TProjectTree t = SampleTree();
  t.Root()->project->WatermarkCode = "{99999999-2222-3333-4444-555555555555}";
  std::string path = f.app() + "w.idx";
  ASSERT_TRUE(WriteFileAtomic(path, EncodeIndexFile(t, {})));
  std::string digest, code;
  ASSERT_TRUE(ReadIndexPasswordDigest(path, digest));
  EXPECT_EQ(digest, "d47674ac2c7e54972b55dccb0338e717");
  ASSERT_TRUE(ReadIndexWatermarkCode(path, code));
  EXPECT_EQ(code, "{99999999-2222-3333-4444-555555555555}");
  // Four header bytes, then a string claiming 5 bytes where only "ab" follows, so both readers
  // fail.
  ASSERT_TRUE(WriteFileAtomic(path, std::string("\x0d\0\0\x01\x05\0\0\0ab", 10)));
  EXPECT_FALSE(ReadIndexPasswordDigest(path, digest));
  EXPECT_FALSE(ReadIndexWatermarkCode(path, code));
}

// Handles are positional: 1002 is the first unit's second specialty, 2000 the second unit, -1 the
// root, and 1009 names no node. The id stays with the node, so after its earlier sibling is
// removed, Find still reaches s2 while its handle drops to 1001.
TEST(ProjectTree, NodeHandlesAndStableIds) {
  TProjectTree t = SampleTree();
  auto* s2 = t.Unit(0)->children[1].get();
  EXPECT_EQ(t.NodeHandle(s2), 1002);
  EXPECT_EQ(t.NodeHandle(t.Unit(1)), 2000);
  EXPECT_EQ(t.NodeHandle(t.Root()), -1);
  EXPECT_EQ(t.NodeByHandle(1002), s2);
  EXPECT_EQ(t.NodeByHandle(1009), nullptr);
  auto id = s2->id;
  t.Remove(t.Unit(0)->children[0].get());
  EXPECT_EQ(t.Find(id), s2);
  EXPECT_EQ(t.NodeHandle(s2), 1001);
}

}  // namespace
}  // namespace tl
