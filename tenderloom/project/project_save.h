#pragma once
// Saving an open project: node files gathered into the work folder, résumés, index file, the
// whole-project section file, and the work folder packed into the project container; and the
// file-state changes made when a tender, supplement or bid file is generated.
//
// Nothing is lost on the way:
//  - every file the save writes (node files, résumés, index and section copies, the container
//    and its copy in the program folder) is written beside its target and renamed into place;
//    the previous container is replaced only by a complete new one (it is never deleted first);
//  - each file is written once, whole, and only when what the save writes differs from what it
//    holds (a node file's tables all go into its image in memory first); the container always;
//  - a step that fails stops the save with its message and false; nothing reports success after
//    a failure, the project stays open with the names it had before the save;
//  - node ids (UnitId, FileId, ProjectId, DeletedNodeFiles) are checked before they become file
//    names.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tenderloom/base/own_place.h"
#include "tenderloom/project/pre_output_check.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/project/work_files_text.h"

namespace tl {

class IMachineInfo;
class IDiskSerialReader;
class THardwareInfoDelimiter;
class TFeeCache;

// What a save needs besides the session.
struct TSaveServices {
  // The main window's status-bar marks (0 clears). Empty: none shown.
  std::function<void(int marks)> ProgressMarks;
  // Readers for the fingerprint in the index file; null: the machine's own readers.
  IMachineInfo* machine = nullptr;
  IDiskSerialReader* disk = nullptr;
  // The fee cache (regional four-fee totals at the commit); null: none.
  TFeeCache* fees = nullptr;
  // The tender-platform document reader for the package edition's [ZBFileInfo]; empty: that
  // step is not available and is skipped.
  std::function<bool(const std::string& documentPath)> WriteTenderFileInfo;
};

inline constexpr const char* kMsgIndexSaveFailed = "索引文件保存失败！";
inline constexpr const char* kMsgZipFailed = "压缩文件失败";
inline constexpr const char* kMsgSaved = "保存成功！";


// The parts of a project named in one line ("专业工程“建筑”（Temp/…）、整体工程（…）").
std::string JoinedParts(const std::vector<std::string>& parts);

// Saves the project. `Ext` is the container extension with its dot (".LH"); an empty
// `TargetFile` saves under ProjectFileName, asking for a name when there is none or its
// extension differs from Ext. `Final` (a generated tender, supplement or bid file, written to
// `TargetFile`) leaves ProjectFileName as it was: the output never becomes the project's file.
// A save that is not `Final` writes the project file in TProjectSession::ProjectFileState: the
// user's work, never the state a generation left for the file it handed out.
// See the header comment for the failure rules. Refused (false, said why) while an import's
// working files could not be put back (PutBackFailed).
bool SaveProject(TProjectSession& s, TSaveServices& services, bool ShowMessage, bool Final,
                 const std::string& TargetFile, bool Check, const std::string& Ext);

// The focused node's grids to its node files, after the roll-up of all fees (and, in a
// regional edition, the four-fee totals of every unit). False when a node could not be saved.
bool CommitCurrentNode(TProjectSession& s, TSaveServices& services);

// Node files into WorkDir/<ProjectName>/: each unit's and specialty's file from TempDir (or,
// when the project is saved under a new stem, from WorkDir/<previousStem>/), then the files of
// deleted nodes removed. False (with `error`) when a file could not be copied; the deletions run
// in every case.
// `errnum` (when given) the system's reason of a copy the disk refused. Each file's place is
// judged first: a link, another user's file or a file bound there is neither written through nor
// removed (false for a copy, `refused` naming it).
bool SaveNodeFiles(TProjectSession& s, const std::string& previousStem, std::string* error,
                   int* errnum = nullptr, PlaceRefusal* refused = nullptr);

// Program folder's Version.ini (always) and Config.ini (bid side) copied into WorkDir, their
// places judged as SaveNodeFiles judges them.
bool CopyVersionToWork(const TProjectSession& s, std::string* error = nullptr,
                       int* errnum = nullptr, PlaceRefusal* refused = nullptr);
bool CopyConfigToWork(const TProjectSession& s, std::string* error = nullptr, int* errnum = nullptr,
                      PlaceRefusal* refused = nullptr);

// Every file a save of the project writes in the work folder or its Temp/, or takes into the
// project file as it stands: the working copies and node files, under the project's stem and
// under its id (the stem a save may give it) the node files, the index and section files and
// the résumés, the settings copies, the mark that amounts wait, the explanation PDFs and the
// import settings. A generation judges each place before it does any work.
std::vector<std::string> SavePlaces(const TProjectSession& s);

// Before a tender, supplement or bid file is generated: with [Other] MustRepair on, the rule
// checks named by [RuleSpecial] / [Rule] (key "Zhao" tender side, "Tou" bid side) run
// silently. When a check is required but the engine is not available the result is false with
// the message "检查功能不可用，不能生成文件"; a run that failed or threw is false with
// "检查未能完成，不能生成文件：" and its reason (a broken run never reads as no findings).
// A check set to stop (mode 2) that finds errors says that `document` was not written, how many
// findings of which check, what fixes them (计算 and 修正 for stale amounts), and offers the
// check-result window (checks.ShowFindings) over them. The count is what that window lists
// (checks.ShownFindings: the rules' rows and the headline price's), and a price typed over the
// computed total is named as such; a calculation that found nothing but the summary's 工程总价
// the typed price wrote stops nothing (the price question follows, HeadlinePriceHolds).
bool RunPreOutputChecks(TProjectSession& s, IPreOutputCheck& checks,
                        const std::string& document = "文件");

// File-state operations (FileState of the context's edition record).
bool PrepareTenderFile(TProjectSession& s, IPreOutputCheck& checks);
// Raises the state by one; refused (false, message) beyond the last supplement number 253.
bool PrepareSupplementFile(TProjectSession& s, IPreOutputCheck& checks);
// New watermark code, state 255, the bid date of today ("yyyy年mm月dd日").
bool PrepareBidFile(TProjectSession& s, IPreOutputCheck& checks);
bool ResetToTenderProject(TProjectSession& s);
bool SetBidProject(TProjectSession& s);

}  // namespace tl
