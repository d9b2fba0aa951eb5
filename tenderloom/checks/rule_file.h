#pragma once
// Rule files (.rol): an Int32 count and that many rule records, each led by a float level tag.
//
// Texts are GBK on disk (Int32 byte length, no terminator) and UTF-8 in memory. Readers check
// every count and length against the file: a damaged file is refused with an error and yields
// no rules. Writers replace the file atomically (temporary file in the same folder, renamed).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tenderloom/base/byte_stream.h"

namespace tl {

// One rule.
struct TGroup {
  std::string Name;
  uint8_t Domain = 0;   // which list of project objects the expression runs over
  uint8_t Section = 0;  // 0..5: which bill items the FBFX and Tec lists hold
  std::string Expression;
  double Range = 0;                    // tolerance of a recomputed value
  int32_t Digit = 0;                   // decimals a recomputed value is rounded to
  std::string Field1, Field2, Field3;  // member paths of the finding's columns
  uint8_t Checked = 0;                 // ticked in the editor
  uint8_t CdLimited = 0;  // marked for disc burning; 0 when the record has no such byte
  float LevelTag = 0;     // the tag the record was read with (written ones carry the level's)
};
using TGroupList = std::vector<TGroup>;

// Level tags of the files the editor writes; older files carry 0.0, 1.0, 2.0 and no CdLimited.
inline constexpr float kTagWholeProject = 3.0f;
inline constexpr float kTagSpecialty = 4.0f;
inline constexpr float kTagUnit = 5.0f;

// Signed 32-bit length and that many bytes. Fails (reader not ok) on a negative length or one
// beyond the end of the data.
std::string ReadRuleString(ByteReader& in);

// Parses a whole rule file. A count of 0 or less gives no rules. False with a message (and
// `out` unchanged) when the data is damaged.
bool ParseRuleFile(std::string_view bytes, TGroupList& out, std::string* error = nullptr);
// Reads a rule file; a missing file gives no rules and true.
bool ReadRuleFile(const std::string& path, TGroupList& out, std::string* error = nullptr);

// The bytes of a file holding the given rules with one level tag each (in list order).
std::string BuildRuleFile(const std::vector<std::pair<const TGroupList*, float>>& lists,
                          bool onlyChecked);
// Write-all: whole project (3.0), specialty (4.0), unit (5.0) rules in that order. Both writers
// replace the file atomically; `writeErrno` (when given) receives the system's reason when the
// disk refused the file, else 0.
bool WriteAllRuleFile(const std::string& path, const TGroupList& whole, const TGroupList& specialty,
                      const TGroupList& unit, std::string* error = nullptr,
                      int* writeErrno = nullptr);
// Export: the ticked rules of one level with that level's tag.
bool ExportRuleFile(const std::string& path, const TGroupList& rules, float levelTag,
                    std::string* error = nullptr, int* writeErrno = nullptr);

// --- folders and file names ---
enum class RuleRunKind { Check, Calculate };  // "检查" and "计算"

// appPath + "RuleSpecial/" (check) or "Rule/" (calculation) + "招标/" (tender) or "投标/".
std::string RuleFolder(const std::string& appPath, RuleRunKind kind, bool tenderMode);
// "建筑.rol" .. "人防.rol" for disciplines 1..7, else "Default.rol".
std::string DisciplineRuleFileName(int32_t discipline);
inline constexpr const char* kWholeProjectRuleFile = "整体工程.rol";
inline constexpr const char* kUnitProjectRuleFile = "单位工程.rol";
inline constexpr const char* kDefaultRuleFile = "Default.rol";

// The loaders of a run. Each gives an empty list when its file does not exist; false with a
// message when the file is damaged. File names are matched without regard to ASCII case.
bool LoadWholeProjectRules(const std::string& folder, TGroupList& out,
                           std::string* error = nullptr);
bool LoadMonomialRules(const std::string& folder, TGroupList& out, std::string* error = nullptr);
// The discipline's file, or "Default.rol" when the discipline has none or its file is missing.
bool LoadSingleRules(const std::string& folder, int32_t discipline, TGroupList& out,
                     std::string* error = nullptr);

// Captions of the domain codes ("" for codes that name nothing) and the levels offering them
// ("W", "U", "S" letters); captions of the section codes 0..5.
const char* RuleDomainCaption(int code);
const char* RuleDomainLevels(int code);
const char* RuleSectionCaption(int code);

}  // namespace tl
