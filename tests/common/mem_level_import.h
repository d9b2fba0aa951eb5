#pragma once
// The import of one level of a project from an in-memory source, as the project window's imports
// run it: a specialty (TImportSingle, kind 1), a unit (TImportMonomial) or the whole project
// (TImportProject). Shared by the import tests and the import benchmarks.
#include <memory>

#include "tenderloom/import/level_import.h"
#include "tenderloom/import/mem_source.h"

namespace tl::test {

enum class LevelKind { Specialty, Unit, Project };

// The level's import over `data`; its file is set by the caller.
inline std::unique_ptr<TImportLevel> MemLevelImport(LevelKind kind,
                                                    std::shared_ptr<TMemSourceData> data,
                                                    const TImportEnv& env) {
  IPtr<IInterface> src = MakeMemDataSource(std::move(data));
  if (kind == LevelKind::Specialty) {
    auto s = std::make_unique<TImportSingle>(1, env);
    s->Source = src.Query<IDataSingle>();
    return s;
  }
  if (kind == LevelKind::Unit) {
    auto m = std::make_unique<TImportMonomial>(env);
    m->Source = src.Query<IDataMonomial>();
    return m;
  }
  auto p = std::make_unique<TImportProject>(env);
  p->Source = src.Query<IDataProject>();
  return p;
}

}  // namespace tl::test
