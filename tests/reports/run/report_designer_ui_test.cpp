// The report designer as a user meets it (offscreen): free editing switched on with Alt+Up and the
// access code, a report menu item opens the designer over the shipped form with the project's
// data; a column is moved, renamed and narrowed, a field bound to a variable is added, the form
// is saved, undone back to the file's own bytes and redone; the report then prints the changed
// form. A damaged template opens with a message and stays as it was. And the designer's widgets
// over a small form: the canvas's mouse and keys, the property panel, the expression list.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>
#include <fstream>

#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/reports/engine/report_engine.h"
#include "tenderloom/reports/engine/report_template.h"
#include "tenderloom/reports/report_lookup.h"
#include "tenderloom/reports/ui/pdf_reader_form.h"
#include "tenderloom/reports/ui/run/design_canvas.h"
#include "tenderloom/reports/ui/run/report_designer.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tests/checks/e2e/check_window_support.h"
#include "tests/common/scripted_user_io.h"
#include "tests/reports/report_test_util.h"
#include "tests/common/tools.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;
using reports::BandRef;
using reports::ObjectRef;
using reports::TDesignCanvas;
using reports::TReportDesigner;
using reports::testing::RunCommand;

std::string FileBytes(const std::string& path) {
  std::string b;
  EXPECT_TRUE(ReadWholeFile(path, b)) << path;
  return b;
}

// The address of the object of that name in the designer's document.
ObjectRef Find(TReportDesigner& d, const std::string& name) {
  const reports::ReportTemplate& t = d.Design().Template();
  for (size_t p = 0; p < t.pages.size(); ++p)
    for (size_t b = 0; b < t.pages[p].bands.size(); ++b)
      for (size_t o = 0; o < t.pages[p].bands[b].objects.size(); ++o)
        if (t.pages[p].bands[b].objects[o].name == name) return {int(p), int(b), int(o)};
  ADD_FAILURE() << "no object " << name;
  return {};
}

BandRef FindBand(TReportDesigner& d, reports::BandKind kind) {
  const reports::ReportTemplate& t = d.Design().Template();
  for (size_t b = 0; b < t.pages[0].bands.size(); ++b)
    if (t.pages[0].bands[b].kind == kind) return {0, int(b)};
  ADD_FAILURE() << "no band " << reports::BandKindName(kind);
  return {};
}

void Click(TReportDesigner& d, const char* action) {
  QWidget* button = d.findChild<QWidget*>(QString("tb_") + action);
  ASSERT_NE(button, nullptr) << action;
  ASSERT_TRUE(button->isEnabled()) << action;
  QTest::mouseClick(button, Qt::LeftButton);
}

bool Enabled(TReportDesigner& d, const char* action) {
  QAction* a = d.findChild<QAction*>(action);
  return a && a->isEnabled();
}

void ClickObject(TReportDesigner& d, ObjectRef o) {
  TDesignCanvas* c = d.Canvas();
  QTest::mouseClick(c, Qt::LeftButton, {}, c->ObjectRect(o).center());
  ASSERT_EQ(c->Selected(), o);
}

// A place in a band, in millimetres from its left margin and top.
void ClickBand(TReportDesigner& d, BandRef b, double xMm, double yMm) {
  TDesignCanvas* c = d.Canvas();
  const QRect r = c->BandRect(b);
  const double ml = d.Design().Page(b.page)->marginLeft;
  QTest::mouseClick(c, Qt::LeftButton, {},
                    QPoint(r.left() + int((ml + xMm) * c->Scale()), r.top() + int(yMm * c->Scale())));
}

// Types text key by key; characters outside ASCII (Chinese) have no key of their own and come as
// text, as an input method gives them.
void TypeChars(QWidget* w, const QString& text) {
  for (QChar c : text) {
    if (c.unicode() < 0x80)
      QTest::keyClick(w, c.toLatin1());
    else
      QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

// Replaces the text of a line edit or spin box as typed, and confirms with Enter.
void TypeInto(QWidget* w, const QString& text) {
  w->setFocus();
  QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
  TypeChars(w, text);
  QTest::keyClick(w, Qt::Key_Return);
}

void TypeText(TReportDesigner& d, const QString& text) {
  auto* edit = d.findChild<QPlainTextEdit*>("EdtText");
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  if (text.isEmpty()) return;
  TypeChars(edit, text);
}

void ApplyText(TReportDesigner& d) {
  QTest::mouseClick(d.findChild<QPushButton*>("BtnApplyText"), Qt::LeftButton);
}

// A click on a check box's indicator.
void ClickCheck(QCheckBox* box) {
  ASSERT_NE(box, nullptr);
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

void InsertExpression(TReportDesigner& d, const QString& expr) {
  auto* list = d.findChild<QListWidget*>("LstExpressions");
  const auto items = list->findItems(expr, Qt::MatchExactly);
  ASSERT_EQ(items.size(), 1) << expr.toStdString();
  list->setCurrentItem(items[0]);
  QTest::mouseClick(d.findChild<QPushButton*>("BtnInsertExpr"), Qt::LeftButton);
}

class ReportDesignerTest : public ProgramRun {
 protected:
  TFrmChild* NewProjectWithAUnit(TfrmMain& w) {
    return NewProjectWithSpecialty(w, "实验楼", "579");  // 建筑
  }

  // Alt+Up twice on the project window and the code typed into the prompt.
  void SwitchFreeEditing(TfrmMain& w, TFrmChild& child, const QString& code) {
    for (int press = 1; press <= 2; ++press) {
      if (press == 2)
        WhenModal([](QWidget* m) { return m->objectName() == "Fm_InputName"; },
                  [code](QWidget* dlg) {
                    QTest::keyClicks(dlg->findChild<QLineEdit*>("Edit1"), code);
                    QTest::mouseClick(dlg->findChild<QPushButton*>("BtnOk"), Qt::LeftButton);
                  });
      if (QApplication::activeWindow() != &w) QApplication::setActiveWindow(&w);
      child.TreeListProject()->setFocus();
      QTest::keyClick(child.TreeListProject(), Qt::Key_Up, Qt::AltModifier);
      QApplication::processEvents();
    }
  }

  void SetAccessCode(const std::string& code) {
    IniFile config(home_ + "Config.ini");
    config.WriteString("Other", "AccessCode", code);
    ASSERT_TRUE(config.UpdateFile());
  }

  static QAction* ReportItem(TfrmMain& w, const char* caption) {
    for (QAction* a : w.Menu("mmReport")->actions())
      if (PlainMenuCaption(a->text()) == QString::fromUtf8(caption)) return a;
    return nullptr;
  }

  // The text pdftotext reads from the PDF the next reader window shows (it is closed then).
  static void WhenReader(std::string& text) {
    WhenModal([](QWidget* m) { return qobject_cast<TPDFReaderForm*>(m) != nullptr; },
              [&text](QWidget* m) {
                auto* reader = qobject_cast<TPDFReaderForm*>(m);
                text = RunCommand("pdftotext -q -layout '" + reader->File().toStdString() +
                                  "' -")
                           .out;
                reader->reject();
              });
  }
};

TEST_F(ReportDesignerTest, FreeEditingOpensTheDesignerWhoseSavedFormThenPrints) {
  ASSERT_TRUE(tl::test::ToolInstalled("pdftotext"));
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  TFrmChild* child = NewProjectWithAUnit(w);
  ASSERT_NE(child, nullptr);
  SetAccessCode("Design#2026");
  SwitchFreeEditing(w, *child, "design#2026");
  ASSERT_TRUE(child->Session().GridBinder->FreeEdit);

  const std::string file = home_ + "招标报表/单位工程招标控制价汇总表.fr3";
  const std::string original = FileBytes(file);
  QAction* item = ReportItem(w, "单位工程招标控制价汇总表");
  ASSERT_NE(item, nullptr);
  bool opened = false;
  std::string previewText, changed;
  WhenModal([](QWidget* m) { return m->objectName() == "ReportDesigner"; }, [&](QWidget* m) {
    opened = true;
    auto& d = *qobject_cast<TReportDesigner*>(m);
    ASSERT_TRUE(d.Opened());
    // Drawn with the project's data: the unit's row shows its name.
    EXPECT_TRUE(d.Canvas()->ShownText(Find(d, "U0")).contains(QString::fromUtf8("单位工程：")));

    // The column 汇总内容 (20–110) moves right of 金额(元) (110–145), is renamed and narrowed to
    // 80 mm: 金额 20–55, 费用名称 55–135, 其中：暂估价 135–170.
    const ObjectRef h1 = Find(d, "H1");
    ClickObject(d, h1);
    EXPECT_TRUE(Enabled(d, "AColumnRight"));
    Click(d, "AColumnRight");
    TypeText(d, "费用名称");
    ApplyText(d);
    TypeInto(d.findChild<QDoubleSpinBox*>("SpnColumnWidth"), "80");
    const reports::ReportObject& h = *d.Design().Object(h1);
    EXPECT_EQ(h.text, "费用名称");
    EXPECT_EQ(h.left, 55);
    EXPECT_EQ(h.width, 80);
    EXPECT_EQ(d.Design().Object(Find(d, "H2"))->left, 20);
    EXPECT_EQ(d.Design().Object(Find(d, "H3"))->left, 135);
    EXPECT_EQ(d.Design().Object(Find(d, "D1"))->left, 55);  // the data cells follow
    EXPECT_EQ(d.Design().Object(Find(d, "D1"))->width, 80);

    // A field bound to the project's name, in the page header right of 工程名称, nudged right
    // with the arrow key.
    ClickBand(d, FindBand(d, reports::BandKind::PageHeader), 130, 15);
    Click(d, "AAddText");
    TypeText(d, "编制项目：");
    InsertExpression(d, "[Prj_ProjectName]");
    ApplyText(d);
    const ObjectRef memo = d.Canvas()->Selected();
    ASSERT_TRUE(memo.Valid());
    QTest::keyClick(d.Canvas(), Qt::Key_Right);
    const reports::ReportObject& f = *d.Design().Object(memo);
    EXPECT_EQ(f.text, "编制项目：[Prj_ProjectName]");
    EXPECT_EQ(f.left, 130.5);
    EXPECT_EQ(f.top, 15);
    EXPECT_EQ(d.Canvas()->ShownText(memo), QString::fromUtf8("编制项目：实验楼"));

    Click(d, "ASave");
    changed = FileBytes(file);
    EXPECT_NE(changed, original);
    EXPECT_EQ(changed, d.Design().Bytes());

    // 预览 lays the design out with the run's data.
    WhenReader(previewText);
    Click(d, "APreview");

    // Undone step by step: the document is the file's own bytes again, and so is the file once
    // saved. Redone: the changed form again.
    while (Enabled(d, "AUndo")) Click(d, "AUndo");
    EXPECT_EQ(d.Design().Bytes(), original);
    Click(d, "ASave");
    EXPECT_EQ(FileBytes(file), original);
    while (Enabled(d, "ARedo")) Click(d, "ARedo");
    Click(d, "ASave");
    EXPECT_EQ(FileBytes(file), changed);
    QTest::mouseClick(d.findChild<QPushButton*>("BtnClose"), Qt::LeftButton);
  });
  item->trigger();
  ASSERT_TRUE(opened) << "no designer came up";
  EXPECT_NE(previewText.find("费用名称"), std::string::npos) << previewText;
  EXPECT_NE(previewText.find("编制项目：实验楼"), std::string::npos) << previewText;

  // Free editing off: the menu item prints the saved form.
  SwitchFreeEditing(w, *child, "DESIGN#2026");
  ASSERT_FALSE(child->Session().GridBinder->FreeEdit);
  std::string printed;
  WhenReader(printed);
  item->trigger();
  ASSERT_FALSE(printed.empty()) << "no reader came up";
  EXPECT_NE(printed.find("编制项目：实验楼"), std::string::npos) << printed;
  const size_t amount = printed.find("金额(元)"), caption = printed.find("费用名称");
  ASSERT_NE(caption, std::string::npos) << printed;
  ASSERT_NE(amount, std::string::npos) << printed;
  EXPECT_LT(amount, caption) << printed;  // the moved column comes after 金额 in the header line
  EXPECT_EQ(printed.find("汇总内容"), std::string::npos) << printed;
  for (const auto& m : io_.shown) ADD_FAILURE() << "unexpected message: " << m.text;
  io_.answers = {Answer::No};
  w.N_ClosePrjClick();
  QApplication::processEvents();
}

TEST_F(ReportDesignerTest, DamagedTemplateOpensWithAMessageAndIsLeftAsItWas) {
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  TFrmChild* child = NewProjectWithAUnit(w);
  ASSERT_NE(child, nullptr);
  SetAccessCode("Design#2026");
  SwitchFreeEditing(w, *child, "design#2026");
  ASSERT_TRUE(child->Session().GridBinder->FreeEdit);
  const std::string file = home_ + "招标报表/封面.fr3";
  const std::string damaged = "<report><page><band type=\"report-title\" height=\"20\">"
                              "<text name=\"T\" width=\"50\" height=\"7\">[工程名称</text>";
  { std::ofstream(file, std::ios::binary) << damaged; }
  QAction* item = ReportItem(w, "封面");
  ASSERT_NE(item, nullptr);
  bool opened = false;
  WhenModal([](QWidget* m) { return m->objectName() == "ReportDesigner"; }, [&](QWidget* m) {
    opened = true;
    auto& d = *qobject_cast<TReportDesigner*>(m);
    EXPECT_FALSE(d.Opened());
    for (const char* a : {"ASave", "AUndo", "AAddText", "APreview", "ADelete"})
      EXPECT_FALSE(Enabled(d, a)) << a;
    EXPECT_TRUE(d.findChild<QLabel*>("LblStatus")->text().contains(QString::fromUtf8("无法读取")));
    QTest::mouseClick(d.findChild<QPushButton*>("BtnClose"), Qt::LeftButton);
  });
  item->trigger();
  ASSERT_TRUE(opened) << "no designer came up";
  ASSERT_EQ(io_.shown.size(), 1u);
  EXPECT_NE(io_.shown[0].text.find("报表模板无法读取，不能设计（文件未作修改）"), std::string::npos)
      << io_.shown[0].text;
  EXPECT_NE(io_.shown[0].text.find("封面.fr3"), std::string::npos) << io_.shown[0].text;
  EXPECT_EQ(FileBytes(file), damaged);
  io_.answers = {Answer::No};
  w.N_ClosePrjClick();
  QApplication::processEvents();
}

// ---------------------------------------------------------------------------------------------
// The designer's widgets over a small form with data
// ---------------------------------------------------------------------------------------------

const char* kForm = R"(<?xml version="1.0" encoding="UTF-8"?>
<report name="清单">
  <page margin-left="15" margin-right="15">
    <band type="page-header" height="12">
      <text name="Title" left="0" top="0" width="120" height="10" size="16">[工程名称]</text>
    </band>
    <band type="column-header" height="8">
      <text name="H0" left="0" top="0" width="100" height="8" frame="all">名称</text>
      <text name="H1" left="100" top="0" width="80" height="8" frame="all">金额</text>
    </band>
    <band type="master-data" name="M" dataset="Bill" height="7">
      <text name="D0" left="0" top="0" width="100" height="7" frame="all">[Bill."Name"]</text>
      <text name="D1" left="100" top="0" width="80" height="7" frame="all" number-format="#,##0.00">[Bill."Amount"]</text>
    </band>
  </page>
</report>
)";

class DesignerWidgetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ChecksApp();
    dir = MakeFreshTempFolder("tl_designer_");
    file = dir + "清单.fr3";
    std::ofstream(file, std::ios::binary) << kForm;
    engine = std::make_unique<reports::ReportEngine>(reports::LoadTemplateFile(file));
    reports::RegisterReportFunctions(*engine);
    bill.AddField("Name", FieldType::String, 50);
    bill.AddField("Amount", FieldType::Float);
    const size_t r0 = bill.Append();
    bill.Set(r0, "Name", Value(std::string("平整场地")));
    bill.Set(r0, "Amount", Value(23.61));
    const size_t r1 = bill.Append();
    bill.Set(r1, "Name", Value(std::string("挖一般土方")));
    bill.Set(r1, "Amount", Value(108.5));
    engine->SetDataset("Bill", &bill);
    engine->SetVariable("工程名称", Value(std::string("教学楼")));
    designer = std::make_unique<TReportDesigner>(engine.get(), file, io);
    designer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(designer.get()));
  }
  void TearDown() override {
    designer.reset();
    RemoveTempFolder(dir);
  }
  TReportDesigner& d() { return *designer; }

  std::string dir, file;
  MemTable bill;
  std::unique_ptr<reports::ReportEngine> engine;
  ScriptedUserIO io;
  std::unique_ptr<TReportDesigner> designer;
};

TEST_F(DesignerWidgetsTest, CanvasShowsTheFirstRowAndTheListOffersVariablesFieldsAndFunctions) {
  EXPECT_EQ(d().Canvas()->ShownText(Find(d(), "D0")), QString::fromUtf8("平整场地"));
  EXPECT_EQ(d().Canvas()->ShownText(Find(d(), "D1")), "23.61");
  EXPECT_EQ(d().Canvas()->ShownText(Find(d(), "Title")), QString::fromUtf8("教学楼"));
  auto* list = d().findChild<QListWidget*>("LstExpressions");
  for (const char* e : {"[工程名称]", "[Bill.\"Name\"]", "[Bill.\"Amount\"]", "[FloatToRMB()]",
                        "[Page#]"})
    EXPECT_EQ(list->findItems(QString::fromUtf8(e), Qt::MatchExactly).size(), 1) << e;

  // A function goes in with the cursor between its parentheses, where a field then goes.
  ClickObject(d(), Find(d(), "D1"));
  TypeText(d(), "");
  InsertExpression(d(), "[FloatToRMB()]");
  auto* edit = d().findChild<QPlainTextEdit*>("EdtText");
  InsertExpression(d(), "[Bill.\"Amount\"]");
  EXPECT_EQ(edit->toPlainText(), "[FloatToRMB([Bill.\"Amount\"])]");
}

// As the report run opens it (its preview given after it is made): 预览 works before anything is
// selected, and the font boxes show nothing until an object is, then that object's font.
TEST_F(DesignerWidgetsTest, PreviewWorksWithNothingSelectedAndTheFontBoxShowsTheSelection) {
  designer.reset();
  TReportDesigner fresh(engine.get(), file, io);
  int previews = 0;
  std::string shownName;
  size_t shownPages = 0;
  fresh.Preview = [&](reports::PreparedReport pages, const std::string& name) {
    ++previews;
    shownName = name;
    shownPages = pages.pages.size();
  };
  fresh.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
  auto* font = fresh.findChild<QComboBox*>("CbFont");
  auto* size = fresh.findChild<QDoubleSpinBox*>("SpnFontSize");
  ASSERT_NE(font, nullptr);
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(fresh.findChild<QLabel*>("LblSelection")->text(), QString::fromUtf8("未选中对象"));
  EXPECT_EQ(font->currentText(), "");
  EXPECT_EQ(size->cleanText(), "");

  Click(fresh, "APreview");
  EXPECT_EQ(previews, 1);
  EXPECT_EQ(shownName, "清单");
  EXPECT_EQ(shownPages, 1u);

  // The title: 16 pt in the templates' own family (none is named in the file).
  ClickObject(fresh, Find(fresh, "Title"));
  EXPECT_EQ(font->currentText(), "Noto Sans CJK SC");
  EXPECT_EQ(size->cleanText(), "16.0");
  EXPECT_TRUE(io.shown.empty());
}

TEST_F(DesignerWidgetsTest, MouseAndArrowKeysMoveAndResizeEachAsOneUndoStep) {
  TDesignCanvas* c = d().Canvas();
  const ObjectRef title = Find(d(), "Title");
  ClickObject(d(), title);
  const double s = c->Scale();
  // Dragged 10 mm right and 1 mm down.
  const QPoint from = c->ObjectRect(title).center();
  QTest::mousePress(c, Qt::LeftButton, {}, from);
  QTest::mouseMove(c, from + QPoint(int(10 * s), int(1 * s)));
  QTest::mouseRelease(c, Qt::LeftButton, {}, from + QPoint(int(10 * s), int(1 * s)));
  EXPECT_EQ(d().Design().Object(title)->left, 10);
  EXPECT_EQ(d().Design().Object(title)->top, 1);
  // The handle at the lower right corner: 20 mm narrower.
  const QPoint corner = c->ObjectRect(title).bottomRight();
  QTest::mousePress(c, Qt::LeftButton, {}, corner);
  QTest::mouseMove(c, corner - QPoint(int(20 * s), 0));
  QTest::mouseRelease(c, Qt::LeftButton, {}, corner - QPoint(int(20 * s), 0));
  EXPECT_EQ(d().Design().Object(title)->width, 100);
  EXPECT_EQ(d().Design().Object(title)->height, 10);
  // Keys: left half a millimetre, Shift+Down half a millimetre taller.
  c->setFocus();
  QTest::keyClick(c, Qt::Key_Left);
  QTest::keyClick(c, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(d().Design().Object(title)->left, 9.5);
  EXPECT_EQ(d().Design().Object(title)->height, 10.5);
  // The panel shows the new place.
  EXPECT_EQ(d().findChild<QDoubleSpinBox*>("SpnLeft")->value(), 9.5);
  int steps = 0;
  while (Enabled(d(), "AUndo")) {
    Click(d(), "AUndo");
    ++steps;
  }
  EXPECT_EQ(steps, 4);
  EXPECT_EQ(d().Design().Bytes(), kForm);
}

TEST_F(DesignerWidgetsTest, ObjectDraggedIntoAnotherBandMovesThere) {
  TDesignCanvas* c = d().Canvas();
  const ObjectRef title = Find(d(), "Title");
  ClickObject(d(), title);
  const BandRef master = FindBand(d(), reports::BandKind::MasterData);
  const QRect from = c->ObjectRect(title);
  // The object's top edge goes to 2 mm into the data band.
  const QPoint to(from.center().x(), from.center().y() + (c->BandRect(master).top() - from.top()) +
                                         int(2 * c->Scale()));
  QTest::mousePress(c, Qt::LeftButton, {}, from.center());
  QTest::mouseMove(c, to);
  QTest::mouseRelease(c, Qt::LeftButton, {}, to);
  const ObjectRef moved = c->Selected();
  EXPECT_EQ(moved.band, master.band);
  EXPECT_EQ(d().Design().Object(moved)->name, "Title");
  EXPECT_EQ(d().Design().BandAt({0, 0})->objects.size(), 0u);
  // Shown with the data of the band it is in now.
  EXPECT_EQ(c->ShownText(moved), QString::fromUtf8("教学楼"));
}

TEST_F(DesignerWidgetsTest, PanelEditsLooksAndColumns) {
  const ObjectRef d1 = Find(d(), "D1");
  ClickObject(d(), d1);
  ClickCheck(d().findChild<QCheckBox*>("ChkBold"));
  ClickCheck(d().findChild<QCheckBox*>("ChkFrameTop"));
  TypeInto(d().findChild<QDoubleSpinBox*>("SpnFontSize"), "12");
  auto* align = d().findChild<QComboBox*>("CbAlign");
  align->setFocus();
  QTest::keyClick(align, Qt::Key_Down);
  QTest::keyClick(align, Qt::Key_Down);  // 右对齐
  TypeInto(d().findChild<QComboBox*>("CbNumberFormat")->lineEdit(), "0.000");
  const reports::ReportObject& o = *d().Design().Object(d1);
  EXPECT_TRUE(o.bold);
  EXPECT_FALSE(o.frame.top);
  EXPECT_TRUE(o.frame.left && o.frame.right && o.frame.bottom);
  EXPECT_EQ(o.size, 12);
  EXPECT_EQ(o.halign, reports::HAlign::Right);
  EXPECT_EQ(o.numberFormat, "0.000");
  EXPECT_EQ(d().Canvas()->ShownText(d1), "23.610");

  // Columns: 金额 inserted after, moved left, deleted.
  Click(d(), "AInsertColumn");
  const ObjectRef added = d().Canvas()->Selected();
  EXPECT_EQ(d().Design().Object(added)->left, 180);
  EXPECT_EQ(d().Design().Object({0, 1, 2})->text, "新列");
  Click(d(), "AColumnLeft");
  EXPECT_EQ(d().Design().Object(added)->left, 100);
  EXPECT_EQ(d().Design().Object(d1)->left, 120);
  Click(d(), "ADeleteColumn");
  EXPECT_EQ(d().Design().BandAt({0, 1})->objects.size(), 2u);
  EXPECT_EQ(d().Design().Object(Find(d(), "H1"))->left, 100);

  // Delete on the canvas removes the selected object; in the text box it is a key like others.
  ClickObject(d(), Find(d(), "H0"));
  auto* edit = d().findChild<QPlainTextEdit*>("EdtText");
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_Delete);
  EXPECT_EQ(d().Design().BandAt({0, 1})->objects.size(), 2u);
  d().Canvas()->setFocus();
  QTest::keyClick(d().Canvas(), Qt::Key_Delete);
  EXPECT_EQ(d().Design().BandAt({0, 1})->objects.size(), 1u);
  EXPECT_TRUE(io.shown.empty());
}

TEST_F(DesignerWidgetsTest, RefusedEditIsToldAndClosingAsksAboutUnsavedChanges) {
  ClickObject(d(), Find(d(), "D0"));
  TypeText(d(), "[Bill.");
  ApplyText(d());
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].text.rfind("不能这样修改模板：", 0), 0u) << io.shown[0].text;
  EXPECT_EQ(d().Design().Bytes(), kForm);
  EXPECT_EQ(d().findChild<QPlainTextEdit*>("EdtText")->toPlainText(), "[Bill.\"Name\"]");

  TypeText(d(), "名称：[Bill.\"Name\"]");
  ApplyText(d());
  io.answers = {Answer::Cancel};
  QTest::mouseClick(d().findChild<QPushButton*>("BtnClose"), Qt::LeftButton);
  EXPECT_TRUE(d().isVisible());  // cancelled: stays open
  EXPECT_EQ(io.shown.back().kind, "yesnocancel");
  EXPECT_EQ(io.shown.back().text, "报表模板已修改，是否保存？");
  io.answers = {Answer::No};
  QTest::mouseClick(d().findChild<QPushButton*>("BtnClose"), Qt::LeftButton);
  EXPECT_FALSE(d().isVisible());
  EXPECT_EQ(FileBytes(file), kForm);  // not saved
}

}  // namespace
}  // namespace tl::test
