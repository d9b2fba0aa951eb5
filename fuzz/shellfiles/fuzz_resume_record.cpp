// Résumé files (.XMFZR, .JSFZR, .SGY, .ZLY, .AQY) as the import command reads them: the file's
// first record-size bytes, taken apart into the sheet's fields and put together again. Input:
// byte 0 chooses the kind, the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/common/fuzz_scratch.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/project/resume_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = tl::fuzz::ScratchPath("resume");
  if (size < 1) return 0;
  const auto kind = static_cast<tl::TResumeKind>(data[0] % tl::kResumeCount);
  const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (!tl::fuzz::WriteScratchFile("resume", file)) return 0;
  std::string record;
  std::string error;
  if (tl::ImportResumeFile(kind, path, record, &error)) {
    if (record.size() != tl::ResumeRecordSize(kind)) std::abort();
    const tl::TResumeFields fields = tl::ResumeFieldsFromRecord(kind, record);
    const std::string again = tl::ResumeRecordFromFields(kind, fields);
    if (again.size() != tl::ResumeRecordSize(kind)) std::abort();
    // What was put together reads back to the same fields.
    if (!(tl::ResumeFieldsFromRecord(kind, again) == fields)) std::abort();
  } else if (file.size() >= tl::ResumeRecordSize(kind)) {
    std::abort();  // a long enough file always imports
  }
  // Records shorter than the sheet read as if zero-filled.
  (void)tl::ResumeFieldsFromRecord(kind, file);
  return 0;
}
