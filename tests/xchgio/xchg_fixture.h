/*
 * Sets up each interchange test. SetUp makes a unique scratch folder containing a program folder,
 * leaves the cache folder absent, loads the library with dlopen, resolves its export and import
 * entry points, and points options_ at both folders. Tests write the ini with WriteIni, build a
 * host project with SampleProject, then call Export and Import, which wrap the provider in a fresh
 * TMemPublisher each time. Read fetches one reader table into a dataset shaped from the temporary
 * database's column definitions, and TearDown deletes the scratch folder.
 */
#pragma once
// Shared fixture of the interchange-library tests: a scratch program folder and cache folder,
// the library loaded with dlopen from the binary folder as the host loads it, and a sample
// project served by the in-memory publisher.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>

#include "tenderloom/base/dyn_lib.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/guid.h"
#include "tenderloom/base/text_codec.h"
#include "tests/xchgio/mem_publisher.h"
#include "xchgio/database_file.h"
#include "xchgio/xchgio_api.h"

namespace tl::xchg_test {

// Builds a GUID string with n in hex in both the first and the last group; for example, Guid(26)
// gives "{0000001A-0000-4000-8000-00000000001A}". Distinct n below 2^32 give distinct strings.
inline std::string Guid(int n) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-0000-4000-8000-%012X}", static_cast<unsigned>(n),
                static_cast<unsigned>(n));
  return buf;
}

// A two-unit project: unit 1 with two specialty projects, unit 2 with one. Every table of every
// specialty project has rows; `name` is used in the text columns so that a test can put hostile
// text everywhere.
inline IPtr<TMemProvider> SampleProject(const std::string& name = "土方开挖") {
  IPtr<TMemProvider> p(new TMemProvider);
  // g numbers the UIDs in the order the tables are built, so no two rows of the project share a
  // UID.
  int g = 1;
  const Value N = Value::Null();
  std::vector<std::vector<Value>> info;
  // Twelve codes make twelve info rows with Handles 1 to 12. Nr joins name and code with a middle
  // dot, and Bz is empty.
  const char* codes[] = {"Prj_ProjectName", "Prj_TendereeNo",    "Prj_BuildCompany",
                         "Prj_BidderPrice", "Prj_Manager",       "Prj_BidderTerm",
                         "Prj_QualityAim",  "Prj_BidderCompany", "Prj_BidderPerson",
                         "Prj_Budgeteer",   "Prj_BidderDate",    "Prj_Other"};
  int r = 1;
  for (const char* c : codes)
    info.push_back({r++, Guid(g++), std::string("标题") + c, name + "·" + c, c, ""});
  p->Put("GetProjectInfo", 0, Table({"Handle", "UID", "Mc", "Nr", "Dm", "Bz"}, info));
  p->Put("GetProject_AWHL", 0,
         Table({"Handle", "UID", "Xh", "Mc", "Dw", "Dm", "Sl", "Dj", "Hj", "Bz"},
               {{1, Guid(g++), "1", name + "安全文明", "项", "AWF", 1.0, 2500.5, 2500.5, "备"},
                {2, Guid(g++), "2", "环境保护", "项", "HJBH", 2.0, 0.1, 0.2, ""}}));
  p->Put(
      "GetMonomial", 0,
      Table({"Handle", "UID", "Mc", "Je", "Bz"}, {{1000, Guid(g++), name + "一号楼", 123456.78, ""},
                                                  {2000, Guid(g++), "二号楼", 0.0, ""}}));
  // Unit 1000 owns specialties 1001 and 1002, and unit 2000 owns 2001. std::map visits the units
  // in ascending order.
  std::map<int32_t, std::vector<int32_t>> specs = {{1000, {1001, 1002}}, {2000, {2001}}};
  for (auto& [unit, list] : specs) {
    std::vector<std::vector<Value>> rows;
    for (int32_t s : list)
      rows.push_back({s, Guid(g++), static_cast<int32_t>(s % 10), name + "专业" + std::to_string(s),
                      1000.25 * s, ""});
    p->Put("GetSingle", unit, Table({"Handle", "UID", "Lx", "Mc", "Je", "Bz"}, rows));
  }
  for (int32_t s : {1001, 1002, 2001}) {
    p->Put("GetSingle_FetchFee", s,
           Table({"Handle", "UID", "Xh", "Mc", "Dm", "Jsjs", "Fl", "Je", "Bz"},
                 {{1, Guid(g++), "1", name + "分部分项", "F1", "FBFX", 100.0, 5000.5, name},
                  {2, Guid(g++), "2", "措施", "F2", "F1*0.03", 3.0, 150.015, ""}}));
    std::vector<std::string> bill = {"Handle", "UID",    "Xh",     "Tx",     "Bj",     "Lx",
                                     "Xmbm",   "Xmmc",   "Xmtz",   "Dw",     "Gcl",    "Dj",
                                     "Hj",     "Zdj",    "Dj_rgf", "Dj_clf", "Dj_jxf", "Dj_glf",
                                     "Dj_lr",  "Dj_fxf", "Rgf",    "Jxf",    "Bz"};
    // Builds one bill row. Xh is the handle's last four digits as text (10010002 gives "2"). Zdj
    // is always null, so Table types that column String. Xmtz holds a newline and a tab.
    auto billRow = [&](int32_t h, const char* tx, Value bj, int32_t lx, const std::string& code) {
      return std::vector<Value>{h,      Guid(g++), std::to_string(h % 10000),
                                tx,     bj,        lx,
                                code,   name,      name + "\n第二行\t特征",
                                "m³",   12.5,      30.1,
                                376.25, N,         1.5,
                                2.5,    3.5,       4.5,
                                5.5,    6.5,       18.75,
                                43.75,  name};
    };
    std::vector<std::string> fbfxFields = bill;
    fbfxFields.push_back("Djsx");
    fbfxFields.push_back("Djxx");
    std::vector<std::vector<Value>> fbfx;
    // Bill rows of specialty s get handles s × 10000 + 1 through + 3, for example 10010001 through
    // 10010003 for 1001.
    int32_t base = s * 10000;
    // The Bj values true, false and null make that column Boolean, and Lx 1, 2 and 10 give three
    // kinds of bill row.
    for (auto row : {billRow(base + 1, "", true, 1, ""), billRow(base + 2, "", false, 2, "0101"),
                     billRow(base + 3, "特", N, 10, "010101001001")}) {
      // Index 5 is Lx. Only the Lx 10 row gets Djsx 0.0 and Djxx 999.5, the others get null, so
      // both columns are typed Float from that row.
      row.push_back(row[5].AsInt64() == 10 ? Value(0.0) : N);
      row.push_back(row[5].AsInt64() == 10 ? Value(999.5) : N);
      fbfx.push_back(row);
    }
    p->Put("GetSingle_Fbfx", s, Table(fbfxFields, fbfx));
    p->Put("GetSingle_Jscs", s,
           Table(bill, {billRow(base + 1, "", true, 1, ""),
                        billRow(base + 2, "", false, 10, "011701001001")}));
    std::vector<std::string> sub = {"Handle", "UID", "Xh", "Lx", "Xmbm", "Xmmc",
                                    "Dw",     "Gcl", "Dj", "Hj", "Bz"};
    // Sub-items hang only on the third Fbfx row and the second Jscs row, so the round trip also
    // checks bill rows that have none.
    p->Put("GetSingle_Fbfx_Zmrcj", base + 3,
           Table(sub, {{1, Guid(g++), "1", 1001, "00010001", name + "人工", "工日", 2.0, 100.0,
                        200.0, ""},
                       {2, Guid(g++), "2", 2001, "04010001", "水泥", "t", 0.5, 400.0, 200.0, ""}}));
    p->Put("GetSingle_Jscs_Zmrcj", base + 2,
           Table(sub,
                 {{1, Guid(g++), "1", 3001, "99010001", "挖掘机", "台班", 0.1, 900.0, 90.0, ""}}));
    p->Put("GetSingle_Zzcs", s,
           Table({"Handle", "UID", "Xh", "Lx", "Xmmc", "Jsjs", "Fl", "Je"},
                 {{1, Guid(g++), "1", "AQWM", name + "安全文明施工费", "F1", 2.5, 125.0}}));
    p->Put("GetSingle_Qtxm", s,
           Table({"Handle", "UID", "Xh", "Fydm", "Xmmc", "Dw", "Je", "Bz"},
                 {{1, Guid(g++), "1", "ZLJE", name + "暂列金额", "项", 10000.0, ""}}));
    p->Put("GetSingle_Zlje", s,
           Table({"Handle", "UID", "Xh", "Xmmc", "Dw", "Je", "Bz"},
                 {{1, Guid(g++), "1", name + "不可预见", "项", 5000.0, name}}));
    p->Put("GetSingle_Clzg", s,
           Table({"Handle", "UID", "Xh", "Mc", "Ggxx", "Dw", "Dj", "Bz"},
                 {{1, Guid(g++), "1", name + "钢筋", "HRB400 Φ12", "t", 4200.0, ""}}));
    p->Put("GetSingle_Gczg", s,
           Table({"Handle", "UID", "Xh", "Mc", "Nr", "Dj", "Bz"},
                 {{1, Guid(g++), "1", name + "幕墙", "设计安装", 880000.0, ""}}));
    p->Put("GetSingle_Jrg", s,
           Table({"Handle", "UID", "Xh", "Lx", "Mc", "Dw", "Sl", "Dj", "Hj"},
                 {{1, Guid(g++), "1", "RG", name + "普工", "工日", 10.0, 150.0, 1500.0}}));
    p->Put("GetSingle_Zcb", s,
           Table({"Handle", "UID", "Xh", "Mc", "Xmjz", "Fwnr", "Fl", "Je", "Dm"},
                 {{1, Guid(g++), "1", name + "发包人发包专业工程", 100000.0, "协调", 1.5, 1500.0,
                   "ZCB1"}}));
    p->Put(
        "GetSingle_Gr", s,
        Table({"Handle", "UID", "Xh", "Bm", "Mc", "Dw", "Sl", "Dj", "Hj"},
              {{1, Guid(g++), "1", "00010001", name + "综合工日", "工日", 20.0, 100.0, 2000.0}}));
    p->Put(
        "GetSingle_Cl", s,
        Table({"Handle", "UID", "Xh", "Bj", "Bm", "Mc", "Ggxx", "Dw", "Sl", "Dj", "Hj", "Bz"},
              {{1, Guid(g++), "1", "暂估", "04010001", name + "水泥", "P.O 42.5", "t", 3.0, 400.0,
                1200.0, ""},
               {2, Guid(g++), "2", "", "04010002", "砂", "中砂", "m3", 5.5, 80.0, 440.0, "备注"}}));
    p->Put("GetSingle_Jx", s,
           Table({"Handle", "UID", "Xh", "Bm", "Mc", "Dw", "Sl", "Dj", "Hj"},
                 {{1, Guid(g++), "1", "99010001", name + "挖掘机", "台班", 0.3, 900.0, 270.0}}));
  }
  return p;
}

// The reader's dataset of a table: one field per column of the temporary database.
inline MemTable ReaderDataSet(const std::string& table) {
  MemTable ds;
  // Column kinds other than Int, Double and Bit become String fields, and the column width is
  // passed on as the field size.
  for (const TColumnDef& c : TableDef(table).columns) {
    FieldType t = FieldType::String;
    if (c.kind == ColKind::Int) t = FieldType::Integer;
    if (c.kind == ColKind::Double) t = FieldType::Float;
    if (c.kind == ColKind::Bit) t = FieldType::Boolean;
    ds.AddField(c.name, t, c.width);
  }
  return ds;
}

// Calls the reader operation of `table` (with `pHandle` where it takes one).
inline int32_t ReadInto(I_Exterior_1_0* r, const std::string& table, int32_t pHandle,
                        MemTable* ds) {
  using F = int32_t (I_Exterior_1_0::*)(int32_t, MemTable*);
  // Holds member pointers for the operations that take a parent handle. The three project-level
  // tables are handled by the ifs below and ignore pHandle. An unknown table name throws from
  // at().
  static const std::map<std::string, F> kByParent = {
      {"Single", &I_Exterior_1_0::GetSingle},
      {"Single_FetchFee", &I_Exterior_1_0::GetSingle_FetchFee},
      {"Single_Fbfx", &I_Exterior_1_0::GetSingle_Fbfx},
      {"Single_Jscs", &I_Exterior_1_0::GetSingle_Jscs},
      {"Single_Fbfx_Zmrcj", &I_Exterior_1_0::GetSingle_Fbfx_Zmrcj},
      {"Single_Jscs_Zmrcj", &I_Exterior_1_0::GetSingle_Jscs_Zmrcj},
      {"Single_Qtxm", &I_Exterior_1_0::GetSingle_Qtxm},
      {"Single_Zlje", &I_Exterior_1_0::GetSingle_Zlje},
      {"Single_Clzg", &I_Exterior_1_0::GetSingle_Clzg},
      {"Single_Gczg", &I_Exterior_1_0::GetSingle_Gczg},
      {"Single_Jrg", &I_Exterior_1_0::GetSingle_Jrg},
      {"Single_Zcb", &I_Exterior_1_0::GetSingle_Zcb},
      {"Single_Gr", &I_Exterior_1_0::GetSingle_Gr},
      {"Single_Cl", &I_Exterior_1_0::GetSingle_Cl},
      {"Single_Jx", &I_Exterior_1_0::GetSingle_Jx},
      {"Single_Zzcs", &I_Exterior_1_0::GetSingle_Zzcs}};
  if (table == "ProjectInfo") return r->GetProjectInfo(ds);
  if (table == "Monomial") return r->GetMonomial(ds);
  if (table == "Project_AWHL") return r->GetProject_AWHL(ds);
  return (r->*kByParent.at(table))(pHandle, ds);
}

inline MemTable Read(I_Exterior_1_0* r, const std::string& table, int32_t pHandle = 0) {
  MemTable ds = ReaderDataSet(table);
  // Uses EXPECT rather than ASSERT, so a failed read still returns the dataset, possibly partly
  // filled, and the caller's comparisons report the differences.
  EXPECT_EQ(ReadInto(r, table, pHandle, &ds), kXchgOk) << table;
  return ds;
}

class XchgLibTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "xchgio-test-XXXXXX").string();
    // mkdtemp replaces XXXXXX in place, which gives each test its own folder.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl + "/";
    appPath_ = root_ + "app/";
    tempRoot_ = root_ + "cache/";
    // Only the program folder is created. The cache folder is left to the library, and TempFolders
    // counts its absence as zero folders.
    std::filesystem::create_directories(appPath_);
    // The host finds the library ignoring case, as Windows did.
    auto path = FindFileNoCase(TL_BINARY_DIR, "XchgIO.dll");
    ASSERT_TRUE(path.has_value()) << "XchgIO.Dll not built in " << TL_BINARY_DIR;
    ASSERT_TRUE(lib_.Load(*path)) << lib_.error();
    exterior_ = reinterpret_cast<TXchgExteriorFn>(lib_.Symbol(kXchgExteriorName));
    output_ = reinterpret_cast<TXchgOutputFn>(lib_.Symbol(kXchgOutputName));
    ASSERT_NE(exterior_, nullptr);
    ASSERT_NE(output_, nullptr);
    // options_ keeps raw pointers into appPath_ and tempRoot_, so those strings must not change
    // while the library may read options_.
    options_.AppPath = appPath_.c_str();
    options_.TempRoot = tempRoot_.c_str();
  }
  void TearDown() override {
    std::error_code ec;
    // Errors are collected in ec and ignored, so a folder that cannot be removed does not fail the
    // test.
    std::filesystem::remove_all(root_, ec);
  }

  // Writes XchgIO.ini into the program folder (GBK, as shipped).
  void WriteIni(const std::string& utf8) {
    ASSERT_TRUE(WriteFileAtomic(appPath_ + "XchgIO.ini", Utf8ToGbk(utf8)));
  }

  int32_t Export(IDataPublish* pub, const std::string& file, bool withoutBidder,
                 std::string* message = nullptr) {
    // Starting from "x" lets a test tell an untouched buffer from one the library emptied.
    char msg[1024] = "x";
    int32_t rc = output_(pub, file.c_str(), withoutBidder ? 1 : 0, &options_, msg, sizeof msg);
    if (message) *message = msg;
    return rc;
  }
  int32_t Export(const IPtr<TMemProvider>& p, const std::string& file, bool withoutBidder,
                 std::string* message = nullptr) {
    IPtr<IDataPublish> pub(new TMemPublisher(p));
    return Export(pub.get(), file, withoutBidder, message);
  }

  int32_t Import(IDataPublish* pub, const std::string& file, IPtr<I_Exterior_1_0>& reader,
                 std::string* message = nullptr) {
    char msg[1024] = "x";
    IInterface* raw = nullptr;
    int32_t rc = exterior_(&raw, pub, file.c_str(), &options_, msg, sizeof msg);
    if (message) *message = msg;
    // reader receives the I_Exterior_1_0 view of whatever object the library returned.
    IPtr<IInterface> obj = IPtr<IInterface>::Adopt(raw);
    reader = obj.Query<I_Exterior_1_0>();
    // A successful import must yield a reader, and a failed one must return no object at all.
    if (rc == kXchgOk)
      EXPECT_TRUE(reader) << "no reader";
    else
      EXPECT_FALSE(raw) << "a reader for a failed import";
    return rc;
  }
  int32_t Import(const IPtr<TMemProvider>& p, const std::string& file, IPtr<I_Exterior_1_0>& reader,
                 std::string* message = nullptr) {
    IPtr<IDataPublish> pub(new TMemPublisher(p));
    return Import(pub.get(), file, reader, message);
  }

  // Writes `utf8` as an interchange file (GBK, declared GB2312) and returns its path.
  std::string WriteXml(const std::string& name, const std::string& utf8) {
    std::string path = root_ + name;
    // The prolog declares GB2312, while the body is converted by Utf8ToGbk.
    EXPECT_TRUE(WriteFileAtomic(
        path,
        "<?xml version=\"1.0\" encoding=\"GB2312\" standalone=\"yes\"?>\n" + Utf8ToGbk(utf8)));
    return path;
  }

  // The private database folders present under the cache folder.
  size_t TempFolders() const {
    size_t n = 0;
    std::error_code ec;
    // A cache folder that was never created counts as zero.
    if (!std::filesystem::exists(tempRoot_)) return 0;
    // Only directories count, so stray files in the cache folder are ignored, and ec keeps an
    // iteration error from throwing.
    for (auto& e : std::filesystem::directory_iterator(tempRoot_, ec)) n += e.is_directory();
    return n;
  }

  std::string root_, appPath_, tempRoot_;
  DynLib lib_;
  TXchgExteriorFn exterior_ = nullptr;
  TXchgOutputFn output_ = nullptr;
  TXchgOptions options_;
};

}  // namespace tl::xchg_test
