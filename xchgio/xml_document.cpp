#include "xchgio/xml_document.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/xml_bounds.h"

namespace tl {

// ---- document -------------------------------------------------------------------------------

namespace {

// The encoding named in the XML declaration, upper-cased ("" when none).
std::string DeclaredEncoding(std::string_view bytes) {
  if (bytes.substr(0, 5) != "<?xml") return {};
  size_t end = bytes.find("?>");
  std::string_view decl = bytes.substr(0, end == std::string_view::npos ? 200 : end);
  size_t p = decl.find("encoding");
  if (p == std::string_view::npos) return {};
  p = decl.find_first_of("\"'", p);
  if (p == std::string_view::npos) return {};
  size_t q = decl.find(decl[p], p + 1);
  if (q == std::string_view::npos) return {};
  return AsciiUpper(decl.substr(p + 1, q - p - 1));
}

// Appends the UTF-8 form of the GBK text `gbk`, copying runs of ASCII as they are (markup,
// numbers and GUIDs make up most of an interchange file). Returns how many bytes were taken:
// unless `last`, a lead byte at the very end waits for its trail in the next piece.
size_t DecodeGbk(std::string_view gbk, bool last, std::string& out) {
  size_t i = 0;
  const size_t n = gbk.size();
  while (i < n) {
    size_t j = i;
    while (j < n && static_cast<unsigned char>(gbk[j]) < 0x80) ++j;
    out.append(gbk.data() + i, j - i);
    i = j;
    if (i >= n) break;
    // A run of double-byte characters (a lead byte takes the next byte as its trail; 0x80 and
    // 0xFF stand alone).
    while (j < n && static_cast<unsigned char>(gbk[j]) >= 0x80) {
      unsigned char c = static_cast<unsigned char>(gbk[j]);
      size_t width = (c == 0x80 || c == 0xFF) ? 1 : 2;
      if (j + width > n && !last) break;
      j += width;
    }
    if (j > n) j = n;
    if (j == i) break;  // a lead byte waiting for its trail
    AppendGbkAsUtf8(gbk.substr(i, j - i), out);
    i = j;
  }
  return i;
}

}  // namespace

// Builds the compact tree from SAX2 events.
struct TDocBuilder {
  TXMLDocument& doc;
  std::vector<TXMLDocument::Node> open;
  std::unordered_map<const xmlChar*, uint32_t> byPointer;  // the parser interns its names
  std::string error;
  xmlParserCtxtPtr ctxt = nullptr;

  // A small direct-mapped cache in front of the map: an interchange file uses a few dozen names.
  struct TSlot {
    const xmlChar* name = nullptr;
    uint32_t id = 0;
  };
  TSlot slots[256];

  uint32_t Intern(const xmlChar* name) {
    TSlot& slot = slots[(reinterpret_cast<uintptr_t>(name) >> 3) & 255];
    if (slot.name == name) return slot.id;
    uint32_t id = InternSlow(name);
    slot = {name, id};
    return id;
  }

  uint32_t InternSlow(const xmlChar* name) {
    auto it = byPointer.find(name);
    if (it != byPointer.end()) return it->second;
    std::string s(reinterpret_cast<const char*>(name));
    auto [pos, added] = doc.nameIds_.emplace(s, static_cast<uint32_t>(doc.names_.size()));
    if (added) doc.names_.push_back(s);
    byPointer.emplace(name, pos->second);
    return pos->second;
  }

  static void Start(void* self, const xmlChar* localname, const xmlChar* prefix, const xmlChar*,
                    int, const xmlChar**, int nbAttributes, int, const xmlChar** attributes) {
    auto& b = *static_cast<TDocBuilder*>(self);
    TXMLDocument& d = b.doc;
    TXMLDocument::TNode node{};
    // A prefixed name is kept whole, as a reader without namespaces sees it.
    if (prefix) {
      std::string q = std::string(reinterpret_cast<const char*>(prefix)) + ":" +
                      reinterpret_cast<const char*>(localname);
      auto [pos, added] = d.nameIds_.emplace(q, static_cast<uint32_t>(d.names_.size()));
      if (added) d.names_.push_back(q);
      node.name = pos->second;
    } else {
      node.name = b.Intern(localname);
    }
    node.attrBegin = static_cast<uint32_t>(d.attrs_.size());
    node.attrCount = static_cast<uint32_t>(nbAttributes);
    for (int i = 0; i < nbAttributes; ++i) {
      const xmlChar* const* a = attributes + 5 * i;  // localname, prefix, URI, value, end
      TXMLDocument::TAttr attr{};
      attr.name = b.Intern(a[0]);
      attr.valueOffset = static_cast<uint32_t>(d.text_.size());
      attr.valueLength = static_cast<uint32_t>(a[4] - a[3]);
      d.text_.append(reinterpret_cast<const char*>(a[3]), attr.valueLength);
      d.attrs_.push_back(attr);
    }
    auto index = static_cast<TXMLDocument::Node>(d.nodes_.size());
    d.nodes_.push_back(node);
    if (!b.open.empty()) {
      TXMLDocument::TNode& parent = d.nodes_[b.open.back()];
      if (parent.lastChild < 0)
        parent.firstChild = index;
      else
        d.nodes_[parent.lastChild].next = index;
      parent.lastChild = index;
    }
    b.open.push_back(index);
  }

  static void End(void* self, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto& b = *static_cast<TDocBuilder*>(self);
    if (!b.open.empty()) b.open.pop_back();
  }

  // Interchange files carry no document type declaration; one could bring in entities that
  // expand without bound or read other files, so it stops the parse.
  static void InternalSubset(void* self, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto& b = *static_cast<TDocBuilder*>(self);
    b.error = "a document type declaration is not accepted in an interchange file";
    xmlStopParser(b.ctxt);
  }
};

std::unique_ptr<TXMLDocument> TXMLDocument::ParseChunks(
    const std::function<size_t(char* buffer, size_t capacity)>& read, size_t sizeHint,
    const std::string& sourceName) {
  // A megabyte at a time; a smaller file needs no more than its size (one more byte than the
  // size makes the first read short, which marks the end).
  const size_t kChunk = sizeHint > 0 && sizeHint < (1u << 20) ? sizeHint + 1 : (1u << 20);
  std::string raw(kChunk, '\0');
  size_t have = read(raw.data(), kChunk);
  const std::string declared = DeclaredEncoding(std::string_view(raw.data(), have));
  const bool gbk = IsGbkEncodingName(declared);

  auto doc = std::unique_ptr<TXMLDocument>(new TXMLDocument);
  // Room for what a file of this size usually holds, so that the arrays grow without copies.
  doc->nodes_.reserve(sizeHint / 200 + 16);
  doc->attrs_.reserve(sizeHint / 14 + 16);
  doc->text_.reserve(sizeHint / 2 + 16);
  TDocBuilder builder{*doc, {}, {}, {}, nullptr, {}};
  xmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = &TDocBuilder::Start;
  sax.endElementNs = &TDocBuilder::End;
  sax.internalSubset = &TDocBuilder::InternalSubset;
  // The push parser reads the text piece by piece: neither the file nor its decoded form is held
  // whole in memory.
  xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(&sax, &builder, nullptr, 0, "interchange.xml");
  if (!ctxt) throw std::runtime_error("out of memory");
  builder.ctxt = ctxt;
  // No network; entity references (only the predefined ones can occur) are replaced. A GBK file
  // arrives decoded, so its declared encoding is ignored.
  xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOERROR |
                              XML_PARSE_NOWARNING | (gbk ? XML_PARSE_IGNORE_ENC : 0));
  std::string utf8;
  size_t total = 0;
  bool stopped = false;
  XmlAttributeBound bound;
  for (;;) {
    const bool last = have < kChunk;
    total += have;
    if (total > static_cast<size_t>(INT32_MAX)) {
      xmlFreeParserCtxt(ctxt);
      throw std::runtime_error("interchange file too large");
    }
    const char* data = raw.data();
    size_t size = have, carry = 0;
    if (gbk) {
      utf8.clear();
      size_t used = DecodeGbk(std::string_view(raw.data(), have), last, utf8);
      carry = have - used;
      data = utf8.data();
      size = utf8.size();
    }
    // Each piece is looked over before the parser gets it: the parser's cost grows with the
    // square of an element's attribute count.
    if (!bound.Feed(data, size) || (last && !bound.Finish())) {
      xmlFreeParserCtxt(ctxt);
      throw std::runtime_error(XmlRefusedMessage(sourceName, bound.reason()));
    }
    if (xmlParseChunk(ctxt, data, static_cast<int>(size), last ? 1 : 0) != 0 ||
        !builder.error.empty()) {
      stopped = true;
      break;
    }
    if (last) break;
    // A lead byte left over starts the next piece.
    if (carry) std::memmove(raw.data(), raw.data() + (have - carry), carry);
    have = carry + read(raw.data() + carry, kChunk - carry);
  }
  bool ok = !stopped && ctxt->wellFormed && builder.error.empty();
  std::string why = builder.error;
  if (!ok && why.empty()) {
    why = "not a well-formed XML document";
    if (const xmlError* e = xmlCtxtGetLastError(ctxt); e && e->message) {
      why = e->message;
      while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
      why += " (line " + std::to_string(e->line) + ")";
    }
  }
  xmlFreeParserCtxt(ctxt);
  if (!ok) throw std::runtime_error("XML parse error: " + why);
  if (doc->text_.size() > UINT32_MAX) throw std::runtime_error("interchange file too large");
  return doc;
}

std::unique_ptr<TXMLDocument> TXMLDocument::Parse(std::string_view bytes) {
  size_t pos = 0;
  return ParseChunks(
      [&](char* buffer, size_t capacity) {
        size_t n = std::min(capacity, bytes.size() - pos);
        std::memcpy(buffer, bytes.data() + pos, n);
        pos += n;
        return n;
      },
      bytes.size());
}

std::unique_ptr<TXMLDocument> TXMLDocument::Load(const std::string& fileName) {
  std::FILE* f = std::fopen(fileName.c_str(), "rb");
  if (!f)
    throw std::runtime_error("cannot read the interchange file " + fileName + ": " +
                             std::strerror(errno));
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> guard(f, std::fclose);
  struct stat st {};
  size_t hint = ::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode) ? size_t(st.st_size) : 0;
  if (::fstat(::fileno(f), &st) == 0 && S_ISDIR(st.st_mode))
    throw std::runtime_error("cannot read the interchange file " + fileName + ": it is a folder");
  bool failed = false;
  auto doc = ParseChunks(
      [&](char* buffer, size_t capacity) {
        size_t got = 0;
        while (got < capacity) {
          size_t n = std::fread(buffer + got, 1, capacity - got, f);
          if (n == 0) {
            failed = failed || std::ferror(f);
            break;
          }
          got += n;
        }
        return got;
      },
      hint, std::filesystem::path(fileName).filename().string());
  if (failed) throw std::runtime_error("cannot read the interchange file " + fileName);
  return doc;
}

uint32_t TXMLDocument::Id(std::string_view name) const {
  auto it = nameIds_.find(std::string(name));
  return it == nameIds_.end() ? kNoName : it->second;
}

std::optional<std::string_view> TXMLDocument::Attr(Node n, uint32_t nameId) const {
  if (n < 0 || nameId == kNoName) return std::nullopt;
  const TNode& node = nodes_[n];
  for (uint32_t i = 0; i < node.attrCount; ++i) {
    const TAttr& a = attrs_[node.attrBegin + i];
    if (a.name == nameId) return std::string_view(text_).substr(a.valueOffset, a.valueLength);
  }
  return std::nullopt;
}

}  // namespace tl
