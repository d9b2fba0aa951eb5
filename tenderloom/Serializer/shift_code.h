#pragma once
// TShiftCode: the two-way name table of the standard-interface XML, kept in ShiftCode.xml in
// the program folder. Encode gives the name written for an internal name and adds an identity
// row for every name it has not seen; Decode gives the internal name for a written name and
// returns unknown names unchanged.
//
// Rows whose Code or ShiftCode is empty are ignored on loading (they would write nameless
// elements or attributes).
//
// File: root element TShiftTable (Class="TShiftTable") with one Item (Class="TShift", Code,
// ShiftCode) per row, rows in ascending byte order of the written name, written by
// TXMLSerializer without a name table.
//
// Saving is explicit: call SaveIfChanged() after the job and check its result; the file is
// replaced atomically (temporary file in the same folder, then a rename). The destructor also
// saves a changed table as a last resort, but it never throws: a failure there is lost, so
// callers that care call SaveIfChanged() themselves.
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>

#include "tenderloom/Adapter/collection.h"
#include "tenderloom/Serializer/serializer.h"

namespace tl {

class TShift : public TCollectionItem {
  TL_DECLARE_CLASS(TShift)

 public:
  using TCollectionItem::TCollectionItem;
  std::string Code;
  std::string ShiftCode;
};

class TShiftTable : public TCollection {
  TL_DECLARE_CLASS(TShiftTable)

 public:
  TShiftTable() : TCollection(&TShift::StaticClassInfo()) {}
  TShift* Add();
};

// TCollectionAdapter for TShiftTable, TCGSAdapter for TShift and a create function for each.
void RegisterShiftCodeClasses(SerializerRegistry& registry);

class TShiftCode : public TInterfaced<IShiftCode> {
 public:
  // Loads `fileName` when it exists (a read or parse error throws). The registry must hold
  // the name-table classes (RegisterShiftCodeClasses) and outlive the table.
  TShiftCode(const SerializerRegistry& registry, std::string fileName);
  ~TShiftCode() override;

  void Encode(std::string_view name, std::string& written) override;
  void Decode(std::string_view written, std::string& name) override;

  // Replaces the rows with those of the file / stream; throws on read or parse errors.
  void LoadFromFile(const std::string& fileName);
  void LoadFromStream(std::istream& stream);
  // Writes every row; false with a message when the file cannot be written.
  bool SaveToFile(const std::string& fileName, std::string* error = nullptr);
  void SaveToStream(std::ostream& stream);
  // Saves to the file name given at creation when rows were added since the load; clears the
  // changed flag on success. True when nothing needed saving.
  bool SaveIfChanged(std::string* error = nullptr);

  bool Changed() const { return changed_; }
  const std::string& FileName() const { return fileName_; }
  size_t Count() const { return forward_.size(); }

 private:
  void AddIdentity(std::string_view name);

  const SerializerRegistry& registry_;
  std::map<std::string, std::string> forward_;  // internal name -> written name
  std::map<std::string, std::string> reverse_;  // written name -> internal name
  std::string fileName_;
  bool changed_ = false;
};

}  // namespace tl
