#include "xchgio/xml_union_data.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "tenderloom/base/files.h"
#include "tenderloom/base/guid.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"
#include "xchgio/builder_common.h"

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

struct TCtxtFree {
  void operator()(xmlParserCtxtPtr c) const { xmlFreeParserCtxt(c); }
};

}  // namespace

std::unique_ptr<TXMLDocument> TXMLDocument::Parse(std::string_view bytes) {
  // No network, no DTD loading, no entity substitution into the tree; errors come back through
  // the context instead of stderr.
  int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  std::string decoded;
  const char* data = bytes.data();
  size_t size = bytes.size();
  const char* encoding = nullptr;
  std::string declared = DeclaredEncoding(bytes);
  if (declared == "GB2312" || declared == "GBK" || declared == "CP936" || declared == "X-GBK") {
    // GB2312 is declared, GBK is what real names need: decode the whole text ourselves.
    decoded = GbkToUtf8(bytes);
    data = decoded.data();
    size = decoded.size();
    encoding = "UTF-8";
    options |= XML_PARSE_IGNORE_ENC;
  }
  if (size > static_cast<size_t>(INT32_MAX)) throw std::runtime_error("interchange file too large");
  std::unique_ptr<xmlParserCtxt, TCtxtFree> ctxt(xmlNewParserCtxt());
  if (!ctxt) throw std::runtime_error("out of memory");
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt.get(), data, static_cast<int>(size), "interchange.xml",
                                    encoding, options);
  if (!doc) {
    std::string why = "not a well-formed XML document";
    if (const xmlError* e = xmlCtxtGetLastError(ctxt.get()); e && e->message) {
      why = e->message;
      while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
      why += " (line " + std::to_string(e->line) + ")";
    }
    throw std::runtime_error("XML parse error: " + why);
  }
  return std::unique_ptr<TXMLDocument>(new TXMLDocument(doc));
}

std::unique_ptr<TXMLDocument> TXMLDocument::Load(const std::string& fileName) {
  std::string bytes, error;
  if (!ReadWholeFile(fileName, bytes, &error))
    throw std::runtime_error("cannot read the interchange file " + fileName + ": " + error);
  return Parse(bytes);
}

TXMLDocument::~TXMLDocument() { xmlFreeDoc(static_cast<xmlDocPtr>(doc_)); }

void* TXMLDocument::Root() const { return xmlDocGetRootElement(static_cast<xmlDocPtr>(doc_)); }

// ---- loader ---------------------------------------------------------------------------------

namespace {

using Node = xmlNode*;

Node FirstElement(Node parent) {
  for (Node c = parent ? parent->children : nullptr; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) return c;
  return nullptr;
}

Node NextElement(Node n) {
  for (Node c = n ? n->next : nullptr; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) return c;
  return nullptr;
}

const char* NameOf(Node n) { return reinterpret_cast<const char*>(n->name); }

// The first child element named `name` exactly; null when there is none.
Node Child(Node parent, const char* name) {
  for (Node c = FirstElement(parent); c; c = NextElement(c))
    if (std::strcmp(NameOf(c), name) == 0) return c;
  return nullptr;
}

// The attribute's value; false when the element has no such attribute.
bool Attr(Node n, const char* name, std::string& out) {
  if (!n) return false;
  for (xmlAttr* a = n->properties; a; a = a->next) {
    if (std::strcmp(reinterpret_cast<const char*>(a->name), name) != 0) continue;
    xmlNode* t = a->children;
    if (!t) {
      out.clear();
    } else if (t->type == XML_TEXT_NODE && !t->next) {
      out = reinterpret_cast<const char*>(t->content ? t->content : BAD_CAST "");
    } else {
      xmlChar* s = xmlNodeListGetString(n->doc, t, 1);
      out = s ? reinterpret_cast<const char*>(s) : "";
      xmlFree(s);
    }
    return true;
  }
  return false;
}

// Text: the value unchanged, null when missing.
Value TextOf(Node n, const char* name) {
  std::string s;
  return Attr(n, name, s) ? Value(std::move(s)) : Value::Null();
}

// Key text: the value, the empty text when missing.
std::string KeyOf(Node n, const char* name) {
  std::string s;
  Attr(n, name, s);
  return s;
}

// Number: null when missing or not a floating-point number.
Value NumberOf(Node n, const char* name) {
  std::string s;
  double d;
  if (!Attr(n, name, s) || !TryStrToFloat(s, d)) return Value::Null();
  return Value(d);
}

Value GuidOrNull(const std::string& text) {
  TGUID g;
  if (!TryStrToGUID(text, g)) return Value::Null();
  return Value(GUIDToString(g));
}

Value GuidOrNull(const Value& v) { return v.IsEmptyOrNull() ? Value::Null() : GuidOrNull(v.AsText()); }

std::string NewGuidText() { return GUIDToString(NewGUID()); }

// A key of several texts as one map key, without ambiguity.
void AddKeyPart(std::string& key, const std::string& part) {
  key += std::to_string(part.size());
  key += ':';
  key += part;
}

using TableFn = int32_t (IDataProvider_1_0::*)(int32_t, MemTable*);

enum class Src { Text, Number, Key, HostDm };
struct TCol {
  const char* column;  // informative: the columns follow the table's order
  const char* attr;
  Src src;
};

struct TLoaderSpec {
  const char* collector;
  const char* table;
  TableFn host;  // null: no key, every row gets a new UID
  const char* hostTable;
  std::vector<const char*> key;
  std::vector<TCol> cols;
};

}  // namespace

struct TXMLUnionData_1_0::Impl {
  IDataProvider_1_0* provider;
  Node root;
  TDataBaseFile& db;
  TXchgContext& ctx;

  MemTable Host(const char* table, TableFn fn, int32_t handle) {
    MemTable ds = MakeProviderDataSet(table, /*forMatch=*/true);
    if (provider) (provider->*fn)(handle, &ds);
    return ds;
  }
  MemTable Host(const char* table, int32_t (IDataProvider_1_0::*fn)(MemTable*)) {
    MemTable ds = MakeProviderDataSet(table, /*forMatch=*/true);
    if (provider) (provider->*fn)(&ds);
    return ds;
  }

  bool Refuse(const char* message) {
    ctx.LastMessage = message;
    return false;
  }

  bool Accept() {
    if (!root || std::strcmp(NameOf(root), "Data") != 0) return Refuse("结构不匹配");
    if (KeyOf(root, "Schema") != ctx.Settings.Schema) return Refuse("地区版本不匹配");
    if (KeyOf(root, "Version") != "1.0") return Refuse("数据版本不匹配");
    return true;
  }

  void Insert(const char* table, const std::vector<Value>& values) {
    db.InsertRow(TableDef(table), values);
  }

  // First host UID per key.
  std::unordered_map<std::string, std::string> IndexHost(const MemTable& host,
                                                         const std::vector<const char*>& key) {
    std::unordered_map<std::string, std::string> index;
    std::vector<int> fields;
    for (const char* k : key) fields.push_back(host.FieldIndex(k));
    int uid = host.FieldIndex("UID");
    for (size_t r = 0; r < host.RowCount(); ++r) {
      std::string k;
      for (int f : fields) AddKeyPart(k, host.Text(r, f));
      index.emplace(std::move(k), host.Text(r, uid));
    }
    return index;
  }

  void LoadProjectInfo(Node gcxx) {
    static const std::pair<const char*, const char*> kCodes[] = {
        {"Prj_ProjectName", "Gcmc"},   {"Prj_TendereeNo", "Bh"},     {"Prj_BuildCompany", "Zbrmc"},
        {"Prj_BidderPrice", "Gcbj"},   {"Prj_Manager", "Xmfzr"},     {"Prj_BidderTerm", "Gqyq"},
        {"Prj_QualityAim", "Zlyq"},    {"Prj_BidderCompany", "Tbrmc"}, {"Prj_BidderPerson", "Tbfdr"},
        {"Prj_Budgeteer", "Tbbzr"},    {"Prj_BidderDate", "Tbsj"}};
    MemTable host = Host("ProjectInfo", &IDataProvider_1_0::GetProjectInfo);
    for (size_t r = 0; r < host.RowCount(); ++r) {
      std::string code = host.Get(r, "Dm").AsText();
      Value nr = Value::Null();
      for (auto [c, attr] : kCodes)
        if (code == c) nr = TextOf(gcxx, attr);
      Insert("ProjectInfo", {db.NextHandle(), GuidOrNull(host.Get(r, "UID")), host.Get(r, "Mc"), nr,
                             host.Get(r, "Dm"), Value::Null()});
    }
  }

  void LoadCsxmfx(Node ztgc) {
    MemTable host = Host("Project_AWHL", &IDataProvider_1_0::GetProject_AWHL);
    auto index = IndexHost(host, {"Dm"});
    for (Node n = FirstElement(Child(ztgc, "CsxmfxCollector")); n; n = NextElement(n)) {
      std::string k;
      AddKeyPart(k, KeyOf(n, "Dm"));
      auto it = index.find(k);
      Value uid = GuidOrNull(it != index.end() ? it->second : NewGuidText());
      Insert("Project_AWHL", {db.NextHandle(), uid, TextOf(n, "Xh"), TextOf(n, "Mc"),
                              TextOf(n, "Dw"), TextOf(n, "Dm"), NumberOf(n, "Sl"),
                              NumberOf(n, "Dj"), NumberOf(n, "Hj"), TextOf(n, "Bz")});
    }
  }

  void LoadProjectMeasures(Node gcxx) {
    if (Node z = Child(gcxx, "ZtgcCollector")) LoadCsxmfx(z);
  }

  static Value SpecialtyType(Node zygc) {
    std::string lx = KeyOf(zygc, "Lx");
    if (lx.size() == 4 && lx.compare(0, 3, "Zy_") == 0 && lx[3] >= '0' && lx[3] <= '8')
      return Value(static_cast<int32_t>(lx[3] - '0'));
    return Value(static_cast<int32_t>(-1));
  }

  int32_t InsertSingle(Node zygc, int32_t pHandle, const Value& hostUid) {
    int32_t h = db.NextHandle();
    Insert("Single", {h, pHandle, GuidOrNull(hostUid), SpecialtyType(zygc), TextOf(zygc, "Mc"),
                      NumberOf(zygc, "Je"), TextOf(zygc, "Bz")});
    return h;
  }

  void LoadTable(const TLoaderSpec& spec, int32_t hostHandle, int32_t newHandle, Node zygc) {
    std::unordered_map<std::string, std::string> index;
    MemTable host;
    if (spec.host) {
      host = Host(spec.hostTable, spec.host, hostHandle);
      index = IndexHost(host, spec.key);
    }
    bool wantsDm = false;
    for (const TCol& c : spec.cols) wantsDm = wantsDm || c.src == Src::HostDm;
    int hostDm = spec.host && wantsDm ? host.FieldIndex("Dm") : -1;
    std::unordered_map<std::string, size_t> hostRow;  // for the Dm of a matched general-contract row
    if (hostDm >= 0) {
      int mc = host.FieldIndex("Mc");
      for (size_t r = 0; r < host.RowCount(); ++r) {
        std::string k;
        AddKeyPart(k, host.Text(r, mc));
        hostRow.emplace(std::move(k), r);
      }
    }
    const TTableDef& table = TableDef(spec.table);
    std::vector<Value> values;
    for (Node n = FirstElement(Child(zygc, spec.collector)); n; n = NextElement(n)) {
      std::string k;
      for (const char* a : spec.key) AddKeyPart(k, KeyOf(n, a));
      auto it = spec.host ? index.find(k) : index.end();
      bool matched = it != index.end();
      values.clear();
      values.emplace_back(db.NextHandle());
      values.emplace_back(newHandle);
      values.push_back(GuidOrNull(matched ? it->second : NewGuidText()));
      for (const TCol& c : spec.cols) {
        switch (c.src) {
          case Src::Text: values.push_back(TextOf(n, c.attr)); break;
          case Src::Number: values.push_back(NumberOf(n, c.attr)); break;
          case Src::Key: values.emplace_back(KeyOf(n, c.attr)); break;
          case Src::HostDm: {
            auto r = matched ? hostRow.find(k) : hostRow.end();
            values.emplace_back(r != hostRow.end() ? host.Text(r->second, hostDm) : std::string());
            break;
          }
        }
      }
      db.InsertRow(table, values);
    }
  }

  void LoadBills(bool fbfx, int32_t newHandle, Node zygc) {
    const TTableDef& rows = TableDef(fbfx ? "Single_Fbfx" : "Single_Jscs");
    const TTableDef& subs = TableDef(fbfx ? "Single_Fbfx_Zmrcj" : "Single_Jscs_Zmrcj");
    static const char* const kNumbers[] = {"Gcl",    "Dj",     "Hj",    "Zdj",   "Dj_rgf",
                                           "Dj_clf", "Dj_jxf", "Dj_glf", "Dj_lr", "Dj_fxf",
                                           "Rgf",    "Jxf"};
    int32_t lastBill = -1;
    std::vector<Value> v;
    std::string lxText;
    for (Node n = FirstElement(Child(zygc, fbfx ? "FbfxCollector" : "JscsCollector")); n;
         n = NextElement(n)) {
      int64_t lx;
      if (!Attr(n, "Lx", lxText) || !TryStrToInt(lxText, lx)) continue;
      v.clear();
      if (lx >= 1 && lx <= 999) {
        std::string bj;
        bool hasBj = Attr(n, "Bj", bj);
        Value tx = Value::Null(), flag = Value::Null();
        if (bj == "True" || bj == "False")
          flag = Value(bj == "True");
        else if (hasBj)
          tx = Value(bj);
        int32_t h = db.NextHandle();
        lastBill = h;
        v = {h, newHandle, GuidOrNull(KeyOf(n, "Wybm")), TextOf(n, "Xh"), tx, flag,
             static_cast<int32_t>(lx), TextOf(n, "Xmbm"), TextOf(n, "Xmmc"), TextOf(n, "Xmtz"),
             TextOf(n, "Dw")};
        for (const char* f : kNumbers) v.push_back(NumberOf(n, f));
        v.push_back(TextOf(n, "Bz"));
        if (fbfx) {
          v.push_back(NumberOf(n, "Djsx"));
          v.push_back(NumberOf(n, "Djxx"));
        }
        db.InsertRow(rows, v);
      } else if (lx >= 1000 && lx <= 9999) {
        v = {db.NextHandle(),        lastBill,           GuidOrNull(KeyOf(n, "Wybm")),
             TextOf(n, "Xh"),        static_cast<int32_t>(lx), TextOf(n, "Xmbm"),
             TextOf(n, "Xmmc"),      TextOf(n, "Dw"),    NumberOf(n, "Gcl"),
             NumberOf(n, "Dj"),      NumberOf(n, "Hj"),  TextOf(n, "Bz")};
        db.InsertRow(subs, v);
      }
    }
  }

  void LoadSpecialty(int32_t hostHandle, int32_t newHandle, Node zygc) {
    using P = IDataProvider_1_0;
    static const std::vector<TLoaderSpec> kBefore = {
        {"FyhzCollector", "Single_FetchFee", &P::GetSingle_FetchFee, "Single_FetchFee", {"Dm"},
         {{"Xh", "Xh", Src::Text}, {"Mc", "Mc", Src::Text}, {"Dm", "Dm", Src::Text},
          {"Jsjs", "Jsjs", Src::Text}, {"Fl", "Fl", Src::Number}, {"Je", "Je", Src::Number},
          {"Bz", "Bz", Src::Text}}}};
    static const std::vector<TLoaderSpec> kAfter = {
        {"QtxmCollector", "Single_Qtxm", &P::GetSingle_Qtxm, "Single_Qtxm", {"Fydm"},
         {{"Xh", "Xh", Src::Text}, {"Fydm", "Fydm", Src::Text}, {"Xmmc", "Xmmc", Src::Text},
          {"Dw", "Dw", Src::Text}, {"Je", "Je", Src::Number}, {"Bz", "Bz", Src::Text}}},
        {"ZljeCollector", "Single_Zlje", nullptr, nullptr, {},
         {{"Xh", "Xh", Src::Text}, {"Xmmc", "Xmmc", Src::Text}, {"Dw", "Dw", Src::Text},
          {"Je", "Je", Src::Number}, {"Bz", "Bz", Src::Text}}},
        {"ClzgCollector", "Single_Clzg", nullptr, nullptr, {},
         {{"Xh", "Xh", Src::Text}, {"Mc", "Mc", Src::Text}, {"Ggxx", "Ggxx", Src::Text},
          {"Dw", "Dw", Src::Text}, {"Dj", "Dj", Src::Number}, {"Bz", "Bz", Src::Text}}},
        {"GczgCollector", "Single_Gczg", nullptr, nullptr, {},
         {{"Xh", "Xh", Src::Text}, {"Mc", "Mc", Src::Text}, {"Nr", "Nr", Src::Text},
          {"Dj", "Dj", Src::Number}, {"Bz", "Bz", Src::Text}}},
        {"JrgCollector", "Single_Jrg", &P::GetSingle_Jrg, "Single_Jrg", {"Lx"},
         {{"Xh", "Xh", Src::Text}, {"Lx", "Lx", Src::Key}, {"Mc", "Mc", Src::Text},
          {"Dw", "Dw", Src::Text}, {"Sl", "Sl", Src::Number}, {"Dj", "Dj", Src::Number},
          {"Hj", "Hj", Src::Number}}},
        {"ZcbCollector", "Single_Zcb", &P::GetSingle_Zcb, "Single_Zcb", {"Mc"},
         {{"Xh", "Xh", Src::Text}, {"Mc", "Mc", Src::Text}, {"XMjz", "Xmjz", Src::Number},
          {"Fwnr", "Fwnr", Src::Text}, {"Fl", "Fl", Src::Number}, {"Je", "Je", Src::Number},
          {"Dm", "Dm", Src::HostDm}}},
        {"GrCollector", "Single_Gr", &P::GetSingle_Gr, "Single_Gr", {"Bm", "Mc", "Dw"},
         {{"Xh", "Xh", Src::Text}, {"Bm", "Bm", Src::Text}, {"Mc", "Mc", Src::Text},
          {"Dw", "Dw", Src::Text}, {"Sl", "Sl", Src::Number}, {"Dj", "Dj", Src::Number},
          {"Hj", "Hj", Src::Number}}},
        {"ClCollector", "Single_Cl", &P::GetSingle_Cl, "Single_Cl", {"Mc", "Bm", "Dw"},
         {{"Xh", "Xh", Src::Text}, {"Bj", "Bj", Src::Text}, {"Bm", "Bm", Src::Text},
          {"Mc", "Mc", Src::Text}, {"Ggxx", "Ggxx", Src::Text}, {"Dw", "Dw", Src::Text},
          {"Sl", "Sl", Src::Number}, {"Dj", "Dj", Src::Number}, {"Hj", "Hj", Src::Number},
          {"Bz", "Bz", Src::Text}}},
        {"JxCollector", "Single_Jx", &P::GetSingle_Jx, "Single_Jx", {"Bm", "Mc", "Dw"},
         {{"Xh", "Xh", Src::Text}, {"Bm", "Bm", Src::Text}, {"Mc", "Mc", Src::Text},
          {"Dw", "Dw", Src::Text}, {"Sl", "Sl", Src::Number}, {"Dj", "Dj", Src::Number},
          {"Hj", "Hj", Src::Number}}},
        {"ZzcsCollector", "Single_Zzcs", &P::GetSingle_Zzcs, "Single_Zzcs", {"Lx"},
         {{"Xh", "Xh", Src::Text}, {"Lx", "Lx", Src::Text}, {"Xmmc", "Xmmc", Src::Text},
          {"Jsjs", "Jsjs", Src::Text}, {"Fl", "Fl", Src::Number}, {"Je", "Je", Src::Number}}}};
    for (const TLoaderSpec& s : kBefore) LoadTable(s, hostHandle, newHandle, zygc);
    LoadBills(true, newHandle, zygc);
    LoadBills(false, newHandle, zygc);
    for (const TLoaderSpec& s : kAfter) {
      if (ctx.Settings.Ggxx && std::strcmp(s.table, "Single_Cl") == 0) {
        TLoaderSpec withSpec = s;
        withSpec.key.push_back("Ggxx");
        LoadTable(withSpec, hostHandle, newHandle, zygc);
      } else {
        LoadTable(s, hostHandle, newHandle, zygc);
      }
    }
  }

  bool LoadWhole() {
    if (!Accept()) return false;
    Node gcxx = Child(root, "Gcxx");
    LoadProjectInfo(gcxx);
    LoadProjectMeasures(gcxx);
    MemTable units = Host("Monomial", &IDataProvider_1_0::GetMonomial);
    Node unit = FirstElement(Child(gcxx, "DwgcCollector"));
    for (size_t u = 0; unit && u < units.RowCount(); ++u, unit = NextElement(unit)) {
      int32_t unitHandle = db.NextHandle();
      Insert("Monomial", {unitHandle, GuidOrNull(units.Get(u, "UID")), TextOf(unit, "Mc"),
                          NumberOf(unit, "Je"), TextOf(unit, "Bz")});
      int64_t hostUnit = 0;
      units.Get(u, "Handle").TryAsInt64(hostUnit);
      MemTable specs = Host("Single", &IDataProvider_1_0::GetSingle, static_cast<int32_t>(hostUnit));
      Node zygc = FirstElement(Child(unit, "ZygcCollector"));
      for (size_t s = 0; zygc && s < specs.RowCount(); ++s, zygc = NextElement(zygc)) {
        int32_t newHandle = InsertSingle(zygc, unitHandle, specs.Get(s, "UID"));
        int64_t hostSpec = 0;
        specs.Get(s, "Handle").TryAsInt64(hostSpec);
        LoadSpecialty(static_cast<int32_t>(hostSpec), newHandle, zygc);
      }
    }
    return true;
  }

  bool LoadSingle() {
    if (!Accept()) return false;
    Node zygc = FirstElement(root);
    if (!zygc || !SameText(NameOf(zygc), "Zygc")) return Refuse("结构不匹配");
    if (NextElement(zygc)) return Refuse("不能导入多个专业工程");
    MemTable specs = Host("Single", &IDataProvider_1_0::GetSingle, -1);
    if (specs.RowCount() > 0) {
      int32_t newHandle = InsertSingle(zygc, -1, specs.Get(0, "UID"));
      LoadSpecialty(-1, newHandle, zygc);
    }
    return true;
  }
};

TXMLUnionData_1_0::TXMLUnionData_1_0(IDataProvider_1_0* provider, const TXMLDocument& document,
                                     TDataBaseFile& database, TXchgContext& context)
    : impl_(std::make_shared<Impl>(
          Impl{provider, static_cast<Node>(document.Root()), database, context})) {}

bool TXMLUnionData_1_0::LoadWhole() { return impl_->LoadWhole(); }
bool TXMLUnionData_1_0::LoadSingle() { return impl_->LoadSingle(); }

}  // namespace tl
