// The project window's imports as a user meets them: the tree menu's "导入标准接口数据" with the
// file chosen in the open dialog, and a supplement opened on the bid side merged with the
// existing project chosen in "选择已有工程文件".
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "childwin_env.h"
#include "tenderloom/Serializer/shift_code.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/exchange/fo_configs.h"
#include "tenderloom/exchange/std_xml_model.h"
#include "tenderloom/exchange/xml_exporter.h"
#include "tenderloom/project/index_file.h"
#include "tenderloom/projectfiles/fo_files.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/zip_archive.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tests/common/root_proof.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/ui/dialogs/frm_pack.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tests/common/import_env.h"
#include "tests/common/project_window_driver.h"
#include "tests/common/scripted_user_io.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

// Every table and column of a level switched on (the import configuration of the program folder).
void AddBill(TfoSingleFile& f, const TGUID& guid, const char* code, const char* name,
             double price) {
  auto& b = f.Section.GetItem(f.Section.Append())->Rec;
  b.UniqueCode = guid;
  b.iType = 8;
  b.Code = code;
  b.Name = name;
  b._Unit = "m2";
  b.Amount = 100;
  b.UnitPrice = price;
  b.SumPrice = 100 * price;
}

// The bill rows of a specialty file: code and name per row.
std::vector<std::pair<std::string, std::string>> BillRows(const std::string& file) {
  TfoSingleFile f;
  f.SetFileName(file);
  EXPECT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
  std::vector<std::pair<std::string, std::string>> out;
  for (int32_t i = 0; i < f.Section.GetCount(); ++i)
    out.emplace_back(f.Section.GetItem(i)->Rec.Code, f.Section.GetItem(i)->Rec.Name);
  return out;
}

// The texts of every row of a grid view (each row's cells joined).
std::vector<std::string> ViewRowTexts(QTreeView* view) {
  std::vector<std::string> out;
  QAbstractItemModel* m = view->model();
  for (int r = 0; r < m->rowCount(); ++r) {
    std::string row;
    for (int c = 0; c < m->columnCount(); ++c)
      row += m->index(r, c).data().toString().toStdString() + "|";
    out.push_back(row);
  }
  return out;
}

bool AnyRowHas(const std::vector<std::string>& rows, const std::string& text) {
  for (const std::string& r : rows)
    if (r.find(text) != std::string::npos) return true;
  return false;
}

class ImportWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    WriteOpenConfigs(env.app);
    RegisterStdXmlClasses(registry);
    RegisterShiftCodeClasses(registry);
    src = env.root + "xml_src/";
    fs::create_directories(src);
  }

  std::unique_ptr<TFrmChild> NewProject() {
    auto w = OpenNewProject(*env.ctx, io, "综合楼工程", "123456", "某建设单位");
    if (!w) return w;
    AlwaysChoose(*w, 0);  // 建筑
    EXPECT_TRUE(ShowWithKeyboard(*w));
    return w;
  }

  // A standard-interface file of one unit with one specialty holding two bill items (and
  // `moreBills` further ones; with `secondSpecialty`, a second, empty specialty "安装").
  std::string ExportSource(bool secondSpecialty = false, int moreBills = 0) {
    EXPECT_TRUE(TLHProjectFile().CreateNew(src + "Temp.ids"));
    EXPECT_TRUE(TLHMonomialFile().CreateNew(src + "SU"));
    EXPECT_TRUE(TLHSingleFile().CreateNew(src + "SS"));
    EXPECT_TRUE(TLHSingleFile().CreateNew(src + "SS2"));
    WriteSectionFile<TfoSingleFile>(src + "SS", [moreBills](TfoSingleFile& f) {
      AddBill(f, NewGUID(), "010101001001", "平整场地", 3.52);
      AddBill(f, NewGUID(), "010101002001", "挖一般土方", 28.6);
      for (int i = 0; i < moreBills; ++i)
        AddBill(f, NewGUID(), ("0105010" + std::to_string(10000 + i)).c_str(), "现浇混凝土",
                410.0 + i % 50);
    });
    XmlExportTree et;
    et.ProjectName = "外部工程";
    et.ProjectId = "{00000000-0000-0000-0000-00000000000A}";
    et.Units.push_back({"单位", "SU", {{"建筑", "SS"}}});
    if (secondSpecialty) et.Units.back().Specialties.push_back({"安装", "SS2"});
    const std::string file = env.root + "project.xml";
    TXMlExporter ex(registry, et, {src, src, env.app}, "P", file);
    EXPECT_TRUE(ex.Execute());
    return file;
  }

  bool Shown(const std::string& text) const {
    for (const auto& s : io.shown)
      if (s.text == text) return true;
    return false;
  }
  bool ShownStartingWith(const std::string& head) const {
    for (const auto& s : io.shown)
      if (s.text.rfind(head, 0) == 0) return true;
    return false;
  }

  SessionEnv env;
  ScriptedUserIO io;
  SerializerRegistry registry;
  std::string src;
};

TEST_F(ImportWindowTest, XmlImportFromTreeMenuFillsTheFocusedSpecialtysGrids) {
  const std::string xml = ExportSource();
  auto w = NewProject();
  ASSERT_NE(w, nullptr);
  ChooseFromTreeMenu(*w, Root(*w), "MenNewProgram");
  ChooseFromTreeMenu(*w, Root(*w)->child(0), "MenNewUnitA");
  QTreeWidgetItem* spec = Root(*w)->child(0)->child(0);
  ASSERT_NE(spec, nullptr);
  // No longer marked as not available (an action's tooltip is its text then).
  EXPECT_EQ(w->PopMenu()->findChild<QAction*>("XML2")->toolTip(),
            QString::fromUtf8("导入标准接口数据"));

  io.shown.clear();
  io.answers = {Answer::No};  // not saved first
  io.inputs = {xml};
  ChooseFromTreeMenu(*w, spec, "XML2");
  ASSERT_GE(io.shown.size(), 3u);
  EXPECT_EQ(io.shown[0].kind, "yesno");
  EXPECT_EQ(io.shown[0].text, "当前工程是否需要保存？");
  EXPECT_EQ(io.shown[1].kind, "open");
  EXPECT_TRUE(Shown("文件导入成功！\n共导入清单2行。"));  // the file's two bill rows
  EXPECT_FALSE(Shown("文件导入失败！"));

  // The working file and the bill grid of the focused specialty hold the imported rows.
  TProjectSession& s = w->Session();
  const std::string file = s.GetNodeFileName(s.Tree.focused);
  ASSERT_FALSE(file.empty());
  const auto rows = BillRows(file);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].first, "010101001001");
  EXPECT_EQ(rows[1].second, "挖一般土方");
  QTabWidget* pgc = w->PageControl("pgc_Main");
  const int tab = pgc->indexOf(w->findChild<QWidget*>("ts_SubSection"));
  ASSERT_TRUE(pgc->isTabVisible(tab));
  QTest::mouseClick(pgc->tabBar(), Qt::LeftButton, {}, pgc->tabBar()->tabRect(tab).center());
  ASSERT_EQ(pgc->currentIndex(), tab);
  TreeList* bill = s.Grid("TreeList_Section");
  ASSERT_NE(bill, nullptr);
  EXPECT_EQ(bill->PreOrder().size(), 2u);
  const auto texts = ViewRowTexts(w->GridView("TreeList_Section"));
  EXPECT_TRUE(AnyRowHas(texts, "010101001001"));
  EXPECT_TRUE(AnyRowHas(texts, "挖一般土方"));
  w->close();
}

// A file holding a specialty project the tree has no node for: the rest is imported, and the
// result names what was not instead of saying success.
TEST_F(ImportWindowTest, XmlImportNamesTheSpecialtyTheTreeHasNoNodeFor) {
  const std::string xml = ExportSource(true);
  auto w = NewProject();
  ASSERT_NE(w, nullptr);
  ChooseFromTreeMenu(*w, Root(*w), "MenNewProgram");
  ChooseFromTreeMenu(*w, Root(*w)->child(0), "MenNewUnitA");
  QTreeWidgetItem* spec = Root(*w)->child(0)->child(0);
  ASSERT_NE(spec, nullptr);

  io.shown.clear();
  io.answers = {Answer::No};  // not saved first
  io.inputs = {xml};
  ChooseFromTreeMenu(*w, spec, "XML2");
  ASSERT_FALSE(io.shown.empty());
  EXPECT_EQ(
      io.shown.back().text,
      "文件已导入，但以下数据未能导入：\n专业工程“单位/安装”：工程的单位工程中没有对应的专业工程");
  EXPECT_FALSE(ShownStartingWith("文件导入成功！"));
  EXPECT_FALSE(Shown("文件导入失败！"));
  TProjectSession& s = w->Session();
  const auto rows = BillRows(s.GetNodeFileName(s.Tree.focused));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].first, "010101001001");
  w->close();
}

// Watches the progress form: whether it was shown, and the count its bar showed each time the
// bar was painted.
class ProgressWatch : public QObject {
 public:
  bool shown = false;
  std::vector<std::pair<int, int>> painted;  // (completed, total) at each paint of the bar
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o->objectName() == "ProcessBar" && e->type() == QEvent::Show) shown = true;
    if (o->objectName() == "RzProgressBar" && e->type() == QEvent::Paint) {
      auto* bar = qobject_cast<QProgressBar*>(o);
      if (bar) painted.emplace_back(bar->value(), bar->maximum());
    }
    return false;
  }
};

TEST_F(ImportWindowTest, LargeXmlImportShowsTheProgressFormWhileItRuns) {
  const std::string xml = ExportSource(false, 6000);
  auto w = NewProject();
  ASSERT_NE(w, nullptr);
  ChooseFromTreeMenu(*w, Root(*w), "MenNewProgram");
  ChooseFromTreeMenu(*w, Root(*w)->child(0), "MenNewUnitA");
  QTreeWidgetItem* spec = Root(*w)->child(0)->child(0);
  ASSERT_NE(spec, nullptr);

  ProgressWatch watch;
  qApp->installEventFilter(&watch);
  io.shown.clear();
  io.answers = {Answer::No};
  io.inputs = {xml};
  ChooseFromTreeMenu(*w, spec, "XML2");
  qApp->removeEventFilter(&watch);
  EXPECT_TRUE(Shown("文件导入成功！\n共导入清单6002行。"));
  EXPECT_EQ(BillRows(w->Session().GetNodeFileName(w->Session().Tree.focused)).size(), 6002u);

  EXPECT_TRUE(watch.shown);
  // The bar was painted in the middle of the 6,002 bill rows, more than once, counting up.
  std::vector<int> midway;
  for (const auto& [done, total] : watch.painted)
    if (total >= 6002 && done > 0 && done < total) midway.push_back(done);
  ASSERT_GE(midway.size(), 2u);
  EXPECT_TRUE(std::is_sorted(midway.begin(), midway.end()));
  EXPECT_LT(midway.front(), midway.back());
  // Gone before the result is told.
  for (QWidget* top : QApplication::topLevelWidgets())
    EXPECT_FALSE(top->objectName() == "ProcessBar" && top->isVisible());
  w->close();
}

TEST_F(ImportWindowTest, XmlImportOfAMissingFileSaysSoAndImportsNothing) {
  auto w = NewProject();
  ASSERT_NE(w, nullptr);
  io.shown.clear();
  io.answers = {Answer::No};
  io.inputs = {env.root + "nowhere.XML"};
  ChooseFromTreeMenu(*w, Root(*w), "XML2");
  EXPECT_TRUE(Shown("文件不存在,不能导入!"));
  EXPECT_FALSE(ShownStartingWith("文件导入成功！"));
  EXPECT_FALSE(Shown("文件导入失败！"));
  // A file that is not a standard-interface file fails the import.
  const std::string bad = env.root + "bad.XML";
  { std::ofstream(bad) << "<not closed"; }
  io.shown.clear();
  io.answers = {Answer::No};
  io.inputs = {bad};
  ChooseFromTreeMenu(*w, Root(*w), "XML2");
  // One box: the result, where the file is broken, and that nothing changed.
  EXPECT_TRUE(
      Shown("文件导入失败！\n文件已损坏：第1行的XML格式有误（文件不完整或内容有误），不能导入。\n"
            "工程没有改动。"));
  EXPECT_FALSE(ShownStartingWith("文件导入成功！"));
  w->close();
}

// With a column configuration missing, damaged or short of tables, nothing could be merged:
// the import is refused before it starts, naming the file, and no working file changes.
TEST_F(ImportWindowTest, XmlImportWithoutAUsableColumnConfigurationIsRefusedByName) {
  const std::string xml = ExportSource();
  struct Case {
    const char* file;
    const char* damage;  // "remove", "garbage" or "short"
    const char* shown;   // the message, up to its first "，"
  } cases[] = {
      {"ColumnConfig.xml", "remove", "缺少导入列配置文件“{app}CostHub/ColumnConfig.xml”"},
      {"MonomialColumnConfig.xml", "remove",
       "缺少导入列配置文件“{app}CostHub/MonomialColumnConfig.xml”"},
      {"ProjectColumnConfig.xml", "remove",
       "缺少导入列配置文件“{app}CostHub/ProjectColumnConfig.xml”"},
      {"ColumnConfig.xml", "garbage", "导入列配置文件“{app}CostHub/ColumnConfig.xml”无法读取"},
      {"ColumnConfig.xml", "short", "导入列配置文件“{app}CostHub/ColumnConfig.xml”不完整（有3个表"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.damage);
    WriteOpenConfig(env.app, ColumnConfigLevel::Specialty, 16);
    WriteOpenConfig(env.app, ColumnConfigLevel::Monomial, 7);
    WriteOpenConfig(env.app, ColumnConfigLevel::Project, 14);
    const std::string target = env.app + "CostHub/" + c.file;
    if (std::string(c.damage) == "remove") fs::remove(target);
    if (std::string(c.damage) == "garbage") std::ofstream(target, std::ios::trunc) << "<Configs";
    if (std::string(c.damage) == "short") WriteOpenConfig(env.app, ColumnConfigLevel::Specialty, 3);

    auto w = NewProject();
    ASSERT_NE(w, nullptr);
    ChooseFromTreeMenu(*w, Root(*w), "MenNewProgram");
    ChooseFromTreeMenu(*w, Root(*w)->child(0), "MenNewUnitA");
    QTreeWidgetItem* spec = Root(*w)->child(0)->child(0);
    ASSERT_NE(spec, nullptr);
    TProjectSession& s = w->Session();
    s.SaveGridsToTemp();
    s.CommitCurrentNode();
    const std::string specFile = s.GetNodeFileName(s.Tree.focused);
    std::string before;
    ASSERT_TRUE(ReadWholeFile(specFile, before));

    io.shown.clear();
    io.answers = {Answer::No};
    io.inputs = {xml};
    ChooseFromTreeMenu(*w, spec, "XML2");
    std::string expected = c.shown;
    expected.replace(expected.find("{app}"), 5, env.app);
    // One box: the result with the file named under it.
    expected = "文件导入失败！\n" + expected;
    bool named = false;
    for (const auto& m : io.shown) named = named || m.text.rfind(expected, 0) == 0;
    EXPECT_TRUE(named) << expected;
    EXPECT_FALSE(ShownStartingWith("文件导入成功！"));
    std::string after;
    ASSERT_TRUE(ReadWholeFile(specFile, after));
    EXPECT_TRUE(after == before) << "the specialty's working file changed";
    w->close();
  }
}

TEST_F(ImportWindowTest, XmlImportCancelledInTheSaveQuestionsSaveStopsTheCommand) {
  auto w = NewProject();
  ASSERT_NE(w, nullptr);
  io.shown.clear();
  io.answers = {Answer::Yes};  // save first; the save dialog is then cancelled
  ChooseFromTreeMenu(*w, Root(*w), "XML2");
  ASSERT_FALSE(io.shown.empty());
  EXPECT_EQ(io.shown[0].text, "当前工程是否需要保存？");
  for (const auto& shown : io.shown) EXPECT_NE(shown.kind, "open");
  w->close();
}

// ---------------------------------------------------------------------------------------------
// A supplement opened on the bid side, merged with the bidder's existing project
// ---------------------------------------------------------------------------------------------

class SupplementMergeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    WriteOpenConfigs(env.app);
    SetProgramZipSignatures(env.ctx->zipSignatures);
    shared = NewGUID();
    added = NewGUID();
  }

  // The supplement unpacked into the work folder: one unit with one 建筑 specialty whose bill
  // holds the shared item (not priced) and an item new in this supplement (with a 综合单价 of
  // the supplement's own when `addedPrice` is given, its 合价 100 × that).
  void UnpackSupplement(double addedPrice = 0) {
    TProjectTree t;
    auto rec = std::make_unique<TPrjAttri>();
    rec->PasswordDigest = PasswordDigestOf("1");
    rec->ProjectName = "补充";
    rec->ProjectId = projectId;
    t.SetRoot("补充", std::move(rec));
    auto unit = std::make_unique<TProgramAttri>();
    unit->UnitName = "单位";
    unit->UnitId = "UNIT1";
    auto* u = t.AddUnit("单位", std::move(unit));
    auto spec = std::make_unique<TUnitAttri>();
    spec->SpecialtyName = "建筑";
    spec->SpecialtyType = 1;
    spec->FileId = "SPEC1";
    t.AddSpecialty(u, "建筑", std::move(spec));
    t.RebuildLists();
    TIndexHeader h;
    h.fileState = 3;  // a supplement
    const std::string work = env.ctx->WorkDir();
    ASSERT_TRUE(WriteFileAtomic(work + "S.idx", EncodeIndexFile(t, h)));
    fs::create_directories(work + "S");
    ASSERT_TRUE(TLHProjectFile().CreateNew(work + "S.ids"));
    ASSERT_TRUE(TLHMonomialFile().CreateNew(work + "S/UNIT1"));
    ASSERT_TRUE(TLHSingleFile().CreateNew(work + "S/SPEC1"));
    WriteSectionFile<TfoSingleFile>(work + "S/SPEC1", [&](TfoSingleFile& f) {
      AddBill(f, shared, "010101001001", "平整场地", 0);
      f.Section.GetItem(0)->Rec.FlagLock = 3;
      AddBill(f, added, "010101003001", "挖沟槽土方", addedPrice);
      f.Section.GetItem(1)->Rec.FlagLock = 3;
    });
  }

  // The bidder's packed project of the same tree, the shared item priced; `more` adds to its
  // bill.
  std::string PackExisting(const std::function<void(TfoSingleFile&)>& more = {}) {
    const std::string folder = env.root + "existing/";
    fs::create_directories(folder + projectId);
    EXPECT_TRUE(TLHProjectFile().CreateNew(folder + projectId + ".ids"));
    EXPECT_TRUE(TLHMonomialFile().CreateNew(folder + projectId + "/UNIT1"));
    EXPECT_TRUE(TLHSingleFile().CreateNew(folder + projectId + "/SPEC1"));
    WriteSectionFile<TfoSingleFile>(folder + projectId + "/SPEC1", [&](TfoSingleFile& f) {
      AddBill(f, shared, "010101001001", "平整场地", 12.5);
      f.Section.GetItem(0)->Rec.FlagLock = 6;
      if (more) more(f);
    });
    const std::string pack = env.root + "old.LH";
    std::string error;
    EXPECT_TRUE(ZipProject(env.ctx->zipSignatures, pack, "", projectId, folder, &error)) << error;
    return pack;
  }

  // Answers "选择已有工程文件" as the user would: the existing file typed in, then 确定 (or 取消).
  void AnswerPackDialog(const std::string& file, bool ok) {
    QTimer::singleShot(0, [this, file, ok] {
      TPackDialog* dialog = nullptr;
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<TPackDialog*>(top); d && d->isVisible()) dialog = d;
      if (!dialog) return AnswerPackDialog(file, ok);  // not shown yet
      dialogSeen = true;
      packFileShown = dialog->PackFile()->text().toStdString();
      QTest::keyClicks(dialog->LHFileName(), QString::fromStdString(file));
      auto* button = dialog->findChild<QPushButton*>(ok ? "BitBtn1" : "BitBtn2");
      QTest::mouseClick(button, Qt::LeftButton);
    });
  }

  SessionEnv env{false};
  ScriptedUserIO io;
  std::string projectId = "{0A1B2C3D-0000-4000-8000-00000000AB01}";
  TGUID shared{}, added{};
  bool dialogSeen = false;
  std::string packFileShown;
};

TEST_F(SupplementMergeTest, ChosenExistingProjectIsMergedIntoTheSupplementAfterTheLoad) {
  UnpackSupplement();
  const std::string pack = PackExisting();
  const std::string supplement = env.app + "s.LHB";
  AnswerPackDialog(pack, true);
  auto w = TFrmChild::Open(*env.ctx, io, nullptr, supplement, "1");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(dialogSeen);
  EXPECT_EQ(packFileShown, supplement);
  for (const auto& shown : io.shown)
    EXPECT_NE(shown.text, "合并已有工程的功能尚未提供，本次只打开补充文件。");

  // The supplement's bill with the bidder's price on the shared item; the new item stays.
  TProjectSession& s = w->Session();
  TProjectNode* spec = s.Tree.Root()->children.at(0)->children.at(0).get();
  const std::string file = s.GetNodeFileName(spec);
  ASSERT_FALSE(file.empty());
  TfoSingleFile back;
  back.SetFileName(file);
  ASSERT_TRUE(back.ReadHeader() && back.LoadTables()) << back.LastError();
  bool sharedPriced = false, addedKept = false;
  for (int32_t i = 0; i < back.Section.GetCount(); ++i) {
    const FBFXRecord& r = back.Section.GetItem(i)->Rec;
    if (r.UniqueCode == shared) sharedPriced = r.UnitPrice == 12.5;
    if (r.UniqueCode == added) addedKept = r.Code == "010101003001";
  }
  EXPECT_TRUE(sharedPriced);
  EXPECT_TRUE(addedKept);
  // The item new in the supplement is named as still to be priced (the only 建筑 of the tree:
  // without its unit).
  std::vector<std::string> informed;
  for (const auto& shown : io.shown)
    if (shown.kind == "inform") informed.push_back(shown.text);
  EXPECT_EQ(informed, std::vector<std::string>{"已有工程文件“old.LH”已合并到当前工程，但：\n"
                                               "以下1条清单为新增清单，尚无报价：\n"
                                               "“建筑”：010101003001 挖沟槽土方"});
  // Nothing left over in the work folder from unpacking the existing project.
  EXPECT_FALSE(fs::exists(env.ctx->WorkDir() + projectId + ".ids"));
  w->close();
}

// An earlier project that cannot be merged, wholly or in part: the supplement opens, and the
// user is told (naming the chosen file) what was not carried over.
TEST_F(SupplementMergeTest, AFailedMergeSaysWhatWasNotMerged) {
  struct Case {
    const char* what;
    std::function<std::string()> make;  // the packed file offered in the dialog
    std::string message;
    rlim_t sizeLimit = 0;  // a limit on the size of the files written while the supplement opens
  };
  const Case cases[] = {
      {"not a package",
       [this] {
         const std::string file = env.root + "old.LH";
         std::ofstream(file, std::ios::binary) << "no zip at all";
         return file;
       },
       "已有工程文件“old.LH”已损坏或不是工程文件，未能合并，其中的报价没有带入当前工程。\n"
       "工程没有改动。"},
      {"damaged bill section",
       [this] {
         PackExisting();
         // Unpack, give the specialty's bill a record count larger than it holds, pack again.
         const std::string folder = env.root + "existing/";
         TLHSingleFile f;
         f.SetFileName(folder + projectId + "/SPEC1");
         EXPECT_TRUE(f.ReadDirectory()) << f.LastError();
         std::string bytes;
         EXPECT_TRUE(ReadWholeFile(f.FileName, bytes));
         const int32_t many = 1000;
         std::memcpy(bytes.data() + f.Section.Offset + 8, &many, 4);
         EXPECT_TRUE(WriteFileAtomic(f.FileName, bytes));
         const std::string pack = env.root + "old.LH";
         std::string error;
         EXPECT_TRUE(ZipProject(env.ctx->zipSignatures, pack, "", projectId, folder, &error))
             << error;
         return pack;
       },
       // The bill was the only part with rows: nothing came in, and the part is named.
       "已有工程文件“old.LH”没有合并任何数据，其中的报价没有带入当前工程：\n    专业工程“建筑”\n"
       "工程没有改动。"},
      // A file from another party is bounded like a package: one member inflating to 2 MB
      // against a bound of 1 MB is refused from the directory, before anything is written.
      {"over the unpacked size allowed",
       [this] {
         IniFile ini(env.ctx->AppPath() + "Config.ini");
         ini.WriteInteger("Other", "PackageMaxSize", 1);  // megabytes
         EXPECT_TRUE(ini.UpdateFile());
         const std::string file = env.root + "old.LH";
         ZipWriter zw(env.ctx->zipSignatures);
         std::string err;
         EXPECT_TRUE(zw.Create(file, &err)) << err;
         EXPECT_TRUE(zw.AddBytes(std::string(size_t(2) << 20, '\0'), projectId + ".ids", 1700000000,
                                 false, &err))
             << err;
         EXPECT_TRUE(zw.Finish(&err)) << err;
         return file;
       },
       // Exactly 2 MiB declared: 2 MB.
       "文件“old.LH”解压后有 2 MB，超过了允许的 1 MB（Config.ini [Other] PackageMaxSize），"
       "不能打开！\n已有工程文件“old.LH”未能合并，其中的报价没有带入当前工程。\n工程没有改动。"},
      // A sound project whose unpacking the computer refuses (a member larger than the files
      // it may write; the way back, of small files, is taken): the reason is the computer's.
      {"sound, its unpacking refused by the computer",
       [this] {
         IniFile ini(env.ctx->AppPath() + "Config.ini");
         ini.WriteInteger("Other", "PackageMaxSize", 64);  // megabytes: the file is allowed
         EXPECT_TRUE(ini.UpdateFile());
         fs::create_directories(env.root + "existing/");
         EXPECT_TRUE(
             WriteFileAtomic(env.root + "existing/ZBSM.pdf", std::string(size_t(2) << 20, '\0')));
         return PackExisting();
       },
       "不能把“old.LH”解压到工作文件夹（文件超过了系统允许的大小），请解除系统对文件大小的限制后"
       "再合并。\n已有工程文件“old.LH”未能合并，其中的报价没有带入当前工程。\n工程没有改动。",
       rlim_t(1) << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (auto& e : fs::directory_iterator(env.ctx->WorkDir())) fs::remove_all(e.path());
    io.shown.clear();
    dialogSeen = false;
    UnpackSupplement();
    const std::string pack = c.make();
    AnswerPackDialog(pack, true);
    std::optional<test::FileSizeLimit> limit;
    if (c.sizeLimit) {
      limit.emplace(c.sizeLimit);
      ASSERT_TRUE(limit->ok());
    }
    auto w = TFrmChild::Open(*env.ctx, io, nullptr, env.app + "s.LHB", "1");
    limit.reset();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(dialogSeen);
    if (c.sizeLimit)  // a sound file is not blamed for the computer
      for (const auto& shown : io.shown)
        EXPECT_EQ(shown.text.find("已损坏或不是工程文件"), std::string::npos) << shown.text;
    std::vector<std::string> texts;
    for (const auto& shown : io.shown) texts.push_back(shown.text);
    EXPECT_NE(std::find(texts.begin(), texts.end(), c.message), texts.end())
        << (texts.empty() ? std::string("nothing shown") : texts.back());
    // The supplement itself is open with its own rows.
    TProjectSession& s = w->Session();
    TfoSingleFile back;
    back.SetFileName(s.GetNodeFileName(s.Tree.Root()->children.at(0)->children.at(0).get()));
    ASSERT_TRUE(back.ReadHeader() && back.LoadTables()) << back.LastError();
    EXPECT_EQ(back.Section.GetCount(), 2);
    io.answers = {Answer::No};
    w->close();
  }
}

// The bidder's item the supplement deleted is named with what it was priced at: its 合价, or its
// 综合单价 where no calculation has made a 合价 yet (an item priced and not calculated loses its
// price all the same); an item without a price loses nothing and is not named. An item new in
// the supplement is said as the bill shows it: without figures, "尚无报价"; with the
// supplement's own price (the tender's), that price named as the supplement's, not the bid's.
TEST_F(SupplementMergeTest, WhatTheMergeDoesNotCarryIsNamedWithTheFiguresItHad) {
  struct Case {
    const char* what;
    double removedPrice, removedSum;  // the bid's 挖基坑土方 (-1: no 合价)
    double addedPrice;                // the supplement's own 综合单价 of 挖沟槽土方
    std::string said;
  };
  const std::string heading = "已有工程文件“old.LH”已合并到当前工程，但：\n";
  const std::string bare = "以下1条清单为新增清单，尚无报价：\n“建筑”：010101003001 挖沟槽土方";
  const Case cases[] = {
      {"priced and calculated: its 合价", 40, 4000, 0,
       heading + "以下1条清单已按补充文件删除，其报价（合价共4,000.00）不再计入：\n" +
           "“建筑”：010101004001 挖基坑土方（合价4,000.00）\n" + bare},
      {"priced by its 综合单价 alone", 40, -1, 0,
       heading + "以下1条清单已按补充文件删除，其报价不再计入：\n" +
           "“建筑”：010101004001 挖基坑土方（综合单价40.00）\n" + bare},
      {"not priced: not named", 0, -1, 0, heading + bare},
      // 100 × 380 = 38,000.00.
      {"the new item with the supplement's price", 0, -1, 380,
       heading + "以下1条清单为新增清单，尚未报价（所示价格为补充文件所带）：\n" +
           "“建筑”：010101003001 挖沟槽土方（综合单价380.00，合价38,000.00）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (auto& e : fs::directory_iterator(env.ctx->WorkDir())) fs::remove_all(e.path());
    io.shown.clear();
    UnpackSupplement(c.addedPrice);
    const std::string pack = PackExisting([&c](TfoSingleFile& f) {
      AddBill(f, NewGUID(), "010101004001", "挖基坑土方", c.removedPrice);
      FBFXRecord& r = f.Section.GetItem(f.Section.GetCount() - 1)->Rec;
      r.SumPrice = c.removedSum;
      r.FlagLock = 6;
    });
    AnswerPackDialog(pack, true);
    auto w = TFrmChild::Open(*env.ctx, io, nullptr, env.app + "s.LHB", "1");
    ASSERT_NE(w, nullptr);
    std::vector<std::string> informed;
    for (const auto& shown : io.shown)
      if (shown.kind == "inform") informed.push_back(shown.text);
    EXPECT_EQ(informed, std::vector<std::string>{c.said});
    io.answers = {Answer::No};
    w->close();
  }
}

TEST_F(SupplementMergeTest, CancelledChoiceOpensTheSupplementAlone) {
  UnpackSupplement();
  const std::string pack = PackExisting();
  AnswerPackDialog(pack, false);
  auto w = TFrmChild::Open(*env.ctx, io, nullptr, env.app + "s.LHB", "1");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(dialogSeen);
  TProjectSession& s = w->Session();
  TProjectNode* spec = s.Tree.Root()->children.at(0)->children.at(0).get();
  TfoSingleFile back;
  back.SetFileName(s.GetNodeFileName(spec));
  ASSERT_TRUE(back.ReadHeader() && back.LoadTables()) << back.LastError();
  ASSERT_EQ(back.Section.GetCount(), 2);
  EXPECT_EQ(back.Section.GetItem(0)->Rec.UnitPrice, 0);
  w->close();
}

}  // namespace
}  // namespace tl::test
