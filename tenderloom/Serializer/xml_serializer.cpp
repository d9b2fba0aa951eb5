/*
 * Writes the serializer's object tree as GBK XML and reads it back with a libxml2 SAX2 push
 * parser. Writing appends start and end tags to `buf_` and hands the bytes to the stream once they
 * pass 64 KiB and at EndWrite; written names and class values are cached per write, and `open_`
 * points into that cache. Reading copies the whole stream into `input_`, and ReadRoot feeds it to
 * the parser. The C callbacks forward to StartElementEvent, EndElementEvent and FatalErrorEvent,
 * which build the tree through the base class and keep the first error. A failed parse discards
 * the partial tree and raises EXmlParseError.
 */
#include "tenderloom/Serializer/xml_serializer.h"

#include <libxml/SAX2.h>
#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <istream>
#include <iterator>
#include <ostream>

#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/text_writing.h"
#include "tenderloom/base/xml_bounds.h"

namespace tl {

namespace {

// The encoding named in the XML declaration at the start of `doc` ("" when none).
std::string DeclaredEncoding(std::string_view doc) {
  // A document starting with a UTF-8 byte order mark reports no declared encoding, so ReadRoot
  // never switches it to GBK.
  if (doc.substr(0, 3) == "\xEF\xBB\xBF") return "";
  if (doc.substr(0, 5) != "<?xml") return "";
  size_t end = doc.find("?>");
  // The declaration must end within the first 512 bytes; a longer or unterminated one yields no
  // encoding.
  if (end == std::string_view::npos || end > 512) return "";
  std::string_view decl = doc.substr(0, end);
  size_t p = decl.find("encoding");
  if (p == std::string_view::npos) return "";
  // Either quote kind opens the value and the same kind closes it; `encoding='GBK'` yields "GBK".
  p = decl.find_first_of("\"'", p);
  if (p == std::string_view::npos) return "";
  char q = decl[p];
  size_t e = decl.find(q, p + 1);
  if (e == std::string_view::npos) return "";
  return std::string(decl.substr(p + 1, e - p - 1));
}

// Without entity substitution (which would also fetch external entities) the parser hands
// attribute values over with every '&' written as "&#38;"; turn those back into '&'.
std::string AttributeValue(const xmlChar* begin, const xmlChar* end) {
  std::string_view v(reinterpret_cast<const char*>(begin), size_t(end - begin));
  // Most values hold no '&', so they are copied without the scan.
  if (v.find('&') == std::string_view::npos) return std::string(v);
  std::string out;
  out.reserve(v.size());
  for (size_t i = 0; i < v.size();) {
    // Only the exact five-byte reference is folded; "a&#38;b" becomes "a&b", and any other '&'
    // sequence is kept byte for byte.
    if (v.compare(i, 5, "&#38;") == 0) {
      out.push_back('&');
      i += 5;
    } else {
      out.push_back(v[i++]);
    }
  }
  return out;
}

// The user data given to xmlCreatePushParserCtxt is the serializer itself.
TXMLSerializer* Self(void* ctx) {
  return static_cast<TXMLSerializer*>(ctx);
}

void OnStartElementNs(void* ctx, const xmlChar* localname, const xmlChar* prefix,
                      const xmlChar* /*URI*/, int /*nbNamespaces*/, const xmlChar** /*ns*/,
                      int nbAttributes, int /*nbDefaulted*/, const xmlChar** attributes) {
  // Flatten the attributes into (qname, value) pairs of our own strings.
  std::vector<std::string> owned;
  owned.reserve(size_t(nbAttributes) * 2);
  for (int i = 0; i < nbAttributes; ++i) {
    // SAX2 hands five pointers per attribute: local name, prefix, URI, value start and value end
    // (the value is not NUL-terminated).
    const xmlChar** a = attributes + 5 * i;
    std::string name = a[1] ? std::string(reinterpret_cast<const char*>(a[1])) + ":" : "";
    name += reinterpret_cast<const char*>(a[0]);
    owned.push_back(std::move(name));
    owned.push_back(AttributeValue(a[3], a[4]));
  }
  std::vector<const char*> ptrs;
  ptrs.reserve(owned.size());
  for (auto& s : owned) ptrs.push_back(s.c_str());
  std::string qname = prefix ? std::string(reinterpret_cast<const char*>(prefix)) + ":" : "";
  qname += reinterpret_cast<const char*>(localname);
  // `ptrs` points into `owned`, so both must outlive this call; the handler receives
  // `nbAttributes` (name, value) pairs.
  Self(ctx)->StartElementEvent(qname.c_str(), nbAttributes, ptrs.data());
}

void OnEndElementNs(void* ctx, const xmlChar* localname, const xmlChar* prefix,
                    const xmlChar* /*URI*/) {
  std::string qname = prefix ? std::string(reinterpret_cast<const char*>(prefix)) + ":" : "";
  qname += reinterpret_cast<const char*>(localname);
  Self(ctx)->EndElementEvent(qname.c_str());
}

void OnStructuredError(void* ctx, xmlErrorPtr err) {
  // Warnings and recoverable errors are dropped here; ReadRoot still checks the context's
  // well-formed flag after the parse.
  if (!err || err->level != XML_ERR_FATAL) return;
  Self(ctx)->FatalErrorEvent(err->line, err->message ? err->message : "");
}

}  // namespace

// what() is the fixed text with the line only; the parser's wording is kept apart in Detail().
EXmlParseError::EXmlParseError(int line, std::string detail)
    : std::runtime_error("XML Parse Error Round Line " + std::to_string(line) + "."),
      line_(line),
      detail_(std::move(detail)) {}

// Empty and null give "", doubles and date-times go through FloatToStr, and every other kind goes
// through AsText.
std::string XmlValueText(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Empty:
    case Value::Kind::Null:
      return "";
    case Value::Kind::Double:
    case Value::Kind::DateTime:
      return FloatToStr(v.AsDouble());
    default:
      return v.AsText();
  }
}

TXMLSerializer::~TXMLSerializer() {
  ReleaseReader();
}

namespace {

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"GB2312\" standalone=\"yes\"?>\n";
// The buffer is handed to the stream once an end tag leaves it at 64 KiB or more.
constexpr size_t kFlushAt = size_t(64) << 10;

// True when the byte goes into an attribute value as it is: printable ASCII other than the
// markup characters.
constexpr bool PlainAttributeByte(unsigned char c) {
  return c >= 0x20 && c < 0x80 && c != '<' && c != '>' && c != '&' && c != '"';
}

struct PlainTable {
  bool plain[256];
  // Built at compile time and indexed by the unsigned byte, so the hot loops avoid the
  // comparisons.
  constexpr PlainTable() : plain() {
    for (int c = 0; c < 256; ++c) plain[c] = PlainAttributeByte(static_cast<unsigned char>(c));
  }
};
constexpr PlainTable kPlain;

// Appends the attribute form of one ASCII byte (the markup characters and the three allowed
// control characters as references; other control characters, which XML 1.0 cannot carry, as
// a space).
void AppendEscapedAscii(unsigned char c, std::string& out) {
  switch (c) {
    case '<':
      out.append("&lt;");
      break;
    case '>':
      out.append("&gt;");
      break;
    case '&':
      out.append("&amp;");
      break;
    case '"':
      out.append("&quot;");
      break;
    case '\t':
      out.append("&#9;");
      break;
    case '\n':
      out.append("&#10;");
      break;
    case '\r':
      out.append("&#13;");
      break;
    default:
      // Only control bytes other than tab, line feed and carriage return reach this branch, and
      // each becomes one space.
      out.push_back(c < 0x20 ? ' ' : char(c));
  }
}

}  // namespace

void TXMLSerializer::Flush(const char* what) {
  if (!buf_.empty()) {
    out_->write(buf_.data(), std::streamsize(buf_.size()));
    buf_.clear();
  }
  // The stream state is checked even when nothing was written, so an earlier failure still raises
  // here.
  if (!*out_)
    throw EXmlWriteError(std::string("XML writer failed: ") + what + " (the output stream failed)");
}

void TXMLSerializer::BeginWrite(std::ostream& stream) {
  out_ = &stream;
  buf_.clear();
  // Reserves 16 KiB above the flush threshold for the element that crosses it.
  buf_.reserve(kFlushAt + (size_t(16) << 10));
  // `open_` holds pointers into `names_`, so both are cleared together at the start of each write.
  names_.clear();
  classes_.clear();
  open_.clear();
  tagOpen_ = false;
  buf_.append(kDeclaration);
}

void TXMLSerializer::EndWrite() {
  if (out_) {
    Flush("flush");
    out_ = nullptr;
  }
  TSerializer::EndWrite();
}

const std::string& TXMLSerializer::WrittenName(const std::string& name) {
  auto it = names_.find(name);
  if (it != names_.end()) return it->second;
  // The name table's form is validated as an XML name before conversion; an empty or invalid name
  // raises EXmlWriteError.
  const std::string written = Encode(name);
  if (written.empty() ||
      xmlValidateNameValue(reinterpret_cast<const xmlChar*>(written.c_str())) != 1)
    throw EXmlWriteError("XML writer failed: \"" + written + "\" is not a valid XML name");
  std::string bytes;
  AppendUtf8AsGbkXml(written, bytes);
  // The reference stays valid until the next BeginWrite because unordered_map never moves its
  // elements.
  return names_.emplace(name, std::move(bytes)).first->second;
}

const std::string& TXMLSerializer::WrittenClass(const std::string& className) {
  auto it = classes_.find(className);
  if (it != classes_.end()) return it->second;
  std::string saved;
  // Swapping in an empty string lets AppendAttributeValue write the escaped value alone; swapping
  // back restores `buf_`, and `saved` then holds the value.
  saved.swap(buf_);
  AppendAttributeValue(Encode(className));
  saved.swap(buf_);
  return classes_.emplace(className, std::move(saved)).first->second;
}

void TXMLSerializer::AppendAttributeValue(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n && kPlain.plain[s[i]]) ++i;
  buf_.append(text.data(), i);
  if (i == n) return;
  bool ascii = true;
  // Any byte of 0x80 or above sends the rest through the UTF-8 check and the GBK conversion.
  for (size_t k = i; k < n; ++k)
    if (s[k] >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) {  // ASCII is the same in GBK: escape straight into the output
    for (; i < n; ++i) {
      if (kPlain.plain[s[i]])
        buf_.push_back(char(s[i]));
      else
        AppendEscapedAscii(s[i], buf_);
    }
    return;
  }
  // Escape into UTF-8 first, then convert the whole value.
  scratch_.clear();
  while (i < n) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      if (kPlain.plain[c])
        scratch_.push_back(char(c));
      else
        AppendEscapedAscii(c, scratch_);
      ++i;
      continue;
    }
    // Only well-formed UTF-8 of characters XML 1.0 allows is kept; anything else is a space.
    size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (len == 0 || c > 0xF4 || i + len > n) {
      scratch_.push_back(' ');
      ++i;
      continue;
    }
    // Keeps the payload bits of the lead byte; each continuation byte then adds six bits.
    uint32_t cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    bool ok = true;
    for (size_t k = 1; k < len; ++k) {
      const unsigned char d = s[i + k];
      if ((d & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (d & 0x3F);
    }
    // Rejects overlong three- and four-byte forms, values above 0x10FFFF, surrogates and
    // U+FFFE/U+FFFF. For E0 80 80, cp is 0, below 0x800, so the lead becomes a space. Each 0x80
    // then has length 0, giving three spaces in all.
    if (ok && ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
               (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF))
      ok = false;
    if (!ok) {
      scratch_.push_back(' ');
      ++i;
      continue;
    }
    scratch_.append(text.data() + i, len);
    i += len;
  }
  // The whole escaped value is converted in one call; references and ASCII pass through unchanged.
  AppendUtf8AsGbkXml(scratch_, buf_);
}

void TXMLSerializer::WriteStartElement(const std::string& className, const std::string& elementName,
                                       const std::vector<TAttribute>& attributes) {
  // The element and Class names are resolved before any byte of the tag is appended, so a bad name
  // leaves no partial start tag.
  const std::string& elem = WrittenName(elementName);
  const std::string& classAttr = WrittenName("Class");
  const std::string& classValue = WrittenClass(className);
  // The parent's '>' is held back until a child arrives, so a childless element can still close as
  // "/>".
  if (tagOpen_) buf_.append(">\n");  // the parent gets its first child
  buf_.append(2 * open_.size(), ' ');
  buf_.push_back('<');
  buf_.append(elem);
  buf_.push_back(' ');
  buf_.append(classAttr);
  buf_.append("=\"");
  buf_.append(classValue);
  buf_.push_back('"');
  // Large enough for the float text or a 64-bit integer of at most 20 characters.
  char number[std::max<size_t>(kFloatTextMax, 24)];
  for (const auto& a : attributes) {
    std::string_view text;
    switch (a.Val.kind()) {
      case Value::Kind::Empty:
      case Value::Kind::Null:
        continue;
      case Value::Kind::Double:
      case Value::Kind::DateTime:
        text = std::string_view(number, FloatToChars(a.Val.AsDouble(), number));
        break;
      case Value::Kind::Byte:
      case Value::Kind::Int32:
      case Value::Kind::UInt32:
      case Value::Kind::Int64:
        text = std::string_view(
            number,
            size_t(std::to_chars(number, number + sizeof number, a.Val.AsInt64()).ptr - number));
        break;
      default: {
        const std::string other = a.Val.AsText();
        // An empty text value omits the attribute, just as empty and null values do.
        if (other.empty()) continue;
        const std::string& name = WrittenName(a.Name);
        buf_.push_back(' ');
        buf_.append(name);
        buf_.append("=\"");
        AppendAttributeValue(other);
        buf_.push_back('"');
        continue;
      }
    }
    if (text.empty()) continue;
    const std::string& name = WrittenName(a.Name);
    buf_.push_back(' ');
    buf_.append(name);
    buf_.append("=\"");
    AppendAttributeValue(text);
    buf_.push_back('"');
  }
  // Stores the cached written name, which the end tag repeats.
  open_.push_back(&elem);
  tagOpen_ = true;
}

void TXMLSerializer::WriteEndElement(const std::string& name) {
  // The end tag repeats the start tag's written name (`name` is the one the start was given and
  // went through the name table there).
  if (open_.empty()) {  // nothing open: the base reports it
    TSerializer::WriteEndElement(name);
    return;
  }
  if (tagOpen_) {
    buf_.append("/>\n");
    tagOpen_ = false;
  } else {
    // `open_` still holds this element, so its end tag is indented one level less than its size.
    buf_.append(2 * (open_.size() - 1), ' ');
    buf_.append("</");
    buf_.append(*open_.back());
    buf_.append(">\n");
  }
  open_.pop_back();
  // Flushing happens only after an end tag, so the stream never receives an unfinished start tag.
  if (buf_.size() >= kFlushAt) Flush("end element");
  TSerializer::WriteEndElement(name);
}

void TXMLSerializer::BeginRead(std::istream& stream) {
  ReleaseReader();
  // The whole stream is read into memory, since the bound check and the encoding sniff need it all
  // before parsing.
  input_.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
  errorLine_ = 0;
  failed_ = false;
  errorMessage_.clear();
  // The written form of "Class" is upper-cased once, so StartElementEvent can match it in any
  // letter case.
  classKey_ = AsciiUpper(Encode("Class"));
}

void TXMLSerializer::ReleaseReader() {
  if (ctxt_) {
    xmlFreeParserCtxt(ctxt_);
    ctxt_ = nullptr;
  }
}

void TXMLSerializer::EndRead() {
  ReleaseReader();
  input_.clear();
  input_.shrink_to_fit();
}

std::unique_ptr<TObject> TXMLSerializer::ReadRoot() {
  // One linear look before the parser, whose cost grows with the square of an element's
  // attributes: a hostile file is refused at once instead of holding the import for minutes.
  if (std::string reason; !XmlWithinAttributeBound(input_, &reason)) {
    // The partial tree is discarded before the refusal is raised.
    DiscardRead();
    throw EXmlBoundError(XmlRefusedMessage(sourceName_, reason));
  }
  xmlSAXHandler sax;
  // The handler is zeroed so that only the three callbacks set below are active; the magic value
  // selects the SAX2 namespace callbacks.
  std::memset(&sax, 0, sizeof sax);
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = OnStartElementNs;
  sax.endElementNs = OnEndElementNs;
  sax.serror = OnStructuredError;

  ctxt_ = xmlCreatePushParserCtxt(&sax, this, nullptr, 0, nullptr);
  if (!ctxt_) throw EXmlParseError(0, "cannot create the XML parser");
  // No network access, and nothing is printed; errors still reach `serror`.
  int options = XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR;
  // Every name of GB2312 and GBK is read as GBK (real names use characters GB2312 lacks).
  if (IsGbkEncodingName(DeclaredEncoding(input_))) {
    xmlCharEncodingHandlerPtr gbk = xmlFindCharEncodingHandler("GBK");
    if (!gbk) throw EXmlParseError(0, "no GBK decoder available");
    xmlSwitchToEncoding(ctxt_, gbk);
    // Without IGNORE_ENC, the declaration's GB2312 would replace the GBK decoder that was just
    // switched in.
    options |= XML_PARSE_IGNORE_ENC;
  }
  xmlCtxtUseOptions(ctxt_, options);

  // Feed in chunks so that a hostile document stops early.
  const size_t kChunk = 1 << 16;
  size_t pos = 0;
  int rc = 0;
  // Stops after the chunk in which a callback set `failed_` or the parser returned an error.
  while (!failed_ && rc == 0 && pos < input_.size()) {
    size_t n = std::min(kChunk, input_.size() - pos);
    rc = xmlParseChunk(ctxt_, input_.data() + pos, int(n), 0);
    pos += n;
  }
  // The final call with terminate set makes the parser report an unclosed document.
  if (!failed_ && rc == 0) rc = xmlParseChunk(ctxt_, nullptr, 0, 1);
  const bool wellFormed = ctxt_->wellFormed != 0;
  if (failed_ || rc != 0 || !wellFormed) {
    // A failure that produced no fatal callback takes its line and message from the parser's last
    // error.
    if (!failed_ && errorLine_ == 0) {
      if (const xmlError* e = xmlCtxtGetLastError(ctxt_)) {
        errorLine_ = e->line;
        if (errorMessage_.empty() && e->message) errorMessage_ = e->message;
      }
    }
    // The partial tree is discarded while the parser context still exists, then the context is
    // freed.
    DiscardRead();
    ReleaseReader();
    throw EXmlParseError(errorLine_, errorMessage_);
  }
  return TSerializer::ReadRoot();
}

void TXMLSerializer::StartElementEvent(const char* qname, int attributeCount, const char** attrs) {
  // A stopped parser may still deliver events; after the first failure they are ignored.
  if (failed_) return;
  try {
    std::string className;
    attrs_.clear();
    for (int i = 0; i < attributeCount; ++i) {
      std::string_view written = attrs[2 * i];
      std::string_view value = attrs[2 * i + 1];
      // The Class attribute's value becomes the class name and is left out of the attribute list;
      // without one, the class name stays empty.
      if (AsciiUpper(written) == classKey_) {
        className = Decode(value);
      } else {
        // Attribute names go back through the name table, while values are kept as text.
        attrs_.push_back(TAttribute{Decode(written), Value(std::string(value))});
      }
    }
    StartObject(className, Decode(qname));
    SetAttributes(attrs_);
  } catch (const std::exception& e) {
    // Exceptions must not cross the C parser, so the message is recorded and the parse is stopped.
    FatalErrorEvent(ctxt_ ? xmlSAX2GetLineNumber(ctxt_) : 0, e.what());
    failed_ = true;
    if (ctxt_) xmlStopParser(ctxt_);
  }
}

void TXMLSerializer::EndElementEvent(const char* qname) {
  if (failed_) return;
  try {
    CloseObject(Decode(qname));
  } catch (const std::exception& e) {
    FatalErrorEvent(ctxt_ ? xmlSAX2GetLineNumber(ctxt_) : 0, e.what());
    failed_ = true;
    if (ctxt_) xmlStopParser(ctxt_);
  }
}

void TXMLSerializer::FatalErrorEvent(int line, const char* message) {
  if (errorLine_ != 0 || !errorMessage_.empty()) return;  // the first error is the one reported
  errorLine_ = line;
  errorMessage_ = message ? message : "";
  // Trailing line breaks of parser messages are stripped so the detail fits on one log line.
  while (!errorMessage_.empty() && (errorMessage_.back() == '\n' || errorMessage_.back() == '\r'))
    errorMessage_.pop_back();
}

}  // namespace tl
