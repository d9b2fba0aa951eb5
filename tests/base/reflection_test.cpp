/*
 * Exercises the reflection layer, where TL_DECLARE_CLASS gives a class its ClassInfo and
 * TL_DEFINE_CLASS fills that info through a builder b, one typed entry per member. The fixture
 * classes TBase, TLeaf and TDerived cover every property kind, an owned and a referenced object, a
 * computed read-only value, a conditionally stored field and an item list. The tests check
 * case-insensitive lookup along ancestors, the listing order, how values convert or are refused,
 * and defaults and stored flags. They also check object ownership, the per-thread write observer,
 * list access and the class registry.
 */
#include "tenderloom/base/reflection.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace rt {

enum class Shade { Light, Dark, Auto };

struct TBase : tl::TObject {
  TL_DECLARE_CLASS(TBase)
  int32_t Width = 0;
  std::string Caption;
};

struct TLeaf : tl::TObject {
  TL_DECLARE_CLASS(TLeaf)
  double Rate = 0;
};

struct TDerived : TBase {
  TL_DECLARE_CLASS(TDerived)
  bool Visible = true;
  Shade Tone = Shade::Light;
  uint32_t ID = 0;
  int64_t Big = 0;
  double When = 0;
  tl::Value Any;
  std::vector<std::string> Lines;
  // Leaf is owned through the unique_ptr, while Link only refers to an object someone else keeps
  // alive.
  std::unique_ptr<TLeaf> Leaf;
  TLeaf* Link = nullptr;
  int32_t hidden = 7;
  std::vector<std::unique_ptr<TLeaf>> Items;
};

// The builder records properties in the order they are declared; Default(0) sets hasDefault, which
// Caption lacks.
TL_DEFINE_CLASS(TBase, tl::TObject) {
  b.Integer("Width", &TBase::Width).Default(0);
  b.String("Caption", &TBase::Caption);
}

TL_DEFINE_CLASS(TLeaf, tl::TObject) { b.Float("Rate", &TLeaf::Rate); }

TL_DEFINE_CLASS(TDerived, TBase) {
  b.Bool("Visible", &TDerived::Visible).Default(true);
  // The names are listed in ordinal order, so "slDark" is ordinal 1; "TShade" becomes the
  // property's typeName, and Default(0) is kept as the name "slLight".
  b.Enum("Tone", &TDerived::Tone, {"slLight", "slDark", "slAuto"}, "TShade").Default(0);
  b.Cardinal("ID", &TDerived::ID);
  b.Int64("Big", &TDerived::Big);
  b.DateTime("When", &TDerived::When);
  b.Variant("Any", &TDerived::Any);
  b.Strings("Lines", &TDerived::Lines);
  b.Object("Leaf", &TDerived::Leaf, TLeaf::StaticClassInfo());
  b.ObjectRef("Link", &TDerived::Link, TLeaf::StaticClassInfo());
  // A getter with a null setter makes the property read-only, and Stored(false) means it is never
  // stored; the getter gives Width times two.
  b.Custom(
       "Twice", tl::PropKind::Integer,
       [](const TDerived& o) { return tl::Value(o.Width * 2); }, nullptr)
      .Stored(false);
  // The predicate receives a plain TObject and casts it back to TDerived to read the field.
  b.Integer("Hidden", &TDerived::hidden).StoredIf([](const tl::TObject& o) {
    return static_cast<const TDerived&>(o).hidden != 7;
  });
  // The item list is registered apart from the properties: it is found by FindList and does not
  // appear in Properties().
  b.List(&TDerived::Items, &TLeaf::StaticClassInfo());
}

}  // namespace rt

namespace tl {
namespace {

using rt::TBase;
using rt::TDerived;
using rt::TLeaf;

TEST(Reflection, FindsPropertiesCaseInsensitivelyAlongAncestors) {
  const ClassInfo& ci = TDerived::StaticClassInfo();
  struct Case {
    const char* asked;
    const char* found;
  } cases[] = {{"Width", "Width"},     {"width", "Width"}, {"WIDTH", "Width"},
               {"caption", "Caption"}, {"tone", "Tone"},   {"vIsIbLe", "Visible"}};
  for (const auto& c : cases) {
    const PropInfo* p = ci.FindProperty(c.asked);
    ASSERT_NE(p, nullptr) << c.asked;
    EXPECT_EQ(p->name, c.found);
  }
  // A name that is only a prefix does not match, and an empty name finds nothing.
  EXPECT_EQ(ci.FindProperty("Widt"), nullptr);
  EXPECT_EQ(ci.FindProperty(""), nullptr);
  // Lookups walk only toward ancestors, so a base class never sees a property of its descendants.
  EXPECT_EQ(TBase::StaticClassInfo().FindProperty("Visible"), nullptr);  // not upwards

  TDerived d;
  // The text "42" is converted to the integer kind on the way in.
  SetPropValue(d, "WIDTH", Value("42"));
  EXPECT_EQ(d.Width, 42);
  EXPECT_EQ(GetPropValue(d, "width"), Value(42));
}

TEST(Reflection, PropertiesListAncestorsFirstInDeclarationOrder) {
  std::vector<std::string> names;
  for (const PropInfo* p : TDerived::StaticClassInfo().Properties()) names.push_back(p->name);
  EXPECT_EQ(names, (std::vector<std::string>{"Width", "Caption", "Visible", "Tone", "ID", "Big",
                                             "When", "Any", "Lines", "Leaf", "Link", "Twice",
                                             "Hidden"}));
}

// A redeclared name takes the inherited entry's slot with its new spelling and default, so the
// result reads WIDTH, Caption, then the new Extra.
TEST(Reflection, RedeclaredPropertyKeepsItsInheritedPlace) {
  ClassInfo redeclared;
  redeclared.name = "TRedeclared";
  redeclared.parent = &TBase::StaticClassInfo();
  ClassBuilder<TBase> b(redeclared);
  b.Integer("Extra", &TBase::Width);
  b.Integer("WIDTH", &TBase::Width).Default(5);
  std::vector<std::string> names;
  for (const PropInfo* p : redeclared.Properties()) names.push_back(p->name);
  EXPECT_EQ(names, (std::vector<std::string>{"WIDTH", "Caption", "Extra"}));
  EXPECT_EQ(redeclared.FindProperty("width")->defaultValue, Value(5));
}

TEST(Reflection, ClassIdentityAndInheritance) {
  TDerived d;
  EXPECT_EQ(d.ClassName(), "TDerived");
  EXPECT_TRUE(d.InheritsFrom(TBase::StaticClassInfo()));
  EXPECT_TRUE(d.InheritsFrom(TObject::StaticClassInfo()));
  EXPECT_FALSE(d.InheritsFrom(TLeaf::StaticClassInfo()));
  auto made = TDerived::StaticClassInfo().Create();
  EXPECT_EQ(made->ClassName(), "TDerived");
  // TObject's own info cannot create an instance and throws.
  EXPECT_THROW(TObject::StaticClassInfo().Create(), EPropertyError);
}

TEST(Reflection, EnumsAndBooleansTravelAsNames) {
  TDerived d;
  EXPECT_EQ(GetPropValue(d, "Tone"), Value("slLight"));
  SetPropValue(d, "Tone", Value("SLDARK"));  // identifiers match without case
  EXPECT_EQ(d.Tone, rt::Shade::Dark);
  SetPropValue(d, "Tone", Value(2));  // ordinals are accepted too
  EXPECT_EQ(GetPropValue(d, "Tone"), Value("slAuto"));
  EXPECT_THROW(SetPropValue(d, "Tone", Value("slNone")), EConvertError);
  // Ordinal 3 lies past the three names and is refused; the line after it checks that the refusal
  // left the earlier slAuto in place.
  EXPECT_THROW(SetPropValue(d, "Tone", Value(3)), EConvertError);
  EXPECT_EQ(d.Tone, rt::Shade::Auto);

  EXPECT_EQ(GetPropValue(d, "Visible"), Value(true));
  EXPECT_EQ(GetPropValue(d, "Visible").AsText(), "True");
  const PropInfo* visible = d.ClassType().FindProperty("visible");
  // Read by names, a Boolean property gives the text "True" instead of a Boolean value.
  EXPECT_EQ(GetPropValueAsNames(d, *visible), Value("True"));  // the rule model's reading
  EXPECT_EQ(GetPropValueAsNames(d, *d.ClassType().FindProperty("Tone")), Value("slAuto"));
  SetPropValue(d, "Visible", Value("False"));
  EXPECT_FALSE(d.Visible);
  SetPropValue(d, "Visible", Value("true"));
  EXPECT_TRUE(d.Visible);

  const PropInfo* tone = TDerived::StaticClassInfo().FindProperty("Tone");
  EXPECT_EQ(tone->typeName, "TShade");
  EXPECT_EQ(tone->EnumOrdinal("sldark"), 1);
  EXPECT_EQ(TDerived::StaticClassInfo().FindProperty("Visible")->typeName, "Boolean");
  EXPECT_EQ(TDerived::StaticClassInfo().FindProperty("Leaf")->typeName, "TLeaf");
}

TEST(Reflection, ValueKindsConvertOrRefuse) {
  TDerived d;
  // 4000000000 exceeds the largest int32 but fits within uint32's maximum of 4294967295.
  SetPropValue(d, "ID", Value("4000000000"));
  EXPECT_EQ(d.ID, 4000000000u);
  EXPECT_EQ(GetPropValue(d, "ID").kind(), Value::Kind::UInt32);
  EXPECT_THROW(SetPropValue(d, "ID", Value(-1)), EConvertError);
  // 2^40 is outside the int32 range of Width.
  EXPECT_THROW(SetPropValue(d, "Width", Value(int64_t{1} << 40)), EConvertError);
  EXPECT_THROW(SetPropValue(d, "Width", Value("abc")), EConvertError);
  EXPECT_EQ(d.Width, 0);  // a refused value changes nothing
  const PropInfo* id = d.ClassType().FindProperty("ID");
  // 2^33 exceeds the uint32 maximum, and calling the setter directly still checks the range.
  EXPECT_THROW(id->set(d, Value(int64_t{1} << 33)), EConvertError);  // setters check too
  SetPropValue(d, "Big", Value("9000000000"));
  EXPECT_EQ(d.Big, 9000000000LL);
  SetPropValue(d, "When", Value("2000-02-29 18:00"));
  // The whole part counts days and the fraction is the time of day: 18/24 = 0.75 for 18:00.
  EXPECT_DOUBLE_EQ(d.When, 36585.75);
  EXPECT_EQ(GetPropValue(d, "When").kind(), Value::Kind::DateTime);
  SetPropValue(d, "Any", Value::Null());
  EXPECT_TRUE(d.Any.IsNull());
  SetPropValue(d, "Caption", Value(1.5));
  EXPECT_EQ(d.Caption, "1.5");
}

TEST(Reflection, StringListsTravelAsOneText) {
  TDerived d;
  // Both CRLF and LF separate lines, and a trailing break adds no empty line; reading joins with
  // CRLF and no trailing break.
  SetPropValue(d, "Lines", Value("a\r\nb\nc\r\n"));
  EXPECT_EQ(d.Lines, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(GetPropValue(d, "Lines"), Value("a\r\nb\r\nc"));
  // An empty line in the middle is kept, while empty text gives no lines at all.
  EXPECT_EQ(SplitLines("x\r\n\r\ny"), (std::vector<std::string>{"x", "", "y"}));
  EXPECT_TRUE(SplitLines("").empty());
}

TEST(Reflection, MissingAndReadOnlyPropertiesAreErrors) {
  TDerived d;
  EXPECT_THROW(GetPropValue(d, "Nope"), EPropertyError);
  EXPECT_THROW(SetPropValue(d, "Nope", Value(1)), EPropertyError);
  EXPECT_EQ(GetPropValue(d, "Twice"), Value(0));
  EXPECT_THROW(SetPropValue(d, "Twice", Value(1)), EPropertyError);
  EXPECT_TRUE(TDerived::StaticClassInfo().FindProperty("Twice")->IsReadOnly());
  // An object property cannot be set through a plain value.
  EXPECT_THROW(SetPropValue(d, "Leaf", Value(1)), EPropertyError);
}

TEST(Reflection, DefaultsAndStoredFlags) {
  const ClassInfo& ci = TDerived::StaticClassInfo();
  TDerived d;
  const PropInfo* width = ci.FindProperty("Width");
  EXPECT_TRUE(width->hasDefault);
  EXPECT_EQ(width->defaultValue, Value(0));
  EXPECT_FALSE(ci.FindProperty("Caption")->hasDefault);
  EXPECT_EQ(ci.FindProperty("Visible")->defaultValue, Value(true));
  // Defaults are kept in the form the getter gives, so they compare directly.
  EXPECT_EQ(ci.FindProperty("Tone")->defaultValue, Value("slLight"));
  EXPECT_EQ(GetPropValue(d, "Tone"), ci.FindProperty("Tone")->defaultValue);
  EXPECT_FALSE(ci.FindProperty("Twice")->IsStored(d));
  EXPECT_FALSE(ci.FindProperty("Hidden")->IsStored(d));
  d.hidden = 8;
  EXPECT_TRUE(ci.FindProperty("Hidden")->IsStored(d));
  // Width still counts as stored while it equals its default, so IsStored does not compare against
  // the default.
  EXPECT_TRUE(ci.FindProperty("Width")->IsStored(d));
}

TEST(Reflection, ObjectPropertiesOwnOrReference) {
  TDerived d;
  EXPECT_EQ(GetObjectProp(d, "Leaf"), nullptr);
  // An empty object property reads as the int64 value 0.
  EXPECT_EQ(GetPropValue(d, "Leaf"), Value(int64_t{0}));
  auto* leaf = new TLeaf;
  // The name matches without case, and the owning property takes over the raw pointer.
  SetObjectProp(d, "leaf", leaf);  // adopted
  EXPECT_EQ(d.Leaf.get(), leaf);
  SetPropValue(*GetObjectProp(d, "Leaf"), "Rate", Value("0.5"));
  EXPECT_DOUBLE_EQ(d.Leaf->Rate, 0.5);
  SetObjectProp(d, "Leaf", nullptr);  // frees what it held
  EXPECT_EQ(d.Leaf, nullptr);
  TBase wrong;
  // The reference property demands its declared class and refuses a TBase; nothing is taken, so
  // the stack object stays the caller's.
  EXPECT_THROW(SetObjectProp(d, "Link", &wrong), EPropertyError);
  // An owning property takes over even a misfit: it frees it and names its class in the error.
  try {
    SetObjectProp(d, "Leaf", new TBase);
    ADD_FAILURE() << "a misfit object was accepted";
  } catch (const EPropertyError& e) {
    EXPECT_NE(std::string(e.what()).find("TBase"), std::string::npos) << e.what();
  }
  EXPECT_EQ(d.Leaf, nullptr);
  TLeaf other;
  SetObjectProp(d, "Link", &other);
  EXPECT_EQ(d.Link, &other);
  // Asking for an object from a non-object property throws.
  EXPECT_THROW(GetObjectProp(d, "Width"), EPropertyError);
  const PropInfo* p = TDerived::StaticClassInfo().FindProperty("Leaf");
  EXPECT_EQ(p->objectClass, &TLeaf::StaticClassInfo());
  EXPECT_TRUE(p->ownsObject);
}

// The write observer hears of every value and object written on its thread, and of nothing
// read or refused; another thread's writes stay with that thread.
TEST(Reflection, TheWriteObserverHearsOfEveryWriteOnItsThread) {
  struct Log : IPropWriteObserver {
    std::vector<TObject*> objects;
    void Writing(TObject& obj) override { objects.push_back(&obj); }
  } log;
  TDerived d;
  TLeaf leaf;
  // Installing returns the previous observer, which is null at the start.
  EXPECT_EQ(SetPropWriteObserver(&log), nullptr);
  SetPropValue(d, "Width", Value(3));
  SetPropValue(leaf, "Rate", Value(0.5));
  SetObjectProp(d, "Link", &leaf);
  (void)GetPropValue(d, "Width");
  EXPECT_THROW(SetPropValue(d, "Twice", Value(1)), EPropertyError);
  // This write happens on another thread, whose observer setting is separate, so the log does not
  // hear of it.
  std::thread([&d] { SetPropValue(d, "Width", Value(4)); }).join();
  EXPECT_EQ(SetPropWriteObserver(nullptr), &log);
  SetPropValue(d, "Width", Value(5));
  // Three writes are heard, Width on d, Rate on leaf and Link on d; the read, the refused write,
  // the other thread's write and the write made after removal are absent.
  EXPECT_EQ(log.objects, (std::vector<TObject*>{&d, &leaf, &d}));
}

TEST(Reflection, ListClassesExposeTheirItems) {
  TDerived d;
  const ListInfo* list = d.ClassType().FindList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->itemClass, &TLeaf::StaticClassInfo());
  list->add(d, std::make_unique<TLeaf>());
  list->add(d, TLeaf::StaticClassInfo().Create());
  EXPECT_EQ(list->count(d), 2u);
  EXPECT_EQ(list->item(d, 1), d.Items[1].get());
  // An index past the last item gives null.
  EXPECT_EQ(list->item(d, 2), nullptr);
  // An item of the wrong class is refused and the count stays at 2.
  EXPECT_THROW(list->add(d, std::make_unique<TBase>()), EPropertyError);
  EXPECT_EQ(list->count(d), 2u);
  list->clear(d);
  EXPECT_EQ(list->count(d), 0u);
  EXPECT_EQ(TBase::StaticClassInfo().FindList(), nullptr);
}

TEST(Reflection, RegistryFindsClassesWithoutCase) {
  ClassRegistry reg;
  reg.Register(TBase::StaticClassInfo());
  reg.Register(TDerived::StaticClassInfo());
  // Registering the same info again adds no entry, so All() still holds two classes.
  reg.Register(TDerived::StaticClassInfo());  // the same class again is harmless
  EXPECT_EQ(reg.Find("tderived"), &TDerived::StaticClassInfo());
  EXPECT_EQ(reg.Find("TBASE"), &TBase::StaticClassInfo());
  EXPECT_EQ(reg.Find("TLeaf"), nullptr);
  ASSERT_EQ(reg.All().size(), 2u);
  EXPECT_EQ(reg.All()[0], &TBase::StaticClassInfo());
  ClassInfo clash;
  clash.name = "TBASE";
  // A different class whose name differs only in case is a clash and throws.
  EXPECT_THROW(reg.Register(clash), EPropertyError);
}

TEST(Reflection, DuplicatePropertyNamesAreRejected) {
  ClassInfo ci;
  ci.name = "TDup";
  ClassBuilder<TBase> b(ci);
  b.Integer("Width", &TBase::Width);
  EXPECT_THROW(b.Integer("WIDTH", &TBase::Width), EPropertyError);
}

}  // namespace
}  // namespace tl
