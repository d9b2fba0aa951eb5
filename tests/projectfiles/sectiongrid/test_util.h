#pragma once
// Small helpers for the grid-binding and record-list tests: a scratch folder per test and a
// container file with one section of our own making.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tenderloom/base/files.h"
#include "tenderloom/base/tree_list.h"

namespace tl::testing {

class ScratchDir {
 public:
  ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tl_secgrid_XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A container file whose only section starts at 1024 (the bytes below it are zero).
inline std::string MakeContainerFile(const ScratchDir& dir, const std::string& name = "t.ids") {
  std::string path = dir.File(name);
  WriteFileAtomic(path, std::string(1024, '\0'));
  return path;
}

// Adds one column per save key (column name "c<index>"), in the given order.
template <class Keys>
void AddKeyColumns(TreeList& tree, const Keys& keys) {
  for (const auto& k : keys) {
    TreeListColumn c;
    c.name = std::string("c").append(std::to_string(tree.ColumnCount()));
    c.caption = k;
    c.saveKey = k;
    tree.AddColumn(c);
  }
}

}  // namespace tl::testing
