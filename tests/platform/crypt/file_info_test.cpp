/*
 * Checks the records appended at the end of a file: encoding, reading the chain back from the end,
 * removing one tag, tag rules, tails that are not whole records, and tags that repeat. Records
 * stack one after another, and reading walks from the end, so the last one appended is listed
 * first. The remover gives back the file without the nearest record of a tag, or the file
 * unchanged when the tag is absent.
 */
#include "platform/crypt/file_info.h"

#include <gtest/gtest.h>

namespace tl::crypt {
namespace {

// The payload is kFileInfoSize bytes of fill, with bytes 256 and 257 set to 1 and 0. Payloads made
// with different fills therefore differ.
std::string Info(char fill) {
  std::string info(kFileInfoSize, fill);
  info[256] = 1;
  info[257] = 0;
  return info;
}

TEST(FileInfoRecords, EncodeReadRemoveRoundTrip) {
  const std::string content = "PK\x05\x06 container end";
  const std::string rec = EncodeFileInfoRecord("%Bid-1.0", Info('a'));
  // A record is the payload plus 20 bytes of framing, 280 bytes when kFileInfoSize is 260.
  ASSERT_EQ(rec.size(), 8 + kFileInfoSize + 4 + 8);
  const std::string file = content + rec;
  auto records = ReadFileInfoRecords(file);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].tag, "%Bid-1.0");
  EXPECT_EQ(records[0].info, Info('a'));
  // offset is where the record starts, which here is the end of the content.
  EXPECT_EQ(records[0].offset, content.size());
  bool removed = false;
  EXPECT_EQ(RemoveFileInfoRecord(file, "%Bid-1.0", &removed), content);
  EXPECT_TRUE(removed);
  // Removing a tag that is absent returns the input unchanged and sets removed to false.
  EXPECT_EQ(RemoveFileInfoRecord(file, "%Other", &removed), file);
  EXPECT_FALSE(removed);
}

TEST(FileInfoRecords, SeveralTagsChainAndRemoveOne) {
  const std::string file = "body" + EncodeFileInfoRecord("A", Info('1')) +
                           EncodeFileInfoRecord("%Bid-1.0", Info('2')) +
                           EncodeFileInfoRecord("C", Info('3'));
  auto records = ReadFileInfoRecords(file);
  ASSERT_EQ(records.size(), 3u);
  // Listed nearest the end first, the reverse of the order they were appended.
  EXPECT_EQ(records[0].tag, "C");
  EXPECT_EQ(records[1].tag, "%Bid-1.0");
  EXPECT_EQ(records[2].tag, "A");
  bool removed = false;
  const std::string out = RemoveFileInfoRecord(file, "%Bid-1.0", &removed);
  EXPECT_TRUE(removed);
  // Removing the middle record leaves the other two in their original order.
  EXPECT_EQ(out,
            "body" + EncodeFileInfoRecord("A", Info('1')) + EncodeFileInfoRecord("C", Info('3')));
}

TEST(FileInfoRecords, FilesWithoutWholeRecordsHaveNone) {
  const std::string rec = EncodeFileInfoRecord("%Bid-1.0", Info('a'));
  std::string longTag = rec;
  // Together with zeroTag below, corrupts the framing 12 and 11 bytes from the end, giving a tag
  // length longer than the file or a zero one. Neither may yield a record.
  longTag[longTag.size() - 12] = static_cast<char>(0xFF);  // tag length 255 + more than the file
  longTag[longTag.size() - 11] = 1;
  std::string zeroTag = rec;
  zeroTag[zeroTag.size() - 12] = 0;
  const std::string cases[] = {
      "",
      "short",
      std::string(kFileInfoMagic),
      rec.substr(1),                  // the tag cut at the front: still a record of a shorter tag?
      rec.substr(0, rec.size() - 1),  // magic cut
      longTag,
      zeroTag,
      std::string(1000, '\0'),
  };
  // Every case must lack a full "%Bid-1.0" record. rec.substr(1) may still read as a record of a
  // shorter tag, so only three cases must list nothing.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto records = ReadFileInfoRecords(cases[i]);
    for (const auto& r : records) EXPECT_NE(r.tag, "%Bid-1.0") << "case " << i;
  }
  EXPECT_TRUE(ReadFileInfoRecords(rec.substr(0, rec.size() - 1)).empty());
  EXPECT_TRUE(ReadFileInfoRecords(longTag).empty());
  EXPECT_TRUE(ReadFileInfoRecords(zeroTag).empty());
}

TEST(FileInfoRecords, TagRules) {
  // A valid tag has 1 to 255 bytes and no NUL. The encoder returns an empty string for a bad tag
  // or a payload of the wrong size.
  EXPECT_TRUE(IsValidTag("%Bid-1.0"));
  EXPECT_FALSE(IsValidTag(""));
  EXPECT_FALSE(IsValidTag(std::string(256, 'x')));
  EXPECT_TRUE(IsValidTag(std::string(255, 'x')));
  EXPECT_FALSE(IsValidTag(std::string("a\0b", 3)));
  EXPECT_TRUE(EncodeFileInfoRecord("", Info('a')).empty());
  EXPECT_TRUE(EncodeFileInfoRecord("t", "too short").empty());
}

// A file may end in two records of one tag (a sealed one written after an older one that was
// not removed). Only the one nearest the end is listed, and the remover takes exactly that one:
// the listed size is what removing the tag takes off the file.
TEST(FileInfoRecords, ARepeatedTagEndsTheChainAtTheNearerRecord) {
  // older is a plain record and sealed is a record of the same tag, built with extra fields of 10,
  // 1 and 5.
  const std::string older = EncodeFileInfoRecord("%Bid-1.0", Info('1'));  // 8 + 260 + 4 + 8 = 280
  const std::string sealed =
      EncodeSealedFileInfoRecord("%Bid-1.0", Info('2'), std::string(10, 'c'), 1, std::string(5, 's'));
  ASSERT_EQ(sealed.size(), 8u + 260 + 10 + 5 + 1 + 3 + 4 + 4 + 4 + 8);
  struct Case {
    const char* name;
    std::string file;
    size_t listed;
    std::string removedTo;  // the file after removing "%Bid-1.0"
  } cases[] = {
      {"sealed after older", "body" + older + sealed, 1, "body" + older},
      {"older after sealed", "body" + sealed + older, 1, "body" + sealed},
      {"other tag between", "body" + older + EncodeFileInfoRecord("X", Info('3')) + sealed, 2,
       "body" + older + EncodeFileInfoRecord("X", Info('3'))},
  };
  // Per case, the first listed record ends at the file's end, and removal takes off just that
  // record. For each listed tag, removing it shrinks the file by exactly that record's listed
  // size. In the third case the chain stops at the repeated tag, so older is not listed.
  for (const auto& c : cases) {
    const auto records = ReadFileInfoRecords(c.file);
    ASSERT_EQ(records.size(), c.listed) << c.name;
    EXPECT_EQ(records[0].offset + records[0].size, c.file.size()) << c.name;
    bool removed = false;
    const std::string out = RemoveFileInfoRecord(c.file, "%Bid-1.0", &removed);
    EXPECT_TRUE(removed) << c.name;
    EXPECT_EQ(out, c.removedTo) << c.name;
    for (const auto& r : records) {
      const std::string rest = RemoveFileInfoRecord(c.file, r.tag, &removed);
      EXPECT_EQ(rest.size(), c.file.size() - r.size) << c.name << " tag " << r.tag;
    }
  }
}

}  // namespace
}  // namespace tl::crypt
