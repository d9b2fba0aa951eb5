// The section loaders and savers move cells straight between the grid and the record bytes.
// These tests hold them to the record objects: every record a save writes is the one
// EncodeRecord(NodeToRecord(row)) gives, written into a container's image or into the section's
// own stream alike, and a grid loaded from a section saves back to the same bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tenderloom/base/guid.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/projectfiles/records.h"
#include "tenderloom/projectfiles/records_section.h"
#include "tenderloom/projectfiles/section_grid.h"
#include "test_util.h"

namespace tl {
namespace {

using testing::MakeContainerFile;
using testing::ScratchDir;

// Texts that exercise the writers' rules: widths cut inside double-byte characters, blanks and
// control characters at both ends, line breaks in units, zero bytes, characters GBK lacks,
// broken UTF-8 and number-like texts.
std::string RandomText(std::mt19937& rng) {
  static const char* pieces[] = {"中", "文", "A", "b", "1", " ", "\t", "\r", "\n", "m³", "😀",
                                 "\xFF", "清单", "-", ".", "5", "€", "\xE4\xB8", "?", "x"};
  std::string s;
  const int n = rng() % 5 == 0 ? int(rng() % 1300) : int(rng() % 24);
  for (int i = 0; i < n; ++i) s += pieces[rng() % std::size(pieces)];
  if (rng() % 40 == 0) s.insert(s.size() / 2, 1, '\0');
  return s;
}

Value RandomValue(std::mt19937& rng) {
  switch (rng() % 14) {
    case 0: return Value();
    case 1: return Value::Null();
    case 2: return Value(int32_t(rng() % 300) - 2);
    case 3: return Value(-1.0);
    case 4: return Value(double(rng() % 100000) / 7.0);
    case 5: return Value(bool(rng() % 2));
    case 6: return Value("True");
    case 7: return Value("False");
    case 8: return Value("-1");
    case 9: return Value(" 12.5 ");
    case 10: return Value(int64_t(1) << 40);
    default: return Value(RandomText(rng));
  }
}

std::string GuidText(std::mt19937& rng) { return GUIDToString(GUIDFromBytes(
    [&] {
      static uint8_t b[16];
      for (auto& x : b) x = uint8_t(rng());
      return b;
    }())); }

// Binds every slot of the section's column struct `Slots` to columns 1.. and the GUID slot to
// column 0; returns the number of columns.
template <class Sec, class Slots>
size_t BindAll(Sec& sec, TreeList& tree) {
  static_assert(sizeof(Slots) % sizeof(int32_t) == 0);
  auto* slots = reinterpret_cast<int32_t*>(static_cast<Slots*>(&sec));
  const size_t n = sizeof(Slots) / sizeof(int32_t);
  sec.UniqueCodeColumn = 0;
  for (size_t i = 0; i <= n; ++i) tree.AddColumn(TreeListColumn::Named("c" + std::to_string(i)));
  for (size_t i = 0; i < n; ++i) slots[i] = int32_t(i + 1);
  return n + 1;
}

// Random rows at random depths; most carry a GUID, some (every 7th) none or a broken one.
void Fill(TreeList& tree, size_t columns, std::mt19937& rng, int rows) {
  std::vector<TreeListNode*> path;
  for (int r = 0; r < rows; ++r) {
    size_t level = path.empty() ? 0 : rng() % (path.size() + 1);
    path.resize(level);
    TreeListNode* n = level == 0 ? tree.AddTop() : tree.AddChild(path.back());
    path.push_back(n);
    n->SetText(0, r % 7 == 3 ? std::string(r % 2 ? "" : "{broken}") : GuidText(rng));
    for (size_t c = 1; c < columns; ++c) n->Set(c, RandomValue(rng));
  }
}

// "" when equal, else where the first differing byte lies (record and field).
template <class Rec>
std::string FirstDifference(const std::string& a, const std::string& b) {
  if (a == b) return "";
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  if (i < 12 || i >= 12 + (std::min(a.size(), b.size()) - 12) / Rec::kSize * Rec::kSize)
    return "byte " + std::to_string(i) + " of " + std::to_string(a.size()) + "/" +
           std::to_string(b.size());
  const size_t rec = (i - 12) / Rec::kSize, off = (i - 12) % Rec::kSize;
  std::string field = "?";
  for (const FieldDesc& f : RecordFields(Rec::kTable))
    if (off >= f.offset && off < f.offset + FieldByteSize(f)) field = f.name;
  const size_t start = 12 + rec * Rec::kSize;
  Rec ra, rb;
  DecodeRecord(std::string_view(a).substr(start, Rec::kSize), ra);
  DecodeRecord(std::string_view(b).substr(start, Rec::kSize), rb);
  return "record " + std::to_string(rec) + " field " + field + " (offset " +
         std::to_string(off) + ")";
}

template <class Rec, class Sec>
void EncodeRow(const Sec& sec, const TreeListNode& node, char* out, std::string& longText) {
  Rec rec;
  if constexpr (std::is_same_v<Rec, FBFXRecord>)
    sec.NodeToRecord(node, rec, longText);
  else
    sec.NodeToRecord(node, rec);
  EncodeRecordTo(rec, out);
}

template <class Sec, class Slots, class Rec>
void CheckTable(uint32_t seed) {
  SCOPED_TRACE(RecordTableName(Rec::kTable));
  ScratchDir dir;
  const std::string path = MakeContainerFile(dir);
  std::mt19937 rng(seed);
  for (int round = 0; round < 4; ++round) {
    Sec sec;
    sec.CreateAt(path, 1024, 0, 0);
    TreeList tree("grid");
    const size_t columns = BindAll<Sec, Slots>(sec, tree);
    if constexpr (requires { sec.DealMinusOne; }) sec.DealMinusOne = round % 2 == 1;
    Fill(tree, columns, rng, 60 + int(rng() % 60));

    // Into the section's own stream and file.
    ASSERT_TRUE(sec.SaveFromTreeList(tree)) << sec.LastError();
    const std::string stream = sec.Stream;
    const std::vector<TreeListNode*> rows = tree.PreOrder();
    ASSERT_EQ(stream.size() >= 12 + rows.size() * Rec::kSize, true);
    std::string expected(Rec::kSize, '\0');
    std::string longText, texts;
    for (size_t i = 0; i < rows.size(); ++i) {
      EncodeRow<Rec>(sec, *rows[i], expected.data(), longText);
      const char* stored = stream.data() + 12 + i * Rec::kSize;
      // The row's GUID: a new one when its cell holds none, so only the rest can be compared.
      TGUID g;
      const bool ownGuid = TryStrToGUID(rows[i]->Text(0), g);
      const size_t from = ownGuid ? 0 : 16;
      if constexpr (std::is_same_v<Rec, FBFXRecord>) {
        // TextOffset is the section's business (the record object leaves it 0).
        std::memcpy(expected.data() + 44, stored + 44, 4);
        const std::string gbk = Utf8ToGbk(longText);
        int32_t len = int32_t(gbk.size());
        texts.append(reinterpret_cast<const char*>(&len), 4).append(gbk);
      }
      ASSERT_TRUE(std::string(stored + from, Rec::kSize - from) == expected.substr(from))
          << "row " << i << " round " << round << ": "
          << FirstDifference<Rec>(std::string(12, '\0') + std::string(stored, Rec::kSize),
                                  std::string(12, '\0') + expected);
    }
    EXPECT_EQ(stream.substr(12 + rows.size() * Rec::kSize), texts);

    // Into a container's image: the same section bytes (the new GUIDs aside).
    SectionFileImage image;
    image.bytes.assign(1500, 'z');
    sec.PendingImage = &image;
    ASSERT_TRUE(sec.SaveFromTreeList(tree)) << sec.LastError();
    sec.PendingImage = nullptr;
    ASSERT_EQ(image.bytes.substr(0, 1024), std::string(1024, 'z'));
    ASSERT_EQ(image.bytes.size(), std::max<size_t>(1500, 1024 + stream.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
      const size_t at = 12 + i * Rec::kSize + 16;
      ASSERT_EQ(image.bytes.compare(1024 + at, Rec::kSize - 16, stream, at, Rec::kSize - 16), 0);
    }
    EXPECT_EQ(sec.Size, int64_t(stream.size()));

    // Loaded back: every row holds the cells RecordToNode gives for its stored record, and a
    // save writes the records as they are stored (texts stored with a blank at the cut end
    // are trimmed again on saving, as they always were).
    Sec again;
    again.CreateAt(path, 1024, int64_t(stream.size()), Rec::kVersion);
    TreeList loaded("grid");
    BindAll<Sec, Slots>(again, loaded);
    if constexpr (requires { sec.DealMinusOne; }) again.DealMinusOne = sec.DealMinusOne;
    ASSERT_TRUE(again.LoadToTreeList(loaded)) << again.LastError();
    ASSERT_EQ(loaded.Count(), rows.size());
    TreeList reference("grid");
    BindAll<Sec, Slots>(again, reference);
    const std::vector<TreeListNode*> got = loaded.PreOrder();
    for (size_t i = 0; i < rows.size(); ++i) {
      Rec rec;
      ASSERT_TRUE(DecodeRecord(std::string_view(stream).substr(12 + i * Rec::kSize), rec));
      TreeListNode* want = reference.AddTop();
      again.RecordToNode(rec, *want);
      EXPECT_EQ(got[i]->Level(), rows[i]->Level());
      for (size_t c = 0; c < columns; ++c) {
        if constexpr (std::is_same_v<Rec, FBFXRecord>) {
          if (int32_t(c) == again.RCJTextColumn) {
            std::string_view area = std::string_view(stream).substr(12 + rows.size() * Rec::kSize);
            int32_t len;
            std::memcpy(&len, area.data() + rec.TextOffset, 4);
            const std::string text = GbkToUtf8(area.substr(size_t(rec.TextOffset) + 4, size_t(len)));
            EXPECT_EQ(got[i]->Get(c), text.empty() ? Value() : Value(text));
            continue;
          }
        }
        ASSERT_EQ(got[i]->Get(c), want->Get(c)) << "row " << i << " column " << c;
      }
    }
    ASSERT_TRUE(again.SaveFromTreeList(loaded)) << again.LastError();
    const std::string restored = again.Stream;
    ASSERT_TRUE(again.SaveFromTreeList(loaded)) << again.LastError();
    EXPECT_EQ(FirstDifference<Rec>(again.Stream, restored), "") << "round " << round;
  }
}

TEST(SectionBytes, BillItemsMatchTheRecordObjects) {
  CheckTable<TLHFBFXFile, FBFXColumns, FBFXRecord>(1);
}
TEST(SectionBytes, FeeTablesMatchTheRecordObjects) {
  CheckTable<TLHFetchFee, FetchFeeColumns, FetchFeeRecord>(2);
}
TEST(SectionBytes, OtherItemsMatchTheRecordObjects) {
  CheckTable<TLHOOUnit, OOUnitColumns, OOUnitRecord>(3);
}
TEST(SectionBytes, MeasuresMatchTheRecordObjects) {
  CheckTable<TLHOrganiseMeasure, OrganiseMeasureColumns, OrganiseMeasureRecord>(4);
}
TEST(SectionBytes, ResourcesMatchTheRecordObjects) {
  CheckTable<TLHRCJ, RCJColumns, RCJUnitRecord>(5);
}
TEST(SectionBytes, FeeCalculationsMatchTheRecordObjects) {
  CheckTable<TLHFeeCal, FeeCalColumns, FeeCalRecord>(6);
}

}  // namespace
}  // namespace tl
