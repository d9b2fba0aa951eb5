// Record views: sentinels, text widths, derived members.
#include <gtest/gtest.h>

#include "tenderloom/base/byte_stream.h"
#include "tenderloom/base/reflection.h"
#include "tenderloom/checks/cgs_classes.h"
#include "tenderloom/checks/cgs_expression.h"
#include "tenderloom/checks/dzpb_file.h"

namespace tl {
namespace {

// Reads translate a new record's sentinels per member: Amount and Id report 0, while ControlPrice
// passes -1 through.
TEST(RecordViews, SentinelReadsAndPlainWrites) {
  FBFXRecord r;  // every double -1.0, every Int32 -1
  TFBFX v(&r);
  EXPECT_EQ(GetPropValue(v, "Amount"), Value(0.0));         // D
  EXPECT_EQ(GetPropValue(v, "ControlPrice"), Value(-1.0));  // R
  EXPECT_EQ(GetPropValue(v, "Id"), Value(int32_t(0)));      // I
  // The sentinel in iType comes back as byte 255.
  EXPECT_EQ(GetPropValue(v, "iType"), Value::FromByte(255));
  SetPropValue(v, "SumPrice", Value(0.0));
  EXPECT_EQ(r.SumPrice, 0.0);
  EXPECT_EQ(GetPropValue(v, "SumPrice"), Value(0.0));
  // Writes store -1 as given, with no sentinel translation.
  SetPropValue(v, "Id", Value(int32_t(-1)));
  EXPECT_EQ(r.Id, -1);
  // A value outside 0..255 for the byte member, or non-numeric text, raises EConvertError.
  EXPECT_THROW(SetPropValue(v, "iType", Value(int32_t(300))), EConvertError);
  EXPECT_THROW(SetPropValue(v, "Amount", Value("abc")), EConvertError);
}

// Code keeps at most 20 GBK bytes, two per Chinese character.
TEST(RecordViews, TextsAreCutToTheirGbkWidth) {
  FBFXRecord r;
  TFBFX v(&r);
  SetPropValue(v, "Code", Value(std::string(30, '1')));
  EXPECT_EQ(r.Code, std::string(20, '1'));
  SetPropValue(v, "Code", Value("中文中文中文中文中文中文"));  // 24 GBK bytes
  EXPECT_EQ(r.Code, "中文中文中文中文中文");                   // 20 bytes, no half character
  // 1 + 10 × 2 = 21 bytes; cutting at 20 would split the tenth character, so that character goes
  // whole and 19 bytes remain.
  SetPropValue(v, "Code", Value("a中文中文中文中文中文"));     // 21 bytes: the last is dropped
  EXPECT_EQ(r.Code, "a中文中文中文中文中");                    // 19 bytes
  // Name is capped at 511 bytes, and the RCJ view's _Unit at 10.
  SetPropValue(v, "Name", Value(std::string(600, 'x')));
  EXPECT_EQ(r.Name.size(), 511u);
  TRCJ rcj(new RCJUnitRecord);
  SetPropValue(rcj, "_Unit", Value("123456789012"));
  EXPECT_EQ(rcj.Rec()->_Unit, "1234567890");
  delete rcj.Rec();
}

// With MarkCode empty the view derives one from UniqueCode; a stored MarkCode wins.
TEST(RecordViews, DerivedMarkCodeFromTheUid) {
  FetchFeeRecord r;
  TryStrToGUID("{0A1B2C3D-0000-1111-2222-EEEEFFFF0000}", r.UniqueCode);
  TFee v(&r);
  EXPECT_EQ(GetPropValue(v, "MarkCode"), Value("ABCDEEEEFFFF"));
  EXPECT_TRUE(r.MarkCode.empty());  // derived, not stored
  r.MarkCode = "Single_Total";
  EXPECT_EQ(GetPropValue(v, "MarkCode"), Value("Single_Total"));
  TGUID digits{};
  TryStrToGUID("{01234567-0123-0123-0123-012345678901}", digits);
  EXPECT_EQ(DerivedMarkCode(digits), "");
}

// BZEX reads the remark Sbz as a number, and 0 when it holds none.
TEST(RecordViews, NumberInTheRemark) {
  OOUnitRecord r;
  TOO v(&r);
  r.Sbz = "12.5";
  EXPECT_EQ(GetPropValue(v, "BZEX"), Value(12.5));
  r.Sbz = "说明";
  EXPECT_EQ(GetPropValue(v, "BZEX"), Value(0.0));
  // As a double, 0.1 + 0.2 is 0.30000000000000004, yet the remark stores the text 0.3.
  SetPropValue(v, "BZEX", Value(0.1 + 0.2));
  EXPECT_EQ(r.Sbz, "0.3");
}

// BJFSumRGF shows SumRGF only while LimitedSumPrice is the -1 sentinel; with a limit of 1000 it
// reads 0, yet writes still reach SumRGF.
TEST(RecordViews, SeparateLabourSumsOfLimitedItems) {
  FBFXRecord r;
  TFBFX v(&r);
  r.SumRGF = 80;
  EXPECT_EQ(GetPropValue(v, "BJFSumRGF"), Value(80.0));
  r.LimitedSumPrice = 1000;
  EXPECT_EQ(GetPropValue(v, "BJFSumRGF"), Value(0.0));
  SetPropValue(v, "BJFSumRGF", Value(5.0));
  EXPECT_EQ(r.SumRGF, 5.0);
  // LimitedSumPrice is -1 again, but the set CLLimitedPrice makes BJFSumJXF read 0.
  r.LimitedSumPrice = -1;
  r.CLLimitedPrice = 0;  // anything but the sentinel
  EXPECT_EQ(GetPropValue(v, "BJFSumJXF"), Value(0.0));
}

// Writing a price recomputes nothing: SumPrice and Risk keep their stored values.
TEST(RecordViews, WritesTouchOnlyTheirOwnField) {
  OOUnitRecord o;
  o.SumPrice = 50;
  TOO oo(&o);
  SetPropValue(oo, "UnitPrice", Value(3.0));
  EXPECT_EQ(o.SumPrice, 50.0);
  OrganiseMeasureRecord m;
  m.Risk = 7;
  m.SumPrice = 9;
  TOrg org(&m);
  SetPropValue(org, "Fee", Value(1.0));
  SetPropValue(org, "UnitPrice", Value(2.0));
  EXPECT_EQ(m.Risk, 7.0);
  EXPECT_EQ(m.SumPrice, 9.0);
}

// Each view class has a fixed property count and order, checked by the count and by the first and
// last names.
TEST(RecordViews, PropertyCountsAndOrder) {
  struct Case {
    const ClassInfo& cls;
    size_t count;
    const char* first;
    const char* last;
  } cases[] = {{TFBFX::StaticClassInfo(), 36, "Id", "BJFSumJXF"},
               {TFee::StaticClassInfo(), 19, "Code", "CheckSYF"},
               {TOO::StaticClassInfo(), 11, "Id", "sWorkArea"},
               {TRCJ::StaticClassInfo(), 14, "Id", "CLType"},
               {TOrg::StaticClassInfo(), 17, "Amount", "ControlPrice"}};
  for (const Case& c : cases) {
    auto props = c.cls.Properties();
    ASSERT_EQ(props.size(), c.count) << c.cls.name;
    EXPECT_EQ(props.front()->name, c.first);
    EXPECT_EQ(props.back()->name, c.last);
  }
  // A view over a null record is refused at construction.
  EXPECT_THROW(TFBFX(static_cast<FBFXRecord*>(nullptr)), std::invalid_argument);
}

}  // namespace
}  // namespace tl

namespace tl {
namespace {

// A rule writes through a view into the record object; the owner's WriteBack puts the record
// into the section image byte for byte.
TEST(RecordViews, RuleWritesReachTheSectionImageThroughWriteBack) {
  FBFXRecord stored;
  stored.Id = 5;
  stored.Code = "010101001001";
  stored.Name = "挖一般土方";
  stored.Amount = 12.5;
  stored.UnitPrice = 8;
  TLHFBFXDataList list("", 0, 0, FBFXRecord::kVersion);
  std::string& image = list.GetStream();
  ByteWriter w(image);
  // The header is an 8-byte total size counting the 12-byte header plus one record, then a 4-byte
  // count of 1, so the record starts at offset 12.
  w.I64(12 + int64_t(FBFXRecord::kSize));
  w.I32(1);
  image += EncodeRecord(stored);
  // The item remembers its list and offset 12 and holds the decoded record in Rec.
  auto item = std::make_unique<TLHFBFXData>(&list, 12);
  ASSERT_TRUE(DecodeRecord(std::string_view(image).substr(12), item->Rec));
  TLHFBFXData* data = item.get();
  list.Items.push_back(std::move(item));

  TCGSFactory factory;
  RegisterCGSClasses(factory);
  TCGSExpression expr(factory);
  TFBFX view(data);
  Value v;
  expr.Evaluate("SumPrice := Amount * UnitPrice", &view, v);
  EXPECT_EQ(v, Value(100.0));
  expr.Evaluate("Name", &view, v);
  EXPECT_EQ(v, Value("挖一般土方"));

  std::string error;
  // WriteBack encodes Rec into the list's image at the item's offset and reports failure in error.
  ASSERT_TRUE(data->WriteBack(&error)) << error;
  FBFXRecord back;
  // Decoding at offset 12 again shows the new SumPrice with Name and Amount unchanged.
  ASSERT_TRUE(DecodeRecord(std::string_view(image).substr(12), back));
  EXPECT_EQ(back.SumPrice, 100.0);
  EXPECT_EQ(back.Name, "挖一般土方");
  EXPECT_EQ(back.Amount, 12.5);
}

}  // namespace
}  // namespace tl
