// The way back of a failed import: the working files as they were before the command, whatever
// the import did to them (rewrote, added, removed), with the grids reloaded from the files the
// commit left.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tenderloom/base/files.h"
#include "tenderloom/project/work_files_snapshot.h"
#include "tests/common/temp_folder.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

std::string Read(const std::string& p) {
  std::string b;
  ReadWholeFile(p, b);
  return b;
}
void Write(const std::string& p, const std::string& b) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << b;
}
ino_t Inode(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(ImportUndo, PutsBackEveryFileAsItWasBeforeTheCommand) {
  const std::string root = MakeFreshTempFolder("tl_undo_");
  const std::string temp = root + "Temp/", project = root + "P/";
  fs::create_directories(temp);
  fs::create_directories(project + "sub");
  Write(temp + "Temp.ids", "whole project, as saved");
  Write(temp + "U1", "unit");
  Write(temp + "S1", "specialty, typed rows not yet committed");
  Write(project + "sub/S2", "saved node");

  TImportUndo undo;
  ASSERT_TRUE(undo.TakeBefore({temp, project}));
  Write(temp + "S1", "specialty, typed rows committed");  // the commit
  ASSERT_TRUE(undo.TakeCommitted());
  const ino_t unitInode = Inode(temp + "U1");
  // The import: rewrites, adds and removes files, then fails.
  Write(temp + "Temp.ids", "half imported");
  Write(temp + "S3", "a node file the import made");
  fs::remove(project + "sub/S2");

  std::string seenByReload;
  ASSERT_TRUE(undo.Undo([&] { seenByReload = Read(temp + "S1") + "|" + Read(temp + "Temp.ids"); }));
  // The grids are reloaded from the committed files...
  EXPECT_EQ(seenByReload, "specialty, typed rows committed|whole project, as saved");
  // ...and the files end as they were before the command.
  EXPECT_EQ(Read(temp + "Temp.ids"), "whole project, as saved");
  EXPECT_EQ(Read(temp + "S1"), "specialty, typed rows not yet committed");
  EXPECT_EQ(Read(project + "sub/S2"), "saved node");
  EXPECT_FALSE(fs::exists(temp + "S3"));
  // A file nobody changed is left alone, not rewritten.
  EXPECT_EQ(Inode(temp + "U1"), unitInode);
  RemoveTempFolder(root);
}

}  // namespace
}  // namespace tl::test
