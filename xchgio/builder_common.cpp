/*
 * Builds the interchange XML from an IDataProvider_1_0. For each provider table it creates a
 * MemTable whose field list is fixed here, lets the provider fill it, and writes one element per
 * row through TXMLOutPut. BuildWhole and BuildSingle open the Data element and drive the rest.
 * Every Build helper writes its start element before fetching and its end element after its rows,
 * so the calls must stay nested in that order. Bill rows take Wybm from their own UID and Gsbm
 * from a TLevelSlots that holds the last GUID seen at each level. withoutBidder_ drops price and
 * amount attributes.
 */
#include "xchgio/builder_common.h"

#include <array>
#include <climits>
#include <stdexcept>
#include <string>

#include "tenderloom/base/guid.h"

namespace tl {

namespace {

// One provider-table field: its name, its MemTable type, and a width that text fields use (the
// non-text fields carry 0).
struct TFieldSpec {
  const char* name;
  FieldType type;
  int size;
};

// One-letter shorthands so that each field table below fits a few fields per row.
constexpr FieldType S = FieldType::String;
constexpr FieldType I = FieldType::Integer;
constexpr FieldType F = FieldType::Float;
constexpr FieldType B = FieldType::Boolean;

// Text widths carry every text the project's fields hold (codes 64, names 255, units 20,
// features 2047 bytes), so nothing is cut on the way out; the letter of the design had a 10-byte
// serial number, which the twelve-digit codes of the shipped organisation measures overran.
std::vector<TFieldSpec> BillFields(bool limits) {
  // The bill-item list shared by Single_Fbfx and Single_Jscs; this order is the dataset's field
  // order after Handle and UID.
  std::vector<TFieldSpec> f = {
      {"Xh", S, 64},     {"Tx", S, 30},     {"Bj", B, 0},     {"Lx", I, 0},     {"Xmbm", S, 30},
      {"Xmmc", S, 2047}, {"Xmtz", S, 2047}, {"Dw", S, 20},    {"Gcl", F, 0},    {"Dj", F, 0},
      {"Hj", F, 0},      {"Zdj", F, 0},     {"Dj_rgf", F, 0}, {"Dj_clf", F, 0}, {"Dj_jxf", F, 0},
      {"Dj_glf", F, 0},  {"Dj_lr", F, 0},   {"Dj_fxf", F, 0}, {"Rgf", F, 0},    {"Jxf", F, 0},
      {"Bz", S, 255}};
  // Only Single_Fbfx passes true. Djsx and Djxx are appended at the end, so Single_Jscs datasets
  // lack them, and BuildBillRows reads them only when fbfx.
  if (limits) {
    f.push_back({"Djsx", F, 0});
    f.push_back({"Djxx", F, 0});
  }
  return f;
}

// Maps a provider table name to its field list by exact, case-sensitive comparison; forMatch
// changes only Single_Gr and Single_Jx. Any other name throws std::out_of_range, so a new provider
// table needs an entry here before MakeProviderDataSet can serve it.
std::vector<TFieldSpec> FieldsOf(const std::string& t, bool forMatch) {
  if (t == "ProjectInfo") return {{"Mc", S, 255}, {"Nr", S, 255}, {"Dm", S, 30}, {"Bz", S, 255}};
  if (t == "Monomial") return {{"Mc", S, 255}, {"Je", F, 0}, {"Bz", S, 0}};
  if (t == "Single") return {{"Lx", I, 0}, {"Mc", S, 255}, {"Je", F, 0}, {"Bz", S, 255}};
  if (t == "Single_FetchFee")
    return {{"Xh", S, 64}, {"Mc", S, 255}, {"Dm", S, 30}, {"Jsjs", S, 255},
            {"Fl", F, 0},  {"Je", F, 0},   {"Bz", S, 255}};
  if (t == "Single_Fbfx") return BillFields(true);
  if (t == "Single_Jscs") return BillFields(false);
  if (t == "Single_Fbfx_Zmrcj" || t == "Single_Jscs_Zmrcj")
    return {{"Xh", S, 64}, {"Lx", I, 0}, {"Xmbm", S, 255}, {"Xmmc", S, 2047}, {"Dw", S, 50},
            {"Gcl", F, 0}, {"Dj", F, 0}, {"Hj", F, 0},     {"Bz", S, 255}};
  if (t == "Single_Zzcs")
    return {{"Xh", S, 64},    {"Lx", S, 30}, {"Xmmc", S, 255},
            {"Jsjs", S, 255}, {"Fl", F, 0},  {"Je", F, 0}};
  if (t == "Single_Qtxm")
    return {{"Xh", S, 64}, {"Fydm", S, 30}, {"Xmmc", S, 255},   {"Dw", S, 20},
            {"Je", F, 0},  {"Bz", S, 255},  {"FlagLock", S, 10}};
  if (t == "Single_Zlje")
    return {{"Xh", S, 64}, {"Xmmc", S, 255}, {"Dw", S, 20}, {"Je", F, 0}, {"Bz", S, 255}};
  if (t == "Single_Clzg")
    return {{"Xh", S, 64}, {"Mc", S, 255}, {"Ggxx", S, 100},
            {"Dw", S, 20}, {"Dj", F, 0},   {"Bz", S, 2000}};
  if (t == "Single_Gczg")
    return {{"Xh", S, 64}, {"Mc", S, 255}, {"Nr", S, 255}, {"Dj", F, 0}, {"Bz", S, 255}};
  if (t == "Single_Jrg")
    return {{"Xh", S, 64}, {"Lx", S, 30}, {"Mc", S, 255}, {"Dw", S, 20},
            {"Sl", F, 0},  {"Dj", F, 0},  {"Hj", F, 0},   {"FlagLock", S, 10}};
  if (t == "Single_Zcb")
    return {{"Xh", S, 64}, {"Mc", S, 255}, {"Xmjz", F, 0}, {"Fwnr", S, 255},
            {"Fl", F, 0},  {"Je", F, 0},   {"Dm", S, 30},  {"FlagLock", S, 10}};
  if (t == "Single_Gr" || t == "Single_Jx") {
    std::vector<TFieldSpec> f = {{"Xh", S, 64}, {"Bm", S, 64}, {"Mc", S, 255}, {"Dw", S, 20},
                                 {"Sl", F, 0},  {"Dj", F, 0},  {"Hj", F, 0}};
    if (forMatch) {
      // Bj goes in at position 1, right after Xh, and Bz at the end: Xh, Bm, Mc, ..., Hj becomes
      // Xh, Bj, Bm, Mc, ..., Hj, Bz.
      f.insert(f.begin() + 1, {"Bj", S, 30});
      f.push_back({"Bz", S, 255});
    }
    return f;
  }
  if (t == "Single_Cl")
    return {{"Xh", S, 64}, {"Bj", S, 30}, {"Bm", S, 64}, {"Mc", S, 255}, {"Ggxx", S, 100},
            {"Dw", S, 20}, {"Sl", F, 0},  {"Dj", F, 0},  {"Hj", F, 0},   {"Bz", S, 255}};
  if (t == "Project_AWHL")
    return {{"Xh", S, 64}, {"Mc", S, 255}, {"Dw", S, 20}, {"Dm", S, 30},
            {"Sl", F, 0},  {"Dj", F, 0},   {"Hj", F, 0},  {"Bz", S, 255}};
  throw std::out_of_range("no provider table " + t);
}

// The level of a bill-item or measure row by its type code; -1 for none.
int LevelOf(const Value& lx) {
  int64_t v;
  // A cell that TryAsInt64 refuses yields -1, the same as an unlisted code.
  if (!lx.TryAsInt64(v)) return -1;
  // Maps Lx codes to slot indexes 0..7: 1..5 give 0..4, 8 and 9 give 5, 10..999 give 6, and
  // 1000..9999 give 7. For example, Lx 3 gives 2 and Lx 250 gives 6, while 0, 6, 7, negatives and
  // 10000 or more give -1.
  if (v >= 1 && v <= 5) return static_cast<int>(v - 1);
  if (v == 8 || v == 9) return 5;
  if (v >= 10 && v <= 999) return 6;
  if (v >= 1000 && v <= 9999) return 7;
  return -1;
}

// The last GUID written at each level of one collector.
class TLevelSlots {
 public:
  // clearDeeper decides whether storing a level forgets every deeper slot. BuildBillRows passes
  // true only for Fbfx, so in Jscs a deeper slot keeps its GUID until another row of that level
  // replaces it.
  explicit TLevelSlots(bool clearDeeper) : clearDeeper_(clearDeeper) {}
  // The parent's GUID: the first non-empty slot above the level, never level 0.
  std::string ParentGuid(int level) const {
    // Scans from level-1 down to 1. Levels 0 and -1 skip the loop and get an empty text. For
    // example, with slots 1 and 3 set, a level-5 request finds slot 4 empty and returns slot 3.
    for (int l = level - 1; l >= 1; --l)
      if (!slots_[l].empty()) return slots_[l];
    return {};
  }
  void SetLevelGuid(int level, const std::string& uid) {
    TGUID g;
    // The uid is checked before the level, so even an unclassified row (-1) with an invalid UID
    // throws, and the exception leaves the whole Build call.
    if (!TryStrToGUID(uid, g)) throw std::runtime_error("'" + uid + "' is not a valid GUID value");
    // Level -1 stores nothing; with clearDeeper it empties every slot, so the next row finds no
    // parent until a shallower level is set again.
    if (level < 0) {
      if (clearDeeper_)
        for (auto& s : slots_) s.clear();
      return;
    }
    // The slot keeps GUIDToString's spelling of the parsed GUID, so Gsbm is written in that form
    // while Wybm keeps the provider's text as given.
    slots_[level] = GUIDToString(g);
    if (clearDeeper_)
      for (int l = level + 1; l < 8; ++l) slots_[l].clear();
  }

 private:
  bool clearDeeper_;
  // Indexed by LevelOf results 0..7; slot 0 is written but ParentGuid never reads it.
  std::array<std::string, 8> slots_;
};

// A provider handle from a dataset cell; a missing or non-numeric one names no node (0).
int32_t HandleOf(const Value& v) {
  // Values outside the int32 range also yield 0 and are not truncated.
  int64_t h;
  return v.TryAsInt64(h) && h >= INT32_MIN && h <= INT32_MAX ? static_cast<int32_t>(h) : 0;
}

// The Nr text of the first project-information row whose code is `code` (case-sensitive).
std::string ProjectInfoValue(const MemTable& info, const char* code) {
  // Both fields exist because the ProjectInfo dataset always comes from MakeProviderDataSet.
  int dm = info.FieldIndex("Dm"), nr = info.FieldIndex("Nr");
  for (size_t r = 0; r < info.RowCount(); ++r)
    if (info.Text(r, dm) == code) return info.Text(r, nr);
  // No matching row gives an empty text, which BuildGcxx writes as an empty attribute.
  return {};
}

}  // namespace

// Field order is fixed as Handle, UID, then FieldsOf's list, so a provider that fills by position
// must follow it. An unknown table throws from FieldsOf before any field is added.
MemTable MakeProviderDataSet(const char* table, bool forMatch) {
  std::vector<TFieldSpec> fields = FieldsOf(table, forMatch);
  MemTable ds;
  ds.AddField("Handle", FieldType::Integer);
  ds.AddField("UID", FieldType::String, 38);
  for (const TFieldSpec& f : fields) ds.AddField(f.name, f.type, f.size);
  return ds;
}

// output and settings are kept as references and provider and progress as raw pointers, so all
// four must outlive the builder. progress may be null; provider must not be, since every Fetch
// calls through it.
TBuilder_Common_1_0::TBuilder_Common_1_0(IDataProvider_1_0* provider, bool withoutBidder,
                                         TXMLOutPut& output, const TXchgSettings& settings,
                                         IXchgProgress* progress)
    : provider_(provider),
      withoutBidder_(withoutBidder),
      out_(output),
      settings_(settings),
      progress_(progress) {}

MemTable TBuilder_Common_1_0::Fetch(const char* table, TableFn fn, int32_t handle) {
  // Each fetch builds a fresh dataset with forMatch false, so rows of an earlier table never carry
  // over.
  MemTable ds = MakeProviderDataSet(table);
  (provider_->*fn)(handle, &ds);  // the result is not looked at: only the rows count
  return ds;
}

MemTable TBuilder_Common_1_0::Fetch(const char* table, ProjectFn fn) {
  MemTable ds = MakeProviderDataSet(table);
  (provider_->*fn)(&ds);
  return ds;
}

// The root element carries Schema from the settings and the fixed format version 1.0.
TItem TBuilder_Common_1_0::DataItem() const {
  TItem data("Data");
  data.SetAttribute("Schema", settings_.Schema);
  data.SetAttribute("Version", std::string("1.0"));
  return data;
}

// Reads the project-information rows once and looks up each attribute by its Dm code. Attributes
// with no source are written as empty texts so the element always carries them. With
// withoutBidder_ the function returns before the bidder attributes, so those are absent rather
// than empty.
TItem TBuilder_Common_1_0::BuildGcxx() {
  MemTable info = Fetch("ProjectInfo", &IDataProvider_1_0::GetProjectInfo);
  TItem g("Gcxx");
  g.SetAttribute("Jybm", std::string());
  g.SetAttribute("Xmbm", std::string());
  g.SetAttribute("Gcmc", ProjectInfoValue(info, "Prj_ProjectName"));
  g.SetAttribute("Bh", ProjectInfoValue(info, "Prj_TendereeNo"));
  g.SetAttribute("Zbrm", std::string());
  g.SetAttribute("Zbrmc", ProjectInfoValue(info, "Prj_BuildCompany"));
  g.SetAttribute("Bzsm", std::string());
  if (withoutBidder_) return g;
  g.SetAttribute("Gcbj", ProjectInfoValue(info, "Prj_BidderPrice"));
  g.SetAttribute("Xmfzr", ProjectInfoValue(info, "Prj_Manager"));
  g.SetAttribute("Gqyq", ProjectInfoValue(info, "Prj_BidderTerm"));
  g.SetAttribute("Zlyq", ProjectInfoValue(info, "Prj_QualityAim"));
  g.SetAttribute("Tbrm", std::string());
  g.SetAttribute("Tbrmc", ProjectInfoValue(info, "Prj_BidderCompany"));
  g.SetAttribute("Tbbzr", ProjectInfoValue(info, "Prj_Budgeteer"));
  g.SetAttribute("Tbsj", ProjectInfoValue(info, "Prj_BidderDate"));
  g.SetAttribute("Tbfdr", ProjectInfoValue(info, "Prj_BidderPerson"));
  return g;
}

// Lx is "Zy_" followed by the cell's text. Xh is the caller's 1-based position, not a stored
// value.
TItem TBuilder_Common_1_0::SpecialtyItem(const MemTable& ds, size_t row, int xh) const {
  TItem z("Zygc");
  z.SetAttribute("Xh", std::to_string(xh));
  z.SetAttribute("Lx", "Zy_" + ds.Get(row, "Lx").AsText());
  z.SetAttribute("Mc", ds.Get(row, "Mc"));
  if (!withoutBidder_) z.SetAttribute("Je", ds.Get(row, "Je"));
  z.SetAttribute("Bz", ds.Get(row, "Bz"));
  return z;
}

void TBuilder_Common_1_0::BuildCollector(const char* collector, const char* rowName,
                                         const char* table, TableFn fn, int32_t handle,
                                         std::initializer_list<const char*> attrs,
                                         std::initializer_list<const char*> omitted) {
  TItem c(collector);
  // The start element is written before the fetch, so an empty table still yields an empty
  // collector element.
  out_.WriteStartElement(c);
  MemTable ds = Fetch(table, fn, handle);
  std::vector<std::pair<const char*, int>> cols;
  // Column indexes are resolved once per table. A name in omitted is dropped only when
  // withoutBidder_; for example, FyhzCollector writes Je and Fl with bidder and only Xh, Mc, Dm,
  // Jsjs and Bz without.
  for (const char* a : attrs) {
    bool skip = false;
    if (withoutBidder_)
      for (const char* o : omitted) skip = skip || std::string_view(a) == o;
    if (!skip) cols.emplace_back(a, ds.FieldIndex(a));
  }
  for (size_t r = 0; r < ds.RowCount(); ++r) {
    TItem row(rowName);
    // Attributes follow the order of attrs, not the dataset's field order.
    for (auto [name, field] : cols) row.SetAttribute(name, ds.Get(r, field));
    out_.WriteElement(row);
  }
  out_.WriteEndElement(c);
}

void TBuilder_Common_1_0::BuildBillRows(bool fbfx, int32_t handle) {
  const char* rowName = fbfx ? "Fbfx" : "Jscs";
  TItem c(fbfx ? "FbfxCollector" : "JscsCollector");
  out_.WriteStartElement(c);
  MemTable ds = fbfx ? Fetch("Single_Fbfx", &IDataProvider_1_0::GetSingle_Fbfx, handle)
                     : Fetch("Single_Jscs", &IDataProvider_1_0::GetSingle_Jscs, handle);
  // One slot set serves the whole collector, bill rows and detail lines alike. A detail line whose
  // Lx level is deeper than its bill row's therefore finds that row's UID as Gsbm.
  TLevelSlots slots(/*clearDeeper=*/fbfx);
  static const char* const kPrices[] = {"Dj",     "Hj",    "Zdj",    "Dj_rgf", "Dj_clf", "Dj_jxf",
                                        "Dj_glf", "Dj_lr", "Dj_fxf", "Rgf",    "Jxf"};
  for (size_t r = 0; r < ds.RowCount(); ++r) {
    TItem row(rowName);
    row.SetAttribute("Xh", ds.Get(r, "Xh"));
    std::string tx = ds.Get(r, "Tx").AsText();
    // A non-empty Tx wins; otherwise the text of the boolean Bj cell is written.
    row.SetAttribute("Bj", tx.empty() ? ds.Get(r, "Bj").AsText() : tx);
    std::string uid = ds.Get(r, "UID").AsText();
    Value lx = ds.Get(r, "Lx");
    int level = LevelOf(lx);
    row.SetAttribute("Wybm", uid);
    // Gsbm is the last GUID of the closest shallower level that is set. For example, a row with Lx
    // 4 (level 3) that follows one with Lx 2 (level 1), with no level 2 in between, gets the Lx 2
    // row's GUID.
    row.SetAttribute("Gsbm", slots.ParentGuid(level));
    slots.SetLevelGuid(level, uid);
    row.SetAttribute("Lx", lx);
    for (const char* f : {"Xmbm", "Xmmc", "Xmtz", "Dw", "Gcl", "Bz"})
      row.SetAttribute(f, ds.Get(r, f));
    if (fbfx) {
      for (const char* f : {"Djsx", "Djxx"}) {
        Value v = ds.Get(r, f);
        double d;
        // A cell holding -1 is written as an empty Value; any other cell, numeric or not, passes
        // through unchanged.
        row.SetAttribute(f, v.TryAsDouble(d) && d == -1.0 ? Value() : v);
      }
    }
    // Without bidder neither the price attributes nor the detail lines are written, so the
    // provider's detail operation is never called.
    if (!withoutBidder_)
      for (const char* f : kPrices) row.SetAttribute(f, ds.Get(r, f));
    out_.WriteElement(row);
    if (withoutBidder_) continue;
    // The row's detail lines follow it as sibling elements of the same name.
    int32_t rowHandle = HandleOf(ds.Get(r, "Handle"));
    MemTable sub =
        fbfx ? Fetch("Single_Fbfx_Zmrcj", &IDataProvider_1_0::GetSingle_Fbfx_Zmrcj, rowHandle)
             : Fetch("Single_Jscs_Zmrcj", &IDataProvider_1_0::GetSingle_Jscs_Zmrcj, rowHandle);
    for (size_t s = 0; s < sub.RowCount(); ++s) {
      TItem item(rowName);
      item.SetAttribute("Xh", sub.Get(s, "Xh"));
      std::string suid = sub.Get(s, "UID").AsText();
      Value slx = sub.Get(s, "Lx");
      int slevel = LevelOf(slx);
      item.SetAttribute("Wybm", suid);
      item.SetAttribute("Gsbm", slots.ParentGuid(slevel));
      slots.SetLevelGuid(slevel, suid);
      item.SetAttribute("Lx", slx);
      // Detail elements reuse the bill row's element name with a shorter field set: no Bj, Xmtz,
      // limits or price breakdown.
      for (const char* f : {"Xmbm", "Xmmc", "Dw", "Gcl", "Dj", "Hj", "Bz"})
        item.SetAttribute(f, sub.Get(s, f));
      out_.WriteElement(item);
    }
  }
  out_.WriteEndElement(c);
}

// Writes one specialty project's tables in fixed document order; h is its provider handle, and the
// same h goes to every table.
void TBuilder_Common_1_0::BuildSpecialtyTables(int32_t h) {
  using P = IDataProvider_1_0;
  BuildCollector("FyhzCollector", "Fyhz", "Single_FetchFee", &P::GetSingle_FetchFee, h,
                 {"Xh", "Mc", "Dm", "Jsjs", "Je", "Fl", "Bz"}, {"Je", "Fl"});
  BuildBillRows(true, h);
  BuildBillRows(false, h);
  BuildCollector("ZzcsCollector", "Zzcs", "Single_Zzcs", &P::GetSingle_Zzcs, h,
                 {"Xh", "Lx", "Xmmc", "Jsjs", "Fl", "Je"}, {"Fl", "Je"});
  BuildCollector("QtxmCollector", "Qtxm", "Single_Qtxm", &P::GetSingle_Qtxm, h,
                 {"Xh", "Fydm", "Xmmc", "Dw", "Je", "Bz"}, {});
  BuildCollector("ZljeCollector", "Zlje", "Single_Zlje", &P::GetSingle_Zlje, h,
                 {"Xh", "Xmmc", "Dw", "Je", "Bz"}, {});
  BuildCollector("ClzgCollector", "Clzg", "Single_Clzg", &P::GetSingle_Clzg, h,
                 {"Xh", "Mc", "Ggxx", "Dw", "Dj", "Bz"}, {});
  BuildCollector("GczgCollector", "Gczg", "Single_Gczg", &P::GetSingle_Gczg, h,
                 {"Xh", "Mc", "Nr", "Dj", "Bz"}, {});
  BuildCollector("JrgCollector", "Jrg", "Single_Jrg", &P::GetSingle_Jrg, h,
                 {"Xh", "Lx", "Mc", "Dw", "Sl", "Dj", "Hj"}, {"Dj", "Hj"});
  BuildCollector("ZcbCollector", "Zcb", "Single_Zcb", &P::GetSingle_Zcb, h,
                 {"Xh", "Mc", "Xmjz", "Fwnr", "Fl", "Je"}, {"Fl", "Je"});
  BuildCollector("GrCollector", "Gr", "Single_Gr", &P::GetSingle_Gr, h,
                 {"Xh", "Bm", "Mc", "Dw", "Sl", "Dj", "Hj"}, {});
  BuildCollector("ClCollector", "Cl", "Single_Cl", &P::GetSingle_Cl, h,
                 {"Xh", "Bj", "Bm", "Mc", "Ggxx", "Dw", "Sl", "Dj", "Hj", "Bz"}, {});
  BuildCollector("JxCollector", "Jx", "Single_Jx", &P::GetSingle_Jx, h,
                 {"Xh", "Bm", "Mc", "Dw", "Sl", "Dj", "Hj"}, {});
}

// The project-level rows sit two collectors deep. Without bidder only Xh, Mc, Dw and Dm are
// written.
void TBuilder_Common_1_0::BuildZtgc() {
  TItem z("ZtgcCollector");
  out_.WriteStartElement(z);
  TItem c("CsxmfxCollector");
  out_.WriteStartElement(c);
  MemTable ds = Fetch("Project_AWHL", &IDataProvider_1_0::GetProject_AWHL);
  std::vector<const char*> attrs = {"Xh", "Mc", "Dw", "Dm"};
  if (!withoutBidder_) attrs.insert(attrs.end(), {"Sl", "Dj", "Hj", "Bz"});
  for (size_t r = 0; r < ds.RowCount(); ++r) {
    TItem row("Csxmfx");
    for (const char* a : attrs) row.SetAttribute(a, ds.Get(r, a));
    out_.WriteElement(row);
  }
  out_.WriteEndElement(c);
  out_.WriteEndElement(z);
}

void TBuilder_Common_1_0::BuildWhole() {
  TItem data = DataItem();
  out_.WriteStartElement(data);
  TItem gcxx = BuildGcxx();
  out_.WriteStartElement(gcxx);
  if (settings_.ProjectA) BuildZtgc();
  MemTable units = Fetch("Monomial", &IDataProvider_1_0::GetMonomial);
  TItem dwgcCollector("DwgcCollector");
  out_.WriteStartElement(dwgcCollector);

  // progressOpen tracks whether Finish is still due; it is cleared when there are no units,
  // because Finish has already run.
  bool progressOpen = progress_ != nullptr;
  if (progress_) progress_->Start("正在导出数据。。。", 100);
  int unitShare = 0;
  if (units.RowCount() == 0) {
    if (progress_) {
      progress_->Advance(101);
      progress_->Finish();
    }
    progressOpen = false;
  } else {
    // Each unit's share is 100 divided by the unit count with integer division. For example, 3
    // units give 33 each, and 3 specialties in one unit then advance 33/3+1 = 12 each. The +1
    // makes up for the rounding down, and SetPercent(100) at the end sets the final value.
    unitShare = 100 / static_cast<int>(units.RowCount());
  }

  for (size_t u = 0; u < units.RowCount(); ++u) {
    TItem dwgc("Dwgc");
    dwgc.SetAttribute("Xh", std::to_string(u + 1));
    dwgc.SetAttribute("Mc", units.Get(u, "Mc"));
    if (!withoutBidder_) dwgc.SetAttribute("Je", units.Get(u, "Je"));
    dwgc.SetAttribute("Bz", units.Get(u, "Bz"));
    out_.WriteStartElement(dwgc);
    // The unit's own Handle selects its specialty rows, and each specialty's Handle in turn
    // selects its tables.
    int32_t unitHandle = HandleOf(units.Get(u, "Handle"));
    MemTable specs = Fetch("Single", &IDataProvider_1_0::GetSingle, unitHandle);
    TItem zygcCollector("ZygcCollector");
    out_.WriteStartElement(zygcCollector);
    // A unit with no specialties still advances by its share plus one.
    if (specs.RowCount() == 0 && progressOpen) progress_->Advance(unitShare + 1);
    for (size_t s = 0; s < specs.RowCount(); ++s) {
      TItem zygc = SpecialtyItem(specs, s, static_cast<int>(s + 1));
      out_.WriteStartElement(zygc);
      BuildSpecialtyTables(HandleOf(specs.Get(s, "Handle")));
      if (progressOpen) progress_->Advance(unitShare / static_cast<int>(specs.RowCount()) + 1);
      out_.WriteEndElement(zygc);
    }
    out_.WriteEndElement(zygcCollector);
    out_.WriteEndElement(dwgc);
  }
  out_.WriteEndElement(dwgcCollector);
  if (progressOpen) {
    progress_->SetPercent(100);
    progress_->Finish();
  }
  out_.WriteEndElement(gcxx);
  out_.WriteEndElement(data);
}

void TBuilder_Common_1_0::BuildSingle() {
  TItem data = DataItem();
  out_.WriteStartElement(data);
  // Handle -1 asks for the host's current specialty. Only row 0 is written even if more rows come
  // back, and its tables are fetched with -1 as well, not with that row's Handle.
  MemTable specs = Fetch("Single", &IDataProvider_1_0::GetSingle, -1);
  if (specs.RowCount() > 0) {
    TItem zygc = SpecialtyItem(specs, 0, 1);
    out_.WriteStartElement(zygc);
    BuildSpecialtyTables(-1);
    out_.WriteEndElement(zygc);
  }
  out_.WriteEndElement(data);
}

}  // namespace tl
