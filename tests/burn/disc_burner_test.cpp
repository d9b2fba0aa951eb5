// The writing component over libburn's image-file drive: the image holds the staging folder's
// files under their own (Chinese) names and the volume label, as xorriso reads them.
#include "tenderloom/burn/disc_burner.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "burn_test_util.h"
#include "tests/common/temp_folder.h"

namespace tl {
namespace {

// State shared between the test thread and the burner's callbacks; every field is touched only
// under m, and done is set once, by the finish callback, after error and ok are filled in.
struct WriteWait {
  std::mutex m;
  std::condition_variable cv;
  bool done = false, ok = false;
  std::string error;
  std::vector<std::string> debug;
};

// Starts the write and blocks for up to 60 seconds. It returns true only if StartWrite accepted
// the job, the finish callback ran within the wait, and that callback reported success.
bool WriteImage(IDiscBurner& b, const TBurnSettings& settings, WriteWait& w) {
  const bool started = b.StartWrite(
      settings,
      [&w](const std::string& t) {
        std::lock_guard<std::mutex> l(w.m);
        w.debug.push_back(t);
      },
      [&w](bool ok, const std::string& error) {
        std::lock_guard<std::mutex> l(w.m);
        w.error = error;
        w.done = true;
        w.ok = ok;
        w.cv.notify_all();
      });
  if (!started) return false;
  std::unique_lock<std::mutex> l(w.m);
  // wait_for with a predicate returns the predicate's value, so a timeout yields false. The lock
  // is still held when ok is read after the &&.
  return w.cv.wait_for(l, std::chrono::seconds(60), [&w] { return w.done; }) && w.ok;
}

TEST(DiscBurner, WritesTheStagingFolderIntoAnImageFileWithItsLabel) {
  test::TempFolder dir("tl_burn_image_");
  const std::string staging = dir.path() + "Temp/";
  test::WriteBytes(staging + "办公楼工程.LHZ", std::string(5000, 'z'));
  test::WriteBytes(staging + "说明/附件.txt", "附件");
  const std::string image = dir.path() + "disc.iso";
  // One image path is given, so the burner offers exactly one device, the image-file drive checked
  // below.
  auto burner = MakeLibBurnBurner({image}, false);
  ASSERT_TRUE(burner->Initialize());
  const auto devices = burner->Devices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0], "映像文件: " + image);
  ASSERT_TRUE(burner->SelectDevice(0));
  EXPECT_TRUE(burner->DiscReady(5000));
  int files = 0, folders = 0;
  std::string error;
  // The staging folder holds two files, one of them inside the folder 说明, hence 2 files and 1
  // folder.
  ASSERT_TRUE(burner->BuildImage(staging, &files, &folders, &error)) << error;
  EXPECT_EQ(files, 2);
  EXPECT_EQ(folders, 1);
  TBurnSettings settings;
  settings.volumeLabel = "办公楼工程";
  WriteWait wait;
  ASSERT_TRUE(WriteImage(*burner, settings, wait))
      << wait.error << (wait.debug.empty() ? "" : wait.debug.back());
  // Lists the root and the contents of /说明 from the Rock Ridge tree, which xorriso reads by
  // default, together with the volume summary.
  const std::string listing = test::RunCommand("xorriso -indev '" + image + "' -ls / '/说明/*'");
  EXPECT_NE(listing.find("办公楼工程.LHZ"), std::string::npos) << listing;
  EXPECT_NE(listing.find("附件.txt"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Volume id    : '办公楼工程'"), std::string::npos) << listing;
  // The Joliet tree carries the same names for Windows readers.
  const std::string joliet =
      test::RunCommand("xorriso -read_fs norock -indev '" + image + "' -ls /");
  EXPECT_NE(joliet.find("办公楼工程.LHZ"), std::string::npos) << joliet;
}

TEST(DiscBurner, ALongChineseNameReachesTheJolietTreeWhole) {
  test::TempFolder dir("tl_burn_long_");
  const std::string staging = dir.path() + "Temp/";
  // 80 Chinese characters and the extension: 84 UTF-16 units (Joliet's standard limit is 64).
  std::string name;
  const char* words[] = {"杭州市", "西湖区", "文一路", "第三", "中学", "教学楼", "及", "配套",
                         "工程"};
  // Each of these characters is 3 bytes in UTF-8, so 240 bytes is 80 characters. Three rounds of
  // the 21-character word list give 63 characters, and the fourth round stops at exactly 80 once 及
  // is added.
  while (name.size() < 80 * 3)
    for (const char* w : words)
      if (name.size() < 80 * 3) name += w;
  // substr trims any overshoot of the last word. Since every piece is made of whole 3-byte
  // characters, the cut lands on a character boundary.
  name = name.substr(0, 80 * 3) + ".LHZ";
  test::WriteBytes(staging + name, std::string(3000, 'z'));
  const std::string image = dir.path() + "disc.iso";
  auto burner = MakeLibBurnBurner({image}, false);
  ASSERT_TRUE(burner->Initialize());
  ASSERT_EQ(burner->Devices().size(), 1u);
  ASSERT_TRUE(burner->SelectDevice(0));
  ASSERT_TRUE(burner->DiscReady(5000));
  int files = 0, folders = 0;
  std::string error;
  ASSERT_TRUE(burner->BuildImage(staging, &files, &folders, &error)) << error;
  TBurnSettings settings;
  settings.volumeLabel = "教学楼";
  WriteWait wait;
  ASSERT_TRUE(WriteImage(*burner, settings, wait)) << wait.error;
  const std::string joliet =
      test::RunCommand("xorriso -read_fs norock -indev '" + image + "' -ls /");
  // The name is matched between quotes, so a shortened Joliet name would not count as found.
  EXPECT_NE(joliet.find("'" + name + "'"), std::string::npos) << joliet;
  const std::string rockRidge = test::RunCommand("xorriso -indev '" + image + "' -ls /");
  EXPECT_NE(rockRidge.find("'" + name + "'"), std::string::npos) << rockRidge;
}

TEST(DiscBurner, AnEmptyFolderHoldsNothingToBurn) {
  test::TempFolder dir("tl_burn_empty_");
  // The staging folder exists but stays empty.
  std::filesystem::create_directories(dir.path() + "Temp");
  auto burner = MakeLibBurnBurner({dir.path() + "disc.iso"}, false);
  ASSERT_TRUE(burner->Initialize());
  // The device list is fetched before selecting, the same order the other tests follow.
  burner->Devices();
  ASSERT_TRUE(burner->SelectDevice(0));
  // Both counts start at -1, so a sum of 0 shows that BuildImage overwrote them.
  int files = -1, folders = -1;
  ASSERT_TRUE(burner->BuildImage(dir.path() + "Temp/", &files, &folders, nullptr));
  EXPECT_EQ(files + folders, 0);
  // With only one device, index 1 is out of range and is refused.
  EXPECT_FALSE(burner->SelectDevice(1));
}

}  // namespace
}  // namespace tl
