// What a level import reports it brought in (the rows that wrote into a record, and the bill
// items that found a bill item of the project), and the specialty kinds it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "tenderloom/base/files.h"
#include "tenderloom/import/level_import.h"
#include "tenderloom/import/mem_source.h"
#include "tenderloom/projectfiles/fo_files.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tests/common/import_env.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

class ImportCounts : public ::testing::Test {
 protected:
  ImportCounts() {
    folder = ::testing::TempDir() + "/import_counts_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder);
    fs::create_directories(folder);
    file = folder + "/single.dat";
    test::WriteOpenConfig(folder, ColumnConfigLevel::Specialty, 16);
    env.ProgramFolder = folder;
    env.Imported = std::make_shared<TRowCounts>();
    env.MatchedBillItems = std::make_shared<int64_t>(0);
  }
  ~ImportCounts() override { fs::remove_all(folder); }

  // The specialty file's bill: one record per (GUID, kind, lock flag).
  void Bill(std::initializer_list<std::tuple<TGUID, uint8_t, uint8_t>> rows) {
    fs::remove(file);
    TLHSingleFile c;
    ASSERT_TRUE(c.CreateNew(file)) << c.LastError();
    test::WriteSectionFile<TfoSingleFile>(file, [&](TfoSingleFile& f) {
      for (const auto& [guid, kind, flag] : rows) {
        FBFXRecord& r = f.Section.GetItem(f.Section.Append())->Rec;
        r.UniqueCode = guid;
        r.iType = kind;
        r.FlagLock = flag;
        r.Code = "010101001001";
      }
    });
  }
  static TFBFXRowData Row(const TGUID& guid, uint8_t kind) {
    TFBFXRowData r;
    r.GUID = guid;
    r.iType = kind;
    r.Code = "010101001001";
    r.Name = "平整场地";
    r.Amount = 2;
    r.UnitPrice = 25;
    r.SumPrice = 50;
    return r;
  }
  // Imports `rows` as the source's bill; the source carries no other table.
  bool Import(bool tender, std::vector<TFBFXRowData> rows) {
    env.Settings.TenderSide = tender;
    auto data = std::make_shared<TMemSourceData>();
    data->FBFX(TMemTable::FBFX) = std::move(rows);
    data->NotCarried = 0xFFFFu & ~(1u << 1);
    TImportSingle im(1, env);
    im.SetFileName(file);
    im.Source = MakeMemDataSource(data).Query<IDataSingle>();
    return im.Execute();
  }

  std::string folder, file;
  TImportEnv env;
};

// Worked by hand from the merge rules: on the tender side a row whose GUID the bill holds
// updates that record (a match), a new GUID adds a record (imported, no match), and a record the
// tender side may only give its GUID (lock flag 2) takes nothing else: not counted. On the bid
// side only rows whose GUID the bill holds come in.
TEST_F(ImportCounts, RowsThatCameInAndBillItemsThatMatched) {
  const TGUID kept = NewGUID(), guidOnly = NewGUID(), added = NewGUID(), division = NewGUID();
  struct Case {
    const char* what;
    bool tender;
    std::vector<TFBFXRowData> rows;
    int64_t imported, matched;
  };
  const Case cases[] = {
      {"tender: one update, one guid only, one new item, one new division",
       true,
       {Row(kept, 8), Row(guidOnly, 8), Row(added, 9), Row(division, 1)},
       3,
       1},
      {"bid: one priced, one the bill lacks", false, {Row(kept, 8), Row(added, 8)}, 1, 1},
      {"bid: nothing the bill has", false, {Row(added, 8), Row(division, 8)}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bill({{kept, 8, 10}, {guidOnly, 8, 2}});
    *env.Imported = {};
    *env.MatchedBillItems = 0;
    ASSERT_TRUE(Import(c.tender, c.rows));
    EXPECT_EQ(env.Imported->bill, c.imported);  // the source carries the bill alone
    EXPECT_EQ(env.Imported->other, 0);
    EXPECT_EQ(*env.MatchedBillItems, c.matched);
  }
}

// A specialty of a kind the program does not know has no columns: its rows would come in empty.
TEST_F(ImportCounts, AnUnknownSpecialtyKindIsRefusedAndTheFileLeftAsItWas) {
  Bill({{NewGUID(), 8, 10}});
  std::string before;
  ASSERT_TRUE(ReadWholeFile(file, before));
  // One bill item imported as a specialty of `kind`: whether it went, and the error it gave.
  auto importAs = [&](int kind, std::string& error) {
    auto data = std::make_shared<TMemSourceData>();
    data->FBFX(TMemTable::FBFX) = {Row(NewGUID(), 8)};
    TImportSingle im(kind, env);
    im.SetFileName(file);
    im.Source = MakeMemDataSource(data).Query<IDataSingle>();
    const bool ok = im.Execute();
    error = im.LastError();
    return ok;
  };
  for (const int kind : {0, 8, -1, 9}) {
    SCOPED_TRACE(kind);
    std::string error;
    EXPECT_FALSE(importAs(kind, error));
    EXPECT_EQ(error, "专业类型" + std::to_string(kind) + "不是本程序的专业，未导入。");
    std::string after;
    ASSERT_TRUE(ReadWholeFile(file, after));
    EXPECT_TRUE(after == before);
    EXPECT_EQ(env.Imported->Total(), 0);
  }
  for (const int kind : {1, 7}) {
    SCOPED_TRACE(kind);
    std::string error;
    EXPECT_TRUE(importAs(kind, error)) << error;
  }
}

// The user reads the bill's rows apart from every other table's: two bill items and a division
// come into the bill (3), one technical measure is another table's row (1). The bill held an
// item the file lacks (removed from the bill) and a technical measure the file lacks (removed
// from another table).
TEST_F(ImportCounts, BillRowsAreCountedApartFromOtherTables) {
  const TGUID oldItem = NewGUID();
  Bill({{oldItem, 8, 10}});
  test::WriteSectionFile<TfoSingleFile>(file, [&](TfoSingleFile& f) {
    FBFXRecord& r = f.UnitMeasureTec.GetItem(f.UnitMeasureTec.Append())->Rec;
    r.UniqueCode = NewGUID();
    r.iType = 8;
    r.FlagLock = 10;
    r.Code = "011701001001";
  });
  env.Removed = std::make_shared<TRowCounts>();
  auto data = std::make_shared<TMemSourceData>();
  data->FBFX(TMemTable::FBFX) = {Row(NewGUID(), 1), Row(NewGUID(), 8), Row(NewGUID(), 8)};
  data->FBFX(TMemTable::Tec) = {Row(NewGUID(), 8)};
  data->NotCarried = 0xFFFFu & ~((1u << 1) | (1u << 2));
  env.Settings.TenderSide = true;
  TImportSingle im(1, env);
  im.SetFileName(file);
  im.Source = MakeMemDataSource(data).Query<IDataSingle>();
  ASSERT_TRUE(im.Execute()) << im.LastError();
  EXPECT_EQ(env.Imported->bill, 3);
  EXPECT_EQ(env.Imported->other, 1);
  EXPECT_EQ(env.Removed->bill, 1);
  EXPECT_EQ(env.Removed->other, 1);
}

}  // namespace
}  // namespace tl
