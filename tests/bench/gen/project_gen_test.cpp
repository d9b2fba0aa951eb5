// The benchmark generator's projects are valid section files: every section of every container
// passes the strict reader (the empty values of the record layouts in place, GUIDs, depths,
// texts), the index file decodes and the résumé files have their record sizes.
#include "bench/gen/project_gen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "tenderloom/base/files.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/records.h"
#include "tenderloom/projectfiles/records_section.h"
#include "tenderloom/project/index_file.h"
#include "tenderloom/project/project_session.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

struct TempDir {
  std::string path;
  TempDir() {
    std::string t = (fs::temp_directory_path() / "tl_benchgen_XXXXXX").string();
    path = ::mkdtemp(t.data()) ? t : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Every section of the container at `file` through the strict reader; the number of records.
int CheckContainer(LHContainerBase& c, const std::string& file) {
  c.SetFileName(file);
  EXPECT_TRUE(c.ReadDirectory()) << file << ": " << c.LastError();
  int records = 0;
  for (const ContainerSection& s : c.Sections()) {
    EXPECT_TRUE(s.section->Load()) << file << " " << s.name << ": " << s.section->LastError();
    std::string error;
    EXPECT_TRUE(CheckSectionStrict(s.table, s.section->Version, s.section->Stream, &error))
        << file << " " << s.name << ": " << error;
    if (s.section->Stream.size() >= 12) {
      int32_t n;
      std::memcpy(&n, s.section->Stream.data() + 8, 4);
      records += n;
    }
  }
  return records;
}

TEST(BenchProjectGenerator, WritesValidSectionFiles) {
  TempDir dir;
  bench::TGenSize size;
  size.units = 2;
  size.specialties = 3;
  size.billRows = 120;
  bench::TGenResult out;
  std::string error;
  ASSERT_TRUE(bench::GenerateProject(dir.path, size, out, &error)) << error;

  TIndexFileData index;
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(dir.path + "/" + out.stem + ".idx", bytes));
  ASSERT_TRUE(DecodeIndexFile(bytes, index, &error)) << error;

  TLHProjectFile whole;
  CheckContainer(whole, dir.path + "/" + out.stem + ".ids");
  int units = 0, specialties = 0, bill = 0;
  for (const auto& e : fs::directory_iterator(dir.path + "/" + out.stem)) {
    const std::string file = e.path().string();
    TLHSingleFile single;
    single.SetFileName(file);
    single.ReadDirectory();
    // A unit file has 8 sections, a specialty file 18: tell them apart by their bill section.
    if (single.Section.Size > 0) {
      bill += CheckContainer(single, file);
      ++specialties;
    } else {
      TLHMonomialFile unit;
      EXPECT_GT(CheckContainer(unit, file), 0) << file;
      ++units;
    }
  }
  EXPECT_EQ(units, size.units);
  EXPECT_EQ(specialties, size.units * size.specialties);
  EXPECT_EQ(bill, size.units * size.specialties * (size.billRows + 1));  // + the QF total row
  for (size_t i = 0; i < kResumeCount; ++i) {
    const auto kind = static_cast<TResumeKind>(i);
    EXPECT_EQ(fs::file_size(dir.path + "/" + out.stem + ResumeFileExtension(kind)),
              ResumeRecordSize(kind));
  }
}

// The strict reader refuses what the generator used to write: records whose reserved fields
// hold 0 instead of the empty value -1 (a list's all-zero record), and records without GUID.
TEST(BenchProjectGenerator, StrictReaderRefusesZeroedEmptyValues) {
  SectionWriter w(RecordTable::FBFX);
  FBFXRecord r;
  r.UniqueCode = NewGUID();
  w.Add(r, "");
  std::string good = w.Finish();
  std::string error;
  EXPECT_TRUE(CheckSectionStrict(RecordTable::FBFX, FBFXRecord::kVersion, good, &error)) << error;

  std::string zeroed = good;
  const FieldDesc* reserved = FindRecordField(RecordTable::FBFX, "Reserved2");
  std::memset(zeroed.data() + 12 + reserved->offset, 0, 8);
  EXPECT_FALSE(CheckSectionStrict(RecordTable::FBFX, FBFXRecord::kVersion, zeroed, &error));
  EXPECT_NE(error.find("Reserved2"), std::string::npos) << error;

  std::string noGuid = good;
  std::memset(noGuid.data() + 12, 0, 16);
  EXPECT_FALSE(CheckSectionStrict(RecordTable::FBFX, FBFXRecord::kVersion, noGuid, &error));

  std::string badText = good;
  badText[12 + FindRecordField(RecordTable::FBFX, "Code")->offset] = 1;
  badText[12 + FindRecordField(RecordTable::FBFX, "Code")->offset + 1] = char(0xFF);
  EXPECT_FALSE(CheckSectionStrict(RecordTable::FBFX, FBFXRecord::kVersion, badText, &error));
}

}  // namespace
}  // namespace tl
