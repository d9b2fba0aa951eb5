// Check objects over small in-memory record lists.
#include <gtest/gtest.h>

#include "tenderloom/checks/cgs_classes.h"
#include "tenderloom/checks/cgs_expression.h"
#include "tenderloom/checks/check_fee.h"
#include "tenderloom/checks/check_material.h"
#include "tenderloom/checks/check_section.h"

namespace tl {
namespace {

// World registers the check-object and CGS classes in one factory and binds the expression
// evaluator to it. It also gives the context its list of valid units and empty maps for bill-code
// counts and material references, which tests fill in or leave empty.
struct World {
  TCGSFactory factory;
  TCGSExpression expr{factory};
  TCheckContext ctx;
  World() {
    RegisterCheckObjectClasses(factory);
    RegisterCGSClasses(factory);
    ctx.ValidUnits = std::vector<std::string>{"M2", "m", "个"};
    ctx.BillCodeCounts.emplace();
    ctx.MaterialRefs.emplace();
  }
  // Read evaluates any expression text against the object and returns the result as text. That
  // includes assignments such as "UnitPrice := 7", so the same helper drives both reads and
  // writes.
  std::string Read(TObject* o, const std::string& name) {
    Value v;
    expr.Evaluate(name, o, v);
    return v.AsText();
  }
};

// Prices left at -1 are the empty value that the check objects read as no price.
FBFXRecord Bill(uint8_t kind, std::string code, double unitPrice = -1, double sumPrice = -1) {
  FBFXRecord r;
  r.iType = kind;
  r.Code = std::move(code);
  r.UnitPrice = unitPrice;
  r.SumPrice = sumPrice;
  return r;
}

// Add builds a new data item tied to the list and copies the record into it. The list's Items
// vector then owns the item, so rows appear in insertion order.
template <class List>
void Add(List& list, const typename List::DataType::Record& rec) {
  auto d = std::make_unique<typename List::DataType>(&list, -1);
  d->Rec = rec;
  list.Items.push_back(std::move(d));
}

TEST(CheckSection, PropertiesOfBillRows) {
  World w;
  TLHFBFXDataList list;
  Add(list, Bill(1, "A"));                       // 0 division
  Add(list, Bill(9, "010101001001", 0.0000005));  // 1 bill item, price nearly zero
  Add(list, Bill(10, "1-1"));                    // 2 quota row
  Add(list, Bill(9, "010101001002", 50));        // 3 bill item, last row
  // A unit with surrounding spaces and a different case from "M2" in ValidUnits still reads as
  // valid (row 1, IsNotUnit False). "km" is not in the list, so row 3 reads IsNotUnit True.
  list.GetItem(1)->Rec._Unit = " m2 ";
  list.GetItem(3)->Rec._Unit = "km";
  list.GetItem(3)->Rec.ControlPrice = 0;
  list.GetItem(3)->Rec.ControlSumPrice = 100;
  TSectionAdapter a;
  a.SetDataList(&list);
  a.SetContext(&w.ctx);
  auto rows = a.GetAllRows();
  ASSERT_EQ(rows->Count(), 4u);
  struct Case {
    int row;
    const char* member;
    const char* expected;
  } cases[] = {
      {1, "IsPriceEmpty", "True"},     {3, "IsPriceEmpty", "False"},
      {1, "IsNotUnit", "False"},       {3, "IsNotUnit", "True"},
      {1, "HasDEByQD", "False"},       {3, "HasDEByQD", "True"},
      {0, "HasDEByQD", "False"},       {3, "ISUnitPriceSX", "False"},
      {1, "GetSubRows", "RowList:-1;"}, {1, "IsCodeEmpty", "False"},
      {2, "IsItypeEmpty", "False"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(w.Read(rows->Items[c.row], c.member), c.expected) << c.row << " " << c.member;

  // Subtrees: the division holds both bill items; a quota row has no quota rows of its own.
  auto fb = a.GetFBList(nullptr);
  ASSERT_EQ(fb->Count(), 1u);
  EXPECT_EQ(static_cast<TSectionFB*>(fb->Items[0])->QD()->Count(), 2u);
  EXPECT_EQ(static_cast<TSectionFB*>(fb->Items[0])->FB()->Count(), 0u);
  auto de = a.GetDEList(static_cast<TSection*>(rows->Items[2]));
  EXPECT_EQ(de->Count(), 0u);
  // The first bill item's quota list holds the quota row that follows it.
  auto qd = a.GetQDList(nullptr);
  EXPECT_EQ(static_cast<TSectionQD*>(qd->Items[0])->DE()->Count(), 1u);
  EXPECT_EQ(w.Read(qd->Items[0], "DE.SUM.Amount"), "0");
}

TEST(CheckSection, BillCodesCountOverTheProjectAndPricesAreRemembered) {
  World w;
  TLHFBFXDataList list;
  Add(list, Bill(9, "010101001001", 10));
  Add(list, Bill(9, "010101001999", 12));  // same first 9 characters, same name/unit: same key
  Add(list, Bill(9, "B", 10));
  (*w.ctx.BillCodeCounts)["010101001001"].SetCount(2);
  (*w.ctx.BillCodeCounts)["B"].SetCount(1);
  TSectionAdapter a;
  a.SetDataList(&list);
  a.SetContext(&w.ctx);
  auto qd = a.GetQDList(nullptr);
  // HasSameCode takes its answer from the project-wide count in the context. "010101001001" was
  // counted twice and reads True; "B" was counted once and reads False.
  EXPECT_EQ(w.Read(qd->Items[0], "HasSameCode"), "True");
  EXPECT_EQ(w.Read(qd->Items[2], "HasSameCode"), "False");
  EXPECT_EQ(w.Read(qd->Items[0], "QDNoSameUnitPrice"), "False");
  EXPECT_EQ(w.Read(qd->Items[1], "QDNoSameUnitPrice"), "True");
  // A second reading without clearing: the first item still matches its own reference.
  EXPECT_EQ(w.Read(qd->Items[0], "QDNoSameUnitPrice"), "False");
}

TEST(CheckSection, AWriteRefusedByTheHandlerLeavesTheRecord) {
  World w;
  TLHFBFXDataList list;
  Add(list, Bill(9, "X", 5));
  TSectionAdapter a;
  a.SetDataList(&list);
  a.SetContext(&w.ctx);
  std::string seenName;
  double seenOld = 0;
  // The handler receives the member name upper-cased along with the old value. Setting allow to
  // false leaves the record unchanged.
  a.SetOnSetValue([&](TObject*, const std::string& name, const Value& oldValue, Value&, bool& allow) {
    seenName = name;
    seenOld = oldValue.AsDouble();
    allow = false;
  });
  auto rows = a.GetAllRows();
  w.Read(rows->Items[0], "UnitPrice := 7");
  EXPECT_EQ(list.GetItem(0)->Rec.UnitPrice, 5);
  EXPECT_EQ(seenName, "UNITPRICE");
  EXPECT_EQ(seenOld, 5);
  // This handler leaves allow as it is and replaces the new value, so the write goes through with
  // 8 instead of 7.
  a.SetOnSetValue([](TObject*, const std::string&, const Value&, Value& nv, bool&) { nv = Value(8.0); });
  w.Read(rows->Items[0], "UnitPrice := 7");
  EXPECT_EQ(list.GetItem(0)->Rec.UnitPrice, 8);
}

TEST(CheckMaterial, SameResourceOtherPriceAndSpecifications) {
  World w;
  TLHRCJUnitDataList list;
  for (double price : {10.0, 12.0, 10.0}) {
    RCJUnitRecord r;
    r.Code = "C1";
    r.Name = "水泥";
    r._Unit = "t";
    r.UnitPrice = price;
    Add(list, r);
  }
  list.GetItem(0)->Rec.Specs = "A|B|";
  list.GetItem(0)->Rec.Spec = "a";
  TMaterialAdapter a;
  a.SetDataList(&list);
  a.SetContext(&w.ctx);
  auto rows = a.GetAllRows();
  // Reading twice checks that the remembered prices give the same answers on a repeated read.
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(w.Read(rows->Items[0], "SameCLDiffPrice"), "False");
    EXPECT_EQ(w.Read(rows->Items[1], "SameRGDiffPrice"), "True");
    EXPECT_EQ(w.Read(rows->Items[2], "SameJXDiffPrice"), "False");
  }
  EXPECT_EQ(w.Read(rows->Items[0], "ErrorSpec"), "False");
  // The lower-case spec "a" is found in the allowed list "A|B|".
  EXPECT_EQ(w.Read(rows->Items[0], "IsGGInBXGG"), "True");
  EXPECT_EQ(w.Read(rows->Items[0], "MainCLGGXXCheck"), "True");
  EXPECT_EQ(w.Read(rows->Items[1], "ErrorSpec"), "False");  // no allowed 规格 values
  EXPECT_EQ(w.Read(rows->Items[0], "HasSameCode"), "True");
  // The breakdown members need the bill-item lists, which the JG table never has.
  EXPECT_THROW(w.Read(rows->Items[0], "CompareExistRCJStrRGCLJX"), std::exception);
  // "|A||B|" splits into four pieces.
  EXPECT_EQ(SpecPieces("|A||B|").size(), 4u);
  // Both values round to the same three-decimal price.
  EXPECT_DOUBLE_EQ(RoundPrice3(1.2345), RoundPrice3(1.2349));
}

TEST(CheckFee, SubTotalsMarkersAndAgencyFee) {
  World w;
  TLHOOUnitDataList other;
  const char* marks[] = {"X", "Unit_WorkFeeBegin", "", "", "Unit_WorkFeeTotal"};
  double sums[] = {1000, 1, 10, 20, 0};
  for (int i = 0; i < 5; ++i) {
    OOUnitRecord r;
    r.MarkCode = marks[i];
    r.SumPrice = sums[i];
    Add(other, r);
  }
  other.GetItem(3)->Rec.MarkCode = "own";
  TOtherAdapter oa;
  oa.SetDataList(&other);
  oa.SetContext(&w.ctx);
  auto rows = oa.GetAllRows();
  // SubTotal sums the rows between the Unit_WorkFeeBegin marker and the total row: 10 + 20 = 30.
  EXPECT_EQ(w.Read(rows->Items[4], "SubTotal"), "30");
  EXPECT_EQ(w.Read(rows->Items[2], "RGXJ"), "10");
  EXPECT_EQ(w.Read(rows->Items[3], "RGXJ"), "0");  // carries its own mark code
  other.GetItem(1)->Rec.MarkCode = "none";
  // Without a begin marker, the sum takes every row above the total: 1000 + 1 + 10 + 20 = 1031.
  EXPECT_EQ(w.Read(rows->Items[4], "SubTotal"), "1031");

  TLHFetchFeeDataList fee;
  FetchFeeRecord total;
  total.MarkCode = "Prj_Mon_Total";
  total.SumPrice = 1000000;
  Add(fee, total);
  FetchFeeRecord agency;
  agency.Fee = 2;
  agency.Sbz = "30000";
  Add(fee, agency);
  TInfomationAdapter ia;
  ia.SetDataList(&fee);
  ia.SetContext(&w.ctx);
  auto frows = ia.GetAllRows();
  // With Sbz 30000 and Fee 2 against a Prj_Mon_Total of 1,000,000, ZBDLF reads 30000.
  EXPECT_EQ(w.Read(frows->Items[1], "ZBDLF"), "30000");
  fee.GetItem(1)->Rec.Sbz = "10000";
  // With Sbz 10000 it reads 20000, which is 2 percent of the 1,000,000 total.
  EXPECT_EQ(w.Read(frows->Items[1], "ZBDLF"), "20000");
  EXPECT_EQ(w.Read(frows->Items[1], "AqwmXX"), "");  // no project window below the whole level
}

}  // namespace
}  // namespace tl
