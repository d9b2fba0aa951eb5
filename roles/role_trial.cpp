/*
 * Runs a rule on real records without the editor window. For each project level it keeps named
 * tables, each pairing a data list read from one section of a project file with a check adapter,
 * and Link wires the adapters together the way the check engine does. Load reads one level's file
 * into that level's tables and relinks them. BuildContext turns a rule's Domain into a root
 * object, and Execute evaluates the rule's expression against that root. Every root, with the
 * lists it borrows, lives in root_ until the next BuildContext or Load clears it, and adapters
 * report each value change through onTrace_ tagged with their class name.
 */
#include "roles/role_trial.h"

#include <cmath>
#include <type_traits>

#include "tenderloom/checks/cgs_classes.h"
#include "tenderloom/checks/cgs_lists.h"
#include "tenderloom/checks/check_fee.h"
#include "tenderloom/checks/check_material.h"
#include "tenderloom/checks/check_section.h"
#include "tenderloom/projectfiles/data_list.h"
#include "tenderloom/projectfiles/lh_containers.h"

namespace tl {

// One table of a level: its records (none before loading), its adapter and how to read it.
struct TRoleTrial::Table {
  // The key that Find, Link, the section maps in Load and BuildContext use. Names are unique
  // within each level's list.
  std::string name;
  std::string kindClass;  // the class name the trace writes
  // Null until this table's first successful load. It is replaced only after a new list has
  // loaded.
  std::unique_ptr<TLHDataList> list;
  std::unique_ptr<TCheckAdapter> adapter;
  // Each call builds a fresh list of the adapter's current rows, and the caller owns that list.
  std::function<std::unique_ptr<TList>()> allRows;
  std::function<bool(const TLHFile&, std::string*)> load;
};

namespace {

using Table = TRoleTrial::Table;

// The closures hold raw pointers to the adapter and to the Table. Both stay valid because the
// Table owns its adapter, and the unique_ptr keeps the Table's address fixed when the level vector
// grows.
template <class ListT, class AdapterT>
std::unique_ptr<Table> MakeTable(const std::string& name, const std::string& kindClass,
                                 bool longTexts = false) {
  auto t = std::make_unique<Table>();
  t->name = name;
  t->kindClass = kindClass;
  auto adapter = std::make_unique<AdapterT>();
  AdapterT* a = adapter.get();
  t->adapter = std::move(adapter);
  t->allRows = [a] { return a->GetAllRows(); };
  Table* self = t.get();
  t->load = [self, a, longTexts](const TLHFile& s, std::string* error) {
    auto list = std::make_unique<ListT>(s.FileName, s.Offset, s.Size, s.Version);
    bool ok;
    // Only the FBFX list type takes the long-text flag; every other list's LoadRecords takes a
    // single bool.
    if constexpr (std::is_same_v<ListT, TLHFBFXDataList>)
      ok = list->LoadRecords(longTexts, false);
    else
      ok = list->LoadRecords(false);
    // On failure the table keeps its previous list, and the adapter stays pointed at it.
    if (!ok) {
      if (error) *error = list->LastError();
      return false;
    }
    a->SetDataList(list.get());
    self->list = std::move(list);  // the previous records go only after the adapter let go
    return true;
  };
  return t;
}

// Callers dereference the result directly, so every name asked for must be one the constructor
// registered for that level.
Table* Find(std::vector<std::unique_ptr<Table>>& tables, const std::string& name) {
  for (auto& t : tables)
    if (t->name == name) return t.get();
  return nullptr;
}

// Stops at the first failing table. Tables before it already hold the new file's records, tables
// after it keep their old ones, and `error` holds the failing list's message.
template <class F>
bool LoadTables(std::vector<std::unique_ptr<Table>>& tables, F&& sectionOf, std::string* error) {
  for (auto& t : tables)
    if (!t->load(sectionOf(t->name), error)) return false;
  return true;
}

}  // namespace

TRoleTrial::TRoleTrial() {
  // The class factory is filled before any adapter exists. AllMembers relies on it to find the
  // adapter for a root.
  RegisterCGSClasses(factory_);
  RegisterCheckObjectClasses(factory_);
  using Info = TInfomationAdapter;
  using Meas = TMeasureAdapter;
  using Oth = TOtherAdapter;
  using Mat = TMaterialAdapter;
  using FeeL = TLHFetchFeeDataList;
  using OrgL = TLHOrganiseMeasureDataList;
  using OOL = TLHOOUnitDataList;
  using RCJL = TLHRCJUnitDataList;
  // The order of registration matters: BuildContext walks these lists in order when it builds the
  // named entries of the whole and unit roots.
  auto& w = tables_[kRoleWhole];
  w.push_back(MakeTable<FeeL, Info>("Info", "TInfomation"));
  w.push_back(MakeTable<FeeL, Info>("StdFee", "TInfomation"));
  w.push_back(MakeTable<FeeL, Info>("Fee", "TInfomation"));
  w.push_back(MakeTable<TLHFBFXDataList, TTecSectionAdapter>("Tec", "TSection"));
  for (const char* n : {"Org", "A", "W", "H", "L"})
    w.push_back(MakeTable<OrgL, Meas>(n, "TMeasure"));
  for (const char* n : {"Other", "Odd"}) w.push_back(MakeTable<OOL, Oth>(n, "TOther"));
  for (const char* n : {"RG", "CL", "JX", "JG"}) w.push_back(MakeTable<RCJL, Mat>(n, "TMaterial"));

  auto& u = tables_[kRoleUnit];
  u.push_back(MakeTable<FeeL, Info>("StdFee", "TInfomation"));
  u.push_back(MakeTable<FeeL, Info>("Fee", "TInfomation"));
  for (const char* n : {"Other", "Limited", "CLLimited", "RGLimited", "UnitLimited", "ServerFee"})
    u.push_back(MakeTable<OOL, Oth>(n, "TOther"));

  auto& s = tables_[kRoleSingle];
  s.push_back(MakeTable<FeeL, Info>("StdFee", "TInfomation"));
  s.push_back(MakeTable<FeeL, Info>("Fee", "TInfomation"));
  // Only the specialty level's FBFX and Tec sections are read with long texts.
  s.push_back(MakeTable<TLHFBFXDataList, TSectionAdapter>("FBFX", "TSection", true));
  s.push_back(MakeTable<TLHFBFXDataList, TTecSectionAdapter>("Tec", "TSection", true));
  s.push_back(MakeTable<OrgL, Meas>("Org", "TMeasure"));
  for (const char* n : {"Other", "Odd"}) s.push_back(MakeTable<OOL, Oth>(n, "TOther"));
  for (const char* n : {"RG", "CL", "JX", "JG"}) s.push_back(MakeTable<RCJL, Mat>(n, "TMaterial"));
  for (const char* n : {"Limited", "CLLimited", "UnitLimited", "RGLimited", "ServerFee"})
    s.push_back(MakeTable<OOL, Oth>(n, "TOther"));
  s.push_back(MakeTable<FeeL, Info>("Tax", "TInfomation"));

  // Every adapter shares the same context_ and forwards each value change to onTrace_. The class
  // name is copied into the lambda, so the closure does not refer back to the table.
  for (auto& level : tables_)
    for (auto& t : level) {
      t->adapter->SetContext(&context_);
      const std::string kind = t->kindClass;
      t->adapter->SetOnSetValue([this, kind](TObject* sender, const std::string& name,
                                             const Value& oldValue, Value& newValue, bool& allow) {
        // With no trace callback set, the change goes through with newValue and allow as the
        // adapter passed them.
        if (onTrace_) onTrace_(kind, sender, name, oldValue, newValue, allow);
      });
    }
  // At this point every list is still null, so the linked adapters receive null lists until Load
  // replaces them and relinks.
  Link();
}

TRoleTrial::~TRoleTrial() {
  // Clearing here runs before any member destructor, so the roots and borrowed lists in root_ are
  // gone before the tables they point into.
  root_.clear();
}

// The links the check engine makes between a level's tables after loading them.
void TRoleTrial::Link() {
  auto& w = tables_[kRoleWhole];
  // The whole level has one link: the Fee adapter reads project information from the StdFee
  // records. The unit level has none.
  static_cast<TInfomationAdapter*>(Find(w, "Fee")->adapter.get())
      ->SetProjectInfoList(static_cast<TLHFetchFeeDataList*>(Find(w, "StdFee")->list.get()));

  auto& s = tables_[kRoleSingle];
  auto* fbfx = static_cast<TLHFBFXDataList*>(Find(s, "FBFX")->list.get());
  auto* tec = static_cast<TLHFBFXDataList*>(Find(s, "Tec")->list.get());
  auto* cl = static_cast<TLHRCJUnitDataList*>(Find(s, "CL")->list.get());
  auto* clLimited = static_cast<TOtherAdapter*>(Find(s, "CLLimited")->adapter.get());
  // JG's adapter is left out and gets no section lists.
  for (const char* n : {"RG", "CL", "JX"}) {
    auto* m = static_cast<TMaterialAdapter*>(Find(s, n)->adapter.get());
    m->FBFXList = fbfx;
    m->TecList = tec;
  }
  // The CL material adapter and the CLLimited adapter point at each other: one gets the adapter,
  // the other gets the CL records.
  static_cast<TMaterialAdapter*>(Find(s, "CL")->adapter.get())->SetCLLimitedAdapter(clLimited);
  clLimited->SetRCJList(cl);
  for (const char* n : {"FBFX", "Tec"})
    static_cast<TSectionAdapter*>(Find(s, n)->adapter.get())->SetRCJList(cl);
  static_cast<TSectionAdapter*>(Find(s, "FBFX")->adapter.get())
      ->SetCLLimitedList(static_cast<TLHOOUnitDataList*>(clLimited->DataList()));
}

bool TRoleTrial::Load(int level, const std::string& path, std::string* error) {
  // A path equal to the one last recorded for the level is refused without reading. paths_ is set
  // before the read, so after a failed read the same path is still refused until a different one
  // is loaded.
  if (level < 0 || level >= kRoleLevels || path == paths_[level]) return false;
  // Check objects of the last root point into the records about to be replaced.
  root_.clear();
  // Breakdown cache entries may come from the records being replaced, so they are dropped along
  // with the roots.
  context_.BreakdownCache.clear();
  paths_[level] = path;
  bool ok = false;
  auto& tables = tables_[level];
  if (level == kRoleWhole) {
    TLHProjectFile f;
    f.SetFileName(path);
    ok = f.ReadDirectory();
    if (!ok && error) *error = f.LastError();
    if (ok) {
      // Maps each whole-level table name to its section of the project file. Every registered name
      // appears here.
      const std::pair<const char*, const TLHFile*> map[] = {
          {"Info", &f.ProjectInfo},  {"StdFee", &f.ZTStdFee},   {"Fee", &f.WorkPrjInfo},
          {"Tec", &f.AllMeasureTec}, {"Org", &f.AllMeasureOrg}, {"A", &f.Security},
          {"W", &f.Civilization},    {"H", &f.Environment},     {"L", &f.Temporary},
          {"Other", &f.AllOther},    {"Odd", &f.AllOdd},        {"RG", &f.AllRCJ},
          {"CL", &f.AllMaterial},    {"JX", &f.AllJX},          {"JG", &f.AllJG}};
      ok = LoadTables(
          tables,
          [&](const std::string& n) -> const TLHFile& {
            for (auto& [name, sec] : map)
              if (n == name) return *sec;
            // Needed only so the lambda always returns. The registered names all match an entry
            // above.
            return f.ProjectInfo;
          },
          error);
    }
  } else if (level == kRoleUnit) {
    TLHMonomialFile f;
    f.SetFileName(path);
    ok = f.ReadDirectory();
    if (!ok && error) *error = f.LastError();
    if (ok) {
      const std::pair<const char*, const TLHFile*> map[] = {{"StdFee", &f.MStdFee},
                                                            {"Fee", &f.MFee},
                                                            {"Other", &f.MOther},
                                                            {"Limited", &f.MLimited},
                                                            {"CLLimited", &f.MCLLimited},
                                                            {"RGLimited", &f.MRGLimited},
                                                            {"UnitLimited", &f.MUnitLimited},
                                                            {"ServerFee", &f.MServerFee}};
      ok = LoadTables(
          tables,
          [&](const std::string& n) -> const TLHFile& {
            for (auto& [name, sec] : map)
              if (n == name) return *sec;
            return f.MFee;
          },
          error);
    }
  } else {
    TLHSingleFile f;
    f.SetFileName(path);
    ok = f.ReadDirectory();
    if (!ok && error) *error = f.LastError();
    if (ok) {
      const std::pair<const char*, const TLHFile*> map[] = {{"StdFee", &f.XStdFee},
                                                            {"Fee", &f.QF},
                                                            {"FBFX", &f.Section},
                                                            {"Tec", &f.UnitMeasureTec},
                                                            {"Org", &f.UnitMeasureOrg},
                                                            {"Other", &f.UnitOther},
                                                            {"Odd", &f.UnitOdd},
                                                            {"RG", &f.UnitWorkerPrice},
                                                            {"CL", &f.UnitC},
                                                            {"JX", &f.UnitJ},
                                                            {"JG", &f.UnitJG},
                                                            {"Limited", &f.SLimited},
                                                            {"CLLimited", &f.SCLLimited},
                                                            {"UnitLimited", &f.SUnitLimited},
                                                            {"RGLimited", &f.SRGLimited},
                                                            {"ServerFee", &f.SServerFee},
                                                            {"Tax", &f.Tax}};
      ok = LoadTables(
          tables,
          [&](const std::string& n) -> const TLHFile& {
            for (auto& [name, sec] : map)
              if (n == name) return *sec;
            return f.QF;
          },
          error);
    }
  }
  // Relinks even after a failed or partial load, because any table that did load now holds a new
  // list pointer the other adapters must see.
  Link();
  return ok;
}

namespace {

// Section 0 gives all rows, 1 the FB list, 2 QD, 3 DE, and 4 and 5 the two side lists, with 4
// passing true. Side lists exist only when sideLists is set, which only the specialty Tec table
// does. Example: section 4 on the whole level's Tec yields an empty list.
std::unique_ptr<TList> SectionChoice(Table* t, uint8_t section, bool sideLists) {
  auto* a = static_cast<TSectionAdapter*>(t->adapter.get());
  switch (section) {
    case 0:
      return a->GetAllRows();
    case 1:
      return a->GetFBList(nullptr);
    case 2:
      return a->GetQDList(nullptr);
    case 3:
      return a->GetDEList(nullptr);
    case 4:
    case 5:
      if (sideLists)
        return static_cast<TTecSectionAdapter*>(a)->GetQDListBySide(nullptr, section == 4);
      break;
  }
  return std::make_unique<TList>();
}

}  // namespace

TObject* TRoleTrial::BuildContext(int level, const TGroup* rule) {
  root_.clear();
  context_.BreakdownCache.clear();
  // The material references are reset to a fresh empty value and the unit price references
  // emptied, so nothing collected by the previous run carries over.
  context_.MaterialRefs.emplace();
  context_.UnitPriceRefs.clear();
  // Moves ownership into root_ and returns the raw pointer, which stays valid until the next
  // build.
  auto keep = [&](std::unique_ptr<TObject> o) {
    TObject* raw = o.get();
    root_.push_back(std::move(o));
    return raw;
  };
  auto empty = [&]() -> TObject* { return keep(std::make_unique<TStringList>()); };
  // Everything the root refers to is kept until the next root is built; borrowing lists never
  // touch their items when freed, so the order of freeing does not matter.
  auto listRoot = [&](std::unique_ptr<TList> l) { return keep(std::move(l)); };
  // Returns the first item and keeps the whole list in root_ so that item stays alive. A null or
  // empty list gives an empty TStringList instead.
  auto first = [&](std::unique_ptr<TList> l) -> TObject* {
    if (!l || l->Items.empty()) return empty();
    TObject* item = l->Items.front();
    keep(std::move(l));
    return item;
  };
  // AllMembers may pass no rule, and then the root is an object with no members.
  if (!rule) return empty();
  auto& t = tables_[level];
  auto rows = [&](const char* n) { return Find(t, n)->allRows(); };
  auto section = [&](const char* n) {
    return static_cast<TSectionAdapter*>(Find(t, n)->adapter.get());
  };
  // Domain picks the root. Numbers with no case at this level give an empty TStringList.
  const int d = rule->Domain;
  if (level == kRoleWhole) {
    switch (d) {
      case 0: {
        // Monomials: three placeholder unit projects sharing the unit file's objects.
        auto unitObjects = std::make_unique<TList>();
        unitObjects->OwnsObjects = true;
        // Ownership of the unit rows moves to unitObjects: each source list is set not to own its
        // items and emptied before it is freed, so every object is freed exactly once, with
        // unitObjects.
        for (const char* n :
             {"Fee", "Other", "Limited", "CLLimited", "RGLimited", "UnitLimited", "ServerFee"}) {
          auto l = Find(tables_[kRoleUnit], n)->allRows();
          for (TObject* o : l->Items) unitObjects->Add(o);
          l->OwnsObjects = false;
          l->Items.clear();
        }
        TObject* shared = keep(std::move(unitObjects));
        auto monomials = std::make_unique<TStringList>();
        // All three keys point at the same shared list, so every unit project sees the same
        // records.
        for (const char* k : {"MA", "MB", "MC"}) monomials->AddObject(k, shared);
        auto named = std::make_unique<TStringList>();
        named->AddObject("Monomials", keep(std::move(monomials)));
        for (auto& tab : t) {
          std::unique_ptr<TList> l =
              tab->name == "Tec" ? SectionChoice(tab.get(), rule->Section, false) : tab->allRows();
          named->AddObject(tab->name, keep(std::move(l)));
        }
        return keep(std::move(named));
      }
      case 1:
        return listRoot(rows("Info"));
      case 2:
        return listRoot(rows("Fee"));
      case 4:
        return listRoot(SectionChoice(Find(t, "Tec"), rule->Section, false));
      case 5:
        return listRoot(rows("Org"));
      case 6:
        return listRoot(rows("A"));
      case 7:
        return listRoot(rows("W"));
      case 8:
        return listRoot(rows("H"));
      case 9:
        return listRoot(rows("L"));
      case 10:
        return listRoot(rows("Other"));
      case 11:
        return listRoot(rows("Odd"));
      case 13:
        return first(section("Tec")->GetQDList(nullptr));
      case 14:
        return first(section("Tec")->GetDEList(nullptr));
      case 21:
        return first(rows("RG"));
      case 22:
        return first(rows("CL"));
      case 23:
        return first(rows("JX"));
      case 24:
        return first(rows("JG"));
      case 34:
        return first(rows("A"));
      default:
        return empty();  // 12 included: an object without members
    }
  }
  if (level == kRoleUnit) {
    switch (d) {
      case 0: {
        // Singles: eight placeholder specialties sharing the specialty file's objects.
        auto singleObjects = std::make_unique<TList>();
        singleObjects->OwnsObjects = true;
        for (const char* n : {"Fee", "Org", "Other", "Odd"}) {
          auto l = Find(tables_[kRoleSingle], n)->allRows();
          for (TObject* o : l->Items) singleObjects->Add(o);
          l->OwnsObjects = false;
          l->Items.clear();
        }
        TObject* shared = keep(std::move(singleObjects));
        // kKeys has eight entries and kDisciplines seven, so the loop pairs the first seven keys;
        // the eighth appears only under "Singles".
        static const char* kKeys[] = {"JJJJJJJJ", "ZZZZZZZZ", "AAAAAAAA", "BBBBBBBB",
                                      "CCCCCCCC", "DDDDDDDD", "EEEEEEEE", "FFFFFFFF"};
        static const char* kDisciplines[] = {"JZ", "ZS", "AZ", "SZJZ", "SZAZ", "YL", "RF"};
        auto singles = std::make_unique<TStringList>();
        for (const char* k : kKeys) singles->AddObject(k, shared);
        auto named = std::make_unique<TStringList>();
        named->AddObject("Singles", keep(std::move(singles)));
        for (int i = 0; i < 7; ++i) {
          auto one = std::make_unique<TStringList>();
          one->AddObject(kKeys[i], shared);
          named->AddObject(kDisciplines[i], keep(std::move(one)));
        }
        // Each unit table is also reachable under its own name, after the composed entries.
        for (auto& tab : t) named->AddObject(tab->name, keep(tab->allRows()));
        return keep(std::move(named));
      }
      case 2:
        return listRoot(rows("Fee"));
      case 10:
        return listRoot(rows("Other"));
      case 27:
        return listRoot(rows("Limited"));
      case 28:
        return listRoot(rows("CLLimited"));
      case 29:
        return listRoot(rows("RGLimited"));
      case 30:
        return listRoot(rows("UnitLimited"));
      case 31:
        return listRoot(rows("ServerFee"));
      case 32:
        return first(rows("RGLimited"));
      case 33:
        return first(rows("ServerFee"));
      default:
        return empty();
    }
  }
  // Every other level reaches this switch, which serves the specialty level.
  switch (d) {
    case 0: {
      auto named = std::make_unique<TStringList>();
      static const char* kOrder[] = {
          "StdFee",    "Fee",         "FBFX",      "Tec",       "Org", "Other",
          "Odd",       "RG",          "CL",        "JX",        "JG",  "Limited",
          "CLLimited", "UnitLimited", "RGLimited", "ServerFee", "Tax"};
      for (const char* n : kOrder) {
        std::unique_ptr<TList> l;
        // FBFX is narrowed by Section without side lists; Tec is narrowed with them, so sections 4
        // and 5 work only for Tec here.
        if (std::string(n) == "FBFX")
          l = SectionChoice(Find(t, n), rule->Section, false);
        else if (std::string(n) == "Tec")
          l = SectionChoice(Find(t, n), rule->Section, true);
        else
          l = rows(n);
        named->AddObject(n, keep(std::move(l)));
      }
      return keep(std::move(named));
    }
    case 2:
      return listRoot(rows("Fee"));
    case 3:
      return listRoot(SectionChoice(Find(t, "FBFX"), rule->Section, false));
    case 4:
      return listRoot(SectionChoice(Find(t, "Tec"), rule->Section, true));
    case 5:
      return listRoot(rows("Org"));
    case 10:
      return listRoot(rows("Other"));
    case 11:
      return listRoot(rows("Odd"));
    case 13:
    // Domains 13 and 16 share a root, as do 14 and 17, and 39 and 41 below.
    case 16:
      return first(section("FBFX")->GetQDList(nullptr));
    case 14:
    case 17:
      return first(section("FBFX")->GetDEList(nullptr));
    case 19:
      return first(section("Tec")->GetQDList(nullptr));
    case 20:
      return first(section("Tec")->GetDEList(nullptr));
    case 21:
      return first(rows("RG"));
    case 22:
      return first(rows("CL"));
    case 23:
      return first(rows("JX"));
    case 24:
      return first(rows("JG"));
    case 35:
      return listRoot(rows("Limited"));
    case 36:
      return listRoot(rows("CLLimited"));
    case 37:
      return listRoot(rows("UnitLimited"));
    case 38:
      return listRoot(rows("RGLimited"));
    case 39:
    case 41:
      return listRoot(rows("ServerFee"));
    case 40:
      return listRoot(rows("Tax"));
    case 42:
      return first(section("Tec")->GetQDListAlt(nullptr));
    case 43:
      return first(rows("RGLimited"));
    default:
      return empty();
  }
}

Value TRoleTrial::Execute(int level, const TGroup& rule) {
  // The root belongs to root_ and stays valid until the next BuildContext or Load. v starts
  // default and holds whatever Evaluate leaves in it.
  TObject* root = BuildContext(level, &rule);
  Value v;
  expression_.Evaluate(rule.Expression, root, v);
  return v;
}

std::vector<std::string> TRoleTrial::AllMembers(int level, const TGroup* rule) {
  TObject* root = BuildContext(level, rule);
  // No adapter is registered for the root's class, such as for an empty TStringList, gives an
  // empty member list.
  IPtr<ICGSClassEx> adapter = factory_.GetAdapter(root);
  if (!adapter) return {};
  return adapter->GetAllMembers();
}

// Numbers are rounded to `digit` places using the current floating-point rounding mode. Example:
// 0.125 with digit 2 becomes 12.5, which rounds to 12, giving 0.12; 0.375 gives 37.5, then 38,
// then 0.38.
void TraceRound(int32_t digit, const Value& oldValue, Value& newValue) {
  double x = 0;
  if (!newValue.IsEmptyOrNull() && newValue.TryAsDouble(x)) {
    // The check engine's rounding of a recomputed value: halves to the even neighbour.
    const double f = std::pow(10.0, digit);
    newValue = Value(std::nearbyint(x * f) / f);
  } else if (newValue.IsNull() && !oldValue.IsNull()) {
    newValue = oldValue;
  }
}

std::string TraceLine(const std::string& kindClass, const std::string& name, const Value& oldValue,
                      const Value& newValue) {
  // Format: class.member as [old] << [new], with both values as their text.
  return kindClass + "." + name + " as [" + oldValue.AsText() + "] << [" + newValue.AsText() + "]";
}

std::vector<TMemberNode> MemberTree(const std::vector<std::string>& lines) {
  std::vector<TMemberNode> nodes;
  for (const std::string& line : lines) {
    int dots = 0;
    // Depth is the number of '.' in the line's name part. Example: names with 0, 1, 2 and 1 dots
    // give depths 0, 1, 2 and 1.
    const std::string nameOnly = MemberLineName(line);
    for (char c : nameOnly)
      if (c == '.') ++dots;
    // The text after the last '.' of the name part keeps its "@type".
    const size_t at = line.rfind('@');
    // Only the part before the last '@' is searched for '.', so a '.' inside the type does not
    // split the text.
    const size_t lastDot = line.substr(0, at == std::string::npos ? line.size() : at).rfind('.');
    TMemberNode n;
    n.Depth = dots;
    n.Text = lastDot == std::string::npos ? line : line.substr(lastDot + 1);
    // The nearest earlier node with a smaller depth becomes the parent. For depths 0, 1, 2, 1 that
    // gives parents 0, 1, 0 to the last three nodes, and the first node keeps its default Parent.
    for (int i = int(nodes.size()) - 1; i >= 0; --i)
      if (nodes[i].Depth < dots) {
        n.Parent = i;
        break;
      }
    nodes.push_back(std::move(n));
  }
  return nodes;
}

// Walks Parent links upward and prepends each node's text cut at '@'. The walk stops once a Parent
// index falls outside the nodes. Example: nodes with texts A@T, B@U, C@V chained as parents give
// "A.B.C" for the last node.
std::string MemberPath(const std::vector<TMemberNode>& nodes, int index) {
  std::string path;
  for (int i = index; i >= 0 && i < int(nodes.size()); i = nodes[i].Parent) {
    const std::string& text = nodes[i].Text;
    const std::string part = text.substr(0, text.find('@'));
    path = path.empty() ? part : part + "." + path;
  }
  return path;
}

}  // namespace tl
