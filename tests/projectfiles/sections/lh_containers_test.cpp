// Section-file containers: new files, directory positions, section moves on save, hardening of
// the directory and crash-safe rewriting.
#include "tenderloom/projectfiles/lh_containers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tenderloom/base/files.h"
#include "tenderloom/base/tree_list.h"
#include "test_util.h"

namespace tl {
namespace {

using test::I32At;
using test::I64At;
using test::TempDir;

// Reads through the library's whole-file reader. A failed read counts as a non-fatal test failure,
// and the test then goes on with whatever the string holds, so the size checks that follow report
// the mismatch.
std::string ReadAll(const std::string& path) {
  std::string s;
  EXPECT_TRUE(ReadWholeFile(path, s));
  return s;
}
// Writes the bytes straight to disk, bypassing every container, so a test can plant marked,
// damaged or foreign bytes. The stream's errors are not checked.
void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
// A new inode after a save means the file was replaced by a rename, while the same inode means it
// was left alone or written in place. If stat fails, the zero-initialised struct yields 0.
ino_t InodeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_ino;
}

// Rebuilds a section with `bytes` the way a grid writer does: fill the stream, then Save.
std::function<bool(TLHFile&)> Bytes(std::string bytes) {
  // Captures the bytes by value so the callback stays usable after the argument is gone. It
  // returns Save's result, so a refused Save makes SaveSectionWith fail as well.
  return [bytes](TLHFile& s) {
    s.Stream = bytes;
    return s.Save();
  };
}

// Directory entries lie 24 bytes apart, each holding an 8-byte offset, an 8-byte size and a 4-byte
// version. The file ends 20 bytes into the last entry, so its length is dirStart + 24*(sections-1)
// + 20: for the project file, 24 + 15*24 + 20 = 404.
template <class C>
void ExpectNewFile(const std::string& path, size_t length, int64_t dirStart, size_t sections) {
  C c;
  ASSERT_TRUE(c.CreateNew(path)) << c.LastError();
  const std::string f = ReadAll(path);
  ASSERT_EQ(f.size(), length);
  EXPECT_EQ(I64At(f, 0), 0);
  EXPECT_EQ(f.substr(8, 8), std::string(8, '\0'));
  for (size_t k = 0; k < sections; ++k) {
    // Entry k of a single file lies at 48 + 24*k, so k = 2 gives 96.
    const size_t e = static_cast<size_t>(dirStart) + 24 * k;
    EXPECT_EQ(I64At(f, e), 1024) << k;
    EXPECT_EQ(I64At(f, e + 8), 0) << k;
    EXPECT_EQ(I32At(f, e + 16), 0) << k;
  }
  EXPECT_EQ(c.Sections().size(), sections);
  // NewFileLength has to agree with the file CreateNew actually wrote.
  EXPECT_EQ(c.NewFileLength(), static_cast<int64_t>(length));
}

TEST(Containers, NewFilesHaveTheirFixedLengths) {
  TempDir dir;
  ExpectNewFile<TLHProjectFile>(dir.File("Temp.ids"), 404, 24, 16);
  ExpectNewFile<TLHMonomialFile>(dir.File("m.ids"), 236, 48, 8);
  ExpectNewFile<TLHSingleFile>(dir.File("s.ids"), 476, 48, 18);
  TLHProjectFile p;
  // A second CreateNew on the same path succeeds and replaces the file.
  ASSERT_TRUE(p.CreateNew(dir.File("Temp.ids")));
  // Only the in-memory FileSize is refreshed. ExpectNewFile already checked that byte 0 of the
  // file holds 0.
  EXPECT_EQ(p.FileSize, 404);  // refreshed in memory, 0 in the file
}

TEST(Containers, CreateNewReplacesAnExistingFile) {
  TempDir dir;
  const std::string path = dir.File("s.ids");
  WriteAll(path, std::string(5000, 'x'));
  TLHSingleFile s;
  // Set before CreateNew to show that CreateNew resets the section's version, offset and file
  // name.
  s.Section.Version = 11;  // a reused container object starts the new file at version 0
  ASSERT_TRUE(s.CreateNew(path));
  EXPECT_EQ(ReadAll(path).size(), 476u);
  EXPECT_EQ(s.Section.Version, 0);
  EXPECT_EQ(s.Section.Offset, 1024);
  EXPECT_EQ(s.Section.FileName, path);
}

// Each section's directory entry sits where the format puts it.
TEST(Containers, DirectoryEntriesLieAtTheirPositions) {
  struct Entry {
    const char* name;
    size_t pos;
  };
  // Project entries are listed by directory position, which is not the storage order:
  // SaveSectionMovesTheSectionsBehindIt shows Security stored second although its entry sits at
  // 216.
  const Entry project[] = {{"AllMeasureTec", 24}, {"AllMaterial", 48},   {"AllRCJ", 72},
                           {"AllJX", 96},         {"AllJG", 120},        {"AllOther", 144},
                           {"AllOdd", 168},       {"WorkPrjInfo", 192},  {"Security", 216},
                           {"Civilization", 240}, {"Environment", 264},  {"Temporary", 288},
                           {"AllMeasureOrg", 312}, {"ProjectInfo", 336}, {"ZTStdFee", 360},
                           {"Machine", 384}};
  const Entry single[] = {{"Section", 48},        {"UnitMeasureTec", 72}, {"UnitMeasureOrg", 96},
                          {"UnitC", 120},         {"UnitWorkerPrice", 144}, {"UnitJ", 168},
                          {"UnitJG", 192},        {"UnitOther", 216},     {"UnitOdd", 240},
                          {"QF", 264},            {"XStdFee", 288},       {"XFeeCal", 312},
                          {"SLimited", 336},      {"SCLLimited", 360},    {"SUnitLimited", 384},
                          {"SRGLimited", 408},    {"SServerFee", 432},    {"Tax", 456}};
  const Entry monomial[] = {{"MOther", 48},     {"MLimited", 72},     {"MCLLimited", 96},
                            {"MRGLimited", 120}, {"MFee", 144},        {"MStdFee", 168},
                            {"MUnitLimited", 192}, {"MServerFee", 216}};
  TempDir dir;
  // Plants 0xEE in the bytes between the 16-byte header fields and the directory, in each entry's
  // last 4 bytes and in the padding up to 1024. It then checks that WriteDirectory writes only
  // FileSize, Reserved[0] and each entry's offset, size and version.
  auto check = [&](LHContainerBase& c, std::span<const Entry> entries) {
    const std::string path = dir.File("c.ids");
    ASSERT_TRUE(c.CreateNew(path));
    // Mark the bytes the format leaves alone: they must survive WriteDirectory.
    std::string f = ReadAll(path);
    // A new file is shorter than 1024 bytes (404, 476 or 236), so the padding grows it to 1024.
    // The length checked at 285 then shows that WriteDirectory neither shrinks nor grows the file.
    f.resize(1024, '\xEE');
    for (size_t i = 16; i < static_cast<size_t>(c.DirectoryStart()); ++i) f[i] = '\xEE';
    for (size_t k = 0; k < entries.size(); ++k) f.replace(entries[k].pos + 20, 4, "\xEE\xEE\xEE\xEE");
    WriteAll(path, f);
    // n gives every entry distinct values: the first gets offset 5001, size 101 and version 1, the
    // second 5002, 102 and 2, so an entry written to the wrong position shows up.
    int32_t n = 1;
    for (const Entry& e : entries) {
      TLHFile* s = c.FindSection(e.name)->section;
      s->Offset = 5000 + n;
      s->Size = 100 + n;
      s->Version = n++;
    }
    // FileSize lands in bytes 0..7 and Reserved[0] in byte 8, as the checks at 286 and 287 read
    // them back.
    c.FileSize = 777;
    c.Reserved[0] = 9;
    ASSERT_TRUE(c.WriteDirectory()) << c.LastError();
    const std::string g = ReadAll(path);
    ASSERT_EQ(g.size(), 1024u);
    EXPECT_EQ(I64At(g, 0), 777);
    EXPECT_EQ(static_cast<uint8_t>(g[8]), 9);
    n = 1;
    for (const Entry& e : entries) {
      EXPECT_EQ(I64At(g, e.pos), 5000 + n) << e.name;
      EXPECT_EQ(I64At(g, e.pos + 8), 100 + n) << e.name;
      EXPECT_EQ(I32At(g, e.pos + 16), n) << e.name;
      EXPECT_EQ(g.substr(e.pos + 20, 4), "\xEE\xEE\xEE\xEE") << e.name;
      ++n;
    }
    for (size_t i = 16; i < static_cast<size_t>(c.DirectoryStart()); ++i)
      EXPECT_EQ(g[i], '\xEE') << i;
  };
  TLHProjectFile p;
  check(p, project);
  TLHSingleFile s;
  check(s, single);
  TLHMonomialFile m;
  check(m, monomial);
}

TEST(Containers, ReadDirectoryReadsAllOrOneEntry) {
  TempDir dir;
  const std::string path = dir.File("s.ids");
  TLHSingleFile w;
  ASSERT_TRUE(w.CreateNew(path));
  // Every other section is still empty, so QF goes to 1024 and each section stored after it moves
  // to 1064.
  ASSERT_TRUE(w.SaveSectionWith(w.QF, Bytes(std::string(40, 'q'))));
  w.QF.Version = 3;
  w.Reserved[3] = 7;
  // Header values that only the full ReadDirectory should copy into r.
  w.FileSize = 1;
  ASSERT_TRUE(w.WriteDirectory());

  TLHSingleFile r;
  r.SetFileName(path);
  // A marker value: the single-entry read must leave it alone.
  r.Tax.Offset = 99;
  ASSERT_TRUE(r.ReadDirectory(&r.QF)) << r.LastError();
  EXPECT_EQ(r.QF.Offset, 1024);
  EXPECT_EQ(r.QF.Size, 40);
  EXPECT_EQ(r.QF.Version, 3);
  EXPECT_EQ(r.Tax.Offset, 99);  // other entries and the header stay as they were
  // r's FileSize is still its initial 0, so the single-entry read skipped the header.
  EXPECT_EQ(r.FileSize, 0);
  ASSERT_TRUE(r.ReadDirectory());
  // 1024 + 40: Tax is stored after QF.
  EXPECT_EQ(r.Tax.Offset, 1064);
  EXPECT_EQ(r.FileSize, 1);
  EXPECT_EQ(r.Reserved[3], 7);
  ASSERT_TRUE(r.QF.Load());
  EXPECT_EQ(r.QF.Stream, std::string(40, 'q'));
}

// Saving sections in any order keeps them back to back in storage order from byte 1024.
TEST(Containers, SaveSectionMovesTheSectionsBehindIt) {
  TempDir dir;
  const std::string path = dir.File("Temp.ids");
  TLHProjectFile c;
  ASSERT_TRUE(c.CreateNew(path));
  // Last in storage order first: nothing moves.
  ASSERT_TRUE(c.SaveSectionWith(c.Machine, Bytes(std::string(30, 'M'))));
  EXPECT_EQ(c.Machine.Offset, 1024);
  EXPECT_EQ(c.AllMeasureTec.Offset, 1024);
  // First in storage order: placed at 1024, every other section moves behind it.
  ASSERT_TRUE(c.SaveSectionWith(c.AllMeasureTec, Bytes(std::string(100, 'A'))));
  EXPECT_EQ(c.AllMeasureTec.Offset, 1024);
  EXPECT_EQ(c.Security.Offset, 1124);  // storage order 2
  EXPECT_EQ(c.AllRCJ.Offset, 1124);
  EXPECT_EQ(c.Machine.Offset, 1124);
  // Storage order 2 (Security) moves 6.. but not the technical measures.
  ASSERT_TRUE(c.SaveSectionWith(c.Security, Bytes(std::string(50, 'S'))));
  EXPECT_EQ(c.AllMeasureTec.Offset, 1024);
  EXPECT_EQ(c.Civilization.Offset, 1174);
  EXPECT_EQ(c.Machine.Offset, 1174);
  // 100 + 50 + 30 = 180 bytes of data after the 1024-byte start.
  EXPECT_EQ(c.FileSize, 1024 + 180);
  std::string f = ReadAll(path);
  ASSERT_EQ(f.size(), 1204u);
  EXPECT_EQ(f.substr(1024, 100), std::string(100, 'A'));
  EXPECT_EQ(f.substr(1124, 50), std::string(50, 'S'));
  EXPECT_EQ(f.substr(1174, 30), std::string(30, 'M'));
  // The project directory ends at byte 404, and the gap up to 1024 stays zero.
  EXPECT_EQ(f.substr(404, 620), std::string(620, '\0'));  // zero between directory and 1024

  // Grow by 10: later sections move by 10. Shrink back: they move back, the file keeps length.
  ASSERT_TRUE(c.SaveSectionWith(c.AllMeasureTec, Bytes(std::string(110, 'B'))));
  EXPECT_EQ(c.Machine.Offset, 1184);
  EXPECT_EQ(ReadAll(path).size(), 1214u);
  // Shrinking moves the later sections back but leaves the file at its 1214 bytes, and FileSize
  // follows that physical length, not the 1204 bytes of data.
  ASSERT_TRUE(c.SaveSectionWith(c.AllMeasureTec, Bytes(std::string(100, 'C'))));
  EXPECT_EQ(c.Machine.Offset, 1174);
  f = ReadAll(path);
  EXPECT_EQ(f.size(), 1214u);  // never truncated
  EXPECT_EQ(f.substr(1124, 50), std::string(50, 'S'));
  EXPECT_EQ(f.substr(1174, 30), std::string(30, 'M'));
  EXPECT_EQ(c.FileSize, 1214);

  // The directory on disk already agrees with the moved sections.
  TLHProjectFile r;
  r.SetFileName(path);
  ASSERT_TRUE(r.ReadDirectory()) << r.LastError();
  EXPECT_EQ(r.Machine.Offset, 1174);
  EXPECT_EQ(r.Security.Offset, 1124);
  ASSERT_TRUE(r.Machine.Load());
  EXPECT_EQ(r.Machine.Stream, std::string(30, 'M'));
}

// UnitWorkerPrice's entry (144) follows UnitC's (120), yet it is stored ahead of UnitC: 10 bytes
// at 1024, then UnitC at 1034 and UnitJ at 1034 + 20 = 1054.
TEST(Containers, SingleFileStoresWorkerPricesBeforeMaterials) {
  TempDir dir;
  TLHSingleFile c;
  ASSERT_TRUE(c.CreateNew(dir.File("s.ids")));
  ASSERT_TRUE(c.SaveSectionWith(c.UnitC, Bytes(std::string(20, 'c'))));
  ASSERT_TRUE(c.SaveSectionWith(c.UnitWorkerPrice, Bytes(std::string(10, 'w'))));
  EXPECT_EQ(c.UnitWorkerPrice.Offset, 1024);
  EXPECT_EQ(c.UnitC.Offset, 1034);
  EXPECT_EQ(c.UnitJ.Offset, 1054);
  EXPECT_EQ(c.FileSize, 0);  // only the whole-project file keeps FileSize current
}

TEST(Containers, FailedRebuildLeavesFileAndDirectoryUnchanged) {
  TempDir dir;
  const std::string path = dir.File("s.ids");
  TLHSingleFile c;
  ASSERT_TRUE(c.CreateNew(path));
  ASSERT_TRUE(c.SaveSectionWith(c.Section, Bytes(std::string(64, 's'))));
  ASSERT_TRUE(c.SaveSectionWith(c.Tax, Bytes(std::string(8, 't'))));
  const std::string before = ReadAll(path);
  const int64_t taxOffset = c.Tax.Offset;
  // The rebuild callback empties the stream and fails. SaveSectionWith passes on the callback's
  // error and must keep the file, Section.Size and the later offsets as they were.
  EXPECT_FALSE(c.SaveSectionWith(c.Section, [](TLHFile& s) {
    s.Stream.clear();
    s.SetError("grid refused");
    return false;
  }));
  EXPECT_EQ(c.LastError(), "grid refused");
  EXPECT_EQ(ReadAll(path), before);
  EXPECT_EQ(c.Section.Size, 64);
  EXPECT_EQ(c.Tax.Offset, taxOffset);
  // A throwing callback also yields false rather than propagating, and the file stays
  // byte-identical.
  EXPECT_FALSE(c.SaveSectionWith(c.Section, [](TLHFile&) -> bool { throw std::runtime_error("boom"); }));
  EXPECT_EQ(ReadAll(path), before);
}

// The file is replaced through a temporary file and a rename, never rewritten in place.
TEST(Containers, SavesReplaceTheFileAtomically) {
  TempDir dir;
  const std::string path = dir.File("s.ids");
  TLHSingleFile c;
  ASSERT_TRUE(c.CreateNew(path));
  // Creation and each real rewrite are checked by inode: a changed inode shows the file was
  // replaced through a rename.
  const ino_t first = InodeOf(path);
  ASSERT_TRUE(c.SaveSectionWith(c.Section, Bytes(std::string(64, 's'))));
  const ino_t second = InodeOf(path);
  EXPECT_NE(first, second);
  // The in-memory entries already match the disk, so WriteDirectory skips writing and the inode
  // stays.
  ASSERT_TRUE(c.WriteDirectory());  // the entries are current already: nothing is rewritten
  EXPECT_EQ(InodeOf(path), second);
  // A changed header value makes WriteDirectory replace the file once more.
  c.FileSize = 5;
  ASSERT_TRUE(c.WriteDirectory());
  EXPECT_NE(InodeOf(path), second);
  // No temporary files are left behind.
  size_t files = 0;
  // The scratch folder must hold only s.ids afterwards, so no temporary file is left behind.
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1u);
}

TEST(Containers, DamagedDirectoriesAreRefusedAndChangeNothing) {
  TempDir dir;
  const std::string path = dir.File("s.ids");
  TLHSingleFile w;
  ASSERT_TRUE(w.CreateNew(path));
  ASSERT_TRUE(w.SaveSectionWith(w.Section, Bytes(std::string(64, 's'))));
  // 1024 bytes up to the data plus Section's 64, which is why a size of 65 at 456 runs past the
  // end.
  const std::string good = ReadAll(path);  // 1088 bytes
  struct Case {
    const char* what;
    size_t pos;   // byte to patch
    int64_t value;
  } cases[] = {
      {"section beyond the end", 48 + 8, 65},        // Section.Size 65 > 1088 - 1024
      {"offset inside the header", 48, 512},          // Section.Offset 512
      {"negative size", 72 + 8, -5},                  // UnitMeasureTec.Size
      {"huge offset", 456, int64_t(1) << 62},         // Tax.Offset
      {"offset + size overflows", 48 + 8, INT64_MAX}, // Section.Size
  };
  // Each case patches 8 bytes in host byte order. ReadDirectory must fail with a message
  // containing "damaged", leave the 4242 marker in Section.Offset (so no entry was taken over) and
  // leave the file untouched.
  for (const Case& k : cases) {
    std::string bad = good;
    std::memcpy(bad.data() + k.pos, &k.value, 8);
    WriteAll(path, bad);
    TLHSingleFile r;
    r.SetFileName(path);
    r.Section.Offset = 4242;
    EXPECT_FALSE(r.ReadDirectory()) << k.what;
    EXPECT_NE(r.LastError().find("damaged"), std::string::npos) << r.LastError();
    EXPECT_EQ(r.Section.Offset, 4242) << k.what;
    EXPECT_EQ(ReadAll(path), bad);
  }
  // 300 bytes is less than the 476 bytes a single-file directory occupies.
  WriteAll(path, good.substr(0, 300));
  TLHSingleFile r;
  r.SetFileName(path);
  EXPECT_FALSE(r.ReadDirectory());
  EXPECT_NE(r.LastError().find("fewer than its directory needs"), std::string::npos);
  // For a missing file both directory calls fail, and WriteDirectory does not create the file.
  r.SetFileName(dir.File("missing.ids"));
  EXPECT_FALSE(r.ReadDirectory());
  EXPECT_FALSE(r.WriteDirectory());
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing.ids")));
}

TEST(Containers, LoadChecksTheSectionLiesInsideTheFile) {
  TempDir dir;
  TLHFile s;
  // CreateAt sets the file name, offset, size and version of a stand-alone section.
  s.CreateAt(dir.File("none.ids"), 1024, 10, 0);
  s.Stream = "keep";
  // A failed load keeps the previous Stream and tells a missing file apart from a bad range.
  EXPECT_FALSE(s.Load());
  EXPECT_TRUE(s.FileMissing());
  EXPECT_EQ(s.Stream, "keep");
  const std::string path = dir.File("x.ids");
  WriteAll(path, std::string(1100, 'x'));
  // 1024 + 100 = 1124 bytes exceeds the 1100-byte file, while 1024 + 76 at 500 ends exactly at
  // 1100 and loads.
  s.CreateAt(path, 1024, 100, 0);
  EXPECT_FALSE(s.Load());
  EXPECT_FALSE(s.FileMissing());
  EXPECT_NE(s.LastError().find("does not lie inside"), std::string::npos);
  EXPECT_EQ(s.Stream, "keep");
  s.CreateAt(path, 1024, 76, 0);
  ASSERT_TRUE(s.Load());
  EXPECT_EQ(s.Stream, std::string(76, 'x'));
  // A zero-size section loads as empty even though 5000 lies past the end of the file.
  s.CreateAt(path, 5000, 0, 0);  // an empty section reads as nothing, wherever it points
  ASSERT_TRUE(s.Load());
  EXPECT_TRUE(s.Stream.empty());
}

TEST(Containers, WriteProtectedFilesAndUnreadDirectoriesAreNotWritten) {
  TempDir dir;
  const std::string path = dir.File("s.ids");
  TLHSingleFile c;
  ASSERT_TRUE(c.CreateNew(path));
  ::chmod(path.c_str(), 0444);
  const std::string before = ReadAll(path);
  // Each write path (section save, directory write, CreateNew and a plain section Save) is refused
  // on the read-only file, and the bytes stay as they were.
  EXPECT_FALSE(c.SaveSectionWith(c.Section, Bytes("x")));
  EXPECT_NE(c.LastError().find("read-only"), std::string::npos) << c.LastError();
  c.FileSize = 5;
  EXPECT_FALSE(c.WriteDirectory());
  EXPECT_FALSE(c.CreateNew(path));
  c.Section.Stream = "x";
  EXPECT_FALSE(c.Section.Save());
  EXPECT_EQ(ReadAll(path), before);
  ::chmod(path.c_str(), 0644);

  TLHSingleFile fresh;  // directory never read: every Offset is 0
  fresh.SetFileName(path);
  EXPECT_FALSE(fresh.SaveSectionWith(fresh.Tax, Bytes("x")));
  EXPECT_NE(fresh.LastError().find("read the directory"), std::string::npos);
  fresh.Tax.Stream = "x";
  // With offset 0 the bytes would overwrite the header, so Save refuses them.
  EXPECT_FALSE(fresh.Tax.Save());  // would land in the header
  EXPECT_EQ(ReadAll(path), before);
}

TEST(Containers, SectionSaveWritesInPlaceOfItsBytesOnly) {
  TempDir dir;
  const std::string path = dir.File("x.ids");
  TLHFile s;
  s.CreateAt(path, 1030, 0, 0);
  s.Stream = "abc";
  // Offset 1030 is past the end of a missing file, so Save creates it and zero-fills the first
  // 1030 bytes: 1030 + 3 = 1033.
  ASSERT_TRUE(s.Save()) << s.LastError();  // creates the file, zero-filled up to the offset
  std::string f = ReadAll(path);
  ASSERT_EQ(f.size(), 1033u);
  EXPECT_EQ(f.substr(0, 1030), std::string(1030, '\0'));
  EXPECT_EQ(s.Size, 3);
  WriteAll(path, std::string(2000, 'z'));
  s.Stream = "xy";
  ASSERT_TRUE(s.Save());
  f = ReadAll(path);
  EXPECT_EQ(f.size(), 2000u);  // never truncated
  // Only bytes 1030 and 1031 change to "xy", the z's around them stay, and Size becomes 2.
  EXPECT_EQ(f.substr(1028, 6), "zzxyzz");
  EXPECT_EQ(s.Size, 2);
}

TEST(Containers, SaveSectionRefusesWhenALaterSectionLiesOutsideTheFile) {
  TempDir dir;
  const std::string path = dir.File("s.ids");
  TLHSingleFile c;
  ASSERT_TRUE(c.CreateNew(path));
  ASSERT_TRUE(c.SaveSectionWith(c.Tax, Bytes(std::string(16, 't'))));
  const std::string before = ReadAll(path);
  // Saving Section would have to move Tax, whose claimed 16 + 5000 bytes reach past the file's
  // end.
  c.Tax.Size = 5000;  // as a damaged directory would claim
  EXPECT_FALSE(c.SaveSectionWith(c.Section, Bytes("new")));
  EXPECT_NE(c.LastError().find("damaged"), std::string::npos);
  EXPECT_EQ(ReadAll(path), before);
  // The refused save leaves Section's size at its initial 0.
  EXPECT_EQ(c.Section.Size, 0);
}

TEST(Containers, AssignColumnsCopiesEverySectionsSlots) {
  TLHSingleFile shared, work;
  shared.Section.ItemCodeColumn = 3;
  shared.Section.UniqueCodeColumn = 0;
  shared.Tax.UniqueCodeColumn = 7;
  work.AssignColumns(shared);
  EXPECT_EQ(work.Section.ItemCodeColumn, 3);
  EXPECT_EQ(work.Section.UniqueCodeColumn, 0);
  EXPECT_EQ(work.Tax.UniqueCodeColumn, 7);
  // 100 is the unbound marker, and QF was never assigned in shared, so it keeps it. Section's
  // column 0 above was copied as a real column.
  EXPECT_EQ(work.QF.UniqueCodeColumn, 100);
  TLHMonomialFile other;  // another kind: nothing is copied
  other.AssignColumns(shared);
  // AssignColumns copies only between containers of the same kind, so the monomial container keeps
  // the marker.
  EXPECT_EQ(other.MFee.UniqueCodeColumn, 100);
}

// With the section classes' grid writer: an empty grid saves as a 12-byte section.
TEST(Containers, EmptyGridSavesAsTwelveByteSection) {
  TempDir dir;
  const std::string path = dir.File("s.ids");
  TLHSingleFile c;
  ASSERT_TRUE(c.CreateNew(path));
  TreeList grid;
  // An empty grid still yields 12 bytes: an 8-byte value equal to that size and a 4-byte zero, as
  // read at 598 and 599. SaveSection stamps the section's version (11 for Section, 3 for QF), and
  // the next section moves to 1024 + 12 = 1036.
  ASSERT_TRUE(c.SaveSection(c.Section, grid)) << c.LastError();
  EXPECT_EQ(c.Section.Size, 12);
  EXPECT_EQ(c.Section.Version, 11);
  EXPECT_EQ(c.UnitMeasureTec.Offset, 1036);
  ASSERT_TRUE(c.SaveSection(c.QF, grid)) << c.LastError();
  EXPECT_EQ(c.QF.Version, 3);
  ASSERT_TRUE(c.WriteDirectory());
  const std::string f = ReadAll(path);
  EXPECT_EQ(I64At(f, 1024), 12);
  EXPECT_EQ(I32At(f, 1032), 0);
  // Section's on-disk version lies in its entry at 48 + 16.
  EXPECT_EQ(I32At(f, 48 + 16), 11);
  TLHSingleFile r;
  r.SetFileName(path);
  ASSERT_TRUE(r.ReadDirectory());
  TreeList back;
  // The row added beforehand must vanish, so loading replaces the tree's rows instead of appending
  // to them.
  back.AddTop();
  ASSERT_TRUE(r.Section.LoadToTreeList(back)) << r.Section.LastError();
  EXPECT_EQ(back.Count(), 0u);
}

}  // namespace
}  // namespace tl
