#include "tenderloom/import/level_import.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "tenderloom/base/files.h"
#include "tenderloom/exchange/entity_dzpb_var.h"
#include "tenderloom/import/mem_source.h"
#include "tenderloom/projectfiles/fo_files.h"
#include "tenderloom/projectfiles/lh_containers.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

class LevelImport : public ::testing::Test {
 protected:
  LevelImport() {
    folder = ::testing::TempDir() + "/level_import_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder);
    fs::create_directories(folder);
    file = folder + "/single.dat";
    TLHSingleFile c;
    EXPECT_TRUE(c.CreateNew(file)) << c.LastError();
    // Every table enabled on both sides, every column visible for unit kind 1.
    TfoConfigs cfg;
    for (int t = 0; t < 16; ++t) {
      auto* table = static_cast<TfoTable*>(cfg.AddNew());
      table->Active = table->ZBActive = table->TBActive = true;
      for (int i = 0; i < 33; ++i) {
        auto* col = static_cast<TfoColumn*>(table->AddNew());
        col->ztVisible = col->ttVisible = true;
      }
    }
    std::string error;
    EXPECT_TRUE(WriteColumnConfigs(folder, ColumnConfigLevel::Specialty, cfg, &error)) << error;
    env.ProgramFolder = folder;
    env.Log = [this](const std::string& line) { log += line + "\n"; };
  }
  ~LevelImport() override { fs::remove_all(folder); }

  std::string folder, file, log;
  TImportEnv env;
};

TFBFXRowData Bill(int i) {
  TFBFXRowData r;
  r.GUID = NewGUID();
  r.iType = i % 3 == 0 ? 8 : 10;
  r.Code = "0101" + std::to_string(i);
  r.Name = "清单项目 " + std::to_string(i);
  r._Unit = "m3";
  r.Amount = 10 + i;
  r.UnitPrice = 2.5 * i;
  r.SumPrice = r.Amount * r.UnitPrice;
  r.GuoCode = i;
  r.SpecialDiscription = "特征描述";
  TSubRCJRowData sub;
  sub.Name = "人工";
  sub.Code = "R1";
  sub.UnitPrice = 80;
  sub.Amount = 1.5;
  sub.SumPrice = 120;
  sub.Type = Value(int32_t(1));
  r.SubRCJ = {sub};
  return r;
}

TEST_F(LevelImport, SyntheticSourceRoundTripsEveryImportedField) {
  auto data = std::make_shared<TMemSourceData>();
  for (int i = 0; i < 6; ++i) data->FBFX(TMemTable::FBFX).push_back(Bill(i));
  for (int i = 0; i < 4; ++i) {
    TRCJUnitRowData r;
    r.GUID = NewGUID();
    r.Code = "C" + std::to_string(i);
    r.Name = "材料" + std::to_string(i);
    r.Spec = "规格";
    r._Unit = "t";
    r.iType = 2;
    r.JGType = 0;
    r.UnitPrice = 100 + i;
    r.Amount = 3;
    r.SumPrice = 3 * (100 + i);
    r.CLType = "A";
    data->RCJ(TMemTable::Labour).push_back(r);
  }
  for (int i = 0; i < 3; ++i) {
    TOOUnitRowData r;
    r.GUID = NewGUID();
    r.Name = "暂列" + std::to_string(i);
    r.Code = std::to_string(i + 1);
    r.SumPrice = 1000 * (i + 1);
    r.sWorkArea = "范围";
    data->OO(TMemTable::ProvisionalSum).push_back(r);
  }
  env.Settings.TenderSide = true;
  TImportSingle im(1, env);
  im.SetFileName(file);
  im.Source = MakeMemDataSource(data).Query<IDataSingle>();
  int steps = 0, total = -1;
  im.OnProgress = [&] { ++steps; };
  im.OnTotal = [&](int32_t n) { total = n; };
  ASSERT_TRUE(im.Execute()) << im.LastError();
  EXPECT_EQ(total, 13);
  EXPECT_EQ(steps, 13);
  EXPECT_EQ(log, "");

  TfoSingleFile back;
  back.SetFileName(file);
  ASSERT_TRUE(back.ReadHeader() && back.LoadTables()) << back.LastError();
  const auto& bills = data->FBFX(TMemTable::FBFX);
  ASSERT_EQ(back.Section.Count(), int(bills.size()));
  for (size_t i = 0; i < bills.size(); ++i) {
    const FBFXRecord& x = back.Section.GetItem(int(i))->Rec;
    EXPECT_EQ(x.UniqueCode, bills[i].GUID);
    EXPECT_EQ(x.Code, bills[i].Code);
    EXPECT_EQ(x.Name, bills[i].Name);
    EXPECT_EQ(x.iType, bills[i].iType);
    EXPECT_EQ(x._Unit, bills[i]._Unit);
    EXPECT_EQ(x.Amount, bills[i].Amount);
    EXPECT_EQ(x.UnitPrice, bills[i].UnitPrice);
    EXPECT_EQ(x.SumPrice, bills[i].SumPrice);
    EXPECT_EQ(x.GuoCode, bills[i].GuoCode);
    EXPECT_EQ(x.SpecialDiscription, bills[i].SpecialDiscription);
    EXPECT_EQ(x.FlagLock, 10);
    EXPECT_FALSE(back.Section.GetItem(int(i))->LongText.empty());
  }
  const auto& res = data->RCJ(TMemTable::Labour);
  ASSERT_EQ(back.UnitWorkerPrice.Count(), int(res.size()));
  for (size_t i = 0; i < res.size(); ++i) {
    const RCJUnitRecord& x = back.UnitWorkerPrice.GetItem(int(i))->Rec;
    EXPECT_EQ(x.UniqueCode, res[i].GUID);
    EXPECT_EQ(x.Code, res[i].Code);
    EXPECT_EQ(x.Name, res[i].Name);
    EXPECT_EQ(x.Spec, res[i].Spec);
    EXPECT_EQ(x._Unit, res[i]._Unit);
    EXPECT_EQ(x.iType, res[i].iType);
    EXPECT_EQ(x.JGType, res[i].JGType);
    EXPECT_EQ(x.UnitPrice, res[i].UnitPrice);
    EXPECT_EQ(x.SumPrice, res[i].SumPrice);
    EXPECT_EQ(x.CLType, res[i].CLType);
  }
  const auto& sums = data->OO(TMemTable::ProvisionalSum);
  ASSERT_EQ(back.SLimited.Count(), int(sums.size()));
  for (size_t i = 0; i < sums.size(); ++i) {
    const OOUnitRecord& x = back.SLimited.GetItem(int(i))->Rec;
    EXPECT_EQ(x.UniqueCode, sums[i].GUID);
    EXPECT_EQ(x.Name, sums[i].Name);
    EXPECT_EQ(x.SumPrice, sums[i].SumPrice);
    EXPECT_EQ(x.sWorkArea, sums[i].sWorkArea);
  }
}

TEST_F(LevelImport, FailureInTheLastTableLeavesTheFileByteIdentical) {
  // A first import gives the file content; the second fails in its last table.
  auto data = std::make_shared<TMemSourceData>();
  for (int i = 0; i < 5; ++i) data->FBFX(TMemTable::FBFX).push_back(Bill(i));
  {
    TImportSingle im(1, env);
    im.SetFileName(file);
    im.Source = MakeMemDataSource(data).Query<IDataSingle>();
    ASSERT_TRUE(im.Execute()) << im.LastError();
  }
  std::string before;
  ASSERT_TRUE(ReadWholeFile(file, before));

  data->FBFX(TMemTable::FBFX).push_back(Bill(9));
  data->OO(TMemTable::ContractService).resize(2);
  data->fail[size_t(TMemTable::ContractService)] = {0, "boom"};
  TImportSingle im(1, env);
  im.SetFileName(file);
  im.Source = MakeMemDataSource(data).Query<IDataSingle>();
  EXPECT_FALSE(im.Execute());
  EXPECT_EQ(log, ":导入总承包服务费出现异常！编码:;名称:\n");

  std::string after;
  ASSERT_TRUE(ReadWholeFile(file, after));
  EXPECT_TRUE(after == before);
  for (const auto& e : fs::directory_iterator(folder))
    EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
}

// A table the source has no place for is left alone: its rows stay, where an empty table of
// the source still clears the writing side's rows.
TEST_F(LevelImport, TablesTheSourceDoesNotCarryAreLeftAlone) {
  {
    TfoSingleFile f;
    f.SetFileName(file);
    ASSERT_TRUE(f.ReadHeader() && f.LoadTables());
    for (TfoOOUnit* l : {&f.UnitOdd, &f.UnitOther}) {
      OOUnitRecord& r = l->GetItem(l->Append())->Rec;
      r.FlagLock = 10;  // taken by the tender side's delete pass
      r.Name = "零星用工";
    }
    for (TfoTableList* l : f.Lists()) ASSERT_TRUE(f.RewriteTable(*l)) << f.LastError();
    ASSERT_TRUE(f.WriteHeader());
  }
  auto data = std::make_shared<TMemSourceData>();
  data->NotCarried = 1u << 5;  // the sporadic items; the other items are carried, but empty
  TImportSingle im(1, env);
  im.SetFileName(file);
  im.Source = MakeMemDataSource(data).Query<IDataSingle>();
  ASSERT_TRUE(im.Execute()) << im.LastError();
  TfoSingleFile back;
  back.SetFileName(file);
  ASSERT_TRUE(back.ReadHeader() && back.LoadTables());
  ASSERT_EQ(back.UnitOdd.Count(), 1);
  EXPECT_EQ(back.UnitOdd.GetItem(0)->Rec.Name, "零星用工");
  EXPECT_EQ(back.UnitOther.Count(), 0);
}

// Importing with no configuration would merge nothing and look like a success: the level
// refuses, names the file and leaves the section file as it was.
TEST_F(LevelImport, MissingConfigurationRefusesTheImportAndLeavesTheFile) {
  fs::remove(folder + "/CostHub/ColumnConfig.xml");
  std::string before;
  ASSERT_TRUE(ReadWholeFile(file, before));
  auto data = std::make_shared<TMemSourceData>();
  data->FBFX(TMemTable::FBFX).push_back(Bill(0));
  TImportSingle im(1, env);
  EXPECT_EQ(im.Sections, 0u);
  im.Name = "建筑";
  im.SetFileName(file);
  im.Source = MakeMemDataSource(data).Query<IDataSingle>();
  EXPECT_FALSE(im.Execute());
  EXPECT_EQ(im.LastError(), "缺少导入列配置文件“" + folder +
                                "/CostHub/ColumnConfig.xml”，不能导入。请重新安装程序后再导入。");
  EXPECT_EQ(log, "建筑:" + im.LastError() + "\n");
  std::string after;
  ASSERT_TRUE(ReadWholeFile(file, after));
  EXPECT_TRUE(after == before);
}

TEST_F(LevelImport, ConfigurationProblemsNameTheFile) {
  EXPECT_EQ(ColumnConfigProblem(folder, ColumnConfigLevel::Specialty), "");
  EXPECT_EQ(ColumnConfigsProblem(folder),
            "缺少导入列配置文件“" + folder +
                "/CostHub/ProjectColumnConfig.xml”，不能导入。请重新安装程序后再导入。");
  ASSERT_TRUE(WriteFileAtomic(folder + "/CostHub/ColumnConfig.xml", "<Configs><Table"));
  EXPECT_EQ(ColumnConfigProblem(folder, ColumnConfigLevel::Specialty)
                .rfind("导入列配置文件“" + folder + "/CostHub/ColumnConfig.xml”无法读取（", 0),
            0u);
  TImportSingle im(1, env);  // a damaged file no longer throws: Execute refuses
  im.SetFileName(file);
  EXPECT_FALSE(im.Execute());
  EXPECT_NE(im.LastError().find("无法读取"), std::string::npos) << im.LastError();
}

// The configuration is read once per content: a file changed between two imports (the user
// switched a table off, then on again) drives the next import as it now reads.
TEST_F(LevelImport, AChangedConfigurationDrivesTheNextImport) {
  auto write = [&](bool billsImported) {
    TfoConfigs cfg;
    for (int t = 0; t < 16; ++t) {
      auto* table = static_cast<TfoTable*>(cfg.AddNew());
      table->Active = table->TBActive = true;
      table->ZBActive = t != 1 || billsImported;
      for (int i = 0; i < 33; ++i) {
        auto* col = static_cast<TfoColumn*>(table->AddNew());
        col->ztVisible = col->ttVisible = true;
      }
    }
    std::string error;
    ASSERT_TRUE(WriteColumnConfigs(folder, ColumnConfigLevel::Specialty, cfg, &error)) << error;
  };
  env.Settings.TenderSide = true;
  const uint32_t bills = 1u << 1;
  EXPECT_EQ(TImportSingle(1, env).Sections & bills, bills);
  EXPECT_EQ(TImportSingle(1, env).Sections & bills, bills);  // read again: the same
  write(false);
  EXPECT_EQ(TImportSingle(1, env).Sections & bills, 0u);
  write(true);
  EXPECT_EQ(TImportSingle(1, env).Sections & bills, bills);
  fs::remove(folder + "/CostHub/ColumnConfig.xml");
  TImportSingle gone(1, env);
  EXPECT_EQ(gone.Sections, 0u);
  gone.SetFileName(file);
  EXPECT_FALSE(gone.Execute());
}

// A configuration whose file has not changed for a while is taken from the cache by its
// identity alone; a change is still seen when whoever made it set the file's time back and kept
// the file where it was (written in place).
TEST_F(LevelImport, AConfigurationChangedBehindAnOldTimeStampDrivesTheNextImport) {
  const std::string path = folder + "/CostHub/ColumnConfig.xml";
  auto bytesOf = [&](bool billsImported) {
    TfoConfigs cfg;
    for (int t = 0; t < 16; ++t) {
      auto* table = static_cast<TfoTable*>(cfg.AddNew());
      table->Active = table->TBActive = true;
      table->ZBActive = t != 1 || billsImported;
      for (int i = 0; i < 33; ++i) {
        auto* col = static_cast<TfoColumn*>(table->AddNew());
        col->ztVisible = col->ttVisible = true;
      }
    }
    std::string error, bytes;
    EXPECT_TRUE(WriteColumnConfigs(folder, ColumnConfigLevel::Specialty, cfg, &error)) << error;
    EXPECT_TRUE(ReadWholeFile(path, bytes));
    return bytes;
  };
  const std::string without = bytesOf(false);
  const std::string with = bytesOf(true);
  const auto old = fs::last_write_time(path) - std::chrono::hours(1);
  fs::last_write_time(path, old);
  env.Settings.TenderSide = true;
  const uint32_t bills = 1u << 1;
  EXPECT_EQ(TImportSingle(1, env).Sections & bills, bills);
  EXPECT_EQ(TImportSingle(1, env).Sections & bills, bills);  // from the cache
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);  // the same file, in place
    out << without;
  }
  fs::last_write_time(path, old);
  EXPECT_EQ(TImportSingle(1, env).Sections & bills, 0u);
}

TEST_F(LevelImport, ShippedConfigurationsLoad) {
  // The staged program folder of this build (written by tl_costhub_gen).
  const std::string shipped = std::string(TL_BINARY_DIR) + "/data";
  ASSERT_TRUE(fs::exists(shipped + "/CostHub/ColumnConfig.xml"));
  ASSERT_TRUE(fs::exists(shipped + "/CostHub/MonomialColumnConfig.xml"));
  ASSERT_TRUE(fs::exists(shipped + "/CostHub/ProjectColumnConfig.xml"));
  for (const bool tender : {true, false}) {
    SCOPED_TRACE(tender ? "tender" : "bid");
    TImportEnv e;
    e.ProgramFolder = shipped;
    e.Settings.TenderSide = tender;
    for (int kind = 1; kind <= 8; ++kind) {
      TImportSingle s(kind, e);
      EXPECT_EQ(s.Sections, 0xFFFFu & ~(1u << 10)) << kind;  // every table but the unread one
      // Bill items: code and quantity taken on both sides, protected on the bid side only;
      // the unit price protected on the tender side only.
      IAssign* bill = s.AssignOf(1);
      ASSERT_NE(bill, nullptr);
      for (const int column : {0, 4, 11, 24, 25, 28, 32}) EXPECT_TRUE(bill->Visible(column));
      EXPECT_FALSE(bill->Visible(8));  // serial numbers come from our own numbering
      EXPECT_EQ(bill->Locked(4), !tender);
      EXPECT_EQ(bill->Locked(0), !tender);
      EXPECT_EQ(bill->Locked(24), tender);
    }
    TImportMonomial m(e);
    EXPECT_EQ(m.Sections, 0x7Fu);
    TImportProject p(e);
    EXPECT_EQ(p.Sections, 0x3FFFu);
    EXPECT_EQ(p.ExtendOf(11), 0);
    EXPECT_EQ(p.ExtendOf(13), 0);
  }
}

}  // namespace
}  // namespace tl
