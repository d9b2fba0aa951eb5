// Moving sections between their bytes and TreeList grids.
#include "tenderloom/projectfiles/section_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tenderloom/base/byte_stream.h"
#include "tenderloom/base/detail_packet.h"
#include "tenderloom/base/guid.h"
#include "tenderloom/base/mem_table.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/projectfiles/records.h"
#include "tenderloom/projectfiles/records_section.h"
#include "test_util.h"

namespace tl {
namespace {

using testing::MakeContainerFile;
using testing::ScratchDir;

// Adds a column with `key` and binds `slot` of `sec` to it.
template <class Sec, class Slots>
size_t Bind(Sec& sec, int32_t Slots::*slot, TreeList& tree, const std::string& key) {
  TreeListColumn c;
  // Names run "c0", "c1", … from the current column count, so every column added through Bind gets
  // a distinct name; the section matches columns by the slot index and saveKey.
  c.name = std::string("c").append(std::to_string(tree.ColumnCount()));
  c.saveKey = key;
  size_t i = tree.AddColumn(c);
  // The member pointer names a slot of the column-set type, so it is cast to a member of the
  // section type before the section's slot receives the grid index that AddColumn returned.
  sec.*static_cast<int32_t Sec::*>(slot) = int32_t(i);
  return i;
}

// Every cell of every row, as text, in pre-order (one line per row, its level first).
std::vector<std::string> Dump(const TreeList& tree) {
  std::vector<std::string> out;
  for (TreeListNode* n : tree.PreOrder()) {
    // Each row's line starts with its depth, so two dumps compare equal only when the tree shapes
    // match as well as the cell texts.
    std::string line = std::to_string(n->Level()) + ":";
    for (size_t c = 0; c < tree.ColumnCount(); ++c) {
      const Value& v = n->Get(c);
      // Unset cells print as "<empty>", so an unset cell and a cell holding empty text give
      // different lines.
      line.append("|").append(v.IsEmpty() ? std::string("<empty>") : v.AsText());
    }
    out.push_back(line);
  }
  return out;
}

// Gives `to` the same name and columns as `from`.
void SameColumns(const TreeList& from, TreeList& to) {
  to.name = from.name;
  // Copying the columns in order keeps each index the same, so the slot indices bound on `tree`
  // also address the same columns in the copy.
  for (size_t i = 0; i < from.ColumnCount(); ++i) to.AddColumn(from.Column(i));
}

std::string Guid(int i) {
  char buf[40];
  // Builds a well-formed GUID string from `i`; for example, Guid(7) gives
  // "{00001007-0000-4000-8000-000000000007}". Both the first group and the last two digits vary
  // with `i`, so values 0 to 255 give distinct GUIDs.
  std::snprintf(buf, sizeof buf, "{%08X-0000-4000-8000-0000000000%02X}", 0x1000 + i, i);
  return buf;
}

template <class R>
R StoredRecord(const std::string& stream, int i) {
  R r;
  EXPECT_TRUE(DecodeRecord(std::string_view(stream).substr(12 + i * R::kSize, R::kSize), r));
  return r;
}

// A container file whose only section starts at 1024, empty.
struct BillFixture : ::testing::Test {
  ScratchDir dir;
  std::string path = MakeContainerFile(dir);
  TLHFBFXFile sec;
  TreeList tree{"TreeList_Section"};
  // The section is placed at offset 1024 of the container with size 0 and version 0, so it starts
  // out empty. Each test then saves into it or writes raw bytes over it.
  void SetUp() override { sec.CreateAt(path, 1024, 0, 0); }
};

TEST_F(BillFixture, EmptyGridSavesTwelveByteSectionAndLoadsEmpty) {
  Bind(sec, &FBFXColumns::ItemCodeColumn, tree, "项目编码");
  ASSERT_TRUE(sec.SaveFromTreeList(tree)) << sec.LastError();
  // 12 bytes is the header alone: the size field holds 12 and the record count holds 0. The
  // section is written as version 11 however it started.
  EXPECT_EQ(sec.Size, 12);
  EXPECT_EQ(sec.Version, 11);
  EXPECT_EQ(sec.Stream, std::string("\x0C\0\0\0\0\0\0\0\0\0\0\0", 12));
  std::string file;
  ASSERT_TRUE(ReadWholeFile(path, file));
  // The bytes written to the file from offset 1024 on are exactly the section stream.
  EXPECT_EQ(file.substr(1024), sec.Stream);

  TreeList loaded;
  SameColumns(tree, loaded);
  // This stale row must go: loading replaces the grid's rows, so an empty section leaves a grid
  // with no rows.
  loaded.AddTop()->SetText(0, "old row");
  ASSERT_TRUE(sec.LoadToTreeList(loaded)) << sec.LastError();
  EXPECT_EQ(loaded.Count(), 0u);
}

// A realistic bill: divisions, bill items, quota rows, detail rows in the 人材机 column.
TEST_F(BillFixture, RoundTripKeepsEveryBoundCellAndTheTree) {
  size_t guid = Bind(sec, &TLHFile::UniqueCodeColumn, tree, "唯一编码");
  size_t serial = Bind(sec, &FBFXColumns::SerialColumn, tree, "序号");
  size_t type = Bind(sec, &FBFXColumns::TypeColumn, tree, "类型");
  size_t code = Bind(sec, &FBFXColumns::ItemCodeColumn, tree, "项目编码");
  size_t name = Bind(sec, &FBFXColumns::ItemNameColumn, tree, "项目名称");
  size_t special = Bind(sec, &FBFXColumns::SpecialItemColumn, tree, "特殊项目");
  size_t unit = Bind(sec, &FBFXColumns::UnitColumn, tree, "单位");
  size_t qty = Bind(sec, &FBFXColumns::QuantityColumn, tree, "数量");
  size_t price = Bind(sec, &FBFXColumns::UnitPriceColumn, tree, "单价");
  size_t amount = Bind(sec, &FBFXColumns::AmountColumn, tree, "金额");
  size_t flag = Bind(sec, &FBFXColumns::FlagLockColumn, tree, "FlagLock");
  size_t rcj = Bind(sec, &FBFXColumns::RCJTextColumn, tree, "人材机");
  size_t remark = Bind(sec, &FBFXColumns::RemarkColumn, tree, "备注");
  size_t spec = Bind(sec, &FBFXColumns::SpecColumn, tree, "规格型号");
  size_t review = Bind(sec, &FBFXColumns::KeyReviewColumn, tree, "重点评审");
  size_t guo = Bind(sec, &FBFXColumns::CodeColumn, tree, "编码");
  size_t maxp = Bind(sec, &FBFXColumns::BidPriceMaxColumn, tree, "投标单价上限价");
  size_t risk = Bind(sec, &FBFXColumns::UnitRiskFeeColumn, tree, "单价风险费");
  size_t tx = Bind(sec, &FBFXColumns::SpecialColumn, tree, "特项");

  MemTable detail;
  detail.AddField("code", FieldType::String, 20);
  detail.AddField("Name", FieldType::String, 255);
  detail.AddField("Amount", FieldType::Float);
  size_t r = detail.Append();
  detail.Set(r, 0, Value("00010001"));
  detail.Set(r, 1, Value("综合工日"));
  detail.Set(r, 2, Value(0.345));
  const std::string packet = EncodeDetailPacket(detail);

  struct Row {
    int level;
    int type;
    const char* code;
    const char* name;
    double qty;
  };
  // Rows are listed in pre-order with their depths. Item "挖一般土方" gets 0.1 + 0.2, which has no
  // exact 15-digit decimal form, and its name holds a line break.
  const Row rows[] = {
      {0, 1, "0101", "土石方工程", -2},
      {1, 8, "010101001001", "平整场地\n1.土壤类别：三类土", 1250.5},
      {2, 10, "A1-1", "人工平整场地", 12.505},
      {1, 8, "010101002001", "挖一般土方", 0.1 + 0.2},
      {0, 1, "0104", "砌筑工程", -2},
      {1, 9, "010401001001", "砖基础 M5水泥砂浆", 36.75},
  };
  int i = 0;
  std::vector<TreeListNode*> chain;  // the rows from the top to the last one added
  for (const Row& row : rows) {
    // Cutting `chain` to the row's level drops every deeper row, so its last entry is the parent.
    // For example, a level-1 row following a level-2 row cuts the chain to one entry, the level-0
    // division.
    chain.resize(size_t(row.level));
    TreeListNode* n = chain.empty() ? tree.AddTop() : tree.AddChild(chain.back());
    chain.push_back(n);
    n->SetText(guid, Guid(i));
    n->Set(serial, Value(int32_t(i + 1)));
    n->Set(type, Value(int32_t(row.type)));
    n->SetText(code, row.code);
    n->SetText(name, row.name);
    n->SetText(special, "  保留前后空格  ");
    n->SetText(unit, "m2");
    if (row.qty >= 0) n->Set(qty, Value(row.qty));
    n->Set(price, Value(25.3));
    n->Set(amount, Value(31637.65));
    n->Set(flag, Value(int32_t(13)));
    // Only bill items (type 8) carry the encoded detail packet in the 人材机 column, so it travels as
    // a long text.
    if (row.type == 8) n->SetText(rcj, packet);
    n->SetText(remark, "暂定");
    n->SetText(spec, "M5");
    // Only row 1 is under key review; every other row stores False.
    n->SetText(review, i == 1 ? "True" : "False");
    n->Set(guo, Value(int32_t(101)));
    n->Set(maxp, Value(30.0));
    n->Set(risk, Value(0.5));
    n->SetText(tx, "特");
    ++i;
  }
  ASSERT_EQ(tree.Count(), 6u);

  ASSERT_TRUE(sec.SaveFromTreeList(tree)) << sec.LastError();
  EXPECT_EQ(sec.Version, 11);
  ByteReader head(sec.Stream);
  // The header's leading 64-bit value is the length of the whole stream and the next 32-bit value
  // is the record count, here 6.
  EXPECT_EQ(head.I64(), int64_t(sec.Stream.size()));
  EXPECT_EQ(head.I32(), 6);

  TreeList loaded;
  SameColumns(tree, loaded);
  TLHFBFXFile again;
  // Re-opening at the saved offset, size and version, with the bindings copied over, mimics
  // loading the section in a fresh session rather than reusing the writer's state.
  again.CreateAt(path, sec.Offset, sec.Size, sec.Version);
  again.AssignColumns(sec);
  ASSERT_TRUE(again.LoadToTreeList(loaded)) << again.LastError();
  EXPECT_EQ(Dump(loaded), Dump(tree));
  // Numbers keep every bit, not just their 15-digit text.
  EXPECT_EQ(loaded.AbsoluteNode(3)->Get(qty).AsDouble(), 0.1 + 0.2);
  MemTable back;
  // The long text comes back byte for byte, so the packet decodes to a table equal to the one
  // encoded.
  ASSERT_TRUE(DecodeDetailPacket(loaded.AbsoluteNode(1)->Text(rcj), back));
  EXPECT_EQ(back, detail);

  // Without long texts the 人材机 cells stay unset.
  TreeList noTexts;
  SameColumns(tree, noTexts);
  // Passing false skips the long-text area. Bound record fields such as the item code still load;
  // only the long-text cells stay unset.
  ASSERT_TRUE(again.LoadToTreeList(noTexts, false));
  EXPECT_TRUE(noTexts.AbsoluteNode(1)->Get(rcj).IsEmpty());
  EXPECT_EQ(noTexts.AbsoluteNode(1)->Text(code), "010101001001");
}

TEST_F(BillFixture, UnboundColumnsStoreEmptyValuesAndAreIgnoredOnLoading) {
  size_t code = Bind(sec, &FBFXColumns::ItemCodeColumn, tree, "项目编码");
  TreeListColumn extra;
  // The column has a saveKey that looks like a bound one, but no slot points at it, so the save
  // ignores it.
  extra.saveKey = "单价";  // in the grid but not bound
  size_t price = tree.AddColumn(extra);
  TreeListNode* n = tree.AddTop();
  n->SetText(code, "010101001001");
  n->Set(price, Value(12.5));
  ASSERT_TRUE(sec.SaveFromTreeList(tree));

  auto rec = StoredRecord<FBFXRecord>(sec.Stream, 0);
  EXPECT_EQ(rec.Code, "010101001001");
  // Unbound numeric fields get sentinel values: -1.0 for doubles, -1 for integers and 255 for byte
  // fields. The review flag stores false.
  EXPECT_EQ(rec.UnitPrice, -1.0);
  EXPECT_EQ(rec.Id, -1);
  EXPECT_EQ(rec.iType, 255);
  EXPECT_EQ(rec.FlagLock, 255);
  EXPECT_EQ(rec.GuoCode, -1);
  EXPECT_EQ(rec.Reserved1, -1.0);
  EXPECT_EQ(rec.Reserved3, -1.0);
  EXPECT_EQ(rec.UnitPriceULimit, -1.0);
  EXPECT_FALSE(rec.KeyReview);

  // Bound on loading, the stored -1.0 leaves the cell unset.
  sec.UnitPriceColumn = int32_t(price);
  TreeList loaded;
  SameColumns(tree, loaded);
  ASSERT_TRUE(sec.LoadToTreeList(loaded));
  EXPECT_TRUE(loaded.First()->Get(price).IsEmpty());
  // A column index of 100 counts as unbound.
  sec.ItemCodeColumn = 100;
  TreeList other;
  SameColumns(tree, other);
  ASSERT_TRUE(sec.LoadToTreeList(other));
  EXPECT_TRUE(other.First()->Get(code).IsEmpty());
}

TEST_F(BillFixture, ProjectCodeCutNeverSplitsADoubleByteCharacter) {
  size_t code = Bind(sec, &FBFXColumns::ItemCodeColumn, tree, "项目编码");
  // The code field holds 20 bytes once converted to GBK. "A" plus ten two-byte characters is 21
  // bytes, so the cut drops the whole tenth character to keep 19 bytes, instead of keeping half of
  // it.
  tree.AddTop()->SetText(code, "A一二三四五六七八九十");  // 1 + 20 GBK bytes
  tree.AddTop()->SetText(code, "一二三四五六七八九十");   // exactly 20
  tree.AddTop()->SetText(code, "  010101001001  ");       // trimmed
  ASSERT_TRUE(sec.SaveFromTreeList(tree));
  auto storedCode = [&](int i) {
    // Each bill record is 4624 bytes and its code field starts 20 bytes in. The field is a length
    // byte followed by that many GBK bytes.
    const char* p = sec.Stream.data() + 12 + i * 4624 + 20;
    return std::string(p + 1, size_t(uint8_t(p[0])));
  };
  EXPECT_EQ(storedCode(0), Utf8ToGbk("A一二三四五六七八九"));
  EXPECT_EQ(storedCode(0).size(), 19u);
  EXPECT_EQ(storedCode(1), Utf8ToGbk("一二三四五六七八九十"));
  EXPECT_EQ(storedCode(2), "010101001001");
}

// DealMinusOne: a typed -1 in the provisional prices survives as -1 only with the setting on.
struct DealMinusOneCase {
  bool on;
  // `typed` is written to both provisional columns before saving; `reloaded` is what each column
  // shows after loading.
  const char* typed;     // "" = empty cell
  const char* reloaded;  // "<empty>" = unset cell
};
class BillDealMinusOne : public BillFixture,
                         public ::testing::WithParamInterface<DealMinusOneCase> {};

TEST_P(BillDealMinusOne, ProvisionalPrices) {
  const DealMinusOneCase& c = GetParam();
  // The setting is on the section, so it governs both saving and loading of these columns.
  sec.DealMinusOne = c.on;
  size_t col = Bind(sec, &FBFXColumns::ProvisionalPriceColumn, tree, "暂估价");
  size_t tot = Bind(sec, &FBFXColumns::ProvisionalTotalColumn, tree, "暂估合价");
  TreeListNode* n = tree.AddTop();
  // An empty `typed` leaves both cells unset instead of setting empty text.
  if (*c.typed) {
    n->SetText(col, c.typed);
    n->SetText(tot, c.typed);
  }
  ASSERT_TRUE(sec.SaveFromTreeList(tree));
  TreeList loaded;
  SameColumns(tree, loaded);
  ASSERT_TRUE(sec.LoadToTreeList(loaded));
  for (size_t k : {col, tot}) {
    const Value& v = loaded.First()->Get(k);
    EXPECT_EQ(v.IsEmpty() ? std::string("<empty>") : v.AsText(), c.reloaded) << k;
  }
}

// With the setting on, a typed -1 returns as "-1" while empty and non-numeric input return unset.
// With it off, -1 is read as the unset sentinel and comes back empty. An ordinary 5 returns either
// way.
INSTANTIATE_TEST_SUITE_P(Cases, BillDealMinusOne,
                         ::testing::Values(DealMinusOneCase{true, "-1", "-1"},
                                           DealMinusOneCase{true, "", "<empty>"},
                                           DealMinusOneCase{true, "5", "5"},
                                           DealMinusOneCase{true, "abc", "<empty>"},
                                           DealMinusOneCase{false, "-1", "<empty>"},
                                           DealMinusOneCase{false, "5", "5"}));

TEST(FetchFeeDealMinusOne, TotalOfMinusOneReloadsOnlyWithTheSettingOn) {
  ScratchDir dir;
  for (bool on : {true, false}) {
    TLHFetchFee sec;
    // Each run uses its own container file, so the off-run cannot read what the on-run saved.
    sec.CreateAt(MakeContainerFile(dir, on ? "on.ids" : "off.ids"), 1024, 0, 0);
    sec.DealMinusOne = on;
    TreeList tree("TreeList_QF");
    size_t total = Bind(sec, &FetchFeeColumns::TotalColumn, tree, "报价合计");
    tree.AddTop()->SetText(total, "-1");
    ASSERT_TRUE(sec.SaveFromTreeList(tree));
    // Fee sections are written as version 3, unlike the version 11 used for bill sections.
    EXPECT_EQ(sec.Version, 3);
    TreeList loaded;
    SameColumns(tree, loaded);
    ASSERT_TRUE(sec.LoadToTreeList(loaded));
    if (on)
      EXPECT_EQ(loaded.First()->Text(total), "-1");
    else
      EXPECT_TRUE(loaded.First()->Get(total).IsEmpty());
  }
}

// Depths stored out of order are attached to the nearest valid parent; no row is lost.
TEST_F(BillFixture, DamagedLevelsAttachToTheNearestValidParent) {
  SectionWriter w(RecordTable::FBFX);
  // The depths jump ahead (0 to 2, then 5, then 25) and go negative (-3). This tests the repair
  // rule: each depth is clamped into 0 up to the previous row's depth plus 1. Traced, the input
  // gives 0, 1, 2, 1, 0, 1, 2.
  const int levels[] = {0, 2, 5, 1, -3, 3, 25};
  int i = 0;
  for (int level : levels) {
    FBFXRecord r;
    r.NodeLevel = level;
    r.Code = std::string("R").append(std::to_string(i++));
    w.Add(r);
  }
  // The records are built directly with the writer so the damaged depths reach the stream
  // unchanged, which a grid could not produce.
  sec.Stream = w.Finish();
  ASSERT_TRUE(sec.Save());
  // Save writes the raw stream; the version is set afterwards so the loader reads these bytes with
  // the version-11 record layout.
  sec.Version = 11;

  size_t code = Bind(sec, &FBFXColumns::ItemCodeColumn, tree, "项目编码");
  ASSERT_TRUE(sec.LoadToTreeList(tree)) << sec.LastError();
  ASSERT_EQ(tree.Count(), 7u);
  std::vector<std::string> got;
  for (TreeListNode* n : tree.PreOrder())
    got.push_back(n->Text(code).append("@").append(std::to_string(n->Level())).append("<").append(
        n->Parent() ? n->Parent()->Text(code) : "-"));
  EXPECT_EQ(got, (std::vector<std::string>{"R0@0<-", "R1@1<R0", "R2@2<R1", "R3@1<R0", "R4@0<-",
                                           "R5@1<R4", "R6@2<R5"}));

  // Saved again, the depths are the repaired ones.
  ASSERT_TRUE(sec.SaveFromTreeList(tree));
  std::vector<int> stored;
  // Saving stores each row's depth in the tree, so the stored values are the repaired ones, not
  // the input.
  for (int k = 0; k < 7; ++k) stored.push_back(StoredRecord<FBFXRecord>(sec.Stream, k).NodeLevel);
  EXPECT_EQ(stored, (std::vector<int>{0, 1, 2, 1, 0, 1, 2}));
}

// A hostile file with ever deeper rows: the tree stops at level 20, every row is kept.
TEST_F(BillFixture, DepthStopsAtTwenty) {
  SectionWriter w(RecordTable::FBFX);
  // Rows 0 to 20 form a chain down to level 20. Every row after that asks to go one deeper than
  // allowed, so it is attached beside row 20.
  for (int level = 0; level < 5000; ++level) {
    FBFXRecord r;
    r.NodeLevel = level;
    w.Add(r);
  }
  sec.Stream = w.Finish();
  ASSERT_TRUE(sec.Save());
  sec.Version = 11;
  ASSERT_TRUE(sec.LoadToTreeList(tree));
  EXPECT_EQ(tree.Count(), 5000u);
  int deepest = 0;
  for (TreeListNode* n : tree.PreOrder()) deepest = std::max(deepest, n->Level());
  EXPECT_EQ(deepest, 20);
  // Row 19 (row 20's parent) gets rows 20 to 4999 as children, which is 5000 - 20 = 4980. So rows
  // past the limit are kept as siblings, not dropped.
  EXPECT_EQ(tree.AbsoluteNode(20)->Parent()->ChildCount(), 5000u - 20);
}

TEST_F(BillFixture, GuidsAreKeptOrMadeFreshPerRow) {
  // A grid without a GUID column: every row gets a GUID of its own, never the previous row's.
  Bind(sec, &FBFXColumns::ItemCodeColumn, tree, "项目编码");
  // Three blank rows with no GUID column: if one GUID were reused across rows, `seen` would end up
  // with fewer than three entries.
  for (int k = 0; k < 3; ++k) tree.AddTop();
  ASSERT_TRUE(sec.SaveFromTreeList(tree));
  std::set<std::string> seen;
  for (int k = 0; k < 3; ++k) {
    TGUID g = StoredRecord<FBFXRecord>(sec.Stream, k).UniqueCode;
    EXPECT_FALSE(IsNullGUID(g));
    seen.insert(GUIDToString(g));
  }
  EXPECT_EQ(seen.size(), 3u);

  // With a GUID column: a valid GUID is kept; an empty or invalid one is replaced by a new GUID,
  // which the row's cell then holds, so that the next save keeps it.
  TreeList t2;
  TLHFBFXFile s2;
  // The second section shares the fixture's file and offset, so it overwrites the first section's
  // data.
  s2.CreateAt(sec.FileName, 1024, 0, 0);
  size_t g = Bind(s2, &TLHFile::UniqueCodeColumn, t2, "唯一编码");
  t2.AddTop()->SetText(g, Guid(7));
  // A text that does not parse as a GUID is treated like an empty cell and replaced.
  t2.AddTop()->SetText(g, "not a guid");
  t2.AddTop();
  auto stored = [&](int k) { return GUIDToString(StoredRecord<FBFXRecord>(s2.Stream, k).UniqueCode); };
  ASSERT_TRUE(s2.SaveFromTreeList(t2));
  std::string first1 = stored(1), first2 = stored(2);
  EXPECT_EQ(stored(0), Guid(7));
  EXPECT_NE(first1, first2);
  EXPECT_NE(first1, "not a guid");
  // Writing the generated GUID back into the grid cell is what lets the second save below store
  // the same value instead of generating another.
  EXPECT_EQ(t2.AbsoluteNode(1)->Text(g), first1);
  EXPECT_EQ(t2.AbsoluteNode(2)->Text(g), first2);
  ASSERT_TRUE(s2.SaveFromTreeList(t2));
  EXPECT_EQ(stored(0), Guid(7));
  EXPECT_EQ(stored(1), first1);
  EXPECT_EQ(stored(2), first2);
}

// Two rows append alike exactly when a save stores them alike, texts aside: those count as
// typed, so a text too long for its field (which the save refuses) is never taken for another.
TEST_F(BillFixture, AppendStoredCellsTellsRowsApartAsTheSaveStoresThem) {
  const size_t code = Bind(sec, &FBFXColumns::ItemCodeColumn, tree, "项目编码");
  // Several slots are bound so each case can target a column of a different stored kind: text,
  // byte, double, boolean and GUID.
  const size_t kind = Bind(sec, &FBFXColumns::TypeColumn, tree, "类别");
  const size_t price = Bind(sec, &FBFXColumns::UnitPriceColumn, tree, "综合单价");
  const size_t review = Bind(sec, &FBFXColumns::KeyReviewColumn, tree, "是否暂定");
  const size_t guid = Bind(sec, &TLHFile::UniqueCodeColumn, tree, "唯一编码");
  tree.AddColumn(TreeListColumn{});  // a column no field is bound to
  const size_t unbound = tree.ColumnCount() - 1;
  struct Case {
    const char* what;
    size_t column;
    Value a, b;
    bool alike;
  } cases[] = {
      {"a price typed 8.5 and the number 8.5", price, Value("8.5"), Value(8.5), true},
      {"8.5 and 8.50", price, Value("8.5"), Value("8.50"), true},
      {"8.5 and 8.6", price, Value("8.5"), Value("8.6"), false},
      {"no price and a text that is no number (both stored empty)", price, Value(""), Value("abc"),
       true},
      {"是否暂定 empty and False", review, Value(""), Value("False"), true},
      {"是否暂定 False and True", review, Value("False"), Value("True"), false},
      {"类别 typed 9 and the number 9", kind, Value("9"), Value(int64_t(9)), true},
      {"two codes", code, Value("010101001001"), Value("010101001002"), false},
      {"two codes too long for the field, alike in its width", code, Value(std::string(300, 'A')),
       Value(std::string(301, 'A')), false},
      {"no GUID and no valid GUID (both made up by the save)", guid, Value(""), Value("not a guid"),
       true},
      {"two GUIDs", guid, Value(Guid(1)), Value(Guid(2)), false},
      {"a column the file does not keep", unbound, Value("x"), Value("y"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tree.Clear();
    TreeListNode* a = tree.AddTop();
    TreeListNode* b = tree.AddTop();
    a->Set(c.column, c.a);
    b->Set(c.column, c.b);
    std::string sa, sb;
    ASSERT_TRUE(AppendStoredCells(sec, *a, sa));
    ASSERT_TRUE(AppendStoredCells(sec, *b, sb));
    // Two rows compare alike exactly when the bytes appended for them are identical.
    EXPECT_EQ(sa == sb, c.alike);
  }
}

TEST_F(BillFixture, DamagedOrMissingSectionLeavesTheGridAlone) {
  size_t code = Bind(sec, &FBFXColumns::ItemCodeColumn, tree, "项目编码");
  Bind(sec, &FBFXColumns::RCJTextColumn, tree, "人材机");
  tree.AddTop()->SetText(code, "keep me");
  auto unchanged = [&] {
    // Each failed load below must leave this single row and its text untouched; a loader that
    // cleared the grid before checking the input would fail here.
    return tree.Count() == 1 && tree.First()->Text(code) == "keep me";
  };

  // A record count larger than the section holds.
  std::string bad(12, '\0');
  bad[0] = 12;
  // The size field says 12 bytes, so only the header exists, but the count says 3 records, which
  // would need 3 * 4624 more bytes.
  bad[8] = 3;
  sec.Stream = bad;
  ASSERT_TRUE(sec.Save());
  sec.Version = 11;
  EXPECT_FALSE(sec.LoadToTreeList(tree));
  EXPECT_FALSE(sec.LastError().empty());
  EXPECT_TRUE(unchanged());

  // A long-text entry that lies past the section's end.
  SectionWriter w(RecordTable::FBFX);
  w.Add(FBFXRecord());
  sec.Stream = w.Finish();
  int32_t farAway = 1000;
  // Byte 44 of a record holds that record's long-text offset, measured from the start of the text
  // area. Setting it to 1000 points past the end of this one-record stream.
  std::memcpy(&sec.Stream[12 + 44], &farAway, 4);
  ASSERT_TRUE(sec.Save());
  EXPECT_FALSE(sec.LoadToTreeList(tree, true));
  EXPECT_TRUE(unchanged());
  // The same stream loads when long texts are skipped, because the offset is only followed when
  // texts are loaded.
  EXPECT_TRUE(sec.LoadToTreeList(tree, false)) << "the records themselves are sound";
  // Clears the rows added by the successful load and rebuilds the single "keep me" row, so the
  // next check starts from the same state.
  tree.Clear();
  tree.AddTop()->SetText(code, "keep me");

  // A stored version newer than this program knows.
  sec.Version = 12;
  EXPECT_FALSE(sec.LoadToTreeList(tree));
  // The error message includes the unsupported version number, checked here by searching it for
  // "12".
  EXPECT_NE(sec.LastError().find("12"), std::string::npos) << sec.LastError();
  EXPECT_TRUE(unchanged());

  // No container file.
  TLHFBFXFile missing;
  missing.CreateAt(sec.FileName + ".none", 1024, 0, 0);
  EXPECT_FALSE(missing.LoadToTreeList(tree));
  EXPECT_TRUE(unchanged());
}

TEST_F(BillFixture, FailedSaveEmptiesTheStreamAndKeepsTheVersion) {
  // The directory does not exist, so writing to the file must fail. The starting version of 7
  // shows that a failed save does not set the version to 11.
  sec.CreateAt(path + ".dir/missing/t.ids", 1024, 0, 7);
  size_t code = Bind(sec, &FBFXColumns::ItemCodeColumn, tree, "项目编码");
  tree.AddTop()->SetText(code, "x");
  EXPECT_FALSE(sec.SaveFromTreeList(tree));
  // On failure, the stream and size are cleared rather than left partly built, and the error text
  // is filled in.
  EXPECT_TRUE(sec.Stream.empty());
  EXPECT_EQ(sec.Version, 7);
  EXPECT_EQ(sec.Size, 0);
  EXPECT_FALSE(sec.LastError().empty());
}

// An old section (version 9, 4608-byte records) loads through the chain, its text positions
// computed with the old record size, and saves as version 11.
TEST_F(BillFixture, OlderLayoutLoadsAndSavesAsNewest) {
  const size_t kOld = 4608;
  std::string image(12, '\0');
  for (int k = 0; k < 2; ++k) {
    std::string rec(kOld, '\0');
    // Offsets count from the start of the text area that follows the records. Record 0's entry is
    // at 0; record 1's entry is at 4, after the 4-byte empty entry.
    int32_t textOffset = k == 0 ? 0 : 4;
    int32_t level = k;
    std::memcpy(&rec[44], &textOffset, 4);
    std::memcpy(&rec[48], &level, 4);
    // The code is stored as a length byte at record offset 20 followed by the text, here two
    // bytes.
    rec[20] = 2;  // Code "C<k>"
    rec[21] = 'C';
    rec[22] = char('0' + k);
    image += rec;
  }
  ByteWriter w(image);
  // An entry is a 32-bit length followed by that many bytes. A zero length means record 0 has no
  // text, and "A" takes 4 + 1 bytes.
  w.I32(0);                 // record 0: no long text
  w.LenPrefixed32("A");     // record 1
  int64_t size = int64_t(image.size());
  std::memcpy(&image[0], &size, 8);
  // Once the total size is known it is patched into the first 8 bytes, and the record count 2 goes
  // into byte 8.
  image[8] = 2;
  sec.Stream = image;
  ASSERT_TRUE(sec.Save());
  // Version 9 makes the loader use the 4608-byte record size. Reading with 4624 would put the text
  // area and record 1 at the wrong place.
  sec.Version = 9;

  size_t code = Bind(sec, &FBFXColumns::ItemCodeColumn, tree, "项目编码");
  size_t rcj = Bind(sec, &FBFXColumns::RCJTextColumn, tree, "人材机");
  ASSERT_TRUE(sec.LoadToTreeList(tree)) << sec.LastError();
  ASSERT_EQ(tree.Count(), 2u);
  EXPECT_EQ(tree.First()->Text(code), "C0");
  EXPECT_TRUE(tree.First()->Get(rcj).IsEmpty());
  EXPECT_EQ(tree.First()->Child(0)->Text(code), "C1");
  // Record 1's depth of 1 puts it under record 0, and its text entry at offset 4 gives "A".
  EXPECT_EQ(tree.First()->Child(0)->Text(rcj), "A");

  ASSERT_TRUE(sec.SaveFromTreeList(tree));
  EXPECT_EQ(sec.Version, 11);
  // Saved again as version 11: 12 header bytes, two 4624-byte records, a 4-byte empty entry and a
  // 5-byte entry for "A" make 9261 bytes. Record 0's text cell was unset, so it is saved as an
  // empty entry.
  EXPECT_EQ(sec.Stream.size(), 12u + 2 * 4624 + 4 + 5);  // text entries: empty and "A"
}

// ---- the five other tables ---------------------------------------------------------------------

TEST(OtherSections, ProjectInformationRoundTrip) {
  ScratchDir dir;
  // Project information uses the same fee-table section type. Its grid columns bind to that
  // table's slots: name to Code, content to Name, variable to MarkCode, and the required mark to
  // Expression.
  TLHFetchFee sec;
  sec.CreateAt(MakeContainerFile(dir), 1024, 0, 0);
  TreeList tree("TreeList_ProjectInfo");
  size_t g = Bind(sec, &TLHFile::UniqueCodeColumn, tree, "唯一编码");
  size_t name = Bind(sec, &FetchFeeColumns::NumberColumn, tree, "名称");
  size_t content = Bind(sec, &FetchFeeColumns::ContentColumn, tree, "内容");
  size_t var = Bind(sec, &FetchFeeColumns::VariableColumn, tree, "变量");
  size_t flag = Bind(sec, &FetchFeeColumns::FlagLockColumn, tree, "FlagLock");
  size_t req = Bind(sec, &FetchFeeColumns::FormulaColumn, tree, "必填项");
  const char* items[][3] = {{"工程名称", "某市第一中学教学楼", "GCMC"},
                            {"建设单位", "某市教育局", "JSDW"},
                            {"招标控制价", "12345678.9", "ZBKZJ"}};
  int i = 0;
  for (auto& it : items) {
    TreeListNode* n = tree.AddTop();
    n->SetText(g, Guid(i++));
    n->SetText(name, it[0]);
    n->SetText(content, it[1]);
    n->SetText(var, it[2]);
    n->Set(flag, Value(int32_t(10)));
    n->SetText(req, "*");
  }
  ASSERT_TRUE(sec.SaveFromTreeList(tree));
  auto r = StoredRecord<FetchFeeRecord>(sec.Stream, 0);
  EXPECT_EQ(r.Code, "工程名称");
  EXPECT_EQ(r.Name, "某市第一中学教学楼");
  EXPECT_EQ(r.MarkCode, "GCMC");
  EXPECT_EQ(r.Expression, "*");
  EXPECT_EQ(r.FlagLock, 10);
  // SumPrice has no bound column, so it holds the -1.0 sentinel.
  EXPECT_EQ(r.SumPrice, -1.0);

  TreeList loaded;
  SameColumns(tree, loaded);
  ASSERT_TRUE(sec.LoadToTreeList(loaded));
  EXPECT_EQ(Dump(loaded), Dump(tree));
}

TEST(OtherSections, OtherItemsRoundTripWithLevels) {
  ScratchDir dir;
  TLHOOUnit sec;
  sec.CreateAt(MakeContainerFile(dir), 1024, 0, 0);
  TreeList tree("TreeList_Unit_Other");
  size_t g = Bind(sec, &TLHFile::UniqueCodeColumn, tree, "唯一编码");
  size_t code = Bind(sec, &OOUnitColumns::SerialColumn, tree, "序号");
  size_t name = Bind(sec, &OOUnitColumns::NameColumn, tree, "名称");
  size_t unit = Bind(sec, &OOUnitColumns::MeasureUnitColumn, tree, "计量单位");
  size_t qty = Bind(sec, &OOUnitColumns::QuantityColumn, tree, "数量");
  size_t total = Bind(sec, &OOUnitColumns::TotalColumn, tree, "合价");
  size_t work = Bind(sec, &OOUnitColumns::WorkContentColumn, tree, "工作内容");
  TreeListNode* top = tree.AddTop();
  top->SetText(g, Guid(1));
  top->SetText(code, "1");
  top->SetText(name, "暂列金额");
  top->Set(total, Value(200000.0));
  TreeListNode* child = tree.AddChild(top);
  child->SetText(g, Guid(2));
  child->SetText(code, "1.1");
  child->SetText(name, "  设计变更  ");  // trimmed on saving
  child->SetText(unit, "项");
  child->Set(qty, Value(1.0));
  child->SetText(work, "工作内容说明");
  ASSERT_TRUE(sec.SaveFromTreeList(tree));
  // Other-item sections are written as version 2.
  EXPECT_EQ(sec.Version, 2);
  TreeList loaded;
  SameColumns(tree, loaded);
  ASSERT_TRUE(sec.LoadToTreeList(loaded));
  child->SetText(name, "设计变更");
  EXPECT_EQ(Dump(loaded), Dump(tree));
}

TEST(OtherSections, MeasureWithoutReviewColumnStoresFalse) {
  ScratchDir dir;
  TLHOrganiseMeasure sec;
  sec.CreateAt(MakeContainerFile(dir), 1024, 0, 0);
  TreeList tree("TreeList_Unit_Measure_Org");
  size_t name = Bind(sec, &OrganiseMeasureColumns::NameColumn, tree, "项目名称");
  size_t rate = Bind(sec, &OrganiseMeasureColumns::RateColumn, tree, "费率");
  size_t formula = Bind(sec, &OrganiseMeasureColumns::FormulaColumn, tree, "计算公式");
  size_t amount = Bind(sec, &OrganiseMeasureColumns::AmountColumn, tree, "金额");
  TreeListNode* n = tree.AddTop();
  n->SetText(name, "安全文明施工费");
  n->Set(rate, Value(3.5));
  n->SetText(formula, "RGF+JXF");
  n->Set(amount, Value(45678.12));
  tree.AddChild(n)->SetText(name, "环境保护");
  ASSERT_TRUE(sec.SaveFromTreeList(tree));
  EXPECT_EQ(sec.Version, 3);
  auto r = StoredRecord<OrganiseMeasureRecord>(sec.Stream, 0);
  EXPECT_FALSE(r.Review);
  EXPECT_EQ(r.FlagLock, 255);
  EXPECT_EQ(r.Id, -1);
  EXPECT_EQ(r.ExtraValue, -1.0);
  EXPECT_EQ(r.Expression, "RGF+JXF");

  TreeList loaded;
  SameColumns(tree, loaded);
  // The new column gets the next index, which exists in `loaded` but not in `tree`, so only the
  // loaded grid shows the review text.
  sec.ReviewColumn = int32_t(loaded.AddColumn(TreeListColumn{}));
  ASSERT_TRUE(sec.LoadToTreeList(loaded));
  EXPECT_EQ(loaded.First()->Text(size_t(sec.ReviewColumn)), "False");
  EXPECT_EQ(loaded.First()->Child(0)->Text(name), "环境保护");
  EXPECT_EQ(loaded.First()->Get(rate).AsDouble(), 3.5);
}

TEST(OtherSections, MaterialsTrimSpecButKeepAlternativeSpecs) {
  ScratchDir dir;
  TLHRCJ sec;
  sec.CreateAt(MakeContainerFile(dir), 1024, 0, 0);
  TreeList tree("TreeList_Unit_C");
  size_t code = Bind(sec, &RCJColumns::CodeColumn, tree, "编码");
  size_t spec = Bind(sec, &RCJColumns::SpecColumn, tree, "规格");
  size_t specs = Bind(sec, &RCJColumns::AltSpecColumn, tree, "备选规格");
  size_t type = Bind(sec, &RCJColumns::MaterialTypeColumn, tree, "材料类型");
  size_t review = Bind(sec, &RCJColumns::ReviewColumn, tree, "是否评审");
  TreeListNode* n = tree.AddTop();
  n->SetText(code, " 04010001 ");
  n->SetText(spec, "  P.O 42.5  ");
  n->SetText(specs, "  P.O 42.5  ");
  n->Set(type, Value(int32_t(2)));
  n->SetText(review, "True");
  ASSERT_TRUE(sec.SaveFromTreeList(tree));
  // Material sections are written as version 5. The code and spec texts are trimmed, but the
  // alternative-spec text keeps its spaces.
  EXPECT_EQ(sec.Version, 5);
  auto r = StoredRecord<RCJUnitRecord>(sec.Stream, 0);
  EXPECT_EQ(r.Code, "04010001");
  EXPECT_EQ(r.Spec, "P.O 42.5");
  EXPECT_EQ(r.Specs, "  P.O 42.5  ");
  // The material-type column fills JGType. iType is not bound, so it holds -1, and the unbound
  // CLType text is stored empty.
  EXPECT_EQ(r.JGType, 2);
  EXPECT_EQ(r.iType, -1);
  EXPECT_TRUE(r.Review);
  EXPECT_EQ(r.CLType, "");

  // A second row under the first; reloaded, both come back with the trimmed texts.
  TreeListNode* sub = tree.AddChild(n);
  sub->SetText(code, "04010002");
  sub->SetText(specs, "P.S 32.5");
  ASSERT_TRUE(sec.SaveFromTreeList(tree));
  TreeList loaded;
  SameColumns(tree, loaded);
  ASSERT_TRUE(sec.LoadToTreeList(loaded));
  // The expected grid takes the trimmed code and spec, and the child's unset review cell takes
  // "False", matching what loading returns.
  n->SetText(code, "04010001");
  n->SetText(spec, "P.O 42.5");
  sub->SetText(review, "False");  // stored as 0, shown as "False"
  EXPECT_EQ(Dump(loaded), Dump(tree));
}

TEST(OtherSections, FeeCalculationWithoutRateAndFlagColumns) {
  ScratchDir dir;
  TLHFeeCal sec;
  sec.CreateAt(MakeContainerFile(dir), 1024, 0, 0);
  TreeList tree("TreeList_XFeeCal");
  size_t name = Bind(sec, &FeeCalColumns::FeeNameColumn, tree, "费用名称");
  size_t base = Bind(sec, &FeeCalColumns::BaseColumn, tree, "计算基础");
  size_t rate = Bind(sec, &FeeCalColumns::RateColumn, tree, "费率");
  size_t serial = Bind(sec, &FeeCalColumns::SerialColumn, tree, "序号");
  TreeListNode* n = tree.AddTop();
  n->SetText(name, "增值税");
  n->SetText(base, "税前工程造价");
  n->Set(rate, Value(9.0));
  n->SetText(serial, "x");  // not an integer
  ASSERT_TRUE(sec.SaveFromTreeList(tree));
  EXPECT_EQ(sec.Version, 1);
  // A fee-calculation record is 704 bytes, so one record plus the 12-byte header makes 716 bytes.
  // This section is written as version 1.
  EXPECT_EQ(sec.Stream.size(), 12u + 704);
  auto r = StoredRecord<FeeCalRecord>(sec.Stream, 0);
  EXPECT_EQ(r.TenderRate, -1.0);
  EXPECT_EQ(r.FlagLock, 255);
  EXPECT_EQ(r.Id, -1);
  // The column bound to RateColumn fills the record's Fee field, while TenderRate has no column
  // and holds -1.0.
  EXPECT_EQ(r.Fee, 9.0);
  EXPECT_EQ(r.FeeName, "增值税");

  tree.AddChild(n)->SetText(name, "城市维护建设税");
  ASSERT_TRUE(sec.SaveFromTreeList(tree));
  TreeList loaded;
  SameColumns(tree, loaded);
  ASSERT_TRUE(sec.LoadToTreeList(loaded));
  n->Set(serial, Value());  // "x" was no integer: stored as empty
  EXPECT_EQ(Dump(loaded), Dump(tree));
}

TEST(OtherSections, AssignColumnsCopiesEverySlotAndTheSetting) {
  TLHFBFXFile a, b;
  a.UniqueCodeColumn = 0;
  a.BidPriceMinColumn = 37;
  a.RCJTextColumn = 5;
  a.DealMinusOne = true;
  // AssignColumns copies every column slot and the DealMinusOne setting. Slots the source never
  // set stay at kUnboundColumn.
  b.AssignColumns(a);
  EXPECT_EQ(b.UniqueCodeColumn, 0);
  EXPECT_EQ(b.BidPriceMinColumn, 37);
  EXPECT_EQ(b.RCJTextColumn, 5);
  EXPECT_TRUE(b.DealMinusOne);
  EXPECT_EQ(b.QuantityColumn, kUnboundColumn);

  TLHRCJ r1, r2;
  r1.ReviewColumn = 3;
  // The same copying works for material sections, including their review slot.
  r2.AssignColumns(r1);
  EXPECT_EQ(r2.ReviewColumn, 3);
}

}  // namespace
}  // namespace tl
