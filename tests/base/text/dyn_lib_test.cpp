/*
 * Exercises DynLib on a small fixture library: loading it, looking up an exported function by name
 * and calling it, and moving and unloading the handle. It also checks the error text for an
 * unknown symbol, a missing file and a file that is not a library, and the path
 * LibraryPathInBinaryDir builds.
 */
#include "tenderloom/base/dyn_lib.h"

#include <gtest/gtest.h>

#include "tenderloom/base/files.h"
#include "test_dir.h"

namespace tl {
namespace {

TEST(DynLib, LoadsAndFindsSymbols) {
  DynLib lib;
  ASSERT_TRUE(lib.Load(TL_DYNLIB_FIXTURE)) << lib.error();
  EXPECT_TRUE(lib.loaded());
  auto answer = reinterpret_cast<int (*)()>(lib.Symbol("tl_fixture_answer"));
  ASSERT_NE(answer, nullptr) << lib.error();
  EXPECT_EQ(answer(), 42);

  EXPECT_EQ(lib.Symbol("NoSuchExport"), nullptr);
  EXPECT_NE(lib.error().find("NoSuchExport"), std::string::npos) << lib.error();

  // The move leaves the source unloaded. After Unload, lookups return null even for a symbol that
  // existed.
  DynLib moved(std::move(lib));
  EXPECT_TRUE(moved.loaded());
  EXPECT_FALSE(lib.loaded());
  moved.Unload();
  EXPECT_FALSE(moved.loaded());
  EXPECT_EQ(moved.Symbol("tl_fixture_answer"), nullptr);
}

TEST(DynLib, MissingFileNamesTheFile) {
  test::TempDir dir;
  DynLib lib;
  EXPECT_FALSE(lib.Load(dir / "XchgIO.Dll"));
  EXPECT_FALSE(lib.loaded());
  // The message for a missing file names the file and its folder, with a trailing slash.
  EXPECT_EQ(lib.error(),
            "缺少程序库“XchgIO.Dll”（在“" + dir.path() + "/”中没有找到），请重新安装程序。");
}

TEST(DynLib, NotALibraryIsAnError) {
  test::TempDir dir;
  ASSERT_TRUE(WriteFileAtomic(dir / "Pdfkiln.dll", "MZ this is not a shared object"));
  DynLib lib;
  EXPECT_FALSE(lib.Load(dir / "Pdfkiln.dll"));
  EXPECT_NE(lib.error().find("Pdfkiln.dll"), std::string::npos) << lib.error();
  EXPECT_FALSE(lib.Load(""));
  EXPECT_FALSE(lib.error().empty());
}

TEST(DynLib, PathInBinaryDir) {
  const std::string p = LibraryPathInBinaryDir("CostHubPlugIn.dll");
  ASSERT_GT(p.size(), std::string("CostHubPlugIn.dll").size());
  // 18 is the length of "/CostHubPlugIn.dll", so the path must end with the name joined by a
  // slash.
  EXPECT_EQ(p.substr(p.size() - 18), "/CostHubPlugIn.dll");
}

}  // namespace
}  // namespace tl
