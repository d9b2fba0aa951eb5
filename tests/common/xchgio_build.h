#pragma once
// The tests built twice, once into the tests folder and once into the binary folder beside the
// interchange library XchgIO.Dll (compiled with TL_EXPECT_XCHGIO): which build this is, and a
// check that the library is found beside it exactly then.
#include <gtest/gtest.h>

#include "tenderloom/base/app_folder.h"
#include "tenderloom/interchange/xchg_library.h"

namespace tl::test {

#ifdef TL_EXPECT_XCHGIO
inline constexpr bool kWithLibrary = true;
#else
inline constexpr bool kWithLibrary = false;
#endif

// The library is beside the test program exactly in the build that expects it.
inline ::testing::AssertionResult LibraryAsBuilt() {
  if (FindXchgIOLibrary(BinaryDir()).has_value() == kWithLibrary)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "XchgIO.Dll " << (kWithLibrary ? "missing from " : "found in ") << BinaryDir();
}

}  // namespace tl::test
