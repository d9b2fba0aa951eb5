// The strict section reader on arbitrary bytes, against the ordinary one: whatever the strict
// reader accepts opens with SectionReader, every record decodes, every long text entry reads,
// and writing the decoded records again gives the same bytes (a strict section is exactly what
// the writers make). Input: byte 0 chooses the table, byte 1 the stored version, the rest is the
// section.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tenderloom/projectfiles/records.h"
#include "tenderloom/projectfiles/records_section.h"

namespace {

template <class R>
void Rewrite(tl::SectionReader& reader, const std::string_view image) {
  tl::SectionWriter w(R::kTable);
  std::string error;
  for (int32_t i = 0; i < reader.Count(); ++i) {
    R r;
    if (!reader.ReadRecord(i, r, &error)) std::abort();
    std::string text;
    if constexpr (R::kTable == tl::RecordTable::FBFX)
      if (!reader.ReadLongText(r.TextOffset, text, &error)) std::abort();
    w.Add(r, text);
  }
  if (reader.Count() > 0 && w.Finish() != image) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const auto table = static_cast<tl::RecordTable>(data[0] % 6);
  const int32_t version = int32_t(data[1] % 14) - 1;
  const std::string_view image(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::string error;
  if (!tl::CheckSectionStrict(table, version, image, &error)) return 0;
  tl::SectionReader reader;
  if (!reader.Open(table, version, image, &error)) std::abort();
  switch (table) {
    case tl::RecordTable::FBFX: Rewrite<tl::FBFXRecord>(reader, image); break;
    case tl::RecordTable::FetchFee: Rewrite<tl::FetchFeeRecord>(reader, image); break;
    case tl::RecordTable::OOUnit: Rewrite<tl::OOUnitRecord>(reader, image); break;
    case tl::RecordTable::OrganiseMeasure: Rewrite<tl::OrganiseMeasureRecord>(reader, image); break;
    case tl::RecordTable::RCJUnit: Rewrite<tl::RCJUnitRecord>(reader, image); break;
    case tl::RecordTable::FeeCal: Rewrite<tl::FeeCalRecord>(reader, image); break;
  }
  return 0;
}
