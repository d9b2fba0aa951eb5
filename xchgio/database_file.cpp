/*
 * Keeps the interchange data in an SQLite file whose tables Schema_1_0 fixes: one TTableDef per
 * provider table, with Handle as primary key and, in child tables, an indexed PHandle. A writer
 * opens with create, calls CreateSchema, then inserts rows through InsertRow or InsertCells. These
 * reuse one prepared INSERT per table, and they count and log each refused row rather than throw.
 * A reader opens read-only and uses CopyTable to fill a MemTable in Handle order, optionally with
 * one PHandle's rows only. Kinds and widths become CHECK constraints, so SQLite itself refuses
 * malformed values.
 */
#include "xchgio/database_file.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tenderloom/base/text_codec.h"
#include "xchgio/xchg_settings.h"

namespace tl {

namespace {

using K = ColKind;

// Columns shared by the bill-item and technical-measure tables, after Handle, PHandle, UID.
std::vector<TColumnDef> BillColumns(bool withLimits) {
  // This order is both the column order CreateTableSql writes and the value order InsertCells
  // expects; withLimits appends Djsx and Djxx for Single_Fbfx only.
  std::vector<TColumnDef> c = {
      {"Handle", K::Int},    {"PHandle", K::Int},   {"UID", K::Guid},      {"Xh", K::Text, 64},
      {"Tx", K::Text, 30},   {"Bj", K::Bit},        {"Lx", K::Int},        {"Xmbm", K::Text, 30},
      {"Xmmc", K::Memo},     {"Xmtz", K::Memo},     {"Dw", K::Text, 20},   {"Gcl", K::Double},
      {"Dj", K::Double},     {"Hj", K::Double},     {"Zdj", K::Double},    {"Dj_rgf", K::Double},
      {"Dj_clf", K::Double}, {"Dj_jxf", K::Double}, {"Dj_glf", K::Double}, {"Dj_lr", K::Double},
      {"Dj_fxf", K::Double}, {"Rgf", K::Double},    {"Jxf", K::Double},    {"Bz", K::Text, 255}};
  if (withLimits) {
    c.push_back({"Djsx", K::Double});
    c.push_back({"Djxx", K::Double});
  }
  return c;
}

// Used for both _Zmrcj tables, so their columns cannot differ from each other.
std::vector<TColumnDef> SubItemColumns() {
  return {{"Handle", K::Int}, {"PHandle", K::Int},    {"UID", K::Guid},  {"Xh", K::Text, 64},
          {"Lx", K::Int},     {"Xmbm", K::Text, 255}, {"Xmmc", K::Memo}, {"Dw", K::Text, 50},
          {"Gcl", K::Double}, {"Dj", K::Double},     {"Hj", K::Double}, {"Bz", K::Text, 255}};
}

// Push order is creation order in CreateSchema. ProjectInfo, Monomial and Project_AWHL have no
// PHandle column; every other table has one.
std::vector<TTableDef> MakeSchema() {
  std::vector<TTableDef> t;
  t.push_back({"ProjectInfo",
               {{"Handle", K::Int},
                {"UID", K::Guid},
                {"Mc", K::Text, 255},
                {"Nr", K::Text, 255},
                {"Dm", K::Text, 30},
                {"Bz", K::Text, 255}}});
  t.push_back({"Monomial",
               {{"Handle", K::Int},
                {"UID", K::Guid},
                {"Mc", K::Text, 255},
                {"Je", K::Double},
                {"Bz", K::Text, 255}}});
  t.push_back({"Single",
               {{"Handle", K::Int},
                {"PHandle", K::Int},
                {"UID", K::Guid},
                {"Lx", K::Int},
                {"Mc", K::Text, 255},
                {"Je", K::Double},
                {"Bz", K::Text, 255}}});
  t.push_back({"Single_FetchFee",
               {{"Handle", K::Int},
                {"PHandle", K::Int},
                {"UID", K::Guid},
                {"Xh", K::Text, 64},
                {"Mc", K::Text, 255},
                {"Dm", K::Text, 30},
                {"Jsjs", K::Text, 255},
                {"Fl", K::Double},
                {"Je", K::Double},
                {"Bz", K::Text, 255}}});
  t.push_back({"Single_Fbfx", BillColumns(true)});
  t.push_back({"Single_Fbfx_Zmrcj", SubItemColumns()});
  t.push_back({"Single_Jscs", BillColumns(false)});
  t.push_back({"Single_Jscs_Zmrcj", SubItemColumns()});
  t.push_back({"Single_Qtxm",
               {{"Handle", K::Int},
                {"PHandle", K::Int},
                {"UID", K::Guid},
                {"Xh", K::Text, 64},
                {"Fydm", K::Text, 30},
                {"Xmmc", K::Text, 255},
                {"Dw", K::Text, 20},
                {"Je", K::Double},
                {"Bz", K::Text, 255}}});
  t.push_back({"Single_Zlje",
               {{"Handle", K::Int},
                {"PHandle", K::Int},
                {"UID", K::Guid},
                {"Xh", K::Text, 64},
                {"Xmmc", K::Text, 255},
                {"Dw", K::Text, 20},
                {"Je", K::Double},
                {"Bz", K::Text, 255}}});
  t.push_back({"Single_Clzg",
               {{"Handle", K::Int},
                {"PHandle", K::Int},
                {"UID", K::Guid},
                {"Xh", K::Text, 64},
                {"Mc", K::Text, 255},
                {"Ggxx", K::Text, 100},
                {"Dw", K::Text, 20},
                {"Dj", K::Double},
                {"Bz", K::Text, 255}}});
  t.push_back({"Single_Gczg",
               {{"Handle", K::Int},
                {"PHandle", K::Int},
                {"UID", K::Guid},
                {"Xh", K::Text, 64},
                {"Mc", K::Text, 255},
                {"Nr", K::Text, 255},
                {"Dj", K::Double},
                {"Bz", K::Text, 255}}});
  t.push_back({"Single_Jrg",
               {{"Handle", K::Int},
                {"PHandle", K::Int},
                {"UID", K::Guid},
                {"Xh", K::Text, 64},
                {"Lx", K::Text, 30},
                {"Mc", K::Text, 255},
                {"Dw", K::Text, 20},
                {"Sl", K::Double},
                {"Dj", K::Double},
                {"Hj", K::Double}}});
  t.push_back({"Single_Zcb",
               {{"Handle", K::Int},
                {"PHandle", K::Int},
                {"UID", K::Guid},
                {"Xh", K::Text, 64},
                {"Mc", K::Text, 255},
                {"XMjz", K::Double},
                {"Fwnr", K::Text, 255},
                {"Fl", K::Double},
                {"Je", K::Double},
                {"Dm", K::Text, 30}}});
  // Single_Gr and Single_Jx share this list; Single_Cl adds Bj, Ggxx and Bz.
  auto priceList = [](const char* name) {
    return TTableDef{name,
                     {{"Handle", K::Int},
                      {"PHandle", K::Int},
                      {"UID", K::Guid},
                      {"Xh", K::Text, 64},
                      {"Bm", K::Text, 64},
                      {"Mc", K::Text, 255},
                      {"Dw", K::Text, 20},
                      {"Sl", K::Double},
                      {"Dj", K::Double},
                      {"Hj", K::Double}}};
  };
  t.push_back(priceList("Single_Gr"));
  t.push_back({"Single_Cl",
               {{"Handle", K::Int},
                {"PHandle", K::Int},
                {"UID", K::Guid},
                {"Xh", K::Text, 64},
                {"Bj", K::Text, 30},
                {"Bm", K::Text, 64},
                {"Mc", K::Text, 255},
                {"Ggxx", K::Text, 100},
                {"Dw", K::Text, 20},
                {"Sl", K::Double},
                {"Dj", K::Double},
                {"Hj", K::Double},
                {"Bz", K::Text, 255}}});
  t.push_back(priceList("Single_Jx"));
  t.push_back({"Single_Zzcs",
               {{"Handle", K::Int},
                {"PHandle", K::Int},
                {"UID", K::Guid},
                {"Xh", K::Text, 64},
                {"Lx", K::Text, 30},
                {"Xmmc", K::Text, 255},
                {"Jsjs", K::Text, 100},
                {"Fl", K::Double},
                {"Je", K::Double}}});
  t.push_back({"Project_AWHL",
               {{"Handle", K::Int},
                {"UID", K::Guid},
                {"Xh", K::Text, 64},
                {"Mc", K::Text, 255},
                {"Dw", K::Text, 20},
                {"Dm", K::Text, 30},
                {"Sl", K::Double},
                {"Dj", K::Double},
                {"Hj", K::Double},
                {"Bz", K::Text, 255}}});
  return t;
}

// The CREATE TABLE statement of one table. Widths are characters (SQLite's length() of a text);
// each limit is a named CHECK so that a refusal says which column and which limit.
std::string CreateTableSql(const TTableDef& t) {
  // For example, {"Xh", Text, 64} becomes "Xh" TEXT CONSTRAINT "Xh longer than 64 characters"
  // CHECK(length("Xh") <= 64).
  std::string sql = "CREATE TABLE \"" + std::string(t.name) + "\" (";
  bool first = true;
  for (const TColumnDef& c : t.columns) {
    if (!first) sql += ", ";
    first = false;
    const std::string n = c.name;
    sql += "\"" + n + "\" ";
    switch (c.kind) {
      case K::Int:
        sql += "INTEGER";
        // Handle becomes the rowid alias, so it is unique and ORDER BY Handle follows the key.
        // Every other integer column is held to the int32 range.
        if (n == "Handle") {
          sql += " PRIMARY KEY";
        } else {
          sql += " CHECK(\"" + n + "\" BETWEEN -2147483648 AND 2147483647)";
        }
        break;
      case K::Guid:
        // The text must be exactly 38 characters long. NULL still passes, because a CHECK whose
        // result is NULL does not fail.
        sql += "TEXT CONSTRAINT \"" + n + " is not a GUID\" CHECK(length(\"" + n + "\") = 38)";
        break;
      case K::Text:
        sql += "TEXT CONSTRAINT \"" + n + " longer than " + std::to_string(c.width) +
               " characters\" CHECK(length(\"" + n + "\") <= " + std::to_string(c.width) + ")";
        break;
      // Memo columns carry no width limit.
      case K::Memo:
        sql += "TEXT";
        break;
      case K::Double:
        sql += "REAL";
        break;
      case K::Bit:
        // Bit columns accept only 0, 1 or NULL, matching InsertRow's bool conversion to 1 or 0.
        sql += "INTEGER CHECK(\"" + n + "\" IN (0, 1))";
        break;
    }
  }
  // STRICT makes SQLite refuse a value that cannot be converted losslessly to the column's type,
  // rather than storing it as given.
  sql += ") STRICT";
  return sql;
}

std::string DbError(sqlite3* db) {
  // sqlite3_open_v2 leaves the handle null only when it cannot allocate the connection, hence the
  // fixed text.
  return db ? sqlite3_errmsg(db) : "out of memory";
}

}  // namespace

// Exact, case-sensitive match, unlike CopyTable's SameText; -1 when absent.
int TTableDef::ColumnIndex(const char* name) const {
  for (size_t i = 0; i < columns.size(); ++i)
    if (std::string(columns[i].name) == name) return static_cast<int>(i);
  return -1;
}

const std::vector<TTableDef>& Schema_1_0() {
  // Built once on first call and never changed afterwards, so TTableDef addresses stay valid,
  // which inserts_ relies on as keys.
  static const std::vector<TTableDef> schema = MakeSchema();
  return schema;
}

// Linear, case-sensitive search; an unknown name throws std::out_of_range.
const TTableDef& TableDef(const std::string& name) {
  for (const TTableDef& t : Schema_1_0())
    if (name == t.name) return t;
  throw std::out_of_range("no table " + name + " in the interchange database");
}

TDataBaseFile::TDataBaseFile(const std::string& path, TErrorRecord* errors, bool create)
    : path_(path), errors_(errors) {
  // ":memory:" names SQLite's in-memory database, which has no file to create.
  if (create && path != ":memory:") {
    // Make the file ourselves so it is private from the first byte (O_EXCL: never reuse one).
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // With O_EXCL an existing path fails here too. It is logged as "CreateDB." plus the reason and
    // thrown.
    if (fd < 0) {
      std::string why = std::string("CreateDB.") + std::strerror(errno);
      if (errors_) errors_->LogSQLError(why);
      throw std::runtime_error("cannot create the temporary database " + path + ": " +
                               std::strerror(errno));
    }
    ::close(fd);
  }
  // A read-only open never creates a file. NOMUTEX means the connection must not be used from two
  // threads at once.
  int flags = create ? (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) : SQLITE_OPEN_READONLY;
  flags |= SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    std::string why = DbError(db_);
    // The handle, possibly half-open, is closed before throwing, because no destructor runs for a
    // constructor that throws.
    sqlite3_close(db_);
    db_ = nullptr;
    if (errors_ && create) errors_->LogSQLError("CreateDB." + why);
    throw std::runtime_error("cannot open the temporary database " + path + ": " + why);
  }
  // Return codes from here on carry extended detail, for example SQLITE_CONSTRAINT_CHECK in place
  // of SQLITE_CONSTRAINT.
  sqlite3_extended_result_codes(db_, 1);
  if (create) {
    // A throw-away file: no journal, no syncs.
    Execute("PRAGMA journal_mode = OFF");
    Execute("PRAGMA synchronous = OFF");
  }
}

TDataBaseFile::~TDataBaseFile() {
  // Prepared statements must be finalized before the close, or sqlite3_close returns SQLITE_BUSY
  // and leaves the connection open.
  for (auto& [table, stmt] : inserts_) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

// Runs one or more statements. On failure it logs "Execute: " plus the reason and returns false;
// it never throws.
bool TDataBaseFile::Execute(const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) == SQLITE_OK) return true;
  std::string why = err ? err : DbError(db_);
  sqlite3_free(err);
  if (errors_) errors_->LogSQLError("Execute: " + why);
  return false;
}

// A failed CREATE is only logged by Execute, and creation goes on with the next table. Each child
// table gets an index named <table>_PHandle for CopyTable's WHERE.
void TDataBaseFile::CreateSchema() {
  for (const TTableDef& t : Schema_1_0()) {
    Execute(CreateTableSql(t));
    if (t.HasPHandle()) {
      std::string name = t.name;
      Execute("CREATE INDEX \"" + name + "_PHandle\" ON \"" + name + "\" (\"PHandle\")");
    }
  }
}

// Statements are cached by TTableDef address, so only the same Schema_1_0 entry reuses one. For 3
// columns the text is VALUES (?1, ?2, ?3). A failed prepare is not cached and is tried again on
// the next insert.
sqlite3_stmt* TDataBaseFile::InsertStatement(const TTableDef& table) {
  auto it = inserts_.find(&table);
  if (it != inserts_.end()) return it->second;
  std::string cols, params;
  for (size_t i = 0; i < table.columns.size(); ++i) {
    if (i) {
      cols += ", ";
      params += ", ";
    }
    cols += "\"" + std::string(table.columns[i].name) + "\"";
    params += "?" + std::to_string(i + 1);
  }
  std::string sql =
      "INSERT INTO \"" + std::string(table.name) + "\" (" + cols + ") VALUES (" + params + ")";
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
      SQLITE_OK) {
    sqlite3_finalize(stmt);
    return nullptr;
  }
  inserts_[&table] = stmt;
  return stmt;
}

bool TDataBaseFile::Refuse(const TTableDef& table, const std::string& why) {
  // Counts the refusal under the table name and logs it. It always returns false, so callers can
  // return its result directly.
  ++refused_[table.name];
  if (errors_) errors_->LogSQLError("Insert Into [" + std::string(table.name) + "]: " + why);
  return false;
}

bool TDataBaseFile::Step(const TTableDef& table, sqlite3_stmt* stmt) {
  int rc = sqlite3_step(stmt);
  // The reason is captured before the reset. Reset and clear-bindings then run on both outcomes,
  // so the cached statement is ready for the next row.
  std::string why = rc == SQLITE_DONE ? "" : DbError(db_);
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  if (rc != SQLITE_DONE) return Refuse(table, why);
  return true;
}

bool TDataBaseFile::InsertRow(const TTableDef& table, const std::vector<Value>& values) {
  // The strings live in texts for the whole call, because InsertCells binds text with
  // SQLITE_STATIC, which makes SQLite read the caller's buffer at step time.
  std::vector<TCell> cells(values.size());
  std::vector<std::string> texts(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    const Value& v = values[i];
    switch (v.kind()) {
      // Empty and Null both leave the default-constructed cell.
      case Value::Kind::Empty:
      case Value::Kind::Null:
        break;
      case Value::Kind::Bool:
        cells[i] = TCell::Int(v.AsBool() ? 1 : 0);
        break;
      case Value::Kind::Double:
      // A DateTime is stored as its double value.
      case Value::Kind::DateTime:
        cells[i] = TCell::Double(v.AsDouble());
        break;
      case Value::Kind::Text:
        texts[i] = v.AsText();
        cells[i] = TCell::Text(texts[i]);
        break;
      // Every remaining kind, integers included, goes in as a 64-bit integer.
      default:
        cells[i] = TCell::Int(v.AsInt64());
        break;
    }
  }
  return InsertCells(table, cells.data(), cells.size());
}

bool TDataBaseFile::InsertCells(const TTableDef& table, const TCell* cells, size_t count) {
  // A value count that differs from the column count is refused before any binding, for example 11
  // values for a 12-column detail table.
  if (count != table.columns.size()) return Refuse(table, "wrong number of values");
  sqlite3_stmt* stmt = InsertStatement(table);
  if (!stmt) return Refuse(table, DbError(db_));
  for (size_t i = 0; i < count; ++i) {
    const TCell& c = cells[i];
    int col = static_cast<int>(i + 1);
    int rc = SQLITE_OK;
    switch (c.kind) {
      case TCell::Kind::Null:
        rc = sqlite3_bind_null(stmt, col);
        break;
      case TCell::Kind::Int:
        rc = sqlite3_bind_int64(stmt, col, c.i);
        break;
      case TCell::Kind::Double:
        rc = sqlite3_bind_double(stmt, col, c.d);
        break;
      case TCell::Kind::Text:
        // A null pointer would bind NULL: an empty text stays an empty text.
        rc = sqlite3_bind_text(stmt, col, c.s.data() ? c.s.data() : "",
                               static_cast<int>(c.s.size()), SQLITE_STATIC);
        break;
    }
    // A failed bind clears the statement so the next row starts from fresh bindings; the row is
    // then counted as refused.
    if (rc != SQLITE_OK) {
      std::string why = DbError(db_);
      sqlite3_reset(stmt);
      sqlite3_clear_bindings(stmt);
      return Refuse(table, why);
    }
  }
  return Step(table, stmt);
}

void TDataBaseFile::CopyTable(MemTable& dataSet, const TTableDef& table,
                              std::optional<int32_t> pHandle) {
  // Which column fills which field; RECID is the dataset's own record number.
  std::vector<std::pair<int, int>> map;  // (field, column)
  // Fields are matched to columns by case-insensitive name, so field order need not follow the
  // table. A field with no column throws before any row is read; columns with no field are simply
  // not copied.
  for (size_t f = 0; f < dataSet.FieldCount(); ++f) {
    const std::string& name = dataSet.Fields()[f].name;
    if (SameText(name, "RECID")) continue;
    int col = -1;
    for (size_t c = 0; c < table.columns.size(); ++c)
      if (SameText(name, table.columns[c].name)) col = static_cast<int>(c);
    if (col < 0)
      throw std::invalid_argument("Field '" + name + "' not found in table " + table.name);
    map.emplace_back(static_cast<int>(f), col);
  }
  std::string sql = "SELECT * FROM \"" + std::string(table.name) + "\"";
  // With a pHandle only that parent's rows are read, otherwise every row; either way they arrive
  // in Handle order.
  if (pHandle) sql += " WHERE \"PHandle\" = ?1";
  sql += " ORDER BY \"Handle\"";
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    std::string why = DbError(db_);
    sqlite3_finalize(stmt);
    throw std::runtime_error("query of table " + std::string(table.name) + " failed: " + why);
  }
  // guard finalizes the statement on every exit, including a throw from Append, Set or the final
  // check.
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(stmt, sqlite3_finalize);
  if (pHandle) sqlite3_bind_int(stmt, 1, *pHandle);
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    size_t row = dataSet.Append();
    for (auto [field, col] : map) {
      Value v;
      switch (sqlite3_column_type(stmt, col)) {
        case SQLITE_NULL:
          v = Value::Null();
          break;
        case SQLITE_INTEGER:
          // Bit columns come back as bools; every other integer is read through sqlite3_column_int
          // as an int32.
          if (table.columns[col].kind == ColKind::Bit) {
            v = Value(sqlite3_column_int(stmt, col) != 0);
          } else {
            v = Value(static_cast<int32_t>(sqlite3_column_int(stmt, col)));
          }
          break;
        case SQLITE_FLOAT:
          v = Value(sqlite3_column_double(stmt, col));
          break;
        default: {
          // The text is fetched before its byte count, the order SQLite needs for the count to
          // match. The copy goes by byte count, so embedded zero bytes are kept.
          const unsigned char* t = sqlite3_column_text(stmt, col);
          int n = sqlite3_column_bytes(stmt, col);
          v = Value(std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(n)));
          break;
        }
      }
      dataSet.Set(row, field, std::move(v));
    }
  }
  // Any step result other than SQLITE_DONE throws, and the rows already appended stay in the
  // dataset.
  if (rc != SQLITE_DONE)
    throw std::runtime_error("query of table " + std::string(table.name) +
                             " failed: " + DbError(db_));
}

}  // namespace tl
