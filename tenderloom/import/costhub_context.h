#pragma once
// What a budget-document import is given (TCostHubEnv) and what its level sources and their
// readers share while the budget-data library is loaded (TCostHubContext), apart from the
// sources themselves (costhub_readers.h), so that the files of the import can share helpers
// over the context (costhub_internal.h) without reaching back up to the sources.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "costhub/costhub_intf.h"
#include "tenderloom/base/dyn_lib.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/projectfiles/zip_signatures.h"

namespace tl {

struct TCostHubEnv {
  std::string ProgramFolder;  // holds CostHub/
  std::string WorkDir;        // 我的工程/ of the program folder: packages unpack into lhTemp/
  std::string LibraryPath;    // empty: "CostHubPlugIn.dll" in the binary folder
  // Why WorkDir, a folder of the import's own (TCostHubUnpackFolder), could not be made; a
  // package is then refused with it (ECostHubNotWritten), not as a file without data.
  UnpackWriteFailure UnpackFolderFailure;
  ZipSignatures* Signatures = nullptr;  // for packages; null: a default set
  // The most bytes a package's members may declare together (0: the shipped cap, never none); a
  // package over it, or over the count, ratio and name bounds that hold whatever the cap, is
  // refused from its directory with ECostHubTooLarge before anything is written.
  uint64_t MaxUnpackedSize = kDefaultMaxUnpackedSize;
  bool DealMinusOne = false;  // Config.ini [Other] DealMinusOne
  bool RGJC = false;          // [Other] RGJC: labour resources priced at their second price
  bool JXJC = false;          // [Other] JXJC: the same for machinery
  std::string Region;         // region text of the global settings
  // Shows a row GUID that is not a GUID; unset: dropped.
  std::function<void(const std::string&)> ShowMessage;
};

// A package the reader could not unpack, though it is no damaged file: over the unpacked size
// allowed (ECostHubTooLarge), a member name the file system cannot take (ECostHubUnpack itself),
// or a work folder that took no more or could not be made (ECostHubNotWritten: the computer's
// fault, not the file's). what() is the sentence for the user (UnpackWriteFailedText).
struct ECostHubUnpack : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct ECostHubTooLarge : ECostHubUnpack {
  using ECostHubUnpack::ECostHubUnpack;
};
struct ECostHubNotWritten : ECostHubUnpack {
  using ECostHubUnpack::ECostHubUnpack;
};

// What a level source and all its readers share; kept alive by each of them so the library
// stays loaded while any interface from it is held.
struct TCostHubContext {
  ~TCostHubContext();
  TCostHubEnv Env;
  DynLib Library;
  TGetSingleProjectImpl GetSingleProject = nullptr;
  std::vector<std::vector<std::string>> Columns;        // per configuration table
  std::unordered_map<std::string, std::string> VarMap;  // upper-cased LHS2 -> Dzpb
  const std::vector<std::string>* ColumnList(int index) const;
};

}  // namespace tl
