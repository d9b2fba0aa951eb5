/*
 * Turns an object's published properties into XML attribute text. It walks the class's property
 * list, reads each value through the reflection layer and appends ` name="value"` pairs to one
 * output string. Ordinal properties are compared with their declared default and left out when
 * equal. Sub-object properties recurse with a dotted prefix, so a nested property comes out as
 * `Outer.Inner="..."`.
 */
#include "tenderloom/exchange/entity_attributes.h"

#include <cstdint>
#include <exception>
#include <new>

#include "tenderloom/base/number_text.h"
#include "tenderloom/base/value.h"
#include "tenderloom/exchange/qn_xml_document.h"

namespace tl {

namespace {

// Sub-objects are flattened into dotted names; a chain this deep can only be a cycle.
constexpr int kMaxObjectDepth = 32;

// Whether `v` equals the declared default of an ordinal property.
bool IsDefault(const PropInfo& p, const Value& v) {
  // A property with no declared default never counts as default, so its value is always written.
  if (!p.hasDefault) return false;
  try {
    switch (p.kind) {
      case PropKind::Bool:
        return v.AsBool() == p.defaultValue.AsBool();
      case PropKind::Enum:
        return EnumFromValue(p.enumNames, v) == EnumFromValue(p.enumNames, p.defaultValue);
      default:
        return v.AsInt64() == p.defaultValue.AsInt64();
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // A value that fails to convert counts as not default, so its attribute is still written; only
    // allocation failure leaves this function.
    return false;
  }
}

void AppendAttributes(std::string& out, const TObject& obj, const std::string& prefix, int depth) {
  for (const PropInfo* p : obj.ClassType().Properties()) {
    // Properties the class reports as not stored for this object are skipped entirely, before any
    // value is read.
    if (!p->IsStored(obj)) continue;
    std::string text;
    switch (p->kind) {
      case PropKind::Integer:
      case PropKind::Cardinal:
      case PropKind::Enum:
      case PropKind::Bool: {
        const Value v = GetPropValue(obj, *p);
        if (IsDefault(*p, v)) continue;
        // The Cardinal branch keeps the low 32 bits of the int64, so a stored -1 is written as
        // 4294967295.
        if (p->kind == PropKind::Bool)
          text = v.AsBool() ? "True" : "False";
        else if (p->kind == PropKind::Enum)
          text = v.AsText();
        else if (p->kind == PropKind::Cardinal)
          text = std::to_string(static_cast<uint32_t>(v.AsInt64()));
        else
          text = IntToStr(v.AsInt64());
        break;
      }
      case PropKind::Float:
      case PropKind::DateTime:
        text = FloatToStr(GetPropValue(obj, *p).AsDouble());
        break;
      case PropKind::String:
        text = GetPropValue(obj, *p).AsText();
        // Empty text is dropped before escaping; a Variant, by contrast, is written even when its
        // text is empty.
        if (text.empty()) continue;
        text = EscapeXMLText(text);
        break;
      case PropKind::Variant:
        text = EscapeXMLText(GetPropValue(obj, *p).AsText());
        break;
      // String lists skip the shared tail below: they write `<name>.Text` themselves, even for an
      // empty list, then go on to the next property.
      case PropKind::Strings:
        out += ' ';
        out += prefix;
        out += p->name;
        out += ".Text=\"";
        out += EscapeXMLText(GetPropValue(obj, *p).AsText());
        out += '"';
        continue;
      case PropKind::Object: {
        const TObject* sub = p->getObject ? p->getObject(obj) : nullptr;
        // A null sub-object writes nothing, and nesting deeper than kMaxObjectDepth is cut off
        // silently instead of recursing further.
        if (sub && depth < kMaxObjectDepth)
          AppendAttributes(out, *sub, prefix + p->name + ".", depth + 1);
        continue;
      }
      case PropKind::Int64:
        continue;
    }
    out += ' ';
    out += prefix;
    out += p->name;
    out += "=\"";
    out += text;
    out += '"';
  }
}

}  // namespace

std::string EntityAttributeText(const TObject* obj, std::string_view prefix) {
  std::string out;
  // The prefix is copied into a std::string once and then extended at each nesting level.
  if (obj) AppendAttributes(out, *obj, std::string(prefix), 0);
  return out;
}

}  // namespace tl
