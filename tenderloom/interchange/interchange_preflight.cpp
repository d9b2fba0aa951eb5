#include "tenderloom/interchange/interchange_preflight.h"

#include <libxml/parser.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "tenderloom/base/xml_bounds.h"

namespace tl {

namespace {

struct TLook {
  xmlParserCtxtPtr ctxt = nullptr;
  int depth = 0;
  bool rootIsData = false;
  bool project = false;  // the root holds the project element
  bool judged = false;   // the answer is known (or the look gave up)
  void Stop() {
    judged = true;
    xmlStopParser(ctxt);
  }
};

void OnStart(void* user, const xmlChar* localname, const xmlChar* prefix, const xmlChar*, int,
             const xmlChar**, int, int, const xmlChar**) {
  auto* look = static_cast<TLook*>(user);
  if (look->judged) return;
  const char* name = reinterpret_cast<const char*>(localname);
  ++look->depth;
  if (look->depth == 1) {
    look->rootIsData = !prefix && std::strcmp(name, "Data") == 0;
    if (!look->rootIsData) look->Stop();  // the library refuses another root
  } else if (look->depth == 2 && !prefix && std::strcmp(name, "Gcxx") == 0) {
    look->project = true;
    look->Stop();
  }
}

void OnEnd(void* user, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* look = static_cast<TLook*>(user);
  if (look->judged) return;
  if (--look->depth == 0) look->Stop();  // the root closed without the project element
}

// A declaration of a document type: the library refuses the file; nothing of it is read here.
void OnInternalSubset(void* user, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* look = static_cast<TLook*>(user);
  look->rootIsData = false;
  look->Stop();
}

}  // namespace

std::string InterchangeProjectProblem(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return {};
  xmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = OnStart;
  sax.endElementNs = OnEnd;
  sax.internalSubset = OnInternalSubset;
  TLook look;
  look.ctxt = xmlCreatePushParserCtxt(&sax, &look, nullptr, 0, nullptr);
  if (!look.ctxt) return {};
  xmlCtxtUseOptions(look.ctxt, XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
  // The attribute bound first: the parser's cost grows with the square of an element's
  // attributes, and the file comes from another party.
  XmlAttributeBound bound;
  std::vector<char> chunk(size_t(1) << 16);
  while (!look.judged) {
    in.read(chunk.data(), std::streamsize(chunk.size()));
    const size_t n = size_t(in.gcount());
    if (n == 0) {
      if (bound.Finish()) xmlParseChunk(look.ctxt, nullptr, 0, 1);
      break;
    }
    if (!bound.Feed(chunk.data(), n) || xmlParseChunk(look.ctxt, chunk.data(), int(n), 0) != 0)
      break;  // refused or not well-formed (or stopped: then judged)
  }
  const bool judged = look.judged;
  xmlFreeParserCtxt(look.ctxt);
  if (!judged || !look.rootIsData || look.project) return {};
  return "文件中没有工程数据，不能导入。";
}

}  // namespace tl
