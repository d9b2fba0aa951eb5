// Two forms of one PDF that print the 计日工 figure print the same: 计日工表 prints the 计日工
// table, whose 总计 the 其他项目 table's 计日工 line takes (and so 其他项目清单与计价汇总表 and the
// unit's total). Typed into the real 计日工 grid on the tender side, computed and corrected, the
// batch's PDF read with pdftotext.
#include "typed_figures_road.h"

namespace tl::test {
namespace {

// The shipped 建筑 计日工 table as its template lays it out (quantities 普工 10, 技工 10 工日; 水泥
// 1 t, 黄砂 5 t, 碎石 5 t; each machine 1 台班), 普工 typed 12 工日 and four prices typed. By hand:
// 普工 12 × 120.00 = 1,440.00, 技工 10 × 150.00 = 1,500.00, 人工小计 2,940.00; 水泥 1 × 480.00 =
// 480.00 (the sands unpriced), 材料小计 480.00; 挖掘机 1 × 1,250.50, 机械小计 1,250.50; 总计
// 2,940.00 + 480.00 + 1,250.50 = 4,670.50. 计日工表's 合计 adds the items once (4,670.50, not
// 9,341.00 with the 小计 and 总计 rows), and it is the 其他项目 form's 计日工 line.
TEST_F(TypedFigures, TheDayWorkFormPrintsTheOtherItemsDayWorkFigure) {
  ASSERT_TRUE(ToolInstalled("pdftotext"));
  SetConfig("Other", "NeedMend", "1");  // supplements offered: the batch button stays
  StartResult r;
  TFrmChild* child = OpenPricedTender(r);
  ASSERT_NE(child, nullptr);
  TfrmMain& w = *r.mainWindow;
  Focus(*child, UnitItem(*child, 0)->child(0));
  ShowPage(*child, "ts_SRGLimited");
  struct Typed {
    const char* item;
    const char* caption;
    const char* text;
  };
  for (const Typed& t :
       {Typed{"普工", "暂定数量", "12"}, Typed{"普工", "综合单价(元)", "120"},
        Typed{"技工", "综合单价(元)", "150"}, Typed{"水泥 42.5", "综合单价(元)", "480"},
        Typed{"履带式单斗挖掘机 1m3", "综合单价(元)", "1250.5"}}) {
    SCOPED_TRACE(std::string(t.item) + " " + t.caption);
    ASSERT_NO_FATAL_FAILURE(
        TypeIntoFeeCell(*child, "TreeList_SRGLimited", "项目名称", t.item, t.caption, t.text));
  }
  ASSERT_TRUE(CalculateAndCorrect(w).finished);

  const std::string pdfText = BatchPdfText(w, root_ + "招标报表.pdf");
  ASSERT_FALSE(pdfText.empty());
  using Lines = std::vector<std::string>;
  const std::string form = "计日工表";
  EXPECT_EQ(LinesOf(pdfText, form, "普工"), (Lines{"1 普工 工日 12.00 120.00 1,440.00"}));
  EXPECT_EQ(LinesOf(pdfText, form, "小计"), (Lines{"人工小计 2,940.00", "材料小计 480.00",
                                                   "机械小计 1,250.50", "本页小计 4,670.50"}));
  EXPECT_EQ(LinesOf(pdfText, form, "总计"), (Lines{"总计 4,670.50"}));
  EXPECT_EQ(LinesOf(pdfText, form, "合计"), (Lines{"合计 4,670.50"}));
  // The 其他项目 form's 计日工 line (its remark wraps onto the lines around it), and its 合计: the
  // table's own 合计 row and the form's, which adds the numbered lines once (not 9,341.00).
  const std::string other = "其他项目清单与计价汇总表";
  EXPECT_EQ(LinesOf(pdfText, other, " 计日工 "), (Lines{"3 计日工 项 4,670.50"}));
  EXPECT_EQ(LinesOf(pdfText, other, "合计"), (Lines{"合计 项 4,670.50", "合计 4,670.50"}));
  CloseProject(w);
  EXPECT_TRUE(w.close());
}

}  // namespace
}  // namespace tl::test
