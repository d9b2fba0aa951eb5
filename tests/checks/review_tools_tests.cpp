// The bill-review tools over small projects written by the test: the bill-code fixer, the
// detailed-review choice and the unit-price check.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "tenderloom/base/detail_packet.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/guid.h"
#include "tenderloom/base/mem_table.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/checks/compare_price.h"
#include "tenderloom/checks/detail_review.h"
#include "tenderloom/checks/fix_code.h"
#include "tenderloom/projectfiles/data_list.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/records_section.h"
#include "tests/common/temp_folder.h"

namespace tl {
namespace {

// Pairs a bill record with the encoded detail packet that SectionWriter::Add stores beside it; an
// empty detail means the item has no detail rows.
struct Item {
  FBFXRecord rec;
  std::string detail;  // detail packet
};

// Builds a record of the given kind with a fresh GUID and the name "项目" plus the code. Kind 9 is
// the default; BillCodes counts kinds 8 and 9 as bill items, and kind 1 is used below for a
// heading.
Item Bill(const std::string& code, uint8_t kind = 9) {
  Item i;
  i.rec.iType = kind;
  i.rec.Code = code;
  i.rec.Name = "项目" + code;
  i.rec.UniqueCode = NewGUID();
  return i;
}

// Encodes one detail row per (amount, unit price) pair and leaves Name unset. The unit-price check
// sums amount times price, so {{1, 90}, {0.5, 19}} gives 90 + 9.5 = 99.50.
std::string Detail(const std::vector<std::pair<double, double>>& amountPrice) {
  MemTable t;
  t.AddField("Name", FieldType::String, 50);
  t.AddField("Amount", FieldType::Float);
  t.AddField("unitprice", FieldType::Float);
  for (auto [a, p] : amountPrice) {
    const size_t r = t.Append();
    t.Set(r, "Amount", Value(a));
    t.Set(r, "unitprice", Value(p));
  }
  return EncodeDetailPacket(t);
}

// Contents of one specialty file: bills go to the Section table, measures to UnitMeasureTec and
// materials to UnitC.
struct SingleSpec {
  std::vector<Item> bills, measures;
  std::vector<RCJUnitRecord> materials;
};

// Creates the file and then saves all three sections. An ASSERT failing inside this void helper,
// or inside its lambda, returns only from that function, so the calling test keeps running with a
// partial file.
void WriteSingle(const std::string& path, const SingleSpec& spec) {
  TLHSingleFile f;
  ASSERT_TRUE(f.CreateNew(path)) << f.LastError();
  // Saves one FBFX section, tagging it with FBFXRecord::kVersion so that ReadTable's data list can
  // read it back.
  auto table = [&](TLHFile& sec, const std::string& bytes) {
    ASSERT_TRUE(f.SaveSectionWith(sec, [&](TLHFile& s) {
      s.Version = FBFXRecord::kVersion;
      s.Stream = bytes;
      return s.Save();
    })) << f.LastError();
  };
  // Two FBFX writers, for bills and measures, and one RCJUnit writer for materials; Finish yields
  // the bytes saved as each section's stream.
  SectionWriter b(RecordTable::FBFX), m(RecordTable::FBFX), c(RecordTable::RCJUnit);
  for (const Item& i : spec.bills) b.Add(i.rec, i.detail);
  for (const Item& i : spec.measures) m.Add(i.rec, i.detail);
  for (const RCJUnitRecord& r : spec.materials) c.Add(r);
  table(f.Section, b.Finish());
  table(f.UnitMeasureTec, m.Finish());
  // The material table carries its own record version, not the FBFX one.
  ASSERT_TRUE(f.SaveSectionWith(f.UnitC, [&](TLHFile& s) {
    s.Version = RCJUnitRecord::kVersion;
    s.Stream = c.Finish();
    return s.Save();
  })) << f.LastError();
}

// Reopens the file's directory and loads one FBFX section by its offset, size and version. It uses
// EXPECT rather than ASSERT because the helper returns a value, so on failure it returns whatever
// records were loaded.
std::vector<FBFXRecord> ReadTable(const std::string& path, bool measure) {
  TLHSingleFile f;
  f.SetFileName(path);
  EXPECT_TRUE(f.ReadDirectory());
  // The cast lets the conditional choose between the two section members as one TLHFile& type.
  const TLHFile& s = measure ? static_cast<TLHFile&>(f.UnitMeasureTec) : f.Section;
  TLHFBFXDataList l(path, s.Offset, s.Size, s.Version);
  EXPECT_TRUE(l.LoadRecords(false, true));
  std::vector<FBFXRecord> out;
  for (int i = 0; i < l.GetCount(); ++i) out.push_back(l.GetItem(i)->Rec);
  return out;
}

// A project of units × specialties in a working folder; specialty files are named "U<u>S<s>".
struct Project {
  // Every path hangs off the temporary folder: app is the root, with work/, project/ and CGS/
  // below it. Only work/ and project/ are created here.
  test::TempFolder tmp{"tl_review_tools_"};
  std::string app, work, project, check;
  TCheckProjectRecord record;

  // Builds work/Temp.ids, then for each unit a file "U<n>" and for each of its specialties a file
  // "U<n>S<s>" written by WriteSingle. The numbering in names is 1-based.
  explicit Project(const std::vector<std::vector<SingleSpec>>& units) {
    app = tmp.path();
    work = app + "work/";
    project = app + "project/";
    check = app + "CGS/";
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(project);
    TLHProjectFile whole;
    EXPECT_TRUE(whole.CreateNew(work + "Temp.ids"));
    record.Name = "P";
    for (size_t u = 0; u < units.size(); ++u) {
      TCheckUnitRecord ur;
      ur.Name = "单位" + std::to_string(u + 1);
      ur.DataFileName = "U" + std::to_string(u + 1);
      TLHMonomialFile mf;
      EXPECT_TRUE(mf.CreateNew(work + ur.DataFileName));
      for (size_t s = 0; s < units[u].size(); ++s) {
        TCheckSingleRecord sr;
        sr.Name = "专业" + std::to_string(s + 1);
        sr.DataFileName = ur.DataFileName + "S" + std::to_string(s + 1);
        WriteSingle(work + sr.DataFileName, units[u][s]);
        ur.Singles.push_back(sr);
      }
      record.Units.push_back(ur);
    }
  }
  // Takes 0-based indices, so File(1, 0) is work + "U2S1".
  std::string File(int u, int s) const {
    return work + record.Units[size_t(u)].Singles[size_t(s)].DataFileName;
  }
  // Both RunFixCode tests take their request from here; only FixRange and FixCode vary.
  TFixCodeRequest FixRequest(int range, int fixCode = 1) const {
    TFixCodeRequest r;
    r.CheckFolder = check;
    r.ManagedRoot = app;
    r.WorkingFolder = work;
    r.ProjectFolder = project;
    r.Project = record;
    r.Settings.FixRange = range;
    r.Settings.FixCode = fixCode;
    return r;
  }
};

// --- the renumbering rules -------------------------------------------------------------------

std::vector<std::string> Renumbered(const std::vector<std::vector<std::string>>& sections) {
  // Codes are converted to GBK because prefix lengths count bytes, and 补 takes two of them. Every
  // item gets kind 9. The new codes are gathered in whatever order each section's Map yields and
  // then converted back to UTF-8.
  std::vector<TFixCode::TSection> ss;
  for (const auto& codes : sections) {
    TFixCode::TSection s;
    for (const std::string& c : codes) {
      s.Codes.push_back(Utf8ToGbk(c));
      s.Kinds.push_back(9);
    }
    ss.push_back(std::move(s));
  }
  TFixCode fixer;
  fixer.Renumber(ss);
  std::vector<std::string> out;
  for (const auto& s : ss)
    for (const auto& [i, code] : s.Map) out.push_back(GbkToUtf8(code));
  return out;
}

// Only repeated codes appear in the map, and the first of them keeps its code. In the second case
// 010101001002 is used but not repeated, so it is left out of the map, and the repeat skips to
// 003.
TEST(FixCode, RenumbersRepeatsByPrefixAndNumericSerial) {
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> sections;
    std::vector<std::string> map;
  };
  const Case cases[] = {
      {"first keeps its code, the second takes the next serial",
       {{"010101001001"}, {"010101001001"}},
       {"010101001001", "010101001002"}},
      {"every repeat is listed; serials already used are skipped",
       {{"010101001001", "010101001002"}, {"010101001001"}},
       {"010101001001", "010101001003"}},
      {"999 is followed by 1000",
       {{"010101001999"}, {"010101001999"}},
       {"010101001999", "0101010011000"}},
      {"after 1000 the highest serial as a number counts (text order would give 101)",
       {{"0101010011000", "010101001999"}, {"010101001999"}},
       {"0101010011001", "0101010011002"}},
      {"a code with Z uses ten bytes of prefix, also with 补",
       {{"01Z补010010001"}, {"01Z补010010001"}},
       {"01Z补010010001", "01Z补01001002"}},
      {"a code with 补 uses eleven bytes of prefix",
       {{"010101补00101"}, {"010101补00101"}},
       {"010101补00101", "010101补001002"}},
      {"an empty code is never renumbered", {{"", ""}}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Renumbered(c.sections), c.map) << c.what;
}

// Item 2 has kind 8 and is renumbered like kind 9. Item 3 is a kind-1 heading that holds 002, so
// the repeats take 003 and 004. The 20-byte code at index 5 keeps its value, because its next
// serial would need 21 bytes.
TEST(FixCode, NoNewCodeIsInUseAndNoneExceedsTheField) {
  // Three repeats of one code, a heading carrying the next serial, and a code whose next serial
  // would not fit 20 bytes.
  std::vector<TFixCode::TSection> ss(1);
  for (auto [code, kind] :
       std::vector<std::pair<std::string, uint8_t>>{{"010101001001", 9},
                                                    {"010101001001", 9},
                                                    {"010101001001", 8},
                                                    {"010101001002", 1},
                                                    {"12345678999999999999", 9},
                                                    {"12345678999999999999", 9}}) {
    ss[0].Codes.push_back(code);
    ss[0].Kinds.push_back(kind);
  }
  TFixCode fixer;
  fixer.Renumber(ss);
  // Copying into a std::map lets the test read entries by item index.
  std::map<int, std::string> map(ss[0].Map.begin(), ss[0].Map.end());
  EXPECT_EQ(map[0], "010101001001");
  EXPECT_EQ(map[1], "010101001003");
  EXPECT_EQ(map[2], "010101001004");
  EXPECT_EQ(map[4], "12345678999999999999");
  EXPECT_EQ(map[5], "12345678999999999999") << "a 21-byte code would be cut into another";
}

// The serial after the nine-byte prefix is "ABC", which cannot be incremented, so Renumber throws.
TEST(FixCode, SerialThatIsNoNumberStopsTheRun) {
  std::vector<TFixCode::TSection> ss(1);
  ss[0].Codes = {"010101001ABC", "010101001ABC"};
  ss[0].Kinds = {9, 9};
  TFixCode fixer;
  EXPECT_THROW(fixer.Renumber(ss), std::runtime_error);
}

// --- the fixer over files --------------------------------------------------------------------

std::vector<std::string> BillCodes(const Project& p) {
  // Collects the codes of kinds 8 and 9 from the bill table of every specialty, unit by unit;
  // measure tables are not read.
  std::vector<std::string> codes;
  for (size_t u = 0; u < p.record.Units.size(); ++u)
    for (size_t s = 0; s < p.record.Units[u].Singles.size(); ++s)
      for (const FBFXRecord& r : ReadTable(p.File(int(u), int(s)), false))
        if (r.iType == 8 || r.iType == 9) codes.push_back(r.Code);
  return codes;
}

// Prefix 010101001 holds 001 twice and 002 twice across the files. The first item keeps 001 and
// the other three take 003, 004 and 005, skipping 002 because it is in use. The measures form
// their own run.
TEST(FixCodeRun, CodesRepeatedAcrossUnitsAreRenumberedSavedAndReopenedUnique) {
  SingleSpec a, b, c;
  a.bills = {Bill("010101001001"), Bill("010101001002")};
  b.bills = {Bill("010101001001"), Bill("010201001001")};
  c.bills = {Bill("010101001002"), Bill("010201001001"), Bill("010201001001")};
  c.measures = {Bill("011701001001"), Bill("011701001001")};
  Project p({{a, b}, {c}});
  // Snapshot of U2S1's bytes, used to show that RunFixCode writes nothing back into the working
  // files.
  const std::string before = [&] {
    std::string s;
    ReadWholeFile(p.File(1, 0), s);
    return s;
  }();
  TFixCodeRequest req = p.FixRequest(0);
  TFixCodeResult r = RunFixCode(req);
  ASSERT_TRUE(r.Ok) << r.Message;
  // Listed: each repeated item, the first of each prefix with both codes equal.
  std::vector<std::tuple<bool, int, int, std::string, std::string>> rows;
  for (const TFixCodeRow& row : r.Rows)
    rows.emplace_back(row.Measure, row.UnitIndex, row.SingleIndex, row.OldCode, row.NewCode);
  using T = std::tuple<bool, int, int, std::string, std::string>;
  EXPECT_EQ(rows, (std::vector<T>{
                      T{false, 0, 0, "010101001001", "010101001001"},
                      T{false, 0, 0, "010101001002", "010101001003"},
                      T{false, 0, 1, "010101001001", "010101001004"},
                      T{false, 0, 1, "010201001001", "010201001001"},
                      T{false, 1, 0, "010101001002", "010101001005"},
                      T{false, 1, 0, "010201001001", "010201001002"},
                      T{false, 1, 0, "010201001001", "010201001003"},
                      T{true, 1, 0, "011701001001", "011701001001"},
                      T{true, 1, 0, "011701001001", "011701001002"},
                  }));
  // Total matches the nine listed rows, the unchanged first items included.
  EXPECT_EQ(r.Total, 9);
  // The project is untouched until 修正.
  std::string now;
  ASSERT_TRUE(ReadWholeFile(p.File(1, 0), now));
  EXPECT_EQ(now, before);

  std::string error;
  // Moves the fixed copies from CGS/ into work/ and leaves CGS/ empty. After that, every bill code
  // in the project is distinct and the second measure carries 002.
  ASSERT_TRUE(CopyFixedFilesBack(p.check, p.work, p.app, &error)) << error;
  EXPECT_TRUE(ListFilesSorted(p.check).empty());
  const std::vector<std::string> codes = BillCodes(p);
  EXPECT_EQ(std::set<std::string>(codes.begin(), codes.end()).size(), codes.size());
  EXPECT_EQ(ReadTable(p.File(1, 0), true)[1].Code, "011701001002");
  // A second run finds nothing repeated to change.
  TFixCodeResult again = RunFixCode(p.FixRequest(0));
  ASSERT_TRUE(again.Ok);
  // Rows may still be listed, but none of them changes its code.
  for (const TFixCodeRow& row : again.Rows) EXPECT_EQ(row.OldCode, row.NewCode);
}

// Two specialties in one unit share one repeated code. FixRange 0 and 1 both renumber it, while 2
// and 3 list nothing.
TEST(FixCodeRun, RangesFollowFixRange) {
  SingleSpec a, b;
  a.bills = {Bill("010101001001")};
  b.bills = {Bill("010101001001")};
  Project p({{a, b}});
  struct Case {
    int range;
    int total;
  };
  for (Case c : {Case{0, 2}, Case{1, 2}, Case{2, 0}, Case{3, 0}}) {
    TFixCodeResult r = RunFixCode(p.FixRequest(c.range));
    ASSERT_TRUE(r.Ok) << r.Message;
    EXPECT_EQ(r.Total, c.total) << "FixRange " << c.range;
    if (c.total == 2) {
      EXPECT_EQ(r.Rows[0].NewCode, "010101001001");
      EXPECT_EQ(r.Rows[1].NewCode, "010101001002");
    }
  }
}

// Deleting a specialty file makes the preparation fail with this fixed message.
TEST(FixCodeRun, AMissingFileIsAFailedPreparation) {
  SingleSpec a;
  Project p({{a}});
  std::filesystem::remove(p.File(0, 0));
  TFixCodeResult r = RunFixCode(p.FixRequest(0));
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Message, "数据准备失败。");
}

// The run must succeed first so that CGS/ holds copies. The snapshot of work/ is taken afterwards,
// and the last name is dropped from it because a folder now stands there.
TEST(FixCodeRun, AFailedCopyBackLeavesTheProjectAsItWas) {
  SingleSpec a, b;
  a.bills = {Bill("010101001001")};
  b.bills = {Bill("010101001001")};
  Project p({{a, b}});
  ASSERT_TRUE(RunFixCode(p.FixRequest(0)).Ok);
  std::map<std::string, std::string> before;
  for (const std::string& n : ListFilesSorted(p.work)) ReadWholeFile(p.work + n, before[n]);
  // The last file cannot be replaced: a folder stands where it should go.
  const std::string last = p.record.Units[0].Singles[1].DataFileName;
  std::filesystem::rename(p.work + last, p.app + "moved");
  std::filesystem::create_directories(p.work + last + "/x");
  before.erase(last);
  std::string error;
  EXPECT_FALSE(CopyFixedFilesBack(p.check, p.work, p.app, &error));
  EXPECT_FALSE(error.empty());
  std::map<std::string, std::string> after;
  for (const std::string& n : ListFilesSorted(p.work)) ReadWholeFile(p.work + n, after[n]);
  EXPECT_EQ(after, before);
  // A refused copy-back leaves every other working file byte-identical and keeps the copies in
  // CGS/.
  EXPECT_FALSE(ListFilesSorted(p.check).empty()) << "the copies stay for another try";
}

// --- the unit-price check --------------------------------------------------------------------

Item Priced(const std::string& code, double filled, const std::string& detail, double fees = -1) {
  // Quantity 2 and unit m3 are fixed. GLF defaults to -1 and is set only in the case that adds
  // fees.
  Item i = Bill(code);
  i.rec.UnitPrice = filled;
  i.rec.Amount = 2;
  i.rec._Unit = "m3";
  i.detail = detail;
  i.rec.GLF = fees;
  return i;
}

// With CalError 0.5, a difference of exactly 0.5 (A) is not listed, but 0.51 (B) is. C's fee of 5
// plus a detail of 5 matches its filled 10. E's 3 × 0.3333 rounds to 1.000. Deviation is the
// difference as a percentage of the computed price: 1 / 49 × 100 gives 2.04 for M, and 0.51 /
// 99.49 × 100 gives 0.51 for B.
TEST(ComparePrice, ListsExactlyTheItemsOutsideTheTolerance) {
  SingleSpec s, empty;
  s.bills = {
      Priced("A-inside", 100.00, Detail({{1, 90}, {0.5, 19}})),      // computed 99.50: diff 0.5
      Priced("B-outside", 100.00, Detail({{1, 90}, {0.5, 18.98}})),  // 99.49: diff 0.51
      Priced("C-fees", 10.0, Detail({{1, 5}}), 5.0),                 // 5 + 5: equal
      Priced("D-nothing", 3.0, ""),                                  // computed 0
      Priced("E-rounded", 1.0, Detail({{3, 0.3333}})),               // 0.9999 -> 1.000
      Priced("F-below", 98.9, Detail({{1, 99.5}})),                  // -0.6
  };
  s.measures = {Priced("M-outside", 50, Detail({{1, 49}}))};
  // The second specialty is empty, so every listed row comes from SingleIndex 0.
  Project p({{s, empty}});
  TComparePriceRequest req;
  req.WorkingFolder = p.work;
  req.ProjectFolder = p.project;
  req.Project = p.record;
  req.BillStandard = "0";
  req.CalError = 0.5;
  TComparePriceResult r = RunComparePrice(req);
  ASSERT_TRUE(r.Ok) << r.Message;
  std::vector<std::tuple<bool, std::string, std::string, std::string, std::string>> rows;
  for (const TComparePriceRow& row : r.Rows) {
    rows.emplace_back(row.Measure, row.Code, row.Computed, row.Difference, row.Deviation);
    EXPECT_EQ(row.SingleIndex, 0);
  }
  using T = std::tuple<bool, std::string, std::string, std::string, std::string>;
  EXPECT_EQ(rows, (std::vector<T>{T{false, "B-outside", "99.49", "0.51", "0.51"},
                                  T{false, "D-nothing", "0", "3", "-10000"},
                                  T{false, "F-below", "99.5", "-0.6", "-0.6"},
                                  T{true, "M-outside", "49", "1", "2.04"}}));
  EXPECT_EQ(r.Rows[0].Name, "项目B-outside");
  EXPECT_EQ(r.Rows[0].Filled, "100");
  EXPECT_EQ(r.Rows[0].Unit, "m3");
  EXPECT_EQ(r.Rows[0].Quantity, "2");
}

// With BillStandard "1", only the kind-10 item is compared, and its Name column shows the GuoCode.
// B1, of kind 9, has no detail either but is not listed.
TEST(ComparePrice, QuotaEditionComparesKindsTenAndAboveAndShowsTheCode) {
  SingleSpec s;
  Item quota = Priced("Q1", 20, "");
  quota.rec.iType = 10;
  quota.rec.GuoCode = 4012;
  s.bills = {Priced("B1", 20, ""), quota};
  Project p({{s}});
  TComparePriceRequest req;
  req.WorkingFolder = p.work;
  req.Project = p.record;
  req.BillStandard = "1";
  TComparePriceResult r = RunComparePrice(req);
  ASSERT_EQ(r.Rows.size(), 1u);
  EXPECT_EQ(r.Rows[0].Code, "Q1");
  EXPECT_EQ(r.Rows[0].Name, "4012");
}

// --- the detailed-review choice --------------------------------------------------------------

TEST(DetailReview, AutomaticChoiceTicksTheLargestTotals) {
  // The ten bill rows are A0–A5, B0–B2 and B-absent; the heading is not a row. The rows are sorted
  // by total in descending order, and B-absent's -1 sorts last as 0.
  SingleSpec a, b;
  for (int i = 0; i < 6; ++i) {
    Item it = Bill("A" + std::to_string(i));
    it.rec.SumPrice = 100.0 * i;  // A0: 0 .. A5: 500
    a.bills.push_back(it);
  }
  for (int i = 0; i < 3; ++i) {
    Item it = Bill("B" + std::to_string(i));
    it.rec.SumPrice = 150.0 + 100.0 * i;  // 150, 250, 350
    b.bills.push_back(it);
  }
  Item absent = Bill("B-absent");  // SumPrice -1 sorts as 0
  b.bills.push_back(absent);
  b.bills.push_back(Bill("H-heading", 1));  // no bill item
  Project p({{a}, {b}});
  TDetailReviewRequest req;
  req.WorkingFolder = p.work;
  req.Project = p.record;
  req.BillStandard = "0";
  TDetailReview review;
  ASSERT_TRUE(review.Load(req));
  ASSERT_EQ(review.BillRows().size(), 10u);
  EXPECT_EQ(review.BillRows()[0].Code, "A5");
  EXPECT_EQ(review.BillRows().back().SumPrice, 0.0);
  struct Case {
    double p;
    int ticked;
  };
  // The count ticked is p percent of 10, rounded up and kept within 0..10: 25 gives 2.5 → 3, 31
  // gives 3.1 → 4, 150 gives 10 and -5 gives 0.
  for (Case c : {Case{30, 3}, Case{25, 3}, Case{0, 0}, Case{31, 4}, Case{150, 10}, Case{-5, 0}}) {
    EXPECT_EQ(review.AutoChoose(c.p), c.ticked) << c.p;
    EXPECT_EQ(review.TickedBills(), c.ticked) << c.p;
  }
  review.AutoChoose(30);
  std::set<std::string> ticked;
  for (auto& r : review.BillRows())
    if (r.Ticked) ticked.insert(r.Code);
  // With 30 percent, the three largest totals are ticked: 500, 400 and 350.
  EXPECT_EQ(ticked, (std::set<std::string>{"A5", "A4", "B2"}));
  EXPECT_EQ(ParsePercent("abc"), 0);
  EXPECT_EQ(ParsePercent(""), 0);
  // ParsePercent turns text that is not a number into 0 and limits values to 100.
  EXPECT_EQ(ParsePercent("250"), 100);
  EXPECT_EQ(ParsePercent("12.5"), 12.5);
}

TEST(DetailReview, MarksAreSavedIntoTheirOwnRecordsOnly) {
  SingleSpec a;
  a.bills = {Bill("A1"), Bill("A2")};
  a.bills[0].rec.SumPrice = 10;
  a.bills[1].rec.SumPrice = 20;
  // A2 has an all-zero GUID, so saving must locate its record by position.
  a.bills[1].rec.UniqueCode = TGUID{};  // no identity: its place decides
  RCJUnitRecord m1, m2;
  m1.Code = "C1";
  m1.Name = "水泥";
  m1._Unit = "t";
  m1.UniqueCode = NewGUID();
  m2 = m1;
  m2.UniqueCode = NewGUID();
  // The two materials share code, name and unit. Only the first is shown as Representative, and
  // each still keeps its own tick.
  a.materials = {m1, m2};
  Project p({{a}});
  TDetailReviewRequest req;
  req.WorkingFolder = p.work;
  req.Project = p.record;
  req.BillStandard = "0";
  TDetailReview review;
  ASSERT_TRUE(review.Load(req));
  ASSERT_EQ(review.MaterialRows().size(), 2u);
  EXPECT_TRUE(review.MaterialRows()[0].Representative);
  EXPECT_FALSE(review.MaterialRows()[1].Representative);
  // Half of two bills is one, and that one is A2, the larger total.
  review.AutoChoose(50);  // A2, the larger total
  review.MaterialRows()[0].Ticked = true;
  std::string error;
  ASSERT_TRUE(review.Save(&error)) << error;
  const auto bills = ReadTable(p.File(0, 0), false);
  EXPECT_FALSE(bills[0].KeyReview);
  EXPECT_TRUE(bills[1].KeyReview);
  TDetailReview reread;
  ASSERT_TRUE(reread.Load(req));
  EXPECT_TRUE(reread.MaterialRows()[0].Ticked);
  EXPECT_FALSE(reread.MaterialRows()[1].Ticked);
  EXPECT_EQ(reread.TickedBills(), 1);
}

TEST(DetailReview, ParameterFileAndStatus) {
  test::TempFolder tmp{"tl_qdps_"};
  // With no parameter file in the folder, the read yields "30".
  EXPECT_EQ(ReadQdpsParam(tmp.path()), "30");
  ASSERT_TRUE(WriteQdpsParam(tmp.path(), "25"));
  EXPECT_EQ(ReadQdpsParam(tmp.path()), "25");
  // The material part of the status appears only when the last argument is true.
  EXPECT_EQ(DetailReviewStatus(3, 10, 1, 4, true), "已选择 3 / 10 条清单  1 / 4 条材料");
  EXPECT_EQ(DetailReviewStatus(3, 10, 1, 4, false), "已选择 3 / 10 条清单");
}

// A link at QdpsParam.ini's place, to a file of the user's elsewhere: the parameter is not
// written through it (the project file would take the user's file in), the user's file keeps its
// bytes and the link stays; the refusal names the place, why and the way out.
TEST(DetailReview, ParameterFileIsNotWrittenThroughALink) {
  // The link points outside the working folder. The refusal must leave both the user's bytes and
  // the link itself in place.
  test::TempFolder tmp{"tl_qdps_"};
  const std::string work = tmp.path() + "work", user = tmp.path() + "用户的.ini";
  std::filesystem::create_directories(work);
  ASSERT_TRUE(WriteFileAtomic(user, "[用户]\n"));
  std::filesystem::create_symlink(user, work + "/QdpsParam.ini");
  std::string error;
  EXPECT_FALSE(WriteQdpsParam(work, "25", &error));
  EXPECT_EQ(error, "不能使用文件“" + work + "/QdpsParam.ini”：它是一个链接，指向别处，不是本程序的"
                   "文件。本程序不会通过它写入、替换或删除文件。请移走它，或把环境变量 "
                   "TENDERLOOM_HOME 指向另一个文件夹，然后再保存。");
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(user, bytes));
  EXPECT_EQ(bytes, "[用户]\n");
  EXPECT_TRUE(std::filesystem::is_symlink(work + "/QdpsParam.ini"));
}

}  // namespace
}  // namespace tl
