// The grid template codec: round trip, the older layout, and damaged files.
#include "tenderloom/project/grid_template.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tenderloom/base/byte_stream.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/tree_list.h"
#include "tests/common/temp_folder.h"

namespace tl {
namespace {

// Columns are named c0, c1 and so on. The decoder fills cells by position, so the names only need
// to exist.
void AddColumns(TreeList& t, int n) {
  for (int i = 0; i < n; ++i) {
    std::string name = "c";
    name += std::to_string(i);
    t.AddColumn(TreeListColumn::Named(name));
  }
}

// 1 分部 (2 children, the second with a child), then a second top-level row.
void Fill(TreeList& t) {
  TreeListNode* a = t.AddTop();
  a->SetText(0, "一");
  a->SetText(1, "分部分项工程费");
  TreeListNode* a1 = t.AddChild(a);
  a1->SetText(1, "其中:人工费");
  TreeListNode* a2 = t.AddChild(a);
  a2->SetText(2, "Unit_Section_MachineFee");
  t.AddChild(a2)->SetText(0, "深");
  t.AddTop()->SetText(2, "Unit_Total");
}

// Writes one line per row in pre-order, with the level followed by every column's text. Two grids
// give equal dumps only when their shape and all their texts match.
std::string Dump(const TreeList& t) {
  std::string s;
  for (TreeListNode* n : t.PreOrder()) {
    s += std::to_string(n->Level()) + ":";
    for (size_t c = 0; c < t.ColumnCount(); ++c) s += n->Text(c) + "|";
    s += "\n";
  }
  return s;
}

TEST(GridTemplate, RoundTripKeepsTreeShapeAndTexts) {
  TreeList src("g");
  AddColumns(src, 3);
  Fill(src);
  std::string bytes = EncodeGridTemplate(src);

  ByteReader r(bytes);
  EXPECT_EQ(r.I32(), -1);
  EXPECT_EQ(r.I32(), 2);                          // top-level rows
  // The value 24 counts the six 4-byte fields that follow it in the row header: image, selected
  // image, state, data reference, children and cells.
  EXPECT_EQ(r.I32(), 24);                         // header size of the first row
  EXPECT_EQ(r.I32(), 0);                          // image
  EXPECT_EQ(r.I32(), 0);                          // selected image
  EXPECT_EQ(r.I32(), -1);                         // state
  EXPECT_EQ(r.U32(), 0u);                         // data reference
  EXPECT_EQ(r.I32(), 2);                          // children
  EXPECT_EQ(r.I32(), 3);                          // cells
  EXPECT_EQ(r.LenPrefixed32(), Utf8ToGbk("一"));  // texts are GBK on disk

  TreeList dst("g");
  AddColumns(dst, 3);
  // The existing row must be gone after decoding, which shows that decoding replaces the grid's
  // rows instead of adding to them.
  dst.AddTop()->SetText(0, "old row");
  std::string err;
  ASSERT_TRUE(DecodeGridTemplate(bytes, dst, &err)) << err;
  EXPECT_EQ(Dump(dst), Dump(src));
}

TEST(GridTemplate, OlderLayoutHasNoMarkerAndOneByteLengths) {
  std::string bytes;
  ByteWriter w(bytes);
  w.I32(3);  // three top-level rows, no marker
  for (const char* text : {"甲", "乙", "丙"}) {
    // The four zeros are the image, selected image, state and data reference fields. Each cell
    // length is written as a single byte, and the second cell is empty.
    w.I32(24);
    for (int i = 0; i < 4; ++i) w.I32(0);
    w.I32(0);  // children
    w.I32(2);  // cells
    std::string gbk = Utf8ToGbk(text);
    w.U8(uint8_t(gbk.size()));
    w.Bytes(gbk);
    w.U8(0);
  }
  TreeList t("g");
  AddColumns(t, 2);
  std::string err;
  ASSERT_TRUE(DecodeGridTemplate(bytes, t, &err)) << err;
  ASSERT_EQ(t.TopCount(), 3u);
  EXPECT_EQ(t.Top(2)->Text(0), "丙");
  EXPECT_EQ(t.Top(2)->Text(1), "");
}

TEST(GridTemplate, CellsBeyondTheGridsColumnsAreDropped) {
  TreeList src("g");
  AddColumns(src, 3);
  Fill(src);
  TreeList narrow("g");
  AddColumns(narrow, 2);
  // The image carries three cells per row, but the grid has only two columns. The third cell is
  // dropped, and the row count stays the same.
  ASSERT_TRUE(DecodeGridTemplate(EncodeGridTemplate(src), narrow));
  EXPECT_EQ(narrow.Count(), src.Count());
  EXPECT_EQ(narrow.Top(0)->Text(1), "分部分项工程费");
  EXPECT_EQ(narrow.Top(1)->Text(2), "");
}

// Each damaged image must fail, fill err, and leave the grid holding only its one "keep" row.
// Decoding never leaves the grid partly replaced.
TEST(GridTemplate, DamagedImagesChangeNothing) {
  TreeList src("g");
  AddColumns(src, 3);
  Fill(src);
  const std::string good = EncodeGridTemplate(src);

  std::string hugeCount = good;
  hugeCount[4] = '\x7f';  // top-level count 0x7f000002...
  hugeCount[7] = '\x7f';
  std::string negativeLength = good;
  // Before the first cell length come nine int32 values: the marker, the count and seven header
  // fields, which fill offsets 0 to 35. Byte 39 is the top byte of the length at offset 36, so
  // 0x80 makes that length negative.
  negativeLength[4 * 9 + 3] = '\x80';  // first cell length of the first row
  std::string smallHeader = good;
  // Byte 8 is the low byte of the first row's header size, which changes 24 into 20.
  smallHeader[8] = 20;
  std::string deep;
  {
    ByteWriter w(deep);
    w.I32(-1);
    w.I32(1);
    // The image holds a chain of 40 rows, each with one child and no cells except the last, which
    // has no children. The chain must be refused for its nesting depth.
    for (int level = 0; level < 40; ++level) {
      w.I32(24);
      for (int i = 0; i < 4; ++i) w.I32(0);
      w.I32(level + 1 < 40 ? 1 : 0);
      w.I32(0);
    }
  }
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"truncated", good.substr(0, good.size() - 3)},
      {"trailing bytes", good + "x"},
      {"row count past the end", hugeCount},
      {"negative text length", negativeLength},
      {"header smaller than 24", smallHeader},
      {"nested too deep", deep},
  };
  for (const auto& c : cases) {
    TreeList t("g");
    AddColumns(t, 3);
    t.AddTop()->SetText(0, "keep");
    std::string err;
    EXPECT_FALSE(DecodeGridTemplate(c.bytes, t, &err)) << c.what;
    EXPECT_FALSE(err.empty()) << c.what;
    ASSERT_EQ(t.Count(), 1u) << c.what;
    EXPECT_EQ(t.Top(0)->Text(0), "keep") << c.what;
  }
}

TEST(GridTemplate, FileFormsSaveAndLoad) {
  namespace fs = std::filesystem;
  fs::path dir = test::MakeFreshTempFolder("tl_gridtpl_");
  TreeList src("g");
  AddColumns(src, 3);
  Fill(src);
  std::string path = (dir / "取费.QF").string();
  std::string err;
  ASSERT_TRUE(SaveGridTemplate(src, path, &err)) << err;
  TreeList dst("g");
  AddColumns(dst, 3);
  ASSERT_TRUE(LoadGridTemplate(dst, path, &err)) << err;
  EXPECT_EQ(Dump(dst), Dump(src));
  // A failed load from a missing file must leave the grid that was loaded before untouched.
  EXPECT_FALSE(LoadGridTemplate(dst, (dir / "missing.QF").string(), &err));
  EXPECT_EQ(Dump(dst), Dump(src));
  // A file far larger than any template is refused before it is read (sparse, so cheap).
  std::string big = (dir / "big.QF").string();
  ASSERT_TRUE(SaveGridTemplate(src, big, &err));
  // resize_file pads the file with zero bytes, so it goes one byte past kMaxTemplateFileSize
  // without writing real data.
  fs::resize_file(big, kMaxTemplateFileSize + 1);
  err.clear();
  EXPECT_FALSE(LoadGridTemplate(dst, big, &err));
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(Dump(dst), Dump(src));
  test::RemoveTempFolder(dir.string());
}

}  // namespace
}  // namespace tl
