#pragma once
// What an import test compares before and after a command: the bytes of every working file,
// and the rows a specialty's section file holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tenderloom/base/files.h"
#include "tenderloom/projectfiles/fo_files.h"

namespace tl::test {

// Every regular file below the folders (a missing folder holds nothing), by path, with its bytes.
inline std::map<std::string, std::string> FilesBelow(const std::vector<std::string>& folders) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> out;
  for (const std::string& folder : folders) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) continue;
    for (const auto& e : fs::recursive_directory_iterator(folder))
      if (e.is_regular_file()) ReadWholeFile(e.path().string(), out[e.path().string()]);
  }
  return out;
}

// "code name" of every bill row of a specialty's section file.
inline std::vector<std::string> BillRows(const std::string& file) {
  TfoSingleFile f;
  f.SetFileName(file);
  EXPECT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
  std::vector<std::string> out;
  for (int32_t i = 0; i < f.Section.GetCount(); ++i)
    out.push_back(f.Section.GetItem(i)->Rec.Code + " " + f.Section.GetItem(i)->Rec.Name);
  return out;
}

}  // namespace tl::test
