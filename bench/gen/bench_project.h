#pragma once
// The world of the benchmarks that work on the bench project: a scratch folder of their own, the
// project's size read from the environment, the project generated into a work folder and packed
// as a project file, and the packed project opened as 打开 opens it. Each stops the program with
// the benchmark's name when its step fails: a benchmark whose data cannot be made has nothing to
// measure.
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "bench/gen/bench_support.h"
#include "bench/gen/project_gen.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/utils.h"

namespace tl::bench {

// A folder of the benchmark's own below the temporary folder (`name` and the process id): empty
// when made, removed with everything in it when the benchmark ends.
struct ScratchFolder {
  explicit ScratchFolder(const std::string& name)
      : path((std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid())))
                 .string()) {
    std::filesystem::remove_all(path);
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string path;
};

// The size from <prefix>_UNITS, <prefix>_SPECIALTIES and <prefix>_ROWS; `defaults` (20 x 6 x 500,
// 265 MB of section files, unless given) where they are not set.
inline TGenSize SizeFromEnv(const std::string& prefix, const TGenSize& defaults = {20, 6, 500}) {
  TGenSize size;
  size.units = EnvInt((prefix + "_UNITS").c_str(), defaults.units);
  size.specialties = EnvInt((prefix + "_SPECIALTIES").c_str(), defaults.specialties);
  size.billRows = EnvInt((prefix + "_ROWS").c_str(), defaults.billRows);
  return size;
}

// The project of `size` generated into the work folder `source`.
inline TGenResult GenerateOrDie(const char* bench, const std::string& source,
                                const TGenSize& size) {
  TGenResult gen;
  std::string error;
  if (!GenerateProject(source, size, gen, &error)) Die(bench, "generate: " + error);
  return gen;
}

// The generated project in `source` packed as the project file `container`.
inline void PackOrDie(const char* bench, ZipSignatures& sigs, const std::string& container,
                      const TGenResult& gen, const std::string& source) {
  std::string error;
  if (!ZipProject(sigs, container, "", gen.stem, source + "/", &error)) Die(bench, "zip: " + error);
}

// The project file `container` (password "1") opened as 打开 opens it: the work folder emptied,
// the file unpacked into it, the project opened over it. Null when the open itself fails (the
// caller says why, from what `io` was shown).
inline std::unique_ptr<TProjectSession> OpenPacked(const char* bench, AppContext& ctx, IUserIO& io,
                                                   const std::string& container) {
  ClearFolder(ctx, ctx.WorkDir());
  std::filesystem::create_directories(ctx.TempDir());
  std::string error;
  if (!UnzipFile(ctx.zipSignatures, container, ctx.WorkDir(), "", &error))
    Die(bench, "unzip: " + error);
  return OpenProjectWindow(ctx, io, nullptr, nullptr, container, "1");
}

}  // namespace tl::bench
