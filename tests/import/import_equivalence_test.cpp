// The files an import writes, pinned byte for byte. A small project made the way the benchmark's
// generator makes one (bill items with divisions every 50 rows, fee rows, the writers' empty
// values), but with fixed GUIDs and more tables filled, is imported under the shipped column
// configurations on both sides; every file the imports leave must have the size and digest
// recorded below (taken from the import as it was before its write path was made faster).
// The sources cover the benchmark's case (the rows the file already holds) and sources that
// grow, shrink, reorder and empty tables, and one file from elsewhere whose sections have a gap
// between them and stale bytes behind the last one.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tenderloom/base/byte_stream.h"
#include "tenderloom/base/files.h"
#include "tenderloom/import/level_import.h"
#include "tenderloom/import/mem_source.h"
#include "tenderloom/projectfiles/fo_files.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tests/common/mem_level_import.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// Deterministic GUIDs: table `t`, row `r` of file `f`.
TGUID Guid(int f, int t, int r) {
  TGUID g;
  g.D1 = 0x47A00000u + uint32_t(f);
  g.D2 = uint16_t(t);
  g.D3 = uint16_t(r);
  for (int i = 0; i < 8; ++i) g.D4[i] = uint8_t(f * 31 + t * 7 + r * 3 + i);
  return g;
}

// FNV-1a, 64 bits: enough to tell any changed byte of these files apart.
uint64_t Digest(const std::string& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::string Describe(const std::string& path) {
  std::string bytes;
  std::string error;
  if (!ReadWholeFile(path, bytes, &error)) return "unreadable: " + error;
  std::ostringstream s;
  s << bytes.size() << " " << std::hex << Digest(bytes);
  return s.str();
}

// ---- the project's files -------------------------------------------------------------------

template <class R>
R Empty(const TGUID& g) {
  R r;
  r.UniqueCode = g;
  return r;
}

void FillSpecialty(TfoSingleFile& f, int file, int rows) {
  for (int r = 0; r < rows; ++r) {
    auto& x = f.Section.GetItem(f.Section.Append())->Rec;
    x = Empty<FBFXRecord>(Guid(file, 1, r));
    x.iType = r % 50 == 0 ? 1 : 10;
    x.Code = "0101010" + std::to_string(10000 + r);
    x.Name = "挖一般土方 " + std::to_string(r);
    x._Unit = "m3";
    x.Amount = 10 + r % 97;
    x.UnitPrice = 35.5 + r % 13;
    x.SumPrice = x.Amount * x.UnitPrice;
    // Some rows a tender import keeps when its source leaves them out, and two rows that share
    // their GUID.
    if (r % 9 == 3) x.FlagLock = 1;
    if (r == 31) x.UniqueCode = Guid(file, 1, 30);
  }
  auto& qf = f.QF.GetItem(f.QF.Append())->Rec;
  qf = Empty<FetchFeeRecord>(Guid(file, 0, 0));
  qf.MarkCode = "Unit_Total";
  qf.SumPrice = 1000;
  for (int r = 0; r < 4; ++r) {
    auto& x = f.UnitWorkerPrice.GetItem(f.UnitWorkerPrice.Append())->Rec;
    x = Empty<RCJUnitRecord>(Guid(file, 6, r));
    x.Code = "R" + std::to_string(r);
    x.Name = "人工" + std::to_string(r);
    x._Unit = "工日";
    x.iType = 1;
    x.UnitPrice = 98 + r;
    x.Amount = 12.5 * (r + 1);
    x.SumPrice = x.UnitPrice * x.Amount;
  }
  for (int r = 0; r < 3; ++r) {
    auto& x = f.UnitOther.GetItem(f.UnitOther.Append())->Rec;
    x = Empty<OOUnitRecord>(Guid(file, 4, r));
    x.MarkCode = "OTHER" + std::to_string(r);
    x.Name = "其他项目" + std::to_string(r);
    x.SumPrice = 500.0 * (r + 1);
  }
  auto& m = f.UnitMeasureOrg.GetItem(f.UnitMeasureOrg.Append())->Rec;
  m = Empty<OrganiseMeasureRecord>(Guid(file, 3, 0));
  m.MarkCode = "AQWM";
  m.Name = "安全文明施工费";
  m.Fee = 2.5;
  m.SumPrice = 4321.75;
}

void FillUnit(TfoMonFile& f, int file) {
  auto& fee = f.MFee.GetItem(f.MFee.Append())->Rec;
  fee = Empty<FetchFeeRecord>(Guid(file, 0, 0));
  fee.MarkCode = "Single_Total";
  for (int r = 0; r < 2; ++r) {
    auto& x = f.MLimited.GetItem(f.MLimited.Append())->Rec;
    x = Empty<OOUnitRecord>(Guid(file, 3, r));
    x.Name = "暂列金额" + std::to_string(r);
    x.SumPrice = 10000.0 * (r + 1);
  }
}

void FillProject(TfoProjectFile& f, int file) {
  for (int r = 0; r < 3; ++r) {
    auto& x = f.WorkPrjInfo.GetItem(f.WorkPrjInfo.Append())->Rec;
    x = Empty<FetchFeeRecord>(Guid(file, 1, r));
    x.MarkCode = "PRJ" + std::to_string(r);
    x.Name = "工程费用" + std::to_string(r);
    x.SumPrice = 100000.0 + r;
  }
}

template <class File, class Fill>
void Write(const std::string& name, Fill fill) {
  File f;
  f.SetFileName(name);
  ASSERT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
  fill(f);
  for (TfoTableList* l : f.Lists()) {
    if (l->Count() > 0) {
      ASSERT_TRUE(f.RewriteTable(*l)) << f.LastError();
    }
  }
  ASSERT_TRUE(f.WriteHeader()) << f.LastError();
}

// A file written elsewhere: `gap` bytes of 0x5A before the section of the fifth list in
// storage order (the sections from there on move behind them), `stale` bytes of 0xC3 behind
// the end.
void SpreadSections(const std::string& name, int gap, int stale) {
  TfoSingleFile f;
  f.SetFileName(name);
  ASSERT_TRUE(f.ReadHeader()) << f.LastError();
  std::string image;
  ASSERT_TRUE(ReadWholeFile(name, image));
  const int64_t at = f.StorageOrder()[4]->DataList().Offset;
  image.insert(size_t(at), std::string(size_t(gap), '\x5A'));
  image.append(size_t(stale), '\xC3');
  for (TfoTableList* l : f.Lists()) {
    const TLHDataList& dl = l->DataList();
    if (dl.Offset < at) continue;
    std::string bytes;
    ByteWriter w(bytes);
    w.I64(dl.Offset + gap);
    image.replace(size_t(f.EntryPosition(l)), 8, bytes);
  }
  ASSERT_TRUE(WriteFileAtomic(name, image));
}

// ---- the sources ---------------------------------------------------------------------------

// The rows a specialty file holds, as the benchmark reads them into its source.
std::shared_ptr<TMemSourceData> SameRows(const std::string& name) {
  auto data = std::make_shared<TMemSourceData>();
  TfoSingleFile f;
  f.SetFileName(name);
  EXPECT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
  for (int i = 0; i < f.Section.Count(); ++i)
    data->FBFX(TMemTable::FBFX).push_back(test::SourceRowOf(f.Section.GetItem(i)->Rec));
  for (int i = 0; i < f.QF.Count(); ++i) {
    const FetchFeeRecord& x = f.QF.GetItem(i)->Rec;
    TFetchFeeRowData r;
    r.GUID = x.UniqueCode;
    r.MarkCode = x.MarkCode;
    r.Name = x.MarkCode;
    r.SumPrice = x.SumPrice;
    data->Fee(TMemTable::FetchFee).push_back(r);
  }
  return data;
}

// Changed rows: every seventh bill row left out, amounts and names changed, the rows in a
// different order in places, new rows (some with a priced resource row), more labour, fewer
// other items, new provisional sums and materials.
std::shared_ptr<TMemSourceData> ChangedRows(const std::string& name, int file) {
  auto data = SameRows(name);
  auto& bills = data->FBFX(TMemTable::FBFX);
  std::vector<TFBFXRowData> kept;
  for (size_t i = 0; i < bills.size(); ++i) {
    if (i % 7 == 3) continue;
    TFBFXRowData r = bills[i];
    if (i % 5 == 1) {
      r.Amount = r.Amount * 1.5 + 0.125;
      r.SumPrice = r.Amount * r.UnitPrice;
      r.Name += "（变更）";
    }
    if (i % 11 == 2) r.SpecialDiscription = "1.土壤类别：三类土\n2.挖土深度：2m内";
    kept.push_back(r);
  }
  for (size_t i = 20; i + 1 < kept.size() && i < 30; i += 2) std::swap(kept[i], kept[i + 1]);
  for (int n = 0; n < 9; ++n) {
    TFBFXRowData r;
    r.GUID = Guid(file, 21, n);
    r.iType = n == 0 ? 1 : 10;
    r.Code = "0105010" + std::to_string(20000 + n);
    r.Name = "新增清单 " + std::to_string(n);
    r._Unit = "m2";
    r.Amount = 3.25 * (n + 1);
    r.UnitPrice = 77.7 + n;
    r.SumPrice = r.Amount * r.UnitPrice;
    r.RGF = 12.5;
    r.CLF = 40;
    r.JXF = 3.3;
    r.BZ = "备注" + std::to_string(n);
    if (n % 3 == 1) {
      TSubRCJRowData sub;
      sub.Name = "商品混凝土";
      sub.Code = "C30";
      sub.Unit = "m3";
      sub.UnitPrice = 480;
      sub.Amount = 1.015;
      sub.SumPrice = 487.2;
      sub.Type = Value(int32_t(2));
      r.SubRCJ = {sub};
    }
    kept.insert(kept.begin() + std::min<size_t>(kept.size(), size_t(40 + 13 * n)), r);
  }
  bills = kept;
  data->Fee(TMemTable::FetchFee).front().SumPrice = 98765.43;
  for (int r = 0; r < 7; ++r) {
    TRCJUnitRowData x;
    x.GUID = Guid(file, 6, r);
    x.Code = "R" + std::to_string(r);
    x.Name = "综合工日" + std::to_string(r);
    x._Unit = "工日";
    x.iType = 1;
    x.UnitPrice = 120 + r;
    x.Amount = 7.5 * (r + 1);
    x.SumPrice = x.UnitPrice * x.Amount;
    data->RCJ(TMemTable::Labour).push_back(x);
  }
  for (int r = 0; r < 5; ++r) {
    TRCJUnitRowData x;
    x.GUID = Guid(file, 7, r);
    x.Code = "C" + std::to_string(r);
    x.Name = "钢筋" + std::to_string(r);
    x.Spec = "HRB400";
    x._Unit = "t";
    x.iType = 2;
    x.UnitPrice = 4100 + 10 * r;
    x.Amount = 2.5;
    x.SumPrice = x.UnitPrice * x.Amount;
    x.CLType = "A";
    data->RCJ(TMemTable::Material).push_back(x);
  }
  TOOUnitRowData other;
  other.GUID = Guid(file, 4, 1);
  other.MarkCode = "OTHER1";
  other.Name = "其他项目（保留）";
  other.SumPrice = 777;
  data->OO(TMemTable::Other).push_back(other);
  for (int r = 0; r < 3; ++r) {
    TOOUnitRowData x;
    x.GUID = Guid(file, 11, r);
    x.Name = "暂列金额" + std::to_string(r);
    x.Code = std::to_string(r + 1);
    x.SumPrice = 20000.0 * (r + 1);
    x.sWorkArea = "范围" + std::to_string(r);
    data->OO(TMemTable::ProvisionalSum).push_back(x);
  }
  TOrganiseMeasureRowData m;
  m.GUID = Guid(file, 3, 0);
  m.MarkCode = "AQWM";
  m.Name = "安全文明施工费";
  m.Fee = 3;
  m.SumPrice = 5185.5;
  data->Org(TMemTable::OrganiseMeasure).push_back(m);
  return data;
}

// Every bill row gone, the fee row kept.
std::shared_ptr<TMemSourceData> NoBills(const std::string& name) {
  auto data = SameRows(name);
  data->FBFX(TMemTable::FBFX).clear();
  return data;
}

std::shared_ptr<TMemSourceData> UnitRows(int file) {
  auto data = std::make_shared<TMemSourceData>();
  TFetchFeeRowData fee;
  fee.GUID = Guid(file, 0, 0);
  fee.MarkCode = "Single_Total";
  fee.Name = "单位工程合计";
  fee.SumPrice = 123456.78;
  data->Fee(TMemTable::FetchFee).push_back(fee);
  for (int r = 0; r < 4; ++r) {
    TOOUnitRowData x;
    x.GUID = Guid(file, 3, r);
    x.Name = "暂列金额" + std::to_string(r);
    x.Code = std::to_string(r + 1);
    x.SumPrice = 15000.0 * (r + 1);
    data->OO(TMemTable::ProvisionalSum).push_back(x);
  }
  return data;
}

std::shared_ptr<TMemSourceData> ProjectRows(int file) {
  auto data = std::make_shared<TMemSourceData>();
  for (int r = 0; r < 2; ++r) {
    TFetchFeeRowData x;
    x.GUID = Guid(file, 1, r);
    x.MarkCode = "PRJ" + std::to_string(r);
    x.Name = "工程费用（导入）" + std::to_string(r);
    x.SumPrice = 200000.5 + r;
    data->Fee(TMemTable::FetchFee).push_back(x);
  }
  return data;
}

// ---- the test ------------------------------------------------------------------------------

using Kind = test::LevelKind;

struct Target {
  std::string name;
  Kind kind;
  std::shared_ptr<TMemSourceData> data;
};

class ImportEquivalence : public ::testing::Test {
 protected:
  ImportEquivalence() {
    root = ::testing::TempDir() + "/import_equivalence";
    fs::remove_all(root);
    fs::create_directories(root + "/made");
  }
  ~ImportEquivalence() override { fs::remove_all(root); }

  // The project before any import, in root/made.
  void MakeProject() {
    const std::string m = root + "/made/";
    for (int s = 0; s < 4; ++s) {
      const std::string name = m + "s" + std::to_string(s);
      TLHSingleFile c;
      ASSERT_TRUE(c.CreateNew(name) && c.WriteDirectory()) << c.LastError();
      Write<TfoSingleFile>(name, [&](TfoSingleFile& f) { FillSpecialty(f, s, 120 + 40 * s); });
    }
    SpreadSections(m + "s3", 37, 11);
    for (int u = 0; u < 2; ++u) {
      const std::string name = m + "u" + std::to_string(u);
      TLHMonomialFile c;
      ASSERT_TRUE(c.CreateNew(name) && c.WriteDirectory()) << c.LastError();
      Write<TfoMonFile>(name, [&](TfoMonFile& f) { FillUnit(f, 10 + u); });
    }
    TLHProjectFile c;
    ASSERT_TRUE(c.CreateNew(m + "p") && c.WriteDirectory()) << c.LastError();
    Write<TfoProjectFile>(m + "p", [&](TfoProjectFile& f) { FillProject(f, 20); });
  }

  std::vector<Target> Targets() {
    const std::string m = root + "/made/";
    return {{"s0", Kind::Specialty, SameRows(m + "s0")},
            {"s1", Kind::Specialty, ChangedRows(m + "s1", 1)},
            {"s2", Kind::Specialty, NoBills(m + "s2")},
            {"s3", Kind::Specialty, ChangedRows(m + "s3", 3)},
            {"u0", Kind::Unit, UnitRows(10)},
            {"u1", Kind::Unit, std::make_shared<TMemSourceData>()},
            {"p", Kind::Project, ProjectRows(20)}};
  }

  // Copies the made project to root/<side> and imports every target there; the size and digest
  // of every file after it.
  std::map<std::string, std::string> ImportAll(bool tender) {
    const std::string dir = root + (tender ? "/tender/" : "/bid/");
    fs::remove_all(dir);
    fs::copy(root + "/made", dir);
    TImportEnv env;
    env.ProgramFolder = std::string(TL_BINARY_DIR) + "/data";
    env.Settings.TenderSide = tender;
    env.Log = [](const std::string& line) { ADD_FAILURE() << line; };
    for (const Target& t : Targets()) {
      std::unique_ptr<TImportLevel> level = test::MemLevelImport(t.kind, t.data, env);
      level->SetFileName(dir + t.name);
      EXPECT_TRUE(level->Execute()) << t.name << ": " << level->LastError();
    }
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
      out[e.path().filename().string()] = Describe(e.path().string());
    return out;
  }

  std::string root;
};

TEST_F(ImportEquivalence, GeneratedProjectImportsToTheRecordedBytes) {
  ASSERT_TRUE(fs::exists(std::string(TL_BINARY_DIR) + "/data/CostHub/ColumnConfig.xml"));
  MakeProject();
  if (HasFatalFailure()) return;
  // The files the imports start from (so a change here is told apart from one in the import).
  std::map<std::string, std::string> made;
  for (const auto& e : fs::directory_iterator(root + "/made"))
    made[e.path().filename().string()] = Describe(e.path().string());
  const std::map<std::string, std::string> madeExpected = {
      {"p", "4948 c2de3d1ba2cbc20c"},
      {"s0", "564516 77c1470b311363f1"},
      {"s1", "749636 8131e47b6d852ed8"},
      {"s2", "934756 705c8a21da5f77d2"},
      {"s3", "1119924 aedfc28c8c64a553"},
      {"u0", "3952 a1e7e402a91c02e4"},
      {"u1", "3952 b9bed7acbacf3831"},
  };
  EXPECT_EQ(made, madeExpected);

  // The measure and other-item rows are stored with the Id the grids store for them (-1).
  const std::map<std::string, std::string> tenderExpected = {
      {"p", "5104 23d2f6a530df0e97"},
      {"s0", "564540 30507d85666f54a3"},
      {"s1", "749648 699be66b5411334b"},
      {"s2", "934768 ef1d692c88ef106e"},
      {"s3", "1119925 3677f408ac7bcb26"},
      {"u0", "5612 bd0808781209bbb2"},
      {"u1", "3976 c685437d5040a780"},
  };
  const std::map<std::string, std::string> bidExpected = {
      {"p", "5104 246cf12d4a0206c7"},
      {"s0", "564528 9dbda89d7bfb5b0d"},
      {"s1", "749648 2653c9ad22985f64"},
      {"s2", "934768 906b9c9101c7c7f2"},
      {"s3", "1119925 b2b70d7d7f0fa67a"},
      {"u0", "5612 33fbb6b4ea5a4b3c"},
      {"u1", "3976 c685437d5040a780"},
  };
  EXPECT_EQ(ImportAll(true), tenderExpected);
  EXPECT_EQ(ImportAll(false), bidExpected);

  // The imports did change the files: the changed specialty holds the changed rows (160 made,
  // 23 left out, 9 new) behind the three rows left out that the tender side keeps (locked 1),
  // the emptied one only its 22 locked rows.
  TfoSingleFile changed;
  changed.SetFileName(root + "/tender/s1");
  ASSERT_TRUE(changed.ReadHeader() && changed.LoadTables()) << changed.LastError();
  ASSERT_EQ(changed.Section.Count(), 149);
  EXPECT_EQ(changed.Section.GetItem(0)->Rec.Name, "挖一般土方 3");
  EXPECT_EQ(changed.Section.GetItem(1)->Rec.Name, "挖一般土方 66");
  EXPECT_EQ(changed.Section.GetItem(2)->Rec.Name, "挖一般土方 129");
  EXPECT_EQ(changed.Section.GetItem(4)->Rec.Name, "挖一般土方 1（变更）");
  EXPECT_DOUBLE_EQ(changed.Section.GetItem(4)->Rec.Amount, 11 * 1.5 + 0.125);
  EXPECT_EQ(changed.UnitWorkerPrice.Count(), 7);
  TfoSingleFile emptied;
  emptied.SetFileName(root + "/tender/s2");
  ASSERT_TRUE(emptied.ReadHeader() && emptied.LoadTables()) << emptied.LastError();
  EXPECT_EQ(emptied.Section.Count(), 22);
}

}  // namespace
}  // namespace tl
