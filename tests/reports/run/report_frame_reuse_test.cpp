// Printing forms one after another through the menu's frame (write the open node, run, reload)
// reuses the working files while nothing changed: each form gives the same PDF text as with the
// node written and reloaded around every form, and as the same form printed into a batch; the
// node's file is not rewritten between forms; an edit, of a cell or of the files, is always
// written before the next form reads the project.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tenderloom/project/fee_cache.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/reports/render_pool.h"
#include "tenderloom/reports/report_pdf_output.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/tools.h"
#include "tests/reports/run/report_run_support.h"

namespace tl::reports::testing {
namespace {

// When a file was last written: its size and its modification and change times. Every write
// moves them (a section write is a new file renamed over the old one), while a file the frame
// leaves alone keeps them. (Not its inode number: the file system hands a freed number back to
// the next file, and one node save writes the node's file once per section.)
struct Written {
  int64_t size = -1, mtimeNs = 0, ctimeNs = 0;
  bool operator==(const Written&) const = default;
};
Written WrittenOf(const std::string& path) {
  FileStamp st;
  if (!FileStampOf(path, st)) return {};
  return {st.size, st.mtimeNs, st.ctimeNs};
}
std::ostream& operator<<(std::ostream& out, const Written& w) {
  return out << w.size << " bytes, modified " << w.mtimeNs << ", changed " << w.ctimeNs;
}

void SetCell(TreeListNode& row, const TreeList& grid, const char* caption, const std::string& v) {
  const int c = grid.FindColumnByCaption(caption);
  ASSERT_GE(c, 0) << caption;
  row.SetText(size_t(c), v);
}

// The shipped program folder in bid mode, a project made through the session (one unit, one
// 建筑 specialty with a bill of 30 items whose quantities and prices are worked below), and the
// fee cache the project window keeps.
class FrameReuse : public ShippedBidSession {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tl::test::ToolInstalled("pdftotext"));
    ASSERT_NO_FATAL_FAILURE(OpenSession("frame_reuse"));
    TProjectNode* unit = s->NewUnitNode();
    ASSERT_NE(unit, nullptr);
    s->Tree.focused = unit;
    specialty = s->NewSpecialtyNode(1);
    ASSERT_NE(specialty, nullptr);
    s->Tree.focused = specialty;
    TreeList& bill = *s->Grid("TreeList_Section");
    s->GridBinder->SetTreeList(&bill);  // the bill page is the one in use
    for (int i = 1; i <= 30; ++i) {
      TreeListNode* row = s->AppendRow(bill);
      SetCell(*row, bill, "类别", "9");
      SetCell(*row, bill, "项目编码", std::to_string(10101001000LL + i));
      SetCell(*row, bill, "项目名称", "挖一般土方" + std::to_string(i));
      SetCell(*row, bill, "计量单位", "m3");
      SetCell(*row, bill, "工程量", std::to_string(10 + i) + ".5");
      SetCell(*row, bill, "综合单价(元)", "20");
      SetCell(*row, bill, "合价(元)", std::to_string(20 * i + 210));  // (10.5 + i) × 20
    }
    s->SectionModified = true;
    for (TProjectNode* n : s->Tree.PreOrder()) fees->CollectNodeFees(n);
  }

  // The form in preview as the report menu runs it; its PDF's text.
  std::string Print(const std::string& name, bool framed = true) {
    const std::string pdf = MenuPdf(name, framed);
    return pdf.empty() ? std::string() : Squeezed(PdfText(pdf));
  }

  std::string NodeFile() const { return s->GetNodeFileName(specialty); }

  TProjectNode* specialty = nullptr;
};

// Forms that read the bill from the node files, fixed forms over the project's variables and
// the fee tables, and an analysis that loads every specialty.
const char* const kForms[] = {"分部分项工程量清单与计价表", "投标总价", "措施项目清单与计价表（一）",
                              "工程量清单综合单价工料机分析表", "单位工程投标报价汇总表"};

TEST_F(FrameReuse, FormsOneAfterAnotherPrintAsWrittenAroundEachAndAsInTheBatch) {
  std::vector<std::string> reference;
  for (const char* form : kForms) reference.push_back(Print(form, /*framed=*/false));
  for (size_t i = 0; i < std::size(kForms); ++i)
    ASSERT_FALSE(reference[i].empty()) << kForms[i];
  // The bill's amounts as worked by hand: item 1 is 11.5 × 20 = 230.00, item 30 is 40.5 × 20 = 810.00.
  EXPECT_NE(reference[0].find("挖一般土方1m311.5020.00230.00"), std::string::npos) << reference[0];
  EXPECT_NE(reference[0].find("挖一般土方30m340.5020.00810.00"), std::string::npos)
      << reference[0];

  // Twice through the menu's frame: the second round finds nothing changed.
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < std::size(kForms); ++i) {
      const Written before = WrittenOf(NodeFile());
      EXPECT_EQ(Print(kForms[i]), reference[i]) << kForms[i] << " round " << round;
      if (round == 1) {
        EXPECT_EQ(WrittenOf(NodeFile()), before) << kForms[i] << ": node rewritten";
      }
    }

  // The same forms into a batch's numbered PDFs.
  TPrinterHelper pool;
  PdfBatch batch;
  batch.Folders = MakeBatchFolders(ctx->CacheRoot());
  services.batch = &batch;
  services.pool = &pool;
  ASSERT_TRUE(PrepareSessionForReport(*s));
  const std::vector<std::string> ids = AllSpecialtyIds(*s);
  for (const char* form : kForms) {
    ++batch.BatchCounter;
    ASSERT_TRUE(PrintReportByName(*s, io, services, form, 3, &ids, 0, false)) << form;
  }
  RestoreSessionAfterReport(*s);
  pool.WaitIdle();
  for (const auto& done : pool.TakeDone()) EXPECT_TRUE(done.ok) << done.error;
  for (size_t i = 0; i < std::size(kForms); ++i)
    EXPECT_EQ(Squeezed(PdfText(NumberedPdfPath(batch.Folders, int(i) + 1))), reference[i])
        << kForms[i];
  RemoveBatchFolders(batch.Folders);
  for (const auto& m : io.shown) ADD_FAILURE() << "unexpected message: " << m.text;
}

// Whatever changed since the last form is written before the next one reads the project: a fee
// cell changed without any modified flag (the fee tables are written with every node save), a
// flagged edit of the bill, a working file rewritten by someone else (the next frame writes the
// project again), another project.
TEST_F(FrameReuse, AChangeIsWrittenBeforeTheNextForm) {
  auto rowOf = [](const TreeList& g, const char* caption, const std::string& value) {
    const int c = g.FindColumnByCaption(caption);
    for (TreeListNode* n : g.PreOrder())
      if (c >= 0 && n->Text(size_t(c)) == value) return n;
    return static_cast<TreeListNode*>(nullptr);
  };
  ASSERT_NE(Print("投标总价").find("¥0.00元"), std::string::npos);
  ASSERT_NE(Print("投标总价").find("¥0.00元"), std::string::npos);

  // 安文环临: the fee row's 1234.5 × one unit × one specialty.
  TreeList& qf = *s->Grid("TreeList_QF");
  TreeListNode* safety = rowOf(qf, "变量", "Unit_Org_Environment");
  ASSERT_NE(safety, nullptr);
  SetCell(*safety, qf, "金额(元)", "1234.5");
  std::string text = Print("投标总价");
  EXPECT_NE(text.find("¥1,234.50元"), std::string::npos) << text;
  EXPECT_NE(text.find("壹仟贰佰叁拾肆元伍角整"), std::string::npos) << text;

  // The bill's first item edited as the grid does: 12.25 × 30 = 367.50.
  const std::string form = "分部分项工程量清单与计价表";
  ASSERT_NE(Print(form).find("挖一般土方1m311.5020.00230.00"), std::string::npos);
  TreeList& bill = *s->Grid("TreeList_Section");
  TreeListNode* first = rowOf(bill, "项目名称", "挖一般土方1");
  ASSERT_NE(first, nullptr);
  SetCell(*first, bill, "工程量", "12.25");
  SetCell(*first, bill, "综合单价(元)", "30");
  SetCell(*first, bill, "合价(元)", "367.5");
  s->SectionModified = true;
  text = Print(form);
  EXPECT_NE(text.find("挖一般土方1m312.2530.00367.50"), std::string::npos) << text;
  EXPECT_EQ(text.find("230.00"), std::string::npos) << text;

  // The working files changed under the session: the next frame writes the project again. Told
  // by what the file holds afterwards: another writer replaces the whole-project file,
  // through a file of its own, with one whose project information names another project (a
  // name of the same length in GBK, so the file stays whole).
  const std::string whole = ctx->TempDir() + "Temp.ids";
  const Written before = WrittenOf(NodeFile());
  Print(form);
  EXPECT_EQ(WrittenOf(NodeFile()), before);
  std::string held, replaced;
  ASSERT_TRUE(ReadWholeFile(whole, held));
  {
    const std::string name = Utf8ToGbk("滨江学校教学楼工程");
    const std::string other = Utf8ToGbk("城南中学实验楼工程");
    ASSERT_EQ(name.size(), other.size());
    replaced = held;
    int names = 0;
    for (size_t at = replaced.find(name); at != std::string::npos; at = replaced.find(name, at)) {
      replaced.replace(at, name.size(), other);
      ++names;
    }
    ASSERT_GT(names, 0);
    ASSERT_TRUE(WriteFileAtomic(whole, replaced));
  }
  Print(form);
  std::string now;
  ASSERT_TRUE(ReadWholeFile(whole, now));
  EXPECT_TRUE(now == held) << "the whole-project file still names another project";

  // Another project in a session of its own: its own amounts, nothing of this one's.
  fees.reset();
  s->ClearWorkingFiles();
  s.reset();
  TPrjAttri attri;
  attri.ProjectName = "另一工程";
  s = OpenProjectWindow(*ctx, io, nullptr, &attri, "", "");
  ASSERT_NE(s, nullptr);
  s->Tree.focused = s->NewUnitNode();
  specialty = s->NewSpecialtyNode(1);
  ASSERT_NE(specialty, nullptr);
  s->Tree.focused = specialty;
  TreeList& other = *s->Grid("TreeList_Section");
  s->GridBinder->SetTreeList(&other);
  TreeListNode* row = s->AppendRow(other);
  SetCell(*row, other, "类别", "9");
  SetCell(*row, other, "项目名称", "回填方");
  SetCell(*row, other, "计量单位", "m3");
  SetCell(*row, other, "工程量", "3");
  SetCell(*row, other, "综合单价(元)", "7");
  SetCell(*row, other, "合价(元)", "21");
  s->SectionModified = true;
  text = Print(form);
  EXPECT_NE(text.find("回填方m33.007.0021.00"), std::string::npos) << text;
  EXPECT_EQ(text.find("挖一般土方"), std::string::npos) << text;
  for (const auto& m : io.shown) ADD_FAILURE() << "unexpected message: " << m.text;
}

}  // namespace
}  // namespace tl::reports::testing
