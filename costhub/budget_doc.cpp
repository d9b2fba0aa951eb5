/*
 * Describes to the reflection layer how each element of the two budget document types maps to
 * attributes: each TL_DEFINE_CLASS block binds attribute names to fields, with custom getters and
 * setters where the stored and published forms differ. After a read, the Loaded hooks scan
 * children to cache pointers that the single project and its property table hand out, and the bill
 * table installs its filter. Some published values are computed on each read instead of stored: a
 * bill row's dzpbnodetype from its nodetype, spec and ancestors, and a resource's nodetype from
 * its raw kind. RegisterBudgetClasses hands all 19 class descriptions to a registry.
 */
#include "costhub/budget_doc.h"

#include <vector>

namespace tl {

namespace {

// A byte property: set from any integer value in 0..255 (others are a conversion error).
template <class C>
PropHandle ByteProp(ClassBuilder<C>& b, const char* name, uint8_t C::*m) {
  // The getter widens the field to int32; the setter goes through ValueToInt32 and then rejects
  // anything outside 0..255 with EConvertError, so 255 is stored while 256 or -1 throws before the
  // field is touched.
  return b
      .Custom(
          name, PropKind::Integer, [m](const C& o) { return Value(int32_t(o.*m)); },
          [m](C& o, const Value& v) {
            const int32_t n = ValueToInt32(v);
            if (n < 0 || n > 255) throw EConvertError("value out of range for Byte");
            o.*m = static_cast<uint8_t>(n);
          })
      .TypeName("Byte");
}

}  // namespace

// ---- index document ------------------------------------------------------------------------

TL_DEFINE_CLASS(TBudgetItem, TQnEntity) {
  b.String("Name", &TBudgetItem::Name);
  b.String("BudgetData", &TBudgetItem::BudgetData);
}

TL_DEFINE_CLASS(TBudgetGroup, TQnEntityTable) {
  b.String("Name", &TBudgetGroup::Name);
  // The field carries an underscore because the table base already has a Count() method; the
  // attribute name stays Count.
  b.Integer("Count", &TBudgetGroup::Count_);
  b.Float("Value", &TBudgetGroup::Value_);
  b.Float("GcValue", &TBudgetGroup::GcValue);
  b.Float("AwhValue", &TBudgetGroup::AwhValue);
  b.Float("GfValue", &TBudgetGroup::GfValue);
  b.String("BudgetData", &TBudgetGroup::BudgetData);
}

TL_DEFINE_CLASS(TBudgetProject, TQnEntityTable) {
  b.String("Name", &TBudgetProject::Name);
  b.String("BudgetData", &TBudgetProject::BudgetData);
  b.String("TechMeasure", &TBudgetProject::TechMeasure);
  b.String("Tag", &TBudgetProject::Tag);
}

// ---- single-project budget document --------------------------------------------------------

TL_DEFINE_CLASS(TFee, TQnEntity) {
  b.String("Name", &TFee::Name);
  b.String("DisplayName", &TFee::DisplayName);
}

TL_DEFINE_CLASS(TFees, TQnEntityTable) {}

TL_DEFINE_CLASS(TProjectProperty, TQnEntityTable) {}

void TProjectProperty::Loaded() {
  // Reset first, so a table with no TFees child ends with Fees null; the loop has no break, so the
  // last match wins.
  Fees = nullptr;
  for (int i = 0; i < Count(); ++i)
    if (auto* f = dynamic_cast<TFees*>(Items(i))) Fees = f;
}

TL_DEFINE_CLASS(TGCXXItem, TQnEntity) {
  b.String("GUID", &TGCXXItem::GUID);
  b.String("Name", &TGCXXItem::Name);
  b.String("Value", &TGCXXItem::Value_);
  b.String("yyh", &TGCXXItem::yyh);
}

TL_DEFINE_CLASS(TGCXX, TQnEntityTable) {
  b.String("Tag", &TGCXX::Tag);
}

TL_DEFINE_CLASS(TZmglj, TQnEntity) {
  b.String("GUID", &TZmglj::GUID);
  b.Integer("id", &TZmglj::id);
  b.Integer("ResourceID", &TZmglj::ResourceID);
  b.String("xhl", &TZmglj::xhl);
  b.String("sl", &TZmglj::sl);
}

TL_DEFINE_CLASS(TQDResources, TQnEntityTable) {}

TL_DEFINE_CLASS(TQDItem, TQnEntityTable) {
  b.String("GUID", &TQDItem::GUID);
  b.String("TXH", &TQDItem::TXH);
  b.Cardinal("id", &TQDItem::id);
  b.String("QDid", &TQDItem::QDid);
  b.Integer("xh", &TQDItem::xh);
  // Read-only and not stored: the value is recomputed by dzpbnodetype() on each read, so changing
  // nodetype, spec or the row's parents changes it.
  b.Custom(
       "dzpbnodetype", PropKind::Integer,
       [](const TQDItem& o) { return Value(int32_t(o.dzpbnodetype())); }, nullptr)
      .TypeName("Byte")
      .Stored(false);
  ByteProp(b, "nodetype", &TQDItem::nodetype);
  b.String("spec", &TQDItem::spec);
  b.String("code", &TQDItem::code);
  b.String("name", &TQDItem::name);
  b.String("xmtz", &TQDItem::xmtz);
  b.String("dw", &TQDItem::dw);
  b.String("jss", &TQDItem::jss);
  b.String("gcl", &TQDItem::gcl);
  b.String("dj", &TQDItem::dj);
  b.String("hj", &TQDItem::hj);
  // Attributes f1..f52 map to f[0]..f[51]; i is captured by value so each lambda keeps its own
  // index.
  for (size_t i = 0; i < 52; ++i)
    b.Custom(
        "f" + std::to_string(i + 1), PropKind::String,
        [i](const TQDItem& o) { return Value(o.f[i]); },
        [i](TQDItem& o, const Value& v) { o.f[i] = v.AsText(); });
  // X1..X32 map to X[0]..X[31] and default to false, matching the value-initialised array.
  for (size_t i = 0; i < 32; ++i)
    b.Custom(
         "X" + std::to_string(i + 1), PropKind::Bool,
         [i](const TQDItem& o) { return Value::FromBool(o.X[i]); },
         [i](TQDItem& o, const Value& v) { o.X[i] = v.AsBool(); })
        .Default(Value::FromBool(false));
  b.String("remark", &TQDItem::remark);
  b.String("xhgg", &TQDItem::xhgg);
  b.String("BXGGXH", &TQDItem::BXGGXH);
  b.String("GGXH", &TQDItem::GGXH);
}

uint8_t TQDItem::dzpbnodetype() const {
  switch (nodetype) {
    case 2: {
      // depth counts this row and each ancestor below the nearest TQD, so a row directly under a
      // bill table gives 1 and a row under another row gives 2; values above 255 are clamped.
      int depth = 0;
      for (const TQnEntity* e = this; e; e = e->Parent()) {
        if (e != this && dynamic_cast<const TQD*>(e))
          return static_cast<uint8_t>(depth > 255 ? 255 : depth);
        ++depth;
      }
      return 0;  // no enclosing bill table
    }
    case 3:
      return 8;
    case 5:
      // spec must match exactly; "01" or " 1" fall through to 0.
      if (spec == "1") return 10;
      if (spec == "2") return 30;
      if (spec == "3") return 50;
      if (spec == "4" || spec == "5") return 70;
      if (spec == "6") return 90;
      if (spec == "7") return 110;
      return 0;
    default:
      return 0;
  }
}

int32_t TQDItem::GetResourceCount() {
  if (Count() == 0) return 0;
  // When the first child is a link, every child is counted without checking the others.
  if (dynamic_cast<TZmglj*>(FirstItem())) return Count();
  if (auto* list = dynamic_cast<TQDResources*>(LastItem())) return list->Count();
  return 0;
}

void TQDItem::GetResource(int32_t index, IPtr<IZmglj>& out) {
  // Cleared first so that every early return leaves out empty.
  out.reset();
  if (Count() == 0 || index < 0) return;
  // A trailing list takes priority: when present, index refers into the list and the direct
  // children are ignored.
  if (auto* list = dynamic_cast<TQDResources*>(LastItem())) {
    if (index < list->Count())
      if (auto* link = dynamic_cast<TZmglj*>(list->Items(index)))
        out.reset(static_cast<IZmglj*>(link));
    return;
  }
  // Otherwise index picks a direct child, and only a TZmglj at that position is returned; e.g.
  // index 2 with three link children gives the third.
  if (index < Count())
    if (auto* link = dynamic_cast<TZmglj*>(Items(index))) out.reset(static_cast<IZmglj*>(link));
}

TL_DEFINE_CLASS(TQD, TQnEntityTable) {
  b.String("Tag", &TQD::Tag);
}

void TQD::Loaded() {
  // The predicate keeps everything except resource links and link lists, both of which hang under
  // bill rows.
  SetFilter([](const TQnEntity& e) {
    return !dynamic_cast<const TZmglj*>(&e) && !dynamic_cast<const TQDResources*>(&e);
  });
}

int32_t TQD::GetRecordCount() {
  int32_t n = 0;
  // An explicit stack instead of recursion, so deeply nested rows cannot exhaust the call stack;
  // visiting order does not matter for a count.
  std::vector<const TQnComplexEntity*> stack{this};
  while (!stack.empty()) {
    const TQnComplexEntity* c = stack.back();
    stack.pop_back();
    for (int i = 0; i < c->Count(); ++i) {
      const TQnEntity* e = c->Items(i);
      // Skipped entries are not descended into either. Example: two rows, the first holding one
      // sub-row and a link list, give 3.
      if (dynamic_cast<const TQDResources*>(e) || dynamic_cast<const TZmglj*>(e)) continue;
      ++n;
      if (auto* sub = dynamic_cast<const TQnComplexEntity*>(e)) stack.push_back(sub);
    }
  }
  return n;
}

TL_DEFINE_CLASS(TResourceItem, TQnEntity) {
  b.String("guid", &TResourceItem::guid);
  b.Cardinal("id", &TResourceItem::id);
  // Stores the raw value but publishes DerivedKind(), so a written 8 reads back as 1; the raw
  // value stays visible through the read-only InternalNodeType attribute.
  b.Custom(
       "nodetype", PropKind::Integer,
       [](const TResourceItem& o) { return Value(int32_t(o.DerivedKind())); },
       [](TResourceItem& o, const Value& v) {
         const int32_t n = ValueToInt32(v);
         if (n < 0 || n > 255) throw EConvertError("value out of range for Byte");
         o.InternalNodeType = static_cast<uint8_t>(n);
       })
      .TypeName("Byte");
  b.String("code", &TResourceItem::code);
  b.String("name", &TResourceItem::name);
  b.String("dw", &TResourceItem::dw);
  b.String("xhgg", &TResourceItem::xhgg);
  b.String("sl", &TResourceItem::sl);
  b.String("ysj", &TResourceItem::ysj);
  b.String("yshj", &TResourceItem::yshj);
  b.String("dej", &TResourceItem::dej);
  b.String("dj", &TResourceItem::dj);
  b.String("dejHj", &TResourceItem::dejHj);
  b.String("hj", &TResourceItem::hj);
  b.String("ajc1", &TResourceItem::ajc1);
  b.String("ajc2", &TResourceItem::ajc2);
  b.String("bjc1", &TResourceItem::bjc1);
  b.String("bjc2", &TResourceItem::bjc2);
  b.String("cjc1", &TResourceItem::cjc1);
  b.String("cjc2", &TResourceItem::cjc2);
  b.String("standardbm", &TResourceItem::standardbm);
  b.String("cj", &TResourceItem::cj);
  b.String("pp", &TResourceItem::pp);
  b.String("dd", &TResourceItem::dd);
  b.String("ys", &TResourceItem::ys);
  b.String("remark", &TResourceItem::remark);
  ByteProp(b, "sfzg", &TResourceItem::sfzg);
  b.String("DC", &TResourceItem::DC);
  b.Custom(
       "InternalNodeType", PropKind::Integer,
       [](const TResourceItem& o) { return Value(int32_t(o.InternalNodeType)); }, nullptr)
      .TypeName("Byte")
      .Stored(false);
}

uint8_t TResourceItem::DerivedKind() const {
  // Examples: raw 8 gives 1, raw 11 gives 11, raw 0 or 5 gives 2.
  switch (InternalNodeType) {
    case 1:
    case 8:
      return 1;
    case 3:
    case 11:
    case 12:
      return InternalNodeType;
    default:
      return 2;
  }
}

TL_DEFINE_CLASS(TResource, TQnEntityTable) {
  b.String("Tag", &TResource::Tag);
}

int32_t TResource::GetRecordCount() {
  int32_t n = 0;
  // Compares the raw kind, not DerivedKind(): with Kind 8 an item of raw kind 8 counts but one of
  // raw kind 1 does not, though both publish 1.
  for (int i = 0; i < Count(); ++i)
    if (auto* r = dynamic_cast<const TResourceItem*>(Items(i)); r && r->InternalNodeType == Kind)
      ++n;
  return n;
}

TL_DEFINE_CLASS(TQFBItem, TQnEntityTable) {
  b.String("GUID", &TQFBItem::GUID);
  b.Cardinal("ID", &TQFBItem::ID);
  b.String("xh", &TQFBItem::xh);
  b.String("name", &TQFBItem::name);
  b.String("dw", &TQFBItem::dw);
  b.String("jss", &TQFBItem::jss);
  b.String("SL", &TQFBItem::SL);
  b.String("dj", &TQFBItem::dj);
  b.String("hj", &TQFBItem::hj);
  b.String("yyh", &TQFBItem::yyh);
  b.String("remark", &TQFBItem::remark);
  b.String("rgf", &TQFBItem::rgf);
  b.String("jxf", &TQFBItem::jxf);
  b.String("azrgf", &TQFBItem::azrgf);
  b.String("fl", &TQFBItem::fl);
}

TL_DEFINE_CLASS(TQFB, TQnEntityTable) {
  b.String("Tag", &TQFB::Tag);
}

TL_DEFINE_CLASS(TFLItem, TQnEntity) {
  b.String("GUID", &TFLItem::GUID);
  b.String("id", &TFLItem::id);
  b.String("TXH", &TFLItem::TXH);
  b.String("FLName", &TFLItem::FLName);
  b.String("jsjc", &TFLItem::jsjc);
  b.Float("FLValue", &TFLItem::FLValue);
  b.Float("Sum", &TFLItem::Sum);
}

TL_DEFINE_CLASS(TFLB, TQnEntityTable) {
  b.String("Tag", &TFLB::Tag);
}

TL_DEFINE_CLASS(TSingleProject, TQnEntityTable) {
  b.String("name", &TSingleProject::name);
  b.String("zy", &TSingleProject::zy);
  b.String("version", &TSingleProject::version);
  b.String("Tag", &TSingleProject::Tag);
}

void TSingleProject::Loaded() {
  // All three pointers are reset first so a child type that is absent leaves its pointer null.
  ProjectInfo = nullptr;
  Resources = nullptr;
  Property = nullptr;
  for (int i = 0; i < Count(); ++i) {
    TQnEntity* e = Items(i);
    if (auto* g = dynamic_cast<TGCXX*>(e)) ProjectInfo = g;
    // The !Resources check keeps the first resource table, while ProjectInfo and Property are
    // overwritten on each match, so for those the last child wins.
    if (auto* r = dynamic_cast<TResource*>(e); r && !Resources) Resources = r;
    if (auto* p = dynamic_cast<TProjectProperty*>(e)) Property = p;
  }
}

void RegisterBudgetClasses(ClassRegistry& registry) {
  for (const ClassInfo* cls :
       {&TSingleProject::StaticClassInfo(), &TProjectProperty::StaticClassInfo(),
        &TFees::StaticClassInfo(), &TFee::StaticClassInfo(), &TQD::StaticClassInfo(),
        &TQDItem::StaticClassInfo(), &TQDResources::StaticClassInfo(), &TZmglj::StaticClassInfo(),
        &TResource::StaticClassInfo(), &TResourceItem::StaticClassInfo(), &TQFB::StaticClassInfo(),
        &TQFBItem::StaticClassInfo(), &TGCXX::StaticClassInfo(), &TGCXXItem::StaticClassInfo(),
        &TFLB::StaticClassInfo(), &TFLItem::StaticClassInfo(), &TBudgetItem::StaticClassInfo(),
        &TBudgetGroup::StaticClassInfo(), &TBudgetProject::StaticClassInfo()})
    registry.Register(*cls);
}

}  // namespace tl
