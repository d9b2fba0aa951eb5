/*
 * Exercises the EDF container. EdfWriter collects named parameters and streams, and Build turns
 * them into the file bytes. ParseEdfDirectory checks those bytes against a separately given file
 * size and fills an EdfDirectory with the params and with stream entries holding an offset and a
 * length. EdfReader opens a saved file and reads one stream by name. The damage cases patch single
 * header fields of the built sample and expect a refusal with a non-empty error. File tests run in
 * a fresh mkdtemp folder that TearDown removes.
 */
#include "platform/edf/edf_container.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tl::edf {
namespace {

namespace fs = std::filesystem;

// Builds the shared sample: three params, one with an empty value, and three streams, one of them
// empty. The 10006-byte stream is built with an explicit length of 6, so the two NUL bytes in its
// prefix are kept rather than cut at the first NUL.
std::string Sample() {
  EdfWriter w;
  EXPECT_TRUE(w.AddParam("DocumentIdentifier", "ZB-2026-0042"));
  EXPECT_TRUE(w.AddParam("DocumentAdditionalVersion", "3"));
  EXPECT_TRUE(w.AddParam("Empty", ""));
  EXPECT_TRUE(w.AddStream("summary", "<root><item MarkCode=\"Prj_ProjectName\"/></root>"));
  EXPECT_TRUE(
      w.AddStream("BUSINESS_LH", std::string("PK\x03\x04\0\0", 6) + std::string(10000, 'z')));
  EXPECT_TRUE(w.AddStream("empty", ""));
  return w.Build();
}

TEST(EdfContainer, BuildParseRoundTrip) {
  const std::string file = Sample();
  EdfDirectory dir;
  std::string error;
  ASSERT_TRUE(ParseEdfDirectory(file, file.size(), &dir, &error)) << error;
  ASSERT_EQ(dir.params.size(), 3u);
  EXPECT_EQ(*dir.FindParam("DocumentIdentifier"), "ZB-2026-0042");
  EXPECT_EQ(*dir.FindParam("DocumentAdditionalVersion"), "3");
  EXPECT_EQ(*dir.FindParam("Empty"), "");
  // Lookups are case-sensitive, so the lowercased name finds nothing.
  EXPECT_EQ(dir.FindParam("documentidentifier"), nullptr);
  ASSERT_EQ(dir.streams.size(), 3u);
  const EdfStreamEntry* lh = dir.FindStream("BUSINESS_LH");
  ASSERT_NE(lh, nullptr);
  // 6 prefix bytes plus 10000 'z' give 10006. The offset indexes the built string, so substr at it
  // shows the stream's own first bytes.
  EXPECT_EQ(lh->length, 10006u);
  EXPECT_EQ(file.substr(lh->offset, 4), "PK\x03\x04");
}

// Names must be non-empty and unique among params and, separately, among streams. A NUL is refused
// in a param value and in a stream name, though stream data may hold NULs as Sample shows.
TEST(EdfContainer, WriterRefusesBadNames) {
  EdfWriter w;
  EXPECT_TRUE(w.AddParam("a", "1"));
  EXPECT_FALSE(w.AddParam("a", "2"));
  EXPECT_FALSE(w.AddParam("", "x"));
  EXPECT_FALSE(w.AddParam("b", std::string("a\0b", 3)));
  EXPECT_TRUE(w.AddStream("a", "same name as a parameter is fine"));
  EXPECT_FALSE(w.AddStream("a", "x"));
  EXPECT_FALSE(w.AddStream(std::string("s\0", 2), "x"));
}

TEST(EdfContainer, DamagedContainersAreRefused) {
  const std::string good = Sample();
  auto patched = [&](size_t at, std::string bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  // Each case pairs bytes with the file size handed to the parser, and "directory cut" shows the
  // bytes may be a prefix shorter than that size. The patches imply this header: eight magic
  // bytes, a u16 version at 8, u16 flags at 10, a u32 param count at 12, a u32 stream count at 16
  // and a u32 at 20 used by the directory case. All are little-endian, so "\x04\0\0\0" is 4, one
  // over the three written, and "\0\0\x10\0" is 0x100000, far past the sample. At 24 the first
  // name's u16 length becomes 65535.
  struct Case {
    const char* what;
    std::string bytes;
    uint64_t fileSize;
  } cases[] = {
      {"empty", "", 0},
      {"header only half", good.substr(0, 12), 12},
      {"wrong magic", patched(0, "EDFKILN2"), good.size()},
      {"version 2", patched(8, std::string("\x02\0", 2)), good.size()},
      {"flags set", patched(10, std::string("\x01\0", 2)), good.size()},
      {"too many params", patched(12, "\xFF\xFF\xFF\x7F"), good.size()},
      {"one param more than written", patched(12, std::string("\x04\0\0\0", 4)), good.size()},
      {"one stream more than written", patched(16, std::string("\x04\0\0\0", 4)), good.size()},
      {"directory past the end", patched(20, std::string("\0\0\x10\0", 4)), good.size()},
      {"directory cut", good.substr(0, 40), good.size()},
      {"file shorter than a stream", good, good.size() - 1},
      {"first name longer than the directory", patched(24, "\xFF\xFF"), good.size()},
  };
  for (const auto& c : cases) {
    EdfDirectory dir;
    std::string error;
    EXPECT_FALSE(ParseEdfDirectory(c.bytes, c.fileSize, &dir, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

// Overwrites the only stream's offset in a one-stream file with four bad values: one inside the
// header (0), one at its last byte (23), one so near the end that three bytes overrun it (size -
// 2), and one far past any file.
TEST(EdfContainer, StreamOffsetsOutsideTheDataAreRefused) {
  EdfWriter w;
  w.AddStream("s", "abc");
  const std::string good = w.Build();
  // The stream entry: header 24, name length 2, name 1, then offset u64.
  const size_t offsetAt = 24 + 2 + 1;
  for (uint64_t offset :
       {uint64_t{0}, uint64_t{23}, uint64_t{good.size() - 2}, uint64_t{0xFFFFFFFFFFFFFFF0ull}}) {
    std::string bad = good;
    // Stores the u64 little-endian, lowest byte first, over the eight offset bytes.
    for (int i = 0; i < 8; ++i) bad[offsetAt + i] = static_cast<char>((offset >> (8 * i)) & 0xFF);
    EdfDirectory dir;
    std::string error;
    EXPECT_FALSE(ParseEdfDirectory(bad, bad.size(), &dir, &error)) << offset;
  }
}

// Each test gets a fresh folder from mkdtemp, and everything in it is removed afterwards. Errors
// from remove_all are swallowed through the error_code.
class EdfFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tl_edf_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path root_;
};

TEST_F(EdfFileTest, SaveOpenReadStreams) {
  EdfWriter w;
  w.AddParam("DocumentIdentifier", "id");
  w.AddStream("summary", "xml");
  w.AddStream("BUSINESS_LH", std::string(70000, '\x01'));
  // A non-ASCII file name checks that Save and Open pass such paths through.
  const std::string path = (root_ / "工程.招标文件").string();
  std::string error;
  ASSERT_TRUE(w.Save(path, &error)) << error;
  EdfReader r;
  ASSERT_TRUE(r.Open(path, &error)) << error;
  std::string bytes;
  ASSERT_TRUE(r.ReadStream("summary", &bytes, &error)) << error;
  EXPECT_EQ(bytes, "xml");
  ASSERT_TRUE(r.ReadStream("BUSINESS_LH", &bytes, &error));
  EXPECT_EQ(bytes, std::string(70000, '\x01'));
  // An unknown stream name, a missing path and a folder all fail.
  EXPECT_FALSE(r.ReadStream("nothing", &bytes, &error));
  EXPECT_FALSE(r.Open((root_ / "missing").string(), &error));
  EXPECT_FALSE(r.Open(root_.string(), &error));  // a folder
}

TEST_F(EdfFileTest, DamagedStreamBytesFailTheirCheck) {
  EdfWriter w;
  w.AddStream("summary", "the summary text");
  const std::string path = (root_ / "d.补充文件").string();
  std::string file = w.Build();
  // Flips one bit three bytes from the end. Open still succeeds, so the directory passes, and only
  // ReadStream's check of the stream bytes notices, with this exact message.
  file[file.size() - 3] ^= 0x10;
  // Written with ofstream rather than Save so the damaged bytes reach disk as they are.
  std::ofstream(path, std::ios::binary) << file;
  EdfReader r;
  std::string error, bytes;
  ASSERT_TRUE(r.Open(path, &error)) << error;
  EXPECT_FALSE(r.ReadStream("summary", &bytes, &error));
  EXPECT_EQ(error, "the stream is damaged");
}

}  // namespace
}  // namespace tl::edf
