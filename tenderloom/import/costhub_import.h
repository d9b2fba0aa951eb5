#pragma once
// The import of a whole budget project of the cost-estimation software (a folder holding
// index.xml and the budget documents it names) into the open project's working files:
// the whole project into TempDir/Temp.ids, the n-th BudgetItem into the n-th specialty project
// of the tree and the n-th BudgetGroup into the n-th unit project (both in tree order, whether
// or not earlier entries carried data).
//
// Result: false when index.xml is missing, the library or its export is missing, the whole
// project fails, a specialty project fails, or a source fails to open; true once the groups or
// the tree's unit projects are exhausted. ExceptionGUIDRepeat and FeeCalErrorException are shown
// through Ui.Inform with the caption "提示"; other exceptions end the import silently.
//
// File names the index gives must stay inside its folder: a name that leaves it (absolute,
// "..", a link pointing outside) ends the import with false before anything is read from it.
#include <string>

#include "tenderloom/import/costhub_readers.h"
#include "tenderloom/import/level_import.h"
#include "tenderloom/import/xml_importer.h"

namespace tl {

struct TBudgetProjectImport {
  std::string Folder;         // holds index.xml
  std::string ProjectName;    // the root's project name: the whole-project importer's name
  std::string ProjectFolder;  // WorkDir + this + "/" holds the saved node files
  TImportTree Tree;
  TImportFolders Folders;
  TImportEnv Env;       // for the level importers
  TCostHubEnv CostHub;  // for the budget-data readers (library path, rules, region)
  TImportUi Ui;

  bool Execute();

 private:
  std::string NodeFile(const std::string& fileId) const;  // empty when it does not exist
};

}  // namespace tl
