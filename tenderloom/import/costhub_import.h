#pragma once
// The import of a whole budget project of the cost-estimation software (a folder holding
// index.xml and the budget documents it names) into the open project's working files:
// the whole project into TempDir/Temp.ids, the n-th BudgetItem into the n-th specialty project
// of the tree and the n-th BudgetGroup into the n-th unit project (both in tree order, whether
// or not earlier entries carried data).
//
// Unit projects left out are listed in UnitErrors (what the window "导入错误记录" shows): each
// unit project of the tree whose group in the package brings no budget data (neither its own nor
// its specialties': one whose specialties came in is named in UnitsWithoutDocument instead), and
// each group of the package the tree has no unit project for. A unit project after the
// package's last group is no failure: the package does not hold it, and it stays as it was
// (UnitsNotInPackage, unless its specialties' data came in by position). Items the tree has no
// specialty project for are named in ItemsLeftOut; the bill items a bid-side merge finds no bill
// item for, in Env.UnmatchedBills (when the caller sets it).
//
// Bill items of a specialty keep the sequence numbers of the budget document when the
// configuration maps them (RenumberBillItems of MakeCostHubSingle); otherwise they are numbered
// by position.
//
// Result: false when index.xml is missing, the library or its export is missing, the whole
// project fails, a specialty project fails, or a source fails to open; true once the groups or
// the tree's unit projects are exhausted. ExceptionGUIDRepeat and FeeCalErrorException are shown
// through Ui.Inform with the caption "提示"; other exceptions end the import silently.
//
// A document that is a package is unpacked into a private temporary folder
// (TCostHubUnpackFolder), never into CostHub.WorkDir's lhTemp/, where the index may lie.
//
// File names the index gives must stay inside its folder: a name that leaves it (absolute,
// "..", a link pointing outside) ends the import with false before anything is read from it.
#include <string>

#include "tenderloom/import/costhub_readers.h"
#include "tenderloom/import/level_import.h"
#include "tenderloom/import/xml_importer.h"

namespace tl {

// One unit project a budget-project import left out.
struct TBudgetUnitError {
  std::string UnitName;
  int32_t Count = 0;  // the unit project's 单位工程数量 (1 for a group the tree lacks)
  std::string Message;
};

inline constexpr const char* kUnitFileNotInPackage = "在造价枢纽项目管理内没有导入该单位工程文件";
inline constexpr const char* kUnitNotInProject = "工程中没有对应的单位工程，该单位工程数据未导入";

struct TBudgetProjectImport {
  std::string Folder;         // holds index.xml
  std::string ProjectName;    // the root's project name: the whole-project importer's name
  std::string ProjectFolder;  // WorkDir + this + "/" holds the saved node files
  TImportTree Tree;
  TImportFolders Folders;
  TImportEnv Env;       // for the level importers
  TCostHubEnv CostHub;  // for the budget-data readers (library path, rules, region)
  TImportUi Ui;
  std::vector<TBudgetUnitError> UnitErrors;  // filled by Execute
  // The unit projects of the tree the package brings no unit document for while their
  // specialties' data came in: not left out, their own fee tables stay as they were.
  std::vector<std::string> UnitsWithoutDocument;
  // The unit projects of the tree after the package's last group, nothing of which came in: the
  // package does not hold them, and they stay as they were.
  std::vector<std::string> UnitsNotInPackage;
  // The items with budget data after the tree's last specialty project, by name ("教学楼/建筑"
  // where another item of the index has the same name): not imported.
  std::vector<std::string> ItemsLeftOut;

  bool Execute();

 private:
  std::string NodeFile(const std::string& fileId) const;  // empty when it does not exist
};

}  // namespace tl
