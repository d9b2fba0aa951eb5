// The budget-data readers: column expressions, value rules, resource rows under bill items,
// the GUID check, packages, and imports through the level importers into section files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "costhub_fixture.h"
#include "tenderloom/import/costhub_import.h"
#include "tenderloom/import/costhub_readers.h"
#include "tenderloom/import/level_import.h"
#include "tenderloom/projectfiles/fo_files.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/zip_archive.h"
#include "tests/common/root_proof.h"
#include "tests/common/zero_bomb.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::Bill;
using test::G;
using test::Link;
using test::Res;
using test::XNode;

// Fixture shared by every reader test: it builds a fresh CostHub program folder per test, keeps
// the environment the readers are made from, and records every message a reader shows so tests can
// assert on it.
class CostHubReaders : public ::testing::Test {
 protected:
  // The folder name carries the test's name so tests never share files, and it is removed first so
  // files left by an earlier run of the same test cannot leak into this one.
  CostHubReaders() {
    dir = ::testing::TempDir() + "/costhub_readers_" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    fs::remove_all(dir);
    env = test::MakeCostHubProgramFolder(dir);
    // Readers show messages through this hook; capturing them in `shown` lets a test check what
    // the user would have seen without any dialog.
    env.ShowMessage = [this](const std::string& m) { shown.push_back(m); };
  }
  // Removes the whole per-test folder, including unpacked packages and written section files.
  ~CostHubReaders() override { fs::remove_all(dir); }

  // Each call overwrites single.xml and opens it through the reader with the current `env`, so any
  // `env` field a test sets must be set before this call to take effect.
  IPtr<IDataSingle> Single(const XNode& doc) {
    test::WriteXml(dir + "single.xml", doc);
    return MakeCostHubSingle(env, dir + "single.xml");
  }

  // Always ends with a slash, so file names are appended directly.
  std::string dir;
  // Tests change fields such as Region, DealMinusOne, RGJC and LibraryPath on this copy before
  // making a source.
  TCostHubEnv env;
  std::vector<std::string> shown;
};

// One bill table holding the given rows.
XNode BillDoc(std::vector<XNode> rows) {
  // The QD element tagged FBFX is the table that GetFBFX reads, as the tests below rely on.
  XNode doc("SingleProject");
  doc.Add(XNode("QD", {{"Tag", "FBFX"}}, std::move(rows)));
  return doc;
}

// Each shipped configuration is loaded with the column-group count it must hold; a mismatch makes
// LoadCostHubConfig throw.
TEST_F(CostHubReaders, ShippedConfigurationsAreRead) {
  TCostHubContext ctx;
  ctx.Env = env;
  LoadCostHubConfig(ctx, "Single.xml", 16);
  ASSERT_EQ(ctx.Columns.size(), 16u);
  EXPECT_EQ(ctx.Columns[1].size(), 32u);
  EXPECT_EQ(ctx.Columns[1][0], "gcl");
  EXPECT_EQ(ctx.VarMap.at("PRJ_BIDDERPRICE"), "Prj_BidderPrice");
  // Loading into the same context replaces the column groups: 16 before, 7 after.
  LoadCostHubConfig(ctx, "Monomial.xml", 7);
  EXPECT_EQ(ctx.Columns.size(), 7u);
  LoadCostHubConfig(ctx, "Project.xml", 15);
  EXPECT_EQ(ctx.Columns.size(), 15u);
  // Monomial.xml holds 7 groups, so asking for 8 fails rather than padding or truncating.
  EXPECT_THROW(LoadCostHubConfig(ctx, "Monomial.xml", 8), std::runtime_error);
}

TEST_F(CostHubReaders, ColumnExpressions) {
  // X3 and X4 hold the truth texts used as guards below; gcl, hj and dj give the plain and joined
  // values.
  XNode doc = BillDoc(
      {Bill(G(1), 3, "c", "名称",
            {{"gcl", "12.5"}, {"hj", "10"}, {"dj", "2"}, {"X3", "True"}, {"X4", "False"}})});
  // A fee-rate row, used at the end to check a joined expression on a second table's entity.
  doc.Add(XNode("FLB", {{"Tag", "FL"}},
                {XNode("FLItem", {{"GUID", G(5)}, {"FLValue", "0.5"}, {"Sum", "100"}})}));
  // Opening through Single first proves the document loads and yields an FBFX reader before the
  // expressions are tried on the raw entity.
  IPtr<IDataSingle> src = Single(doc);
  IPtr<ISourceReader> r = src->GetFBFX();
  ASSERT_TRUE(r);
  // Declared before `lib`, so it would be destroyed after the library is gone; it is cleared
  // explicitly at the end of the inner block.
  IPtr<IQnEntity> row;
  // The reader's row entity: walk the document the same way the reader does.
  struct Case {
    const char* expr;
    const char* text;  // "<null>" for Null
  } cases[] = {
      {"gcl", "12.5"},     {"hj&dj", "102"},        {"name@X3", "名称"},    {"name@X4", "<null>"},
      {"name@", "名称"},   {"name@X3@gcl", "名称"}, {"name@@X3", "<null>"}, {"nosuch", ""},
      {"hj&nosuch", "10"}, {"xh&id", "0"},
  };
  // Evaluate through the library's own entity: reopen the document and take the row.
  DynLib lib;
  // The entity interfaces come from this library, so it must stay loaded until every object taken
  // from it is released.
  ASSERT_TRUE(lib.Load(env.LibraryPath));
  auto open = reinterpret_cast<TGetSingleProjectImpl>(lib.Symbol("GetSingleProjectImpl"));
  ISingleProject* raw = nullptr;
  char msg[256];
  // The 256-byte buffer receives the library's error text if opening fails; S_OK means `raw` holds
  // the project.
  ASSERT_EQ(open(&raw, (dir + "single.xml").c_str(), msg, sizeof msg), S_OK);
  {
    IPtr<ISingleProject> p = IPtr<ISingleProject>::Adopt(raw);
    IPtr<IQDTable> qd;
    // First then GetCurrent leaves `row` on the single bill row written above.
    p->GetQD("FBFX", qd);
    qd->First();
    qd->GetCurrent(row);
    // Guard cases: a guard of True gives the name, False gives Null, an empty guard after @ gives
    // the name, and an empty name before @@ gives Null; a missing field gives an empty text, or
    // contributes nothing to a join.
    for (const Case& c : cases) {
      const Value v = EvalCostHubColumn(*row, c.expr);
      // Null is turned into the marker text so that it and ordinary texts compare against the same
      // table.
      EXPECT_EQ(v.IsNull() ? std::string("<null>") : v.AsText(), c.text) << c.expr;
    }
    // A guard that is an empty text, or a name with a blank in it, cannot be a truth value.
    EXPECT_THROW(EvalCostHubColumn(*row, "name@remark"), EConvertError);
    EXPECT_THROW(EvalCostHubColumn(*row, "name@ X3"), EConvertError);
    IPtr<IQnEntityTable> fl;
    p->GetFLB("FL", fl);
    fl->First();
    IPtr<IQnEntity> rate;
    fl->GetCurrent(rate);
    // The rate row holds FLValue 0.5 and Sum 100, and the joined expression reads as the number
    // 100.5.
    EXPECT_EQ(EvalCostHubColumn(*rate, "FLValue&Sum").AsDouble(), 100.5);
    // Releases the row while the project and the library are still alive.
    row = nullptr;
  }
}

// Walks the FBFX chain of the full fixture document: a division row, then bill rows, each reached
// through Next, with resource rows under each bill reached the same way.
TEST_F(CostHubReaders, BillRowsThroughTheShippedColumns) {
  IPtr<IDataSingle> src = Single(test::FullSingleDocument());
  IPtr<ISourceReader> r = src->GetFBFX();
  ASSERT_TRUE(r);
  int progress = 0;
  // The counter is checked at the end against the number of FBFX readers made.
  r->SetOnProgress([&] { ++progress; });
  // A reader's current row is reached by querying the row interface from the reader itself.
  IPtr<IFBFXRow> div = r.Query<IFBFXRow>();
  ASSERT_TRUE(div);
  EXPECT_EQ(div->GetCode(), "0101");
  EXPECT_EQ(div->GetiType(), 1);
  EXPECT_FALSE(div->GetSubRCJ());
  // Next returns a new reader for the following row rather than moving `r`, which the checks at
  // the end of this block confirm.
  IPtr<ISourceReader> r2 = r->Next();
  ASSERT_TRUE(r2);
  IPtr<IFBFXRow> bill = r2.Query<IFBFXRow>();
  EXPECT_EQ(bill->GetCode(), "010101001001");
  EXPECT_EQ(bill->GetiType(), 8);
  EXPECT_EQ(bill->GetAmount(), 12.5);
  EXPECT_EQ(bill->GetUnitPrice(), 3.2);
  EXPECT_EQ(bill->GetSumPrice(), 40);
  EXPECT_EQ(bill->Get_Unit(), "m2");
  EXPECT_EQ(bill->GetSpecialDiscription(), "土壤类别：三类");
  EXPECT_EQ(bill->GetRGF(), 1.1);
  EXPECT_EQ(bill->GetControlPrice(), -1);  // empty column: absent
  EXPECT_EQ(GUIDToString(bill->GetGUID()), G(2));
  EXPECT_EQ(r->HasData(), true);  // the old reader keeps its own row
  EXPECT_EQ(div->GetCode(), "0101");

  // Resource rows: three links, then nil; kind 11 gives the type 4000.
  IPtr<ISourceReader> sub = bill->GetSubRCJ();
  std::vector<std::string> codes;
  std::vector<int64_t> types;
  std::vector<double> prices, sums;
  // The loop ends when Next gives a null reader after the last resource row.
  for (IPtr<ISourceReader> s = sub; s; s = s->Next()) {
    IPtr<ISubRCJRow> row = s.Query<ISubRCJRow>();
    codes.push_back(row->GetCode());
    types.push_back(row->GetType().AsInt64());
    prices.push_back(row->GetUnitPrice());
    sums.push_back(row->GetSumPrice());
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"R001", "C001", "R002"}));
  EXPECT_EQ(types, (std::vector<int64_t>{1000, 2000, 1000}));
  EXPECT_EQ(prices, (std::vector<double>{80, 0.5, 120}));
  EXPECT_EQ(sums, (std::vector<double>{40, 1, 180}));
  // r3 is the third and last bill-table row; its second resource row is the one whose type is
  // 4000.
  IPtr<ISourceReader> r3 = r2->Next();
  IPtr<ISourceReader> sub3 = r3.Query<IFBFXRow>()->GetSubRCJ();
  ASSERT_TRUE(sub3);
  IPtr<ISourceReader> second = sub3->Next();
  ASSERT_TRUE(second);
  EXPECT_EQ(second.Query<ISubRCJRow>()->GetType().AsInt64(), 4000);
  EXPECT_FALSE(second->Next());
  // Three FBFX rows in all: the division and two bill items.
  EXPECT_FALSE(r3->Next());
  EXPECT_EQ(progress, 3);  // the callback travels to every reader made by Next
}

// With RGJC on, the first resource row's unit price reads 70 instead of the 80 read without it.
TEST_F(CostHubReaders, SecondPricesOfLabourAndMachinesWhenAsked) {
  env.RGJC = true;
  IPtr<IDataSingle> src = Single(test::FullSingleDocument());
  IPtr<ISourceReader> bill = src->GetFBFX()->Next();
  IPtr<ISubRCJRow> first = bill.Query<IFBFXRow>()->GetSubRCJ().Query<ISubRCJRow>();
  EXPECT_EQ(first->GetUnitPrice(), 70);
}

// The bill items a, b and c, whose field holds nothing, -1 and a number: 最高限价 (f21) reads a
// typed -1 apart from an empty field only with DealMinusOne on, 工程量 (gcl) only in the 武义
// edition as its region text spells it (with the blank).
TEST_F(CostHubReaders, MinusOneRulesOfCeilingPricesAndWuyiAmounts) {
  // One table drives both getters: `read` is a pointer to the member function under test, so each
  // case names the field, the settings and the getter together.
  struct Case {
    const char* name;
    const char* field;
    const char* third;  // c's value
    bool dealMinusOne;
    const char* region;
    double (IFBFXRow::*read)();
    // One value per bill item a, b and c, in row order.
    std::vector<double> want;
  } cases[] = {
      {"最高限价, DealMinusOne off",
       "f21",
       "5",
       false,
       "",
       &IFBFXRow::GetLimitedPrice,
       {-1, -1, 5}},
      {"最高限价, DealMinusOne on",
       "f21",
       "5",
       true,
       "",
       &IFBFXRow::GetLimitedPrice,
       {-1, -1.000001, 5}},
      {"工程量, 金华武 义",
       "gcl",
       "3",
       false,
       "金华武 义",
       &IFBFXRow::GetAmount,
       {-1, -1.0000001, 3}},
      {"工程量, 金华武义", "gcl", "3", false, "金华武义", &IFBFXRow::GetAmount, {-1, -1, 3}},
      {"工程量, no region", "gcl", "3", false, "", &IFBFXRow::GetAmount, {-1, -1, 3}},
  };
  // For every case, the empty field a reads -1 as absent; only b's typed -1 changes, to -1.000001
  // for the ceiling price with DealMinusOne on and to -1.0000001 for the amount in the region text
  // with the blank.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XNode doc = BillDoc({Bill(G(1), 3, "a", "a", {{c.field, ""}}),
                         Bill(G(2), 3, "b", "b", {{c.field, "-1"}}),
                         Bill(G(3), 3, "c", "c", {{c.field, c.third}})});
    // Set before Single, since the source is made from `env` at that call.
    env.DealMinusOne = c.dealMinusOne;
    env.Region = c.region;
    IPtr<IDataSingle> src = Single(doc);
    std::vector<double> got;
    for (IPtr<ISourceReader> r = src->GetFBFX(); r; r = r->Next())
      got.push_back((r.Query<IFBFXRow>().get()->*c.read)());
    EXPECT_EQ(got, c.want);
  }
}

TEST_F(CostHubReaders, ProvisionalResourcesAreMarkedInEveryRegion) {
  // The empty region and 舟山 must both mark the one provisional resource row with 暂.
  for (const char* region : {"", "舟山"}) {
    env.Region = region;
    IPtr<IDataSingle> src = Single(test::FullSingleDocument());
    IPtr<ISourceReader> r = src->GetProvisionalMaterialRCJ();
    ASSERT_TRUE(r) << region;
    IPtr<IRCJUnitRow> row = r.Query<IRCJUnitRow>();
    EXPECT_EQ(row->GetCode(), "C005");
    EXPECT_EQ(row->GetCLType(), "暂") << region;
    EXPECT_FALSE(r->Next());
  }
}

TEST_F(CostHubReaders, TablesAndCounts) {
  IPtr<IDataSingle> src = Single(test::FullSingleDocument());
  // Bits: fee table 2, bills 3, measures 1, labour rows of raw kind 1: 1.
  EXPECT_EQ(src->Prepare(0x1 | 0x2 | 0x4 | 0x40), 2 + 3 + 1 + 1);
  // No bits asked, so no rows counted.
  EXPECT_EQ(src->Prepare(0), 0);
  // The full document gives no tax reader.
  EXPECT_FALSE(src->GetTax());
  IPtr<ISourceReader> fee = src->GetFetchFee();
  ASSERT_TRUE(fee);
  IPtr<IFetchFeeRow> f = fee.Query<IFetchFeeRow>();
  EXPECT_EQ(f->GetName(), "HZFX一");
  EXPECT_EQ(f->GetSumPrice(), 100);
  EXPECT_EQ(f->GetMarkCode(), "Single_Total");  // the budget code mapped by DzpbVar.xml
  IPtr<ISourceReader> rate = src->GetFeeRate();
  ASSERT_TRUE(rate);
  IPtr<IFeeCalRow> fl = rate.Query<IFeeCalRow>();
  EXPECT_EQ(fl->GetRate(), 0.5);
  EXPECT_EQ(fl->GetName(), "管理费");
  EXPECT_EQ(fl->GetId(), 1);
  EXPECT_EQ(fl->GetSpecialName(), "特项");
  IPtr<ISourceReader> labour = src->GetLabour();
  ASSERT_TRUE(labour);
  EXPECT_EQ(labour.Query<IRCJUnitRow>()->GetCode(), "R001");
  // The labour row keeps its raw kind 1 as iType.
  EXPECT_EQ(labour.Query<IRCJUnitRow>()->GetiType(), 1);
  IPtr<ISourceReader> custom = src->GetCustomRCJ();
  ASSERT_TRUE(custom);
  EXPECT_EQ(custom.Query<IRCJUnitRow>()->GetCode(), "Z001");
  // A table the document lacks, or one without rows, gives no reader.
  EXPECT_FALSE(Single(BillDoc({}))->GetFBFX());
  EXPECT_FALSE(Single(BillDoc({}))->GetOther());
}

TEST_F(CostHubReaders, RepeatedGuidInAnyLetterCase) {
  const std::string lower = "{a0000000-0000-4000-8000-000000000001}";
  // `lower` spells the same GUID as G(1) in lower-case letters, and the pair still counts as a
  // repeat.
  IPtr<IDataSingle> src = Single(BillDoc({Bill(G(1), 3, "a", "a"), Bill(lower, 3, "b", "b")}));
  try {
    // The repeat is found when the bill reader is made, not when the document is opened.
    src->GetFBFX();
    FAIL() << "no exception";
  } catch (const ExceptionGUIDRepeat& e) {
    // The message names the later spelling, the one that repeats.
    EXPECT_EQ(std::string(e.what()), "数据中GUID[" + lower + "]有重复，请在预算软件中修正。");
  }
  // Two rows without a GUID repeat the empty text.
  XNode doc("SingleProject");
  // QFB tagged QTXM is the table GetOther reads; neither row has a GUID attribute.
  doc.Add(XNode("QFB", {{"Tag", "QTXM"}},
                {XNode("QFBItem", {{"name", "a"}}), XNode("QFBItem", {{"name", "b"}})}));
  EXPECT_THROW(Single(doc)->GetOther(), ExceptionGUIDRepeat);
}

TEST_F(CostHubReaders, GuidThatIsNoGuidIsShownAndTheRowGoesOn) {
  // A GUID text that cannot be parsed is not an error for the reader.
  IPtr<IDataSingle> src = Single(BillDoc({Bill("not-a-guid", 3, "a", "a")}));
  IPtr<ISourceReader> r = src->GetFBFX();
  ASSERT_TRUE(r);
  // Reading the GUID shows the raw text through ShowMessage and returns without throwing; the row
  // stays usable.
  r.Query<IFBFXRow>()->GetGUID();
  EXPECT_EQ(shown, (std::vector<std::string>{"not-a-guid"}));
}

TEST_F(CostHubReaders, DamagedDocumentOrMissingLibrary) {
  // A cut-off document that cannot be parsed.
  std::ofstream(dir + "bad.xml") << "<SingleProject><QD>";
  // With the library present, a document that will not parse fails the source at once.
  EXPECT_THROW(MakeCostHubSingle(env, dir + "bad.xml"), std::runtime_error);
  env.LibraryPath = dir + "none/CostHubPlugIn.dll";
  IPtr<IDataSingle> src = MakeCostHubSingle(env, dir + "bad.xml");  // no library: no document
  // All bits set, yet nothing is counted, and no reader is given.
  EXPECT_EQ(src->Prepare(0xFFFF), 0);
  EXPECT_FALSE(src->GetFBFX());
}

TEST_F(CostHubReaders, VariableRowWithoutKeyFailsTheSource) {
  // An index row with ID and Dzpb but no key attribute; the variable map is read while the source
  // is made.
  std::ofstream(dir + "app/CostHub/DzpbVar.xml")
      << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<LHSIndexs><Index ID=\"1\" "
         "Dzpb=\"X\"/></LHSIndexs>";
  test::WriteXml(dir + "single.xml", BillDoc({}));
  // The bill document itself is valid and empty, so only the variable file can make this throw.
  EXPECT_THROW(MakeCostHubSingle(env, dir + "single.xml"), std::runtime_error);
}

TEST_F(CostHubReaders, WholeProjectAndUnitSources) {
  XNode whole = test::FullSingleDocument();
  // Adds the unit-fee table tagged DWGCF_ZHSG, which the safety-measure reader falls back to.
  whole.Add(
      XNode("QFB", {{"Tag", "DWGCF_ZHSG"}}, {test::Fee(G(70), "1", "安全文明施工费", "900")}));
  test::WriteXml(dir + "whole.xml", whole);
  XNode tech("SingleProject");
  // The separate measures document: a CSXM table of two bill rows.
  tech.Add(XNode("QD", {{"Tag", "CSXM"}},
                 {Bill(G(80), 3, "011701001001", "脚手架"), Bill(G(81), 3, "x", "y")}));
  test::WriteXml(dir + "tech.xml", tech);

  // An empty measures path gives a project with no measures reader, and its measures bit counts
  // nothing.
  IPtr<IDataProject> noTech = MakeCostHubProject(env, dir + "whole.xml", "");
  EXPECT_FALSE(noTech->GetTec());
  EXPECT_EQ(noTech->Prepare(0x4), 0);
  IPtr<IDataProject> p = MakeCostHubProject(env, dir + "whole.xml", dir + "tech.xml");
  EXPECT_EQ(p->Prepare(0x1 | 0x4 | 0x10), 1 + 2 + 1);  // information, measures, safety
  IPtr<ISourceReader> info = p->GetInfo();
  ASSERT_TRUE(info);
  IPtr<IFetchFeeRow> row = info.Query<IFetchFeeRow>();
  EXPECT_EQ(row->GetMarkCode(), "Prj_ProjectName");  // yyh looked up in upper case
  EXPECT_EQ(row->GetName(), "示例工程");
  IPtr<ISourceReader> safety = p->GetSafetyMeasure();  // no ZTCS: the unit-fee table instead
  ASSERT_TRUE(safety);
  EXPECT_EQ(safety.Query<IOrganiseMeasureRow>()->GetName(), "安全文明施工费");
  IPtr<ISourceReader> measures = p->GetTec();
  ASSERT_TRUE(measures);
  EXPECT_EQ(measures.Query<IFBFXRow>()->GetName(), "脚手架");

  XNode unit("SingleProject");
  // XMHZ holds one row and ZGJ two; the three counted below are these rows together.
  unit.Add(XNode("QFB", {{"Tag", "XMHZ"}}, {test::Fee(G(90), "1", "单位工程费", "10")}));
  unit.Add(XNode("QFB", {{"Tag", "ZGJ"}},
                 {test::Fee(G(91), "1", "专业暂估", "20"), test::Fee(G(92), "2", "b", "30")}));
  test::WriteXml(dir + "unit.xml", unit);
  IPtr<IDataMonomial> m = MakeCostHubMonomial(env, dir + "unit.xml");
  EXPECT_EQ(m->Prepare(0x1 | 0x40), 3);
  // The unit document has no table for this bit.
  EXPECT_EQ(m->Prepare(0x2), 0);
  ASSERT_TRUE(m->GetProvisionalWork());
  // The provisional-work reader starts at the first ZGJ row, whose sum is 20.
  EXPECT_EQ(m->GetProvisionalWork().Query<IOOUnitRow>()->GetSumPrice(), 20);
  EXPECT_FALSE(m->GetOther());
}

// Adds a helper that writes a package with the program's own zip signatures, so the reader accepts
// it as one of its packages.
class CostHubPackages : public CostHubReaders {
 protected:
  // Members are written in the given order, which the reader's "first XML" rule depends on;
  // EXPECT_TRUE records a failed write but the path is still returned.
  std::string Package(const std::vector<std::pair<std::string, std::string>>& members) {
    const std::string path = dir + "data.lhx";
    ZipSignatures sigs;
    SetProgramZipSignatures(sigs);
    ZipWriter w(sigs);
    EXPECT_TRUE(w.Create(path));
    for (const auto& [name, bytes] : members) EXPECT_TRUE(w.AddBytes(bytes, name, 0));
    EXPECT_TRUE(w.Finish());
    return path;
  }
};

// A name ending in .xml, in either letter case, is taken as the document itself and returned
// unchanged.
TEST_F(CostHubPackages, XmlFileNamesAreReadDirectly) {
  EXPECT_EQ(PrepareCostHubFile(dir + "A.XML", env), dir + "A.XML");
  EXPECT_EQ(PrepareCostHubFile(dir + "a.xml", env), dir + "a.xml");
}

TEST_F(CostHubPackages, PackageIsUnpackedAndItsFirstXmlTaken) {
  const std::string pkg = Package(
      {{"readme.txt", "x"}, {"b.xml", test::ToXml(test::FullSingleDocument())}, {"c.xml", "<c/>"}});
  fs::create_directories(env.WorkDir + "lhTemp");
  std::ofstream(env.WorkDir + "lhTemp/a.xml") << "old";  // emptied first
  EXPECT_EQ(PrepareCostHubFile(pkg, env), env.WorkDir + "lhTemp/b.xml");
  // MakeCostHubSingle accepts the package path too, unpacking it the same way before reading
  // b.xml.
  IPtr<IDataSingle> src = MakeCostHubSingle(env, pkg);
  ASSERT_TRUE(src->GetFBFX());
}

TEST_F(CostHubPackages, PackageWithoutXmlOrWithUnsafeNames) {
  const std::string none = Package({{"readme.txt", "x"}});
  try {
    PrepareCostHubFile(none, env);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "数据文件未找到。");
  }
  // A member name leading out of the unpack folder refuses the whole package.
  const std::string evil = Package({{"../evil.xml", "<x/>"}});
  EXPECT_THROW(PrepareCostHubFile(evil, env), std::runtime_error);
  // Nothing is written one level above lhTemp/, where that name would land.
  EXPECT_FALSE(fs::exists(env.WorkDir + "evil.xml"));
}

// The staging folder of the cost product's imports, by what stands at 我的工程/lhTemp/: missing or
// a folder of the user's own, lhTemp/ is used (emptied first, emptied again when the command
// ends); a link (to a folder of the user's, 0755, holding a file named as the package's XML),
// another user's folder, or one with a tmpfs mounted inside is not written into: the package is
// unpacked into a folder of the command's own in the work folder, removed when the command
// ends, and what stood there is as it was, mode included. A file in lhTemp/'s way is named by
// the unpacking, as before. PrepareCostHubFile given such an lhTemp/ directly refuses it rather
// than write through it. Where this machine cannot mount or give a folder away, the case is
// passed over with a printed line.
TEST_F(CostHubPackages, PackagesAreStagedInLhTempOnlyWhereItIsTheProgramsOwn) {
  const std::string pkg = Package({{"b.xml", test::ToXml(test::FullSingleDocument())}});
  // `outside` is a folder of the user's that a link named lhTemp points to in one case.
  const std::string work = env.WorkDir, lhTemp = work + "lhTemp", outside = dir + "用户的文件夹";
  // Held across a case so that the mount stays in place until the checks after the staging block
  // have run.
  std::optional<test::SmallDisk> disk;
  // Maps each path below `folder` to its bytes, or to "folder" for a directory; the error-code
  // forms make a missing folder give an empty map instead of throwing.
  auto contents = [](const std::string& folder) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      std::ifstream in(it->path(), std::ios::binary);
      out[it->path().lexically_relative(folder).string()] =
          it->is_directory(ec) ? "folder" : std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
  };
  // Permission bits only, including set-id and sticky bits; 0 when stat fails.
  auto modeOf = [](const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
  };
  enum Staged { InLhTemp, InItsOwn, Refused };
  struct Case {
    const char* name;
    std::function<bool()> make;  // false: cannot be made here
    Staged staged;
    std::string watched;  // "" : nothing there to keep
  };
  // One case per kind of lhTemp/: staged in it, staged in a folder of the command's own, or
  // refused.
  const Case cases[] = {
      {"no lhTemp/ yet", [] { return true; }, InLhTemp, ""},
      {"lhTemp/ of the user's own, with an earlier file",
       [&] {
         fs::create_directories(lhTemp);
         std::ofstream(lhTemp + "/a.xml") << "earlier";
         return true;
       },
       InLhTemp, ""},
      {"a link named lhTemp",
       [&] {
         fs::create_directories(outside);
         std::ofstream(outside + "/b.xml") << "the user's b.xml";
         ::chmod(outside.c_str(), 0755);
         fs::create_directory_symlink(outside, lhTemp);
         return true;
       },
       InItsOwn, outside},
      {"another user's lhTemp/",
       [&] {
         fs::create_directories(lhTemp);
         std::ofstream(lhTemp + "/b.xml") << "theirs";
         ::chmod(lhTemp.c_str(), 0755);
         // chown fails without the rights to give a folder away, and the case is then passed over.
         return ::chown(lhTemp.c_str(), 12345, 12345) == 0;
       },
       InItsOwn, lhTemp},
      {"a tmpfs inside lhTemp/",
       [&] {
         fs::create_directories(lhTemp + "/m");
         // The mount needs rights this machine may lack; a failed mount passes the case over.
         if (!disk.emplace(lhTemp + "/m", "size=1m").ok()) return false;
         std::ofstream(lhTemp + "/m/b.xml") << "mounted";
         return true;
       },
       InItsOwn, lhTemp + "/m"},
      {"a file in lhTemp/'s way",
       [&] {
         // A plain file named lhTemp, so no folder can be made there.
         std::ofstream(lhTemp) << "x";
         return true;
       },
       Refused, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // remove takes away a link or a file by itself without following it; remove_all then clears a
    // real folder; errors are ignored because the path may not exist.
    fs::remove(lhTemp, ec);
    fs::remove_all(lhTemp, ec);
    fs::remove_all(outside, ec);
    if (!c.make()) {
      std::cout << "[ passed over ] " << c.name << ": cannot mount or give a folder away here\n";
      continue;
    }
    // Snapshots taken after the case is built, so the checks after the command compare against
    // what the user had.
    const auto before = c.watched.empty() ? std::map<std::string, std::string>{}
                                          : contents(c.watched);
    const unsigned mode = c.watched.empty() ? 0u : modeOf(c.watched);
    std::string own;
    {
      // The staging lives only inside this block; its end is when lhTemp/ is emptied or the
      // command's own folder removed, both checked after the block.
      TCostHubStaging staging(work);
      TCostHubEnv hub = env;
      // Only the copy `hub` is pointed at the staging folder; `env` still names the work folder,
      // which the direct call further down relies on.
      staging.UseFor(hub);
      // `own` stays empty when staging is lhTemp/ itself, so the removal check below runs only for
      // a folder of the command's own.
      own = staging.Own() ? staging.Folder() : "";
      EXPECT_EQ(staging.Folder(), c.staged == InItsOwn ? own : lhTemp + "/");
      if (c.staged == InItsOwn) {
        // The own folder is made directly in the work folder with this prefix.
        EXPECT_EQ(own.rfind(work + "costhub-unpack-", 0), 0u) << own;
      }
      if (c.staged == Refused) {
        try {
          PrepareCostHubFile(pkg, hub);
          ADD_FAILURE() << "unpacked through a file in lhTemp/'s way";
        } catch (const ECostHubNotWritten& e) {
          // A long folder path is shortened in its middle; its start and its end stay.
          const std::string said = e.what();
          const std::string head = "不能把“data.lhx”解压到工作文件夹：不能建立文件夹“/";
          const std::string tail =
              "/lhTemp/”（路径中有同名的文件），请移走挡住该文件夹的同名文件后再导入。";
          // Only the start and end of the message are compared, since the folder path between them
          // may be shortened.
          EXPECT_EQ(said.rfind(head, 0), 0u) << said;
          EXPECT_TRUE(said.size() >= tail.size() &&
                      said.compare(said.size() - tail.size(), tail.size(), tail) == 0)
              << said;
        }
      } else {
        const std::string xml = PrepareCostHubFile(pkg, hub);
        // Inside its own folder the package is still unpacked under an lhTemp/ subfolder.
        EXPECT_EQ(xml, c.staged == InItsOwn ? own + "lhTemp/b.xml" : lhTemp + "/b.xml");
        EXPECT_FALSE(fs::exists(lhTemp + "/a.xml"));  // emptied first
      }
    }
    if (c.staged == InLhTemp) {
      EXPECT_TRUE(fs::is_empty(lhTemp));  // emptied when it ends
    }
    if (!own.empty()) {
      EXPECT_FALSE(fs::exists(own)) << own;
    }
    if (!c.watched.empty()) {
      EXPECT_EQ(contents(c.watched), before);
      EXPECT_EQ(modeOf(c.watched), mode);
    }
    if (c.staged == InItsOwn) {
      // Given such an lhTemp/ directly, the reader refuses it rather than write through it.
      EXPECT_THROW(PrepareCostHubFile(pkg, env), ECostHubNotWritten);
      if (!c.watched.empty()) {
        EXPECT_EQ(contents(c.watched), before);
      }
    }
    // Drops the mounted disk before the next case clears lhTemp/.
    disk.reset();
  }
  std::error_code ec;
  fs::remove(lhTemp, ec);
  fs::remove_all(lhTemp, ec);
}

// The reader's own bounds, with no cap set by its caller (the fixture's environment names
// none): a package of 4,097 members is refused from its directory with the count's sentence, and
// nothing lands in lhTemp/.
TEST_F(CostHubPackages, APackageOfMoreMembersThanAProjectHoldsIsRefusedByTheReadersOwnBounds) {
  const std::string pkg = dir + "多.lhx";
  // 4,097 members, one above the 4,096 the message names as the limit, with 土建.xml among them.
  test::WriteManyMemberContainer(pkg, 4097, "m", {"土建.xml"});
  try {
    PrepareCostHubFile(pkg, env);
    ADD_FAILURE() << "the package was unpacked";
  } catch (const ECostHubTooLarge& e) {
    EXPECT_EQ(std::string(e.what()),
              "文件“多.lhx”中有 4097 个文件，一个工程不会有这么多文件（最多 4096 个），不能打开！");
  }
  EXPECT_TRUE(fs::is_empty(env.WorkDir + "lhTemp"));
}

// ---- through the level importers -------------------------------------------------------------

class CostHubImport : public CostHubReaders {
 protected:
  CostHubImport() {
    // The importer reads its own configuration from the same program folder the readers use.
    ienv.ProgramFolder = env.ProgramFolder;
    ienv.Settings.TenderSide = true;
    // Every log line is collected so a failure message can print it and tests can search it.
    ienv.Log = [this](const std::string& line) { log += line + "\n"; };
  }
  // Creates an empty specialty file to import into; a failed create is reported with the
  // container's error text.
  std::string NewSingle(const std::string& name) {
    TLHSingleFile c;
    EXPECT_TRUE(c.CreateNew(dir + name)) << c.LastError();
    return dir + name;
  }
  TImportEnv ienv;
  std::string log;
};

TEST_F(CostHubImport, BillItemsIntoASpecialtyFile) {
  const std::string file = NewSingle("s.dat");
  test::WriteXml(dir + "s.xml", test::FullSingleDocument());
  // The importer writes the source's tables into `file` on Execute.
  TImportSingle im(1, ienv);
  im.SetFileName(file);
  im.Source = MakeCostHubSingle(env, dir + "s.xml");
  ASSERT_TRUE(im.Execute()) << im.LastError() << log;

  TfoSingleFile back;
  back.SetFileName(file);
  // Reading the header first is needed before the tables can be loaded.
  ASSERT_TRUE(back.ReadHeader() && back.LoadTables()) << back.LastError();
  ASSERT_EQ(back.Section.Count(), 3);
  // Rows are written in source order: division first, then the two bill items.
  const FBFXRecord& div = back.Section.GetItem(0)->Rec;
  EXPECT_EQ(div.Code, "0101");
  EXPECT_EQ(div.iType, 1);
  const FBFXRecord& b = back.Section.GetItem(1)->Rec;
  EXPECT_EQ(GUIDToString(b.UniqueCode), G(2));
  EXPECT_EQ(b.Code, "010101001001");
  EXPECT_EQ(b.Name, "平整场地");
  EXPECT_EQ(b._Unit, "m2");
  EXPECT_EQ(b.Amount, 12.5);
  EXPECT_EQ(b.UnitPrice, 3.2);
  EXPECT_EQ(b.SumPrice, 40);
  EXPECT_EQ(b.SpecialDiscription, "土壤类别：三类");
  EXPECT_FALSE(back.Section.GetItem(1)->LongText.empty());  // the resource rows
  // The full document's one measure row and one labour row each land in their own table.
  EXPECT_EQ(back.UnitMeasureTec.Count(), 1);
  EXPECT_EQ(back.UnitWorkerPrice.Count(), 1);
  EXPECT_EQ(back.UnitWorkerPrice.GetItem(0)->Rec.Code, "R001");
}

TEST_F(CostHubImport, UtfEightAndGbkDocumentsGiveTheSameNames) {
  const test::XNode doc = test::FullSingleDocument();
  const std::string gbkDeclared = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n";
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Five byte forms of the same document; every one must give the same names after import.
  const Case cases[] = {
      {"GBK under utf-8 (what the software writes)", test::ToXml(doc)},
      {"UTF-8 under utf-8", test::ToXmlUtf8(doc)},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + test::ToXmlUtf8(doc)},
      {"UTF-8 without a declared encoding", test::ToXmlUtf8(doc, "<?xml version=\"1.0\"?>\n")},
      {"GBK declared GB2312", Utf8ToGbk(test::ToXmlUtf8(doc, gbkDeclared))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each pass gets a fresh specialty file, removed at the end of the pass, so rows never pile
    // up.
    const std::string file = NewSingle("s.dat");
    {
      // Binary and truncating, so the bytes land exactly as given, the byte-order mark included.
      std::ofstream f(dir + "s.xml", std::ios::binary | std::ios::trunc);
      f << c.bytes;
    }
    TImportSingle im(1, ienv);
    im.SetFileName(file);
    im.Source = MakeCostHubSingle(env, dir + "s.xml");
    ASSERT_TRUE(im.Execute()) << im.LastError() << log;
    TfoSingleFile back;
    back.SetFileName(file);
    ASSERT_TRUE(back.ReadHeader() && back.LoadTables()) << back.LastError();
    ASSERT_EQ(back.Section.Count(), 3);
    EXPECT_EQ(back.Section.GetItem(0)->Rec.Name, "土石方工程");
    EXPECT_EQ(back.Section.GetItem(1)->Rec.Name, "平整场地");
    EXPECT_EQ(back.Section.GetItem(1)->Rec.SpecialDiscription, "土壤类别：三类");
    EXPECT_EQ(back.Section.GetItem(2)->Rec.Name, "挖一般土方");
    ASSERT_EQ(back.UnitWorkerPrice.Count(), 1);
    EXPECT_EQ(back.UnitWorkerPrice.GetItem(0)->Rec.Name, "综合人工");
    // Releases the source before the next pass rewrites s.xml.
    im.Source = nullptr;
    fs::remove(file);
  }
}

TEST_F(CostHubImport, RepeatedGuidLeavesTheFileAsItWas) {
  const std::string file = NewSingle("s.dat");
  // The file's bytes right after creation, to prove the failed import changed nothing.
  const std::string before = [&] {
    std::ifstream f(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }();
  // Two bill rows with the very same GUID.
  test::WriteXml(dir + "s.xml", BillDoc({Bill(G(1), 3, "a", "a"), Bill(G(1), 3, "b", "b")}));
  TImportSingle im(1, ienv);
  im.Name = "土建";
  im.SetFileName(file);
  im.Source = MakeCostHubSingle(env, dir + "s.xml");
  // Logged, then passed on: the caller shows it, since only the budget software can mend it.
  try {
    im.Execute();
    ADD_FAILURE() << "no ExceptionGUIDRepeat";
  } catch (const ExceptionGUIDRepeat& e) {
    EXPECT_EQ(std::string(e.what()), "数据中GUID[" + G(1) + "]有重复，请在预算软件中修正。");
  }
  // The message is also written to the log before the exception leaves Execute.
  EXPECT_NE(log.find("数据中GUID[" + G(1) + "]有重复，请在预算软件中修正。"), std::string::npos)
      << log;
  std::ifstream f(file, std::ios::binary);
  // A repeat stops the import before anything is written into the file.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), before);
}

// Bill items take their sequence numbers from their position unless the configuration maps
// the budget document's own bill ids (an expression "QDID", in any case) onto them and the
// import's column configuration writes the bill's Id column; a source that brings its own
// numbers which the import would not write still gets numbers by position, never none.
TEST_F(CostHubImport, BillItemsKeepTheDocumentsIdsOnlyWhenTheConfigurationMapsQdid) {
  const XNode doc = BillDoc({Bill(G(1), 3, "010101001001", "平整场地", {{"xh", "1"}, {"QDid", "7"}}),
                             Bill(G(2), 3, "010101002001", "挖一般土方", {{"xh", "2"}, {"QDid", "9"}})});
  test::WriteXml(dir + "s.xml", doc);
  auto read = [](const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  auto write = [](const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
  };
  const std::string single = read(dir + "app/CostHub/Single.xml");
  const std::string idField = "Name=\"Id\" Attr=\"xh\"";
  // The shipped Single.xml must map the Id column to xh, since each case rewrites exactly this
  // text.
  ASSERT_NE(single.find(idField), std::string::npos);
  // The import's own configuration with the bill table's Id column written on every side.
  const std::string columns = read(dir + "app/CostHub/ColumnConfig.xml");
  std::string columnsWithIds = columns;
  {
    // The table name may be stored in GBK or in UTF-8, so both spellings are tried.
    size_t table = columnsWithIds.find(Utf8ToGbk("Name=\"分部分项\""));
    if (table == std::string::npos) table = columnsWithIds.find("Name=\"分部分项\"");
    ASSERT_NE(table, std::string::npos);
    const size_t from = columnsWithIds.find("Name=\"Id\"", table);
    const size_t to = columnsWithIds.find("/>", from);
    ASSERT_NE(to, std::string::npos);
    std::string element = columnsWithIds.substr(from, to - from);
    // Every hidden flag of the Id element is turned on; 15 is the length of the text
    // `Visible="False"`.
    for (size_t p; (p = element.find("Visible=\"False\"")) != std::string::npos;)
      element.replace(p, 15, "Visible=\"True\"");
    columnsWithIds.replace(from, to - from, element);
  }
  struct Case {
    const char* attr;
    bool idsWritten;
    bool renumber;  // as the source says
    std::vector<int32_t> ids;
  };
  // xh renumbers by position; QDid in either case keeps 7 and 9 when the Id column is written;
  // QDid with Id unwritten still makes the source ask for no renumbering, yet the ids come out by
  // position.
  for (const Case& c : {Case{"xh", true, true, {1, 2}}, Case{"QDid", true, false, {7, 9}},
                        Case{"qdid", true, false, {7, 9}}, Case{"QDid", false, false, {1, 2}}}) {
    SCOPED_TRACE(std::string(c.attr) + (c.idsWritten ? " written" : " not written"));
    std::string config = single;
    config.replace(config.find(idField), idField.size(),
                   std::string("Name=\"Id\" Attr=\"") + c.attr + "\"");
    write(dir + "app/CostHub/Single.xml", config);
    // Both configuration files are rewritten for every case, so no case inherits the previous
    // one's settings.
    write(dir + "app/CostHub/ColumnConfig.xml", c.idsWritten ? columnsWithIds : columns);
    const std::string file = NewSingle("s.dat");
    TImportSingle im(1, ienv);
    im.SetFileName(file);
    // Starts from the opposite of the expected value, so the check below proves the source itself
    // set the flag.
    im.RenumberBillItems = !c.renumber;  // set by the source below
    im.Source = MakeCostHubSingle(env, dir + "s.xml", &im.RenumberBillItems);
    EXPECT_EQ(im.RenumberBillItems, c.renumber);
    ASSERT_TRUE(im.Execute()) << im.LastError() << log;
    TfoSingleFile back;
    back.SetFileName(file);
    ASSERT_TRUE(back.ReadHeader() && back.LoadTables()) << back.LastError();
    ASSERT_EQ(back.Section.Count(), 2);
    EXPECT_EQ(back.Section.GetItem(0)->Rec.Id, c.ids[0]);
    EXPECT_EQ(back.Section.GetItem(1)->Rec.Id, c.ids[1]);
    im.Source = nullptr;
    fs::remove(file);
  }
}

TEST_F(CostHubImport, BudgetProjectIntoANewProject) {
  const std::string temp = dir + "temp/";
  fs::create_directories(temp);
  fs::create_directories(dir + "budget/u1");
  {
    TLHProjectFile p;
    ASSERT_TRUE(p.CreateNew(temp + "Temp.ids")) << p.LastError();
    TLHMonomialFile m1, m2;
    ASSERT_TRUE(m1.CreateNew(temp + "U1"));
    ASSERT_TRUE(m2.CreateNew(temp + "U2"));
    for (const char* s : {"S1", "S2", "S3"}) {
      TLHSingleFile f;
      ASSERT_TRUE(f.CreateNew(temp + s));
    }
  }
  XNode idx("BudgetProject", {{"Name", "示例项目"}, {"BudgetData", "whole.xml"}});
  XNode& g1 = idx.Add(XNode("BudgetGroup", {{"Name", "一号楼"}, {"BudgetData", "u1.xml"}}));
  g1.Add(XNode("BudgetItem", {{"Name", "土建"}, {"BudgetData", "u1/s1.xml"}}));
  // An item with no data: its specialty file must stay empty.
  g1.Add(XNode("BudgetItem", {{"Name", "安装"}, {"BudgetData", ""}}));
  // A group with no data of its own, holding the third item.
  XNode& g2 = idx.Add(XNode("BudgetGroup", {{"Name", "二号楼"}, {"BudgetData", ""}}));
  g2.Add(XNode("BudgetItem", {{"Name", "土建"}, {"BudgetData", "s3.xml"}}));
  test::WriteXml(dir + "budget/index.xml", idx);
  XNode whole("SingleProject");
  whole.Add(XNode(
      "QFB", {{"Tag", "ZTQTXM"}},
      {test::Fee(G(40), "1", "整体暂列金额", "5000"), test::Fee(G(41), "2", "整体计日工", "800")}));
  test::WriteXml(dir + "budget/whole.xml", whole);
  XNode unit("SingleProject");
  unit.Add(XNode("QFB", {{"Tag", "ZLJE"}}, {test::Fee(G(50), "1", "单位暂列金额", "300")}));
  test::WriteXml(dir + "budget/u1.xml", unit);
  test::WriteXml(dir + "budget/u1/s1.xml", test::FullSingleDocument());
  test::WriteXml(dir + "budget/s3.xml",
                 BillDoc({Bill(G(60), 3, "040101001001", "挖路槽", {{"gcl", "7"}})}));

  TBudgetProjectImport im;
  im.Folder = dir + "budget";
  im.ProjectName = "示例项目";
  // U1 holds S1 and S2, U2 holds S3; the budget items are matched to these specialties in tree
  // order.
  im.Tree.Units = {{"U1", {{1, "S1"}, {2, "S2"}}}, {"U2", {{1, "S3"}}}};
  im.Folders.TempDir = temp;
  im.Folders.WorkDir = dir + "work/";
  im.Env = ienv;
  im.CostHub = env;
  std::vector<std::string> informed;
  // Only the message text is kept; a clean import informs nothing.
  im.Ui.Inform = [&](const std::string& m, const std::string&) { informed.push_back(m); };
  ASSERT_TRUE(im.Execute()) << log;
  EXPECT_TRUE(informed.empty());

  TfoProjectFile p;
  p.SetFileName(temp + "Temp.ids");
  ASSERT_TRUE(p.ReadHeader() && p.LoadTables()) << p.LastError();
  // The whole-project document's two ZTQTXM rows land in the project's table, in order.
  ASSERT_EQ(p.AllOther.Count(), 2);
  EXPECT_EQ(p.AllOther.GetItem(0)->Rec.Name, "整体暂列金额");
  TfoMonFile u1;
  u1.SetFileName(temp + "U1");
  ASSERT_TRUE(u1.ReadHeader() && u1.LoadTables());
  // The ZLJE row of u1.xml lands in the first unit's table.
  ASSERT_EQ(u1.MLimited.Count(), 1) << log;
  EXPECT_EQ(u1.MLimited.GetItem(0)->Rec.Name, "单位暂列金额");
  TfoSingleFile s1, s2, s3;
  for (auto [f, name] : {std::pair{&s1, "S1"}, {&s2, "S2"}, {&s3, "S3"}}) {
    f->SetFileName(temp + name);
    ASSERT_TRUE(f->ReadHeader() && f->LoadTables());
  }
  EXPECT_EQ(s1.Section.Count(), 3);
  EXPECT_EQ(s2.Section.Count(), 0);  // its item carried no data
  ASSERT_EQ(s3.Section.Count(), 1);  // the third item into the third specialty in tree order
  EXPECT_EQ(s3.Section.GetItem(0)->Rec.Name, "挖路槽");
}

TEST_F(CostHubImport, BudgetProjectNamesOutsideTheFolderEndTheImport) {
  fs::create_directories(dir + "budget");
  fs::create_directories(dir + "temp");
  test::WriteXml(dir + "whole.xml", XNode("SingleProject"));
  // A data name that climbs out of the budget folder.
  test::WriteXml(dir + "budget/index.xml",
                 XNode("BudgetProject", {{"BudgetData", "../whole.xml"}}));
  TLHProjectFile p;
  ASSERT_TRUE(p.CreateNew(dir + "temp/Temp.ids"));
  TBudgetProjectImport im;
  im.Folder = dir + "budget";
  im.Folders.TempDir = dir + "temp/";
  im.Env = ienv;
  im.CostHub = env;
  // The import fails instead of reading a file outside the folder.
  EXPECT_FALSE(im.Execute());
  // A budget folder that does not exist fails the import as well.
  im.Folder = dir + "nowhere";
  EXPECT_FALSE(im.Execute());
}

}  // namespace
}  // namespace tl
