// The engine's own paths through the bill-item sections, held to the slow paths they replace:
// the first pass's loader (a reused buffer, the "saves unchanged" answer taken while loading)
// against the record list's load, on sound and damaged sections; and whole runs whose written
// files are compared with files computed independently of the engine, record by record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

#include "tenderloom/base/files.h"
#include "tenderloom/base/guid.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/checks/check_engine.h"
#include "tenderloom/projectfiles/data_list.h"
#include "tenderloom/projectfiles/fo_files.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/records_section.h"
#include "tests/common/temp_folder.h"

namespace tl {
namespace {

// Rows as the benchmarks' project generator writes them (a division every 50 rows, bill items
// with Chinese names, amounts and prices), with a GUID each.
std::vector<FBFXRecord> GeneratorRows(int n) {
  std::vector<FBFXRecord> rows;
  for (int r = 0; r < n; ++r) {
    FBFXRecord rec;
    rec.UniqueCode.D1 = uint32_t(r + 1);
    rec.iType = (r % 50 == 0) ? 1 : 10;
    rec.Code = "0101010" + std::to_string(10000 + r);
    rec.Name = "挖一般土方 " + std::to_string(r);
    rec._Unit = "m3";
    rec.Amount = 10 + r % 97;
    rec.UnitPrice = 35.5 + r % 13;
    rec.SumPrice = rec.Amount * rec.UnitPrice;
    rows.push_back(rec);
  }
  return rows;
}

std::string BillSection(const std::vector<FBFXRecord>& rows,
                        const std::vector<std::string>& texts = {}) {
  SectionWriter w(RecordTable::FBFX);
  for (size_t i = 0; i < rows.size(); ++i) w.Add(rows[i], i < texts.size() ? texts[i] : "");
  return w.Finish();
}

// Writes a specialty file whose bill section holds `section` (stored as `version`).
void WriteSingle(const std::string& path, const std::string& section,
                 int32_t version = FBFXRecord::kVersion) {
  TLHSingleFile c;
  ASSERT_TRUE(c.CreateNew(path)) << c.LastError();
  ASSERT_TRUE(c.SaveSectionWith(c.Section, [&](TLHFile& f) {
    f.Version = version;
    f.Stream = section;
    return f.Save();
  })) << c.LastError();
}

std::string Encoded(const FBFXRecord& r) {
  std::string b(FBFXRecord::kSize, '\0');
  EncodeRecordTo(r, b.data());
  return b;
}

void PutI32(std::string& s, size_t at, int32_t v) { std::memcpy(s.data() + at, &v, 4); }

TEST(CheckEngineFastLoad, LoadsWhatTheListLoadsOnSoundAndDamagedSections) {
  const FieldDesc* code = FindRecordField(RecordTable::FBFX, "Code");
  ASSERT_NE(code, nullptr);
  const size_t rec1 = kSectionHeadSize + FBFXRecord::kSize;
  struct Case {
    const char* name;
    std::function<std::string()> section;  // the bill section's bytes
    bool loads;                            // the list's own load succeeds
    bool fast;                             // the engine's loader takes it itself
    bool canonical;
    int64_t sizeDelta = 0;                 // added to the directory's size (beyond the file)
  };
  const std::vector<Case> cases = {
      {"generator rows", [] { return BillSection(GeneratorRows(300)); }, true, true, true},
      {"long texts",
       [] {
         return BillSection(GeneratorRows(5), {"", Utf8ToGbk("明细 一"), std::string(3000, 'x')});
       },
       true, true, true},
      {"a byte after a code's text",
       [&] {
         std::string s = BillSection(GeneratorRows(3));
         s[rec1 + code->offset + code->width] = 'z';  // past the 12 bytes of the code
         return s;
       },
       true, true, false},
      {"a long text outside the section",
       [] {
         std::string s = BillSection(GeneratorRows(3));
         PutI32(s, rec1 + 44, 1 << 30);
         return s;
       },
       false, false, false},
      {"more records than fit",
       [] {
         std::string s = BillSection(GeneratorRows(3));
         PutI32(s, 8, 1000);
         return s;
       },
       false, false, false},
      {"a section beyond its file", [] { return BillSection(GeneratorRows(3)); }, false, false,
       false, 1 << 20},
      // Large sections are decoded in two halves at once; faults in the upper half.
      {"2500 generator rows", [] { return BillSection(GeneratorRows(2500)); }, true, true, true},
      {"2500 rows, a byte after a code's text near the end",
       [&] {
         std::string s = BillSection(GeneratorRows(2500));
         s[kSectionHeadSize + 2400 * FBFXRecord::kSize + code->offset + code->width] = 'z';
         return s;
       },
       true, true, false},
      {"2500 rows, a long text outside the section near the end",
       [] {
         std::string s = BillSection(GeneratorRows(2500));
         PutI32(s, kSectionHeadSize + 2400 * FBFXRecord::kSize + 44, 1 << 30);
         return s;
       },
       false, false, false},
      {"an empty section", [] { return std::string(); }, true, false, false},
      {"no records", [] { return BillSection({}); }, true, true, true},
  };
  test::TempFolder tmp{"tl_fast_load_"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = tmp.path() + "S";
    WriteSingle(path, c.section());
    TLHSingleFile f;
    f.SetFileName(path);
    ASSERT_TRUE(f.ReadDirectory()) << f.LastError();
    const TLHFile& s = f.Section;
    TLHFBFXDataList slow(path, s.Offset, s.Size + c.sizeDelta, s.Version);
    EXPECT_EQ(slow.LoadRecords(true, false), c.loads) << slow.LastError();
    TLHFBFXDataList fast(path, s.Offset, s.Size + c.sizeDelta, s.Version);
    std::string buffer(20 << 20, '#');  // a reused buffer larger than the section, not cleared
    bool canonical = true;
    ASSERT_EQ(LoadBillRecordsReusing(fast, true, buffer, canonical), c.fast);
    if (!c.fast) {
      EXPECT_EQ(fast.GetCount(), 0);
      EXPECT_FALSE(canonical);
      continue;
    }
    EXPECT_EQ(canonical, c.canonical);
    EXPECT_TRUE(fast.Stream == slow.Stream);
    ASSERT_EQ(fast.GetCount(), slow.GetCount());
    for (int32_t i = 0; i < fast.GetCount(); ++i) {
      EXPECT_EQ(fast.GetItem(i)->Position, slow.GetItem(i)->Position) << i;
      EXPECT_EQ(fast.GetItem(i)->List, &fast);
      EXPECT_TRUE(Encoded(fast.GetItem(i)->Rec) == Encoded(slow.GetItem(i)->Rec)) << i;
      EXPECT_EQ(fast.GetItem(i)->LongText, slow.GetItem(i)->LongText) << i;
    }
  }
  // A missing file: the list's load decides (no records, no error).
  TLHFBFXDataList missing(tmp.path() + "none", 1024, 100, FBFXRecord::kVersion);
  std::string buffer;
  bool canonical = true;
  EXPECT_FALSE(LoadBillRecordsReusing(missing, true, buffer, canonical));
  EXPECT_FALSE(canonical);
}

// A calculation and a check over two specialties: the files a run writes equal, byte for byte,
// the project's files with exactly the records a correct run changes re-encoded (a record not
// in its written form rewritten; in the calculation the wrong totals corrected too), and
// nothing else; the other files stay as they were.
TEST(CheckEngineFastLoad, WrittenFilesAreTheProjectWithOnlyTheChangedRecords) {
  test::TempFolder tmp{"tl_fast_run_"};
  const std::string app = tmp.path(), work = app + "work/", check = app + "CGS/";
  std::filesystem::create_directories(work);
  // Large enough to be loaded and compared in halves; changes in both halves.
  std::vector<FBFXRecord> rows = GeneratorRows(1500);
  const std::vector<int> wrong = {3, 57, 1300};
  for (int i : wrong) rows[size_t(i)].SumPrice -= 10;
  std::string s1 = BillSection(rows);
  const FieldDesc* code = FindRecordField(RecordTable::FBFX, "Code");
  s1[kSectionHeadSize + 1400 * FBFXRecord::kSize + code->offset + code->width] = 'z';
  WriteSingle(work + "S1", s1);
  WriteSingle(work + "S2", BillSection(GeneratorRows(80)));
  {
    TLHMonomialFile u;
    ASSERT_TRUE(u.CreateNew(work + "U1")) << u.LastError();
    TLHProjectFile p;
    ASSERT_TRUE(p.CreateNew(work + "Temp.ids")) << p.LastError();
  }
  TCheckRunRequest req;
  req.AppPath = app;
  req.CheckFolder = check;
  req.WorkingFolder = work;
  req.ProjectFolder = work;
  TCheckUnitRecord unit{"U", 1, "U1", {{"S1", 1, 1, "S1"}, {"S2", 1, 1, "S2"}}};
  req.Project.Units.push_back(unit);
  for (uint8_t mode : {uint8_t(0), uint8_t(1)}) {
    SCOPED_TRACE(mode == 0 ? "calculation" : "check");
    const std::string folder =
        RuleFolder(app, mode == 1 ? RuleRunKind::Check : RuleRunKind::Calculate, false);
    std::filesystem::create_directories(folder);
    TGroup g;
    g.Name = "合价";
    g.Domain = 12;
    g.Expression = mode == 0 ? "SumPrice := Amount * UnitPrice"
                             : "SumPrice := (Amount * UnitPrice - SumPrice > 0.5) or (SumPrice < 0)";
    g.Range = 0.001;
    g.Digit = 2;
    g.Checked = 1;
    ASSERT_TRUE(ExportRuleFile(folder + "建筑.rol", {g}, kTagSpecialty));
    req.Mode = mode;
    TCheckRunResult r = RunCheck(req);
    ASSERT_EQ(r.State, TCheckRunState::Succeeded) << r.Message;
    EXPECT_EQ(r.Findings.size(), wrong.size());
    for (size_t k = 0; k < r.Findings.size() && k < wrong.size(); ++k) {
      EXPECT_EQ(r.Findings[k].LevelFileId, "S1");
      EXPECT_EQ(r.Findings[k].Position, wrong[k]);
    }
    std::string before, after;
    ASSERT_TRUE(ReadWholeFile(work + "S1", before));
    ASSERT_TRUE(ReadWholeFile(check + "S1", after));
    {
      // The expected file: every record re-encoded from what it decodes to; a calculation
      // replaces the wrong totals by amount x price.
      TLHSingleFile f;
      f.SetFileName(work + "S1");
      ASSERT_TRUE(f.ReadDirectory());
      TLHFBFXDataList l(work + "S1", f.Section.Offset, f.Section.Size, f.Section.Version);
      ASSERT_TRUE(l.LoadRecords(true, false));
      std::string expected = before;
      for (int32_t i = 0; i < l.GetCount(); ++i) {
        FBFXRecord rec = l.GetItem(i)->Rec;
        if (mode == 0) rec.SumPrice = std::nearbyint(rec.Amount * rec.UnitPrice * 100) / 100;
        const std::string b = Encoded(rec);
        std::memcpy(expected.data() + f.Section.Offset + l.GetItem(i)->Position, b.data(),
                    b.size());
      }
      EXPECT_TRUE(after != before);
      EXPECT_TRUE(after == expected);
    }
    for (const char* n : {"S2", "U1", "Temp.ids"}) {
      std::string a, b;
      ASSERT_TRUE(ReadWholeFile(work + n, a));
      ASSERT_TRUE(ReadWholeFile(check + n, b));
      EXPECT_TRUE(a == b) << n;
    }
  }
}

// A bill row of the hand-made project below: a bill item with its amount, price and total.
FBFXRecord Bill(uint32_t id, double amount, double price, double sum) {
  FBFXRecord r;
  r.UniqueCode.D1 = id;
  r.iType = 10;
  r.Code = "01010100" + std::to_string(1000 + id);
  r.Name = "现浇混凝土 " + std::to_string(id);
  r._Unit = "m3";
  r.Amount = amount;
  r.UnitPrice = price;
  r.SumPrice = sum;
  return r;
}

// The rows and amounts a calculation leaves in the files, worked out by hand: two units, three
// specialties of two disciplines (one counted twice), totals that are right, wrong, within the
// tolerance or only rounded differently, a division row. Only the totals a correct run changes
// change; every other field, and every file without a change, stays as it was.
TEST(CheckEngineFastLoad, ACalculationGivesTheRowsAndAmountsWorkedOutByHand) {
  test::TempFolder tmp{"tl_fast_amounts_"};
  const std::string app = tmp.path(), work = app + "work/", check = app + "CGS/";
  std::filesystem::create_directories(work);
  FBFXRecord division;
  division.UniqueCode.D1 = 99;
  division.iType = 1;
  division.Code = "0101";
  division.Name = "土石方工程";
  const std::vector<FBFXRecord> s1 = {
      division,
      Bill(1, 12.5, 35.5, 443.75),     // right
      Bill(2, 3, 19.99, 60),           // 59.97
      Bill(3, 0.333, 3, 0.99),         // 0.999 rounds to 1
      Bill(4, 7, 100, 700.0004),       // off by less than the tolerance: kept
      Bill(5, 2.5, 4.005, 10),         // 10.0125 rounds to 10.01
  };
  const std::vector<FBFXRecord> s2 = {Bill(11, 1, 2, 2), Bill(12, 4, 0.25, 1)};  // all right
  const std::vector<FBFXRecord> s3 = {Bill(21, 10, 1.5, 0), Bill(22, 6, 7, 42)};  // 15; right
  WriteSingle(work + "S1", BillSection(s1));
  WriteSingle(work + "S2", BillSection(s2));
  WriteSingle(work + "S3", BillSection(s3));
  for (const char* u : {"U1", "U2"}) {
    TLHMonomialFile m;
    ASSERT_TRUE(m.CreateNew(work + u)) << m.LastError();
  }
  {
    TLHProjectFile p;
    ASSERT_TRUE(p.CreateNew(work + "Temp.ids")) << p.LastError();
  }
  TCheckRunRequest req;
  req.AppPath = app;
  req.Mode = 0;
  req.CheckFolder = check;
  req.WorkingFolder = work;
  req.ProjectFolder = work;
  req.Project.Units.push_back({"一号楼", 1, "U1", {{"建筑", 1, 1, "S1"}, {"安装", 1, 3, "S2"}}});
  req.Project.Units.push_back({"二号楼", 1, "U2", {{"建筑二", 2, 1, "S3"}}});
  const std::string folder = RuleFolder(app, RuleRunKind::Calculate, false);
  std::filesystem::create_directories(folder);
  TGroup g;
  g.Name = "清单合价-工程量×综合单价";
  g.Domain = 12;
  g.Expression = "SumPrice := Amount * UnitPrice";
  g.Range = 0.001;
  g.Digit = 2;
  g.Checked = 1;
  for (int d : {1, 3}) ASSERT_TRUE(ExportRuleFile(folder + DisciplineRuleFileName(d), {g}, kTagSpecialty));

  TCheckRunResult r = RunCheck(req);
  ASSERT_EQ(r.State, TCheckRunState::Succeeded) << r.Message;
  struct Found {
    std::string file;
    int32_t position;
    std::string oldValue, calcValue;
  };
  const std::vector<Found> found = {
      {"S1", 2, "60", "59.97"}, {"S1", 3, "0.99", "1"}, {"S1", 5, "10", "10.01"}, {"S3", 0, "0", "15"}};
  ASSERT_EQ(r.Findings.size(), found.size());
  for (size_t k = 0; k < found.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(r.Findings[k].LevelFileId, found[k].file);
    EXPECT_EQ(r.Findings[k].Position, found[k].position);
    EXPECT_EQ(r.Findings[k].OldValue, found[k].oldValue);
    EXPECT_EQ(r.Findings[k].CalcValue, found[k].calcValue);
  }

  // The rows of each corrected file: the written ones with the totals worked out above.
  auto expectRows = [&](const char* file, const std::vector<FBFXRecord>& written,
                        const std::vector<double>& sums) {
    SCOPED_TRACE(file);
    TLHSingleFile f;
    f.SetFileName(check + file);
    ASSERT_TRUE(f.ReadDirectory());
    TLHFBFXDataList l(check + file, f.Section.Offset, f.Section.Size, f.Section.Version);
    ASSERT_TRUE(l.LoadRecords(true, false)) << l.LastError();
    ASSERT_EQ(size_t(l.GetCount()), written.size());
    for (size_t i = 0; i < written.size(); ++i) {
      const FBFXRecord& got = l.GetItem(int32_t(i))->Rec;
      EXPECT_EQ(got.SumPrice, sums[i]) << "row " << i;
      FBFXRecord want = written[i];
      want.SumPrice = got.SumPrice;
      want.TextOffset = got.TextOffset;  // given by the section writer
      EXPECT_TRUE(SameFields(got, want)) << "row " << i;
    }
  };
  expectRows("S1", s1, {-1.0, 443.75, 59.97, 1.0, 700.0004, 10.01});
  expectRows("S3", s3, {15.0, 42.0});  // the count of two is not written into the file
  for (const char* n : {"S2", "U1", "U2", "Temp.ids"}) {
    std::string a, b;
    ASSERT_TRUE(ReadWholeFile(work + n, a));
    ASSERT_TRUE(ReadWholeFile(check + n, b));
    EXPECT_TRUE(a == b) << n << " has no change";
  }
}

// Runs a calculation with the one rule given (for 建筑) over a unit whose two specialties, A and
// B, both name the file S1 in `app`'s folder "work/" (the check folder is "CGS/"): the first
// one's save rewrites the file the second one's tables were read ahead from, while the first
// one's rules ran.
TCheckRunResult CalculateTwiceOnOneFile(const std::string& app, const char* name, int domain,
                                        const char* expression) {
  const std::string work = app + "work/";
  TLHMonomialFile u;
  EXPECT_TRUE(u.CreateNew(work + "U1")) << u.LastError();
  TLHProjectFile p;
  EXPECT_TRUE(p.CreateNew(work + "Temp.ids")) << p.LastError();
  TCheckRunRequest req;
  req.AppPath = app;
  req.CheckFolder = app + "CGS/";
  req.WorkingFolder = work;
  req.ProjectFolder = work;
  req.Mode = 0;
  req.Project.Units.push_back({"U", 1, "U1", {{"A", 1, 1, "S1"}, {"B", 1, 1, "S1"}}});
  const std::string folder = RuleFolder(app, RuleRunKind::Calculate, false);
  std::filesystem::create_directories(folder);
  TGroup g;
  g.Name = name;
  g.Domain = domain;
  g.Expression = expression;
  g.Range = 0.001;
  g.Digit = 2;
  g.Checked = 1;
  EXPECT_TRUE(ExportRuleFile(folder + "建筑.rol", {g}, kTagSpecialty));
  return RunCheck(req);
}

// A specialty file named twice in a unit: the first run corrects it, so the second must load
// the corrected file, not what was read of it ahead of time (the next specialty's lists are read
// while the rules run over the current one). Only the first run reports.
TEST(CheckEngineFastLoad, AFileRewrittenAfterItWasReadAheadIsReadAgain) {
  test::TempFolder tmp{"tl_fast_again_"};
  const std::string app = tmp.path(), work = app + "work/", check = app + "CGS/";
  std::filesystem::create_directories(work);
  std::vector<FBFXRecord> rows = GeneratorRows(60);
  rows[7].SumPrice -= 10;
  WriteSingle(work + "S1", BillSection(rows));
  TCheckRunResult r = CalculateTwiceOnOneFile(app, "合价", 12, "SumPrice := Amount * UnitPrice");
  ASSERT_EQ(r.State, TCheckRunState::Succeeded) << r.Message;
  ASSERT_EQ(r.Findings.size(), 1u);
  EXPECT_EQ(r.Findings[0].LevelName, "A");
  EXPECT_EQ(r.Findings[0].Position, 7);
  TLHSingleFile f;
  f.SetFileName(check + "S1");
  ASSERT_TRUE(f.ReadDirectory());
  TLHFBFXDataList l(check + "S1", f.Section.Offset, f.Section.Size, f.Section.Version);
  ASSERT_TRUE(l.LoadRecords(true, false));
  ASSERT_EQ(l.GetCount(), 60);
  EXPECT_DOUBLE_EQ(l.GetItem(7)->Rec.SumPrice,
                   std::nearbyint(rows[7].Amount * rows[7].UnitPrice * 100) / 100);
}

// Two specialties share one file, so the first one's save rewrites the file the second one's
// tables were read ahead from (the read-ahead runs while the first one's rules do). The second
// must see the first one's writes, in the labour table as in the bill items, and the second
// pass, which reads each file again after the first pass, must too.
TEST(CheckEngineFastLoad, SmallTablesReadAheadAreReadAgainAfterTheirFileWasRewritten) {
  test::TempFolder tmp{"tl_fast_small_"};
  const std::string app = tmp.path(), work = app + "work/", check = app + "CGS/";
  std::filesystem::create_directories(work);
  WriteSingle(work + "S1", BillSection(GeneratorRows(3)));
  {
    TfoSingleFile fo;
    fo.SetFileName(work + "S1");
    ASSERT_TRUE(fo.ReadHeader() && fo.LoadTables()) << fo.LastError();
    auto* labour = fo.UnitWorkerPrice.GetItem(fo.UnitWorkerPrice.Append());
    labour->Rec = RCJUnitRecord{};  // every field empty but those set here
    labour->Rec.UniqueCode = NewGUID();
    labour->Rec.Code = "R001";
    labour->Rec.Name = "综合工日";
    labour->Rec.Amount = 2;
    labour->Rec.UnitPrice = 3;
    labour->Rec.SumPrice = 0;
    ASSERT_TRUE(fo.RewriteTable(fo.UnitWorkerPrice) && fo.WriteHeader()) << fo.LastError();
  }
  // Domain 21: every row of the labour table.
  TCheckRunResult r = CalculateTwiceOnOneFile(app, "人工合价", 21, "SumPrice := SumPrice + 1");
  ASSERT_EQ(r.State, TCheckRunState::Succeeded) << r.Message;
  TLHSingleFile f;
  f.SetFileName(check + "S1");
  ASSERT_TRUE(f.ReadDirectory());
  TLHRCJUnitDataList l(check + "S1", f.UnitWorkerPrice.Offset, f.UnitWorkerPrice.Size,
                       f.UnitWorkerPrice.Version);
  ASSERT_TRUE(l.LoadRecords(false)) << l.LastError();
  ASSERT_EQ(l.GetCount(), 1);
  EXPECT_DOUBLE_EQ(l.GetItem(0)->Rec.SumPrice, 2.0);  // once for each specialty
}

}  // namespace
}  // namespace tl
