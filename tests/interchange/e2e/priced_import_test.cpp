// "导入标准接口数据" into a priced project says what it does to the prices, before and after:
// the question names the priced bill items the import deletes (with their 合价) and the project
// name the file replaces; the result says which items kept their figures and which came in
// without any. The figures after the command, and after 保存 and 打开, are the ones the words
// say. Built into both test programs: with the interchange library (its tender-side file carries
// no prices, its rows are matched by their ids) and without it (the standard-interface file).
#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tests/common/imported_count.h"
#include "tests/interchange/e2e/project_files.h"

namespace tl::test {
namespace {

class PricedImport : public ProjectRun {
 protected:
  // XchgIO.ini [Import] ImportBySingle in the program folder, read afresh by each command.
  void ImportBySingle(bool on) {
    IniFile ini(home_ + "XchgIO.ini");
    ini.WriteString("Import", "ImportBySingle", on ? "1" : "0");
    ASSERT_TRUE(ini.UpdateFile());
  }
  // 导出标准接口数据 from the tree menu of `item`.
  std::string ExportFrom(TFrmChild& w, QTreeWidgetItem* item, const std::string& name) {
    const std::string file = root_ + name;
    io_.inputs = {file};
    io_.shown.clear();
    ChooseFromTreeMenu(w, item, "N2");
    return file;
  }
  // The questions asked since the last clear, in order.
  std::string Questions() const {
    std::string all;
    for (const auto& m : io_.shown)
      if (m.kind == "okcancel") all += "[" + m.text + "]";
    return all;
  }
  // The 综合单价 of the bill items (kind 8), in bill order, as their records hold them.
  static std::vector<double> UnitPrices(const std::string& specialtyFile) {
    std::vector<double> out;
    TfoSingleFile f;
    if (!Load(f, specialtyFile)) return out;
    for (int32_t i = 0; i < f.Section.GetCount(); ++i)
      if (f.Section.GetItem(i)->Rec.iType == 8) out.push_back(f.Section.GetItem(i)->Rec.UnitPrice);
    return out;
  }
};

struct PricedCase {
  const char* name;
  bool anotherProject;  // the file is another project's (same bill codes, other rows)
  bool bySingle;        // one specialty exported and imported (XchgIO.ini ImportBySingle=1)
  std::string question;        // "" : none asked
  std::string result;          // the result's words after the count of rows
  std::vector<double> prices;  // 综合单价 of the bill items after the import (-1: none)
};

// The project's priced items, the bill's and the technical measures' (worked by hand:
// 2.345 x 10.07 = 23.61, 7 x 15.5 = 108.50, 12.5 x 420.6 = 5,257.50, 1250 x 18.6 = 23,250.00,
// 86.4 x 42 = 3,628.80; together 32,268.41).
const std::string kGone =
    "以下5条清单将被删除，其报价（合价共32,268.41）随之删除：\n"
    "“建筑”：010101001001 平整场地（合价23.61）\n"
    "“建筑”：010101002001 挖一般土方（合价108.50）\n"
    "“建筑”：010401001001 砖基础（合价5,257.50）\n"
    "“建筑”：011701001001 综合脚手架（合价23,250.00）\n"
    "“建筑”：011702001001 基础模板（合价3,628.80）\n";
const std::string kNoPrices = "文件按招标方导出，不含综合单价、合价、费率和金额";

// `items`: the bill items (kinds 8 and 9) of the other project's bill and technical measures.
std::vector<PricedCase> Cases(int items) {
  const std::string renamed = "工程名称由“城东小学教学楼”改为“城东小学”。";
  const std::string kept = "\n" + kNoPrices + "，工程中的这些数值保持不变。";
  const std::string newItems = "\n" + kNoPrices + "：导入的" + std::to_string(items) +
                               "条新清单没有这些数值，需填写综合单价后【计算】；删除的清单的报价不再计入。";
  std::vector<PricedCase> cases = {
      {"own export", false, false, "", kWithLibrary ? kept : "", {10.07, 15.5, 420.6}},
      {"another project's export", true, false, "[" + renamed + "\n" + kGone + "将导入",
       (kWithLibrary ? newItems : "") + "\n" + renamed, {-1, -1, -1}},
  };
  // One specialty at a time is the library's alone; the project's information stays.
  if (kWithLibrary) {
    cases.push_back({"own specialty", false, true, "", kept, {10.07, 15.5, 420.6}});
    cases.push_back({"another project's specialty", true, true, "[" + kGone + "将导入", newItems,
                     {-1, -1, -1}});
  }
  return cases;
}

TEST_F(PricedImport, TheWordsSayWhatBecameOfThePrices) {
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;

  // Another project with the same bill codes and no prices, exported.
  TFrmChild* other = nullptr;
  ASSERT_NO_FATAL_FAILURE(NewProjectWithASpecialty(w, "城东小学", other));
  FillProject(*other, true, false);
  FillRequiredInfo(other->Session(), "招标");
  ImportBySingle(false);
  const std::string otherXml = ExportFrom(*other, Root(*other), "城东小学.XML");
  std::string otherSingleXml;
  if (kWithLibrary) {
    ImportBySingle(true);
    otherSingleXml = ExportFrom(*other, Specialty(*other), "城东小学建筑.XML");
    ASSERT_TRUE(fs::exists(otherSingleXml)) << Informs();
  }
  int items = 0;
  {
    TfoSingleFile f;
    ASSERT_TRUE(Load(f, Keep(*other, root_ + "other/").specialty));
    for (const TfoFBFX* t : {&f.Section, &f.UnitMeasureTec})
      for (int32_t i = 0; i < t->GetCount(); ++i)
        if (const int k = t->GetItem(i)->Rec.iType; k == 8 || k == 9) ++items;
  }
  EXPECT_EQ(items, 3 + 8);  // the three typed, the template's eight technical measures
  CloseProject(w);

  for (const PricedCase& c : Cases(items)) {
    SCOPED_TRACE(c.name);
    // The priced project: unit prices typed, computed, saved, its own file exported.
    TFrmChild* p = nullptr;
    ASSERT_NO_FATAL_FAILURE(NewProjectWithASpecialty(w, "城东小学教学楼", p));
    FillProject(*p, true, true);
    Compute(w);
    ExpectComputed(Keep(*p, root_ + "before/"));
    FillRequiredInfo(p->Session(), "招标");
    ImportBySingle(c.bySingle);
    const std::string ownXml =
        ExportFrom(*p, c.bySingle ? Specialty(*p) : Root(*p), std::string(c.name) + ".XML");
    const std::string saved = root_ + c.name + ".LH";
    SaveAs(w, saved);

    Import(*p, !c.anotherProject ? ownXml : c.bySingle ? otherSingleXml : otherXml);
    const std::string asked = Questions();
    if (c.question.empty())
      EXPECT_EQ(asked, "");
    else
      EXPECT_EQ(asked.rfind(c.question, 0), 0u) << asked;
    bool counted = false;
    EXPECT_EQ(WithoutImportedCount(Informs(), &counted), "[文件导入成功！" + c.result + "]");
    EXPECT_TRUE(counted) << Informs();
    auto prices = [&](TFrmChild& win, const char* when) {
      SCOPED_TRACE(when);
      const std::vector<double> got = UnitPrices(Keep(win, root_ + "after/").specialty);
      ASSERT_EQ(got.size(), c.prices.size());
      for (size_t i = 0; i < got.size(); ++i) ExpectNumber(got[i], c.prices[i], "综合单价");
    };
    prices(*p, "after the import");

    // 保存, 打开: the same figures.
    io_.shown.clear();
    ClickButton(w, "btn_save");
    ASSERT_FALSE(io_.shown.empty());
    ASSERT_EQ(io_.shown.back().text, "保存成功！");
    CloseProject(w);
    TFrmChild* again = OpenProject(w, saved);
    ASSERT_NE(again, nullptr);
    prices(*again, "after 保存 and 打开");
    CloseProject(w);
  }
  EXPECT_TRUE(w.close());
}

// The bid side: a priced bid (a tender file opened, priced, computed and saved) imports the bid
// file of another tender with the same bill codes. Its rows are the other tender's: none of the
// bid's items is matched, so no price of the bid changes, nothing goes, and the result names
// the file's items that did not come in. The figures stay, also after 保存 and 打开.
TEST_F(PricedImport, OnTheBidSideAnotherTendersFileLeavesThePricesAndSaysWhy) {
  const std::string ours = root_ + "out/城东小学教学楼.LHZ", theirs = root_ + "out/城东小学.LHZ";
  {
    StartResult t = Start();
    ASSERT_TRUE(t.mainWindow);
    fs::create_directories(root_ + "out");
    for (const std::string& file : {ours, theirs}) {
      NewProject(*t.mainWindow, QString::fromStdString(fs::path(file).stem().string()));
      TFrmChild* tender = t.mainWindow->ProjectWindow();
      ASSERT_NE(tender, nullptr);
      AddUnitAndSpecialty(*tender);
      FillProject(*tender, true, false);
      FillRequiredInfo(tender->Session(), "招标");
      io_.inputs = {file};
      ClickButton(*t.mainWindow, "Btn_ToFile");
      ASSERT_TRUE(fs::is_regular_file(file)) << Informs();
      CloseProject(*t.mainWindow);
    }
    t.mainWindow->close();
  }
  UseBidEdition();
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  ASSERT_FALSE(r.ctx->setInfo.TenderSide);
  // The other tender's bid, priced and exported.
  TFrmChild* other = OpenProject(w, theirs);
  ASSERT_NE(other, nullptr);
  other->TreeListProject()->setCurrentItem(Specialty(*other));
  FillProject(*other, false, true);
  const std::string xml = Export(*other, "城东小学投标.XML");
  CloseProject(w);

  // Our bid, priced, computed and saved.
  TFrmChild* p = OpenProject(w, ours);
  ASSERT_NE(p, nullptr);
  p->TreeListProject()->setCurrentItem(Specialty(*p));
  FillProject(*p, false, true);
  Compute(w);
  ExpectComputed(Keep(*p, root_ + "before/"));
  FillRequiredInfo(p->Session(), "投标");
  const std::string saved = root_ + "投标.LH";
  SaveAs(w, saved);
  std::string price;  // the 投标总价 the calculation made
  for (TreeListNode* n : p->Session().Grid("TreeList_ProjectInfo")->PreOrder())
    if (n->Text(2) == "Prj_BidderPrice") price = n->Text(1);
  ASSERT_FALSE(price.empty());

  Import(*p, xml);
  // The other bid's information replaces ours where it has its own, emptied fields included:
  // asked before it is kept.
  const std::string asked = Questions();
  if (kWithLibrary)
    EXPECT_EQ(asked, "[投标单位“1”被清空。\n法定代表人或委托代理人“1”被清空。\n投标总价(元)“" + price +
                         "”被清空。\n投标工期(日历天)“1”被清空。\n质量目标“1”被清空。\n项目负责人“1”被"
                         "清空。\n是否继续？]");
  else
    EXPECT_EQ(asked, "") << asked;
  const std::string said = Informs();
  EXPECT_EQ(said.rfind("[文件已导入，但以下数据未能导入：\n", 0), 0u) << said;
  for (const char* item : {"010101001001 平整场地", "010101002001 挖一般土方", "010401001001 砖基础"})
    EXPECT_NE(said.find(item), std::string::npos) << item << " " << said;
  EXPECT_EQ(said.find("保持不变"), std::string::npos) << said;
  auto prices = [&](TFrmChild& win, const char* when) {
    SCOPED_TRACE(when);
    const std::vector<double> got = UnitPrices(Keep(win, root_ + "after/").specialty);
    EXPECT_EQ(got, (std::vector<double>{10.07, 15.5, 420.6}));
  };
  prices(*p, "after the import");
  // What the question said was emptied is filled in again before the save.
  FillRequiredInfo(p->Session(), "投标");
  io_.shown.clear();
  ClickButton(w, "btn_save");
  ASSERT_TRUE(SaidSaved(w));
  // The bid edition keeps its project where its save put it.
  const std::string file = p->Session().ProjectFileName;
  CloseProject(w);
  TFrmChild* again = OpenProject(w, file);
  ASSERT_NE(again, nullptr) << file;
  prices(*again, "after 保存 and 打开");
  CloseProject(w);
  EXPECT_TRUE(w.close());
}

// Without the library its own file is refused as what it is, with the way out.
TEST_F(PricedImport, TheLibrarysFileWithoutTheLibraryNamesTheMissingLibrary) {
  if (kWithLibrary) GTEST_SKIP() << "the library is there";
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  TFrmChild* p = nullptr;
  ASSERT_NO_FATAL_FAILURE(NewProjectWithASpecialty(w, "城东小学教学楼", p));
  // The library's file as it writes it: the root Data with the project element.
  const std::string file = root_ + "接口.XML";
  ASSERT_TRUE(WriteFileAtomic(file,
                              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<Data Schema=\"\" Version=\"1.0\"><Gcxx Mc=\"城东小学\">"
                              "</Gcxx></Data>\n"));
  Import(*p, file);
  ASSERT_FALSE(io_.shown.empty());
  EXPECT_EQ(io_.shown.back().text,
            "文件导入失败！\n文件是用接口库XchgIO.Dll导出的接口数据文件，程序目录中没有XchgIO.Dll，"
            "不能导入。请把XchgIO.Dll放回程序目录（或重新安装本程序）后再导入。\n工程没有改动。");
  EXPECT_EQ(io_.shown.back().icon, MsgKind::Warning);
  CloseProject(w);
  EXPECT_TRUE(w.close());
}

}  // namespace
}  // namespace tl::test
