// A unit project and the whole project imported from the in-memory source into their section
// files, read back field by field. Every column of every table is switched on, so every field
// an assign writes is compared (Id is left out: measure, other-item and resource lists number
// their records on saving).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tenderloom/exchange/fo_configs.h"
#include "tenderloom/import/level_import.h"
#include "tenderloom/import/mem_source.h"
#include "tenderloom/projectfiles/fo_files.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tests/common/import_env.h"
#include "tests/common/import_fields.h"
#include "tests/import/sample_rows.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// Every table enabled on both sides, every column taken for unit kind 1, none protected.
TFetchFeeRowData Fee(const std::string& mark, int i) {
  // Each call draws a fresh GUID, so every row has its own unique code. The row's remaining fields
  // come from test::SampleFee by mark and index. GUIDText is what RecordOf expects back as the
  // record's GUID; for example Fee("F2", 2) gives "G2".
  TFetchFeeRowData r;
  r.GUID = NewGUID();
  test::SampleFee(r, mark, i);
  r.CalExpresstion = "人工费+机械费";
  r.GUIDText = "G" + std::to_string(i);
  return r;
}

TOOUnitRowData Item(const std::string& mark, int i) {
  TOOUnitRowData r;
  r.GUID = NewGUID();
  test::SampleItem(r, mark, i);
  return r;
}

TOrganiseMeasureRowData Measure(const std::string& mark, int i) {
  TOrganiseMeasureRowData r;
  r.GUID = NewGUID();
  test::SampleMeasure(r, mark, i);
  return r;
}

// JGType and CLType alternate with the index, so both values of each are written and compared.
// Resource(k, 1) gives JGType 1 and CLType "暂估"; Resource(k, 2) gives 0 and an empty text.
TRCJUnitRowData Resource(int kind, int i) {
  TRCJUnitRowData r;
  r.GUID = NewGUID();
  test::SampleResource(r, kind, i);
  r.JGType = i % 2;
  r.CLType = i % 2 ? "暂估" : "";
  return r;
}

// The code and name are built from the index, so Bill(3) has code "01170103" and name "脚手架3". The
// prices come from test::SampleBillPrices.
TFBFXRowData Bill(int i) {
  TFBFXRowData r;
  r.GUID = NewGUID();
  test::SampleBillPrices(r, i);
  r.Code = "0117010" + std::to_string(i);
  r.Name = "脚手架" + std::to_string(i);
  r.SpecialDiscription = "1.搭设高度\n2.材质";
  r.Special = "建筑";
  r._Unit = "m2";
  r.GGXH = "钢管";
  // The one sub-resource row is the only source of the detail packet that ExpectBill requires to
  // be non-empty. Its sum is consistent with its parts: 96 × 0.0625 = 6.
  TSubRCJRowData sub;
  sub.Code = "00010101";
  sub.Name = "综合工日";
  sub.Unit = "工日";
  sub.UnitPrice = 96;
  sub.Amount = 0.0625;
  sub.SumPrice = 6;
  sub.Type = Value(int32_t(1));
  r.SubRCJ = {sub};
  return r;
}

// The records an import makes of the source rows: every field as the row has it, the row's
// GUID as the unique code (and, for fee rows, its GUID text as the record's GUID).
FetchFeeRecord RecordOf(const TFetchFeeRowData& r) {
  FetchFeeRecord x;
  x.UniqueCode = r.GUID;
  x.MarkCode = r.MarkCode;
  x.Code = r.Code;
  x.Name = r.Name;
  x.Expression = r.Expression;
  x.CalExpresstion = r.CalExpresstion;
  x.GUID = r.GUIDText;
  x.Sbz = r.Sbz;
  x.Fee = r.Fee;
  x.Price = r.Price;
  x.SumPrice = r.SumPrice;
  x.RGF = r.RGF;
  x.CLF = r.CLF;
  x.JXF = r.JXF;
  x.AnZhuang = r.AnZhuang;
  x.GF = r.GF;
  x.Limited = r.Limited;
  x.SEFee = r.SEFee;
  x.SameCount = r.SameCount;
  return x;
}

OOUnitRecord RecordOf(const TOOUnitRowData& r) {
  OOUnitRecord x;
  x.UniqueCode = r.GUID;
  x.MarkCode = r.MarkCode;
  x.Code = r.Code;
  x.Name = r.Name;
  x._Unit = r._Unit;
  x.Amount = r.Amount;
  x.UnitPrice = r.UnitPrice;
  x.SumPrice = r.SumPrice;
  x.Sbz = r.Sbz;
  x.sWorkArea = r.sWorkArea;
  return x;
}

OrganiseMeasureRecord RecordOf(const TOrganiseMeasureRowData& r) {
  OrganiseMeasureRecord x;
  x.UniqueCode = r.GUID;
  x.MarkCode = r.MarkCode;
  x.Code = r.Code;
  x.Name = r.Name;
  x._Unit = r._Unit;
  x.Amount = r.Amount;
  x.Fee = r.Fee;
  x.UnitPrice = r.UnitPrice;
  x.SumPrice = r.SumPrice;
  x.RGF = r.RGF;
  x.CLF = r.CLF;
  x.JXF = r.JXF;
  x.GLF = r.GLF;
  x.Profit = r.Profit;
  x.Risk = r.Risk;
  x.Sbz = r.Sbz;
  return x;
}

// Unlike the fee, item and measure records, no MarkCode is copied here. The resource lists in this
// test are never seeded, so their rows are only appended.
RCJUnitRecord RecordOf(const TRCJUnitRowData& r) {
  RCJUnitRecord x;
  x.UniqueCode = r.GUID;
  x.Code = r.Code;
  x.Name = r.Name;
  x.Spec = r.Spec;
  x.Specs = r.Specs;
  x._Unit = r._Unit;
  x.iType = r.iType;
  x.JGType = r.JGType;
  x.Amount = r.Amount;
  x.UnitPrice = r.UnitPrice;
  x.SumPrice = r.SumPrice;
  x.Sbz = r.Sbz;
  x.CLType = r.CLType;
  return x;
}

// FlagLock and LongText are not part of this expected record. ExpectBill checks them on its own
// because they depend on the side that imports, not on the row.
FBFXRecord RecordOf(const TFBFXRowData& r) {
  FBFXRecord x;
  x.UniqueCode = r.GUID;
  x.iType = r.iType;
  x.Code = r.Code;
  x.Name = r.Name;
  x.SpecialDiscription = r.SpecialDiscription;
  x.Special = r.Special;
  x._Unit = r._Unit;
  x.GGXH = r.GGXH;
  x.BZ = r.BZ;
  x.GuoCode = r.GuoCode;
  x.Amount = r.Amount;
  x.UnitPrice = r.UnitPrice;
  x.SumPrice = r.SumPrice;
  x.RGF = r.RGF;
  x.CLF = r.CLF;
  x.JXF = r.JXF;
  x.AZF = r.AZF;
  x.GLF = r.GLF;
  x.Profit = r.Profit;
  x.Risk = r.Risk;
  x.SumRGF = r.SumRGF;
  x.SumCLF = r.SumCLF;
  x.SumJXF = r.SumJXF;
  x.SumAZF = r.SumAZF;
  x.SumGLF = r.SumGLF;
  x.SumProfit = r.SumProfit;
  x.SumRisk = r.SumRisk;
  x.CLLimitedPrice = r.CLLimitedPrice;
  x.LimitedPrice = r.LimitedPrice;
  x.LimitedSumPrice = r.LimitedSumPrice;
  x.ControlPrice = r.ControlPrice;
  x.ControlSumPrice = r.ControlSumPrice;
  return x;
}

// Each Expect helper builds the expected record from the source row with RecordOf. It then leaves
// the field-by-field comparison to the shared checker.
void ExpectFee(const FetchFeeRecord& x, const TFetchFeeRowData& r) {
  test::ExpectFeeFields(x, RecordOf(r));
}
void ExpectItem(const OOUnitRecord& x, const TOOUnitRowData& r) {
  test::ExpectItemFields(x, RecordOf(r));
}
void ExpectMeasure(const OrganiseMeasureRecord& x, const TOrganiseMeasureRowData& r) {
  test::ExpectMeasureFields(x, RecordOf(r));
}
void ExpectResource(const RCJUnitRecord& x, const TRCJUnitRowData& r) {
  test::ExpectResourceFields(x, RecordOf(r));
}
// Takes the whole list item rather than only its Rec, because the detail packet lives in LongText
// beside the record.
void ExpectBill(const TLHFBFXData& d, const TFBFXRowData& r) {
  test::ExpectBillFields(d.Rec, RecordOf(r));
  EXPECT_EQ(d.Rec.FlagLock, 10);     // imported on the tender side
  EXPECT_FALSE(d.LongText.empty());  // the resource rows as the detail packet
}

class LevelRoundTrip : public ::testing::Test {
 protected:
  // The folder is named after the running test, so tests never share files. It is removed before
  // use to drop leftovers of an earlier run, and removed again by the destructor.
  LevelRoundTrip() {
    folder = ::testing::TempDir() + "/level_roundtrip_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder);
    fs::create_directories(folder);
    env.ProgramFolder = folder;
    // Every line the import reports is collected with a newline. Both tests expect the log to stay
    // empty, meaning the import reported nothing.
    env.Log = [this](const std::string& line) { log += line + "\n"; };
  }
  ~LevelRoundTrip() override { fs::remove_all(folder); }

  std::string folder, log;
  TImportEnv env;
};

// Target rows an import can only update (matched by mark or GUID): seeded with lock flag 3,
// which both sides may write and no delete pass removes.
template <class List, class Row>
void Seed(List& list, const std::vector<Row>& rows, bool byGuid) {
  // Appends one target record per source row, in the same order, so matching pairs row i with
  // record i. The other fields stay at their defaults, so an equal read-back shows the import
  // wrote them.
  for (const Row& r : rows) {
    auto& x = list.GetItem(list.Append())->Rec;
    x.FlagLock = 3;
    if (byGuid)
      x.UniqueCode = r.GUID;
    else
      x.MarkCode = r.MarkCode;
  }
}

TEST_F(LevelRoundTrip, UnitProjectReadsBackEveryImportedField) {
  // The column configuration must be in the folder before the import runs, because it decides
  // which columns the assigns may write.
  test::WriteOpenConfig(folder, ColumnConfigLevel::Monomial, 7, 33);
  const std::string file = folder + "/unit.dat";
  {
    // The file is created inside its own scope, so the creating object is gone before TfoMonFile
    // opens the same file.
    TLHMonomialFile c;
    ASSERT_TRUE(c.CreateNew(file)) << c.LastError();
  }
  auto data = std::make_shared<TMemSourceData>();
  for (int i = 0; i < 3; ++i)
    data->Fee(TMemTable::FetchFee).push_back(Fee("F" + std::to_string(i), i));
  for (int i = 0; i < 2; ++i)
    data->OO(TMemTable::Other).push_back(Item("O" + std::to_string(i), i));
  for (int i = 0; i < 2; ++i)
    data->OO(TMemTable::DayWork).push_back(Item("R" + std::to_string(i), i));
  // These four tables are not seeded, so every row of theirs is appended by the import rather than
  // matched.
  const TMemTable appended[] = {TMemTable::ProvisionalMaterial, TMemTable::ProvisionalSum,
                                TMemTable::ContractService, TMemTable::ProvisionalWork};
  for (TMemTable t : appended)
    for (int i = 0; i < 3; ++i) data->OO(t).push_back(Item("A" + std::to_string(i), i));
  {
    // Loads the new file, adds the match targets, and rewrites only the three lists that changed.
    // The header is written after the tables are rewritten.
    TfoMonFile seed;
    seed.SetFileName(file);
    ASSERT_TRUE(seed.ReadHeader() && seed.LoadTables()) << seed.LastError();
    Seed(seed.MFee, data->Fee(TMemTable::FetchFee), false);
    Seed(seed.MOther, data->OO(TMemTable::Other), false);
    Seed(seed.MRGLimited, data->OO(TMemTable::DayWork), false);
    for (TfoTableList* l :
         {static_cast<TfoTableList*>(&seed.MFee), static_cast<TfoTableList*>(&seed.MOther),
          static_cast<TfoTableList*>(&seed.MRGLimited)})
      ASSERT_TRUE(seed.RewriteTable(*l)) << seed.LastError();
    ASSERT_TRUE(seed.WriteHeader()) << seed.LastError();
  }

  TImportMonomial im(env);
  // Checks that the default section mask is 0x7F, meaning bits 0 through 6 are all set, before
  // anything else is configured.
  EXPECT_EQ(im.Sections, 0x7Fu);
  im.Name = "一号楼";
  im.SetFileName(file);
  // The source queries the shared in-memory data. `data` stays owned here, so the expected rows
  // can be read after the import.
  im.Source = MakeMemDataSource(data).Query<IDataMonomial>();
  ASSERT_TRUE(im.Execute()) << im.LastError();
  EXPECT_EQ(log, "");

  TfoMonFile back;
  back.SetFileName(file);
  ASSERT_TRUE(back.ReadHeader() && back.LoadTables()) << back.LastError();
  const auto& fees = data->Fee(TMemTable::FetchFee);
  // Equal counts show that the seeded records were updated in place. A duplicate appended beside
  // them would raise the count.
  ASSERT_EQ(back.MFee.Count(), int(fees.size()));
  for (size_t i = 0; i < fees.size(); ++i) ExpectFee(back.MFee.GetItem(int(i))->Rec, fees[i]);
  struct Case {
    TfoOOUnit* list;
    TMemTable table;
  };
  // Pairs each list read back with its source table. The first two lists were seeded with match
  // targets; the last four start empty and are filled by appending.
  const Case cases[] = {{&back.MOther, TMemTable::Other},
                        {&back.MRGLimited, TMemTable::DayWork},
                        {&back.MCLLimited, TMemTable::ProvisionalMaterial},
                        {&back.MLimited, TMemTable::ProvisionalSum},
                        {&back.MServerFee, TMemTable::ContractService},
                        {&back.MUnitLimited, TMemTable::ProvisionalWork}};
  for (const Case& c : cases) {
    // The table number is added to any failure, so a mismatch says which list it came from.
    SCOPED_TRACE(int(c.table));
    const auto& rows = data->OO(c.table);
    ASSERT_EQ(c.list->Count(), int(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) ExpectItem(c.list->GetItem(int(i))->Rec, rows[i]);
  }
  // Checks one appended row only, to show that appended rows carry lock flag 10 rather than the
  // seed's 3.
  EXPECT_EQ(back.MCLLimited.GetItem(0)->Rec.FlagLock, 10);  // appended rows: the tender side's
}

TEST_F(LevelRoundTrip, WholeProjectReadsBackEveryImportedField) {
  // Same setup as the unit test, but with the project-level column configuration.
  test::WriteOpenConfig(folder, ColumnConfigLevel::Project, 14, 33);
  const std::string file = folder + "/Temp.ids";
  {
    TLHProjectFile c;
    ASSERT_TRUE(c.CreateNew(file)) << c.LastError();
  }
  auto data = std::make_shared<TMemSourceData>();
  auto& info = data->Fee(TMemTable::Info);
  // Two project information rows. The bid price row's Name is set to a numeric text, which must
  // come back unchanged.
  info.push_back(Fee("Prj_Name", 0));
  info.push_back(Fee("Prj_BidderPrice", 1));
  info[1].Name = "1234567.89";
  for (int i = 0; i < 3; ++i)
    data->Fee(TMemTable::FetchFee).push_back(Fee("F" + std::to_string(i), i));
  // The four bill rows go to the technical measures. No list is seeded for them, so all four are
  // appended.
  for (int i = 0; i < 4; ++i) data->FBFX(TMemTable::Tec).push_back(Bill(i));
  const TMemTable measures[] = {TMemTable::OrganiseMeasure, TMemTable::SafetyMeasure,
                                TMemTable::CivilizedMeasure, TMemTable::EnvironmentMeasure,
                                TMemTable::TemporaryMeasure};
  for (TMemTable t : measures)
    for (int i = 0; i < 2; ++i) data->Org(t).push_back(Measure("M" + std::to_string(i), i));
  for (int i = 0; i < 3; ++i)
    data->OO(TMemTable::Other).push_back(Item("O" + std::to_string(i), i));
  for (int i = 0; i < 2; ++i) data->OO(TMemTable::Odd).push_back(Item("D" + std::to_string(i), i));
  const TMemTable resources[] = {TMemTable::Labour, TMemTable::Material, TMemTable::Machine,
                                 TMemTable::OwnerMaterial};
  // Resource kind k + 1 goes with resources[k]: Labour is 1, Material 2, Machine 3 and
  // OwnerMaterial 4.
  for (size_t k = 0; k < 4; ++k)
    for (int i = 0; i < 3; ++i) data->RCJ(resources[k]).push_back(Resource(int(k) + 1, i));
  {
    TfoProjectFile seed;
    seed.SetFileName(file);
    ASSERT_TRUE(seed.ReadHeader() && seed.LoadTables()) << seed.LastError();
    // The first four lists are matched by mark code and the last four by GUID, so both matching
    // paths are covered. The Other list and the resource lists are not seeded.
    Seed(seed.ProjectInfo, info, false);
    Seed(seed.WorkPrjInfo, data->Fee(TMemTable::FetchFee), false);
    Seed(seed.AllMeasureOrg, data->Org(TMemTable::OrganiseMeasure), false);
    Seed(seed.Security, data->Org(TMemTable::SafetyMeasure), false);
    Seed(seed.Civilization, data->Org(TMemTable::CivilizedMeasure), true);
    Seed(seed.Environment, data->Org(TMemTable::EnvironmentMeasure), true);
    Seed(seed.Temporary, data->Org(TMemTable::TemporaryMeasure), true);
    Seed(seed.AllOdd, data->OO(TMemTable::Odd), true);
    // Every list of the project file is rewritten, including those left empty, before the header
    // is written.
    for (TfoTableList* l : seed.Lists()) ASSERT_TRUE(seed.RewriteTable(*l)) << seed.LastError();
    ASSERT_TRUE(seed.WriteHeader()) << seed.LastError();
  }

  TImportProject im(env);
  // The default project section mask has fourteen bits set, bits 0 through 13.
  EXPECT_EQ(im.Sections, 0x3FFFu);
  im.SetFileName(file);
  im.Source = MakeMemDataSource(data).Query<IDataProject>();
  ASSERT_TRUE(im.Execute()) << im.LastError();
  EXPECT_EQ(log, "");

  TfoProjectFile back;
  back.SetFileName(file);
  ASSERT_TRUE(back.ReadHeader() && back.LoadTables()) << back.LastError();
  // Exactly two information records remain, which shows both seeded rows were updated rather than
  // appended.
  ASSERT_EQ(back.ProjectInfo.Count(), 2);
  for (int i = 0; i < 2; ++i) ExpectFee(back.ProjectInfo.GetItem(i)->Rec, info[size_t(i)]);
  const auto& fees = data->Fee(TMemTable::FetchFee);
  ASSERT_EQ(back.WorkPrjInfo.Count(), int(fees.size()));
  for (size_t i = 0; i < fees.size(); ++i)
    ExpectFee(back.WorkPrjInfo.GetItem(int(i))->Rec, fees[i]);

  const auto& bills = data->FBFX(TMemTable::Tec);
  ASSERT_EQ(back.AllMeasureTec.Count(), int(bills.size()));
  for (size_t i = 0; i < bills.size(); ++i)
    ExpectBill(*back.AllMeasureTec.GetItem(int(i)), bills[i]);

  // The order follows the measures array, so measureLists[k] is compared with the rows of
  // measures[k].
  const TfoOrganiseMeasure* measureLists[] = {
      &back.AllMeasureOrg, &back.Security, &back.Civilization, &back.Environment, &back.Temporary};
  for (size_t k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    const auto& rows = data->Org(measures[k]);
    ASSERT_EQ(measureLists[k]->Count(), int(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i)
      ExpectMeasure(measureLists[k]->GetItem(int(i))->Rec, rows[i]);
  }
  const std::pair<const TfoOOUnit*, TMemTable> items[] = {{&back.AllOther, TMemTable::Other},
                                                          {&back.AllOdd, TMemTable::Odd}};
  for (const auto& [list, table] : items) {
    SCOPED_TRACE(int(table));
    const auto& rows = data->OO(table);
    ASSERT_EQ(list->Count(), int(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) ExpectItem(list->GetItem(int(i))->Rec, rows[i]);
  }
  // The order follows the resources array: AllRCJ with Labour, AllMaterial with Material, AllJX
  // with Machine and AllJG with OwnerMaterial.
  const TfoRCJUnit* resourceLists[] = {&back.AllRCJ, &back.AllMaterial, &back.AllJX, &back.AllJG};
  for (size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const auto& rows = data->RCJ(resources[k]);
    ASSERT_EQ(resourceLists[k]->Count(), int(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i)
      ExpectResource(resourceLists[k]->GetItem(int(i))->Rec, rows[i]);
  }
}

}  // namespace
}  // namespace tl
