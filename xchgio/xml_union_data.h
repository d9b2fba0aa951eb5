#pragma once
// The interchange XML loader: parses an interchange file and writes its rows into the temporary
// database, fitted onto the host's open project. Unit and specialty projects pair by position
// with the host's and take the host's UIDs; table rows that match a host row of the paired
// specialty project by the table's key keep that row's UID, so the host's import updates its
// rows instead of adding new ones. Missing collectors read as empty, missing attributes as null.
#include <memory>
#include <string>
#include <vector>

#include "xchgio/database_file.h"
#include "xchgio/xchg_settings.h"
#include "xchgio/xchgio_api.h"
#include "xchgio/xml_document.h"

namespace tl {

class TXMLUnionData_1_0 {
 public:
  // The provider may be null: the file then matches nothing of the host (the fuzz target).
  TXMLUnionData_1_0(IDataProvider_1_0* provider, const TXMLDocument& document,
                    TDataBaseFile& database, TXchgContext& context);

  // Whole-project import; false when the file was refused (the reason in LastMessage).
  bool LoadWhole();
  // Single-specialty import; false when the file was refused.
  bool LoadSingle();
  // After a load: the file's first specialty project carries no amount (`Je`), which only a
  // file written without the bidder's data lacks.
  bool WithoutBidder() const;
  // After a whole-project load: the file's unit and specialty projects the host had no node for
  // (not loaded), one line each.
  const std::vector<std::string>& LeftOut() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace tl
