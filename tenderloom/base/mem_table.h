#pragma once
// MemTable: an in-memory table with a fixed field list, typed values with null, and rows
// addressed by index. It stands in for the in-memory and client datasets (provider tables,
// interchange tables, report data, a bill item's detail rows).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tenderloom/base/value.h"

namespace tl {

// What a field holds: String and Memo hold text (String has a declared width), Integer a
// 32-bit integer, LargeInt a 64-bit integer, Float a double, Boolean a bool, DateTime a
// TDateTime.
enum class FieldType { String, Integer, LargeInt, Float, Boolean, DateTime, Memo };

// "String", "Integer", "LargeInt", "Float", "Boolean", "DateTime", "Memo".
const char* FieldTypeName(FieldType t);

struct FieldDef {
  std::string name;
  FieldType type = FieldType::String;
  int size = 0;  // declared width of String fields (informative: values are never cut)
  bool operator==(const FieldDef& o) const {
    return name == o.name && type == o.type && size == o.size;
  }
};

class MemTable {
 public:
  MemTable() = default;

  // Appends a field. Existing rows get null in it. A name already present (ignoring ASCII
  // case) or an empty name throws std::invalid_argument.
  void AddField(std::string name, FieldType type, int size = 0);
  const std::vector<FieldDef>& Fields() const { return fields_; }
  size_t FieldCount() const { return fields_.size(); }
  // ASCII case-insensitive; -1 when absent.
  int FieldIndex(std::string_view name) const;
  // Removes every field and every row.
  void ClearFields();

  size_t RowCount() const { return rows_.size(); }
  bool Empty() const { return rows_.empty(); }
  // Appends a row of nulls; returns its index.
  size_t Append();
  // Inserts a row of nulls before `row` (row == RowCount() appends).
  void Insert(size_t row);
  void Delete(size_t row);
  void Clear();  // rows only; the fields stay

  // Cells. Out-of-range rows or fields throw std::out_of_range. A field given by name that does
  // not exist throws std::out_of_range naming it.
  const Value& Get(size_t row, int field) const;
  Value Get(size_t row, std::string_view field) const;
  // Stores v converted to the field's type (text "12" into an Integer field becomes 12; a text
  // that is no number throws EConvertError and leaves the cell unchanged). Empty and Null store
  // null.
  void Set(size_t row, int field, Value v);
  void Set(size_t row, std::string_view field, Value v);

  // Convenience reads: the cell as text ("" for null) or as a double (0 for null).
  std::string Text(size_t row, int field) const { return Get(row, field).AsText(); }
  double Float(size_t row, int field) const;
  bool IsNull(size_t row, int field) const { return Get(row, field).IsEmptyOrNull(); }

  // First row whose cells in `fields` equal `values` (numbers compare numerically, texts
  // exactly or ASCII case-insensitively); -1 when none. Unknown field names find nothing.
  int Locate(const std::vector<std::string>& fields, const std::vector<Value>& values,
             bool caseInsensitive = false) const;

  // Same fields and same cells.
  bool operator==(const MemTable& o) const { return fields_ == o.fields_ && rows_ == o.rows_; }
  bool operator!=(const MemTable& o) const { return !(*this == o); }

  // Converts v to what a field of type t stores (Empty/Null become Null). Throws EConvertError.
  static Value Coerce(FieldType t, const Value& v);

 private:
  void CheckCell(size_t row, int field) const;
  int RequireField(std::string_view name) const;

  std::vector<FieldDef> fields_;
  std::vector<std::vector<Value>> rows_;
};

}  // namespace tl
