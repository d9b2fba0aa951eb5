// The Excel import engine is all or nothing for the grid: every row is read and mapped first; an
// import that brings no row, or whose removal of existing rows the user declines, leaves the grid
// (rows, children, cells, focus) as it was. And the count of rows read.
#include <gtest/gtest.h>

#include <tuple>

#include "tenderloom/base/tree_list.h"
#include "tenderloom/excel/excel_import.h"
#include "tenderloom/excel/workbook.h"

namespace tl::excel {
namespace {

// A bill-item grid: 序号 项目编码 项目名称 单位 数量 类型 FlagLock.
enum { kSerial, kCode, kName, kUnit, kQty, kType, kFlag };

void MakeBillGrid(TreeList& grid) {
  for (const char* c : {"序号", "项目编码", "项目名称", "单位", "数量", "类型", "FlagLock"})
    grid.AddColumn(TreeListColumn::Named(c, c));
}

ImportTarget BillTarget(TreeList& grid, bool tender, const char* templateType) {
  ImportTarget t;
  t.grid = &grid;
  t.tenderSide = tender;
  t.templateType = templateType;
  t.billItemGrid = true;
  t.codeColumn = kCode;
  t.itemCodeColumn = kCode;
  t.typeColumn = kType;
  t.flagLockColumn = kFlag;
  t.serialColumn = kSerial;
  t.nameColumn = kName;
  t.unitColumn = kUnit;
  t.quantityColumn = kQty;
  return t;
}

std::unique_ptr<Workbook> Sheet(const std::vector<std::vector<std::string>>& rows) {
  auto wb = std::make_unique<Workbook>();
  auto& s = *wb->AddSheet("Sheet1");
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c)
      wb->Put(s, uint32_t(r + 1), uint32_t(c + 1), rows[r][c]);
  wb->Finish();
  return wb;
}

// Every row as "level:cell|cell|...", and which row has the focus.
std::vector<std::string> Dump(const TreeList& grid) {
  std::vector<std::string> out;
  for (TreeListNode* n : grid.PreOrder()) {
    std::string line = std::to_string(n->Level()) + ":";
    for (size_t c = 0; c < grid.ColumnCount(); ++c) line += n->Text(c) + "|";
    if (n == grid.Focused()) line += "*";
    out.push_back(line);
  }
  return out;
}

// Answers the removal question and notes what it was asked: the rows it removes, and the rows
// that come in and that do not.
struct Answering : ImportProgress {
  explicit Answering(bool yes) : yes(yes) {}
  bool ConfirmRemoval(int removed, int imported, int notImported, const std::string& written,
                      const std::string& rows) override {
    asked.push_back(removed);
    leftOut.push_back(rows);
    counts.push_back({imported, notImported});
    overwritten.push_back(written);
    return yes;
  }
  bool yes;
  std::vector<int> asked;
  std::vector<std::pair<int, int>> counts;
  std::vector<std::string> overwritten;  // what each question named as written over
  std::vector<std::string> leftOut;      // the rows each question named as left out
};

// A user's bill: a locked row (FlagLock 3, which the tender side's clearing keeps), a row an
// earlier import brought (8) and a typed division with a typed child (no FlagLock); the focus on
// the child.
void FillUsersBill(TreeList& grid) {
  auto row = [&](TreeListNode* parent, std::vector<std::pair<int, const char*>> cells) {
    TreeListNode* n = grid.AddChild(parent);
    for (auto [c, v] : cells) n->SetText(size_t(c), v);
    return n;
  };
  row(nullptr, {{kName, "锁定的说明行"}, {kFlag, "3"}});
  row(nullptr, {{kSerial, "1"}, {kCode, "010101001001"}, {kName, "平整场地"}, {kUnit, "m2"},
                {kQty, "1250"}, {kType, "8"}, {kFlag, "8"}});
  TreeListNode* div = row(nullptr, {{kName, "砌筑工程"}, {kType, "1"}});
  grid.SetFocused(row(div, {{kSerial, "2"}, {kCode, "010401001001"}, {kName, "砖基础"},
                            {kUnit, "m3"}, {kQty, "36.8"}, {kType, "8"}}));
  grid.SetFocusedColumn(kQty);
}

// Sheet columns: A 序号, B 项目编码, C 项目名称, D 单位, E 数量; header in row 1.
ImportSettings Mapped(const TreeList& grid) {
  ImportSettings s;
  s.mapping = MappingRowsOf(grid);
  for (auto [col, letters] : {std::pair{kSerial, "A"}, {kCode, "B"}, {kName, "C"}, {kUnit, "D"},
                              {kQty, "E"}})
    EXPECT_TRUE(SetTypedPosition(s.mapping[size_t(col)], letters));
  s.beginRow = 2;
  return s;
}

const std::vector<std::string> kHeader = {"序号", "项目编码", "项目名称", "单位", "数量"};

TEST(ImportReplace, RemovalIsAskedAfterTheRowsAreReadAndDecliningKeepsEverything) {
  // Tender side, 非国标: headings come in, bill items (serial and unit) do not.
  const auto headings = Sheet({kHeader, {"", "", "土石方工程"}, {"", "", "砌筑工程"}});
  const auto items = Sheet({kHeader, {"1", "010101001001", "平整场地", "m2", "1250"},
                            {"2", "010401001001", "砖基础", "m3", "36.8"}});
  const auto totals = Sheet({kHeader, {"", "", "本页小计"}, {"", "", "合 计"}});
  const auto empty = Sheet({kHeader});
  const struct {
    const char* name;
    const Workbook* wb;
    bool answer;
    ImportResult::Status status;
    std::vector<int> asked;  // the removal question and its count
    std::vector<std::string> names;  // 项目名称 of the grid afterwards; empty: as before
  } cases[] = {
      // The clearing takes the three rows the tender side's rule lets go (FlagLock 8, and the
      // division with its child, no FlagLock); the locked row stays.
      {"headings, agreed", headings.get(), true, ImportResult::Completed, {3},
       {"锁定的说明行", "土石方工程", "砌筑工程"}},
      {"headings, declined", headings.get(), false, ImportResult::Cancelled, {3}, {}},
      // Nothing to bring: nothing is asked, nothing is lost.
      {"bill items only", items.get(), true, ImportResult::NothingImported, {}, {}},
      {"totals only", totals.get(), true, ImportResult::NothingImported, {}, {}},
      {"header only", empty.get(), true, ImportResult::NothingImported, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TreeList grid("TreeList_Section");
    MakeBillGrid(grid);
    FillUsersBill(grid);
    const auto before = Dump(grid);
    ImportTarget t = BillTarget(grid, true, "1");
    Answering user(c.answer);
    ImportResult r = RunImport(ImportForm::Standard, *c.wb, 0, Mapped(grid), t, &user);
    EXPECT_EQ(r.status, c.status) << r.error;
    EXPECT_EQ(user.asked, c.asked);
    if (c.names.empty()) {
      EXPECT_EQ(Dump(grid), before);
    } else {
      std::vector<std::string> names;
      for (TreeListNode* n : grid.PreOrder()) names.push_back(n->Text(kName));
      EXPECT_EQ(names, c.names);
    }
  }
}

TEST(ImportReplace, NothingImportedSaysWhy) {
  TreeList grid("TreeList_Section");
  MakeBillGrid(grid);
  FillUsersBill(grid);
  ImportTarget t = BillTarget(grid, true, "1");
  const auto items = Sheet({kHeader, {"1", "010101001001", "平整场地", "m2", "1250"},
                            {"2", "010401001001", "砖基础", "m3", "36.8"}});
  ImportResult r = RunImport(ImportForm::Standard, *items, 0, Mapped(grid), t);
  ASSERT_EQ(r.status, ImportResult::NothingImported);
  EXPECT_EQ(r.error,
            "没有导入任何行（导入的行数:0），工程未作修改。\n"
            "以下行未导入：\n"
            "非国标清单下招标方不导入清单项（有序号和单位的行），只导入分部标题（序号和单位都为空）"
            "和编码为整数的子目（有单位、无序号）：第2、3行");

  const auto empty = Sheet({kHeader});
  r = RunImport(ImportForm::Standard, *empty, 0, Mapped(grid), t);
  ASSERT_EQ(r.status, ImportResult::NothingImported);
  EXPECT_EQ(r.error,
            "没有导入任何行（导入的行数:0），工程未作修改。\n"
            "从起始行（第2行）起，对应的Excel列中没有数据。请检查“字段对应设置”以及“起始行”和“末尾行”设置。");
}

// The bid side under 国标 replaces the quota rows of a bill item it finds: that removal is asked
// too, and declining it keeps them.
TEST(ImportReplace, BidSideReplacingQuotaRowsIsAsked) {
  for (bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "agreed" : "declined");
    TreeList grid("TreeList_Section");
    MakeBillGrid(grid);
    auto row = [&](std::vector<std::pair<int, const char*>> cells) {
      TreeListNode* n = grid.AddTop();
      for (auto [c, v] : cells) n->SetText(size_t(c), v);
    };
    row({{kSerial, "1"}, {kCode, "010101001001"}, {kName, "平整场地"}, {kUnit, "m2"}, {kType, "8"}});
    row({{kCode, "1-1"}, {kName, "人工平整"}, {kUnit, "100m2"}, {kType, "10"}});
    row({{kCode, "1-2"}, {kName, "机械平整"}, {kUnit, "100m2"}, {kType, "10"}});
    const auto before = Dump(grid);
    const auto wb = Sheet({kHeader, {"1", "010101001001", "平整场地", "m2", "1250"},
                           {"", "1-3", "推土机平整", "100m2", "12.5"}});
    ImportTarget t = BillTarget(grid, false, "0");
    Answering user(yes);
    ImportResult r = RunImport(ImportForm::Standard, *wb, 0, Mapped(grid), t, &user);
    EXPECT_EQ(user.asked, std::vector<int>{2});
    if (yes) {
      EXPECT_EQ(r.status, ImportResult::Completed);
      std::vector<std::string> names;
      for (TreeListNode* n : grid.PreOrder()) names.push_back(n->Text(kName));
      EXPECT_EQ(names, (std::vector<std::string>{"平整场地", "推土机平整"}));
    } else {
      EXPECT_EQ(r.status, ImportResult::Cancelled);
      EXPECT_EQ(Dump(grid), before);
    }
  }
}

// The question comes once every row is read, with what comes in and what does not: a user's
// bill of a heading and eight bill items, and a sheet of the same nine rows, on the tender side
// under 非国标 (headings come in, bill items do not).
TEST(ImportReplace, TheQuestionNamesTheRowsThatComeInAndThoseThatDoNot) {
  TreeList grid("TreeList_Section");
  MakeBillGrid(grid);
  std::vector<std::vector<std::string>> sheet = {kHeader, {"", "", "土石方工程"}};
  TreeListNode* heading = grid.AddTop();
  heading->SetText(kName, "土石方工程");
  for (int i = 1; i <= 8; ++i) {
    const std::string code = "01010100100" + std::to_string(i);
    sheet.push_back({std::to_string(i), code, "项" + std::to_string(i), "m3", "10"});
    TreeListNode* n = grid.AddTop();
    n->SetText(kSerial, std::to_string(i));
    n->SetText(kCode, code);
    n->SetText(kName, "项" + std::to_string(i));
    n->SetText(kUnit, "m3");
  }
  const auto before = Dump(grid);
  const auto wb = Sheet(sheet);
  ImportTarget t = BillTarget(grid, true, "1");
  Answering user(false);
  ImportResult r = RunImport(ImportForm::Standard, *wb, 0, Mapped(grid), t, &user);
  EXPECT_EQ(user.asked, std::vector<int>{9});
  EXPECT_EQ(user.counts, (std::vector<std::pair<int, int>>{{1, 8}}));
  // Which rows of the sheet stay out, and why (the header is row 1, the heading row 2).
  EXPECT_EQ(user.leftOut,
            std::vector<std::string>{
                "不导入的行：\n非国标清单下招标方不导入清单项（有序号和单位的行），只导入"
                "分部标题（序号和单位都为空）和编码为整数的子目（有单位、无序号）：第3、"
                "4、5、6、7、8、9、10行"});
  EXPECT_EQ(r.status, ImportResult::Cancelled);
  EXPECT_EQ(Dump(grid), before);
}

// A row that cannot be written (a hook of the target refuses it half-way) is left out whole —
// a new row it made goes, an existing row's cells come back — and named with its sheet row and
// why; the rows around it come in. Tender side under 国标 (every row a new row) and bid side
// (the bill items found by code and updated).
TEST(ImportReplace, ARowThatCannotBeWrittenIsLeftOutWholeAndNamed) {
  const auto wb = Sheet({kHeader,
                         {"1", "010101001001", "平整场地", "m2", "1250"},
                         {"2", "010401001001", "砖基础", "m3", "36.8"},
                         {"3", "010501001001", "垫层", "m3", "12.4"}});
  for (bool tender : {true, false}) {
    SCOPED_TRACE(tender ? "tender" : "bid");
    TreeList grid("TreeList_Section");
    MakeBillGrid(grid);
    if (!tender) {
      for (const char* code : {"010101001001", "010401001001", "010501001001"}) {
        TreeListNode* n = grid.AddTop();
        n->SetText(kCode, code);
        n->SetText(kName, "原名");
        n->SetText(kQty, "1");
        n->SetText(kType, "8");
      }
    }
    const auto before = Dump(grid);
    ImportTarget t = BillTarget(grid, tender, "0");
    // The second worksheet row's 数量 (written after its other cells) cannot be written.
    int quantities = 0;
    t.textWidth = [&](int column) -> size_t {
      if (column == kQty && ++quantities == 2) throw RowError("数量不能写入该行");
      return 0;
    };
    ImportResult r = RunImport(ImportForm::Standard, *wb, 0, Mapped(grid), t);
    ASSERT_EQ(r.status, ImportResult::Completed) << r.error;
    EXPECT_EQ(r.imported, 2);
    EXPECT_EQ(r.failedRows,
              (std::vector<std::pair<uint32_t, std::string>>{{3, "数量不能写入该行"}}));
    EXPECT_EQ(r.NotImported(), 1);
    EXPECT_EQ(ImportNotes(r), "以下行写入时出错，未导入：\n第3行：数量不能写入该行");
    std::vector<std::string> rows;
    for (TreeListNode* n : grid.PreOrder())
      rows.push_back(n->Text(kCode) + " " + n->Text(kName) + " " + n->Text(kQty) + " " +
                     n->Text(kFlag));
    if (tender)
      EXPECT_EQ(rows, (std::vector<std::string>{"010101001001 平整场地 1250 8",
                                                "010501001001 垫层 12.4 8"}));
    else
      EXPECT_EQ(rows,
                (std::vector<std::string>{"010101001001 平整场地 1250 12", "010401001001 原名 1 ",
                                          "010501001001 垫层 12.4 12"}));
    // Taken back whole: the failed row's cells as they were (bid side) or no row (tender side).
    if (!tender) EXPECT_EQ(Dump(grid)[1], before[1]);
  }
}

// A template grid (组织措施: the sheet's rows go over the grid's rows in place, none removed)
// whose rate the user typed: the target says what the sheet writes over, from the grid's rows
// before the import and as the import leaves them, and the engine asks with it; declining keeps
// the grid. A sheet that brings the typed rate back asks nothing.
TEST(ImportReplace, WritingOverWhatWasTypedIsAskedLikeARemoval) {
  enum { kOrgSerial, kOrgName, kOrgRate };
  const std::string line = "专业工程“建筑”：组织措施（已修改）";
  const auto other =
      Sheet({{"序号", "项目名称", "费率"}, {"1", "安全文明施工费", "9"}, {"2", "二次搬运费", ""}});
  const auto same =
      Sheet({{"序号", "项目名称", "费率"}, {"1", "安全文明施工费", "7"}, {"2", "二次搬运费", ""}});
  const struct {
    const char* name;
    const Workbook* wb;
    bool answer;
    ImportResult::Status status;
    std::vector<std::string> asked;
    const char* rate;  // 费率 of the first row afterwards
  } cases[] = {
      {"another rate, agreed", other.get(), true, ImportResult::Completed, {line}, "9"},
      {"another rate, declined", other.get(), false, ImportResult::Cancelled, {line}, "7"},
      {"the same rate", same.get(), false, ImportResult::Completed, {}, "7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TreeList grid("TreeList_Unit_Measure_Org");
    for (const char* col : {"序号", "项目名称", "费率"})
      grid.AddColumn(TreeListColumn::Named(col, col));
    for (auto [serial, name, rate] :
         {std::tuple{"1", "安全文明施工费", "7"}, {"2", "二次搬运费", ""}}) {
      TreeListNode* n = grid.AddTop();
      n->SetText(kOrgSerial, serial);
      n->SetText(kOrgName, name);
      n->SetText(kOrgRate, rate);
    }
    const auto before = Dump(grid);
    ImportTarget t;
    t.grid = &grid;
    t.typeColumn = -2;
    std::vector<std::string> seen;  // the rate of the rows the target was handed as before
    t.overwritten = [&](const TreeList& was) {
      seen.push_back(was.Top(0)->Text(kOrgRate));
      return was.Top(0)->Text(kOrgRate) == grid.Top(0)->Text(kOrgRate) ? std::string() : line;
    };
    ImportSettings settings;
    settings.mapping = MappingRowsOf(grid);
    for (auto [col, letters] : {std::pair{kOrgSerial, "A"}, {kOrgName, "B"}, {kOrgRate, "C"}})
      EXPECT_TRUE(SetTypedPosition(settings.mapping[size_t(col)], letters));
    settings.beginRow = 2;
    Answering user(c.answer);
    ImportResult r = RunImport(ImportForm::Standard, *c.wb, 0, settings, t, &user);
    EXPECT_EQ(r.status, c.status) << r.error;
    EXPECT_EQ(user.overwritten, c.asked);
    EXPECT_EQ(user.asked, std::vector<int>(c.asked.size(), 0));
    EXPECT_EQ(seen, std::vector<std::string>{"7"});
    EXPECT_EQ(grid.Top(0)->Text(kOrgRate), c.rate);
    if (c.status == ImportResult::Cancelled) {
      EXPECT_EQ(Dump(grid), before);
    }
  }
}

// 处理的行数 counts the worksheet rows read, from the start row to the last one holding
// anything in a mapped column: not the empty rows an open end row reads past, nor row 0.
TEST(ImportReplace, ProcessedCountsTheRowsRead) {
  std::vector<std::vector<std::string>> nine = {{"清单"}, kHeader};
  for (int i = 1; i <= 9; ++i)
    nine.push_back({std::to_string(i), "01010100100" + std::to_string(i), "项" + std::to_string(i), "m3"});
  const auto wb = Sheet(nine);  // rows 3 to 11
  std::vector<std::vector<std::string>> gap = nine;
  gap.insert(gap.begin() + 6, std::vector<std::string>{});  // an empty row 7 among them
  const auto gapped = Sheet(gap);  // rows 3 to 12
  const struct {
    const Workbook* wb;
    int begin;
    const char* end;
    int processed;
  } cases[] = {{wb.get(), 3, "0", 9},  {wb.get(), 3, "40", 9}, {wb.get(), 3, "8", 6},
               {wb.get(), 0, "0", 11}, {wb.get(), 12, "0", 0}, {gapped.get(), 3, "0", 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.begin) + "-" + c.end);
    TreeList grid("TreeList_Section");
    MakeBillGrid(grid);
    ImportSettings s = Mapped(grid);
    s.beginRow = c.begin;
    s.endRow = c.end;
    ImportTarget t = BillTarget(grid, true, "0");
    ImportResult r = RunImport(ImportForm::Standard, *c.wb, 0, s, t);
    EXPECT_EQ(r.processed, c.processed);
  }
}

}  // namespace
}  // namespace tl::excel
