/*
 * Converts between an entity tree and the GBK-encoded XML document tree. Writing builds one item
 * per entity, depth-first, and saves it formatted onto the end of the stream. Reading first
 * decides whether the file's texts are UTF-8, which sets utf8Text_ for every later Decode. It then
 * loads the document and refuses a misplaced "inherited" element before anything is applied. After
 * that it applies the root's attributes, creates the registered child entities in document order,
 * and calls Loaded on each entity only once the whole tree exists. A value that fails to convert
 * is recorded in errors_ and does not stop the read.
 */
#include "tenderloom/exchange/qn_serializer.h"

#include <limits>
#include <new>

#include "tenderloom/base/files.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/base/value.h"
#include "tenderloom/exchange/entity_attributes.h"

namespace tl {

namespace {

// Single lower-case letters that older writers used for geometry; never applied.
bool IsIgnoredName(std::string_view n) {
  // Only a name of exactly one character is ignored; a longer name such as "ht" is looked up like
  // any other.
  return n.size() == 1 &&
         (n[0] == 'h' || n[0] == 'l' || n[0] == 't' || n[0] == 'u' || n[0] == 'w' || n[0] == 'x');
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Whole number as Delphi-era files carry it: decimal or "$" hexadecimal.
int64_t ParseWholeNumber(std::string_view text) {
  // The range is not checked here; each caller narrows the result to its property's type.
  int64_t v = 0;
  if (!TryStrToInt(text, v))
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  return v;
}

// Children are filled in Items order, so the file keeps the entity order. An entity that is not a
// TQnComplexEntity gets no child elements.
void FillItem(TQnXMLItem& item, const TQnEntity& entity) {
  item.Name = Utf8ToGbk(entity.GetTypeName());
  item.Attributes = Utf8ToGbk(EntityAttributeText(&entity));
  if (const auto* complex = dynamic_cast<const TQnComplexEntity*>(&entity)) {
    for (int i = 0; i < complex->Count(); ++i) FillItem(*item.AddChild(), *complex->Items(i));
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Writing

void TQnXMLSerializer::WriteRoot(const TQnEntity& entity) {
  TQnXMLDocument doc;
  // Formatted output ends lines with CR LF and indents children by two spaces per level;
  // SaveToStream appends after any bytes already in stream_.
  doc.Formatted = true;
  FillItem(doc.Root(), entity);
  doc.SaveToStream(stream_);
}

// ---------------------------------------------------------------------------------------------
// Reading

const ClassInfo* TQnXMLSerializer::EntityClassOf(const TQnXMLItem& item) const {
  // Any element whose class is unregistered, not creatable or not derived from TQnEntity gets
  // nullptr; ReadChildren then skips it together with its subtree.
  const ClassInfo* cls = classes_.Find("T" + item.Name);
  if (!cls || !cls->create || !cls->InheritsFrom(&TQnEntity::StaticClassInfo())) return nullptr;
  return cls;
}

// Refuses, before anything is applied, an "inherited" element that the read would reach below
// the root: the registry cannot name its class.
void TQnXMLSerializer::CheckInherited(const TQnXMLItem& item, bool complexParent) const {
  // Children of a non-complex parent are never read by ReadChildren, so they are not checked
  // either. The recursion follows exactly the elements ReadChildren would create.
  if (!complexParent) return;
  for (size_t i = 0; i < item.Count(); ++i) {
    const TQnXMLItem& child = *item.Items(i);
    // The message keeps the file's casing, e.g. "Class Tinherited not found".
    if (SameText(child.Name, "inherited")) throw EClassNotFound("T" + child.Name);
    if (const ClassInfo* cls = EntityClassOf(child))
      CheckInherited(child, cls->InheritsFrom(&TQnComplexEntity::StaticClassInfo()));
  }
}

bool TextIsUtf8(std::string_view bytes) {
  // A UTF-8 byte-order mark decides at once, before the declaration is looked at.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return true;
  // The declaration's encoding, when there is one.
  size_t at = 0;
  while (at < bytes.size() && IsSpace(bytes[at])) ++at;
  if (bytes.substr(at, 5) == "<?xml") {
    const size_t end = bytes.find("?>", at);
    // Lower-casing lets "GBK" and "gbk" match alike. Without a closing "?>" at most 200 bytes of
    // the declaration are searched.
    const std::string decl = AsciiLower(bytes.substr(at, end == std::string_view::npos ? 200 : end - at));
    if (const size_t e = decl.find("encoding"); e != std::string::npos) {
      const size_t q = decl.find_first_of("\"'", e);
      if (q != std::string::npos) {
        const size_t q2 = decl.find(decl[q], q + 1);
        // With no closing quote the encoding is empty; no GBK name matches, so the byte scan below
        // decides.
        const std::string enc = decl.substr(q + 1, q2 == std::string::npos ? 0 : q2 - q - 1);
        if (enc == "gbk" || enc == "gb2312" || enc == "gb18030" || enc == "cp936" ||
            enc == "x-gbk" || enc == "windows-936")
          return false;
      }
    }
  }
  bool nonAscii = false;
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) {
      nonAscii = true;
      break;
    }
  // A file of pure ASCII returns false and is decoded as GBK.
  return nonAscii && IsValidUtf8(bytes);
}

std::string TQnXMLSerializer::Decode(std::string_view text) const {
  // A character reference may still have put a stray byte into UTF-8 text: replaced, as the
  // GBK decoder does with bytes it cannot read.
  if (!utf8Text_) return GbkToUtf8(text);
  // Bytes are copied whole when the text is valid UTF-8; otherwise each sequence is checked on its
  // own.
  if (IsValidUtf8(text)) return std::string(text);
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t len = 1;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Lead bytes 0xC2 to 0xF4 announce a 2-, 3- or 4-byte sequence. Any other non-ASCII byte keeps
    // length 1, and a lone byte of 0x80 or above is never valid UTF-8.
    if (c >= 0xC2 && c <= 0xF4) len = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (c < 0x80 || (i + len <= text.size() && IsValidUtf8(text.substr(i, len)))) {
      out.append(text.substr(i, c < 0x80 ? 1 : len));
      i += c < 0x80 ? 1 : len;
    } else {
      out += '?';
      ++i;
    }
  }
  return out;
}

void TQnXMLSerializer::ReadRoot(TQnEntity& root) {
  // errors_ is cleared so Errors() reports only this read.
  errors_.clear();
  // This must run before any attribute is applied, because Decode depends on utf8Text_.
  utf8Text_ = TextIsUtf8(stream_);
  TQnXMLDocument doc;
  doc.LoadFromStream(stream_);
  const TQnXMLItem& top = doc.Root();
  // An unknown root name ends the read silently: root is unchanged and no error is recorded.
  if (!SameText(top.Name, "inherited") && !classes_.Find("T" + top.Name)) return;
  // This check runs before the first ApplyAttributes, so its throw leaves root untouched.
  CheckInherited(top, dynamic_cast<TQnComplexEntity*>(&root) != nullptr);

  std::vector<TQnEntity*> read;
  ApplyAttributes(root, top.Attributes);
  read.push_back(&root);
  ReadChildren(root, top, root, read);
  // Loaded is deferred until every entity exists and runs in pre-order, so parents come before
  // children.
  for (TQnEntity* e : read) e->Loaded();
}

void TQnXMLSerializer::ReadChildren(TQnEntity& parent, const TQnXMLItem& item, TQnEntity& root,
                                    std::vector<TQnEntity*>& read) {
  auto* complex = dynamic_cast<TQnComplexEntity*>(&parent);
  if (!complex) return;  // children of a plain entity are outside the format: skipped
  for (size_t i = 0; i < item.Count(); ++i) {
    const TQnXMLItem& child = *item.Items(i);
    const ClassInfo* cls = EntityClassOf(child);
    if (!cls) continue;
    // Each new entity is created with `root` as its Owner whatever its depth. It is handed to its
    // parent before its attributes are applied.
    std::unique_ptr<TQnEntity> made = TQnEntity::Create(*cls, &root);
    TQnEntity* entity = made.get();
    complex->AddEntity(std::move(made));
    ApplyAttributes(*entity, child.Attributes);
    // The entity is pushed before its children are read, which gives ReadRoot its parents-first
    // order.
    read.push_back(entity);
    ReadChildren(*entity, child, root, read);
  }
}

// This parses name="value" pairs. The name runs from the first non-space byte to '=', with
// trailing spaces trimmed, and the value runs up to the next double quote; for example ` a = "1"
// b="x"` gives ("a","1") and ("b","x"). Parsing stops at a pair with no '=', an empty name or no
// opening quote. An unclosed value takes the rest of the text.
void TQnXMLSerializer::ApplyAttributes(TObject& obj, std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    while (i < n && IsSpace(text[i])) ++i;
    const size_t eq = text.find('=', i);
    if (eq == std::string_view::npos) break;
    size_t nameEnd = eq;
    while (nameEnd > i && IsSpace(text[nameEnd - 1])) --nameEnd;
    const std::string_view name = text.substr(i, nameEnd - i);
    if (name.empty()) break;
    const size_t open = text.find('"', eq + 1);
    if (open == std::string_view::npos) break;
    const size_t close = text.find('"', open + 1);
    const std::string_view value = close == std::string_view::npos
                                       ? text.substr(open + 1)
                                       : text.substr(open + 1, close - open - 1);
    i = close == std::string_view::npos ? n : close + 1;
    try {
      // Each failure is recorded by its message and parsing continues with the next pair; only
      // bad_alloc propagates. The case-insensitive set drops repeated messages.
      ApplyAttribute(obj, name, value);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      errors_.insert(e.what());
    }
  }
}

// A dotted name walks object properties, so "Font.Name" sets Name on the object returned by the
// Font property. An unknown segment, a non-object segment or a null sub-object drops the value
// silently, with no error recorded.
void TQnXMLSerializer::ApplyAttribute(TObject& obj, std::string_view name, std::string_view value) {
  // Walk the dotted name through object-typed properties.
  TObject* cur = &obj;
  const PropInfo* listProp = nullptr;  // a string list reached by the walk
  std::string_view rest = name;
  for (;;) {
    const size_t dot = rest.find('.');
    if (dot == std::string_view::npos) break;
    const std::string_view segment = rest.substr(0, dot);
    const PropInfo* p = cur->ClassType().FindProperty(segment);
    if (!p) return;  // the remainder names nothing
    if (p->kind == PropKind::Strings) {
      listProp = p;
      rest = rest.substr(dot + 1);
      break;
    }
    if (p->kind != PropKind::Object || !p->getObject) return;
    TObject* sub = p->getObject(*cur);
    if (!sub) return;
    cur = sub;
    rest = rest.substr(dot + 1);
  }

  if (listProp) {
    // Only "<list>.Text" is applied, replacing the whole list. Any other suffix after a
    // string-list property is ignored.
    if (rest == "Text") SetPropValue(*cur, *listProp, Value(Decode(UnescapeXMLText(value))));
    return;
  }
  // Ignored names are tested only on the last segment of a dotted name.
  if (IsIgnoredName(rest)) return;
  // Unpublished properties ("PropData") are not used by any class of this program.
  if (rest == "PropData") return;

  const PropInfo* p = cur->ClassType().FindProperty(rest);
  // Unknown and read-only properties are skipped without an error.
  if (!p || p->IsReadOnly()) return;
  switch (p->kind) {
    case PropKind::Integer: {
      const int64_t v = ParseWholeNumber(value);
      // For example, "3000000000" is above the int32 maximum and is recorded as an error.
      if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        throw EConvertError("'" + std::string(value) + "' is not a valid integer value");
      SetPropValue(*cur, *p, Value(static_cast<int32_t>(v)));
      break;
    }
    case PropKind::Cardinal: {
      // Both the unsigned value and its 32-bit signed form (written by older programs) are read.
      const int64_t v = ParseWholeNumber(value);
      if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<uint32_t>::max())
        throw EConvertError("'" + std::string(value) + "' is not a valid integer value");
      // A negative value wraps, so "-1" is stored as 4294967295.
      SetPropValue(*cur, *p, Value(static_cast<uint32_t>(v)));
      break;
    }
    case PropKind::Bool:
    case PropKind::Enum: {
      int64_t ordinal = -1;
      int64_t number = 0;
      // A numeric text is taken as an ordinal and is never also looked up by name. For example,
      // "5" against two names gives ordinal -1 and an error, while "1" for a Bool gives true when
      // at least two names exist.
      if (TryStrToInt(value, number)) {
        if (number >= 0 && number < static_cast<int64_t>(p->enumNames.size())) ordinal = number;
      } else {
        ordinal = p->EnumOrdinal(Decode(value));
      }
      if (ordinal < 0)
        throw EConvertError("'" + Decode(value) + "' is not a valid value of " + p->name);
      if (p->kind == PropKind::Bool)
        SetPropValue(*cur, *p, Value(ordinal != 0));
      else
        SetPropValue(*cur, *p, Value(p->enumNames[static_cast<size_t>(ordinal)]));
      break;
    }
    case PropKind::Float:
      // ParseFloatText also accepts ',' as the decimal point.
      SetPropValue(*cur, *p, Value(ParseFloatText(value)));
      break;
    case PropKind::DateTime:
      // The number is read as a float and wrapped by Value::DateTime without further checks.
      SetPropValue(*cur, *p, Value::DateTime(ParseFloatText(value)));
      break;
    case PropKind::String:
    case PropKind::Variant:
      // References are unescaped before decoding, because "&#nnn;" yields a raw byte that belongs
      // to the file's encoding.
      SetPropValue(*cur, *p, Value(Decode(UnescapeXMLText(value))));
      break;
    case PropKind::Int64:
    case PropKind::Strings:
    case PropKind::Object:
      break;  // not restored from attributes
  }
}

// ---------------------------------------------------------------------------------------------
// Files

bool ReadEntityFile(const std::string& path, const ClassRegistry& classes, TQnEntity& root,
                    std::string* error, std::vector<std::string>* warnings) {
  std::string bytes;
  // A failed file read returns false with whatever message ReadWholeFile put in `error`.
  if (!ReadWholeFile(path, bytes, error)) return false;
  try {
    TQnXMLSerializer serializer(bytes, classes);
    serializer.ReadRoot(root);
    // Warnings are only set when the read finishes without throwing.
    if (warnings) *warnings = serializer.Errors();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    // Any other exception, including EClassNotFound and TQnInvalidXMLException, becomes the
    // returned message.
    if (error) *error = e.what();
    return false;
  }
  return true;
}

bool WriteEntityFile(const std::string& path, const TQnEntity& root, std::string* error) {
  std::string bytes;
  // An empty registry is enough, because writing never looks up classes.
  TQnXMLSerializer(bytes, ClassRegistry()).WriteRoot(root);
  return WriteFileAtomic(path, bytes, error);
}

}  // namespace tl
