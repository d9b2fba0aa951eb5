// Writes that leave a file holding the same bytes alone, and a write that gives the digest of what
// it wrote.
#include "tenderloom/base/write_if_changed.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tenderloom/base/files.h"
#include "tests/base/text/test_dir.h"

namespace tl::test {
namespace {

void Put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Bytes(const std::string& path) {
  std::string out;
  if (!ReadWholeFile(path, out)) return "(unreadable)";
  return out;
}

TEST(WriteIfChanged, AFileIsWrittenOnlyWhenItHoldsOtherBytes) {
  struct Case {
    const char* name;
    bool exists;
    std::string there, wanted;
    bool written;
  };
  // Files larger than the compare's piece of 1 MiB, differing in its second piece only.
  const std::string big(size_t(3) << 20, 'a');
  std::string bigOther = big;
  bigOther[(size_t(1) << 20) + 7] = 'b';
  const Case cases[] = {
      {"the same bytes", true, "工程", "工程", false},
      {"no file yet", false, "", "工程", true},
      {"the same size, one byte other", true, "工程A", "工程B", true},
      {"the file longer", true, "工程AB", "工程A", true},
      {"the file shorter", true, "工程", "工程A", true},
      {"nothing, over nothing", true, "", "", false},
      {"a large file the same", true, big, big, false},
      {"a large file, a byte other in its second megabyte", true, big, bigOther, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "Temp.idx";
    if (c.exists) Put(path, c.there);
    FileStamp before{};
    const bool existed = FileStampOf(path, before);
    bool written = !c.written;
    std::string error;
    ASSERT_TRUE(WriteFileIfChanged(path, c.wanted, &written, &error)) << error;
    EXPECT_EQ(written, c.written);
    EXPECT_TRUE(Bytes(path) == c.wanted);
    FileStamp after{};
    ASSERT_TRUE(FileStampOf(path, after));
    // Left alone: the very file that was there (a write puts a new one in its place).
    if (!c.written) EXPECT_TRUE(existed && after == before);
  }
}

TEST(WriteIfChanged, ACopyIsMadeOnlyWhenTheTargetHoldsOtherBytes) {
  struct Case {
    const char* name;
    const char* there;  // nullptr: no target
    bool written;
  };
  const Case cases[] = {
      {"the same bytes", "{1-2}节点", false},
      {"no target yet", nullptr, true},
      {"the same size, one byte other", "{1-3}节点", true},
      {"the target empty", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Put(dir / "from", "{1-2}节点");
    if (c.there) Put(dir / "to", c.there);
    bool written = !c.written;
    std::string error;
    ASSERT_TRUE(CopyFileIfChanged(dir / "from", dir / "to", &written, &error)) << error;
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(Bytes(dir / "to"), "{1-2}节点");
  }
}

TEST(WriteIfChanged, AFileLeftAloneLosesWhatKilledWritesLeftBesideIt) {
  TempDir dir;
  Put(dir / "Temp.idx", "index");
  const std::string left = dir / ".Temp.idx.0123456789ab.tmp";   // a killed write's
  const std::string other = dir / ".Temp.ids.0123456789ab.tmp";  // another file's
  Put(left, "ind");
  Put(other, "ids");
  bool written = true;
  ASSERT_TRUE(WriteFileIfChanged(dir / "Temp.idx", "index", &written));
  EXPECT_FALSE(written);
  EXPECT_FALSE(std::filesystem::exists(left));
  EXPECT_TRUE(std::filesystem::exists(other));
}

TEST(WriteIfChanged, TheDigestIsThatOfTheBytesWritten) {
  // RFC 1321's test values.
  struct Case {
    std::string bytes;
    const char* md5;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    TempDir dir;
    std::string md5 = "(none)", error;
    ASSERT_TRUE(WriteFileAtomicWithDigest(dir / "node", c.bytes, &md5, &error)) << error;
    EXPECT_EQ(md5, c.md5);
    EXPECT_EQ(Bytes(dir / "node"), c.bytes);
  }
  // A write that fails gives no digest: a folder stands where the file would go.
  TempDir dir;
  std::filesystem::create_directory(dir / "node");
  std::string md5 = "(none)";
  EXPECT_FALSE(WriteFileAtomicWithDigest(dir / "node", "abc", &md5));
  EXPECT_EQ(md5, "(none)");
}

}  // namespace
}  // namespace tl::test
