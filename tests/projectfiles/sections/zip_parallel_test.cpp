// ZipWriter::AddFiles deflates members on worker threads: the archive is the one AddFile gives
// member by member (byte for byte without a password), members that do not shrink are stored,
// big members are streamed, encrypted members open with their password, and a missing file
// fails the whole call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tenderloom/projectfiles/zip_archive.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

struct Scratch {
  std::string path;
  Scratch() {
    std::string t = (fs::temp_directory_path() / "tl_zippar_XXXXXX").string();
    // mkdtemp fills in the XXXXXX suffix inside t's own buffer, so t then names the created
    // folder; if creation fails, path stays empty.
    path = ::mkdtemp(t.data()) ? t : std::string();
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Reads the whole file as binary; a file that cannot be opened gives an empty string.
std::string Slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Members of every kind: text-like, zeros, random (stored), empty, Chinese names.
std::vector<ZipWriter::DiskMember> MakeFiles(const std::string& dir, bool big) {
  // A fixed seed gives the same member bytes on every run, so a mismatch can be reproduced.
  std::mt19937 rng(5);
  std::vector<ZipWriter::DiskMember> files;
  auto add = [&](const std::string& name, const std::string& bytes) {
    // Disk names follow the order of adding (in0, in1, …), so each member has its own disk file
    // whatever its member name.
    const std::string p = dir + "/in" + std::to_string(files.size());
    std::ofstream(p, std::ios::binary) << bytes;
    files.push_back({p, name});
  };
  // The 40 rounds add 40 text members, random ones at i = 0, 7, …, 35 (6), empty ones at i = 0, 9,
  // …, 36 (5) and zero-filled ones at i = 0, 5, …, 35 (8): 59 members before the optional big one.
  for (int i = 0; i < 40; ++i) {
    std::string text;
    // Each round repeats the item 911 more times than the last, so the text members cover a wide
    // range of sizes.
    for (int k = 0; k < 2000 + i * 911; ++k) text += "清单项目" + std::to_string(rng() % 1000) + ";";
    add("项目/文件" + std::to_string(i) + ".ids", text);
    if (i % 7 == 0) {
      std::string noise(size_t(1000 + i * 100), '\0');
      // Random bytes do not shrink under deflate, so these members are the ones expected to be
      // stored.
      for (char& c : noise) c = char(rng());
      add("random" + std::to_string(i), noise);
    }
    if (i % 9 == 0) add("empty" + std::to_string(i), "");
    if (i % 5 == 0) add("zeros" + std::to_string(i), std::string(size_t(300000 + i), '\0'));
  }
  // 33u << 20 is 33 MiB (34603008 bytes) of one repeated byte, used to exercise the big-member
  // path.
  if (big) add("big.ids", std::string(33u << 20, 'x'));
  return files;
}

// Builds one archive either through AddFiles or through AddFile per member, and returns its bytes.
// Failures are non-fatal expectations, so the bytes still come back for the comparison.
std::string Pack(const std::string& out, const std::vector<ZipWriter::DiskMember>& files,
                 bool parallel, const std::string& password = "") {
  ZipSignatures sigs;
  ZipWriter w(sigs);
  // The password is set in both modes, empty by default, so the two archives differ only in how
  // members were added.
  w.SetPassword(password);
  std::string error;
  EXPECT_TRUE(w.Create(out, &error)) << error;
  if (parallel) {
    EXPECT_TRUE(w.AddFiles(files, &error)) << error;
  } else {
    for (const auto& f : files) EXPECT_TRUE(w.AddFile(f.diskPath, f.memberName, &error)) << error;
  }
  EXPECT_TRUE(w.Finish(&error)) << error;
  return Slurp(out);
}

TEST(ZipParallel, SameArchiveAsOneByOne) {
  Scratch dir;
  const auto files = MakeFiles(dir.path, true);
  const std::string one = Pack(dir.path + "/one.zip", files, false);
  const std::string many = Pack(dir.path + "/many.zip", files, true);
  ASSERT_FALSE(one.empty());
  // On mismatch, only the two sizes are printed rather than megabytes of archive bytes.
  EXPECT_TRUE(one == many) << one.size() << " / " << many.size();

  ZipSignatures sigs;
  ZipReader r(sigs);
  ASSERT_TRUE(r.Open(dir.path + "/many.zip"));
  ASSERT_EQ(r.Entries().size(), files.size());
  bool sawStored = false;
  for (size_t i = 0; i < files.size(); ++i) {
    std::string got, error;
    ASSERT_TRUE(r.ExtractToString(i, "", got, &error)) << error;
    EXPECT_TRUE(got == Slurp(files[i].diskPath)) << files[i].memberName;
    // Method 0 with a nonzero size marks a stored member; the size check keeps empty members from
    // satisfying the test.
    sawStored = sawStored || (r.Entries()[i].method == 0 && r.Entries()[i].uncompressedSize > 0);
  }
  EXPECT_TRUE(sawStored);
}

TEST(ZipParallel, EncryptedMembersOpenWithTheirPassword) {
  Scratch dir;
  const auto files = MakeFiles(dir.path, false);
  Pack(dir.path + "/enc.zip", files, true, "密码1");
  ZipSignatures sigs;
  ZipReader r(sigs);
  ASSERT_TRUE(r.Open(dir.path + "/enc.zip"));
  ASSERT_EQ(r.Entries().size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    std::string got, error;
    ASSERT_TRUE(r.ExtractToString(i, "密码1", got, &error)) << error;
    EXPECT_TRUE(got == Slurp(files[i].diskPath));
    EXPECT_TRUE(r.Entries()[i].Encrypted());
  }
  std::string got, error;
  // The same archive must refuse extraction under a wrong password.
  EXPECT_FALSE(r.ExtractToString(0, "wrong", got, &error));
}

TEST(ZipParallel, AMissingFileFailsTheCall) {
  Scratch dir;
  auto files = MakeFiles(dir.path, false);
  // Inserting at index 20 leaves exactly 20 readable members ahead of the missing one.
  files.insert(files.begin() + 20, {dir.path + "/missing", "missing"});
  ZipSignatures sigs;
  ZipWriter w(sigs);
  std::string error;
  ASSERT_TRUE(w.Create(dir.path + "/x.zip", &error));
  EXPECT_FALSE(w.AddFiles(files, &error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
  EXPECT_EQ(w.Count(), 20u);  // the members before it
}

}  // namespace
}  // namespace tl
