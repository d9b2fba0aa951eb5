#pragma once
// TExteriorExport: the open project written as an interchange file by the library XchgIO.
//
// Execute loads "XchgIO.Dll" from the library folder (found ignoring letter case), finds its
// export "Output", hands it a new publisher over the project tree (data_publish.h) and the file
// name, and unloads the library again; the publisher and every provider are released before.
// WithoutBidder (leave the bidder's data out) is true on the tender side, and on the bid side
// when Config.ini [Other] ImportAsZB is set. The single-specialty mode of XchgIO.ini [Import]
// ImportBySingle is read afresh at every export.
//
// The caller has stored the grids into the working files first, and asked before overwriting
// an existing file. The library writes the file through a temporary file and a rename.
//
// Execute returns true when the library wrote the file; false when the library is missing or
// cannot be loaded, has no "Output", or reports a failure. LastError() then says why (the
// library's own text for its failures), and the run log gets the same line; WriteErrno() is the
// system's reason when the file itself could not be written (ENOSPC, EROFS, ...), else 0. The
// file that was there is then as it was.
#include <string>
#include <vector>

#include "tenderloom/interchange/xchg_library.h"

namespace tl {

class TProjectTree;

class TExteriorExport {
 public:
  TExteriorExport(const TProjectTree& TreeList, std::string ProjectFolder, std::string FileName,
                  TExteriorEnv env, bool TenderSide, bool ImportAsZB);

  bool Execute();

  bool WithoutBidder() const { return tenderSide_ || importAsZB_; }
  const std::string& LastError() const { return lastError_; }
  int WriteErrno() const { return writeErrno_; }
  // Texts longer than the interchange field they went into (table, row, field, bytes).
  const std::vector<std::string>& LongTexts() const { return longTexts_; }

 private:
  bool Fail(const std::string& message);

  const TProjectTree& tree_;
  std::string projectFolder_;
  std::string fileName_;
  TExteriorEnv env_;
  bool tenderSide_;
  bool importAsZB_;
  std::string lastError_;
  int32_t writeErrno_ = 0;
  std::vector<std::string> longTexts_;
};

}  // namespace tl
