// The import: acceptance of the file, pairing with the host's project, the loader's rules per
// row, the temporary database's limits and error record, and the reader's contract.
#include <ctime>

#include "tenderloom/base/ini_file.h"
#include "tests/xchgio/xchg_fixture.h"

namespace tl::xchg_test {
namespace {

// Host: units 1000 and 2000 with one specialty project each, and one material row.
IPtr<TMemProvider> SmallHost() {
  IPtr<TMemProvider> p(new TMemProvider);
  p->Put("GetMonomial", 0,
         Table({"Handle", "UID", "Mc", "Je", "Bz"},
               {{1000, Guid(1), "一", 1.0, ""}, {2000, Guid(2), "二", 2.0, ""}}));
  p->Put("GetSingle", 1000,
         Table({"Handle", "UID", "Lx", "Mc", "Je", "Bz"}, {{1001, Guid(3), 1, "a", 1.0, ""}}));
  p->Put("GetSingle", 2000,
         Table({"Handle", "UID", "Lx", "Mc", "Je", "Bz"}, {{2001, Guid(4), 2, "b", 1.0, ""}}));
  p->Put("GetSingle_Cl", 1001,
         Table({"Handle", "UID", "Xh", "Bj", "Bm", "Mc", "Ggxx", "Dw"},
               {{1, Guid(5), "1", "", "0401", "水泥", "P.O 42.5", "t"}}));
  return p;
}

TEST_F(XchgLibTest, AcceptanceOfTheFile) {
  struct Case {
    const char* ini;
    const char* xml;
    int32_t code;
    const char* message;
  };
  const Case cases[] = {
      {"[Schema]\nSchema=浙江\n", "<Data Schema=\"江苏\" Version=\"1.0\"><Gcxx/></Data>",
       kXchgRefused, "地区版本不匹配"},
      {"[Schema]\nSchema=浙江\n", "<Data Schema=\"浙江\" Version=\"1.1\"/>", kXchgRefused,
       "数据版本不匹配"},
      {"[Schema]\nSchema=浙江\n", "<Data Schema=\"浙江\" Version=\"1.0\"/>", kXchgOk, ""},
      {"", "<Data Version=\"1.0\"/>", kXchgOk, ""},  // no ini: the empty schema
      {"", "<Data Schema=\"X\" Version=\"1.0\"/>", kXchgRefused, "地区版本不匹配"},
      {"", "<Root Schema=\"\" Version=\"1.0\"/>", kXchgRefused, "结构不匹配"},
      {"[Import]\nImportBySingle=1\n", "<Data Schema=\"\" Version=\"1.0\"/>", kXchgRefused,
       "结构不匹配"},
      {"[Import]\nImportBySingle=1\n", "<Data Schema=\"\" Version=\"1.0\"><Gcxx/></Data>",
       kXchgRefused, "结构不匹配"},
      {"[Import]\nImportBySingle=1\n",
       "<Data Schema=\"\" Version=\"1.0\"><Zygc Xh=\"1\"/><Zygc Xh=\"2\"/></Data>", kXchgRefused,
       "不能导入多个专业工程"},
      {"[Import]\nImportBySingle=1\n", "<Data Schema=\"\" Version=\"1.0\"><zygc Xh=\"1\"/></Data>",
       kXchgOk, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    std::filesystem::remove(appPath_ + "XchgIO.ini");
    if (*c.ini) WriteIni(c.ini);
    std::string file = WriteXml("a.xml", c.xml);
    IPtr<I_Exterior_1_0> reader;
    std::string msg;
    EXPECT_EQ(Import(SmallHost(), file, reader, &msg), c.code);
    EXPECT_EQ(msg, c.message);
    reader = nullptr;
    EXPECT_EQ(TempFolders(), 0u) << "the database folder outlived the import";
  }
}

TEST_F(XchgLibTest, UnreadableFilesFailAndLeaveNothing) {
  struct Case {
    std::string file;
    const char* expect;
  };
  const Case cases[] = {
      {WriteXml("bad.xml", "<Data Schema=\"\" Version=\"1.0\">"), "XML parse error"},
      {root_ + "missing.xml", "cannot read the interchange file"},
      // A document type could read other files into the import or expand without bound.
      {WriteXml("xxe.xml",
                "<!DOCTYPE Data [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                "<Data Schema=\"\" Version=\"1.0\"><Gcxx Gcmc=\"&x;\"/></Data>"),
       "document type declaration"},
      {WriteXml("lol.xml",
                "<!DOCTYPE Data [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
                "<Data Schema=\"\" Version=\"1.0\"><Gcxx Gcmc=\"&b;\"/></Data>"),
       "document type declaration"},
      // A root with 300,000 attributes held the parser for a minute; refused before it reads.
      {WriteXml("wide.xml",
                [] {
                  std::string x = "<Data Schema=\"\" Version=\"1.0\"";
                  for (int i = 0; i < 300000; ++i) x += " a" + std::to_string(i) + "=\"\"";
                  return x + "/>";
                }()),
       "不能读取文件“wide.xml”：第2行的元素属性多于256个。"},  // line 1 is the declaration
  };
  for (const Case& c : cases) {
    IPtr<I_Exterior_1_0> reader;
    std::string msg;
    EXPECT_EQ(Import(SmallHost(), c.file, reader, &msg), kXchgFailed);
    EXPECT_NE(msg.find(c.expect), std::string::npos) << msg;
    EXPECT_EQ(TempFolders(), 0u);
  }
}

constexpr const char* kWholeFile = R"(<Data Schema="" Version="1.0">
 <Gcxx Gcmc="项目">
  <DwgcCollector>
   <Dwgc Xh="1" Mc="甲" Je="1.5" Bz="">
    <ZygcCollector>
     <Zygc Xh="1" Lx="Zy_9" Mc="a">
      <FbfxCollector>
       <Fbfx Lx="1200" Wybm="{00000010-0000-4000-8000-000000000010}" Xh="s1"/>
       <Fbfx Lx="1.5"/><Fbfx Lx="12000"/><Fbfx Lx="0"/><Fbfx/><Fbfx Lx="1); DROP TABLE Single_Fbfx; --"/>
       <Fbfx Lx="10" Bj="true" Dj="" Gcl="abc" Hj="12.5" Wybm="not a guid" Xmbm="010101001001"/>
       <Fbfx Lx="1001" Wybm="{00000011-0000-4000-8000-000000000011}" Xh="s2"/>
      </FbfxCollector>
      <ClCollector><Cl Mc="水泥" Bm="0401" Dw="t" Ggxx="P.O 52.5"/></ClCollector>
     </Zygc>
     <Zygc Xh="2" Lx="Zy_1" Mc="beyond the host"/>
    </ZygcCollector>
   </Dwgc>
   <Dwgc Xh="2" Mc="乙"><ZygcCollector><Zygc Lx="zy_1"/></ZygcCollector></Dwgc>
   <Dwgc Xh="3" Mc="丙"/>
  </DwgcCollector>
 </Gcxx>
</Data>)";

TEST_F(XchgLibTest, WholeProjectLoadPairsWithTheHostAndAppliesTheRowRules) {
  std::string file = WriteXml("w.xml", kWholeFile);
  IPtr<TMemProvider> host = SmallHost();
  IPtr<I_Exterior_1_0> reader;
  ASSERT_EQ(Import(host, file, reader), kXchgOk);
  I_Exterior_1_0* r = reader.get();

  // Three units in the file, two in the host: two rows with the host's UIDs.
  MemTable units = Read(r, "Monomial");
  ASSERT_EQ(units.RowCount(), 2u);
  EXPECT_EQ(units.Get(0, "UID"), Value(Guid(1)));
  EXPECT_EQ(units.Get(1, "UID"), Value(Guid(2)));
  EXPECT_EQ(units.Get(1, "Mc"), Value("乙"));
  EXPECT_TRUE(units.Get(1, "Je").IsNull());

  // Handles run on across the tables in the order of insertion.
  EXPECT_EQ(units.Get(0, "Handle"), Value(int32_t(1)));
  MemTable s1 = Read(r, "Single", 1);
  ASSERT_EQ(s1.RowCount(), 1u);  // the second specialty project has no host partner
  EXPECT_EQ(s1.Get(0, "Handle"), Value(int32_t(2)));
  EXPECT_EQ(s1.Get(0, "UID"), Value(Guid(3)));
  EXPECT_EQ(s1.Get(0, "Lx"), Value(int32_t(-1)));  // "Zy_9"
  EXPECT_EQ(units.Get(1, "Handle"), Value(int32_t(7)));
  MemTable s2 = Read(r, "Single", 7);
  ASSERT_EQ(s2.RowCount(), 1u);
  EXPECT_EQ(s2.Get(0, "Lx"), Value(int32_t(-1)));  // "zy_1": the letter case counts
  EXPECT_EQ(Read(r, "Single", -1).RowCount(), 0u);

  // A sub-item before any bill item hangs on -1; rows with no whole-number type are skipped.
  MemTable orphan = Read(r, "Single_Fbfx_Zmrcj", -1);
  ASSERT_EQ(orphan.RowCount(), 1u);
  EXPECT_EQ(orphan.Get(0, "Handle"), Value(int32_t(3)));
  EXPECT_EQ(orphan.Get(0, "Lx"), Value(int32_t(1200)));
  MemTable bills = Read(r, "Single_Fbfx", 2);
  ASSERT_EQ(bills.RowCount(), 1u);
  EXPECT_EQ(bills.Get(0, "Handle"), Value(int32_t(4)));
  EXPECT_EQ(bills.Get(0, "Tx"), Value("true"));  // not the flag: the letter case counts
  EXPECT_TRUE(bills.Get(0, "Bj").IsNull());
  EXPECT_TRUE(bills.Get(0, "Dj").IsNull());   // empty: NULL, not 0
  EXPECT_TRUE(bills.Get(0, "Gcl").IsNull());  // not a number
  EXPECT_TRUE(bills.Get(0, "Zdj").IsNull());  // missing
  EXPECT_EQ(bills.Get(0, "Hj"), Value(12.5));
  EXPECT_TRUE(bills.Get(0, "UID").IsNull());               // not a GUID
  EXPECT_EQ(bills.Get(0, "Xmbm"), Value("010101001001"));  // a 12-digit code stays text
  MemTable subs = Read(r, "Single_Fbfx_Zmrcj", 4);
  ASSERT_EQ(subs.RowCount(), 1u);
  EXPECT_EQ(subs.Get(0, "UID"), Value("{00000011-0000-4000-8000-000000000011}"));
  EXPECT_EQ(Read(r, "Single_Jscs", 2).RowCount(), 0u);  // a missing collector reads as empty

  // The material matches the host's on name, code and unit: the host's UID.
  MemTable cl = Read(r, "Single_Cl", 2);
  ASSERT_EQ(cl.RowCount(), 1u);
  EXPECT_EQ(cl.Get(0, "UID"), Value(Guid(5)));
  EXPECT_EQ(cl.Get(0, "Handle"), Value(int32_t(6)));
}

TEST_F(XchgLibTest, MaterialsMatchOnModelAndSizeWithTheSetting) {
  WriteIni("[CL]\nGgxx=1\n");
  IPtr<I_Exterior_1_0> reader;
  ASSERT_EQ(Import(SmallHost(), WriteXml("w.xml", kWholeFile), reader), kXchgOk);
  MemTable cl = Read(reader.get(), "Single_Cl", 2);
  ASSERT_EQ(cl.RowCount(), 1u);
  TGUID g;
  ASSERT_TRUE(TryStrToGUID(cl.Text(0, cl.FieldIndex("UID")), g));
  EXPECT_NE(cl.Get(0, "UID"), Value(Guid(5)));
}

std::string TodaysErrorMsg(const std::string& appPath) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char day[16];
  std::strftime(day, sizeof day, "%Y-%m-%d", &local);
  IniFile ini(appPath + "ErrorSQL.ini");
  EXPECT_EQ(ini.ReadSections().size(), 1u);
  return ini.ReadString(day, "ErrorMsg", "<none>");
}

TEST_F(XchgLibTest, OverLongTextsAreReportedAndRecordedWithoutTheirValues) {
  const std::string thirtyHan = "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十";
  std::string xml = R"(<Data Schema="" Version="1.0"><Gcxx><DwgcCollector><Dwgc><ZygcCollector>
<Zygc><FbfxCollector>
 <Fbfx Lx="10" Xmbm="SECRETBID-0123456789-0123456789"/>
 <Fbfx Lx="10" Xmbm=")" +
                    thirtyHan + R"("/>
</FbfxCollector></Zygc></ZygcCollector></Dwgc></DwgcCollector></Gcxx></Data>)";
  IPtr<I_Exterior_1_0> reader;
  std::string msg;
  ASSERT_EQ(Import(SmallHost(), WriteXml("long.xml", xml), reader, &msg), kXchgOk);
  EXPECT_NE(msg.find("Single_Fbfx 1 行"), std::string::npos) << msg;
  // Thirty characters fit a column of thirty, whatever their byte length.
  MemTable bills = Read(reader.get(), "Single_Fbfx", 2);
  ASSERT_EQ(bills.RowCount(), 1u);
  EXPECT_EQ(bills.Get(0, "Xmbm"), Value(thirtyHan));
  std::string recorded = TodaysErrorMsg(appPath_);
  EXPECT_NE(recorded.find("Single_Fbfx"), std::string::npos) << recorded;
  EXPECT_NE(recorded.find("Xmbm longer than 30"), std::string::npos) << recorded;
  EXPECT_EQ(recorded.find("SECRETBID"), std::string::npos) << recorded;
  reader = nullptr;

  // A later failure on the same day replaces the recorded one.
  std::string xml2 = R"(<Data Schema="" Version="1.0"><Gcxx><DwgcCollector><Dwgc><ZygcCollector>
<Zygc><ClCollector><Cl Dw="123456789012345678901"/></ClCollector></Zygc></ZygcCollector></Dwgc></DwgcCollector></Gcxx></Data>)";
  ASSERT_EQ(Import(SmallHost(), WriteXml("long2.xml", xml2), reader, &msg), kXchgOk);
  EXPECT_NE(msg.find("Single_Cl 1 行"), std::string::npos) << msg;
  recorded = TodaysErrorMsg(appPath_);
  EXPECT_NE(recorded.find("Insert Into [Single_Cl]: "), std::string::npos) << recorded;
}

TEST_F(XchgLibTest, ReaderContract) {
  IPtr<I_Exterior_1_0> reader;
  ASSERT_EQ(Import(SmallHost(), WriteXml("w.xml", kWholeFile), reader), kXchgOk);
  char err[256];

  // A RecId field is the dataset's own; it is left alone.
  MemTable withRecId = ReaderDataSet("Monomial");
  withRecId.AddField("RecId", FieldType::Integer);
  EXPECT_EQ(reader->GetMonomial(&withRecId), kXchgOk);
  EXPECT_EQ(withRecId.RowCount(), 2u);

  // A handle without rows appends nothing.
  MemTable none = ReaderDataSet("Single_Fbfx");
  EXPECT_EQ(reader->GetSingle_Fbfx(999, &none), kXchgOk);
  EXPECT_EQ(none.RowCount(), 0u);

  // A field that names no column fails with the name; so does a missing dataset.
  MemTable odd = ReaderDataSet("Single_Cl");
  odd.AddField("Nope", FieldType::String);
  EXPECT_EQ(reader->GetSingle_Cl(2, &odd), kXchgFailed);
  reader->GetLastErrorText(err, sizeof err);
  EXPECT_NE(std::string(err).find("Nope"), std::string::npos) << err;
  EXPECT_EQ(reader->GetProjectInfo(nullptr), kXchgFailed);
  EXPECT_EQ(reader->GetMonomial(&withRecId), kXchgOk);
  EXPECT_EQ(reader->GetLastErrorText(err, sizeof err), 0);
  reader->Reserved1();

  // The database goes with the last reference only.
  IPtr<I_Exterior_1_0> second = reader;
  reader = nullptr;
  EXPECT_EQ(TempFolders(), 1u);
  EXPECT_EQ(Read(second.get(), "Monomial").RowCount(), 2u);
  second = nullptr;
  EXPECT_EQ(TempFolders(), 0u);
}

}  // namespace
}  // namespace tl::xchg_test

namespace tl::xchg_test {
namespace {

TEST_F(XchgLibTest, ADoubleByteCharacterAcrossTheReadSeam) {
  // The file is read a megabyte at a time: put the lead byte of 中 last in the first piece.
  std::string head =
      "<?xml version=\"1.0\" encoding=\"GB2312\" standalone=\"yes\"?>\n"
      "<Data Schema=\"\" Version=\"1.0\"><Gcxx Pad=\"";
  std::string tail = "\" Gcmc=\"";
  size_t pad = (1u << 20) - 1 - head.size() - tail.size();
  std::string bytes = head + std::string(pad, 'x') + tail;
  ASSERT_EQ(bytes.size(), (1u << 20) - 1);
  bytes += Utf8ToGbk("中文工程") + "\"/></Data>";
  const std::string file = root_ + "seam.xml";
  ASSERT_TRUE(WriteFileAtomic(file, bytes));
  IPtr<TMemProvider> host(new TMemProvider);
  host->Put("GetProjectInfo", 0,
            Table({"Handle", "UID", "Mc", "Nr", "Dm", "Bz"},
                  {{1, Guid(1), "工程名称", "", "Prj_ProjectName", ""}}));
  IPtr<I_Exterior_1_0> reader;
  ASSERT_EQ(Import(host, file, reader), kXchgOk);
  MemTable info = Read(reader.get(), "ProjectInfo");
  ASSERT_EQ(info.RowCount(), 1u);
  EXPECT_EQ(info.Get(0, "Nr"), Value("中文工程"));
}

}  // namespace
}  // namespace tl::xchg_test

namespace tl::xchg_test {
namespace {

TEST_F(XchgLibTest, LeftoverDatabaseFoldersGoWhenNobodyHoldsThem) {
  // A folder an ended program left behind (its lock held by nobody), and one of ours in use.
  const std::string stale = tempRoot_ + "xchgio-stale0";
  std::filesystem::create_directories(stale);
  ASSERT_TRUE(WriteFileAtomic(stale + "/lock", ""));
  ASSERT_TRUE(WriteFileAtomic(stale + "/IOTemp.mdb", "old"));
  const std::string foreign = tempRoot_ + "other-folder";
  std::filesystem::create_directories(foreign);

  std::string file = WriteXml("w.xml", "<Data Schema=\"\" Version=\"1.0\"/>");
  IPtr<I_Exterior_1_0> first, second;
  ASSERT_EQ(Import(SmallHost(), file, first), kXchgOk);
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(foreign));  // not ours: left alone
  ASSERT_EQ(Import(SmallHost(), file, second), kXchgOk);
  EXPECT_EQ(TempFolders(), 3u);  // both readers' folders, and the foreign one
  EXPECT_EQ(Read(first.get(), "Monomial").RowCount(), 0u);
  first = nullptr;
  second = nullptr;
  EXPECT_EQ(TempFolders(), 1u);
}

}  // namespace
}  // namespace tl::xchg_test
