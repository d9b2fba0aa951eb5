#pragma once
// TXMLSerializer: the adapter serializer bound to XML through libxml2.
//
// Writing: an XML declaration with version 1.0, encoding GB2312 and standalone yes, then the
// elements, indented. The bytes are GBK (a superset of GB2312 that real names need); a
// character GBK lacks is written as a character reference, so no text is lost. Each element
// carries the "Class" attribute first, then its non-empty values in property order. Element
// names, attribute names and the class name pass through the name table; attribute values do
// not. Numbers are written locale-free: integers in decimal, floating-point values with up to
// 15 significant digits (0.1, 100, 1E-6). Characters that XML 1.0 cannot carry (control
// characters other than tab, line feed and carriage return; malformed UTF-8) are written as a
// space so that the file stays well-formed.
//
// Reading: a SAX2 parse. A document declared GB2312 or GBK is read as GBK; other encodings as
// the declaration says. No external entities or DTDs are fetched. The "Class" attribute is
// recognised in any letter case of its written name. Any parse error or failure while building
// the tree raises EXmlParseError "XML Parse Error Round Line %d." with the line of the error
// (0 when the parser gave none); the partial tree is freed.
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "tenderloom/Serializer/serializer.h"

struct _xmlTextWriter;
struct _xmlParserCtxt;

namespace tl {

class EXmlParseError : public std::runtime_error {
 public:
  EXmlParseError(int line, std::string detail);
  int Line() const { return line_; }
  // What the parser or the tree builder said (for logs; the message is the fixed text).
  const std::string& Detail() const { return detail_; }

 private:
  int line_;
  std::string detail_;
};

// The writer could not produce the document (stream failure, a name that is not a valid XML
// name after the name table).
class EXmlWriteError : public std::runtime_error {
 public:
  explicit EXmlWriteError(const std::string& what) : std::runtime_error(what) {}
};

class TXMLSerializer : public TSerializer {
 public:
  using TSerializer::TSerializer;
  ~TXMLSerializer() override;

  // Handlers called by the parser (public for the C callbacks; not for other callers).
  void StartElementEvent(const char* qname, int attributeCount, const char** attrs);
  void EndElementEvent(const char* qname);
  void FatalErrorEvent(int line, const char* message);

 protected:
  void BeginWrite(std::ostream& stream) override;
  void EndWrite() override;
  void WriteStartElement(const std::string& className, const std::string& elementName,
                         const std::vector<TAttribute>& attributes) override;
  void WriteEndElement(const std::string& name) override;
  void BeginRead(std::istream& stream) override;
  std::unique_ptr<TObject> ReadRoot() override;
  void EndRead() override;

 private:
  void Check(int rc, const char* what);
  void ReleaseWriter();
  void ReleaseReader();

  _xmlTextWriter* writer_ = nullptr;
  std::ostream* out_ = nullptr;
  bool streamFailed_ = false;
  bool declDone_ = false;
  std::unordered_set<std::string> validNames_;
  std::string declBuf_;

  _xmlParserCtxt* ctxt_ = nullptr;
  std::string input_;
  int errorLine_ = 0;
  bool failed_ = false;
  std::string errorMessage_;
  std::vector<TAttribute> attrs_;  // reused per element; growable
  std::string classKey_;

  friend int XmlSerializerWrite(void* ctx, const char* buffer, int len);
  friend int XmlSerializerClose(void* ctx);
};

// Renders a value as the writer writes it ("" for empty and null).
std::string XmlValueText(const Value& v);

}  // namespace tl
