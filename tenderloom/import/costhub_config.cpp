// The configuration of the budget-document sources (CostHub/*.xml), the value helpers their
// readers share, column expressions and the preparation of a data file.
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <system_error>

#include "tenderloom/base/files.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/text_util.h"
#include "tenderloom/exchange/entity_dzpb_var.h"
#include "tenderloom/exchange/qn_serializer.h"
#include "tenderloom/import/costhub_internal.h"
#include "tenderloom/import/costhub_readers.h"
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
}  // namespace

namespace costhub_internal {

bool IsFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// ---- values --------------------------------------------------------------------------------

std::string ValText(const Value& v) {
  return v.IsEmptyOrNull() ? std::string() : v.AsText();
}

bool ParseNumber(std::string_view text, double& out) {
  std::string t = TrimControlsAndSpaces(text);
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  if (t.empty()) return false;
  const char* end = t.data() + t.size();
  auto [p, ec] = std::from_chars(t.data(), end, out);
  return ec == std::errc() && p == end && std::isfinite(out);
}

bool ParseInt32(std::string_view text, int32_t& out) {
  std::string t = TrimControlsAndSpaces(text);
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

std::string EntityText(IQnEntity& e, const std::string& name) {
  return ValText(RowValue(e, name));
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

}  // namespace costhub_internal

using namespace costhub_internal;

Value EvalCostHubColumn(IQnEntity& row, const std::string& expression) {
  if (expression.find('@') != std::string::npos) {
    const std::vector<std::string> names = Split(expression, '@');
    bool t = true;
    for (size_t i = names.size(); i-- > 1;) {
      if (TrimControlsAndSpaces(names[i]).empty()) {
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
  const std::string folder = WithSlash(ctx.Env.ProgramFolder);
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
        list.push_back(TrimControlsAndSpaces(field->Attr));
    ctx.Columns.push_back(std::move(list));
  }
  if (static_cast<int>(ctx.Columns.size()) < tables)
    throw std::runtime_error("List index out of bounds (" + std::to_string(ctx.Columns.size()) +
                             ")");
}

namespace {

// Whether a staging folder ReadyStagingFolder did not take is one the unpacking names the reason
// for (missing and not made, or a file in its way): anything else there is a link, another
// user's folder or one that could not be emptied, which is never written into.
bool StagingNamedByUnpacking(const std::string& folder) {
  struct stat st {};
  const std::string path = folder.substr(0, folder.find_last_not_of('/') + 1);
  return ::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

}  // namespace

std::string PrepareCostHubFile(const std::string& path, const TCostHubEnv& env) {
  if (AsciiLower(fs::path(path).extension().string()) == ".xml") return path;
  const std::string name = fs::path(path).filename().string();
  std::string work = env.WorkDir;
  // The folder of the import's own could not be made: the computer's fault, not the file's.
  if (work.empty() && env.UnpackFolderFailure)
    throw ECostHubNotWritten(UnpackWriteFailedText(name, env.UnpackFolderFailure));
  if (work.empty()) throw std::runtime_error("数据文件未找到。");
  if (work.back() != '/') work += '/';
  const std::string temp = work + "lhTemp/";
  // Never through a link, into another user's folder or another file system: nothing is written
  // there. One that cannot be made is named by the unpacking.
  if (!ReadyStagingFolder(temp, work) && !StagingNamedByUnpacking(temp)) {
    UnpackWriteFailure notOurs;
    notOurs.errnum = EEXIST;
    notOurs.folder = temp;
    throw ECostHubNotWritten(UnpackWriteFailedText(name, notOurs));
  }
  ZipSignatures defaults;
  ZipSignatures& sigs = env.Signatures ? *env.Signatures : defaults;
  // A damaged package simply leaves no XML file; one too large for the bound is refused, and so
  // is one the work folder does not take, with why.
  UnpackRefusal refusal;
  UnpackWriteFailure writeError;
  if (!UnzipFileCapped(sigs, path, temp, "", {env.MaxUnpackedSize}, nullptr, &refusal,
                       &writeError)) {
    if (refusal) throw ECostHubTooLarge(UnpackRefusalMessage(name, refusal));
    if (writeError.FileAtFault()) throw ECostHubUnpack(UnpackWriteFailedText(name, writeError));
    if (writeError) throw ECostHubNotWritten(UnpackWriteFailedText(name, writeError));
  }
  const std::vector<std::string> xml = ListFilesSorted(temp, ".xml");
  if (xml.empty()) throw std::runtime_error("数据文件未找到。");
  return temp + xml.front();
}

TCostHubUnpackFolder::TCostHubUnpackFolder(const std::string& folder) {
  std::error_code ec;
  std::string parent = folder.empty() ? fs::temp_directory_path(ec).string() : folder;
  if (parent.empty()) parent = "/tmp";
  if (parent.back() != '/') parent += '/';
  std::string pattern = parent + "costhub-unpack-XXXXXX";
  if (::mkdtemp(pattern.data())) {
    path_ = pattern + "/";
  } else {
    failure_ = UnpackWriteFailureAt(errno, parent);
  }
}

void TCostHubUnpackFolder::UseFor(TCostHubEnv& env) const {
  env.WorkDir = path_;
  env.UnpackFolderFailure = failure_;
}

TCostHubStaging::TCostHubStaging(const std::string& workDir) : workDir_(workDir) {
  if (!workDir_.empty() && workDir_.back() != '/') workDir_ += '/';
  const std::string lhTemp = workDir_ + "lhTemp/";
  // Missing and not made, or a file in its way: the unpacking names why, as before.
  if (ReadyStagingFolder(lhTemp, workDir_) || StagingNamedByUnpacking(lhTemp)) {
    folder_ = lhTemp;
    return;
  }
  own_ = std::make_unique<TCostHubUnpackFolder>(workDir_);
  folder_ = own_->path();
  if (folder_.empty()) failure_ = own_->failure();
}

void TCostHubStaging::UseFor(TCostHubEnv& env) const {
  if (own_) return own_->UseFor(env);
  env.WorkDir = workDir_;
}

TCostHubStaging::~TCostHubStaging() {
  // The folder of its own goes with own_; lhTemp/ is emptied (ClearFolder refuses a link that
  // took its place meanwhile, and stays on its file system).
  if (!own_ && !folder_.empty()) ClearFolder(folder_, workDir_);
}

TCostHubUnpackFolder::~TCostHubUnpackFolder() {
  if (!path_.empty()) RemoveOwnFolder(path_);
}

}  // namespace tl
