// Editable section files: table rewrites move the later sections, keep the directory whole and
// never leave a half-written file.
#include "tenderloom/projectfiles/fo_files.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tenderloom/base/files.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tests/common/temp_folder.h"

namespace tl {
namespace {

class FoFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::MakeFreshTempFolder(
        "tl_fo_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
        "_");
  }
  void TearDown() override { test::RemoveTempFolder(dir_.string()); }
  std::string File(const char* n) const { return (dir_ / n).string(); }
  static std::string Bytes(const std::string& path) {
    std::string s;
    ReadWholeFile(path, s);
    return s;
  }
  static int64_t I64(const std::string& s, size_t off) {
    int64_t v;
    std::memcpy(&v, s.data() + off, 8);
    return v;
  }
  std::filesystem::path dir_;
};

// A specialty file with fee rows and other items, written through the editing interface.
void Seed(const std::string& path) {
  TLHSingleFile c;
  ASSERT_TRUE(c.CreateNew(path)) << c.LastError();
  ASSERT_TRUE(c.WriteDirectory()) << c.LastError();
  TfoSingleFile f;
  f.SetFileName(path);
  ASSERT_TRUE(f.ReadHeader()) << f.LastError();
  ASSERT_TRUE(f.LoadTables()) << f.LastError();
  for (int i = 0; i < 3; ++i) {
    int k = f.QF.Append();
    f.QF.GetItem(k)->Rec.MarkCode = "Unit_Total" + std::to_string(i);
    f.QF.GetItem(k)->Rec.SumPrice = 100 + i;
    k = f.SLimited.Append();
    f.SLimited.GetItem(k)->Rec.Name = "暂列" + std::to_string(i);
  }
  int b = f.Section.Append();
  f.Section.GetItem(b)->LongText = "长文本";
  f.Section.Append();
  // Rewrite from the front so every later table moves.
  ASSERT_TRUE(f.RewriteTable(f.SLimited)) << f.LastError();
  ASSERT_TRUE(f.RewriteTable(f.QF)) << f.LastError();
  ASSERT_TRUE(f.RewriteTable(f.Section)) << f.LastError();
  ASSERT_TRUE(f.WriteHeader()) << f.LastError();
}

TEST_F(FoFiles, RewrittenTablesReadBackThroughTheContainer) {
  const std::string path = File("s.ids");
  Seed(path);
  TfoSingleFile f;
  f.SetFileName(path);
  ASSERT_TRUE(f.ReadHeader()) << f.LastError();
  ASSERT_TRUE(f.LoadTables()) << f.LastError();
  ASSERT_EQ(f.QF.GetCount(), 3);
  EXPECT_EQ(f.QF.GetItem(1)->Rec.MarkCode, "Unit_Total1");
  EXPECT_EQ(f.QF.GetItem(2)->Rec.SumPrice, 102);
  ASSERT_EQ(f.SLimited.GetCount(), 3);
  EXPECT_EQ(f.SLimited.GetItem(2)->Rec.Name, "暂列2");
  EXPECT_EQ(f.SLimited.GetItem(2)->Rec.Id, 3);  // other items are renumbered
  ASSERT_EQ(f.Section.GetCount(), 2);
  EXPECT_EQ(f.Section.GetItem(0)->LongText, "长文本");
  EXPECT_EQ(f.Section.GetItem(1)->LongText, "");
  EXPECT_EQ(f.Section.GetItem(1)->Rec.Id, 2);
  EXPECT_EQ(f.QF.Version, NewestVersion(RecordTable::FetchFee));

  // The grid container reads the same file.
  TLHSingleFile c;
  c.SetFileName(path);
  ASSERT_TRUE(c.ReadDirectory()) << c.LastError();
  EXPECT_EQ(c.SLimited.Offset, f.SLimited.Offset);
  EXPECT_EQ(c.Section.Size, f.Section.Size);
}

TEST_F(FoFiles, GrowingTableMovesLaterSectionsAndDirectoryAtOnce) {
  const std::string path = File("s.ids");
  Seed(path);
  TfoSingleFile f;
  f.SetFileName(path);
  ASSERT_TRUE(f.ReadHeader());
  ASSERT_TRUE(f.LoadTables());
  const int64_t taxOffset = f.SLimited.Offset;
  f.QF.Append();  // one fee row more: 1304 bytes
  ASSERT_TRUE(f.RewriteTable(f.QF)) << f.LastError();
  EXPECT_EQ(f.SLimited.Offset, taxOffset + 1304);
  // Without WriteHeader the directory on disk already points at the moved section.
  const std::string bytes = Bytes(path);
  EXPECT_EQ(I64(bytes, 336), taxOffset + 1304);
  TfoSingleFile g;
  g.SetFileName(path);
  ASSERT_TRUE(g.ReadHeader());
  ASSERT_TRUE(g.LoadTables()) << g.LastError();
  EXPECT_EQ(g.QF.GetCount(), 4);
  EXPECT_EQ(g.SLimited.GetItem(0)->Rec.Name, "暂列0");
}

TEST_F(FoFiles, ShrinkingKeepsLengthAndProjectFileCountsIt) {
  const std::string path = File("Temp.ids");
  {
    TLHProjectFile c;
    ASSERT_TRUE(c.CreateNew(path));
    ASSERT_TRUE(c.WriteDirectory());
  }
  TfoProjectFile f;
  f.SetFileName(path);
  ASSERT_TRUE(f.ReadHeader());
  ASSERT_TRUE(f.LoadTables());
  for (int i = 0; i < 4; ++i) f.WorkPrjInfo.Append();
  ASSERT_TRUE(f.RewriteTable(f.WorkPrjInfo));
  ASSERT_TRUE(f.WriteHeader());
  const auto len = std::filesystem::file_size(path);
  f.WorkPrjInfo.Delete(0);
  f.WorkPrjInfo.Delete(99);  // outside: nothing
  ASSERT_TRUE(f.RewriteTable(f.WorkPrjInfo));
  ASSERT_TRUE(f.WriteHeader());
  EXPECT_EQ(std::filesystem::file_size(path), len);
  EXPECT_EQ(f.FileSize, int64_t(len));
  EXPECT_EQ(I64(Bytes(path), 0), int64_t(len));
}

// The same edits once written table by table and once with the image held in memory: the files
// are equal byte for byte, and the held file does not change before Flush. Tables grow and
// shrink, from the back and from the front, so sections move both ways; the project file keeps
// its size value at the file's length. Held first (as an import does), the header and the
// tables are read out of the held image instead of the file.
TEST_F(FoFiles, HeldImageWritesTheSameBytesOnceAtFlush) {
  auto edit = [](TfoFileBase& f, TfoSingleFile& s, bool hold) {
    if (hold) ASSERT_TRUE(f.HoldImage()) << f.LastError();
    ASSERT_TRUE(f.ReadHeader()) << f.LastError();
    ASSERT_TRUE(f.LoadTables()) << f.LastError();
    ASSERT_EQ(s.Section.Count(), 2);  // as Seed wrote them
    ASSERT_EQ(s.QF.Count(), 3);
    for (int i = 0; i < 40; ++i) {
      const int b = s.Section.Append();
      s.Section.GetItem(b)->Rec.Code = "01010100" + std::to_string(1000 + i);
      s.Section.GetItem(b)->LongText = i % 3 ? "" : "明细" + std::to_string(i);
    }
    s.QF.Delete(0);
    const int k = s.Tax.Append();
    s.Tax.GetItem(k)->Rec.Name = "税金";
    s.SLimited.Append();
    for (TfoTableList* l : {static_cast<TfoTableList*>(&s.Tax), static_cast<TfoTableList*>(&s.Section),
                            static_cast<TfoTableList*>(&s.QF), static_cast<TfoTableList*>(&s.SLimited)})
      ASSERT_TRUE(f.RewriteTable(*l)) << f.LastError();
    s.Section.Delete(5);
    ASSERT_TRUE(f.RewriteTable(s.Section)) << f.LastError();
    f.Reserved[3] = 7;
    ASSERT_TRUE(f.WriteHeader()) << f.LastError();
  };
  const std::string plain = File("plain.ids"), held = File("held.ids");
  Seed(plain);
  ASSERT_TRUE(std::filesystem::copy_file(plain, held));
  const std::string seeded = Bytes(held);

  TfoSingleFile a;
  a.SetFileName(plain);
  edit(a, a, false);
  TfoSingleFile b;
  b.SetFileName(held);
  edit(b, b, true);
  EXPECT_EQ(Bytes(held), seeded);  // nothing written yet
  ASSERT_TRUE(b.Flush()) << b.LastError();
  EXPECT_TRUE(Bytes(held) == Bytes(plain));
  EXPECT_FALSE(b.Flush());  // no longer held

  // A failed rewrite while holding drops the image: Flush fails and the file stays as it was.
  TfoSingleFile c;
  c.SetFileName(held);
  ASSERT_TRUE(c.ReadHeader() && c.LoadTables()) << c.LastError();
  const std::string before = Bytes(held);
  ASSERT_TRUE(c.HoldImage()) << c.LastError();
  c.Tax.Offset = int64_t(1) << 40;  // a section behind the end of the file
  c.QF.Append();
  EXPECT_FALSE(c.RewriteTable(c.QF));
  EXPECT_FALSE(c.WriteHeader());
  EXPECT_FALSE(c.Flush());
  EXPECT_EQ(Bytes(held), before);
}

// The held image against rewriting table by table, on random edits: tables of every kind grow,
// shrink and empty in random order, the header is read back in between, and the file starts
// new (shorter than its first section), seeded, or with a gap between two sections and stale
// bytes behind the last (a file written elsewhere).
TEST_F(FoFiles, HeldImageEqualsTableByTableOnRandomEdits) {
  auto edit = [](TfoSingleFile& f, unsigned seed, bool hold) {
    std::mt19937 rng(seed);
    if (hold) ASSERT_TRUE(f.HoldImage()) << f.LastError();
    ASSERT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
    const std::vector<TfoTableList*> lists = f.Lists();
    for (int step = 0; step < 12; ++step) {
      TfoTableList& l = *lists[rng() % lists.size()];
      const int grow = int(rng() % 7), shrink = int(rng() % 4);
      for (int i = 0; i < grow; ++i) l.Append();
      for (int i = 0; i < shrink && l.Count() > 0; ++i) l.Delete(int32_t(rng() % uint32_t(l.Count())));
      if (rng() % 5 == 0)
        while (l.Count() > 0) l.Delete(0);
      if (&l == &f.Section)
        for (int i = 0; i < f.Section.Count(); ++i)
          f.Section.GetItem(i)->LongText = std::string(rng() % 3 * 5, 'x');
      ASSERT_TRUE(f.RewriteTable(l)) << f.LastError();
      if (rng() % 4 == 0) ASSERT_TRUE(f.ReadHeader()) << f.LastError();
    }
    f.Reserved[1] = uint8_t(seed);
    ASSERT_TRUE(f.WriteHeader()) << f.LastError();
    if (hold) ASSERT_TRUE(f.Flush()) << f.LastError();
  };
  for (unsigned seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE(seed);
    const std::string plain = File("plain.ids"), held = File("held.ids");
    std::filesystem::remove(plain);
    if (seed % 3 == 0) {
      TLHSingleFile c;
      ASSERT_TRUE(c.CreateNew(plain)) << c.LastError();
      ASSERT_LT(std::filesystem::file_size(plain), 1024u);  // its sections start behind its end
    } else {
      Seed(plain);
    }
    if (seed % 3 == 2) {
      // A gap of 29 bytes before the fourth section in storage order, 7 stale bytes at the end.
      TfoSingleFile f;
      f.SetFileName(plain);
      ASSERT_TRUE(f.ReadHeader()) << f.LastError();
      std::string image = Bytes(plain);
      const int64_t at = f.StorageOrder()[3]->DataList().Offset;
      image.insert(size_t(at), std::string(29, '\x5A'));
      image.append(7, '\xC3');
      for (TfoTableList* l : f.Lists()) {
        const int64_t off = l->DataList().Offset;
        if (off < at) continue;
        const int64_t moved = off + 29;
        std::memcpy(image.data() + f.EntryPosition(l), &moved, 8);
      }
      ASSERT_TRUE(WriteFileAtomic(plain, image));
    }
    std::filesystem::remove(held);
    ASSERT_TRUE(std::filesystem::copy_file(plain, held));
    TfoSingleFile a, b;
    a.SetFileName(plain);
    b.SetFileName(held);
    edit(a, seed, false);
    edit(b, seed, true);
    ASSERT_TRUE(Bytes(held) == Bytes(plain));
  }
}

TEST_F(FoFiles, FailuresChangeNothing) {
  const std::string path = File("s.ids");
  Seed(path);
  const std::string before = Bytes(path);
  // A read-only file is never replaced: the rewrite reports the failure.
  TfoSingleFile f;
  f.SetFileName(path);
  ASSERT_TRUE(f.ReadHeader());
  ASSERT_TRUE(f.LoadTables());
  const int64_t oldOffset = f.Tax.Offset;
  f.QF.Append();
  ::chmod(path.c_str(), 0444);
  EXPECT_FALSE(f.RewriteTable(f.QF));
  EXPECT_FALSE(f.LastError().empty());
  EXPECT_EQ(f.Tax.Offset, oldOffset);
  ::chmod(path.c_str(), 0644);
  EXPECT_EQ(Bytes(path), before);

  // A damaged directory entry refuses the header and keeps the values read before.
  std::string bad = before;
  int64_t huge = 1 << 30;
  std::memcpy(bad.data() + 264, &huge, 8);
  ASSERT_TRUE(WriteFileAtomic(path, bad));
  EXPECT_FALSE(f.ReadHeader());
  EXPECT_EQ(f.Tax.Offset, oldOffset);
  // An empty section placed far behind the end of the file is refused too (a rewrite would
  // otherwise grow the file to that offset).
  bad = before;
  const int64_t farAway = int64_t(1) << 40, zero = 0;
  std::memcpy(bad.data() + 264, &farAway, 8);
  std::memcpy(bad.data() + 272, &zero, 8);
  ASSERT_TRUE(WriteFileAtomic(path, bad));
  EXPECT_FALSE(f.ReadHeader());
  // A missing file.
  TfoMonFile m;
  m.SetFileName(File("none"));
  EXPECT_FALSE(m.ReadHeader());
}

TEST_F(FoFiles, BillItemsKeepIdsWhenRenumberingIsOff) {
  const std::string path = File("s.ids");
  Seed(path);
  TfoSingleFile f;
  f.SetRenumberBillItems(false);
  f.SetFileName(path);
  ASSERT_TRUE(f.ReadHeader());
  ASSERT_TRUE(f.LoadTables());
  f.Section.GetItem(0)->Rec.Id = 77;
  f.Section.Insert(0);
  ASSERT_TRUE(f.RewriteTable(f.Section));
  TfoSingleFile g;
  g.SetFileName(path);
  ASSERT_TRUE(g.ReadHeader());
  ASSERT_TRUE(g.LoadTables());
  ASSERT_EQ(g.Section.GetCount(), 3);
  EXPECT_EQ(g.Section.GetItem(1)->Rec.Id, 77);
}

}  // namespace
}  // namespace tl
