/*
 * Serves the open project's data to the interchange library, one dataset table at a time, reading
 * only the working files on disk and using the project tree for structure and node records.
 * TDataPublish holds the tree, the folders, the import mode and a shared width report, and each
 * provider it gives out gets copies of them plus the node focused at that moment. Each provider
 * method resolves a handle to a node, opens that node's section file, loads one section list and
 * writes one row per record through RowWriter. Impl gathers the steps the methods share: handle
 * lookup, file opening, and the bill, item, resource, merged and fee tables.
 */
#include "tenderloom/interchange/data_publish.h"

#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "tenderloom/base/detail_packet.h"
#include "tenderloom/base/guid.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/import/xml_importer.h"
#include "tenderloom/projectfiles/data_list.h"
#include "tenderloom/projectfiles/lh_containers.h"

namespace tl {

namespace fs = std::filesystem;

bool TTextWidthReport::Check(const std::string& table, int row, const std::string& field,
                             const std::string& text, int width) {
  // Example: "工程" is 6 UTF-8 bytes and 4 GBK bytes; with width 5 it passes this test but stops at
  // the GBK comparison below, so the costly conversion runs only when the UTF-8 length already
  // exceeds the width.
  if (width <= 0 || text.size() <= size_t(width)) return false;  // UTF-8 is never shorter
  const size_t bytes = Utf8ToGbk(text).size();
  if (bytes <= size_t(width)) return false;
  // The row number is the writer's 1-based count of rows begun in this call, not the dataset's row
  // index.
  Lines.push_back(table + " 第" + std::to_string(row) + "行 " + field + "：" +
                  std::to_string(bytes) + "字节，超过" + std::to_string(width) + "字节");
  return true;
}

TDataPublish::TDataPublish(const TProjectTree& tree, std::string projectFolder,
                           TInterchangeFolders folders, bool importBySingle,
                           std::shared_ptr<TTextWidthReport> report)
    : tree_(tree),
      projectFolder_(std::move(projectFolder)),
      folders_(std::move(folders)),
      importBySingle_(importBySingle),
      report_(report ? std::move(report) : std::make_shared<TTextWidthReport>()) {}

// Each call builds a new provider, which takes the tree's focused node at this moment, not at
// publisher creation.
void TDataPublish::GetDataProvider(IDataProvider_1_0** Provider) {
  if (!Provider) return;
  // The provider gets copies of the folders and the project folder name but only a reference to
  // the tree, so the tree must outlive it.
  IPtr<IDataProvider_1_0> p = MakeInterfaced<IDataProvider_1_0, TDataProvider_1_0>(
      tree_, projectFolder_, folders_, importBySingle_, report_);
  *Provider = p.detach();
}

namespace {

// The records' absent value becomes null; everything else passes unchanged.
Value Num(double d) {
  // Only the exact value -1.0 maps to null; -1.000001 or 0 pass through as numbers.
  return d == -1.0 ? Value::Null() : Value(d);
}

// Appends rows to a caller's dataset and sets fields by name, keeping the result code.
class RowWriter {
 public:
  // `table` is only used for report lines; the dataset itself decides which fields exist.
  RowWriter(MemTable& t, const char* table, TTextWidthReport* report)
      : t_(t), table_(table), report_(report) {}

  // Each row starts with failed_ cleared, so one bad field stops the rest of its own row only,
  // while result_ stays failed for the whole call.
  void Begin() {
    row_ = t_.Append();
    ++count_;
    failed_ = false;
  }
  // After a failure the row's later fields stay unset (the row is kept).
  void Set(const char* field, Value v) {
    if (failed_) return;
    const int i = t_.FieldIndex(field);
    if (i < 0) {
      Fail();
      return;
    }
    // The width check runs before the value is stored, so an over-long text is reported even if
    // the dataset then refuses it.
    const FieldDef& f = t_.Fields()[size_t(i)];
    if (report_ && v.IsText() && f.type == FieldType::String)
      report_->Check(table_, count_, f.name, v.AsText(), f.size);
    try {
      t_.Set(row_, i, std::move(v));
    } catch (const std::exception&) {
      Fail();
    }
  }
  bool Has(const char* field) const { return t_.FieldIndex(field) >= 0; }
  int32_t Result() const { return result_; }

 private:
  // result_ never returns to kProviderOk once set, so Result() reports a failure from any earlier
  // row.
  void Fail() {
    failed_ = true;
    result_ = kProviderFieldFailed;
  }
  MemTable& t_;
  const char* table_;
  TTextWidthReport* report_;
  size_t row_ = 0;
  // Counts the Begin calls; it is the row number written into width-report lines.
  int count_ = 0;
  bool failed_ = false;
  int32_t result_ = kProviderOk;
};

template <class Container>
void OpenContainer(Container& c, const std::string& name) {
  std::error_code ec;
  // The error_code overload keeps a filesystem error from throwing its own exception, so both a
  // missing file and an unreadable path end in this message.
  if (!fs::is_regular_file(fs::path(name), ec))
    throw std::runtime_error("The project file \"" + name + "\" does not exist.");
  c.SetFileName(name);
  // ReadDirectory runs only after the name is set; a false return carries the container's own
  // LastError text into the exception.
  if (!c.ReadDirectory())
    throw std::runtime_error("Cannot read \"" + name + "\": " + c.LastError());
}

template <class List>
void LoadList(List& list, const TLHFile& section, const char* what) {
  std::string error;
  // A section that fails to load stops the whole method with the loader's text, so no partial
  // table is written.
  if (!LoadSectionRecords(list, section, what, error)) throw std::runtime_error(error);
}

std::string Guid(const TGUID& g) {
  return GUIDToString(g);
}

// Shared by the project, specialty and unit fee tables; r is the 1-based record position used as
// the row handle.
void FeeRow(RowWriter& w, int r, const FetchFeeRecord& x) {
  w.Begin();
  w.Set("Handle", int32_t(r));
  w.Set("uid", Guid(x.UniqueCode));
  w.Set("xh", x.Code);
  w.Set("mc", x.Name);
  w.Set("dm", x.MarkCode);
  w.Set("jsjs", x.Expression);
  w.Set("fl", Num(x.Fee));
  w.Set("je", Num(x.SumPrice));
  w.Set("Bz", x.Sbz);
}

void ResourceRow(RowWriter& w, int r, const RCJUnitRecord& x, bool material) {
  w.Begin();
  w.Set("Handle", int32_t(r));
  w.Set("uid", Guid(x.UniqueCode));
  w.Set("xh", std::to_string(x.Id));
  w.Set("bm", x.Code);
  w.Set("mc", x.Name);
  // Only material tables carry the type flag, the spec and the remark; for the others those fields
  // are never touched, so their absence from the dataset is not a failure.
  if (material) {
    w.Set("bj", x.CLType);
    w.Set("ggxx", x.Spec);
  }
  w.Set("Dw", x._Unit);
  w.Set("sl", Num(x.Amount));
  w.Set("Dj", Num(x.UnitPrice));
  w.Set("hj", Num(x.SumPrice));
  if (material) w.Set("bz", x.Sbz);
}

}  // namespace

TDataProvider_1_0::TDataProvider_1_0(const TProjectTree& tree, std::string projectFolder,
                                     TInterchangeFolders folders, bool importBySingle,
                                     std::shared_ptr<TTextWidthReport> report)
    : tree_(tree),
      focused_(tree.focused),
      projectFolder_(std::move(projectFolder)),
      folders_(std::move(folders)),
      importBySingle_(importBySingle),
      report_(std::move(report)) {}

std::string TDataProvider_1_0::NodeFileName(const std::string& fileId) const {
  // The name comes from the project's index file: it must stay inside the folders.
  if (!IsPlainFileName(fileId))
    throw std::runtime_error("The data-file name \"" + fileId + "\" is not a plain file name.");
  // The temp copy wins when it exists; the project-folder path is returned unchecked, and
  // OpenContainer then throws if it is missing too.
  const fs::path temp = fs::path(folders_.TempDir) / fs::path(fileId);
  std::error_code ec;
  if (fs::is_regular_file(temp, ec)) return temp.string();
  return (fs::path(folders_.WorkDir) / fs::path(projectFolder_) / fs::path(fileId)).string();
}

// What the methods share: node lookup and section loading.
struct TDataProvider_1_0::Impl {
  const TDataProvider_1_0& p;

  std::string TempIds() const {
    // A non-empty ProjectFile replaces the default working file path under TempDir.
    if (!p.folders_.ProjectFile.empty()) return p.folders_.ProjectFile;
    return (fs::path(p.folders_.TempDir) / "Temp.ids").string();
  }

  // The specialty project of a handle; -1 is the focused node, and only when it is one.
  const TProjectTree::Node* Specialty(int32_t handle) const {
    // focused_ was taken when the provider was made, so later focus changes do not affect -1; a
    // unit or root node, or a node without a specialty record, yields null.
    const TProjectTree::Node* n = handle == -1 ? p.focused_ : p.tree_.NodeByHandle(handle);
    return n && n->level == 2 && n->specialty ? n : nullptr;
  }
  const TProjectTree::Node* Unit(int32_t handle) const {
    // Only positive multiples of 1000 can name a unit: 2000 passes, 2003 (a specialty) and 0 are
    // rejected before any tree lookup.
    if (handle < 1000 || handle % 1000 != 0) return nullptr;
    const TProjectTree::Node* n = p.tree_.NodeByHandle(handle);
    return n && n->level == 1 && n->unit ? n : nullptr;
  }

  void OpenSingle(TLHSingleFile& f, const TProjectTree::Node* spec) const {
    // spec must be a node whose specialty record is present, as Specialty() and the callers' level
    // checks ensure.
    OpenContainer(f, p.NodeFileName(spec->specialty->FileId));
  }

  // Bill items or technical measures of one specialty.
  int32_t Bills(int32_t handle, MemTable* ds, bool measures) const {
    // A null dataset is rejected before anything is opened; an unknown handle then returns
    // kProviderOk with no rows, after the writer is made.
    if (!ds) return kProviderNoDataSet;
    const char* table = measures ? "Single_Jscs" : "Single_Fbfx";
    RowWriter w(*ds, table, p.report_.get());
    const TProjectTree::Node* spec = Specialty(handle);
    if (!spec) return kProviderOk;
    TLHSingleFile f;
    OpenSingle(f, spec);
    TLHFBFXDataList list;
    LoadList(list, measures ? f.UnitMeasureTec : f.Section,
             measures ? "UnitMeasureTec" : "Section");
    // The two control-price fields are written only when the dataset has both, so datasets without
    // them do not turn the result into kProviderFieldFailed; measures never write them.
    const bool control = !measures && w.Has("Djsx") && w.Has("Djxx");
    for (int32_t i = 0; i < list.GetCount(); ++i) {
      const FBFXRecord& x = list.GetItem(i)->Rec;
      const int r = i + 1;
      w.Begin();
      // The product is formed in 64 bits before narrowing; e.g. specialty handle 2003 and row 5
      // give 20030005, which SubItems splits back apart.
      w.Set("Handle", p.importBySingle_ ? int32_t(r) : int32_t(int64_t(handle) * 10000 + r));
      w.Set("uid", Guid(x.UniqueCode));
      w.Set("xh", std::to_string(x.Id));
      w.Set("tx", x.Special);
      w.Set("bj", Value(x.KeyReview));
      w.Set("lx", int32_t(x.iType));
      w.Set("xmbm", x.Code);
      w.Set("xmmc", x.Name);
      w.Set("xmtz", x.SpecialDiscription);
      w.Set("Dw", x._Unit);
      w.Set("gcl", Num(x.Amount));
      w.Set("dj", Num(x.UnitPrice));
      w.Set("hj", Num(x.SumPrice));
      w.Set("Zdj", Num(x.LimitedPrice));
      w.Set("Dj_rgf", Num(x.RGF));
      w.Set("Dj_clf", Num(x.CLF));
      w.Set("Dj_jxf", Num(x.JXF));
      w.Set("Dj_glf", Num(x.GLF));
      w.Set("Dj_lr", Num(x.Profit));
      w.Set("Dj_fxf", Num(x.Risk));
      w.Set("Rgf", Num(x.SumRGF));
      w.Set("Jxf", Num(x.SumJXF));
      w.Set("bz", x.BZ);
      if (control) {
        w.Set("Djsx", Num(x.ControlPrice));
        w.Set("Djxx", Num(x.ControlSumPrice));
      }
    }
    return w.Result();
  }

  // The detail rows of one bill item or measure, by its row handle.
  int32_t SubItems(int32_t handle, MemTable* ds, bool measures) const {
    if (!ds) return kProviderNoDataSet;
    RowWriter w(*ds, measures ? "Single_Jscs_Zmrcj" : "Single_Fbfx_Zmrcj", p.report_.get());
    // In single mode the bill handle carries only the row, so the specialty is always the focused
    // one; otherwise 20030005 / 10000 gives specialty 2003.
    const TProjectTree::Node* spec = p.importBySingle_ ? Specialty(-1) : Specialty(handle / 10000);
    // With handle 20030005 this gives row 5; a zero or negative remainder (e.g. -1 % 10000 is -1)
    // fails the check below and yields no rows.
    const int32_t r = handle % 10000;
    if (!spec || r < 1) return kProviderOk;
    TLHSingleFile f;
    OpenSingle(f, spec);
    TLHFBFXDataList list;
    LoadList(list, measures ? f.UnitMeasureTec : f.Section,
             measures ? "UnitMeasureTec" : "Section");
    // A row number past the list's end, or an item with no detail packet, yields an empty table
    // with kProviderOk.
    if (r > list.GetCount()) return kProviderOk;
    const std::string& packet = list.GetItem(r - 1)->LongText;
    if (packet.empty()) return kProviderOk;
    MemTable detail;
    std::string error;
    if (!DecodeDetailPacket(packet, detail, &error))
      throw std::runtime_error("The detail rows of bill item " + std::to_string(r) +
                               " cannot be read: " + error);
    // A column missing from the decoded packet becomes null, and so does a double of exactly -1.0;
    // other kinds pass as stored.
    auto cell = [&](size_t row, const char* name) -> Value {
      const int i = detail.FieldIndex(name);
      if (i < 0) return Value::Null();
      const Value& v = detail.Get(row, i);
      if (v.kind() == Value::Kind::Double && v.AsDouble() == -1.0) return Value::Null();
      return v;
    };
    for (size_t row = 0; row < detail.RowCount(); ++row) {
      w.Begin();
      w.Set("Handle", int32_t(row + 1));
      // A fresh GUID is made for every row on every call, so these UIDs are not stable between
      // calls.
      w.Set("UID", GUIDToString(NewGUID()));
      w.Set("xh", cell(row, "Code"));
      w.Set("lx", cell(row, "Type"));
      w.Set("xmbm", cell(row, "aCode"));
      w.Set("xmmc", cell(row, "Name"));
      w.Set("dw", cell(row, "unit"));
      w.Set("gcl", cell(row, "Amount"));
      w.Set("hj", cell(row, "SumPrice"));
      w.Set("dj", cell(row, "unitprice"));
      w.Set("bz", std::string());
    }
    return w.Result();
  }

  // An other-item kind of table of one specialty.
  template <class Row>
  int32_t Items(int32_t handle, MemTable* ds, const char* table, TLHOOUnit TLHSingleFile::*section,
                const char* what, Row row) const {
    if (!ds) return kProviderNoDataSet;
    RowWriter w(*ds, table, p.report_.get());
    const TProjectTree::Node* spec = Specialty(handle);
    if (!spec) return kProviderOk;
    TLHSingleFile f;
    OpenSingle(f, spec);
    TLHOOUnitDataList list;
    LoadList(list, f.*section, what);
    for (int32_t i = 0; i < list.GetCount(); ++i) {
      w.Begin();
      row(w, i + 1, list.GetItem(i)->Rec);
    }
    return w.Result();
  }

  // The same worker, plant and material tables per specialty; `material` adds the three
  // material-only fields in ResourceRow.
  int32_t Resources(int32_t handle, MemTable* ds, const char* table, TLHRCJ TLHSingleFile::*section,
                    const char* what, bool material) const {
    if (!ds) return kProviderNoDataSet;
    RowWriter w(*ds, table, p.report_.get());
    const TProjectTree::Node* spec = Specialty(handle);
    if (!spec) return kProviderOk;
    TLHSingleFile f;
    OpenSingle(f, spec);
    TLHRCJUnitDataList list;
    LoadList(list, f.*section, what);
    for (int32_t i = 0; i < list.GetCount(); ++i)
      ResourceRow(w, i + 1, list.GetItem(i)->Rec, material);
    return w.Result();
  }

  // One row per resource identifier over every specialty, the quantities summed. An absent
  // quantity adds nothing; a row whose quantities are all absent stays null.
  int32_t Merged(MemTable* ds, const char* table, TLHRCJ TLHSingleFile::*section, const char* what,
                 bool material) const {
    if (!ds) return kProviderNoDataSet;
    RowWriter w(*ds, table, p.report_.get());
    // Looked up once; a dataset without Uid never finds earlier rows, so each record becomes its
    // own row, and without sl duplicates are dropped without summing.
    const int uidField = ds->FieldIndex("Uid");
    const int slField = ds->FieldIndex("sl");
    const TProjectTree::Node* root = p.tree_.Root();
    if (!root) return kProviderOk;
    for (const auto& unit : root->children)
      for (const auto& spec : unit->children) {
        // Every unit and every specialty under it is read, in tree order; non-specialty children
        // are skipped.
        if (spec->level != 2 || !spec->specialty) continue;
        TLHSingleFile f;
        OpenSingle(f, spec.get());
        TLHRCJUnitDataList list;
        LoadList(list, f.*section, what);
        for (int32_t i = 0; i < list.GetCount(); ++i) {
          const RCJUnitRecord& x = list.GetItem(i)->Rec;
          const std::string uid = Guid(x.UniqueCode);
          const int found =
              uidField < 0 ? -1 : ds->Locate({ds->Fields()[size_t(uidField)].name}, {Value(uid)});
          if (found >= 0) {
            if (slField >= 0 && x.Amount != -1.0) {
              const Value& old = ds->Get(size_t(found), slField);
              // A row whose first amount was absent holds null, so a later amount of 2 is added to
              // 0 and gives 2.
              const double sum = (old.IsEmptyOrNull() ? 0.0 : old.AsDouble()) + x.Amount;
              ds->Set(size_t(found), slField, Value(sum));
            }
            continue;
          }
          // The row handle is the record's position within its own specialty.
          ResourceRow(w, i + 1, x, material);
        }
      }
    return w.Result();
  }

  int32_t ProjectFees(MemTable* ds, TLHFetchFee TLHProjectFile::*section, const char* table,
                      const char* what) const {
    if (!ds) return kProviderNoDataSet;
    RowWriter w(*ds, table, p.report_.get());
    TLHProjectFile f;
    OpenContainer(f, TempIds());
    TLHFetchFeeDataList list;
    LoadList(list, f.*section, what);
    for (int32_t i = 0; i < list.GetCount(); ++i) FeeRow(w, i + 1, list.GetItem(i)->Rec);
    return w.Result();
  }

  // The unit's total from Temp.ids WorkPrjInfo (GUID field equal to UnitId); 0 when none.
  double UnitTotal(const TLHFetchFeeDataList& fees, const std::string& unitId) const {
    for (int32_t i = 0; i < fees.GetCount(); ++i)
      if (fees.GetItem(i)->Rec.GUID == unitId) return fees.GetItem(i)->Rec.SumPrice;
    return 0;
  }

  // The specialty's total: the last QF row marked "Unit_Total"; 0 when none.
  double SpecialtyTotal(const TProjectTree::Node* spec) const {
    TLHSingleFile f;
    OpenSingle(f, spec);
    TLHFetchFeeDataList list;
    LoadList(list, f.QF, "QF");
    // Scanning from the end makes the last "Unit_Total" row win when there are several.
    for (int32_t i = list.GetCount() - 1; i >= 0; --i)
      if (list.GetItem(i)->Rec.MarkCode == "Unit_Total") return list.GetItem(i)->Rec.SumPrice;
    return 0;
  }
};

int32_t TDataProvider_1_0::GetProjectIdentity(TProjectIdentity* Identity) {
  if (!Identity) return kProviderNoDataSet;
  const TProjectTree::Node* root = tree_.Root();
  // A missing root record or an unparsable ProjectId ends the operation with an exception rather
  // than a result code.
  if (!root || !root->project) throw std::runtime_error("The project has no root record.");
  TGUID id{};
  if (!TryStrToGUID(root->project->ProjectId, id))
    throw std::runtime_error("'" + root->project->ProjectId + "' is not a valid GUID value");
  // Zeroing first leaves every unused name byte and any other field of the structure at zero.
  std::memset(Identity, 0, sizeof *Identity);
  GUIDToBytes(id, Identity->Id);
  // Cut to 255 bytes on a character boundary (UTF-8: never inside a sequence).
  const std::string& name = root->project->ProjectName;
  // Example: a 300-byte name whose byte 255 is a continuation byte backs n down to the lead byte
  // of that character, so the copy ends on a whole character; a name of 255 bytes or fewer is
  // copied whole.
  size_t n = std::min<size_t>(name.size(), 255);
  while (n > 0 && n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  Identity->NameLength = uint8_t(n);
  std::memcpy(Identity->Name, name.data(), n);
  return kProviderOk;
}

int32_t TDataProvider_1_0::GetProjectInfo(MemTable* DataSet) {
  if (!DataSet) return kProviderNoDataSet;
  RowWriter w(*DataSet, "ProjectInfo", report_.get());
  TLHProjectFile f;
  // The width report gets lines under the ProjectInfo table; the data comes from the whole-project
  // working file, not the tree.
  OpenContainer(f, Impl{*this}.TempIds());
  TLHFetchFeeDataList list;
  LoadList(list, f.ProjectInfo, "ProjectInfo");
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    const FetchFeeRecord& x = list.GetItem(i)->Rec;
    w.Begin();
    w.Set("Handle", int32_t(i + 1));
    w.Set("UID", Guid(x.UniqueCode));
    w.Set("Mc", x.Code);
    w.Set("Nr", x.Name);
    w.Set("dm", x.MarkCode);
    w.Set("bz", x.Sbz);
  }
  return w.Result();
}

int32_t TDataProvider_1_0::GetMonomial(MemTable* DataSet) {
  if (!DataSet) return kProviderNoDataSet;
  RowWriter w(*DataSet, "Monomial", report_.get());
  const TProjectTree::Node* root = tree_.Root();
  // With no root or no units the table stays empty and the working file is not opened.
  if (!root || root->children.empty()) return kProviderOk;
  Impl impl{*this};
  TLHProjectFile f;
  OpenContainer(f, impl.TempIds());
  TLHFetchFeeDataList fees;
  // WorkPrjInfo is loaded once and searched per unit, instead of once per unit.
  LoadList(fees, f.WorkPrjInfo, "WorkPrjInfo");
  for (size_t n = 0; n < root->children.size(); ++n) {
    const TProjectTree::Node* unit = root->children[n].get();
    // A unit node without its record gives an empty UID, falls back to the node text for the name,
    // and matches no WorkPrjInfo row unless one has an empty GUID.
    const std::string unitId = unit->unit ? unit->unit->UnitId : std::string();
    w.Begin();
    // Handles follow the tree position, (n + 1) * 1000, so they match what Unit() accepts.
    w.Set("Handle", int32_t((n + 1) * 1000));
    w.Set("UID", unitId);
    w.Set("Mc", unit->unit ? unit->unit->UnitName : unit->text);
    w.Set("je", Num(impl.UnitTotal(fees, unitId)));
    w.Set("BZ", std::string());
  }
  return w.Result();
}

int32_t TDataProvider_1_0::GetSingle(int32_t Handle, MemTable* DataSet) {
  if (!DataSet) return kProviderNoDataSet;
  RowWriter w(*DataSet, "Single", report_.get());
  Impl impl{*this};
  auto row = [&](int32_t h, const TProjectTree::Node* spec) {
    const TUnitAttri& a = *spec->specialty;
    w.Begin();
    w.Set("Handle", h);
    w.Set("UID", a.FileId);
    w.Set("lx", a.SpecialtyType == -1 ? Value::Null() : Value(int32_t(a.SpecialtyType)));
    w.Set("mc", a.SpecialtyName);
    // Each row opens its specialty's section file to find the total, so one bad file stops the
    // whole table.
    w.Set("je", Num(impl.SpecialtyTotal(spec)));
    w.Set("bz", std::string());
  };
  if (Handle == -1) {
    // The focused specialty is reported with handle 1; a focused unit or root gives no rows.
    if (const TProjectTree::Node* spec = impl.Specialty(-1)) row(1, spec);
    return w.Result();
  }
  const TProjectTree::Node* unit = impl.Unit(Handle);
  if (!unit) return kProviderOk;
  for (size_t m = 0; m < unit->children.size(); ++m) {
    const TProjectTree::Node* spec = unit->children[m].get();
    // m advances over skipped children too, so a handle always reflects the child's position, e.g.
    // the third child of unit 2000 is 2003.
    if (spec->level == 2 && spec->specialty) row(Handle + int32_t(m + 1), spec);
  }
  return w.Result();
}

int32_t TDataProvider_1_0::GetSingle_FetchFee(int32_t Handle, MemTable* DataSet) {
  if (!DataSet) return kProviderNoDataSet;
  RowWriter w(*DataSet, "Single_FetchFee", report_.get());
  Impl impl{*this};
  const TProjectTree::Node* spec = impl.Specialty(Handle);
  if (!spec) return kProviderOk;
  TLHSingleFile f;
  impl.OpenSingle(f, spec);
  TLHFetchFeeDataList list;
  LoadList(list, f.QF, "QF");
  for (int32_t i = 0; i < list.GetCount(); ++i) FeeRow(w, i + 1, list.GetItem(i)->Rec);
  return w.Result();
}

int32_t TDataProvider_1_0::GetSingle_Fbfx(int32_t Handle, MemTable* DataSet) {
  return Impl{*this}.Bills(Handle, DataSet, false);
}

int32_t TDataProvider_1_0::GetSingle_Jscs(int32_t Handle, MemTable* DataSet) {
  return Impl{*this}.Bills(Handle, DataSet, true);
}

int32_t TDataProvider_1_0::GetSingle_Fbfx_Zmrcj(int32_t Handle, MemTable* DataSet) {
  return Impl{*this}.SubItems(Handle, DataSet, false);
}

int32_t TDataProvider_1_0::GetSingle_Jscs_Zmrcj(int32_t Handle, MemTable* DataSet) {
  return Impl{*this}.SubItems(Handle, DataSet, true);
}

int32_t TDataProvider_1_0::GetSingle_Qtxm(int32_t Handle, MemTable* DataSet) {
  return Impl{*this}.Items(Handle, DataSet, "Single_Qtxm", &TLHSingleFile::UnitOther, "UnitOther",
                           [](RowWriter& w, int r, const OOUnitRecord& x) {
                             w.Set("Handle", int32_t(r));
                             w.Set("uid", Guid(x.UniqueCode));
                             w.Set("xh", x.Code);
                             w.Set("fydm", x.MarkCode);
                             w.Set("xmmc", x.Name);
                             w.Set("Dw", x._Unit);
                             w.Set("je", Num(x.SumPrice));
                             w.Set("bz", x.Sbz);
                           });
}

int32_t TDataProvider_1_0::GetSingle_Zlje(int32_t Handle, MemTable* DataSet) {
  return Impl{*this}.Items(Handle, DataSet, "Single_Zlje", &TLHSingleFile::SLimited, "SLimited",
                           [](RowWriter& w, int r, const OOUnitRecord& x) {
                             w.Set("Handle", int32_t(r));
                             w.Set("uid", Guid(x.UniqueCode));
                             w.Set("xh", x.Code);
                             w.Set("xmmc", x.Name);
                             w.Set("Dw", x._Unit);
                             w.Set("je", Num(x.SumPrice));
                             w.Set("bz", x.Sbz);
                           });
}

int32_t TDataProvider_1_0::GetSingle_Clzg(int32_t Handle, MemTable* DataSet) {
  return Impl{*this}.Items(Handle, DataSet, "Single_Clzg", &TLHSingleFile::SCLLimited, "SCLLimited",
                           [](RowWriter& w, int r, const OOUnitRecord& x) {
                             w.Set("Handle", int32_t(r));
                             w.Set("uid", Guid(x.UniqueCode));
                             w.Set("xh", x.Code);
                             w.Set("Mc", x.Name);
                             // The source record has no spec field, so an empty text is set to
                             // keep the column filled.
                             w.Set("Ggxx", std::string());
                             w.Set("Dw", x._Unit);
                             w.Set("Dj", Num(x.UnitPrice));
                             w.Set("bz", x.Sbz);
                           });
}

int32_t TDataProvider_1_0::GetSingle_Gczg(int32_t Handle, MemTable* DataSet) {
  return Impl{*this}.Items(Handle, DataSet, "Single_Gczg", &TLHSingleFile::SUnitLimited,
                           "SUnitLimited", [](RowWriter& w, int r, const OOUnitRecord& x) {
                             w.Set("Handle", int32_t(r));
                             w.Set("uid", Guid(x.UniqueCode));
                             w.Set("xh", x.Code);
                             w.Set("mc", x.Name);
                             w.Set("nr", x.sWorkArea);
                             w.Set("Dj", Num(x.SumPrice));
                             w.Set("bz", x.Sbz);
                           });
}

int32_t TDataProvider_1_0::GetSingle_Jrg(int32_t Handle, MemTable* DataSet) {
  return Impl{*this}.Items(Handle, DataSet, "Single_Jrg", &TLHSingleFile::SRGLimited, "SRGLimited",
                           [](RowWriter& w, int r, const OOUnitRecord& x) {
                             w.Set("Handle", int32_t(r));
                             w.Set("uid", Guid(x.UniqueCode));
                             w.Set("xh", x.Code);
                             w.Set("lx", x.MarkCode);
                             w.Set("mc", x.Name);
                             w.Set("Dw", x._Unit);
                             w.Set("sl", Num(x.Amount));
                             w.Set("Dj", Num(x.UnitPrice));
                             w.Set("hj", Num(x.SumPrice));
                           });
}

int32_t TDataProvider_1_0::GetSingle_Zcb(int32_t Handle, MemTable* DataSet) {
  return Impl{*this}.Items(Handle, DataSet, "Single_Zcb", &TLHSingleFile::SServerFee, "SServerFee",
                           [](RowWriter& w, int r, const OOUnitRecord& x) {
                             w.Set("Handle", int32_t(r));
                             w.Set("uid", Guid(x.UniqueCode));
                             w.Set("xh", x.Code);
                             w.Set("mc", x.Name);
                             // The service-fee grid keeps 项目价值(元) in the quantity field
                             // and 费率(%) in the unit price.
                             w.Set("xmjz", Num(x.Amount));
                             w.Set("fwnr", x.sWorkArea);
                             w.Set("fl", Num(x.UnitPrice));
                             w.Set("je", Num(x.SumPrice));
                             w.Set("dm", x.MarkCode);
                           });
}

int32_t TDataProvider_1_0::GetSingle_Gr(int32_t Handle, MemTable* DataSet) {
  return Impl{*this}.Resources(Handle, DataSet, "Single_Gr", &TLHSingleFile::UnitWorkerPrice,
                               "UnitWorkerPrice", false);
}

int32_t TDataProvider_1_0::GetSingle_Cl(int32_t Handle, MemTable* DataSet) {
  return Impl{*this}.Resources(Handle, DataSet, "Single_Cl", &TLHSingleFile::UnitC, "UnitC", true);
}

int32_t TDataProvider_1_0::GetSingle_Jx(int32_t Handle, MemTable* DataSet) {
  return Impl{*this}.Resources(Handle, DataSet, "Single_Jx", &TLHSingleFile::UnitJ, "UnitJ", false);
}

int32_t TDataProvider_1_0::GetSingle_Zzcs(int32_t Handle, MemTable* DataSet) {
  if (!DataSet) return kProviderNoDataSet;
  RowWriter w(*DataSet, "Single_Zzcs", report_.get());
  Impl impl{*this};
  const TProjectTree::Node* spec = impl.Specialty(Handle);
  if (!spec) return kProviderOk;
  TLHSingleFile f;
  impl.OpenSingle(f, spec);
  TLHOrganiseMeasureDataList list;
  // Organisation measures use their own record type, so they cannot go through Items.
  LoadList(list, f.UnitMeasureOrg, "UnitMeasureOrg");
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    const OrganiseMeasureRecord& x = list.GetItem(i)->Rec;
    w.Begin();
    w.Set("Handle", int32_t(i + 1));
    w.Set("uid", Guid(x.UniqueCode));
    w.Set("xh", x.Code);
    w.Set("lx", x.MarkCode);
    w.Set("xmmc", x.Name);
    w.Set("jsjs", x.Expression);
    w.Set("fl", Num(x.Fee));
    w.Set("je", Num(x.SumPrice));
  }
  return w.Result();
}

int32_t TDataProvider_1_0::GetProject_AWHL(MemTable* DataSet) {
  if (!DataSet) return kProviderNoDataSet;
  RowWriter w(*DataSet, "Project_AWHL", report_.get());
  TLHProjectFile f;
  OpenContainer(f, Impl{*this}.TempIds());
  TLHOrganiseMeasureDataList list;
  // The Security section lives in the whole-project working file, so no handle is taken.
  LoadList(list, f.Security, "Security");
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    const OrganiseMeasureRecord& x = list.GetItem(i)->Rec;
    w.Begin();
    w.Set("Handle", int32_t(i + 1));
    w.Set("UID", Guid(x.UniqueCode));
    w.Set("Xh", x.Code);
    w.Set("Mc", x.Name);
    w.Set("Dw", x._Unit);
    w.Set("dm", x.MarkCode);
    w.Set("Sl", Num(x.Amount));
    w.Set("Dj", Num(x.UnitPrice));
    w.Set("Hj", Num(x.SumPrice));
    w.Set("bz", x.Sbz);
  }
  return w.Result();
}

int32_t TDataProvider_1_0::GetProject_Gr(MemTable* DataSet) {
  return Impl{*this}.Merged(DataSet, "Project_Gr", &TLHSingleFile::UnitWorkerPrice,
                            "UnitWorkerPrice", false);
}

int32_t TDataProvider_1_0::GetProject_Cl(MemTable* DataSet) {
  return Impl{*this}.Merged(DataSet, "Project_Cl", &TLHSingleFile::UnitC, "UnitC", true);
}

int32_t TDataProvider_1_0::GetProject_Jx(MemTable* DataSet) {
  // Unlike GetSingle_Jx, this merged plant table passes material as true, so it also sets bj, ggxx
  // and bz.
  return Impl{*this}.Merged(DataSet, "Project_Jx", &TLHSingleFile::UnitJ, "UnitJ", true);
}

int32_t TDataProvider_1_0::GetProject_FetchFee(MemTable* DataSet) {
  return Impl{*this}.ProjectFees(DataSet, &TLHProjectFile::WorkPrjInfo, "Project_FetchFee",
                                 "WorkPrjInfo");
}

int32_t TDataProvider_1_0::GetMonomial_FetchFee(int32_t Handle, MemTable* DataSet) {
  if (!DataSet) return kProviderNoDataSet;
  RowWriter w(*DataSet, "Monomial_FetchFee", report_.get());
  Impl impl{*this};
  const TProjectTree::Node* unit = impl.Unit(Handle);
  // Unit() has checked that the unit record exists, so the UnitId dereference below has a record
  // behind it.
  if (!unit) return kProviderOk;
  TLHMonomialFile f;
  // A unit's own file name is its UnitId, resolved like a specialty's data-file name: TempDir
  // first, then the project folder.
  OpenContainer(f, NodeFileName(unit->unit->UnitId));
  TLHFetchFeeDataList list;
  LoadList(list, f.MFee, "MFee");
  for (int32_t i = 0; i < list.GetCount(); ++i) FeeRow(w, i + 1, list.GetItem(i)->Rec);
  return w.Result();
}

}  // namespace tl
