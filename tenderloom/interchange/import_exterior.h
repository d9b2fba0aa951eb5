#pragma once
// TImportExterior: an interchange file brought into the open project through the library
// XchgIO and the import engine.
//
// Execute loads "XchgIO.Dll" (found ignoring letter case), calls its "Exterior" with a new
// publisher over the project tree (so rows the file shares with the project keep their
// identifiers) and gets back the library's reader. Then, by XchgIO.ini [Import]
// ImportBySingle, read afresh at every import (before the library is called, so the provider
// numbers rows the way the library expects):
//  - whole-project mode: the project information and project-level measures go into
//    TempDir + "Temp.ids" (TImportProject over TExteriorProject); then the file's unit
//    projects are paired with the tree's unit nodes by position, and within a pair the file's
//    specialty projects with the unit's specialty nodes (TImportSingle over TExteriorSingle).
//    Surplus nodes are left alone; the file's surplus unit and specialty projects are not
//    imported, and the library names them in Warning(). Names and kinds do not decide the
//    pairing; the pairs are kept with the file's kind (Paired()) for the caller to tell.
//    A failing project-level import ends the run (false) before any specialty is touched; a
//    failing specialty is logged by the engine, named in FailedParts() and the run goes on.
//  - single-specialty mode: the file's one specialty project goes into the focused specialty
//    project. The focused node must be a specialty project: with the root or a unit focused the
//    run is refused before the library is loaded (false), so no other record is ever read as a
//    specialty's. A file the library gives no specialty for imports nothing (true).
// The unit-project tables are not imported on this path.
//
// A specialty's file is TempDir + its data-file name when that exists, else WorkDir + project
// folder + "/" + the name; a name that is not a plain file name is never joined to a folder
// (that specialty is skipped with a log line).
//
// A whole-project file whose root holds no project element is refused once the library has
// read it, before anything is written: LastError() "文件中没有工程数据，不能导入。"
// (InterchangeProjectProblem).
//
// Result: true when the library gave a reader and the import ran; false when the library is
// missing, cannot be loaded or has no "Exterior", refused or failed on the file (its text is in
// LastError() and the log), or the project-level import failed. Any "IOTemp.mdb" in the program
// folder is deleted at the end of every run. All references into the library are released
// before it is unloaded.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tenderloom/import/level_import.h"
#include "tenderloom/interchange/xchg_library.h"
#include "tenderloom/projectfiles/project_tree.h"

namespace tl {

// A specialty of the file and the specialty project of the tree it went into.
struct TPairedSpecialty {
  const TProjectTree::Node* node = nullptr;
  int32_t fileKind = -1;  // the file's specialty kind (1 建筑 … 7 人防); -1 when it names none
};

class TImportExterior {
 public:
  TImportExterior(std::string FileName, std::string ProjectFolder, const TProjectTree& TreeList,
                  TExteriorEnv env, TImportEnv importEnv);

  bool Execute();

  const std::string& LastError() const { return lastError_; }
  // The library's note on a successful import about rows its database refused (empty: none).
  const std::string& Warning() const { return warning_; }
  // Texts of the file longer than the project field they go into (the engine cuts them).
  const std::vector<std::string>& LongTexts() const { return report_->Lines; }
  // Whether the last Execute ran in single-specialty mode.
  bool ImportBySingle() const { return importBySingle_; }
  // Whether the file was written without the bidder's data (prices, rates and amounts are not
  // in it and were left as the project had them).
  bool WithoutBidder() const { return withoutBidder_; }
  // The engine's lines of the specialty projects whose import failed ("name:导入<table>出现异常！
  // <reason>"); the others were imported.
  const std::vector<std::string>& FailedParts() const { return failedParts_; }
  // The file's specialties the last Execute paired with the tree's, in tree order: the caller
  // says which went into a specialty project of another kind. Names and kinds do not decide the
  // pairing.
  const std::vector<TPairedSpecialty>& Paired() const { return paired_; }

 private:
  bool Run();
  bool ImportProject();
  void ImportSingle(const TProjectTree::Node& node, int32_t MonomialHandle, int32_t SingleHandle,
                    int32_t fileKind);
  bool Fail(const std::string& message);
  std::unique_ptr<IProgress> Progress(const std::string& caption) const;

  std::string fileName_;
  std::string projectFolder_;
  const TProjectTree& tree_;
  TExteriorEnv env_;
  TImportEnv importEnv_;
  IPtr<I_Exterior_1_0> Exterior;
  std::shared_ptr<TTextWidthReport> report_ = std::make_shared<TTextWidthReport>();
  bool importBySingle_ = false;
  bool withoutBidder_ = false;
  std::vector<std::string> failedParts_;
  std::vector<TPairedSpecialty> paired_;
  std::string lastError_;
  std::string warning_;
};

}  // namespace tl
