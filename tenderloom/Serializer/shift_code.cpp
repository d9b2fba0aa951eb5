/*
 * Implements the name table and stores it as XML through TXMLSerializer. Two maps hold the rows in
 * both directions. Encode grows them with identity rows and sets the changed flag that
 * SaveIfChanged and the destructor check. Loading replaces both maps from a TShiftTable tree;
 * saving rebuilds such a tree from them.
 */
#include "tenderloom/Serializer/shift_code.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tenderloom/Serializer/xml_serializer.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/text_codec.h"

namespace tl {

TL_DEFINE_CLASS(TShift, TCollectionItem) {
  // The two string properties become the Code and ShiftCode attributes of each Item element.
  b.String("Code", &TShift::Code);
  b.String("ShiftCode", &TShift::ShiftCode);
}

TL_DEFINE_CLASS(TShiftTable, TCollection) {}

TShift* TShiftTable::Add() {
  return static_cast<TShift*>(Append(std::make_unique<TShift>()));
}

void RegisterShiftCodeClasses(SerializerRegistry& registry) {
  registry.Adapters.RegisterAdapter<TCollectionAdapter>(TShiftTable::StaticClassInfo());
  registry.Adapters.RegisterAdapter<TCGSAdapter>(TShift::StaticClassInfo());
  registry.RegisterCreateFunction(TShiftTable::StaticClassInfo(),
                                  [] { return std::make_unique<TShiftTable>(); });
  registry.RegisterCreateFunction(TShift::StaticClassInfo(),
                                  [] { return std::make_unique<TShift>(); });
}

TShiftCode::TShiftCode(const SerializerRegistry& registry, std::string fileName)
    : registry_(registry), fileName_(std::move(fileName)) {
  std::error_code ec;
  // With an empty name or a missing file, including one whose existence check fails, the table
  // starts empty.
  if (!fileName_.empty() && std::filesystem::exists(fileName_, ec)) LoadFromFile(fileName_);
}

TShiftCode::~TShiftCode() {
  try {
    SaveIfChanged(nullptr);
  } catch (...) {
    // Never throw from a destructor; callers save explicitly to see failures.
  }
}

void TShiftCode::AddIdentity(std::string_view name) {
  changed_ = true;
  // emplace leaves existing keys alone: if "x" is already the written name of "y", reverse_ keeps
  // mapping "x" to "y".
  forward_.emplace(std::string(name), std::string(name));
  reverse_.emplace(std::string(name), std::string(name));
}

void TShiftCode::Encode(std::string_view name, std::string& written) {
  auto it = forward_.find(std::string(name));
  if (it != forward_.end()) {
    written = it->second;
    return;
  }
  // Every unseen name becomes an identity row and marks the table changed, so the next save
  // records it.
  AddIdentity(name);
  written = std::string(name);
}

void TShiftCode::Decode(std::string_view written, std::string& name) {
  auto it = reverse_.find(std::string(written));
  // Decoding never adds rows; an unknown written name comes back unchanged.
  name = it != reverse_.end() ? it->second : std::string(written);
}

void TShiftCode::LoadFromFile(const std::string& fileName) {
  std::string bytes, error;
  if (!ReadWholeFile(fileName, bytes, &error))
    throw std::runtime_error("Cannot open file \"" + fileName + "\". " + error);
  std::istringstream in(bytes);
  LoadFromStream(in);
}

void TShiftCode::LoadFromStream(std::istream& stream) {
  std::unique_ptr<TObject> root;
  {
    TXMLSerializer s(registry_, TShiftTable::StaticClassInfo(), {&TShift::StaticClassInfo()});
    root = s.Deserialize(stream);
  }
  // The maps are cleared only after the read succeeded, so a parse error that throws leaves the
  // old rows in place.
  forward_.clear();
  reverse_.clear();
  auto* table = dynamic_cast<TShiftTable*>(root.get());
  // A root that is not a TShiftTable leaves the table empty and the changed flag as it was.
  if (!table) return;
  for (size_t i = 0; i < table->Count(); ++i) {
    auto* row = static_cast<TShift*>(table->Item(i));
    // A row without either name would map a name to nothing (an element without a name).
    if (row->Code.empty() || row->ShiftCode.empty()) continue;
    // With duplicate Codes or ShiftCodes, the first row wins in each map.
    forward_.emplace(row->Code, row->ShiftCode);
    reverse_.emplace(row->ShiftCode, row->Code);
  }
  changed_ = false;
}

void TShiftCode::SaveToStream(std::ostream& stream) {
  // Rows in ascending byte order of the written name as the file stores it (GBK).
  std::vector<std::pair<std::string, const std::pair<const std::string, std::string>*>> order;
  order.reserve(reverse_.size());
  // Each key is converted to GBK only to sort; the rows keep the names as stored in the maps.
  for (const auto& entry : reverse_) order.emplace_back(Utf8ToGbk(entry.first), &entry);
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  TShiftTable table;
  for (const auto& [gbk, entry] : order) {
    const std::string& written = entry->first;
    const std::string& code = entry->second;
    TShift* row = table.Add();
    row->Code = code;
    auto f = forward_.find(code);
    // The row's ShiftCode comes from forward_, falling back to the written name when the code has
    // no forward entry.
    row->ShiftCode = f != forward_.end() ? f->second : written;
  }
  TXMLSerializer s(registry_, TShiftTable::StaticClassInfo(), {&TShift::StaticClassInfo()});
  s.Serialize(stream, &table);
}

bool TShiftCode::SaveToFile(const std::string& fileName, std::string* error) {
  // Serializing into memory first means a failed write never touches the file.
  std::ostringstream out;
  try {
    SaveToStream(out);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
  return WriteFileAtomic(fileName, out.str(), error);
}

bool TShiftCode::SaveIfChanged(std::string* error) {
  if (fileName_.empty() || !changed_) return true;
  if (!SaveToFile(fileName_, error)) return false;
  changed_ = false;
  return true;
}

}  // namespace tl
