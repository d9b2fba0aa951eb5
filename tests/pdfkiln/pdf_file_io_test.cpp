// Saving PDFs through a temporary file: a later save removes what a killed save left behind,
// and nothing else.
#include "pdfkiln/pdf_file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pdf_test_util.h"

namespace {

using namespace pdftest;

TEST(PdfFileIo, SaveRemovesLeftoversOfKilledSavesOnly) {
  TempDir dir;
  const std::string target = dir / "报告.pdf";
  const std::string leftover = dir / ".报告.pdf.kiln~Ab3dE9";
  const std::string held = dir / ".报告.pdf.kiln~Zz0000";  // a save still at work
  const std::vector<std::string> others = {
      dir / ".报告.pdf.backup", dir / ".报告.pdf.kiln~toolong1", dir / ".其他.pdf.kiln~Ab3dE9",
      dir / "报告.pdf.kiln~Ab3dE9"};
  WriteFile(leftover, "partial");
  WriteFile(held, "writing");
  for (const auto& f : others) WriteFile(f, "keep");
  const int fd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);

  tl::pdfkiln::WriteBytesAtomic("%PDF-1.4 bytes", target);
  EXPECT_EQ(ReadFile(target), "%PDF-1.4 bytes");
  EXPECT_FALSE(Exists(leftover));
  EXPECT_TRUE(Exists(held));
  for (const auto& f : others) EXPECT_TRUE(Exists(f)) << f;
  ::close(fd);
  // Once no save holds it any more, the next save takes it away too.
  tl::pdfkiln::WriteBytesAtomic("%PDF-1.4 again", target);
  EXPECT_FALSE(Exists(held));
  EXPECT_EQ(ListDir(dir.path()).size(), others.size() + 1);
}

// A file under our temporary name that another program has open, without our lock (a sync
// client copying the folder, a backup under way), is that program's work: a save leaves it as it
// is; once nobody has it open any more, the next save removes it.
TEST(PdfFileIo, ASaveLeavesAHalfFileAnotherProgramHasOpen) {
  TempDir dir;
  const std::string target = dir / "报告.pdf";
  const std::string copying = dir / ".报告.pdf.kiln~Qw12Er";
  WriteFile(copying, "the sync client's copy");
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  std::fflush(nullptr);
  const pid_t client = ::fork();
  ASSERT_GE(client, 0);
  if (client == 0) {
    ::close(release[1]);
    if (::open(copying.c_str(), O_RDONLY) < 0) ::_exit(1);
    (void)!::write(ready[1], "r", 1);
    char c;
    while (::read(release[0], &c, 1) > 0) {
    }
    ::_exit(0);
  }
  ::close(release[0]);
  ::close(ready[1]);
  char got = 0;
  ASSERT_EQ(::read(ready[0], &got, 1), 1);
  ::close(ready[0]);

  tl::pdfkiln::WriteBytesAtomic("%PDF-1.4 bytes", target);
  EXPECT_EQ(ReadFile(target), "%PDF-1.4 bytes");
  EXPECT_EQ(ReadFile(copying), "the sync client's copy");
  ::close(release[1]);
  ASSERT_EQ(::waitpid(client, nullptr, 0), client);
  tl::pdfkiln::WriteBytesAtomic("%PDF-1.4 again", target);
  EXPECT_FALSE(Exists(copying));
  EXPECT_EQ(ListDir(dir.path()).size(), 1u);
}

TEST(PdfFileIo, ANewFileTakesTheUmaskWhichStaysAsItWas) {
  TempDir dir;
  const mode_t before = ::umask(027);
  tl::pdfkiln::WriteBytesAtomic("%PDF-1.4 new", dir / "新.pdf");
  const mode_t during = ::umask(before);  // what the save left in force
  EXPECT_EQ(during, mode_t(027));
  struct stat st {};
  ASSERT_EQ(::stat((dir / "新.pdf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // 0666 under the mask 027
}

}  // namespace
