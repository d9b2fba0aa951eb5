/*
 * Holds the element tree, the tokenizer that builds it, the buffered writer that writes it back,
 * and the attribute-text helpers. Each item owns its children through raw pointers and a parent
 * link, so deleting an item deletes its subtree and removes it from its parent's list.
 * LoadFromStream resets the root, checks the declaration, then reads one element recursively with
 * a depth limit. SaveToStream writes the declaration, then the items recursively, then flushes the
 * buffer.
 */
#include "tenderloom/exchange/qn_xml_document.h"

#include <algorithm>
#include <cstdint>

#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/value.h"

namespace tl {

namespace {

// The buffer is flushed once it exceeds this size, so a single long line can make it briefly
// larger.
constexpr size_t kWriteBufferLimit = 4096;

// Position of the first occurrence of `needle` in `hay` ignoring ASCII case, or npos.
size_t FindNoCase(std::string_view hay, std::string_view needle) {
  // An empty needle gives npos rather than 0.
  if (needle.empty() || hay.size() < needle.size()) return std::string_view::npos;
  for (size_t i = 0; i + needle.size() <= hay.size(); ++i) {
    if (SameText(hay.substr(i, needle.size()), needle)) return i;
  }
  return std::string_view::npos;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TQnXMLItem

TQnXMLItem::~TQnXMLItem() {
  // Children are deleted first. The item then leaves its parent's list, so the parent never
  // deletes a pointer that is already gone.
  Clear();
  if (parent_) {
    auto& siblings = parent_->children_;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    if (it != siblings.end()) siblings.erase(it);
    parent_ = nullptr;
  }
}

TQnXMLItem* TQnXMLItem::AddChild() {
  auto* child = new TQnXMLItem();
  AttachChild(child);
  return child;
}

void TQnXMLItem::AttachChild(TQnXMLItem* item) {
  // A null item or the item itself is ignored.
  if (!item || item == this) return;
  // The item is taken out of its old parent's list so that only one list owns it. Re-attaching an
  // item to its own parent moves it to the end.
  if (item->parent_) {
    auto& siblings = item->parent_->children_;
    auto it = std::find(siblings.begin(), siblings.end(), item);
    if (it != siblings.end()) siblings.erase(it);
  }
  item->parent_ = this;
  children_.push_back(item);
}

TQnXMLItem* TQnXMLItem::Items(size_t index) const {
  if (index >= children_.size())
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  return children_[index];
}

void TQnXMLItem::Clear() {
  while (!children_.empty()) {
    TQnXMLItem* child = children_.back();
    children_.pop_back();
    // parent_ is cleared before deletion, so the child's destructor skips searching a list it has
    // already left.
    child->parent_ = nullptr;  // already out of the list
    delete child;
  }
}

// ---------------------------------------------------------------------------------------------
// TQnXMLReader

void TQnXMLReader::ReadHeader() {
  std::string name, attributes;
  ReadTag(name, attributes);
  // The tag text keeps its trailing '?': `<?xml version="1.0"?>` gives name "?xml". An empty name,
  // meaning end of data, fails this comparison and throws.
  if (name.compare(0, 4, "?xml") != 0) throw TQnInvalidXMLException();
}

void TQnXMLReader::ReadTag(std::string& name, std::string& attributes) {
  name.clear();
  attributes.clear();
  for (;;) {
    // Character data between tags carries nothing in this format.
    size_t lt = data_.find('<', pos_);
    // Only trailing character data remains, so end of data is reported with empty outputs.
    if (lt == std::string_view::npos) {
      pos_ = data_.size();
      return;
    }
    pos_ = lt + 1;

    std::string text;
    bool comment = false;
    int hyphens = 0;
    for (;;) {
      if (pos_ >= data_.size()) {
        if (comment) return;  // an unclosed comment simply ends the file
        throw TQnInvalidXMLException();
      }
      const char c = data_[pos_++];
      if (comment) {
        // Exactly two hyphens followed by '>' close a comment; "--->" does not.
        if (c == '-' && hyphens < 2) {
          ++hyphens;
        } else if (c == '>' && hyphens == 2) {
          break;
        } else {
          // Any other byte resets the count. For example, "--->" leaves the count at 0 when '>'
          // arrives, so the comment stays open.
          hyphens = 0;
        }
        continue;
      }
      if (c == '>') break;
      // A raw '<' in an attribute value would land here, which is why EscapeXMLText writes it as
      // "&#60;".
      if (c == '<') throw TQnInvalidXMLException();
      text.push_back(c);
      // A comment is recognised only by its first three bytes, "!--".
      if (text.size() == 3 && text == "!--") comment = true;
    }
    if (comment) continue;

    // Only one trailing space is removed, so `<a >` yields name "a" with empty attributes.
    if (!text.empty() && text.back() == ' ') text.pop_back();
    // Only the space character separates the name; a tab or line break stays in the name.
    const size_t space = text.find(' ');
    if (space == std::string::npos) {
      name = std::move(text);
    } else {
      name = text.substr(0, space);
      attributes = text.substr(space + 1);
    }
    return;
  }
}

bool TQnXMLReader::ReadElement(TQnXMLItem& item, int depth) {
  if (depth > TQnXMLDocument::MaxDepth) throw TQnInvalidXMLException();
  ReadTag(item.Name, item.Attributes);
  // The name of a closing tag, or the empty name at end of data, is left in item.Name for the
  // caller to check.
  if (item.Name.empty() || item.Name[0] == '/') return true;
  if (item.Name.back() == '/') {
    item.Name.pop_back();
    return false;
  }
  // `<a x="1" />` arrives here as attributes `x="1" /`, and the slash is dropped.
  if (!item.Attributes.empty() && item.Attributes.back() == '/') {
    item.Attributes.pop_back();
    return false;
  }

  std::string closingName;
  for (;;) {
    auto child = std::make_unique<TQnXMLItem>();
    // The child that returned true holds the closing tag. It is discarded when `child` goes out of
    // scope, and only its name is kept.
    if (ReadElement(*child, depth + 1)) {
      closingName = std::move(child->Name);
      break;
    }
    // Ownership moves to `item` only after the child has been read completely.
    item.AttachChild(child.release());
  }
  // No closing tag at the end of the data: the element is accepted as read so far.
  if (!closingName.empty()) {
    // The closing name must equal "/" plus the element's name, ignoring case. For example,
    // `<a><b></a>` fails when b meets "/a".
    if (closingName.size() != item.Name.size() + 1 ||
        !SameText(std::string_view(closingName).substr(1), item.Name))
      throw TQnInvalidXMLException();
  }

  static constexpr std::string_view kLdZero = " ld=\"0\"";
  const size_t ld = FindNoCase(item.Attributes, kLdZero);
  // Only the first match is removed, and only when a space precedes it; for example, `x="1"
  // ld="0"` becomes `x="1"`. Self-closing elements return earlier and keep it.
  if (ld != std::string_view::npos) item.Attributes.erase(ld, kLdZero.size());
  return false;
}

// ---------------------------------------------------------------------------------------------
// TQnMLWriter

void TQnMLWriter::WriteHeader() {
  WriteLine("<?xml version=\"1.0\" encoding=\"utf-8\"?>");
}

void TQnMLWriter::WriteItem(const TQnXMLItem& item, int indent) {
  // Indentation is applied only when the output is formatted; unformatted items are written one
  // after another with no separator.
  const std::string pad(formatted_ ? static_cast<size_t>(indent) : 0, ' ');
  std::string line = pad + "<" + item.Name;
  // A space is inserted only if the attribute text does not already begin with one. For example,
  // item "A" with `x="1"` at indent 2 gives `  <A x="1"/>`.
  if (!item.Attributes.empty() && item.Attributes[0] != ' ') line += ' ';
  line += item.Attributes;
  line += item.Count() > 0 ? ">" : "/>";
  WriteLine(line);
  for (size_t i = 0; i < item.Count(); ++i) WriteItem(*item.Items(i), indent + 2);
  if (item.Count() > 0) WriteLine(pad + "</" + item.Name + ">");
}

void TQnMLWriter::WriteLine(std::string_view line) {
  buffer_.append(line);
  if (formatted_) buffer_.append("\r\n");
  if (buffer_.size() > kWriteBufferLimit) Flush();
}

void TQnMLWriter::Flush() {
  // Flush runs from SaveToStream and again from the destructor; the second call appends nothing.
  out_.append(buffer_);
  buffer_.clear();
}

// ---------------------------------------------------------------------------------------------
// TQnXMLDocument

void TQnXMLDocument::LoadFromStream(std::string_view data, size_t* consumed) {
  // The root is reset so that loading into a used document does not keep the earlier tree.
  root_.Clear();
  root_.Name.clear();
  root_.Attributes.clear();
  TQnXMLReader reader(data);
  struct Report {
    TQnXMLReader& r;
    size_t* out;
    ~Report() {
      // This destructor reports the position even when reading throws, so `consumed` is set on
      // failure too.
      if (out) *out = r.Position();
    }
  } report{reader, consumed};
  reader.ReadHeader();
  reader.ReadElement(root_);
}

void TQnXMLDocument::SaveToStream(std::string& out) const {
  TQnMLWriter writer(out, Formatted);
  writer.WriteHeader();
  writer.WriteItem(root_, 0);
  writer.Flush();
}

// ---------------------------------------------------------------------------------------------
// Text helpers

std::string EscapeXMLText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // "&quot;" is rewritten as "&#34;" rather than having its '&' escaped, so unescaping gives
    // back '"'.
    if (c == '&' && text.substr(i, 6) == "&quot;") {
      out += "&#34;";
      i += 5;
      continue;
    }
    switch (c) {
      case 10:
      case 13:
      case '"':
      case '&':
      case '<':
      case '>':
        // For example, CR LF becomes "&#13;&#10;". Bytes of 0x80 and above pass through unchanged.
        out += "&#";
        out += std::to_string(static_cast<int>(c));
        out += ';';
        break;
      default:
        out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::string UnescapeXMLText(std::string_view text) {
  static constexpr struct {
    std::string_view entity;
    char ch;
  } kNamed[] = {{"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}, {"&gt;", '>'}, {"&lt;", '<'}};

  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // A '&' that is the last byte is copied as is.
    if (c != '&' || i + 1 >= text.size()) {
      out.push_back(c);
      ++i;
      continue;
    }
    if (text[i + 1] == '#') {
      // The search runs to any later ';', so "&#12 x;" takes "12 x" as its digits and throws.
      const size_t semi = text.find(';', i + 2);
      if (semi == std::string_view::npos) {  // no terminator anywhere: a plain '&'
        out.push_back(c);
        ++i;
        continue;
      }
      const std::string_view digits = text.substr(i + 2, semi - i - 2);
      bool ok = !digits.empty() && digits.size() <= 10;
      uint64_t value = 0;
      for (char d : digits) {
        if (d < '0' || d > '9') {
          ok = false;
          break;
        }
        value = value * 10 + static_cast<uint64_t>(d - '0');
      }
      // An empty reference such as "&#;", or more than 10 digits, also throws.
      if (!ok || value > 0x7FFFFFFFu)
        throw EConvertError("'" + std::string(digits) + "' is not a valid integer value");
      // Only the low byte is kept. For example, "&#20013;" (0x4E2D) yields the single byte 0x2D,
      // '-'.
      out.push_back(static_cast<char>(value & 0xFF));
      i = semi + 1;
      continue;
    }
    bool replaced = false;
    for (const auto& named : kNamed) {
      if (text.substr(i, named.entity.size()) == named.entity) {
        out.push_back(named.ch);
        i += named.entity.size();
        replaced = true;
        break;
      }
    }
    // An unmatched '&' such as "&nbsp;" is copied and scanning continues at the next byte.
    if (!replaced) {
      out.push_back(c);
      ++i;
    }
  }
  return out;
}

std::string StreamToHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out.push_back(kDigits[b >> 4]);
    // For example, bytes 0x0A 0xFF become "0AFF".
    out.push_back(kDigits[b & 0x0F]);
  }
  return out;
}

std::string HexToStream(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 2);
  // An odd final character is ignored, so "ABC" yields the single byte 0xAB.
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    const int hi = HexValue(text[i]);
    const int lo = HexValue(text[i + 1]);
    if (hi < 0 || lo < 0)
      throw EConvertError("'" + std::string(text.substr(i, 2)) +
                          "' is not a valid hexadecimal value");
    out.push_back(static_cast<char>((hi << 4) | lo));
  }
  return out;
}

double ParseFloatText(std::string_view text) {
  std::string normal;
  normal.reserve(text.size());
  for (char c : text) {
    if (c == ' ') continue;
    // For example, "1 234,5" becomes "1234.5" before conversion.
    normal.push_back(c == ',' ? '.' : c);
  }
  double value = 0;
  if (!TryStrToFloat(normal, value))
    throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  return value;
}

}  // namespace tl
