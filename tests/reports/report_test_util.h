#pragma once
// Helpers of the report tests: a scratch folder and running the real PDF tools.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "tests/common/temp_folder.h"

namespace tl::reports::testing {

// A scratch folder of this test program, named after `name`, emptied at each call and removed
// when the program ends (the tests hand its path on, so no object of theirs can own it).
inline std::string ScratchDir(const std::string& name) {
  struct Made {
    std::set<std::string> folders;
    ~Made() {
      for (const std::string& f : folders) tl::test::RemoveTempFolder(f);
    }
  };
  static Made made;
  auto d = std::filesystem::temp_directory_path() /
           ("tl_reports_" + name + "_" + std::to_string(::getpid()));
  std::filesystem::remove_all(d);
  std::filesystem::create_directories(d);
  made.folders.insert(d.string());
  return d.string();
}

struct CommandResult {
  int status = -1;
  std::string out;
};

// Runs a shell command (arguments quoted by the caller) and gathers its standard output.
inline CommandResult RunCommand(const std::string& cmd) {
  CommandResult r;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  r.status = ::pclose(p);
  return r;
}

}  // namespace tl::reports::testing
