#pragma once
// TBuilder_Common_1_0: turns the host's open project into the interchange file. It asks the
// provider for one table at a time into a dataset whose field list it fixes itself, and writes
// each row as one element: the document streams out in document order; nothing beyond the
// current table is held in memory.
#include <cstdint>

#include "tenderloom/base/mem_table.h"
#include "xchgio/xchg_settings.h"
#include "xchgio/xchgio_api.h"
#include "xchgio/xml_output.h"

namespace tl {

// The export's dataset of each provider table: Handle (integer) and UID (text 38), then the
// table's own fields. `table` is the provider operation's name without "Get" ("ProjectInfo",
// "Single_Fbfx", ...). The import uses the same lists for the host's rows, with `forMatch`
// adding Bj (text 30) after Xh and Bz (text 255) at the end to the labour and machine lists.
// Throws std::out_of_range for an unknown table.
MemTable MakeProviderDataSet(const char* table, bool forMatch = false);

class TBuilder_Common_1_0 {
 public:
  TBuilder_Common_1_0(IDataProvider_1_0* provider, bool withoutBidder, TXMLOutPut& output,
                      const TXchgSettings& settings, IXchgProgress* progress);

  // The whole project: Data, Gcxx, the optional project-level measures, every unit and
  // specialty project with its thirteen tables.
  void BuildWhole();
  // The specialty project focused in the host (provider handle -1) alone; an empty Data when
  // the host offers none.
  void BuildSingle();

 private:
  using TableFn = int32_t (IDataProvider_1_0::*)(int32_t, MemTable*);
  using ProjectFn = int32_t (IDataProvider_1_0::*)(MemTable*);

  MemTable Fetch(const char* table, TableFn fn, int32_t handle);
  MemTable Fetch(const char* table, ProjectFn fn);
  void BuildSpecialtyTables(int32_t handle);
  TItem DataItem() const;
  TItem BuildGcxx();
  TItem SpecialtyItem(const MemTable& ds, size_t row, int xh) const;
  void BuildZtgc();
  // A plain collector: each row with the named fields, leaving out `omitted` without bidder.
  void BuildCollector(const char* collector, const char* rowName, const char* table, TableFn fn,
                      int32_t handle, std::initializer_list<const char*> attrs,
                      std::initializer_list<const char*> omitted);
  void BuildBillRows(bool fbfx, int32_t handle);

  IDataProvider_1_0* provider_;
  bool withoutBidder_;
  TXMLOutPut& out_;
  const TXchgSettings& settings_;
  IXchgProgress* progress_;
};

}  // namespace tl
