/*
 * Checks MemTable, an in-memory table of named, typed fields and rows of cells. Field names match
 * without regard to case. Set converts a Value to the field's type, or throws EConvertError and
 * leaves the cell as it was. Rows can be appended, inserted, deleted and cleared while the fields
 * stay, and Locate returns the first row whose listed fields equal the given values.
 */
#include "tenderloom/base/mem_table.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

MemTable DetailTable() {
  MemTable t;
  t.AddField("Code", FieldType::Integer);
  t.AddField("Name", FieldType::String, 255);
  t.AddField("unitprice", FieldType::Float);
  t.AddField("Type", FieldType::String, 6);
  return t;
}

TEST(MemTable, FieldsAreFoundWithoutCase) {
  MemTable t = DetailTable();
  EXPECT_EQ(t.FieldCount(), 4u);
  EXPECT_EQ(t.FieldIndex("UNITPRICE"), 2);
  EXPECT_EQ(t.FieldIndex("name"), 1);
  EXPECT_EQ(t.FieldIndex("nope"), -1);
  EXPECT_THROW(t.AddField("CODE", FieldType::String), std::invalid_argument);
  EXPECT_THROW(t.AddField("", FieldType::String), std::invalid_argument);
  EXPECT_EQ(t.Fields()[1].size, 255);
}

TEST(MemTable, CellsAreTypedAndStartNull) {
  MemTable t = DetailTable();
  size_t r = t.Append();
  EXPECT_TRUE(t.Get(r, 0).IsNull());
  EXPECT_EQ(t.Text(r, 0), "");
  // A null cell reads as "" as text and as 0 as a float.
  EXPECT_EQ(t.Float(r, 2), 0.0);
  t.Set(r, "code", Value("12"));
  EXPECT_EQ(t.Get(r, 0), Value(12));
  t.Set(r, "unitprice", Value("3.25"));
  EXPECT_EQ(t.Get(r, 2), Value(3.25));
  t.Set(r, 1, Value(1.5));
  // A float stored in a String field becomes its text, "1.5".
  EXPECT_EQ(t.Get(r, "NAME"), Value("1.5"));
  t.Set(r, 2, Value(" "));  // a blank text in a typed field is no value
  EXPECT_TRUE(t.IsNull(r, 2));
  t.Set(r, 0, Value(7));
  EXPECT_THROW(t.Set(r, 0, Value("seven")), EConvertError);
  EXPECT_EQ(t.Get(r, 0), Value(7));  // unchanged by the refused value
  // 2^40 lies outside the 32-bit range, so the Integer field refuses it.
  EXPECT_THROW(t.Set(r, 0, Value(int64_t{1} << 40)), EConvertError);
  EXPECT_THROW(t.Get(5, 0), std::out_of_range);
  EXPECT_THROW(t.Get(r, 9), std::out_of_range);
  EXPECT_THROW(t.Get(r, "nope"), std::out_of_range);
}

TEST(MemTable, RowsAppendInsertDeleteClear) {
  MemTable t = DetailTable();
  for (int i = 1; i <= 3; ++i) t.Set(t.Append(), 0, Value(i));
  t.Insert(1);
  t.Set(1, 0, Value(9));
  std::vector<int64_t> codes;
  for (size_t r = 0; r < t.RowCount(); ++r) codes.push_back(t.Get(r, 0).AsInt64());
  // Insert(1) puts an empty row before the old row 1, which is then given 9.
  EXPECT_EQ(codes, (std::vector<int64_t>{1, 9, 2, 3}));
  t.Delete(0);
  EXPECT_EQ(t.Get(0, 0), Value(9));
  EXPECT_THROW(t.Delete(10), std::out_of_range);
  // Inserting at RowCount() adds the row at the end, like Append.
  t.Insert(t.RowCount());  // at the end
  EXPECT_EQ(t.RowCount(), 4u);
  t.Clear();
  EXPECT_EQ(t.RowCount(), 0u);
  EXPECT_EQ(t.FieldCount(), 4u);
  t.AddField("More", FieldType::Memo);  // later fields reach existing rows as null
  t.Append();
  EXPECT_TRUE(t.IsNull(0, 4));
}

TEST(MemTable, LocateByFields) {
  MemTable t = DetailTable();
  const char* names[] = {"Brick", "brick", "Cement"};
  for (int i = 0; i < 3; ++i) {
    size_t r = t.Append();
    t.Set(r, 0, Value(i + 1));
    t.Set(r, 1, Value(names[i]));
  }
  EXPECT_EQ(t.Locate({"Name"}, {Value("brick")}), 1);
  // The third argument makes the match ignore case, so the first row, "Brick", is found; the exact
  // match above finds only row 1.
  EXPECT_EQ(t.Locate({"Name"}, {Value("BRICK")}, true), 0);
  EXPECT_EQ(t.Locate({"code"}, {Value("3")}), 2);  // numbers compare as numbers
  EXPECT_EQ(t.Locate({"Code", "Name"}, {Value(2), Value("brick")}), 1);
  EXPECT_EQ(t.Locate({"Code", "Name"}, {Value(2), Value("Brick")}), -1);
  // No row set Type, so Null matches the first row.
  EXPECT_EQ(t.Locate({"Type"}, {Value::Null()}), 0);
  EXPECT_EQ(t.Locate({"Nope"}, {Value(1)}), -1);
  // An empty value list matches no row.
  EXPECT_EQ(t.Locate({"Code"}, {}), -1);
}

}  // namespace
}  // namespace tl
