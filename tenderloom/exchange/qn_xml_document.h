#pragma once
// The small XML layer under the entity serializer: an element tree, a byte-wise tokenizer that
// builds it, a writer that writes it back, and the text helpers of attribute values.
//
// Element names and attribute texts are kept as the file's bytes (GBK) and written back byte
// for byte; the declaration line nevertheless says utf-8, which is what every file of this
// format has always carried. Attributes are not split into pairs here: an item holds the raw
// attribute text of its start tag.
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tl {

// Every structural failure of this layer; the text is always "Invalid file format".
class TQnInvalidXMLException : public std::runtime_error {
 public:
  TQnInvalidXMLException() : std::runtime_error("Invalid file format") {}
};

// One element: its name, the raw attribute text of its start tag and its owned children.
class TQnXMLItem {
 public:
  TQnXMLItem() = default;
  ~TQnXMLItem();  // destroys the children and leaves the parent's list
  TQnXMLItem(const TQnXMLItem&) = delete;
  TQnXMLItem& operator=(const TQnXMLItem&) = delete;

  std::string Name;
  // Everything after the first space of the start tag, e.g. ` a="1" b="x"` without the
  // leading space; each attribute is written as a space, name, "=" and a quoted value.
  std::string Attributes;

  TQnXMLItem* Parent() const { return parent_; }
  TQnXMLItem* AddChild();              // appends a new empty child
  void AttachChild(TQnXMLItem* item);  // moves `item` (owned elsewhere or detached) here
  size_t Count() const { return children_.size(); }
  TQnXMLItem* Items(size_t index) const;  // throws std::out_of_range outside the list
  void Clear();                           // destroys the children

 private:
  std::vector<TQnXMLItem*> children_;  // owned
  TQnXMLItem* parent_ = nullptr;
};

// A document: the single top element (Root) and the Formatted flag of the writer.
class TQnXMLDocument {
 public:
  TQnXMLDocument() = default;
  TQnXMLItem& Root() { return root_; }
  const TQnXMLItem& Root() const { return root_; }
  bool Formatted = false;  // lines end with CR LF and children are indented by two spaces

  // Reads the declaration and the first element with all its descendants; anything after that
  // element is not read. Throws TQnInvalidXMLException for a missing declaration, a "<" inside
  // a tag, a tag cut off by the end of the data, a mismatched closing tag, or nesting deeper
  // than MaxDepth. On failure the tree is left partly filled; discard the document.
  // `consumed` (optional) receives the number of bytes the reader used.
  void LoadFromStream(std::string_view data, size_t* consumed = nullptr);
  // Appends the declaration line and the tree to `out`.
  void SaveToStream(std::string& out) const;

  // Deepest element nesting the reader accepts; deeper input is refused as a bad file rather
  // than exhausting the stack.
  static constexpr int MaxDepth = 512;

 private:
  TQnXMLItem root_;
};

// Byte-wise tokenizer over an in-memory file.
class TQnXMLReader {
 public:
  explicit TQnXMLReader(std::string_view data) : data_(data) {}
  // Reads one tag and checks that it is a declaration ("?xml...").
  void ReadHeader();
  // Reads one tag into `name` / `attributes`. Character data outside tags and comments are
  // skipped. At the end of the data (or inside an unclosed comment) both are empty.
  void ReadTag(std::string& name, std::string& attributes);
  // Reads one element (with its descendants) into `item`. True when the tag read was a closing
  // tag or there was none left, else false.
  bool ReadElement(TQnXMLItem& item, int depth = 0);
  size_t Position() const { return pos_; }

 private:
  std::string_view data_;
  size_t pos_ = 0;
};

// Line writer with a 4096-byte buffer.
class TQnMLWriter {
 public:
  TQnMLWriter(std::string& out, bool formatted) : out_(out), formatted_(formatted) {}
  ~TQnMLWriter() { Flush(); }
  void WriteHeader();
  void WriteItem(const TQnXMLItem& item, int indent);
  void WriteLine(std::string_view line);
  void Flush();

 private:
  std::string& out_;
  bool formatted_;
  std::string buffer_;
};

// Attribute value escaping: the bytes LF, CR, '"', '&', '<', '>' become "&#<decimal>;" and the
// six bytes "&quot;" become "&#34;"; everything else (apostrophe and tab included) passes.
std::string EscapeXMLText(std::string_view text);
// Reverses the escaping: "&#<digits>;" becomes the byte with the low eight bits of that number,
// "&quot;", "&apos;", "&amp;", "&gt;", "&lt;" their characters; any other "&" stays, as does an
// "&#" with no ";" after it. A reference whose content is not decimal digits throws
// EConvertError.
std::string UnescapeXMLText(std::string_view text);
// Two upper-case hex digits per byte.
std::string StreamToHex(std::string_view bytes);
// size/2 bytes from pairs of hex digits (either case). A non-hex digit throws EConvertError.
std::string HexToStream(std::string_view text);
// Tolerant number parse: every ',' and '.' becomes the decimal point and spaces are removed
// before the locale-free conversion; failure throws EConvertError.
double ParseFloatText(std::string_view text);

}  // namespace tl
