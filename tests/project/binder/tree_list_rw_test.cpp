// The grid binder: style colours, layout files, edit permission by flag, side and free edit,
// cell colours, key filter and validation, detail rows with placeholders, renumbering.
#include "tenderloom/project/tree_list_rw.h"

#include <gtest/gtest.h>

#include "binder_fixture.h"
#include "tenderloom/base/byte_stream.h"
#include "tenderloom/base/detail_packet.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/projectfiles/grid_binding.h"
#include "tenderloom/projectfiles/lh_containers.h"

namespace tl {
namespace {

// Colours are stored as Delphi TColor values: a system colour has the high bit set and its
// index below (0x8000000F button face, 0x80000005 window); 0x1FFFFFFF is "no colour".
const char* kStyle =
    "[Style]\n"
    "SelectedColor=$00FF00\n"
    "LockColor=12632256\n"
    "NoDefine=$EEEEEE\n"
    "ExcelColor=$808080\n"
    "FlagLockColor_-1=$000001\n"
    "FlagLockColor_1=$000101\n"
    "FlagLockColor_2=$000202\n"
    "FlagLockColor_3=-2147483633\n"
    "FlagLockColor_7=$070707\n"
    "FlagLockColor_20=0x141414\n";

struct BinderTest : ::testing::Test {
  test::BinderFolder folder;
  std::unique_ptr<AppContext> ctx;
  GridColumnSlots slots;
  std::unique_ptr<TTreeListRW> rw;

  void Make(bool tenderSide, const std::string& config = kStyle) {
    folder.WriteIni("Config.ini", config);
    ctx = folder.Context();
    ctx->setInfo.TenderSide = tenderSide;
    rw = std::make_unique<TTreeListRW>(*ctx, &slots);
    rw->SetTenderSide(tenderSide);
  }
};

// A grid with a flag column, an unlocked, a locked and a popup column; no layout file.
std::unique_ptr<TreeList> PlainGrid(const char* name) {
  auto g = std::make_unique<TreeList>(name);
  g->AddColumn(TreeListColumn::Named("Flag", "FlagLock"));
  g->AddColumn(TreeListColumn::Named("Open", "开放"));
  auto locked = TreeListColumn::Named("Locked", "锁定");
  locked.locked = true;
  g->AddColumn(locked);
  auto popup = TreeListColumn::Named("Popup", "弹出");
  popup.popup = true;
  popup.locked = true;
  g->AddColumn(popup);
  g->AddTop();
  return g;
}

TEST_F(BinderTest, StyleColoursAndDefaults) {
  Make(false);
  EXPECT_EQ(rw->SelectedColor, 0x00FF00u);
  EXPECT_EQ(rw->LockColor, 12632256u);
  EXPECT_EQ(rw->FlagLockColor(3), 0x8000000Fu);  // negative decimal: a system colour
  EXPECT_EQ(rw->FlagLockColor(20), 0x141414u);
  EXPECT_EQ(rw->FlagLockColor(5), 0xEEEEEEu);  // missing: the NoDefine value
  EXPECT_EQ(rw->TreeLineColor, 0x1FFFFFFFu);
  EXPECT_EQ(rw->GroupNodeColor, 0x8000000Fu);
  EXPECT_EQ(rw->SideColor, 0x000202u);  // bid side: entry 2
  rw->SetTenderSide(true);
  EXPECT_EQ(rw->SideColor, 0x000101u);
  Make(true, "");
  EXPECT_EQ(rw->SelectedColor, 0x80000005u);
  EXPECT_EQ(rw->FlagLockColor(0), 0x80000005u);
}

// Flag x side x column lock, and free edit over all of it.
TEST_F(BinderTest, CanEditTable) {
  struct Row {
    const char* flag;
    int tenderOpen, tenderLocked, bidOpen, bidLocked;  // 1 allowed, 0 refused
  } table[] = {
      {"", 1, 0, 1, 0},   {"x", 1, 0, 1, 0},  {"-1", 1, 0, 1, 0}, {"3", 1, 0, 1, 0},
      {"0", 0, 0, 0, 0},  {"4", 0, 0, 0, 0},  {"5", 0, 0, 0, 0},  {"1", 1, 0, 0, 0},
      {"2", 0, 0, 1, 0},  {"6", 1, 1, 1, 0},  {"10", 1, 1, 1, 0}, {"11", 1, 0, 1, 1},
      {"20", 1, 0, 1, 1}, {"-2", 1, 1, 1, 1}, {"21", 1, 1, 1, 1}, {"99", 1, 1, 1, 1},
  };
  for (bool tender : {true, false}) {
    Make(tender);
    auto g = PlainGrid("TreeList_Other");
    rw->SetTreeList(g.get());
    ASSERT_EQ(rw->FlagLockColumnIndex, 0);
    TreeListNode* n = g->First();
    for (const Row& r : table) {
      n->SetText(0, r.flag);
      int open = tender ? r.tenderOpen : r.bidOpen;
      int lock = tender ? r.tenderLocked : r.bidLocked;
      EXPECT_EQ(rw->CanEdit(n, 1).allow, bool(open)) << r.flag << " tender=" << tender;
      EXPECT_EQ(rw->CanEdit(n, 2).allow, bool(lock)) << r.flag << " tender=" << tender;
      // A popup column always opens; its editor is read-only when editing is refused.
      TEditDecision p = rw->CanEdit(n, 3);
      EXPECT_TRUE(p.allow);
      EXPECT_EQ(p.popupReadOnly, !bool(lock)) << r.flag;
      rw->SetFreeEdit(true);
      EXPECT_TRUE(rw->CanEdit(n, 1).allow);
      EXPECT_TRUE(rw->CanEdit(n, 2).allow);
      rw->SetFreeEdit(false);
    }
    // A final bid file refuses everything except in free edit.
    ctx->setInfo.FileState = 255;
    n->SetText(0, "-1");
    EXPECT_FALSE(rw->CanEdit(n, 1).allow);
    rw->SetFreeEdit(true);
    EXPECT_TRUE(rw->CanEdit(n, 1).allow);
    rw->SetFreeEdit(false);
    ctx->setInfo.FileState = 0;
    // Without a FLAGLOCK column every cell is editable.
    g->Column(0).caption = "标志";
    rw->SetTreeList(g.get());
    n->SetText(0, "0");
    EXPECT_TRUE(rw->CanEdit(n, 2).allow);
  }
}

TEST_F(BinderTest, GridSpecificEditRules) {
  Make(false);
  // Bill items: flag 8 (tender Excel import) with type 9 keeps its code on the bid side.
  TreeList bill("TreeList_Section");
  for (const char* c : {"FlagLock", "项目编码", "类型", "重点评审", "项目名称"})
    bill.AddColumn(TreeListColumn::Named(c, c, c));
  bill.Column(4).locked = true;
  slots.BindTreeColumns(bill);
  TreeListNode* n = bill.AddTop();
  n->SetText(0, "8");
  n->SetText(2, "9");
  rw->SetTreeList(&bill);
  EXPECT_FALSE(rw->CanEdit(n, 1).allow);  // code: locked by type 9
  EXPECT_FALSE(rw->CanEdit(n, 4).allow);  // a locked column stays locked
  EXPECT_TRUE(rw->CanEdit(n, 2).allow);   // another unlocked column is editable
  n->SetText(2, "1");
  EXPECT_TRUE(rw->CanEdit(n, 1).allow);
  // Review column follows the side.
  n->SetText(0, "-1");
  EXPECT_FALSE(rw->CanEdit(n, 3).allow);
  ctx->setInfo.TenderSide = true;
  EXPECT_TRUE(rw->CanEdit(n, 3).allow);
  ctx->setInfo.TenderSide = false;

  // Tax table: tender side only the tender-rate and amount columns.
  TreeList fee("TreeList_XFeeCal");
  for (const char* c : {"FlagLock", "招标费率", "费率", "金额"})
    fee.AddColumn(TreeListColumn::Named(c, c, c));
  slots.BindTreeColumns(fee);
  TreeListNode* f = fee.AddTop();
  rw->SetTreeList(&fee);
  for (int c = 0; c < 4; ++c) EXPECT_FALSE(rw->CanEdit(f, c).allow);
  rw->SetTenderSide(true);
  EXPECT_TRUE(rw->CanEdit(f, 1).allow);
  EXPECT_FALSE(rw->CanEdit(f, 2).allow);
  EXPECT_TRUE(rw->CanEdit(f, 3).allow);

  // Day-work totals keep their names, whatever the letter case of the variable.
  TreeList day("TreeList_SRGLimited");
  for (const char* c : {"FlagLock", "名称", "变量"}) day.AddColumn(TreeListColumn::Named(c, c, c));
  slots.BindTreeColumns(day);
  TreeListNode* plain = day.AddTop();
  TreeListNode* total = day.AddTop();
  total->SetText(2, "unit_sum_total");
  rw->SetTreeList(&day);
  EXPECT_TRUE(rw->CanEdit(plain, 1).allow);
  EXPECT_FALSE(rw->CanEdit(total, 1).allow);
  EXPECT_TRUE(rw->CanEdit(total, 2).allow);
}

TEST_F(BinderTest, DrawCellColours) {
  Make(false);
  auto g = PlainGrid("TreeList_Other");
  rw->SetTreeList(g.get());
  TreeListNode* n = g->First();
  const uint32_t given = 0xABCDEF;
  struct Case {
    const char* flag;
    int column;
    bool selected;
    uint32_t want;
  } cases[] = {
      {"-1", 1, true, 0x00FF00},   // selected wins
      {"-1", 2, false, 12632256},  // locked column
      {"7", 2, false, 0x070707},   // flag 7 in a locked column: its own entry
      {"", 1, false, 0x000001},    // no flag = -1
      {"3", 1, false, 0x8000000Fu},
      {"20", 1, false, 0x141414},
      {"5", 1, false, 0xEEEEEE},  // not configured: NoDefine
      {"21", 1, false, given},
      {"25", 1, false, given},
      {"-5", 1, false, given},
      {"26", 1, false, 0x808080},
      {"49", 1, false, 0x808080},
      {"50", 1, false, 0x707070},
      {"75", 1, false, 0x606060},
      {"175", 1, false, 0x333333},  // 0x808080 - 6 steps = 0x202020: floor
      {"2000000000", 1, false, 0x333333},
  };
  for (const Case& c : cases) {
    n->SetText(0, c.flag);
    EXPECT_EQ(rw->DrawCell(n, c.column, c.selected, given), c.want) << c.flag;
  }
  // A system colour as ExcelColor is negative: always the floor.
  Make(false, "[Style]\nExcelColor=-2147483643\n");
  rw->SetTreeList(g.get());
  n->SetText(0, "30");
  EXPECT_EQ(rw->DrawCell(n, 1, false, given), 0x333333u);
  // No FLAGLOCK column: the colour is left alone.
  g->Column(0).caption = "Other";
  rw->SetTreeList(g.get());
  EXPECT_EQ(rw->DrawCell(n, 1, true, given), given);
}

TEST_F(BinderTest, LayoutFileOrdersBindsAndHides) {
  Make(false);
  folder.WriteIni("GridColumns.ini",
                  "[TreeList_Section]\n"
                  "DefaultRows=3\nDetailDefaultRows=2\nDefaultRowHeight=24\n"
                  "cSeq_Order=0\ncSeq_Type=3\ncSeq_TBVisibled=1\n"
                  "cName_Order=1\ncName_Caption=名称\ncName_FlagSave=项目名称\n"
                  "cName_TBVisibled=1\ncName_TBLock=1\ncName_Alignment=2\ncName_Width=150\n"
                  "cCode_Order=2\ncCode_FlagSave=项目编码\ncCode_TBVisibled=1\ncCode_ZBLock=1\n"
                  "cFlag_Order=3\ncFlag_Caption=FLAGLOCK\n");
  folder.WriteIni("GridColumns3.ini",
                  "[TreeList_Section]\ncCode_Order=0\ncSeq_Order=1\ncName_Order=2\n");
  TreeList g("TreeList_Section");
  for (const char* c : {"cSeq", "cCode", "cName", "cFlag", "cExtra"})
    g.AddColumn(TreeListColumn::Named(c, c));
  rw->SetTreeList(&g);
  ASSERT_EQ(g.ColumnCount(), 5u);
  EXPECT_EQ(g.Column(1).name, "cName");
  EXPECT_EQ(g.Column(1).caption, "名称");
  EXPECT_TRUE(g.Column(1).locked);
  EXPECT_EQ(g.Column(1).alignment, 2);
  EXPECT_EQ(g.Column(1).width, 150);
  EXPECT_EQ(g.Column(2).name, "cCode");
  EXPECT_FALSE(g.Column(2).locked);   // the tender-side lock does not apply on the bid side
  EXPECT_TRUE(g.Column(0).readOnly);  // automatic sequence
  EXPECT_FALSE(g.Column(3).visible);
  EXPECT_FALSE(g.Column(4).visible);  // not in the file: hidden
  EXPECT_EQ(slots.SingleFileColumns().Section.ItemCodeColumn, 2);
  EXPECT_EQ(slots.SingleFileColumns().Section.ItemNameColumn, 1);
  EXPECT_EQ(rw->FlagLockColumnIndex, 3);
  EXPECT_EQ(rw->DetailDefaultRows, 2);
  EXPECT_EQ(g.appearance.rowHeight, 24);
  // An empty grid gets its default rows, numbered.
  ASSERT_EQ(g.TopCount(), 3u);
  EXPECT_EQ(g.Top(2)->Text(0), "3");
  EXPECT_EQ(g.Focused(), g.First());
  // Free edit shows everything and enables every editor.
  rw->SetFreeEdit(true);
  rw->SetTreeList(&g);
  for (size_t i = 0; i < g.ColumnCount(); ++i) {
    EXPECT_TRUE(g.Column(i).visible);
    EXPECT_FALSE(g.Column(i).readOnly);
  }
  // A numbered file wins over the plain one; a missing number falls back.
  rw->SetFreeEdit(false);
  rw->SetColumnsFileNo(3);
  rw->SetTreeList(&g);
  EXPECT_EQ(g.Column(0).name, "cCode");
  rw->SetColumnsFileNo(5);
  EXPECT_NE(rw->ColumnsFilePath(5).find("GridColumns.ini"), std::string::npos);
}

TEST_F(BinderTest, PageButtonsReadSideOverrides) {
  Make(false, std::string(kStyle) +
                  "[Excel]\nTab1=2\n[MH]\nTab1=1\n[TMH]\nTab1=0\n[Delete]\nTab1=0\n"
                  "[TDelete]\nTab1=1\n[ZAdd]\nTab1=0\n");
  TTabButtonSettings s = rw->ReadTabButtonSettings("Tab1");
  EXPECT_EQ(s.excel, 2);
  EXPECT_TRUE(s.ExcelVisible(false));
  EXPECT_FALSE(s.ExcelVisible(true));
  EXPECT_FALSE(s.mh);  // bid side overrides the common value
  EXPECT_EQ(s.ImportTag(), 200);
  EXPECT_TRUE(s.del);
  EXPECT_TRUE(s.add);  // the tender override does not apply on the bid side
  TTabButtonSettings none = rw->ReadTabButtonSettings("Unknown");
  EXPECT_FALSE(none.ExcelVisible(true));
  EXPECT_TRUE(none.add && none.insert && none.del && none.clear);
}

TEST_F(BinderTest, DetailRowsWithPlaceholders) {
  Make(false);
  TreeList g("TreeList_Section");
  g.AddColumn(TreeListColumn::Named("Code", "项目编码"));
  g.AddColumn(TreeListColumn::Named("RCJ", "人材机"));
  TreeListNode* n = g.AddTop();
  rw->SetTreeList(&g);
  rw->DetailDefaultRows = 3;
  rw->HookGrid(g);
  MemTable ds;
  ASSERT_TRUE(rw->BindDetailGrid(0, -1, ds, 1));
  EXPECT_EQ(rw->DetailHighlightColor, 0x00FF00u);
  EXPECT_EQ(rw->GetDetailGrid(), &ds);
  ASSERT_EQ(ds.RowCount(), 3u);
  for (size_t r = 0; r < 3; ++r) {
    EXPECT_EQ(ds.Text(r, kDetailCodeField), std::to_string(r + 1));
    EXPECT_EQ(ds.Text(r, kDetailTypeField), "-1");
  }
  EXPECT_TRUE(rw->DetailBeforePostActive());
  std::string text = "x";
  TTreeListRW::DetailDataToString(ds, text);
  EXPECT_EQ(text, "");  // placeholders only: nothing stored

  // The user fills the third placeholder: it becomes a real row, stored as row 1.
  ds.Set(2, "Name", Value("人工"));
  ds.Set(2, "Amount", Value(2.5));
  TTreeListRW::DetailBeforePost(ds, 2);
  EXPECT_EQ(ds.Text(2, kDetailTypeField), "0");
  TTreeListRW::DetailDataToString(ds, text);
  ASSERT_TRUE(IsDetailPacket(text));
  n->SetText(1, text);
  MemTable back;
  ASSERT_TRUE(rw->LoadDetail(n, 1, back));
  ASSERT_EQ(back.RowCount(), 1u);
  EXPECT_EQ(back.Text(0, kDetailCodeField), "1");
  EXPECT_EQ(back.Text(0, 1), "人工");
  EXPECT_EQ(back.Float(0, 6), 2.5);

  // A damaged image loads nothing and says so; a negative column does nothing.
  n->SetText(1, text.substr(0, text.size() / 2));
  EXPECT_FALSE(rw->LoadDetail(n, 1, back));
  EXPECT_EQ(back.RowCount(), 0u);
  EXPECT_FALSE(rw->LastError().empty());
  EXPECT_TRUE(rw->LoadDetail(n, -1, back));
}

TEST_F(BinderTest, KeysValidationFlagsAndSequence) {
  Make(true);
  TreeList g("TreeList_Other");
  g.AddColumn(TreeListColumn::Named("Seq", "序号"));
  g.Column(0).typeTag = 3;
  g.AddColumn(TreeListColumn::Named("Int", "整数"));
  g.Column(1).typeTag = 1;
  g.AddColumn(TreeListColumn::Named("Dbl", "小数"));
  g.Column(2).typeTag = 2;
  g.AddColumn(TreeListColumn::Named("F", "flaglock"));
  TreeListNode* a = g.AddTop();
  TreeListNode* a1 = g.AddChild(a);
  TreeListNode* b = g.AddTop();
  rw->SetTreeList(&g);

  EXPECT_EQ(rw->KeyPress('5', "", 1), U'5');
  EXPECT_EQ(rw->KeyPress('.', "", 1), 0u);
  EXPECT_EQ(rw->KeyPress('.', "1", 2), U'.');
  EXPECT_EQ(rw->KeyPress('.', "1.2", 2), 0u);
  EXPECT_EQ(rw->KeyPress('-', "", 2), 0u);
  EXPECT_EQ(rw->KeyPress(8, "", 1), 8u);
  EXPECT_EQ(rw->KeyPress(U'中', "", 0), U'中');
  ctx->setInfo.Region = "金华武 义县";
  EXPECT_EQ(rw->KeyPress('-', "-1", 2), U'-');

  // A text that does not convert puts the stored value back; text columns take anything.
  const struct {
    int column;
    const char* typed;
    const char* stored;
    const char* kept;
  } edits[] = {{1, "12a", "7", "7"},   {1, "1.5", "7", "7"},         {1, "99999999999", "", ""},
               {2, "1.5", "2", "1.5"}, {2, "1.2.3", "28.6", "28.6"}, {0, "abc", "x", "abc"},
               {2, "", "3", ""}};
  for (const auto& e : edits) {
    std::string t = e.typed;
    EXPECT_TRUE(rw->ValidateEdit(e.column, t, e.stored));
    EXPECT_EQ(t, e.kept) << e.column << " " << e.typed;
  }
  // What the user is told when a text is put back: the column by its caption.
  const struct {
    int column;
    const char* typed;
    const char* said;  // empty: nothing to say
  } told[] = {{1, "12a", "整数必须是整数，未修改。"},
              {1, "99999999999", "整数必须是整数，未修改。"},
              {2, "1.2.3", "小数必须是数字，未修改。"},
              {2, "1.5", ""},
              {2, "", ""},
              {0, "abc", ""}};
  for (const auto& e : told) {
    std::string t = e.typed, said;
    EXPECT_TRUE(rw->ValidateEdit(e.column, t, "7", &said));
    EXPECT_EQ(said, e.said) << e.column << " " << e.typed;
  }
  // A unit in brackets at the caption's end is no part of the name the sentence uses.
  const struct {
    const char* caption;
    bool integer;
    const char* said;
  } captions[] = {{"综合单价(元)", false, "综合单价必须是数字，未修改。"},
                  {"金额（元）", false, "金额必须是数字，未修改。"},
                  {"相同栋数", true, "相同栋数必须是整数，未修改。"},
                  {"(元)", false, "(元)必须是数字，未修改。"},  // nothing but the brackets: kept
                  {"单价(元)合计", false, "单价(元)合计必须是数字，未修改。"}};
  for (const auto& c : captions)
    EXPECT_EQ(NumberRefusalText(c.caption, c.integer), c.said) << c.caption;

  rw->InitRowFlag(a);
  EXPECT_EQ(a->Text(3), "6");
  std::string seven = "7";
  rw->InitRowFlag(a, &seven);
  EXPECT_EQ(a->Text(3), "7");

  TTreeListRW::RenumberSequence(a);
  EXPECT_EQ(a->Text(0), "1");
  EXPECT_EQ(a1->Text(0), "2");
  EXPECT_EQ(b->Text(0), "3");
  a->SetText(0, "10");
  TTreeListRW::RenumberSequence(a1);
  EXPECT_EQ(b->Text(0), "12");

  std::string stream;
  TTreeListRW::WriteStr("", stream);
  TTreeListRW::WriteStr("工程", stream);
  EXPECT_EQ(stream.substr(0, 4), std::string(4, '\0'));
  ByteReader r(stream);
  std::string s1 = "x", s2;
  EXPECT_TRUE(TTreeListRW::ReadStr(r, s1));
  EXPECT_EQ(s1, "");
  EXPECT_TRUE(TTreeListRW::ReadStr(r, s2));
  EXPECT_EQ(s2, "工程");
  EXPECT_FALSE(TTreeListRW::ReadStr(r, s2));
  EXPECT_EQ(TTreeListRW::NewGUIDString().size(), 38u);
}

}  // namespace
}  // namespace tl
