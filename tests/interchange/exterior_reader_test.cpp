// The exterior sources and table readers over a scripted library reader: cursor and progress,
// absent values, missing columns, item codes, sub-items, Prepare and its failures.
#include "tenderloom/interchange/exterior_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "tenderloom/base/guid.h"
#include "tenderloom/interchange/exterior_source.h"
#include "tenderloom/interchange/exterior_tables.h"

namespace tl::test {
namespace {

// A library reader over tables held in memory: rows carry their column values by name and a
// PHandle; a table operation copies every dataset field from the column of the same name and
// fails (as the library does) when a field names no column.
class TFakeExterior final : public TInterfaced<I_Exterior_1_0> {
 public:
  // One library row: `parent` is the handle a filtered query matches against, and `cells` holds
  // only the values the test gave, so any other column stays unset in the copied dataset.
  struct Row {
    int32_t parent;
    // Keys must already be lower case, because Add stores them as given and Copy looks them up by
    // the lower-cased field name.
    std::map<std::string, Value> cells;  // lower-case column names
  };
  // Column names per table, lower-cased by Table; Copy checks every dataset field against this
  // list.
  std::map<std::string, std::vector<std::string>> columns;  // lower-case
  std::map<std::string, std::vector<Row>> rows;
  // Counts Copy calls per table name, failed ones included, since the count is taken before the
  // failure check.
  std::map<std::string, int> calls;
  // A table named here makes each later Copy of it fail with "query failed", so the readers' error
  // paths can be reached on demand.
  std::string failTable;

  void Table(const std::string& name, std::vector<std::string> cols) {
    for (auto& c : cols)
      for (auto& ch : c) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    columns[name] = cols;
  }
  void Add(const std::string& table, int32_t parent, std::map<std::string, Value> cells) {
    rows[table].push_back({parent, std::move(cells)});
  }

  // Serves every getter of the fake library. A null dataset or `failTable` fails before any row is
  // appended. Otherwise each matching row is appended and its fields are filled by name. A field
  // that names no column fails the copy, but only when a row is actually copied, so an empty table
  // never exposes a bad field.
  int32_t Copy(const std::string& table, bool filtered, int32_t parent, MemTable* ds) {
    ++calls[table];
    // Cleared on each call, so GetLastErrorText reports only the latest copy's failure.
    error_.clear();
    if (!ds || table == failTable) {
      error_ = "query failed";
      return kXchgFailed;
    }
    const auto& cols = columns[table];
    for (const Row& r : rows[table]) {
      // Unfiltered tables take every row; filtered ones only those filed under the handle the
      // caller passed, e.g. kSpec, which leaves out the row added under 99.
      if (filtered && r.parent != parent) continue;
      const size_t at = ds->Append();
      for (size_t f = 0; f < ds->FieldCount(); ++f) {
        std::string name = ds->Fields()[f].name;
        for (auto& ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        if (std::find(cols.begin(), cols.end(), name) == cols.end()) {
          error_ = "no column " + name + " in " + table;
          return kXchgFailed;
        }
        auto it = r.cells.find(name);
        // An absent cell leaves the field untouched, which the readers' "absent value" answers
        // depend on.
        if (it != r.cells.end()) ds->Set(at, int(f), it->second);
      }
    }
    return kXchgOk;
  }

  // Project-level tables take no parent handle, so their copies are unfiltered.
  int32_t GetProjectInfo(MemTable* d) override { return Copy("ProjectInfo", false, 0, d); }
  int32_t GetMonomial(MemTable* d) override { return Copy("Monomial", false, 0, d); }
// Each single-level getter copies the table named by its own name minus "Get": GetSingle_Fbfx
// copies "Single_Fbfx", filtered by the handle passed in.
#define TL_FAKE(N)                                      \
  int32_t N(int32_t p, MemTable* d) override {          \
    return Copy(std::string(#N).substr(3), true, p, d); \
  }
  TL_FAKE(GetSingle)
  TL_FAKE(GetSingle_FetchFee)
  TL_FAKE(GetSingle_Fbfx)
  TL_FAKE(GetSingle_Jscs)
  TL_FAKE(GetSingle_Fbfx_Zmrcj)
  TL_FAKE(GetSingle_Jscs_Zmrcj)
  TL_FAKE(GetSingle_Qtxm)
  TL_FAKE(GetSingle_Zlje)
  TL_FAKE(GetSingle_Clzg)
  TL_FAKE(GetSingle_Gczg)
  TL_FAKE(GetSingle_Jrg)
  TL_FAKE(GetSingle_Zcb)
  TL_FAKE(GetSingle_Gr)
  TL_FAKE(GetSingle_Cl)
  TL_FAKE(GetSingle_Jx)
  TL_FAKE(GetSingle_Zzcs)
#undef TL_FAKE
  int32_t GetProject_AWHL(MemTable* d) override {
    return Copy("Project_AWHL", false, 0, d);
  }
  void Reserved1() override {}
  void Reserved2() override {}
  void Reserved3() override {}
  void Reserved4() override {}
  void Reserved5() override {}
  // Copies at most size-1 bytes and NUL-terminates, but returns the full length so the caller can
  // tell the text was cut. For "query failed" and size 5 it writes "quer" and returns 12. With a
  // null buffer or size 0 it only returns the length.
  int32_t GetLastErrorText(char* buffer, int32_t size) override {
    if (buffer && size > 0) {
      const size_t n = std::min(error_.size(), size_t(size - 1));
      std::memcpy(buffer, error_.data(), n);
      buffer[n] = 0;
    }
    return int32_t(error_.size());
  }

 private:
  // Text of the last failed Copy; empty after a successful one.
  std::string error_;
};

// The library's columns of each table.
IPtr<TFakeExterior> MakeFake() {
  // Column lists of each library table; tables lacking a column (no Bz in Single_Jrg, Single_Zcb
  // and Single_Gr, no Dw in Single_Zcb) are what the absent-column tests rely on.
  IPtr<TFakeExterior> x(new TFakeExterior);
  const std::vector<std::string> bill = {
      "Handle", "PHandle", "UID",    "Xh",  "Tx",  "Bj",  "Lx",     "Xmbm",   "Xmmc",
      "Xmtz",   "Dw",      "Gcl",    "Dj",  "Hj",  "Zdj", "Dj_rgf", "Dj_clf", "Dj_jxf",
      "Dj_glf", "Dj_lr",   "Dj_fxf", "Rgf", "Jxf", "Bz",  "Djsx",   "Djxx"};
  x->Table("Single_Fbfx", bill);
  // The technical measures' table drops the last two bill columns, Djsx and Djxx, which is why a
  // measure row reports -1 for both control prices.
  x->Table("Single_Jscs", std::vector<std::string>(bill.begin(), bill.end() - 2));
  x->Table("Single_Fbfx_Zmrcj",
           {"Handle", "PHandle", "UID", "Xh", "Lx", "Xmbm", "Xmmc", "Dw", "Gcl", "Dj", "Hj", "Bz"});
  // Reuses the already lower-cased list; lowering it again in Table changes nothing.
  x->Table("Single_Jscs_Zmrcj", x->columns["Single_Fbfx_Zmrcj"]);
  x->Table("Single_FetchFee",
           {"Handle", "PHandle", "UID", "Xh", "Mc", "Dm", "Jsjs", "Fl", "Je", "Bz"});
  x->Table("Single_Zzcs", {"Handle", "PHandle", "UID", "Xh", "Lx", "Xmmc", "Jsjs", "Fl", "Je"});
  x->Table("Single_Qtxm", {"Handle", "PHandle", "UID", "Xh", "Fydm", "Xmmc", "Dw", "Je", "Bz"});
  x->Table("Single_Zlje", {"Handle", "PHandle", "UID", "Xh", "Xmmc", "Dw", "Je", "Bz"});
  x->Table("Single_Clzg", {"Handle", "PHandle", "UID", "Xh", "Mc", "Ggxx", "Dw", "Dj", "Bz"});
  x->Table("Single_Gczg", {"Handle", "PHandle", "UID", "Xh", "Mc", "Nr", "Dj", "Bz"});
  x->Table("Single_Jrg", {"Handle", "PHandle", "UID", "Xh", "Lx", "Mc", "Dw", "Sl", "Dj", "Hj"});
  x->Table("Single_Zcb",
           {"Handle", "PHandle", "UID", "Xh", "Mc", "XMjz", "Fwnr", "Fl", "Je", "Dm"});
  x->Table("Single_Gr", {"Handle", "PHandle", "UID", "Xh", "Bm", "Mc", "Dw", "Sl", "Dj", "Hj"});
  x->Table("Single_Jx", x->columns["Single_Gr"]);
  x->Table("Single_Cl", {"Handle", "PHandle", "UID", "Xh", "Bj", "Bm", "Mc", "Ggxx", "Dw", "Sl",
                         "Dj", "Hj", "Bz"});
  // Project-level tables have no PHandle column, since their copies are never filtered by parent.
  x->Table("ProjectInfo", {"Handle", "UID", "Mc", "Nr", "Dm", "Bz"});
  x->Table("Project_AWHL", {"Handle", "UID", "Xh", "Mc", "Dw", "Dm", "Sl", "Dj", "Hj", "Bz"});
  x->Table("Monomial", {"Handle", "UID", "Mc", "Je", "Bz"});
  x->Table("Single", {"Handle", "PHandle", "UID", "Lx", "Mc", "Je", "Bz"});
  return x;
}

// Handle the specialty's rows are filed under and passed to TExteriorSingle; rows under any other
// parent are not copied for it.
constexpr int32_t kSpec = 7;

// `report`, when given, receives the lines about texts too wide for the engine's fields.
IPtr<IDataSingle> SingleOver(const IPtr<TFakeExterior>& x,
                             std::shared_ptr<TTextWidthReport> report = nullptr) {
  return MakeInterfaced<IDataSingle, TExteriorSingle>(3, kSpec, IPtr<I_Exterior_1_0>(x.get()),
                                                      std::move(report));
}

// A field naming a missing column only fails when a row is copied, so one row goes into every
// table under kSpec. Preparing everything queries 13 distinct tables. The sub-item, monomial and
// single-list tables are not reached by Prepare, so they are filled directly through their table
// definitions.
TEST(ExteriorTables, EveryFieldIsAColumnOfTheLibrarysTable) {
  // One row in every library table: a field naming a missing column would fail the copy.
  auto x = MakeFake();
  for (const auto& [table, cols] : x->columns) x->Add(table, kSpec, {});
  auto s = SingleOver(x);
  // With one row per table, the 13 here agrees with the 13 distinct tables counted in `calls` just
  // below.
  EXPECT_EQ(s->Prepare(0xFFFFu), 13);
  EXPECT_EQ(x->calls.size(), 13u);
  auto p = MakeInterfaced<IDataProject, TExteriorProject>(IPtr<I_Exterior_1_0>(x.get()));
  EXPECT_EQ(p->Prepare(0xFFFF), 2);
  auto fill = [&](TExteriorTableDef def, auto op) {
    MemTable t;
    CreateFieldsFromDefs(t, def);
    EXPECT_EQ(op(t), kXchgOk);
    EXPECT_EQ(t.RowCount(), 1u);
  };
  fill(exterior_tables::SubItems, [&](MemTable& t) { return x->GetSingle_Fbfx_Zmrcj(kSpec, &t); });
  fill(exterior_tables::SubItems, [&](MemTable& t) { return x->GetSingle_Jscs_Zmrcj(kSpec, &t); });
  fill(exterior_tables::MonomialList, [&](MemTable& t) { return x->GetMonomial(&t); });
  fill(exterior_tables::SingleList, [&](MemTable& t) { return x->GetSingle(kSpec, &t); });
}

// The expected 4 matches the three materials filed under kSpec plus the one organisation measure.
// The material under 99 is not copied, and the fee row is not asked for.
TEST(ExteriorSources, PrepareCountsTheFilledTablesAndGettersFollowIt) {
  auto x = MakeFake();
  for (int i = 0; i < 3; ++i)
    x->Add("Single_Cl", kSpec, {{"handle", Value(int32_t(i + 1))}, {"mc", Value("钢筋")}});
  x->Add("Single_Cl", 99, {{"mc", Value("other specialty")}});
  x->Add("Single_Zzcs", kSpec, {{"xmmc", Value("安全文明")}});
  x->Add("Single_FetchFee", kSpec, {{"mc", Value("规费")}});
  auto s = SingleOver(x);
  EXPECT_EQ(s->Prepare(0), 0);
  EXPECT_FALSE(s->GetMaterial());  // never prepared
  EXPECT_EQ(s->Prepare((1u << 7) | (1u << 3) | (1u << 5) | (1u << 9) | (1u << 10)), 4);
  // Organisation measures: the code, mark, name, rate and amount of the file.
  IPtr<ISourceReader> org = s->GetOrganiseMeasure();
  ASSERT_TRUE(org);
  EXPECT_EQ(org.Query<IOrganiseMeasureRow>()->GetName(), "安全文明");
  EXPECT_FALSE(s->GetFetchFee());         // not asked for
  // Both material getters give readers, distinct objects over rows that read the same, so
  // advancing one does not move the other.
  IPtr<ISourceReader> a = s->GetMaterial(), b = s->GetMaterialAlt();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(a.Query<IRCJUnitRow>()->GetName(), b.Query<IRCJUnitRow>()->GetName());
  // A second Prepare replaces the rows.
  EXPECT_EQ(s->Prepare(1u << 7), 3);
  // An empty library table gives no reader.
  EXPECT_EQ(s->Prepare(1u << 6), 0);
  EXPECT_FALSE(s->GetLabour());
}

// Row ids start at 2 and count up as the cursor moves. A well-formed UID becomes the row's GUID,
// and a malformed one yields a fresh GUID at each call.
TEST(ExteriorReaders, CursorIdsProgressAndGuids) {
  auto x = MakeFake();
  const std::string uid = "{11111111-2222-3333-4444-555555555555}";
  x->Add("Single_Qtxm", kSpec, {{"uid", Value(uid)}, {"xmmc", Value("a")}});
  x->Add("Single_Qtxm", kSpec, {{"uid", Value("not a guid")}, {"xmmc", Value("b")}});
  auto s = SingleOver(x);
  s->Prepare(1u << 4);
  IPtr<ISourceReader> r = s->GetOther();
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->HasData());
  int steps = 0;
  // Each Next calls this once, the one that runs off the end and each later one included: 2 steps
  // after two Nexts, 3 after the next.
  r->SetOnProgress([&] { ++steps; });
  auto row = r.Query<IOOUnitRow>();
  EXPECT_EQ(row->GetId(), 2);
  EXPECT_EQ(GUIDToString(row->GetGUID()), uid);
  IPtr<ISourceReader> next = r->Next();
  // While rows remain, Next returns the same reader, so `row`, queried once, follows the cursor.
  ASSERT_EQ(next.get(), r.get());
  EXPECT_EQ(row->GetId(), 3);
  EXPECT_EQ(row->GetName(), "b");
  const TGUID g1 = row->GetGUID(), g2 = row->GetGUID();
  EXPECT_NE(g1, g2);  // a new GUID at every call for a malformed one
  EXPECT_FALSE(r->Next());
  EXPECT_EQ(steps, 2);
  EXPECT_FALSE(r->Next());  // past the end it stays there
  EXPECT_EQ(steps, 3);
}

TEST(ExteriorReaders, AbsentValuesAndColumnsTheTableLacks) {
  auto x = MakeFake();
  // A null quantity and an absent one are both read as -1, the readers' "no value".
  x->Add("Single_Jrg", kSpec, {{"mc", Value("普工")}, {"sl", Value::Null()}});
  x->Add("Single_Zcb", kSpec,
         {{"mc", Value("总包")}, {"xmjz", Value(100000.0)}, {"fl", Value(2.5)}});
  x->Add("Single_Gr", kSpec, {{"mc", Value("人工")}});
  x->Add("Single_Jscs", kSpec, {{"xmmc", Value("脚手架")}});
  x->Add("Single_FetchFee", kSpec, {{"mc", Value("规费")}});
  auto s = SingleOver(x);
  // Asks for fetch fees (bit 0), technical measures (2), labour (6), day work (14) and service
  // fees (15).
  s->Prepare((1u << 14) | (1u << 15) | (1u << 6) | (1u << 2) | 1u);
  // Day work, service fees and labour have no remark column: the empty text, not a failure.
  auto jrg = s->GetDayWork().Query<IOOUnitRow>();
  EXPECT_EQ(jrg->GetSbz(), "");
  EXPECT_EQ(jrg->GetAmount(), -1.0);
  auto zcb = s->GetContractService().Query<IOOUnitRow>();
  EXPECT_EQ(zcb->GetSbz(), "");
  // 项目价值 into the quantity field, 费率 into the unit price, as the service-fee grid has them.
  EXPECT_EQ(zcb->GetAmount(), 100000.0);
  EXPECT_EQ(zcb->GetUnitPrice(), 2.5);
  EXPECT_EQ(zcb->Get_Unit(), "");
  auto gr = s->GetLabour().Query<IRCJUnitRow>();
  EXPECT_EQ(gr->GetSbz(), "");
  EXPECT_EQ(gr->GetCLType(), "");
  EXPECT_EQ(gr->GetJGType(), -1);
  // Measures have no control prices.
  auto tec = s->GetTec().Query<IFBFXRowEx>();
  EXPECT_EQ(tec->GetControlPrice(), -1.0);
  EXPECT_EQ(tec->GetControlSumPrice(), -1.0);
  EXPECT_EQ(tec->GetName(), "脚手架");
  // A fee row without a rate answers -1.
  auto fee = s->GetFetchFee().Query<IFetchFeeRow>();
  EXPECT_EQ(fee->GetFee(), -1.0);
  EXPECT_EQ(fee->GetName(), "规费");
}

// What the file has no value for is left to the project: the columns a table lacks, the
// prices a file written without the bidder's data leaves out, and the tables the format has
// no place for.
TEST(ExteriorReaders, ColumnsAndTablesTheFileLacksAreLeftToTheProject) {
  auto x = MakeFake();
  x->Add("Single_Fbfx", kSpec, {{"xmmc", Value("挖土方")}, {"lx", Value(int32_t(8))}});
  x->Add("Single_Zcb", kSpec, {{"mc", Value("总包")}});
  x->Add("Single_Zzcs", kSpec, {{"xmmc", Value("安全文明施工费")}});
  // One section read with or without the bidder's data: the column indexes the reader must carry
  // and those it must leave to the project.
  struct Case {
    bool withoutBidder;
    int section;
    IPtr<ISourceReader> (IDataSingle::*getter)();
    std::vector<int> carried, lacked;
  };
  const Case cases[] = {
      // Bills: unit price 24, total 20, resource rows 32; AZF 1, GGXH 5, SumCLF 17 never.
      {false, 1, &IDataSingle::GetFBFX, {0, 4, 11, 20, 24, 28, 30, 32}, {1, 5, 17, 29}},
      {true, 1, &IDataSingle::GetFBFX, {0, 4, 11, 28, 30}, {1, 3, 13, 20, 24, 27, 32}},
      // Service fees: 项目价值 0, 费率 7, amount 6; no remark 5 or unit 8.
      {false, 15, &IDataSingle::GetContractService, {0, 1, 3, 4, 6, 7, 9}, {5, 8}},
      {true, 15, &IDataSingle::GetContractService, {0, 1, 3, 4, 9}, {5, 6, 7, 8}},
      // Organisation measures: code 2, rate 3, mark 7, name 8, amount 13; no quantity 0.
      {false, 3, &IDataSingle::GetOrganiseMeasure, {2, 3, 7, 8, 13}, {0, 12, 14}},
      {true, 3, &IDataSingle::GetOrganiseMeasure, {2, 7, 8}, {0, 3, 13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.section) + (c.withoutBidder ? " without bidder" : ""));
    // Built by hand rather than through SingleOver, so WithoutBidder can be set before Prepare
    // reads the rows.
    auto* source = new TExteriorSingle(3, kSpec, IPtr<I_Exterior_1_0>(x.get()));
    source->WithoutBidder = c.withoutBidder;
    IPtr<IDataSingle> s(source);
    s->Prepare(1u << c.section);
    IPtr<ISourceReader> r = ((*s).*c.getter)();
    ASSERT_TRUE(r);
    IPtr<ISourceColumns> columns = r.Query<ISourceColumns>();
    ASSERT_TRUE(columns);
    for (int col : c.carried) EXPECT_TRUE(columns->Carries(col)) << col;
    for (int col : c.lacked) EXPECT_FALSE(columns->Carries(col)) << col;
  }
  IPtr<ISourceSections> single = SingleOver(x).Query<ISourceSections>();
  ASSERT_TRUE(single);
  // The single source carries every section bit except 5, 9 and 10; the project source carries 0
  // and 4 but none of those listed after them.
  for (int bit : {0, 1, 2, 3, 4, 6, 7, 8, 11, 12, 13, 14, 15}) EXPECT_TRUE(single->CarriesSection(bit));
  for (int bit : {5, 9, 10}) EXPECT_FALSE(single->CarriesSection(bit)) << bit;
  IPtr<ISourceSections> whole =
      MakeInterfaced<IDataProject, TExteriorProject>(IPtr<I_Exterior_1_0>(x.get()))
          .Query<ISourceSections>();
  ASSERT_TRUE(whole);
  EXPECT_TRUE(whole->CarriesSection(0));
  EXPECT_TRUE(whole->CarriesSection(4));
  for (int bit : {1, 2, 3, 8, 9, 10, 11, 12, 13}) EXPECT_FALSE(whole->CarriesSection(bit)) << bit;
}

TEST(ExteriorReaders, ItemCodesAsNumbersNeverFailTheTable) {
  struct Case {
    const char* code;
    int32_t guo;
  };
  // The number is read only when the whole code is digits and fits in int32: "0101" gives 101,
  // 2147483647 is the int32 maximum, and one more gives -1. The text code is kept unchanged in
  // every case.
  const Case cases[] = {{"010101001001", -1},  // twelve digits: beyond 32 bits
                        {"0101", 101},
                        {"2147483647", 2147483647},
                        {"2147483648", -1},
                        {"01B001", -1},
                        {"", -1}};
  auto x = MakeFake();
  for (const Case& c : cases) x->Add("Single_Fbfx", kSpec, {{"xmbm", Value(c.code)}});
  auto s = SingleOver(x);
  s->Prepare(1u << 1);
  IPtr<ISourceReader> r = s->GetFBFX();
  auto row = r.Query<IFBFXRowEx>();
  for (const Case& c : cases) {
    // Checked before each use, because `r` becomes null once Next passes the last row.
    ASSERT_TRUE(r);
    EXPECT_EQ(row->GetGuoCode(), c.guo) << c.code;
    EXPECT_EQ(row->GetCode(), c.code);
    r = r->Next();
  }
}

TEST(ExteriorReaders, BillFieldsAndSubItemsPerRow) {
  auto x = MakeFake();
  x->Add("Single_Fbfx", kSpec,
         {{"handle", Value(int32_t(10))},
          {"lx", Value(int32_t(8))},
          {"xmmc", Value("挖土方")},
          {"gcl", Value(12.5)},
          {"djsx", Value(19.0)},
          {"djxx", Value::Null()},
          {"tx", Value("暂估")},
          {"xmtz", Value("特征")},
          {"rgf", Value(75.0)}});
  // Row 11 has a null kind, read as 255 below, and no sub-items; row 12 has one sub-item filed
  // under its handle.
  x->Add("Single_Fbfx", kSpec, {{"handle", Value(int32_t(11))}, {"lx", Value::Null()}});
  x->Add("Single_Fbfx", kSpec, {{"handle", Value(int32_t(12))}});
  x->Add("Single_Fbfx_Zmrcj", 10, {{"xmbm", Value("00010101")}, {"lx", Value(int32_t(1))}});
  x->Add("Single_Fbfx_Zmrcj", 10, {{"xmbm", Value("00010102")}, {"lx", Value::Null()}});
  x->Add("Single_Fbfx_Zmrcj", 12, {{"xmbm", Value("C001")}, {"gcl", Value(3.0)}});
  auto s = SingleOver(x);
  // Three rows read; the sub-item table is not queried until GetSubRCJ is called.
  ASSERT_EQ(s->Prepare(1u << 1), 3);
  IPtr<ISourceReader> r = s->GetFBFX();
  auto row = r.Query<IFBFXRowEx>();
  EXPECT_EQ(row->GetiType(), 8);
  EXPECT_EQ(row->GetAmount(), 12.5);
  EXPECT_EQ(row->GetControlPrice(), 19.0);
  // The null Djxx gives -1 while Djsx gives 19.
  EXPECT_EQ(row->GetControlSumPrice(), -1.0);
  EXPECT_EQ(row->GetSpecial(), "暂估");
  EXPECT_EQ(row->GetSpecialDiscription(), "特征");
  EXPECT_EQ(row->GetSumRGF(), 75.0);
  EXPECT_EQ(row->GetFlagLock(), -1);
  IPtr<ISourceReader> sub = row->GetSubRCJ();
  ASSERT_TRUE(sub);
  auto subRow = sub.Query<ISubRCJRow>();
  EXPECT_EQ(subRow->GetCode(), "00010101");
  EXPECT_EQ(subRow->GetType().AsInt64(), 1);
  // Sub-item ids also start at 2.
  EXPECT_EQ(subRow->GetId(), 2);
  ASSERT_TRUE(sub->Next());
  EXPECT_EQ(subRow->GetType().AsInt64(), -1);  // null kind: -1

  r = r->Next();  // row 11: no sub-items; the earlier sub-item reader keeps its rows
  EXPECT_EQ(row->GetiType(), 255);
  EXPECT_FALSE(row->GetSubRCJ());
  EXPECT_EQ(subRow->GetCode(), "00010102");
  r = r->Next();
  IPtr<ISourceReader> sub3 = row->GetSubRCJ();
  ASSERT_TRUE(sub3);
  EXPECT_EQ(sub3.Query<ISubRCJRow>()->GetAmount(), 3.0);
  // One sub-item query per GetSubRCJ call: row 10, row 11 (empty, so null) and row 12.
  EXPECT_EQ(x->calls["Single_Fbfx_Zmrcj"], 3);

  // A library failure while copying sub-items reaches the caller with its text.
  x->failTable = "Single_Fbfx_Zmrcj";
  // With the table set to fail, the next sub-item query throws a runtime_error whose text includes
  // the library's error text.
  try {
    row->GetSubRCJ();
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("query failed"), std::string::npos);
  }
}

TEST(ExteriorSources, ProjectTablesReadersAndLibraryFailures) {
  auto x = MakeFake();
  x->Add("ProjectInfo", 0,
         {{"mc", Value("工程名称")}, {"nr", Value("某楼")}, {"dm", Value("Prj_Name")}});
  x->Add("Project_AWHL", 0,
         {{"mc", Value("安全文明施工费")}, {"sl", Value(1.0)}, {"hj", Value(5.5)}});
  auto p = MakeInterfaced<IDataProject, TExteriorProject>(IPtr<I_Exterior_1_0>(x.get()));
  // Bit 0 is the project information and bit 4 the safety measures, the two sections the project
  // source carries.
  EXPECT_EQ(p->Prepare(1u | (1u << 4)), 2);
  auto info = p->GetInfo().Query<IFetchFeeRow>();
  // Mc is read as the code, Nr as the name and Dm as the mark code; no amount column gives -1.
  EXPECT_EQ(info->GetCode(), "工程名称");
  EXPECT_EQ(info->GetName(), "某楼");
  EXPECT_EQ(info->GetMarkCode(), "Prj_Name");
  EXPECT_EQ(info->GetSumPrice(), -1.0);
  auto m = p->GetSafetyMeasure().Query<IOrganiseMeasureRow>();
  EXPECT_EQ(m->GetName(), "安全文明施工费");
  EXPECT_EQ(m->GetSumPrice(), 5.5);
  EXPECT_FALSE(p->GetFetchFee());
  x->failTable = "Project_AWHL";
  // Unlike the getters' null on an empty table, a failing library query throws out of Prepare.
  EXPECT_THROW(p->Prepare(1u << 4), std::runtime_error);
}

TEST(ExteriorSources, TextsTheEngineWouldCutAreReported) {
  auto x = MakeFake();
  // 25 digits against a 20-byte field, so Prepare reports the one cut text: table, 1-based row and
  // column. The short name fits and gives no line.
  std::string longCode(25, '1');  // bill codes are kept in 20 bytes
  x->Add("Single_Fbfx", kSpec, {{"xmbm", Value(longCode)}, {"xmmc", Value("短")}});
  auto report = std::make_shared<TTextWidthReport>();
  auto s = SingleOver(x, report);
  s->Prepare(1u << 1);
  ASSERT_EQ(report->Lines.size(), 1u);
  EXPECT_NE(report->Lines[0].find("Single_Fbfx 第1行 Xmbm"), std::string::npos) << report->Lines[0];
  // The reader still hands the whole text to the engine.
  EXPECT_EQ(s->GetFBFX().Query<IFBFXRow>()->GetCode(), longCode);
}

}  // namespace
}  // namespace tl::test
