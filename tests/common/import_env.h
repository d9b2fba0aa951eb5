#pragma once
// What an import needs in a test's folders: column configurations that take every table and
// every column (nothing hidden, nothing protected, so every field an import writes can be
// compared), and section files filled by the test.
#include <gtest/gtest.h>

#include <string>

#include "tenderloom/exchange/fo_configs.h"
#include "tenderloom/projectfiles/fo_files.h"

namespace tl::test {

// `tables` tables of one level, each active on both sides, each with `columns` columns shown on
// both sides.
inline void WriteOpenConfig(const std::string& folder, ColumnConfigLevel level, int tables,
                            int columns = 40) {
  TfoConfigs cfg;
  for (int t = 0; t < tables; ++t) {
    auto* table = static_cast<TfoTable*>(cfg.AddNew());
    table->Active = table->ZBActive = table->TBActive = true;
    for (int i = 0; i < columns; ++i) {
      auto* col = static_cast<TfoColumn*>(table->AddNew());
      col->ztVisible = col->ttVisible = true;
    }
  }
  std::string error;
  ASSERT_TRUE(WriteColumnConfigs(folder, level, cfg, &error)) << error;
}

// The open configurations of all three levels, with as many tables as each level has: 16 for
// a specialty, 7 for a unit, 14 for the whole project.
inline void WriteOpenConfigs(const std::string& folder) {
  WriteOpenConfig(folder, ColumnConfigLevel::Specialty, 16);
  WriteOpenConfig(folder, ColumnConfigLevel::Monomial, 7);
  WriteOpenConfig(folder, ColumnConfigLevel::Project, 14);
}

// A section file of kind File at `name`: its lists filled by `fill(file)`, then written.
template <class File, class Fill>
void WriteSectionFile(const std::string& name, Fill fill) {
  File f;
  f.SetFileName(name);
  ASSERT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
  fill(f);
  for (TfoTableList* l : f.Lists()) ASSERT_TRUE(f.RewriteTable(*l)) << f.LastError();
  ASSERT_TRUE(f.WriteHeader()) << f.LastError();
}

// Appends `n` rows to `list`, row i filled by `fill(record, i)`.
template <class List, class FillRow>
void AddRows(List& list, int n, FillRow fill) {
  for (int i = 0; i < n; ++i) fill(*list.GetItem(list.Append()), i);
}

}  // namespace tl::test
