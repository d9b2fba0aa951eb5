// Reader and writer: signatures, encryption, interop with Info-ZIP, damaged archives.
#include <gtest/gtest.h>

#include <algorithm>

#include "tenderloom/projectfiles/zip_archive.h"
#include "tests/projectfiles/zip/zip_test_util.h"
#include "tests/common/tools.h"

namespace tl {
namespace {

using namespace ziptest;

// A default-constructed set is the standard signatures; the program's set comes from
// SetProgramZipSignatures.
ZipSignatures Standard() { return ZipSignatures{}; }
ZipSignatures Program() {
  ZipSignatures s;
  SetProgramZipSignatures(s);
  return s;
}

// Writes an archive of (name, bytes) members.
bool WriteArchive(const ZipSignatures& sigs, const std::string& path,
                  const std::vector<std::pair<std::string, std::string>>& members,
                  const std::string& password = "", std::string* error = nullptr) {
  // The password is set before Create, and an empty one writes unencrypted members. Every member
  // gets the same fixed time stamp. The first failure returns at once, and Finish is then never
  // called.
  ZipWriter w(sigs);
  w.SetPassword(password);
  if (!w.Create(path, error)) return false;
  for (const auto& [name, bytes] : members) {
    if (!w.AddBytes(bytes, name, 1700000000, false, error)) return false;
  }
  return w.Finish(error);
}

// Each signature keeps its record number in the high 16 bits (0x0201, 0x0403, 0x0605) and changes
// only the low 16 bits. Written little-endian, 0x04034B50 starts a file with "PK\x03\x04" and
// 0x0403484C with "LH\x03\x04".
TEST(ZipSignaturesTest, ZeroMeansStandardAndProgramWordsDiffer) {
  ZipSignatures s;
  SetZipSignatures(s, 0, 0, 0);
  EXPECT_EQ(s.Central(), 0x02014B50u);
  EXPECT_EQ(s.Local(), 0x04034B50u);
  EXPECT_EQ(s.EndOfCentral(), 0x06054B50u);
  SetProgramZipSignatures(s);
  EXPECT_EQ(s.Central(), 0x0201484Cu);
  EXPECT_EQ(s.Local(), 0x0403484Cu);
  EXPECT_EQ(s.EndOfCentral(), 0x0605484Cu);
  // Each argument is taken alone. A nonzero first argument replaces the central signature, and a
  // zero second argument gives back the standard local one.
  SetZipSignatures(s, 0x11111111, 0, 0x22222222);
  EXPECT_EQ(s.Central(), 0x11111111u);
  EXPECT_EQ(s.Local(), 0x04034B50u);
}

TEST(ZipArchiveTest, RoundTripPlainAndEncryptedUnderBothSignatureSets) {
  ScratchDir dir;
  const std::vector<std::pair<std::string, std::string>> members = {
      {"a.txt", std::string(10000, 'a')},       // deflates well
      {"noise.bin", SampleBytes(70000, 3)},     // half incompressible
      {"empty", ""},
      {"sub/工程量清单.ids", "GBK name"},
  };
  // Four passes, both signature sets each with and without a password, all rewriting the same
  // rt.zip.
  for (const ZipSignatures& sigs : {Standard(), Program()}) {
    for (const std::string& password : {std::string(), std::string("kq5837")}) {
      SCOPED_TRACE(password);
      const std::string path = dir / "rt.zip";
      std::string err;
      ASSERT_TRUE(WriteArchive(sigs, path, members, password, &err)) << err;
      ZipReader r(sigs);
      ASSERT_TRUE(r.Open(path, &err)) << err;
      ASSERT_EQ(r.Entries().size(), members.size());
      for (size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(r.Entries()[i].name, members[i].first);
        // Every name here fits GBK, so none is flagged UTF-8.
        EXPECT_FALSE(r.Entries()[i].utf8Name);  // GBK can carry all of them
        EXPECT_EQ(r.Entries()[i].Encrypted(), !password.empty());
        std::string out;
        ASSERT_TRUE(r.ExtractToString(i, password, out, &err)) << err;
        EXPECT_EQ(out, members[i].second);
      }
      // The 10000 a's are deflated (method 8), and the empty member is stored (method 0).
      EXPECT_EQ(r.Entries()[0].method, 8);
      EXPECT_EQ(r.Entries()[2].method, 0);
    }
  }
}

TEST(ZipArchiveTest, EachReaderRejectsTheOtherSignatures) {
  ScratchDir dir;
  const std::string plain = dir / "plain.zip", ours = dir / "ours.zip";
  ASSERT_TRUE(WriteArchive(Standard(), plain, {{"x", "1"}}));
  ASSERT_TRUE(WriteArchive(Program(), ours, {{"x", "1"}}));
  EXPECT_EQ(ReadFile(plain).substr(0, 4), "PK\x03\x04");
  EXPECT_EQ(ReadFile(ours).substr(0, 4), "LH\x03\x04");
  // The program archive holds no standard end-record signature anywhere.
  EXPECT_EQ(ReadFile(ours).find("PK\x05\x06"), std::string::npos);
  std::string err;
  EXPECT_FALSE(ZipReader(Program()).Open(plain, &err));
  // The reader looks for its own end signature, so the standard archive's end record is never
  // found.
  EXPECT_NE(err.find("no end record"), std::string::npos) << err;
  EXPECT_FALSE(ZipReader(Standard()).Open(ours, &err));
}

TEST(ZipArchiveTest, NamesOutsideGbkAreStoredAsUtf8) {
  ScratchDir dir;
  const std::string path = dir / "u.zip";
  // The emoji cannot be written in GBK, which forces the UTF-8 name flag.
  const std::string name = "emoji-\xF0\x9F\x98\x80.txt";
  ASSERT_TRUE(WriteArchive(Standard(), path, {{name, "x"}}));
  ZipReader r(Standard());
  ASSERT_TRUE(r.Open(path));
  EXPECT_TRUE(r.Entries()[0].utf8Name);
  EXPECT_EQ(r.Entries()[0].name, name);
}

TEST(ZipArchiveTest, WrongOrMissingPasswordIsReported) {
  ScratchDir dir;
  const std::string path = dir / "p.zip";
  ASSERT_TRUE(WriteArchive(Program(), path, {{"x", std::string(5000, 'x')}}, "right"));
  ZipReader r(Program());
  ASSERT_TRUE(r.Open(path));
  std::string out, err;
  EXPECT_FALSE(r.ExtractToString(0, "", out, &err));
  EXPECT_NE(err.find("password"), std::string::npos) << err;
  EXPECT_FALSE(r.ExtractToString(0, "wrong", out, &err));
  EXPECT_NE(err.find("password"), std::string::npos) << err;
  // One wrong password in 256 passes the header's check byte and fails only in the data: it is
  // still said to be the password, never a damaged archive.
  for (int i = 0; i < 4000; ++i) {
    const std::string wrong = "wrong" + std::to_string(i);
    err.clear();
    ASSERT_FALSE(r.ExtractToString(0, wrong, out, &err)) << wrong;
    ASSERT_NE(err.find("password"), std::string::npos) << wrong << ": " << err;
  }
}

TEST(ZipArchiveTest, SplitMemberNameRefusesEscapes) {
  struct Case {
    std::string raw;
    bool ok;
    std::vector<std::string> parts;
  };
  const std::string gbkWithBackslashTrail = "\xB1\xED\x9C\x5C.ids";  // "表淺.ids"
  // A backslash in a name splits it just as a slash does, and "." and empty parts are dropped. A
  // name is refused when it has ".." anywhere, starts at a root or a drive letter, is empty, holds
  // a NUL, or leaves no parts ("./"). A 0x5C that is the second byte of a GBK character is not a
  // separator.
  const std::vector<Case> cases = {
      {"a/b.txt", true, {"a", "b.txt"}},
      {"a\\b.txt", true, {"a", "b.txt"}},
      {"./a//b", true, {"a", "b"}},
      {"dir/", true, {"dir"}},
      {gbkWithBackslashTrail, true, {"表淺.ids"}},
      {"../x", false, {}},
      {"a/../../x", false, {}},
      {"a\\..\\x", false, {}},
      {"\x81/../x", false, {}},  // decoded, the lead byte leaves the slash a separator
      {"\x81/x", true, {"?", "x"}},
      {"/etc/passwd", false, {}},
      {"\\share\\x", false, {}},
      {"C:/x", false, {}},
      {"c:x", false, {}},
      {"", false, {}},
      {std::string("a\0b", 3), false, {}},
      {"./", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    ZipEntry e;
    e.rawName = c.raw;
    e.name = c.raw;
    std::vector<std::string> parts;
    std::string err;
    // SplitMemberName fills parts only when it accepts the name, so parts are compared only then.
    EXPECT_EQ(SplitMemberName(e, parts, &err), c.ok) << err;
    if (c.ok) {
      EXPECT_EQ(parts, c.parts);
    }
  }
}

TEST(ZipArchiveTest, DamagedArchivesGiveErrorsNotCrashes) {
  ScratchDir dir;
  const std::string path = dir / "d.zip";
  ASSERT_TRUE(WriteArchive(Program(), path, {{"a", SampleBytes(20000, 1)}, {"b", "bbbb"}}));
  const std::string good = ReadFile(path);
  // Every truncation fails to open or to extract.
  for (size_t len = 0; len < good.size(); len += std::max<size_t>(1, good.size() / 97)) {
    ZipReader r(Program());
    std::string_view cut(good.data(), len);
    std::string err;
    if (!r.OpenMemory(cut, &err)) {
      EXPECT_FALSE(err.empty());
      continue;
    }
    ADD_FAILURE() << "a truncated archive of " << len << " bytes opened";
  }
  // A flipped data byte is caught by the CRC or by inflate.
  std::string bad = good;
  // Offset 200 is past member a's local header (30 fixed bytes plus its one-byte name) and inside
  // a's packed data. The directory stays whole, so opening succeeds and only extracting member 0
  // fails.
  bad[200] ^= 0x55;
  ZipReader r(Program());
  ASSERT_TRUE(r.OpenMemory(bad));
  std::string out, err;
  EXPECT_FALSE(r.ExtractToString(0, "", out, &err));
  EXPECT_NE(err.find("corrupt"), std::string::npos) << err;
}

// --- Interop with Info-ZIP -------------------------------------------------------------------

class InfoZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An ASSERT in SetUp fails the test and skips its body when a tool is missing.
    for (const char* t : {"zip", "unzip"}) ASSERT_TRUE(tl::test::ToolInstalled(t));
  }
  ScratchDir dir_;
};

TEST_F(InfoZipTest, UnzipExtractsOurStandardArchivesPlainAndEncrypted) {
  const std::vector<std::pair<std::string, std::string>> members = {
      {"one.txt", std::string(30000, 'q')},
      {"folder/two.bin", SampleBytes(50000, 7)},
      {"empty.txt", ""},
  };
  for (const std::string& password : {std::string(), std::string("kq5837")}) {
    SCOPED_TRACE(password);
    // The password is part of the file name, so the two passes write separate archives and
    // folders.
    const std::string zip = dir_ / ("ours" + password + ".zip");
    ASSERT_TRUE(WriteArchive(Standard(), zip, members, password));
    const std::string pw = password.empty() ? "" : " -P " + password;
    // Shell returns the exit status. unzip -l lists, -t tests every member, and -o extracts
    // overwriting.
    EXPECT_EQ(Shell("unzip -l '" + zip + "'"), 0);
    EXPECT_EQ(Shell("unzip -t" + pw + " '" + zip + "'"), 0);
    const std::string out = dir_ / ("out" + password);
    ASSERT_EQ(Shell("unzip -o" + pw + " '" + zip + "' -d '" + out + "'"), 0);
    for (const auto& [name, bytes] : members) EXPECT_EQ(ReadFile(out + "/" + name), bytes) << name;
    if (!password.empty()) {
      EXPECT_NE(Shell("unzip -t -P wrong '" + zip + "'"), 0);
    }
  }
}

TEST_F(InfoZipTest, UnzipRejectsOurProgramArchives) {
  const std::string zip = dir_ / "ours.LH";
  ASSERT_TRUE(WriteArchive(Program(), zip, {{"a.txt", "hello"}}));
  EXPECT_NE(Shell("unzip -l '" + zip + "'"), 0);
  EXPECT_NE(Shell("unzip -o '" + zip + "' -d '" + (dir_ / "x") + "'"), 0);
  EXPECT_FALSE(fs::exists(dir_ / "x/a.txt"));
}

// The archives are deflated (-6), stored (-0), and encrypted (-e -P secret). "secret" is passed
// for every member, and the plain archives must extract with it as well.
TEST_F(InfoZipTest, WeReadArchivesMadeByZipPlainAndEncrypted) {
  const std::string src = dir_ / "src";
  WriteFile(src + "/a.txt", std::string(40000, 'z') + "end");
  WriteFile(src + "/sub/b.bin", SampleBytes(60000, 9));
  WriteFile(src + "/sub/empty", "");
  for (const std::string& flags : {std::string("-r -6"), std::string("-r -0"),
                                   std::string("-r -e -P secret")}) {
    SCOPED_TRACE(flags);
    const std::string zip = dir_ / "made.zip";
    // zip adds to an archive already there, so each pass starts from none.
    fs::remove(zip);
    ASSERT_EQ(Shell("cd '" + src + "' && zip " + flags + " '" + zip + "' ."), 0);
    ZipReader r(Standard());
    std::string err;
    ASSERT_TRUE(r.Open(zip, &err)) << err;
    size_t files = 0;
    for (size_t i = 0; i < r.Entries().size(); ++i) {
      const ZipEntry& e = r.Entries()[i];
      // zip -r also records the folder sub as an entry, and folders are skipped. Only the three
      // files count.
      if (e.IsDirectory()) continue;
      ++files;
      std::string out;
      ASSERT_TRUE(r.ExtractToString(i, "secret", out, &err)) << e.name << ": " << err;
      EXPECT_EQ(out, ReadFile(src + "/" + e.name)) << e.name;
    }
    EXPECT_EQ(files, 3u);
  }
}

}  // namespace
}  // namespace tl

namespace tl {
namespace {

TEST(ZipWriterProgressTest, EveryMemberRunsFromZeroToHundred) {
  ziptest::ScratchDir dir;
  std::vector<int> seen;
  ZipWriter w(ZipSignatures{});
  w.SetOnPercent([&](int p) { seen.push_back(p); });
  ASSERT_TRUE(w.Create(dir / "p.zip"));
  // An empty member reports exactly 0 and 100, nothing between.
  ASSERT_TRUE(w.AddBytes("", "empty", 1700000000));
  EXPECT_EQ(seen, (std::vector<int>{0, 100}));
  seen.clear();
  // 2 << 20 bytes is 2 MiB, enough for several intermediate steps.
  ASSERT_TRUE(w.AddBytes(ziptest::SampleBytes(2 << 20, 1), "big", 1700000000));
  ASSERT_GT(seen.size(), 4u);
  EXPECT_EQ(seen.front(), 0);
  EXPECT_EQ(seen.back(), 100);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  // Sorted with no equal neighbours means strictly rising: no percent is reported twice.
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
  ASSERT_TRUE(w.Finish());
}

}  // namespace
}  // namespace tl
