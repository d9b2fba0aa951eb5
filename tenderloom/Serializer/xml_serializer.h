#pragma once
// TXMLSerializer: the adapter serializer bound to XML through libxml2.
//
// Writing: an XML declaration with version 1.0, encoding GB2312 and standalone yes, then the
// elements, indented by two spaces a level, each on its own line, an element without children
// closed as "/>". The bytes are GBK (a superset of GB2312 that real names need); a character
// GBK lacks is written as a decimal character reference, so no text is lost. In attribute
// values '<', '>', '&', '"', tab, line feed and carriage return are written as references.
// (This is the layout libxml2's text writer gives with indenting on; the serializer writes it
// itself, converting whole values at a time, and the tests hold it to libxml2's output.) Each
// element carries the "Class" attribute first, then its non-empty values in property order. Element
// names, attribute names and the class name pass through the name table; attribute values do
// not. Numbers are written locale-free: integers in decimal, floating-point values with up to
// 15 significant digits (0.1, 100, 1E-6). Characters that XML 1.0 cannot carry (control
// characters other than tab, line feed and carriage return; malformed UTF-8) are written as a
// space so that the file stays well-formed.
//
// Reading: a SAX2 parse. A document declared GB2312 or GBK (under any of their names, see
// IsGbkEncodingName) is read as GBK; other encodings as the declaration says. No external
// entities or DTDs are fetched. The "Class" attribute is recognised in any letter case of its
// written name. Any parse error or failure while building
// the tree raises EXmlParseError "XML Parse Error Round Line %d." with the line of the error
// (0 when the parser gave none); the partial tree is freed.
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tenderloom/Serializer/serializer.h"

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

// A document refused before parsing because an element holds more attributes than any format
// read here has (see base/xml_bounds.h); what() is the Chinese message naming the file.
class EXmlBoundError : public std::runtime_error {
 public:
  explicit EXmlBoundError(const std::string& message) : std::runtime_error(message) {}
};

class TXMLSerializer : public TSerializer {
 public:
  using TSerializer::TSerializer;
  ~TXMLSerializer() override;

  // The file name that a refusal by the attribute bound names (default "XML").
  void SetSourceName(const std::string& name) { sourceName_ = name; }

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
  // The written form (GBK) of an element or attribute name: through the name table, checked
  // to be a valid XML name, once per name and write.
  const std::string& WrittenName(const std::string& name);
  // The written form of the class attribute's value for a class name.
  const std::string& WrittenClass(const std::string& className);
  // Appends an attribute value: escaped, characters XML cannot carry replaced, as GBK.
  void AppendAttributeValue(std::string_view utf8);
  // Hands the bytes written so far to the stream; raises when the stream failed.
  void Flush(const char* what);
  void ReleaseReader();

  std::ostream* out_ = nullptr;
  std::string buf_;      // written bytes not yet handed to the stream
  std::string scratch_;  // one attribute value, escaped, before its conversion to GBK
  std::unordered_map<std::string, std::string> names_;    // name -> written form
  std::unordered_map<std::string, std::string> classes_;  // class name -> written value
  std::vector<const std::string*> open_;                  // written names of the open elements
  bool tagOpen_ = false;  // the last start tag is not closed yet (no child so far)

  _xmlParserCtxt* ctxt_ = nullptr;
  std::string input_;
  int errorLine_ = 0;
  bool failed_ = false;
  std::string errorMessage_;
  std::vector<TAttribute> attrs_;  // reused per element; growable
  std::string classKey_;
  std::string sourceName_ = "XML";
};

// Renders a value as the writer writes it ("" for empty and null).
std::string XmlValueText(const Value& v);

}  // namespace tl
