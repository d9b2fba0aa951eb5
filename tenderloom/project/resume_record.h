#pragma once
// Résumé sheets of the project's key staff: the byte layout of a résumé record, its fields, the
// five sheets (role letter, file extension, filter, buttons) and the import and export of one
// sheet's file.
//
// A record is little-endian GBK: ShortString[N] is a length byte and N bytes of text; char[N] is
// N bytes of text ending at the first zero byte or at the end of the field. The two leaders'
// records (12,103 bytes) end with a remark; the three staff records (11,847 bytes) stop before
// it. Texts longer than a field are cut to its width on a character boundary.
#include <array>
#include <string>
#include <string_view>

#include "tenderloom/project/project_session.h"

namespace tl {

// The fields of one sheet as the page's controls show them (UTF-8).
struct TResumeFields {
  std::string Name;       // 姓名
  std::string Sex;        // 性别
  std::string Age;        // 年龄
  std::string Subject;    // 专业
  std::string Grade;      // 资质等级 (project leader) / 职称 (others)
  std::string School;     // 职称 (project leader) / 毕业学校 (others)
  std::string Edu;        // 学历
  std::string StartTime;  // 参加工作时间
  std::string WorkTime;   // 从事技术负责人年限 / 本岗年限
  std::string LicenseNo;  // 证书号
  std::string IDCard;     // 身份证
  std::string Info;       // 简历 (lines joined by "\r\n")
  std::string ReMark;     // 备注, leaders only
  bool operator==(const TResumeFields&) const = default;
};

// Where each field sits in the record.
enum class TResumeFieldType { ShortString, Chars };
struct TResumeFieldLayout {
  std::string TResumeFields::*field;
  size_t offset;
  size_t capacity;  // N of ShortString[N] / char[N]
  TResumeFieldType type;
  const char* control;  // control name with the project leader's letter 'P'
};
// The thirteen fields in record order (the remark last).
const std::array<TResumeFieldLayout, 13>& ResumeLayout();

// One of the five sheets.
struct TResumeSheet {
  TResumeKind kind;
  char roleLetter;           // P, T, B, Q, S
  const char* page;          // the tab sheet holding the sheet's controls
  const char* extension;     // ".XMFZR" ...
  const char* filter;        // "项目负责人简历(*.XMFZR)|*.XMFZR" ...
  const char* importButton;  // e.g. "SpeedButton114"
  const char* exportButton;  // e.g. "SpeedButton113"
  bool leader;               // carries the remark and a multi-line résumé memo
};
const std::array<TResumeSheet, kResumeCount>& ResumeSheets();
const TResumeSheet& ResumeSheet(TResumeKind kind);

// The control name of a field for a sheet: the 'P' after "dxEdt" / "dxMemo" replaced by the
// sheet's role letter ("dxEdtPName" -> "dxEdtQName").
std::string ResumeControlName(TResumeKind kind, const TResumeFieldLayout& field);

// Controls -> record: a zero-filled record of the sheet's size with every field cut to its width.
std::string ResumeRecordFromFields(TResumeKind kind, const TResumeFields& fields);
// Record -> controls. A record shorter than the sheet's size reads as if zero-filled.
TResumeFields ResumeFieldsFromRecord(TResumeKind kind, std::string_view record);

// Import: reads the first record-size bytes of `path` into `record`. A missing or shorter file
// fails with `error` set and `record` unchanged.
bool ImportResumeFile(TResumeKind kind, const std::string& path, std::string& record,
                      std::string* error = nullptr);
// Export: writes the record (of the sheet's size) to `path` (temp file and rename: a failure
// leaves the file that was there as it was). `writeErrno` (when given) receives the system's
// reason when the disk refused the file, else 0.
bool ExportResumeFile(TResumeKind kind, const std::string& path, const std::string& record,
                      std::string* error = nullptr, int* writeErrno = nullptr);

// Messages of the import and export commands.
inline constexpr const char* kResumeFileMissing = "文件不存在,不能导入!";
inline constexpr const char* kResumeImported = "导入成功";
inline constexpr const char* kResumeImportFailed = "导入失败";
inline constexpr const char* kResumeExported = "导出成功!";
inline constexpr const char* kResumeExportFailed = "导出失败!";

}  // namespace tl
