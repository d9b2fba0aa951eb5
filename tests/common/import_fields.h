/*
 * Compares an imported record with the expected one field by field through one shared macro. Each
 * differing field is reported by name, and the comparison goes on past it. Each comparator lists
 * its fields explicitly, so a member added to a record is compared only once it is listed here. A
 * field is left out by its member name given as a string.
 */
#pragma once
// Field-by-field comparison of imported rows with the rows expected, one comparator per kind of
// record, shared by the import round trips. A carrier that does not hold some fields (the
// standard-interface XML file has no fee calculation text, for example) names them in
// `leftOut`; every other field is compared.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tenderloom/projectfiles/lh_containers.h"

namespace tl::test {

using FieldNames = std::set<std::string>;

// Needs the enclosing function's parameters to be named got, want and leftOut. The field name is
// stringized, so a leftOut entry must match the member's spelling exactly (such as
// "CalExpresstion"), and a misspelt entry skips nothing.
#define TL_EXPECT_FIELD(field)              \
  if (!leftOut.count(#field)) {             \
    EXPECT_EQ(got.field, want.field) << #field; \
  }

// Nineteen fields; with leftOut {"Fee", "Price"}, for example, the other seventeen are still
// compared.
inline void ExpectFeeFields(const FetchFeeRecord& got, const FetchFeeRecord& want,
                            const FieldNames& leftOut = {}) {
  TL_EXPECT_FIELD(UniqueCode);
  TL_EXPECT_FIELD(MarkCode);
  TL_EXPECT_FIELD(Code);
  TL_EXPECT_FIELD(Name);
  TL_EXPECT_FIELD(Expression);
  // Skipped only by this exact spelling.
  TL_EXPECT_FIELD(CalExpresstion);
  TL_EXPECT_FIELD(GUID);
  TL_EXPECT_FIELD(Sbz);
  TL_EXPECT_FIELD(Fee);
  TL_EXPECT_FIELD(Price);
  TL_EXPECT_FIELD(SumPrice);
  TL_EXPECT_FIELD(RGF);
  TL_EXPECT_FIELD(CLF);
  TL_EXPECT_FIELD(JXF);
  TL_EXPECT_FIELD(AnZhuang);
  TL_EXPECT_FIELD(GF);
  TL_EXPECT_FIELD(Limited);
  TL_EXPECT_FIELD(SEFee);
  TL_EXPECT_FIELD(SameCount);
}

// Ten fields, compared the same way.
inline void ExpectItemFields(const OOUnitRecord& got, const OOUnitRecord& want,
                             const FieldNames& leftOut = {}) {
  TL_EXPECT_FIELD(UniqueCode);
  TL_EXPECT_FIELD(MarkCode);
  TL_EXPECT_FIELD(Code);
  TL_EXPECT_FIELD(Name);
  TL_EXPECT_FIELD(_Unit);
  TL_EXPECT_FIELD(Amount);
  TL_EXPECT_FIELD(UnitPrice);
  TL_EXPECT_FIELD(SumPrice);
  TL_EXPECT_FIELD(Sbz);
  TL_EXPECT_FIELD(sWorkArea);
}

// Sixteen fields, the cost parts RGF, CLF, JXF, GLF, Profit and Risk included.
inline void ExpectMeasureFields(const OrganiseMeasureRecord& got,
                                const OrganiseMeasureRecord& want,
                                const FieldNames& leftOut = {}) {
  TL_EXPECT_FIELD(UniqueCode);
  TL_EXPECT_FIELD(MarkCode);
  TL_EXPECT_FIELD(Code);
  TL_EXPECT_FIELD(Name);
  TL_EXPECT_FIELD(_Unit);
  TL_EXPECT_FIELD(Amount);
  TL_EXPECT_FIELD(Fee);
  TL_EXPECT_FIELD(UnitPrice);
  TL_EXPECT_FIELD(SumPrice);
  TL_EXPECT_FIELD(RGF);
  TL_EXPECT_FIELD(CLF);
  TL_EXPECT_FIELD(JXF);
  TL_EXPECT_FIELD(GLF);
  TL_EXPECT_FIELD(Profit);
  TL_EXPECT_FIELD(Risk);
  TL_EXPECT_FIELD(Sbz);
}

// Thirteen fields; unlike the other record kinds, no MarkCode is compared.
inline void ExpectResourceFields(const RCJUnitRecord& got, const RCJUnitRecord& want,
                                 const FieldNames& leftOut = {}) {
  TL_EXPECT_FIELD(UniqueCode);
  TL_EXPECT_FIELD(Code);
  TL_EXPECT_FIELD(Name);
  TL_EXPECT_FIELD(Spec);
  TL_EXPECT_FIELD(Specs);
  TL_EXPECT_FIELD(_Unit);
  TL_EXPECT_FIELD(iType);
  TL_EXPECT_FIELD(JGType);
  TL_EXPECT_FIELD(Amount);
  TL_EXPECT_FIELD(UnitPrice);
  TL_EXPECT_FIELD(SumPrice);
  TL_EXPECT_FIELD(Sbz);
  TL_EXPECT_FIELD(CLType);
}

// The bill row's own fields (its resource rows, the detail packet, are compared by the caller:
// carriers keep them differently).
inline void ExpectBillFields(const FBFXRecord& got, const FBFXRecord& want,
                             const FieldNames& leftOut = {}) {
  // Thirty-two fields: the per-unit cost parts, then their Sum counterparts, then the limited and
  // control prices.
  TL_EXPECT_FIELD(UniqueCode);
  TL_EXPECT_FIELD(iType);
  TL_EXPECT_FIELD(Code);
  TL_EXPECT_FIELD(Name);
  TL_EXPECT_FIELD(SpecialDiscription);
  TL_EXPECT_FIELD(Special);
  TL_EXPECT_FIELD(_Unit);
  TL_EXPECT_FIELD(GGXH);
  TL_EXPECT_FIELD(BZ);
  TL_EXPECT_FIELD(GuoCode);
  TL_EXPECT_FIELD(Amount);
  TL_EXPECT_FIELD(UnitPrice);
  TL_EXPECT_FIELD(SumPrice);
  TL_EXPECT_FIELD(RGF);
  TL_EXPECT_FIELD(CLF);
  TL_EXPECT_FIELD(JXF);
  TL_EXPECT_FIELD(AZF);
  TL_EXPECT_FIELD(GLF);
  TL_EXPECT_FIELD(Profit);
  TL_EXPECT_FIELD(Risk);
  TL_EXPECT_FIELD(SumRGF);
  TL_EXPECT_FIELD(SumCLF);
  TL_EXPECT_FIELD(SumJXF);
  TL_EXPECT_FIELD(SumAZF);
  TL_EXPECT_FIELD(SumGLF);
  TL_EXPECT_FIELD(SumProfit);
  TL_EXPECT_FIELD(SumRisk);
  TL_EXPECT_FIELD(CLLimitedPrice);
  TL_EXPECT_FIELD(LimitedPrice);
  TL_EXPECT_FIELD(LimitedSumPrice);
  TL_EXPECT_FIELD(ControlPrice);
  TL_EXPECT_FIELD(ControlSumPrice);
}

#undef TL_EXPECT_FIELD

}  // namespace tl::test
