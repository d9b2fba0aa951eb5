#pragma once
// What the import benchmarks import: every node file of a project made by bench/gen (each
// specialty's bill items and fee rows, each unit's fee rows) as an in-memory source holding the
// rows the file holds, and the whole project; and the import of all of them, one level after
// another, as the project window's imports run them.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/gen/bench_support.h"
#include "tenderloom/import/level_import.h"
#include "tenderloom/import/mem_source.h"
#include "tenderloom/projectfiles/fo_files.h"
#include "tests/common/mem_level_import.h"

namespace tl::bench {

using TargetKind = test::LevelKind;

struct ImportTarget {
  TargetKind kind;
  std::string name;  // the file below the project's work folder: "<stem>/<id>", "<stem>.ids"
  std::shared_ptr<TMemSourceData> data;
};

namespace detail {

inline TGUID GuidOr(const TGUID& g) {
  return g == TGUID{} ? NewGUID() : g;
}

inline TFetchFeeRowData FeeRow(const FetchFeeRecord& x) {
  TFetchFeeRowData r;
  r.GUID = GuidOr(x.UniqueCode);
  r.MarkCode = x.MarkCode;
  r.Code = x.Code;
  r.Name = x.Name.empty() ? x.MarkCode : x.Name;
  r.SumPrice = x.SumPrice;
  return r;
}

}  // namespace detail

// The targets of the project `stem` generated into `folder`; `rows` receives the source rows.
inline std::vector<ImportTarget> ImportTargets(const std::string& folder, const std::string& stem,
                                               size_t& rows) {
  namespace fs = std::filesystem;
  std::vector<ImportTarget> targets;
  rows = 0;
  for (const auto& e : fs::directory_iterator(folder + "/" + stem)) {
    const std::string name = stem + "/" + e.path().filename().string();
    auto data = std::make_shared<TMemSourceData>();
    TfoSingleFile single;
    single.SetFileName(e.path().string());
    if (single.ReadHeader() && single.LoadTables() && single.Section.Count() > 0) {
      auto& bills = data->FBFX(TMemTable::FBFX);
      for (int i = 0; i < single.Section.Count(); ++i) {
        const FBFXRecord& x = single.Section.GetItem(i)->Rec;
        TFBFXRowData r = test::SourceRowOf(x);
        r.GUID = detail::GuidOr(x.UniqueCode);
        bills.push_back(std::move(r));
      }
      for (int i = 0; i < single.QF.Count(); ++i)
        data->Fee(TMemTable::FetchFee).push_back(detail::FeeRow(single.QF.GetItem(i)->Rec));
      rows += bills.size() + size_t(single.QF.Count());
      targets.push_back({TargetKind::Specialty, name, data});
      continue;
    }
    TfoMonFile unit;
    unit.SetFileName(e.path().string());
    if (!unit.ReadHeader() || !unit.LoadTables())
      Die("import targets", name + ": " + unit.LastError());
    for (int i = 0; i < unit.MFee.Count(); ++i)
      data->Fee(TMemTable::FetchFee).push_back(detail::FeeRow(unit.MFee.GetItem(i)->Rec));
    rows += size_t(unit.MFee.Count());
    targets.push_back({TargetKind::Unit, name, data});
  }
  targets.push_back({TargetKind::Project, stem + ".ids", std::make_shared<TMemSourceData>()});
  return targets;
}

// Imports every target into the file `fileOf` names for it: each specialty (TImportSingle),
// each unit (TImportMonomial), the whole project (TImportProject).
inline void ImportAll(const std::vector<ImportTarget>& targets,
                      const std::function<std::string(const ImportTarget&)>& fileOf,
                      const TImportEnv& env) {
  for (const ImportTarget& t : targets) {
    std::unique_ptr<TImportLevel> level = test::MemLevelImport(t.kind, t.data, env);
    level->SetFileName(fileOf(t));
    if (!level->Execute()) Die("import", t.name + ": " + level->LastError());
  }
}

}  // namespace tl::bench
