// Utility routines: rounding, amounts in capital numerals, texts, grid searches, dataset
// images, message boxes, GUIDs and guarded folder clean-up.
#include "tenderloom/shell/utils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/common/scripted_user_io.h"
#include "tests/common/temp_folder.h"
#include "tenderloom/base/detail_packet.h"
#include "tenderloom/base/mem_table.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/disk_serial.h"
#include "tenderloom/shell/mh_dat.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// RoundTo rounds to a multiple of 10^digit with ties to even, while RoundEps rounds ties away from
// zero and takes a value stored a hair below a half as the half: 1.005 at -2 gives 1.0 and 1.01,
// and 1250 at 2 gives 1200 and 1300.
TEST(Rounding, RoundToIsHalfToEvenAndRoundEpsHalfAwayFromZero) {
  struct Case {
    double value;
    int digit;
    double roundTo, roundEps;
  } cases[] = {
      {2.675, -2, 2.67, 2.68},  // 2.675 is stored a little below itself
      {2.5, 0, 2, 3},
      {3.5, 0, 4, 4},
      {-2.5, 0, -2, -3},
      {1.005, -2, 1.0, 1.01},
      {1.2345, -3, 1.234, 1.235},
      {1250, 2, 1200, 1300},
      {0.0, -2, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(RoundTo(c.value, c.digit), c.roundTo) << c.value << " " << c.digit;
    EXPECT_DOUBLE_EQ(RoundEps(c.value, c.digit), c.roundEps) << c.value << " " << c.digit;
  }
}

TEST(Rounding, ByUnitNameIsCaseSensitive) {
  struct Case {
    const char* unit;
    double expected;
  } cases[] = {
      {"T", 1.23456},   {"t", 1.235}, {"吨", 1.235}, {"kg", 1.23},  {"KG", 1.23456}, {"m3", 1.23},
      {"立方米", 1.23}, {"个", 1.0},  {"樘", 1.0},   {"", 1.23456}, {"m ", 1.23456},
  };
  // Units are matched exactly and case-sensitively: t and 吨 keep three decimals, kg, m3 and 立方米
  // two, 个 and 樘 none; T, KG, an empty unit and "m " with a trailing blank return the value
  // unchanged.
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(RoundByUnitName(c.unit, 1.23456), c.expected) << c.unit;
}

TEST(Rounding, MinusOneSentinel) {
  // Only exactly -1 is the sentinel; MinusOneToNull takes it as a double or an int32, and
  // -1.000001 passes through.
  EXPECT_EQ(MinusOneToZero(-1.0), 0.0);
  EXPECT_EQ(MinusOneToZero(-1.000001), -1.000001);
  EXPECT_TRUE(MinusOneToNull(Value(-1.0)).IsNull());
  EXPECT_TRUE(MinusOneToNull(Value(int32_t(-1))).IsNull());
  EXPECT_EQ(MinusOneToNull(Value(2.5)), Value(2.5));
  EXPECT_EQ(MinusOneToNull(Value("-1")), Value("-1"));  // a text stays a text
}

// Rules the cases trace: 整 ends the text when there is no 分; an inner run of zeros gives one 零
// (20304); no 零 trails a round 万 (10000); amounts below one start at 角 or 分 (0.5); zero alone is
// 零; a negative takes 负 unless it rounds to zero (-0.001); and 99.995 carries up to 壹佰元整.
TEST(MoneyToChinese, Cases) {
  struct Case {
    double amount;
    const char* text;
  } cases[] = {
      {1001, "壹仟零壹元整"},
      {100000, "壹拾万元整"},
      {10.50, "壹拾元伍角整"},
      {10.05, "壹拾元伍分"},
      {-5, "负伍元整"},
      {0, "零"},
      {0.05, "伍分"},
      {10000, "壹万元整"},
      {10001, "壹万零壹元整"},
      {12.3, "壹拾贰元叁角整"},
      {100000001, "壹亿零壹元整"},
      {0.5, "伍角整"},
      {1234567.89, "壹佰贰拾叁万肆仟伍佰陆拾柒元捌角玖分"},
      {20304, "贰万零叁佰零肆元整"},
      {0.125, "壹角叁分"},  // an exact half cent rounds up
      {-0.001, "零"},
      // The cents of the written decimal, half away from zero, as the figures beside the words
      // show them (1.005 is stored a little below itself, and so is 2.675). The 零角 of 1.01 is
      // cut as in 10.05 -> 壹拾元伍分.
      {2.675, "贰元陆角捌分"},
      {1.005, "壹元壹分"},
      {-1.005, "负壹元壹分"},
      {0.005, "壹分"},
      {-0.005, "负壹分"},
      {1e9 + 0.005, "壹拾亿元壹分"},
      {1.0049, "壹元整"},  // 1.00: no 分, so 整
      {0.335 * 3, "壹元壹分"},
      {99.995, "壹佰元整"},
  };
  for (const Case& c : cases) EXPECT_EQ(MoneyToChinese(c.amount), c.text) << c.amount;
}

TEST(Texts, SplitEscapeAndBarcode) {
  // The list starts non-empty to show that SplitText replaces it rather than appending; empty
  // pieces survive between delimiters and after a trailing one, and empty input yields one empty
  // piece.
  std::vector<std::string> list{"old"};
  SplitText("a;;b", ';', list);
  EXPECT_EQ(list, (std::vector<std::string>{"a", "", "b"}));
  SplitText("", ';', list);
  EXPECT_EQ(list, (std::vector<std::string>{""}));
  SplitText("a;", ';', list);
  EXPECT_EQ(list, (std::vector<std::string>{"a", ""}));

  EXPECT_EQ(EscapeQuotes("it's 'x'"), "it''s ''x''");

  // For code 39 the expected results let lowercase letters, a full-width stop and empty text pass
  // while a space or a Chinese character fails; code 128 takes both the space and the Chinese
  // character.
  EXPECT_TRUE(IsBarcodeText(39, "ab-1"));
  EXPECT_FALSE(IsBarcodeText(39, "A B"));
  EXPECT_TRUE(IsBarcodeText(39, "AB。12"));
  EXPECT_FALSE(IsBarcodeText(39, "A中"));
  EXPECT_TRUE(IsBarcodeText(39, ""));
  EXPECT_TRUE(IsBarcodeText(128, "A B 中"));
}

TEST(MessageBoxes, GoThroughTheUserInterface) {
  ScriptedUserIO io;
  // Answers are consumed in order by the asking calls only; ShowInfo takes none, so the first
  // AskOkCancel gets Ok and the last gets Cancel, while shown records all five calls.
  io.answers = {Answer::Ok, Answer::Yes, Answer::No, Answer::Cancel};
  ShowInfo(io, "完成");
  EXPECT_EQ(AskOkCancel(io, "继续?"), Answer::Ok);
  EXPECT_EQ(AskYesNo(io, "删除?", "确认删除"), Answer::Yes);
  EXPECT_EQ(AskYesNoCancel(io, "保存?"), Answer::No);
  EXPECT_EQ(AskOkCancel(io, "再试?"), Answer::Cancel);
  ASSERT_EQ(io.shown.size(), 5u);
  EXPECT_EQ(io.shown[0].kind, "inform");
  EXPECT_EQ(io.shown[0].caption, "提示");
  EXPECT_EQ(io.shown[2].caption, "确认删除");
  EXPECT_EQ(io.shown[3].kind, "yesnocancel");
}

TEST(Guids, NewAndSame) {
  TGUID a, b;
  // NewGUID returns 0 on success; two calls give different values, and the string form converts
  // back to an equal GUID.
  EXPECT_EQ(NewGUID(a), 0);
  EXPECT_EQ(NewGUID(b), 0);
  EXPECT_FALSE(SameGUID(a, b));
  TGUID c;
  ASSERT_TRUE(TryStrToGUID(GUIDToString(a), c));
  EXPECT_TRUE(SameGUID(a, c));
}

// Grid:          code column 0, name column 1
//   A  (Prj_ProjectName, 工程名称)
//     A1 (child, 圆钢筋)
//   B  (Prj_Code, 螺纹钢筋)
class GridSearch : public ::testing::Test {
 protected:
  // Two default columns; the tree is A with child A1, then B. MH.dat holds two GBK lines with CRLF
  // ends, which are groups 0 and 1 in file order.
  void SetUp() override {
    grid.AddColumn({});
    grid.AddColumn({});
    a = grid.AddTop();
    a->SetText(0, "Prj_ProjectName");
    a->SetText(1, "工程名称");
    a1 = grid.AddChild(a);
    a1->SetText(0, "child");
    a1->SetText(1, "圆钢筋");
    b = grid.AddTop();
    b->SetText(0, "Prj_Code");
    b->SetText(1, "螺纹钢筋");
    std::ofstream(dir.path() + "MH.dat", std::ios::binary) << Utf8ToGbk("钢筋,圆\r\n钢筋\r\n");
  }
  test::TempFolder dir;
  TreeList grid;
  TreeListNode *a, *a1, *b;
};

// Matching ignores letter case and walks the tree depth first, so A1 under A is reached before B;
// an empty grid or no match gives nullptr.
TEST_F(GridSearch, FindNodeByText) {
  TreeList empty;
  EXPECT_EQ(FindNodeByText(empty, 0, "x"), nullptr);
  EXPECT_EQ(FindNodeByText(grid, 0, "PRJ_projectname"), a);
  EXPECT_EQ(FindNodeByText(grid, 0, "CHILD"), a1);  // children are searched, in tree order
  EXPECT_EQ(FindNodeByText(grid, 1, "螺纹钢筋"), b);
  EXPECT_EQ(FindNodeByText(grid, 0, "none"), nullptr);
}

TEST_F(GridSearch, FindNodeByTexts) {
  // A node matches when either of the two columns matches: A1 here by its name alone.
  EXPECT_EQ(FindNodeByTexts(grid, 0, 1, "nope", "圆钢筋", false), a1);
  EXPECT_EQ(FindNodeByTexts(grid, 0, 1, "prj_code", "圆钢筋", false), a1);  // first in tree order
  EXPECT_EQ(FindNodeByTexts(grid, 0, 1, "x", "y", false), nullptr);
  TreeListNode* added = FindNodeByTexts(grid, 0, 1, "x", "y", true);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->Level(), 0);
  EXPECT_EQ(grid.TopCount(), 3u);
}

TEST_F(GridSearch, MHGroups) {
  MHDat mh(dir.path());
  EXPECT_EQ(MHGroupOf(mh, "圆钢筋"), 0);
  EXPECT_EQ(MHGroupOf(mh, "螺纹钢筋"), 1);
  EXPECT_EQ(MHGroupOf(mh, "水泥"), -1);
  // A missing file, and further on an empty one, give -1 for the text tried.
  MHDat none(dir.path() + "missing/");
  EXPECT_EQ(none.GroupOf("圆钢筋"), -1);
  std::ofstream(dir.path() + "MH.dat", std::ios::binary) << "";
  MHDat emptyFile(dir.path());
  EXPECT_EQ(emptyFile.GroupOf("圆钢筋"), -1);
}

TEST_F(GridSearch, FindNodeByColumns) {
  MHDat mh(dir.path());
  // In exact mode every listed column must match on the same node, the code ignoring case;
  // PRJ_CODE with 圆钢筋 names two different nodes and gives nullptr.
  EXPECT_EQ(FindNodeByColumns(grid, {0, 1}, {"PRJ_CODE", "螺纹钢筋"}, true, false, mh), b);
  EXPECT_EQ(FindNodeByColumns(grid, {0, 1}, {"PRJ_CODE", "圆钢筋"}, true, false, mh), nullptr);
  // Not exact: same MH.dat group. "钢筋圆" falls into group 0 like "圆钢筋".
  EXPECT_EQ(FindNodeByColumns(grid, {1}, {"钢筋圆"}, false, false, mh), a1);
  // 冷轧钢筋 shares group 1 with B's 螺纹钢筋, not group 0 with A1.
  EXPECT_EQ(FindNodeByColumns(grid, {1}, {"冷轧钢筋"}, false, false, mh), b);
  EXPECT_EQ(FindNodeByColumns(grid, {0}, {"水泥"}, false, false, mh), nullptr);  // -1 never matches
  EXPECT_EQ(FindNodeByColumns(grid, {}, {}, true, false, mh), a);
  TreeListNode* added = FindNodeByColumns(grid, {0}, {"new"}, true, true, mh);
  EXPECT_EQ(added, grid.Top(2));
}

TEST(GridColumns, CopyAndStyle) {
  TreeList src;
  TreeListColumn c;
  c.caption = "名称";
  c.visible = false;
  c.width = 200;
  src.AddColumn(c);
  src.AddColumn({});
  src.AddTop();
  // Mode 0 copies only the number of columns: captions and visibility stay default, and no rows
  // come along.
  auto plain = CopyTreeListColumns(src, 0);
  ASSERT_EQ(plain->ColumnCount(), 2u);
  EXPECT_EQ(plain->Column(0).caption, "");
  EXPECT_TRUE(plain->Column(0).visible);
  EXPECT_EQ(plain->Count(), 0u);
  auto full = CopyTreeListColumns(src, 3);
  EXPECT_EQ(full->Column(0).caption, "名称");
  EXPECT_FALSE(full->Column(0).visible);
  EXPECT_EQ(full->Column(0).width, 80);  // only caption and visibility travel

  // The first color serves both tree and grid lines, the second group nodes and the third the
  // highlight.
  ApplyTreeListStyle(src, 0x112233, 0x445566, 0x778899, 1, 7);
  const TreeListAppearance& a = src.appearance;
  EXPECT_EQ(a.treeLineColor, 0x112233u);
  EXPECT_EQ(a.gridLineColor, 0x112233u);
  EXPECT_EQ(a.groupNodeColor, 0x445566u);
  EXPECT_EQ(a.highlightColor, 0x778899u);
  EXPECT_EQ(a.treeLineStyle, 1);  // dotted
  EXPECT_EQ(a.paintStyle, 0);     // anything but 1 is the standard style
}

TEST(DataSetImages, LoadAndFail) {
  MemTable src;
  src.AddField("Code", FieldType::Integer);
  src.AddField("Name", FieldType::String, 40);
  size_t r = src.Append();
  src.Set(r, 0, Value(int32_t(1)));
  src.Set(r, 1, Value("水泥"));
  const std::string image = EncodeDetailPacket(src);

  MemTable t;
  std::string err;
  ASSERT_TRUE(LoadDataSetImage(image, t, &err)) << err;
  EXPECT_EQ(t.RowCount(), 1u);
  EXPECT_EQ(t.Get(0, "Name").AsText(), "水泥");
  // The two loaders differ on empty input: LoadDataSetImage accepts it and leaves no rows, while
  // StrToClientDataSet refuses it.
  EXPECT_TRUE(LoadDataSetImage("", t, &err));
  EXPECT_EQ(t.RowCount(), 0u);
  ASSERT_TRUE(StrToClientDataSet(image, t, &err)) << err;
  EXPECT_EQ(t.RowCount(), 1u);
  EXPECT_FALSE(StrToClientDataSet("", t, &err));
  EXPECT_FALSE(LoadDataSetImage("garbage bytes", t, &err));
  EXPECT_EQ(t.RowCount(), 0u);
}

class Folders : public ::testing::Test {
 protected:
  test::TempFolder root;
  test::TempFolder outside;
  std::unique_ptr<AppContext> ctx =
      std::make_unique<AppContext>(root.path() + "app", root.path() + "cache");
};

// The read-only file and the read-only subfolder stop a plain removal; ClearFolder must still
// empty the folder, keep the folder itself and leave the working directory as it was.
TEST_F(Folders, ClearFolderEmptiesAndKeepsTheFolderAndCwd) {
  const std::string work = ctx->WorkDir();
  fs::create_directories(work + "sub/deeper");
  std::ofstream(work + "a.ids") << "x";
  std::ofstream(work + "sub/deeper/b.txt") << "y";
  ::chmod((work + "a.ids").c_str(), 0444);
  ::chmod((work + "sub/deeper").c_str(), 0555);
  const fs::path cwd = fs::current_path();
  std::string err;
  ASSERT_TRUE(ClearFolder(*ctx, work, &err)) << err;
  EXPECT_TRUE(fs::is_directory(work));
  EXPECT_TRUE(fs::is_empty(work));
  EXPECT_EQ(fs::current_path(), cwd);
  EXPECT_FALSE(ClearFolder(*ctx, ctx->AppPath() + "missing/", &err));
}

TEST_F(Folders, RefusesOutsideTheManagedFolders) {
  std::ofstream(outside.path() + "keep.txt") << "z";
  std::string err;
  EXPECT_FALSE(ClearFolder(*ctx, outside.path(), &err));
  EXPECT_FALSE(err.empty());
  // A path that starts with AppPath but climbs out through ".." is refused as well, so starting
  // with the app path is not enough.
  EXPECT_FALSE(ClearFolder(*ctx, ctx->AppPath() + "../../", &err));
  EXPECT_FALSE(DeleteFolderTree(*ctx, outside.path(), &err));
  EXPECT_TRUE(fs::exists(outside.path() + "keep.txt"));
}

TEST_F(Folders, DeleteFolderTreeInCacheRoot) {
  const std::string staging = ctx->CacheRoot() + "我的工程/lhTemp/";
  fs::create_directories(staging + "x");
  std::ofstream(staging + "x/f") << "1";
  ::chmod((staging + "x/f").c_str(), 0444);
  std::string err;
  // Unlike ClearFolder, DeleteFolderTree removes the folder itself, read-only file included, while
  // its parent stays.
  ASSERT_TRUE(DeleteFolderTree(*ctx, staging, &err)) << err;
  EXPECT_FALSE(fs::exists(staging));
  EXPECT_TRUE(fs::is_directory(ctx->CacheRoot() + "我的工程"));
}

TEST(DiskSerial, LinuxReaderOverAFakeTree) {
  test::TempFolder dir;
  const std::string sys = dir.path() + "sys/";
  fs::create_directories(sys + "block/loop0");
  fs::create_directories(sys + "block/sda/device");
  fs::create_directories(sys + "block/sdb/device");
  // loop0 also has a serial file but is passed over, and sdb's is not used; the result is sda's
  // serial with its leading blanks and newline dropped, padded with blanks to 20: 15 characters
  // plus 5 blanks.
  std::ofstream(sys + "block/loop0/serial") << "LOOPSERIAL";
  std::ofstream(sys + "block/sda/device/serial") << "  WD-WCC4N1234567\n";
  std::ofstream(sys + "block/sdb/device/serial") << "OTHER";
  LinuxDiskSerialReader reader(sys, dir.path() + "udev", dir.path());
  EXPECT_EQ(reader.GetDiskSerial(), "WD-WCC4N1234567     ");
  EXPECT_EQ(reader.GetDiskSerial().size(), 20u);

  // No serial file: udev's database by major:minor.
  fs::remove(sys + "block/sda/device/serial");
  // dev gives major:minor 8:0, which names the udev file b8:0; its 23-character ID_SERIAL_SHORT is
  // cut to the first 20.
  std::ofstream(sys + "block/sda/dev") << "8:0\n";
  fs::create_directories(dir.path() + "udev");
  std::ofstream(dir.path() + "udev/b8:0")
      << "S:disk/by-id/x\nE:ID_SERIAL_SHORT=S3Z9NB0K123456789012345\nE:ID_BUS=ata\n";
  EXPECT_EQ(reader.GetDiskSerial(), "S3Z9NB0K123456789012");

  LinuxDiskSerialReader nothing(dir.path() + "nosys/", dir.path() + "noudev",
                                dir.path() + "novolume");
  EXPECT_EQ(nothing.GetDiskSerial(), "");
  EXPECT_EQ(nothing.GetVolumeSerialC(), "");
  // The upper 16 bits as four hex digits, a dash, then the lower 16 bits.
  EXPECT_EQ(FormatVolumeSerial(0x1234ABCD), "1234-ABCD");

  // This machine: whatever it has, the shapes hold.
  LinuxDiskSerialReader here;
  // The real machine's values vary, so only the shapes are checked: empty or 20 characters, and
  // empty or 9 with a dash at index 4.
  const std::string disk = here.GetDiskSerial();
  EXPECT_TRUE(disk.empty() || disk.size() == 20u) << disk;
  const std::string vol = here.GetVolumeSerialC();
  EXPECT_TRUE(vol.empty() || (vol.size() == 9u && vol[4] == '-')) << vol;

  FakeDiskSerialReader fake("DISK", "0000-0001");
  IDiskSerialReader& r = fake;
  EXPECT_EQ(r.GetDiskSerial(), "DISK");
  EXPECT_EQ(r.GetVolumeSerialC(), "0000-0001");
}

}  // namespace
}  // namespace tl
