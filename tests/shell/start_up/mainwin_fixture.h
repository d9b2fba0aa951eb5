#pragma once
// A fresh program folder under the system temp folder, removed at the end, with helpers to
// write GBK ini files into it.
#include <filesystem>
#include <fstream>
#include <string>

#include "tenderloom/base/text_codec.h"
#include "tests/common/temp_folder.h"

namespace tl::test {

class ProgramFolder {
 public:
  ProgramFolder() : path_(MakeFreshTempFolder("tl_mainwin_")) {}
  ~ProgramFolder() { RemoveTempFolder(path_); }
  const std::string& path() const { return path_; }
  // Writes `utf8` as GBK into path() + name (folders created).
  void WriteGbk(const std::string& name, const std::string& utf8) const {
    WriteBytes(name, Utf8ToGbk(utf8));
  }
  void WriteBytes(const std::string& name, const std::string& bytes) const {
    std::filesystem::path p(path_ + name);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(path_ + name); }

 private:
  std::string path_;
};

}  // namespace tl::test
