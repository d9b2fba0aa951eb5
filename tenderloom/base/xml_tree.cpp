#include "tenderloom/base/xml_tree.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>

#include "tenderloom/base/xml_bounds.h"

namespace tl {

namespace {

// Marks the context (its user pointer is set after the read has reset the context) and stops.
char gDocumentTypeMark;

void StopAtDocumentType(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
  ctxt->_private = &gDocumentTypeMark;
  xmlStopParser(ctxt);
}

}  // namespace

xmlDocPtr ReadXmlWithoutDocumentType(std::string_view bytes, const char* encoding, int options,
                                     bool* hadDocumentType) {
  if (hadDocumentType) *hadDocumentType = false;
  if (bytes.size() > size_t(INT_MAX)) return nullptr;
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) return nullptr;
  // The context's own handler is the tree builder's; only the declaration's event is replaced.
  ctxt->sax->internalSubset = StopAtDocumentType;
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt, bytes.data(), int(bytes.size()), nullptr, encoding,
                                    options | XML_PARSE_NONET);
  const bool stopped = ctxt->_private == &gDocumentTypeMark;
  // A stop leaves the parser's state well-formed so far: whatever it built is dropped.
  if (stopped && doc) {
    xmlFreeDoc(doc);
    doc = nullptr;
  }
  xmlFreeParserCtxt(ctxt);
  if (hadDocumentType) *hadDocumentType = stopped;
  return doc;
}

xmlDocPtr ReadOutsideXmlTree(std::string_view bytes, const char* encoding,
                             const std::string& fileName, std::string* refused) {
  std::string reason;
  if (!XmlWithinAttributeBound(bytes, &reason)) {
    if (refused) *refused = XmlRefusedMessage(fileName, reason);
    return nullptr;
  }
  bool docType = false;
  xmlDocPtr doc = ReadXmlWithoutDocumentType(bytes, encoding,
                                             XML_PARSE_NOERROR | XML_PARSE_NOWARNING, &docType);
  if (docType && refused) *refused = XmlRefusedMessage(fileName, kXmlDocumentTypeRefused);
  return doc;
}

}  // namespace tl
