#pragma once
// A program folder of its own under the system temp folder, with a context over it.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tenderloom/base/text_codec.h"
#include "tenderloom/shell/app_context.h"

namespace tl::test {

class BinderFolder {
 public:
  BinderFolder() {
    static std::atomic<int> counter{0};
    root_ = (std::filesystem::temp_directory_path() /
             ("tl_binder_" + std::to_string(::getpid()) + "_" + std::to_string(counter++)))
                .string() +
            "/";
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ + "app/");
    std::filesystem::create_directories(root_ + "cache/");
  }
  ~BinderFolder() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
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
