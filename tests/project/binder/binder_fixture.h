#pragma once
// A program folder of its own under the system temp folder, with a context over it.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tenderloom/base/text_codec.h"
#include "tenderloom/shell/app_context.h"
#include "tests/common/temp_folder.h"

namespace tl::test {

class BinderFolder {
 public:
  BinderFolder() : root_(MakeFreshTempFolder("tl_binder_")) {
    std::filesystem::create_directories(root_ + "app/");
    std::filesystem::create_directories(root_ + "cache/");
  }
  ~BinderFolder() { RemoveTempFolder(root_); }
  std::string app() const { return root_ + "app/"; }
  std::string cache() const { return root_ + "cache/"; }
  // Writes an ini file (UTF-8 text given, stored as GBK like the real files).
  void WriteIni(const std::string& name, const std::string& utf8) const {
    std::ofstream(app() + name, std::ios::binary) << Utf8ToGbk(utf8);
  }
  std::unique_ptr<AppContext> Context() const {
    return std::make_unique<AppContext>(app(), cache());
  }

 private:
  std::string root_;
};

}  // namespace tl::test
