// The standard-interface exporter over real section files, checked with xmllint.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tenderloom/base/detail_packet.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/guid.h"
#include "tenderloom/Serializer/shift_code.h"
#include "tenderloom/exchange/xml_exporter.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/records_section.h"
#include "tenderloom/projectfiles/project_tree.h"
#include "test_util.h"

namespace tl {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Runs the exporter over section files built in scratch folders and checks the result in four
// ways: with xmllint, by reading it back into the model, by comparing it with what the serializer
// writes into memory, and through the errors it raises. The fixture creates the folders,
// MakeWhole, MakeUnit and MakeSpecialty write the project, unit and specialty files, and Tree
// names the nodes that point to them. Unless a test means the export to fail, every file its tree
// names is written before Execute. PutSection pairs row i with texts[i], gives the remaining rows
// an empty text, and fails with the container's last error when the save fails.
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

// The detail rows of one bill item as the grid stores them: 13 fields, addressed by position.
std::string DetailPacket(const std::vector<std::vector<Value>>& rows) {
  MemTable t;
  const char* names[] = {"Code",     "Name", "aCode", "Spec", "unit", "unitprice", "Amount",
                         "SumPrice", "F8",   "F9",    "Type", "F11",  "F12"};
  for (int i = 0; i < 13; ++i) {
    FieldType type = (i >= 5 && i <= 7) ? FieldType::Float : FieldType::String;
    t.AddField(names[i], type, 50);
  }
  // Values are set by position, so a row shorter than 13 leaves its last fields unset. The rows in
  // this file give 11 values, so F11 and F12 stay empty.
  for (const auto& r : rows) {
    size_t row = t.Append();
    for (size_t f = 0; f < r.size(); ++f) t.Set(row, int(f), r[f]);
  }
  return EncodeDetailPacket(t);
}

class ExporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reg_ = test::StdRegistry();
    folders_.TempDir = dir_.File("temp");
    folders_.WorkDir = dir_.File("work");
    folders_.AppPath = dir_.File("app");
    for (const auto& d : {folders_.TempDir, folders_.WorkDir + "/prj", folders_.AppPath})
      std::filesystem::create_directories(d);
  }

  // Writes one info row, one security measure and two identical material rows. The read-back check
  // expects both material rows, so identical rows stay separate.
  void MakeWhole() {
    TLHProjectFile f;
    ASSERT_TRUE(f.CreateNew(folders_.TempDir + "/Temp.ids")) << f.LastError();
    FetchFeeRecord info;
    info.UniqueCode = NewGUID();
    info.Name = "工程名称";
    info.Code = "Prj_ProjectName";
    info.SameCount = 0;
    PutSection<FetchFeeRecord>(f, f.ProjectInfo, {info});
    OrganiseMeasureRecord m;
    m.Name = "安全施工费";
    m.SumPrice = 1234.5;
    PutSection<OrganiseMeasureRecord>(f, f.Security, {m});
    RCJUnitRecord rcj;
    rcj.Name = "水泥";
    rcj.Amount = 0.1;
    rcj.iType = 2;
    PutSection<RCJUnitRecord>(f, f.AllMaterial, {rcj, rcj});
    ASSERT_TRUE(f.WriteDirectory()) << f.LastError();
  }

  // Writes two other-item rows that differ only in the mark code, one empty and one ZLJE, so both
  // ways of writing a mark code appear.
  void MakeUnit(const std::string& path) {
    TLHMonomialFile f;
    ASSERT_TRUE(f.CreateNew(path)) << f.LastError();
    OOUnitRecord o;
    o.Name = "暂列金额";
    o.SumPrice = 100000;
    OOUnitRecord marked = o;
    marked.MarkCode = "ZLJE";
    PutSection<OOUnitRecord>(f, f.MOther, {o, marked});
    ASSERT_TRUE(f.WriteDirectory()) << f.LastError();
  }

  // Writes two bills. The first has type 255, a quantity of 0 and two detail rows. The second has
  // type 1, a unit price of 12.5 and an empty detail text, which reads back as no detail rows. The
  // first detail row has a null unit price and type "1"; the second has a null type, which reads
  // back as -1.
  void MakeSpecialty(const std::string& path) {
    TLHSingleFile f;
    ASSERT_TRUE(f.CreateNew(path)) << f.LastError();
    FBFXRecord bill;
    bill.UniqueCode = NewGUID();
    bill.Code = "010101001001";
    bill.Name = "平整场地";
    bill.SpecialDiscription = "1.土壤类别：三类土";
    bill.Amount = 0;
    bill.iType = 255;
    FBFXRecord plain = bill;
    plain.Code = "010101002001";
    plain.iType = 1;
    plain.UnitPrice = 12.5;
    PutSection<FBFXRecord>(
        f, f.Section, {bill, plain},
        {DetailPacket({{Value("1"), Value("人工"), Value("R001"), Value(), Value("工日"),
                        Value::Null(), Value(2.0), Value(3.5), Value(), Value(), Value("1")},
                       {Value("2"), Value("材料"), Value("C001"), Value(), Value("t"), Value(10.0),
                        Value(1.0), Value(10.0), Value(), Value(), Value::Null()}}),
         ""});
    OrganiseMeasureRecord m;
    m.Name = "夜间施工";
    PutSection<OrganiseMeasureRecord>(f, f.UnitMeasureOrg, {m});
    RCJUnitRecord rcj;
    rcj.Name = "综合工日";
    PutSection<RCJUnitRecord>(f, f.UnitWorkerPrice, {rcj});
    FetchFeeRecord tax;
    tax.Name = "税金";
    tax.Fee = 3.41;
    PutSection<FetchFeeRecord>(f, f.Tax, {tax});
    ASSERT_TRUE(f.WriteDirectory()) << f.LastError();
  }

  XmlExportTree Tree() const {
    XmlExportTree t;
    t.ProjectName = "示范项目";
    t.ProjectId = "{11111111-2222-3333-4444-555555555555}";
    t.Fingerprint = "CPU-1234";
    XmlExportUnit u;
    u.UnitName = "1#楼";
    u.UnitId = "U1.ids";
    u.Specialties.push_back({"建筑工程", "S1.ids"});
    t.Units.push_back(u);
    return t;
  }

  std::string Target() const { return dir_.File("out.xml"); }

  test::ScratchDir dir_;
  std::unique_ptr<SerializerRegistry> reg_;
  XmlExportFolders folders_;
};

// Output of the command is discarded, and the result of std::system is returned unchanged. The
// checks expect 0 from a successful xmllint run, and the paths are passed in single quotes.
int Shell(const std::string& cmd) {
  return std::system((cmd + " >/dev/null 2>&1").c_str());
}

TEST_F(ExporterTest, ExportsTheWholeTreeAndPassesXmllint) {
  MakeWhole();
  MakeUnit(folders_.WorkDir + "/prj/U1.ids");  // only in the work folder
  MakeSpecialty(folders_.TempDir + "/S1.ids");
  TXMlExporter exporter(*reg_, Tree(), folders_, "prj", Target());
  ASSERT_TRUE(exporter.Execute());

  // A real XML parser accepts it, and re-encoding it as UTF-8 keeps the Chinese text.
  ASSERT_EQ(Shell("xmllint --noout '" + Target() + "'"), 0);
  const std::string utf8 = dir_.File("out-utf8.xml");
  ASSERT_EQ(Shell("xmllint --encode UTF-8 --output '" + utf8 + "' '" + Target() + "'"), 0);
  std::string text;
  ASSERT_TRUE(ReadWholeFile(utf8, text));
  for (const char* s : {"示范项目", "工程名称", "安全施工费", "水泥", "1#楼", "暂列金额",
                        "建筑工程", "平整场地", "1.土壤类别：三类土", "人工", "工日", "税金"})
    EXPECT_THAT(text, HasSubstr(s)) << s;

  // The file is GBK on disk, so it is converted before the substring checks.
  std::string raw;
  ASSERT_TRUE(ReadWholeFile(Target(), raw));
  const std::string xml = GbkToUtf8(raw);
  EXPECT_THAT(xml, HasSubstr("encoding=\"GB2312\""));
  EXPECT_THAT(xml, HasSubstr("BanBenHao=\"3.1.0.90\""));
  EXPECT_THAT(xml, HasSubstr("YingJianXinXi=\"CPU-1234\""));
  // Bill item with an empty type byte and an empty quantity of -1 / a quantity of 0.
  EXPECT_THAT(xml, HasSubstr("LeiXing=\"255\""));
  EXPECT_THAT(xml, HasSubstr("GongChengLiang=\"0\""));
  // Measure rows carry KongZhiJia 0, labour rows ZanGuJia 0.
  EXPECT_THAT(xml, HasSubstr("KongZhiJia=\"0\""));
  EXPECT_THAT(xml, HasSubstr("ZanGuJia=\"0\""));
  // Other items without MarkCode get a single space; others keep theirs.
  EXPECT_THAT(xml, HasSubstr("MarkCode=\" \""));
  EXPECT_THAT(xml, HasSubstr("MarkCode=\"ZLJE\""));

  // Read back through the model.
  auto p = test::ReadStd(*reg_, raw);
  // ReadStd parses the raw bytes back into the model. Values written as empty, such as the unset
  // bill price and the null detail price, come back as -1.
  ASSERT_TRUE(p && p->GongCheng);
  EXPECT_EQ(p->GongChengMingCheng, "示范项目");
  EXPECT_EQ(p->GongCheng->GUID, "{11111111-2222-3333-4444-555555555555}");
  ASSERT_EQ(p->GongCheng->GongChengXinXi->Count(), 1u);
  EXPECT_EQ(p->GongCheng->GongChengXinXi->At(0)->BianHao, "Prj_ProjectName");
  EXPECT_EQ(p->GongCheng->GongChengXinXi->At(0)->DongShu, 0);
  // 38 characters is the length of a braced GUID text such as
  // {11111111-2222-3333-4444-555555555555}: 32 hex digits, 4 dashes and 2 braces.
  EXPECT_EQ(p->GongCheng->GongChengXinXi->At(0)->UID.size(), 38u);
  EXPECT_EQ(p->GongCheng->CaiLiao->Count(), 2u);
  EXPECT_EQ(p->GongCheng->CaiLiao->At(0)->ShuLiang, 0.1);
  ASSERT_EQ(p->GongCheng->DanWeiGongChengs->Count(), 1u);
  const DanWeiGongCheng* u = p->GongCheng->DanWeiGongChengs->At(0);
  EXPECT_EQ(u->GUID, "U1.ids");
  EXPECT_EQ(u->QiTaXiangMu->Count(), 2u);
  ASSERT_EQ(u->ZhuanYeGongChengs->Count(), 1u);
  const ZhuanYeGongCheng* s = u->ZhuanYeGongChengs->At(0);
  EXPECT_EQ(s->GongChengMingCheng, "建筑工程");
  ASSERT_EQ(s->FenBuFenXiang->Count(), 2u);
  const FenBu* bill = s->FenBuFenXiang->At(0);
  EXPECT_EQ(bill->LeiXing, 255);
  EXPECT_EQ(bill->DanJia, -1.0);
  EXPECT_EQ(bill->LockFlag, -1);
  ASSERT_EQ(bill->ZiMu->Count(), 2u);
  const ZiMu* z0 = bill->ZiMu->At(0);
  EXPECT_EQ(z0->XuHao, 1);
  EXPECT_EQ(z0->MingCheng, "人工");
  EXPECT_EQ(z0->BianMa, "R001");
  EXPECT_EQ(z0->DanWei, "工日");
  EXPECT_EQ(z0->DanJia, -1.0);  // null unit price: no attribute
  EXPECT_EQ(z0->ShuLiang, 2.0);
  EXPECT_EQ(z0->LeiXing, 1);
  EXPECT_EQ(bill->ZiMu->At(1)->LeiXing, -1);
  EXPECT_EQ(s->FenBuFenXiang->At(1)->ZiMu->Count(), 0u);
  EXPECT_EQ(s->FenBuFenXiang->At(1)->DanJia, 12.5);
  EXPECT_EQ(s->ZuZhiCuoShi->Count(), 1u);
  EXPECT_EQ(s->Tax->At(0)->FeiLv, 3.41);

  // ShiftCode.xml was created with identity rows and is itself valid XML.
  ASSERT_TRUE(std::filesystem::exists(folders_.AppPath + "/ShiftCode.xml"));
  EXPECT_EQ(Shell("xmllint --noout '" + folders_.AppPath + "/ShiftCode.xml'"), 0);
}

// Counts what an operation reports.
struct ProgressLog : IProgress {
  // total keeps the last SetTotal value, totals counts how often it was called, and steps sums
  // every Step. A check can therefore see that the total was set once and stepped exactly to its
  // end.
  int total = -1, steps = 0, totals = 0;
  void SetCaption(const std::string&) override {}
  void SetTotal(int n) override {
    total = n;
    ++totals;
  }
  void Step(int by) override { steps += by; }
  void SetPercent(int) override {}
};

// The file is written as it is serialised, in blocks: it must hold exactly the bytes the
// serialiser gives for the model when it writes into memory, also past the block size
// (about 2 MB here: three specialties of 1,000 bill items with detail rows).
TEST_F(ExporterTest, FileEqualsTheSerialisedModelByteForByte) {
  MakeWhole();
  MakeUnit(folders_.TempDir + "/U1.ids");
  XmlExportTree t = Tree();
  t.Units[0].Specialties.clear();
  // Every bill of every specialty gets this same two-row packet, including markup characters, so
  // the model grows with the number of bills.
  const std::string packet =
      DetailPacket({{Value("1"), Value("综合工日"), Value("R001"), Value(), Value("工日"),
                     Value(85.5), Value(0.125), Value(10.6875), Value(), Value(), Value("1")},
                    {Value("2"), Value("水泥 & <砂>"), Value("C001"), Value(), Value("t"),
                     Value(420.0), Value(1.5), Value(630.0), Value(), Value(), Value("2")}});
  for (int sp = 0; sp < 3; ++sp) {
    const std::string id = "S" + std::to_string(sp) + ".ids";
    TLHSingleFile f;
    ASSERT_TRUE(f.CreateNew(folders_.TempDir + "/" + id)) << f.LastError();
    std::vector<FBFXRecord> bills(1000);
    for (size_t i = 0; i < bills.size(); ++i) {
      bills[i].UniqueCode = NewGUID();
      bills[i].Code = "0101010010" + std::to_string(10 + i % 90);
      bills[i].Name = i % 7 ? "挖一般土方" : "\"引号\" 与 'apos' & <尖括号>";
      bills[i].SpecialDiscription = "1.土壤类别：三类土\r\n2.挖土深度：2m以内";
      bills[i]._Unit = "m3";
      bills[i].iType = i % 5 ? 1 : 255;
      bills[i].Amount = 1520.35 + double(i);
      bills[i].UnitPrice = 28.66;
      bills[i].SumPrice = 43573.23;
    }
    PutSection<FBFXRecord>(f, f.Section, bills, std::vector<std::string>(bills.size(), packet));
    ASSERT_TRUE(f.WriteDirectory()) << f.LastError();
    t.Units[0].Specialties.push_back({"专业" + std::to_string(sp), id});
  }

  ProgressLog progress;
  TXMlExporter exporter(*reg_, t, folders_, "prj", Target());
  exporter.Progress = &progress;
  ASSERT_TRUE(exporter.Execute());
  std::string written;
  ASSERT_TRUE(ReadWholeFile(Target(), written));
  EXPECT_EQ(progress.totals, 1);
  EXPECT_EQ(progress.total, 7);  // 3 specialties read, 3 written, the file in place
  EXPECT_EQ(progress.steps, 7);

  std::ostringstream inMemory;
  // The same tree is read into a model again, and the standard serializer writes it into memory
  // with a name table on the same ShiftCode.xml. The exported file must equal those bytes.
  IPtr<IShiftCode> table(new TShiftCode(*reg_, folders_.AppPath + "/ShiftCode.xml"));
  auto model = TXMlExporter(*reg_, t, folders_, "prj", Target()).BuildProject();
  MakeStdXmlSerializer(*reg_, table)->Serialize(inMemory, model.get());
  // size_t(3) << 19 is 1,572,864 bytes, so the in-memory model is at least 1.5 MiB long.
  ASSERT_GT(inMemory.str().size(), size_t(3) << 19);
  EXPECT_TRUE(written == inMemory.str()) << written.size() << " bytes written, "
                                         << inMemory.str().size() << " serialised";
  // Only the target file is left at the top of the scratch folder.
  EXPECT_EQ(ListFilesSorted(dir_.Path()), (std::vector<std::string>{"out.xml"}));  // no temp
}

// The nodes are read on worker threads a few ahead of the one being written. With more
// specialties than are read ahead, the file holds the model as it is read and written one node
// after the other, and every specialty is counted twice.
TEST_F(ExporterTest, ManySpecialtiesAreWrittenAsTheModelReadInTreeOrder) {
  MakeWhole();
  XmlExportTree t = Tree();
  t.Units.clear();
  // 3 units of 10 specialties each, with 5 + 7*sp bills (5 to 68), give 30 specialty nodes. Each
  // is counted once read and once written, plus one step for the file, so the total is 61.
  for (int u = 0; u < 3; ++u) {
    const std::string unitId = "U" + std::to_string(u) + ".ids";
    MakeUnit(folders_.TempDir + "/" + unitId);
    t.Units.push_back({"单位" + std::to_string(u), unitId, {}});
    for (int sp = 0; sp < 10; ++sp) {
      const std::string id = "S" + std::to_string(u) + "_" + std::to_string(sp) + ".ids";
      TLHSingleFile f;
      ASSERT_TRUE(f.CreateNew(folders_.TempDir + "/" + id)) << f.LastError();
      std::vector<FBFXRecord> bills(size_t(5 + sp * 7));
      std::vector<std::string> packets;
      for (size_t i = 0; i < bills.size(); ++i) {
        bills[i].UniqueCode = NewGUID();
        bills[i].Code = std::to_string(u) + "-" + std::to_string(sp) + "-" + std::to_string(i);
        bills[i].Name = "分项" + std::to_string(i);
        bills[i].Amount = double(i) / 3;
        packets.push_back(DetailPacket(
            {{Value(std::to_string(i)), Value("人工" + std::to_string(sp)),
              Value("R" + bills[i].Code), Value(), Value("工日"), Value(1.5 * double(i)),
              Value(2.0), Value(3.0 * double(i)), Value(), Value(), Value("1")}}));
      }
      PutSection<FBFXRecord>(f, f.Section, bills, packets);
      RCJUnitRecord rcj;
      rcj.Name = "材料" + id;
      PutSection<RCJUnitRecord>(f, f.UnitC, {rcj});
      ASSERT_TRUE(f.WriteDirectory()) << f.LastError();
      t.Units.back().Specialties.push_back({"专业" + id, id});
    }
  }
  ProgressLog progress;
  TXMlExporter exporter(*reg_, t, folders_, "prj", Target());
  exporter.Progress = &progress;
  ASSERT_TRUE(exporter.Execute());
  EXPECT_EQ(progress.total, 61);
  EXPECT_EQ(progress.steps, 61);
  std::string written;
  ASSERT_TRUE(ReadWholeFile(Target(), written));

  std::ostringstream inMemory;
  IPtr<IShiftCode> table(new TShiftCode(*reg_, folders_.AppPath + "/ShiftCode.xml"));
  auto model = TXMlExporter(*reg_, t, folders_, "prj", Target()).BuildProject();
  MakeStdXmlSerializer(*reg_, table)->Serialize(inMemory, model.get());
  EXPECT_TRUE(written == inMemory.str()) << written.size() << " / " << inMemory.str().size();
  EXPECT_EQ(Shell("xmllint --noout '" + Target() + "'"), 0);
}

// Nodes are read while the file is written; what fails is reported as when the whole model was
// read first: the first node in tree order that cannot be read, even when a later node or the
// target file fails too, and the target stays as it was.
TEST_F(ExporterTest, TheFirstNodeThatCannotBeReadIsTheReasonGiven) {
  MakeWhole();
  XmlExportTree t = Tree();
  t.Units.clear();
  // Ids are S followed by the unit and specialty digits, so tree order is U0, S00 to S07, U1, S10
  // to S17. S03 comes before U1, and S16 comes after it.
  for (int u = 0; u < 2; ++u) {
    const std::string unitId = "U" + std::to_string(u) + ".ids";
    t.Units.push_back({"单位", unitId, {}});
    for (int sp = 0; sp < 8; ++sp) {
      const std::string id = "S" + std::to_string(u) + std::to_string(sp) + ".ids";
      MakeSpecialty(folders_.TempDir + "/" + id);
      t.Units.back().Specialties.push_back({"专业", id});
    }
  }
  MakeUnit(folders_.TempDir + "/U0.ids");
  MakeUnit(folders_.TempDir + "/U1.ids");
  ASSERT_TRUE(WriteFileAtomic(Target(), "previous"));
  // The bool from Execute is ignored, so a failure is seen only as an exception, and anything else
  // counts as "no failure".
  auto reason = [&](const std::string& target) -> std::string {
    try {
      TXMlExporter(*reg_, t, folders_, "prj", target).Execute();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no failure";
  };
  // 100 bytes of 0xFF replace a valid specialty file with one the reader rejects.
  const std::string damaged(100, '\xff');
  ASSERT_TRUE(WriteFileAtomic(folders_.TempDir + "/S16.ids", damaged));
  EXPECT_THAT(reason(Target()), HasSubstr("S16.ids"));
  ASSERT_TRUE(WriteFileAtomic(folders_.TempDir + "/S03.ids", damaged));
  EXPECT_THAT(reason(Target()), HasSubstr("S03.ids"));
  std::filesystem::remove(folders_.TempDir + "/U1.ids");  // a later unit is missing too
  EXPECT_THAT(reason(Target()), HasSubstr("S03.ids"));
  // The target cannot be made either: still the node.
  EXPECT_THAT(reason(dir_.File("no-such-folder/out.xml")), HasSubstr("S03.ids"));
  std::string raw;
  ASSERT_TRUE(ReadWholeFile(Target(), raw));
  EXPECT_EQ(raw, "previous");

  MakeSpecialty(folders_.TempDir + "/S03.ids");
  MakeSpecialty(folders_.TempDir + "/S16.ids");
  EXPECT_THAT(reason(Target()), HasSubstr("U1.ids"));
  MakeUnit(folders_.TempDir + "/U1.ids");
  // With every node readable again, the unreachable target is the error that gets reported.
  EXPECT_THAT(reason(dir_.File("no-such-folder/out.xml")), HasSubstr("Cannot create file"));
  EXPECT_EQ(reason(Target()), "no failure");
  EXPECT_EQ(ListFilesSorted(dir_.Path()), (std::vector<std::string>{"out.xml"}));
}

TEST_F(ExporterTest, ReadsTheProjectTreeModel) {
  TProjectTree tree;
  auto prj = std::make_unique<TPrjAttri>();
  prj->ProjectName = "树上的项目";
  prj->ProjectId = "{P}";
  prj->Fingerprint = "FP";
  tree.SetRoot("root", std::move(prj));
  for (int u = 0; u < 2; ++u) {
    auto unit = std::make_unique<TProgramAttri>();
    unit->UnitName = "单位" + std::to_string(u);
    unit->UnitId = "U" + std::to_string(u) + ".ids";
    const std::string text = unit->UnitName;
    TProjectTree::Node* un = tree.AddUnit(text, std::move(unit));
    ASSERT_NE(un, nullptr);
    auto spec = std::make_unique<TUnitAttri>();
    spec->SpecialtyName = "专业" + std::to_string(u);
    spec->FileId = "S" + std::to_string(u) + ".ids";
    tree.AddSpecialty(un, "s", std::move(spec));
  }
  // Names and ids are copied from the root, unit and specialty attributes, in the order the nodes
  // were added. An empty tree gives no units.
  XmlExportTree t = XmlExportTreeFrom(tree);
  EXPECT_EQ(t.ProjectName, "树上的项目");
  EXPECT_EQ(t.ProjectId, "{P}");
  EXPECT_EQ(t.Fingerprint, "FP");
  ASSERT_EQ(t.Units.size(), 2u);
  EXPECT_EQ(t.Units[1].UnitName, "单位1");
  EXPECT_EQ(t.Units[1].UnitId, "U1.ids");
  ASSERT_EQ(t.Units[1].Specialties.size(), 1u);
  EXPECT_EQ(t.Units[1].Specialties[0].SpecialtyName, "专业1");
  EXPECT_EQ(t.Units[1].Specialties[0].FileId, "S1.ids");
  EXPECT_TRUE(XmlExportTreeFrom(TProjectTree()).Units.empty());
}

TEST_F(ExporterTest, ProjectWithoutUnitsWritesAnEmptyUnitContainer) {
  MakeWhole();
  XmlExportTree t = Tree();
  t.Units.clear();
  ASSERT_TRUE(TXMlExporter(*reg_, t, folders_, "prj", Target()).Execute());
  std::string raw;
  ASSERT_TRUE(ReadWholeFile(Target(), raw));
  // The tag is ASCII, so it is found in the GBK bytes without conversion.
  EXPECT_THAT(raw, HasSubstr("<DanWeiGongChengs Class=\"DanWeiGongChengBiao\"/>"));
  EXPECT_EQ(Shell("xmllint --noout '" + Target() + "'"), 0);
}

TEST_F(ExporterTest, MissingOrDamagedFilesRaiseAndLeaveTheTargetAlone) {
  // Each case below adds one more file than the one before, so each failure comes from the first
  // file still missing or damaged, and "previous" must survive all of them.
  ASSERT_TRUE(WriteFileAtomic(Target(), "previous"));
  // No whole-project file.
  EXPECT_THROW(TXMlExporter(*reg_, Tree(), folders_, "prj", Target()).Execute(), EXmlExportError);
  MakeWhole();
  // The unit project's file is in neither folder.
  try {
    TXMlExporter(*reg_, Tree(), folders_, "prj", Target()).Execute();
    FAIL();
  } catch (const EXmlExportError& e) {
    EXPECT_THAT(e.what(), HasSubstr("U1.ids"));
  }
  // A damaged specialty file.
  MakeUnit(folders_.TempDir + "/U1.ids");
  ASSERT_TRUE(WriteFileAtomic(folders_.TempDir + "/S1.ids", std::string(100, '\xff')));
  EXPECT_THROW(TXMlExporter(*reg_, Tree(), folders_, "prj", Target()).Execute(), EXmlExportError);
  std::string raw;
  ASSERT_TRUE(ReadWholeFile(Target(), raw));
  EXPECT_EQ(raw, "previous");
}

TEST_F(ExporterTest, DataFileIdentifiersMustBePlainFileNames) {
  MakeWhole();
  TXMlExporter exporter(*reg_, Tree(), folders_, "prj", Target());
  // NodeFileName accepts only a plain name and joins it as WorkDir/prj/name, prj being the name
  // given to the exporter. An empty name, "..", and names with either kind of slash throw.
  for (const char* id : {"", "..", "../Temp.ids", "a/b.ids", "a\\b.ids"})
    EXPECT_THROW(exporter.NodeFileName(id), EXmlExportError) << id;
  EXPECT_EQ(exporter.NodeFileName("X.ids"), folders_.WorkDir + "/prj/X.ids");
  XmlExportTree t = Tree();
  t.Units[0].UnitId = "../temp/Temp.ids";
  // A bad id in the tree fails Execute before the target file is created.
  EXPECT_THROW(TXMlExporter(*reg_, t, folders_, "prj", Target()).Execute(), EXmlExportError);
  EXPECT_FALSE(std::filesystem::exists(Target()));
}

TEST_F(ExporterTest, DetailTypeThatIsNoIntegerRaises) {
  MakeWhole();
  MakeUnit(folders_.TempDir + "/U1.ids");
  TLHSingleFile f;
  ASSERT_TRUE(f.CreateNew(folders_.TempDir + "/S1.ids"));
  FBFXRecord bill;
  // The type field of this detail row holds "abc", which cannot be read as an integer. The error
  // names the value, and no target is created.
  PutSection<FBFXRecord>(
      f, f.Section, {bill},
      {DetailPacket({{Value("1"), Value("x"), Value(), Value(), Value(), Value(1.0), Value(1.0),
                      Value(1.0), Value(), Value(), Value("abc")}})});
  ASSERT_TRUE(f.WriteDirectory());
  try {
    TXMlExporter(*reg_, Tree(), folders_, "prj", Target()).Execute();
    FAIL();
  } catch (const EXmlExportError& e) {
    EXPECT_THAT(e.what(), HasSubstr("abc"));
  }
  EXPECT_FALSE(std::filesystem::exists(Target()));
}

}  // namespace
}  // namespace tl
