// The publisher and data provider XchgIO reads the open project through: node handles, row
// handles, value conversions, result codes, merged price lists and the project identity.
#include <gtest/gtest.h>

#include <cstring>

#include "interchange_env.h"
#include "tenderloom/interchange/data_publish.h"

namespace tl::test {
namespace {

// A dataset as the library defines it for the bill items (Djsx/Djxx optional).
MemTable BillSet(bool control) {
  MemTable t;
  t.AddField("Handle", FieldType::Integer);
  t.AddField("UID", FieldType::String, 38);
  t.AddField("Xh", FieldType::String, 10);
  t.AddField("Tx", FieldType::String, 30);
  t.AddField("Bj", FieldType::Boolean);
  t.AddField("Lx", FieldType::Integer);
  t.AddField("Xmbm", FieldType::String, 30);
  t.AddField("Xmmc", FieldType::String, 2000);
  t.AddField("Xmtz", FieldType::String, 2000);
  t.AddField("Dw", FieldType::String, 10);
  for (const char* f : {"Gcl", "Dj", "Hj", "Zdj", "Dj_rgf", "Dj_clf", "Dj_jxf", "Dj_glf", "Dj_lr",
                        "Dj_fxf", "Rgf", "Jxf"})
    t.AddField(f, FieldType::Float);
  t.AddField("Bz", FieldType::String, 255);
  // Only the control columns Djsx/Djxx depend on the flag, and they come last; GetSingle_Jscs is
  // called with a table built without them.
  if (control) {
    t.AddField("Djsx", FieldType::Float);
    t.AddField("Djxx", FieldType::Float);
  }
  return t;
}

// String fields get width 255 and all other types width 0, so these tables never trigger the
// text-width report.
MemTable SetOf(std::initializer_list<std::pair<const char*, FieldType>> fields) {
  MemTable t;
  for (auto [n, ty] : fields) t.AddField(n, ty, ty == FieldType::String ? 255 : 0);
  return t;
}

MemTable SingleSet() {
  return SetOf({{"Handle", FieldType::Integer},
                {"UID", FieldType::String},
                {"Lx", FieldType::Integer},
                {"Mc", FieldType::String},
                {"Je", FieldType::Float},
                {"Bz", FieldType::String}});
}

MemTable SubSet() {
  return SetOf({{"Handle", FieldType::Integer},
                {"UID", FieldType::String},
                {"Xh", FieldType::String},
                {"Lx", FieldType::Integer},
                {"Xmbm", FieldType::String},
                {"Xmmc", FieldType::String},
                {"Dw", FieldType::String},
                {"Gcl", FieldType::Float},
                {"Dj", FieldType::Float},
                {"Hj", FieldType::Float},
                {"Bz", FieldType::String}});
}

MemTable ResourceSet() {
  return SetOf({{"Handle", FieldType::Integer},
                {"UID", FieldType::String},
                {"XH", FieldType::String},
                {"Bj", FieldType::String},
                {"Bm", FieldType::String},
                {"Mc", FieldType::String},
                {"Ggxx", FieldType::String},
                {"Dw", FieldType::String},
                {"Sl", FieldType::Float},
                {"Dj", FieldType::Float},
                {"Hj", FieldType::Float},
                {"Bz", FieldType::String}});
}

class DataProviderTest : public ::testing::Test {
 protected:
  // Each test gets folders named after itself, so files written by one test never reach another;
  // the tree has 2 units with 2 specialties each before the second unit is emptied.
  DataProviderTest()
      : dirs(::testing::UnitTest::GetInstance()->current_test_info()->name()),
        tree(MakeTree(dirs.temp, 2, 2)) {
    // The second unit loses its specialties: a unit without specialty projects.
    TProjectTree::Node* u2 = tree.Unit(1);
    while (!u2->children.empty()) tree.Remove(u2->children.back().get());
    // The lists are rebuilt after the removal and before FillProject, so the files are written for
    // the final tree shape.
    tree.RebuildLists();
    FillProject(dirs.temp, tree);
  }

  // The provider comes back through an out parameter and is adopted, so the returned IPtr holds
  // its only reference. The shared report collects over-long texts for the tests to inspect.
  IPtr<IDataProvider_1_0> Provider(bool single = false) {
    IPtr<IDataPublish> pub = MakeInterfaced<IDataPublish, TDataPublish>(
        tree, "P", TInterchangeFolders{dirs.temp, dirs.work}, single, report);
    IDataProvider_1_0* raw = nullptr;
    pub->GetDataProvider(&raw);
    return IPtr<IDataProvider_1_0>::Adopt(raw);
  }

  TProjectTree::Node* Spec(int u, int s) { return tree.Unit(size_t(u))->children[size_t(s)].get(); }

  TInterchangeEnvFolders dirs;
  TProjectTree tree;
  std::shared_ptr<TTextWidthReport> report = std::make_shared<TTextWidthReport>();
};

// The publisher here is built without a report. Each GetDataProvider call must give a distinct
// object, and both are adopted so their references are released; b's adopted pointer is a
// temporary and releases at once.
TEST_F(DataProviderTest, PublisherIsVersionOneAndGivesANewProviderEachCall) {
  IPtr<IDataPublish> pub = MakeInterfaced<IDataPublish, TDataPublish>(
      tree, "P", TInterchangeFolders{dirs.temp, dirs.work}, false);
  EXPECT_EQ(pub->GetVersion(), 1.0f);
  IDataProvider_1_0 *a = nullptr, *b = nullptr;
  pub->GetDataProvider(&a);
  pub->GetDataProvider(&b);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_TRUE(IPtr<IDataProvider_1_0>::Adopt(a).Query<IDataProvider_1_0>());
  IPtr<IDataProvider_1_0>::Adopt(b);
}

// Units get handles 1000 and 2000 by position. GetSingle answers kProviderOk even for handles that
// name no unit with specialties: the empty second unit, a specialty handle 1001, the absent 3000,
// zero and a negative handle all give zero rows.
TEST_F(DataProviderTest, UnitsAndSpecialtiesByHandle) {
  auto p = Provider();
  MemTable units = SetOf({{"Handle", FieldType::Integer},
                          {"UID", FieldType::String},
                          {"Mc", FieldType::String},
                          {"Je", FieldType::Float},
                          {"Bz", FieldType::String}});
  EXPECT_EQ(p->GetMonomial(&units), kProviderOk);
  ASSERT_EQ(units.RowCount(), 2u);
  EXPECT_EQ(units.Get(0, "Handle").AsInt64(), 1000);
  EXPECT_EQ(units.Get(1, "Handle").AsInt64(), 2000);
  EXPECT_EQ(units.Text(0, units.FieldIndex("Mc")), kHostileName);
  EXPECT_EQ(units.Get(0, "Je").AsDouble(), 1234.5);

  struct Case {
    int32_t handle;
    size_t rows;
  };
  for (Case c :
       {Case{1000, 2}, Case{2000, 0}, Case{1001, 0}, Case{3000, 0}, Case{0, 0}, Case{-5, 0}}) {
    MemTable specs = SingleSet();
    EXPECT_EQ(p->GetSingle(c.handle, &specs), kProviderOk) << c.handle;
    EXPECT_EQ(specs.RowCount(), c.rows) << c.handle;
  }
  MemTable specs = SingleSet();
  p->GetSingle(1000, &specs);
  // Specialty handles are the unit handle plus the 1-based position, so the second specialty of
  // unit 1000 is 1002.
  EXPECT_EQ(specs.Get(1, "Handle").AsInt64(), 1002);
  EXPECT_EQ(specs.Text(1, specs.FieldIndex("UID")), Spec(0, 1)->specialty->FileId);
  // The specialty amount is taken from its last "Unit_Total" fee row, 35.25 times 3.
  EXPECT_EQ(specs.Get(0, "Je").AsDouble(), 35.25 * 3);  // the last "Unit_Total" fee row

  // The unit without specialties still has its fee rows.
  MemTable fees = SetOf({{"Handle", FieldType::Integer},
                         {"UID", FieldType::String},
                         {"Xh", FieldType::String},
                         {"Mc", FieldType::String},
                         {"Dm", FieldType::String},
                         {"Jsjs", FieldType::String},
                         {"Fl", FieldType::Float},
                         {"Je", FieldType::Float},
                         {"Bz", FieldType::String}});
  // Fee rows come from the unit itself, so they appear even though the unit has no specialties.
  EXPECT_EQ(p->GetMonomial_FetchFee(2000, &fees), kProviderOk);
  EXPECT_EQ(fees.RowCount(), 2u);
}

// In single mode handle -1 stands for the focused node; the root, a unit or no focus yield zero
// rows but still kProviderOk.
TEST_F(DataProviderTest, FocusedNodeIsReadAsASpecialtyOnlyWhenItIsOne) {
  for (TProjectTree::Node* focus : {tree.Root(), tree.Unit(0), (TProjectTree::Node*)nullptr}) {
    tree.focused = focus;
    auto p = Provider(true);
    MemTable specs = SingleSet();
    EXPECT_EQ(p->GetSingle(-1, &specs), kProviderOk);
    EXPECT_EQ(specs.RowCount(), 0u);
    MemTable bills = BillSet(true);
    EXPECT_EQ(p->GetSingle_Fbfx(-1, &bills), kProviderOk);
    EXPECT_EQ(bills.RowCount(), 0u);
  }
  tree.focused = Spec(0, 1);
  auto p = Provider(true);
  MemTable specs = SingleSet();
  p->GetSingle(-1, &specs);
  ASSERT_EQ(specs.RowCount(), 1u);
  // Single mode numbers the one specialty row as 1, not with its tree handle.
  EXPECT_EQ(specs.Get(0, "Handle").AsInt64(), 1);
  EXPECT_EQ(specs.Text(0, specs.FieldIndex("Mc")), Spec(0, 1)->specialty->SpecialtyName);
}

// Row handles depend on the mode. Specialty 1002 gives 1002 × 10000 + row, so 10020001 to
// 10020003. Handle -1 outside single mode gives -9999 upward, and single mode gives 1 to 3.
TEST_F(DataProviderTest, BillRowHandlesByModeAndTheirSubItems) {
  tree.focused = Spec(0, 1);
  struct Case {
    bool single;
    int32_t handle;
    std::vector<int64_t> handles;
  };
  for (const Case& c : {Case{false, 1002, {10020001, 10020002, 10020003}},
                        Case{false, -1, {-9999, -9998, -9997}}, Case{true, -1, {1, 2, 3}}}) {
    auto p = Provider(c.single);
    MemTable bills = BillSet(true);
    EXPECT_EQ(p->GetSingle_Fbfx(c.handle, &bills), kProviderOk);
    ASSERT_EQ(bills.RowCount(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(bills.Get(i, "Handle").AsInt64(), c.handles[i]);
    // Sub-items by row handle: the division (row 1) has none, row 2 one; -99xx find no specialty.
    for (size_t i = 0; i < 3; ++i) {
      MemTable sub = SubSet();
      EXPECT_EQ(p->GetSingle_Fbfx_Zmrcj(int32_t(c.handles[i]), &sub), kProviderOk);
      // For example, c.handle = -1 with single = false expects 0 for every row. Otherwise row 0,
      // the division, expects 0 and rows 1 and 2 expect one sub-item.
      const size_t expected = (c.handle == -1 && !c.single) || i == 0 ? 0u : 1u;
      ASSERT_EQ(sub.RowCount(), expected) << i;
      if (expected) {
        EXPECT_EQ(sub.Text(0, sub.FieldIndex("Xmbm")), "00010101");
        EXPECT_EQ(sub.Get(0, "Gcl").AsDouble(), 0.0625);
        EXPECT_EQ(sub.Get(0, "Lx").AsInt64(), 1001);
        EXPECT_TRUE(sub.IsNull(0, sub.FieldIndex("Dj")) == false);
      }
    }
  }
  auto p = Provider(false);
  MemTable sub = SubSet();
  // 10020004 points past the third bill row and yields no rows rather than an error.
  EXPECT_EQ(p->GetSingle_Fbfx_Zmrcj(10020004, &sub), kProviderOk);  // beyond the last row
  EXPECT_EQ(sub.RowCount(), 0u);
  // Measure sub-items are reached by the same row-handle scheme.
  EXPECT_EQ(p->GetSingle_Jscs_Zmrcj(10020002, &sub), kProviderOk);
  EXPECT_EQ(sub.RowCount(), 1u);
}

// Amount exactly -1.0 marks an absent value and reads as null, while a unit price of -1.000001 is
// kept as a number.
TEST_F(DataProviderTest, BillFieldsAbsentValuesAndControlPricesOnlyWhenDefined) {
  // Row 2: amount absent (-1.0 -> null), unit price -1.000001 passes.
  WriteSectionFile<TfoSingleFile>(dirs.temp + Spec(0, 0)->specialty->FileId, [](TfoSingleFile& f) {
    f.Section.GetItem(1)->Rec.Amount = -1.0;
    f.Section.GetItem(1)->Rec.UnitPrice = -1.000001;
  });
  auto p = Provider();
  MemTable bills = BillSet(true);
  ASSERT_EQ(p->GetSingle_Fbfx(1001, &bills), kProviderOk);
  EXPECT_TRUE(bills.IsNull(1, bills.FieldIndex("Gcl")));
  EXPECT_EQ(bills.Get(1, "Dj").AsDouble(), -1.000001);
  EXPECT_EQ(bills.Text(1, bills.FieldIndex("Xmmc")), kHostileName);
  EXPECT_EQ(bills.Text(2, bills.FieldIndex("Xmbm")), "010101001002");
  EXPECT_EQ(bills.Get(2, "Xh").AsText(), "3");
  EXPECT_EQ(bills.Get(2, "Lx").AsInt64(), 8);
  // The control prices are read as the upper value 19 and the lower value 19 × 122.0; the test
  // expects them only for this third row.
  EXPECT_EQ(bills.Get(2, "Djsx").AsDouble(), 19);
  EXPECT_EQ(bills.Get(2, "Djxx").AsDouble(), 19 * 122.0);

  MemTable measures = BillSet(false);
  ASSERT_EQ(p->GetSingle_Jscs(1001, &measures), kProviderOk);
  // The measure grid of specialty 1001 has two rows, read into a table without control columns.
  EXPECT_EQ(measures.RowCount(), 2u);
}

// The provider must put the item's Amount in Xmjz, UnitPrice in Fl and SumPrice in Je, not mix
// them up.
TEST_F(DataProviderTest, ServiceFeesCarryTheProjectValueAndTheRateEachInItsOwnColumn) {
  // The service-fee grid keeps 项目价值(元) in the quantity field and 费率(%) in the unit price.
  WriteSectionFile<TfoSingleFile>(dirs.temp + Spec(0, 0)->specialty->FileId, [](TfoSingleFile& f) {
    OOUnitRecord& r = f.SServerFee.GetItem(0)->Rec;
    r.Amount = 100000;
    r.UnitPrice = 1.5;
    r.SumPrice = 1500;
  });
  auto p = Provider();
  MemTable fees = SetOf({{"Handle", FieldType::Integer}, {"UID", FieldType::String},
                         {"Xh", FieldType::String},      {"Mc", FieldType::String},
                         {"Xmjz", FieldType::Float},     {"Fwnr", FieldType::String},
                         {"Fl", FieldType::Float},       {"Je", FieldType::Float},
                         {"Dm", FieldType::String}});
  ASSERT_EQ(p->GetSingle_Zcb(1001, &fees), kProviderOk);
  ASSERT_EQ(fees.RowCount(), 2u);
  EXPECT_EQ(fees.Get(0, "Xmjz").AsDouble(), 100000);
  EXPECT_EQ(fees.Get(0, "Fl").AsDouble(), 1.5);
  EXPECT_EQ(fees.Get(0, "Je").AsDouble(), 1500);
}

TEST_F(DataProviderTest, MissingFieldAndMissingDataSet) {
  auto p = Provider();
  // A null table pointer returns kProviderNoDataSet for project info and bill rows alike.
  EXPECT_EQ(p->GetProjectInfo(nullptr), kProviderNoDataSet);
  EXPECT_EQ(p->GetSingle_Fbfx(1001, nullptr), kProviderNoDataSet);
  // "Mc" missing: each row keeps Handle and UID, the later fields stay unset, rows are added.
  MemTable info = SetOf(
      {{"Handle", FieldType::Integer}, {"UID", FieldType::String}, {"Nr", FieldType::String}});
  // A missing field gives kProviderFieldFailed, but rows are still appended with Handle and UID
  // set; project info rows are numbered from 1, so the second row has Handle 2.
  EXPECT_EQ(p->GetProjectInfo(&info), kProviderFieldFailed);
  ASSERT_EQ(info.RowCount(), 2u);
  EXPECT_EQ(info.Get(1, "Handle").AsInt64(), 2);
  EXPECT_TRUE(info.IsNull(0, info.FieldIndex("Nr")));
}

TEST_F(DataProviderTest, MergedMaterialsSumTheQuantitiesOfOneIdentifier) {
  // The second specialty's first material gets the first specialty's identifier.
  TfoSingleFile first;
  first.SetFileName(dirs.temp + Spec(0, 0)->specialty->FileId);
  ASSERT_TRUE(first.ReadHeader() && first.LoadTables());
  // The identifier is read straight from the first specialty's file, so both files share one
  // UniqueCode after the write below.
  const TGUID shared = first.UnitC.GetItem(0)->Rec.UniqueCode;
  WriteSectionFile<TfoSingleFile>(dirs.temp + Spec(0, 1)->specialty->FileId, [&](TfoSingleFile& f) {
    f.UnitC.GetItem(0)->Rec.UniqueCode = shared;
    f.UnitC.GetItem(0)->Rec.Amount = 10;
  });
  auto p = Provider();
  MemTable all = ResourceSet();
  ASSERT_EQ(p->GetProject_Cl(&all), kProviderOk);
  ASSERT_EQ(all.RowCount(), 3u);
  // The two entries with one UniqueCode merge into one row whose quantity is 2.5 + 10 = 12.5,
  // leaving 3 rows in all.
  EXPECT_EQ(all.Get(0, "Sl").AsDouble(), 2.5 + 10);
  EXPECT_EQ(all.Text(0, all.FieldIndex("Bj")), "主材");
}

TEST_F(DataProviderTest, ProjectIdentityAndItsRefusals) {
  auto p = Provider();
  TProjectIdentity id{};
  ASSERT_EQ(p->GetProjectIdentity(&id), kProviderOk);
  // The identity bytes are turned back into a GUID string to compare with the project id
  // FillProject wrote.
  EXPECT_EQ(GUIDToString(GUIDFromBytes(id.Id)), "{00000000-0000-0000-0000-00000000000A}");
  EXPECT_EQ(std::string(id.Name, id.NameLength), "测试工程");
  // A long name is cut to 255 bytes, never inside a character.
  std::string longName;
  while (longName.size() < 400) longName += "工";
  tree.Root()->project->ProjectName = longName;
  ASSERT_EQ(Provider()->GetProjectIdentity(&id), kProviderOk);
  // 255 is a multiple of 3, so the cut falls on a character boundary.
  EXPECT_EQ(id.NameLength, 255);  // 85 characters of 3 bytes
  tree.Root()->project->ProjectId = "not a guid";
  // A project id that is not a GUID throws instead of returning a result code.
  EXPECT_THROW(Provider()->GetProjectIdentity(&id), std::runtime_error);
}

// The provider is built before FileId is changed, and the expectations require it to read the
// current FileId on each call.
TEST_F(DataProviderTest, NodeFilesStayInsideTheirFoldersAndMissingFilesFail) {
  auto p = Provider();
  for (const char* bad : {"../escape", "/etc/passwd", "", "..", "a/b"}) {
    Spec(0, 0)->specialty->FileId = bad;
    MemTable bills = BillSet(true);
    // Parent references, absolute paths, the empty string, ".." and subfolder paths all throw
    // std::runtime_error.
    EXPECT_THROW(p->GetSingle_Fbfx(1001, &bills), std::runtime_error) << bad;
  }
  Spec(0, 0)->specialty->FileId = "{11111111-1111-1111-1111-111111111111}";  // nowhere
  MemTable bills = BillSet(true);
  // A well-formed file name whose file is in neither folder also throws.
  EXPECT_THROW(p->GetSingle_Fbfx(1001, &bills), std::runtime_error);
  // A file only in the project folder is found there.
  fs::rename(dirs.temp + Spec(0, 1)->specialty->FileId,
             dirs.work + "P/" + Spec(0, 1)->specialty->FileId);
  // The work folder is searched under the project name "P" given to the publisher, so the moved
  // file is still found.
  EXPECT_EQ(p->GetSingle_Fbfx(1002, &bills), kProviderOk);
  EXPECT_EQ(bills.RowCount(), 3u);
}

TEST_F(DataProviderTest, TextsLongerThanTheFieldAreReportedAndKeptWhole) {
  auto p = Provider();
  MemTable info;
  info.AddField("Handle", FieldType::Integer);
  info.AddField("UID", FieldType::String, 38);
  info.AddField("Mc", FieldType::String, 255);
  // With width 10, Nr is narrower than the hostile name written to row 1.
  info.AddField("Nr", FieldType::String, 10);  // narrower than the hostile name
  info.AddField("Dm", FieldType::String, 30);
  info.AddField("Bz", FieldType::String, 255);
  // Too-long text is not an error: the call returns kProviderOk and the full text is stored.
  ASSERT_EQ(p->GetProjectInfo(&info), kProviderOk);
  EXPECT_EQ(info.Text(0, info.FieldIndex("Nr")), kHostileName);
  ASSERT_EQ(report->Lines.size(), 1u);  // "费用1" of the second row fits
  // Each report line names the table, the 1-based row and the field, here ProjectInfo, row 1, Nr.
  EXPECT_NE(report->Lines[0].find("ProjectInfo 第1行 Nr"), std::string::npos) << report->Lines[0];
}

}  // namespace
}  // namespace tl::test
