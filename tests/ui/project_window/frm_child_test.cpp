// The project window offscreen: pages and grids by name, the tree's commands and menu, the
// résumé pages, the explanation PDFs, the close question and a project that comes back the same
// after close and reopen.
#include "tenderloom/ui/project_window/frm_child.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <fstream>

#include "childwin_env.h"
#include "tenderloom/base/files.h"
#include "tenderloom/project/explain_pdf.h"
#include "tenderloom/project/index_file.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/project/resume_record.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/ui/project_window/explain_pdf_view.h"
#include "tenderloom/ui/project_window/resume_pages.h"
#include "tenderloom/ui/widgets/tree_list_model.h"
#include "tests/common/root_proof.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/temp_folder.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

QString Q(const char* s) { return QString::fromUtf8(s); }

std::vector<std::string> TreeTexts(const QTreeWidget& tree) {
  std::vector<std::string> out;
  for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(&tree)); *it; ++it) {
    int depth = 0;
    for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) ++depth;
    out.push_back(std::to_string(depth) + ":" + (*it)->text(0).toStdString());
  }
  return out;
}

class ChildWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { App(); }

  std::unique_ptr<TFrmChild> NewProject(const std::string& password = "123456") {
    TPrjAttri attri;
    attri.ProjectName = "综合楼工程";
    attri.BuildCompany = "某建设单位";
    attri.PasswordDigest = PasswordDigestOf(password);
    auto w = TFrmChild::Open(*env.ctx, io, &attri, "", "");
    if (w) {
      w->ChooseDiscipline = [this](int& index) {
        if (disciplines.empty()) return false;
        index = disciplines.front();
        disciplines.erase(disciplines.begin());
        return true;
      };
      w->resize(1100, 700);
    }
    return w;
  }

  // Fills the bill page of the focused specialty with a chapter and two items.
  void FillBill(TFrmChild& w) {
    TProjectSession& s = w.Session();
    QTabWidget* pgc = w.PageControl("pgc_Main");
    pgc->setCurrentWidget(pgc->findChild<QWidget*>("ts_SubSection"));
    TreeList& bill = *s.Grid("TreeList_Section");
    const int code = bill.FindColumnByCaption("项目编码"), name = bill.FindColumnByCaption("项目名称"),
              price = bill.FindColumnByCaption("综合单价(元)");
    const char* rows[][3] = {{"0101", "土石方工程", ""},
                             {"010101001001", "平整场地", "3.52"},
                             {"010101002001", "挖一般土方", "28.6"}};
    for (auto& r : rows) {
      TreeListNode* n = s.AppendRow(bill);
      ASSERT_NE(n, nullptr);
      n->SetText(size_t(code), r[0]);
      n->SetText(size_t(name), r[1]);
      n->SetText(size_t(price), r[2]);
    }
    s.SectionModified = true;
  }

  SessionEnv env;
  ScriptedUserIO io;
  std::vector<int> disciplines;
};

TEST_F(ChildWindowTest, BuildsEveryPageWithItsGridByName) {
  auto w = NewProject();
  ASSERT_NE(w, nullptr);
  QTabWidget* pgc = w->findChild<QTabWidget*>("pgc_Main");
  ASSERT_NE(pgc, nullptr);
  const auto mainPages = PagesOf("pgc_Main");
  ASSERT_EQ(pgc->count(), 38);
  for (int i = 0; i < pgc->count(); ++i)
    EXPECT_EQ(pgc->widget(i)->objectName().toStdString(), mainPages[size_t(i)]->sheet);
  for (const TPageInfo& p : ProjectPages()) {
    auto* sheet = w->findChild<QWidget*>(Q(p.sheet));
    ASSERT_NE(sheet, nullptr) << p.sheet;
    auto* control = w->findChild<QTabWidget*>(Q(p.pageControl));
    ASSERT_NE(control, nullptr) << p.pageControl;
    EXPECT_EQ(control->indexOf(sheet), p.index) << p.sheet;
    if (p.grid && *p.grid) {
      auto* view = sheet->findChild<QTreeView*>(Q(p.grid));
      ASSERT_NE(view, nullptr) << p.grid;
      auto* model = qobject_cast<TTreeListModel*>(view->model());
      ASSERT_NE(model, nullptr) << p.grid;
      EXPECT_EQ(&model->Grid(), w->Session().Grid(p.grid));
      EXPECT_EQ(model->columnCount(), int(w->Session().Grid(p.grid)->ColumnCount()));
    }
  }
  // Every grid of the session is shown somewhere.
  for (const TGridInfo& g : ProjectGrids()) EXPECT_NE(w->GridView(Q(g.name)), nullptr) << g.name;
  for (const char* name : {"TreeListProject", "dxDBGridSectionRCJ", "edtWorkPrjName", "dxEdit1",
                           "edtWorkPrjSum", "EdtMName", "EdtMSameCount", "edtUnitName",
                           "SEUnitQty", "rbUnitPrice", "rbSumprice", "pnlZBSMMain",
                           "Panel_TBSMMain", "Btn_ImportZBSMPDF", "Btn_ZBSMClear",
                           "Btn_ImportTBSM", "Btn_ClearTBSM", "ts_Builder", "ts_Quality",
                           "ts_Safe", "dxEdtPName", "dxMemoTInfo", "dxEdtBSchool", "dxEdtQEdu",
                           "dxEdtSIDCard", "SpeedButton114", "btn44"})
    EXPECT_NE(w->findChild<QWidget*>(name), nullptr) << name;
  for (const char* name : {"MenNewProgram", "MenNewUnitA", "MenDelNode", "Rename",
                           "MenPrjProperty", "N2", "XML2", "N8", "N9"})
    EXPECT_NE(w->PopMenu()->findChild<QAction*>(name), nullptr) << name;
  // The whole project's pages show at the root, with the captions of Config.ini.
  EXPECT_EQ(w->windowTitle(), Q("综合楼工程"));
  EXPECT_EQ(TreeTexts(*w->TreeListProject()), std::vector<std::string>{"0:综合楼工程"});
  EXPECT_TRUE(pgc->isTabVisible(pgc->indexOf(w->findChild<QWidget*>("ts_PrjInfo"))));
  EXPECT_FALSE(pgc->isTabVisible(pgc->indexOf(w->findChild<QWidget*>("ts_SubSection"))));
  EXPECT_EQ(pgc->currentWidget()->objectName(), "ts_PrjInfo");
  // The project information grid shows the template rows with the project's name.
  auto* info = w->GridView("TreeList_ProjectInfo");
  EXPECT_EQ(info->model()->rowCount(), int(w->Session().Grid("TreeList_ProjectInfo")->TopCount()));
}

TEST_F(ChildWindowTest, TreeCommandsAddUnitsAndSpecialtiesAndTheMenuFollowsTheLevel) {
  auto w = NewProject();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->PrepareContextMenu());
  auto action = [&](const char* n) { return w->PopMenu()->findChild<QAction*>(n); };
  EXPECT_TRUE(action("MenNewProgram")->isEnabled());
  EXPECT_FALSE(action("MenNewUnitA")->isEnabled());
  EXPECT_FALSE(action("MenDelNode")->isEnabled());

  w->ActNewProgramExecute();
  disciplines = {0, 2};
  w->ActNewUnitAExecute();  // 建筑 under the new unit
  w->ActNewUnitAExecute();  // 安装 beside it (focus is on the first specialty)
  EXPECT_EQ(TreeTexts(*w->TreeListProject()),
            (std::vector<std::string>{"0:综合楼工程", "1:单位工程", "2:建筑", "2:安装"}));
  TProjectNode* focused = w->Session().Tree.focused;
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(focused->level, 2);
  EXPECT_EQ(w->TreeListProject()->currentItem()->text(0), Q("安装"));
  // A specialty's menu: no new unit, new specialty and delete allowed.
  ASSERT_TRUE(w->PrepareContextMenu());
  EXPECT_FALSE(action("MenNewProgram")->isEnabled());
  EXPECT_TRUE(action("MenNewUnitA")->isEnabled());
  EXPECT_TRUE(action("MenDelNode")->isEnabled());
  // The specialty pages are shown, the whole project's are not.
  QTabWidget* pgc = w->PageControl("pgc_Main");
  EXPECT_TRUE(pgc->isTabVisible(pgc->indexOf(w->findChild<QWidget*>("ts_SubSection"))));
  EXPECT_FALSE(pgc->isTabVisible(pgc->indexOf(w->findChild<QWidget*>("ts_PrjInfo"))));
  EXPECT_EQ(w->findChild<QLineEdit*>("edtUnitName")->text(), Q("安装"));
  // The summary grid got the unit's fee row.
  EXPECT_EQ(w->GridView("TreeList_WorkPrjInfo")->model()->rowCount(),
            int(w->Session().Grid("TreeList_WorkPrjInfo")->TopCount()));

  // A cancelled discipline dialog adds nothing.
  w->ActNewUnitAExecute();
  EXPECT_EQ(w->TreeListProject()->topLevelItem(0)->child(0)->childCount(), 2);

  // Clicking the unit runs the node change: the unit's pages and edits.
  QTreeWidgetItem* unit = w->TreeListProject()->topLevelItem(0)->child(0);
  w->TreeListProject()->setCurrentItem(unit);
  EXPECT_EQ(w->Session().Tree.focused->level, 1);
  EXPECT_EQ(w->findChild<QLineEdit*>("dxEdit1")->text(), "1");
  // Same-count box: 0 becomes 1 on leaving it.
  auto* count = w->findChild<QLineEdit*>("dxEdit1");
  count->setText("0");
  emit count->editingFinished();
  EXPECT_EQ(count->text(), "1");
  EXPECT_EQ(w->findChild<QLineEdit*>("EdtMSameCount")->text(), "1");

  // Delete the unit with its specialties (answer Yes).
  io.answers = {Answer::Yes};
  w->MenDelNodeClick();
  EXPECT_EQ(TreeTexts(*w->TreeListProject()), std::vector<std::string>{"0:综合楼工程"});
  EXPECT_EQ(w->Session().DeletedNodeFiles.size(), 3u);
}

TEST_F(ChildWindowTest, RenamingTrimsAndRefusesEmptyNames) {
  auto w = NewProject();
  ASSERT_NE(w, nullptr);
  QTreeWidgetItem* root = w->TreeListProject()->topLevelItem(0);
  root->setText(0, Q("  新名称 "));
  EXPECT_EQ(root->text(0), Q("新名称"));
  EXPECT_EQ(w->windowTitle(), Q("新名称"));
  root->setText(0, "   ");
  EXPECT_EQ(root->text(0), Q("新名称"));
}

TEST_F(ChildWindowTest, ResumePagesImportExportAndKeepTheRecordCurrent) {
  auto w = NewProject();
  ASSERT_NE(w, nullptr);
  TProjectSession& s = w->Session();
  // Typing into the quality staff's 学历 box changes only that record.
  w->findChild<QLineEdit*>("dxEdtQEdu")->setText(Q("大专"));
  EXPECT_EQ(ResumeFieldsFromRecord(TResumeKind::Quality, s.ResumeRecords[3]).Edu, "大专");
  EXPECT_EQ(ResumeFieldsFromRecord(TResumeKind::Builder, s.ResumeRecords[2]).Edu, "");
  EXPECT_EQ(s.ResumeRecords[3].size(), 11847u);

  // A 300-character name is kept as its first 255 bytes.
  auto* name = w->findChild<QLineEdit*>("dxEdtPName");
  name->setText(QString(300, 'N'));
  EXPECT_EQ(ResumeFieldsFromRecord(TResumeKind::ProjectLeader, s.ResumeRecords[0]).Name,
            std::string(255, 'N'));
  w->findChild<QPlainTextEdit*>("dxMemoPInfo")->setPlainText(Q("第一行\n第二行"));
  EXPECT_EQ(ResumeFieldsFromRecord(TResumeKind::ProjectLeader, s.ResumeRecords[0]).Info,
            "第一行\r\n第二行");

  // Export, change the box, import back.
  const std::string file = env.root + "leader";
  io.inputs = {file};
  w->findChild<QPushButton*>("SpeedButton113")->click();
  ASSERT_EQ(io.shown.back().text, "导出成功!");
  EXPECT_EQ(fs::file_size(file + ".XMFZR"), 12103u);
  name->setText(Q("李四"));
  io.inputs = {file + ".XMFZR"};
  w->findChild<QPushButton*>("SpeedButton114")->click();
  EXPECT_EQ(io.shown.back().text, "导入成功");
  EXPECT_EQ(name->text(), QString(255, 'N'));
  EXPECT_EQ(w->findChild<QPlainTextEdit*>("dxMemoPInfo")->toPlainText(), Q("第一行\n第二行"));

  // An 11,000-byte file fails and changes nothing; a missing file says so.
  std::ofstream(env.root + "short.XMFZR", std::ios::binary) << std::string(11000, 'a');
  const std::string before = s.ResumeRecords[0];
  io.inputs = {env.root + "short.XMFZR"};
  w->findChild<QPushButton*>("SpeedButton114")->click();
  EXPECT_EQ(io.shown.back().text, "导入失败");
  EXPECT_EQ(s.ResumeRecords[0], before);
  io.inputs = {env.root + "none.XMFZR"};
  w->findChild<QPushButton*>("SpeedButton114")->click();
  EXPECT_EQ(io.shown.back().text, "文件不存在,不能导入!");
  // An export into a folder that does not exist fails with the message, saying why.
  io.inputs = {env.root + "no/such/dir/x.AQY"};
  w->findChild<QPushButton*>("btn44")->click();
  EXPECT_EQ(io.shown.back().text,
            "导出失败!不能写入文件“x.AQY”（文件夹不存在），请换一个存在的文件夹后再导出。");
}

TEST_F(ChildWindowTest, ExplanationPdfImportShowReplaceClear) {
  {
    IniFile ini(env.app + "Config.ini");
    ini.WriteInteger("BZSM", "ts_baseinfo", 1);
    ini.UpdateFile();
  }
  auto w = NewProject();
  ASSERT_NE(w, nullptr);
  QTabWidget* pgc = w->PageControl("pgc_Main");
  pgc->setCurrentWidget(w->findChild<QWidget*>("ts_baseinfo"));
  auto* import = w->findChild<QPushButton*>("Btn_ImportZBSMPDF");
  ASSERT_TRUE(import->isEnabled());
  const std::string first = env.root + "first.pdf", second = env.root + "second.pdf";
  MakePdf(first, 2, "first");
  MakePdf(second, 3, "second");
  const std::string stored = env.ctx->WorkDir() + "ZBSM.pdf";

  io.inputs = {first};
  import->click();
  ASSERT_TRUE(fs::exists(stored));
  EXPECT_TRUE(w->PdfDescriptions().IsShown("ZBSM"));
  TPdfView* view = w->PdfContainers().Viewer("ZBSM");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->PageCount(), 2);
  EXPECT_EQ(view->parentWidget(), w->findChild<QWidget*>("pnlZBSMMain"));

  // A second import closes the first viewer, replaces the file and shows the new one.
  io.inputs = {second};
  import->click();
  ASSERT_NE(w->PdfContainers().Viewer("ZBSM"), nullptr);
  EXPECT_EQ(w->PdfContainers().Viewer("ZBSM")->PageCount(), 3);
  std::string a, b;
  ReadWholeFile(stored, a);
  ReadWholeFile(second, b);
  EXPECT_EQ(a, b);
  EXPECT_EQ(w->findChildren<TPdfView*>().size(), 1);

  // Choosing the project's own copy keeps it.
  io.inputs = {stored};
  import->click();
  ASSERT_TRUE(fs::exists(stored));
  EXPECT_TRUE(w->PdfDescriptions().IsShown("ZBSM"));

  // A chosen file that vanished: the warning, and the document there stays, shown.
  io.inputs = {env.root + "gone.pdf"};
  import->click();
  EXPECT_EQ(io.shown.back().text, "文件【" + env.root + "gone.pdf不存在");
  ReadWholeFile(stored, a);
  EXPECT_EQ(a, b);
  EXPECT_TRUE(w->PdfDescriptions().IsShown("ZBSM"));
  ASSERT_NE(w->PdfContainers().Viewer("ZBSM"), nullptr);
  EXPECT_EQ(w->PdfContainers().Viewer("ZBSM")->PageCount(), 3);

  // Clear.
  io.inputs = {first};
  import->click();
  ASSERT_TRUE(w->PdfDescriptions().IsShown("ZBSM"));
  w->findChild<QPushButton*>("Btn_ZBSMClear")->click();
  EXPECT_FALSE(fs::exists(stored));
  EXPECT_EQ(w->PdfContainers().Viewer("ZBSM"), nullptr);

  // The bid explanation on its page; closing the window deletes both files.
  pgc->setCurrentWidget(w->findChild<QWidget*>("ts_baseinfo2"));
  io.inputs = {first, second};
  w->Btn_ImportTBSMClick();
  w->Btn_ImportZBSMPDFClick();
  EXPECT_TRUE(fs::exists(env.ctx->WorkDir() + "TBSM.pdf"));
  EXPECT_TRUE(fs::exists(stored));
  io.answers = {Answer::No};
  EXPECT_TRUE(w->close());
  EXPECT_FALSE(fs::exists(env.ctx->WorkDir() + "TBSM.pdf"));
  EXPECT_FALSE(fs::exists(stored));
}

TEST_F(ChildWindowTest, DamagedPdfIsNotShownAndSaysSo) {
  auto w = NewProject();
  ASSERT_NE(w, nullptr);
  std::ofstream(env.root + "bad.pdf") << "not a pdf";
  io.inputs = {env.root + "bad.pdf"};
  w->Btn_ImportZBSMPDFClick();
  EXPECT_FALSE(w->PdfDescriptions().IsShown("ZBSM"));
  EXPECT_EQ(w->PdfContainers().Viewer("ZBSM"), nullptr);
  EXPECT_EQ(io.shown.back().text, "文件【" + env.root +
                                      "bad.pdf】不是可以打开的PDF文件，不能导入。"
                                      "请选择一个可以打开的PDF文件后再导入。");
  EXPECT_EQ(io.shown.back().icon, MsgKind::Warning);
  EXPECT_FALSE(fs::exists(env.ctx->WorkDir() + "ZBSM.pdf"));
}

TEST(PdfButtons, ConfigAndFinalStateDecide) {
  SessionEnv env;
  EXPECT_EQ(PdfButtonStateFor(env.app + "none/", "ts_baseinfo", false), std::nullopt);
  IniFile ini(env.app + "Config.ini");
  ini.WriteInteger("BZSM", "ts_baseinfo", 1);
  ini.WriteInteger("BZSM", "ts_baseinfo2", 0);
  ini.UpdateFile();
  struct Case {
    const char* sheet;
    bool final;
    TPdfButtonState want;
  } cases[] = {
      {"ts_baseinfo", false, {true, true, true, true}},
      {"ts_baseinfo", true, {false, true, true, true}},  // cleared but not imported
      {"ts_baseinfo2", false, {false, false, false, false}},
      {"ts_PrjInfo", false, {false, false, false, false}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PdfButtonStateFor(env.app, c.sheet, c.final), c.want) << c.sheet << c.final;
}

TEST(PdfOperator, ShowAndCloseOnlyExistingFiles) {
  SessionEnv env;
  struct Host : IPdfViewerHost {
    std::vector<std::string> calls;
    bool OpenViewer(const std::string& n, const std::string&, const std::string& p) override {
      calls.push_back("open " + n + " " + p);
      return true;
    }
    void CloseViewer(const std::string& n) override { calls.push_back("close " + n); }
    bool CanOpen(const std::string&) const override { return true; }
  } host;
  TPDFDescriptionOperator op(env.ctx->WorkDir(), &host);
  EXPECT_EQ(TPDFDescriptionOperator::KindOf("zbsm"), 0);
  EXPECT_EQ(TPDFDescriptionOperator::KindOf("TBSM"), 1);
  op.Show("TBSM", "Panel_TBSMMain");
  op.Close("TBSM");
  EXPECT_TRUE(host.calls.empty());
  EXPECT_FALSE(op.IsShown("TBSM"));
  fs::create_directories(env.ctx->WorkDir());
  MakePdf(op.GetFileName("TBSM"), 1);
  op.Show("TBSM", "Panel_TBSMMain");
  EXPECT_TRUE(op.IsShown("TBSM"));
  EXPECT_FALSE(op.IsShown("ZBSM"));
  op.Close("TBSM");
  EXPECT_EQ(host.calls, (std::vector<std::string>{"open TBSM Panel_TBSMMain", "close TBSM"}));
  EXPECT_FALSE(op.Exists("TBSM"));
}

// 导入 of a sound explanation onto a work folder whose disk takes no more: the import says so with
// the disk's reason and the way out, naming the file chosen, under the warning icon; the earlier
// explanation stays byte for byte. As root only (the disk is a small file system mounted there).
TEST(PdfOperator, AnImportTheDiskRefusesSaysWhyAndKeepsTheEarlierOne) {
  TempFolder root;
  const std::string work = root.path() + "我的工程/", chosen = root.path() + "说明.pdf";
  fs::create_directories(work);
  SmallDisk disk(work, "size=64k");
  if (!disk.ok()) GTEST_SKIP() << "no file system can be mounted here";
  struct Host : IPdfViewerHost {
    bool OpenViewer(const std::string&, const std::string&, const std::string&) override {
      return true;
    }
    void CloseViewer(const std::string&) override {}
    bool CanOpen(const std::string&) const override { return true; }
  } host;
  TPDFDescriptionOperator op(work, &host);
  MakePdf(op.GetFileName("ZBSM"), 1);
  std::ifstream earlierIn(op.GetFileName("ZBSM"), std::ios::binary);
  const std::string earlier{std::istreambuf_iterator<char>(earlierIn), {}};
  ASSERT_FALSE(earlier.empty());
  MakePdf(chosen, 3);
  FillDisk(work + "填充");
  ScriptedUserIO io;
  EXPECT_FALSE(op.Import("ZBSM", chosen, io));
  ASSERT_EQ(io.shown.size(), 1u);
  const std::string head = "文件【" + chosen + "】未能导入：";
  EXPECT_EQ(io.shown[0].text.rfind(head, 0), 0u) << io.shown[0].text;
  EXPECT_NE(io.shown[0].text.find("磁盘空间不足"), std::string::npos) << io.shown[0].text;
  const std::string tail = "\n原有的说明文件保持不变。";
  ASSERT_GE(io.shown[0].text.size(), tail.size());
  EXPECT_EQ(io.shown[0].text.substr(io.shown[0].text.size() - tail.size()), tail);
  EXPECT_EQ(io.shown[0].icon, MsgKind::Warning);
  std::ifstream after(op.GetFileName("ZBSM"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), {}), earlier);
}

TEST_F(ChildWindowTest, CloseQuestionCancelKeepsTheWindow) {
  auto w = NewProject();
  ASSERT_NE(w, nullptr);
  w->show();
  bool closedTold = false;
  w->OnClosed = [&] { closedTold = true; };
  io.answers = {Answer::Cancel};
  EXPECT_FALSE(w->close());
  EXPECT_EQ(io.shown.back().kind, "yesnocancel");
  EXPECT_EQ(io.shown.back().text, "是否保存 [综合楼工程] 工程？");
  EXPECT_FALSE(closedTold);
  io.answers = {Answer::No};
  EXPECT_TRUE(w->close());
  EXPECT_TRUE(closedTold);
}

TEST_F(ChildWindowTest, ShortcutsBelongToTheWindow) {
  auto w = NewProject();
  ASSERT_NE(w, nullptr);
  for (const char* name : {"ShortcutF2", "ShortcutAltUp"}) {
    auto* sc = w->findChild<QShortcut*>(name);
    ASSERT_NE(sc, nullptr) << name;
    EXPECT_EQ(sc->context(), Qt::WidgetWithChildrenShortcut);
  }
  // F2 outside free-edit state does nothing; in free-edit state it opens the column settings.
  int settings = 0;
  w->ColumnSettings = [&] { ++settings; };
  io.shown.clear();
  w->FormKeyDownF2();
  EXPECT_TRUE(io.shown.empty());
  EXPECT_EQ(settings, 0);
  w->Session().GridBinder->SetFreeEdit(true);
  w->FormKeyDownF2();
  EXPECT_EQ(settings, 1);
}

// What a save leaves in the work folder, stored aside like a project file and unpacked again
// before the reopening (packing is the save's and the open command's business).
std::string StoreProject(TProjectSession& s, const std::string& archive) {
  s.CommitCurrentNode();
  EXPECT_TRUE(s.SaveGridsToTemp());
  const AppContext& ctx = s.Context();
  const std::string stem = s.Tree.Root()->project->ProjectId;
  fs::create_directories(archive + stem);
  for (TProjectNode* n : s.Tree.PreOrder()) {
    std::string id = n->unit ? n->unit->UnitId : n->specialty ? n->specialty->FileId : "";
    if (!id.empty() && fs::exists(ctx.TempDir() + id))
      fs::copy_file(ctx.TempDir() + id, archive + stem + "/" + id);
  }
  fs::copy_file(ctx.TempDir() + "Temp.ids", archive + stem + ".ids");
  TIndexHeader h;
  EXPECT_TRUE(WriteFileAtomic(archive + stem + ".idx", EncodeIndexFile(s.Tree, h)));
  for (size_t i = 0; i < kResumeCount; ++i)
    EXPECT_TRUE(WriteFileAtomic(archive + stem + ResumeFileExtension(TResumeKind(i)),
                                s.ResumeRecords[i]));
  return stem;
}

TEST_F(ChildWindowTest, CreateCloseReopenShowsTheSameTreeAndGrids) {
  const std::string archive = env.root + "archive/";
  std::vector<std::string> tree;
  std::vector<std::vector<std::string>> bill, summary, fee;
  {
    auto w = NewProject("654321");
    ASSERT_NE(w, nullptr);
    w->ActNewProgramExecute();
    disciplines = {0, 1};
    w->ActNewUnitAExecute();
    w->ActNewUnitAExecute();
    w->TreeListProject()->setCurrentItem(w->TreeListProject()->topLevelItem(0));
    w->ActNewProgramExecute();
    disciplines = {2};
    w->ActNewUnitAExecute();
    // The first specialty gets a bill.
    QTreeWidgetItem* first = w->TreeListProject()->topLevelItem(0)->child(0)->child(0);
    w->TreeListProject()->setCurrentItem(first);
    ASSERT_EQ(w->Session().Tree.focused->text, "建筑");
    FillBill(*w);
    w->findChild<QLineEdit*>("dxEdtPName")->setText(Q("王工"));
    bill = GridCells(*w->Session().Grid("TreeList_Section"));
    ASSERT_EQ(bill.size(), 3u);
    fee = GridCells(*w->Session().Grid("TreeList_MFee"));
    summary = GridCells(*w->Session().Grid("TreeList_WorkPrjInfo"));
    tree = TreeTexts(*w->TreeListProject());
    // A tender explanation travels with the project.
    MakePdf(env.root + "zbsm.pdf", 1);
    io.inputs = {env.root + "zbsm.pdf"};
    w->Btn_ImportZBSMPDFClick();
    StoreProject(w->Session(), archive);
    fs::copy_file(env.ctx->WorkDir() + "ZBSM.pdf", archive + "ZBSM.pdf");
    io.answers = {Answer::No};
    ASSERT_TRUE(w->close());
    std::error_code ec;
    EXPECT_TRUE(fs::is_empty(env.ctx->WorkDir(), ec));
  }
  // A second new unit is offered a name of its own.
  EXPECT_EQ(tree, (std::vector<std::string>{"0:综合楼工程", "1:单位工程", "2:建筑", "2:装饰",
                                            "1:单位工程2", "2:安装"}));
  // The open command unpacks the project into the work folder, then the window opens it.
  CopyFolder(archive, env.ctx->WorkDir());
  io.shown.clear();
  auto w = TFrmChild::Open(*env.ctx, io, nullptr, env.root + "p.LH", "654321");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(io.shown.empty());  // the given password opens without a prompt
  EXPECT_EQ(TreeTexts(*w->TreeListProject()), tree);
  EXPECT_EQ(GridCells(*w->Session().Grid("TreeList_WorkPrjInfo")), summary);
  EXPECT_EQ(w->findChild<QLineEdit*>("dxEdtPName")->text(), Q("王工"));
  w->TreeListProject()->setCurrentItem(w->TreeListProject()->topLevelItem(0)->child(0)->child(0));
  QTabWidget* pgc = w->PageControl("pgc_Main");
  pgc->setCurrentWidget(pgc->findChild<QWidget*>("ts_SubSection"));
  EXPECT_EQ(GridCells(*w->Session().Grid("TreeList_Section")), bill);
  EXPECT_EQ(GridCells(*w->Session().Grid("TreeList_MFee")), fee);
  EXPECT_EQ(w->GridView("TreeList_Section")->model()->rowCount(), 3);
  // The explanation shows when its page is activated.
  w->TreeListProject()->setCurrentItem(w->TreeListProject()->topLevelItem(0));
  pgc->setCurrentWidget(pgc->findChild<QWidget*>("ts_baseinfo"));
  EXPECT_NE(w->PdfContainers().Viewer("ZBSM"), nullptr);
  io.answers = {Answer::No};
  w->close();
  w.reset();

  // Three wrong passwords: one message, two more prompts, no window, an empty work folder.
  CopyFolder(archive, env.ctx->WorkDir());
  io.shown.clear();
  io.inputs = {"1", "2"};
  EXPECT_EQ(TFrmChild::Open(*env.ctx, io, nullptr, env.root + "p.LH", "999"), nullptr);
  ASSERT_EQ(io.shown.size(), 3u);
  EXPECT_EQ(io.shown[0].text, "读文件出错,请确认文件、密码都正确!");
  EXPECT_EQ(io.shown[1].kind, "input");
  EXPECT_EQ(io.shown[2].kind, "input");
  std::error_code ec;
  EXPECT_TRUE(fs::is_empty(env.ctx->WorkDir(), ec));
}

// The bill page shows the rows of the specialty's bill in the grid, in order, as typed.
TEST_F(ChildWindowTest, FilledBillPageIsShownInTheGrid) {
  auto w = NewProject();
  ASSERT_NE(w, nullptr);
  w->ActNewProgramExecute();
  disciplines = {0};
  w->ActNewUnitAExecute();
  FillBill(*w);
  w->show();
  QApplication::processEvents();
  auto* view = w->GridView("TreeList_Section");
  EXPECT_TRUE(view->isVisible());
  QAbstractItemModel* model = view->model();
  ASSERT_EQ(model->rowCount(), 3);
  TreeList& bill = *w->Session().Grid("TreeList_Section");
  const int code = bill.FindColumnByCaption("项目编码"), name = bill.FindColumnByCaption("项目名称");
  ASSERT_GE(code, 0);
  ASSERT_GE(name, 0);
  const char* expected[][2] = {
      {"0101", "土石方工程"}, {"010101001001", "平整场地"}, {"010101002001", "挖一般土方"}};
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(model->index(r, code).data().toString().toStdString(), expected[r][0]) << r;
    EXPECT_EQ(model->index(r, name).data().toString().toStdString(), expected[r][1]) << r;
  }
  io.answers = {Answer::No};
  w->close();
}

}  // namespace
}  // namespace tl::test

namespace tl::test {
namespace {

// The window over the shipped program folder (layouts, tabs and templates as delivered), with a
// filled bill page: its rows under their chapters, in the columns the shipped layout shows.
// TL_SCREENSHOT names a PNG file to save a picture of it into.
TEST(ChildWindowShipped, FilledBillPageOverTheShippedFolder) {
  App();
  const std::string data = std::string(TL_BINARY_DIR) + "/data/";
  ASSERT_TRUE(fs::exists(data + "GridColumns.ini")) << data;  // made by the build
  SessionEnv env;  // a temporary folder; its program folder is replaced by the shipped one
  fs::remove_all(env.app);
  CopyFolder(data, env.app);
  AppContext ctx(env.app, env.root + "cache2");
  ctx.setInfo.TenderSide = true;
  ctx.LoadAppSettings();
  fs::create_directories(ctx.TempDir());
  ScriptedUserIO io;
  TPrjAttri attri;
  attri.ProjectName = "城东综合楼工程";
  attri.BuildCompany = "城东建设投资有限公司";
  attri.PasswordDigest = PasswordDigestOf("1");
  auto w = TFrmChild::Open(ctx, io, &attri, "", "");
  ASSERT_NE(w, nullptr);
  w->ChooseDiscipline = [](int& i) {
    i = 0;
    return true;
  };
  w->resize(1280, 760);
  w->ActNewProgramExecute();
  w->ActNewUnitAExecute();
  ASSERT_EQ(w->Session().Tree.focused->level, 2);
  QTabWidget* pgc = w->PageControl("pgc_Main");
  pgc->setCurrentWidget(pgc->findChild<QWidget*>("ts_SubSection"));
  TreeList& bill = *w->Session().Grid("TreeList_Section");
  auto col = [&](const char* key) { return size_t(bill.FindColumnBySaveKey(key)); };
  bill.BeginUpdate();
  bill.Clear();
  struct Row {
    int level;
    const char *code, *name, *feature, *unit, *qty, *price, *sum;
  } rows[] = {
      {0, "0101", "土石方工程", "", "", "", "", "45310.60"},
      {1, "010101001001", "平整场地", "土壤类别：三类土", "m2", "1250.00", "3.52", "4400.00"},
      {1, "010101002001", "挖一般土方", "挖土深度：2m以内", "m3", "980.50", "28.60", "28042.30"},
      {1, "010103001001", "回填方", "夯填，密实度≥0.94", "m3", "620.00", "20.84", "12868.30"},
      {0, "0105", "混凝土及钢筋混凝土工程", "", "", "", "", "295731.25"},
      {1, "010501001001", "垫层", "C15商品混凝土", "m3", "85.20", "412.36", "35133.07"},
      {1, "010502001001", "矩形柱", "C30商品混凝土", "m3", "156.80", "538.92", "84502.66"},
      {1, "010505001001", "有梁板", "C30商品混凝土，板厚120mm", "m3", "322.40", "546.21",
       "176098.10"},
  };
  TreeListNode* chapter = nullptr;
  for (const Row& r : rows) {
    TreeListNode* n = r.level == 0 ? (chapter = bill.AddTop()) : bill.AddChild(chapter);
    n->SetText(col("项目编码"), r.code);
    n->SetText(col("项目名称"), r.name);
    n->SetText(col("特殊项目"), r.feature);
    n->SetText(col("单位"), r.unit);
    n->SetText(col("数量"), r.qty);
    n->SetText(col("单价"), r.price);
    n->SetText(col("金额"), r.sum);
  }
  int seq = 1;
  for (TreeListNode* n : bill.PreOrder()) n->SetText(col("序号"), std::to_string(seq++));
  bill.EndUpdate();
  w->show();
  w->GridView("TreeList_Section")->expandAll();
  QApplication::processEvents();
  QTreeView* view = w->GridView("TreeList_Section");
  ASSERT_EQ(view->model()->rowCount(), 2);
  EXPECT_EQ(view->model()->rowCount(view->model()->index(0, 0)), 3);
  EXPECT_EQ(view->model()->rowCount(view->model()->index(1, 0)), 3);
  // What the shipped layout brings: the bill's columns a tender project shows, in the shipped
  // order (data-src/grids/GridColumns.txt, the columns marked Z); the bid side's unit-price
  // parts, the material, management, risk and profit parts, the GUID and the row flag stay
  // hidden.
  std::vector<std::string> shown;
  QHeaderView* header = view->header();
  for (int v = 0; v < header->count(); ++v) {
    const int section = header->logicalIndex(v);
    if (!header->isSectionHidden(section))
      shown.push_back(
          view->model()->headerData(section, Qt::Horizontal).toString().toStdString());
  }
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "序号", "类别", "项目编码", "项目特征", "项目名称", "计量单位", "工程量",
                       "综合单价(元)", "合价(元)", "其中:人工费", "其中:机械费", "暂估单价",
                       "暂估合价", "控制单价", "控制合价", "暂估材料费", "是否暂定", "重点评审",
                       "投标单价上限价", "投标单价下限价", "备注"}));
  if (const char* out = std::getenv("TL_SCREENSHOT")) {
    ASSERT_TRUE(w->grab().save(QString::fromLocal8Bit(out), "PNG"));
  }
  io.answers = {Answer::No};
  w->close();
}

}  // namespace
}  // namespace tl::test

namespace tl::test {
namespace {

// The window's own cell rules: the material row of the other items and the provisional mark.
TEST_F(ChildWindowTest, CellRulesOfTheWindow) {
  auto w = NewProject();
  ASSERT_NE(w, nullptr);
  TreeList& other = *w->Session().Grid("TreeList_Unit_Other");
  other.ClearColumns();
  other.AddColumn(TreeListColumn::Named("TreeList_Unit_OtherColumn2", "变量"));
  other.AddColumn(TreeListColumn::Named("TreeList_Unit_OtherColumn8", "金额(元)"));
  other.AddColumn(TreeListColumn::Named("TreeList_Unit_OtherColumn9", "备注"));
  TreeListNode* jgcl = other.AddTop();
  jgcl->SetText(0, "UnitOther_Jgcl");
  jgcl->SetText(2, "按实结算");
  TreeListNode* plain = other.AddTop();
  plain->SetText(0, "UnitOther_Zlje");
  QTreeView* view = w->GridView("TreeList_Unit_Other");
  auto* model = view->model();
  auto type = [&](int row, const char* text) {
    QLineEdit editor;
    editor.setText(Q(text));
    view->itemDelegate()->setModelData(&editor, model, model->index(row, 1));
  };
  type(0, "abc");
  EXPECT_EQ(jgcl->Text(1), "按实结算");
  type(0, "12.5");
  EXPECT_EQ(jgcl->Text(1), "12.5");
  type(1, "abc");
  EXPECT_NE(plain->Text(1), "按实结算");

  TreeList& bill = *w->Session().Grid("TreeList_Section");
  bill.ClearColumns();
  bill.AddColumn(TreeListColumn::Named("TreeList_SectionColumn1", "序号"));
  bill.AddColumn(TreeListColumn::Named("TreeList_SectionColumn31", "是否暂定"));
  bill.AddTop();
  w->Session().SectionModified = false;
  QTreeView* billView = w->GridView("TreeList_Section");
  QLineEdit editor;
  editor.setText("1");
  // Any edit of the bill grid marks the bill for the next save, the provisional mark as well.
  billView->itemDelegate()->setModelData(&editor, billView->model(), billView->model()->index(0, 0));
  EXPECT_TRUE(w->Session().SectionModified);
  w->Session().SectionModified = false;
  billView->itemDelegate()->setModelData(&editor, billView->model(), billView->model()->index(0, 1));
  EXPECT_TRUE(w->Session().SectionModified);
  EXPECT_EQ(bill.Top(0)->Text(1), "1");
}

}  // namespace
}  // namespace tl::test

namespace tl::test {
namespace {

// The standard-rate panel and its buttons by edition and side.
TEST_F(ChildWindowTest, StandardRateControlsFollowTheEdition) {
  struct Case {
    const char* region;
    bool tender;
    bool panel, price, material;
  } cases[] = {
      {"", true, false, false, false},        {"路桥", true, true, true, false},
      {"路桥", false, false, false, false},   {"仙  居  县", true, false, true, false},
      {"黄岩", false, true, false, false},    {"黄岩", true, true, true, true},
  };
  for (const Case& c : cases) {
    env.ctx->setInfo.Region = c.region;
    env.ctx->setInfo.TenderSide = c.tender;
    auto w = NewProject();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(!w->findChild<QWidget*>("pnl14")->isHidden(), c.panel) << c.region << c.tender;
    EXPECT_EQ(!w->findChild<QWidget*>("SpeedButton137")->isHidden(), c.price) << c.region;
    EXPECT_EQ(!w->findChild<QWidget*>("SpeedButton136")->isHidden(), c.material) << c.region;
    io.answers = {Answer::No};
    w->close();
  }
}

}  // namespace
}  // namespace tl::test

namespace tl::test {
namespace {

// The row buttons of the pages act on the page's grid with the row rules.
TEST_F(ChildWindowTest, RowButtonsOfThePages) {
  auto w = NewProject();
  ASSERT_NE(w, nullptr);
  w->ActNewProgramExecute();
  disciplines = {0};
  w->ActNewUnitAExecute();
  QTabWidget* pgc = w->PageControl("pgc_Main");
  pgc->setCurrentWidget(pgc->findChild<QWidget*>("ts_SubSection"));
  TreeList& bill = *w->Session().Grid("TreeList_Section");
  ASSERT_EQ(w->Session().GridBinder->GetTreeList(), &bill);
  const size_t before = bill.TopCount();
  w->findChild<QPushButton*>("BtnSectionAdd")->click();
  ASSERT_EQ(bill.TopCount(), before + 1);
  const int flag = bill.FindColumnByCaption("FLAGLOCK");
  ASSERT_GE(flag, 0);
  EXPECT_EQ(bill.Top(before)->Text(size_t(flag)), "6");  // typed on the tender side
  EXPECT_EQ(w->GridView("TreeList_Section")->model()->rowCount(), int(before + 1));
  EXPECT_TRUE(w->Session().SectionModified);

  // A detail row only on a quota row.
  const int type = bill.FindColumnByCaption("类别");
  bill.SetFocused(bill.Top(before));
  bill.Top(before)->SetText(size_t(type), "7");
  io.shown.clear();
  w->findChild<QPushButton*>("dxDBGridSectionRCJ_RCJAppend")->click();
  ASSERT_FALSE(io.shown.empty());
  EXPECT_EQ(io.shown.back().text, "只有定额才能增加人材机");

  // Delete: No keeps the row, Yes deletes it.
  io.answers = {Answer::No};
  w->findChild<QPushButton*>("ts_SubSection_Delete")->click();
  EXPECT_EQ(bill.TopCount(), before + 1);
  io.answers = {Answer::Yes};
  w->findChild<QPushButton*>("ts_SubSection_Delete")->click();
  EXPECT_EQ(bill.TopCount(), before);

  // The other items refuse an insertion before their total row.
  pgc->setCurrentWidget(pgc->findChild<QWidget*>("ts_Other"));
  TreeList& other = *w->Session().Grid("TreeList_Unit_Other");
  ASSERT_EQ(w->Session().GridBinder->GetTreeList(), &other);
  other.Clear();
  const size_t var = other.AddColumn(TreeListColumn::Named("TreeList_Unit_OtherColumnV", "变量"));
  TreeListNode* total = other.AddTop();
  total->SetText(var, "Other_Total");
  other.SetFocused(total);
  io.shown.clear();
  w->findChild<QPushButton*>("ts_Other_SpeedButton5")->click();
  ASSERT_FALSE(io.shown.empty());
  EXPECT_EQ(io.shown.back().text, "不能在合计列前插入！");
  EXPECT_EQ(other.TopCount(), 1u);
  w->findChild<QPushButton*>("ts_Other_Append")->click();
  EXPECT_EQ(other.TopCount(), 2u);
  // Delete all (Yes) on the tender side: the unflagged row and the row typed here (flag 6) go.
  io.answers = {Answer::Yes};
  w->findChild<QPushButton*>("ts_Other_DeleteAll")->click();
  EXPECT_EQ(other.TopCount(), 0u);
}

}  // namespace
}  // namespace tl::test

namespace tl::test {
namespace {

// A fee change is rolled up once the window is idle.
TEST_F(ChildWindowTest, FeeChangeRollsUpWhenIdle) {
  auto w = NewProject();
  ASSERT_NE(w, nullptr);
  w->ActNewProgramExecute();
  auto* count = w->findChild<QLineEdit*>("dxEdit1");
  count->setText("3");
  emit count->editingFinished();
  EXPECT_TRUE(w->Session().FeeModified);
  // The idle timer's next round.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !w->Session().FeeModified; }));
  EXPECT_EQ(w->Session().Tree.focused->unit->SameCount, 3);
}

}  // namespace
}  // namespace tl::test

namespace tl::test {
namespace {

// Project properties: the dialog edits the root's record; name and company reach the tree and
// the project-information rows, the password digest stays when no new password is typed.
TEST_F(ChildWindowTest, ProjectPropertiesRenameTheProject) {
  auto w = NewProject("777");
  ASSERT_NE(w, nullptr);
  const std::string digest = w->Session().Tree.Root()->project->PasswordDigest;
  QTimer::singleShot(0, [] {
    QWidget* dlg = QApplication::activeModalWidget();
    ASSERT_NE(dlg, nullptr);
    dlg->findChild<QLineEdit*>("edtPrjName")->setText(Q("滨江花园"));
    dlg->findChild<QLineEdit*>("edtFirstCompany")->setText(Q("滨江置业"));
    dlg->findChild<QPushButton*>("BtnOk")->click();
  });
  // Whatever happens, no dialog stays open.
  QTimer::singleShot(2000, [] {
    if (QWidget* dlg = QApplication::activeModalWidget()) dlg->close();
  });
  w->MenPrjPropertyClick();
  TProjectNode* root = w->Session().Tree.Root();
  EXPECT_EQ(root->text, "滨江花园");
  EXPECT_EQ(root->project->BuildCompany, "滨江置业");
  EXPECT_EQ(root->project->PasswordDigest, digest);
  EXPECT_EQ(w->TreeListProject()->topLevelItem(0)->text(0), Q("滨江花园"));
  TreeList& info = *w->Session().Grid("TreeList_ProjectInfo");
  const int var = info.FindColumnByCaption("变量"), content = info.FindColumnByCaption("内容");
  for (TreeListNode* n : info.PreOrder()) {
    if (n->Text(size_t(var)) == "Prj_ProjectName") {
      EXPECT_EQ(n->Text(size_t(content)), "滨江花园");
    }
    if (n->Text(size_t(var)) == "Prj_BuildCompany") {
      EXPECT_EQ(n->Text(size_t(content)), "滨江置业");
    }
  }
}

}  // namespace
}  // namespace tl::test
