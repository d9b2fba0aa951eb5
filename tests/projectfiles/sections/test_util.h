#pragma once
// Small helpers shared by the section-file tests.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/common/temp_folder.h"

namespace tl::test {

inline int64_t I64At(const std::string& s, size_t off) {
  int64_t v;
  std::memcpy(&v, s.data() + off, 8);
  return v;
}
inline int32_t I32At(const std::string& s, size_t off) {
  int32_t v;
  std::memcpy(&v, s.data() + off, 4);
  return v;
}
inline double F64At(const std::string& s, size_t off) {
  double v;
  std::memcpy(&v, s.data() + off, 8);
  return v;
}
inline uint8_t U8At(const std::string& s, size_t off) { return static_cast<uint8_t>(s[off]); }
// ShortString at `off`: the length byte's text.
inline std::string ShortAt(const std::string& s, size_t off) {
  return s.substr(off + 1, static_cast<unsigned char>(s[off]));
}
// Char array at `off` of `n` bytes: text up to the first zero.
inline std::string CharsAt(const std::string& s, size_t off, size_t n) {
  std::string f = s.substr(off, n);
  return f.substr(0, f.find('\0'));
}

// A fresh folder per test under the build's temp area, removed afterwards.
class TempDir {
 public:
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = MakeFreshTempFolder("tl_sections_" + std::string(info->test_suite_name()) + "_" +
                                info->name() + "_");
  }
  ~TempDir() { RemoveTempFolder(path_.string()); }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace tl::test
