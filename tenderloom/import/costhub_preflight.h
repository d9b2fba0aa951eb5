#pragma once
// What a file of the cost product brings, asked before anything of the project is rebuilt or
// deleted. The import engine replaces only the tables a file carries; these checks refuse, with
// what is missing named, a file that brings nothing for the open project, so that no tree is
// rebuilt, no question about deleted rows is asked and no "文件导入成功！" is said for nothing.
//
//   std::string error;
//   std::optional<TBudgetIndex> index = ReadBudgetIndex(staging, env, &error);
//   if (!index) ...the index can't be read...
//   if (std::string no = BudgetProjectProblem(*index, rebuild ? nullptr : &tree); !no.empty())
//     ...refuse with `no`, the project unchanged...
//
// Every refusal is a whole message for the user, in Chinese, that ends by saying the project is
// unchanged; empty means the file may be imported. The documents are read through the
// budget-data library (TCostHubEnv::LibraryPath, default: beside the program); packages a
// document name points to are unpacked into a private folder of their own inside the work folder
// (TCostHubUnpackFolder: removed again, by the next start when the program was killed), never
// into its lhTemp/, where the bid file's index and documents lie.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tenderloom/import/costhub_readers.h"
#include "tenderloom/import/merge_rules.h"
#include "tenderloom/import/xml_importer.h"

namespace tl {

enum class TBudgetDocState {
  NotNamed,    // the entry names no document: it carries no data (the import passes it over)
  Missing,     // named, but no such file in the folder (or the name leaves the folder)
  Unreadable,  // the file is there, but the library cannot read it
  Empty,       // read, but none of the tables its level imports holds a row
  Carried      // read, with rows
};

// A budget document an index entry names, as the import would find it.
struct TBudgetDocument {
  std::string Named;  // the name the index gives (BudgetData / TechMeasure)
  TBudgetDocState State = TBudgetDocState::NotNamed;
  int32_t Kind = 0;     // the document's specialty kind (Zy); 0 when it is not a number
  std::string Problem;  // Unreadable: the reader's words (for the log)
  // Unreadable: a package that was not unpacked though it is not damaged (over the unpacked size
  // allowed, TCostHubEnv::MaxUnpackedSize, a member name too long, or the work folder's reason);
  // Problem is then the sentence for the user.
  bool NotUnpacked = false;
  // NotUnpacked because the work folder could not be made or took no more: the computer's
  // fault, not the file's.
  bool NotWritten = false;
};

// One row of the tree a rebuild makes from the index (the budget tree table): a unit project
// named `mc`, or a specialty project named `mc` of kind `lx` under the unit row before it.
struct TBudgetTreeRow {
  bool unit = false;
  std::string mc;
  int lx = 0;
  TBudgetDocState doc = TBudgetDocState::NotNamed;  // a specialty row's document
};

struct TBudgetIndexEntry {
  std::string Name;
  TBudgetDocument Doc;
  std::string Group = {};  // an item's group (its unit project in the file); "" for a group
};

// A budget project's index (index.xml) and what its documents hold.
struct TBudgetIndex {
  std::string Folder;  // holds index.xml and the documents (with a trailing '/')
  std::string Name;
  TBudgetDocument Whole;  // the whole project's budget data
  TBudgetDocument Tech;   // the whole project's technical measures
  // The items in the order the import pairs them with the tree's specialty projects, and the
  // groups in the order it pairs them with the unit projects.
  std::vector<TBudgetIndexEntry> Items;
  std::vector<TBudgetIndexEntry> Groups;
  // The groups in document order, each followed by its own items: the tree a rebuild makes.
  std::vector<TBudgetTreeRow> Tree;
};

// Reads `folder`/index.xml and every document it names. Nullopt, with `error` set (the library's
// or the reader's words, for the log), when the library or the index can't be read.
std::optional<TBudgetIndex> ReadBudgetIndex(const std::string& folder, const TCostHubEnv& env,
                                            std::string* error = nullptr);

// What the index alone lacks, asked before the rebuild question: empty, or for an index without
// any unit project (BudgetGroup) "文件中没有可导入的数据，工程没有改动。" with
// "文件的工程索引中没有单位工程。". BudgetProjectProblem asks it too.
std::string BudgetIndexProblem(const TBudgetIndex& index);

// The bid file's budget project against the tree it is imported into; `tree` null: the tree is
// rebuilt from the index first. Empty, or the refusal:
//  - the index has no unit project (BudgetGroup): "文件中没有可导入的数据，工程没有改动。" with
//    "文件的工程索引中没有单位工程。";
//  - nothing comes in (rebuilt: no specialty's document has rows; else no document the import
//    pairs with the tree, nor the whole project's, has rows): "文件中没有可导入的数据，工程没有
//    改动。" with a line per document that is missing, unreadable or empty, or "工程中没有与文件
//    的单位工程、专业工程对应的节点。";
//  - rebuilt: a specialty whose document gives a kind outside 1..7, or that names no document
//    (its kind is then 0): "专业类型0不是本程序的专业，未导入。" with "专业工程：<name>" and
//    "工程没有改动。";
//  - some documents it imports are missing or unreadable: "文件不完整，工程没有改动。" with a line
//    per document ("预算文件“s1.xml”（专业工程“土建”）不存在。" / "…已损坏，无法读取。" / a package
//    over the unpacked size allowed or on a full disk: "…不能读取：" and the reason's sentence).
std::string BudgetProjectProblem(const TBudgetIndex& index, const TImportTree* tree);

// One budget document (导入造价枢纽: an .lhx package or its XML) for a specialty project, or for
// the whole project (`wholeProject`). Empty, or "文件中没有可导入的数据，工程没有改动。" with
// "“<file name>”中没有数据。" when none of the level's tables holds a row. A document that can't be
// read is left to the import, which says why (empty here). `kind` (may be null) receives the
// document's specialty kind (Zy; 0 when it is not a number or the document can't be read).
std::string BudgetDocumentProblem(const std::string& file, const TCostHubEnv& env,
                                  bool wholeProject, int32_t* kind = nullptr);

// The bid side's prices: whether any bill item (kinds 8 and 9) of the bill and technical
// measures of the file's specialty documents matches a bill item of the specialty project the
// import pairs it with, as the bid-side merge matches (the same GUID; under the national bill
// standard also the same code on a bill item the tender left to the bidder, FlagLock above 10).
// The specialty files are read from `folders.TempDir`, else WorkDir + `projectFolder`; write the
// grids into them first. Empty when one matches, or when the file brings no bill item; otherwise
// "文件中的清单与工程不符，没有导入任何报价：" with a line per specialty project
// ("“土建”：文件的3条清单在工程中都找不到（如“010101001001 平整场地”）。"; when codes of the bill
// come under other GUIDs: "“土建”：清单标识与本工程不符：文件的3条清单编码与工程相同（如…），但
// 标识不同，文件不是按本工程的招标文件编制的。请导入按本工程的招标文件编制的投标文件。") and
// "工程没有改动。".
//
// The import pairs the file's specialties with the project's by position. A specialty whose bill
// items meet none of the one it is paired with but meet another specialty project's is named for
// that, both sides with their units (the pairing runs across units)
// ("文件的第1个专业工程“宿舍楼/建筑”按顺序对应本工程的“教学楼/建筑”，但其清单是本工程
// “宿舍楼/建筑”的（如“010101001001 平整场地”）。"), followed once by what to do about it; when
// every line is such a one the refusal begins "文件中的专业工程与本工程的顺序不符，没有导入任何
// 报价：". When the import goes on (another specialty matches), `misplaced` (may be null) receives
// those lines, each ending "其报价未导入。", and the same advice.
std::string BidPricesProblem(const TBudgetIndex& index, const TCostHubEnv& env,
                             const TImportTree& tree, const TImportFolders& folders,
                             const std::string& projectFolder, const TImportSettings& settings,
                             std::vector<std::string>* misplaced = nullptr);

}  // namespace tl
