/*
 * Implements MemTable as a field list plus rows that hold one Value per field. AddField pads
 * existing rows, and Append and Insert build rows of nulls sized to the field list, so every row
 * keeps FieldCount cells. Cell access checks indices through CheckCell, and name-based access
 * resolves names through the case-insensitive FieldIndex. Writes go through Coerce, which converts
 * a value to the field's type. Locate scans rows in order and compares cells with CellMatches.
 */
#include "tenderloom/base/mem_table.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"

namespace tl {

const char* FieldTypeName(FieldType t) {
  switch (t) {
    case FieldType::String: return "String";
    case FieldType::Integer: return "Integer";
    case FieldType::LargeInt: return "LargeInt";
    case FieldType::Float: return "Float";
    case FieldType::Boolean: return "Boolean";
    case FieldType::DateTime: return "DateTime";
    case FieldType::Memo: return "Memo";
  }
  // Reached only for a value of t outside the enumerators.
  return "?";
}

namespace {
// True for text made only of spaces, tabs, CR or LF; a value that is not text is never blank.
bool IsBlankText(const Value& v) {
  if (!v.IsText()) return false;
  for (char c : v.AsText())
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  return true;
}
}  // namespace

Value MemTable::Coerce(FieldType t, const Value& v) {
  // Empty and Null become Null for every field type, before any type is looked at.
  if (v.IsEmptyOrNull()) return Value::Null();
  switch (t) {
    case FieldType::String:
    // Text fields keep the text form as it is, so blank text is stored and the declared size is
    // not enforced.
    case FieldType::Memo: return Value(v.AsText());
    default: break;
  }
  // A blank text in a typed field means "no value", as an empty editor does.
  if (IsBlankText(v)) return Value::Null();
  switch (t) {
    case FieldType::Integer: {
      // The value is read as 64 bits first so the range check can see it: text "3000000000"
      // exceeds 2147483647 and throws, while "-5" stores -5.
      int64_t i = v.AsInt64();
      if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max())
        throw EConvertError(IntToStr(i) + " is out of range for an Integer field");
      return Value(static_cast<int32_t>(i));
    }
    case FieldType::LargeInt: return Value(v.AsInt64());
    case FieldType::Float: return Value(v.AsDouble());
    case FieldType::Boolean: return Value(v.AsBool());
    case FieldType::DateTime: return Value::DateTime(v.AsDateTime());
    default: break;
  }
  // Reached only for a FieldType outside the enumerators; v comes back unchanged.
  return v;
}

void MemTable::AddField(std::string name, FieldType type, int size) {
  if (name.empty()) throw std::invalid_argument("field name is empty");
  // The duplicate check runs before push_back, so a refused call leaves the table unchanged;
  // "Amount" and "AMOUNT" collide.
  if (FieldIndex(name) >= 0) throw std::invalid_argument("field " + name + " already exists");
  fields_.push_back(FieldDef{std::move(name), type, size});
  // Padding existing rows keeps each row as long as the field list.
  for (auto& r : rows_) r.push_back(Value::Null());
}

int MemTable::FieldIndex(std::string_view name) const {
  for (size_t i = 0; i < fields_.size(); ++i)
    if (SameText(fields_[i].name, name)) return static_cast<int>(i);
  return -1;
}

void MemTable::ClearFields() {
  fields_.clear();
  // Rows are dropped along with the fields, because their cells would no longer line up with any
  // field list.
  rows_.clear();
}

size_t MemTable::Append() {
  rows_.emplace_back(fields_.size(), Value::Null());
  return rows_.size() - 1;
}

void MemTable::Insert(size_t row) {
  // row == RowCount() is allowed and appends.
  if (row > rows_.size()) throw std::out_of_range("row " + std::to_string(row) + " out of range");
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(row),
               std::vector<Value>(fields_.size(), Value::Null()));
}

void MemTable::Delete(size_t row) {
  if (row >= rows_.size()) throw std::out_of_range("row " + std::to_string(row) + " out of range");
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
}

void MemTable::Clear() { rows_.clear(); }

void MemTable::CheckCell(size_t row, int field) const {
  if (row >= rows_.size()) throw std::out_of_range("row " + std::to_string(row) + " out of range");
  // A negative field is rejected before the cast to size_t, which would otherwise wrap it to a
  // huge index.
  if (field < 0 || static_cast<size_t>(field) >= fields_.size())
    throw std::out_of_range("field " + std::to_string(field) + " out of range");
}

int MemTable::RequireField(std::string_view name) const {
  int f = FieldIndex(name);
  if (f < 0) throw std::out_of_range("field " + std::string(name) + " not found");
  return f;
}

const Value& MemTable::Get(size_t row, int field) const {
  CheckCell(row, field);
  // The reference points into rows_, so it is invalidated by any later Insert, Append, Delete,
  // AddField or Clear.
  return rows_[row][static_cast<size_t>(field)];
}

Value MemTable::Get(size_t row, std::string_view field) const {
  // Returns a copy; an unknown name throws std::out_of_range from RequireField.
  return Get(row, RequireField(field));
}

void MemTable::Set(size_t row, int field, Value v) {
  CheckCell(row, field);
  // Coerce runs before the assignment, so a conversion that throws leaves the old cell value in
  // place.
  rows_[row][static_cast<size_t>(field)] = Coerce(fields_[static_cast<size_t>(field)].type, v);
}

void MemTable::Set(size_t row, std::string_view field, Value v) {
  Set(row, RequireField(field), std::move(v));
}

double MemTable::Float(size_t row, int field) const {
  const Value& v = Get(row, field);
  if (v.IsEmptyOrNull()) return 0.0;
  return v.AsDouble();
}

namespace {
bool CellMatches(const Value& cell, const Value& want, bool caseInsensitive) {
  // A null or empty search value matches only null or empty cells.
  if (want.IsEmptyOrNull()) return cell.IsEmptyOrNull();
  if (cell.IsEmptyOrNull()) return false;
  if (cell.IsText() || want.IsText()) {
    if (cell.IsText() && want.IsText()) {
      return caseInsensitive ? SameText(cell.AsText(), want.AsText())
                             : cell.AsText() == want.AsText();
    }
    // One side numeric: compare as numbers when the text is one.
    double a = 0, b = 0;
    // When both sides read as doubles, the comparison is numeric; otherwise both are compared as
    // text.
    if (cell.TryAsDouble(a) && want.TryAsDouble(b)) return a == b;
    return caseInsensitive ? SameText(cell.AsText(), want.AsText())
                           : cell.AsText() == want.AsText();
  }
  // If either side is a Bool, both must convert to bool and be equal.
  if (cell.kind() == Value::Kind::Bool || want.kind() == Value::Kind::Bool) {
    bool a = false, b = false;
    return cell.TryAsBool(a) && want.TryAsBool(b) && a == b;
  }
  double a = 0, b = 0;
  // The remaining non-text kinds compare as doubles.
  return cell.TryAsDouble(a) && want.TryAsDouble(b) && a == b;
}
}  // namespace

int MemTable::Locate(const std::vector<std::string>& fields, const std::vector<Value>& values,
                     bool caseInsensitive) const {
  // Empty lists, or lists of different lengths, find nothing.
  if (fields.empty() || fields.size() != values.size()) return -1;
  std::vector<size_t> idx;
  for (const auto& f : fields) {
    int i = FieldIndex(f);
    if (i < 0) return -1;
    idx.push_back(static_cast<size_t>(i));
  }
  for (size_t r = 0; r < rows_.size(); ++r) {
    bool all = true;
    // Stops at the first field that does not match.
    for (size_t k = 0; k < idx.size() && all; ++k)
      all = CellMatches(rows_[r][idx[k]], values[k], caseInsensitive);
    if (all) return static_cast<int>(r);
  }
  return -1;
}

}  // namespace tl
