// An import changes only what its file carries: project information typed before the import
// stays where the file has nothing for it, the project saves at once, and where the file brings
// another project name or tender number the result says so.
#include "tenderloom/base/files.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/ui/widgets/tree_list_model.h"
#include "tests/interchange/e2e/project_files.h"

namespace tl::test {
namespace {

class ImportKeepsTyped : public ProjectRun {
 protected:
  // Brings the page that holds `view` to the front.
  static void ShowGrid(QTreeView* view) {
    for (QWidget* w = view; w && w->parentWidget(); w = w->parentWidget())
      if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget()->parentWidget()))
        if (int i = tabs->indexOf(w); i >= 0) tabs->setCurrentIndex(i);
    QApplication::processEvents();
  }
  // Clicks a cell and types `text` into it (typing opens the editor), then Enter.
  static void TypeIntoCell(QTreeView& view, const QModelIndex& cell, const QString& text) {
    ASSERT_TRUE(cell.isValid());
    view.scrollTo(cell);
    QApplication::processEvents();
    const QRect r = view.visualRect(cell);
    ASSERT_FALSE(r.isEmpty());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, r.center());
    ASSERT_EQ(view.currentIndex(), cell);
    for (QChar c : text) {
      QWidget* editor = view.indexWidget(view.currentIndex());
      QWidget* target = editor ? editor : static_cast<QWidget*>(&view);
      if (c.unicode() < 0x80)
        QTest::keyClick(target, c.toLatin1());
      else
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    QWidget* editor = view.indexWidget(view.currentIndex());
    ASSERT_NE(editor, nullptr) << "typing did not open an editor";
    QTest::keyClick(editor, Qt::Key_Return);
  }
  // The information row of `variable` (column 2 of the shipped layout; the value is column 1).
  static TreeListNode* InfoRow(TProjectSession& s, const char* variable) {
    for (TreeListNode* n : s.Grid("TreeList_ProjectInfo")->PreOrder())
      if (n->Text(2) == variable) return n;
    return nullptr;
  }
  void TypeInfo(TFrmChild& w, const char* variable, const char* value) {
    QTreeView* view = w.GridView("TreeList_ProjectInfo");
    ASSERT_NE(view, nullptr);
    ShowGrid(view);
    auto* model = qobject_cast<TTreeListModel*>(view->model());
    ASSERT_NE(model, nullptr);
    TreeListNode* row = InfoRow(w.Session(), variable);
    ASSERT_NE(row, nullptr) << variable;
    TypeIntoCell(*view, model->IndexOf(row, 1), QString::fromUtf8(value));
    ASSERT_EQ(row->Text(1), value) << variable;
  }
};

TEST_F(ImportKeepsTyped, TypedInformationStaysAndReplacedNamesAreSaid) {
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;

  // Another project's file, with its own name and tender number and no bid floats.
  TFrmChild* a = nullptr;
  ASSERT_NO_FATAL_FAILURE(NewProjectWithASpecialty(w, "源工程", a));
  InfoRow(a->Session(), "Prj_TendereeNo")->SetText(1, "ZB-001");
  const std::string xml = Export(*a, "源工程.XML");
  CloseProject(w);

  // A new project: the tender number and both bid floats typed, then the file imported.
  NewProject(w, QString::fromUtf8("新工程"));
  TFrmChild* b = w.ProjectWindow();
  ASSERT_NE(b, nullptr);
  TypeInfo(*b, "Prj_TendereeNo", "ZB-002");
  TypeInfo(*b, "Prj_BidderFloatUp", "5");
  TypeInfo(*b, "Prj_BidderFloatDown", "2");
  AddUnitAndSpecialty(*b);
  Import(*b, xml);
  const std::string said = Informs();
  EXPECT_NE(said.find("工程名称由“新工程”改为“源工程”。"), std::string::npos) << said;
  EXPECT_NE(said.find("招标编号由“ZB-002”改为“ZB-001”。"), std::string::npos) << said;
  EXPECT_EQ(said.find("文件导入失败"), std::string::npos) << said;

  TProjectSession& s = b->Session();
  EXPECT_EQ(InfoRow(s, "Prj_ProjectName")->Text(1), "源工程");
  EXPECT_EQ(InfoRow(s, "Prj_TendereeNo")->Text(1), "ZB-001");
  EXPECT_EQ(InfoRow(s, "Prj_BidderFloatUp")->Text(1), "5");
  EXPECT_EQ(InfoRow(s, "Prj_BidderFloatDown")->Text(1), "2");
  // Nothing the save requires went missing: it saves at once.
  SaveAs(w, root_ + "新工程.LH");
  CloseProject(w);
  EXPECT_TRUE(w.close());
}

// A file whose bill item carries a 备注 longer than the project's field (100 GBK bytes): the
// import says which text it had to cut and reports no plain success, and the text the grid
// shows after the import is the one that the saved project opens with.
TEST_F(ImportKeepsTyped, ACutTextIsNamedAndTheGridShowsWhatIsSaved) {
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  TFrmChild* a = nullptr;
  ASSERT_NO_FATAL_FAILURE(NewProjectWithASpecialty(w, "源工程", a));
  FillProject(*a, true, true);
  {
    TreeList& bill = *a->Session().Grid("TreeList_Section");
    const int remark = bill.FindColumnBySaveKey("备注");
    ASSERT_GE(remark, 0);
    ASSERT_GE(bill.Count(), 2u);
    bill.AbsoluteNode(1)->SetText(size_t(remark), "REMARK-MARK");
    a->Session().SectionModified = true;
    a->Session().CommitCurrentNode();
  }
  const std::string xml = Export(*a, "源工程.XML");
  CloseProject(w);
  // The remark made longer than the field: 60 characters of two bytes each.
  std::string sixty;
  for (int i = 0; i < 60; ++i) sixty += "模";
  {
    std::string text;
    ASSERT_TRUE(ReadWholeFile(xml, text));
    const size_t at = text.find("REMARK-MARK");
    ASSERT_NE(at, std::string::npos);
    const bool gbk = text.find("encoding=\"GB2312\"") != std::string::npos ||
                     text.find("encoding=\"gb2312\"") != std::string::npos ||
                     text.find("encoding=\"GBK\"") != std::string::npos;
    text.replace(at, 11, gbk ? Utf8ToGbk(sixty) : sixty);
    ASSERT_TRUE(WriteFileAtomic(xml, text));
  }

  TFrmChild* b = nullptr;
  ASSERT_NO_FATAL_FAILURE(NewProjectWithASpecialty(w, "新工程", b));
  Import(*b, xml);
  std::vector<std::string> informs;
  for (const auto& m : io_.shown)
    if (m.kind == "inform") informs.push_back(m.text);
  ASSERT_EQ(informs.size(), 2u) << Informs();
  EXPECT_EQ(informs[0].rfind("以下文字超过工程字段的长度，导入时被截断：\n", 0), 0u) << informs[0];
  if (!kWithLibrary)  // the library's check names its own tables and fields
    EXPECT_EQ(informs[0], "以下文字超过工程字段的长度，导入时被截断：\n"
                          "建筑 分部分项 第2行 备注：120字节，超过100字节")
        << informs[0];
  EXPECT_EQ(informs[1].rfind("文件已导入，但部分文字超过工程字段的长度，导入时被截断。", 0), 0u)
      << informs[1];

  ShowPage(*b, "ts_SubSection");
  TreeList& bill = *b->Session().Grid("TreeList_Section");
  const int remark = bill.FindColumnBySaveKey("备注");
  ASSERT_GE(remark, 0);
  ASSERT_GE(bill.Count(), 2u);
  std::string fifty;
  for (int i = 0; i < 50; ++i) fifty += "模";
  EXPECT_EQ(bill.AbsoluteNode(1)->Text(size_t(remark)), fifty);

  FillRequiredInfo(b->Session(), "招标");
  const std::string file = root_ + "新工程.LH";
  SaveAs(w, file);
  CloseProject(w);
  TFrmChild* c = OpenProject(w, file);
  ASSERT_NE(c, nullptr);
  c->TreeListProject()->setCurrentItem(Specialty(*c));
  ShowPage(*c, "ts_SubSection");
  TreeList& reopened = *c->Session().Grid("TreeList_Section");
  ASSERT_GE(reopened.Count(), 2u);
  EXPECT_EQ(reopened.AbsoluteNode(1)->Text(size_t(remark)), fifty);
  CloseProject(w);
  EXPECT_TRUE(w.close());
}

#ifdef TL_EXPECT_XCHGIO
// A contract-service fee row of a name the project does not have: the interchange file carries
// no mark for it, so the tender side's merge has no place for it; the result names it instead
// of reporting success.
TEST_F(ImportKeepsTyped, ADroppedContractServiceRowIsNamed) {
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  TFrmChild* a = nullptr;
  ASSERT_NO_FATAL_FAILURE(NewProjectWithASpecialty(w, "源工程", a));
  {
    TreeList& fee = *a->Session().Grid("TreeList_SServerFee");
    int name = fee.FindColumnByCaption("项目名称");
    if (name < 0) name = fee.FindColumnByCaption("名称");
    const int flag = fee.FindColumnByCaption("FLAGLOCK");
    ASSERT_GE(name, 0);
    ASSERT_GE(flag, 0);
    ASSERT_GE(fee.Count(), 2u);
    TreeListNode* row = fee.InsertBefore(fee.Last());  // before the total
    row->SetText(size_t(name), "塔吊共用服务");
    row->SetText(size_t(flag), "6");
    a->Session().CommitCurrentNode();
  }
  const std::string xml = Export(*a, "源工程.XML");
  CloseProject(w);

  TFrmChild* b = nullptr;
  ASSERT_NO_FATAL_FAILURE(NewProjectWithASpecialty(w, "源工程", b));
  Import(*b, xml);
  // The file's technical measures (the template's eight bill items) are other rows than the new
  // project's: they come in new, without figures, and the result says so.
  EXPECT_EQ(Informs(),
            "[文件已导入，但以下数据未能导入：\n建筑 总承包服务费：“塔吊共用服务”\n"
            "文件按招标方导出，不含综合单价、合价、费率和金额：导入的8条新清单没有这些数值，需填写"
            "综合单价后【计算】。]");
  CloseProject(w);
  EXPECT_TRUE(w.close());
}
#endif

// The bill's 备注 holds 100 GBK bytes (a Chinese character takes two): typing stops there, and
// never after half a character.
TEST_F(ImportKeepsTyped, TypingStopsAtTheFieldsLength) {
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  TFrmChild* b = nullptr;
  ASSERT_NO_FATAL_FAILURE(NewProjectWithASpecialty(w, "备注工程", b));
  ShowPage(*b, "ts_SubSection");
  TreeList& bill = *b->Session().Grid("TreeList_Section");
  const int remark = bill.FindColumnBySaveKey("备注");
  ASSERT_GE(remark, 0);
  QTreeView* view = b->GridView("TreeList_Section");
  auto* model = qobject_cast<TTreeListModel*>(view->model());
  QTest::mouseClick(b->findChild<QPushButton*>("BtnSectionAdd"), Qt::LeftButton);
  QTest::mouseClick(b->findChild<QPushButton*>("BtnSectionAdd"), Qt::LeftButton);
  ASSERT_GE(bill.Count(), 2u);

  struct Case {
    const char* typed;
    const char* kept;  // worked out by hand in GBK bytes
  };
  std::string fifty, fortyNine;
  for (int i = 0; i < 50; ++i) fifty += "模";
  for (int i = 0; i < 49; ++i) fortyNine += "模";
  const std::string sixty = fifty + "板板板板板板板板板板";  // 120 bytes
  const std::string aFifty = "a" + fifty;                   // 101 bytes
  const std::string aFortyNine = "a" + fortyNine;           // 99 bytes: one more would split
  const Case cases[] = {{sixty.c_str(), fifty.c_str()}, {aFifty.c_str(), aFortyNine.c_str()}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    TreeListNode* row = bill.AbsoluteNode(i);
    ASSERT_NE(row, nullptr);
    TypeIntoCell(*view, model->IndexOf(row, remark), QString::fromUtf8(cases[i].typed));
    EXPECT_EQ(row->Text(size_t(remark)), cases[i].kept) << i;
  }
  CloseProject(w);
  EXPECT_TRUE(w.close());
}

// A text longer than its field that reached a grid by another road than the editor (a paste, a
// program's own write): 保存 names it and saves nothing, and the text stays in the grid for the
// user to shorten; then the save goes through.
TEST_F(ImportKeepsTyped, SaveRefusesToCutWhatTheGridShows) {
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  TFrmChild* b = nullptr;
  ASSERT_NO_FATAL_FAILURE(NewProjectWithASpecialty(w, "保存工程", b));
  b->TreeListProject()->setCurrentItem(Specialty(*b));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const TProjectNode* f = b->Session().Tree.focused;
    return f && f->level == 2;
  }));
  ShowPage(*b, "ts_SubSection");
  TreeList& bill = *b->Session().Grid("TreeList_Section");
  const int remark = bill.FindColumnBySaveKey("备注");
  ASSERT_GE(remark, 0);
  std::string sixty;
  for (int i = 0; i < 60; ++i) sixty += "模";
  bill.AddTop()->SetText(size_t(remark), sixty);
  FillRequiredInfo(b->Session(), "招标");
  ASSERT_EQ(bill.First()->Text(size_t(remark)), sixty);
  const std::string file = root_ + "保存工程.LH";
  io_.inputs = {file};
  io_.shown.clear();
  ClickButton(w, "btn_save");
  ASSERT_EQ(io_.shown.size(), 1u) << Informs();
  EXPECT_EQ(io_.shown[0].text,
            "以下文字超过工程字段的长度，请缩短后再保存：\n分部分项工程量清单 第1行 备注：120字节，超过100字节");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(bill.First()->Text(size_t(remark)), sixty);

  bill.First()->SetText(size_t(remark), "短备注");
  SaveAs(w, file);
  EXPECT_TRUE(fs::exists(file));
  CloseProject(w);
  EXPECT_TRUE(w.close());
}

}  // namespace
}  // namespace tl::test
