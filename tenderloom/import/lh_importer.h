#pragma once
// TLhImporter: carries the priced data of a packed project file (the program's own container)
// into the open project: the container is unpacked into a private temporary folder (made with
// mkdtemp, removed in every case), each section file of the package fills a model object of the
// standard-interface XML model, and the model is imported through the XML level sources.
//
// Pairing is by file name: the whole project takes the package's stem.ids (stem: the open
// project's), a unit or specialty node the package's stem/<its file name>. A part whose file is
// missing yields false and leaves its target as it is; every part is attempted, and Execute is
// true only when every part was found and imported.
//
// Values the package does not carry for the import (the bill item's control prices and ceiling
// total, the measure row's control price, the resource's alternative spec, material mark and
// provisional price) reach the import as absent (-1 or empty), never as 0. The bill item's lock
// flag comes from its FlagLock byte.
#include <map>
#include <memory>
#include <string>

#include "tenderloom/exchange/std_xml_model.h"
#include "tenderloom/import/xml_importer.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/projectfiles/zip_signatures.h"

namespace tl {

class TLhImporter {
 public:
  TLhImporter(ZipSignatures& sigs, TImportTree tree, TImportFolders folders,
              std::string projectFolder, std::string fileName, TImportEnv env);

  // Exceptions of the import pass through (the temporary folder is removed first).
  bool Execute();

  TImportUi Ui;
  // Where the private unpack folder "templh-XXXXXX" is made (empty: the system's temporary
  // folder). The project window makes it in the work folder, whose leftovers of a killed merge
  // the next start removes (app/start_up_cleanup.h).
  std::string TempParent;
  // The most bytes the packed file's members may declare together (0: the shipped cap, never
  // none); the file is held to the bounds of a project container, refused from its directory
  // before anything is written (see UnzipFileCapped).
  uint64_t MaxUnpackedSize = kDefaultMaxUnpackedSize;
  // After Execute: the sentence that refused the file for its unpacked size, else empty.
  const std::string& OverCapMessage() const { return overCapMessage_; }
  // The unpack folder of the last run (already removed when Execute returns).
  const std::string& LastFolder() const { return lastFolder_; }
  // After Execute: whether the packed file could be unpacked, and the parts that were not
  // imported ("" the whole project, else the unit's or specialty's file id), in tree order.
  bool Unpacked() const { return unpacked_; }
  // After Execute: why the work folder did not take the unpacking (its unpack folder could not be
  // made, or the disk refused a write: the computer's fault, not the file's, unless
  // FileAtFault()); empty when it did, or when the file itself could not be unpacked.
  const UnpackWriteFailure& WriteFailure() const { return writeFailure_; }
  const std::vector<std::string>& FailedParts() const { return failed_; }
  // After Execute: the packed project's own summary (工程项目汇总) as it was read, the amount of
  // each coded row by its 变量 (the first row of a code; -1 where a row holds none). Empty when
  // its whole-project file could not be read.
  const std::map<std::string, double>& WholeSummary() const { return wholeSummary_; }
  // A total the packed project's roll-up makes of its children that holds another figure there
  // than its children's rows add up to: typed over by the user (a unit's 单位工程造价, the
  // summary's 单位工程费用合计), and a specialty's 专业工程造价 that its mark notes as typed
  // (typed_marks.h). `part` is "" for the whole project, else the unit's or the specialty's file
  // id.
  struct TypedTotal {
    std::string part, code;
    double value = 0;
  };
  // After Execute: the packed project's typed totals, read from its fee tables as they were
  // unpacked (the parts that were read), in tree order.
  const std::vector<TypedTotal>& TypedTotals() const { return typedTotals_; }
  // After Execute: the items each specialty the merge wrote holds afterwards, by its file id:
  // the bill's items (kinds 8 and 9) and the technical measures' items that carry a price. A
  // specialty whose file could not be read afterwards is not listed.
  const std::map<std::string, int64_t>& BillItemsAfter() const { return billItemsAfter_; }

 private:
  bool ImportWhole(const std::string& folder);
  bool ImportUnit(const std::string& folder, const TImportTreeUnit& node);
  bool ImportSpecialty(const std::string& folder, const TImportTreeSpecialty& node);
  std::string TargetFile(const std::string& fileId) const;

  ZipSignatures& sigs_;
  TImportTree tree_;
  TImportFolders folders_;
  std::string projectFolder_;
  std::string fileName_;
  TImportEnv env_;
  std::string lastFolder_;
  bool unpacked_ = false;
  std::string overCapMessage_;
  UnpackWriteFailure writeFailure_;
  std::vector<std::string> failed_;
  std::map<std::string, double> wholeSummary_;
  std::vector<TypedTotal> typedTotals_;
  std::map<std::string, int64_t> billItemsAfter_;
};

// Model objects from section files (exposed for tests). Throw on a file that cannot be read.
std::unique_ptr<ZhengTiGongCheng> WholeFromSectionFile(const std::string& fileName);
std::unique_ptr<DanWeiGongCheng> UnitFromSectionFile(const std::string& fileName);
std::unique_ptr<ZhuanYeGongCheng> SpecialtyFromSectionFile(const std::string& fileName);

}  // namespace tl
