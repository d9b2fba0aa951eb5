// Reads an arbitrary byte string as a section-file container: directory, every section's
// records through the version chain, bill-item long texts, and the grid loaders.
// Input: one byte choosing the container kind, then the file's bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tenderloom/base/tree_list.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/records_section.h"

namespace {

// The memory-backed file is made once per process and reused for every input, so the readers get a
// real path without any file on disk; a failed memfd_create leaves -1, which the entry point
// checks.
int MemFile() {
  static int fd = memfd_create("tl_fuzz_section", 0);
  return fd;
}

// Reads every record of an opened section as type R in index order; when `texts` is set it also
// follows each record's TextOffset into the long texts, where a refusal is tolerated.
template <class R>
void ReadAll(tl::SectionReader& r, bool texts) {
  std::string err, text;
  for (int32_t i = 0; i < r.Count(); ++i) {
    R rec;
    if (!r.ReadRecord(i, rec, &err)) std::abort();  // Open promised every record fits
    if (texts) r.ReadLongText(rec.TextOffset, text, &err);
  }
}

void ReadSections(tl::LHContainerBase& c, const std::string& path) {
  c.SetFileName(path);
  if (!c.ReadDirectory()) return;
  for (const tl::ContainerSection& s : c.Sections()) {
    // A section that fails to load is skipped; otherwise its grid loader runs even when Open
    // refused the stream.
    if (!s.section->Load()) continue;
    tl::SectionReader r;
    std::string err;
    if (r.Open(s.table, s.section->Version, s.section->Stream, &err)) {
      switch (s.table) {
        case tl::RecordTable::FBFX: ReadAll<tl::FBFXRecord>(r, true); break;
        case tl::RecordTable::FetchFee: ReadAll<tl::FetchFeeRecord>(r, false); break;
        case tl::RecordTable::OOUnit: ReadAll<tl::OOUnitRecord>(r, false); break;
        case tl::RecordTable::OrganiseMeasure: ReadAll<tl::OrganiseMeasureRecord>(r, false); break;
        case tl::RecordTable::RCJUnit: ReadAll<tl::RCJUnitRecord>(r, false); break;
        case tl::RecordTable::FeeCal: ReadAll<tl::FeeCalRecord>(r, false); break;
      }
    }
    tl::TreeList grid;
    s.section->LoadToTreeList(grid);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Inputs over 1 MiB are dropped; a one-byte input becomes an empty file.
  if (size < 1 || size > (1u << 20)) return 0;
  const int fd = MemFile();
  if (fd < 0) return 0;
  // Truncating first matters because the file is reused: otherwise a shorter input would keep the
  // previous input's tail.
  if (ftruncate(fd, 0) != 0) return 0;
  if (pwrite(fd, data + 1, size - 1, 0) != static_cast<ssize_t>(size - 1)) return 0;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  // Byte 0 modulo 3 picks the container: for example 4 gives 1, the monomial file, and 5 gives the
  // single file.
  switch (data[0] % 3) {
    case 0: {
      tl::TLHProjectFile c;
      ReadSections(c, path);
      break;
    }
    case 1: {
      tl::TLHMonomialFile c;
      ReadSections(c, path);
      break;
    }
    default: {
      tl::TLHSingleFile c;
      ReadSections(c, path);
      break;
    }
  }
  return 0;
}
