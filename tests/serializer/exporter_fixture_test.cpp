// The exported file of a fixed project, byte for byte, against files kept in
// tests/fixtures/exporter: the export and the name table it leaves behind. The project is made
// from fixed values (no random GUIDs), with the values that are easy to get wrong when a
// writer is tuned: negative, zero, empty (-1), tiny, huge and many-digit numbers, texts with
// markup characters, control characters, Chinese, characters GBK lacks and broken UTF-8, empty
// texts, and a name table that renames some names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "tenderloom/base/detail_packet.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/guid.h"
#include "tenderloom/exchange/xml_exporter.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/records_section.h"
#include "test_util.h"

namespace tl {
namespace {

// Builds a small project from fixed rows, exports it, and compares the exported file and the
// updated name table byte for byte with kept files under kFixtures. Every record and detail row
// draws its values from the shared number, integer and text lists through Pick, offset by the row
// index, so a given index always yields the same record. PutSection turns rows into a saved
// section, and MakeProject lays out the project, unit and specialty files and seeds the name
// table. Tree describes how those files hang together. MakeProject must run before the export, and
// any change to the lists, offsets or builders changes the expected files.
const std::string kFixtures = std::string(TL_FIXTURES_DIR) + "/exporter";

// The 16 bytes depend on n alone, byte i being (n*37 + i*11) & 0xFF, so a row's GUID is the same
// on every run. For example, n = 1000 gives 37000 & 0xFF = 136 for byte 0, then 147, 158 and so
// on.
TGUID Fixed(uint32_t n) {
  uint8_t b[16];
  for (int i = 0; i < 16; ++i) b[i] = uint8_t((n * 37u + uint32_t(i) * 11u) & 0xFF);
  return GUIDFromBytes(b);
}

// Row i is paired with texts[i], and rows past the end of texts get an empty text. The image is
// saved with the record's version through the container, and a failed save fails the test with the
// container's last error. ASSERT_TRUE in a void helper only leaves the helper, so the caller keeps
// running after such a failure.
template <class R>
void PutSection(LHContainerBase& c, TLHFile& section, const std::vector<R>& rows,
                const std::vector<std::string>& texts = {}) {
  SectionWriter w(R::kTable);
  for (size_t i = 0; i < rows.size(); ++i) w.Add(rows[i], i < texts.size() ? texts[i] : "");
  std::string image = w.Finish();
  ASSERT_TRUE(c.SaveSectionWith(section, [&](TLHFile& s) {
    s.Stream = image;
    s.Version = R::kVersion;
    return s.Save();
  })) << c.LastError();
}

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Numbers of every shape; -1 is the empty value (no attribute).
const std::vector<double> kNumbers = {0.0,
                                      -0.0,
                                      -1.0,
                                      1.0,
                                      -2.5,
                                      0.1,
                                      0.1 + 0.2,
                                      1.0 / 3.0,
                                      -1.0 / 7,
                                      123456789.125,
                                      1e15,
                                      1e14,
                                      1.5e20,
                                      1e-5,
                                      1e-6,
                                      -3.75e-8,
                                      99999999999999.9,
                                      123456789012345678.0,
                                      2.675,
                                      1e300,
                                      -1e-300,
                                      5e-324,
                                      kNan,
                                      kInf,
                                      -kInf,
                                      42.0,
                                      1520.35,
                                      43573.23};

// Both int32 extremes are included; -2147483647 - 1 spells the minimum without an out-of-range
// literal.
const std::vector<int32_t> kIntegers = {0, -1, 1, -7, 255, 2147483647, -2147483647 - 1, 100};

// Texts as the records keep them (UTF-8 in memory, GBK in the file).
const std::vector<std::string> kTexts = {
    "",
    "挖一般土方",
    "a & b < c > d \"q\" 'a'",
    "1.土壤类别：三类土\r\n2.挖土深度：2m以内\t(含)",
    std::string("ctl\x01\x02\x1f\x7f end"),
    "m³ 与 m²",
    "€ 欧元",
    "&amp; 已转义 &#38;",
    " 前后空格 ",
    "]]> <!-- -->",
    "C30 混凝土 φ12 ≥ 5%",
};

// Texts that never pass through GBK (tree names, detail rows): anything UTF-8 can hold, and
// bytes that are not UTF-8.
const std::vector<std::string> kFreeTexts = {
    "综合楼 😀 한국어 ÅÉ",
    std::string("broken \xff\xfe bytes \xe4\xb8 and \xc3"),
    "surrogate \xed\xa0\x80 nonchar \xef\xbf\xbe tag \xf3\xa0\x80\x81 end",
    std::string("nul-free\x0b\x0c vt ff"),
    "plain",
};

// The index wraps, so any offset is valid as long as v is not empty. With 11 texts, Pick(kTexts,
// 13) is kTexts[2].
template <class T>
const T& Pick(const std::vector<T>& v, size_t i) {
  return v[i % v.size()];
}

// Has 13 grid fields, with fields 5 to 7 as floats and the rest as strings. k = seed*5 + r picks
// the values and decides which ones are left out, and fields 3, 8, 9, 11 and 12 are never set. For
// seed 0, row 0 (k = 0), the name comes from kFreeTexts, the unit is an unset Value, and unit
// price, sum price and type are null. For k = 1, all of them are filled and the type is "1".
std::string DetailPacket(size_t seed, size_t rows) {
  MemTable t;
  const char* names[] = {"Code",     "Name", "aCode", "Spec", "unit", "unitprice", "Amount",
                         "SumPrice", "F8",   "F9",    "Type", "F11",  "F12"};
  for (int i = 0; i < 13; ++i)
    t.AddField(names[i], (i >= 5 && i <= 7) ? FieldType::Float : FieldType::String, 50);
  for (size_t r = 0; r < rows; ++r) {
    const size_t k = seed * 5 + r;
    size_t row = t.Append();
    t.Set(row, 0, Value(std::to_string(r + 1)));
    t.Set(row, 1, Value(k % 3 == 0 ? Pick(kFreeTexts, k) : Pick(kTexts, k)));
    t.Set(row, 2, Value("R" + std::to_string(k)));
    t.Set(row, 4, k % 4 == 0 ? Value() : Value(Pick(kTexts, k + 3)));
    t.Set(row, 5, k % 5 == 0 ? Value::Null() : Value(Pick(kNumbers, k)));
    t.Set(row, 6, Value(Pick(kNumbers, k + 1)));
    t.Set(row, 7, k % 6 == 0 ? Value::Null() : Value(Pick(kNumbers, k + 2)));
    t.Set(row, 10, k % 7 == 0 ? Value::Null() : Value(std::to_string(int(k % 9))));
  }
  return EncodeDetailPacket(t);
}

// Each field uses a different offset into the lists, so the fields of one record differ. Odd i
// gets an expression and a GUID text, and i not divisible by 3 gets a mark code; the other indexes
// leave them empty.
FetchFeeRecord Fee(size_t i) {
  FetchFeeRecord r;
  r.UniqueCode = Fixed(uint32_t(1000 + i));
  r.Code = "F" + std::to_string(i);
  r.Name = Pick(kTexts, i);
  r.Expression = i % 2 ? "RGF+CLF+JXF" : "";
  r.Sbz = Pick(kTexts, i + 4);
  r.MarkCode = i % 3 ? "Prj_" + std::to_string(i) : "";
  r.GUID = i % 2 ? "{GUID-" + std::to_string(i) + "}" : "";
  r.Fee = Pick(kNumbers, i);
  r.Price = Pick(kNumbers, i + 1);
  r.SameCount = Pick(kIntegers, i);
  r.SumPrice = Pick(kNumbers, i + 2);
  r.RGF = Pick(kNumbers, i + 3);
  r.CLF = Pick(kNumbers, i + 4);
  r.JXF = Pick(kNumbers, i + 5);
  r.AnZhuang = Pick(kNumbers, i + 6);
  r.SEFee = Pick(kNumbers, i + 7);
  r.GF = Pick(kNumbers, i + 8);
  r.Limited = Pick(kNumbers, i + 9);
  return r;
}

// Odd i gets a unit and the mark code AQWM; even i leaves both empty.
OrganiseMeasureRecord Measure(size_t i) {
  OrganiseMeasureRecord r;
  r.UniqueCode = Fixed(uint32_t(2000 + i));
  r.Id = Pick(kIntegers, i);
  r.Code = "M" + std::to_string(i);
  r.Name = Pick(kTexts, i + 1);
  r._Unit = i % 2 ? "项" : "";
  r.Sbz = Pick(kTexts, i + 2);
  r.MarkCode = i % 2 ? "AQWM" : "";
  r.Fee = Pick(kNumbers, i);
  r.Amount = Pick(kNumbers, i + 1);
  r.UnitPrice = Pick(kNumbers, i + 2);
  r.SumPrice = Pick(kNumbers, i + 3);
  r.RGF = Pick(kNumbers, i + 4);
  r.CLF = Pick(kNumbers, i + 5);
  r.JXF = Pick(kNumbers, i + 6);
  r.GLF = Pick(kNumbers, i + 7);
  r.Profit = Pick(kNumbers, i + 8);
  r.Risk = Pick(kNumbers, i + 9);
  return r;
}

RCJUnitRecord Rcj(size_t i) {
  RCJUnitRecord r;
  r.UniqueCode = Fixed(uint32_t(3000 + i));
  r.Id = Pick(kIntegers, i + 1);
  r.Code = "C" + std::to_string(10000 + i);
  r.Name = Pick(kTexts, i + 2);
  r.Spec = i % 2 ? "P.O 42.5" : "";
  r.Specs = Pick(kTexts, i + 5);
  r._Unit = i % 3 ? "t" : "m³";
  r.Sbz = Pick(kTexts, i);
  r.Amount = Pick(kNumbers, i);
  r.UnitPrice = Pick(kNumbers, i + 1);
  r.SumPrice = Pick(kNumbers, i + 2);
  r.iType = Pick(kIntegers, i + 2);
  return r;
}

OOUnitRecord Other(size_t i) {
  OOUnitRecord r;
  r.UniqueCode = Fixed(uint32_t(4000 + i));
  r.Id = Pick(kIntegers, i + 3);
  r.Code = i % 2 ? "Q" + std::to_string(i) : "";
  r.Name = Pick(kTexts, i + 3);
  r._Unit = i % 2 ? "项" : "";
  r.Sbz = Pick(kTexts, i + 6);
  r.MarkCode = i % 2 ? "ZLJE" : "";
  r.sWorkArea = Pick(kTexts, i + 7);
  r.Amount = Pick(kNumbers, i + 3);
  r.UnitPrice = Pick(kNumbers, i + 4);
  r.SumPrice = Pick(kNumbers, i + 5);
  return r;
}

// The 22 amount, price and cost fields take consecutive numbers starting at offset i*3, so
// neighbouring bills start three numbers apart. iType is 255 for every fourth index and i % 9
// otherwise: i = 4 gives 255 and i = 5 gives 5.
FBFXRecord Bill(size_t i) {
  FBFXRecord r;
  r.UniqueCode = Fixed(uint32_t(5000 + i));
  r.Id = Pick(kIntegers, i);
  r.Code = "0101010010" + std::to_string(10 + i % 90);
  r.iType = uint8_t(i % 4 == 0 ? 255 : i % 9);
  r.Special = i % 2 ? "GB" : "";
  r.SpecialDiscription = Pick(kTexts, i + 3);
  r.Name = Pick(kTexts, i + 1);
  r._Unit = i % 3 ? "m3" : "";
  r.BZ = Pick(kTexts, i + 8);
  r.GuoCode = Pick(kIntegers, i + 4);
  double* numbers[] = {&r.Amount,
                       &r.UnitPrice,
                       &r.LimitedPrice,
                       &r.ControlPrice,
                       &r.SumPrice,
                       &r.ControlSumPrice,
                       &r.LimitedSumPrice,
                       &r.CLLimitedPrice,
                       &r.RGF,
                       &r.CLF,
                       &r.JXF,
                       &r.GLF,
                       &r.Profit,
                       &r.Risk,
                       &r.AZF,
                       &r.SumRGF,
                       &r.SumCLF,
                       &r.SumJXF,
                       &r.SumGLF,
                       &r.SumProfit,
                       &r.SumRisk,
                       &r.SumAZF};
  for (size_t k = 0; k < sizeof numbers / sizeof numbers[0]; ++k)
    *numbers[k] = Pick(kNumbers, i * 3 + k);
  return r;
}

// Calls make for first to first+n-1 in order; Rows(Fee, 6, 4) gives Fee(6) to Fee(9).
template <class R>
std::vector<R> Rows(R (*make)(size_t), size_t first, size_t n) {
  std::vector<R> v;
  for (size_t i = 0; i < n; ++i) v.push_back(make(first + i));
  return v;
}

class ExporterFixtureTest : public ::testing::Test {
 protected:
  // Each test gets its own scratch folders. The prj subfolder of the work folder matches the "prj"
  // name passed to the exporter.
  void SetUp() override {
    reg_ = test::StdRegistry();
    folders_.TempDir = dir_.File("temp");
    folders_.WorkDir = dir_.File("work");
    folders_.AppPath = dir_.File("app");
    for (const auto& d : {folders_.TempDir, folders_.WorkDir + "/prj", folders_.AppPath})
      std::filesystem::create_directories(d);
  }

  // The whole project, two units (one in the work folder, one without specialties), three
  // specialties.
  void MakeProject() {
    {
      TLHProjectFile f;
      ASSERT_TRUE(f.CreateNew(folders_.TempDir + "/Temp.ids")) << f.LastError();
      PutSection(f, f.ProjectInfo, Rows(Fee, 0, 6));
      PutSection(f, f.WorkPrjInfo, Rows(Fee, 6, 4));
      PutSection(f, f.Security, Rows(Measure, 0, 3));
      PutSection(f, f.Civilization, Rows(Measure, 3, 2));
      PutSection(f, f.Temporary, Rows(Measure, 5, 1));
      PutSection(f, f.AllRCJ, Rows(Rcj, 0, 3));
      PutSection(f, f.AllMaterial, Rows(Rcj, 3, 5));
      PutSection(f, f.AllJG, Rows(Rcj, 8, 2));
      ASSERT_TRUE(f.WriteDirectory()) << f.LastError();
    }
    // Unit 0 goes to the temp folder and unit 1 to the work folder's prj subfolder, so both lookup
    // places are used. Only unit 1 gets the MCLLimited and MServerFee sections.
    for (int u = 0; u < 2; ++u) {
      TLHMonomialFile f;
      const std::string dir = u == 0 ? folders_.TempDir : folders_.WorkDir + "/prj";
      ASSERT_TRUE(f.CreateNew(dir + "/U" + std::to_string(u) + ".ids")) << f.LastError();
      PutSection(f, f.MFee, Rows(Fee, 10 + size_t(u) * 3, 3));
      PutSection(f, f.MOther, Rows(Other, size_t(u) * 4, 4));
      PutSection(f, f.MLimited, Rows(Other, 8, 1 + size_t(u)));
      if (u == 1) {
        PutSection(f, f.MCLLimited, Rows(Other, 10, 2));
        PutSection(f, f.MServerFee, Rows(Other, 12, 1));
      }
      ASSERT_TRUE(f.WriteDirectory()) << f.LastError();
    }
    for (int s = 0; s < 3; ++s) {
      TLHSingleFile f;
      ASSERT_TRUE(f.CreateNew(folders_.TempDir + "/S" + std::to_string(s) + ".ids"))
          << f.LastError();
      // Each specialty takes its own block of indexes starting at s*20. Of its 12 bill rows, rows
      // 3, 7 and 11 have no detail packet, and the rest have 1 to 3 detail rows.
      const size_t base = size_t(s) * 20;
      std::vector<std::string> packets;
      for (size_t i = 0; i < 12; ++i)
        packets.push_back(i % 4 == 3 ? std::string() : DetailPacket(base + i, 1 + i % 3));
      PutSection(f, f.QF, Rows(Fee, 20 + base, 3));
      PutSection(f, f.Section, Rows(Bill, base, 12), packets);
      PutSection(f, f.UnitMeasureTec, Rows(Bill, base + 12, 3),
                 {DetailPacket(base + 40, 2), "", DetailPacket(base + 41, 1)});
      PutSection(f, f.UnitMeasureOrg, Rows(Measure, base, 4));
      PutSection(f, f.UnitOther, Rows(Other, base, 3));
      PutSection(f, f.UnitOdd, Rows(Other, base + 3, 1));
      PutSection(f, f.UnitWorkerPrice, Rows(Rcj, base, 2));
      PutSection(f, f.UnitC, Rows(Rcj, base + 2, 4));
      PutSection(f, f.UnitJ, Rows(Rcj, base + 6, 2));
      PutSection(f, f.UnitJG, Rows(Rcj, base + 8, 1));
      PutSection(f, f.SLimited, Rows(Other, base + 4, 2));
      PutSection(f, f.SCLLimited, Rows(Other, base + 6, 1));
      PutSection(f, f.SUnitLimited, Rows(Other, base + 7, 1));
      PutSection(f, f.SRGLimited, Rows(Other, base + 8, 2));
      PutSection(f, f.SServerFee, Rows(Other, base + 10, 1));
      PutSection(f, f.Tax, Rows(Fee, 30 + base, 2));
      ASSERT_TRUE(f.WriteDirectory()) << f.LastError();
    }
    // A name table that writes some names differently; the rest are added as they are written.
    ASSERT_TRUE(
        WriteFileAtomic(folders_.AppPath + "/ShiftCode.xml", ReadFixture("ShiftCode-before.xml")));
  }

  // There are three units. U0 holds S0 and S1, U1 holds S2, and a third unit with an empty name
  // reuses U0.ids and has no specialties. The project name carries markup characters, and the
  // fingerprint carries the text with broken UTF-8 bytes.
  XmlExportTree Tree() const {
    XmlExportTree t;
    t.ProjectName = "综合楼工程 & <附属> \"一期\"";
    t.ProjectId = "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}";
    t.Fingerprint = Pick(kFreeTexts, 1);
    XmlExportUnit u0{"1#楼 " + Pick(kFreeTexts, 0), "U0.ids", {}};
    u0.Specialties.push_back({"建筑工程", "S0.ids"});
    u0.Specialties.push_back({Pick(kFreeTexts, 2), "S1.ids"});
    XmlExportUnit u1{Pick(kFreeTexts, 3), "U1.ids", {}};
    u1.Specialties.push_back({"安装工程", "S2.ids"});
    XmlExportUnit empty{"", "U0.ids", {}};  // a unit without specialties
    t.Units = {u0, u1, empty};
    return t;
  }

  // A missing fixture is reported with its path but does not stop the test. The empty string
  // returned then fails the comparison, or the ASSERT_FALSE on the export fixture.
  static std::string ReadFixture(const std::string& name) {
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(kFixtures + "/" + name, bytes)) << kFixtures + "/" + name;
    return bytes;
  }

  test::ScratchDir dir_;
  std::unique_ptr<SerializerRegistry> reg_;
  XmlExportFolders folders_;
};

// Where two byte strings first differ, with some context of each.
std::string FirstDifference(const std::string& a, const std::string& b) {
  // i stops at the first differing byte, or at the end of the shorter string. Up to 120 bytes of
  // each side are shown, starting 60 bytes before i: a difference at byte 100 shows bytes 40 to
  // 159. Both files are GBK, so the slices are converted for the message.
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  const size_t from = i > 60 ? i - 60 : 0;
  return "first difference at byte " + std::to_string(i) + " of " + std::to_string(a.size()) +
         " / " + std::to_string(b.size()) + "\n  written:  " + GbkToUtf8(a.substr(from, 120)) +
         "\n  expected: " + GbkToUtf8(b.substr(from, 120));
}

TEST_F(ExporterFixtureTest, ExportOfAFixedProjectEqualsTheKeptFileByteForByte) {
  MakeProject();
  const std::string target = dir_.File("out.xml");
  // Besides writing target, the export adds names to ShiftCode.xml in AppPath, which is compared
  // with its own kept file below.
  ASSERT_TRUE(TXMlExporter(*reg_, Tree(), folders_, "prj", target).Execute());
  std::string written;
  ASSERT_TRUE(ReadWholeFile(target, written));
  const std::string expected = ReadFixture("export.xml");
  ASSERT_FALSE(expected.empty());
  EXPECT_TRUE(written == expected) << FirstDifference(written, expected);

  std::string table;
  ASSERT_TRUE(ReadWholeFile(folders_.AppPath + "/ShiftCode.xml", table));
  const std::string expectedTable = ReadFixture("ShiftCode-after.xml");
  EXPECT_TRUE(table == expectedTable) << FirstDifference(table, expectedTable);
}

}  // namespace
}  // namespace tl
