// The standard-interface XML import: the level sources over the XML model, and TXMLImporter
// fed by the XML exporter's file of a synthetic project, read back field by field.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tenderloom/Serializer/shift_code.h"
#include "tenderloom/base/detail_packet.h"
#include "tenderloom/base/files.h"
#include "tenderloom/exchange/fo_configs.h"
#include "tenderloom/exchange/xml_exporter.h"
#include "tenderloom/import/merge_rules.h"
#include "tenderloom/import/xml_importer.h"
#include "tenderloom/import/xml_readers.h"
#include "tenderloom/projectfiles/fo_files.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tests/common/import_env.h"
#include "tests/common/import_fields.h"
#include "tests/import/sample_rows.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Readers
// ---------------------------------------------------------------------------------------------

TEST(XmlReaders, OneItemTableReadsFirstRowWithoutNextAndProgressFiresOnce) {
  // The reader stands on the first row as soon as it is made, so HasData and every getter work
  // before any Next; with one row, the single Next below returns null yet still fires the progress
  // callback once.
  FeiYongBiao fees;
  FeiYong* f = fees.Add();
  f->UID = "{11111111-2222-3333-4444-555555555555}";
  f->MingCheng = "安全文明施工费";
  f->HeJia = -1;
  f->FeiLv = 2.5;
  IPtr<ISourceReader> r = MakeFeiYongReader(&fees);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->HasData());
  auto row = r.Query<IFetchFeeRow>();
  ASSERT_TRUE(row);
  EXPECT_EQ(row->GetName(), "安全文明施工费");
  EXPECT_EQ(row->GetSumPrice(), -1.0);  // absent stays absent
  EXPECT_EQ(row->GetFee(), 2.5);
  // The fee's calculation text is not carried by this collection, so the row reports an empty
  // string for it.
  EXPECT_EQ(row->GetCalExpresstion(), "");
  // The GUID is parsed from the UID text and formatted back; the comparison holds only if
  // GUIDToString writes the same braced form the UID was given in.
  EXPECT_EQ(GUIDToString(row->GetGUID()), f->UID);
  // The same reader object also answers the generic ISourceRow query, so one object serves both as
  // the reader and as its current row.
  EXPECT_TRUE(r.Query<ISourceRow>());
  int steps = 0;
  r->SetOnProgress([&] { ++steps; });
  EXPECT_FALSE(r->Next());
  EXPECT_EQ(steps, 1);
}

// A null reader comes back both for a collection with no rows and for a null pointer, so callers
// test the pointer itself, not HasData.
TEST(XmlReaders, EmptyOrMissingCollectionsGiveNoReader) {
  FenBuBiao empty;
  EXPECT_FALSE(MakeFenBuReader(&empty));
  EXPECT_FALSE(MakeFenBuReader(nullptr));
  ZhuanYeGongCheng spec;
  // Only the tax collection gets a row; every other getter on the specialty-level source must then
  // return null, which shows a getter hands out a reader only for a collection that has rows.
  spec.Tax->Add()->UID = "{11111111-2222-3333-4444-555555555555}";
  IPtr<IDataSingle> s = MakeXMLSingle(&spec);
  EXPECT_TRUE(s->GetTax());
  EXPECT_FALSE(s->GetFBFX());
  EXPECT_FALSE(s->GetProvisionalMaterialRCJ());
  EXPECT_FALSE(s->GetCustomOther());
  EXPECT_FALSE(s->GetCustomRCJ());
  EXPECT_FALSE(s->GetOwnerMaterialAll());
  EXPECT_FALSE(s->GetFeeRate());
  // The whole-project object is built with its child containers left null; Prepare with all
  // sixteen low bits set (0xFFFF) must still count 0 for it.
  ZhengTiGongCheng bare{BareTag{}};  // containers nil, as a file without them reads
  IPtr<IDataProject> p = MakeXMLProject(&bare);
  EXPECT_FALSE(p->GetInfo());
  EXPECT_EQ(p->Prepare(0xFFFF), 0);
}

// The type conversion keeps the low byte of LeiXing: -1 gives 255, 300 gives 44 (300 = 256 + 44),
// while 8 and 0 pass through unchanged.
TEST(XmlReaders, BillItemConversionsAndLockFlag) {
  FenBuBiao bills;
  struct Case {
    int32_t leiXing;
    uint8_t kind;
  };
  const Case cases[] = {{-1, 255}, {300, 44}, {8, 8}, {0, 0}};
  for (const Case& c : cases) {
    FenBu* b = bills.Add();
    b->LeiXing = c.leiXing;
    // One XML attribute, the model text, feeds two row getters, GGXH and Special, as the loop
    // checks.
    b->GuiGeXingHao = "HRB400";
    b->KongZhiDanJia = -1;
    b->UID = "{11111111-2222-3333-4444-555555555555}";
  }
  // Each Next returns the same object while rows remain, so the row interface queried once here
  // stays valid for every row of the loop.
  IPtr<ISourceReader> r = MakeFenBuReader(&bills);
  auto row = r.Query<IFBFXRowEx>();
  ASSERT_TRUE(row);
  for (size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_TRUE(r);
    SCOPED_TRACE(i);
    EXPECT_EQ(row->GetiType(), cases[i].kind);
    EXPECT_EQ(row->GetGGXH(), "HRB400");
    EXPECT_EQ(row->GetSpecial(), "HRB400");
    EXPECT_EQ(row->GetControlPrice(), -1.0);
    // A row not yet set reports lock flag -1; at row 1 the value set is written through to the XML
    // object's LockFlag, checked after the loop against row 2, still -1.
    EXPECT_EQ(row->GetFlagLock(), -1);
    EXPECT_FALSE(row->GetSubRCJ());
    if (i == 1) {
      row->SetFlagLock(6);
      EXPECT_EQ(row->GetFlagLock(), 6);
    }
    IPtr<ISourceReader> next = r->Next();
    if (next) {
      EXPECT_EQ(next.get(), r.get());  // the reader is its own row
    }
    r = next;
  }
  // After the fourth row Next returned null, and the loop assigned it to r, so the walk ended
  // exactly at the last case.
  EXPECT_FALSE(r);
  EXPECT_EQ(bills.At(1)->LockFlag, 6);
  EXPECT_EQ(bills.At(2)->LockFlag, -1);
}

TEST(XmlReaders, SubItemsResourcesAndBadGuid) {
  FenBuBiao bills;
  FenBu* b = bills.Add();
  ZiMu* z = b->ZiMu->Add();
  z->LeiXing = 3;
  z->XuHao = 2;
  z->DanJia = -1;
  z->UID = "not a guid";
  IPtr<ISourceReader> r = MakeFenBuReader(&bills);
  // GetSubRCJ gives a reader over the bill's sub-items, non-null here because ZiMu holds one row.
  IPtr<ISourceReader> sub = r.Query<IFBFXRow>()->GetSubRCJ();
  ASSERT_TRUE(sub);
  auto zr = sub.Query<ISubRCJRow>();
  // LeiXing 3 comes back as the sub row's type value and XuHao 2 as its id; the -1 price passes
  // through as -1.
  EXPECT_EQ(zr->GetType().AsInt64(), 3);
  EXPECT_EQ(zr->GetId(), 2);
  EXPECT_EQ(zr->GetUnitPrice(), -1.0);
  // A UID that does not parse as a GUID makes GetGUID throw std::runtime_error.
  EXPECT_THROW(zr->GetGUID(), std::runtime_error);
  // A sub-reader made through GetSubRCJ starts without a progress callback of its own.
  EXPECT_FALSE(sub->GetOnProgress());

  RenCaiJiBiao rcj;
  RenCaiJi* m = rcj.Add();
  m->BeiXuanGuiGeXingHao = "A";
  IPtr<ISourceReader> rr = MakeRenCaiJiReader(&rcj);
  auto row = rr.Query<IRCJUnitRow>();
  // The supply type is not read from this XML object, so the row reports -1 for it.
  EXPECT_EQ(row->GetJGType(), -1);
  // SetSpecs and SetCLType write through to BeiXuanGuiGeXingHao and DaCai of the XML object, while
  // SetName is accepted and leaves MingCheng as it was, empty.
  row->SetSpecs("B");
  row->SetCLType("主材");
  row->SetName("ignored");
  EXPECT_EQ(m->BeiXuanGuiGeXingHao, "B");
  EXPECT_EQ(m->DaCai, "主材");
  EXPECT_EQ(m->MingCheng, "");
}

// Prepare adds the row counts of the collections whose bits are set in its mask; collections with
// 2, 3, 5 and 7 rows let each expected sum show which ones a mask picks.
TEST(XmlReaders, PrepareSumsTheFlaggedCollections) {
  ZhuanYeGongCheng spec;
  for (int i = 0; i < 2; ++i) spec.QuFei->Add();
  for (int i = 0; i < 3; ++i) spec.FenBuFenXiang->Add()->ZiMu->Add();  // sub-items not counted
  for (int i = 0; i < 5; ++i) spec.ZanGuJinE->Add();
  for (int i = 0; i < 7; ++i) spec.JiaGong->Add();
  IPtr<IDataSingle> s = MakeXMLSingle(&spec);
  // Bits 0, 1 and 11 must pick exactly the collections of 2, 3 and 5 rows: 2 + 3 + 5 = 10, and the
  // sub-items under the 3 bills add nothing.
  EXPECT_EQ(s->Prepare((1u << 0) | (1u << 1) | (1u << 11)), 2 + 3 + 5);
  EXPECT_EQ(s->Prepare((1u << 9) | (1u << 10)), 14);
  // An empty mask selects no collection and counts 0.
  EXPECT_EQ(s->Prepare(0), 0);
  ZhengTiGongCheng whole;
  for (int i = 0; i < 4; ++i) whole.GongRi->Add();
  whole.GongChengXinXi->Add();
  // Only GongRi (4 rows) and GongChengXinXi (1 row) are filled, so bits 10, 0 and 2 giving 5 means
  // both of them and nothing else are counted: 4 + 1.
  EXPECT_EQ(MakeXMLProject(&whole)->Prepare((1u << 10) | 1u | (1u << 2)), 5);
  DanWeiGongCheng unit;
  unit.ZhuanYeGongChengZanGuJia->Add();
  EXPECT_EQ(MakeXMLMonomial(&unit)->Prepare(1u << 6), 1);
}

// ---------------------------------------------------------------------------------------------
// Export -> import round trip
// ---------------------------------------------------------------------------------------------

void FillFee(FetchFeeRecord& r, int i) {
  // A fresh GUID per record is the key ExpectList later uses to find the imported row in the
  // target.
  r.UniqueCode = NewGUID();
  // Mark codes F0, F1, ... differ per row, so rows seeded by mark code in the target match one
  // source row each.
  test::SampleFee(r, "F" + std::to_string(i), i);
  // This record type also has a text GUID field, given a per-row value after the shared sample
  // fill.
  r.GUID = "G" + std::to_string(i);
}

void FillItem(OOUnitRecord& r, int i) {
  r.UniqueCode = NewGUID();
  test::SampleItem(r, "O" + std::to_string(i), i);
}

void FillMeasure(OrganiseMeasureRecord& r, int i) {
  r.UniqueCode = NewGUID();
  test::SampleMeasure(r, "M" + std::to_string(i), i);
}

void FillResource(RCJUnitRecord& r, int kind, int i) {
  r.UniqueCode = NewGUID();
  test::SampleResource(r, kind, i);
}

// Prices come from the shared sample, then the bill-only texts, then one encoded detail row is
// stored in LongText for ExpectBill to decode.
void FillBill(TLHFBFXData& d, int i) {
  FBFXRecord& r = d.Rec;
  r.UniqueCode = NewGUID();
  test::SampleBillPrices(r, i);
  r.Code = "0101010" + std::to_string(i);
  r.Name = "挖土方" + std::to_string(i);
  r.SpecialDiscription = "1.土壤类别\n2.挖土深度";
  r.Special = "三类土";
  r._Unit = "m3";
  MemTable detail;
  // CreateDetailFields sets up the column layout that EncodeDetailPacket and DecodeDetailPacket
  // work with; only columns 0, 1, 2, 4, 5, 6, 7 and 10 get values.
  CreateDetailFields(detail);
  size_t row = detail.Append();
  detail.Set(row, 0, Value(int32_t(1)));
  detail.Set(row, 1, Value("综合工日"));
  detail.Set(row, 2, Value("00010101"));
  detail.Set(row, 4, Value("工日"));
  detail.Set(row, 5, Value(96.0));
  detail.Set(row, 6, Value(0.0625));
  // Column 7 holds 6.0, the product of columns 5 and 6: 96.0 × 0.0625 = 6.0.
  detail.Set(row, 7, Value(6.0));
  detail.Set(row, 10, Value(int32_t(1)));
  d.LongText = EncodeDetailPacket(detail);
}

// A section file per level: lists filled by `fill`, then rewritten.
// The row of `list` with the GUID (the last one when there are several), or null.
template <class List>
const auto* FindByGuid(const List& list, const TGUID& g) {
  // decltype keeps the exact pointer type GetItem returns, and the scan does not stop early, so
  // the result comes from a full pass over the list.
  decltype(list.GetItem(0)) found = nullptr;
  for (int32_t i = 0; i < list.GetCount(); ++i)
    if (list.GetItem(i)->Rec.UniqueCode == g) found = list.GetItem(i);
  return found;
}

// Fields the standard-interface file carries. Not carried, so not compared: the fee row's
// calculation text, the resource row's supply and material marks, the bill row's model and
// national code, serial numbers.
void ExpectFee(const FetchFeeRecord& x, const FetchFeeRecord& r) {
  test::ExpectFeeFields(x, r, {"CalExpresstion"});
}

void ExpectItem(const OOUnitRecord& x, const OOUnitRecord& r) {
  test::ExpectItemFields(x, r);
}

void ExpectMeasure(const OrganiseMeasureRecord& x, const OrganiseMeasureRecord& r) {
  test::ExpectMeasureFields(x, r);
}

void ExpectResource(const RCJUnitRecord& x, const RCJUnitRecord& r) {
  test::ExpectResourceFields(x, r, {"JGType", "CLType"});
}

void ExpectBill(const TLHFBFXData& d, const TLHFBFXData& s) {
  test::ExpectBillFields(d.Rec, s.Rec, {"GGXH", "GuoCode"});
  MemTable a, b;
  // Both packets must decode; the rows are then compared as text over columns 1, 2, 4, 5, 6 and 7,
  // so columns 0 and 10, which FillBill also sets, are left out of the comparison.
  ASSERT_TRUE(DecodeDetailPacket(d.LongText, a));
  ASSERT_TRUE(DecodeDetailPacket(s.LongText, b));
  ASSERT_EQ(a.RowCount(), b.RowCount());
  for (size_t row = 0; row < a.RowCount(); ++row)
    for (int f : {1, 2, 4, 5, 6, 7})
      EXPECT_EQ(a.Get(row, f).AsText(), b.Get(row, f).AsText()) << "detail field " << f;
}

// Each source row is looked up in the target by its GUID; requiring a non-empty source keeps a
// table that was never filled from passing with nothing compared.
template <class List, class Expect>
void ExpectList(const List& target, const List& source, Expect expect, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_GT(source.GetCount(), 0);
  for (int32_t i = 0; i < source.GetCount(); ++i) {
    const auto* s = source.GetItem(i);
    const auto* t = FindByGuid(target, s->Rec.UniqueCode);
    ASSERT_TRUE(t) << "row " << i;
    // Bill lists are compared on the whole data object because ExpectBill also needs LongText;
    // every other list is compared on its Rec.
    if constexpr (std::is_same_v<List, TfoFBFX>)
      expect(*t, *s);
    else
      expect(t->Rec, s->Rec);
  }
}

// A source project (whole project, units and their specialties) and an empty target project
// of the same shape in a folder of their own.
class XmlRoundTrip : public ::testing::Test {
 protected:
  XmlRoundTrip() {
    // The folder is named after the running test, and remove_all clears whatever an earlier run of
    // that test left before the folders are made.
    root = ::testing::TempDir() + "/xml_import_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(root);
    app = root + "/app";
    src = root + "/src/";
    dst = root + "/dst/";
    for (const std::string& d : {app, src, dst}) fs::create_directories(d);
    // The serializer classes for the standard XML and shift codes go into this fixture's registry,
    // which both the exporter and the importer are given.
    RegisterStdXmlClasses(registry);
    RegisterShiftCodeClasses(registry);
    env.ProgramFolder = app;
    // Log lines are appended to the log member, so a test can require the log to stay empty.
    env.Log = [this](const std::string& line) { log += line + "\n"; };
    test::WriteOpenConfigs(app);
  }
  ~XmlRoundTrip() override { fs::remove_all(root); }

  // Empty section files for `units` units of `specs` specialties each, in `dir`.
  TImportTree MakeProject(const std::string& dir, int units, int specs) {
    // The tree mirrors the files made: Temp.ids, a unit file U<u> per unit, and a specialty file
    // U<u>S<s> per specialty; with 1 unit of 2 specialties that is U0, U0S0 and U0S1.
    TImportTree tree;
    tree.ProjectStem = "P";
    // EXPECT_TRUE records a creation failure without leaving the helper, so the tree is still
    // returned whole.
    EXPECT_TRUE(TLHProjectFile().CreateNew(dir + "Temp.ids"));
    for (int u = 0; u < units; ++u) {
      TImportTreeUnit unit;
      unit.UnitId = "U" + std::to_string(u);
      EXPECT_TRUE(TLHMonomialFile().CreateNew(dir + unit.UnitId));
      for (int s = 0; s < specs; ++s) {
        TImportTreeSpecialty spec;
        spec.SpecialtyType = 1;  // the open configuration takes columns for kind 1
        spec.FileId = unit.UnitId + "S" + std::to_string(s);
        EXPECT_TRUE(TLHSingleFile().CreateNew(dir + spec.FileId));
        unit.Specialties.push_back(spec);
      }
      tree.Units.push_back(unit);
    }
    return tree;
  }

  void FillSource(const TImportTree& tree) {
    test::WriteSectionFile<TfoProjectFile>(src + "Temp.ids", [](TfoProjectFile& f) {
      test::AddRows(f.ProjectInfo, 2, [](auto& d, int i) { FillFee(d.Rec, i); });
      test::AddRows(f.WorkPrjInfo, 3, [](auto& d, int i) { FillFee(d.Rec, i); });
      for (TfoOrganiseMeasure* l : {&f.Security, &f.Civilization, &f.Environment, &f.Temporary})
        test::AddRows(*l, 2, [](auto& d, int i) { FillMeasure(d.Rec, i); });
      // kind is copied into each lambda when it is made, so the four lists get kinds 1 to 4 in
      // order: AllRCJ 1, AllMaterial 2, AllJX 3, AllJG 4.
      int kind = 1;
      for (TfoRCJUnit* l : {&f.AllRCJ, &f.AllMaterial, &f.AllJX, &f.AllJG}) {
        test::AddRows(*l, 3, [kind](auto& d, int i) { FillResource(d.Rec, kind, i); });
        ++kind;
      }
    });
    for (const auto& unit : tree.Units) {
      test::WriteSectionFile<TfoMonFile>(src + unit.UnitId, [](TfoMonFile& f) {
        test::AddRows(f.MFee, 3, [](auto& d, int i) { FillFee(d.Rec, i); });
        for (TfoOOUnit* l :
             {&f.MOther, &f.MLimited, &f.MCLLimited, &f.MUnitLimited, &f.MRGLimited, &f.MServerFee})
          test::AddRows(*l, 2, [](auto& d, int i) { FillItem(d.Rec, i); });
      });
      for (const auto& spec : unit.Specialties)
        test::WriteSectionFile<TfoSingleFile>(src + spec.FileId, [](TfoSingleFile& f) {
          test::AddRows(f.QF, 3, [](auto& d, int i) { FillFee(d.Rec, i); });
          // With three bills the first is a heading (iType 8) and the next two are bill rows (10),
          // following SampleBillPrices; UnitMeasureTec gets one heading and one bill row.
          test::AddRows(f.Section, 3, [](auto& d, int i) { FillBill(d, i); });
          test::AddRows(f.UnitMeasureTec, 2, [](auto& d, int i) { FillBill(d, i); });
          test::AddRows(f.UnitMeasureOrg, 2, [](auto& d, int i) { FillMeasure(d.Rec, i); });
          for (TfoOOUnit* l : {&f.UnitOther, &f.UnitOdd, &f.SLimited, &f.SCLLimited,
                               &f.SUnitLimited, &f.SRGLimited, &f.SServerFee})
            test::AddRows(*l, 2, [](auto& d, int i) { FillItem(d.Rec, i); });
          int kind = 1;
          for (TfoRCJUnit* l : {&f.UnitWorkerPrice, &f.UnitC, &f.UnitJ, &f.UnitJG}) {
            test::AddRows(*l, 2, [kind](auto& d, int i) { FillResource(d.Rec, kind, i); });
            ++kind;
          }
        });
    }
  }

  // Target rows an import can only update: the source's keys (mark code and GUID), lock flag 3.
  void SeedTarget(const std::string& dir, const TImportTree& srcTree, const TImportTree& dstTree) {
    // seed appends one row per source row carrying only its GUID, lock flag 3 and, where the
    // record type has a MarkCode member (checked at compile time by the requires expression), the
    // mark code.
    auto seed = [](auto& to, const auto& from) {
      for (int32_t i = 0; i < from.GetCount(); ++i) {
        auto& x = to.GetItem(to.Append())->Rec;
        x.FlagLock = 3;
        x.UniqueCode = from.GetItem(i)->Rec.UniqueCode;
        if constexpr (requires { x.MarkCode; }) x.MarkCode = from.GetItem(i)->Rec.MarkCode;
      }
    };
    // The source file is read back first so the seeded keys are the ones the source section file
    // actually holds.
    TfoProjectFile ps;
    ps.SetFileName(src + "Temp.ids");
    // ASSERT_TRUE inside this void member only returns from SeedTarget; the calling test goes on
    // unless it checks for the failure.
    ASSERT_TRUE(ps.ReadHeader() && ps.LoadTables());
    test::WriteSectionFile<TfoProjectFile>(dir + "Temp.ids", [&](TfoProjectFile& f) {
      seed(f.ProjectInfo, ps.ProjectInfo);
      seed(f.WorkPrjInfo, ps.WorkPrjInfo);
      seed(f.Security, ps.Security);
      seed(f.Civilization, ps.Civilization);
      seed(f.Environment, ps.Environment);
      seed(f.Temporary, ps.Temporary);
    });
    // Units, and below them specialties, pair by index only as far as both trees go, matching the
    // pairing by position the import uses.
    for (size_t u = 0; u < dstTree.Units.size() && u < srcTree.Units.size(); ++u) {
      TfoMonFile ms;
      ms.SetFileName(src + srcTree.Units[u].UnitId);
      ASSERT_TRUE(ms.ReadHeader() && ms.LoadTables());
      test::WriteSectionFile<TfoMonFile>(dir + dstTree.Units[u].UnitId, [&](TfoMonFile& f) {
        seed(f.MFee, ms.MFee);
        seed(f.MOther, ms.MOther);
        seed(f.MRGLimited, ms.MRGLimited);
      });
      // Only the fee, organised-measure and four of the item lists are seeded here; bills and
      // resources in the target come from the import adding them.
      for (size_t s = 0;
           s < dstTree.Units[u].Specialties.size() && s < srcTree.Units[u].Specialties.size();
           ++s) {
        TfoSingleFile ss;
        ss.SetFileName(src + srcTree.Units[u].Specialties[s].FileId);
        ASSERT_TRUE(ss.ReadHeader() && ss.LoadTables());
        test::WriteSectionFile<TfoSingleFile>(dir + dstTree.Units[u].Specialties[s].FileId,
                                              [&](TfoSingleFile& f) {
                                                seed(f.QF, ss.QF);
                                                seed(f.UnitMeasureOrg, ss.UnitMeasureOrg);
                                                seed(f.UnitOther, ss.UnitOther);
                                                seed(f.UnitOdd, ss.UnitOdd);
                                                seed(f.SRGLimited, ss.SRGLimited);
                                                seed(f.SServerFee, ss.SServerFee);
                                              });
      }
    }
  }

  std::string Export(const TImportTree& tree) {
    XmlExportTree et;
    et.ProjectName = "测试工程";
    // The project id is a fixed braced GUID, so every export of this fixture names the same
    // project.
    et.ProjectId = "{00000000-0000-0000-0000-00000000000A}";
    for (const auto& u : tree.Units) {
      XmlExportUnit eu;
      eu.UnitName = "单位" + u.UnitId;
      eu.UnitId = u.UnitId;
      for (const auto& s : u.Specialties) eu.Specialties.push_back({"专业" + s.FileId, s.FileId});
      et.Units.push_back(eu);
    }
    const std::string file = root + "/project.xml";
    // The exporter reads the section files from src, passed twice, with app as its third folder,
    // and writes root/project.xml.
    TXMlExporter ex(registry, et, {src, src, app}, "P", file);
    EXPECT_TRUE(ex.Execute());
    return file;
  }

  // informed gathers each message box as caption:message; an import that raises none leaves it
  // empty.
  std::string root, app, src, dst, log, informed;
  SerializerRegistry registry;
  TImportEnv env;
};

TEST_F(XmlRoundTrip, ExportedProjectImportsEqualOnEveryCarriedField) {
  TImportTree srcTree = MakeProject(src, 1, 2);
  FillSource(srcTree);
  TImportTree dstTree = MakeProject(dst, 1, 2);
  SeedTarget(dst, srcTree, dstTree);
  const std::string xml = Export(srcTree);

  // The importer writes into the target files under dst, with root and app as its other folders
  // and the file exported from the source.
  TXMLImporter im(registry, dstTree, {dst, root, app}, "P", xml, env);
  // The box text is kept so the ASSERT below can print it when Execute fails.
  im.Ui.Inform = [this](const std::string& m, const std::string& c) { informed += c + ":" + m; };
  int totals = 0;
  im.Ui.OnTotal = [&](int32_t) { ++totals; };
  ASSERT_TRUE(im.Execute()) << informed << log;
  EXPECT_EQ(informed, "");
  EXPECT_EQ(log, "");
  EXPECT_EQ(totals, 4);  // one progress form per level

  // The source and target project files are read the same way; a failed read stops the test with
  // the file's LastError.
  TfoProjectFile ps, pd;
  for (auto* p : {&ps, &pd}) {
    p->SetFileName((p == &ps ? src : dst) + "Temp.ids");
    ASSERT_TRUE(p->ReadHeader() && p->LoadTables()) << p->LastError();
  }
  ExpectList(pd.ProjectInfo, ps.ProjectInfo, ExpectFee, "ProjectInfo");
  ExpectList(pd.WorkPrjInfo, ps.WorkPrjInfo, ExpectFee, "WorkPrjInfo");
  ExpectList(pd.Security, ps.Security, ExpectMeasure, "Security");
  ExpectList(pd.Civilization, ps.Civilization, ExpectMeasure, "Civilization");
  ExpectList(pd.Environment, ps.Environment, ExpectMeasure, "Environment");
  ExpectList(pd.Temporary, ps.Temporary, ExpectMeasure, "Temporary");
  ExpectList(pd.AllRCJ, ps.AllRCJ, ExpectResource, "AllRCJ");
  ExpectList(pd.AllMaterial, ps.AllMaterial, ExpectResource, "AllMaterial");
  ExpectList(pd.AllJX, ps.AllJX, ExpectResource, "AllJX");
  ExpectList(pd.AllJG, ps.AllJG, ExpectResource, "AllJG");

  TfoMonFile ms, md;
  ms.SetFileName(src + "U0");
  md.SetFileName(dst + "U0");
  for (auto* m : {&ms, &md}) ASSERT_TRUE(m->ReadHeader() && m->LoadTables()) << m->LastError();
  ExpectList(md.MFee, ms.MFee, ExpectFee, "MFee");
  // Each pair puts the target list first and the source list second, the order ExpectList takes.
  for (auto [a, b] : {std::pair{&md.MOther, &ms.MOther},
                      {&md.MLimited, &ms.MLimited},
                      {&md.MCLLimited, &ms.MCLLimited},
                      {&md.MUnitLimited, &ms.MUnitLimited},
                      {&md.MRGLimited, &ms.MRGLimited},
                      {&md.MServerFee, &ms.MServerFee}})
    ExpectList(*a, *b, ExpectItem, "unit items");

  // Both specialties of the one unit are compared list by list, with SCOPED_TRACE naming the
  // specialty in any failure.
  for (const char* id : {"U0S0", "U0S1"}) {
    SCOPED_TRACE(id);
    TfoSingleFile ss, sd;
    ss.SetFileName(src + id);
    sd.SetFileName(dst + id);
    for (auto* s : {&ss, &sd}) ASSERT_TRUE(s->ReadHeader() && s->LoadTables()) << s->LastError();
    ExpectList(sd.QF, ss.QF, ExpectFee, "QF");
    ExpectList(sd.Section, ss.Section, ExpectBill, "Section");
    ExpectList(sd.UnitMeasureTec, ss.UnitMeasureTec, ExpectBill, "UnitMeasureTec");
    ExpectList(sd.UnitMeasureOrg, ss.UnitMeasureOrg, ExpectMeasure, "UnitMeasureOrg");
    for (auto [a, b] : {std::pair{&sd.UnitOther, &ss.UnitOther},
                        {&sd.UnitOdd, &ss.UnitOdd},
                        {&sd.SLimited, &ss.SLimited},
                        {&sd.SCLLimited, &ss.SCLLimited},
                        {&sd.SUnitLimited, &ss.SUnitLimited},
                        {&sd.SRGLimited, &ss.SRGLimited},
                        {&sd.SServerFee, &ss.SServerFee}})
      ExpectList(*a, *b, ExpectItem, "specialty items");
    for (auto [a, b] : {std::pair{&sd.UnitWorkerPrice, &ss.UnitWorkerPrice},
                        {&sd.UnitC, &ss.UnitC},
                        {&sd.UnitJ, &ss.UnitJ},
                        {&sd.UnitJG, &ss.UnitJG}})
      ExpectList(*a, *b, ExpectResource, "specialty resources");
  }
}

// The export declares GB2312; a file that names the same encoding another way (as Windows
// programs write it) imports the same, its Chinese texts intact.
TEST_F(XmlRoundTrip, AnExportDeclaredUnderAnotherNameOfItsEncodingImports) {
  TImportTree srcTree = MakeProject(src, 1, 1);
  FillSource(srcTree);
  std::string exported;
  ASSERT_TRUE(ReadWholeFile(Export(srcTree), exported));
  // find yields npos when the declaration is absent, and npos is never below 100, so ASSERT_LT
  // fails both for a missing declaration and for one found past the prolog.
  const std::string declared = "encoding=\"GB2312\"";
  const size_t at = exported.find(declared);
  ASSERT_LT(at, 100u) << exported.substr(0, 100);
  for (const char* name :
       {"windows-936", "csGB2312", "GB_2312-80", "CP936", "GBK", "EUC-CN", "gb2312", "MS936"}) {
    SCOPED_TRACE(name);
    std::string bytes = exported;
    // Only the encoding name changes; all other bytes, the Chinese texts among them, stay exactly
    // as exported.
    bytes.replace(at, declared.size(), std::string("encoding=\"") + name + "\"");
    const std::string xml = root + "/alias.xml";
    std::ofstream(xml, std::ios::binary | std::ios::trunc) << bytes;
    // Each alias gets a target remade and reseeded before its import, so no pass reads what an
    // earlier pass wrote.
    TImportTree dstTree = MakeProject(dst, 1, 1);
    SeedTarget(dst, srcTree, dstTree);
    TXMLImporter im(registry, dstTree, {dst, root, app}, "P", xml, env);
    informed.clear();
    im.Ui.Inform = [this](const std::string& m, const std::string& c) { informed += c + ":" + m; };
    ASSERT_TRUE(im.Execute()) << informed << log;
    EXPECT_EQ(informed, "");
    TfoSingleFile ss, sd;
    ss.SetFileName(src + "U0S0");
    sd.SetFileName(dst + "U0S0");
    for (auto* f : {&ss, &sd}) ASSERT_TRUE(f->ReadHeader() && f->LoadTables()) << f->LastError();
    // The bill count and the first bill's name are checked directly, so a misread Chinese text
    // fails here plainly before the field comparison.
    ASSERT_EQ(sd.Section.GetCount(), 3);
    EXPECT_EQ(sd.Section.GetItem(0)->Rec.Name, "挖土方0");
    ExpectList(sd.Section, ss.Section, ExpectBill, "Section");
  }
}

// Three units in the file, two unit nodes in the project: the first two pair by position, the
// third is left alone; within a pair, specialties pair by position as far as both go.
TEST_F(XmlRoundTrip, ThreeUnitsIntoTwoNodesPairByPosition) {
  // Three source units of two specialties go into a target of two units with one specialty each.
  TImportTree srcTree = MakeProject(src, 3, 2);
  FillSource(srcTree);
  const std::string xml = Export(srcTree);
  TImportTree dstTree = MakeProject(dst, 2, 1);
  // The first target unit and its specialty are renamed in the tree and on disk alike, so the tree
  // still points at existing files.
  dstTree.Units[0].UnitId = "A";  // names differ from the file's: pairing is by position
  dstTree.Units[0].Specialties[0].FileId = "AS";
  fs::rename(dst + "U0", dst + "A");
  fs::rename(dst + "U0S0", dst + "AS");
  // SeedTarget pairs by index, so the renamed unit A and specialty AS are seeded from U0 and U0S0.
  SeedTarget(dst, srcTree, dstTree);

  TXMLImporter im(registry, dstTree, {dst, root, app}, "P", xml, env);
  ASSERT_TRUE(im.Execute()) << log;

  struct Pair {
    std::string source, target;
  };
  // Each target unit is compared with the source unit at its own position: U0 with A, U1 with U1.
  for (const Pair& p : {Pair{"U0", "A"}, Pair{"U1", "U1"}}) {
    SCOPED_TRACE(p.target);
    TfoMonFile ms, md;
    ms.SetFileName(src + p.source);
    md.SetFileName(dst + p.target);
    for (auto* m : {&ms, &md}) ASSERT_TRUE(m->ReadHeader() && m->LoadTables());
    ExpectList(md.MCLLimited, ms.MCLLimited, ExpectItem, "MCLLimited");
  }
  for (const Pair& p : {Pair{"U0S0", "AS"}, Pair{"U1S0", "U1S0"}}) {
    SCOPED_TRACE(p.target);
    TfoSingleFile ss, sd;
    ss.SetFileName(src + p.source);
    sd.SetFileName(dst + p.target);
    for (auto* s : {&ss, &sd}) ASSERT_TRUE(s->ReadHeader() && s->LoadTables());
    ExpectList(sd.Section, ss.Section, ExpectBill, "Section");
  }
  // No file is created for the third source unit, which had no node in the target tree.
  EXPECT_FALSE(fs::exists(dst + "U2"));
  // What the tree had no node for is named, not passed over.
  EXPECT_EQ(im.LeftOut(), (std::vector<std::string>{
                              "专业工程“单位U0/专业U0S1”：工程的单位工程中没有对应的专业工程",
                              "专业工程“单位U1/专业U1S1”：工程的单位工程中没有对应的专业工程",
                              "单位工程“单位U2”：工程中没有对应的单位工程"}));
}

// A file with nothing to import is refused with its cause, and every working file stays as it
// was: before, a file holding only its root element "imported" and rewrote Temp.ids.
// Another party's file that leaves tables out: a table whose element a level lacks is left as
// the project has it, where an element that is there but empty empties the table (its rows of
// this side go). The file, written by hand, holds one unit with one specialty and its bill.
TEST_F(XmlRoundTrip, ATableTheFileLacksIsLeftAlone) {
  // odd, services and labour list the row names each table must hold after the import of that
  // case.
  struct Case {
    const char* what;
    const char* specialtyMore;  // elements after the specialty's bill
    const char* unitMore;       // elements after the unit's specialties
    std::vector<std::string> odd, services, labour;
  };
  const Case cases[] = {
      {"零星项目, 总承包服务费 and 人工 left out",
       "",
       "",
       {"零星用工", "合计"},
       {"总包服务费"},
       {"综合人工"}},
      {"零星项目, 总承包服务费 and 人工 there, empty",
       "<LingXingXiangMu Class=\"QiTaBiao\"/>",
       "<ZongChengBaoFuWuFei Class=\"QiTaBiao\"/>",
       {},
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The target folder is emptied and remade each pass, so each case starts from the same
    // hand-written rows.
    fs::remove_all(dst);
    fs::create_directories(dst);
    TImportTree tree = MakeProject(dst, 1, 1);
    // Rows of the tender side: the delete pass of a table the file carries takes them.
    test::WriteSectionFile<TfoSingleFile>(dst + "U0S0", [](TfoSingleFile& f) {
      // Two odd-item rows with mark codes and lock flag 6 stand in the target; whether they stay
      // depends on whether the file carries the odd-item element.
      for (const auto& [name, mark] : {std::pair{"零星用工", "Odd_Rg"}, {"合计", "Odd_Total"}}) {
        OOUnitRecord& r = f.UnitOdd.GetItem(f.UnitOdd.Append())->Rec;
        r.Name = name;
        r.MarkCode = mark;
        r.FlagLock = 6;
      }
      // This bill has its own fresh GUID and code, different from the file's bill; after the
      // import only the file's bill remains in Section.
      FBFXRecord& b = f.Section.GetItem(f.Section.Append())->Rec;
      b.UniqueCode = NewGUID();
      b.iType = 8;
      b.Code = "010101002001";
      b.Name = "挖一般土方";
      b.FlagLock = 10;
    });
    test::WriteSectionFile<TfoMonFile>(dst + "U0", [](TfoMonFile& f) {
      OOUnitRecord& r = f.MServerFee.GetItem(f.MServerFee.Append())->Rec;
      r.Name = "总包服务费";
      r.FlagLock = 6;
    });
    test::WriteSectionFile<TfoProjectFile>(dst + "Temp.ids", [](TfoProjectFile& f) {
      RCJUnitRecord& r = f.AllRCJ.GetItem(f.AllRCJ.Append())->Rec;
      r.Name = "综合人工";
      r.FlagLock = 6;
    });
    const std::string file = root + "/third.xml";
    // The file is built from pieces: when the case has an element after the unit's specialties, an
    // empty GongRi element is written under the project too, so that case carries the labour table
    // empty while the other case leaves it out.
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<DianZiPingBiaoProject Class=\"DianZiPingBiaoProject\">"
           "<GongCheng Class=\"ZhengTiGongCheng\">"
        << (std::string(c.unitMore).empty() ? "" : "<GongRi Class=\"RenCaiJiBiao\"/>")
        << "<DanWeiGongChengs Class=\"DanWeiGongChengBiao\">"
           "<Item Class=\"DanWeiGongCheng\" GongChengMingCheng=\"一号楼\">"
           "<ZhuanYeGongChengs Class=\"ZhuanYeGongChengBiao\">"
           "<Item Class=\"ZhuanYeGongCheng\" GongChengMingCheng=\"建筑\">"
           "<FenBuFenXiang Class=\"FenBuBiao\">"
           "<Item Class=\"FenBu\" UID=\"{A0000000-0000-4000-8000-000000000001}\" "
           "BianMa=\"010101001001\" MingCheng=\"平整场地\" LeiXing=\"8\" GongChengLiang=\"2\"/>"
           "</FenBuFenXiang>"
        << c.specialtyMore << "</Item></ZhuanYeGongChengs>" << c.unitMore
        << "</Item></DanWeiGongChengs></GongCheng></DianZiPingBiaoProject>";
    // TenderSide stays set on the fixture's env for the rest of this test, both cases included.
    env.Settings.TenderSide = true;
    TXMLImporter im(registry, tree, {dst, root, app}, "P", file, env);
    im.Ui.Inform = [this](const std::string& m, const std::string& cap) {
      informed += cap + ":" + m;
    };
    ASSERT_TRUE(im.Execute()) << informed << log;
    // names collects the Name of each row by its dynamic type; rows of any other type add nothing.
    auto names = [](TfoTableList& list) {
      std::vector<std::string> out;
      for (int32_t i = 0; i < list.Count(); ++i) {
        TLHData* d = list.DataList().Items[size_t(i)].get();
        if (auto* o = dynamic_cast<TLHOOUnitData*>(d)) out.push_back(o->Rec.Name);
        if (auto* r = dynamic_cast<TLHRCJUnitData*>(d)) out.push_back(r->Rec.Name);
        if (auto* b = dynamic_cast<TLHFBFXData*>(d)) out.push_back(b->Rec.Name);
      }
      return out;
    };
    TfoSingleFile sd;
    sd.SetFileName(dst + "U0S0");
    ASSERT_TRUE(sd.ReadHeader() && sd.LoadTables()) << sd.LastError();
    EXPECT_EQ(names(sd.Section), std::vector<std::string>{"平整场地"});  // the bill the file holds
    EXPECT_EQ(names(sd.UnitOdd), c.odd);
    TfoMonFile md;
    md.SetFileName(dst + "U0");
    ASSERT_TRUE(md.ReadHeader() && md.LoadTables()) << md.LastError();
    EXPECT_EQ(names(md.MServerFee), c.services);
    TfoProjectFile pd;
    pd.SetFileName(dst + "Temp.ids");
    ASSERT_TRUE(pd.ReadHeader() && pd.LoadTables()) << pd.LastError();
    EXPECT_EQ(names(pd.AllRCJ), c.labour);
  }
}

TEST_F(XmlRoundTrip, EmptyOrRootlessFilesAreRefusedAndChangeNothing) {
  TImportTree srcTree = MakeProject(src, 1, 1);
  FillSource(srcTree);
  TImportTree tree = MakeProject(dst, 1, 1);
  SeedTarget(dst, srcTree, tree);
  // Rows of this side that the delete passes of a level import would remove.
  test::WriteSectionFile<TfoProjectFile>(dst + "Temp.ids", [](TfoProjectFile& f) {
    // Two item rows with lock flag 10 are added to AllOther in Temp.ids, the kind of rows a
    // level's delete pass would remove.
    test::AddRows(f.AllOther, 2, [](auto& d, int i) {
      FillItem(d.Rec, i);
      d.Rec.FlagLock = 10;
    });
  });
  // A byte snapshot of each target file is taken before any case runs, so each case is compared
  // with the untouched state.
  auto bytes = [](const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  const std::string files[] = {dst + "Temp.ids", dst + "U0", dst + "U0S0"};
  std::vector<std::string> before;
  for (const std::string& f : files) before.push_back(bytes(f));
  struct Case {
    const char* text;
    const char* box;
  };
  const Case cases[] = {
      {"<?xml version=\"1.0\" encoding=\"GB2312\"?>\n"
       "<DianZiPingBiaoProject Class=\"DianZiPingBiaoProject\" BanBenHao=\"3.1.0.90\"/>",
       "提示:文件中没有工程数据，不能导入。"},
      {"<?xml version=\"1.0\"?><DianZiPingBiaoProject Class=\"DianZiPingBiaoProject\">"
       "</DianZiPingBiaoProject>",
       "提示:文件中没有工程数据，不能导入。"},
      {"<?xml version=\"1.0\"?><Data Schema=\"\" Version=\"1.0\"/>",
       "提示:文件不是标准接口数据文件，不能导入。"},
      {"<?xml version=\"1.0\"?>",
       "提示:文件已损坏：第1行的XML格式有误（文件不完整或内容有误），不能导入。"},
      {"", "提示:文件是空的，不是标准接口数据文件，不能导入。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string file = root + "/empty.xml";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
    informed.clear();
    TXMLImporter im(registry, tree, {dst, root, app}, "P", file, env);
    im.Ui.Inform = [this](const std::string& m, const std::string& cap) {
      informed += cap + ":" + m;
    };
    EXPECT_FALSE(im.Execute());
    // rfind with start 0 finds the text only at position 0, so this checks that informed begins
    // with the expected caption and message.
    EXPECT_EQ(informed.rfind(c.box, 0), 0u) << informed;
    // Every target file must match its snapshot byte for byte after each refused file.
    for (size_t i = 0; i < std::size(files); ++i) EXPECT_EQ(bytes(files[i]), before[i]) << files[i];
  }
}

TEST_F(XmlRoundTrip, FailuresReportThroughTheBoxAndStop) {
  TImportTree tree = MakeProject(dst, 1, 1);
  struct Case {
    std::string text;
    std::string expectBox;
  };
  // The first case is a file cut off after its root's start tag, the second an empty file; each
  // must end Execute with false and its own box.
  const Case cases[] = {
      {"<?xml version=\"1.0\"?><DianZiPingBiaoProject Class=\"DianZiPingBiaoProject\">",
       "提示:文件已损坏：第1行的XML格式有误（文件不完整或内容有误），不能导入。"},
      {"", "提示:文件是空的，不是标准接口数据文件，不能导入。"},
  };
  for (const Case& c : cases) {
    const std::string file = root + "/bad.xml";
    std::ofstream(file, std::ios::binary) << c.text;
    informed.clear();
    TXMLImporter im(registry, tree, {dst, root, app}, "P", file, env);
    im.Ui.Inform = [this](const std::string& m, const std::string& cap) {
      informed += cap + ":" + m;
    };
    EXPECT_FALSE(im.Execute());
    EXPECT_EQ(informed.rfind(c.expectBox, 0), 0u) << informed;
  }
  // A missing file, and a node name that would leave the project folder.
  TXMLImporter missing(registry, tree, {dst, root, app}, "P", root + "/none.xml", env);
  EXPECT_FALSE(missing.Execute());
  // NodeFileName throws std::runtime_error for a parent-folder name, a name holding a slash, and
  // an empty name.
  EXPECT_THROW(missing.NodeFileName("../x"), std::runtime_error);
  EXPECT_THROW(missing.NodeFileName("a/b"), std::runtime_error);
  EXPECT_THROW(missing.NodeFileName(""), std::runtime_error);
}

}  // namespace
}  // namespace tl
