/*
 * Maps reflected property kinds to the serializer's kind codes and separates value kinds from
 * object and item kinds. Also implements the ordered property list that adapters fill, which is
 * searched by name ignoring case.
 */
#include "tenderloom/Adapter/property.h"

#include "tenderloom/Adapter/assertion.h"
#include "tenderloom/base/text_codec.h"

namespace tl {

bool IsValueKind(uint8_t kind) {
  switch (kind) {
    case pk::Integer:
    case pk::Enumeration:
    case pk::Float:
    case pk::ShortString:
    case pk::LongString:
    case pk::WideString:
    case pk::Variant:
    case pk::Int64:
      return true;
    default:
      return false;
  }
}

// Cardinal shares Integer's code, DateTime is written as Float and Bool as Enumeration. String
// lists get 0, which IsValueKind rejects and which matches neither the Class nor the Array check,
// so the serializer skips them.
uint8_t KindCodeOf(const PropInfo& prop) {
  switch (prop.kind) {
    case PropKind::Integer:
    case PropKind::Cardinal:
      return pk::Integer;
    case PropKind::Int64:
      return pk::Int64;
    case PropKind::Float:
    case PropKind::DateTime:
      return pk::Float;
    case PropKind::Bool:
    case PropKind::Enum:
      return pk::Enumeration;
    case PropKind::String:
      return pk::LongString;
    case PropKind::Variant:
      return pk::Variant;
    case PropKind::Object:
      return pk::Class;
    case PropKind::Strings:
      return 0;
  }
  return 0;
}

void TPropertys::GetItem(int32_t index, IPtr<IProperty>& out) {
  // Resetting first leaves out empty for a negative or too-large index.
  out.reset();
  if (index >= 0 && size_t(index) < items_.size()) out = items_[size_t(index)];
}

void TPropertys::Find(std::string_view name, IPtr<IProperty>& out) {
  out.reset();
  for (const auto& p : items_) {
    if (SameText(p->GetName(), name)) {
      out = p;
      return;
    }
  }
}

void TPropertys::Add(const IPtr<IProperty>& prop) {
  TL_ASSERT(prop, "", "Adapter\\uTPropertys");
  items_.push_back(prop);
}

}  // namespace tl
