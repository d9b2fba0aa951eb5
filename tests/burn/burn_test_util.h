#pragma once
// Helpers of the burn tests: a small project container with an index file, and what xorriso says
// about an image.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/projectfiles/zip_signatures.h"

namespace tl::test {

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// An index file whose six leading texts end with the watermark code.
inline std::string IndexWithWatermark(const std::string& code) {
  std::string b("\x0d\x00\x00\x00", 4);
  auto text = [&b](const std::string& t) {
    const uint32_t n = uint32_t(t.size());
    for (int i = 0; i < 4; ++i) b.push_back(char((n >> (8 * i)) & 0xFF));
    b += t;
  };
  for (const char* t : {"p", "i", "d", "x", "y"}) text(t);
  text(code);
  return b;
}

// A project container `zipName` holding P.idx (with the watermark code) and P.ids.
inline bool MakeContainer(ZipSignatures& sigs, const std::string& workDir,
                          const std::string& zipName, const std::string& code) {
  WriteBytes(workDir + "P.idx", IndexWithWatermark(code));
  WriteBytes(workDir + "P.ids", std::string(3000, 's'));
  std::string error;
  return ZipProject(sigs, zipName, "", "P", workDir, &error);
}

// stdout and stderr of a shell command.
inline std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

}  // namespace tl::test
