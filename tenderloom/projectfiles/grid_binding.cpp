/*
 * Maps each grid's component name to one section of the three slot containers and to a table of
 * save keys, so a column index found while laying out a grid lands in the matching int32_t member
 * of that section. kGrids holds one entry per grid, each with a captureless lambda that returns
 * the section and one that runs BindKey with that grid's table. BindGridColumn, BindTreeColumns,
 * SectionOfGrid and IsSectionGrid all find their entry through FindGrid's linear search by exact
 * name. SetDealMinusOne instead visits every entry in kGrids order. The three containers are
 * created with the GridColumnSlots object and live exactly as long as it does.
 */
#include "tenderloom/projectfiles/grid_binding.h"

#include <cstddef>
#include <string_view>

#include "tenderloom/base/tree_list.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/section_grid.h"

namespace tl {
namespace {

// One entry of a key table: a save key and the slot it binds in the section class S.
template <class S>
struct KeyEntry {
  std::string_view key;
  // Pointer to member, so one table serves every section of class S: BindKey applies it to
  // whichever section object it is given.
  int32_t S::*slot;
};

// Looks `key` up in the first `count` entries of `table` (exact bytes; the first match wins).
template <class S, size_t N>
bool BindKey(S& section, std::string_view key, int32_t index, const KeyEntry<S> (&table)[N],
             size_t count = N) {
  // The `i < N` bound keeps a count larger than the table from reading past it.
  // TreeList_Unit_Measure_Tec passes 36 of kBillKeys' 38 entries, so the two bid-limit keys are
  // never compared for that grid.
  for (size_t i = 0; i < count && i < N; ++i) {
    if (table[i].key == key) {
      // Only the first matching entry is written; the index is stored as given, with no range
      // check, so a negative value passes through unchanged.
      section.*(table[i].slot) = index;
      return true;
    }
  }
  // An unmatched key leaves every slot of the section as it was, so an earlier binding survives.
  return false;
}

using F = TLHFBFXFile;
// Shared by TreeList_AllMeasure_Tec, TreeList_Section and TreeList_Unit_Measure_Tec; every slot
// here is a TLHFBFXFile member.
const KeyEntry<F> kBillKeys[] = {
    {"唯一编码", &F::UniqueCodeColumn},
    {"序号", &F::SerialColumn},
    {"类型", &F::TypeColumn},
    {"项目编码", &F::ItemCodeColumn},
    {"编码", &F::CodeColumn},
    {"项目名称", &F::ItemNameColumn},
    {"单位", &F::UnitColumn},
    {"数量", &F::QuantityColumn},
    {"单价", &F::UnitPriceColumn},
    {"金额", &F::AmountColumn},
    {"人工费", &F::LabourFeeColumn},
    {"材料费", &F::MaterialFeeColumn},
    {"机械费", &F::MachineFeeColumn},
    {"管理费", &F::ManageFeeColumn},
    {"风险费", &F::RiskFeeColumn},
    {"利润", &F::ProfitColumn},
    {"单价人工费", &F::UnitLabourFeeColumn},
    {"单价材料费", &F::UnitMaterialFeeColumn},
    {"单价机械费", &F::UnitMachineFeeColumn},
    {"单价管理费", &F::UnitManageFeeColumn},
    {"单价风险费", &F::UnitRiskFeeColumn},
    {"单价利润", &F::UnitProfitColumn},
    {"FlagLock", &F::FlagLockColumn},
    {"人材机", &F::RCJTextColumn},
    {"备注", &F::RemarkColumn},
    {"安装费", &F::InstallFeeColumn},
    {"单价安装费", &F::UnitInstallFeeColumn},
    {"规格型号", &F::SpecColumn},
    {"特殊项目", &F::SpecialItemColumn},
    {"暂估价", &F::ProvisionalPriceColumn},
    {"暂估合价", &F::ProvisionalTotalColumn},
    {"特项", &F::SpecialColumn},
    {"控制单价", &F::ControlPriceColumn},
    {"控制合价", &F::ControlTotalColumn},
    {"暂估材料费", &F::ProvisionalMaterialColumn},
    {"重点评审", &F::KeyReviewColumn},
    // The technical measures of a specialty project have no bid-limit columns: these two
    // keys must stay last (TreeList_Unit_Measure_Tec binds all keys but them).
    {"投标单价上限价", &F::BidPriceMaxColumn},
    {"投标单价下限价", &F::BidPriceMinColumn},
};
// 38 entries minus the two bid-limit keys gives 36, which is correct only while those two keys are
// the table's last entries.
constexpr size_t kBillKeysWithoutBidLimits = std::size(kBillKeys) - 2;

using Fee = TLHFetchFee;
// The project-info grid reuses TLHFetchFee slots under other keys: 名称 binds NumberColumn and 必填项
// binds FormulaColumn.
const KeyEntry<Fee> kProjectInfoKeys[] = {
    {"唯一编码", &Fee::UniqueCodeColumn}, {"名称", &Fee::NumberColumn},
    {"内容", &Fee::ContentColumn},        {"变量", &Fee::VariableColumn},
    {"FlagLock", &Fee::FlagLockColumn},   {"必填项", &Fee::FormulaColumn},
};

const KeyEntry<Fee> kWholeProjectFeeKeys[] = {
    {"唯一编码", &Fee::UniqueCodeColumn},
    {"序号", &Fee::NumberColumn},
    {"内容", &Fee::ContentColumn},
    {"费率", &Fee::RateColumn},
    {"单栋报价", &Fee::UnitQuoteColumn},
    {"相同栋数", &Fee::SameCountColumn},
    {"合计报价", &Fee::TotalColumn},
    {"人工费", &Fee::LabourFeeColumn},
    {"机械费", &Fee::MachineFeeColumn},
    {"安装人工费", &Fee::InstallLabourFeeColumn},
    {"GUID", &Fee::GuidColumn},
    {"计算公式", &Fee::FormulaColumn},
    {"内部计算公式", &Fee::InnerFormulaColumn},
    {"变量", &Fee::VariableColumn},
    {"计算结果", &Fee::ResultColumn},
    {"备注", &Fee::RemarkColumn},
    {"FlagLock", &Fee::FlagLockColumn},
    {"安装文明施工费", &Fee::InstallCivilFeeColumn},
    {"规费", &Fee::StatutoryFeeColumn},
    {"暂估价", &Fee::ProvisionalPriceColumn},
    {"工程质量检验试验费", &Fee::TestFeeColumn},
};

// Both 说明 and 备注 bind RemarkColumn, so when a grid has both columns, the one later in column order
// keeps the slot.
const KeyEntry<Fee> kStandardFeeKeys[] = {
    {"唯一编码", &Fee::UniqueCodeColumn},
    {"编号", &Fee::NumberColumn},
    {"内容", &Fee::ContentColumn},
    {"计算公式", &Fee::FormulaColumn},
    {"费率", &Fee::RateColumn},
    {"报价合计", &Fee::TotalColumn},
    {"说明", &Fee::RemarkColumn},
    {"变量", &Fee::VariableColumn},
    {"内部计算公式", &Fee::InnerFormulaColumn},
    {"备注", &Fee::RemarkColumn},
    {"FlagLock", &Fee::FlagLockColumn},
    {"安装文明施工费", &Fee::InstallCivilFeeColumn},
    {"规费", &Fee::StatutoryFeeColumn},
    {"暂估价", &Fee::ProvisionalPriceColumn},
    {"单价", &Fee::UnitQuoteColumn},
    {"GUID", &Fee::GuidColumn},
    {"相同工程数", &Fee::SameCountColumn},
    {"检验试验费", &Fee::TestFeeColumn},
};

using M = TLHOrganiseMeasure;
// The four safety, civilisation, environment and temporary-works grids.
const KeyEntry<M> kMeasureKeysA[] = {
    {"唯一编码", &M::UniqueCodeColumn}, {"序号", &M::SerialColumn},
    {"措施项目名称", &M::NameColumn},   {"单位", &M::UnitColumn},
    {"数量", &M::QuantityColumn},       {"单价", &M::UnitPriceColumn},
    {"合价", &M::AmountColumn},         {"变量", &M::VariableColumn},
    {"备注", &M::RemarkColumn},         {"FlagLock", &M::FlagLockColumn},
};
// The whole project's organisational measures.
const KeyEntry<M> kMeasureKeysB[] = {
    {"唯一编码", &M::UniqueCodeColumn},   {"序号", &M::SerialColumn},
    {"名称", &M::NameColumn},             {"金额", &M::AmountColumn},
    {"费率", &M::RateColumn},             {"计算公式", &M::FormulaColumn},
    {"内部计算公式", &M::InnerFormulaColumn}, {"变量列", &M::VariableColumn},
    {"FlagLock", &M::FlagLockColumn},
};
// A specialty project's organisational measures.
const KeyEntry<M> kMeasureKeysC[] = {
    {"唯一编码", &M::UniqueCodeColumn},
    {"序号", &M::SerialColumn},
    {"项目名称", &M::NameColumn},
    {"单位", &M::UnitColumn},
    {"数量", &M::QuantityColumn},
    {"金额", &M::AmountColumn},
    {"人工费", &M::LabourFeeColumn},
    {"材料费", &M::MaterialFeeColumn},
    {"机械使用费", &M::MachineFeeColumn},
    {"管理费", &M::ManageFeeColumn},
    {"利润", &M::ProfitColumn},
    {"风险费用", &M::RiskFeeColumn},
    {"费率", &M::RateColumn},
    {"计算公式", &M::FormulaColumn},
    {"内部计算公式", &M::InnerFormulaColumn},
    {"变量", &M::VariableColumn},
    {"FlagLock", &M::FlagLockColumn},
    {"控制价金额", &M::ControlAmountColumn},
    {"是否评审", &M::ReviewColumn},
};

using O = TLHOOUnit;
// Serves every other-item, odd-item, limited-price and service-fee grid of all three containers.
const KeyEntry<O> kOtherKeys[] = {
    {"唯一编码", &O::UniqueCodeColumn}, {"序号", &O::SerialColumn},
    {"名称", &O::NameColumn},           {"计量单位", &O::MeasureUnitColumn},
    {"数量", &O::QuantityColumn},       {"综合单价", &O::UnitPriceColumn},
    {"合价", &O::TotalColumn},          {"备注", &O::RemarkColumn},
    {"变量", &O::VariableColumn},       {"FlagLock", &O::FlagLockColumn},
    {"工作内容", &O::WorkContentColumn},
};

using R = TLHRCJ;
// Serves every resource grid except TreeList_AllJG, which uses kRCJKeysJG.
const KeyEntry<R> kRCJKeys[] = {
    {"唯一编码", &R::UniqueCodeColumn},   {"序号", &R::SerialColumn},
    {"编码", &R::CodeColumn},             {"名称", &R::NameColumn},
    {"规格", &R::SpecColumn},             {"备选规格", &R::AltSpecColumn},
    {"单位", &R::UnitColumn},             {"数量", &R::QuantityColumn},
    {"单价", &R::UnitPriceColumn},        {"合价", &R::TotalColumn},
    {"备注", &R::RemarkColumn},           {"材料类型", &R::MaterialTypeColumn},
    {"FlagLock", &R::FlagLockColumn},     {"标记类型", &R::MarkTypeColumn},
    {"暂估单价", &R::ProvisionalPriceColumn}, {"是否评审", &R::ReviewColumn},
};
// The whole project's owner-supplied materials: 备选规格 binds the model-and-size slot like 规格.
const KeyEntry<R> kRCJKeysJG[] = {
    {"唯一编码", &R::UniqueCodeColumn},   {"序号", &R::SerialColumn},
    {"编码", &R::CodeColumn},             {"名称", &R::NameColumn},
    {"规格", &R::SpecColumn},             {"备选规格", &R::SpecColumn},
    {"单位", &R::UnitColumn},             {"数量", &R::QuantityColumn},
    {"单价", &R::UnitPriceColumn},        {"合价", &R::TotalColumn},
    {"备注", &R::RemarkColumn},           {"材料类型", &R::MaterialTypeColumn},
    {"FlagLock", &R::FlagLockColumn},     {"标记类型", &R::MarkTypeColumn},
    {"暂估单价", &R::ProvisionalPriceColumn}, {"是否评审", &R::ReviewColumn},
};

using C = TLHFeeCal;
// Used only by TreeList_XFeeCal.
const KeyEntry<C> kFeeCalKeys[] = {
    {"唯一编码", &C::UniqueCodeColumn}, {"序号", &C::SerialColumn},
    {"特项名称", &C::SpecialNameColumn}, {"费用名称", &C::FeeNameColumn},
    {"计算基础", &C::BaseColumn},       {"招标费率", &C::TenderRateColumn},
    {"费率", &C::RateColumn},           {"金额", &C::AmountColumn},
    {"备注", &C::RemarkColumn},         {"FlagLock", &C::FlagLockColumn},
};

using Binder = bool (*)(GridColumnSlots&, std::string_view, int32_t);
using SectionGetter = TLHFile* (*)(GridColumnSlots&);

// The section getter returns the common base TLHFile*, while bind reaches the typed section again
// through its own lambda, so BindKey always sees the concrete class of the key table.
struct GridEntry {
  std::string_view name;
  SectionGetter section;
  Binder bind;
};

// One line per grid: its name, its slot section and its key table.
#define TL_GRID(NAME, CONTAINER, SECTION, ...)                                         \
  GridEntry {                                                                          \
    NAME, [](GridColumnSlots& s) -> TLHFile* { return &s.CONTAINER().SECTION; },       \
        [](GridColumnSlots& s, std::string_view k, int32_t i) {                        \
          return BindKey(s.CONTAINER().SECTION, k, i, __VA_ARGS__);                    \
        }                                                                              \
  }

// Names are unique, so FindGrid's first match is the only match. Each entry's two lambdas capture
// nothing and therefore convert to the plain function pointers SectionGetter and Binder.
const GridEntry kGrids[] = {
    TL_GRID("TreeList_ProjectInfo", ProjectFileColumns, ProjectInfo, kProjectInfoKeys),
    TL_GRID("TreeList_WorkPrjInfo", ProjectFileColumns, WorkPrjInfo, kWholeProjectFeeKeys),
    TL_GRID("TreeList_AllMeasure_Tec", ProjectFileColumns, AllMeasureTec, kBillKeys),
    TL_GRID("Grid_Security", ProjectFileColumns, Security, kMeasureKeysA),
    TL_GRID("Grid_Civilization", ProjectFileColumns, Civilization, kMeasureKeysA),
    TL_GRID("Grid_Environment", ProjectFileColumns, Environment, kMeasureKeysA),
    TL_GRID("Grid_Temporary", ProjectFileColumns, Temporary, kMeasureKeysA),
    TL_GRID("TreeList_All_Measure_Org", ProjectFileColumns, AllMeasureOrg, kMeasureKeysB),
    TL_GRID("TreeList_AllOther", ProjectFileColumns, AllOther, kOtherKeys),
    TL_GRID("TreeList_AllOdd", ProjectFileColumns, AllOdd, kOtherKeys),
    TL_GRID("TreeList_AllRCJ", ProjectFileColumns, AllRCJ, kRCJKeys),
    TL_GRID("TreeList_AllMaterial", ProjectFileColumns, AllMaterial, kRCJKeys),
    TL_GRID("TreeList_AllJX", ProjectFileColumns, AllJX, kRCJKeys),
    TL_GRID("TreeList_Machine", ProjectFileColumns, Machine, kRCJKeys),
    TL_GRID("TreeList_AllJG", ProjectFileColumns, AllJG, kRCJKeysJG),
    TL_GRID("TreeList_ZTStdFee", ProjectFileColumns, ZTStdFee, kStandardFeeKeys),
    TL_GRID("TreeList_Section", SingleFileColumns, Section, kBillKeys),
    TL_GRID("TreeList_Unit_Measure_Tec", SingleFileColumns, UnitMeasureTec, kBillKeys,
            kBillKeysWithoutBidLimits),
    TL_GRID("TreeList_Unit_Measure_Org", SingleFileColumns, UnitMeasureOrg, kMeasureKeysC),
    TL_GRID("TreeList_Unit_Other", SingleFileColumns, UnitOther, kOtherKeys),
    TL_GRID("TreeList_Unit_Odd", SingleFileColumns, UnitOdd, kOtherKeys),
    TL_GRID("TreeList_SLimited", SingleFileColumns, SLimited, kOtherKeys),
    TL_GRID("TreeList_SCLLimited", SingleFileColumns, SCLLimited, kOtherKeys),
    TL_GRID("TreeList_SUnitLimited", SingleFileColumns, SUnitLimited, kOtherKeys),
    TL_GRID("TreeList_SRGLimited", SingleFileColumns, SRGLimited, kOtherKeys),
    TL_GRID("TreeList_SServerFee", SingleFileColumns, SServerFee, kOtherKeys),
    TL_GRID("TreeList_Unit_WorkerPrice", SingleFileColumns, UnitWorkerPrice, kRCJKeys),
    TL_GRID("TreeList_Unit_C", SingleFileColumns, UnitC, kRCJKeys),
    TL_GRID("TreeList_Unit_J", SingleFileColumns, UnitJ, kRCJKeys),
    TL_GRID("TreeList_Unit_JG", SingleFileColumns, UnitJG, kRCJKeys),
    TL_GRID("TreeList_QF", SingleFileColumns, QF, kStandardFeeKeys),
    TL_GRID("TreeList_XStdFee", SingleFileColumns, XStdFee, kStandardFeeKeys),
    TL_GRID("TreeList_Tax", SingleFileColumns, Tax, kStandardFeeKeys),
    TL_GRID("TreeList_XFeeCal", SingleFileColumns, XFeeCal, kFeeCalKeys),
    TL_GRID("TreeList_MOther", MonomialFileColumns, MOther, kOtherKeys),
    TL_GRID("TreeList_MLimited", MonomialFileColumns, MLimited, kOtherKeys),
    TL_GRID("TreeList_MCLLimited", MonomialFileColumns, MCLLimited, kOtherKeys),
    TL_GRID("TreeList_MRGLimited", MonomialFileColumns, MRGLimited, kOtherKeys),
    TL_GRID("TreeList_MUnitLimited", MonomialFileColumns, MUnitLimited, kOtherKeys),
    TL_GRID("TreeList_MServerFee", MonomialFileColumns, MServerFee, kOtherKeys),
    TL_GRID("TreeList_MStdFee", MonomialFileColumns, MStdFee, kStandardFeeKeys),
    TL_GRID("TreeList_MFee", MonomialFileColumns, MFee, kStandardFeeKeys),
};
#undef TL_GRID

// Adding or removing a grid requires updating this count; the header's IsSectionGrid comment gives
// the same count.
static_assert(std::size(kGrids) == 42, "every section grid has one entry");

// Linear scan over the 42 entries with exact byte comparison; returns nullptr when no name
// matches.
const GridEntry* FindGrid(std::string_view name) {
  for (const GridEntry& g : kGrids)
    if (g.name == name) return &g;
  return nullptr;
}

}  // namespace

// Each container's constructor registers its sections. No file name is set here, so these
// containers only carry column slots.
GridColumnSlots::GridColumnSlots()
    : project_(std::make_unique<TLHProjectFile>()),
      monomial_(std::make_unique<TLHMonomialFile>()),
      single_(std::make_unique<TLHSingleFile>()) {}

// Defined here rather than in the header because unique_ptr needs the complete container types,
// which the header only forward-declares.
GridColumnSlots::~GridColumnSlots() = default;

bool GridColumnSlots::BindGridColumn(std::string_view gridName, std::string_view saveKey,
                                     int32_t columnIndex) {
  const GridEntry* g = FindGrid(gridName);
  // An empty save key is refused before any table is searched, so a column without a key never
  // binds a slot.
  if (!g || saveKey.empty()) return false;
  return g->bind(*this, saveKey, columnIndex);
}

void GridColumnSlots::BindTreeColumns(const TreeList& tree) {
  // An unknown tree returns at once instead of failing the grid lookup again for every column.
  if (!FindGrid(tree.name)) return;
  // BindGridColumn's result is ignored, so a column whose key has no slot is simply skipped. A
  // later column with a repeated key overwrites the earlier index.
  for (size_t i = 0; i < tree.ColumnCount(); ++i)
    BindGridColumn(tree.name, tree.Column(i).saveKey, int32_t(i));
}

TLHFile* GridColumnSlots::SectionOfGrid(std::string_view gridName) {
  const GridEntry* g = FindGrid(gridName);
  // Returns the section through the base pointer; callers that need the concrete type must cast
  // it.
  return g ? g->section(*this) : nullptr;
}

void GridColumnSlots::SetDealMinusOne(bool on) {
  for (const GridEntry& g : kGrids) {
    TLHFile* s = g.section(*this);
    // dynamic_cast picks out the bill-item sections (for example Section) and the fee-table
    // sections (for example Tax). A section whose type is neither is left untouched.
    if (auto* bill = dynamic_cast<TLHFBFXFile*>(s)) bill->DealMinusOne = on;
    if (auto* fee = dynamic_cast<TLHFetchFee*>(s)) fee->DealMinusOne = on;
  }
}

// Static because it consults only the static grid table, never the containers.
bool GridColumnSlots::IsSectionGrid(std::string_view gridName) { return FindGrid(gridName) != nullptr; }

}  // namespace tl
