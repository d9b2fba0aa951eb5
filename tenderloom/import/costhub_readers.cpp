#include "tenderloom/import/costhub_readers.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <system_error>

#include "tenderloom/base/files.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/exchange/entity_dzpb_var.h"
#include "tenderloom/exchange/qn_serializer.h"
#include "tenderloom/projectfiles/zip_project.h"

namespace tl {

namespace {

namespace fs = std::filesystem;

// ---- configuration files -------------------------------------------------------------------

class TCostHubField : public TQnEntity {
  TL_DECLARE_CLASS(TCostHubField)
 public:
  using TQnEntity::TQnEntity;
  int32_t Id = 0;
  std::string Name, Attr;
};

class TCostHubTable : public TQnComplexEntity {
  TL_DECLARE_CLASS(TCostHubTable)
 public:
  explicit TCostHubTable(TQnEntity* owner = nullptr) : TQnComplexEntity(owner) {
    SetItemClass(TCostHubField::StaticClassInfo());
  }
  std::string Name;
  bool Active = false;
};

class TCostHubConfigs : public TQnComplexEntity {
  TL_DECLARE_CLASS(TCostHubConfigs)
 public:
  explicit TCostHubConfigs(TQnEntity* owner = nullptr) : TQnComplexEntity(owner) {
    SetItemClass(TCostHubTable::StaticClassInfo());
  }
};

TL_DEFINE_CLASS(TCostHubField, TQnEntity) {
  b.Integer("Id", &TCostHubField::Id);
  b.String("Name", &TCostHubField::Name);
  b.String("Attr", &TCostHubField::Attr);
}
TL_DEFINE_CLASS(TCostHubTable, TQnComplexEntity) {
  b.String("Name", &TCostHubTable::Name);
  b.Bool("Active", &TCostHubTable::Active);
}
TL_DEFINE_CLASS(TCostHubConfigs, TQnComplexEntity) {}

const ClassRegistry& ConfigClasses() {
  static const ClassRegistry registry = [] {
    ClassRegistry r;
    RegisterEntityClasses(r);
    r.Register(TCostHubConfigs::StaticClassInfo());
    r.Register(TCostHubTable::StaticClassInfo());
    r.Register(TCostHubField::StaticClassInfo());
    return r;
  }();
  return registry;
}

bool IsFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

// ---- values --------------------------------------------------------------------------------

std::string ValText(const Value& v) {
  return v.IsEmptyOrNull() ? std::string() : v.AsText();
}

bool ParseNumber(std::string_view text, double& out) {
  std::string t = Trim(text);
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  if (t.empty()) return false;
  const char* end = t.data() + t.size();
  auto [p, ec] = std::from_chars(t.data(), end, out);
  return ec == std::errc() && p == end && std::isfinite(out);
}

bool ParseInt32(std::string_view text, int32_t& out) {
  std::string t = Trim(text);
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  if (t.empty()) return false;
  const char* end = t.data() + t.size();
  auto [p, ec] = std::from_chars(t.data(), end, out);
  return ec == std::errc() && p == end;
}

// The variant conversion of a value to a double (texts must be numbers).
double VariantToDouble(const Value& v) {
  if (v.IsNumeric()) return v.AsDouble();
  if (v.IsBool()) return v.AsBool() ? -1.0 : 0.0;
  double d = 0;
  if (v.IsText() && ParseNumber(v.AsText(), d)) return d;
  throw EConvertError("Could not convert variant of type (" +
                      std::string(Value::KindName(v.kind())) + ") into type (Double)");
}

int32_t VariantToInt(const Value& v) {
  if (v.IsInteger() || v.IsBool() || (v.IsNumeric() && !v.IsInteger())) return ValueToInt32(v);
  int32_t n = 0;
  if (v.IsText() && ParseInt32(v.AsText(), n)) return n;
  double d = 0;
  if (v.IsText() && ParseNumber(v.AsText(), d) && d >= INT32_MIN && d <= INT32_MAX)
    return static_cast<int32_t>(std::nearbyint(d));
  throw EConvertError("Could not convert variant of type (" +
                      std::string(Value::KindName(v.kind())) + ") into type (Integer)");
}

bool Truth(const Value& v) {
  if (v.IsBool()) return v.AsBool();
  if (v.IsNumeric()) return v.AsDouble() != 0;
  if (v.IsText()) {
    const std::string t = v.AsText();
    if (SameText(t, "True")) return true;
    if (SameText(t, "False")) return false;
    double d = 0;
    if (ParseNumber(t, d)) return d != 0;
  }
  throw EConvertError("Could not convert variant of type (" +
                      std::string(Value::KindName(v.kind())) + ") into type (Boolean)");
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = s.find(sep, start);
    if (at == std::string::npos) {
      // A separator at the very end leaves no further name.
      if (start < s.size() || parts.empty()) parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, at - start));
    start = at + 1;
  }
}

Value RowValue(IQnEntity& row, const std::string& name) {
  Value v;
  row.GetValue(name, v);
  return v;
}

// Variant addition: numbers sum, texts join, a text and a number sum as numbers.
bool AddValues(Value& acc, const Value& v) {
  if (acc.IsEmpty()) {
    acc = v;
    return true;
  }
  if (acc.IsNull() || v.IsNull() || v.IsEmpty()) return !acc.IsNull() && !v.IsNull() ? true : false;
  if (acc.IsText() && v.IsText()) {
    acc = Value(acc.AsText() + v.AsText());
    return true;
  }
  auto number = [](const Value& x, double& d) {
    if (x.IsNumeric()) {
      d = x.AsDouble();
      return true;
    }
    if (x.IsBool()) {
      d = x.AsBool() ? -1.0 : 0.0;
      return true;
    }
    return x.IsText() && ParseNumber(x.AsText(), d);
  };
  if (acc.IsInteger() && v.IsInteger()) {
    acc = Value(acc.AsInt64() + v.AsInt64());
    return true;
  }
  double a = 0, b = 0;
  if (!number(acc, a) || !number(v, b)) return false;
  acc = Value(a + b);
  return true;
}

}  // namespace

Value EvalCostHubColumn(IQnEntity& row, const std::string& expression) {
  if (expression.find('@') != std::string::npos) {
    const std::vector<std::string> names = Split(expression, '@');
    bool t = true;
    for (size_t i = names.size(); i-- > 1;) {
      if (Trim(names[i]).empty()) {
        t = false;
        continue;
      }
      const bool guard = Truth(RowValue(row, names[i]));  // read even when t is already false
      t = guard && t;
    }
    return t ? RowValue(row, names[0]) : Value::Null();
  }
  if (expression.find('&') != std::string::npos) {
    Value acc;
    try {
      for (const std::string& name : Split(expression, '&'))
        if (!AddValues(acc, RowValue(row, name))) return Value::Null();
    } catch (const std::exception&) {
      return Value::Null();
    }
    return acc;
  }
  return RowValue(row, expression);
}

// ---- context and configuration ---------------------------------------------------------------

TCostHubContext::~TCostHubContext() {
  Library.Unload();
}

const std::vector<std::string>* TCostHubContext::ColumnList(int index) const {
  return index >= 0 && index < static_cast<int>(Columns.size()) ? &Columns[index] : nullptr;
}

void LoadCostHubConfig(TCostHubContext& ctx, const std::string& configName, int tables) {
  std::string folder = ctx.Env.ProgramFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string varFile = folder + "CostHub/DzpbVar.xml";
  if (!IsFile(varFile)) return;
  {
    TLHSIndexs index;
    std::string error;
    if (!ReadEntityFile(varFile, ConfigClasses(), index, &error)) throw std::runtime_error(error);
    ctx.VarMap.clear();
    for (int i = 0; i < index.Count(); ++i) {
      auto* row = dynamic_cast<TIndex*>(index.Items(i));
      if (!row) continue;
      if (row->LHS2.empty()) throw std::runtime_error("Key cannot be an empty string");
      ctx.VarMap[AsciiUpper(row->LHS2)] = row->Dzpb;
    }
  }
  const std::string configFile = folder + "CostHub/" + configName;
  if (!IsFile(configFile)) return;
  TCostHubConfigs configs;
  std::string error;
  if (!ReadEntityFile(configFile, ConfigClasses(), configs, &error))
    throw std::runtime_error(error);
  ctx.Columns.clear();
  for (int i = 0; i < configs.Count(); ++i) {
    auto* table = dynamic_cast<TCostHubTable*>(configs.Items(i));
    if (!table) continue;
    std::vector<std::string> list;
    for (int j = 0; j < table->Count(); ++j)
      if (auto* field = dynamic_cast<TCostHubField*>(table->Items(j)))
        list.push_back(Trim(field->Attr));
    ctx.Columns.push_back(std::move(list));
  }
  if (static_cast<int>(ctx.Columns.size()) < tables)
    throw std::runtime_error("List index out of bounds (" + std::to_string(ctx.Columns.size()) +
                             ")");
}

std::string PrepareCostHubFile(const std::string& path, const TCostHubEnv& env) {
  if (AsciiLower(fs::path(path).extension().string()) == ".xml") return path;
  std::string work = env.WorkDir;
  if (work.empty()) throw std::runtime_error("数据文件未找到。");
  if (work.back() != '/') work += '/';
  const std::string temp = work + "lhTemp/";
  std::error_code ec;
  fs::create_directories(temp, ec);
  ClearFolder(temp, work);
  ZipSignatures defaults;
  ZipSignatures& sigs = env.Signatures ? *env.Signatures : defaults;
  UnzipFile(sigs, path, temp, "");  // a damaged package simply leaves no XML file
  const std::vector<std::string> xml = ListFilesSorted(temp, ".xml");
  if (xml.empty()) throw std::runtime_error("数据文件未找到。");
  return temp + xml.front();
}

namespace {

using Ctx = std::shared_ptr<const TCostHubContext>;

// ---- table readers ---------------------------------------------------------------------------

template <class Derived, class Row>
class TCostHubReader : public TInterfaced<ISourceReader, Row> {
 public:
  TCostHubReader(Ctx ctx, IPtr<IQnEntityTable> table, IPtr<ISingleProject> project,
                 const std::vector<std::string>* columns, IPtr<IQnEntity> entity)
      : ctx_(std::move(ctx)),
        Table(std::move(table)),
        Entity(std::move(entity)),
        Project(std::move(project)),
        Columns(columns) {}

  IPtr<ISourceReader> Next() override {
    Table->Next();
    if (OnProgress) OnProgress();
    if (Table->Eof()) return nullptr;
    IPtr<IQnEntity> current;
    Table->GetCurrent(current);
    if (!current) return nullptr;
    auto* next = new Derived(ctx_, Table, Project, Columns, current);
    next->OnProgress = OnProgress;
    return IPtr<ISourceReader>(static_cast<ISourceReader*>(next));
  }
  bool HasData() override { return Table && Entity; }
  TProgressCallback GetOnProgress() override { return OnProgress; }
  void SetOnProgress(TProgressCallback callback) override { OnProgress = std::move(callback); }

  TGUID GetGUID() override {
    const std::string text = ValText(RowValue(*Entity, "GUID"));
    TGUID g{};
    if (!TryStrToGUID(text, g) && ctx_->Env.ShowMessage) ctx_->Env.ShowMessage(text);
    return g;
  }
  void SetGUID(const TGUID&) override {}

 protected:
  Value Col(size_t n) {
    if (!Columns || n >= Columns->size() || !Entity) return Value::Null();
    return EvalCostHubColumn(*Entity, (*Columns)[n]);
  }
  std::string Text(size_t n) { return ValText(Col(n)); }
  double Num(size_t n) {
    double d = 0;
    return ParseNumber(Text(n), d) ? d : -1.0;
  }
  int32_t Int(size_t n) {
    int32_t i = 0;
    return ParseInt32(Text(n), i) ? i : -1;
  }
  std::string Code(size_t n) {
    auto it = ctx_->VarMap.find(AsciiUpper(Text(n)));
    return it == ctx_->VarMap.end() ? std::string() : it->second;
  }
  double MinusOne(size_t n) {
    if (!ctx_->Env.DealMinusOne) return Num(n);
    double d = 0;
    if (!ParseNumber(Text(n), d)) d = -1e10;
    if (d == -1e10) return -1;
    if (d == -1) return -1.000001;
    return d;
  }
  // Amounts of the 武义 edition: an empty amount is absent, a real -1 is told apart from it.
  double Amount(size_t n) {
    if (ctx_->Env.Region.find("武 义") == std::string::npos) return Num(n);
    const Value v = Col(n);
    if (v.IsText() && v.AsText().empty()) return -1;
    const double d = Num(n);
    return d == -1 ? -1.0000001 : d;
  }

  Ctx ctx_;  // first: released last, after the document interfaces

 public:
  IPtr<IQnEntityTable> Table;
  IPtr<IQnEntity> Entity;
  IPtr<ISingleProject> Project;
  const std::vector<std::string>* Columns;  // owned by the context
  TProgressCallback OnProgress;
};

class TCostHubFetchFee : public TCostHubReader<TCostHubFetchFee, IFetchFeeRow> {
 public:
  using TCostHubReader::TCostHubReader;
  double GetAnZhuang() override { return Num(0); }
  std::string GetCalExpresstion() override { return Text(1); }
  double GetCLF() override { return Num(2); }
  std::string GetCode() override { return Text(3); }
  std::string GetExpression() override { return Text(4); }
  double GetFee() override { return Num(5); }
  std::string GetGUIDText() override { return Text(6); }
  double GetJXF() override { return Num(7); }
  std::string GetMarkCode() override { return Code(8); }
  std::string GetName() override { return Text(9); }
  double GetPrice() override { return Num(10); }
  double GetRGF() override { return Num(11); }
  int32_t GetSameCount() override { return Int(12); }
  std::string GetSbz() override { return Text(13); }
  double GetSumPrice() override {
    const std::string mark = GetMarkCode();
    if (mark == "Unit_Section_JXFC" || mark == "Unit_TEC_JXFC") return MinusOne(14);
    return Num(14);
  }
  double GetGF() override { return Num(15); }
  double GetLimited() override { return Num(16); }
  double GetSEFee() override { return Num(17); }
  void SetAnZhuang(double) override {}
  void SetCalExpresstion(const std::string&) override {}
  void SetCLF(double) override {}
  void SetCode(const std::string&) override {}
  void SetExpression(const std::string&) override {}
  void SetFee(double) override {}
  void SetGUIDText(const std::string&) override {}
  void SetJXF(double) override {}
  void SetMarkCode(const std::string&) override {}
  void SetName(const std::string&) override {}
  void SetPrice(double) override {}
  void SetRGF(double) override {}
  void SetSameCount(int32_t) override {}
  void SetSbz(const std::string&) override {}
  void SetSumPrice(double) override {}
  void SetGF(double) override {}
  void SetLimited(double) override {}
  void SetSEFee(double) override {}
};

class TSubRCJ : public TInterfaced<ISourceReader, ISubRCJRow> {
 public:
  TSubRCJ(Ctx ctx, IPtr<IQD> qd, int32_t index, IPtr<ISingleProject> project)
      : ctx_(std::move(ctx)), QD(std::move(qd)), Index(index), Project(std::move(project)) {
    IPtr<IZmglj> link;
    QD->GetResource(Index, link);
    Link = link;
    if (Link && Project) {
      IPtr<IResourceItem> res;
      Project->GetResourceItem(VariantToInt(RowValue(*Link, "ResourceID")), res);
      Resource = res;
    }
  }

  IPtr<ISourceReader> Next() override {
    if (Index + 1 >= QD->GetResourceCount()) return nullptr;
    return IPtr<ISourceReader>(
        static_cast<ISourceReader*>(new TSubRCJ(ctx_, QD, Index + 1, Project)));
  }
  bool HasData() override { return QD && Link; }
  TProgressCallback GetOnProgress() override { return {}; }
  void SetOnProgress(TProgressCallback) override {}

  TGUID GetGUID() override {
    const std::string text = ValText(RowValue(*Link, "GUID"));
    TGUID g{};
    if (!TryStrToGUID(text, g)) throw EConvertError("'" + text + "' is not a valid GUID value");
    return g;
  }
  void SetGUID(const TGUID&) override {}
  double GetAmount() override { return VariantToDouble(RowValue(*Link, "xhl")); }
  std::string GetCode() override { return ResText("code"); }
  std::string GetName() override { return ResText("name"); }
  int32_t GetId() override { return VariantToInt(RowValue(*Link, "id")); }
  double GetSumPrice() override { return GetUnitPrice() * GetAmount(); }
  // A link whose resource is missing has no price: absent, like every value the engine lacks.
  double GetUnitPrice() override {
    if (!Resource) return -1;
    const int32_t kind = ResKind();
    const bool second = (kind == 1 && ctx_->Env.RGJC) || (kind == 3 && ctx_->Env.JXJC);
    return VariantToDouble(RowValue(*Resource, second ? "dej" : "dj"));
  }
  std::string GetUnit() override { return ResText("dw"); }
  Value GetType() override {
    switch (ResKind()) {
      case 1:
        return Value(int32_t(1000));
      case 2:
        return Value(int32_t(2000));
      case 3:
        return Value(int32_t(8000));
      case 11:
        return Value(int32_t(4000));
      default:
        return Value::Null();
    }
  }
  std::string GetSpec() override { return ResText("xhgg"); }
  void SetAmount(double) override {}
  void SetCode(const std::string&) override {}
  void SetName(const std::string&) override {}
  void SetId(int32_t) override {}
  void SetSumPrice(double) override {}
  void SetUnitPrice(double) override {}
  void SetUnit(const std::string&) override {}
  void SetType(const Value&) override {}
  void SetSpec(const std::string&) override {}

 private:
  std::string ResText(const char* name) {
    return Resource ? ValText(RowValue(*Resource, name)) : std::string();
  }
  int32_t ResKind() {
    if (!Resource) return -1;
    int32_t k = -1;
    const Value v = RowValue(*Resource, "nodetype");
    return v.IsInteger() ? static_cast<int32_t>(v.AsInt64()) : (ParseInt32(ValText(v), k) ? k : -1);
  }

  Ctx ctx_;
  IPtr<IQD> QD;
  int32_t Index;
  IPtr<ISingleProject> Project;
  IPtr<IQnEntity> Link;
  IPtr<IQnEntity> Resource;
};

class TCostHubFBFX : public TCostHubReader<TCostHubFBFX, IFBFXRow> {
 public:
  using TCostHubReader::TCostHubReader;
  double GetAmount() override { return Amount(0); }
  double GetAZF() override { return Num(1); }
  std::string GetBZ() override { return Text(2); }
  double GetCLF() override { return Num(3); }
  std::string GetCode() override { return Text(4); }
  std::string GetGGXH() override { return Text(5); }
  double GetGLF() override { return Num(6); }
  int32_t GetGuoCode() override { return Int(7); }
  int32_t GetId() override { return Int(8); }
  uint8_t GetiType() override { return static_cast<uint8_t>(Int(9) & 0xFF); }
  double GetJXF() override { return Num(10); }
  std::string GetName() override { return Text(11); }
  double GetProfit() override { return Num(12); }
  double GetRGF() override { return Num(13); }
  double GetRisk() override { return Num(14); }
  std::string GetSpecial() override { return Text(15); }
  double GetSumAZF() override { return Num(16); }
  double GetSumCLF() override { return Num(17); }
  double GetSumGLF() override { return Num(18); }
  double GetSumJXF() override { return Num(19); }
  double GetSumPrice() override { return Num(20); }
  double GetSumProfit() override { return Num(21); }
  double GetSumRGF() override { return Num(22); }
  double GetSumRisk() override { return Num(23); }
  double GetUnitPrice() override { return Num(24); }
  std::string Get_Unit() override { return Text(25); }
  double GetCLLimitedPrice() override { return Num(26); }
  double GetLimitedPrice() override { return MinusOne(27); }
  std::string GetSpecialDiscription() override { return Text(28); }
  double GetLimitedSumPrice() override { return MinusOne(29); }
  double GetControlPrice() override { return Num(30); }
  double GetControlSumPrice() override { return Num(31); }
  IPtr<ISourceReader> GetSubRCJ() override {
    IPtr<IQD> qd = IPtr<IQnEntity>(Entity).Query<IQD>();
    if (!qd || qd->GetResourceCount() <= 0) return nullptr;
    return IPtr<ISourceReader>(static_cast<ISourceReader*>(new TSubRCJ(ctx_, qd, 0, Project)));
  }
  void SetSubRCJ(IPtr<ISourceReader>) override {}
  void SetAmount(double) override {}
  void SetAZF(double) override {}
  void SetBZ(const std::string&) override {}
  void SetCLF(double) override {}
  void SetCode(const std::string&) override {}
  void SetGGXH(const std::string&) override {}
  void SetGLF(double) override {}
  void SetGuoCode(int32_t) override {}
  void SetId(int32_t) override {}
  void SetiType(uint8_t) override {}
  void SetJXF(double) override {}
  void SetName(const std::string&) override {}
  void SetProfit(double) override {}
  void SetRGF(double) override {}
  void SetRisk(double) override {}
  void SetSpecial(const std::string&) override {}
  void SetSumAZF(double) override {}
  void SetSumCLF(double) override {}
  void SetSumGLF(double) override {}
  void SetSumJXF(double) override {}
  void SetSumPrice(double) override {}
  void SetSumProfit(double) override {}
  void SetSumRGF(double) override {}
  void SetSumRisk(double) override {}
  void SetUnitPrice(double) override {}
  void Set_Unit(const std::string&) override {}
  void SetLimitedPrice(double) override {}
  void SetSpecialDiscription(const std::string&) override {}
  void SetCLLimitedPrice(double) override {}
  void SetControlPrice(double) override {}
  void SetControlSumPrice(double) override {}
  void SetLimitedSumPrice(double) override {}
};

class TCostHubOrganiseMeasure
    : public TCostHubReader<TCostHubOrganiseMeasure, IOrganiseMeasureRow> {
 public:
  using TCostHubReader::TCostHubReader;
  double GetAmount() override { return Amount(0); }
  double GetCLF() override { return Num(1); }
  std::string GetCode() override { return Text(2); }
  double GetFee() override { return Num(3); }
  double GetGLF() override { return Num(4); }
  int32_t GetId() override { return Int(5); }
  double GetJXF() override { return Num(6); }
  std::string GetMarkCode() override { return Code(7); }
  std::string GetName() override { return Text(8); }
  double GetProfit() override { return Num(9); }
  double GetRGF() override { return Num(10); }
  double GetRisk() override { return Num(11); }
  std::string GetSbz() override { return Text(12); }
  double GetSumPrice() override { return Num(13); }
  double GetUnitPrice() override { return Num(14); }
  std::string Get_Unit() override { return Text(15); }
  double GetControlPrice() override { return Num(16); }
  void SetAmount(double) override {}
  void SetCLF(double) override {}
  void SetCode(const std::string&) override {}
  void SetFee(double) override {}
  void SetGLF(double) override {}
  void SetId(int32_t) override {}
  void SetJXF(double) override {}
  void SetMarkCode(const std::string&) override {}
  void SetName(const std::string&) override {}
  void SetProfit(double) override {}
  void SetRGF(double) override {}
  void SetRisk(double) override {}
  void SetSbz(const std::string&) override {}
  void SetSumPrice(double) override {}
  void SetUnitPrice(double) override {}
  void Set_Unit(const std::string&) override {}
  void SetControlPrice(double) override {}
};

class TCostHubOOUnit : public TCostHubReader<TCostHubOOUnit, IOOUnitRow> {
 public:
  using TCostHubReader::TCostHubReader;
  double GetAmount() override { return Num(0); }
  std::string GetCode() override { return Text(1); }
  int32_t GetId() override { return Int(2); }
  std::string GetMarkCode() override { return Code(3); }
  std::string GetName() override { return Text(4); }
  std::string GetSbz() override { return Text(5); }
  double GetSumPrice() override { return Num(6); }
  double GetUnitPrice() override { return Num(7); }
  std::string Get_Unit() override { return Text(8); }
  std::string GetsWorkArea() override { return Text(9); }
  void SetAmount(double) override {}
  void SetCode(const std::string&) override {}
  void SetId(int32_t) override {}
  void SetMarkCode(const std::string&) override {}
  void SetName(const std::string&) override {}
  void SetSbz(const std::string&) override {}
  void SetSumPrice(double) override {}
  void SetUnitPrice(double) override {}
  void Set_Unit(const std::string&) override {}
  void SetsWorkArea(const std::string&) override {}
};

class TCostHubRCJUnit : public TCostHubReader<TCostHubRCJUnit, IRCJUnitRow> {
 public:
  using TCostHubReader::TCostHubReader;
  double GetAmount() override { return Num(0); }
  std::string GetCode() override { return Text(1); }
  int32_t GetId() override { return Int(2); }
  int32_t GetiType() override { return Int(3); }
  int32_t GetJGType() override { return Int(4); }
  std::string GetName() override { return Text(5); }
  std::string GetSbz() override { return Text(6); }
  std::string GetSpec() override { return Text(7); }
  std::string GetSpecs() override { return Text(8); }
  double GetSumPrice() override { return Num(9); }
  double GetUnitPrice() override { return Num(10); }
  std::string Get_Unit() override { return Text(11); }
  std::string GetCLType() override {
    auto is1 = [this](const char* name) { return ValText(RowValue(*Entity, name)) == "1"; };
    if (ctx_->Env.Region.find("舟山") == std::string::npos) {
      if (is1("SFZG")) return "暂";
      if (is1("SFJG")) return "甲供";
    } else {
      if (is1("Zycl")) return "主";
      if (is1("SFZG")) return "暂";
    }
    return Text(12);
  }
  double GetLimitPrice() override { return Num(13); }
  void SetAmount(double) override {}
  void SetCode(const std::string&) override {}
  void SetId(int32_t) override {}
  void SetiType(int32_t) override {}
  void SetJGType(int32_t) override {}
  void SetName(const std::string&) override {}
  void SetSbz(const std::string&) override {}
  void SetSpec(const std::string&) override {}
  void SetSumPrice(double) override {}
  void SetUnitPrice(double) override {}
  void Set_Unit(const std::string&) override {}
  void SetSpecs(const std::string&) override {}
  void SetCLType(const std::string&) override {}
  void SetLimitPrice(double) override {}
};

class TCostHubFeeCal : public TCostHubReader<TCostHubFeeCal, IFeeCalRow> {
 public:
  using TCostHubReader::TCostHubReader;
  std::string GetSbz() override { return {}; }
  double GetRate() override { return Named("FLValue"); }
  int32_t GetId() override {
    int32_t i = 0;
    return ParseInt32(ValText(RowValue(*Entity, "Id")), i) ? i : -1;
  }
  std::string GetBasis() override { return ValText(RowValue(*Entity, "jsjc")); }
  std::string GetName() override { return ValText(RowValue(*Entity, "FLName")); }
  double GetSumPrice() override { return Named("Sum"); }
  std::string GetSpecialName() override { return ValText(RowValue(*Entity, "TXH")); }
  void SetSbz(const std::string&) override {}
  void SetRate(double) override {}
  void SetId(int32_t) override {}
  void SetBasis(const std::string&) override {}
  void SetName(const std::string&) override {}
  void SetSumPrice(double) override {}
  void SetSpecialName(const std::string&) override {}

 private:
  double Named(const char* name) {
    double d = 0;
    return ParseNumber(ValText(RowValue(*Entity, name)), d) ? d : -1.0;
  }
};

// The first reader of a table, after the GUID check; null for a missing or empty table.
template <class Reader, class Table>
IPtr<ISourceReader> FirstReader(const Ctx& ctx, const IPtr<Table>& typed,
                                const IPtr<ISingleProject>& project, int columnList) {
  if (!typed) return nullptr;
  IPtr<IQnEntityTable> table(static_cast<IQnEntityTable*>(typed.get()));
  std::set<std::string> seen;
  for (table->First(); !table->Eof(); table->Next()) {
    IPtr<IQnEntity> row;
    table->GetCurrent(row);
    if (!row) break;
    const std::string guid = ValText(RowValue(*row, "GUID"));
    if (!seen.insert(AsciiUpper(guid)).second)
      throw ExceptionGUIDRepeat("数据中GUID[" + guid + "]有重复，请在预算软件中修正。");
  }
  table->First();
  if (table->Eof()) return nullptr;
  IPtr<IQnEntity> first;
  table->GetCurrent(first);
  if (!first) return nullptr;
  auto* reader = new Reader(ctx, table, project, ctx->ColumnList(columnList), first);
  return IPtr<ISourceReader>(static_cast<ISourceReader*>(reader));
}

IPtr<ISingleProject> OpenDocument(const TCostHubContext& ctx, const std::string& file) {
  ISingleProject* raw = nullptr;
  char message[1024] = {0};
  if (ctx.GetSingleProject(&raw, file.c_str(), message, sizeof message) != S_OK || !raw)
    throw std::runtime_error(message[0] ? message : "budget document could not be read");
  return IPtr<ISingleProject>::Adopt(raw);
}

// Loads the library and opens the data file(s); reads the configuration.
std::shared_ptr<TCostHubContext> MakeContext(const TCostHubEnv& env) {
  auto ctx = std::make_shared<TCostHubContext>();
  ctx->Env = env;
  const std::string lib =
      env.LibraryPath.empty() ? LibraryPathInBinaryDir(kCostHubLibraryName) : env.LibraryPath;
  if (ctx->Library.Load(lib))
    ctx->GetSingleProject =
        reinterpret_cast<TGetSingleProjectImpl>(ctx->Library.Symbol("GetSingleProjectImpl"));
  return ctx;
}

IPtr<ISingleProject> OpenIfLoaded(const TCostHubContext& ctx, const std::string& dataFile) {
  if (!ctx.GetSingleProject) return nullptr;
  return OpenDocument(ctx, PrepareCostHubFile(dataFile, ctx.Env));
}

int32_t Count(const IPtr<IQFBTable>& t) {
  return t ? t->GetRecordCount() : 0;
}
int32_t Count(const IPtr<IQDTable>& t) {
  return t ? t->GetRecordCount() : 0;
}

// ---- level sources ---------------------------------------------------------------------------

class TCostHubSingle : public TInterfaced<IDataSingle> {
 public:
  TCostHubSingle(const TCostHubEnv& env, const std::string& dataFile, bool* renumber) {
    auto ctx = MakeContext(env);
    ctx_ = ctx;  // held before any document is opened: released after them, even on a throw
    Doc = OpenIfLoaded(*ctx, dataFile);
    LoadCostHubConfig(*ctx, "Single.xml", 16);
    if (renumber) {
      *renumber = IsFile(ConfigPath(env, "Single.xml")) && IsFile(ConfigPath(env, "DzpbVar.xml"));
      if (const auto* bills = ctx->ColumnList(1))
        for (const std::string& e : *bills)
          if (AsciiUpper(e) == "QDID") *renumber = false;
    }
  }

  IPtr<ISourceReader> GetFetchFee() override { return Qfb("HZFX", 0); }
  IPtr<ISourceReader> GetFBFX() override { return Qd("FBFX", 1); }
  IPtr<ISourceReader> GetTec() override { return Qd("CSXM", 2); }
  IPtr<ISourceReader> GetOrganiseMeasure() override {
    return QfbAs<TCostHubOrganiseMeasure>("ZZCS", 3);
  }
  IPtr<ISourceReader> GetOther() override { return QfbAs<TCostHubOOUnit>("QTXM", 4); }
  IPtr<ISourceReader> GetOdd() override { return QfbAs<TCostHubOOUnit>("LXXM", 5); }
  IPtr<ISourceReader> GetLabour() override { return Res<TCostHubRCJUnit>(1, 6); }
  IPtr<ISourceReader> GetMachine() override { return Res<TCostHubRCJUnit>(3, 8); }
  IPtr<ISourceReader> GetMaterial() override { return Res<TCostHubRCJUnit>(2, 7); }
  IPtr<ISourceReader> GetOwnerMaterial() override { return Res<TCostHubRCJUnit>(4, 9); }
  IPtr<ISourceReader> GetOwnerMaterialCustom() override { return Custom<TCostHubRCJUnit>(10); }
  int32_t Prepare(uint32_t s) override {
    if (!Doc) return 0;
    int32_t n = 0;
    auto qfb = [&](int bit, const char* tag) {
      if (s & (1u << bit)) {
        IPtr<IQFBTable> t;
        Doc->GetQFB(tag, t);
        n += Count(t);
      }
    };
    auto qd = [&](int bit, const char* tag) {
      if (s & (1u << bit)) {
        IPtr<IQDTable> t;
        Doc->GetQD(tag, t);
        n += Count(t);
      }
    };
    auto res = [&](int bit, uint8_t kind) {
      if (s & (1u << bit)) {
        IPtr<IResourceTable> t;
        Doc->GetResources("GLHZ", kind, t);
        n += t ? t->GetRecordCount() : 0;
      }
    };
    qfb(0, "HZFX");
    qd(1, "FBFX");
    qd(2, "CSXM");
    qfb(3, "ZZCS");
    qfb(4, "QTXM");
    qfb(5, "LXXM");
    res(6, 1);
    res(7, 2);
    res(8, 3);
    res(9, 4);
    qfb(11, "ZLJE");
    res(12, 6);
    qfb(13, "ZYZGJ");
    qfb(14, "JRG");
    qfb(15, "CBFW");
    return n;
  }
  IPtr<ISourceReader> GetMaterialAlt() override { return Res<TCostHubRCJUnit>(5, 7); }
  IPtr<ISourceReader> GetFeeRate() override {
    if (!Doc) return nullptr;
    IPtr<IQnEntityTable> t;
    Doc->GetFLB("FL", t);
    return FirstReader<TCostHubFeeCal>(ctx_, t, Doc, -1);
  }
  IPtr<ISourceReader> GetProvisionalSum() override { return QfbAs<TCostHubOOUnit>("ZLJE", 11); }
  IPtr<ISourceReader> GetProvisionalMaterial() override { return Res<TCostHubOOUnit>(6, 12); }
  IPtr<ISourceReader> GetProvisionalWork() override { return QfbAs<TCostHubOOUnit>("ZYZGJ", 13); }
  IPtr<ISourceReader> GetDayWork() override { return QfbAs<TCostHubOOUnit>("JRG", 14); }
  IPtr<ISourceReader> GetContractService() override { return QfbAs<TCostHubOOUnit>("CBFW", 15); }
  IPtr<ISourceReader> GetTax() override { return nullptr; }
  IPtr<ISourceReader> GetProvisionalMaterialRCJ() override { return Res<TCostHubRCJUnit>(6, 7); }
  IPtr<ISourceReader> GetCustomOther() override { return Custom<TCostHubOOUnit>(12); }
  IPtr<ISourceReader> GetCustomRCJ() override { return Custom<TCostHubRCJUnit>(7); }
  IPtr<ISourceReader> GetOwnerMaterialAll() override { return Res<TCostHubRCJUnit>(12, 9); }

 private:
  static std::string ConfigPath(const TCostHubEnv& env, const char* name) {
    std::string f = env.ProgramFolder;
    if (!f.empty() && f.back() != '/') f += '/';
    return f + "CostHub/" + name;
  }
  IPtr<ISourceReader> Qfb(const char* tag, int list) { return QfbAs<TCostHubFetchFee>(tag, list); }
  template <class R>
  IPtr<ISourceReader> QfbAs(const char* tag, int list) {
    if (!Doc) return nullptr;
    IPtr<IQFBTable> t;
    Doc->GetQFB(tag, t);
    return FirstReader<R>(ctx_, t, Doc, list);
  }
  IPtr<ISourceReader> Qd(const char* tag, int list) {
    if (!Doc) return nullptr;
    IPtr<IQDTable> t;
    Doc->GetQD(tag, t);
    return FirstReader<TCostHubFBFX>(ctx_, t, Doc, list);
  }
  template <class R>
  IPtr<ISourceReader> Res(uint8_t kind, int list) {
    if (!Doc) return nullptr;
    IPtr<IResourceTable> t;
    Doc->GetResources("GLHZ", kind, t);
    return FirstReader<R>(ctx_, t, Doc, list);
  }
  template <class R>
  IPtr<ISourceReader> Custom(int list) {
    if (!Doc) return nullptr;
    IPtr<IResourceTable> t;
    Doc->GetAllResources("CustomGLHZ", t);
    return FirstReader<R>(ctx_, t, Doc, list);
  }

  Ctx ctx_;  // first: the documents are released before the library is unloaded
  IPtr<ISingleProject> Doc;
};

class TCostHubMonomial : public TInterfaced<IDataMonomial> {
 public:
  TCostHubMonomial(const TCostHubEnv& env, const std::string& dataFile) {
    auto ctx = MakeContext(env);
    ctx_ = ctx;
    Doc = OpenIfLoaded(*ctx, dataFile);
    LoadCostHubConfig(*ctx, "Monomial.xml", 7);
  }
  IPtr<ISourceReader> GetFetchFee() override { return Qfb<TCostHubFetchFee>("XMHZ", 0); }
  int32_t Prepare(uint8_t s) override {
    if (!Doc) return 0;
    static const char* const tags[7] = {"XMHZ", "QTXM", "CLZG", "ZLJE", "JRG", "CBFW", "ZGJ"};
    int32_t n = 0;
    for (int bit = 0; bit < 7; ++bit)
      if (s & (1u << bit)) {
        IPtr<IQFBTable> t;
        Doc->GetQFB(tags[bit], t);
        n += Count(t);
      }
    return n;
  }
  IPtr<ISourceReader> GetOther() override { return Qfb<TCostHubOOUnit>("QTXM", 1); }
  IPtr<ISourceReader> GetProvisionalMaterial() override { return Qfb<TCostHubOOUnit>("CLZG", 2); }
  IPtr<ISourceReader> GetProvisionalSum() override { return Qfb<TCostHubOOUnit>("ZLJE", 3); }
  IPtr<ISourceReader> GetDayWork() override { return Qfb<TCostHubOOUnit>("JRG", 4); }
  IPtr<ISourceReader> GetContractService() override { return Qfb<TCostHubOOUnit>("CBFW", 5); }
  IPtr<ISourceReader> GetProvisionalWork() override { return Qfb<TCostHubOOUnit>("ZGJ", 6); }

 private:
  template <class R>
  IPtr<ISourceReader> Qfb(const char* tag, int list) {
    if (!Doc) return nullptr;
    IPtr<IQFBTable> t;
    Doc->GetQFB(tag, t);
    return FirstReader<R>(ctx_, t, Doc, list);
  }
  Ctx ctx_;
  IPtr<ISingleProject> Doc;
};

class TCostHubProject : public TInterfaced<IDataProject> {
 public:
  TCostHubProject(const TCostHubEnv& env, const std::string& dataFile,
                  const std::string& techFile) {
    auto ctx = MakeContext(env);
    ctx_ = ctx;
    Doc = OpenIfLoaded(*ctx, dataFile);
    if (!techFile.empty()) Tech = OpenIfLoaded(*ctx, techFile);
    LoadCostHubConfig(*ctx, "Project.xml", 15);
  }
  IPtr<ISourceReader> GetInfo() override {
    if (!Doc) return nullptr;
    IPtr<IQnEntityTable> t;
    Doc->GetProjectInfo(t);
    return FirstReader<TCostHubFetchFee>(ctx_, t, Doc, 0);
  }
  IPtr<ISourceReader> GetFetchFee() override { return Qfb<TCostHubFetchFee>("ZTHZ", 1); }
  IPtr<ISourceReader> GetTec() override {
    if (!Tech) return nullptr;
    IPtr<IQDTable> t;
    Tech->GetQD("CSXM", t);
    return FirstReader<TCostHubFBFX>(ctx_, t, Tech, 2);
  }
  IPtr<ISourceReader> GetOrganiseMeasure() override {
    return Qfb<TCostHubOrganiseMeasure>("ZTZZ", 3);
  }
  IPtr<ISourceReader> GetSafetyMeasure() override {
    if (!Doc) return nullptr;
    IPtr<IQFBTable> t;
    Doc->GetQFB("ZTCS", t);
    if (!t) Doc->GetQFB("DWGCF_ZHSG", t);
    return FirstReader<TCostHubOrganiseMeasure>(ctx_, t, Doc, 4);
  }
  IPtr<ISourceReader> GetCivilizedMeasure() override {
    return Qfb<TCostHubOrganiseMeasure>("ZTWM", 5);
  }
  IPtr<ISourceReader> GetEnvironmentMeasure() override {
    return Qfb<TCostHubOrganiseMeasure>("ZTHJ", 6);
  }
  IPtr<ISourceReader> GetTemporaryMeasure() override {
    return Qfb<TCostHubOrganiseMeasure>("ZTLS", 7);
  }
  IPtr<ISourceReader> GetOther() override { return Qfb<TCostHubOOUnit>("ZTQTXM", 8); }
  IPtr<ISourceReader> GetOdd() override { return Qfb<TCostHubOOUnit>("ZTLX", 9); }
  IPtr<ISourceReader> GetLabour() override { return Res(1, 10); }
  IPtr<ISourceReader> GetMachine() override { return Res(3, 12); }
  IPtr<ISourceReader> GetMaterial() override { return Res(2, 11); }
  IPtr<ISourceReader> GetOwnerMaterial() override { return Res(4, 13); }
  IPtr<ISourceReader> GetOwnerMaterialCustom() override {
    if (!Doc) return nullptr;
    IPtr<IResourceTable> t;
    Doc->GetAllResources("CustomGLHZ", t);
    return FirstReader<TCostHubRCJUnit>(ctx_, t, Doc, 14);
  }
  int32_t Prepare(uint16_t s) override {
    if (!Doc) return 0;
    int32_t n = 0;
    auto on = [&](int bit) { return (s & (1u << bit)) != 0; };
    auto qfb = [&](int bit, const char* tag) {
      if (!on(bit)) return;
      IPtr<IQFBTable> t;
      Doc->GetQFB(tag, t);
      n += Count(t);
    };
    auto res = [&](int bit, uint8_t kind) {
      if (!on(bit)) return;
      IPtr<IResourceTable> t;
      Doc->GetResources("GLHZ", kind, t);
      n += t ? t->GetRecordCount() : 0;
    };
    if (on(0)) {
      IPtr<IQnEntityTable> t;
      Doc->GetProjectInfo(t);
      n += t ? t->GetRecordCount() : 0;
    }
    qfb(1, "ZTHZ");
    if (on(2) && Tech) {
      IPtr<IQDTable> t;
      Tech->GetQD("CSXM", t);
      n += Count(t);
    }
    qfb(3, "ZTZZ");
    if (on(4)) {
      IPtr<IQFBTable> t;
      Doc->GetQFB("ZTCS", t);
      if (!t) Doc->GetQFB("DWGCF_ZHSG", t);
      n += Count(t);
    }
    qfb(5, "ZTWM");
    qfb(6, "ZTHJ");
    qfb(7, "ZTLS");
    qfb(8, "ZTQTXM");
    qfb(9, "ZTLX");
    res(10, 1);
    res(11, 2);
    res(12, 3);
    res(13, 4);
    return n;
  }
  IPtr<ISourceReader> GetMaterialAlt() override { return Res(5, 11); }

 private:
  template <class R>
  IPtr<ISourceReader> Qfb(const char* tag, int list) {
    if (!Doc) return nullptr;
    IPtr<IQFBTable> t;
    Doc->GetQFB(tag, t);
    return FirstReader<R>(ctx_, t, Doc, list);
  }
  IPtr<ISourceReader> Res(uint8_t kind, int list) {
    if (!Doc) return nullptr;
    IPtr<IResourceTable> t;
    Doc->GetResources("GLHZ", kind, t);
    return FirstReader<TCostHubRCJUnit>(ctx_, t, Doc, list);
  }
  Ctx ctx_;
  IPtr<ISingleProject> Doc;
  IPtr<ISingleProject> Tech;
};

}  // namespace

IPtr<IDataSingle> MakeCostHubSingle(const TCostHubEnv& env, const std::string& dataFile,
                                    bool* renumberBillItems) {
  return MakeInterfaced<IDataSingle, TCostHubSingle>(env, dataFile, renumberBillItems);
}

IPtr<IDataMonomial> MakeCostHubMonomial(const TCostHubEnv& env, const std::string& dataFile) {
  return MakeInterfaced<IDataMonomial, TCostHubMonomial>(env, dataFile);
}

IPtr<IDataProject> MakeCostHubProject(const TCostHubEnv& env, const std::string& dataFile,
                                      const std::string& techMeasureFile) {
  return MakeInterfaced<IDataProject, TCostHubProject>(env, dataFile, techMeasureFile);
}

}  // namespace tl
