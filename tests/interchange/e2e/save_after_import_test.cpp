// Rows an import brought into a fresh project are kept by saving it: imported, saved with the
// toolbar's 保存, closed and opened again, every imported row of every table is there.
#include "tests/common/imported_count.h"
#include "tests/interchange/e2e/project_files.h"

namespace tl::test {
namespace {

class SaveAfterImport : public ProjectRun {};

TEST_F(SaveAfterImport, EveryImportedRowIsThereAfterSaveCloseAndOpen) {
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;

  // The source: a division outline of bill items and the shipped templates' tables.
  TFrmChild* a = nullptr;
  ASSERT_NO_FATAL_FAILURE(NewProjectWithASpecialty(w, "源工程", a));
  FillProject(*a, true, true);
  const std::string xml = Export(*a, "源工程.XML");
  CloseProject(w);

  // A fresh project of the same shape, never saved: the import does not ask it to be saved.
  TFrmChild* b = nullptr;
  ASSERT_NO_FATAL_FAILURE(NewProjectWithASpecialty(w, "新工程", b));
  Import(*b, xml);
  bool said = false, counted = false;
  for (const auto& m : io_.shown) {
    bool c = false;
    if (m.kind == "inform" &&
        (WithoutImportedCount(m.text, &c) == "文件导入成功！\n工程名称由“新工程”改为“源工程”。" ||
         (kWithLibrary && m.text.rfind("文件导入成功！\n", 0) == 0))) {
      said = true;
      counted = c;
    }
  }
  ASSERT_TRUE(said) << Informs();
  EXPECT_TRUE(counted) << Informs();
  ShowPage(*b, "ts_SubSection");
  EXPECT_EQ(b->Session().Grid("TreeList_Section")->PreOrder().size(), std::size(kBills));
  const Files imported = Keep(*b, root_ + "imported/");

  FillRequiredInfo(b->Session(), "招标");
  const std::string file = root_ + "新工程.LH";
  SaveAs(w, file);
  CloseProject(w);

  TFrmChild* c = OpenProject(w, file);
  ASSERT_NE(c, nullptr);
  c->TreeListProject()->setCurrentItem(Specialty(*c));
  ShowPage(*c, "ts_SubSection");
  EXPECT_EQ(c->Session().Grid("TreeList_Section")->PreOrder().size(), std::size(kBills));
  const Files reopened = Keep(*c, root_ + "reopened/");
  ExpectSameSpecialty(reopened.specialty, imported.specialty, false);
  ExpectSameSpecialty(reopened.specialty, imported.specialty, true);
  ExpectSameUnitAndWhole(reopened, imported);
  CloseProject(w);
  EXPECT_TRUE(w.close());
}

}  // namespace
}  // namespace tl::test
