#include "tenderloom/projectfiles/section_grid.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <map>
#include <stdexcept>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "tenderloom/base/guid.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/projectfiles/records.h"
#include "tenderloom/projectfiles/records_section.h"

namespace tl {
namespace {

// How one record field travels between its cell and the record.
enum class Conv {
  Plain,        // text, integer, byte, double as they are
  DealMinusOne  // a double with the provisional-price marking (see section_grid.h)
};

// One bindable field of a table: the slot that names its column and the record member.
template <class Sec, class Rec>
struct FieldBinding {
  int32_t Sec::*slot;
  std::variant<std::string Rec::*, int32_t Rec::*, uint8_t Rec::*, double Rec::*, bool Rec::*>
      field;
  const char* name;  // record field name: text fields take their width and trim rule from it
  Conv conv = Conv::Plain;
};

// ---- cell -> record -------------------------------------------------------------------------

// The cell as an integer, nullopt when it holds no integer (also out of the Int32 range).
std::optional<int32_t> CellInt(const Value& v) {
  int64_t n = 0;
  if (v.IsEmptyOrNull()) return std::nullopt;
  if (v.IsInteger()) {
    n = v.AsInt64();
  } else if (!TryStrToInt(v.AsText(), n)) {
    return std::nullopt;
  }
  if (n < INT32_MIN || n > INT32_MAX) return std::nullopt;
  return int32_t(n);
}

// The cell as a number, nullopt when it holds none. A numeric cell is taken as it is, so a
// value keeps every bit through a load and save (its 15-digit text form would round it).
std::optional<double> CellNumber(const Value& v) {
  if (v.IsEmptyOrNull() || v.IsBool()) return std::nullopt;
  if (v.IsNumeric()) {
    double d = v.AsDouble();
    if (std::isfinite(d)) return d;
    return std::nullopt;
  }
  double d = 0;
  if (TryStrToFloat(v.AsText(), d)) return d;
  return std::nullopt;
}

bool CellIsTrue(const Value& v) {
  if (v.IsBool()) return v.AsBool();
  return v.IsText() && v.AsText() == "True";
}

// The description (width, trim rule) of a record field, looked up by name once per table.
template <class Rec>
const FieldDesc& DescOf(const char* name) {
  static const std::map<std::string_view, const FieldDesc*> byName = [] {
    std::map<std::string_view, const FieldDesc*> m;
    for (const FieldDesc& f : RecordFields(Rec::kTable)) m.emplace(f.name, &f);
    return m;
  }();
  auto it = byName.find(name);
  if (it == byName.end()) throw std::logic_error(std::string("unknown record field ") + name);
  return *it->second;
}

// Fills `rec` from the bound cells of `node`; unbound fields keep the empty record's values.
template <class Sec, class Rec, size_t N>
void CellsToRecord(const Sec& sec, const FieldBinding<Sec, Rec> (&fields)[N],
                   const TreeListNode& node, bool dealMinusOne, Rec& rec) {
  for (const auto& f : fields) {
    int32_t col = sec.*(f.slot);
    if (!IsColumnBound(col)) continue;
    const Value& cell = node.Get(size_t(col));
    std::visit(
        [&](auto member) {
          using M = std::remove_reference_t<decltype(rec.*member)>;
          if constexpr (std::is_same_v<M, std::string>) {
            rec.*member = PrepareFieldText(cell.AsText(), DescOf<Rec>(f.name));
          } else if constexpr (std::is_same_v<M, int32_t>) {
            rec.*member = CellInt(cell).value_or(kEmptyInt);
          } else if constexpr (std::is_same_v<M, uint8_t>) {
            rec.*member = uint8_t(CellInt(cell).value_or(kEmptyInt) & 0xFF);
          } else if constexpr (std::is_same_v<M, double>) {
            std::optional<double> n = CellNumber(cell);
            if (f.conv == Conv::DealMinusOne)
              rec.*member = EncodeDealMinusOne(n, dealMinusOne);
            else
              rec.*member = n.value_or(kEmptyDouble);
          } else if constexpr (std::is_same_v<M, bool>) {
            rec.*member = CellIsTrue(cell);
          }
        },
        f.field);
  }
}

// The row's GUID: the cell's when it holds one, else a new one. A grid without a GUID column
// gives every row a GUID of its own on every save.
template <class Rec>
void CellToGuid(const TLHFile& sec, const TreeListNode& node, Rec& rec) {
  TGUID g;
  if (IsColumnBound(sec.UniqueCodeColumn) &&
      TryStrToGUID(node.Get(size_t(sec.UniqueCodeColumn)).AsText(), g))
    rec.UniqueCode = g;
  else
    rec.UniqueCode = NewGUID();
}

// ---- record -> cell -------------------------------------------------------------------------

template <class Sec, class Rec, size_t N>
void RecordToCells(const Sec& sec, const FieldBinding<Sec, Rec> (&fields)[N], const Rec& rec,
                   bool dealMinusOne, TreeListNode& node) {
  if (IsColumnBound(sec.UniqueCodeColumn))
    node.Set(size_t(sec.UniqueCodeColumn), Value(GUIDToString(rec.UniqueCode)));
  for (const auto& f : fields) {
    int32_t col = sec.*(f.slot);
    if (!IsColumnBound(col)) continue;
    std::visit(
        [&](auto member) {
          using M = std::remove_cv_t<std::remove_reference_t<decltype(rec.*member)>>;
          const M& v = rec.*member;
          if constexpr (std::is_same_v<M, std::string>) {
            if (!v.empty()) node.Set(size_t(col), Value(v));
          } else if constexpr (std::is_same_v<M, int32_t>) {
            if (v != kEmptyInt) node.Set(size_t(col), Value(v));
          } else if constexpr (std::is_same_v<M, uint8_t>) {
            if (v != kEmptyByte) node.Set(size_t(col), Value(int32_t(v)));
          } else if constexpr (std::is_same_v<M, double>) {
            if (f.conv == Conv::DealMinusOne && dealMinusOne) {
              std::optional<double> shown = DecodeDealMinusOne(v, true);
              if (!shown) return;
              if (*shown == -1.0)
                node.Set(size_t(col), Value(int32_t(-1)));
              else
                node.Set(size_t(col), Value(*shown));
            } else if (v != kEmptyDouble) {
              node.Set(size_t(col), Value(v));
            }
          } else if constexpr (std::is_same_v<M, bool>) {
            node.Set(size_t(col), Value(v ? "True" : "False"));
          }
        },
        f.field);
  }
}

// Rebuilds the tree from stored depths. The path from the top to the last row is kept; a row
// hangs under the path's row one level up. A depth deeper than the path allows (a gap or a
// damaged level) attaches the row to the deepest row of the path, the nearest valid parent;
// a negative depth counts as a top-level row. Depths stop at 20 (levels 0 to 20 are what the
// tables use), so a hostile file cannot build a tree deep enough to exhaust the stack of the
// recursive tree walks. No row is ever dropped.
class TreeBuilder {
 public:
  static constexpr int32_t kMaxLevel = 20;
  explicit TreeBuilder(TreeList& tree) : tree_(tree) {}
  TreeListNode* Add(int32_t level) {
    if (level < 0) level = 0;
    if (level > kMaxLevel) level = kMaxLevel;
    if (size_t(level) > path_.size()) level = int32_t(path_.size());
    path_.resize(size_t(level));
    TreeListNode* node = level == 0 ? tree_.AddTop() : tree_.AddChild(path_.back());
    path_.push_back(node);
    return node;
  }

 private:
  TreeList& tree_;
  std::vector<TreeListNode*> path_;
};

// Keeps the grid's painting locked while rows are built, and unlocks it on every exit.
class UpdateLock {
 public:
  explicit UpdateLock(TreeList& t) : t_(t) { t_.BeginUpdate(); }
  ~UpdateLock() { t_.EndUpdate(); }
  UpdateLock(const UpdateLock&) = delete;
  UpdateLock& operator=(const UpdateLock&) = delete;

 private:
  TreeList& t_;
};

// Reads every record (and, for bill items, long text) of the section before the grid is
// touched, so a damaged section leaves the grid as it was.
template <class Rec>
bool ReadAllRecords(TLHFile& sec, std::vector<Rec>& records, std::vector<std::string>* texts,
                    std::string& error) {
  if (!sec.Load()) {
    if (sec.LastError().empty()) sec.SetError("the section could not be read");
    error = sec.LastError();
    return false;
  }
  SectionReader reader;
  if (!reader.Open(Rec::kTable, sec.Version, sec.Stream, &error)) return false;
  records.resize(size_t(reader.Count()));
  if (texts) texts->resize(records.size());
  for (int32_t i = 0; i < reader.Count(); ++i) {
    if (!reader.ReadRecord(i, records[size_t(i)], &error)) return false;
    if (texts) {
      std::string bytes;
      if (!reader.ReadLongText(records[size_t(i)].TextOffset, bytes, &error)) return false;
      (*texts)[size_t(i)] = GbkToUtf8(bytes);
    }
  }
  return true;
}

template <class Sec, class Rec, size_t N>
bool LoadSection(Sec& sec, const FieldBinding<Sec, Rec> (&fields)[N], TreeList& tree,
                 bool dealMinusOne, int32_t textColumn) {
  std::vector<Rec> records;
  std::vector<std::string> texts;
  std::string error;
  try {
    if (!ReadAllRecords(sec, records, IsColumnBound(textColumn) ? &texts : nullptr, error)) {
      sec.SetError(error);
      return false;
    }
    UpdateLock lock(tree);
    tree.Clear();
    TreeBuilder builder(tree);
    for (size_t i = 0; i < records.size(); ++i) {
      TreeListNode* node = builder.Add(records[i].NodeLevel);
      RecordToCells(sec, fields, records[i], dealMinusOne, *node);
      if (!texts.empty() && !texts[i].empty()) node->Set(size_t(textColumn), Value(texts[i]));
    }
    tree.FullExpand();
  } catch (const std::exception& e) {
    sec.SetError(e.what());
    return false;
  }
  sec.SetError("");
  return true;
}

void PutI32(std::string& out, size_t at, int32_t v) {
  for (int k = 0; k < 4; ++k) out[at + size_t(k)] = char(uint32_t(v) >> (8 * k));
}

// Writes the rows in pre-order; `toRecord(node, rec, longText)` fills one record. The section
// image is the 12-byte head, the records and (bill items) the text area of Int32 length + GBK
// bytes per row. It is sized once and filled in place: a large bill is tens of megabytes, and
// growing it step by step would copy and touch fresh memory several times over.
template <class Rec, class ToRecord>
bool SaveSection(TLHFile& sec, TreeList& tree, ToRecord toRecord) {
  try {
    sec.Stream.clear();
    std::vector<TreeListNode*> rows = tree.PreOrder();
    std::vector<Rec> records(rows.size());
    std::vector<std::string> texts;
    constexpr bool kHasTexts = std::is_same_v<Rec, FBFXRecord>;
    size_t textBytes = 0;
    std::string longText;
    for (size_t i = 0; i < rows.size(); ++i) {
      longText.clear();
      toRecord(*rows[i], records[i], longText);
      records[i].NodeLevel = rows[i]->Level();
      if constexpr (kHasTexts) {
        records[i].TextOffset = int32_t(textBytes);
        texts.push_back(Utf8ToGbk(longText));
        textBytes += 4 + texts.back().size();
      }
    }
    const size_t recordsEnd = kSectionHeadSize + rows.size() * Rec::kSize;
    if (rows.size() > size_t(INT32_MAX) || textBytes > size_t(INT32_MAX))
      throw std::length_error("the grid holds more rows or text than one section can store");
    std::string image(recordsEnd + textBytes, '\0');
    for (size_t i = 0; i < rows.size(); ++i)
      EncodeRecordTo(records[i], image.data() + kSectionHeadSize + i * Rec::kSize);
    size_t at = recordsEnd;
    for (const std::string& t : texts) {
      PutI32(image, at, int32_t(t.size()));
      std::memcpy(image.data() + at + 4, t.data(), t.size());
      at += 4 + t.size();
    }
    const uint64_t total = image.size();
    for (int k = 0; k < 8; ++k) image[size_t(k)] = char(total >> (8 * k));
    PutI32(image, 8, int32_t(rows.size()));
    sec.Stream = std::move(image);
    if (!sec.Save()) {
      std::string why = sec.LastError();
      sec.Stream.clear();
      sec.SetError(why.empty() ? "the section could not be written" : why);
      return false;
    }
    sec.Version = Rec::kVersion;
  } catch (const std::exception& e) {
    sec.Stream.clear();
    sec.SetError(e.what());
    return false;
  }
  sec.SetError("");
  return true;
}

// ---- the field tables -----------------------------------------------------------------------

using F = TLHFBFXFile;
using FR = FBFXRecord;
const FieldBinding<F, FR> kFBFXFields[] = {
    {&F::SerialColumn, &FR::Id, "Id"},
    {&F::ItemCodeColumn, &FR::Code, "Code"},
    {&F::TypeColumn, &FR::iType, "iType"},
    {&F::SpecialColumn, &FR::Special, "Special"},
    {&F::SpecialItemColumn, &FR::SpecialDiscription, "SpecialDiscription"},
    {&F::ItemNameColumn, &FR::Name, "Name"},
    {&F::UnitColumn, &FR::_Unit, "_Unit"},
    {&F::QuantityColumn, &FR::Amount, "Amount"},
    {&F::UnitPriceColumn, &FR::UnitPrice, "UnitPrice"},
    {&F::ProvisionalPriceColumn, &FR::LimitedPrice, "LimitedPrice", Conv::DealMinusOne},
    {&F::ControlPriceColumn, &FR::ControlPrice, "ControlPrice"},
    {&F::AmountColumn, &FR::SumPrice, "SumPrice"},
    {&F::ControlTotalColumn, &FR::ControlSumPrice, "ControlSumPrice"},
    {&F::ProvisionalTotalColumn, &FR::LimitedSumPrice, "LimitedSumPrice", Conv::DealMinusOne},
    {&F::ProvisionalMaterialColumn, &FR::CLLimitedPrice, "CLLimitedPrice"},
    {&F::UnitLabourFeeColumn, &FR::RGF, "RGF"},
    {&F::UnitMaterialFeeColumn, &FR::CLF, "CLF"},
    {&F::UnitMachineFeeColumn, &FR::JXF, "JXF"},
    {&F::UnitManageFeeColumn, &FR::GLF, "GLF"},
    {&F::UnitProfitColumn, &FR::Profit, "Profit"},
    {&F::UnitRiskFeeColumn, &FR::Risk, "Risk"},
    {&F::UnitInstallFeeColumn, &FR::AZF, "AZF"},
    {&F::RemarkColumn, &FR::BZ, "BZ"},
    {&F::FlagLockColumn, &FR::FlagLock, "FlagLock"},
    {&F::CodeColumn, &FR::GuoCode, "GuoCode"},
    {&F::LabourFeeColumn, &FR::SumRGF, "SumRGF"},
    {&F::MaterialFeeColumn, &FR::SumCLF, "SumCLF"},
    {&F::MachineFeeColumn, &FR::SumJXF, "SumJXF"},
    {&F::ManageFeeColumn, &FR::SumGLF, "SumGLF"},
    {&F::ProfitColumn, &FR::SumProfit, "SumProfit"},
    {&F::RiskFeeColumn, &FR::SumRisk, "SumRisk"},
    {&F::InstallFeeColumn, &FR::SumAZF, "SumAZF"},
    {&F::SpecColumn, &FR::GGXH, "GGXH"},
    {&F::KeyReviewColumn, &FR::KeyReview, "KeyReview"},
    {&F::BidPriceMaxColumn, &FR::UnitPriceULimit, "UnitPriceULimit"},
    {&F::BidPriceMinColumn, &FR::UnitPriceLLimit, "UnitPriceLLimit"},
};

using Fee = TLHFetchFee;
using FeeR = FetchFeeRecord;
const FieldBinding<Fee, FeeR> kFetchFeeFields[] = {
    {&Fee::NumberColumn, &FeeR::Code, "Code"},
    {&Fee::ContentColumn, &FeeR::Name, "Name"},
    {&Fee::FormulaColumn, &FeeR::Expression, "Expression"},
    {&Fee::InnerFormulaColumn, &FeeR::CalExpresstion, "CalExpresstion"},
    {&Fee::RateColumn, &FeeR::Fee, "Fee"},
    {&Fee::UnitQuoteColumn, &FeeR::Price, "Price"},
    {&Fee::SameCountColumn, &FeeR::SameCount, "SameCount"},
    {&Fee::TotalColumn, &FeeR::SumPrice, "SumPrice", Conv::DealMinusOne},
    {&Fee::LabourFeeColumn, &FeeR::RGF, "RGF"},
    {&Fee::MaterialFeeColumn, &FeeR::CLF, "CLF"},
    {&Fee::MachineFeeColumn, &FeeR::JXF, "JXF"},
    {&Fee::RemarkColumn, &FeeR::Sbz, "Sbz"},
    {&Fee::ResultColumn, &FeeR::CalcResult, "CalcResult"},
    {&Fee::VariableColumn, &FeeR::MarkCode, "MarkCode"},
    {&Fee::InstallLabourFeeColumn, &FeeR::AnZhuang, "AnZhuang"},
    {&Fee::GuidColumn, &FeeR::GUID, "GUID"},
    {&Fee::FlagLockColumn, &FeeR::FlagLock, "FlagLock"},
    {&Fee::InstallCivilFeeColumn, &FeeR::SEFee, "SEFee"},
    {&Fee::StatutoryFeeColumn, &FeeR::GF, "GF"},
    {&Fee::ProvisionalPriceColumn, &FeeR::Limited, "Limited"},
    {&Fee::TestFeeColumn, &FeeR::CheckSYF, "CheckSYF"},
};

using O = TLHOOUnit;
using OR = OOUnitRecord;
const FieldBinding<O, OR> kOOUnitFields[] = {
    {&O::IdColumn, &OR::Id, "Id"},
    {&O::SerialColumn, &OR::Code, "Code"},
    {&O::NameColumn, &OR::Name, "Name"},
    {&O::MeasureUnitColumn, &OR::_Unit, "_Unit"},
    {&O::QuantityColumn, &OR::Amount, "Amount"},
    {&O::UnitPriceColumn, &OR::UnitPrice, "UnitPrice"},
    {&O::TotalColumn, &OR::SumPrice, "SumPrice"},
    {&O::RemarkColumn, &OR::Sbz, "Sbz"},
    {&O::ExtraValueColumn, &OR::ExtraValue, "ExtraValue"},
    {&O::FlagLockColumn, &OR::FlagLock, "FlagLock"},
    {&O::VariableColumn, &OR::MarkCode, "MarkCode"},
    {&O::WorkContentColumn, &OR::sWorkArea, "sWorkArea"},
};

using M = TLHOrganiseMeasure;
using MR = OrganiseMeasureRecord;
const FieldBinding<M, MR> kMeasureFields[] = {
    {&M::IdColumn, &MR::Id, "Id"},
    {&M::SerialColumn, &MR::Code, "Code"},
    {&M::NameColumn, &MR::Name, "Name"},
    {&M::FormulaColumn, &MR::Expression, "Expression"},
    {&M::RateColumn, &MR::Fee, "Fee"},
    {&M::UnitColumn, &MR::_Unit, "_Unit"},
    {&M::QuantityColumn, &MR::Amount, "Amount"},
    {&M::UnitPriceColumn, &MR::UnitPrice, "UnitPrice"},
    {&M::AmountColumn, &MR::SumPrice, "SumPrice"},
    {&M::ControlAmountColumn, &MR::ControlPrice, "ControlPrice"},
    {&M::LabourFeeColumn, &MR::RGF, "RGF"},
    {&M::MaterialFeeColumn, &MR::CLF, "CLF"},
    {&M::MachineFeeColumn, &MR::JXF, "JXF"},
    {&M::ManageFeeColumn, &MR::GLF, "GLF"},
    {&M::ProfitColumn, &MR::Profit, "Profit"},
    {&M::RiskFeeColumn, &MR::Risk, "Risk"},
    {&M::RemarkColumn, &MR::Sbz, "Sbz"},
    {&M::ExtraValueColumn, &MR::ExtraValue, "ExtraValue"},
    {&M::VariableColumn, &MR::MarkCode, "MarkCode"},
    {&M::FlagLockColumn, &MR::FlagLock, "FlagLock"},
    {&M::InnerFormulaColumn, &MR::CalExpresstion, "CalExpresstion"},
    {&M::ReviewColumn, &MR::Review, "Review"},
};

using R = TLHRCJ;
using RR = RCJUnitRecord;
const FieldBinding<R, RR> kRCJFields[] = {
    {&R::SerialColumn, &RR::Id, "Id"},
    {&R::CodeColumn, &RR::Code, "Code"},
    {&R::NameColumn, &RR::Name, "Name"},
    {&R::SpecColumn, &RR::Spec, "Spec"},
    {&R::AltSpecColumn, &RR::Specs, "Specs"},
    {&R::UnitColumn, &RR::_Unit, "_Unit"},
    {&R::QuantityColumn, &RR::Amount, "Amount"},
    {&R::UnitPriceColumn, &RR::UnitPrice, "UnitPrice"},
    {&R::ProvisionalPriceColumn, &RR::LimitPrice, "LimitPrice"},
    {&R::TotalColumn, &RR::SumPrice, "SumPrice"},
    {&R::RemarkColumn, &RR::Sbz, "Sbz"},
    {&R::ExtraValueColumn, &RR::ExtraValue, "ExtraValue"},
    {&R::FlagLockColumn, &RR::FlagLock, "FlagLock"},
    {&R::MaterialTypeColumn, &RR::JGType, "JGType"},
    {&R::MarkTypeColumn, &RR::CLType, "CLType"},
    {&R::ReviewColumn, &RR::Review, "Review"},
};

using C = TLHFeeCal;
using CR = FeeCalRecord;
const FieldBinding<C, CR> kFeeCalFields[] = {
    {&C::SerialColumn, &CR::Id, "Id"},
    {&C::FlagLockColumn, &CR::FlagLock, "FlagLock"},
    {&C::SpecialNameColumn, &CR::SpecialName, "SpecialName"},
    {&C::FeeNameColumn, &CR::FeeName, "FeeName"},
    {&C::BaseColumn, &CR::CalcBase, "CalcBase"},
    {&C::TenderRateColumn, &CR::TenderRate, "TenderRate"},
    {&C::RateColumn, &CR::Fee, "Fee"},
    {&C::AmountColumn, &CR::SumPrice, "SumPrice"},
    {&C::RemarkColumn, &CR::Sbz, "Sbz"},
};

// Copies every slot (and the DealMinusOne setting) from a section of the same class.
template <class Sec, class Slots>
void CopySlots(Sec& dst, const TLHFile& source) {
  dst.UniqueCodeColumn = source.UniqueCodeColumn;
  if (const auto* src = dynamic_cast<const Sec*>(&source)) {
    static_cast<Slots&>(dst) = static_cast<const Slots&>(*src);
    if constexpr (requires { dst.DealMinusOne; }) dst.DealMinusOne = src->DealMinusOne;
  }
}

}  // namespace

// ---- TLHFBFXFile ---------------------------------------------------------------------------

bool TLHFBFXFile::LoadToTreeList(TreeList& tree) { return LoadToTreeList(tree, true); }

bool TLHFBFXFile::LoadToTreeList(TreeList& tree, bool LoadLongTexts) {
  return LoadSection(*this, kFBFXFields, tree, DealMinusOne,
                     LoadLongTexts ? RCJTextColumn : kUnboundColumn);
}

void TLHFBFXFile::NodeToRecord(const TreeListNode& node, FBFXRecord& record,
                               std::string& longText) const {
  record = FBFXRecord();
  CellsToRecord(*this, kFBFXFields, node, DealMinusOne, record);
  CellToGuid(*this, node, record);
  record.NodeLevel = node.Level();
  longText = IsColumnBound(RCJTextColumn) ? node.Get(size_t(RCJTextColumn)).AsText() : "";
}

bool TLHFBFXFile::SaveFromTreeList(TreeList& tree) {
  return SaveSection<FBFXRecord>(*this, tree,
                                 [this](const TreeListNode& n, FBFXRecord& r, std::string& t) {
                                   NodeToRecord(n, r, t);
                                 });
}

void TLHFBFXFile::AssignColumns(const TLHFile& source) {
  CopySlots<TLHFBFXFile, FBFXColumns>(*this, source);
}

// ---- the five other tables -----------------------------------------------------------------

#define TL_SECTION_CLASS(CLASS, RECORD, FIELDS, SLOTS, DEALMINUSONE)                        \
  bool CLASS::LoadToTreeList(TreeList& tree) {                                              \
    return LoadSection(*this, FIELDS, tree, DEALMINUSONE, kUnboundColumn);                  \
  }                                                                                         \
  void CLASS::NodeToRecord(const TreeListNode& node, RECORD& record) const {                \
    record = RECORD();                                                                      \
    CellsToRecord(*this, FIELDS, node, DEALMINUSONE, record);                               \
    CellToGuid(*this, node, record);                                                        \
    record.NodeLevel = node.Level();                                                        \
  }                                                                                         \
  bool CLASS::SaveFromTreeList(TreeList& tree) {                                            \
    return SaveSection<RECORD>(*this, tree,                                                 \
                               [this](const TreeListNode& n, RECORD& r, std::string&) {     \
                                 NodeToRecord(n, r);                                        \
                               });                                                          \
  }                                                                                         \
  void CLASS::AssignColumns(const TLHFile& source) { CopySlots<CLASS, SLOTS>(*this, source); }

TL_SECTION_CLASS(TLHFetchFee, FetchFeeRecord, kFetchFeeFields, FetchFeeColumns, DealMinusOne)
TL_SECTION_CLASS(TLHOOUnit, OOUnitRecord, kOOUnitFields, OOUnitColumns, false)
TL_SECTION_CLASS(TLHOrganiseMeasure, OrganiseMeasureRecord, kMeasureFields,
                 OrganiseMeasureColumns, false)
TL_SECTION_CLASS(TLHRCJ, RCJUnitRecord, kRCJFields, RCJColumns, false)
TL_SECTION_CLASS(TLHFeeCal, FeeCalRecord, kFeeCalFields, FeeCalColumns, false)

#undef TL_SECTION_CLASS

}  // namespace tl
