// Saving PDFs through a temporary file: a later save removes what a killed save left behind,
// and nothing else.
#include "pdfkiln/pdf_file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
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
