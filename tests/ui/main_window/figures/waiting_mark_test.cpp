// The word that amounts wait for 计算, on the roads where it used to go astray: typed on a work
// folder whose disk is full (the mark could not be written then; 保存 says why it cannot save,
// and once there is room again it saves the mark with the figures, so the project opened again
// says its amounts wait), and the line itself, which comes as a typed figure is confirmed and
// must not move the rows under the mouse before the next double click. The tender project of
// bid_road.h: 垫层 1200 m3 at 3.50, 矩形柱 8 m3 at 520, computed and saved.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <iostream>
#include <optional>

#include "tenderloom/base/files.h"
#include "tests/common/project_window_driver.h"
#include "tests/common/root_proof.h"
#include "tests/ui/main_window/price/bid_road.h"

namespace tl::test {
namespace {

class WaitingMark : public HeadlinePriceRoad {
 protected:
  static QLabel* Line(TFrmChild& c) { return c.findChild<QLabel*>("AmountsWaitLine"); }
  static bool LineShown(TFrmChild& c) { return Line(c) && Line(c)->isVisible(); }
  static void ShowBillOf(TFrmChild& c) {
    c.TreeListProject()->setCurrentItem(Root(c)->child(0)->child(0));
    c.PageControl("pgc_Main")->setCurrentWidget(c.findChild<QWidget*>("ts_SubSection"));
    QApplication::processEvents();
  }
  static QModelIndex BillCell(TFrmChild& c, size_t row, const char* caption) {
    TreeList& bill = *c.Session().Grid("TreeList_Section");
    auto* model = qobject_cast<TTreeListModel*>(c.GridView("TreeList_Section")->model());
    if (row >= bill.TopCount()) return {};
    return model->IndexOf(bill.Top(row), bill.FindColumnByCaption(caption));
  }
  static std::string BillText(TFrmChild& c, size_t row, const char* caption) {
    const TreeList& bill = *c.Session().Grid("TreeList_Section");
    return row < bill.TopCount() ? bill.Top(row)->Text(size_t(bill.FindColumnByCaption(caption)))
                                 : "(no row)";
  }
  // The bill as the grid shows it: 名称 工程量×综合单价=合价 per row, the money to the cent.
  static std::string Bill(TFrmChild& c) {
    ShowBillOf(c);
    const TreeList& bill = *c.Session().Grid("TreeList_Section");
    std::string out;
    for (size_t i = 0; i < bill.TopCount(); ++i) {
      const TreeListNode* row = bill.Top(i);
      out += (i ? " " : "") + ShownCell(c, "TreeList_Section", row, "项目名称") + " " +
             ShownMoney(ShownCell(c, "TreeList_Section", row, "工程量")) + "×" +
             ShownMoney(ShownCell(c, "TreeList_Section", row, "综合单价(元)")) + "=" +
             ShownMoney(ShownCell(c, "TreeList_Section", row, "合价(元)"));
    }
    return out;
  }
  // The saved tender project `file_`, opened in the tender edition.
  TFrmChild* SavedProjectOpen(StartResult& r) {
    UseEdition(true);
    r = Start();
    EXPECT_TRUE(r.mainWindow);
    if (!r.mainWindow) return nullptr;
    TfrmMain& w = *r.mainWindow;
    TFrmChild* child = NewTenderProject(w, "3.50", "520");
    EXPECT_NE(child, nullptr);
    if (!child) return nullptr;
    EXPECT_FALSE(LineShown(*child)) << "computed and corrected";
    io_.inputs = {file_};
    Save(w);
    CloseProject(w);
    return OpenProject(w, file_, "468");
  }
  void SetUp() override {
    HeadlinePriceRoad::SetUp();
    file_ = root_ + "实验楼.LH";
  }
  std::string file_;
};

// What fills the disk goes (FullWorkFolder fills it outside the work folder, under "填充…").
void GiveRoomBack(const std::string& disk) {
  for (const auto& e : fs::directory_iterator(disk))
    if (e.path().filename().string().rfind("填充", 0) == 0) fs::remove(e.path());
}

// 工程量 typed while the work folder's disk is full: the line shows, though PrjInfo.ini could not
// take the mark. 保存 on that disk is refused in words, with the disk's reason and the way out,
// and the project file keeps its bytes. With room again 保存 writes the mark with the figures:
// opened again, the bill shows 1300 beside the 合价 of 1200 (4,200.00 = 1200 × 3.50, not
// 1300 × 3.50 = 4,550.00) and the line says so.
TEST_F(WaitingMark, TypedOnAFullDiskIsSavedWithTheFiguresOnceThereIsRoom) {
  struct Case {
    const char* name;
    bool noFileLeft;
    const char* said;
  };
  const Case cases[] = {
      {"no byte left", false,
       "数据文件保存失败\n工程的数据不能写入工作文件夹（磁盘空间不足），请腾出磁盘空间后再保存。\n"
       "上次保存的工程文件没有改动。"},
      {"no file left", true,
       "数据文件保存失败\n工程的数据不能写入工作文件夹（磁盘上的文件数已达上限），"
       "请删除不用的文件后再保存。\n上次保存的工程文件没有改动。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file_);
    StartResult r;
    TFrmChild* child = SavedProjectOpen(r);
    ASSERT_NE(child, nullptr);
    TfrmMain& w = *r.mainWindow;
    std::string before, after;
    ASSERT_TRUE(ReadWholeFile(file_, before));
    const std::string disk = root_ + "盘" + std::to_string(&c - cases) + "/";
    std::optional<FullWorkFolder> full;
    full.emplace(r.ctx->WorkDir(), disk, c.noFileLeft);
    if (!full->ok()) {
      std::cout << "[ passed over ] " << c.name << ": no small disk can be mounted here\n";
      full.reset();
      CloseProject(w);
      w.close();
      continue;
    }
    ShowBillOf(*child);
    TypeIntoCell(*child->GridView("TreeList_Section"), BillCell(*child, 0, "工程量"), "1300");
    ASSERT_TRUE(QTest::qWaitFor([&] { return LineShown(*child); }));
    ASSERT_FALSE(fs::exists(r.ctx->WorkDir() + "PrjInfo.ini")) << "the disk took the mark";

    size_t from = io_.shown.size();
    ClickButton(w, "btn_save");
    ASSERT_EQ(io_.shown.size(), from + 1);
    EXPECT_EQ(io_.shown.back().text, c.said);
    EXPECT_EQ(io_.shown.back().icon, MsgKind::Warning);
    ASSERT_TRUE(ReadWholeFile(file_, after));
    EXPECT_EQ(after, before) << "the project file changed";

    GiveRoomBack(disk);
    Save(w);
    CloseProject(w);
    child = OpenProject(w, file_, "468");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(Bill(*child), "垫层 1300.00×3.50=4200.00 矩形柱 8.00×520.00=4160.00");
    EXPECT_TRUE(LineShown(*child)) << "the amounts wait, and nothing says so";
    CloseProject(w);
    full.reset();
    w.close();
  }
}

// The line comes as the typed 工程量 of 垫层 is confirmed. The next double click, where 矩形柱's
// 工程量 was under the mouse, opens 矩形柱's cell: 150 goes there, and 垫层 keeps its 1300.
TEST_F(WaitingMark, TheLineMovesNoRowUnderTheMouse) {
  StartResult r;
  TFrmChild* child = SavedProjectOpen(r);
  ASSERT_NE(child, nullptr);
  ShowBillOf(*child);
  QTreeView* view = child->GridView("TreeList_Section");
  const QModelIndex column = BillCell(*child, 1, "工程量");
  ASSERT_TRUE(column.isValid());
  view->scrollToTop();
  QApplication::processEvents();
  // Where the mouse rests, on the screen: over 矩形柱's 工程量 before anything is typed.
  const QPoint mouse = view->viewport()->mapToGlobal(view->visualRect(column).center());
  ASSERT_FALSE(LineShown(*child));

  TypeIntoCell(*view, BillCell(*child, 0, "工程量"), "1300");
  ASSERT_TRUE(QTest::qWaitFor([&] { return LineShown(*child) && Line(*child)->height() > 0; }));
  QApplication::processEvents();  // the layout the user sees before the next click

  const QPoint under = view->viewport()->mapFromGlobal(mouse);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, under);
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, under);
  auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(view->currentIndex()));
  ASSERT_NE(editor, nullptr) << "the double click opened no editor";
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(editor, "150");
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_EQ(BillText(*child, 1, "工程量"), "150");
  EXPECT_EQ(BillText(*child, 0, "工程量"), "1300");
  CloseProject(*r.mainWindow);
  r.mainWindow->close();
}

// In free editing a unit's row deleted from 3.工程项目汇总 (its unit still in the tree): the rows
// no longer add up to the 单位工程费用合计 above them until 计算 and 修正, so the line says the
// amounts wait, also after 保存 + 打开.
TEST_F(WaitingMark, AUnitRowDeletedFromTheSummaryLeavesTheAmountsWaiting) {
  StartResult r;
  TFrmChild* child = SavedProjectOpen(r);
  ASSERT_NE(child, nullptr);
  TProjectSession& s = child->Session();
  SetFreeEditing(*child, true);
  child->TreeListProject()->setCurrentItem(Root(*child));
  child->PageControl("pgc_Main")->setCurrentWidget(child->findChild<QWidget*>("ts_gcxmhz"));
  QApplication::processEvents();
  TreeList& summary = *s.Grid("TreeList_WorkPrjInfo");
  const int guid = summary.FindColumnByCaption("GUID");
  TreeListNode* unitRow = nullptr;
  for (size_t i = 0; i < summary.TopCount() && !unitRow; ++i)
    if (!summary.Top(i)->Text(size_t(guid)).empty()) unitRow = summary.Top(i);
  ASSERT_NE(unitRow, nullptr);
  summary.SetFocused(unitRow);
  auto* remove = child->findChild<QPushButton*>("ts_gcxmhz_Delete");
  ASSERT_NE(remove, nullptr);
  ASSERT_TRUE(remove->isVisible());
  ASSERT_FALSE(LineShown(*child));
  io_.answers = {Answer::Yes};  // 确定删除当前行吗？
  QTest::mouseClick(remove, Qt::LeftButton);
  io_.answers.clear();
  EXPECT_EQ(io_.shown.back().text, "确定删除当前行吗？");
  EXPECT_TRUE(LineShown(*child));
  SetFreeEditing(*child, false);
  io_.inputs = {file_};
  Save(*r.mainWindow);
  CloseProject(*r.mainWindow);
  child = OpenProject(*r.mainWindow, file_, "468");
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(LineShown(*child)) << "after 保存 + 打开";
  CloseProject(*r.mainWindow);
  r.mainWindow->close();
}

}  // namespace
}  // namespace tl::test
