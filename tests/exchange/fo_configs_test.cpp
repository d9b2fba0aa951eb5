/*
 * Tests reading and writing of the three levels of column configuration files, each stored as
 * entity XML under a CostHub subfolder. The fixture registers entity and column-config classes
 * into the registry that reading needs. Each test gets its own empty temporary folder, removed
 * when the test ends. The tests cover file names, property order, the lock and visible flags for
 * each discipline, defaults for absent attributes, round trips that keep order, missing versus
 * damaged files, and finding the folder and file whatever their letter case.
 */
#include "tenderloom/exchange/fo_configs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tenderloom/base/files.h"
#include "tenderloom/exchange/entity_dzpb_var.h"
#include "tenderloom/exchange/qn_serializer.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

class ColumnConfigFiles : public ::testing::Test {
 protected:
  // The folder name includes the test name so tests never share files, and remove_all first clears
  // anything left by an earlier run.
  ColumnConfigFiles() {
    RegisterEntityClasses(classes);
    RegisterColumnConfigClasses(classes);
    folder = ::testing::TempDir() + "/fo_configs_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  ~ColumnConfigFiles() override { fs::remove_all(folder); }

  // Creates parent folders so nested paths such as "CostHub/x.xml" can be written; binary mode
  // keeps the given "\r\n" bytes unchanged.
  void Put(const std::string& relative, const std::string& bytes) {
    fs::create_directories(fs::path(folder + "/" + relative).parent_path());
    std::ofstream(folder + "/" + relative, std::ios::binary) << bytes;
  }

  ClassRegistry classes;
  std::string folder;
};

TEST_F(ColumnConfigFiles, FileNames) {
  EXPECT_EQ(ColumnConfigFileName(ColumnConfigLevel::Specialty), "CostHub/ColumnConfig.xml");
  EXPECT_EQ(ColumnConfigFileName(ColumnConfigLevel::Monomial), "CostHub/MonomialColumnConfig.xml");
  EXPECT_EQ(ColumnConfigFileName(ColumnConfigLevel::Project), "CostHub/ProjectColumnConfig.xml");
}

// Written attributes follow this order, so the round-trip test expects each foColumn element to
// begin with BZ, the first property listed here.
TEST_F(ColumnConfigFiles, ColumnPropertiesInDeclarationOrder) {
  std::string names;
  for (const PropInfo* p : TfoColumn::StaticClassInfo().Properties()) names += p->name + " ";
  EXPECT_EQ(names,
            "BZ Id Name ztVisible ztLock zaLock zaVisible zsLock zsVisible zyLock zyVisible zvLock "
            "zvVisible "
            "ttVisible ttLock taLock taVisible trfLock trfVisible tsLock tsVisible tyLock "
            "tyVisible tvLock "
            "tvVisible tylLock tylVisible tzjLock tzjVisible zrfLock zrfVisible zylLock zylVisible "
            "zzjLock "
            "zzjVisible ");
  names.clear();
  for (const PropInfo* p : TfoTable::StaticClassInfo().Properties()) names += p->name + " ";
  EXPECT_EQ(names, "Name Active Extend TBActive ZBActive ");
}

// The first argument picks the z-prefixed flags when true and the t-prefixed ones when false, and
// the number picks the discipline. For example, Lock(true, 6) reads zylLock, Visible(false, 6)
// reads tylVisible and Lock(false, 8) reads tzjLock, while disciplines 9 and 0 yield false.
TEST_F(ColumnConfigFiles, DisciplineSixUsesItsOwnFlags) {
  TfoColumn c;
  c.zylLock = true;
  c.tylVisible = true;
  EXPECT_TRUE(c.Lock(true, 6));
  EXPECT_FALSE(c.Lock(true, 4));  // zyLock belongs to discipline 4
  EXPECT_TRUE(c.Visible(false, 6));
  EXPECT_FALSE(c.Visible(false, 4));
  c.zyLock = true;
  EXPECT_TRUE(c.Lock(true, 4));
  c.tzjLock = true;
  EXPECT_TRUE(c.Lock(false, 8));
  EXPECT_FALSE(c.Lock(false, 9));
  EXPECT_FALSE(c.Lock(false, 0));
}

// Only TBActive is present, so ZBActive keeps its default of false. IsImported(true) follows
// ZBActive and IsImported(false) follows TBActive.
TEST_F(ColumnConfigFiles, MissingZBActiveReadsAsNotImportedOnTheTenderSide) {
  Put("CostHub/ColumnConfig.xml",
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      "<foConfigs>\r\n"
      "  <foTable Name=\"FBFX\" Active=\"True\" Extend=\"2\" TBActive=\"True\">\r\n"
      "    <foColumn Id=\"3\" Name=\"BM\" zylLock=\"True\"/>\r\n"
      "  </foTable>\r\n"
      "</foConfigs>\r\n");
  std::string error;
  auto configs = ReadColumnConfigs(folder, ColumnConfigLevel::Specialty, classes, &error);
  ASSERT_TRUE(configs) << error;
  ASSERT_EQ(configs->Count(), 1);
  const TfoTable* t = configs->Table(0);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Name, "FBFX");
  EXPECT_EQ(t->Extend, 2);
  EXPECT_FALSE(t->ZBActive);
  EXPECT_FALSE(t->IsImported(true));
  EXPECT_TRUE(t->IsImported(false));
  ASSERT_EQ(t->Count(), 1);
  EXPECT_EQ(t->Column(0)->Id, 3);
  EXPECT_TRUE(t->Column(0)->zylLock);
  // A column's Owner is the top-level configs object, not the table that holds it.
  EXPECT_EQ(t->Column(0)->Owner(), configs.get());
}

// Table names count down and ids fall within each table, so any sorting on write or read would
// change the order checked below. For example, table 1, column 0 gets id 10*1+4 = 14.
TEST_F(ColumnConfigFiles, OrderOfTablesAndColumnsSurvivesARoundTrip) {
  TfoConfigs configs;
  for (int ti = 0; ti < 4; ++ti) {
    auto* t = static_cast<TfoTable*>(configs.AddNew());
    t->Name = "表" + std::to_string(3 - ti);  // deliberately not sorted
    t->Active = ti % 2 == 0;
    t->ZBActive = true;
    for (int ci = 0; ci < 5; ++ci) {
      auto* c = static_cast<TfoColumn*>(t->AddNew());
      c->Id = 10 * ti + (4 - ci);
      c->Name = "列" + std::to_string(c->Id);
      c->BZ = ci == 2 ? "备注" : "";
      c->ttLock = ci % 2 == 1;
    }
  }
  std::string error;
  ASSERT_TRUE(WriteColumnConfigs(folder, ColumnConfigLevel::Monomial, configs, &error)) << error;
  ASSERT_TRUE(fs::exists(folder + "/CostHub/MonomialColumnConfig.xml"));
  auto back = ReadColumnConfigs(folder, ColumnConfigLevel::Monomial, classes, &error);
  ASSERT_TRUE(back) << error;
  ASSERT_EQ(back->Count(), 4);
  for (int ti = 0; ti < 4; ++ti) {
    const TfoTable* t = back->Table(ti);
    EXPECT_EQ(t->Name, "表" + std::to_string(3 - ti));
    EXPECT_EQ(t->Active, ti % 2 == 0);
    ASSERT_EQ(t->Count(), 5);
    for (int ci = 0; ci < 5; ++ci) {
      EXPECT_EQ(t->Column(ci)->Id, 10 * ti + (4 - ci));
      EXPECT_EQ(t->Column(ci)->ttLock, ci % 2 == 1);
    }
    EXPECT_EQ(t->Column(2)->BZ, "备注");
  }
  // The file is the entity XML format: foConfigs / foTable / foColumn elements.
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(folder + "/CostHub/MonomialColumnConfig.xml", bytes));
  // rfind with start position 0 only matches at the very beginning, so this checks that the file
  // starts with the declaration, the root element and the first table.
  EXPECT_EQ(
      bytes.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<foConfigs>\r\n  <foTable Name=\"",
                  0),
      0u);
  EXPECT_NE(bytes.find("\r\n    <foColumn BZ=\""), std::string::npos);
}

TEST_F(ColumnConfigFiles, MissingAndDamagedFiles) {
  std::string error = "stale";
  // A missing file returns null and clears the stale error text to empty.
  EXPECT_EQ(ReadColumnConfigs(folder, ColumnConfigLevel::Project, classes, &error), nullptr);
  EXPECT_EQ(error, "");  // no file: no configuration, not an error

  // This content is well-formed XML but has no declaration, and it is still rejected as an invalid
  // format.
  Put("CostHub/ProjectColumnConfig.xml", "<foConfigs><foTable Name=\"x\"/></foConfigs>");
  EXPECT_EQ(ReadColumnConfigs(folder, ColumnConfigLevel::Project, classes, &error), nullptr);
  EXPECT_EQ(error, "Invalid file format");

  // Other registered entities in place of tables or columns would shift every position.
  Put("CostHub/ProjectColumnConfig.xml",
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><foConfigs><foTable Name=\"x\"><Index "
      "ID=\"1\"/></foTable></foConfigs>");
  EXPECT_EQ(ReadColumnConfigs(folder, ColumnConfigLevel::Project, classes, &error), nullptr);
  EXPECT_EQ(error, "Invalid file format");

  // Writing replaces the damaged file.
  TfoConfigs configs;
  // Writing an empty TfoConfigs succeeds even over a file that failed to read.
  ASSERT_TRUE(WriteColumnConfigs(folder, ColumnConfigLevel::Project, configs, &error)) << error;
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(folder + "/CostHub/ProjectColumnConfig.xml", bytes));
  // With no tables, the root is written as a self-closing element.
  EXPECT_EQ(bytes, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<foConfigs/>\r\n");
}

TEST_F(ColumnConfigFiles, FolderAndFileFoundWhateverTheirLetterCase) {
  Put("costhub/COLUMNCONFIG.XML",
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><foConfigs><foTable Name=\"t\"/></foConfigs>");
  std::string error;
  auto configs = ReadColumnConfigs(folder, ColumnConfigLevel::Specialty, classes, &error);
  ASSERT_TRUE(configs) << error;
  EXPECT_EQ(configs->Count(), 1);
  // Writing replaces that same file rather than adding a second spelling.
  ASSERT_TRUE(WriteColumnConfigs(folder, ColumnConfigLevel::Specialty, *configs, &error)) << error;
  // No correctly cased CostHub folder is created beside the lowercase one that was found.
  EXPECT_FALSE(fs::exists(folder + "/CostHub"));
  EXPECT_TRUE(fs::exists(folder + "/costhub/COLUMNCONFIG.XML"));
}

}  // namespace
}  // namespace tl
