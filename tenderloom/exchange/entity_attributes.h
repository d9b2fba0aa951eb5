#pragma once
// The attribute text of an object's published properties, as the entity XML carries it: what an
// entity says of itself (TQnEntity::GetXML) and what the serializer writes for each element.
// Below both, so that the entity needs nothing of the serializer.
#include <string>
#include <string_view>

#include "tenderloom/base/reflection.h"

namespace tl {

// Attribute text of `obj` (UTF-8): for each stored published property in declaration order
// (ancestors first) a space, `prefix` + name, '=', and the quoted value. Integers, Cardinals,
// enumerations and Booleans are left out when they hold their declared default; floats and
// date-times are always written; texts only when not empty; variants always; string lists as
// `<name>.Text`; sub-objects flattened as `<name>.<sub-property>`; 64-bit integers never.
// nullptr gives the empty text.
std::string EntityAttributeText(const TObject* obj, std::string_view prefix = "");

}  // namespace tl
