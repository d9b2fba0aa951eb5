// The data generator refuses sources that would ship a grid the program cannot bind or a
// template that does not fit its grid, naming the file and line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tenderloom/base/files.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/project/grid_template.h"
#include "tests/common/temp_folder.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary root holding src/grids and src/templates. The root is seeded
// with a GridColumns.txt that lays out TreeList_QF with three columns, bound to 编号, 内容 and
// FlagLock in that order, plus DefaultRows=2. A test overwrites or adds source files and then
// calls Run.
class DataGen : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test::MakeFreshTempFolder("tl_datagen_");
    fs::create_directories(root_ / "src" / "grids");
    fs::create_directories(root_ / "src" / "templates");
    Write("grids/GridColumns.txt",
          "[TreeList_QF]\nDefaultRows=2\n|编号|编号|50|0|2|ZT|ZT\n|内容|内容|200|0|0|ZT|T\n"
          "|FLAGLOCK|FlagLock|60|1|0|-|ZT\n");
  }
  void TearDown() override { test::RemoveTempFolder(root_.string()); }

  // Paths are relative to src, and the parent folders are made first so that files such as
  // files/TS.ini can be written. Binary mode writes the bytes exactly as given, including a byte
  // order mark or invalid bytes.
  void Write(const std::string& rel, const std::string& text) {
    fs::path p = root_ / "src" / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  // Runs the tool; returns its exit code and puts its messages in `out`.
  int Run(std::string& out) {
    // The tool is found one folder above TL_BINARY_DIR, under tools, and receives the source and
    // output folders as its two arguments.
    std::string tool = std::string(TL_BINARY_DIR) + "/../tools/tl_datagen";
    std::string log = (root_ / "log.txt").string();
    // Standard output and standard error both go to one log, so a test can search a single string
    // for the file and line that the tool names.
    std::string cmd = "'" + tool + "' '" + (root_ / "src").string() + "' '" +
                      (root_ / "out").string() + "' >'" + log + "' 2>&1";
    // std::system returns the shell's status rather than the bare exit code, so callers only
    // compare it with zero.
    int rc = std::system(cmd.c_str());
    ReadWholeFile(log, out);
    return rc;
  }
  fs::path root_;
};

TEST_F(DataGen, WritesTheLayoutAndPlacesTemplateCellsByBindingName) {
  // The @columns line lists 内容 before 编号, but each cell is placed by binding name into the
  // layout's order. @disciplines 1,3 makes {T} expand once per listed discipline, and the row
  // marked 0@3 goes only into the second output file.
  Write("templates/qf.tpl",
        "@grid TreeList_QF\n@file 取费模板/{T}.qf\n@disciplines 1,3\n@set FlagLock=1\n"
        "@columns 内容|编号\n0|分部分项工程费|一\n1|其中:人工费|1\n0@3|安装费用|二\n");
  std::string out;
  ASSERT_EQ(Run(out), 0) << out;
  EXPECT_TRUE(fs::exists(root_ / "out" / "GridColumns.ini"));
  TreeList t("TreeList_QF");
  for (const char* n : {"a", "b", "c"}) t.AddColumn(TreeListColumn::Named(n));
  ASSERT_TRUE(LoadGridTemplate(t, (root_ / "out" / "取费模板" / "建筑.qf").string()));
  // Count includes nested rows: the top row and its one child. The @set line is what puts "1" into
  // the child's FlagLock cell in column 2.
  ASSERT_EQ(t.Count(), 2u);  // the row for type 3 only is left out
  EXPECT_EQ(t.Top(0)->Text(0), "一");
  EXPECT_EQ(t.Top(0)->Text(1), "分部分项工程费");
  EXPECT_EQ(t.Top(0)->Child(0)->Text(2), "1");
  ASSERT_TRUE(LoadGridTemplate(t, (root_ / "out" / "取费模板" / "安装.qf").string()));
  EXPECT_EQ(t.TopCount(), 2u);
}

TEST_F(DataGen, AcceptsAByteOrderMark) {
  // Both the layout and a file under files/ start with the UTF-8 byte order mark. The copy written
  // to out/TS.ini must come out without it.
  Write("grids/GridColumns.txt",
        "\xEF\xBB\xBF[TreeList_QF]\n|编号|编号|50|0|2|ZT|ZT\n|FLAGLOCK|FlagLock|60|1|0|-|ZT\n");
  Write("files/TS.ini", "\xEF\xBB\xBF[TS]\n");
  std::string out;
  ASSERT_EQ(Run(out), 0) << out;
  std::string ts;
  ASSERT_TRUE(ReadWholeFile((root_ / "out" / "TS.ini").string(), ts));
  EXPECT_EQ(ts, "[TS]\n");
}

TEST_F(DataGen, RefusesBrokenSources) {
  const struct {
    const char* what;
    const char* file;
    const char* text;
    const char* message;
  } cases[] = {
      {"unknown binding name", "templates/a.tpl",
       "@grid TreeList_QF\n@file x.QF\n@columns 合价\n0|1\n", "a.tpl:3"},
      {"unknown grid", "templates/a.tpl", "@grid TreeList_Nothing\n", "unknown grid"},
      {"level skipped", "templates/a.tpl",
       "@grid TreeList_QF\n@file x.QF\n@columns 内容\n0|a\n2|b\n", "a.tpl:5"},
      {"cell count", "templates/a.tpl", "@grid TreeList_QF\n@file x.QF\n@columns 内容\n0|a|b\n",
       "a.tpl:4"},
      {"column fields", "grids/GridColumns.txt", "[TreeList_QF]\n|编号|编号|50|0|2|ZT\n",
       "GridColumns.txt:2"},
      {"side letters", "grids/GridColumns.txt", "[TreeList_QF]\n|编号|编号|50|0|2|ZB|ZT\n",
       "GridColumns.txt:2"},
      {"text GBK lacks", "templates/a.tpl", "@grid TreeList_QF\n@file x.QF\n@columns 内容\n0|€ 😀\n",
       "a.tpl:4"},
      {"not UTF-8", "files/Config.ini", "[Other]\n\xff\xfe=1\n", "Config.ini"},
  };
  for (const auto& c : cases) {
    TearDown();  // each case starts from a fresh source folder; the last one goes in TearDown
    SetUp();
    // Only the file named by the case is broken; every other source keeps its valid default. A
    // failure can therefore be blamed on that file alone.
    Write(c.file, c.text);
    std::string out;
    EXPECT_NE(Run(out), 0) << c.what;
    // The message must name the file, and for line errors the line. For example, "a.tpl:3" is the
    // @columns line naming 合价, which is absent from the layout, and "a.tpl:5" is a level-2 row
    // placed directly under a level-0 row.
    EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
  }
}

}  // namespace
}  // namespace tl
