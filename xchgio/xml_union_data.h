#pragma once
// The interchange XML loader: parses an interchange file and writes its rows into the temporary
// database, fitted onto the host's open project. Unit and specialty projects pair by position
// with the host's and take the host's UIDs; table rows that match a host row of the paired
// specialty project by the table's key keep that row's UID, so the host's import updates its
// rows instead of adding new ones.
//
// The document is parsed with libxml2 into a tree (no network, no entity substitution, no
// DTD loading); a file declared GB2312 or GBK is decoded as GBK. A document that is not
// well-formed raises with the parser's message and line. Missing collectors read as empty and
// missing attributes as null.
#include <memory>
#include <string>
#include <string_view>

#include "xchgio/database_file.h"
#include "xchgio/xchg_settings.h"
#include "xchgio/xchgio_api.h"

namespace tl {

// A parsed interchange document (libxml2 tree, owned).
class TXMLDocument {
 public:
  // Parses the file bytes; throws std::runtime_error with the parser's message when the text
  // is not well-formed XML.
  static std::unique_ptr<TXMLDocument> Parse(std::string_view bytes);
  // Reads and parses the file; throws std::runtime_error when it cannot be read or parsed.
  static std::unique_ptr<TXMLDocument> Load(const std::string& fileName);
  ~TXMLDocument();
  void* Root() const;  // the root element (xmlNode*), null for none

 private:
  explicit TXMLDocument(void* doc) : doc_(doc) {}
  void* doc_;
};

class TXMLUnionData_1_0 {
 public:
  // The provider may be null: the file then matches nothing of the host (the fuzz target).
  TXMLUnionData_1_0(IDataProvider_1_0* provider, const TXMLDocument& document,
                    TDataBaseFile& database, TXchgContext& context);

  // Whole-project import; false when the file was refused (the reason in LastMessage).
  bool LoadWhole();
  // Single-specialty import; false when the file was refused.
  bool LoadSingle();

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace tl
