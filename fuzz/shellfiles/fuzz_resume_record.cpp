// Résumé files (.XMFZR, .JSFZR, .SGY, .ZLY, .AQY) as the import command reads them: the file's
// first record-size bytes, taken apart into the sheet's fields and put together again. Input:
// byte 0 chooses the kind, the rest is the file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tenderloom/base/files.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/project/resume_record.h"

namespace {

std::string ScratchFile() {
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
  return (base / ("tl_fuzz_resume_" + std::to_string(::getpid()))).string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = ScratchFile();
  if (size < 1) return 0;
  const auto kind = static_cast<tl::TResumeKind>(data[0] % tl::kResumeCount);
  const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (!tl::WriteFileAtomic(path, file)) return 0;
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
  ::unlink(path.c_str());
  return 0;
}
