#pragma once
// The outside programs the tests check output with (qpdf, pdftotext, xmllint, sqlite3, zbarimg,
// ImageMagick's compare, ...). scripts/install-deps.sh installs every one of them, so a missing
// one is a broken machine: the test fails and says so, it never skips.
//
//   ASSERT_TRUE(test::ToolInstalled("pdftotext"));
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tl::test {

inline ::testing::AssertionResult ToolInstalled(const std::string& tool) {
  const std::string probe = "command -v '" + tool + "' >/dev/null 2>&1";
  if (std::system(probe.c_str()) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << tool << " is not installed; scripts/install-deps.sh installs it (make test runs it)";
}

}  // namespace tl::test
