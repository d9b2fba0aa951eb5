#include "tenderloom/Serializer/xml_serializer.h"

#include <libxml/SAX2.h>
#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlwriter.h>

#include <cstring>
#include <istream>
#include <iterator>
#include <ostream>

#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"

namespace tl {

namespace {

const xmlChar* X(const std::string& s) {
  return reinterpret_cast<const xmlChar*>(s.c_str());
}

// Keeps well-formed UTF-8 of characters XML 1.0 allows; anything else becomes a space.
std::string SanitizeXmlText(std::string_view s) {
  // Fast path: printable ASCII (numbers, codes) passes as it is.
  bool plain = true;
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x80) {
      plain = false;
      break;
    }
  }
  if (plain) return std::string(s);
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back((c < 0x20 && c != '\t' && c != '\n' && c != '\r') ? ' ' : char(c));
      ++i;
      continue;
    }
    size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (len == 0 || c > 0xF4 || i + len > s.size()) {
      out.push_back(' ');
      ++i;
      continue;
    }
    uint32_t cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    bool ok = true;
    for (size_t k = 1; k < len; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (d & 0x3F);
    }
    if (ok) {
      if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
          (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
        ok = false;
    }
    if (!ok) {
      out.push_back(' ');
      ++i;
      continue;
    }
    out.append(s.substr(i, len));
    i += len;
  }
  return out;
}

// The encoding named in the XML declaration at the start of `doc` ("" when none).
std::string DeclaredEncoding(std::string_view doc) {
  if (doc.substr(0, 3) == "\xEF\xBB\xBF") return "";
  if (doc.substr(0, 5) != "<?xml") return "";
  size_t end = doc.find("?>");
  if (end == std::string_view::npos || end > 512) return "";
  std::string_view decl = doc.substr(0, end);
  size_t p = decl.find("encoding");
  if (p == std::string_view::npos) return "";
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
  if (v.find('&') == std::string_view::npos) return std::string(v);
  std::string out;
  out.reserve(v.size());
  for (size_t i = 0; i < v.size();) {
    if (v.compare(i, 5, "&#38;") == 0) {
      out.push_back('&');
      i += 5;
    } else {
      out.push_back(v[i++]);
    }
  }
  return out;
}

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
  Self(ctx)->StartElementEvent(qname.c_str(), nbAttributes, ptrs.data());
}

void OnEndElementNs(void* ctx, const xmlChar* localname, const xmlChar* prefix,
                    const xmlChar* /*URI*/) {
  std::string qname = prefix ? std::string(reinterpret_cast<const char*>(prefix)) + ":" : "";
  qname += reinterpret_cast<const char*>(localname);
  Self(ctx)->EndElementEvent(qname.c_str());
}

void OnStructuredError(void* ctx, xmlErrorPtr err) {
  if (!err || err->level != XML_ERR_FATAL) return;
  Self(ctx)->FatalErrorEvent(err->line, err->message ? err->message : "");
}

}  // namespace

int XmlSerializerWrite(void* ctx, const char* buffer, int len) {
  auto* self = static_cast<TXMLSerializer*>(ctx);
  if (!self->out_ || len < 0) return -1;
  std::string_view chunk(buffer, size_t(len));
  if (!self->declDone_) {
    // libxml2 declares the encoding it converts to ("GBK"); the file declares GB2312, of which
    // GBK is the superset that real names need. Hold the bytes until the declaration is whole.
    self->declBuf_.append(chunk);
    size_t end = self->declBuf_.find("?>");
    if (end == std::string::npos && self->declBuf_.size() < 512) return len;
    self->declDone_ = true;
    const std::string from = "encoding=\"GBK\"";
    size_t at = self->declBuf_.find(from);
    if (at != std::string::npos && at < end)
      self->declBuf_.replace(at, from.size(), "encoding=\"GB2312\"");
    self->out_->write(self->declBuf_.data(), std::streamsize(self->declBuf_.size()));
    self->declBuf_.clear();
  } else {
    self->out_->write(buffer, len);
  }
  if (!*self->out_) {
    self->streamFailed_ = true;
    return -1;
  }
  return len;
}

int XmlSerializerClose(void* ctx) {
  auto* self = static_cast<TXMLSerializer*>(ctx);
  if (!self->declDone_ && !self->declBuf_.empty() && self->out_) {
    self->declDone_ = true;
    self->out_->write(self->declBuf_.data(), std::streamsize(self->declBuf_.size()));
    self->declBuf_.clear();
    if (!*self->out_) self->streamFailed_ = true;
  }
  return 0;
}

EXmlParseError::EXmlParseError(int line, std::string detail)
    : std::runtime_error("XML Parse Error Round Line " + std::to_string(line) + "."),
      line_(line),
      detail_(std::move(detail)) {}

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
  ReleaseWriter();
  ReleaseReader();
}

void TXMLSerializer::Check(int rc, const char* what) {
  if (rc < 0 || streamFailed_)
    throw EXmlWriteError(std::string("XML writer failed: ") + what +
                         (streamFailed_ ? " (the output stream failed)" : ""));
}

void TXMLSerializer::ReleaseWriter() {
  if (writer_) {
    xmlFreeTextWriter(writer_);  // flushes and closes the output buffer
    writer_ = nullptr;
  }
  out_ = nullptr;
}

void TXMLSerializer::BeginWrite(std::ostream& stream) {
  ReleaseWriter();
  out_ = &stream;
  streamFailed_ = false;
  declDone_ = false;
  declBuf_.clear();
  // The encoder is set up by the start of the document below (GBK).
  xmlOutputBufferPtr buf =
      xmlOutputBufferCreateIO(XmlSerializerWrite, XmlSerializerClose, this, nullptr);
  if (!buf) throw EXmlWriteError("XML writer failed: cannot create the output buffer");
  writer_ = xmlNewTextWriter(buf);
  if (!writer_) {
    xmlOutputBufferClose(buf);
    throw EXmlWriteError("XML writer failed: cannot create the writer");
  }
  Check(xmlTextWriterSetIndent(writer_, 1), "indent");
  Check(xmlTextWriterSetIndentString(writer_, BAD_CAST "  "), "indent");
  Check(xmlTextWriterStartDocument(writer_, "1.0", "GBK", "yes"), "declaration");
}

void TXMLSerializer::EndWrite() {
  if (writer_) {
    int rc = xmlTextWriterFlush(writer_);
    ReleaseWriter();
    Check(rc, "flush");
  }
  TSerializer::EndWrite();
}

void TXMLSerializer::WriteStartElement(const std::string& className, const std::string& elementName,
                                       const std::vector<TAttribute>& attributes) {
  // Names repeat on every element: each distinct one is checked once.
  auto validName = [this](const std::string& n) -> const std::string& {
    if (validNames_.count(n)) return n;
    if (n.empty() || xmlValidateNameValue(X(n)) != 1)
      throw EXmlWriteError("XML writer failed: \"" + n + "\" is not a valid XML name");
    validNames_.insert(n);
    return n;
  };
  const std::string elem = validName(Encode(elementName));
  Check(xmlTextWriterStartElement(writer_, X(elem)), "element");
  const std::string classAttr = validName(Encode("Class"));
  Check(xmlTextWriterWriteAttribute(writer_, X(classAttr), X(SanitizeXmlText(Encode(className)))),
        "attribute");
  for (const auto& a : attributes) {
    std::string text = XmlValueText(a.Val);
    if (text.empty()) continue;
    const std::string name = validName(Encode(a.Name));
    Check(xmlTextWriterWriteAttribute(writer_, X(name), X(SanitizeXmlText(text))), "attribute");
  }
}

void TXMLSerializer::WriteEndElement(const std::string& name) {
  (void)Encode(name);  // every name written goes through the table
  Check(xmlTextWriterEndElement(writer_), "end element");
  TSerializer::WriteEndElement(name);
}

void TXMLSerializer::BeginRead(std::istream& stream) {
  ReleaseReader();
  input_.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
  errorLine_ = 0;
  failed_ = false;
  errorMessage_.clear();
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
  xmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = OnStartElementNs;
  sax.endElementNs = OnEndElementNs;
  sax.serror = OnStructuredError;

  ctxt_ = xmlCreatePushParserCtxt(&sax, this, nullptr, 0, nullptr);
  if (!ctxt_) throw EXmlParseError(0, "cannot create the XML parser");
  int options = XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR;
  std::string declared = AsciiUpper(DeclaredEncoding(input_));
  if (declared == "GB2312" || declared == "GBK" || declared == "CP936" || declared == "X-GBK") {
    xmlCharEncodingHandlerPtr gbk = xmlFindCharEncodingHandler("GBK");
    if (!gbk) throw EXmlParseError(0, "no GBK decoder available");
    xmlSwitchToEncoding(ctxt_, gbk);
    options |= XML_PARSE_IGNORE_ENC;
  }
  xmlCtxtUseOptions(ctxt_, options);

  // Feed in chunks so that a hostile document stops early.
  const size_t kChunk = 1 << 16;
  size_t pos = 0;
  int rc = 0;
  while (!failed_ && rc == 0 && pos < input_.size()) {
    size_t n = std::min(kChunk, input_.size() - pos);
    rc = xmlParseChunk(ctxt_, input_.data() + pos, int(n), 0);
    pos += n;
  }
  if (!failed_ && rc == 0) rc = xmlParseChunk(ctxt_, nullptr, 0, 1);
  const bool wellFormed = ctxt_->wellFormed != 0;
  if (failed_ || rc != 0 || !wellFormed) {
    if (!failed_ && errorLine_ == 0) {
      if (const xmlError* e = xmlCtxtGetLastError(ctxt_)) {
        errorLine_ = e->line;
        if (errorMessage_.empty() && e->message) errorMessage_ = e->message;
      }
    }
    DiscardRead();
    ReleaseReader();
    throw EXmlParseError(errorLine_, errorMessage_);
  }
  return TSerializer::ReadRoot();
}

void TXMLSerializer::StartElementEvent(const char* qname, int attributeCount, const char** attrs) {
  if (failed_) return;
  try {
    std::string className;
    attrs_.clear();
    for (int i = 0; i < attributeCount; ++i) {
      std::string_view written = attrs[2 * i];
      std::string_view value = attrs[2 * i + 1];
      if (AsciiUpper(written) == classKey_) {
        className = Decode(value);
      } else {
        attrs_.push_back(TAttribute{Decode(written), Value(std::string(value))});
      }
    }
    StartObject(className, Decode(qname));
    SetAttributes(attrs_);
  } catch (const std::exception& e) {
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
  while (!errorMessage_.empty() && (errorMessage_.back() == '\n' || errorMessage_.back() == '\r'))
    errorMessage_.pop_back();
}

}  // namespace tl
