// The package job and its worker thread, observed through a recording receiver.
#include <gtest/gtest.h>

#include <mutex>

#include "tenderloom/projectfiles/package_job.h"
#include "tenderloom/projectfiles/zip_archive.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tests/projectfiles/zip/zip_test_util.h"

namespace tl {
namespace {

using namespace ziptest;

// One callback as it arrived. value holds the file count for 'C' and the percent for 'P'; for 'E'
// it is 0 and the text holds the message.
struct Message {
  char kind;  // 'C' complete, 'E' error, 'P' progress
  int mode;
  int value;
  std::string text;
};

// The job calls back on its worker thread, so every callback goes through Add under the lock.
class RecordingReceiver : public ICompressReceiver {
 public:
  void CompressComplete(int mode, int fileCount) override { Add({'C', mode, fileCount, ""}); }
  void CompressError(int mode, const std::string& message) override {
    Add({'E', mode, 0, message});
  }
  void CompressProgress(int mode, int percent) override { Add({'P', mode, percent, ""}); }
  std::vector<Message> messages;

 private:
  void Add(Message m) {
    std::lock_guard<std::mutex> lock(mutex_);
    messages.push_back(std::move(m));
  }
  std::mutex mutex_;
};

// Runs one job to its end on the worker thread.
std::vector<Message> RunJob(ZipSignatures& sigs, int mode, const std::vector<std::string>& files,
                            const std::string& zipName, const std::string& destDir = "") {
  RecordingReceiver receiver;
  {
    // The thread holds references to sigs and receiver. receiver is declared outside this scope,
    // so it outlives the thread.
    TThreadCompress thread(sigs, receiver);
    thread.SetMode(mode);
    // The job is filled in through GetJob before Start. After that only the worker touches it.
    TCompressData& job = thread.GetJob();
    for (const std::string& f : files) job.AddFile(f);
    job.SetZipName(zipName);
    job.SetPassword("kq5837");
    // Zip mode receives the default empty destination.
    job.SetDestDir(destDir);
    thread.Start();
  }  // joins
  // The thread was joined when its scope closed, so messages is read here without the lock.
  return receiver.messages;
}

class PackageJobTest : public ::testing::Test {
 protected:
  ScratchDir scratch_;
  ZipSignatures sigs_;
};

TEST_F(PackageJobTest, ZipReportsProgressPerFileThenCompletion) {
  const std::string a = scratch_ / "in/工程.LH", b = scratch_ / "in/sub/BusConf.xml";
  WriteFile(a, SampleBytes(3 * 1024 * 1024, 1));
  WriteFile(b, "<BusConf/>");
  const std::string zip = scratch_ / "out.tbs";
  // The missing file sits between the two real ones, so the run must carry on past it.
  auto msgs = RunJob(sigs_, kCompressModeZip, {a, scratch_ / "in/missing.pdf", b}, zip);

  ASSERT_FALSE(msgs.empty());
  EXPECT_EQ(msgs.back().kind, 'C');
  EXPECT_EQ(msgs.back().mode, 1);
  EXPECT_EQ(msgs.back().value, 2);  // the missing file is left out
  // Progress: each file runs from 0 to 100, in order, never backwards inside a file.
  std::vector<int> starts, ends;
  int last = -1;
  // Every message but the last must be progress.
  for (size_t i = 0; i + 1 < msgs.size(); ++i) {
    ASSERT_EQ(msgs[i].kind, 'P');
    EXPECT_EQ(msgs[i].mode, 1);
    // A 0 opens a new file. Any other value must rise above the one before, so a file never goes
    // backwards.
    if (msgs[i].value == 0) {
      starts.push_back(int(i));
    } else {
      EXPECT_GT(msgs[i].value, last);
    }
    if (msgs[i].value == 100) ends.push_back(int(i));
    last = msgs[i].value;
  }
  // Two files packed give two starts and two ends; the missing file reports neither.
  EXPECT_EQ(starts.size(), 2u);
  EXPECT_EQ(ends.size(), 2u);
  EXPECT_GT(ends[0] - starts[0], 3) << "a 3 MB file reports intermediate steps";

  // Bare member names, encrypted with the password, program signatures.
  ZipReader r(sigs_);
  ASSERT_TRUE(r.Open(zip));
  ASSERT_EQ(r.Entries().size(), 2u);
  EXPECT_EQ(r.Entries()[0].name, "工程.LH");
  // The folder in/sub is dropped too: a member keeps only its file name.
  EXPECT_EQ(r.Entries()[1].name, "BusConf.xml");
  EXPECT_TRUE(r.Entries()[0].Encrypted());

  // And the same password opens it again into one folder.
  const std::string dest = scratch_ / "unpacked";
  // Unzip mode takes no file list: the package name and the destination folder are all it needs.
  msgs = RunJob(sigs_, kCompressModeUnzip, {}, zip, dest);
  ASSERT_FALSE(msgs.empty());
  EXPECT_EQ(msgs.back().kind, 'C');
  EXPECT_EQ(msgs.back().mode, 2);
  EXPECT_EQ(msgs.back().value, 2);
  EXPECT_EQ(ReadFile(dest + "/BusConf.xml"), "<BusConf/>");
  EXPECT_EQ(ReadFile(dest + "/工程.LH"), ReadFile(a));
}

TEST_F(PackageJobTest, ErrorsCarryTheWordedMessageAndNoCompletion) {
  WriteFile(scratch_ / "a.txt", "a");
  // The folder of the target does not exist, so the package cannot be created.
  auto msgs = RunJob(sigs_, kCompressModeZip, {scratch_ / "a.txt"}, scratch_ / "no/such/dir/x.zbs");
  ASSERT_FALSE(msgs.empty());
  EXPECT_EQ(msgs.back().kind, 'E');
  EXPECT_EQ(msgs.back().mode, 1);
  const std::string prefix = "压缩失败！失败原因：";
  // rfind with position 0 finds the prefix only at the very start: a starts-with check.
  EXPECT_EQ(msgs.back().text.rfind(prefix, 0), 0u) << msgs.back().text;
  EXPECT_EQ(msgs.back().text.back(), ' ');
  for (const Message& m : msgs) EXPECT_NE(m.kind, 'C');

  msgs = RunJob(sigs_, kCompressModeUnzip, {}, scratch_ / "missing.zbs", scratch_ / "d");
  // An unzip whose package is missing sends exactly one message, the error, with no progress
  // before it.
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].kind, 'E');
  EXPECT_EQ(msgs[0].text.rfind("解压失败！失败原因：", 0), 0u) << msgs[0].text;

  // Unzip without a destination does nothing at all.
  EXPECT_TRUE(RunJob(sigs_, kCompressModeUnzip, {}, scratch_ / "missing.zbs", "").empty());
}

TEST_F(PackageJobTest, UpdateKeepsOtherMembersAndReplacesNewerFiles) {
  const std::string a = scratch_ / "a.txt", b = scratch_ / "b.txt";
  WriteFile(a, "first a");
  WriteFile(b, "b");
  // a is dated an hour back. The second run's rewrite then leaves a newer on disk than a's member
  // in the package.
  fs::last_write_time(a, fs::file_time_type::clock::now() - std::chrono::hours(1));
  const std::string zip = scratch_ / "p.zbs";
  ASSERT_EQ(RunJob(sigs_, kCompressModeZip, {a, b}, zip).back().kind, 'C');

  // a changes (newer), b is listed again unchanged, c is new; b must not count as zipped.
  WriteFile(a, "second a");
  const std::string c = scratch_ / "c.txt";
  WriteFile(c, "c");
  // b is not listed this time; it must stay in the package. The count of 2 covers the replaced a
  // and the added c.
  auto msgs = RunJob(sigs_, kCompressModeZip, {a, c}, zip);
  ASSERT_EQ(msgs.back().kind, 'C');
  EXPECT_EQ(msgs.back().value, 2);

  ZipReader r(sigs_);
  ASSERT_TRUE(r.Open(zip));
  std::vector<std::string> names;
  for (const ZipEntry& e : r.Entries()) names.push_back(e.name);
  // Kept members keep their places, and the new member is appended after them.
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
  std::string text;
  ASSERT_TRUE(r.ExtractToString(0, "kq5837", text));
  EXPECT_EQ(text, "second a");
  ASSERT_TRUE(r.ExtractToString(1, "kq5837", text));
  EXPECT_EQ(text, "b");
}

TEST_F(PackageJobTest, DamagedExistingPackageFailsAndStaysAsItWas) {
  const std::string zip = scratch_ / "p.zbs";
  WriteFile(zip, "not a package");
  WriteFile(scratch_ / "a.txt", "a");
  auto msgs = RunJob(sigs_, kCompressModeZip, {scratch_ / "a.txt"}, zip);
  ASSERT_EQ(msgs.back().kind, 'E');
  EXPECT_EQ(ReadFile(zip), "not a package");
  // Only the two files written by the test remain, the damaged package and a.txt.
  EXPECT_EQ(ListTree(scratch_.path()).size(), 2u);  // no temporary file left
}

}  // namespace
}  // namespace tl
