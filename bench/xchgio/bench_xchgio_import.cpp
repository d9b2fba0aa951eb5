// Import of a large interchange file (one unit, four specialty projects, 120 000 bill-item rows
// with their sub-items: parse, fit onto the host, fill the temporary SQLite database, open the
// reader), against the sqlite3 program's `.import` of the same rows as CSV into tables of the
// same columns and indexes, in one transaction, measured in the same run.
//
// Counters: ours_s and peer_s are seconds per run, rows the rows stored, ratio = ours / peer
// (the goal is 2 or less).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "bench/gen/bench_support.h"
#include "tests/xchgio/mem_publisher.h"
#include "xchgio/database_file.h"
#include "xchgio/xchg_operations.h"

namespace fs = std::filesystem;

namespace {

using namespace tl;
using namespace tl::xchg_test;

// Everything the benchmark makes lives below this folder: the interchange file, both CSV files,
// the peer's script, the import cache and the peer's database.
const std::string kRoot = (fs::temp_directory_path() / "tl-bench-xchgio").string();
constexpr int kSpecialties = 4;
constexpr int kBillsPerSpecialty = 20000;  // each with two sub-items: 120 000 rows in all

// Puts `n` in hex into the first and last groups, so distinct numbers give distinct strings; n =
// 26 gives {0000001A-1111-4222-8333-00000000001A}.
std::string Guid(uint32_t n) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-1111-4222-8333-%012X}", n, n);
  return buf;
}

// Builds the host's tables, keyed by query name and parent handle: the unit under 0, the
// specialties under the unit's handle 1000, each specialty's bills under 1000 + s, and each bill's
// two sub-items under that bill's own handle.
IPtr<TMemProvider> BigProject() {
  IPtr<TMemProvider> p(new TMemProvider);
  p->Put("GetMonomial", 0,
         Table({"Handle", "UID", "Mc", "Je", "Bz"}, {{1000, Guid(1), "一号楼", 1.0, ""}}));
  std::vector<std::vector<Value>> specs;
  for (int s = 1; s <= kSpecialties; ++s)
    specs.push_back({1000 + s, Guid(10 + s), s, "建筑", 2.0, ""});
  p->Put("GetSingle", 1000, Table({"Handle", "UID", "Lx", "Mc", "Je", "Bz"}, specs));
  // Counts bill GUIDs from 1000 up across all specialties; sub-item GUIDs add 0x10000000 or
  // 0x20000000 to the same counter, which keeps them above every bill's.
  uint32_t g = 1000;
  for (int s = 1; s <= kSpecialties; ++s) {
    std::vector<std::vector<Value>> rows;
    for (int r = 1; r <= kBillsPerSpecialty; ++r) {
      int32_t h = (1000 + s) * 10000 + r;
      // The values follow the field list given to GetSingle_Fbfx below, position by position.
      rows.push_back({h,
                      Guid(g++),
                      std::to_string(r),
                      "",
                      true,
                      10,
                      "0101010010" + std::to_string(10 + r % 90),
                      "挖一般土方 " + std::to_string(r),
                      "1.土壤类别：三类土\n2.挖土深度：2m内",
                      "m3",
                      125.5 + r,
                      30.25,
                      3796.38,
                      0.0,
                      10.5,
                      8.25,
                      3.5,
                      2.0,
                      1.5,
                      0.5,
                      1312.5,
                      437.5,
                      "",
                      0.0,
                      0.0});
      p->Put("GetSingle_Fbfx_Zmrcj", h,
             Table({"Handle", "UID", "Xh", "Lx", "Xmbm", "Xmmc", "Dw", "Gcl", "Dj", "Hj", "Bz"},
                   {{1, Guid(0x10000000u + g), "1", 1001, "00010001", "综合工日", "工日", 0.5,
                     100.0, 50.0, ""},
                    {2, Guid(0x20000000u + g), "2", 2001, "04010001", "水泥 P.O 42.5", "t", 0.1,
                     400.0, 40.0, ""}}));
    }
    p->Put("GetSingle_Fbfx", 1000 + s,
           Table({"Handle", "UID",    "Xh",  "Tx",  "Bj",  "Lx",     "Xmbm",   "Xmmc",   "Xmtz",
                  "Dw",     "Gcl",    "Dj",  "Hj",  "Zdj", "Dj_rgf", "Dj_clf", "Dj_jxf", "Dj_glf",
                  "Dj_lr",  "Dj_fxf", "Rgf", "Jxf", "Bz",  "Djsx",   "Djxx"},
                 rows));
  }
  return p;
}

// Returns std::system's raw status; callers treat anything but zero as failure.
int Shell(const std::string& cmd) {
  return std::system(cmd.c_str());
}

using tl::bench::Seconds;

// Booleans become 1 or 0 and all else its text, always quoted with inner quotes doubled, so a"b
// becomes "a""b" and the multi-line feature text stays one field.
std::string CsvField(const Value& v) {
  std::string t = v.IsBool() ? (v.AsBool() ? "1" : "0") : v.AsText();
  std::string out = "\"";
  for (char c : t) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// The interchange file, the CSV files of the same rows and the peer's schema script; made once.
struct TFixture {
  std::string xml = kRoot + "/big.xml";
  std::string script = kRoot + "/peer.sql";
  size_t rows = 0;
  IPtr<TMemProvider> host;

  TFixture() {
    // Wiped first so files from an earlier run never mix with this one's.
    fs::remove_all(kRoot);
    fs::create_directories(kRoot + "/cache");
    host = BigProject();
    IPtr<IDataPublish> pub(new TMemPublisher(host));
    TXchgOptions o;
    o.AppPath = kRoot.c_str();
    // Every measurement needs the interchange file, so a failed write ends the program.
    if (RunOutput(pub.get(), xml, false, o).Code != kXchgOk) std::abort();
    // The same rows as they land in the database, as CSV, one file per table.
    std::ofstream fbfx(kRoot + "/fbfx.csv"), subs(kRoot + "/subs.csv");
    // Numbers rows in the order the import stores them: specialty 1 gets 2, its first bill 3, that
    // bill's sub-items 4 and 5, the next bill 6.
    int32_t handle = 2;  // 1 is the unit, then each specialty project and its rows
    for (int s = 1; s <= kSpecialties; ++s) {
      int32_t single = handle++;
      const MemTable& t = host->Tables.at({"GetSingle_Fbfx", 1000 + s});
      for (size_t r = 0; r < t.RowCount(); ++r) {
        int32_t bill = handle++;
        // Each bill line starts with its new handle and its specialty's handle in place of the
        // host's own.
        fbfx << bill << "," << single;
        for (size_t f = 1; f < t.FieldCount(); ++f) {
          if (t.Fields()[f].name == "Handle") continue;
          fbfx << "," << CsvField(t.Get(r, static_cast<int>(f)));
        }
        fbfx << "\n";
        // The bill's sub-item table is found by the bill's host handle in column 0.
        const MemTable& st =
            host->Tables.at({"GetSingle_Fbfx_Zmrcj", static_cast<int32_t>(t.Get(r, 0).AsInt64())});
        for (size_t q = 0; q < st.RowCount(); ++q) {
          // Sub-item lines carry their new handle and their bill's, then the host fields from
          // position 1 on.
          subs << handle++ << "," << bill;
          for (size_t f = 1; f < st.FieldCount(); ++f)
            subs << "," << CsvField(st.Get(q, static_cast<int>(f)));
          subs << "\n";
        }
        rows += 1 + st.RowCount();
      }
    }
    // The peer's tables: the same columns and parent-handle indexes.
    std::ofstream sql(script);
    // Journal and syncing are off so the peer pays for parsing and indexing, not for durability.
    sql << "PRAGMA journal_mode = OFF;\nPRAGMA synchronous = OFF;\n";
    for (const char* name : {"Single_Fbfx", "Single_Fbfx_Zmrcj"}) {
      // Column types come from the import's own table definitions: Double to REAL, Int and Bit to
      // INTEGER, all else TEXT, with the first column as primary key.
      const TTableDef& t = TableDef(name);
      sql << "CREATE TABLE \"" << name << "\" (";
      for (size_t c = 0; c < t.columns.size(); ++c) {
        const TColumnDef& col = t.columns[c];
        sql << (c ? ", " : "") << "\"" << col.name << "\" "
            << (col.kind == ColKind::Double                              ? "REAL"
                : (col.kind == ColKind::Int || col.kind == ColKind::Bit) ? "INTEGER"
                                                                         : "TEXT")
            << (c == 0 ? " PRIMARY KEY" : "");
      }
      sql << ");\nCREATE INDEX \"" << name << "_PHandle\" ON \"" << name << "\" (PHandle);\n";
    }
    // Both imports run inside one transaction; each CSV line must list values in the table's
    // column order.
    sql << "BEGIN;\n.import --csv '" << kRoot << "/fbfx.csv' Single_Fbfx\n"
        << ".import --csv '" << kRoot << "/subs.csv' Single_Fbfx_Zmrcj\nCOMMIT;\n";
  }
};

TFixture& Fixture() {
  static TFixture f;
  return f;
}

// Each iteration times our import up to an open reader, then sqlite3 building a fresh database;
// only our time is reported as the iteration's, the peer's goes to the counters.
void BM_ImportInterchangeFile(benchmark::State& state) {
  TFixture& fx = Fixture();
  IPtr<IDataPublish> pub(new TMemPublisher(fx.host));
  std::string cache = kRoot + "/cache";
  TXchgOptions o;
  o.AppPath = kRoot.c_str();
  o.TempRoot = cache.c_str();
  const std::string peerDb = kRoot + "/peer.db";
  double oursTotal = 0, peerTotal = 0;
  for (auto _ : state) {
    double ours = Seconds([&] {
      IPtr<IInterface> reader;
      if (RunExterior(reader, pub.get(), fx.xml, o).Code != kXchgOk) std::abort();
    });
    // Removed so CREATE TABLE in the script meets no table from the last iteration.
    fs::remove(peerDb);
    double peer = Seconds([&] {
      if (Shell("sqlite3 '" + peerDb + "' < '" + fx.script + "' > /dev/null") != 0) std::abort();
    });
    state.SetIterationTime(ours);
    oursTotal += ours;
    peerTotal += peer;
  }
  const double n = double(state.iterations());
  state.counters["rows"] = double(fx.rows);
  state.counters["ours_s"] = oursTotal / n;
  state.counters["peer_s"] = peerTotal / n;
  // Both totals cover the same iterations, so the ratio of totals equals the ratio of means.
  state.counters["ratio"] = oursTotal / peerTotal;
}

}  // namespace

// Three fixed iterations, since each one rebuilds both databases from scratch.
BENCHMARK(BM_ImportInterchangeFile)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
