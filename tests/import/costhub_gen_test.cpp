// The generator of the shipped column configurations refuses a broken source with the file and
// the line of the fault, and writes nothing for it.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Runs `command` through the shell with stderr folded into the captured text, reading it in
// 512-byte chunks; `status` takes the wait status from pclose, and if popen fails the output is
// empty and `status` keeps the caller's value.
std::string RunTool(const std::string& command, int& status) {
  std::string out;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return out;
  std::array<char, 512> buf{};
  while (std::fgets(buf.data(), int(buf.size()), p)) out += buf.data();
  status = ::pclose(p);
  return out;
}

struct Case {
  const char* source;
  const char* message;  // expected after "<file>:"
};

TEST(CostHubGen, BrokenSourceNamesFileAndLine) {
  const std::string tool = std::string(TL_BINARY_DIR) + "/../tools/tl_costhub_gen";
  ASSERT_TRUE(fs::exists(tool));
  const std::string root = ::testing::TempDir() + "/costhub_gen";
  const Case cases[] = {
      {"Code 序号 take=*\n", "1: a column before the first table"},
      {"# head\ntable bill 分部分项\n",
       "2: table 0 of this level is of kind \"fee\", not \"bill\""},
      {"table fee 取费表 active\n  Nope 无 take=*\n",
       "2: a table of kind \"fee\" has no column \"Nope\""},
      {"table fee 取费表\n\n  Code 序号 take=zq\n", "3: unknown side or discipline \"zq\""},
      {"table fee 取费表\n  Code 序号 take=z* lock=t*\n",
       "2: column \"Code\" is locked where it is not taken"},
      {"table fee 取费表\n  Code 序号 take=*\n  Code 序号 take=*\n",
       "3: column \"Code\" listed twice"},
      {"table fee 取费表 extend=x\n", "1: extend is not a whole number"},
      {"table fee 取费表 active\n", "1: the level needs 16 tables, the source has 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // Each case starts from an empty root, so an output file left by an earlier case cannot decide
    // this one.
    fs::remove_all(root);
    fs::create_directories(root + "/src");
    std::ofstream(root + "/src/ColumnConfig.txt") << c.source;
    int status = 0;
    // Single quotes keep a temporary directory with spaces in its name as one argument.
    const std::string out = RunTool("'" + tool + "' '" + root + "/src' '" + root + "/out'", status);
    EXPECT_NE(status, 0);
    // The fault reads as path, line and message, e.g. ".../src/ColumnConfig.txt:1: a column before
    // the first table" for the first case.
    EXPECT_NE(out.find(root + "/src/ColumnConfig.txt:" + c.message), std::string::npos) << out;
    // A refused source must leave no generated configuration behind.
    EXPECT_FALSE(fs::exists(root + "/out/CostHub/ColumnConfig.xml"));
  }
  fs::remove_all(root);
}

}  // namespace
