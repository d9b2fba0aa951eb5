#pragma once
// Column slots of the six section classes.
//
// A column slot is the index of the grid column that shows one record field. The grid's
// column layout is configurable, so the section classes never assume a fixed column order:
// the grid binder tells them, per column, which field it shows (BindGridColumn in
// grid_binding.h), and the loaders and writers only touch bound fields.
//
// kUnboundColumn (100) means "no column shows this field": the loader skips the field and the
// writer stores the field's empty value. A grid column whose index happens to be 100 therefore
// counts as unbound too.
//
// Each struct below is a plain base of its section class (section_grid.h); the GUID slot
// `UniqueCodeColumn` lives in TLHFile itself because every table carries a GUID.
#include <cstdint>

namespace tl {

inline constexpr int32_t kUnboundColumn = 100;

// True when `slot` names a real grid column: not negative and not the unbound marker.
constexpr bool IsColumnBound(int32_t slot) { return slot >= 0 && slot != kUnboundColumn; }

// Bill items and technical measures (37 slots + UniqueCodeColumn).
struct FBFXColumns {
  int32_t QuantityColumn = kUnboundColumn;           // Amount
  int32_t RemarkColumn = kUnboundColumn;             // BZ
  int32_t UnitMaterialFeeColumn = kUnboundColumn;    // CLF
  int32_t ItemCodeColumn = kUnboundColumn;           // Code
  int32_t UnitManageFeeColumn = kUnboundColumn;      // GLF
  int32_t SerialColumn = kUnboundColumn;             // Id
  int32_t UnitMachineFeeColumn = kUnboundColumn;     // JXF
  int32_t ItemNameColumn = kUnboundColumn;           // Name
  int32_t UnitProfitColumn = kUnboundColumn;         // Profit
  int32_t RCJTextColumn = kUnboundColumn;            // the row's long text (text area)
  int32_t UnitLabourFeeColumn = kUnboundColumn;      // RGF
  int32_t UnitRiskFeeColumn = kUnboundColumn;        // Risk
  int32_t SpecialColumn = kUnboundColumn;            // Special
  int32_t AmountColumn = kUnboundColumn;             // SumPrice
  int32_t TypeColumn = kUnboundColumn;               // iType
  int32_t UnitColumn = kUnboundColumn;               // _Unit
  int32_t UnitPriceColumn = kUnboundColumn;          // UnitPrice
  int32_t CodeColumn = kUnboundColumn;               // GuoCode
  int32_t FlagLockColumn = kUnboundColumn;           // FlagLock
  int32_t LabourFeeColumn = kUnboundColumn;          // SumRGF
  int32_t MaterialFeeColumn = kUnboundColumn;        // SumCLF
  int32_t MachineFeeColumn = kUnboundColumn;         // SumJXF
  int32_t ManageFeeColumn = kUnboundColumn;          // SumGLF
  int32_t ProfitColumn = kUnboundColumn;             // SumProfit
  int32_t RiskFeeColumn = kUnboundColumn;            // SumRisk
  int32_t UnitInstallFeeColumn = kUnboundColumn;     // AZF
  int32_t InstallFeeColumn = kUnboundColumn;         // SumAZF
  int32_t SpecColumn = kUnboundColumn;               // GGXH
  int32_t ProvisionalPriceColumn = kUnboundColumn;   // LimitedPrice
  int32_t ProvisionalTotalColumn = kUnboundColumn;   // LimitedSumPrice
  int32_t SpecialItemColumn = kUnboundColumn;        // SpecialDiscription
  int32_t ProvisionalMaterialColumn = kUnboundColumn;  // CLLimitedPrice
  int32_t ControlPriceColumn = kUnboundColumn;       // ControlPrice
  int32_t ControlTotalColumn = kUnboundColumn;       // ControlSumPrice
  int32_t KeyReviewColumn = kUnboundColumn;          // KeyReview
  int32_t BidPriceMaxColumn = kUnboundColumn;        // UnitPriceULimit
  int32_t BidPriceMinColumn = kUnboundColumn;        // UnitPriceLLimit
};

// Fee tables, project information, standard fees and tax (21 slots + UniqueCodeColumn).
struct FetchFeeColumns {
  int32_t ResultColumn = kUnboundColumn;            // CalcResult
  int32_t MaterialFeeColumn = kUnboundColumn;       // CLF (no save key binds it)
  int32_t NumberColumn = kUnboundColumn;            // Code
  int32_t FormulaColumn = kUnboundColumn;           // Expression
  int32_t RateColumn = kUnboundColumn;              // Fee
  int32_t VariableColumn = kUnboundColumn;          // MarkCode
  int32_t ContentColumn = kUnboundColumn;           // Name
  int32_t UnitQuoteColumn = kUnboundColumn;         // Price
  int32_t LabourFeeColumn = kUnboundColumn;         // RGF
  int32_t MachineFeeColumn = kUnboundColumn;        // JXF
  int32_t SameCountColumn = kUnboundColumn;         // SameCount
  int32_t RemarkColumn = kUnboundColumn;            // Sbz
  int32_t TotalColumn = kUnboundColumn;             // SumPrice
  int32_t GuidColumn = kUnboundColumn;              // GUID (text identifier)
  int32_t InstallLabourFeeColumn = kUnboundColumn;  // AnZhuang
  int32_t InnerFormulaColumn = kUnboundColumn;      // CalExpresstion
  int32_t FlagLockColumn = kUnboundColumn;          // FlagLock
  int32_t InstallCivilFeeColumn = kUnboundColumn;   // SEFee
  int32_t StatutoryFeeColumn = kUnboundColumn;      // GF
  int32_t ProvisionalPriceColumn = kUnboundColumn;  // Limited
  int32_t TestFeeColumn = kUnboundColumn;           // CheckSYF
};

// Other items (12 slots + UniqueCodeColumn).
struct OOUnitColumns {
  int32_t QuantityColumn = kUnboundColumn;     // Amount
  int32_t ExtraValueColumn = kUnboundColumn;   // ExtraValue (no save key binds it)
  int32_t SerialColumn = kUnboundColumn;       // Code
  int32_t FlagLockColumn = kUnboundColumn;     // FlagLock
  int32_t IdColumn = kUnboundColumn;           // Id (no save key binds it)
  int32_t NameColumn = kUnboundColumn;         // Name
  int32_t RemarkColumn = kUnboundColumn;       // Sbz
  int32_t TotalColumn = kUnboundColumn;        // SumPrice
  int32_t MeasureUnitColumn = kUnboundColumn;  // _Unit
  int32_t UnitPriceColumn = kUnboundColumn;    // UnitPrice
  int32_t VariableColumn = kUnboundColumn;     // MarkCode
  int32_t WorkContentColumn = kUnboundColumn;  // sWorkArea
};

// Organisational measures (22 slots + UniqueCodeColumn).
struct OrganiseMeasureColumns {
  int32_t QuantityColumn = kUnboundColumn;       // Amount
  int32_t ExtraValueColumn = kUnboundColumn;     // ExtraValue (no save key binds it)
  int32_t MaterialFeeColumn = kUnboundColumn;    // CLF
  int32_t SerialColumn = kUnboundColumn;         // Code
  int32_t FormulaColumn = kUnboundColumn;        // Expression
  int32_t RateColumn = kUnboundColumn;           // Fee
  int32_t ManageFeeColumn = kUnboundColumn;      // GLF
  int32_t IdColumn = kUnboundColumn;             // Id (no save key binds it)
  int32_t MachineFeeColumn = kUnboundColumn;     // JXF
  int32_t VariableColumn = kUnboundColumn;       // MarkCode
  int32_t NameColumn = kUnboundColumn;           // Name
  int32_t ProfitColumn = kUnboundColumn;         // Profit
  int32_t LabourFeeColumn = kUnboundColumn;      // RGF
  int32_t RiskFeeColumn = kUnboundColumn;        // Risk
  int32_t RemarkColumn = kUnboundColumn;         // Sbz
  int32_t AmountColumn = kUnboundColumn;         // SumPrice
  int32_t UnitColumn = kUnboundColumn;           // _Unit
  int32_t UnitPriceColumn = kUnboundColumn;      // UnitPrice
  int32_t FlagLockColumn = kUnboundColumn;       // FlagLock
  int32_t InnerFormulaColumn = kUnboundColumn;   // CalExpresstion
  int32_t ControlAmountColumn = kUnboundColumn;  // ControlPrice
  int32_t ReviewColumn = kUnboundColumn;         // Review
};

// Labour, material and machinery (16 slots + UniqueCodeColumn).
struct RCJColumns {
  int32_t QuantityColumn = kUnboundColumn;          // Amount
  int32_t ExtraValueColumn = kUnboundColumn;        // ExtraValue (no save key binds it)
  int32_t CodeColumn = kUnboundColumn;              // Code
  int32_t FlagLockColumn = kUnboundColumn;          // FlagLock
  int32_t SerialColumn = kUnboundColumn;            // Id
  int32_t NameColumn = kUnboundColumn;              // Name
  int32_t RemarkColumn = kUnboundColumn;            // Sbz
  int32_t SpecColumn = kUnboundColumn;              // Spec
  int32_t AltSpecColumn = kUnboundColumn;           // Specs
  int32_t TotalColumn = kUnboundColumn;             // SumPrice
  int32_t UnitColumn = kUnboundColumn;              // _Unit
  int32_t UnitPriceColumn = kUnboundColumn;         // UnitPrice
  int32_t MaterialTypeColumn = kUnboundColumn;      // JGType
  int32_t MarkTypeColumn = kUnboundColumn;          // CLType
  int32_t ProvisionalPriceColumn = kUnboundColumn;  // LimitPrice
  int32_t ReviewColumn = kUnboundColumn;            // Review
};

// Tax and special-item fee calculation (9 slots + UniqueCodeColumn).
struct FeeCalColumns {
  int32_t SerialColumn = kUnboundColumn;       // Id
  int32_t SpecialNameColumn = kUnboundColumn;  // SpecialName
  int32_t FeeNameColumn = kUnboundColumn;      // FeeName
  int32_t BaseColumn = kUnboundColumn;         // CalcBase
  int32_t TenderRateColumn = kUnboundColumn;   // TenderRate
  int32_t RateColumn = kUnboundColumn;         // Fee
  int32_t AmountColumn = kUnboundColumn;       // SumPrice
  int32_t RemarkColumn = kUnboundColumn;       // Sbz
  int32_t FlagLockColumn = kUnboundColumn;     // FlagLock
};

}  // namespace tl
