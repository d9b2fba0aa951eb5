#pragma once
// The entity XML serializer: one element per entity named after its class without the leading
// T, its published properties as attributes, its children as child elements.
//
//   std::string bytes;
//   TQnXMLSerializer(bytes, registry).WriteRoot(root);     // bytes now hold the file
//   TQnXMLSerializer(bytes, registry).ReadRoot(newRoot);   // and back
//
// In memory texts are UTF-8; in the file they are GBK bytes (under a declaration that says
// utf-8, as every file of this format does). Reading takes a file's texts as UTF-8 instead when
// the file really is UTF-8 (see TextIsUtf8). Numbers are written and read with '.' as the
// decimal separator whatever the locale.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tenderloom/base/reflection.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/exchange/qn_entity.h"
#include "tenderloom/exchange/qn_xml_document.h"

namespace tl {

// A class name the registry does not know where the format requires one ("Class Tinherited not
// found").
class EClassNotFound : public std::runtime_error {
 public:
  explicit EClassNotFound(const std::string& className)
      : std::runtime_error("Class " + className + " not found") {}
};

// How a file's texts are encoded. Files of this format say utf-8 but have always carried GBK
// bytes; other writers put real UTF-8 under the same declaration. The texts are UTF-8 when the
// file starts with a UTF-8 byte-order mark, or when it does not declare a GBK family encoding
// (GBK, GB2312, GB18030, CP936) and every byte of it is well-formed UTF-8 with at least one
// non-ASCII character. GBK text almost never forms valid UTF-8 over a whole file.
bool TextIsUtf8(std::string_view fileBytes);

class TQnSerializer {
 public:
  // `stream` holds the file's bytes: WriteRoot appends to it, ReadRoot reads it. Neither the
  // stream nor the registry is owned.
  TQnSerializer(std::string& stream, const ClassRegistry& classes)
      : stream_(stream), classes_(classes) {}
  virtual ~TQnSerializer() = default;
  TQnSerializer(const TQnSerializer&) = delete;
  TQnSerializer& operator=(const TQnSerializer&) = delete;

  virtual void BeforeWrite(const TQnEntity& /*entity*/) {}
  virtual void AfterRead(TQnEntity& /*entity*/) {}

  // Messages of attribute values that could not be applied during the last read, sorted,
  // duplicates (ignoring case) dropped.
  std::vector<std::string> Errors() const { return {errors_.begin(), errors_.end()}; }

 protected:
  struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const {
      return CompareText(a, b) < 0;
    }
  };
  std::string& stream_;
  const ClassRegistry& classes_;
  std::set<std::string, NoCaseLess> errors_;
};

class TQnXMLSerializer : public TQnSerializer {
 public:
  using TQnSerializer::TQnSerializer;

  void BeforeWrite(const TQnEntity& entity) override { WriteRoot(entity); }
  void AfterRead(TQnEntity& entity) override { ReadRoot(entity); }

  // Appends the formatted document of `entity` and its subtree to the stream.
  void WriteRoot(const TQnEntity& entity);

  // Reads the stream into `root` (made by the caller, usually emptied first): the root
  // element's attributes go to `root` when "T" + its name is a registered class (or the name is
  // "inherited"); each child element whose "T" + name is a registered entity class becomes a
  // new entity with Owner `root`, appended to its parent; other elements are skipped with their
  // subtrees. Afterwards Loaded runs on every entity read, parents before children.
  // A malformed file throws TQnInvalidXMLException ("Invalid file format") and an element named
  // "inherited" below the root throws EClassNotFound; in both cases `root` is untouched.
  // Values that do not convert are collected in Errors() and leave the property as it was.
  void ReadRoot(TQnEntity& root);

 private:
  void ApplyAttributes(TObject& obj, std::string_view fileText);
  void ApplyAttribute(TObject& obj, std::string_view name, std::string_view fileValue);
  // A text of the file as UTF-8.
  std::string Decode(std::string_view fileText) const;
  const ClassInfo* EntityClassOf(const TQnXMLItem& item) const;
  void CheckInherited(const TQnXMLItem& item, bool complexParent) const;
  void ReadChildren(TQnEntity& parent, const TQnXMLItem& item, TQnEntity& root,
                    std::vector<TQnEntity*>& read);

  bool utf8Text_ = false;  // the file being read carries UTF-8 texts, not GBK
};

// Whole-file helpers over the serializer. Reading leaves `root` untouched unless the file is a
// well-formed document; writing goes to a temporary file in the same folder that is renamed into
// place. Both return false with a message in `error` on failure; `warnings` (optional) receives
// the serializer's error list of a read.
bool ReadEntityFile(const std::string& path, const ClassRegistry& classes, TQnEntity& root,
                    std::string* error = nullptr, std::vector<std::string>* warnings = nullptr);
bool WriteEntityFile(const std::string& path, const TQnEntity& root, std::string* error = nullptr);

}  // namespace tl
