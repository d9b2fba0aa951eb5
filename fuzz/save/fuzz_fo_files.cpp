// Editable section files over arbitrary bytes: the directory is read and checked, the tables
// loaded, one table rewritten; a rewrite that succeeds must leave a file that reads back with
// the same records in that table.
// Input: one byte choosing the file kind (0 whole project, 1 unit, 2 specialty) and the table,
// then the file's bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/common/fuzz_scratch.h"
#include "tenderloom/projectfiles/fo_files.h"

namespace {

const std::string& Path() {
  static const std::string path = tl::fuzz::ScratchPath("section");
  return path;
}

template <class File>
void Run(uint8_t pick, const std::string& bytes) {
  if (!tl::fuzz::WriteScratchFile("section", bytes)) return;
  File f;
  f.SetFileName(Path());
  if (!f.ReadHeader() || !f.LoadTables()) return;
  auto lists = f.Lists();
  tl::TfoTableList* list = lists[pick % lists.size()];
  const int32_t count = list->Count();
  list->Append();
  if (!f.RewriteTable(*list)) return;
  File g;
  g.SetFileName(Path());
  if (!g.ReadHeader() || !g.LoadTables()) std::abort();
  if (g.Lists()[pick % lists.size()]->Count() != count + 1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const uint8_t kind = data[0] % 3, pick = data[0] / 3;
  if (kind == 0) Run<tl::TfoProjectFile>(pick, bytes);
  if (kind == 1) Run<tl::TfoMonFile>(pick, bytes);
  if (kind == 2) Run<tl::TfoSingleFile>(pick, bytes);
  return 0;
}
