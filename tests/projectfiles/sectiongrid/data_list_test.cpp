// Record lists: sections read without a grid.
#include "tenderloom/projectfiles/data_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "tenderloom/base/files.h"
#include "tenderloom/base/guid.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/projectfiles/records.h"
#include "tenderloom/projectfiles/records_section.h"
#include "test_util.h"

namespace tl {
namespace {

using testing::ScratchDir;

// Writes `image` as the only section (at 1024) of a new container file.
std::string WriteSection(const ScratchDir& dir, const std::string& image,
                         const std::string& name = "t.ids") {
  std::string path = dir.File(name);
  // The 1024 leading zero bytes put the image at offset 1024, the offset every list in this file
  // is built with; nothing else of the container is written.
  std::string bytes(1024, '\0');
  bytes += image;
  // EXPECT rather than ASSERT because gtest's fatal assertions only compile in functions returning
  // void, and this one returns the path.
  EXPECT_TRUE(WriteFileAtomic(path, bytes));
  return path;
}

// Builds a FetchFee section in file order, with MarkCode set to each name and Code to its index:
// {"X","X","Y"} gives codes "0","1","2", so a search result can be traced back to file order
// through Codes.
std::string FeeSection(const std::vector<std::string>& names) {
  SectionWriter w(RecordTable::FetchFee);
  int i = 0;
  for (const std::string& n : names) {
    FetchFeeRecord r;
    r.MarkCode = n;
    r.Code = std::to_string(i++);
    w.Add(r);
  }
  return w.Finish();
}

// Keeps the order the items were returned in, so comparing with an expected vector checks both
// which records were found and their order.
std::vector<std::string> Codes(const std::vector<TLHFetchFeeData*>& found) {
  std::vector<std::string> out;
  for (auto* d : found) out.push_back(d->Rec.Code);
  return out;
}

TEST(DataList, LoadsRecordsWithTheirPositionsAndLongTexts) {
  ScratchDir dir;
  SectionWriter w(RecordTable::FBFX);
  for (int i = 0; i < 3; ++i) {
    FBFXRecord r;
    r.Id = i + 1;
    r.Name = std::string("清单").append(std::to_string(i));
    r.NodeLevel = i == 0 ? 0 : 1;
    // Only the second record gets a long text; it is stored as GBK and must read back as the UTF-8
    // it started from.
    w.Add(r, i == 1 ? Utf8ToGbk("人工 综合工日") : std::string());
  }
  std::string image = w.Finish();
  std::string path = WriteSection(dir, image);

  // Built from file, section offset, section size and layout version 11; this call reads the long
  // texts and leaves the section bytes in the list's stream, which the GetStream check below
  // relies on.
  TLHFBFXDataList list(path, 1024, int64_t(image.size()), 11);
  ASSERT_TRUE(list.LoadRecords(true, false)) << list.LastError();
  ASSERT_EQ(list.GetCount(), 3);
  // -1 marks a list not yet sorted; FindByVariable sets 3, and CopyTo resets a target to -1 (see
  // the tests below).
  EXPECT_EQ(list.SortState, -1);
  for (int i = 0; i < 3; ++i) {
    TLHFBFXData* d = list.GetItem(i);
    // A 12-byte section header, then fixed 4624-byte records: positions 12, 4636 and 9260, the
    // stream offsets that WriteBack patches.
    EXPECT_EQ(d->Position, 12 + i * 4624);
    EXPECT_EQ(d->List, &list);
    EXPECT_EQ(d->Rec.Id, i + 1);
  }
  EXPECT_EQ(list.GetItem(1)->Rec.Name, "清单1");
  EXPECT_EQ(list.GetItem(1)->LongText, "人工 综合工日");
  EXPECT_EQ(list.GetItem(0)->LongText, "");
  EXPECT_EQ(list.GetStream(), image);
  // Indexes outside 0..Count-1 throw instead of returning null.
  EXPECT_THROW(list.GetItem(3), std::out_of_range);
  EXPECT_THROW(list.GetItem(-1), std::out_of_range);

  // Loading twice appends the records twice.
  ASSERT_TRUE(list.LoadRecords(false, true));
  // 3 + 3: a second load does not drop the items already held, and this call leaves the stream
  // empty.
  EXPECT_EQ(list.GetCount(), 6);
  EXPECT_TRUE(list.GetStream().empty());
}

TEST(DataList, EmptyMissingAndDamagedSections) {
  ScratchDir dir;
  // A 12-byte section: no items, and FindByVariable finds nothing.
  std::string empty = FeeSection({});
  // Header only: size 12 and no records.
  TLHFetchFeeDataList list(WriteSection(dir, empty), 1024, 12, 3);
  ASSERT_TRUE(list.LoadRecords(false));
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_TRUE(list.FindByVariable("Single_Total").empty());

  // No container file: an empty list, not an error.
  TLHFetchFeeDataList missing(dir.File("none.ids"), 1024, 12, 3);
  // A missing container file loads as empty and succeeds; FileMissing is what tells it apart from
  // an empty section.
  EXPECT_TRUE(missing.LoadRecords(false));
  EXPECT_EQ(missing.GetCount(), 0);
  EXPECT_TRUE(missing.FileMissing());

  // A count the section cannot hold: an error, nothing appended, the stream still cleared.
  std::string bad = FeeSection({"A", "B"});
  // Bytes 0..7 hold the section size and byte 8 the record count (the layout tests below write 1
  // and 2 there); 5 records cannot fit in a section holding 2, so the load fails as a whole.
  bad[8] = 5;
  TLHFetchFeeDataList damaged(WriteSection(dir, bad, "bad.ids"), 1024, int64_t(bad.size()), 3);
  EXPECT_FALSE(damaged.LoadRecords(true));
  EXPECT_FALSE(damaged.LastError().empty());
  EXPECT_EQ(damaged.GetCount(), 0);
  EXPECT_TRUE(damaged.GetStream().empty());

  // A long text beyond the section fails with "LoadStreamError".
  SectionWriter w(RecordTable::FBFX);
  w.Add(FBFXRecord(), "abc");
  std::string image = w.Finish();
  int32_t far = 4000;
  // Offset 44 of a bill record holds its long-text offset; 4000 points past this short section's
  // text area.
  std::memcpy(&image[12 + 44], &far, 4);
  TLHFBFXDataList bills(WriteSection(dir, image, "bill.ids"), 1024, int64_t(image.size()), 11);
  EXPECT_FALSE(bills.LoadRecords(true, false));
  EXPECT_EQ(bills.LastError(), "LoadStreamError");
  EXPECT_EQ(bills.GetCount(), 0);
  EXPECT_TRUE(bills.LoadRecords(false, false));  // without the texts the records are fine
  EXPECT_EQ(bills.GetCount(), 1);
}

TEST(DataList, OlderLayoutIsConvertedToTheNewest) {
  ScratchDir dir;
  // OOUnit version 1 (784 bytes): the records come out in the 800-byte layout.
  std::string image(12, '\0');
  // A header plus one zeroed 784-byte record; the size goes in bytes 0..7 and the count 1 in byte
  // 8, and the list is built for layout version 1.
  image += std::string(784, '\0');
  int64_t size = int64_t(image.size());
  std::memcpy(&image[0], &size, 8);
  image[8] = 1;
  TLHOOUnitDataList list(WriteSection(dir, image), 1024, size, 1);
  ASSERT_TRUE(list.LoadRecords(false)) << list.LastError();
  ASSERT_EQ(list.GetCount(), 1);
  // One stored record yields one item, at offset 12 of the stored stream.
  EXPECT_EQ(list.GetItem(0)->Position, 12);

  // A version newer than this program knows is refused.
  TLHOOUnitDataList newer(list.FileName, 1024, size, 3);
  EXPECT_FALSE(newer.LoadRecords(false));
  EXPECT_NE(newer.LastError().find("3"), std::string::npos) << newer.LastError();
}

// Equal names at the edges of the list and in the middle, found whole wherever the search lands.
struct FindCase {
  std::vector<std::string> names;  // in file order; Code = index
  std::string wanted;
  std::vector<std::string> codes;  // expected, in sorted-list order
};
class FindByVariableCases : public ::testing::TestWithParam<FindCase> {};

// FindByVariable sorts the list (SortState becomes 3) and returns every record whose name equals
// the wanted one, as pointers to the list's own items in sorted order.
TEST_P(FindByVariableCases, ReturnsTheWholeRunOfEqualNames) {
  const FindCase& c = GetParam();
  ScratchDir dir;
  std::string image = FeeSection(c.names);
  TLHFetchFeeDataList list(WriteSection(dir, image), 1024, int64_t(image.size()), 3);
  ASSERT_TRUE(list.LoadRecords(false));
  auto found = list.FindByVariable(c.wanted);
  EXPECT_EQ(Codes(found), c.codes);
  EXPECT_EQ(list.SortState, 3);
  for (auto* d : found) EXPECT_EQ(d->List, &list);  // the list's own objects
}

// Matching is exact and case-sensitive: of the three Single_Total spellings only the first is
// found, an empty name finds the empty names, and runs at the start, middle and end of the sorted
// list come back whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindByVariableCases,
    ::testing::Values(
        FindCase{{"X", "X", "X", "Y", "Z"}, "X", {"0", "1", "2"}},  // 0..2, first probe at 2
        FindCase{{"X", "X", "X", "Y"}, "X", {"0", "1", "2"}},       // first probe at 1
        FindCase{{"A", "B", "C", "D", "D"}, "D", {"3", "4"}},       // Count-2 and Count-1
        FindCase{{"A", "B", "C"}, "Q", {}},
        FindCase{{"Single_Total", "single_total", "SINGLE_TOTAL"}, "Single_Total", {"0"}},
        FindCase{{"规费", "税金", "规费", "A"}, "规费", {"0", "2"}},
        FindCase{{"", "A", ""}, "", {"0", "2"}}));

TEST(DataList, FindByVariableSortsOnceCaseSensitivelyLowerCaseFirst) {
  ScratchDir dir;
  std::string image = FeeSection({"b", "B", "A", "a", "ab", "Z_1", "Z_1"});
  TLHFetchFeeDataList list(WriteSection(dir, image), 1024, int64_t(image.size()), 3);
  ASSERT_TRUE(list.LoadRecords(false));
  // Even a search that finds nothing sorts the list in place, so GetItem reads sorted order
  // afterwards.
  EXPECT_TRUE(list.FindByVariable("zz").empty());
  std::vector<std::string> order;
  for (int i = 0; i < list.GetCount(); ++i) order.push_back(list.GetItem(i)->Rec.MarkCode);
  // Names compare first without case (a and A before ab), and lower case comes first when two
  // names differ only in case; Z_1 sorts after b because z comes after b.
  EXPECT_EQ(order, (std::vector<std::string>{"a", "A", "ab", "b", "B", "Z_1", "Z_1"}));
  // Codes keep each record's file order: the two Z_1 records were 5 and 6 in FeeSection, and A
  // alone is 2, with a (3) not matched.
  EXPECT_EQ(Codes(list.FindByVariable("Z_1")), (std::vector<std::string>{"5", "6"}));
  EXPECT_EQ(Codes(list.FindByVariable("A")), (std::vector<std::string>{"2"}));

  EXPECT_LT(CompareVariableNames("a", "A"), 0);
  EXPECT_LT(CompareVariableNames("A", "b"), 0);
  EXPECT_EQ(CompareVariableNames("Fee", "Fee"), 0);
  EXPECT_NE(CompareVariableNames("Fee", "FEE"), 0);
}

TEST(DataList, MeasureListFindsByVariableToo) {
  ScratchDir dir;
  SectionWriter w(RecordTable::OrganiseMeasure);
  for (const char* v : {"AQWMF", "HJBHF", "AQWMF"}) {
    OrganiseMeasureRecord r;
    r.MarkCode = v;
    w.Add(r);
  }
  std::string image = w.Finish();
  TLHOrganiseMeasureDataList list(WriteSection(dir, image), 1024, int64_t(image.size()), 3);
  ASSERT_TRUE(list.LoadRecords(false));
  auto found = list.FindByVariable("AQWMF");
  ASSERT_EQ(found.size(), 2u);
  // Positions stay the file offsets of the 816-byte measure records after sorting: the two AQWMF
  // records are the first and third in the file, at 12 and 12 + 2*816 = 1644.
  EXPECT_EQ(found[0]->Position, 12);
  EXPECT_EQ(found[1]->Position, 12 + 2 * 816);
}

TEST(DataList, WriteBackPatchesTheStreamAndSaveKeepsTheVersion) {
  ScratchDir dir;
  std::string image = FeeSection({"A", "B"});
  std::string path = WriteSection(dir, image);
  {
    TLHFetchFeeDataList list(path, 1024, int64_t(image.size()), 3);
    ASSERT_TRUE(list.LoadRecords(false));
    TLHFetchFeeData* b = list.GetItem(1);
    b->Rec.SumPrice = 1234.5;
    std::string err;
    // WriteBack encodes the record into the list's stream at its Position; Save then writes that
    // stream back into the container file.
    ASSERT_TRUE(b->WriteBack(&err)) << err;
    ASSERT_TRUE(list.Save()) << list.LastError();
    // Patching a fixed-size record changes neither the layout version nor the section size.
    EXPECT_EQ(list.Version, 3);
    EXPECT_EQ(list.Size, int64_t(image.size()));
  }
  TLHFetchFeeDataList again(path, 1024, int64_t(image.size()), 3);
  ASSERT_TRUE(again.LoadRecords(false));
  EXPECT_EQ(again.GetItem(1)->Rec.SumPrice, 1234.5);
  // Record 0 was not touched and still reads the value FeeSection's records were written with.
  EXPECT_EQ(again.GetItem(0)->Rec.SumPrice, -1.0);
}

TEST(DataList, WriteBackRefusesWhatWouldDamageTheSection) {
  ScratchDir dir;
  // A section stored in FetchFee layout 1 (1296-byte records).
  std::string old(12, '\0');
  old += std::string(2 * 1296, '\0');
  int64_t size = int64_t(old.size());
  std::memcpy(&old[0], &size, 8);
  old[8] = 2;
  TLHFetchFeeDataList list(WriteSection(dir, old), 1024, size, 1);
  ASSERT_TRUE(list.LoadRecords(false)) << list.LastError();
  ASSERT_EQ(list.GetCount(), 2);
  const std::string before = list.GetStream();
  std::string err;
  // Items are held in the newest layout, so writing one into a stream of the older, shorter
  // records is refused, and the stream is left byte for byte as it was.
  EXPECT_FALSE(list.GetItem(0)->WriteBack(&err));
  EXPECT_NE(err.find("newest layout"), std::string::npos) << err;
  EXPECT_EQ(list.GetStream(), before);

  // Items of a list whose stream was cleared, of no list, or with no place.
  std::string image = FeeSection({"A"});
  TLHFetchFeeDataList cleared(WriteSection(dir, image, "c.ids"), 1024, int64_t(image.size()), 3);
  // This load leaves the stream empty, so WriteBack has nothing to patch.
  ASSERT_TRUE(cleared.LoadRecords(true));
  EXPECT_FALSE(cleared.GetItem(0)->WriteBack(&err));
  EXPECT_TRUE(cleared.GetStream().empty());
  // Neither an item with no list nor one at position -1 has a place to write to.
  TLHFetchFeeData loose(nullptr, 12);
  EXPECT_FALSE(loose.WriteBack(&err));
  TLHFetchFeeData unplaced(&cleared, -1);
  EXPECT_FALSE(unplaced.WriteBack(&err));
  // A record object whose list holds another table.
  TLHOOUnitDataList others;
  // The item's list holds OOUnit records, not FetchFee ones, so the write is refused.
  TLHFetchFeeData wrongList(&others, 12);
  EXPECT_FALSE(wrongList.WriteBack(&err));
}

TEST(DataList, CopyToOnlyIntoTheSameClass) {
  ScratchDir dir;
  std::string image = FeeSection({"B", "A"});
  TLHFetchFeeDataList source(WriteSection(dir, image), 1024, int64_t(image.size()), 3);
  ASSERT_TRUE(source.LoadRecords(false));
  // Called only to sort the source, so its first item becomes A.
  source.FindByVariable("A");  // sorted now

  TLHOOUnitDataList other;
  // Copying into a list of another record class copies nothing, and a null target is accepted
  // without effect.
  source.CopyTo(&other);
  EXPECT_EQ(other.GetCount(), 0);
  source.CopyTo(nullptr);

  TLHFetchFeeDataList copy;
  copy.SortState = 3;
  source.CopyTo(&copy);
  ASSERT_EQ(copy.GetCount(), 2);
  // The copy holds the items in the source's sorted order but is marked unsorted, whatever
  // SortState it had before.
  EXPECT_EQ(copy.SortState, -1);
  TLHFetchFeeData* c = copy.GetItem(0);
  EXPECT_NE(c, source.GetItem(0));
  EXPECT_EQ(c->Rec.MarkCode, "A");
  // Clones are new objects but still name the source list, so their WriteBack goes to the source's
  // stream at the same Position.
  EXPECT_EQ(c->List, &source);
  // The clone writes back into the source list's stream.
  c->Rec.Fee = 6.5;
  ASSERT_TRUE(c->WriteBack());
  FetchFeeRecord r;
  // 1304 bytes is the newest FetchFee record size, read at the clone's position in the source
  // stream.
  ASSERT_TRUE(DecodeRecord(std::string_view(source.GetStream()).substr(size_t(c->Position), 1304), r));
  EXPECT_EQ(r.Fee, 6.5);
}

TEST(DataList, NewRecordObjectsStartAllZero) {
  TLHFetchFeeData fee(nullptr, -1);
  EXPECT_EQ(fee.Rec.Fee, 0.0);
  EXPECT_EQ(fee.Rec.SameCount, 0);
  EXPECT_EQ(fee.Rec.FlagLock, 0);
  EXPECT_TRUE(IsNullGUID(fee.Rec.UniqueCode));
  TLHFBFXData bill(nullptr, -1);
  EXPECT_EQ(bill.Rec.Id, 0);
  EXPECT_EQ(bill.Rec.iType, 0);
  EXPECT_EQ(bill.Rec.Reserved1, 0.0);
  // A new bill record encodes to kSize zero bytes, so every field, strings included, starts empty.
  EXPECT_EQ(EncodeRecord(bill.Rec), std::string(FBFXRecord::kSize, '\0'));
}

TEST(DataList, CloneCopiesRecordAndLongText) {
  TLHFBFXDataList list;
  TLHFBFXData d(&list, 12);
  d.Rec.Name = "挖土方";
  d.LongText = "detail";
  // Clone returns a base-class object; the cast shows it is a bill item that carries the record,
  // the long text, the position and the list.
  auto c = d.Clone();
  auto* bill = dynamic_cast<TLHFBFXData*>(c.get());
  ASSERT_NE(bill, nullptr);
  EXPECT_EQ(bill->Rec.Name, "挖土方");
  EXPECT_EQ(bill->LongText, "detail");
  EXPECT_EQ(bill->Position, 12);
  EXPECT_EQ(bill->List, &list);
}

}  // namespace
}  // namespace tl
