#pragma once
// The temporary import database: an SQLite file that the loader fills and the reader serves.
// TDataBaseFile is the thin access layer (open or create, run a schema statement, insert a row,
// copy a table into a dataset, number the rows); the table layout of schema 1.0 is data
// (TTableDef) so that creating, inserting and reading all follow one description.
//
// Safety: every insert and query is a prepared statement with bound values; table and column
// names come only from the schema description, never from the file. A refused row (a value
// longer than its column allows, a duplicate handle) is noted in the error record with its table
// and the database's message (never the statement or its values) and counted per table; the
// caller decides how to report it.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tenderloom/base/mem_table.h"
#include "tenderloom/base/value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tl {

class TErrorRecord;

// One value to insert, without copying: a text cell views text the caller keeps alive until
// InsertCells returns.
struct TCell {
  enum class Kind : uint8_t { Null, Int, Double, Text };
  Kind kind = Kind::Null;
  int64_t i = 0;
  double d = 0;
  std::string_view s;
  static TCell Int(int64_t v) {
    TCell c;
    c.kind = Kind::Int;
    c.i = v;
    return c;
  }
  static TCell Double(double v) {
    TCell c;
    c.kind = Kind::Double;
    c.d = v;
    return c;
  }
  static TCell Text(std::string_view v) {
    TCell c;
    c.kind = Kind::Text;
    c.s = v;
    return c;
  }
};

// Column kinds of schema 1.0: Int a 32-bit integer, Guid a braced GUID text, Text a text of at
// most `width` characters (a CHECK constraint), Memo a long text, Double an 8-byte float, Bit a
// flag (0 or 1).
enum class ColKind { Int, Guid, Text, Memo, Double, Bit };

struct TColumnDef {
  const char* name;
  ColKind kind;
  int width = 0;  // Text only
};

struct TTableDef {
  const char* name;
  std::vector<TColumnDef> columns;  // Handle first; PHandle second where the table has it
  bool HasPHandle() const {
    return columns.size() > 1 && std::string(columns[1].name) == "PHandle";
  }
  int ColumnIndex(const char* name) const;  // exact name; -1 when absent
};

// The tables of schema 1.0 in creation order (Project_AWHL last).
const std::vector<TTableDef>& Schema_1_0();
// The table of that name (exact); throws std::out_of_range for an unknown name.
const TTableDef& TableDef(const std::string& name);

class TDataBaseFile {
 public:
  // Opens the database at `path`. With `create`, the file must not exist and is made (mode
  // 0600) for one loader: journal and syncs off, since the file is thrown away after the import.
  // Without, the existing file is opened read-only. Throws std::runtime_error naming the path
  // and the reason when it cannot be opened. `errors` (may be null) receives failures.
  TDataBaseFile(const std::string& path, TErrorRecord* errors, bool create);
  ~TDataBaseFile();
  TDataBaseFile(const TDataBaseFile&) = delete;
  TDataBaseFile& operator=(const TDataBaseFile&) = delete;

  const std::string& Path() const { return path_; }

  // Runs one fixed statement (schema, transaction control); a failure is recorded as
  // "Execute: " + the database's message and swallowed. Returns whether it ran.
  bool Execute(const std::string& sql);
  // Creates every table of schema 1.0 with its PHandle index, in order. Each statement goes
  // through Execute, so a failing one is recorded and the next still runs.
  void CreateSchema();

  // Inserts one row of `table`: `values` holds one value per column in the table's order
  // (Empty or Null give NULL). Returns false when the database refuses the row: it is then
  // missing, the failure is recorded ("Insert Into [table]: " + message) and counted.
  bool InsertRow(const TTableDef& table, const std::vector<Value>& values);
  // The same for cells (the loader's path for file rows: no copies of the texts).
  bool InsertCells(const TTableDef& table, const TCell* cells, size_t count);

  // The next handle: 1 for the first call, then 2, 3, ... across all tables.
  int32_t NextHandle() { return ++handle_; }

  // Appends to `dataSet` the rows of `table` in Handle order, only those whose PHandle equals
  // `pHandle` when given. Every field of the dataset except RECID (any case) is set from the
  // column of the same name (case ignored); a field that names no column throws
  // std::invalid_argument before any row is appended. Query failures throw std::runtime_error.
  void CopyTable(MemTable& dataSet, const TTableDef& table, std::optional<int32_t> pHandle);

  // Rows refused per table since the database was opened (table name -> count).
  const std::map<std::string, int>& RefusedRows() const { return refused_; }

 private:
  sqlite3_stmt* InsertStatement(const TTableDef& table);
  bool Refuse(const TTableDef& table, const std::string& why);
  bool Step(const TTableDef& table, sqlite3_stmt* stmt);

  std::string path_;
  TErrorRecord* errors_;
  sqlite3* db_ = nullptr;
  int32_t handle_ = 0;
  std::map<const TTableDef*, sqlite3_stmt*> inserts_;
  std::map<std::string, int> refused_;
};

}  // namespace tl
