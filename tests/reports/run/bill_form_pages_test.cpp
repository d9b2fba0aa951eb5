// The bill form of a bid project with two units (the first with two specialties) printed as the
// report menu prints it, with the working files written around the form and reused, and into a
// batch's merged PDF: every page read back with pdftotext names in its header the unit and the
// specialty of the rows it holds, each specialty's rows are numbered from 1, and every row is
// printed once. The menu's frame with reuse gives the same text as a fresh write around each run.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tenderloom/project/fee_cache.h"
#include "tenderloom/reports/print_all.h"
#include "tests/common/tools.h"
#include "tests/reports/batch/batch_test_util.h"
#include "tests/reports/run/report_run_support.h"

namespace tl::reports::testing {
namespace {


void SetCell(TreeListNode& row, const TreeList& grid, const char* caption, const std::string& v) {
  const int c = grid.FindColumnByCaption(caption);
  ASSERT_GE(c, 0) << caption;
  row.SetText(size_t(c), v);
}

// One specialty's bill: `count` items named <prefix>NN with code 0101010010NN, quantity NN + 0.5,
// price 10, amount (NN + 0.5) × 10.
struct SpecialtyBill {
  const char* unit;
  const char* specialty;
  const char* prefix;
  int count;
};
const SpecialtyBill kBills[] = {
    {"1号楼", "建筑", "土方甲", 25},
    {"1号楼", "附属用房", "砌体乙", 25},
    {"2号楼", "建筑", "屋面丙", 6},
};

class BillFormPages : public ShippedBidSession {
 protected:
  void SetUp() override {
    for (const char* t : {"pdftotext", "pdfinfo"}) ASSERT_TRUE(tl::test::ToolInstalled(t));
    ASSERT_NO_FATAL_FAILURE(OpenSession("bill_form_pages"));
    TProjectNode* unit = nullptr;
    // As the tree does when the user moves from node to node: the node left is saved, the node
    // entered loaded.
    auto moveTo = [&](TProjectNode* node) {
      ASSERT_TRUE(s->SwitchNode(s->Tree.focused, node)) << s->LastError();
      s->Tree.focused = node;
    };
    for (const SpecialtyBill& b : kBills) {
      if (!unit || unit->text != b.unit) {
        moveTo(s->Tree.Root());
        unit = s->NewUnitNode();
        ASSERT_NE(unit, nullptr);
        unit->text = b.unit;
      }
      moveTo(unit);
      TProjectNode* sp = s->NewSpecialtyNode(1);
      ASSERT_NE(sp, nullptr);
      sp->text = b.specialty;
      moveTo(sp);
      TreeList& bill = *s->Grid("TreeList_Section");
      s->GridBinder->SetTreeList(&bill);
      for (int i = 1; i <= b.count; ++i) {
        TreeListNode* row = s->AppendRow(bill);
        char code[32];
        snprintf(code, sizeof code, "0101010010%02d", i);
        char name[64];
        snprintf(name, sizeof name, "%s%02d", b.prefix, i);
        SetCell(*row, bill, "类别", "9");
        SetCell(*row, bill, "项目编码", code);
        SetCell(*row, bill, "项目名称", name);
        SetCell(*row, bill, "计量单位", "m3");
        SetCell(*row, bill, "工程量", std::to_string(i) + ".5");
        SetCell(*row, bill, "综合单价(元)", "10");
        SetCell(*row, bill, "合价(元)", std::to_string(i * 10 + 5));
      }
      s->SectionModified = true;
    }
    for (TProjectNode* n : s->Tree.PreOrder()) fees->CollectNodeFees(n);
  }

  // The form in preview as the report menu runs it. Its PDF.
  std::string MenuPdf(bool framed, const std::string& form = "分部分项工程量清单与计价表") {
    return ShippedBidSession::MenuPdf(form, framed);
  }
};

// One page's text as laid out (a header's unit and specialty stay on one line).
std::string LayoutPageText(const std::string& pdf, int page) {
  const std::string n = std::to_string(page);
  return RunCommand("pdftotext -q -layout -f " + n + " -l " + n + " '" + pdf + "' -").out;
}

// Reads every page of `pdf`: the header's unit and specialty, and each bill row's number and name.
// Checks that a page's rows all belong to the specialty its header names, that each row's number
// is its place in its specialty's bill, and that every row of the project is printed once.
void ExpectEveryPageNamesItsRows(const std::string& pdf, const std::string& what) {
  const int pages = batchtest::PdfPages(pdf);
  ASSERT_GE(pages, 3) << what;
  const std::regex header("单位工程：(\\S+)\\s+专业工程：(\\S+)");
  const std::regex row("^\\s*(\\d+)\\s+0101010010(\\d\\d)\\s+(\\S+?)(\\d\\d)\\s");
  std::map<std::string, std::set<int>> seen;  // prefix -> item numbers printed
  for (int p = 1; p <= pages; ++p) {
    const std::string text = LayoutPageText(pdf, p);
    std::smatch h;
    ASSERT_TRUE(std::regex_search(text, h, header)) << what << " page " << p << ":\n" << text;
    std::istringstream lines(text);
    int rows = 0;
    for (std::string line; std::getline(lines, line);) {
      std::smatch m;
      if (!std::regex_search(line, m, row)) continue;
      ++rows;
      const std::string prefix = m[3];
      const SpecialtyBill* bill = nullptr;
      for (const SpecialtyBill& b : kBills)
        if (prefix == b.prefix) bill = &b;
      ASSERT_NE(bill, nullptr) << what << " page " << p << ": " << line;
      EXPECT_EQ(h[1].str(), bill->unit) << what << " page " << p << ": " << line;
      EXPECT_EQ(h[2].str(), bill->specialty) << what << " page " << p << ": " << line;
      // The item's number, its code's last digits and its name's number agree.
      EXPECT_EQ(std::stoi(m[1]), std::stoi(m[2])) << what << " page " << p << ": " << line;
      EXPECT_EQ(std::stoi(m[1]), std::stoi(m[4])) << what << " page " << p << ": " << line;
      EXPECT_TRUE(seen[prefix].insert(std::stoi(m[1])).second)
          << what << ": printed twice: " << line;
    }
    EXPECT_GT(rows, 0) << what << " page " << p << " holds no bill row:\n" << text;
  }
  for (const SpecialtyBill& b : kBills) {
    std::set<int> all;
    for (int i = 1; i <= b.count; ++i) all.insert(i);
    EXPECT_EQ(seen[b.prefix], all) << what << ": rows of " << b.unit << " " << b.specialty;
  }
}

std::vector<std::string> PageTexts(const std::string& pdf) {
  std::vector<std::string> out;
  for (int p = 1, n = batchtest::PdfPages(pdf); p <= n; ++p)
    out.push_back(LayoutPageText(pdf, p));
  return out;
}

TEST_F(BillFormPages, EveryPageOfTheMenusFormNamesTheSpecialtyOfItsRows) {
  const std::string fresh = MenuPdf(/*framed=*/false);
  ASSERT_FALSE(fresh.empty()) << (io.shown.empty() ? "" : io.shown.back().text);
  ExpectEveryPageNamesItsRows(fresh, "written around the run");
  // Through the menu's frame twice: the second run reuses the working files.
  for (int round = 0; round < 2; ++round) {
    const std::string framed = MenuPdf(/*framed=*/true);
    ASSERT_FALSE(framed.empty());
    ExpectEveryPageNamesItsRows(framed, "framed, round " + std::to_string(round));
    EXPECT_EQ(PageTexts(framed), PageTexts(fresh)) << "round " << round;
  }
  for (const auto& m : io.shown) ADD_FAILURE() << "unexpected message: " << m.text;
}

// Forms that read every unit and specialty from the working files print page for page the same
// text whether the working files were written around each run or reused by the menu's frame.
TEST_F(BillFormPages, FormsOfTheMultiUnitProjectPrintAlikeWithAndWithoutReuse) {
  const char* const forms[] = {"分部分项工程量清单与计价表", "措施项目清单与计价表（一）",
                               "工程量清单综合单价工料机分析表", "单位工程投标报价汇总表",
                               "投标总价"};
  std::vector<std::vector<std::string>> fresh;
  for (const char* form : forms) {
    const std::string pdf = MenuPdf(/*framed=*/false, form);
    ASSERT_FALSE(pdf.empty()) << form;
    fresh.push_back(PageTexts(pdf));
  }
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < std::size(forms); ++i) {
      const std::string pdf = MenuPdf(/*framed=*/true, forms[i]);
      ASSERT_FALSE(pdf.empty()) << forms[i];
      EXPECT_EQ(PageTexts(pdf), fresh[i]) << forms[i] << " round " << round;
    }
  for (const auto& m : io.shown) ADD_FAILURE() << "unexpected message: " << m.text;
}

TEST_F(BillFormPages, EveryPageOfTheBatchsFormNamesTheSpecialtyOfItsRows) {
  const std::string cache = root + "/batch_cache/";
  fs::create_directories(fs::u8path(cache));
  BatchEnvironment benv;
  benv.io = &io;
  benv.presenter = presenter.get();
  benv.cacheRoot = cache;
  benv.watermark.libraryPath = batchtest::BuiltPdfkiln();
  benv.pdfkilnPath = batchtest::BuiltPdfkiln();
  benv.watermarkText = "滨江学校教学楼工程";
  benv.runReport = [&](const std::string& name, int mode, const std::vector<std::string>* list,
                       int level, const ReportServices& sv) {
    return PrintReportByName(*s, io, sv, name, mode, list, level, false);
  };
  BatchFolderChoice choice{app, false, false, 0};
  TPrintAllSet set(s->Tree, choice, 0);
  for (auto& r : set.Reports) r.ticked = r.name == "分部分项工程量清单与计价表";
  ASSERT_EQ(set.TickedReports().size(), 1u);
  ASSERT_TRUE(PrepareSessionForReport(*s));
  const std::string target = root + "/批量.PDF";
  ASSERT_TRUE(set.PrintAll(benv, target));
  RestoreSessionAfterReport(*s);
  ExpectEveryPageNamesItsRows(target, "batch");
  for (const auto& m : io.shown) ADD_FAILURE() << "unexpected message: " << m.text;
}

}  // namespace
}  // namespace tl::reports::testing
