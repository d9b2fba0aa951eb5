#include "tenderloom/interchange/interchange_preflight.h"

#include <libxml/parser.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/xml_bounds.h"

namespace tl {

namespace {

// Names shown in a message: at most this many, the rest counted.
constexpr size_t kShownParts = 5;

struct TLook {
  xmlParserCtxtPtr ctxt = nullptr;
  bool wantUnits = false;
  int depth = 0;
  int projectDepth = 0;  // inside Gcxx while > 0
  bool inUnitList = false;
  TInterchangeShape shape;
  bool stopped = false;
  void Stop(bool judged) {
    shape.judged = judged;
    stopped = true;
    xmlStopParser(ctxt);
  }
};

// The value of the attribute `Mc` among SAX2's attributes (localname, prefix, URI, value,
// end; five pointers each).
std::string NameAttribute(int count, const xmlChar** attributes) {
  for (int i = 0; i < count; ++i) {
    const xmlChar** a = attributes + 5 * i;
    if (!a[1] && std::strcmp(reinterpret_cast<const char*>(a[0]), "Mc") == 0)
      return std::string(reinterpret_cast<const char*>(a[3]), reinterpret_cast<const char*>(a[4]));
  }
  return {};
}

void OnStart(void* user, const xmlChar* localname, const xmlChar* prefix, const xmlChar*, int,
             const xmlChar**, int attributeCount, int, const xmlChar** attributes) {
  auto* look = static_cast<TLook*>(user);
  if (look->stopped) return;
  const char* name = reinterpret_cast<const char*>(localname);
  const int depth = ++look->depth;
  if (depth == 1) {
    look->shape.root = prefix ? reinterpret_cast<const char*>(prefix) + std::string(":") + name
                              : std::string(name);
    if (look->shape.root != "Data") look->Stop(true);  // the library refuses another root
  } else if (depth == 2 && !prefix && std::strcmp(name, "Gcxx") == 0) {
    look->shape.project = true;
    look->projectDepth = depth;
    if (!look->wantUnits) look->Stop(true);
  } else if (depth == 2 && !prefix && SameText(name, "Zygc")) {
    look->shape.specialties.push_back(NameAttribute(attributeCount, attributes));
  } else if (depth == 3 && look->projectDepth == 2 && std::strcmp(name, "DwgcCollector") == 0) {
    look->inUnitList = true;
  } else if (depth == 4 && look->inUnitList) {
    look->shape.units.push_back(NameAttribute(attributeCount, attributes));
  }
}

void OnEnd(void* user, const xmlChar* localname, const xmlChar*, const xmlChar*) {
  auto* look = static_cast<TLook*>(user);
  if (look->stopped) return;
  const int depth = look->depth--;
  if (depth == 3 && look->inUnitList &&
      std::strcmp(reinterpret_cast<const char*>(localname), "DwgcCollector") == 0) {
    look->Stop(true);  // every unit is named
  } else if (depth == 2 && look->projectDepth == 2) {
    look->Stop(true);  // the project closed
  } else if (depth == 1) {
    look->Stop(true);  // the root closed
  }
}

// A declaration of a document type: the library refuses the file; nothing of it is read here.
void OnInternalSubset(void* user, const xmlChar*, const xmlChar*, const xmlChar*) {
  static_cast<TLook*>(user)->Stop(false);
}

// "“甲”、“乙”" of the names, the empty ones left out, at most kShownParts and then "等N个".
std::string Quoted(const std::vector<std::string>& names) {
  std::string out;
  size_t shown = 0, named = 0;
  for (const std::string& n : names) {
    if (n.empty()) continue;
    ++named;
    if (shown == kShownParts) continue;
    out += (shown++ ? "、“" : "“") + n + "”";
  }
  if (named > shown) out += "等" + std::to_string(named) + "个";
  return out;
}

}  // namespace

TInterchangeShape InterchangeShapeOf(const std::string& fileName, bool units) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return {};
  xmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = OnStart;
  sax.endElementNs = OnEnd;
  sax.internalSubset = OnInternalSubset;
  TLook look;
  look.wantUnits = units;
  look.ctxt = xmlCreatePushParserCtxt(&sax, &look, nullptr, 0, nullptr);
  if (!look.ctxt) return {};
  xmlCtxtUseOptions(look.ctxt, XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
  // The attribute bound first: the parser's cost grows with the square of an element's
  // attributes, and the file comes from another party.
  XmlAttributeBound bound;
  std::vector<char> chunk(size_t(1) << 16);
  while (!look.stopped) {
    in.read(chunk.data(), std::streamsize(chunk.size()));
    const size_t n = size_t(in.gcount());
    if (n == 0) {
      if (bound.Finish()) xmlParseChunk(look.ctxt, nullptr, 0, 1);
      break;
    }
    if (!bound.Feed(chunk.data(), n) || xmlParseChunk(look.ctxt, chunk.data(), int(n), 0) != 0)
      break;  // refused or not well-formed (or stopped: then judged)
  }
  xmlFreeParserCtxt(look.ctxt);
  if (!look.shape.judged) return {};
  return look.shape;
}

std::string InterchangeProjectProblem(const std::string& fileName) {
  const TInterchangeShape shape = InterchangeShapeOf(fileName);
  if (!shape.judged || shape.root != "Data" || shape.project) return {};
  if (const std::string named = Quoted(shape.specialties); !named.empty())
    return "文件中只有专业工程" + named +
           "的数据，不是整个工程，不能按整个工程导入。请在工程树中选中要导入的专业工程，"
           "在XchgIO.ini的[Import]中把ImportBySingle设为1后再导入。";
  return "文件中没有工程数据，不能导入。";
}

std::string StructureMismatchText(const std::string& fileName, bool bySingle,
                                  const std::string& focused) {
  const TInterchangeShape shape = InterchangeShapeOf(fileName, bySingle);
  if (!shape.judged) return "结构不匹配";
  if (shape.root != "Data")
    return "文件不是接口数据文件（根元素是“" + shape.root +
           "”，不是“Data”），不能导入。请选择用“导出标准接口数据”导出的文件。";
  if (!bySingle) return "结构不匹配";
  const std::string into = focused.empty() ? "" : "到专业工程“" + focused + "”";
  if (shape.project) {
    const std::string units = Quoted(shape.units);
    return "文件中是整个工程的数据" + (units.empty() ? "" : "（单位工程" + units + "）") +
           "，不是一个专业工程，不能导入" + into +
           "。请选择单个专业工程导出的文件；或在XchgIO.ini的[Import]中把ImportBySingle设为0，"
           "按整个工程导入。";
  }
  if (shape.specialties.empty())
    return "文件中没有专业工程的数据，不能导入" + into + "。请选择单个专业工程导出的文件。";
  return "结构不匹配";
}

}  // namespace tl
