// Every Excel road of the bill page (the face of 导入Excel, which runs the key form under the
// page's MH setting, and its drop-down: 计价表, 分析表, 标准格式), on both the tender and the bid
// edition, with a workbook cut off part of the way: the refusal says in Chinese what is wrong,
// with the error icon, and the project (its bill, its working files and its saved file) is byte
// for byte as it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>

#include "tenderloom/excel/ui/excel_import_dialog.h"
#include "tests/excel/shipped_bill.h"

namespace tl::test {
namespace {

// `fixture` cut to `fraction` of its length, written under `folder`.
std::string CutOff(const std::string& folder, const char* fixture, double fraction) {
  std::ifstream in(std::string(TL_FIXTURES_DIR) + "/excel/" + fixture, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t keep = size_t(double(bytes.size()) * fraction);
  const std::string ext = std::filesystem::path(fixture).extension().string();
  const std::string path = folder + "cut_" + std::to_string(keep) + ext;
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(keep));
  return path;
}

// Runs one road with `workbook`; true when the import form opened (it must not).
bool Road(ShippedBillProject& p, const char* action, const std::string& workbook) {
  auto* button = p.window->findChild<QToolButton*>("ts_SubSection_ImportExcel");
  EXPECT_NE(button, nullptr);
  if (!button) return false;
  p.io.inputs.push_back(workbook);
  bool formOpened = false;
  auto closeForm = [&formOpened] {
    if (auto* f = qobject_cast<excel::TfrmImport*>(QApplication::activeModalWidget())) {
      formOpened = true;
      f->reject();
    }
  };
  if (*action) {
    QTimer::singleShot(0, [&] {
      QMenu* m = button->menu();
      ASSERT_TRUE(m && m->isVisible());
      QAction* a = m->findChild<QAction*>(action);
      ASSERT_NE(a, nullptr) << action;
      QTimer::singleShot(0, closeForm);
      QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(a).center());
    });
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() - 3, button->height() / 2));
  } else {
    QTimer::singleShot(0, closeForm);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, button->height() / 2));
  }
  EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
  return formOpened;
}

// Letters of the Latin alphabet in a row (an English word, a parser's text) in `text`.
bool HasLatinWord(const std::string& text) {
  int run = 0;
  for (char c : text) {
    run = ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) ? run + 1 : 0;
    if (run >= 4) return true;
  }
  return false;
}

TEST(ExcelCutWindow, CutWorkbooksChangeNothingOnEveryRoad) {
  App();
  for (bool tender : {true, false}) {
    SCOPED_TRACE(tender ? "tender" : "bid");
    ShippedBillProject p(tender ? "tl_excelcut_t_" : "tl_excelcut_b_", tender, true);
    ASSERT_NO_FATAL_FAILURE(p.Create());
    ASSERT_NO_FATAL_FAILURE(p.Reopen());
    const auto rows = ShippedBillProject::NineRows();
    ASSERT_EQ(BillRows(p.Bill()), rows);
    const auto files = p.Files();
    const std::string cuts = p.root + "cuts/";
    std::filesystem::create_directories(cuts);

    const struct {
      const char* fixture;
      double fraction;
    } workbooks[] = {{"tender_bill.xls", 0.05}, {"tender_bill.xls", 0.5},
                     {"tender_bill.xls", 0.95}, {"bill_items.xlsx", 0.1},
                     {"bill_items.xlsx", 0.5},  {"bill_items.xlsx", 0.98}};
    // The face (key form here), 计价表 (the standard form), 分析表, 标准格式 (the row-kind form).
    const char* roads[] = {"", "ExcelAct1", "ExcelAct3", "ExcelActStd"};
    std::vector<std::pair<std::string, std::string>> inputs;  // path, how the refusal begins
    for (const auto& wb : workbooks)
      inputs.emplace_back(CutOff(cuts, wb.fixture, wb.fraction), "不能读取Excel文件：工作簿已损坏：");
    // A picture renamed .xls.
    const std::string picture = cuts + "清单.xls";
    std::ofstream(picture, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)
                                             << std::string(200, '\x5a');
    inputs.emplace_back(picture, "不能读取Excel文件：文件不是Excel工作簿（.xls 或 .xlsx）");
    for (const auto& [path, refusal] : inputs) {
      for (const char* road : roads) {
        SCOPED_TRACE(path + " " + (*road ? road : "face"));
        p.io.shown.clear();
        p.io.kinds.clear();
        EXPECT_FALSE(Road(p, road, path));
        std::vector<std::string> said;
        for (const auto& s : p.io.shown)
          if (s.kind == "inform") said.push_back(s.text);
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].rfind(refusal, 0), 0u) << said[0];
        // What the reader adds after the refusal's own words: no parser's English.
        EXPECT_FALSE(HasLatinWord(said[0].substr(std::min(refusal.size(), said[0].size()))))
            << said[0];
        EXPECT_EQ(p.io.kinds, std::vector<MsgKind>{MsgKind::Error});
        EXPECT_EQ(BillRows(p.Bill()), rows);
        EXPECT_EQ(p.Files(), files);
      }
    }
    ASSERT_NO_FATAL_FAILURE(p.SaveAndClose());
    ASSERT_NO_FATAL_FAILURE(p.Reopen());
    EXPECT_EQ(BillRows(p.Bill()), rows);
    p.io.answers = {Answer::No};
    p.window->close();
  }
}

}  // namespace
}  // namespace tl::test
