// The unit fee summary of the list-form bill template (Config.ini [MoBan] Type=2) over a project
// the program computed: bill rows typed into the grid, 计算 and 修正 on the toolbar, then the
// report menu's list form in the reader. Its amounts are the ones worked out by hand; the
// master-detail form of the other bill templates is not offered.
#include <gtest/gtest.h>

#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

#include "tenderloom/base/ini_file.h"
#include "tenderloom/reports/ui/pdf_reader_form.h"
#include "tests/checks/e2e/check_window_support.h"
#include "tests/reports/report_test_util.h"
#include "tests/common/tools.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;
using reports::testing::RunCommand;

struct BillInput {
  const char* code;
  const char* name;
  const char* quantity;
  const char* price;
};

// 2.345 × 10.07 = 23.61 (23.61415), 7 × 15.5 = 108.50, 0.333 × 3.33 = 1.11 (1.10889): bill total
// 133.22; no labour or machinery in the prices, so the rate-based fees are 0; tax 9% of the bill
// total is 11.99 (11.9898); the specialty's total 133.22 + 11.99 = 145.21, and the unit's (one
// specialty, one building) the same.
const BillInput kBills[] = {{"010101001001", "平整场地", "2.345", "10.07"},
                            {"010101002001", "挖一般土方", "7", "15.5"},
                            {"010101003001", "挖沟槽土方", "0.333", "3.33"}};

std::string Squeezed(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '\n' && c != '\f') out += c;
  return out;
}

class UnitFeeListRun : public ProgramRun {};

TEST_F(UnitFeeListRun, ListFormOfAComputedProjectPrintsTheHandComputedTotals) {
  ASSERT_TRUE(tl::test::ToolInstalled("pdftotext"));
  fs::copy_file(fs::u8path(TL_BINARY_DIR "/data/Config.ini"), fs::u8path(home_ + "Config.ini"));
  IniFile config(home_ + "Config.ini");
  config.WriteString("MoBan", "Type", "2");
  ASSERT_TRUE(config.UpdateFile());
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  TFrmChild* child = NewProjectWithSpecialty(w, "综合楼", "579");  // 建筑
  ASSERT_NE(child, nullptr);
  TProjectSession& s = child->Session();
  ASSERT_NE(s.Tree.focused, nullptr);
  ASSERT_EQ(s.Tree.focused->level, 2);
  ASSERT_TRUE(s.Tree.focused->specialty && s.Tree.focused->parent->unit);
  const std::string specialty = s.Tree.focused->specialty->SpecialtyName;
  const std::string unit = s.Tree.focused->parent->unit->UnitName;

  for (const BillInput& b : kBills)
    ASSERT_NE(TypeBillItem(*child, {b.code, b.name, "m2", b.quantity, b.price}), nullptr);
  CalculateAndCorrect(w);
  ASSERT_FALSE(io_.shown.empty());
  ASSERT_EQ(io_.shown.back().text, "修正完成");
  io_.shown.clear();

  QAction* list = nullptr;
  QAction* masterDetail = nullptr;
  for (QAction* a : w.Menu("mmReport")->actions()) {
    if (PlainMenuCaption(a->text()) == QString::fromUtf8("单位工程招标控制价汇总表（费用表汇总）"))
      list = a;
    if (PlainMenuCaption(a->text()) == QString::fromUtf8("单位工程招标控制价汇总表")) masterDetail = a;
  }
  ASSERT_NE(list, nullptr);
  ASSERT_NE(masterDetail, nullptr);
  EXPECT_TRUE(list->isEnabled());
  EXPECT_FALSE(masterDetail->isEnabled());  // made for the other bill templates

  std::string text;
  WhenModal([](QWidget* m) { return qobject_cast<TPDFReaderForm*>(m) != nullptr; },
            [&](QWidget* m) {
              auto* reader = qobject_cast<TPDFReaderForm*>(m);
              text = RunCommand("pdftotext -q -layout '" + reader->File().toStdString() + "' -")
                         .out;
              reader->reject();
            });
  list->trigger();
  ASSERT_FALSE(text.empty()) << "no reader came up";
  const std::string squeezed = Squeezed(text);
  // The specialty's total first, then the unit's fee table: its total and the specialty's row.
  const std::vector<std::string> inOrder = {"单位工程招标控制价汇总表", "单位工程：" + unit,
                                            specialty + "145.21", "单位工程造价145.21",
                                            specialty + "145.21"};
  size_t at = 0;
  for (const std::string& want : inOrder) {
    const size_t found = squeezed.find(want, at);
    ASSERT_NE(found, std::string::npos) << want << "\n" << text;
    at = found + want.size();
  }
  for (const auto& m : io_.shown) ADD_FAILURE() << "unexpected message: " << m.text;
  CloseProject(w);
}

}  // namespace
}  // namespace tl::test
