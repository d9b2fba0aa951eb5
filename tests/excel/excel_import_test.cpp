// The Excel import engine on the LibreOffice-made bill workbook and on small sheets built here.
#include "tenderloom/excel/excel_import.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "tenderloom/base/detail_packet.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/mem_table.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/excel/workbook.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/shell/mh_dat.h"

namespace tl::excel {
namespace {

std::string Fixture(const char* name) {
  return std::string(TL_FIXTURES_DIR) + "/excel/" + name;
}

// A bill-item grid: 序号 项目编码 项目名称 单位 数量 单价 暂估价 类型 FlagLock.
enum { kSerial, kCode, kName, kUnit, kQty, kPrice, kProv, kType, kFlag };

void MakeBillGrid(TreeList& grid) {
  for (const char* c :
       {"序号", "项目编码", "项目名称", "单位", "数量", "单价", "暂估价", "类型", "FlagLock"})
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
  t.unitPriceColumn = kPrice;
  t.provisionalPriceColumn = kProv;
  t.layoutTypeColumn = kType;
  return t;
}

TreeListNode* AddRow(TreeList& grid, std::vector<std::pair<int, std::string>> cells) {
  TreeListNode* n = grid.AddTop();
  for (auto& [c, v] : cells) n->SetText(size_t(c), v);
  return n;
}

std::vector<std::string> Column(const TreeList& grid, int col) {
  std::vector<std::string> out;
  for (TreeListNode* n : grid.PreOrder()) out.push_back(n->Text(size_t(col)));
  return out;
}

ImportSettings AutoMapped(const Workbook& wb, const TreeList& grid) {
  ImportSettings s;
  s.mapping = MappingRowsOf(grid);
  EXPECT_TRUE(AutoMap(wb, 0, s.mapping, s.beginRow));
  return s;
}

class BillWorkbook : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    std::string error;
    wb = OpenWorkbook(Fixture(GetParam()), &error);
    ASSERT_TRUE(wb) << error;
    MakeBillGrid(grid);
  }
  std::unique_ptr<Workbook> wb;
  TreeList grid{"TreeList_Section"};
};

TEST_P(BillWorkbook, AutoMapFindsTheHeaderRow) {
  ImportSettings s = AutoMapped(*wb, grid);
  EXPECT_EQ(s.beginRow, 4);
  const char* positions[] = {"A", "B", "C", "D", "E", "", "", "", ""};
  for (size_t i = 0; i < s.mapping.size(); ++i) {
    EXPECT_EQ(s.mapping[i].position, positions[i]) << s.mapping[i].caption;
    EXPECT_EQ(s.mapping[i].number,
              s.mapping[i].position.empty() ? "" : std::to_string(ColumnNumber(positions[i])));
  }
}

TEST_P(BillWorkbook, TenderSideBuildsRowsWithKindsAndFilters) {
  AddRow(grid, {{kName, "锁定行"}, {kFlag, "3"}});
  AddRow(grid, {{kName, "投标方的行"}, {kFlag, "12"}});
  AddRow(grid, {{kName, "旧的导入行"}, {kFlag, "8"}});
  AddRow(grid, {{kName, "无标记"}});
  ImportSettings s = AutoMapped(*wb, grid);
  ImportTarget t = BillTarget(grid, true, "0");
  ImportResult r = RunImport(ImportForm::Standard, *wb, 0, s, t);
  ASSERT_EQ(r.status, ImportResult::Completed) << r.error;
  EXPECT_EQ(r.imported, 7);
  EXPECT_EQ(r.processed, 11);  // rows 4 to 14 (not the 50 empty rows read after them)
  EXPECT_EQ(Column(grid, kName),
            (std::vector<std::string>{"锁定行", "投标方的行", "土石方工程", "平整场地", "人工平整",
                                      "挖一般土方", "回填方 合计", "砌筑工程", "砖基础"}));
  EXPECT_EQ(Column(grid, kType),
            (std::vector<std::string>{"", "", "1", "8", "10", "8", "8", "1", "8"}));
  EXPECT_EQ(Column(grid, kFlag),
            (std::vector<std::string>{"3", "12", "8", "8", "8", "8", "8", "8", "8"}));
  EXPECT_EQ(Column(grid, kQty),
            (std::vector<std::string>{"", "", "", "120.5", "3", "0.125", "88", "", "1234567.891"}));
  EXPECT_EQ(grid.Top(3)->Text(kCode), "010101001001");
}

TEST_P(BillWorkbook, TemplateOneOnTheTenderSideTakesHeadingsAndNumberedLinesOnly) {
  ImportSettings s = AutoMapped(*wb, grid);
  ImportTarget t = BillTarget(grid, true, "1");
  ImportResult r = RunImport(ImportForm::Standard, *wb, 0, s, t);
  ASSERT_EQ(r.status, ImportResult::Completed);
  // Bill items (serial and unit) are not imported; the line's code is empty, not an integer.
  EXPECT_EQ(Column(grid, kName), (std::vector<std::string>{"土石方工程", "砌筑工程"}));
  EXPECT_EQ(r.imported, 2);
  // The result says which rows were skipped and by which rule (rows 5, 7, 12 and 14 have a
  // serial and a unit; row 6 a unit and no code); the filtered rows 8 to 11 are not named.
  EXPECT_EQ(ImportNotes(r),
            "以下行未导入：\n"
            "非国标清单下招标方不导入清单项（有序号和单位的行），只导入分部标题（序号和单位都为空）"
            "和编码为整数的子目（有单位、无序号）：第5、7、12、14行\n"
            "子目（有单位、无序号）的[项目编码]不是整数，非国标清单下招标方不导入：第6行");
}

TEST_P(BillWorkbook, BidSideUpdatesBillItemsAndInsertsTheirLines) {
  auto* a = AddRow(grid, {{kCode, "010101001001"},
                          {kName, "平整场地"},
                          {kType, "8"},
                          {kPrice, "5"},
                          {kProv, "9"},
                          {kQty, "1"}});
  AddRow(grid, {{kName, "旧的工料行"}, {kType, "10"}});
  AddRow(grid, {{kCode, "010101002001"}, {kName, "挖一般土方"}, {kType, "8"}, {kPrice, "7"}});
  ImportSettings s = AutoMapped(*wb, grid);
  // The price column is mapped to 备注 (F) so that the provisional-price rule shows.
  s.mapping[kPrice].position = "F";
  s.mapping[kPrice].number = "6";
  ImportTarget t = BillTarget(grid, false, "0");
  ImportResult r = RunImport(ImportForm::Standard, *wb, 0, s, t);
  ASSERT_EQ(r.status, ImportResult::Completed);
  EXPECT_EQ(r.imported, 3);
  EXPECT_EQ(Column(grid, kName), (std::vector<std::string>{"平整场地", "人工平整", "挖一般土方"}));
  EXPECT_EQ(grid.Top(0), a);
  EXPECT_EQ(a->Text(kQty), "120.5");
  EXPECT_EQ(a->Text(kPrice), "5");  // 暂估价 set: the bid side keeps the price
  EXPECT_EQ(Column(grid, kFlag), (std::vector<std::string>{"12", "12", "12"}));
  EXPECT_EQ(grid.Top(1)->Text(kType), "10");
}

INSTANTIATE_TEST_SUITE_P(Formats, BillWorkbook, ::testing::Values("bill.xlsx", "bill.xls"));

// A sheet built in memory: rows of cells from column A on.
// A sheet of texts; `unknown` lists formula cells (row, column) whose value the file does not
// hold.
std::unique_ptr<Workbook> Sheet(std::vector<std::vector<std::string>> rows,
                                std::vector<std::pair<uint32_t, uint32_t>> unknown = {}) {
  auto wb = std::make_unique<Workbook>();
  auto& s = *wb->AddSheet("Sheet1");
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c)
      wb->Put(s, uint32_t(r + 1), uint32_t(c + 1), rows[r][c]);
  for (auto [r, c] : unknown) wb->MarkUnknown(s, r, c);
  wb->Finish();
  return wb;
}

void Map(ImportSettings& s, int gridColumn, const char* letters) {
  for (auto& m : s.mapping)
    if (m.gridColumn == gridColumn) {
      ASSERT_TRUE(SetTypedPosition(m, letters));
    }
}

// Each grid column of `columns` read from its sheet column.
void MapAll(ImportSettings& s, std::initializer_list<std::pair<int, const char*>> columns) {
  for (auto [column, letters] : columns) Map(s, column, letters);
}
// Settings over `grid` that read each grid column of `columns` from its sheet column.
ImportSettings Mapped(const TreeList& grid,
                      std::initializer_list<std::pair<int, const char*>> columns) {
  ImportSettings s;
  s.mapping = MappingRowsOf(grid);
  MapAll(s, columns);
  return s;
}

TEST(ExcelImport, ColumnLettersBothWays) {
  struct {
    const char* letters;
    int number;
  } cases[] = {{"A", 1}, {"Z", 26}, {"AA", 27}, {"AB", 28}, {"AZ", 52}, {"BA", 53}, {"XFD", 16384}};
  for (const auto& c : cases) {
    EXPECT_EQ(ColumnNumber(c.letters), c.number) << c.letters;
    EXPECT_EQ(ColumnLetters(c.number), c.letters);
  }
  for (const char* bad : {"", "a", "1", "A1", "XFE", "ABCD", "列"}) {
    MappingRow m;
    m.position = "C";
    m.number = "3";
    EXPECT_EQ(ColumnNumber(bad), -1) << bad;
    EXPECT_FALSE(SetTypedPosition(m, bad));
    EXPECT_EQ(m.position, "C");
    EXPECT_EQ(m.number, "3");
  }
  MappingRow m;
  ASSERT_TRUE(SetTypedPosition(m, "AB"));
  EXPECT_EQ(m.number, "28");
}

TEST(ExcelImport, ColumnsBeyondZAreImportedFromTheirColumn) {
  std::vector<std::string> row(30);
  row[26] = "名称在AA";  // column AA
  row[27] = "m";         // AB
  auto wb = Sheet({row});
  TreeList grid;
  grid.AddColumn(TreeListColumn::Named("c0", "名称"));
  grid.AddColumn(TreeListColumn::Named("c1", "单位"));
  ImportSettings s;
  s.beginRow = 1;
  s.endRow = "1";
  s.mapping = MappingRowsOf(grid);
  MapAll(s, {{0, "AA"}, {1, "AB"}});
  ImportTarget t;
  t.grid = &grid;
  t.unitColumn = 1;
  t.serialColumn = -1;
  ImportResult r = RunImport(ImportForm::Standard, *wb, 0, s, t);
  ASSERT_EQ(r.status, ImportResult::Completed);
  ASSERT_EQ(grid.Count(), 1u);
  EXPECT_EQ(grid.First()->Text(0), "名称在AA");
  EXPECT_EQ(grid.First()->Text(1), "m");
}

TEST(ExcelImport, AutoMapNeedsFourCaptions) {
  auto wb = Sheet({{"序号", "项目名称", "单位"}, {"1", "x", "m"}});
  TreeList grid;
  MakeBillGrid(grid);
  ImportSettings s;
  s.mapping = MappingRowsOf(grid);
  s.mapping[0].position = "Z";
  s.beginRow = 7;
  EXPECT_FALSE(AutoMap(*wb, 0, s.mapping, s.beginRow));
  EXPECT_EQ(s.beginRow, 7);
  for (const auto& m : s.mapping) EXPECT_EQ(m.position, "");
}

TEST(ExcelImport, SettingsRoundTripThroughTheIni) {
  TreeList grid;
  MakeBillGrid(grid);
  ImportSettings s;
  s.mapping = MappingRowsOf(grid);
  s.beginRow = 5;
  s.endRow = "40";
  Map(s, kName, "AC");
  s.mapping[kCode].isKey = true;
  s.fuzzy = true;
  IniFile ini;
  SaveSettings(ini, SectionName("TreeList_Section", "ExcelButton3"), s, true);
  EXPECT_EQ(ini.ReadString("TreeList_Section"
                           "ExcelButton3",
                           "项目名称_1", ""),
            "AC");
  EXPECT_EQ(ini.ReadString("TreeList_SectionExcelButton3", "项目名称_1_Col", ""), "29");
  EXPECT_EQ(ini.ReadString("TreeList_SectionExcelButton3", "序号_1", "x"), "");
  ImportSettings back;
  back.mapping = MappingRowsOf(grid);
  LoadSettings(ini, "TreeList_SectionExcelButton3", back, true);
  EXPECT_EQ(back.beginRow, 5);
  EXPECT_EQ(back.endRow, "40");
  EXPECT_EQ(back.mapping[kName].position, "AC");
  EXPECT_TRUE(back.mapping[kCode].isKey);
  EXPECT_FALSE(back.mapping[kName].isKey);
  EXPECT_TRUE(back.fuzzy);
}

// Cancels after a number of rows.
struct CancelAfter : ImportProgress {
  explicit CancelAfter(int n) : left(n) {}
  void Rows(int, int) override { --left; }
  bool CancelRequested() override { return left <= 0; }
  int left;
};

TEST(ExcelImport, CancelLeavesTheGridAsItWas) {
  TreeList grid;
  MakeBillGrid(grid);
  auto* old = AddRow(grid, {{kName, "旧行"}, {kFlag, ""}});
  grid.AddChild(old)->SetText(kName, "子行");
  AddRow(grid, {{kName, "锁定"}, {kFlag, "2"}});
  const auto before = Column(grid, kName);
  auto wb = Sheet({{"1", "A1", "甲", "m", "1"},
                   {"2", "A2", "乙", "m", "2"},
                   {"3", "A3", "丙", "m", "3"},
                   {"4", "A4", "丁", "m", "4"}});
  ImportSettings s = Mapped(grid, {{kSerial, "A"}, {kCode, "B"}, {kName, "C"}, {kUnit, "D"}});
  s.beginRow = 1;
  ImportTarget t = BillTarget(grid, true, "0");
  CancelAfter cancel(2);
  ImportResult r = RunImport(ImportForm::Standard, *wb, 0, s, t, &cancel);
  EXPECT_EQ(r.status, ImportResult::Cancelled);
  EXPECT_EQ(Column(grid, kName), before);
  EXPECT_EQ(grid.First()->ChildCount(), 1u);
}

TEST(ExcelImport, StartErrorsLeaveTheGridUntouched) {
  TreeList grid;
  MakeBillGrid(grid);
  AddRow(grid, {{kName, "旧行"}});
  auto wb = Sheet({{"1", "A1", "甲", "m"}});
  ImportSettings s;
  s.mapping = MappingRowsOf(grid);
  s.beginRow = 1;
  ImportTarget t = BillTarget(grid, true, "0");

  ImportSettings badNumber = s;
  badNumber.mapping[kName].position = "C";
  badNumber.mapping[kName].number = "C";
  ImportSettings badEnd = s;
  badEnd.endRow = "abc";
  for (const ImportSettings* bad : {&badNumber, &badEnd}) {
    ImportResult r = RunImport(ImportForm::Standard, *wb, 0, *bad, t);
    EXPECT_EQ(r.status, ImportResult::Refused);
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(Column(grid, kName), std::vector<std::string>{"旧行"});
  }
  ImportResult r = RunImport(ImportForm::Standard, *wb, 3, s, t);  // no such sheet
  EXPECT_EQ(r.status, ImportResult::Refused);
  EXPECT_EQ(r.error, "请选择数据所在【工作表】！");
  EXPECT_EQ(Column(grid, kName), std::vector<std::string>{"旧行"});
}

TEST(ExcelImport, EndRowZeroStopsAfterFiftyEmptyRows) {
  std::vector<std::vector<std::string>> rows(40, {"x"});
  auto wb = Sheet(rows);
  TreeList grid;
  grid.AddColumn(TreeListColumn::Named("c0", "名称"));
  ImportSettings s;
  s.mapping = MappingRowsOf(grid);
  Map(s, 0, "A");
  s.beginRow = 0;
  ImportTarget t;
  t.grid = &grid;
  t.serialColumn = -1;
  t.unitColumn = -1;
  ImportResult r = RunImport(ImportForm::Standard, *wb, 0, s, t);
  // Row 0 yields nothing and counts as empty; rows 1-40 are imported; 41-90 are the 50 empty.
  // The rows read are the 40 of the sheet (there is no row 0, and the empty ones are not counted).
  EXPECT_EQ(r.imported, 40);
  EXPECT_EQ(r.processed, 40);
}

// ---- what an import could not bring as it was ----

// A formula cell whose value the workbook does not hold leaves its target as it was and is
// named; a row whose kind hangs on such a cell is skipped and named.
// The grid's own export writes a 序号 on every row and names each row's kind by its word in 类别:
// on the tender side such a row keeps that kind, under either template type. A row whose 类别 is
// a number (a foreign sheet) is still read by serial and unit: a serial alone is sheet noise.
TEST(ExcelImport, TenderSideTakesTheKindTheSheetNamesByTheGridsWord) {
  auto wb = Sheet({{"1", "土石方工程", "", "一级分部"},
                   {"2", "平整场地", "m2", "清单"},
                   {"3", "第1页", "", "1"},
                   {"4", "人工平整", "m2", "定额(11)"}});
  for (const char* templateType : {"0", "1"}) {
    SCOPED_TRACE(templateType);
    TreeList grid("TreeList_Section");
    MakeBillGrid(grid);
    ImportSettings s = Mapped(grid, {{kSerial, "A"}, {kName, "B"}, {kUnit, "C"}, {kType, "D"}});
    s.beginRow = 1;
    ImportTarget t = BillTarget(grid, true, templateType);
    // The grid's words of 类别, as the window's cell choices give them.
    t.storedText = [](int column, const std::string& text) -> std::string {
      if (column != kType) return text;
      if (text == "一级分部") return "1";
      if (text == "清单") return "8";
      if (text == "定额(11)") return "11";
      return text;
    };
    ImportResult r = RunImport(ImportForm::Standard, *wb, 0, s, t);
    ASSERT_EQ(r.status, ImportResult::Completed) << r.error;
    EXPECT_EQ(r.imported, 3);
    EXPECT_EQ(Column(grid, kName), (std::vector<std::string>{"土石方工程", "平整场地", "人工平整"}));
    EXPECT_EQ(Column(grid, kType), (std::vector<std::string>{"1", "8", "11"}));
    EXPECT_EQ(ImportNotes(r),
              "以下行未导入：\n"
              "只有序号、没有单位的行不导入（有序号和单位是清单项，只有单位是子目）：第3行");
  }
}

std::vector<int> Depths(const TreeList& grid) {
  std::vector<int> out;
  for (TreeListNode* n : grid.PreOrder()) out.push_back(n->Level());
  return out;
}

// The grid's words of 类别, as the window's cell choices give them.
std::string StoredKind(int column, const std::string& text) {
  static const std::map<std::string, std::string> words = {
      {"一级分部", "1"}, {"二级分部", "2"}, {"清单", "8"}, {"定额(11)", "11"}};
  auto it = words.find(text);
  return column == kType && it != words.end() ? it->second : text;
}

// A sheet that names its rows' kinds by the grid's words (the program's own export) gives every
// row it makes its place in the bill's outline: under the nearest row above it of a lower rank
// (headings by their level, then 清单, then the rows under a 清单), at the top level when there is
// none. A row a person added without a word (回填方) is placed by its kind like the others. A
// foreign sheet (kinds from serial and unit) comes in at the top level, as it always did.
TEST(ExcelImport, OwnSheetRowsTakeTheirPlaceInTheOutline) {
  const std::vector<std::vector<std::string>> own = {
      {"1", "场地清理", "m2", "清单"},     {"2", "土石方工程", "", "一级分部"},
      {"3", "土方工程", "", "二级分部"},   {"4", "平整场地", "m2", "清单"},
      {"5", "人工平整", "m2", "定额(11)"}, {"6", "挖一般土方", "m3", "清单"},
      {"7", "回填方", "m3", ""},           {"8", "回填工程", "", "二级分部"},
      {"9", "素土回填", "m3", "清单"},     {"10", "砌筑工程", "", "一级分部"},
      {"11", "砖基础", "m3", "清单"}};
  const std::vector<std::vector<std::string>> foreign = {{"", "土石方工程", "", ""},
                                                         {"1", "平整场地", "m2", ""},
                                                         {"", "人工平整", "m2", "11"},
                                                         {"2", "挖一般土方", "m3", ""}};
  const struct {
    const char* name;
    const std::vector<std::vector<std::string>>& rows;
    const char* templateType;
    ImportForm form;
    bool tender;
    std::vector<int> depths;
  } cases[] = {
      {"own, 国标", own, "0", ImportForm::Standard, true, {0, 0, 1, 2, 3, 2, 2, 1, 2, 0, 1}},
      {"own, 非国标", own, "1", ImportForm::Standard, true, {0, 0, 1, 2, 3, 2, 1, 2, 0, 1}},
      // 国标 under 标准格式 takes 清单 and the rows under them only: 定额 under its 清单.
      {"own, 标准格式", own, "0", ImportForm::RowKind, true, {0, 0, 1, 0, 0, 0}},
      // The key form gives a row without a kind 10 under 非国标: 回填方 goes under 挖一般土方.
      {"own, key form into an empty bill",
       own,
       "1",
       ImportForm::Key,
       false,
       {0, 0, 1, 2, 3, 2, 3, 1, 2, 0, 1}},
      {"foreign", foreign, "0", ImportForm::Standard, true, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TreeList grid("TreeList_Section");
    MakeBillGrid(grid);
    ImportSettings s = Mapped(grid, {{kSerial, "A"}, {kName, "B"}, {kUnit, "C"}, {kType, "D"}});
    s.beginRow = 1;
    if (c.form == ImportForm::Key) s.mapping[kName].isKey = true;
    auto wb = Sheet(c.rows);
    ImportTarget t = BillTarget(grid, c.tender, c.templateType);
    t.storedText = StoredKind;
    ImportResult r = RunImport(c.form, *wb, 0, s, t);
    ASSERT_EQ(r.status, ImportResult::Completed) << r.error;
    EXPECT_EQ(Depths(grid), c.depths) << ::testing::PrintToString(Column(grid, kName));
  }
}

// Bid side, 国标: a found 清单's lines are the rows right after it in tree order of kind 10 to
// 999, whether it holds them (as a bill read from an interchange file does) or they follow it;
// they are replaced, and the new ones go where the old ones were.
TEST(ExcelImport, BidReplacesTheLinesAnItemHoldsWhereTheyWere) {
  TreeList grid("TreeList_Section");
  MakeBillGrid(grid);
  TreeListNode* a = AddRow(grid, {{kCode, "010101001001"}, {kName, "平整场地"}, {kType, "8"}});
  for (const char* name : {"旧定额一", "旧定额二"}) {
    TreeListNode* line = grid.AddChild(a);
    line->SetText(kName, name);
    line->SetText(kType, "10");
  }
  AddRow(grid, {{kCode, "010101002001"}, {kName, "挖一般土方"}, {kType, "8"}});
  AddRow(grid, {{kName, "旧定额三"}, {kType, "10"}});
  auto wb = Sheet({{"1", "010101001001", "平整场地", "m2"},
                   {"", "1-1", "人工平整", "m2"},
                   {"", "1-2", "机械平整", "m2"},
                   {"2", "010101002001", "挖一般土方", "m3"},
                   {"", "1-3", "人工挖土", "m3"}});
  ImportSettings s;
  s.mapping = MappingRowsOf(grid);
  s.beginRow = 1;
  MapAll(s, {{kSerial, "A"}, {kCode, "B"}, {kName, "C"}, {kUnit, "D"}});
  ImportTarget t = BillTarget(grid, false, "0");
  ImportResult r = RunImport(ImportForm::Standard, *wb, 0, s, t);
  ASSERT_EQ(r.status, ImportResult::Completed) << r.error;
  EXPECT_EQ(r.removed, 3);
  EXPECT_EQ(Column(grid, kName), (std::vector<std::string>{"平整场地", "人工平整", "机械平整",
                                                           "挖一般土方", "人工挖土"}));
  EXPECT_EQ(Depths(grid), (std::vector<int>{0, 1, 1, 0, 0}));
}

TEST(ImportNotes, FormulaCellsWithoutAValueLeaveTheirTargets) {
  TreeList grid;
  MakeBillGrid(grid);
  AddRow(grid, {{kCode, "A1"}, {kName, "用户填的名称"}, {kQty, "1"}});
  AddRow(grid, {{kCode, "A2"}, {kName, "乙"}, {kQty, "2"}});
  auto wb = Sheet({{"编码", "名称", "数量"}, {"A1", "", "10"}, {"A2", "新名称", ""}},
                  {{2, 2}, {3, 3}});  // B2 and C3: formulas without a value
  ImportSettings s = Mapped(grid, {{kCode, "A"}, {kName, "B"}, {kQty, "C"}});
  s.mapping[kCode].isKey = true;
  s.beginRow = 2;
  s.endRow = "3";
  ImportTarget t = BillTarget(grid, false, "1");
  ImportResult r = RunImport(ImportForm::Key, *wb, 0, s, t);
  ASSERT_EQ(r.status, ImportResult::Completed);
  EXPECT_EQ(Column(grid, kName), (std::vector<std::string>{"用户填的名称", "新名称"}));
  EXPECT_EQ(Column(grid, kQty), (std::vector<std::string>{"10", "2"}));
  EXPECT_EQ(ImportNotes(r),
            "以下单元格是公式，工作簿没有保存表格显示的结果，未导入，原内容不变：\n"
            "第2行B列（项目名称）\n"
            "第3行C列（数量）");

  // The standard form: the serial of row 2 is such a cell, so the row's kind is unknown.
  TreeList fresh;
  MakeBillGrid(fresh);
  auto sheet = Sheet({{"1", "平整场地", "m2"}, {"", "挖土", "m3"}}, {{2, 1}});
  ImportSettings st;
  st.mapping = MappingRowsOf(fresh);
  Map(st, kSerial, "A");
  Map(st, kName, "B");
  Map(st, kUnit, "C");
  st.beginRow = 1;
  st.endRow = "2";
  ImportTarget tt = BillTarget(fresh, true, "0");
  ImportResult rs = RunImport(ImportForm::Standard, *sheet, 0, st, tt);
  ASSERT_EQ(rs.status, ImportResult::Completed);
  EXPECT_EQ(Column(fresh, kName), (std::vector<std::string>{"平整场地"}));
  EXPECT_EQ(ImportNotes(rs),
            "以下单元格是公式，工作簿没有保存表格显示的结果，未导入，原内容不变：\n"
            "第2行A列（序号）\n"
            "以下行未导入：\n"
            "序号、单位、编码、名称、数量或类别是公式，而工作簿没有保存它的结果，无法判断该行：第2行");
}

// A text longer than its column's field is cut to the field (GBK bytes, never half a
// character), so that the grid shows what the save keeps, and named with its length.
TEST(ImportNotes, LongTextsAreCutToTheirFieldAndNamed) {
  const struct {
    std::string text, kept;
    const char* note;  // "" when the text fits
  } cases[] = {
      {"ab平整场地", "ab平整场地", ""},  // 2 + 8 = 10 bytes: fits exactly
      {"平整场地平整场地", "平整场地平", "8个字（16字节）超过该列的10字节，只保留了前5个字"},
      // 1 + 10 bytes: the fifth character would be split, so four are kept (9 bytes)
      {"a平整场地平", "a平整场地", "6个字（11字节）超过该列的10字节，只保留了前5个字"},
      {"abcdefghijk", "abcdefghij", "11个字（11字节）超过该列的10字节，只保留了前10个字"},
  };
  for (const auto& c : cases) {
    TreeList grid;
    MakeBillGrid(grid);
    auto wb = Sheet({{c.text, c.text}});
    ImportSettings s = Mapped(grid, {{kName, "A"}, {kCode, "B"}});
    s.beginRow = 1;
    s.endRow = "1";
    ImportTarget t = BillTarget(grid, true, "0");
    t.typeColumn = -1;  // a plain grid: every row a new row
    t.textWidth = [](int col) { return col == kName ? size_t(10) : size_t(0); };
    ImportResult r = RunImport(ImportForm::Standard, *wb, 0, s, t);
    ASSERT_EQ(r.status, ImportResult::Completed) << c.text;
    EXPECT_EQ(Column(grid, kName), (std::vector<std::string>{c.kept})) << c.text;
    EXPECT_EQ(Column(grid, kCode), (std::vector<std::string>{c.text})) << "no width: whole";
    EXPECT_EQ(ImportNotes(r), *c.note ? "以下文字超过工程字段的长度，导入时被截断：\n第1行A列（项目名称）：" +
                                             std::string(c.note)
                                       : "")
        << c.text;
  }
}

// A long list shows its first 20 entries and counts the rest.
TEST(ImportNotes, LongListsAreShortened) {
  ImportResult r;
  for (int i = 1; i <= 23; ++i) r.unknownCells.push_back("第" + std::to_string(i) + "行A列（名称）");
  std::vector<uint32_t> rows;
  for (uint32_t i = 1; i <= 21; ++i) rows.push_back(i);
  r.skipped.push_back({"规则", rows});
  const std::string notes = ImportNotes(r);
  EXPECT_NE(notes.find("第20行A列（名称）\n……另有3处\n以下行未导入：\n规则：第1、2、3、4、5、6、7、8、9、10、"
                       "11、12、13、14、15、16、17、18、19、20行等21行"),
            std::string::npos)
      << notes;
  EXPECT_EQ(notes.find("第21行A列"), std::string::npos);
}

// 自动设置 maps a header that reads as a column's caption without its unit in brackets, in
// either bracket width, but not a header with another unit.
TEST(ExcelImport, AutoMapTakesCaptionsWithoutTheirUnit) {
  TreeList grid;
  for (const char* c : {"序号", "项目名称", "单位", "综合单价(元)", "合价(元)", "暂估价(元)", "备注"})
    grid.AddColumn(TreeListColumn::Named(c, c));
  auto wb = Sheet({{"标题"},
                   {"序号", "项目名称", "单位", "综合单价", "合价（元）", "暂估价(万元)", "备注(元)"}});
  ImportSettings s;
  s.mapping = MappingRowsOf(grid);
  ASSERT_TRUE(AutoMap(*wb, 0, s.mapping, s.beginRow));
  EXPECT_EQ(s.beginRow, 3);
  const char* positions[] = {"A", "B", "C", "D", "E", "", ""};
  for (size_t i = 0; i < s.mapping.size(); ++i)
    EXPECT_EQ(s.mapping[i].position, positions[i]) << s.mapping[i].caption;
}

// The sub-item list shows the detail grid's captions; a mapping saved under a field's name
// still loads, and is saved again under the caption.
TEST(ExcelImport, SubItemListByCaptionReadsMappingsSavedByFieldName) {
  MemTable sub;
  CreateDetailFields(sub);
  auto rows = SubItemRowsOf(sub, [](const std::string& f) {
    return f == "Name" ? std::string("名称") : f == "unit" ? std::string("单位") : std::string();
  });
  ASSERT_GE(rows.size(), 5u);
  EXPECT_EQ(rows[1].caption, "名称");
  EXPECT_EQ(rows[1].field, "Name");
  EXPECT_EQ(rows[2].caption, "aCode");  // no caption given: the field's name
  auto path = std::filesystem::temp_directory_path() / "tl_excel_subitems.ini";
  std::filesystem::remove(path);
  {
    IniFile ini(path.string());
    ini.WriteString("G", "Name_2", "C");
    ini.WriteString("G", "Name_2_Col", "3");
    ini.WriteString("G", "单位_2", "D");
    ini.WriteString("G", "单位_2_Col", "4");
    ini.WriteString("G", "unit_2", "Z");
    ini.WriteString("G", "unit_2_Col", "26");
    ini.UpdateFile();
  }
  IniFile ini(path.string());
  ImportSettings s;
  s.subItems = rows;
  LoadSettings(ini, "G", s, false);
  EXPECT_EQ(s.subItems[1].position, "C");  // by the field's name
  EXPECT_EQ(s.subItems[4].position, "D");  // the caption's key wins over the field's
  SaveSettings(ini, "G", s, false);
  EXPECT_EQ(ini.ReadString("G", "名称_2", ""), "C");
  std::filesystem::remove(path);
}

// ---- the key form ----

struct KeyGrid : ::testing::Test {
  void SetUp() override {
    MakeBillGrid(grid);
    s.mapping = MappingRowsOf(grid);
    s.beginRow = 1;
  }
  TreeList grid;
  ImportSettings s;
};

TEST_F(KeyGrid, NoKeyOnAGridWithRowsIsRefused) {
  AddRow(grid, {{kName, "第一行"}, {kQty, "1"}});
  AddRow(grid, {{kName, "第二行"}});
  MapAll(s, {{kName, "A"}, {kQty, "B"}});
  auto wb = Sheet({{"新名称", "9"}, {"再一个", "8"}});
  ImportTarget t = BillTarget(grid, true, "1");
  ImportResult r = RunImport(ImportForm::Key, *wb, 0, s, t);
  EXPECT_EQ(r.status, ImportResult::Refused);
  EXPECT_FALSE(r.error.empty());
  EXPECT_EQ(Column(grid, kName), (std::vector<std::string>{"第一行", "第二行"}));
  EXPECT_EQ(grid.First()->Text(kQty), "1");
}

TEST_F(KeyGrid, EmptyGridTakesEveryRowWithTheSideFlag) {
  MapAll(s, {{kCode, "A"}, {kName, "B"}});
  s.mapping[kCode].isKey = true;
  auto wb = Sheet({{"X1", "甲"}, {"", "无键"}, {"X2", "乙"}});
  ImportTarget t = BillTarget(grid, true, "0");
  ImportResult r = RunImport(ImportForm::Key, *wb, 0, s, t);
  ASSERT_EQ(r.status, ImportResult::Completed);
  // The empty key skips its row unless the key may be empty.
  EXPECT_EQ(Column(grid, kName), (std::vector<std::string>{"甲", "乙"}));
  EXPECT_EQ(Column(grid, kFlag), (std::vector<std::string>{"8", "8"}));
  EXPECT_EQ(Column(grid, kType), (std::vector<std::string>{"8", "8"}));
}

TEST_F(KeyGrid, ExactKeysUpdateMatchingRowsAndCountTheUnmatched) {
  AddRow(grid, {{kCode, "a1"}, {kName, "甲"}, {kQty, "1"}, {kType, "8"}});
  AddRow(grid, {{kCode, "A2"}, {kName, "乙"}, {kQty, "2"}, {kType, "8"}});
  AddRow(grid, {{kCode, "A3"}, {kName, "丙"}, {kQty, "3"}, {kType, "8"}});
  MapAll(s, {{kCode, "A"}, {kQty, "B"}});
  s.mapping[kCode].isKey = true;
  s.endRow = "0";
  auto wb = Sheet({{"A1", "10"}, {"B9", "99"}});
  ImportTarget t = BillTarget(grid, false, "1");
  ImportResult r = RunImport(ImportForm::Key, *wb, 0, s, t);
  ASSERT_EQ(r.status, ImportResult::Completed);
  EXPECT_EQ(r.imported, 1);
  EXPECT_EQ(r.unmatched, 2);
  EXPECT_EQ(Column(grid, kQty), (std::vector<std::string>{"10", "2", "3"}));
  // The bid side keeps the item code of a bill item (type 8).
  EXPECT_EQ(grid.First()->Text(kCode), "a1");
  // The sheet row no grid row matched is named with its key.
  EXPECT_EQ(r.NotImported(), 1);
  EXPECT_EQ(ImportNotes(r), "以下行未导入：\n第2行：项目编码“B9”在清单中找不到");
}

// In a grid that is not a bill, with two keys: both are named, and the grid is called a 表格.
TEST_F(KeyGrid, RowsMatchingNoGridRowAreNamedWithTheirKeys) {
  AddRow(grid, {{kCode, "A1"}, {kName, "甲"}, {kQty, "1"}});
  MapAll(s, {{kCode, "A"}, {kName, "B"}, {kQty, "C"}});
  s.mapping[kCode].isKey = true;
  s.mapping[kName].isKey = true;
  auto wb = Sheet({{"A1", "甲", "10"}, {"A1", "乙", "20"}, {"A2", "甲", "30"}});
  ImportTarget t = BillTarget(grid, true, "1");
  t.billItemGrid = false;
  ImportResult r = RunImport(ImportForm::Key, *wb, 0, s, t);
  ASSERT_EQ(r.status, ImportResult::Completed);
  EXPECT_EQ(r.imported, 1);
  EXPECT_EQ(Column(grid, kQty), (std::vector<std::string>{"10"}));
  EXPECT_EQ(ImportNotes(r),
            "以下行未导入：\n"
            "第2行：项目编码“A1”、项目名称“乙”在表格中找不到\n"
            "第3行：项目编码“A2”、项目名称“甲”在表格中找不到");
}

TEST_F(KeyGrid, FuzzyKeysMatchByTheGroupsOfMHDat) {
  auto dir = std::filesystem::temp_directory_path() / "tl_excel_mh";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "MH.dat", std::ios::binary) << Utf8ToGbk("混凝土,垫层\r\n砖,基础\r\n");
  MHDat mh(dir.string());
  AddRow(grid, {{kName, "C15混凝土垫层"}, {kQty, "1"}});
  AddRow(grid, {{kName, "M5砖基础"}, {kQty, "2"}});
  MapAll(s, {{kName, "A"}, {kQty, "B"}});
  s.mapping[kName].isKey = true;
  s.fuzzy = true;
  auto wb = Sheet({{"砖砌基础", "20"}, {"混凝土 垫层", "10"}, {"钢筋", "5"}});
  ImportTarget t = BillTarget(grid, true, "2");
  t.mh = &mh;
  ImportResult r = RunImport(ImportForm::Key, *wb, 0, s, t);
  ASSERT_EQ(r.status, ImportResult::Completed);
  EXPECT_EQ(r.imported, 2);
  EXPECT_EQ(Column(grid, kQty), (std::vector<std::string>{"10", "20"}));
  // The key column is mapped, so the matched rows take the sheet's spelling.
  EXPECT_EQ(Column(grid, kName), (std::vector<std::string>{"混凝土 垫层", "砖砌基础"}));
  std::filesystem::remove_all(dir);
}

// ---- the row-kind form ----

TEST(RowKindImport, KindsFromTheSheetAndSubItemsUnderTheFocusedLine) {
  TreeList grid;
  MakeBillGrid(grid);
  grid.AddColumn(TreeListColumn::Named("detail", "明细"));
  MemTable sub;
  CreateDetailFields(sub);
  auto wb = Sheet({
      {"1", "010101001001", "平整场地", "m2", "10", "10", "甲"},
      {"", "R1", "人工", "工日", "", "1000", "乙"},
      {"", "", "无名称", "", "", "8", ""},
      {"2", "010101002001", "挖土", "m3", "abc", "", ""},
      {"3", "010101003001", "回填", "m3", "5", "字母", ""},
  });
  ImportSettings s = Mapped(
      grid, {{kSerial, "A"}, {kCode, "B"}, {kName, "C"}, {kUnit, "D"}, {kQty, "E"}, {kType, "F"}});
  s.subItems = SubItemRowsOf(sub);
  ASSERT_TRUE(SetTypedPosition(s.subItems[1], "C"));  // Name
  ASSERT_TRUE(SetTypedPosition(s.subItems[4], "D"));  // unit
  ASSERT_TRUE(SetTypedPosition(s.subItems[6], "C"));  // Amount: text a number field refuses
  s.beginRow = 1;
  s.endRow = "5";
  ImportTarget t = BillTarget(grid, true, "0");
  t.subItems = &sub;
  t.detailColumn = 9;
  ImportResult r = RunImport(ImportForm::RowKind, *wb, 0, s, t);
  ASSERT_EQ(r.status, ImportResult::Completed);
  // Row 3 has a name but the 数量 of row 4 is not a number; row 5's letters read as kind 8.
  EXPECT_EQ(r.imported, 3);
  EXPECT_EQ(Column(grid, kName), (std::vector<std::string>{"平整场地", "无名称", "回填"}));
  EXPECT_EQ(Column(grid, kType), (std::vector<std::string>{"10", "8", "8"}));
  // The kind-1000 row became a sub-item of the line before it, posted into its detail column.
  MemTable posted;
  ASSERT_TRUE(DecodeDetailPacket(grid.First()->Text(9), posted));
  ASSERT_EQ(posted.RowCount(), 1u);
  EXPECT_EQ(posted.Text(0, 1), "人工");
  EXPECT_EQ(posted.Text(0, 4), "工日");
  EXPECT_TRUE(posted.IsNull(0, 6));  // the number field refused the text
  EXPECT_TRUE(grid.Top(1)->Text(9).empty());
}

TEST(RowKindImport, TemplateOneTenderSideSkipsKindEight) {
  TreeList grid;
  MakeBillGrid(grid);
  auto wb = Sheet({{"1", "7", "甲", "m", "1", "8"},
                   {"2", "8", "乙", "m", "1", "10"},
                   {"", "", "丙", "", "", "1"}});
  ImportSettings s = Mapped(
      grid, {{kSerial, "A"}, {kCode, "B"}, {kName, "C"}, {kUnit, "D"}, {kQty, "E"}, {kType, "F"}});
  s.beginRow = 1;
  s.endRow = "3";
  ImportTarget t = BillTarget(grid, true, "1");
  ImportResult r = RunImport(ImportForm::RowKind, *wb, 0, s, t);
  ASSERT_EQ(r.status, ImportResult::Completed);
  EXPECT_EQ(Column(grid, kName), (std::vector<std::string>{"乙", "丙"}));
}

}  // namespace
}  // namespace tl::excel

namespace tl::excel {
namespace {

// An analysis sheet: a block per bill item, its code in B after "项目编码", then the resources'
// kind, name, unit and quantity in A to D.
const std::vector<std::vector<std::string>> kAnalysisSheet = {
    {"项目编码", "010101001001", "项目名称", "平整场地"},
    {"类别", "名称", "单位", "数量"},
    {"人工", "综合工日", "工日", "0.5"},
    {"", "普通工", "工日", "0.1"},
    {"项目编码", "010101002001", "", ""},
    {"材料", "水", "m3", "1"},
};

// The bill the analysis sheet is imported into: two bill items (a: 010101001001 平整场地, b:
// 010101002001 挖土) with their detail rows in column 9; the settings that read the sheet from
// its first row, and the target that loads and stores the detail rows through `sub`.
struct AnalysisBill {
  TreeList grid;
  TreeListNode* a = nullptr;
  TreeListNode* b = nullptr;
  MemTable sub;
  ImportSettings s;
  ImportTarget t;

  void Make() {
    MakeBillGrid(grid);
    grid.AddColumn(TreeListColumn::Named("detail", "明细"));
    a = AddRow(grid, {{kCode, "010101001001"}, {kName, "平整场地"}, {kType, "8"}});
    b = AddRow(grid, {{kCode, "010101002001"}, {kName, "挖土"}, {kType, "8"}});
    CreateDetailFields(sub);
    s.mapping = MappingRowsOf(grid);
    MapAll(s, {{kSerial, "A"}, {kCode, "B"}, {kName, "C"}});
    s.subItems = SubItemRowsOf(sub);
    for (auto [field, l] : {std::pair{10, "A"}, {1, "B"}, {4, "C"}, {6, "D"}})
      ASSERT_TRUE(SetTypedPosition(s.subItems[size_t(field)], l));
    s.beginRow = 1;
    t = BillTarget(grid, false, "0");
    t.subItems = &sub;
    t.detailColumn = 9;
  }
};

TEST(AnalysisImport, FillsTheSubItemsOfEachBlocksBillItem) {
  AnalysisBill x;
  ASSERT_NO_FATAL_FAILURE(x.Make());
  auto& [grid, a, b, sub, s, t] = x;
  std::vector<std::vector<std::string>> rows = kAnalysisSheet;
  rows.push_back({"机械", "", "台班", "1"});  // no name: nothing added
  auto wb = Sheet(rows);
  ImportResult r = RunImport(ImportForm::Analysis, *wb, 0, s, t);
  ASSERT_EQ(r.status, ImportResult::Completed) << r.error;
  EXPECT_EQ(r.imported, 3);
  EXPECT_EQ(grid.Count(), 2u);
  MemTable da, db;
  ASSERT_TRUE(DecodeDetailPacket(a->Text(9), da));
  ASSERT_TRUE(DecodeDetailPacket(b->Text(9), db));
  ASSERT_EQ(da.RowCount(), 2u);
  EXPECT_EQ(da.Text(0, 1), "综合工日");
  EXPECT_EQ(da.Text(1, 1), "普通工");
  EXPECT_EQ(da.Text(1, 10), "1000");  // the resource kind carries over
  ASSERT_EQ(db.RowCount(), 1u);
  EXPECT_EQ(db.Text(0, 1), "水");
  EXPECT_EQ(db.Text(0, 10), "2000");
}

// A bill item whose detail rows are damaged gets none of the analysis sheet's resources: its rows
// are named with why, the damaged detail stays for the user to mend (adding to it would replace
// it), and the next block's bill item is filled.
TEST(AnalysisImport, ADamagedDetailTakesNoResourcesAndItsRowsAreNamed) {
  AnalysisBill x;
  ASSERT_NO_FATAL_FAILURE(x.Make());
  auto& [grid, a, b, sub, s, t] = x;
  a->SetText(9, "不是明细数据");
  auto wb = Sheet(kAnalysisSheet);
  // As the project window loads a row's detail rows: a packet that does not decode is refused.
  t.loadSubItems = [&](TreeListNode* n) {
    if (n->Text(9).empty()) return sub.Clear();
    if (!DecodeDetailPacket(n->Text(9), sub))
      throw RowError("“" + n->Text(kCode) + " " + n->Text(kName) + "”的人材机明细数据已损坏");
  };
  ImportResult r = RunImport(ImportForm::Analysis, *wb, 0, s, t);
  ASSERT_EQ(r.status, ImportResult::Completed) << r.error;
  EXPECT_EQ(r.imported, 1);
  const std::string why = "“010101001001 平整场地”的人材机明细数据已损坏，不能在其下加入人材机";
  EXPECT_EQ(r.failedRows, (std::vector<std::pair<uint32_t, std::string>>{{3, why}, {4, why}}));
  EXPECT_EQ(a->Text(9), "不是明细数据");
  MemTable db;
  ASSERT_TRUE(DecodeDetailPacket(b->Text(9), db));
  ASSERT_EQ(db.RowCount(), 1u);
  EXPECT_EQ(db.Text(0, 1), "水");
}

}  // namespace
}  // namespace tl::excel
