#pragma once
// Name groups of the program folder's MH.dat: one group a line, the words of a group separated
// by ",". The file (GBK) is read once, on first use, and kept for the rest of the run.
#include <string>
#include <string_view>
#include <vector>

namespace tl {

class MHDat {
 public:
  explicit MHDat(std::string appPath) : appPath_(std::move(appPath)) {}

  // Index (from 0) of the first line all of whose words occur in `name`; -1 when no line
  // matches or the file is missing. A line without words matches every name.
  int GroupOf(std::string_view name);

  // Forgets the cached text; the next GroupOf reads the file again.
  void Reset();

 private:
  void Load();

  std::string appPath_;
  bool loaded_ = false;
  std::vector<std::vector<std::string>> groups_;
};

}  // namespace tl
