// Feeds arbitrary bytes to the interchange XML loader, as a whole-project file and as a
// single-specialty file, against a small host project, into an in-memory temporary database,
// then reads every table back through the reader's copy. Any input must end in rows, a refusal
// or a clean error, never a crash, a hang or a statement the file shaped.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/xchgio/mem_publisher.h"
#include "xchgio/database_file.h"
#include "xchgio/xchg_settings.h"
#include "xchgio/xml_union_data.h"

namespace {

using namespace tl;
using namespace tl::xchg_test;

IPtr<TMemProvider> Host() {
  IPtr<TMemProvider> p(new TMemProvider);
  const std::string g1 = "{00000001-0000-4000-8000-000000000001}";
  const std::string g2 = "{00000002-0000-4000-8000-000000000002}";
  p->Put("GetProjectInfo", 0,
         Table({"Handle", "UID", "Mc", "Nr", "Dm", "Bz"},
               {{1, g1, "名称", "", "Prj_ProjectName", ""}}));
  p->Put("GetMonomial", 0, Table({"Handle", "UID", "Mc", "Je", "Bz"}, {{1000, g1, "u", 1.0, ""}}));
  for (int32_t h : {1000, -1})
    p->Put("GetSingle", h,
           Table({"Handle", "UID", "Lx", "Mc", "Je", "Bz"}, {{1001, g2, 1, "s", 1.0, ""}}));
  for (int32_t h : {1001, -1}) {
    p->Put("GetSingle_Cl", h,
           Table({"Handle", "UID", "Bm", "Mc", "Ggxx", "Dw"}, {{1, g1, "0401", "水泥", "", "t"}}));
    p->Put("GetSingle_Zcb", h, Table({"Handle", "UID", "Mc", "Dm"}, {{1, g2, "总包", "ZCB"}}));
    p->Put("GetSingle_FetchFee", h, Table({"Handle", "UID", "Dm"}, {{1, g1, "F1"}}));
  }
  return p;
}

void Run(const TXMLDocument& doc, IDataProvider_1_0* provider, bool single, bool ggxx) {
  TXchgContext ctx("");
  ctx.Settings.ImportBySingle = single;
  ctx.Settings.Ggxx = ggxx;
  TDataBaseFile db(":memory:", &ctx.Errors, /*create=*/true);
  db.CreateSchema();
  TXMLUnionData_1_0 loader(provider, doc, db, ctx);
  bool accepted = single ? loader.LoadSingle() : loader.LoadWhole();
  if (!accepted) return;
  for (const TTableDef& t : Schema_1_0()) {
    MemTable ds;
    for (const TColumnDef& c : t.columns) ds.AddField(c.name, FieldType::String);
    db.CopyTable(ds, t, t.HasPHandle() ? std::optional<int32_t>(-1) : std::nullopt);
    db.CopyTable(ds, t, std::nullopt);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static IPtr<TMemProvider> host = Host();
  std::unique_ptr<TXMLDocument> doc;
  try {
    doc = TXMLDocument::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const std::exception&) {
    return 0;
  }
  const bool ggxx = size > 0 && (data[0] & 1);
  Run(*doc, host.get(), /*single=*/false, ggxx);
  Run(*doc, host.get(), /*single=*/true, ggxx);
  host->Calls.clear();
  return 0;
}
