#pragma once
// The import of one level of a project from an in-memory source, as the project window's imports
// run it: a specialty (TImportSingle, kind 1), a unit (TImportMonomial) or the whole project
// (TImportProject); and a section file's bill row as a row of such a source. Shared by the import
// tests and the import benchmarks.
#include <memory>

#include "tenderloom/import/level_import.h"
#include "tenderloom/import/mem_source.h"
#include "tenderloom/projectfiles/fo_files.h"

namespace tl::test {

enum class LevelKind { Specialty, Unit, Project };

// The bill row `x` of a section file as a source row: its GUID, kind, code, name, unit,
// quantity, price and amount.
inline TFBFXRowData SourceRowOf(const FBFXRecord& x) {
  TFBFXRowData r;
  r.GUID = x.UniqueCode;
  r.iType = x.iType;
  r.Code = x.Code;
  r.Name = x.Name;
  r._Unit = x._Unit;
  r.Amount = x.Amount;
  r.UnitPrice = x.UnitPrice;
  r.SumPrice = x.SumPrice;
  return r;
}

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
