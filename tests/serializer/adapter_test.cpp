// The adapter layer: property order, adapters, factory and their assertion texts.
#include "tenderloom/Adapter/adapter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "tenderloom/Adapter/adapter_factory.h"
#include "tenderloom/Serializer/xml_serializer.h"
#include "test_util.h"

namespace tl {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Exercises the adapter layer through its interfaces: adapters hand out property lists, properties
// are found by name, and values are read and written on plain objects through an adapter and a
// property. Most tests take adapters from the standard test registry, so its classes and adapters
// are shared. The wide-class test builds a registry holding only one adapter. Failures are checked
// by exception type and, where the text matters, by a substring of what(). Names walks an
// adapter's property list from index 0 to GetCount()-1 and returns the names in that order, so
// ordering tests see the adapter's own order.
std::vector<std::string> Names(IAdapter& a) {
  IPtr<IPropertys> props;
  a.GetPropertys(props);
  std::vector<std::string> out;
  IPtr<IProperty> p;
  for (int32_t i = 0; i < props->GetCount(); ++i) {
    props->GetItem(i, p);
    out.push_back(p->GetName());
  }
  return out;
}

TEST(PropertyOrder, ComparesWithBit0x20ClearedAndShorterPrefixFirst) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"Code", "ShiftCode", -1}, {"GongChengLiang", "GUID", -1},
      {"GUID", "GuiFei", -1},    {"guid", "GUID", 0},
      {"Id", "ID", 0},           {"Tax", "TaxRate", -1},
      {"A1", "AB", -1},  // digits sort before letters
      {"A_", "AZ", 1},   // '_' (0x5F) stays above the letters
  };
  for (const auto& c : cases) {
    // (r > 0) - (r < 0) folds any magnitude to -1, 0 or 1, so only the sign is compared. With bit
    // 0x20 cleared, 'o' (0x6F) becomes 0x4F, below 'U' (0x55), so GongChengLiang sorts before
    // GUID. '1' (0x31) becomes 0x11, below 'B' (0x42). '_' (0x5F) already has the bit clear and
    // stays above 'Z' (0x5A).
    int r = ComparePropertyNames(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
}

TEST(PropertyOrder, AdaptersListPublishedPropertiesSorted) {
  auto reg = test::StdRegistry();
  IPtr<IAdapter> shift, fenbu, list;
  reg->Adapters.GetAdapterByClass(TShift::StaticClassInfo(), shift);
  EXPECT_THAT(Names(*shift), ElementsAre("Code", "ShiftCode"));
  reg->Adapters.GetAdapterByClass(FenBu::StaticClassInfo(), fenbu);
  auto n = Names(*fenbu);
  // Beyond the first four names and the last, only the order of the 33 names is checked, using the
  // same comparison the adapter sorts by.
  ASSERT_EQ(n.size(), 33u);
  EXPECT_THAT(std::vector<std::string>(n.begin(), n.begin() + 4),
              ElementsAre("AnZhuangFei", "AnZhuangFeiHeJia", "BeiZhu", "BianMa"));
  EXPECT_TRUE(std::is_sorted(n.begin(), n.end(), [](const std::string& x, const std::string& y) {
    return ComparePropertyNames(x, y) < 0;
  }));
  EXPECT_EQ(n.back(), "ZiMu");
  // A container lists "Items" after its (no) published properties; a list adapter likewise.
  reg->Adapters.GetAdapterByClass(FeiYongBiao::StaticClassInfo(), list);
  EXPECT_THAT(Names(*list), ElementsAre("Items"));
  IPtr<IAdapter> tlist;
  reg->Adapters.GetAdapterByClass(TList::StaticClassInfo(), tlist);
  EXPECT_THAT(Names(*tlist), ElementsAre("Items"));
}

// A class publishing exactly the three names of the ordering example.
struct T3 : TObject {
  TL_DECLARE_CLASS(T3)
  std::string GUID;
  double GuiFei = 0, GongChengLiang = 0;
};
// The three properties are registered out of sorted order, so the order expected below can only
// come from the adapter's own sorting.
TL_DEFINE_CLASS(T3, TObject) {
  b.String("GUID", &T3::GUID);
  b.Float("GuiFei", &T3::GuiFei);
  b.Float("GongChengLiang", &T3::GongChengLiang);
}

TEST(PropertyOrder, GongChengLiangGuidGuiFeiAsOnePublishedSet) {
  TCGSAdapter a(T3::StaticClassInfo());
  EXPECT_THAT(Names(a), ElementsAre("GongChengLiang", "GUID", "GuiFei"));
}

TEST(Propertys, FindIgnoresAsciiCaseAndAddRejectsNil) {
  IPtr<IPropertysBuilder> props(new TPropertys());
  props->Add(IPtr<IProperty>(new TProperty(pk::LongString, "MingCheng")));
  IPtr<IProperty> p;
  props->Find("MINGCHENG", p);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->GetName(), "MingCheng");
  // p still holds the first match here, and it must come back empty, so a miss clears the out
  // parameter rather than keeping the earlier property.
  props->Find("Other", p);
  EXPECT_FALSE(p);
  EXPECT_THROW(props->Add(IPtr<IProperty>()), EAssertionFailed);
  // The property list answers both of its identities.
  EXPECT_TRUE(props.Query<IPropertys>());
}

TEST(Adapters, AssertionTexts) {
  auto reg = test::StdRegistry();
  // Wrong base class for a container adapter.
  try {
    // The adapter's constructor checks the class's base and throws, so FAIL() is reached only when
    // no assertion is raised.
    TCollectionAdapter bad(FeiYong::StaticClassInfo());
    FAIL();
  } catch (const EAssertionFailed& e) {
    EXPECT_THAT(e.what(), HasSubstr("Class Must Inherted From TCollection"));
    EXPECT_THAT(e.what(), HasSubstr("Adapter\\uTArrayAdapter"));
  }
  try {
    TListAdapter bad(FeiYong::StaticClassInfo());
    FAIL();
  } catch (const EAssertionFailed& e) {
    EXPECT_THAT(e.what(), HasSubstr("Class Must Inherted From TList"));
  }
  // A value read through a class property.
  IPtr<IAdapter> a;
  reg->Adapters.GetAdapterByClass(FenBu::StaticClassInfo(), a);
  IPtr<IPropertys> props;
  a->GetPropertys(props);
  IPtr<IProperty> zimu;
  props->Find("ZiMu", zimu);
  FenBu row;
  Value v;
  try {
    // ZiMu is a class property, not a value property, so GetValue asserts instead of filling v.
    a->GetValue(row, zimu.get(), v);
    FAIL();
  } catch (const EAssertionFailed& e) {
    EXPECT_THAT(e.what(), HasSubstr("必须是值类型属性"));
  }
  // Second adapter and second create function for one class.
  EXPECT_THROW(reg->Adapters.RegisterAdapter<TCGSAdapter>(FenBu::StaticClassInfo()),
               EAssertionFailed);
  // The standard registry already holds an adapter and a create function for FenBu, so both second
  // registrations assert, and this text names the class.
  try {
    reg->RegisterCreateFunction(FenBu::StaticClassInfo(), [] { return std::make_unique<FenBu>(); });
    FAIL();
  } catch (const EAssertionFailed& e) {
    EXPECT_THAT(e.what(), HasSubstr("FenBu注册有误."));
  }
  // No adapter for a class: the key-range error; a nil object: an assertion.
  IPtr<IAdapter> none;
  EXPECT_THROW(reg->Adapters.GetAdapterByClass(TObjectQueue::StaticClassInfo(), none),
               EKeyRangeError);
  EXPECT_THROW(reg->Adapters.GetAdapter(nullptr, none), EAssertionFailed);
}

TEST(Adapters, NullAdapterMapsMinusOne) {
  auto reg = test::StdRegistry();
  IPtr<IAdapter> a;
  reg->Adapters.GetAdapterByClass(FeiYong::StaticClassInfo(), a);
  IPtr<IPropertys> props;
  a->GetPropertys(props);
  IPtr<IProperty> dong, fei, name;
  props->Find("DongShu", dong);
  props->Find("FeiLv", fei);
  props->Find("MingCheng", name);
  FeiYong f;
  // -1 is the empty value for both the integer DongShu and the float FeiLv, and each reads back as
  // null, while 0 stays a real int32 value. Writing null or an empty text stores -1 again, null
  // into a text stores "", and a text that does not parse as a number raises EConvertError.
  f.DongShu = -1;
  f.FeiLv = -1;
  Value v;
  a->GetValue(f, dong.get(), v);
  EXPECT_TRUE(v.IsNull());
  a->GetValue(f, fei.get(), v);
  EXPECT_TRUE(v.IsNull());
  f.DongShu = 0;
  a->GetValue(f, dong.get(), v);
  EXPECT_EQ(v, Value(int32_t(0)));
  a->SetValue(f, dong.get(), Value::Null());
  a->SetValue(f, fei.get(), Value(""));
  a->SetValue(f, name.get(), Value::Null());
  EXPECT_EQ(f.DongShu, -1);
  EXPECT_EQ(f.FeiLv, -1.0);
  EXPECT_EQ(f.MingCheng, "");
  a->SetValue(f, fei.get(), Value("0.25"));
  EXPECT_EQ(f.FeiLv, 0.25);
  EXPECT_THROW(a->SetValue(f, fei.get(), Value("abc")), EConvertError);
}

// A class with more published values than the fixed buffers of 128 the format once had.
struct TWide : TObject {
  TL_DECLARE_CLASS(TWide)
  std::vector<int32_t> v = std::vector<int32_t>(200, 0);
};
// The class info is built once, in a function-local static, with 200 integer properties P000 to
// P199. Each getter and setter captures its own index i, and the setter narrows AsInt64() to
// int32_t.
const ClassInfo& TWide::StaticClassInfo() {
  static const ClassInfo info =
      MakeClassInfo<TWide>("TWide", &TObject::StaticClassInfo(), [](ClassBuilder<TWide>& b) {
        for (int i = 0; i < 200; ++i) {
          char name[16];
          std::snprintf(name, sizeof name, "P%03d", i);
          b.Custom(
              name, PropKind::Integer, [i](const TWide& o) { return Value(o.v[size_t(i)]); },
              [i](TWide& o, const Value& x) { o.v[size_t(i)] = int32_t(x.AsInt64()); });
        }
      });
  return info;
}

TEST(Adapters, MoreThan128AttributesRoundTrip) {
  SerializerRegistry reg;
  reg.Adapters.RegisterAdapter<TCGSAdapter>(TWide::StaticClassInfo());
  TWide w;
  // Each element gets 3i+1, for example P000 = 1 and P199 = 598, so a value written back to the
  // wrong index changes the compared vector.
  for (int i = 0; i < 200; ++i) w.v[size_t(i)] = i * 3 + 1;
  std::ostringstream out;
  TXMLSerializer(reg, TWide::StaticClassInfo(), {}).Serialize(out, &w);
  std::istringstream in(out.str());
  auto back = TXMLSerializer(reg, TWide::StaticClassInfo(), {}).Deserialize(in);
  ASSERT_TRUE(back);
  EXPECT_EQ(static_cast<TWide&>(*back).v, w.v);
}

TEST(Collections, AddItemChecksTheItemClass) {
  auto reg = test::StdRegistry();
  IPtr<IAdapter> a;
  reg->Adapters.GetAdapterByClass(FeiYongBiao::StaticClassInfo(), a);
  auto* arr = dynamic_cast<TArrayAdapter*>(a.get());
  ASSERT_NE(arr, nullptr);
  FeiYongBiao table;
  // AddItem takes the new item into the table and sets its Collection back pointer. An item of
  // another class asserts, and a target that is not a collection fails the cast with EInvalidCast.
  arr->AddItem(table, std::make_unique<FeiYong>());
  EXPECT_EQ(table.Count(), 1u);
  EXPECT_EQ(table.At(0)->Collection, &table);
  EXPECT_THROW(arr->AddItem(table, std::make_unique<QiTa>()), EAssertionFailed);
  FeiYong notACollection;
  EXPECT_THROW(arr->AddItem(notACollection, std::make_unique<FeiYong>()), EInvalidCast);
  // SetItems replaces the items with the queued ones.
  TObjectQueue q;
  q.OwnsItems = true;
  q.Items.push_back(new FeiYong());
  q.Items.push_back(new FeiYong());
  // The table ends with 2 items, not 3, so the item added above is replaced, and the queue is left
  // empty because its items moved into the table.
  arr->SetItems(table, q);
  EXPECT_EQ(table.Count(), 2u);
  EXPECT_TRUE(q.Empty());
}

}  // namespace
}  // namespace tl
