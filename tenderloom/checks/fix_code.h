#pragma once
// The bill-code fixer: gives bill items whose code repeats within a range of specialty projects
// new codes with the same prefix and the next free serial, over copies of the project's files
// in the check folder. Nothing reaches the project until CopyFixedFilesBack.
//
// How a caller uses it (headless; the window Tfm_FixCode only shows what this returns):
//
//   TFixCodeRequest req;              // folders and node records, as for a rule run
//   req.Settings = ReadFixCodeSettings(appPath);
//   TFixCodeResult r = RunFixCode(req, onStatus);   // copies, renumbers the copies
//   // r.Ok / r.Message; r.Rows: one row per renumbered item (bill items and measures)
//   if (r.Total >= 1 && req.Settings.FixCode == 1)
//     CopyFixedFilesBack(req.CheckFolder, workingFolder, managedRoot, &err);  // on 修正
//
// Renumbering rules (TFixCode):
//  - A bill item (row kind 8 or 9) is repeated when any other record of the range carries the
//    same code byte for byte. An empty code is never renumbered.
//  - The prefix is the first 10 GBK bytes of a code containing "Z", else 11 of one containing
//    "补", else 9. The new serial follows the highest serial in use for that prefix, compared as
//    a number (999 is followed by 1000), and skips any serial an item of the range carries.
//  - A code that would not fit the 20-byte code field is never given; the item keeps its code.
//  - No renumbering gives a code already carried by an item of the range (ignoring case).
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tenderloom/checks/check_engine.h"

namespace tl {

struct TFixCodeSettings {
  int32_t FixRange = 0;  // [RuleSpecial] FixRange: 0 whole project, 1 per unit, 2 per specialty
  int32_t FixCode = 1;   // [RuleSpecial] FixCode: 修正 only when 1
};
TFixCodeSettings ReadFixCodeSettings(const std::string& appPath);

// Codes are GBK bytes here (the prefix rule counts bytes).
class TFixCode {
 public:
  // One bill-item table of one specialty project: the codes and row kinds of its records, in
  // row order. Renumber fills Map: record index -> new code (GBK).
  struct TSection {
    std::vector<std::string> Codes;
    std::vector<uint8_t> Kinds;
    std::vector<std::pair<int32_t, std::string>> Map;  // in row order
  };

  // The next free code for Code's prefix, or "" when no used code has that prefix. Throws
  // std::runtime_error when no used code of the prefix has a numeric serial.
  std::string NextCode(const std::string& Code);
  // Renumbers the sections of one range.
  void Renumber(std::vector<TSection>& sections);

  const std::vector<std::string>& UsedCodes() const { return used_; }
  const std::string& LastPrefix() const { return prefix_; }

 private:
  std::vector<std::string> used_;
  std::string prefix_;
};

// One listed item.
struct TFixCodeRow {
  bool Measure = false;      // 技术措施清单 (else 分部分项清单)
  int32_t UnitIndex = -1;    // into the request's Project.Units
  int32_t SingleIndex = -1;  // into that unit's Singles
  std::string Name;          // 名称 (UTF-8)
  std::string OldCode;       // 原清单编码
  std::string NewCode;       // 修正后清单编码
};

struct TFixCodeRequest {
  std::string CheckFolder;    // emptied, then filled with copies
  std::string ManagedRoot;    // the check folder must lie inside it
  std::string WorkingFolder;  // files are taken from here when present,
  std::string ProjectFolder;  // else from here
  TCheckProjectRecord Project;
  TFixCodeSettings Settings;
};

struct TFixCodeResult {
  bool Ok = false;
  std::string Message;  // "数据准备失败。" or the failure's text
  std::vector<TFixCodeRow> Rows;
  int32_t Total = 0;
};

// The run: copies Temp.ids and every node file into the check folder, renumbers each range's
// bill items and technical measures there and saves the copies.
TFixCodeResult RunFixCode(const TFixCodeRequest& request,
                          const std::function<void(const std::string&)>& onStatus = {});

// 修正: replaces the working folder's files with every file of the check folder, all or none
// (a failure puts back what was replaced), then empties the check folder. Every place is judged
// before anything is written: one that is not the program's (a link, another user's file, a file
// bound there) writes none of them (false, `error` the refusal with the way out, `refused` set).
bool CopyFixedFilesBack(const std::string& checkFolder, const std::string& workingFolder,
                        const std::string& managedRoot, std::string* error = nullptr,
                        bool* refused = nullptr);

}  // namespace tl
