#pragma once
// Whole-document reads of XML from another party into a libxml2 tree.
//
// None of the formats read this way has a document type declaration, and one can make the parser
// do without bound what the attribute bound (xml_bounds.h) cannot see: a parameter entity holding
// an ATTLIST hands every default it declares to the root, and libxml2 checks each against the
// ones before it. So the parser is stopped at the declaration itself, before it reads a byte of
// what it declares; the document is refused. No DTD, entity or network resource is loaded.
#include <string>
#include <string_view>

struct _xmlDoc;

namespace tl {

// The reason given for a document that carries a document type declaration.
inline constexpr const char* kXmlDocumentTypeRefused = "文件中含有文档类型定义";

// Parses `bytes` (as xmlReadMemory does with `encoding`, which may be null, and `options`, to
// which XML_PARSE_NONET is always added). Returns the tree (free it with xmlFreeDoc) or nullptr:
// then `hadDocumentType` (when given) tells a refused declaration from a document that is not
// well-formed.
_xmlDoc* ReadXmlWithoutDocumentType(std::string_view bytes, const char* encoding, int options,
                                    bool* hadDocumentType = nullptr);

// A document from another party, read whole: the attribute bound first, then the parse above.
// Returns the tree or nullptr; when the bound or a document type refused it, `refused` gets the
// Chinese message naming `fileName` ("不能读取文件“BusConf.xml”：文件中含有文档类型定义。"),
// otherwise (not well-formed) it is left empty.
_xmlDoc* ReadOutsideXmlTree(std::string_view bytes, const char* encoding,
                            const std::string& fileName, std::string* refused);

}  // namespace tl
