// The Excel import engine on the LibreOffice-made bill workbook and on small sheets built here.
#include "tenderloom/excel/excel_import.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tenderloom/base/detail_packet.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/mem_table.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/excel/workbook.h"
#include "tenderloom/shell/mh_dat.h"
#include "tenderloom/project/tree_list_rw.h"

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
  EXPECT_EQ(r.processed, 61);  // rows 4 to 14, then 50 empty rows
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
std::unique_ptr<Workbook> Sheet(std::vector<std::vector<std::string>> rows) {
  auto wb = std::make_unique<Workbook>();
  auto& s = *wb->AddSheet("Sheet1");
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c)
      wb->Put(s, uint32_t(r + 1), uint32_t(c + 1), rows[r][c]);
  return wb;
}

void Map(ImportSettings& s, int gridColumn, const char* letters) {
  for (auto& m : s.mapping)
    if (m.gridColumn == gridColumn) {
      ASSERT_TRUE(SetTypedPosition(m, letters));
    }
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
  Map(s, 0, "AA");
  Map(s, 1, "AB");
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
  ImportSettings s;
  s.mapping = MappingRowsOf(grid);
  for (auto [col, l] : {std::pair{kSerial, "A"}, {kCode, "B"}, {kName, "C"}, {kUnit, "D"}})
    Map(s, col, l);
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
  EXPECT_EQ(r.imported, 40);
  EXPECT_EQ(r.processed, 91);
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
  Map(s, kName, "A");
  Map(s, kQty, "B");
  auto wb = Sheet({{"新名称", "9"}, {"再一个", "8"}});
  ImportTarget t = BillTarget(grid, true, "1");
  ImportResult r = RunImport(ImportForm::Key, *wb, 0, s, t);
  EXPECT_EQ(r.status, ImportResult::Refused);
  EXPECT_FALSE(r.error.empty());
  EXPECT_EQ(Column(grid, kName), (std::vector<std::string>{"第一行", "第二行"}));
  EXPECT_EQ(grid.First()->Text(kQty), "1");
}

TEST_F(KeyGrid, EmptyGridTakesEveryRowWithTheSideFlag) {
  Map(s, kCode, "A");
  Map(s, kName, "B");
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
  Map(s, kCode, "A");
  Map(s, kQty, "B");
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
}

TEST_F(KeyGrid, FuzzyKeysMatchByTheGroupsOfMHDat) {
  auto dir = std::filesystem::temp_directory_path() / "tl_excel_mh";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "MH.dat", std::ios::binary) << Utf8ToGbk("混凝土,垫层\r\n砖,基础\r\n");
  MHDat mh(dir.string());
  AddRow(grid, {{kName, "C15混凝土垫层"}, {kQty, "1"}});
  AddRow(grid, {{kName, "M5砖基础"}, {kQty, "2"}});
  Map(s, kName, "A");
  Map(s, kQty, "B");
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
  ImportSettings s;
  s.mapping = MappingRowsOf(grid);
  for (auto [col, l] : {std::pair{kSerial, "A"},
                        {kCode, "B"},
                        {kName, "C"},
                        {kUnit, "D"},
                        {kQty, "E"},
                        {kType, "F"}})
    Map(s, col, l);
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
  ImportSettings s;
  s.mapping = MappingRowsOf(grid);
  for (auto [col, l] : {std::pair{kSerial, "A"},
                        {kCode, "B"},
                        {kName, "C"},
                        {kUnit, "D"},
                        {kQty, "E"},
                        {kType, "F"}})
    Map(s, col, l);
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

TEST(AnalysisImport, FillsTheSubItemsOfEachBlocksBillItem) {
  TreeList grid;
  MakeBillGrid(grid);
  grid.AddColumn(TreeListColumn::Named("detail", "明细"));
  auto* a = AddRow(grid, {{kCode, "010101001001"}, {kName, "平整场地"}, {kType, "8"}});
  auto* b = AddRow(grid, {{kCode, "010101002001"}, {kName, "挖土"}, {kType, "8"}});
  MemTable sub;
  CreateDetailFields(sub);
  auto wb = Sheet({
      {"项目编码", "010101001001", "项目名称", "平整场地"},
      {"类别", "名称", "单位", "数量"},
      {"人工", "综合工日", "工日", "0.5"},
      {"", "普通工", "工日", "0.1"},
      {"项目编码", "010101002001", "", ""},
      {"材料", "水", "m3", "1"},
      {"机械", "", "台班", "1"},  // no name: nothing added
  });
  ImportSettings s;
  s.mapping = MappingRowsOf(grid);
  for (auto [col, l] : {std::pair{kSerial, "A"}, {kCode, "B"}, {kName, "C"}}) Map(s, col, l);
  s.subItems = SubItemRowsOf(sub);
  for (auto [field, l] : {std::pair{10, "A"}, {1, "B"}, {4, "C"}, {6, "D"}})
    ASSERT_TRUE(SetTypedPosition(s.subItems[size_t(field)], l));
  s.beginRow = 1;
  ImportTarget t = BillTarget(grid, false, "0");
  t.subItems = &sub;
  t.detailColumn = 9;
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

}  // namespace
}  // namespace tl::excel
