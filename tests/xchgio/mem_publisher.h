/*
 * Serves a project to the interchange library from memory. Tests fill TMemProvider's map with
 * tables built by Table, wrap the provider in TMemPublisher, and hand the publisher to the
 * library, which fetches the provider and calls its Get operations. Each of those operations goes
 * through Fill. Fill records the call in Calls and copies the matching stored rows into the
 * caller's dataset by field name. Tests then read Tables back as the expected values and read
 * Calls to see which operations ran.
 */
#pragma once
// An in-memory host for the interchange library: a publisher whose provider serves tables held
// in MemTables, keyed by operation and handle, and logs every call. Used by the tests, the
// benchmark and the fuzz target in place of the host's project files.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tenderloom/base/interface.h"
#include "tenderloom/base/mem_table.h"
#include "xchgio/xchgio_api.h"

namespace tl::xchg_test {

// A source table: field types follow the first non-null value of each column.
inline MemTable Table(const std::vector<std::string>& names,
                      const std::vector<std::vector<Value>>& rows) {
  MemTable t;
  // Column types come from a scan of the rows. A column whose first non-null, non-empty value is
  // 1.5 becomes Float, and one holding only nulls or empties stays String. Every row needs at
  // least as many values as there are names, because at() throws otherwise.
  for (size_t c = 0; c < names.size(); ++c) {
    FieldType type = FieldType::String;
    for (const auto& row : rows) {
      const Value& v = row.at(c);
      if (v.IsEmptyOrNull()) continue;
      // The checks run in this order and the scan stops at the first usable value, so later rows
      // never change a column's type. A text value leaves String in place.
      if (v.IsBool())
        type = FieldType::Boolean;
      else if (v.kind() == Value::Kind::Double)
        type = FieldType::Float;
      else if (v.IsInteger())
        type = FieldType::Integer;
      break;
    }
    t.AddField(names[c], type);
  }
  // Rows go in only after every field has been added, so Set can address any column by index.
  for (const auto& row : rows) {
    size_t r = t.Append();
    for (size_t c = 0; c < names.size(); ++c) t.Set(r, static_cast<int>(c), row[c]);
  }
  return t;
}

class TMemProvider : public TInterfaced<IDataProvider_1_0> {
 public:
  // Tables by operation name ("GetSingle_Fbfx") and handle (project-level operations use 0).
  std::map<std::pair<std::string, int32_t>, MemTable> Tables;
  std::vector<std::string> Calls;  // "GetSingle_Fbfx(1001)"

  // Replaces any table already stored under the same operation and handle.
  void Put(const std::string& op, int32_t handle, MemTable t) {
    Tables[{op, handle}] = std::move(t);
  }

  // Returns 0 without writing to its argument, and it is not logged in Calls, unlike the
  // Fill-based operations.
  int32_t GetProjectIdentity(TProjectIdentity*) override { return 0; }
  // Project-level operations are stored and logged under handle 0. The handle-taking ones pass the
  // caller's handle through unchanged, negative ones included.
  int32_t GetProjectInfo(MemTable* d) override { return Fill("GetProjectInfo", 0, d); }
  int32_t GetMonomial(MemTable* d) override { return Fill("GetMonomial", 0, d); }
  int32_t GetSingle(int32_t h, MemTable* d) override { return Fill("GetSingle", h, d); }
  int32_t GetSingle_FetchFee(int32_t h, MemTable* d) override {
    return Fill("GetSingle_FetchFee", h, d);
  }
  int32_t GetSingle_Fbfx(int32_t h, MemTable* d) override { return Fill("GetSingle_Fbfx", h, d); }
  int32_t GetSingle_Jscs(int32_t h, MemTable* d) override { return Fill("GetSingle_Jscs", h, d); }
  int32_t GetSingle_Fbfx_Zmrcj(int32_t h, MemTable* d) override {
    return Fill("GetSingle_Fbfx_Zmrcj", h, d);
  }
  int32_t GetSingle_Jscs_Zmrcj(int32_t h, MemTable* d) override {
    return Fill("GetSingle_Jscs_Zmrcj", h, d);
  }
  int32_t GetSingle_Qtxm(int32_t h, MemTable* d) override { return Fill("GetSingle_Qtxm", h, d); }
  int32_t GetSingle_Zlje(int32_t h, MemTable* d) override { return Fill("GetSingle_Zlje", h, d); }
  int32_t GetSingle_Clzg(int32_t h, MemTable* d) override { return Fill("GetSingle_Clzg", h, d); }
  int32_t GetSingle_Gczg(int32_t h, MemTable* d) override { return Fill("GetSingle_Gczg", h, d); }
  int32_t GetSingle_Jrg(int32_t h, MemTable* d) override { return Fill("GetSingle_Jrg", h, d); }
  int32_t GetSingle_Zcb(int32_t h, MemTable* d) override { return Fill("GetSingle_Zcb", h, d); }
  int32_t GetSingle_Gr(int32_t h, MemTable* d) override { return Fill("GetSingle_Gr", h, d); }
  int32_t GetSingle_Cl(int32_t h, MemTable* d) override { return Fill("GetSingle_Cl", h, d); }
  int32_t GetSingle_Jx(int32_t h, MemTable* d) override { return Fill("GetSingle_Jx", h, d); }
  int32_t GetSingle_Zzcs(int32_t h, MemTable* d) override { return Fill("GetSingle_Zzcs", h, d); }
  int32_t GetProject_AWHL(MemTable* d) override { return Fill("GetProject_AWHL", 0, d); }
  int32_t GetProject_Gr(MemTable* d) override { return Fill("GetProject_Gr", 0, d); }
  int32_t GetProject_Cl(MemTable* d) override { return Fill("GetProject_Cl", 0, d); }
  int32_t GetProject_Jx(MemTable* d) override { return Fill("GetProject_Jx", 0, d); }
  int32_t GetProject_FetchFee(MemTable* d) override { return Fill("GetProject_FetchFee", 0, d); }
  int32_t GetMonomial_FetchFee(int32_t h, MemTable* d) override {
    return Fill("GetMonomial_FetchFee", h, d);
  }

 private:
  // Appends the source rows, setting the dataset's fields by name as the host does.
  int32_t Fill(const std::string& op, int32_t handle, MemTable* ds) {
    // The call is logged before the null check, so a call with no dataset still appears, for
    // example as "GetSingle_Fbfx(1001)".
    Calls.push_back(op + "(" + std::to_string(handle) + ")");
    if (!ds) return kProviderNoDataSet;
    auto it = Tables.find({op, handle});
    // A missing table is not an error: the dataset gets no rows and the result is kProviderOk.
    if (it == Tables.end()) return kProviderOk;
    const MemTable& src = it->second;
    int32_t result = kProviderOk;
    for (size_t r = 0; r < src.RowCount(); ++r) {
      size_t row = ds->Append();
      for (size_t f = 0; f < src.FieldCount(); ++f) {
        // Fields are matched by name, so the caller's dataset may order its columns differently
        // from the source.
        int to = ds->FieldIndex(src.Fields()[f].name);
        // A source field absent from the dataset stops the copying of that row's remaining fields.
        // The row stays appended, later rows are still copied, and the whole call then reports
        // kProviderFieldFailed.
        if (to < 0) {
          result = kProviderFieldFailed;
          break;
        }
        ds->Set(row, to, src.Get(r, static_cast<int>(f)));
      }
    }
    return result;
  }
};

// Hands the library the shared provider. The version defaults to 1.0 and GetVersion returns it as
// stored.
class TMemPublisher : public TInterfaced<IDataPublish> {
 public:
  explicit TMemPublisher(IPtr<TMemProvider> provider, float version = 1.0f)
      : provider_(std::move(provider)), version_(version) {}
  float GetVersion() override { return version_; }
  // Gives the caller its own reference through _AddRef, and writes null without counting when no
  // provider was set. out must point to writable storage.
  void GetDataProvider(IDataProvider_1_0** out) override {
    *out = provider_.get();
    if (*out) (*out)->_AddRef();
  }

 private:
  IPtr<TMemProvider> provider_;
  float version_;
};

}  // namespace tl::xchg_test
