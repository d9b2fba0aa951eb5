/*
 * Reads, writes and locates rule files. ParseRuleFile walks the count and the fixed sequence of
 * fields in each record through a ByteReader, turning GBK texts into UTF-8. BuildRuleFile writes
 * the same sequence back through a ByteWriter, so the two must change together, field by field.
 * ReadRuleFile and the loaders wrap the parser with a file lookup, a size limit and the rule that
 * no file means no rules; the two writers wrap BuildRuleFile with WriteFileAtomic. RuleFolder and
 * DisciplineRuleFileName choose where the loaders look, and the caption functions map a rule's
 * stored domain and section codes to text.
 */
#include "tenderloom/checks/rule_file.h"

#include <cerrno>
#include <filesystem>

#include "tenderloom/base/files.h"
#include "tenderloom/base/text_codec.h"

namespace tl {
namespace {

// A 64 MiB ceiling, checked before the whole file is read into memory.
constexpr uintmax_t kMaxRuleFileBytes = 64u * 1024u * 1024u;

// The smallest record: tag, five empty texts, two bytes, range, digit, Checked.
constexpr size_t kMinRecordBytes = 4 + 4 + 1 + 1 + 4 + 8 + 4 + 4 + 4 + 4 + 1;

// Texts are stored in GBK behind a 32-bit length; ReadRuleString followed by GbkToUtf8 undoes this
// when reading.
void WriteText(ByteWriter& w, std::string_view utf8) {
  w.LenPrefixed32(Utf8ToGbk(utf8));
}

// The file of that name in folder (ASCII case ignored), or "" when there is none.
std::string FindRuleFile(const std::string& folder, const std::string& name) {
  auto found = FindFileNoCase(folder, name);
  return found ? *found : std::string();
}

// Here the case-insensitive lookup decides whether the file is there. A name that is not found
// leaves out empty and succeeds, so a run without that file simply has no rules of that level.
bool LoadNamed(const std::string& folder, const std::string& name, TGroupList& out,
               std::string* error) {
  std::string path = FindRuleFile(folder, name);
  if (path.empty()) {
    out.clear();
    return true;
  }
  return ReadRuleFile(path, out, error);
}

}  // namespace

std::string ReadRuleString(ByteReader& in) {
  return in.LenPrefixed32();
}

bool ParseRuleFile(std::string_view bytes, TGroupList& out, std::string* error) {
  ByteReader in(bytes);
  auto fail = [&](const std::string& why) {
    if (error) *error = "Damaged rule file: " + why;
    return false;
  };
  const int32_t count = in.I32();
  if (!in.ok()) return fail("shorter than its rule count");
  TGroupList rules;
  // A zero or negative count is not an error; it yields an empty list.
  if (count <= 0) {
    out = std::move(rules);
    return true;
  }
  // Each record takes at least kMinRecordBytes (39), so the count is checked by a division, which
  // cannot overflow, before reserve. A count of 100 with 1000 bytes left allows at most 25 records
  // and is refused.
  if (size_t(count) > in.remaining() / kMinRecordBytes)
    return fail("it claims " + std::to_string(count) + " rules but holds " +
                std::to_string(in.size()) + " bytes");
  rules.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    TGroup g;
    // Fields are read in the order BuildRuleFile writes them. The level tag comes first because it
    // decides whether the record ends with the CdLimited byte.
    g.LevelTag = in.F32();
    g.Name = GbkToUtf8(ReadRuleString(in));
    g.Domain = in.U8();
    g.Section = in.U8();
    g.Expression = GbkToUtf8(ReadRuleString(in));
    g.Range = in.F64();
    g.Digit = in.I32();
    g.Field1 = GbkToUtf8(ReadRuleString(in));
    g.Field2 = GbkToUtf8(ReadRuleString(in));
    g.Field3 = GbkToUtf8(ReadRuleString(in));
    g.Checked = in.U8();
    // Tags 3.0, 4.0 and 5.0 carry the extra byte; the older tags 0.0 to 2.0 do not, and for them
    // CdLimited stays 0.
    if (g.LevelTag > 2.0f) g.CdLimited = in.U8();
    // The reader's state is checked once per record rather than after each field. A short read
    // leaves the reader not ok, and the failure names the record, counting from 1.
    if (!in.ok())
      return fail("rule " + std::to_string(i + 1) + " of " + std::to_string(count) +
                  " runs past the end of the file (" + in.error() + ")");
    rules.push_back(std::move(g));
  }
  // out is replaced only after every record has parsed, so a damaged file leaves the caller's list
  // as it was.
  out = std::move(rules);
  return true;
}

bool ReadRuleFile(const std::string& path, TGroupList& out, std::string* error) {
  std::error_code ec;
  // An error while testing for the file leaves exists false, so it is also treated as no file.
  if (!std::filesystem::exists(path, ec)) {
    out.clear();
    return true;  // no file: no rules
  }
  // Rule files hold a few hundred rules; anything this large is not one.
  const auto size = std::filesystem::file_size(path, ec);
  // When the size cannot be read (ec is set), the limit is skipped and ReadWholeFile reports any
  // failure.
  if (!ec && size > kMaxRuleFileBytes) {
    if (error)
      *error = "Damaged rule file: too large (" + std::to_string(size) + " bytes): " + path;
    return false;
  }
  std::string bytes, err;
  if (!ReadWholeFile(path, bytes, &err)) {
    if (error) *error = err;
    return false;
  }
  std::string why;
  if (!ParseRuleFile(bytes, out, &why)) {
    if (error) *error = why + ": " + path;
    return false;
  }
  return true;
}

std::string BuildRuleFile(const std::vector<std::pair<const TGroupList*, float>>& lists,
                          bool onlyChecked) {
  std::string bytes;
  ByteWriter w(bytes);
  // The count is not known until onlyChecked has filtered the records, so four zero bytes hold its
  // place and are replaced at the end.
  w.I32(0);  // the count, filled in at the end
  int32_t count = 0;
  for (const auto& [list, tag] : lists) {
    if (!list) continue;
    for (const TGroup& g : *list) {
      // Only a Checked value of exactly 1 passes the filter; any other nonzero byte is left out.
      if (onlyChecked && g.Checked != 1) continue;
      // The record carries the tag passed with its list, not g.LevelTag. Rules read from an old
      // file are therefore written with the new level's tag and gain the CdLimited byte.
      w.F32(tag);
      WriteText(w, g.Name);
      w.U8(g.Domain);
      w.U8(g.Section);
      WriteText(w, g.Expression);
      w.F64(g.Range);
      w.I32(g.Digit);
      WriteText(w, g.Field1);
      WriteText(w, g.Field2);
      WriteText(w, g.Field3);
      w.U8(g.Checked);
      if (tag > 2.0f) w.U8(g.CdLimited);
      ++count;
    }
  }
  std::string head;
  ByteWriter(head).I32(count);
  bytes.replace(0, 4, head);
  return bytes;
}

bool WriteAllRuleFile(const std::string& path, const TGroupList& whole, const TGroupList& specialty,
                      const TGroupList& unit, std::string* error, int* writeErrno) {
  const bool written = WriteFileAtomic(
      path,
      BuildRuleFile({{&whole, kTagWholeProject}, {&specialty, kTagSpecialty}, {&unit, kTagUnit}},
                    false),
      error);
  if (writeErrno) *writeErrno = written ? 0 : errno;  // the reason WriteFileAtomic leaves
  return written;
}

bool ExportRuleFile(const std::string& path, const TGroupList& rules, float levelTag,
                    std::string* error, int* writeErrno) {
  const bool written = WriteFileAtomic(path, BuildRuleFile({{&rules, levelTag}}, true), error);
  if (writeErrno) *writeErrno = written ? 0 : errno;
  return written;
}

// With appPath "C:/app", a check run in tender mode looks in "C:/app/RuleSpecial/招标/". An empty
// appPath gives a relative folder.
std::string RuleFolder(const std::string& appPath, RuleRunKind kind, bool tenderMode) {
  std::string base = appPath;
  if (!base.empty() && base.back() != '/') base += '/';
  base += kind == RuleRunKind::Check ? "RuleSpecial/" : "Rule/";
  base += tenderMode ? "招标/" : "投标/";
  return base;
}

std::string DisciplineRuleFileName(int32_t discipline) {
  static const char* const kNames[8] = {"",         "建筑.rol",     "装饰.rol",
                                        "安装.rol", "市政土建.rol", "市政安装.rol",
                                        "园林.rol", "人防.rol"};
  // Index 0 is never returned; discipline 0, negative values and values above 7 fall back to
  // Default.rol.
  if (discipline >= 1 && discipline <= 7) return kNames[discipline];
  return kDefaultRuleFile;
}

bool LoadWholeProjectRules(const std::string& folder, TGroupList& out, std::string* error) {
  return LoadNamed(folder, kWholeProjectRuleFile, out, error);
}

bool LoadMonomialRules(const std::string& folder, TGroupList& out, std::string* error) {
  return LoadNamed(folder, kUnitProjectRuleFile, out, error);
}

bool LoadSingleRules(const std::string& folder, int32_t discipline, TGroupList& out,
                     std::string* error) {
  std::string path = FindRuleFile(folder, DisciplineRuleFileName(discipline));
  // The fallback also covers a discipline whose own file is absent from the folder.
  if (path.empty()) path = FindRuleFile(folder, kDefaultRuleFile);
  if (path.empty()) {
    out.clear();
    return true;
  }
  return ReadRuleFile(path, out, error);
}

// Codes 25 and 26 and anything above 43 give "". Some captions repeat under two codes (27 and 35,
// 28 and 36), and RuleDomainLevels tells these apart by level.
const char* RuleDomainCaption(int code) {
  switch (code) {
    case 0:
      return "全部数据";
    case 1:
      return "工程信息";
    case 2:
      return "取费表";
    case 3:
      return "分部分项";
    case 4:
      return "技术措施";
    case 5:
      return "组织措施";
    case 6:
      return "安全施工";
    case 7:
      return "文明施工";
    case 8:
      return "环境保护";
    case 9:
      return "临时设施";
    case 10:
      return "其他项目";
    case 11:
      return "零星项目";
    case 12:
      return "单一分部";
    case 13:
      return "单一清单";
    case 14:
      return "单一定额";
    case 15:
      return "分部分部";
    case 16:
      return "分部清单";
    case 17:
      return "分部定额";
    case 18:
      return "技术分部";
    case 19:
      return "技术清单";
    case 20:
      return "技术定额";
    case 21:
      return "单一人工";
    case 22:
      return "单一材料";
    case 23:
      return "单一机械";
    case 24:
      return "单一甲供";
    case 27:
      return "暂列费用";
    case 28:
      return "暂列材料";
    case 29:
      return "暂列工日";
    case 30:
      return "暂列专业";
    case 31:
      return "总承包服务";
    case 32:
      return "单一计日工";
    case 33:
      return "单一总承包服务费";
    case 34:
      return "单一安全";
    case 35:
      return "暂列费用";
    case 36:
      return "暂列材料";
    case 37:
      return "专业工程暂估";
    case 38:
      return "计日工";
    case 39:
      return "总承包服务费";
    case 40:
      return "规费、税金";
    case 41:
      return "单一总承包服务费";
    case 42:
      return "单一专业技术";
    case 43:
      return "单一计日工";
    default:
      return "";
  }
}

// Codes 35 to 43 are handled in default and give "S"; every other code not listed gives "".
const char* RuleDomainLevels(int code) {
  switch (code) {
    case 0:
    case 2:
    case 10:
      return "WUS";
    case 1:
    case 6:
    case 7:
    case 8:
    case 9:
    case 34:
      return "W";
    case 4:
    case 5:
    case 11:
    case 12:
    case 13:
    case 14:
    case 21:
    case 22:
    case 23:
    case 24:
      return "WS";
    case 3:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case 20:
      return "S";
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
    case 32:
    case 33:
      return "U";
    default:
      return code >= 35 && code <= 43 ? "S" : "";
  }
}

const char* RuleSectionCaption(int code) {
  switch (code) {
    case 0:
      return "全部项目";
    case 1:
      return "分部项目";
    case 2:
      return "清单项目";
    case 3:
      return "定额项目";
    case 4:
      return "技术清单招标";
    case 5:
      return "技术清单投标";
    default:
      return "";
  }
}

}  // namespace tl
