#pragma once
// TXMLDocument: an interchange file parsed into a compact tree of its own.
//
// The file is read with libxml2's SAX2 parser (no network, no document type declaration:
// a file carrying one is refused, which also keeps external entities out) into a compact tree of
// its own: elements with their attributes, names interned, values in one text buffer. A file
// declared GB2312 or GBK is decoded as GBK. A document that is not well-formed raises with the
// parser's message and line. The loader reads missing elements as empty and missing attributes as
// null.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tl {

// A parsed interchange document: only elements and attributes are kept.
class TXMLDocument {
 public:
  // Parses the file bytes; throws std::runtime_error with the parser's message when the text
  // is not well-formed XML or carries a document type declaration.
  static std::unique_ptr<TXMLDocument> Parse(std::string_view bytes);
  // Reads and parses the file; throws std::runtime_error when it cannot be read or parsed.
  static std::unique_ptr<TXMLDocument> Load(const std::string& fileName);
  // Parses what `read` delivers (it fills up to `capacity` bytes and returns how many; fewer than
  // asked means the end). `sizeHint` is the expected total, for reserving room. An element with
  // more attributes than an interchange file holds is refused (see base/xml_bounds.h) with the
  // Chinese message naming `sourceName`, before the parser's cost grows with it.
  static std::unique_ptr<TXMLDocument> ParseChunks(
      const std::function<size_t(char* buffer, size_t capacity)>& read, size_t sizeHint,
      const std::string& sourceName = "XML");

  using Node = int32_t;  // element index; -1 for none
  static constexpr uint32_t kNoName = UINT32_MAX;

  Node Root() const { return nodes_.empty() ? -1 : 0; }
  Node FirstChild(Node n) const { return n < 0 ? -1 : nodes_[n].firstChild; }
  Node Next(Node n) const { return n < 0 ? -1 : nodes_[n].next; }
  std::string_view Name(Node n) const { return names_[nodes_[n].name]; }
  uint32_t NameId(Node n) const { return nodes_[n].name; }
  // The interned id of a name, kNoName when the document never uses it.
  uint32_t Id(std::string_view name) const;
  // The attribute's value; nullopt when the element has no such attribute.
  std::optional<std::string_view> Attr(Node n, uint32_t nameId) const;

 private:
  friend struct TDocBuilder;
  struct TNode {
    uint32_t name;
    uint32_t attrBegin, attrCount;
    Node firstChild = -1, next = -1, lastChild = -1;
  };
  struct TAttr {
    uint32_t name;
    uint32_t valueOffset;  // the text buffer stays below 4 GB (files are at most 2 GB)
    uint32_t valueLength;
  };
  std::vector<TNode> nodes_;
  std::vector<TAttr> attrs_;
  std::string text_;
  std::vector<std::string> names_;
  std::unordered_map<std::string, uint32_t> nameIds_;
};

}  // namespace tl
