#pragma once
// The rule-check engine: runs every rule of the rule files over copies of a project's section
// files, bottom-up (each specialty project, its unit project, then the whole project), and
// reports every value a rule wants to change. The same engine serves the normative check
// (mode 1, rules under RuleSpecial/) and the calculation (mode 0, rules under Rule/).
//
// How a caller runs a check and reads the results (headless; the result window only shows
// what this returns):
//
//   TCheckRunRequest req;
//   req.AppPath = appPath;                    // program folder, rule folders below it
//   req.Mode = 1;                             // 1 check ("检查"), 0 calculation ("计算")
//   req.TenderMode = tender;                  // chooses 招标/ or 投标/
//   req.CheckFolder = appPath + "CGS/";       // emptied first, then filled with copies
//   req.ProjectFolder = ...;                  // where Temp.ids and the node files are found
//   req.Project = ...;                        // node records from the project tree, in order
//   req.Settings = ReadCheckSettings(appPath);
//   TCheckRunResult r = RunCheck(req, onStatus);
//   // r.State: Succeeded or Failed (r.Message: e.g. "Name(Expr) >> msg") or MissingRuleFolder
//   // r.Findings: one TCheckFinding per result row; Level/LevelFileId say which project node
//   //   (whole project, or the unit/specialty with that data file name), Category the
//   //   category index of that level (CheckCategoryNames), Grid/Position/RowGuid where the row is.
//   // r.CorrectedFiles: the files of the check folder (calculation: what 修正 copies back).
//   CopyCorrectedFilesBack(req.CheckFolder, workingFolder, managedRoot, &err);  // on 修正
//
//   RunSilentCheck (the run before a file is generated) counts findings instead; a run that
//   broke is State Failed, never a count of 0.
//
// The engine itself (TCheckEngine, CheckWholeProject) calls one on-set handler per table slot
// (TCheckSetEvent, numbered 2..41 as in TCheckSlot) and a status callback; RunCheck and
// RunSilentCheck supply the handlers that turn calls into findings or counts.
//
// One run at a time per TCheckEngine; nothing of a run is kept after it returns except the
// result records, which refer to rows by table position and GUID text, never by pointer.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tenderloom/base/value.h"
#include "tenderloom/checks/cgs.h"
#include "tenderloom/checks/check_project.h"
#include "tenderloom/checks/rule_file.h"
#include "tenderloom/projectfiles/records.h"

namespace tl {

class TCGSExpression;
class TLHFBFXDataList;

// The node whose rules run at the moment (what the handlers report against).
struct TCheckLevelRef {
  TCheckLevel Level = TCheckLevel::Whole;
  const TCheckProjectRecord* Project = nullptr;
  const TCheckUnitRecord* Unit = nullptr;      // Unit level
  const TCheckSingleRecord* Single = nullptr;  // Single level
  // Data file name of the unit or specialty project; "" for the whole project.
  std::string FileId() const;
  std::string Name() const;
};

// Handler slots (slot 1 is the status callback).
enum TCheckSlot : int {
  kSlotWholeInfo = 2,
  kSlotWholeStdFee = 3,
  kSlotWholeFee = 4,
  kSlotUnitStdFee = 5,
  kSlotUnitFee = 6,
  kSlotSingleStdFee = 7,
  kSlotSingleFee = 8,
  kSlotWholeTec = 9,
  kSlotSingleFBFX = 10,
  kSlotSingleTec = 11,
  kSlotWholeOrg = 12,  // 13..16 A, W, H, L
  kSlotSingleOrg = 17,
  kSlotWholeOther = 18,
  kSlotWholeOdd = 19,
  kSlotUnitOther = 20,  // 21..25 Limited, CLLimited, RGLimited, UnitLimited, ServerFee
  kSlotSingleOther = 26,
  kSlotSingleOdd = 27,
  kSlotWholeRG = 28,  // 29..31 CL, JX, JG
  kSlotSingleRG = 32,  // 33..35 CL, JX, JG
  kSlotSingleLimited = 36,  // 37..40 CLLimited, UnitLimited, RGLimited, ServerFee
  kSlotSingleTax = 41,
  kSlotFirst = 2,
  kSlotLast = 41,
};

// Settings of a run (Config.ini of the program folder; ReadCheckSettings reads them).
struct TCheckSettings {
  bool CdLimited = false;            // [CDLimited] CDLimited: skip CdLimited rules in silent runs
  std::vector<std::string> ValidUnits;  // [RuleSpecial] Unit, split at ";"
  std::string BillStandard = "1";    // [MoBan] Type: "0" breakdowns on bill items, else quotas
  bool DealMinusOne = false;         // [Other] DealMinusOne
};
TCheckSettings ReadCheckSettings(const std::string& appPath);

// The engine of one run. The handlers are called on the engine's thread during the run.
class TCheckEngine {
 public:
  using TStatusEvent = std::function<void(const std::string&)>;

  TCheckEngine(TCGSFactory& factory, TCGSExpression& expression);
  ~TCheckEngine();
  TCheckEngine(const TCheckEngine&) = delete;
  TCheckEngine& operator=(const TCheckEngine&) = delete;

  void SetHandler(int slot, TCheckSetEvent handler);
  void SetOnStatus(TStatusEvent onStatus);
  void SetSettings(TCheckSettings settings);
  void SetAppPath(std::string appPath);  // for 组织措施编码检查.ini
  void SetProjectWindow(const TCheckProjectWindow* window);
  // Whether the rules calculate or check: the words of a failed rule's message.
  void SetRunKind(RuleRunKind kind);

  // Runs everything over the files in `folder` with the rules of `ruleFolder`. Flag 1: a run
  // the user started; 0: the silent run. Throws ECheckError on failure (a failing rule gives
  // "Name(Expression) >> message").
  void CheckWholeProject(uint8_t Flag, const std::string& folder, const std::string& ruleFolder,
                         const TCheckProjectRecord& Project);

  // During a run: the rule being evaluated and the node being checked.
  const TGroup* CurrentRule() const;
  const TCheckLevelRef& CurrentLevel() const;
  // During a run: the place (from 0, in file order) of a check object's record in its table;
  // -1 when the object is no check object of this run.
  int32_t RowPosition(const TObject* sender) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

class ECheckError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// --- the headless front: prepare, run, collect ---

struct TCheckRunRequest {
  std::string AppPath;      // program folder (trailing '/')
  uint8_t Mode = 1;         // 1 check, 0 calculation
  bool TenderMode = false;  // 招标 rule folder when true, else 投标
  std::string RuleFolder;   // "" = RuleFolder(AppPath, Mode, TenderMode)
  std::string CheckFolder;  // emptied, then receives the copies (e.g. AppPath + "CGS/")
  std::string ManagedRoot;  // CheckFolder must lie inside it ("" = AppPath)
  // Source of the copies: Temp.ids and each node file are taken from WorkingFolder when
  // present there, else from ProjectFolder.
  std::string WorkingFolder;
  std::string ProjectFolder;
  // The files a command holds outside WorkingFolder until it ends (the whole project's working
  // file, the node files it made): taken from here first; "" none.
  std::string HeldFolder;
  TCheckProjectRecord Project;
  TCheckSettings Settings;
  const TCheckProjectWindow* ProjectWindow = nullptr;
};

// One result row.
struct TCheckFinding {
  TCheckLevel Level = TCheckLevel::Whole;
  std::string LevelFileId;    // data file name of the unit/specialty; "" whole project
  std::string LevelName;      // node name
  int Category = 0;           // index into CheckCategoryNames(Level)
  std::string CategoryName;
  std::string Grid;           // the project window's grid of that category
  std::string TypeText;       // "类型": the rule's whole Name (what it checks and why)
  std::string RowText;        // "行号" (Field1)
  std::string CodeText;       // "编码" (Field2)
  std::string NameText;       // "名称" (Field3)
  std::string OldValue;       // "填报值"
  std::string CalcValue;      // "计算值"
  int32_t Position = -1;      // "序号": the row's place in its table, from 0
  std::string RowGuid;        // the row's UID as brace text
};

enum class TCheckRunState { Succeeded, Failed, MissingRuleFolder };

struct TCheckRunResult {
  TCheckRunState State = TCheckRunState::Failed;
  std::string Message;  // failure text (prepare: "数据准备失败。", or the run's message)
  std::vector<TCheckFinding> Findings;  // RunCheck only
  int32_t Count = 0;                    // number of findings
  std::vector<std::string> CorrectedFiles;  // file names in the check folder after the run
};

// The result window's run: records a finding per accepted change.
TCheckRunResult RunCheck(const TCheckRunRequest& request,
                         const std::function<void(const std::string&)>& onStatus = {});
// The silent run before a file is generated: counts findings; empties the check folder after.
TCheckRunResult RunSilentCheck(const TCheckRunRequest& request,
                               const std::function<void(const std::string&)>& onStatus = {});
// 修正: copies every file of the check folder into `workingFolder` (each through a temporary
// file and a rename), then empties the check folder.
bool CopyCorrectedFilesBack(const std::string& checkFolder, const std::string& workingFolder,
                            const std::string& managedRoot, std::string* error = nullptr);
// The same, `takenLater` asked about each file by name first: a file it takes (true) is the
// caller's to put in place later, from the check folder, which is then left as it is for the
// caller to remove.
bool CopyCorrectedFilesBackExcept(const std::string& checkFolder, const std::string& workingFolder,
                                  const std::string& managedRoot,
                                  const std::function<bool(const std::string& name)>& takenLater,
                                  std::string* error = nullptr);

// The engine's loader of bill-item lists (public so that tests can hold it to the list's own
// load): loads `list` (made over its section, no items yet) as
// `list.LoadRecords(longTexts, false)` would, reading the section's bytes into the storage of
// `buffer` (a large buffer handed from section to section instead of fresh memory each time);
// afterwards the list's `Stream` holds the section and `buffer` what `Stream` held before.
// `canonical`: long texts were loaded, the section is in the newest layout behind the header,
// and every record encodes to exactly its stored bytes (so saving the section unchanged would
// change no byte). False, with the list untouched, when the list's own load must decide: a
// missing file, an empty section, a section outside its file or damaged; the caller then loads
// through the list, which gives the usual result and message.
bool LoadBillRecordsReusing(TLHFBFXDataList& list, bool longTexts, std::string& buffer,
                            bool& canonical);

}  // namespace tl
