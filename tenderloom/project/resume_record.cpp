/*
 * Converts a résumé record between its fixed-width GBK byte layout and UTF-8 fields, and moves one
 * record to and from a file. ResumeRecordFromFields and ResumeFieldsFromRecord both walk
 * ResumeLayout in record order and skip any field that would run past the sheet's record size,
 * which is how a staff sheet drops the remark. ResumeSheet indexes ResumeSheets by the enum value,
 * so each entry's position must equal its kind's value. The file import and export check and pad
 * the byte size only and never parse the fields.
 */
#include "tenderloom/project/resume_record.h"

#include <cerrno>
#include <fstream>

#include "tenderloom/base/byte_stream.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/text_codec.h"

namespace tl {

namespace {
using F = TResumeFields;
constexpr auto SS = TResumeFieldType::ShortString;
constexpr auto CH = TResumeFieldType::Chars;
}  // namespace

// A ShortString takes its capacity plus one length byte, so offsets step by capacity+1: Name 0+256
// puts Sex at 256, and Sex 256+11 puts Age at 267; Info 1607+10240 ends at 11847, where ReMark
// starts and runs to 12103.
const std::array<TResumeFieldLayout, 13>& ResumeLayout() {
  static const std::array<TResumeFieldLayout, 13> layout = {{
      {&F::Name, 0, 255, SS, "dxEdtPName"},
      {&F::Sex, 256, 10, SS, "dxEdtPSex"},
      {&F::Age, 267, 10, SS, "dxEdtPAge"},
      {&F::Subject, 278, 255, SS, "dxEdtPSubject"},
      {&F::Grade, 534, 255, SS, "dxEdtPGrade"},
      {&F::School, 790, 512, CH, "dxEdtPSchool"},
      {&F::Edu, 1302, 50, SS, "dxEdtPEdu"},
      {&F::StartTime, 1353, 50, SS, "dxEdtPStartTime"},
      {&F::WorkTime, 1404, 50, SS, "dxEdtPWorkTime"},
      {&F::LicenseNo, 1455, 100, SS, "dxEdtPLicenseNo"},
      {&F::IDCard, 1556, 50, SS, "dxEdtPIDCard"},
      {&F::Info, 1607, 10240, CH, "dxMemoPInfo"},
      {&F::ReMark, 11847, 255, SS, "dxMemoPReMark"},
  }};
  return layout;
}

const std::array<TResumeSheet, kResumeCount>& ResumeSheets() {
  static const std::array<TResumeSheet, kResumeCount> sheets = {{
      {TResumeKind::ProjectLeader, 'P', "ts_PrjManInfo", ".XMFZR",
       "项目负责人简历(*.XMFZR)|*.XMFZR", "SpeedButton114", "SpeedButton113", true},
      {TResumeKind::TechLeader, 'T', "ts_TecManInfo", ".JSFZR", "技术负责人简历(*.JSFZR)|*.JSFZR",
       "SpeedButton131", "SpeedButton132", true},
      {TResumeKind::Builder, 'B', "ts_Builder", ".SGY", "施工人员简历(*.SGY)|*.SGY",
       "SpeedButton134", "SpeedButton135", false},
      {TResumeKind::Quality, 'Q', "ts_Quality", ".ZLY", "质量人员简历(*.ZLY)|*.ZLY", "btn41",
       "btn42", false},
      {TResumeKind::Safety, 'S', "ts_Safe", ".AQY", "安全人员简历(*.AQY)|*.AQY", "btn43", "btn44",
       false},
  }};
  return sheets;
}

const TResumeSheet& ResumeSheet(TResumeKind kind) { return ResumeSheets()[size_t(kind)]; }

std::string ResumeControlName(TResumeKind kind, const TResumeFieldLayout& field) {
  std::string name = field.control;
  // "dxEdtP..." / "dxMemoP...": the letter right after the prefix is the role letter.
  const size_t at = name.rfind("dxMemo", 0) == 0 ? 6 : 5;
  name[at] = ResumeSheet(kind).roleLetter;
  return name;
}

std::string ResumeRecordFromFields(TResumeKind kind, const TResumeFields& fields) {
  const size_t size = ResumeRecordSize(kind);
  std::string record(size, '\0');
  for (const TResumeFieldLayout& f : ResumeLayout()) {
    const size_t width = f.type == SS ? f.capacity + 1 : f.capacity;
    // For a staff sheet of 11,847 bytes, ReMark needs 11847+256 bytes, so it is left out and its
    // bytes stay zero.
    if (f.offset + width > size) continue;  // the remark of a staff sheet
    std::string bytes;
    ByteWriter w(bytes);
    const std::string gbk = Utf8ToGbk(fields.*(f.field));
    if (f.type == SS)
      w.ShortString(f.capacity, gbk);
    else
      w.FixedChars(f.capacity, gbk);
    // The field's bytes overwrite the zero-filled record at its offset, and fields the loop skips
    // keep their zeros.
    record.replace(f.offset, bytes.size(), bytes);
  }
  return record;
}

TResumeFields ResumeFieldsFromRecord(TResumeKind kind, std::string_view record) {
  std::string full(record.substr(0, ResumeRecordSize(kind)));
  // The record is cut to the sheet's size first, then zero-padded, so a short or long input both
  // read as exactly one record.
  full.resize(ResumeRecordSize(kind), '\0');
  TResumeFields out;
  for (const TResumeFieldLayout& f : ResumeLayout()) {
    const size_t width = f.type == SS ? f.capacity + 1 : f.capacity;
    // Skipped fields keep their default empty strings, so a staff record always reads with an
    // empty ReMark.
    if (f.offset + width > full.size()) continue;
    ByteReader r(full.data() + f.offset, width);
    const std::string gbk = f.type == SS ? r.ShortString(f.capacity) : r.FixedChars(f.capacity);
    out.*(f.field) = GbkToUtf8(gbk);
  }
  return out;
}

bool ImportResumeFile(TResumeKind kind, const std::string& path, std::string& record,
                      std::string* error) {
  const size_t size = ResumeRecordSize(kind);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open " + path;
    return false;
  }
  std::string bytes(size, '\0');
  in.read(bytes.data(), std::streamsize(size));
  // Bytes past the record size are ignored; a shorter file fails before `record` is assigned, so
  // the caller's record stays as it was.
  if (size_t(in.gcount()) != size) {
    if (error)
      *error = path + " holds " + std::to_string(in.gcount()) + " bytes, a record needs " +
               std::to_string(size);
    return false;
  }
  record = std::move(bytes);
  return true;
}

bool ExportResumeFile(TResumeKind kind, const std::string& path, const std::string& record,
                      std::string* error, int* writeErrno) {
  std::string bytes = record.substr(0, ResumeRecordSize(kind));
  // A longer record is cut and a shorter one zero-padded, so the file always has the sheet's exact
  // size.
  bytes.resize(ResumeRecordSize(kind), '\0');
  const bool written = WriteFileAtomic(path, bytes, error);
  // errno is read straight after the call so that no later library call can overwrite it.
  if (writeErrno) *writeErrno = written ? 0 : errno;  // the reason WriteFileAtomic leaves
  return written;
}

}  // namespace tl
