/*
 * Copies the interchange library's tables into in-memory tables and hands out readers over them,
 * for one specialty (TExteriorSingle) or for the whole project (TExteriorProject). For a
 * specialty, kSingleTables ties each section bit to the library table's name, its field list, the
 * I_Exterior_1_0 member that fills it, and the reader kind. Prepare walks that list for the bits
 * asked for, and the getters look the same bit up again to build a reader over tables_[bit].
 * Prepare has to run before the getters; otherwise they find no table and return null. The project
 * source does the same for two fixed tables, held in info_ and measures_.
 */
#include "tenderloom/interchange/exterior_source.h"

#include <stdexcept>

#include "tenderloom/interchange/exterior_reader.h"
#include "tenderloom/interchange/exterior_tables.h"

namespace tl {

namespace {

using K = TExteriorReaderKind;
using Op = int32_t (I_Exterior_1_0::*)(int32_t, MemTable*);

// One specialty section: bit is both the Sections bit Prepare tests and the index into tables_,
// which holds 16, and op is the library member that fills the table for a specialty handle.
struct TSingleTable {
  int bit;
  const char* name;  // the library's table
  const TExteriorTableDef* def;
  Op op;
  int kind;  // TExteriorReaderKind, -1: no reader
};

// Bits 5, 9 and 10 have no row, so Prepare ignores them and CarriesSection answers false for them.
// Tables are filled in this order, so a failure part-way leaves the earlier tables filled.
const TSingleTable kSingleTables[] = {
    {0, "Single_FetchFee", &exterior_tables::Single_FetchFee, &I_Exterior_1_0::GetSingle_FetchFee,
     int(K::Single_FetchFee)},
    {1, "Single_Fbfx", &exterior_tables::Single_Fbfx, &I_Exterior_1_0::GetSingle_Fbfx,
     int(K::Single_FBFX)},
    {2, "Single_Jscs", &exterior_tables::Single_Jscs, &I_Exterior_1_0::GetSingle_Jscs,
     int(K::Single_JSCS)},
    {3, "Single_Zzcs", &exterior_tables::Single_Zzcs, &I_Exterior_1_0::GetSingle_Zzcs,
     int(K::Single_Zzcs)},
    {4, "Single_Qtxm", &exterior_tables::Single_Qtxm, &I_Exterior_1_0::GetSingle_Qtxm,
     int(K::Single_Qtxm)},
    {6, "Single_Gr", &exterior_tables::Single_Gr, &I_Exterior_1_0::GetSingle_Gr, int(K::Single_Gr)},
    {7, "Single_Cl", &exterior_tables::Single_Cl, &I_Exterior_1_0::GetSingle_Cl, int(K::Single_Cl)},
    {8, "Single_Jx", &exterior_tables::Single_Jx, &I_Exterior_1_0::GetSingle_Jx, int(K::Single_Jx)},
    {11, "Single_Zlje", &exterior_tables::Single_Zlje, &I_Exterior_1_0::GetSingle_Zlje,
     int(K::Single_Zlje)},
    {12, "Single_Clzg", &exterior_tables::Single_Clzg, &I_Exterior_1_0::GetSingle_Clzg,
     int(K::Single_Clzg)},
    {13, "Single_Gczg", &exterior_tables::Single_Gczg, &I_Exterior_1_0::GetSingle_Gczg,
     int(K::Single_Gczg)},
    {14, "Single_Jrg", &exterior_tables::Single_Jrg, &I_Exterior_1_0::GetSingle_Jrg,
     int(K::Single_Jrg)},
    {15, "Single_Zcb", &exterior_tables::Single_Zcb, &I_Exterior_1_0::GetSingle_Zcb,
     int(K::Single_Zcb)},
};

// Linear search by bit; null for a bit with no row, so callers may dereference the result only for
// bits listed above.
const TSingleTable* SingleTable(int bit) {
  for (const TSingleTable& t : kSingleTables)
    if (t.bit == bit) return &t;
  return nullptr;
}

// Builds (or empties) `slot` with the fields of `def`.
MemTable& Build(std::shared_ptr<MemTable>& slot, TExteriorTableDef def) {
  // An existing table object is emptied and refilled, not replaced, so every holder of the same
  // shared_ptr sees the new rows.
  if (!slot) slot = std::make_shared<MemTable>();
  CreateFieldsFromDefs(*slot, def);
  return *slot;
}

void Check(I_Exterior_1_0& exterior, int32_t rc, const char* table) {
  // Any code but kXchgOk throws, naming the table and the library's own error text; Prepare then
  // stops without returning its total.
  if (rc != kXchgOk)
    throw std::runtime_error(std::string("XchgIO ") + table + ": " + ExteriorErrorText(exterior));
}

}  // namespace

TExteriorSingle::TExteriorSingle(int32_t MonomialHandle, int32_t SingleHandle,
                                 IPtr<I_Exterior_1_0> Exterior,
                                 std::shared_ptr<TTextWidthReport> report)
    : MonomialHandle_(MonomialHandle),
      SingleHandle_(SingleHandle),
      Exterior_(std::move(Exterior)),
      report_(std::move(report)) {}

// Example: Sections with bits 0, 1 and 15 set makes three library calls (Single_FetchFee,
// Single_Fbfx, Single_Zcb) and returns the sum of their row counts. With no library, every table
// keeps what it held and 0 comes back.
int32_t TExteriorSingle::Prepare(uint32_t Sections) {
  if (!Exterior_) return 0;
  int32_t total = 0;
  for (const TSingleTable& t : kSingleTables) {
    if (!(Sections & (1u << t.bit))) continue;
    MemTable& table = Build(tables_[size_t(t.bit)], *t.def);
    // Calls the row's member through the pointer with the specialty handle; MonomialHandle_ takes
    // no part.
    Check(*Exterior_, ((*Exterior_).*t.op)(SingleHandle_, &table), t.name);
    if (report_) ReportLongTexts(table, *t.def, t.name, *report_);
    total += int32_t(table.RowCount());
  }
  return total;
}

IPtr<ISourceReader> TExteriorSingle::Reader(int bit, int kind) const {
  const std::shared_ptr<MemTable>& table = tables_[size_t(bit)];
  // WithoutBidder is read here, when a getter runs, so it must be set before the getters are
  // called.
  if (!table || table->RowCount() == 0 || kind < 0) return nullptr;
  return MakeExteriorReader(TExteriorReaderKind(kind), table, SingleHandle_, Exterior_,
                            WithoutBidder);
}

bool TExteriorSingle::CarriesSection(int32_t bit) { return SingleTable(bit) != nullptr; }

IPtr<ISourceReader> TExteriorSingle::GetOrganiseMeasure() {
  return Reader(3, SingleTable(3)->kind);
}

IPtr<ISourceReader> TExteriorSingle::GetFetchFee() {
  return Reader(0, SingleTable(0)->kind);
}
IPtr<ISourceReader> TExteriorSingle::GetFBFX() {
  return Reader(1, SingleTable(1)->kind);
}
IPtr<ISourceReader> TExteriorSingle::GetTec() {
  return Reader(2, SingleTable(2)->kind);
}
IPtr<ISourceReader> TExteriorSingle::GetOther() {
  return Reader(4, SingleTable(4)->kind);
}
IPtr<ISourceReader> TExteriorSingle::GetLabour() {
  return Reader(6, SingleTable(6)->kind);
}
IPtr<ISourceReader> TExteriorSingle::GetMaterial() {
  return Reader(7, SingleTable(7)->kind);
}
IPtr<ISourceReader> TExteriorSingle::GetMachine() {
  return Reader(8, SingleTable(8)->kind);
}
IPtr<ISourceReader> TExteriorSingle::GetProvisionalSum() {
  return Reader(11, SingleTable(11)->kind);
}
IPtr<ISourceReader> TExteriorSingle::GetProvisionalMaterial() {
  return Reader(12, SingleTable(12)->kind);
}
IPtr<ISourceReader> TExteriorSingle::GetProvisionalWork() {
  return Reader(13, SingleTable(13)->kind);
}
IPtr<ISourceReader> TExteriorSingle::GetDayWork() {
  return Reader(14, SingleTable(14)->kind);
}
IPtr<ISourceReader> TExteriorSingle::GetContractService() {
  return Reader(15, SingleTable(15)->kind);
}

TExteriorProject::TExteriorProject(IPtr<I_Exterior_1_0> Exterior,
                                   std::shared_ptr<TTextWidthReport> report)
    : Exterior_(std::move(Exterior)), report_(std::move(report)) {}

// Only bit 0 (ProjectInfo into info_) and bit 4 (Project_AWHL into measures_) are read; any other
// bit is ignored.
int32_t TExteriorProject::Prepare(uint16_t Sections) {
  if (!Exterior_) return 0;
  int32_t total = 0;
  if (Sections & 1u) {
    MemTable& t = Build(info_, exterior_tables::ProjectInfo);
    Check(*Exterior_, Exterior_->GetProjectInfo(&t), "ProjectInfo");
    if (report_) ReportLongTexts(t, exterior_tables::ProjectInfo, "ProjectInfo", *report_);
    total += int32_t(t.RowCount());
  }
  if (Sections & (1u << 4)) {
    MemTable& t = Build(measures_, exterior_tables::Project_AWHL);
    Check(*Exterior_, Exterior_->GetProject_AWHL(&t), "Project_AWHL");
    if (report_) ReportLongTexts(t, exterior_tables::Project_AWHL, "Project_AWHL", *report_);
    total += int32_t(t.RowCount());
  }
  return total;
}

IPtr<ISourceReader> TExteriorProject::GetInfo() {
  return MakeExteriorReader(TExteriorReaderKind::ProjectInfo, info_, 0);
}

// The AWHL table is read with the Project_A reader kind, with no library and handle 0, and with
// WithoutBidder as it stands at this call.
IPtr<ISourceReader> TExteriorProject::GetSafetyMeasure() {
  return MakeExteriorReader(TExteriorReaderKind::Project_A, measures_, 0, nullptr, WithoutBidder);
}

}  // namespace tl
