// Reads an arbitrary byte string as one section into a grid with every column bound, saves the
// grid, and checks that what was saved is stable: loading and saving it again gives the same
// bytes, and a record list over it writes every record back unchanged.
// Input: byte 0 chooses the table, byte 1 the stored version (-1 .. 12) and DealMinusOne, then
// the section's bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tenderloom/base/tree_list.h"
#include "tenderloom/projectfiles/data_list.h"
#include "tenderloom/projectfiles/section_grid.h"

namespace {

int MemFile() {
  static int fd = memfd_create("tl_fuzz_section_grid", 0);
  return fd;
}

// The container: 1024 zero bytes, then the section.
bool WriteContainer(const std::string& section) {
  const int fd = MemFile();
  if (fd < 0 || ftruncate(fd, 0) != 0) return false;
  std::string bytes(1024, '\0');
  bytes += section;
  return pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
}

std::string Path() { return "/proc/self/fd/" + std::to_string(MemFile()); }

// Binds every slot of the section (the slots are consecutive Int32 members of one struct) and
// the GUID slot to distinct columns of `tree`.
template <class Sec, class Slots>
void BindAll(Sec& sec, tl::TreeList& tree) {
  Slots& slots = sec;
  constexpr size_t n = sizeof(Slots) / sizeof(int32_t);
  auto* p = reinterpret_cast<int32_t*>(&slots);
  for (size_t i = 0; i < n; ++i) p[i] = int32_t(i + 1);
  sec.UniqueCodeColumn = 0;
  for (size_t i = 0; i <= n; ++i) tree.AddColumn(tl::TreeListColumn{});
}

// Saves the grid into a container image without touching the file; the section's bytes, which
// the saver writes in place into the image at the section's offset.
template <class Sec>
bool SaveToMemory(Sec& sec, tl::TreeList& tree, std::string& image) {
  tl::SectionFileImage scratch;
  sec.PendingImage = &scratch;
  const bool ok = sec.SaveFromTreeList(tree);
  sec.PendingImage = nullptr;
  image = ok ? scratch.bytes.substr(size_t(sec.Offset), size_t(sec.Size)) : std::string();
  return ok;
}

template <class Sec, class Slots, class List>
void Run(const std::string& section, int32_t version, bool dealMinusOne) {
  if (!WriteContainer(section)) return;
  Sec sec;
  tl::TreeList tree;
  BindAll<Sec, Slots>(sec, tree);
  if constexpr (requires { sec.DealMinusOne; }) sec.DealMinusOne = dealMinusOne;
  sec.CreateAt(Path(), 1024, int64_t(section.size()), version);
  if (!sec.LoadToTreeList(tree)) return;  // refused: fine, as long as nothing crashed

  std::string first, second;
  if (!SaveToMemory(sec, tree, first)) std::abort();
  if (!WriteContainer(first)) return;
  sec.CreateAt(Path(), 1024, int64_t(first.size()), sec.Version);
  tl::TreeList again;
  for (size_t i = 0; i < tree.ColumnCount(); ++i) again.AddColumn(tl::TreeListColumn{});
  if (!sec.LoadToTreeList(again)) std::abort();  // our own output must load
  if (again.Count() != tree.Count()) std::abort();
  if (!SaveToMemory(sec, again, second)) std::abort();
  if (first != second) std::abort();  // stable after one round

  List list(Path(), 1024, int64_t(first.size()), sec.Version);
  if (!list.LoadRecords(false)) std::abort();
  if (list.GetCount() != int32_t(tree.Count())) std::abort();
  if constexpr (requires { list.GetItem(0)->WriteBack(); }) {
    for (int32_t i = 0; i < list.GetCount(); ++i)
      if (!list.GetItem(i)->WriteBack()) std::abort();
    if (list.Stream != first) std::abort();  // decoding and encoding agree
  }
}

// The bill-item list takes the long-text flag first.
struct BillList : tl::TLHFBFXDataList {
  using tl::TLHFBFXDataList::TLHFBFXDataList;
  bool LoadRecords(bool clear) { return tl::TLHFBFXDataList::LoadRecords(true, clear); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 20)) return 0;
  const std::string section(reinterpret_cast<const char*>(data + 2), size - 2);
  const int32_t version = int32_t(data[1] % 14) - 1;
  const bool dealMinusOne = data[1] & 0x80;
  switch (data[0] % 6) {
    case 0: Run<tl::TLHFBFXFile, tl::FBFXColumns, BillList>(section, version, dealMinusOne); break;
    case 1:
      Run<tl::TLHFetchFee, tl::FetchFeeColumns, tl::TLHFetchFeeDataList>(section, version,
                                                                         dealMinusOne);
      break;
    case 2: Run<tl::TLHOOUnit, tl::OOUnitColumns, tl::TLHOOUnitDataList>(section, version, false); break;
    case 3:
      Run<tl::TLHOrganiseMeasure, tl::OrganiseMeasureColumns, tl::TLHOrganiseMeasureDataList>(
          section, version, false);
      break;
    case 4: Run<tl::TLHRCJ, tl::RCJColumns, tl::TLHRCJUnitDataList>(section, version, false); break;
    default: Run<tl::TLHFeeCal, tl::FeeCalColumns, tl::TLHFeeCalDataList>(section, version, false); break;
  }
  return 0;
}
