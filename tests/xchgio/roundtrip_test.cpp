// Export and import through the library loaded with dlopen, as the host runs them: a project
// written by Output and read back by Exterior arrives equal on every field.
#include <sys/stat.h>

#include <cstdlib>
#include <set>

#include "tests/xchgio/xchg_fixture.h"
#include "tests/common/tools.h"

namespace tl::xchg_test {
namespace {

// `got` row gr equals `want` row wr on every field of `want` except `skip`; numbers compare as
// numbers, an empty host text equals a null or empty imported one.
void ExpectSameRow(const MemTable& got, size_t gr, const MemTable& want, size_t wr,
                   const std::set<std::string>& skip, const std::string& where) {
  // Walks the fields of `want`, so extra columns in `got` are ignored. A missing column fails
  // through ASSERT_GE, which returns from this helper only, and the caller goes on.
  for (size_t f = 0; f < want.FieldCount(); ++f) {
    const std::string& name = want.Fields()[f].name;
    if (skip.count(name)) continue;
    int gi = got.FieldIndex(name);
    ASSERT_GE(gi, 0) << where << ": no column " << name;
    const Value& w = want.Get(wr, static_cast<int>(f));
    const Value& g = got.Get(gr, gi);
    // A host number must come back as something TryAsDouble accepts and must be exactly equal,
    // with no tolerance; for example, 150.015 must read back as 150.015.
    if (w.IsNumeric()) {
      double gd;
      ASSERT_TRUE(g.TryAsDouble(gd)) << where << "." << name << " got " << g;
      EXPECT_EQ(gd, w.AsDouble()) << where << "." << name;
    } else if (w.IsBool()) {
      EXPECT_EQ(g, w) << where << "." << name;
    } else {
      EXPECT_EQ(g.AsText(), w.AsText()) << where << "." << name;
    }
  }
}

void ExpectSameRows(const MemTable& got, const MemTable& want, const std::set<std::string>& skip,
                    const std::string& where) {
  // Rows are paired by position, so the reader must keep the host's row order. A count mismatch
  // stops before any field is compared.
  ASSERT_EQ(got.RowCount(), want.RowCount()) << where;
  for (size_t r = 0; r < want.RowCount(); ++r)
    ExpectSameRow(got, r, want, r, skip, where + "[" + std::to_string(r) + "]");
}

// at() throws when the host never stored that operation and handle, so the test fails with an
// exception rather than comparing against an empty table.
const MemTable& Host(const IPtr<TMemProvider>& p, const std::string& op, int32_t h) {
  return p->Tables.at({op, h});
}

// Every table the reader serves equals the host's source rows.
void ExpectRoundTrip(const IPtr<TMemProvider>& p, I_Exterior_1_0* reader) {
  // Project information: the host's rows, with the value of each known code from the file.
  MemTable info = Read(reader, "ProjectInfo");
  const MemTable& hostInfo = Host(p, "GetProjectInfo", 0);
  ASSERT_EQ(info.RowCount(), hostInfo.RowCount());
  for (size_t r = 0; r < info.RowCount(); ++r) {
    // Handle is skipped because the reader numbers rows itself. Nr is checked separately just
    // below, and Bz is not compared at all.
    ExpectSameRow(info, r, hostInfo, r, {"Handle", "Nr", "Bz"}, "ProjectInfo");
    // The Prj_Other row's Nr must arrive as null, while the Nr text of every other code must match
    // the host's.
    if (hostInfo.Text(r, hostInfo.FieldIndex("Dm")) == "Prj_Other")
      EXPECT_TRUE(info.Get(r, "Nr").IsNull());
    else
      EXPECT_EQ(info.Text(r, info.FieldIndex("Nr")), hostInfo.Text(r, hostInfo.FieldIndex("Nr")));
  }
  ExpectSameRows(Read(reader, "Project_AWHL"), Host(p, "GetProject_AWHL", 0), {"Handle"},
                 "Project_AWHL");

  MemTable units = Read(reader, "Monomial");
  const MemTable& hostUnits = Host(p, "GetMonomial", 0);
  ExpectSameRows(units, hostUnits, {"Handle"}, "Monomial");
  static const std::vector<std::pair<std::string, std::string>> kTables = {
      {"Single_FetchFee", "GetSingle_FetchFee"},
      {"Single_Jscs", "GetSingle_Jscs"},
      {"Single_Zzcs", "GetSingle_Zzcs"},
      {"Single_Qtxm", "GetSingle_Qtxm"},
      {"Single_Zlje", "GetSingle_Zlje"},
      {"Single_Clzg", "GetSingle_Clzg"},
      {"Single_Gczg", "GetSingle_Gczg"},
      {"Single_Jrg", "GetSingle_Jrg"},
      {"Single_Zcb", "GetSingle_Zcb"},
      {"Single_Gr", "GetSingle_Gr"},
      {"Single_Cl", "GetSingle_Cl"},
      {"Single_Jx", "GetSingle_Jx"}};
  // Tables without a key: every row gets a new UID.
  static const std::set<std::string> kNewUid = {"Single_Zlje", "Single_Clzg", "Single_Gczg"};
  // Units are paired by row index. The reader's Handle drives the reader's lookups and the host's
  // Handle drives the host's, since the two numberings (host 1000 and 2000) need not agree.
  for (size_t u = 0; u < units.RowCount(); ++u) {
    int32_t unitHandle = static_cast<int32_t>(units.Get(u, "Handle").AsInt64());
    int32_t hostUnit = static_cast<int32_t>(hostUnits.Get(u, "Handle").AsInt64());
    MemTable specs = Read(reader, "Single", unitHandle);
    const MemTable& hostSpecs = Host(p, "GetSingle", hostUnit);
    ExpectSameRows(specs, hostSpecs, {"Handle"}, "Single");
    for (size_t s = 0; s < specs.RowCount(); ++s) {
      int32_t sh = static_cast<int32_t>(specs.Get(s, "Handle").AsInt64());
      int32_t hostSpec = static_cast<int32_t>(hostSpecs.Get(s, "Handle").AsInt64());
      // Every specialty project must point back to its unit through the reader's unit handle.
      EXPECT_EQ(specs.Get(s, "PHandle"), Value(unitHandle));
      for (const auto& [table, op] : kTables) {
        MemTable got = Read(reader, table, sh);
        std::set<std::string> skip = {"Handle"};
        // These three tables do not keep the host's UID, so the only check on it is below: it must
        // be a string that TryStrToGUID accepts.
        if (kNewUid.count(table)) skip.insert("UID");
        ExpectSameRows(got, Host(p, op, hostSpec), skip, table);
        for (size_t r = 0; r < got.RowCount(); ++r) {
          EXPECT_EQ(got.Get(r, "PHandle"), Value(sh)) << table;
          TGUID g;
          EXPECT_TRUE(TryStrToGUID(got.Text(r, got.FieldIndex("UID")), g)) << table;
        }
      }
      // Bill items, and the sub-items of each under its own row.
      for (auto [table, op] : {std::pair{"Single_Fbfx", "GetSingle_Fbfx"},
                               std::pair{"Single_Jscs", "GetSingle_Jscs"}}) {
        MemTable got = Read(reader, table, sh);
        const MemTable& want = Host(p, op, hostSpec);
        ExpectSameRows(got, want, {"Handle"}, table);
        // For example, "Single_Fbfx_Zmrcj".
        std::string subTable = std::string(table) + "_Zmrcj";
        for (size_t r = 0; r < got.RowCount(); ++r) {
          // The host's sub-items are keyed by the host's bill-row Handle, such as 10010003 for the
          // third Fbfx row of specialty 1001. The reader's sub-items are fetched by the reader's
          // own row Handle.
          int32_t hostRow = static_cast<int32_t>(want.Get(r, "Handle").AsInt64());
          auto it = p->Tables.find({std::string(op) + "_Zmrcj", hostRow});
          MemTable subs =
              Read(reader, subTable, static_cast<int32_t>(got.Get(r, "Handle").AsInt64()));
          // Bill rows without host sub-items, such as 10010001, must read back with none.
          if (it == p->Tables.end()) {
            EXPECT_EQ(subs.RowCount(), 0u);
          } else {
            ExpectSameRows(subs, it->second, {"Handle"}, subTable);
          }
        }
      }
    }
  }
}

TEST_F(XchgLibTest, ExportThenImportGivesEveryFieldBack) {
  // Sets a schema and the Project_A export switch in the ini before the library runs.
  WriteIni("[Schema]\nSchema=浙江\n[Export]\nProject_A=1\n");
  IPtr<TMemProvider> p = SampleProject();
  const std::string file = root_ + "交换.xml";
  std::string msg;
  // Export starts msg as "x", so the empty message checked next shows that the library cleared it
  // on success.
  ASSERT_EQ(Export(p, file, false, &msg), kXchgOk) << msg;
  EXPECT_EQ(msg, "");

  // A real XML peer reads the file as well-formed GB2312.
  ASSERT_TRUE(tl::test::ToolInstalled("xmllint"));
  // With --noout, xmllint prints nothing and exits 0 only when the file parses.
  EXPECT_EQ(std::system(("xmllint --noout '" + file + "'").c_str()), 0);

  IPtr<I_Exterior_1_0> reader;
  ASSERT_EQ(Import(p, file, reader, &msg), kXchgOk) << msg;
  EXPECT_EQ(msg, "");
  ExpectRoundTrip(p, reader.get());

  // The database sits in a private folder of its own while the reader lives, and the sqlite3
  // program reads it as a sound database with the parent-handle indexes.
  ASSERT_EQ(TempFolders(), 1u);
  std::string folder = std::filesystem::directory_iterator(tempRoot_)->path().string();
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  // Only the permission bits are compared: owner read, write and search, and nothing for group or
  // others.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  const std::string db = folder + "/IOTemp.mdb";
  ASSERT_TRUE(std::filesystem::exists(db));
  ASSERT_TRUE(tl::test::ToolInstalled("sqlite3"));
  const std::string sql = root_ + "check.sql", out = root_ + "check.txt";
  // integrity_check prints ok for a sound database, and the query prints the index name only if
  // the index exists, which gives the exact text expected below.
  ASSERT_TRUE(WriteFileAtomic(sql,
                              "PRAGMA integrity_check;\nSELECT name FROM sqlite_master "
                              "WHERE type = 'index' AND name = 'Single_Fbfx_PHandle';\n"));
  ASSERT_EQ(
      std::system(("sqlite3 -readonly '" + db + "' < '" + sql + "' > '" + out + "'").c_str()), 0);
  std::string text;
  ReadWholeFile(out, text);
  EXPECT_EQ(text, "ok\nSingle_Fbfx_PHandle\n");
  // Releasing the last reference must remove the database folder.
  reader = nullptr;
  EXPECT_EQ(TempFolders(), 0u) << "the database folder outlived the reader";
}

TEST_F(XchgLibTest, HostileNamesRoundTripUnchanged) {
  WriteIni("[Export]\nProject_A=1\n");
  // Quotes, SQL fragments, XML markup and entities, control characters and characters outside the
  // BMP reach every text column through SampleProject's name.
  for (const std::string& name :
       {std::string("O'Brien's \"quoted\"; name"), std::string("x' OR 1=1 --"),
        std::string("'); DROP TABLE Single_Fbfx; --"), std::string("<a & b> ]]> &amp;"),
        std::string("tab\there\r\nline 😀 m³ ①")}) {
    SCOPED_TRACE(name);
    IPtr<TMemProvider> p = SampleProject(name);
    // Each name overwrites the same file.
    const std::string file = root_ + "hostile.xml";
    std::string msg;
    ASSERT_EQ(Export(p, file, false, &msg), kXchgOk) << msg;
    IPtr<I_Exterior_1_0> reader;
    ASSERT_EQ(Import(p, file, reader, &msg), kXchgOk) << msg;
    EXPECT_EQ(msg, "");
    ExpectRoundTrip(p, reader.get());
  }
}

TEST_F(XchgLibTest, LargeFileRoundTripsAcrossReadPieces) {
  // Several megabytes of GBK text: the reader takes the file piece by piece, and double-byte
  // characters fall across the seams.
  WriteIni("[Export]\nProject_A=1\n");
  IPtr<TMemProvider> p = SampleProject();
  // This is a reference into the provider's map, so the assignment below replaces the stored table
  // that Export will serve.
  MemTable& fbfx = p->Tables.at({"GetSingle_Fbfx", 1001});
  MemTable big;
  for (const FieldDef& f : fbfx.Fields()) big.AddField(f.name, f.type, f.size);
  // Makes 6000 copies of row 2, the Lx 10 row with Djsx and Djxx set, each with its own Handle and
  // UID. Handle 10010003 (i = 3) matches the host's Fbfx sub-item key, so only that row carries
  // sub-items through the round trip.
  for (int i = 0; i < 6000; ++i) {
    size_t r = big.Append();
    for (size_t f = 0; f < fbfx.FieldCount(); ++f)
      big.Set(r, static_cast<int>(f), fbfx.Get(2, static_cast<int>(f)));
    big.Set(r, "Handle", Value(int32_t(10010000 + i)));
    big.Set(r, "UID", Value(Guid(500000 + i)));
    // Padding of 0 to 6 x's and 0 to 2 spaces shifts each double-byte character's offset from row
    // to row, so some of them straddle the read pieces.
    big.Set(r, "Xmmc",
            Value(std::string(static_cast<size_t>(i % 7), 'x') + "平整场地" + std::to_string(i)));
    big.Set(r, "Xmtz",
            Value("1.土壤类别：三类土；" + std::string(static_cast<size_t>(i % 3), ' ') +
                  "2.弃土运距：5km"));
  }
  fbfx = big;
  const std::string file = root_ + "big.xml";
  ASSERT_EQ(Export(p, file, false), kXchgOk);
  // 2u << 20 is 2,097,152 bytes.
  ASSERT_GT(std::filesystem::file_size(file), 2u << 20);
  IPtr<I_Exterior_1_0> reader;
  std::string msg;
  ASSERT_EQ(Import(p, file, reader, &msg), kXchgOk) << msg;
  ExpectRoundTrip(p, reader.get());
}

TEST_F(XchgLibTest, SingleSpecialtyRoundTrip) {
  WriteIni("[Import]\nImportBySingle=1\n");
  IPtr<TMemProvider> p = SampleProject();
  // The host's focused specialty project (-1) is the first of unit 1.
  p->Put("GetSingle", -1, p->Tables.at({"GetSingle", 1000}));
  for (const char* op :
       {"GetSingle_FetchFee", "GetSingle_Fbfx", "GetSingle_Jscs", "GetSingle_Zzcs",
        "GetSingle_Qtxm", "GetSingle_Zlje", "GetSingle_Clzg", "GetSingle_Gczg", "GetSingle_Jrg",
        "GetSingle_Zcb", "GetSingle_Gr", "GetSingle_Cl", "GetSingle_Jx"})
    p->Put(op, -1, p->Tables.at({op, 1001}));
  const std::string file = root_ + "single.xml";
  ASSERT_EQ(Export(p, file, false), kXchgOk);
  IPtr<I_Exterior_1_0> reader;
  ASSERT_EQ(Import(p, file, reader), kXchgOk);
  // With ImportBySingle set, the project-level tables come back empty.
  EXPECT_EQ(Read(reader.get(), "Monomial").RowCount(), 0u);
  EXPECT_EQ(Read(reader.get(), "ProjectInfo").RowCount(), 0u);
  MemTable specs = Read(reader.get(), "Single", -1);
  ASSERT_EQ(specs.RowCount(), 1u);
  // The reader gives one specialty row, Handle 1, whose UID equals column 1 (UID) of the host's
  // first -1 row, which is specialty 1001's.
  EXPECT_EQ(specs.Get(0, "Handle"), Value(int32_t(1)));
  EXPECT_EQ(specs.Text(0, specs.FieldIndex("UID")), Host(p, "GetSingle", -1).Text(0, 1));
  // Child tables are read under reader handle 1 and compared against specialty 1001's host rows.
  MemTable fbfx = Read(reader.get(), "Single_Fbfx", 1);
  ExpectSameRows(fbfx, Host(p, "GetSingle_Fbfx", 1001), {"Handle"}, "Single_Fbfx");
  ExpectSameRows(Read(reader.get(), "Single_Cl", 1), Host(p, "GetSingle_Cl", 1001), {"Handle"},
                 "Single_Cl");
}

}  // namespace
}  // namespace tl::xchg_test
