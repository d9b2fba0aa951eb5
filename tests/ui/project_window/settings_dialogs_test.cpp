// The grid-settings dialogs as an administrator meets them: 列设置 (also F2 in the project
// window), 整体风格 and 插页设置 from the main window's menu, driven through their controls, and
// the column picker of the report settings.
#include "tenderloom/ui/dialogs/settings_dialogs.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "childwin_env.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/shell/app_settings.h"
#include "tenderloom/shell/menu_set.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/main_window/main_window.h"
#include "tests/common/root_proof.h"
#include "tests/common/scripted_user_io.h"

namespace tl::test {
namespace {

QString Q(const char* s) {
  return QString::fromUtf8(s);
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void TypeText(QWidget* widget, const QString& text) {
  for (QChar ch : text) {
    if (ch.unicode() < 0x80)
      QTest::keyClick(widget, ch.toLatin1());
    else
      QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
  }
}

// Replaces what the box holds by `text`, as a user selecting it all and typing.
void Retype(QWidget* box, const QString& text) {
  QTest::mouseClick(box, Qt::LeftButton);
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(box, Qt::Key_Delete);
  TypeText(box, text);
}

void Click(QWidget* w) {
  ASSERT_NE(w, nullptr);
  QPoint at = w->rect().center();
  // A check box reacts to clicks on its box and its text only.
  if (qobject_cast<QCheckBox*>(w)) at = QPoint(6, w->height() / 2);
  QTest::mouseClick(w, Qt::LeftButton, {}, at);
}

// Runs `act` on the modal dialog of type T once it is shown; no dialog stays open whatever
// happens.
template <class T>
void WhenShown(std::function<void(T*)> act, bool* seen = nullptr) {
  QTimer::singleShot(0, [act, seen] {
    auto* dlg = qobject_cast<T*>(QApplication::activeModalWidget());
    if (seen) *seen = dlg != nullptr;
    if (!dlg) return;
    act(dlg);
    if (QApplication::activeModalWidget() == dlg) dlg->reject();
  });
}

class SettingsDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    TMainWindowOptions o;
    o.maximizeOnShow = false;
    main = std::make_unique<TfrmMain>(*env.ctx, io, "t", o);
    ASSERT_TRUE(main->Created());
    // Every command enabled, as in the administrator's free-editing menu state.
    main->SetCommandState(0, 2);
  }
  void TearDown() override { main.reset(); }
  void OpenProject() {
    TPrjAttri attri;
    attri.ProjectName = "办公楼";
    attri.PasswordDigest = PasswordDigestOf("1");
    ASSERT_TRUE(main->OpenProjectChild(&attri, ""));
    child = main->ProjectWindow();
    ASSERT_NE(child, nullptr);
    main->SetCommandState(1, 2);
  }
  void SetFreeEdit(bool on) {
    child->Session().GridBinder->SetFreeEdit(on);
    child->SetupGrids();
  }
  TTreeListRW& Binder() { return *child->Session().GridBinder; }
  void Trigger(const char* name) {
    QAction* a = main->Action(name);
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
  }
  std::string Layout() const { return env.app + "GridColumns.ini"; }
  std::string Config() const { return ConfigIniPath(env.app); }

  SessionEnv env;
  ScriptedUserIO io;
  std::unique_ptr<TfrmMain> main;
  TFrmChild* child = nullptr;
};

// ---------------------------------------------------------------------------------------------
// 列设置
// ---------------------------------------------------------------------------------------------

TEST_F(SettingsDialogsTest, ColumnAndTabCommandsNeedFreeEditing) {
  // Without a project window the two commands do nothing at all.
  for (const char* name : {"nRowSet", "nItemSet"}) {
    io.shown.clear();
    Trigger(name);
    EXPECT_TRUE(io.shown.empty()) << name;
  }
  OpenProject();
  for (const char* name : {"nRowSet", "nItemSet"}) {
    io.shown.clear();
    bool seen = false;
    WhenShown<QDialog>([](QDialog*) {}, &seen);
    Trigger(name);
    QApplication::processEvents();
    EXPECT_FALSE(seen) << name;
    ASSERT_EQ(io.shown.size(), 1u) << name;
    EXPECT_EQ(io.shown[0].text, "不处于二次开发状态下，不能进行列设置！");
    EXPECT_EQ(io.shown[0].caption, "提示");
  }
}

TEST_F(SettingsDialogsTest, ColumnDialogEditsMovesAndWritesTheLayout) {
  OpenProject();
  SetFreeEdit(true);
  TreeList* grid = Binder().GetTreeList();
  ASSERT_NE(grid, nullptr);
  const std::string sec = grid->name;
  ASSERT_GE(grid->ColumnCount(), 3u);
  const size_t count = grid->ColumnCount();
  const std::string c1 = sec + "Column1", c2 = sec + "Column2", c3 = sec + "Column3";
  // The layout lacks the second column's display settings: its row shows four cleared boxes.
  {
    IniFile ini(Layout());
    ini.DeleteKey(sec, c2 + "_ZBVisibled");
    ini.DeleteKey(sec, c2 + "_TBVisibled");
    ASSERT_TRUE(ini.UpdateFile());
  }
  const std::string caption2 = grid->Column(1).caption;
  const std::string caption3 = grid->Column(2).caption;
  WhenShown<TfrmGridColumns>([&](TfrmGridColumns* dlg) {
    EXPECT_EQ(dlg->windowTitle(), Q("网格列设置"));
    QTableWidget* t = dlg->Grid();
    ASSERT_EQ(size_t(t->rowCount()), count);
    EXPECT_TRUE(t->isColumnHidden(TfrmGridColumns::cName));
    auto box = [&](int r, int c) { return qobject_cast<QCheckBox*>(dlg->Cell(r, c)); };
    auto line = [&](int r) {
      return qobject_cast<QLineEdit*>(dlg->Cell(r, TfrmGridColumns::cCaption));
    };
    for (int c : {TfrmGridColumns::cZBVisible, TfrmGridColumns::cZBLock,
                  TfrmGridColumns::cTBVisible, TfrmGridColumns::cTBLock})
      EXPECT_FALSE(box(1, c)->isChecked()) << c;
    EXPECT_TRUE(box(0, TfrmGridColumns::cZBVisible)->isChecked());
    // The binding pick list: an empty entry, then the grid family's names.
    auto* pick = qobject_cast<QComboBox*>(dlg->Cell(0, TfrmGridColumns::cFlagSave));
    const auto names = BindingNamesOf(sec);
    ASSERT_EQ(pick->count(), int(names.size()) + 1);
    EXPECT_EQ(pick->itemText(0), QString());
    // The first row cannot move up, the last cannot move down.
    Click(line(0));
    Click(dlg->findChild<QPushButton*>("btnUp"));
    EXPECT_EQ(t->item(0, 0)->text().toStdString(), c1);
    Click(line(int(count) - 1));
    Click(dlg->findChild<QPushButton*>("btnDown"));
    EXPECT_EQ(t->item(int(count) - 1, 0)->text().toStdString(),
              sec + "Column" + std::to_string(count));
    // The third row moves above the second.
    Click(line(2));
    Click(dlg->findChild<QPushButton*>("btnUp"));
    EXPECT_EQ(t->item(1, 0)->text().toStdString(), c3);
    EXPECT_EQ(line(1)->text().toStdString(), caption3);
    EXPECT_EQ(line(2)->text().toStdString(), caption2);
    // A new caption, a lock, a type, a width and the default rows.
    Retype(line(0), Q("名称项"));
    Click(box(2, TfrmGridColumns::cZBLock));
    auto* type = qobject_cast<QComboBox*>(dlg->Cell(0, TfrmGridColumns::cType));
    type->setFocus();
    QTest::keyClick(type, Qt::Key_Down);
    EXPECT_EQ(type->currentText(), Q("1 - 整型"));
    Retype(dlg->Cell(0, TfrmGridColumns::cWidth), "120");
    Retype(dlg->findChild<QSpinBox*>("seDefaultRows"), "5");
    Click(dlg->findChild<QPushButton*>("btnOK"));
  });
  Trigger("nRowSet");
  IniFile ini(Layout());
  EXPECT_EQ(ini.ReadString(sec, c1 + "_Caption"), "名称项");
  EXPECT_EQ(ini.ReadInteger(sec, c1 + "_Order", -9), 0);
  EXPECT_EQ(ini.ReadInteger(sec, c3 + "_Order", -9), 1);
  EXPECT_EQ(ini.ReadInteger(sec, c2 + "_Order", -9), 2);
  EXPECT_EQ(ini.ReadInteger(sec, c1 + "_Type", -9), 1);
  EXPECT_EQ(ini.ReadInteger(sec, c1 + "_Width", -9), 120);
  EXPECT_EQ(ini.ReadInteger(sec, "DefaultRows", -9), 5);
  // The cleared boxes are written as false: the column stays hidden outside free editing.
  ASSERT_TRUE(ini.ValueExists(sec, c2 + "_ZBVisibled"));
  EXPECT_FALSE(ini.ReadBool(sec, c2 + "_ZBVisibled", true));
  EXPECT_FALSE(ini.ReadBool(sec, c2 + "_TBVisibled", true));
  EXPECT_TRUE(ini.ReadBool(sec, c2 + "_ZBLock", false));  // the moved row kept its lock
  EXPECT_EQ(ini.ReadInteger(sec, c1 + "_Alignment_Vert", -9), 2);
  // The grid is laid out again in free editing.
  EXPECT_EQ(grid->Column(0).caption, "名称项");
  EXPECT_EQ(grid->Column(1).name, c3);
  EXPECT_EQ(grid->Column(2).name, c2);
  EXPECT_TRUE(grid->Column(2).visible);
  EXPECT_EQ(Binder().FlagLockColumnIndex, Binder().FindFlagLockColumn());
}

TEST_F(SettingsDialogsTest, ColumnDialogCancelledOrWithoutLayoutWritesNothing) {
  OpenProject();
  SetFreeEdit(true);
  const std::string before = FileBytes(Layout());
  WhenShown<TfrmGridColumns>([](TfrmGridColumns* dlg) {
    Click(dlg->Cell(1, TfrmGridColumns::cCaption));
    Click(dlg->findChild<QPushButton*>("btnUp"));
    Click(dlg->findChild<QPushButton*>("btnCancel"));
  });
  Trigger("nRowSet");
  EXPECT_EQ(FileBytes(Layout()), before);

  // No layout file: no dialog, nothing said, nothing written.
  std::filesystem::rename(Layout(), env.app + "moved.ini");
  bool seen = true;
  WhenShown<QDialog>([](QDialog*) {}, &seen);
  io.shown.clear();
  Trigger("nRowSet");
  QApplication::processEvents();
  EXPECT_FALSE(seen);
  EXPECT_TRUE(io.shown.empty());
  EXPECT_FALSE(std::filesystem::exists(Layout()));
}

// Item numbers outside the pick lists show as bare numbers and are written back unchanged.
TEST_F(SettingsDialogsTest, ColumnDialogKeepsItemNumbersItDoesNotKnow) {
  OpenProject();
  SetFreeEdit(true);
  const std::string sec = Binder().GetTreeList()->name;
  const std::string c1 = sec + "Column1";
  {
    IniFile ini(Layout());
    ini.WriteInteger(sec, c1 + "_Type", 7);
    ini.WriteInteger(sec, c1 + "_Alignment", 5);
    ini.WriteInteger(sec, c1 + "_Alignment_Vert", -3);
    ASSERT_TRUE(ini.UpdateFile());
  }
  WhenShown<TfrmGridColumns>([](TfrmGridColumns* dlg) {
    auto text = [&](int c) { return qobject_cast<QComboBox*>(dlg->Cell(0, c))->currentText(); };
    EXPECT_EQ(text(TfrmGridColumns::cType), "7");
    EXPECT_EQ(text(TfrmGridColumns::cAlign), "5");
    EXPECT_EQ(text(TfrmGridColumns::cVAlign), "-3");
    Click(dlg->findChild<QPushButton*>("btnOK"));
  });
  Trigger("nRowSet");
  IniFile ini(Layout());
  EXPECT_EQ(ini.ReadInteger(sec, c1 + "_Type", 0), 7);
  EXPECT_EQ(ini.ReadInteger(sec, c1 + "_Alignment", 0), 5);
  EXPECT_EQ(ini.ReadInteger(sec, c1 + "_Alignment_Vert", 0), -3);
}

// F2 in the project window runs the column settings; the layout file follows the binder's file
// number, falling back to the unnumbered file.
TEST_F(SettingsDialogsTest, F2OpensTheColumnDialogOnTheNumberedLayout) {
  OpenProject();
  SetFreeEdit(true);
  main->show();
  main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
  QTreeWidget* tree = child->TreeListProject();
  std::filesystem::copy_file(Layout(), env.app + "GridColumns2.ini");
  const std::string sec = Binder().GetTreeList()->name;
  struct Case {
    int fileNo;
    std::string written, untouched;
  } cases[] = {{2, env.app + "GridColumns2.ini", Layout()},
               {7, Layout(), env.app + "GridColumns2.ini"}};
  for (const Case& c : cases) {
    Binder().SetColumnsFileNo(c.fileNo);
    const std::string keep = FileBytes(c.untouched);
    // The window is made active before the dialog's script is queued: waiting for it runs
    // the event loop.
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualItemRect(tree->topLevelItem(0)).center());
    bool seen = false;
    WhenShown<TfrmGridColumns>(
        [](TfrmGridColumns* dlg) {
          Retype(dlg->findChild<QSpinBox*>("seRowHeight"), "33");
          Click(dlg->findChild<QPushButton*>("btnOK"));
        },
        &seen);
    QTimer::singleShot(3000, [] {  // whatever happens, no dialog stays open
      if (QWidget* dlg = QApplication::activeModalWidget()) dlg->close();
    });
    QTest::keyClick(tree, Qt::Key_F2);
    EXPECT_TRUE(seen) << c.fileNo;
    EXPECT_EQ(IniFile(c.written).ReadInteger(sec, "DefaultRowHeight", 0), 33) << c.fileNo;
    EXPECT_EQ(FileBytes(c.untouched), keep) << c.fileNo;
  }
}

TEST(BindingNames, FamiliesShareTheirNames) {
  struct Case {
    const char* grid;
    size_t count;
    const char* first;
    const char* last;
  } cases[] = {
      {"TreeList_ProjectInfo", 6, "唯一编码", "必填项"},
      {"TreeList_Section", 38, "唯一编码", "投标单价下限价"},
      {"TreeList_Unit_Measure_Tec", 38, "唯一编码", "投标单价下限价"},
      {"Grid_Temporary", 10, "唯一编码", "变量"},
      {"TreeList_SServerFee", 11, "唯一编码", "工作内容"},
      {"TreeList_Machine", 16, "唯一编码", "是否评审"},
      {"TreeList_Tax", 18, "唯一编码", "检验试验费"},
      {"TreeList_XFeeCal", 10, "唯一编码", "FlagLock"},
      {"TreeList_WorkPrjInfo", 21, "唯一编码", "工程质量检验试验费"},
      {"TreeList_Unit_Measure_Org", 19, "唯一编码", "是否评审"},
  };
  for (const Case& c : cases) {
    const auto names = BindingNamesOf(c.grid);
    ASSERT_EQ(names.size(), c.count) << c.grid;
    EXPECT_EQ(names.front(), c.first) << c.grid;
    EXPECT_EQ(names.back(), c.last) << c.grid;
  }
  EXPECT_TRUE(BindingNamesOf("TreeList_Unknown").empty());
}

// ---------------------------------------------------------------------------------------------
// 整体风格
// ---------------------------------------------------------------------------------------------

TEST_F(SettingsDialogsTest, StyleDialogPicksColoursAndSavesTheScheme) {
  {
    IniFile ini(Config());
    ini.WriteInteger("Style", "SelectedColor", 255);
    ini.WriteInteger("Style", "FlagLockColor_5", 12345);
    ini.WriteInteger("Style", "FlagLockColor_0", 0x00FF00);
    ini.WriteInteger("Style", "TreeLineStyle", 1);
    ASSERT_TRUE(ini.UpdateFile());
  }
  // Closing without saving writes nothing.
  const std::string before = FileBytes(Config());
  WhenShown<TfrmWholeStyle>(
      [](TfrmWholeStyle* dlg) { Click(dlg->findChild<QPushButton*>("btnClose")); });
  Trigger("nStyle");
  EXPECT_EQ(FileBytes(Config()), before);

  WhenShown<TfrmWholeStyle>([](TfrmWholeStyle* dlg) {
    EXPECT_EQ(dlg->windowTitle(), Q("整体风格设置"));
    EXPECT_EQ(dlg->BoxColor("edtSelectedColor"), 255u);
    EXPECT_EQ(dlg->findChild<QComboBox*>("cbTreeLineStyle")->currentText(), Q("虚线"));
    QTreeWidget* preview = dlg->Preview();
    ASSERT_EQ(preview->topLevelItemCount(), 12);
    EXPECT_EQ(preview->topLevelItem(0)->text(0), "-1");
    EXPECT_EQ(preview->topLevelItem(1)->text(1), Q("招标不能输入，投标不能输入"));
    EXPECT_EQ(preview->topLevelItem(11)->text(0), "13");
    // Flag 0's row: 编码 is never editable (lock colour), 名称 takes the flag colour.
    preview->setCurrentItem(preview->topLevelItem(2));
    EXPECT_EQ(dlg->PreviewCellColor(1, 1), 0x00FF00u);
    EXPECT_EQ(dlg->PreviewCellColor(1, 0), dlg->BoxColor("edtLockColor"));
    EXPECT_EQ(dlg->PreviewCellColor(2, 1), 255u);  // the selected row
    // "..." beside 选中颜色: the colour dialog opens preset with the box's colour.
    QTimer::singleShot(0, [] {
      auto* cd = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(cd, nullptr);
      EXPECT_EQ(cd->currentColor(), QColor(255, 0, 0));
      cd->setCurrentColor(QColor(0, 128, 255));
      Click(cd->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok));
    });
    Click(dlg->findChild<QToolButton*>("edtSelectedColorButton"));
    EXPECT_EQ(dlg->BoxColor("edtSelectedColor"), 0xFF8000u);
    EXPECT_EQ(dlg->PreviewCellColor(2, 1), 0xFF8000u);
    // The 名称 column's button: the focused row's flag colour (flag 1); a cancelled colour
    // dialog changes nothing.
    QTimer::singleShot(0, [] {
      auto* cd = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(cd, nullptr);
      cd->setCurrentColor(QColor(1, 2, 3));
      Click(cd->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok));
    });
    Click(dlg->findChild<QToolButton*>("btnFlagColor"));
    EXPECT_EQ(dlg->FlagColor(1), 0x030201u);
    const uint32_t line = dlg->BoxColor("edtTreeLineColor");
    QTimer::singleShot(0, [] {
      if (auto* cd = qobject_cast<QColorDialog*>(QApplication::activeModalWidget()))
        Click(cd->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel));
    });
    Click(dlg->findChild<QToolButton*>("edtTreeLineColorButton"));
    EXPECT_EQ(dlg->BoxColor("edtTreeLineColor"), line);
    Click(dlg->findChild<QPushButton*>("btnSave"));
    EXPECT_FALSE(dlg->isVisible());
  });
  Trigger("nStyle");
  IniFile ini(Config());
  EXPECT_EQ(ini.ReadInteger("Style", "SelectedColor", 0), 0xFF8000);
  EXPECT_EQ(ini.ReadInteger("Style", "FlagLockColor_1", 0), 0x030201);
  EXPECT_EQ(ini.ReadInteger("Style", "FlagLockColor_0", 0), 0x00FF00);
  EXPECT_EQ(ini.ReadInteger("Style", "TreeLineStyle", 0), 1);
  // Twelve flag keys; the key of flag 5, which the preview does not show, keeps its value.
  int flagKeys = 0;
  for (const std::string& k : ini.ReadSection("Style"))
    if (k.rfind("FlagLockColor_", 0) == 0) ++flagKeys;
  EXPECT_EQ(flagKeys, 13);  // twelve written, flag 5's kept
  EXPECT_EQ(ini.ReadInteger("Style", "FlagLockColor_5", 0), 12345);
  EXPECT_FALSE(ini.ValueExists("Style", "FlagLockColor_4"));
  // System colours go back as the negative numbers the binder reads.
  EXPECT_EQ(ini.ReadInteger("Style", "GroupNodeColor", 0), int32_t(kColorBtnFace));
  EXPECT_EQ(ReadIniColor(ini, "Style", "GroupNodeColor", 0), kColorBtnFace);
}

// 保存配色方案 over a Config.ini that has become a link to a file of the user's while the dialog
// is open: refused with the file, the reason and the way out under the warning icon, as 列设置 and
// 插页设置 are, and in the dialog's note; the dialog stays open with the colour the user picked,
// and once the link is moved away the same button saves it. The user's file is byte for byte as
// it was.
TEST_F(SettingsDialogsTest, StyleDialogRefusedKeepsItsColoursAndSavesThemOnceThePlaceIsMended) {
  const std::string user = env.app + "用户的文件.ini", moved = env.app + "移走的链接";
  const std::string userBytes = "用户自己的文件，不是本程序写的。\n";
  std::ofstream(user, std::ios::binary) << userBytes;
  const std::string refusal =
      "不能使用文件“" + Config() +
      "”：它是一个链接，指向别处，不是本程序的文件。本程序不会通过它写入、替换或删除文件。"
      "请移走它，或把环境变量 TENDERLOOM_HOME 指向另一个文件夹，然后再保存。";
  io.shown.clear();
  bool stayed = false, saved = false;
  WhenShown<TfrmWholeStyle>([&](TfrmWholeStyle* dlg) {
    // The link is put there while the dialog is open: asked for over it, the dialog is refused
    // before it shows.
    std::filesystem::remove(Config());
    std::filesystem::create_symlink(user, Config());
    QTimer::singleShot(0, [] {
      auto* cd = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(cd, nullptr);
      cd->setCurrentColor(QColor(0, 128, 255));
      Click(cd->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok));
    });
    Click(dlg->findChild<QToolButton*>("edtSelectedColorButton"));
    ASSERT_EQ(dlg->BoxColor("edtSelectedColor"), 0xFF8000u);
    auto* save = dlg->findChild<QPushButton*>("btnSave");
    Click(save);
    stayed = dlg->isVisible();
    EXPECT_EQ(dlg->BoxColor("edtSelectedColor"), 0xFF8000u) << "the colour is lost";
    EXPECT_EQ(dlg->findChild<QLabel*>("lblNote")->text(), Q(refusal.c_str()));
    std::filesystem::rename(Config(), moved);
    Click(save);
    saved = !dlg->isVisible();
  });
  Trigger("nStyle");
  EXPECT_TRUE(stayed) << "the refused dialog closed";
  EXPECT_TRUE(saved);
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].text, refusal);
  EXPECT_EQ(io.shown[0].icon, MsgKind::Warning);
  EXPECT_EQ(FileBytes(user), userBytes) << "the user's file changed";
  EXPECT_EQ(std::filesystem::read_symlink(moved).string(), user);
  EXPECT_FALSE(std::filesystem::is_symlink(Config()));
  EXPECT_EQ(IniFile(Config()).ReadInteger("Style", "SelectedColor", 0), 0xFF8000);
}

// ---------------------------------------------------------------------------------------------
// 插页设置
// ---------------------------------------------------------------------------------------------

TEST_F(SettingsDialogsTest, TabSheetDialogListsPagesAndWritesTheirSettings) {
  OpenProject();
  SetFreeEdit(true);
  QTabWidget* pages = child->PageControl("pgc_Main");
  ASSERT_NE(pages, nullptr);
  const QString first = pages->widget(0)->objectName();
  const std::string key = first.toStdString();
  // A nested page: one of pc_AllOrg's pages is listed under its outer page's row.
  std::string inner;
  for (const TPageInfo& p : ProjectPages())
    if (std::string_view(p.pageControl) == "pc_AllOrg") {
      inner = p.sheet;
      break;
    }
  ASSERT_FALSE(inner.empty());
  WhenShown<TfrmTabSheets>([&](TfrmTabSheets* dlg) {
    EXPECT_EQ(dlg->windowTitle(), Q("插页设置"));
    QTreeWidget* tree = dlg->Tree();
    QTreeWidgetItem* top = tree->topLevelItem(0);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->text(0), Q("工程项目"));
    EXPECT_EQ(top->text(1), "PageControl");
    EXPECT_FALSE(top->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(top->childCount(), pages->count());
    QTreeWidgetItem* innerRow = dlg->RowOf(QString::fromStdString(inner));
    ASSERT_NE(innerRow, nullptr);
    ASSERT_NE(innerRow->parent(), nullptr);
    EXPECT_EQ(innerRow->parent()->parent(), top);
    QTreeWidgetItem* row = dlg->RowOf(first);
    ASSERT_NE(row, nullptr);
    auto box = [&](int c) { return qobject_cast<QCheckBox*>(dlg->Cell(row, c)); };
    EXPECT_TRUE(box(TfrmTabSheets::cTVisible)->isChecked());
    EXPECT_FALSE(box(TfrmTabSheets::cZMH)->isChecked());
    EXPECT_TRUE(box(TfrmTabSheets::cZClear)->isChecked());
    Retype(dlg->Cell(row, TfrmTabSheets::cCaption), Q("项目概况"));
    auto* excel = qobject_cast<QComboBox*>(dlg->Cell(row, TfrmTabSheets::cExcel));
    EXPECT_EQ(excel->currentText(), Q("无"));
    excel->setFocus();
    QTest::keyClick(excel, Qt::Key_End);
    EXPECT_EQ(excel->currentText(), Q("招标投标"));
    Click(box(TfrmTabSheets::cTVisible));
    Click(box(TfrmTabSheets::cZMH));
    Click(box(TfrmTabSheets::cTDelete));
    Click(dlg->findChild<QPushButton*>("btnOK"));
  });
  Trigger("nItemSet");
  IniFile ini(Config());
  EXPECT_EQ(ini.ReadString("TabCaption", key), "项目概况");
  EXPECT_EQ(ini.ReadInteger("Excel", key, -9), 3);
  EXPECT_FALSE(ini.ReadBool("TVisible", key, true));
  EXPECT_TRUE(ini.ReadBool("ZVisible", key, false));
  EXPECT_TRUE(ini.ReadBool("ZMH", key, false));
  EXPECT_FALSE(ini.ReadBool("TMH", key, true));
  EXPECT_FALSE(ini.ReadBool("TDelete", key, true));
  EXPECT_TRUE(ini.ReadBool("ZDelete", key, false));
  EXPECT_EQ(ini.ReadString("TabControl", key), "整体工程");
  EXPECT_TRUE(ini.ValueExists("ZAdd", inner));
  // The window shows the new caption.
  EXPECT_EQ(pages->tabText(0), Q("项目概况"));
}

// Cancelling writes no page setting, but the 允许招标手工选择 switch is stored either way.
TEST_F(SettingsDialogsTest, TabSheetDialogCancelledStillStoresTheSwitch) {
  OpenProject();
  SetFreeEdit(true);
  const bool was = env.ctx->settings.Qdps;
  const std::string key = child->PageControl("pgc_Main")->widget(0)->objectName().toStdString();
  WhenShown<TfrmTabSheets>([&](TfrmTabSheets* dlg) {
    EXPECT_EQ(dlg->QdpsBox()->isChecked(), was);
    EXPECT_EQ(dlg->QdpsBox()->text(), Q("允许招标手工选择"));
    Click(dlg->QdpsBox());
    Retype(dlg->Cell(dlg->RowOf(QString::fromStdString(key)), TfrmTabSheets::cCaption), "X");
    Click(dlg->findChild<QPushButton*>("btnCancel"));
  });
  Trigger("nItemSet");
  EXPECT_EQ(env.ctx->settings.Qdps, !was);
  EXPECT_EQ(ReadQdps(env.app), !was);
  IniFile ini(Config());
  EXPECT_NE(ini.ReadString("TabCaption", key), "X");
  EXPECT_FALSE(ini.SectionExists("ZMH"));
}

// ---------------------------------------------------------------------------------------------
// A refused save
// ---------------------------------------------------------------------------------------------

// 列设置 over GridColumns.ini and 插页设置 over Config.ini, each file turning into a link to a file
// of the user's, another user's file or a file of the user's bound there while the dialog is open:
// 确定 is refused with the file,
// the reason and the way out under the warning icon, once, and the dialog stays open with the
// user's edits; once the user has moved the file away, 确定 saves those edits into a file of the
// program's own, without the text of the user's file. The user's file is byte for byte as it was.
// As root only for another user's file and the binding.
TEST_F(SettingsDialogsTest, RefusedColumnAndPageSettingsStayOpenWithTheEditsAndSaveOnceMended) {
  OpenProject();
  SetFreeEdit(true);
  const std::string sec = Binder().GetTreeList()->name;
  const std::string page = child->PageControl("pgc_Main")->widget(0)->objectName().toStdString();
  const bool qdpsWas = env.ctx->settings.Qdps;
  // A settings file of the user's own, in the program's encoding.
  const std::string userBytes = Utf8ToGbk("用户自己的文件，不是本程序写的。\n");
  const std::string user = env.app + "用户的文件.ini", moved = env.app + "移走的";
  struct Dialog {
    const char* command;
    std::string place;
    std::function<void(QDialog*)> edit;         // the user's edits, made on the real controls
    std::function<bool(QDialog*)> kept;         // the edits are still in the dialog
    std::function<void(const IniFile&)> saved;  // the edits are in the file
  };
  const auto caption = [](TfrmGridColumns* d) {
    return qobject_cast<QLineEdit*>(d->Cell(0, TfrmGridColumns::cCaption));
  };
  const auto pageCaption = [page](TfrmTabSheets* d) {
    return qobject_cast<QLineEdit*>(
        d->Cell(d->RowOf(QString::fromStdString(page)), TfrmTabSheets::cCaption));
  };
  const Dialog dialogs[] = {
      {"nRowSet", Layout(),
       [&](QDialog* d) {
         auto* dlg = qobject_cast<TfrmGridColumns*>(d);
         Retype(caption(dlg), Q("名称项"));
         Retype(dlg->findChild<QSpinBox*>("seDefaultRows"), "7");
       },
       [&](QDialog* d) {
         auto* dlg = qobject_cast<TfrmGridColumns*>(d);
         return caption(dlg)->text() == Q("名称项") &&
                dlg->findChild<QSpinBox*>("seDefaultRows")->value() == 7;
       },
       [&](const IniFile& ini) {
         EXPECT_EQ(ini.ReadString(sec, sec + "Column1_Caption"), "名称项");
         EXPECT_EQ(ini.ReadInteger(sec, "DefaultRows", -9), 7);
       }},
      {"nItemSet", Config(),
       [&](QDialog* d) {
         auto* dlg = qobject_cast<TfrmTabSheets*>(d);
         Retype(pageCaption(dlg), Q("项目概况"));
         Click(dlg->QdpsBox());
       },
       [&](QDialog* d) {
         auto* dlg = qobject_cast<TfrmTabSheets*>(d);
         return pageCaption(dlg)->text() == Q("项目概况") && dlg->QdpsBox()->isChecked() != qdpsWas;
       },
       [&](const IniFile& ini) {
         EXPECT_EQ(ini.ReadString("TabCaption", page), "项目概况");
         EXPECT_EQ(ini.ReadBool("Qdps", "Qdps", qdpsWas), !qdpsWas);
       }},
  };
  enum class At { Link, Theirs, Bound };
  const struct {
    const char* name;
    At at;
    const char* why;
  } ats[] = {
      {"a link to the user's file", At::Link, "它是一个链接，指向别处"},
      {"another user's file", At::Theirs, "它属于另一个用户"},
      {"a file of the user's bound there", At::Bound, "另一个文件挂载在它上面"},
  };
  for (const Dialog& dialog : dialogs) {
    const std::string place = dialog.place;
    const std::string programs = FileBytes(place);
    for (const auto& at : ats) {
      SCOPED_TRACE(std::string(dialog.command) + ", " + at.name);
      std::error_code ec;
      std::filesystem::remove(moved, ec);
      std::ofstream(user, std::ios::binary) << userBytes;
      std::optional<BoundFolder> bound;
      // The place is taken while the dialog is open: asked for over such a place, the dialog is
      // refused before it shows.
      bool passedOver = false;
      auto takePlace = [&] {
        std::filesystem::remove(place, ec);
        if (at.at == At::Link) {
          std::filesystem::create_symlink(user, place);
        } else if (at.at == At::Theirs) {
          std::ofstream(place, std::ios::binary) << userBytes;
          if (::chown(place.c_str(), 12345, 12345) != 0) {
            std::cout << "[ passed over ] " << at.name << ": cannot give a file away here\n";
            passedOver = true;
          }
        } else {
          std::ofstream(place, std::ios::binary) << "";
          bound.emplace(user, place);
          if (!bound->ok()) {
            std::cout << "[ passed over ] " << at.name << ": cannot mount here\n";
            passedOver = true;
          }
        }
      };
      io.shown.clear();
      bool stayed = false, keptEdits = false, shownOnce = false, saved = false;
      WhenShown<QDialog>([&](QDialog* dlg) {
        takePlace();
        if (passedOver) return;
        dialog.edit(dlg);
        auto* ok = dlg->findChild<QPushButton*>("btnOK");
        Click(ok);
        stayed = QApplication::activeModalWidget() == dlg && dlg->isVisible();
        keptEdits = dialog.kept(dlg);
        shownOnce = io.shown.size() == 1;
        // The user moves the file away (a binding is taken off first) and confirms again.
        bound.reset();
        std::filesystem::rename(place, moved);
        Click(ok);
        saved = !dlg->isVisible();
      });
      Trigger(dialog.command);
      if (passedOver) {
        bound.reset();
        std::filesystem::remove(place, ec);
        std::ofstream(place, std::ios::binary) << programs;
        continue;
      }
      EXPECT_TRUE(stayed) << "the refused dialog closed";
      EXPECT_TRUE(keptEdits) << "the edits are lost";
      EXPECT_TRUE(shownOnce) << "not one refusal for the press";
      EXPECT_TRUE(saved) << "the second 确定 did not close the dialog";
      ASSERT_EQ(io.shown.size(), 1u);
      EXPECT_EQ(io.shown[0].text,
                "不能使用文件“" + place + "”：" + at.why +
                    "，不是本程序的文件。本程序不会通过它写入、替换或删除文件。请移走它，或把环境"
                    "变量 TENDERLOOM_HOME 指向另一个文件夹，然后再保存。");
      EXPECT_EQ(io.shown[0].caption, "提示");
      EXPECT_EQ(io.shown[0].icon, MsgKind::Warning);
      // The user's file, moved away with the place or left where the link led.
      EXPECT_EQ(FileBytes(at.at == At::Theirs ? moved : user), userBytes)
          << "the user's file changed";
      if (at.at == At::Link) EXPECT_EQ(std::filesystem::read_symlink(moved, ec).string(), user);
      // The program's own file, with the edits and nothing of the user's file.
      struct stat st {};
      ASSERT_EQ(::lstat(place.c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_uid == ::geteuid());
      dialog.saved(IniFile(place));
      EXPECT_EQ(FileBytes(place).find(Utf8ToGbk("用户自己的文件")), std::string::npos);
      std::filesystem::remove(moved, ec);
      std::ofstream(place, std::ios::binary | std::ios::trunc) << programs;
      env.ctx->settings.Qdps = qdpsWas;
    }
  }
}

// 列设置, 插页设置, 整体风格 and 菜单设置 asked for over their file in the program folder when it is
// not the program's (a link to a file of the user's, another user's file, a file of the user's
// bound there): refused before the dialog shows, with the file, the reason and the way out under
// the warning icon. Filled through it, the dialog would show the user's file as the settings
// (菜单设置: every menu unticked) and a 确定 once the place is mended would store them. The user's
// file is byte for byte as it was, and nothing is written in the program folder. As root only for
// another user's file and the binding.
TEST_F(SettingsDialogsTest, SettingsDialogsOverAFileNotTheProgramsAreRefusedBeforeTheyShow) {
  OpenProject();
  SetFreeEdit(true);
  main->SetCommandState(1, 2);
  const bool qdpsWas = env.ctx->settings.Qdps;
  const std::string userBytes = "[Zb_initialize]\nBtn_ExitVisible=0\n用户自己的文件。\n";
  const std::string user = env.app + "用户的文件.ini";
  const struct {
    const char* command;
    std::string place;
  } dialogs[] = {
      {"nRowSet", Layout()},
      {"nItemSet", Config()},
      {"nStyle", Config()},
      {"N4", MenuSetIniPath(env.app)},
  };
  enum class At { Link, Theirs, Bound };
  const struct {
    const char* name;
    At at;
    const char* why;
  } ats[] = {
      {"a link to the user's file", At::Link, "它是一个链接，指向别处"},
      {"another user's file", At::Theirs, "它属于另一个用户"},
      {"a file of the user's bound there", At::Bound, "另一个文件挂载在它上面"},
  };
  const auto listing = [this] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(env.app))
      names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  for (const auto& dialog : dialogs) {
    const std::string place = dialog.place;
    const std::string programs = FileBytes(place);
    for (const auto& at : ats) {
      SCOPED_TRACE(std::string(dialog.command) + ", " + at.name);
      std::error_code ec;
      std::filesystem::remove(place, ec);
      std::ofstream(at.at == At::Theirs ? place : user, std::ios::binary) << userBytes;
      std::optional<BoundFolder> bound;
      bool made = true;
      if (at.at == At::Link) {
        std::filesystem::create_symlink(user, place);
      } else if (at.at == At::Theirs) {
        made = ::chown(place.c_str(), 12345, 12345) == 0;
      } else {
        std::ofstream(place, std::ios::binary) << "";
        bound.emplace(user, place);
        made = bound->ok();
      }
      if (made) {
        const std::vector<std::string> before = listing();
        io.shown.clear();
        bool seen = false;
        WhenShown<QDialog>([](QDialog*) {}, &seen);
        Trigger(dialog.command);
        QApplication::processEvents();
        EXPECT_FALSE(seen) << "the dialog showed";
        ASSERT_EQ(io.shown.size(), 1u);
        EXPECT_EQ(io.shown[0].text,
                  "不能使用文件“" + place + "”：" + at.why +
                      "，不是本程序的文件。本程序不会通过它写入、替换或删除文件。请移走它，或把"
                      "环境变量 TENDERLOOM_HOME 指向另一个文件夹，然后再设置。");
        EXPECT_EQ(io.shown[0].caption, "提示");
        EXPECT_EQ(io.shown[0].icon, MsgKind::Warning);
        EXPECT_EQ(listing(), before) << "a file was written in the program folder";
        EXPECT_EQ(FileBytes(at.at == At::Theirs ? place : user), userBytes)
            << "the user's file changed";
        struct stat st {};
        ASSERT_EQ(::lstat(place.c_str(), &st), 0);
        if (at.at == At::Link)
          EXPECT_EQ(std::filesystem::read_symlink(place, ec).string(), user);
        else if (at.at == At::Theirs)
          EXPECT_EQ(st.st_uid, 12345u) << "another user's file was replaced";
        EXPECT_EQ(env.ctx->settings.Qdps, qdpsWas);
      } else {
        std::cout << "[ passed over ] " << at.name << ": cannot be made here\n";
      }
      bound.reset();
      std::filesystem::remove(place, ec);
      std::filesystem::remove(user, ec);
      std::ofstream(place, std::ios::binary) << programs;
    }
  }
}

// 插页设置 refused on 确定 and then cancelled: the switch left as it was is not written on the way
// out, so the user meets the refusal once; a switch the user changed is still stored on 取消,
// which tells its own refusal of that. Nothing goes through the link either way.
TEST_F(SettingsDialogsTest, PageSettingsCancelledAfterARefusalStoreOnlyAChangedSwitch) {
  OpenProject();
  SetFreeEdit(true);
  const bool was = env.ctx->settings.Qdps;
  const std::string userBytes = "用户自己的文件，不是本程序写的。\n";
  const std::string user = env.app + "用户的文件.ini";
  std::ofstream(user, std::ios::binary) << userBytes;
  const std::string programs = FileBytes(Config());
  const std::string refusal =
      "不能使用文件“" + Config() +
      "”：它是一个链接，指向别处，不是本程序的文件。本程序不会通过它写入、替换或删除文件。"
      "请移走它，或把环境变量 TENDERLOOM_HOME 指向另一个文件夹，然后再保存。";
  for (const bool change : {false, true}) {
    SCOPED_TRACE(change ? "the switch changed" : "the switch left");
    env.ctx->settings.Qdps = was;
    io.shown.clear();
    WhenShown<TfrmTabSheets>([&](TfrmTabSheets* dlg) {
      // The link is put there while the dialog is open (asked for over it, the dialog is refused
      // before it shows).
      std::filesystem::remove(Config());
      std::filesystem::create_symlink(user, Config());
      if (change) Click(dlg->QdpsBox());
      Click(dlg->findChild<QPushButton*>("btnOK"));
      EXPECT_TRUE(dlg->isVisible()) << "the refused dialog closed";
      Click(dlg->findChild<QPushButton*>("btnCancel"));
    });
    Trigger("nItemSet");
    std::vector<std::string> said;
    for (const auto& m : io.shown) said.push_back(m.text);
    EXPECT_EQ(said, std::vector<std::string>(change ? 2 : 1, refusal));
    EXPECT_EQ(env.ctx->settings.Qdps, change ? !was : was);
    EXPECT_EQ(FileBytes(user), userBytes) << "the user's file changed";
    EXPECT_TRUE(std::filesystem::is_symlink(Config()));
    std::filesystem::remove(Config());
    std::ofstream(Config(), std::ios::binary) << programs;
  }
}

// ---------------------------------------------------------------------------------------------
// 选择列
// ---------------------------------------------------------------------------------------------

TEST_F(SettingsDialogsTest, ColumnPickerTicksListedCaptions) {
  {
    IniFile ini(Layout());
    ini.EraseSection("Rep");
    ini.WriteString("Rep", "A_Caption", "金额");
    ini.WriteString("Rep", "A_Order", "0");
    ini.WriteString("Rep", "B_Caption", "单价");
    ini.WriteString("Rep", "C_Caption", "数量");
    ini.WriteString("Rep", "D_Caption", "");
    ASSERT_TRUE(ini.UpdateFile());
  }
  struct Case {
    const char* given;
    std::vector<int> tick;  // rows to click
    bool confirm;
    const char* shownTicks;  // 1 / 0 per row as the dialog opens
    const char* result;
  } cases[] = {
      // "金额" is part of the longer "合计金额": it starts ticked.
      {"合计金额;数量;", {}, true, "1010", "金额;数量;"},
      {"", {1, 3}, true, "0000", "单价;;"},
      {"单价;", {0}, false, "0100", "单价;"},
  };
  for (const Case& c : cases) {
    std::string columns = c.given;
    WhenShown<TfrmSelectColumns>([&](TfrmSelectColumns* dlg) {
      EXPECT_EQ(dlg->windowTitle(), Q("选择列 (插页---清单)"));
      QTableWidget* t = dlg->Grid();
      ASSERT_EQ(t->rowCount(), 4);
      std::string ticks;
      for (int r = 0; r < 4; ++r)
        ticks += qobject_cast<QCheckBox*>(t->cellWidget(r, 0))->isChecked() ? '1' : '0';
      EXPECT_EQ(ticks, c.shownTicks) << c.given;
      EXPECT_EQ(t->item(0, 1)->text(), Q("金额"));
      for (int r : c.tick) Click(t->cellWidget(r, 0));
      Click(dlg->findChild<QPushButton*>(c.confirm ? "btnOK" : "btnCancel"));
    });
    EXPECT_EQ(SelectColumns(nullptr, *env.ctx, " Rep ", columns, "清单"), c.confirm) << c.given;
    EXPECT_EQ(columns, c.result) << c.given;
  }
  // No grid name: no rows.
  std::string columns = "x";
  WhenShown<TfrmSelectColumns>([](TfrmSelectColumns* dlg) {
    EXPECT_EQ(dlg->Grid()->rowCount(), 0);
    Click(dlg->findChild<QPushButton*>("btnOK"));
  });
  EXPECT_TRUE(SelectColumns(nullptr, *env.ctx, "  ", columns, "p"));
  EXPECT_EQ(columns, "");
}

}  // namespace
}  // namespace tl::test
