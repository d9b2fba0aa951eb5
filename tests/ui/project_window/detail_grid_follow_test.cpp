// The 人材机 grid under the bill (dxDBGridSectionRCJ) over a filled project, saved, closed and
// opened again: after 删除, a pasted block and 导入Excel it shows the rows of the bill row
// focused then (a quota row without any: the layout's 3 rows to type into; a bill item or a
// division without any: nothing), never the rows of a row left behind. And a paste cut to its
// field keeps what typing keeps.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTableView>
#include <QTreeView>

#include "tenderloom/base/detail_packet.h"
#include "tenderloom/base/mem_table.h"
#include "tenderloom/base/qt_text.h"
#include "tenderloom/ui/widgets/tree_list_model.h"
#include "tests/common/grid_typing.h"
#include "tests/excel/shipped_bill.h"

namespace tl::test {
namespace {

// The shipped 非国标 bill: a division, two bill items and two quota rows (codes worked by hand).
std::vector<std::vector<std::string>> FiveRows() {
  return {{"1", "", "土石方工程", "", "", ""},
          {"8", "010101001001", "平整场地", "m2", "1250", "3.52"},
          {"8", "010101002001", "挖一般土方", "m3", "980.5", "28.6"},
          {"10", "1-2", "人工挖土方", "m3", "980.5", "25"},
          {"10", "1-3", "机械挖土方", "m3", "100", "12"}};
}

class DetailGridFollowTest : public ::testing::Test {
 protected:
  void SetUp() override { App(); }

  QTreeView* BillView() { return p.window->GridView("TreeList_Section"); }
  QTableView* DetailView() { return p.window->findChild<QTableView*>("dxDBGridSectionRCJ"); }
  TreeListNode* Row(const char* name) {
    const size_t col = size_t(p.Bill().FindColumnBySaveKey("项目名称"));
    for (TreeListNode* n : p.Bill().PreOrder())
      if (n->Text(col) == name) return n;
    return nullptr;
  }
  QModelIndex Cell(TreeListNode* row, const char* key) {
    auto* model = qobject_cast<TTreeListModel*>(BillView()->model());
    return model->IndexOf(row, p.Bill().FindColumnBySaveKey(key));
  }
  // Clicks the bill row's 项目名称 cell.
  void ClickRow(const char* name) {
    TreeListNode* row = Row(name);
    ASSERT_NE(row, nullptr) << name;
    const QModelIndex cell = Cell(row, "项目名称");
    BillView()->scrollTo(cell);
    QTest::mouseClick(BillView()->viewport(), Qt::LeftButton, {},
                      BillView()->visualRect(cell).center());
    ASSERT_EQ(p.Bill().Focused(), row);
  }
  // What the detail grid shows: "Code:Name" per row.
  std::vector<std::string> Shown() {
    QAbstractItemModel* m = DetailView()->model();
    const int name = p.window->Session().cd_RCJ.FieldIndex("Name");
    std::vector<std::string> out;
    for (int r = 0; r < m->rowCount(); ++r)
      out.push_back(m->index(r, 0).data().toString().toStdString() + ":" +
                    m->index(r, name).data().toString().toStdString());
    return out;
  }
  // The detail cell of a row holding `names` (Code 1, 2, ...; kind 1, labour).
  static std::string Packet(const std::vector<const char*>& names) {
    MemTable t;
    CreateDetailFields(t);
    for (const char* name : names) {
      const size_t r = t.Append();
      t.Set(r, kDetailCodeField, Value(int32_t(r + 1)));
      t.Set(r, t.FieldIndex("Name"), Value(std::string(name)));
      t.Set(r, kDetailTypeField, Value(std::string("1")));
    }
    std::string packet;
    TTreeListRW::DetailDataToString(t, packet);
    return packet;
  }
  // The five rows with detail rows on 平整场地 (人工, 机械) and on 人工挖土方 (综合工日), saved,
  // closed and opened again.
  void Fill() {
    ASSERT_NO_FATAL_FAILURE(p.Create(FiveRows()));
    ASSERT_NO_FATAL_FAILURE(p.Reopen());
    const size_t detail = size_t(p.Bill().FindColumnBySaveKey("人材机"));
    Row("平整场地")->SetText(detail, Packet({"人工", "机械"}));
    Row("人工挖土方")->SetText(detail, Packet({"综合工日"}));
    p.window->Session().SectionModified = true;
    ASSERT_NO_FATAL_FAILURE(p.SaveAndClose());
    ASSERT_NO_FATAL_FAILURE(p.Reopen());
    ASSERT_NO_FATAL_FAILURE(ClickRow("平整场地"));
    ASSERT_EQ(Shown(), (std::vector<std::string>{"1:人工", "2:机械"}));
    ASSERT_NO_FATAL_FAILURE(ClickRow("人工挖土方"));
    ASSERT_EQ(Shown(), (std::vector<std::string>{"1:综合工日"}));
  }

  ShippedBillProject p{"tl_detailfollow_", true};
};

// 删除 of a row moves the focus to the row after it: the grid shows that row's detail rows.
TEST_F(DetailGridFollowTest, AfterDeleteTheNextRowsDetailRows) {
  ASSERT_NO_FATAL_FAILURE(Fill());
  auto* del = p.window->findChild<QPushButton*>("ts_SubSection_Delete");
  ASSERT_NE(del, nullptr);
  // 平整场地 (two detail rows) goes; 挖一般土方, a bill item without any, is focused: nothing.
  ASSERT_NO_FATAL_FAILURE(ClickRow("平整场地"));
  p.io.answers = {Answer::Yes};
  QTest::mouseClick(del, Qt::LeftButton);
  ASSERT_EQ(Row("平整场地"), nullptr);
  ASSERT_EQ(p.Bill().Focused(), Row("挖一般土方"));
  EXPECT_EQ(Shown(), std::vector<std::string>{});
  // 挖一般土方 goes; 人工挖土方 is focused: its one row.
  p.io.answers = {Answer::Yes};
  QTest::mouseClick(del, Qt::LeftButton);
  ASSERT_EQ(p.Bill().Focused(), Row("人工挖土方"));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"1:综合工日"}));
  // The last row goes; the one before it is focused.
  ASSERT_NO_FATAL_FAILURE(ClickRow("机械挖土方"));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"1:", "2:", "3:"}));
  p.io.answers = {Answer::Yes};
  QTest::mouseClick(del, Qt::LeftButton);
  ASSERT_EQ(p.Bill().Focused(), Row("人工挖土方"));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"1:综合工日"}));
  // 全部删除: no row, nothing.
  p.io.answers = {Answer::Yes};
  QTest::mouseClick(p.window->findChild<QPushButton*>("ts_SubSection_DeleteAll"), Qt::LeftButton);
  ASSERT_EQ(p.Bill().Count(), 0u);
  EXPECT_EQ(Shown(), std::vector<std::string>{});
  ASSERT_NO_FATAL_FAILURE(p.SaveAndClose());
  ASSERT_NO_FATAL_FAILURE(p.Reopen());
  EXPECT_EQ(p.Bill().Count(), 0u);
  EXPECT_EQ(Shown(), std::vector<std::string>{});
  p.io.answers = {Answer::No};
  p.window->close();
}

// A block pasted from 挖一般土方 down over 人工挖土方: the cursor stays on 挖一般土方, a bill item
// without detail rows, and the grid shows nothing; the rows pasted over keep theirs.
TEST_F(DetailGridFollowTest, AfterAPastedBlockTheFocusedRowsDetailRows) {
  ASSERT_NO_FATAL_FAILURE(Fill());
  ASSERT_NO_FATAL_FAILURE(ClickRow("挖一般土方"));
  QApplication::clipboard()->setText(Q("挖沟槽土方\n人工挖沟槽\n"));
  BillView()->setFocus();
  QTest::keyClick(BillView(), Qt::Key_V, Qt::ControlModifier);
  ASSERT_NE(Row("挖沟槽土方"), nullptr);
  ASSERT_NE(Row("人工挖沟槽"), nullptr);
  ASSERT_EQ(p.Bill().Focused(), Row("挖沟槽土方"));
  EXPECT_EQ(Shown(), std::vector<std::string>{});
  // From 平整场地 down: the cursor stays on it, its two rows are shown.
  ASSERT_NO_FATAL_FAILURE(ClickRow("平整场地"));
  QApplication::clipboard()->setText(Q("场地平整\n挖一般土方"));
  QTest::keyClick(BillView(), Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(p.Bill().Focused(), Row("场地平整"));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"1:人工", "2:机械"}));
  ASSERT_NO_FATAL_FAILURE(p.SaveAndClose());
  ASSERT_NO_FATAL_FAILURE(p.Reopen());
  ASSERT_NO_FATAL_FAILURE(ClickRow("人工挖沟槽"));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"1:综合工日"}));
  ASSERT_NO_FATAL_FAILURE(ClickRow("场地平整"));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"1:人工", "2:机械"}));
  p.io.answers = {Answer::No};
  p.window->close();
}

// 导入Excel of a sheet that brings one division in place of the five rows (确定 to the removal):
// the division is focused and has no detail rows, so the grid shows nothing.
TEST_F(DetailGridFollowTest, AfterAnExcelImportTheFocusedRowsDetailRows) {
  ASSERT_NO_FATAL_FAILURE(Fill());
  ASSERT_NO_FATAL_FAILURE(ClickRow("人工挖土方"));
  p.io.answers = {Answer::Ok};
  ImportThroughTheFace(p, std::string(TL_FIXTURES_DIR) + "/excel/tender_bill.xls");
  ASSERT_EQ(p.Bill().Count(), 1u);
  ASSERT_EQ(p.Bill().Focused(), p.Bill().First());
  EXPECT_EQ(p.Bill().First()->Text(size_t(p.Bill().FindColumnBySaveKey("类型"))), "1");
  EXPECT_EQ(Shown(), std::vector<std::string>{});
  ASSERT_NO_FATAL_FAILURE(p.SaveAndClose());
  ASSERT_NO_FATAL_FAILURE(p.Reopen());
  ASSERT_EQ(p.Bill().Count(), 1u);
  EXPECT_EQ(Shown(), std::vector<std::string>{});
  p.io.answers = {Answer::No};
  p.window->close();
}

// A paste longer than 项目名称 (2048 GBK bytes) that starts with 𠮷 (U+20BB7, which GBK lacks):
// the cell keeps 𠮷 and what fits after it, as a typed 𠮷 stays; the save writes both as "?".
TEST_F(DetailGridFollowTest, ACutPasteKeepsWhatTypingKeeps) {
  ASSERT_NO_FATAL_FAILURE(p.Create(FiveRows()));
  ASSERT_NO_FATAL_FAILURE(p.Reopen());
  const QString ji = Q("𠮷");
  QString pasted = ji;
  for (int i = 0; i < 1100; ++i) pasted += Q("土");
  // 𠮷 counts 1 byte, each 土 2: 1 + 2 × 1023 = 2047 fit, a 1024th 土 would not.
  const QString kept = ji + QString(1023, QChar(0x571F));
  // Ctrl+V on the cell of 平整场地.
  ASSERT_NO_FATAL_FAILURE(ClickRow("平整场地"));
  QApplication::clipboard()->setText(pasted);
  p.io.shown.clear();
  BillView()->setFocus();
  QTest::keyClick(BillView(), Qt::Key_V, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !p.io.shown.empty(); }));
  EXPECT_EQ(
      p.io.shown[0].text,
      "粘贴的文字超过单元格的长度，只保留了前面能容纳的部分：\n项目名称：2201字节，超过2048字节");
  const size_t name = size_t(p.Bill().FindColumnBySaveKey("项目名称"));
  EXPECT_EQ(p.Bill().PreOrder()[1]->Text(name), kept.toStdString());
  // Ctrl+V in the open editor of 挖一般土方.
  QLineEdit* editor = OpenCellEditor(BillView(), Cell(Row("挖一般土方"), "项目名称"));
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(editor->text(), kept);
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_EQ(Row("挖一般土方"), nullptr);
  // 𠮷 typed into 人工挖土方's name (one key of two UTF-16 units, as an input method sends it).
  editor = OpenCellEditor(BillView(), Cell(Row("人工挖土方"), "项目名称"));
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  for (const QString& key : {ji, Q("土")})
    QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, key, Qt::NoModifier);
  EXPECT_EQ(editor->text(), ji + Q("土"));
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_NE(Row((ji + Q("土")).toStdString().c_str()), nullptr);
  // Saved, closed and opened again: the field holds "?" where 𠮷 was, pasted or typed.
  ASSERT_NO_FATAL_FAILURE(p.SaveAndClose());
  ASSERT_NO_FATAL_FAILURE(p.Reopen());
  const std::string saved = "?" + QString(1023, QChar(0x571F)).toStdString();
  std::vector<std::string> names;
  for (TreeListNode* n : p.Bill().PreOrder()) names.push_back(n->Text(name));
  EXPECT_EQ(names, (std::vector<std::string>{"土石方工程", saved, saved, "?土", "机械挖土方"}));
  p.io.answers = {Answer::No};
  p.window->close();
}

}  // namespace
}  // namespace tl::test
