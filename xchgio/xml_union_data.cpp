/*
 * Loads a parsed interchange document into the database file, pairing the file's elements with the
 * host provider's rows so that matched rows keep the host's UIDs and unmatched ones get new GUIDs.
 * LoadWhole and LoadSingle first check the root through Accept; LoadWhole then walks project info,
 * project measures, units and their specialties, and LoadSingle walks one specialty. LoadSpecialty
 * fills each specialty's tables from declarative TLoaderSpec lists through LoadTable, with the
 * bill tables handled by LoadBills. Every inserted row takes a fresh db.NextHandle() and stores
 * its parent's handle. Impl also records whether the first specialty lacks Je and which file units
 * or specialties had no host counterpart.
 */
#include "xchgio/xml_union_data.h"

#include <cstring>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "tenderloom/base/guid.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"
#include "xchgio/builder_common.h"

namespace tl {

// ---- loader ---------------------------------------------------------------------------------

namespace {

using Node = TXMLDocument::Node;

// A canonical GUID text (braced, upper-case hex digits).
bool IsCanonicalGuid(std::string_view s) {
  // Length 38 is two braces, 32 hex digits and 4 hyphens; in the 8-4-4-4-12 grouping the hyphens
  // sit at 9, 14, 19 and 24 and the last group ends at 36. Lower-case hex fails here and goes
  // through parsing instead.
  if (s.size() != 38 || s[0] != '{' || s[37] != '}') return false;
  for (size_t i = 1; i < 37; ++i) {
    char c = s[i];
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

// Accepts any text TryStrToGUID parses and returns it re-rendered by GUIDToString; text that does
// not parse becomes null rather than an error.
Value GuidText(std::string_view text) {
  TGUID g;
  if (!TryStrToGUID(text, g)) return Value::Null();
  return Value(GUIDToString(g));
}

// Empty or null values give null without attempting a parse.
Value GuidOrNull(const Value& v) {
  return v.IsEmptyOrNull() ? Value::Null() : GuidText(v.AsText());
}

// The GUID cell of a text: the text itself when canonical, else its canonical form kept in
// `storage`; null when it is no GUID.
TCell GuidCell(std::string_view text, std::string& storage) {
  // The canonical case returns a cell that views `text` directly; otherwise the cell views
  // `storage`, so storage must outlive the cell and is overwritten by the next call.
  if (IsCanonicalGuid(text)) return TCell::Text(text);
  TGUID g;
  if (!TryStrToGUID(text, g)) return TCell{};
  storage = GUIDToString(g);
  return TCell::Text(storage);
}

std::string NewGuidText() {
  return GUIDToString(NewGUID());
}

// A key of several texts as one map key, without ambiguity.
void AddKeyPart(std::string& key, std::string_view part) {
  // Each part is prefixed with its length, so different splits of the same characters give
  // different keys: ("ab","c") gives "2:ab1:c" while ("a","bc") gives "1:a2:bc".
  key += std::to_string(part.size());
  key += ':';
  key += part;
}

using TableFn = int32_t (IDataProvider_1_0::*)(int32_t, MemTable*);

// Text gives the attribute or null, Number the parsed value or null, Key the attribute or the
// empty text but never null, and HostDm the matched host row's Dm text, or empty when there is no
// match.
enum class Src { Text, Number, Key, HostDm };
struct TCol {
  const char* column;  // informative: the columns follow the table's order
  // The attribute read from each file element; its value fills the cell at the column's position
  // after the three leading cells.
  const char* attr;
  Src src;
};

// A table loaded from the children of `collector` under a specialty element. Each child is matched
// to the host rows by the `key` attributes against host fields of the same names.
struct TLoaderSpec {
  const char* collector;
  const char* table;
  TableFn host;  // null: no key, every row gets a new UID
  const char* hostTable;
  std::vector<const char*> key;
  std::vector<TCol> cols;
};

}  // namespace

// Holds references to the document, database and context, so those must outlive the loader.
struct TXMLUnionData_1_0::Impl {
  IDataProvider_1_0* provider;
  const TXMLDocument& doc;
  TDataBaseFile& db;
  TXchgContext& ctx;
  // Set once, by the first InsertSingle, and never reset.
  bool sawSingle = false;
  bool withoutBidder = false;  // the first specialty project has no Je
  // Messages for file units and specialties that were not loaded, collected in file order.
  std::vector<std::string> leftOut;  // the file's projects the host has no node for

  // ---- the tree ----
  uint32_t Id(const char* name) const { return doc.Id(name); }
  Node First(Node parent) const { return doc.FirstChild(parent); }
  Node Next(Node n) const { return doc.Next(n); }
  // The first child element with that name exactly; -1 when there is none.
  Node Child(Node parent, const char* name) const {
    // When the document never uses the name, no element can have it, so the scan is skipped.
    uint32_t id = Id(name);
    if (id == TXMLDocument::kNoName) return -1;
    for (Node c = First(parent); c >= 0; c = Next(c))
      if (doc.NameId(c) == id) return c;
    return -1;
  }
  std::optional<std::string_view> Attr(Node n, uint32_t id) const { return doc.Attr(n, id); }
  // Key text: the value, the empty text when missing.
  std::string_view KeyOf(Node n, uint32_t id) const {
    // A missing key attribute and an empty one build the same key part ("0:"), so both match a
    // host row whose key text is empty.
    return Attr(n, id).value_or(std::string_view());
  }
  // Text: the value unchanged, null when missing.
  TCell TextCell(Node n, uint32_t id) const {
    auto v = Attr(n, id);
    return v ? TCell::Text(*v) : TCell{};
  }
  // Number: null when missing or not a floating-point number.
  TCell NumberCell(Node n, uint32_t id) const {
    auto v = Attr(n, id);
    double d;
    // For example, "12.5" gives 12.5, while "abc" or a missing attribute gives a null cell.
    return v && TryStrToFloat(*v, d) ? TCell::Double(d) : TCell{};
  }
  // Used only for the left-out messages; a missing Mc gives the empty name.
  std::string NameOf(Node n) const {
    auto v = Attr(n, Id("Mc"));
    return v ? std::string(*v) : std::string();
  }
  // Value counterparts of TextCell and NumberCell, used where rows go through Insert with a vector
  // of Values instead of cells.
  Value TextValue(Node n, const char* name) const {
    auto v = Attr(n, Id(name));
    return v ? Value(std::string(*v)) : Value::Null();
  }
  Value NumberValue(Node n, const char* name) const {
    auto v = Attr(n, Id(name));
    double d;
    return v && TryStrToFloat(*v, d) ? Value(d) : Value::Null();
  }

  // ---- the host ----
  MemTable Host(const char* table, TableFn fn, int32_t handle) {
    // With no provider the set is returned without being filled, so no file row can match and
    // every row gets a new UID. The getter's return value is ignored.
    MemTable ds = MakeProviderDataSet(table, /*forMatch=*/true);
    if (provider) (provider->*fn)(handle, &ds);
    return ds;
  }
  MemTable Host(const char* table, int32_t (IDataProvider_1_0::*fn)(MemTable*)) {
    MemTable ds = MakeProviderDataSet(table, /*forMatch=*/true);
    if (provider) (provider->*fn)(&ds);
    return ds;
  }

  // First host row per key (the row's index).
  static std::unordered_map<std::string, size_t> IndexHost(const MemTable& host,
                                                           const std::vector<const char*>& key) {
    // emplace never overwrites, so when several host rows share a key the first one wins and later
    // rows are never matched.
    std::unordered_map<std::string, size_t> index;
    std::vector<int> fields;
    for (const char* k : key) fields.push_back(host.FieldIndex(k));
    for (size_t r = 0; r < host.RowCount(); ++r) {
      std::string k;
      for (int f : fields) AddKeyPart(k, host.Text(r, f));
      index.emplace(std::move(k), r);
    }
    return index;
  }

  // Returns false so a check can read `return Refuse(...)`; the message is kept in the context for
  // the caller.
  bool Refuse(const char* message) {
    ctx.LastMessage = message;
    return false;
  }

  bool Accept() {
    Node root = doc.Root();
    // Checked in order: the root must be named Data, its Schema must equal the configured schema,
    // and its Version must be exactly "1.0". A missing attribute compares as the empty text.
    if (root < 0 || doc.Name(root) != "Data") return Refuse("结构不匹配");
    if (KeyOf(root, Id("Schema")) != ctx.Settings.Schema) return Refuse("地区版本不匹配");
    if (KeyOf(root, Id("Version")) != "1.0") return Refuse("数据版本不匹配");
    return true;
  }

  void Insert(const char* table, const std::vector<Value>& values) {
    db.InsertRow(TableDef(table), values);
  }

  // One row is inserted per host ProjectInfo row, not per file attribute: the host row's Dm picks
  // which Gcxx attribute supplies the value. For example, Dm "Prj_Manager" takes Xmfzr, and a code
  // outside kCodes gets null.
  void LoadProjectInfo(Node gcxx) {
    static const std::pair<const char*, const char*> kCodes[] = {
        {"Prj_ProjectName", "Gcmc"}, {"Prj_TendereeNo", "Bh"},       {"Prj_BuildCompany", "Zbrmc"},
        {"Prj_BidderPrice", "Gcbj"}, {"Prj_Manager", "Xmfzr"},       {"Prj_BidderTerm", "Gqyq"},
        {"Prj_QualityAim", "Zlyq"},  {"Prj_BidderCompany", "Tbrmc"}, {"Prj_BidderPerson", "Tbfdr"},
        {"Prj_Budgeteer", "Tbbzr"},  {"Prj_BidderDate", "Tbsj"}};
    MemTable host = Host("ProjectInfo", &IDataProvider_1_0::GetProjectInfo);
    for (size_t r = 0; r < host.RowCount(); ++r) {
      std::string code = host.Get(r, "Dm").AsText();
      Value nr = Value::Null();
      for (auto [c, attr] : kCodes)
        if (code == c) nr = TextValue(gcxx, attr);
      Insert("ProjectInfo", {db.NextHandle(), GuidOrNull(host.Get(r, "UID")), host.Get(r, "Mc"), nr,
                             host.Get(r, "Dm"), Value::Null()});
    }
  }

  // Each CsxmfxCollector child is matched to the host by its Dm alone. Name, unit and amounts
  // always come from the file, and only the UID comes from the host.
  void LoadCsxmfx(Node ztgc) {
    MemTable host = Host("Project_AWHL", &IDataProvider_1_0::GetProject_AWHL);
    auto index = IndexHost(host, {"Dm"});
    int uidField = host.FieldIndex("UID");
    for (Node n = First(Child(ztgc, "CsxmfxCollector")); n >= 0; n = Next(n)) {
      std::string k;
      AddKeyPart(k, KeyOf(n, Id("Dm")));
      auto it = index.find(k);
      // Either way the text goes through GuidText, so a host UID that does not parse is stored as
      // null.
      Value uid = GuidText(it != index.end() ? host.Text(it->second, uidField) : NewGuidText());
      Insert("Project_AWHL", {db.NextHandle(), uid, TextValue(n, "Xh"), TextValue(n, "Mc"),
                              TextValue(n, "Dw"), TextValue(n, "Dm"), NumberValue(n, "Sl"),
                              NumberValue(n, "Dj"), NumberValue(n, "Hj"), TextValue(n, "Bz")});
    }
  }

  void LoadProjectMeasures(Node gcxx) {
    // Measures are loaded only when ZtgcCollector exists.
    if (Node z = Child(gcxx, "ZtgcCollector"); z >= 0) LoadCsxmfx(z);
  }

  // Only "Zy_" followed by a single digit 0 to 8 maps to that digit: "Zy_3" gives 3, while "Zy_9",
  // "Zy_10" or a missing Lx give -1.
  Value SpecialtyType(Node zygc) const {
    std::string_view lx = KeyOf(zygc, Id("Lx"));
    if (lx.size() == 4 && lx.substr(0, 3) == "Zy_" && lx[3] >= '0' && lx[3] <= '8')
      return Value(static_cast<int32_t>(lx[3] - '0'));
    return Value(static_cast<int32_t>(-1));
  }

  int32_t InsertSingle(Node zygc, int32_t pHandle, const Value& hostUid) {
    // Only the first specialty loaded decides withoutBidder, by whether it has a Je attribute at
    // all; an empty Je still counts as present.
    if (!sawSingle) {
      sawSingle = true;
      withoutBidder = !Attr(zygc, Id("Je")).has_value();
    }
    // This handle becomes the parent handle of every row LoadSpecialty writes for the specialty.
    int32_t h = db.NextHandle();
    Insert("Single", {h, pHandle, GuidOrNull(hostUid), SpecialtyType(zygc), TextValue(zygc, "Mc"),
                      NumberValue(zygc, "Je"), TextValue(zygc, "Bz")});
    return h;
  }

  // Cell 0 is the row's own handle, 1 the specialty's handle, 2 the UID, and from 3 on the spec's
  // columns. hostHandle is passed to the host getter to pick the host specialty.
  void LoadTable(const TLoaderSpec& spec, int32_t hostHandle, int32_t newHandle, Node zygc) {
    MemTable host;
    std::unordered_map<std::string, size_t> index;
    if (spec.host) {
      host = Host(spec.hostTable, spec.host, hostHandle);
      index = IndexHost(host, spec.key);
    }
    // Looked up once per table, not per row; without a host these stay -1 and are never read
    // because no row matches.
    const int hostUid = spec.host ? host.FieldIndex("UID") : -1;
    const int hostDm = spec.host ? host.FieldIndex("Dm") : -1;
    std::vector<uint32_t> keyIds, colIds;
    for (const char* k : spec.key) keyIds.push_back(Id(k));
    for (const TCol& c : spec.cols) colIds.push_back(Id(c.attr));
    const TTableDef& table = TableDef(spec.table);
    // The cell vector and the strings are reused across rows. Cells may view uidText, guidStorage
    // and dmText, and these are overwritten only after the previous row's InsertCells.
    std::vector<TCell> cells(3 + spec.cols.size());
    std::string uidText, guidStorage, dmText;
    for (Node n = First(Child(zygc, spec.collector)); n >= 0; n = Next(n)) {
      std::string k;
      for (uint32_t id : keyIds) AddKeyPart(k, KeyOf(n, id));
      // Without a host getter the index is empty, so every row is unmatched and gets a new GUID.
      auto it = spec.host ? index.find(k) : index.end();
      const bool matched = it != index.end();
      // A matched row reuses the host's UID text; GuidCell then stores it canonically, or as null
      // when it is no GUID.
      uidText = matched ? host.Text(it->second, hostUid) : NewGuidText();
      cells[0] = TCell::Int(db.NextHandle());
      cells[1] = TCell::Int(newHandle);
      cells[2] = GuidCell(uidText, guidStorage);
      for (size_t c = 0; c < spec.cols.size(); ++c) {
        TCell& cell = cells[3 + c];
        switch (spec.cols[c].src) {
          case Src::Text:
            cell = TextCell(n, colIds[c]);
            break;
          case Src::Number:
            cell = NumberCell(n, colIds[c]);
            break;
          case Src::Key:
            cell = TCell::Text(KeyOf(n, colIds[c]));
            break;
          case Src::HostDm:
            // The text is kept in dmText so the cell's view stays valid until the row is inserted.
            dmText = matched && hostDm >= 0 ? host.Text(it->second, hostDm) : std::string();
            cell = TCell::Text(dmText);
            break;
        }
      }
      db.InsertCells(table, cells.data(), cells.size());
    }
  }

  // Rows with Lx from 1 to 999 are bills, inserted under the specialty. Rows with Lx from 1000 to
  // 9999 are sub-rows, inserted under the most recent bill before them. Any other Lx, or one that
  // is missing or not an integer, skips the row. A sub-row that comes before any bill gets parent
  // -1.
  void LoadBills(bool fbfx, int32_t newHandle, Node zygc) {
    const TTableDef& rows = TableDef(fbfx ? "Single_Fbfx" : "Single_Jscs");
    const TTableDef& subs = TableDef(fbfx ? "Single_Fbfx_Zmrcj" : "Single_Jscs_Zmrcj");
    static const char* const kNumbers[] = {"Gcl",    "Dj",     "Hj",     "Zdj",
                                           "Dj_rgf", "Dj_clf", "Dj_jxf", "Dj_glf",
                                           "Dj_lr",  "Dj_fxf", "Rgf",    "Jxf"};
    // Same order as kNumbers; the twelve parsed numbers follow Dw in the bill row.
    uint32_t numbers[12];
    for (int i = 0; i < 12; ++i) numbers[i] = Id(kNumbers[i]);
    const uint32_t lxId = Id("Lx"), bjId = Id("Bj"), wybm = Id("Wybm"), xh = Id("Xh"),
                   xmbm = Id("Xmbm"), xmmc = Id("Xmmc"), xmtz = Id("Xmtz"), dw = Id("Dw"),
                   bz = Id("Bz"), gcl = Id("Gcl"), dj = Id("Dj"), hj = Id("Hj"), djsx = Id("Djsx"),
                   djxx = Id("Djxx");
    int32_t lastBill = -1;
    // A bill row fills 11 leading cells, 12 numbers, Bz and, for Fbfx only, Djsx and Djxx, which
    // is at most 26 cells; a sub-row fills 12.
    TCell cells[32];
    std::string guidStorage;
    for (Node n = First(Child(zygc, fbfx ? "FbfxCollector" : "JscsCollector")); n >= 0;
         n = Next(n)) {
      int64_t lx;
      auto lxText = Attr(n, lxId);
      if (!lxText || !TryStrToInt(*lxText, lx)) continue;
      size_t k = 0;
      if (lx >= 1 && lx <= 999) {
        auto bj = Attr(n, bjId);
        TCell tx, flag;
        // Exactly "True" or "False" goes to the flag cell as 1 or 0 with the text cell null; any
        // other text goes to the text cell with the flag null; a missing Bj leaves both null.
        if (bj && (*bj == "True" || *bj == "False"))
          flag = TCell::Int(*bj == "True" ? 1 : 0);
        else if (bj)
          tx = TCell::Text(*bj);
        int32_t h = db.NextHandle();
        lastBill = h;
        cells[k++] = TCell::Int(h);
        cells[k++] = TCell::Int(newHandle);
        // The UID comes from the file's Wybm, not from the host; a Wybm that is no GUID is stored
        // as null.
        cells[k++] = GuidCell(KeyOf(n, wybm), guidStorage);
        cells[k++] = TextCell(n, xh);
        cells[k++] = tx;
        cells[k++] = flag;
        cells[k++] = TCell::Int(lx);
        cells[k++] = TextCell(n, xmbm);
        cells[k++] = TextCell(n, xmmc);
        cells[k++] = TextCell(n, xmtz);
        cells[k++] = TextCell(n, dw);
        for (uint32_t id : numbers) cells[k++] = NumberCell(n, id);
        cells[k++] = TextCell(n, bz);
        if (fbfx) {
          cells[k++] = NumberCell(n, djsx);
          cells[k++] = NumberCell(n, djxx);
        }
        db.InsertCells(rows, cells, k);
      } else if (lx >= 1000 && lx <= 9999) {
        cells[k++] = TCell::Int(db.NextHandle());
        // Attaches the sub-row to the bill read last; lastBill is -1 until the first bill row.
        cells[k++] = TCell::Int(lastBill);
        cells[k++] = GuidCell(KeyOf(n, wybm), guidStorage);
        cells[k++] = TextCell(n, xh);
        cells[k++] = TCell::Int(lx);
        cells[k++] = TextCell(n, xmbm);
        cells[k++] = TextCell(n, xmmc);
        cells[k++] = TextCell(n, dw);
        cells[k++] = NumberCell(n, gcl);
        cells[k++] = NumberCell(n, dj);
        cells[k++] = NumberCell(n, hj);
        cells[k++] = TextCell(n, bz);
        db.InsertCells(subs, cells, k);
      }
    }
  }

  // Tables load in a fixed order: Single_FetchFee, then Fbfx bills, Jscs bills, then the kAfter
  // tables as listed. This order also fixes the order in which handles are handed out.
  void LoadSpecialty(int32_t hostHandle, int32_t newHandle, Node zygc) {
    using P = IDataProvider_1_0;
    // Built once on first use and shared by every specialty; they must not be modified, which is
    // why the Ggxx case below copies.
    static const std::vector<TLoaderSpec> kBefore = {{"FyhzCollector",
                                                      "Single_FetchFee",
                                                      &P::GetSingle_FetchFee,
                                                      "Single_FetchFee",
                                                      {"Dm"},
                                                      {{"Xh", "Xh", Src::Text},
                                                       {"Mc", "Mc", Src::Text},
                                                       {"Dm", "Dm", Src::Text},
                                                       {"Jsjs", "Jsjs", Src::Text},
                                                       {"Fl", "Fl", Src::Number},
                                                       {"Je", "Je", Src::Number},
                                                       {"Bz", "Bz", Src::Text}}}};
    static const std::vector<TLoaderSpec> kAfter = {{"QtxmCollector",
                                                     "Single_Qtxm",
                                                     &P::GetSingle_Qtxm,
                                                     "Single_Qtxm",
                                                     {"Fydm"},
                                                     {{"Xh", "Xh", Src::Text},
                                                      {"Fydm", "Fydm", Src::Text},
                                                      {"Xmmc", "Xmmc", Src::Text},
                                                      {"Dw", "Dw", Src::Text},
                                                      {"Je", "Je", Src::Number},
                                                      {"Bz", "Bz", Src::Text}}},
                                                    {"ZljeCollector",
                                                     "Single_Zlje",
                                                     &P::GetSingle_Zlje,
                                                     "Single_Zlje",
                                                     {"Xmmc"},
                                                     {{"Xh", "Xh", Src::Text},
                                                      {"Xmmc", "Xmmc", Src::Text},
                                                      {"Dw", "Dw", Src::Text},
                                                      {"Je", "Je", Src::Number},
                                                      {"Bz", "Bz", Src::Text}}},
                                                    {"ClzgCollector",
                                                     "Single_Clzg",
                                                     &P::GetSingle_Clzg,
                                                     "Single_Clzg",
                                                     {"Mc"},
                                                     {{"Xh", "Xh", Src::Text},
                                                      {"Mc", "Mc", Src::Text},
                                                      {"Ggxx", "Ggxx", Src::Text},
                                                      {"Dw", "Dw", Src::Text},
                                                      {"Dj", "Dj", Src::Number},
                                                      {"Bz", "Bz", Src::Text}}},
                                                    {"GczgCollector",
                                                     "Single_Gczg",
                                                     &P::GetSingle_Gczg,
                                                     "Single_Gczg",
                                                     {"Mc"},
                                                     {{"Xh", "Xh", Src::Text},
                                                      {"Mc", "Mc", Src::Text},
                                                      {"Nr", "Nr", Src::Text},
                                                      {"Dj", "Dj", Src::Number},
                                                      {"Bz", "Bz", Src::Text}}},
                                                    {"JrgCollector",
                                                     "Single_Jrg",
                                                     &P::GetSingle_Jrg,
                                                     "Single_Jrg",
                                                     {"Lx", "Mc"},
                                                     {{"Xh", "Xh", Src::Text},
                                                      {"Lx", "Lx", Src::Key},
                                                      {"Mc", "Mc", Src::Text},
                                                      {"Dw", "Dw", Src::Text},
                                                      {"Sl", "Sl", Src::Number},
                                                      {"Dj", "Dj", Src::Number},
                                                      {"Hj", "Hj", Src::Number}}},
                                                    {"ZcbCollector",
                                                     "Single_Zcb",
                                                     &P::GetSingle_Zcb,
                                                     "Single_Zcb",
                                                     {"Mc"},
                                                     {{"Xh", "Xh", Src::Text},
                                                      {"Mc", "Mc", Src::Text},
                                                      {"XMjz", "Xmjz", Src::Number},
                                                      {"Fwnr", "Fwnr", Src::Text},
                                                      {"Fl", "Fl", Src::Number},
                                                      {"Je", "Je", Src::Number},
                                                      {"Dm", "Dm", Src::HostDm}}},
                                                    {"GrCollector",
                                                     "Single_Gr",
                                                     &P::GetSingle_Gr,
                                                     "Single_Gr",
                                                     {"Bm", "Mc", "Dw"},
                                                     {{"Xh", "Xh", Src::Text},
                                                      {"Bm", "Bm", Src::Text},
                                                      {"Mc", "Mc", Src::Text},
                                                      {"Dw", "Dw", Src::Text},
                                                      {"Sl", "Sl", Src::Number},
                                                      {"Dj", "Dj", Src::Number},
                                                      {"Hj", "Hj", Src::Number}}},
                                                    {"ClCollector",
                                                     "Single_Cl",
                                                     &P::GetSingle_Cl,
                                                     "Single_Cl",
                                                     {"Mc", "Bm", "Dw"},
                                                     {{"Xh", "Xh", Src::Text},
                                                      {"Bj", "Bj", Src::Text},
                                                      {"Bm", "Bm", Src::Text},
                                                      {"Mc", "Mc", Src::Text},
                                                      {"Ggxx", "Ggxx", Src::Text},
                                                      {"Dw", "Dw", Src::Text},
                                                      {"Sl", "Sl", Src::Number},
                                                      {"Dj", "Dj", Src::Number},
                                                      {"Hj", "Hj", Src::Number},
                                                      {"Bz", "Bz", Src::Text}}},
                                                    {"JxCollector",
                                                     "Single_Jx",
                                                     &P::GetSingle_Jx,
                                                     "Single_Jx",
                                                     {"Bm", "Mc", "Dw"},
                                                     {{"Xh", "Xh", Src::Text},
                                                      {"Bm", "Bm", Src::Text},
                                                      {"Mc", "Mc", Src::Text},
                                                      {"Dw", "Dw", Src::Text},
                                                      {"Sl", "Sl", Src::Number},
                                                      {"Dj", "Dj", Src::Number},
                                                      {"Hj", "Hj", Src::Number}}},
                                                    {"ZzcsCollector",
                                                     "Single_Zzcs",
                                                     &P::GetSingle_Zzcs,
                                                     "Single_Zzcs",
                                                     {"Lx"},
                                                     {{"Xh", "Xh", Src::Text},
                                                      {"Lx", "Lx", Src::Text},
                                                      {"Xmmc", "Xmmc", Src::Text},
                                                      {"Jsjs", "Jsjs", Src::Text},
                                                      {"Fl", "Fl", Src::Number},
                                                      {"Je", "Je", Src::Number}}}};
    for (const TLoaderSpec& s : kBefore) LoadTable(s, hostHandle, newHandle, zygc);
    LoadBills(true, newHandle, zygc);
    LoadBills(false, newHandle, zygc);
    for (const TLoaderSpec& s : kAfter) {
      // With the Ggxx setting, materials are also keyed by Ggxx. Rows that agree on Mc, Bm and Dw
      // but differ in Ggxx then match separate host rows instead of all taking the first.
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
    // Units pair by position: the u-th host Monomial row with the u-th DwgcCollector child,
    // stopping at whichever runs out first. Extra host units are ignored; extra file units are
    // reported below.
    Node gcxx = Child(doc.Root(), "Gcxx");
    LoadProjectInfo(gcxx);
    LoadProjectMeasures(gcxx);
    MemTable units = Host("Monomial", &IDataProvider_1_0::GetMonomial);
    Node unit = First(Child(gcxx, "DwgcCollector"));
    for (size_t u = 0; unit >= 0 && u < units.RowCount(); ++u, unit = Next(unit)) {
      int32_t unitHandle = db.NextHandle();
      Insert("Monomial", {unitHandle, GuidOrNull(units.Get(u, "UID")), TextValue(unit, "Mc"),
                          NumberValue(unit, "Je"), TextValue(unit, "Bz")});
      // Starts at 0 and is narrowed to int32 to ask the host for that unit's specialties.
      int64_t hostUnit = 0;
      units.Get(u, "Handle").TryAsInt64(hostUnit);
      MemTable specs =
          Host("Single", &IDataProvider_1_0::GetSingle, static_cast<int32_t>(hostUnit));
      Node zygc = First(Child(unit, "ZygcCollector"));
      // Specialties pair by position in the same way: the s-th host Single row of the unit with
      // the s-th ZygcCollector child.
      for (size_t s = 0; zygc >= 0 && s < specs.RowCount(); ++s, zygc = Next(zygc)) {
        int32_t newHandle = InsertSingle(zygc, unitHandle, specs.Get(s, "UID"));
        int64_t hostSpec = 0;
        specs.Get(s, "Handle").TryAsInt64(hostSpec);
        LoadSpecialty(static_cast<int32_t>(hostSpec), newHandle, zygc);
      }
      // File specialties left after the host's rows ran out are not loaded, only reported, each
      // named by unit and specialty.
      for (; zygc >= 0; zygc = Next(zygc))
        leftOut.push_back("专业工程“" + NameOf(unit) + "/" +
                          NameOf(zygc) + "”：工程的单位工程中没有对应的专业工程");
    }
    // The file's projects the host has no node for are not loaded: named for the user.
    for (; unit >= 0; unit = Next(unit))
      leftOut.push_back("单位工程“" + NameOf(unit) + "”：工程中没有对应的单位工程");
    return true;
  }

  // The root must hold exactly one element, compared with SameText against Zygc. The host is asked
  // with handle -1, and only its first row's UID is used.
  bool LoadSingle() {
    if (!Accept()) return false;
    Node zygc = First(doc.Root());
    if (zygc < 0 || !SameText(doc.Name(zygc), "Zygc")) return Refuse("结构不匹配");
    if (Next(zygc) >= 0) return Refuse("不能导入多个专业工程");
    MemTable specs = Host("Single", &IDataProvider_1_0::GetSingle, -1);
    // When the host has no specialty row nothing is inserted, yet the load still reports success.
    if (specs.RowCount() > 0) {
      int32_t newHandle = InsertSingle(zygc, -1, specs.Get(0, "UID"));
      LoadSpecialty(-1, newHandle, zygc);
    }
    return true;
  }
};

// Copies of the object share one Impl, so loads and their results are visible through every copy.
TXMLUnionData_1_0::TXMLUnionData_1_0(IDataProvider_1_0* provider, const TXMLDocument& document,
                                     TDataBaseFile& database, TXchgContext& context)
    : impl_(std::make_shared<Impl>(Impl{provider, document, database, context})) {}

bool TXMLUnionData_1_0::LoadWhole() {
  return impl_->LoadWhole();
}
bool TXMLUnionData_1_0::LoadSingle() {
  return impl_->LoadSingle();
}
// False until a load has inserted a specialty.
bool TXMLUnionData_1_0::WithoutBidder() const {
  return impl_->withoutBidder;
}

// Nothing clears the list, so repeated loads append to the same messages.
const std::vector<std::string>& TXMLUnionData_1_0::LeftOut() const {
  return impl_->leftOut;
}

}  // namespace tl
