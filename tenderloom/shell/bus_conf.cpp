/*
 * Loads, edits and saves the package manifest through a libxml2 tree held in the private Doc. Load
 * reads the bytes and converts them to UTF-8 unless the declaration names UTF-8 or nothing. It
 * parses them through ReadOutsideXmlTree and replaces the held tree only when parsing succeeds.
 * The attribute and member accessors walk from the root and give empty or false while no tree is
 * held. Save serializes the tree as UTF-8, swaps the declaration to GB2312, converts the text to
 * GBK and writes it atomically after the place check.
 */
#include "tenderloom/shell/bus_conf.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <filesystem>

#include "tenderloom/base/files.h"
#include "tenderloom/base/own_place.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/xml_tree.h"

namespace tl {

// Sole owner of the parsed tree: freeing it here lets TBusConf use the default destructor, and
// Load frees the old tree itself before storing a new one.
struct TBusConf::Doc {
  xmlDocPtr doc = nullptr;
  ~Doc() {
    if (doc) xmlFreeDoc(doc);
  }
};

namespace {

const xmlChar* X(const char* s) {
  return reinterpret_cast<const xmlChar*>(s);
}

// A missing attribute and an empty one both give the empty text, so callers cannot tell them
// apart.
std::string AttrOf(xmlNodePtr n, const char* name) {
  xmlChar* v = xmlGetProp(n, X(name));
  if (!v) return {};
  std::string out(reinterpret_cast<const char*>(v));
  xmlFree(v);
  return out;
}

bool IsElement(xmlNodePtr n) {
  return n && n->type == XML_ELEMENT_NODE;
}

// The declared encoding of the first line, upper-cased ASCII; empty when none.
std::string DeclaredEncoding(const std::string& bytes) {
  // Only the text before the first "?>" is searched. For example, <?xml version="1.0"
  // encoding='gb2312'?> yields the quoted text gb2312, which is upper-cased to "GB2312".
  const size_t end = bytes.find("?>");
  if (bytes.rfind("<?xml", 0) != 0 || end == std::string::npos) return {};
  const std::string decl = bytes.substr(0, end);
  size_t p = decl.find("encoding");
  if (p == std::string::npos) return {};
  p = decl.find_first_of("\"'", p);
  if (p == std::string::npos) return {};
  // The closing quote must be the same character as the opening one, so encoding="x' finds no end
  // and gives empty.
  const size_t q = decl.find(decl[p], p + 1);
  if (q == std::string::npos) return {};
  std::string enc = decl.substr(p + 1, q - p - 1);
  for (char& c : enc)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return enc;
}

}  // namespace

TBusConf::TBusConf() : doc_(std::make_unique<Doc>()) {}
TBusConf::~TBusConf() = default;

bool TBusConf::Load(const std::string& path, std::string* error) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes, error)) return false;
  if (bytes.size() > (16u << 20)) {
    if (error) *error = "BusConf.xml is too large";
    return false;
  }
  // GB2312 is read as GBK (real names use characters GB2312 lacks); UTF-8 stays as it is.
  const std::string enc = DeclaredEncoding(bytes);
  // Any other declared name (GB2312, GBK, anything else) is converted from GBK. The parser is then
  // told "UTF-8" so that the declaration in the bytes is not applied a second time.
  std::string utf8 = (enc.empty() || enc == "UTF-8" || enc == "UTF8") ? bytes : GbkToUtf8(bytes);
  // A manifest comes with packages from other parties: an element with more attributes than a
  // manifest holds, or a document type that declares them, would keep the parser busy for
  // minutes (see xml_bounds.h and xml_tree.h); both are refused with the file named.
  std::string refused;
  xmlDocPtr doc =
      ReadOutsideXmlTree(utf8, "UTF-8", std::filesystem::path(path).filename().string(), &refused);
  if (!refused.empty()) {
    if (error) *error = refused;
    return false;
  }
  // A parse that yields no root element is refused too. The parsed tree is freed because it is not
  // kept.
  if (!doc || !xmlDocGetRootElement(doc)) {
    if (doc) xmlFreeDoc(doc);
    if (error) *error = "BusConf.xml is not well-formed XML";
    return false;
  }
  // The old tree is released only once the new one is accepted, so a failed Load leaves the
  // previous manifest in place.
  if (doc_->doc) xmlFreeDoc(doc_->doc);
  doc_->doc = doc;
  return true;
}

bool TBusConf::Save(const std::string& path, std::string* error) const {
  if (!doc_->doc) {
    if (error) *error = "no manifest loaded";
    return false;
  }
  xmlChar* mem = nullptr;
  int size = 0;
  // The last argument asks for indented output. The buffer is owned by libxml2 and released with
  // xmlFree after it is copied.
  xmlDocDumpFormatMemoryEnc(doc_->doc, &mem, &size, "UTF-8", 1);
  if (!mem) {
    if (error) *error = "cannot write the manifest";
    return false;
  }
  std::string text(reinterpret_cast<const char*>(mem), size_t(size));
  xmlFree(mem);
  // libxml2 writes an UTF-8 declaration. It is replaced because the bytes on disk are converted to
  // GBK below, and the declaration must match them.
  const size_t declEnd = text.find("?>");
  if (text.rfind("<?xml", 0) == 0 && declEnd != std::string::npos)
    text.replace(0, declEnd + 2, "<?xml version=\"1.0\" encoding=\"GB2312\"?>");
  // The manifest is the program's file in its folder: the writer follows a link at its place,
  // and one put there leads to a file of someone's.
  if (JudgeOwnPlace(path, std::filesystem::path(path).parent_path().string())) {
    if (error) *error = "\"" + path + "\" is not the program's own file (a link, another user's)";
    return false;
  }
  return WriteFileAtomic(path, Utf8ToGbk(text), error);
}

std::string TBusConf::RootAttr(const std::string& name) const {
  xmlNodePtr root = doc_->doc ? xmlDocGetRootElement(doc_->doc) : nullptr;
  return root ? AttrOf(root, name.c_str()) : std::string();
}

void TBusConf::SetRootAttr(const std::string& name, const std::string& value) {
  xmlNodePtr root = doc_->doc ? xmlDocGetRootElement(doc_->doc) : nullptr;
  if (root) xmlSetProp(root, X(name.c_str()), X(value.c_str()));
}

// Every grandchild is searched, not only those under "files", and a later match overwrites an
// earlier one. If two items have type ".pdf", named "a.pdf" then "../b.pdf", the result is empty:
// only the last match is checked, and it fails.
std::string TBusConf::MemberName(const std::string& type) const {
  xmlNodePtr root = doc_->doc ? xmlDocGetRootElement(doc_->doc) : nullptr;
  if (!root) return {};
  std::string found;
  for (xmlNodePtr child = root->children; child; child = child->next) {
    if (!IsElement(child)) continue;
    for (xmlNodePtr g = child->children; g; g = g->next)
      if (IsElement(g) && AttrOf(g, "type") == type) found = AttrOf(g, "name");
  }
  return IsPlainMemberName(found) ? found : std::string();
}

// Only element children count toward `index`, so text and comment nodes between them do not shift
// it. A negative index never matches and gives false.
bool TBusConf::SetFile(int index, const std::string& name, const std::string& type) {
  xmlNodePtr root = doc_->doc ? xmlDocGetRootElement(doc_->doc) : nullptr;
  if (!root) return false;
  xmlNodePtr files = nullptr;
  for (xmlNodePtr c = root->children; c && !files; c = c->next)
    if (IsElement(c) && xmlStrcmp(c->name, X("files")) == 0) files = c;
  if (!files) return false;
  int i = 0;
  for (xmlNodePtr c = files->children; c; c = c->next) {
    if (!IsElement(c)) continue;
    if (i++ != index) continue;
    xmlSetProp(c, X("name"), X(name.c_str()));
    xmlSetProp(c, X("location"), X(""));
    xmlSetProp(c, X("type"), X(type.c_str()));
    xmlSetProp(c, X("description"), X(""));
    return true;
  }
  return false;
}

bool IsPlainMemberName(const std::string& name) {
  // The 255 limit counts bytes, so a UTF-8 name of many Chinese characters reaches it sooner.
  // Bytes of 0x80 and above pass, which lets UTF-8 names through.
  if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == '/' || c == '\\' || c == ':' || c == 0x7F) return false;
  return true;
}

std::string BusConfProjectFileName(const TBusConf& conf) {
  return conf.MemberName(".LH");
}

std::string BusConfPdfFileName(const TBusConf& conf) {
  return conf.MemberName(".pdf");
}

}  // namespace tl
