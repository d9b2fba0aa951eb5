// The rule-check engine's walk over a project written by the test: what each level hands up to
// the levels above, how the result handlers compare and round, how the window's findings and the
// silent run's count relate, which files a run changes, and what the second specialty pass does.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "tenderloom/base/files.h"
#include "tenderloom/checks/check_engine.h"
#include "tenderloom/projectfiles/data_list.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/records_section.h"
#include "tests/common/temp_folder.h"

namespace tl {
namespace {

FetchFeeRecord FeeRow(const std::string& mark, double sum, const std::string& guid = "") {
  FetchFeeRecord r;
  r.MarkCode = mark;
  r.SumPrice = sum;
  r.GUID = guid;
  return r;
}

FBFXRecord BillRow(const std::string& code, double amount, double price, double sum = -1,
                   const std::string& bz = "") {
  FBFXRecord r;
  r.BZ = bz;
  r.iType = 9;
  r.Code = code;
  r.Amount = amount;
  r.UnitPrice = price;
  r.SumPrice = sum;
  return r;
}

std::string FeeSection(const std::vector<FetchFeeRecord>& rows) {
  SectionWriter w(RecordTable::FetchFee);
  for (const FetchFeeRecord& r : rows) w.Add(r);
  return w.Finish();
}

std::string BillSection(const std::vector<FBFXRecord>& rows) {
  SectionWriter w(RecordTable::FBFX);
  for (const FBFXRecord& r : rows) w.Add(r);
  return w.Finish();
}

struct SectionImage {
  TLHFile* section;
  std::string bytes;
  int32_t version;
};

template <class C>
void WriteFile(C& c, const std::string& path, const std::vector<SectionImage>& sections) {
  ASSERT_TRUE(c.CreateNew(path)) << c.LastError();
  for (const SectionImage& s : sections) {
    std::string bytes = s.bytes;
    ASSERT_TRUE(c.SaveSectionWith(*s.section, [&](TLHFile& f) {
      f.Version = s.version;
      f.Stream = bytes;
      return f.Save();
    })) << c.LastError();
  }
}

struct SingleSpec {
  std::string file;
  int count = 1;
  int discipline = 1;
  std::vector<FetchFeeRecord> fee;
  std::vector<FBFXRecord> bills;
  std::vector<FetchFeeRecord> stdFee;
};

struct UnitSpec {
  std::string file;
  int count = 1;
  std::vector<FetchFeeRecord> fee;
  std::vector<SingleSpec> singles;
};

struct Walk {
  test::TempFolder tmp{"tl_check_walk_"};
  std::string app, work, check;
  TCheckRunRequest req;

  Walk(const std::vector<UnitSpec>& units, const std::vector<FetchFeeRecord>& info = {},
       const std::vector<FetchFeeRecord>& wholeFee = {}) {
    app = tmp.path();
    work = app + "work/";
    check = app + "CGS/";
    std::filesystem::create_directories(work);
    TLHProjectFile whole;
    WriteFile(whole, work + "Temp.ids",
              {{&whole.ProjectInfo, FeeSection(info), FetchFeeRecord::kVersion},
               {&whole.WorkPrjInfo, FeeSection(wholeFee), FetchFeeRecord::kVersion}});
    req.AppPath = app;
    req.CheckFolder = check;
    req.WorkingFolder = work;
    req.ProjectFolder = work;
    req.Project.Name = "P";
    for (const UnitSpec& u : units) {
      TLHMonomialFile unit;
      WriteFile(unit, work + u.file, {{&unit.MFee, FeeSection(u.fee), FetchFeeRecord::kVersion}});
      TCheckUnitRecord ur;
      ur.Name = "U:" + u.file;
      ur.Count = u.count;
      ur.DataFileName = u.file;
      for (const SingleSpec& s : u.singles) {
        TLHSingleFile single;
        WriteFile(single, work + s.file,
                  {{&single.QF, FeeSection(s.fee), FetchFeeRecord::kVersion},
                   {&single.XStdFee, FeeSection(s.stdFee), FetchFeeRecord::kVersion},
                   {&single.Section, BillSection(s.bills), FBFXRecord::kVersion}});
        TCheckSingleRecord sr;
        sr.Name = "S:" + s.file;
        sr.Count = s.count;
        sr.Discipline = s.discipline;
        sr.DataFileName = s.file;
        ur.Singles.push_back(sr);
      }
      req.Project.Units.push_back(ur);
    }
  }

  // Writes the rules of one level (file name: the level's, or a discipline's) for the mode.
  void Rules(uint8_t mode, const std::string& file, const TGroupList& rules, float tag) {
    const std::string folder =
        RuleFolder(app, mode == 1 ? RuleRunKind::Check : RuleRunKind::Calculate, false);
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(ExportRuleFile(folder + file, rules, tag));
    req.Mode = mode;
  }

  template <class C>
  static std::vector<FetchFeeRecord> Fees(const std::string& path, TLHFetchFee C::*member) {
    C f;
    f.SetFileName(path);
    EXPECT_TRUE(f.ReadDirectory()) << path;
    const TLHFile& s = f.*member;
    TLHFetchFeeDataList l(path, s.Offset, s.Size, s.Version);
    EXPECT_TRUE(l.LoadRecords(false)) << path;
    std::vector<FetchFeeRecord> out;
    for (int i = 0; i < l.GetCount(); ++i) out.push_back(l.GetItem(i)->Rec);
    return out;
  }
  static std::vector<FBFXRecord> Bills(const std::string& path) {
    TLHSingleFile f;
    f.SetFileName(path);
    EXPECT_TRUE(f.ReadDirectory()) << path;
    TLHFBFXDataList l(path, f.Section.Offset, f.Section.Size, f.Section.Version);
    EXPECT_TRUE(l.LoadRecords(false, true)) << path;
    std::vector<FBFXRecord> out;
    for (int i = 0; i < l.GetCount(); ++i) out.push_back(l.GetItem(i)->Rec);
    return out;
  }
};

TGroup Rule(const std::string& name, uint8_t domain, const std::string& expr, double range = 0.001,
            int digit = 2) {
  TGroup g;
  g.Name = name;
  g.Domain = domain;
  g.Expression = expr;
  g.Range = range;
  g.Digit = digit;
  g.Field2 = "Code";
  g.Checked = 1;
  return g;
}

std::string Bytes(const std::string& path) {
  std::string b;
  EXPECT_TRUE(ReadWholeFile(path, b)) << path;
  return b;
}

// The calculated value of the finding on the whole project's information row `mark`.
std::map<std::string, std::string> InfoFindings(const TCheckRunResult& r,
                                                const std::vector<FetchFeeRecord>& info) {
  std::map<std::string, std::string> out;
  for (const TCheckFinding& f : r.Findings)
    if (f.Level == TCheckLevel::Whole && f.CategoryName == "工程信息" && f.Position >= 0 &&
        f.Position < int(info.size()))
      out[info[size_t(f.Position)].MarkCode] = f.CalcValue;
  return out;
}

std::vector<FetchFeeRecord> ProbeRows(int n) {
  std::vector<FetchFeeRecord> rows;
  for (int i = 1; i <= n; ++i) rows.push_back(FeeRow("R" + std::to_string(i), 0));
  return rows;
}

// A specialty's fee rows go up multiplied by its count, the unit's by the unit's count; the
// Single_Total row sums labour and machine fees over the unit's specialties; whole-project fee
// rows that name a unit take its Single_Total. The saved files keep the values before.
TEST(CheckEngineWalk, ValuesHandedUpCarryTheCountsAndTheFilesDoNot) {
  SingleSpec s1{"S-1",
                3,
                1,
                {FeeRow("Unit_Section_WorkFee", 100), FeeRow("Unit_Tec_WorkFee", 10),
                 FeeRow("Unit_Section_MachineFee", 20), FeeRow("Unit_Tec_MachineFee", 5),
                 FeeRow("Blank", -1)},
                {},
                {}};
  SingleSpec s2{"S2", 1,
                3,    {FeeRow("Unit_Section_WorkFee", 7), FeeRow("Unit_Section_MachineFee", 1)},
                {},   {}};
  UnitSpec u{
      "U1", 2, {FeeRow("Other", 4), FeeRow("Single_Total", 50), FeeRow("Blank", -1)}, {s1, s2}};
  const std::vector<FetchFeeRecord> info = ProbeRows(7);
  Walk w({u}, info, {FeeRow("W1", 0, "U1"), FeeRow("W2", 9), FeeRow("W3", 0, "U1")});
  w.Rules(0, "整体工程.rol",
          {Rule("RGF", 0, "Info.R1.SumPrice := Monomials._U1.Single_Total.RGF"),
           Rule("JXF", 0, "Info.R2.SumPrice := Monomials._U1.Single_Total.JXF"),
           Rule("Sin", 0, "Info.R3.SumPrice := SinTotal._S_1.Unit_Section_WorkFee.SumPrice"),
           Rule("JZ", 0, "Info.R4.SumPrice := JZ._S_1.Unit_Section_WorkFee.SumPrice"),
           Rule("AZ", 0, "Info.R5.SumPrice := AZ.Sum.Unit_Section_WorkFee.SumPrice"),
           Rule("Blank", 0, "Info.R6.SumPrice := Monomials._U1.Blank.SumPrice"),
           Rule("Unit", 0, "Info.R7.SumPrice := Monomials._U1.Other.SumPrice")},
          kTagWholeProject);
  TCheckRunResult r = RunCheck(w.req);
  ASSERT_EQ(r.State, TCheckRunState::Succeeded) << r.Message;
  const std::map<std::string, std::string> expected{
      {"R1", "674"},  // ((100 + 10) x 3 + 7) x 2
      {"R2", "152"},  // ((20 + 5) x 3 + 1) x 2
      {"R3", "300"},  // 100 x 3 (the second pass)
      {"R4", "300"},  // the same specialty in its discipline list
      {"R5", "7"},    // the sum over the 安装 specialties
      // R6: an empty value (-1) is not multiplied; it reads as 0, which is no change.
      {"R7", "8"},  // 4 x 2
  };
  EXPECT_EQ(InfoFindings(r, info), expected);

  // Whole-project fee rows naming the unit get its Single_Total (50 x 2); others keep theirs.
  auto whole = Walk::Fees(w.check + "Temp.ids", &TLHProjectFile::WorkPrjInfo);
  ASSERT_EQ(whole.size(), 3u);
  EXPECT_DOUBLE_EQ(whole[0].SumPrice, 100);
  EXPECT_DOUBLE_EQ(whole[1].SumPrice, 9);
  EXPECT_DOUBLE_EQ(whole[2].SumPrice, 100);
  // The lower files keep what they held: the multiplications are made in memory.
  auto unitFee = Walk::Fees(w.check + "U1", &TLHMonomialFile::MFee);
  ASSERT_EQ(unitFee.size(), 3u);
  EXPECT_DOUBLE_EQ(unitFee[1].SumPrice, 50);
  EXPECT_DOUBLE_EQ(unitFee[1].RGF, -1);
  EXPECT_DOUBLE_EQ(unitFee[1].JXF, -1);
  EXPECT_DOUBLE_EQ(unitFee[0].SumPrice, 4);
  EXPECT_DOUBLE_EQ(Walk::Fees(w.check + "S-1", &TLHSingleFile::QF)[0].SumPrice, 100);
  EXPECT_DOUBLE_EQ(Walk::Fees(w.check + "S-1", &TLHSingleFile::QF)[4].SumPrice, -1);
}

// Without a Single_Total row nothing is computed; the whole-project row naming the unit then
// takes what the missing member reads as, and the run goes on.
TEST(CheckEngineWalk, AUnitWithoutASingleTotalRowStillRuns) {
  SingleSpec s{"S1", 2, 1, {FeeRow("Unit_Section_WorkFee", 100)}, {}, {}};
  UnitSpec u{"U1", 1, {FeeRow("Other", 4)}, {s}};
  Walk w({u}, ProbeRows(1), {FeeRow("W1", 3)});
  w.Rules(0, "整体工程.rol", {Rule("x", 0, "Info.R1.SumPrice := Monomials._U1.Other.SumPrice")},
          kTagWholeProject);
  TCheckRunResult r = RunCheck(w.req);
  ASSERT_EQ(r.State, TCheckRunState::Succeeded) << r.Message;
  EXPECT_EQ(r.Count, 1);
  EXPECT_DOUBLE_EQ(Walk::Fees(w.check + "Temp.ids", &TLHProjectFile::WorkPrjInfo)[0].SumPrice, 3);
}

// The common handler: the computed value rounded (x + 1e-7, then half to even at Digit
// decimals) is a finding and written only when it differs from the stored one by more than
// Range. The silent run counts exactly the same rows.
TEST(CheckEngineWalk, RangeAndDigitDecideFindingsAtTheBoundary) {
  struct Case {
    const char* what;
    double stored;
    const char* computed;  // the expression's value
    double range;
    int digit;
    bool finding;
    double written;  // the stored value after the run
    const char* shown;
  };
  const Case cases[] = {
      {"rounds down inside the range", 10, "10.504", 0.5, 2, false, 10, ""},
      {"rounds up beyond the range", 10, "10.506", 0.5, 2, true, 10.51, "10.51"},
      {"exactly the range is inside", 10, "10.5", 0.5, 2, false, 10, ""},
      {"just over the range", 10, "10.51", 0.5, 2, true, 10.51, "10.51"},
      {"below by exactly the range", 10, "9.5", 0.5, 2, false, 10, ""},
      {"below just over the range", 10, "9.49", 0.5, 2, true, 9.49, "9.49"},
      {"range 0, equal after rounding", 3, "3.0000004", 0, 2, false, 3, ""},
      {"range 0, a cent apart", 3, "3.01", 0, 2, true, 3.01, "3.01"},
      {"a stored half goes up", 0, "2.5", 0, 0, true, 3, "3"},
      {"a negative half goes down", 0, "0 - 2.5", 0, 0, true, -3, "-3"},
      {"two decimals of 2.675", 0, "2.675", 0, 2, true, 2.68, "2.68"},
      {"1.005 to two decimals", 0, "1.005", 0, 2, true, 1.01, "1.01"},
      {"epsilon reaches an exact half: even 0", 7, "0.4999999", 0, 0, true, 0, "0"},
      {"epsilon reaches an exact half: even 2", 0, "2.4999999", 0, 0, true, 2, "2"},
      {"epsilon reaches an exact half: even 2 from 1.5", 0, "1.4999999", 0, 0, true, 2, "2"},
      {"epsilon lifts past a half", 0, "0.49999995", 0, 0, true, 1, "1"},
      {"digit 3", 0, "1.23449", 0, 3, true, 1.234, "1.234"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SingleSpec s{"S1", 1, 1, {}, {BillRow("010101001001", 1, 1, c.stored)}, {}};
    Walk w({UnitSpec{"U1", 1, {}, {s}}});
    w.Rules(0, "建筑.rol",
            {Rule("合价-边界", 16, std::string("SumPrice := ") + c.computed, c.range, c.digit)},
            kTagSpecialty);
    TCheckRunResult r = RunCheck(w.req);
    ASSERT_EQ(r.State, TCheckRunState::Succeeded) << r.Message;
    ASSERT_EQ(r.Findings.size(), c.finding ? 1u : 0u);
    EXPECT_EQ(r.Count, c.finding ? 1 : 0);
    if (c.finding) {
      EXPECT_EQ(r.Findings[0].CalcValue, c.shown);
      EXPECT_EQ(r.Findings[0].TypeText, "合价-边界");
    }
    EXPECT_DOUBLE_EQ(Walk::Bills(w.check + "S1")[0].SumPrice, c.written);
    TCheckRunResult silent = RunSilentCheck(w.req);
    ASSERT_EQ(silent.State, TCheckRunState::Succeeded) << silent.Message;
    EXPECT_EQ(silent.Count, c.finding ? 1 : 0);
  }
}

// The window's findings and the silent count agree for ordinary rules and differ exactly where
// the two kinds of handler differ: standard-fee tables, "&" texts and row lists.
TEST(CheckEngineWalk, WindowRowsAndSilentCountAgreeOrDifferAsTheHandlersSay) {
  struct Case {
    const char* what;
    std::string file;  // rule file of the level
    float tag;
    TGroup rule;
    int windowRows;
    int silentCount;
    std::string bz = "";  // the bills' remark (row-list texts come from the data, not a literal)
  };
  const Case cases[] = {
      {"recomputed bill sums", "建筑.rol", kTagSpecialty,
       Rule("合价", 16, "SumPrice := Amount * UnitPrice"), 2, 2},
      {"a true check", "建筑.rol", kTagSpecialty, Rule("真", 16, "Code := 'TRUE'"), 3, 3},
      {"a false check", "建筑.rol", kTagSpecialty, Rule("假", 16, "Code := 'False'"), 0, 0},
      {"standard fees show nothing", "建筑.rol", kTagSpecialty,
       Rule("标准费", 26, "R1.SumPrice := 5"), 0, 1},
      {"an & text on the specialty fee", "建筑.rol", kTagSpecialty,
       Rule("费", 2, "F1.Name := '1&2&3'"), 0, 1},
      {"an & text not starting with 1", "建筑.rol", kTagSpecialty,
       Rule("费", 2, "F1.Name := '0&2&3'"), 0, 0},
      {"an & text on the whole fee", "整体工程.rol", kTagWholeProject,
       Rule("安全", 2, "W1.Name := '1&20&30'"), 1, 1},
      {"a row list with -1", "建筑.rol", kTagSpecialty, Rule("行", 16, "Name := BZ"), 3, 3,
       "RowList:-1;2,part,old"},
      {"a row list without -1", "建筑.rol", kTagSpecialty, Rule("行", 16, "Name := BZ"), 3, 0,
       "RowList:2,part,old"},
      {"row-list entries of other shapes", "建筑.rol", kTagSpecialty, Rule("行", 16, "Name := BZ"),
       6, 6, "RowList:-1;0,a,b;x,a,b;3,a;4,a,b,c;5,a,b;6,c,d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SingleSpec s{"S1",
                 1,
                 1,
                 {FeeRow("F1", 1)},
                 {BillRow("010101001001", 2, 3, 6, c.bz), BillRow("010101001002", 2, 3, 5, c.bz),
                  BillRow("010101001003", 1, 2, 0, c.bz)},
                 {FeeRow("R1", 1)}};
    Walk w({UnitSpec{"U1", 1, {}, {s}}}, {}, {FeeRow("W1", 1)});
    w.Rules(1, c.file, {c.rule}, c.tag);
    TCheckRunResult r = RunCheck(w.req);
    ASSERT_EQ(r.State, TCheckRunState::Succeeded) << r.Message;
    EXPECT_EQ(int(r.Findings.size()), c.windowRows);
    EXPECT_EQ(r.Count, c.windowRows);
    TCheckRunResult silent = RunSilentCheck(w.req);
    ASSERT_EQ(silent.State, TCheckRunState::Succeeded) << silent.Message;
    EXPECT_EQ(silent.Count, c.silentCount);
  }
}

// The row-list and safety-total rows carry what the rule's text says.
TEST(CheckEngineWalk, RowListAndSafetyTotalRowsShowTheirParts) {
  SingleSpec s{"S1", 1, 1, {}, {BillRow("010101001001", 1, 1, -1, "RowList:-1;2,part,old")}, {}};
  Walk w({UnitSpec{"U1", 1, {}, {s}}}, {}, {FeeRow("W0", 1), FeeRow("W1", 1)});
  w.Rules(1, "建筑.rol", {Rule("行-检查", 16, "Name := BZ")}, kTagSpecialty);
  w.Rules(1, "整体工程.rol", {Rule("安全", 2, "W1.Name := '1&20&30'")}, kTagWholeProject);
  TCheckRunResult r = RunCheck(w.req);
  ASSERT_EQ(r.State, TCheckRunState::Succeeded) << r.Message;
  ASSERT_EQ(r.Findings.size(), 2u);
  EXPECT_EQ(r.Findings[0].TypeText, "行-检查");
  EXPECT_EQ(r.Findings[0].NameText, "part");
  EXPECT_EQ(r.Findings[0].OldValue, "old");
  EXPECT_EQ(r.Findings[0].CalcValue, "");
  EXPECT_EQ(r.Findings[0].CodeText, "010101001001");
  EXPECT_EQ(r.Findings[0].Position, 0);
  EXPECT_EQ(r.Findings[1].NameText, "安全文明施工费合计");
  EXPECT_EQ(r.Findings[1].OldValue, "20");
  EXPECT_EQ(r.Findings[1].CalcValue, "30");
  EXPECT_EQ(r.Findings[1].Position, 0);
  EXPECT_EQ(r.Findings[1].CategoryName, "取费项目");
  // Neither text is written.
  EXPECT_EQ(Walk::Bills(w.check + "S1")[0].Name, "");
  EXPECT_EQ(Walk::Fees(w.check + "Temp.ids", &TLHProjectFile::WorkPrjInfo)[1].Name, "");
}

// A check run writes nothing its rules only judge: every copy stays the file it was made from.
// A calculation changes only the files, and in them only the rows, whose values changed.
TEST(CheckEngineWalk, OnlyChangedRowsChangeTheCopies) {
  auto project = [] {
    SingleSpec a{"S1",
                 1,
                 1,
                 {FeeRow("F1", 1)},
                 {BillRow("010101001001", 2, 3, 6), BillRow("010101001002", 2, 3, 5),
                  BillRow("010101001001", 1, 2, 2)},
                 {}};
    SingleSpec b{"S2", 1, 3, {FeeRow("F1", 1)}, {BillRow("030101001001", 2, 2, 4)}, {}};
    return std::vector<UnitSpec>{UnitSpec{"U1", 1, {FeeRow("Single_Total", 1)}, {a, b}}};
  };
  {
    SCOPED_TRACE("check");
    Walk w(project());
    w.Rules(1, "建筑.rol",
            {Rule("编码重复", 16, "Code := HasSameCode"),
             Rule("合价", 16, "SumPrice := Amount * UnitPrice", 100)},
            kTagSpecialty);
    TCheckRunResult r = RunCheck(w.req);
    ASSERT_EQ(r.State, TCheckRunState::Succeeded) << r.Message;
    EXPECT_EQ(r.Findings.size(), 2u);
    for (const char* n : {"Temp.ids", "U1", "S1", "S2"})
      EXPECT_TRUE(Bytes(w.check + n) == Bytes(w.work + n)) << n;
  }
  {
    SCOPED_TRACE("calculation");
    Walk w(project());
    w.Rules(0, "建筑.rol", {Rule("合价", 16, "SumPrice := Amount * UnitPrice")}, kTagSpecialty);
    w.Rules(0, "安装.rol", {Rule("合价", 16, "SumPrice := Amount * UnitPrice")}, kTagSpecialty);
    const auto before = Walk::Bills(w.work + "S1");
    TCheckRunResult r = RunCheck(w.req);
    ASSERT_EQ(r.State, TCheckRunState::Succeeded) << r.Message;
    ASSERT_EQ(r.Findings.size(), 1u);
    EXPECT_EQ(r.Findings[0].LevelFileId, "S1");
    EXPECT_EQ(r.Findings[0].Position, 1);
    for (const char* n : {"Temp.ids", "U1", "S2"})
      EXPECT_TRUE(Bytes(w.check + n) == Bytes(w.work + n)) << n;
    const auto after = Walk::Bills(w.check + "S1");
    ASSERT_EQ(after.size(), before.size());
    EXPECT_DOUBLE_EQ(after[1].SumPrice, 6);
    std::string a(FBFXRecord::kSize, '\0'), b(FBFXRecord::kSize, '\0');
    for (size_t i : {size_t(0), size_t(2)}) {
      EncodeRecordTo(before[i], a.data());
      EncodeRecordTo(after[i], b.data());
      EXPECT_TRUE(a == b) << i;
    }
    EXPECT_DOUBLE_EQ(Walk::Bills(w.work + "S1")[1].SumPrice, 5);  // the project is untouched
  }
}

// The second specialty pass reads each specialty file again, now holding what the first pass
// wrote, runs no rules and reports nothing; the whole project sums over what it hands up.
TEST(CheckEngineWalk, TheSecondPassReadsTheWrittenFilesAndRunsNoRules) {
  SingleSpec s1{
      "S-1", 3, 1, {FeeRow("Unit_Section_WorkFee", 100)}, {BillRow("010101001001", 2, 3, 0)}, {}};
  SingleSpec s2{"S2", 1, 1, {FeeRow("Unit_Section_WorkFee", 8)}, {}, {}};
  const std::vector<FetchFeeRecord> info = ProbeRows(3);
  Walk w({UnitSpec{"U1", 2, {FeeRow("Single_Total", 0)}, {s1, s2}}}, info);
  w.Rules(0, "建筑.rol",
          {Rule("费", 2, "Unit_Section_WorkFee.SumPrice := Unit_Section_WorkFee.SumPrice - 60"),
           Rule("合价", 16, "SumPrice := Amount * UnitPrice")},
          kTagSpecialty);
  w.Rules(0, "整体工程.rol",
          {Rule("Sin", 0, "Info.R1.SumPrice := SinTotal._S_1.Unit_Section_WorkFee.SumPrice"),
           Rule("Sum", 0, "Info.R2.SumPrice := JZ.Sum.Unit_Section_WorkFee.SumPrice"),
           Rule("RGF", 0, "Info.R3.SumPrice := Monomials._U1.Single_Total.RGF")},
          kTagWholeProject);
  std::vector<std::string> status;
  TCheckRunResult r = RunCheck(w.req, [&](const std::string& s) { status.push_back(s); });
  ASSERT_EQ(r.State, TCheckRunState::Succeeded) << r.Message;
  const std::vector<std::string> expectedStatus{"S:S-1", "S:S2", "U:U1",
                                                "S:S-1", "S:S2", "整体工程..."};
  EXPECT_EQ(status, expectedStatus);
  // Each specialty rule changed its rows once: the second pass reports nothing.
  int specialty = 0;
  for (const TCheckFinding& f : r.Findings)
    if (f.Level == TCheckLevel::Single) ++specialty;
  EXPECT_EQ(specialty, 3);  // S-1: fee and bill; S2: fee
  auto found = InfoFindings(r, info);
  EXPECT_EQ(found["R1"], "120");  // (100 - 60) x 3, read back from the written file
  EXPECT_EQ(found["R2"], "68");   // 120 + (8 - 60)
  EXPECT_EQ(found["R3"], "136");  // (120 - 52) x 2
  // The file holds the value before the count, once.
  EXPECT_DOUBLE_EQ(Walk::Fees(w.check + "S-1", &TLHSingleFile::QF)[0].SumPrice, 40);
  EXPECT_DOUBLE_EQ(Walk::Bills(w.check + "S-1")[0].SumPrice, 6);
}

}  // namespace
}  // namespace tl
