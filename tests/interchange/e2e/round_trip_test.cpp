// A computed project exported through "导出标准接口数据" and imported through "导入标准接口数据"
// into a fresh project of the same shape: every row and every amount arrives, with no warning.
// The project has two divisions with bill items under them, the technical measures,
// organisation measures, other items and fee tables of the shipped templates, and is computed
// with 计算 and 修正 before the export.
//
// Without the interchange library the standard-interface XML carries the tender side's prices;
// with it, the tender side's file carries no bidder's data, so the library's round trip is the
// bid side's: a tender file opened twice, priced and computed once, exported and imported into
// the other copy. A tender project's own interchange export imported back into it keeps its
// prices, outline and service fees.
#include "tests/common/imported_count.h"
#include "tests/interchange/e2e/project_files.h"

namespace tl::test {
namespace {

class RoundTrip : public ProjectRun {};

TEST_F(RoundTrip, ComputedProjectExportedAndImportedIntoAFreshProjectIsEqual) {
  if (kWithLibrary) {
    // ---- tender edition: the tender file ----
    const std::string tenderFile = root_ + "out/办公楼.LHZ";
    {
      StartResult t = Start();
      ASSERT_TRUE(t.mainWindow);
      NewProject(*t.mainWindow, QString::fromUtf8("办公楼"));
      TFrmChild* tender = t.mainWindow->ProjectWindow();
      ASSERT_NE(tender, nullptr);
      AddUnitAndSpecialty(*tender);
      FillProject(*tender, true, false);
      FillRequiredInfo(tender->Session(), "招标");
      fs::create_directories(root_ + "out");
      io_.inputs = {tenderFile};
      ClickButton(*t.mainWindow, "Btn_ToFile");
      ASSERT_TRUE(fs::is_regular_file(tenderFile)) << Informs();
      CloseProject(*t.mainWindow);
      t.mainWindow->close();
    }
    fs::copy_file(tenderFile, root_ + "out/办公楼二.LHZ");

    // ---- bid edition: priced, computed and exported; imported into the other copy ----
    UseBidEdition();
    StartResult r = Start();
    ASSERT_TRUE(r.mainWindow);
    TfrmMain& w = *r.mainWindow;
    ASSERT_FALSE(r.ctx->setInfo.TenderSide);
    TFrmChild* a = OpenProject(w, tenderFile);
    ASSERT_NE(a, nullptr);
    a->TreeListProject()->setCurrentItem(Specialty(*a));
    FillProject(*a, false, true);
    Compute(w);
    const Files source = Keep(*a, root_ + "source/");
    ExpectComputed(source);
    const std::string xml = Export(*a, "交换.XML");
    EXPECT_EQ(Informs(), "[导出成功]");
    CloseProject(w);

    TFrmChild* b = OpenProject(w, root_ + "out/办公楼二.LHZ");
    ASSERT_NE(b, nullptr);
    b->TreeListProject()->setCurrentItem(Specialty(*b));
    Import(*b, xml);
    bool counted = false;
    EXPECT_EQ(WithoutImportedCount(Informs(), &counted), "[文件导入成功！]");
    EXPECT_TRUE(counted) << Informs();
    ExpectSameSpecialty(Keep(*b, root_ + "target/").specialty, source.specialty, false);
    Compute(w);
    ExpectSameSpecialty(Keep(*b, root_ + "computed/").specialty, source.specialty, true);
    CloseProject(w);
    EXPECT_TRUE(w.close());
    return;
  }

  // ---- without the library: the tender side's standard-interface file ----
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  TFrmChild* a = nullptr;
  ASSERT_NO_FATAL_FAILURE(NewProjectWithASpecialty(w, "办公楼", a));
  FillProject(*a, true, true);
  Compute(w);
  const Files source = Keep(*a, root_ + "source/");
  ExpectComputed(source);
  const std::string xml = Export(*a, "交换.XML");
  EXPECT_EQ(Informs(), "[导出成功]");
  CloseProject(w);

  TFrmChild* b = nullptr;
  ASSERT_NO_FATAL_FAILURE(NewProjectWithASpecialty(w, "新工程", b));
  Import(*b, xml);
  // The file brings its project's name, and the result says so.
  bool counted = false;
  EXPECT_EQ(WithoutImportedCount(Informs(), &counted),
            "[文件导入成功！\n工程名称由“新工程”改为“办公楼”。]");
  EXPECT_TRUE(counted) << Informs();
  ExpectSameSpecialty(Keep(*b, root_ + "target/").specialty, source.specialty, false);
  Compute(w);
  const Files computed = Keep(*b, root_ + "computed/");
  ExpectSameSpecialty(computed.specialty, source.specialty, true);
  ExpectSameUnitAndWhole(computed, source);
  CloseProject(w);
  EXPECT_TRUE(w.close());
}

// A tender project's own export imported back into it changes nothing: its unit prices and
// amounts, its outline and its three service-fee rows stay. With the library the file carries no
// prices (the tender side's file has no bidder's data), and both messages say so.
TEST_F(RoundTrip, ATenderProjectsOwnExportImportedBackIntoItChangesNothing) {
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  TFrmChild* p = nullptr;
  ASSERT_NO_FATAL_FAILURE(NewProjectWithASpecialty(w, "办公楼", p));
  FillProject(*p, true, true);
  Compute(w);
  const Files before = Keep(*p, root_ + "before/");
  ExpectComputed(before);
  const std::string xml = Export(*p, "自身.XML");
  const std::string note = "文件按招标方导出，不含综合单价、合价、费率和金额";
  EXPECT_EQ(Informs(), kWithLibrary ? "[导出成功\n" + note + "等报价数据。]" : "[导出成功]");

  Import(*p, xml);
  bool counted = false;
  EXPECT_EQ(WithoutImportedCount(Informs(), &counted),
            kWithLibrary ? "[文件导入成功！\n" + note + "，工程中的这些数值保持不变。]"
                         : "[文件导入成功！]");
  EXPECT_TRUE(counted) << Informs();
  const Files after = Keep(*p, root_ + "after/");
  ExpectSameSpecialty(after.specialty, before.specialty, false);
  ExpectSameSpecialty(after.specialty, before.specialty, true);
  TfoSingleFile f;
  ASSERT_TRUE(Load(f, after.specialty));
  ASSERT_EQ(f.SServerFee.GetCount(), 4);  // three services and their total
  for (int32_t i = 0; i < 3; ++i) EXPECT_FALSE(f.SServerFee.GetItem(i)->Rec.Name.empty());
  CloseProject(w);
  EXPECT_TRUE(w.close());
}

}  // namespace
}  // namespace tl::test
