// Which typed numbers and deleted rows leave amounts waiting for 计算, over the shipped column
// layouts, and the mark kept in the work folder's PrjInfo.ini beside what the file held already.
#include "tenderloom/project/amounts_wait.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "session_env.h"
#include "tenderloom/base/tree_list.h"
#include "tests/common/scripted_user_io.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

std::unique_ptr<TProjectSession> ShippedSession(SessionEnv& env, ScriptedUserIO& io) {
  UseShippedData(env);
  auto s = OpenNewSession(env, io, "教学楼工程");
  if (s) {
    EXPECT_NE(s->NewUnitNode(), nullptr);
    EXPECT_NE(s->NewSpecialtyNode(1), nullptr);
  }
  return s;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(AmountsWait, ATypedNumberWaitsWhereTheCalculationComputesAmountsFromIt) {
  SessionEnv env;
  ScriptedUserIO io;
  auto s = ShippedSession(env, io);
  ASSERT_NE(s, nullptr);
  const struct Case {
    const char* grid;
    const char* caption;
    const char* before;
    const char* after;
    bool waits;
  } cases[] = {
      {"TreeList_Section", "工程量", "1200", "1300", true},
      {"TreeList_Section", "综合单价(元)", "", "3.5", true},
      {"TreeList_Section", "合价(元)", "4200", "0", true},
      // The same number written otherwise changes no amount.
      {"TreeList_Section", "工程量", "1200", "1200.00", false},
      {"TreeList_Section", "工程量", "1300", "1300", false},
      // Texts and codes are no figures.
      {"TreeList_Section", "项目名称", "垫层", "基础垫层", false},
      {"TreeList_Section", "项目编码", "010501001001", "010501001002", false},
      {"TreeList_QF", "费率(%)", "9", "3", true},
      {"TreeList_Unit_Measure_Org", "费率(%)", "", "6.82", true},
      {"TreeList_Tax", "费率(%)", "9", "3", true},
      {"TreeList_AllOther", "综合单价(元)", "", "100", true},
      // A fee table's own total: the roll-up follows it at once.
      {"TreeList_QF", "金额(元)", "752.4", "800", false},
      {"TreeList_MFee", "金额(元)", "9112.4", "9000", false},
      // The summary follows its units at once; minimum rates and prices feed no amount here.
      {"TreeList_WorkPrjInfo", "合计报价(元)", "9112.4", "9000", false},
      {"TreeList_XStdFee", "最低费率(%)", "", "5", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.grid) + " " + c.caption + " " + c.before + " -> " + c.after);
    const TreeList* grid = s->Grid(c.grid);
    ASSERT_NE(grid, nullptr);
    const int column = grid->FindColumnByCaption(c.caption);
    ASSERT_GE(column, 0);
    EXPECT_EQ(TypedEditLeavesAmountsWaiting(*s, *grid, column, c.before, c.after), c.waits);
  }
}

TEST(AmountsWait, ADeletedRowWaitsWhenItOrARowBelowItHeldAFigure) {
  SessionEnv env;
  ScriptedUserIO io;
  auto s = ShippedSession(env, io);
  ASSERT_NE(s, nullptr);
  TreeList& bill = *s->Grid("TreeList_Section");
  const size_t name = size_t(bill.FindColumnByCaption("项目名称"));
  const size_t amount = size_t(bill.FindColumnByCaption("合价(元)"));
  TreeListNode* division = bill.AddTop();
  division->SetText(name, "土石方工程");
  TreeListNode* item = bill.AddChild(division);
  item->SetText(name, "平整场地");
  TreeListNode* blank = bill.AddTop();
  blank->SetText(name, "新行");
  TreeListNode* zero = bill.AddTop();
  zero->SetText(amount, "0");
  EXPECT_FALSE(DeletedRowsLeaveAmountsWaiting(bill, *division)) << "no figure yet";
  item->SetText(amount, "40");
  EXPECT_TRUE(DeletedRowsLeaveAmountsWaiting(bill, *division)) << "a figure in a row below";
  EXPECT_TRUE(DeletedRowsLeaveAmountsWaiting(bill, *item));
  EXPECT_FALSE(DeletedRowsLeaveAmountsWaiting(bill, *blank)) << "a name alone";
  EXPECT_FALSE(DeletedRowsLeaveAmountsWaiting(bill, *zero)) << "a 0 is no figure";
  // A table without amounts: nothing waits.
  TreeList& info = *s->Grid("TreeList_ProjectInfo");
  TreeListNode* row = info.AddTop();
  row->SetText(1, "123");
  EXPECT_FALSE(DeletedRowsLeaveAmountsWaiting(info, *row));
}

// The mark goes into PrjInfo.ini and out again; what else the file held stays, and a file that
// held the mark alone goes. The window hears each change once.
TEST(AmountsWait, TheMarkIsKeptInTheWorkFolderBesideWhatTheFileHeld) {
  SessionEnv env;
  ScriptedUserIO io;
  auto s = ShippedSession(env, io);
  ASSERT_NE(s, nullptr);
  int told = 0;
  s->hooks.AmountsWaitChanged = [&told] { ++told; };
  const std::string file = s->WorkDir() + "PrjInfo.ini";
  ASSERT_FALSE(fs::exists(file));

  NoteAmountsWait(*s, true);
  NoteAmountsWait(*s, true);
  EXPECT_TRUE(s->AmountsWait);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(FileText(file), "[Calculation]\r\nAmountsWait=1\r\n");
  s->AmountsWait = false;
  ReadAmountsWait(*s);
  EXPECT_TRUE(s->AmountsWait) << "read back as 打开 reads it";
  NoteAmountsWait(*s, false);
  EXPECT_EQ(told, 2);
  EXPECT_FALSE(fs::exists(file)) << "the file held the mark alone";

  // A file another program wrote keeps its own lines.
  std::ofstream(file, std::ios::binary) << "[Project]\r\nName=A\r\n";
  NoteAmountsWait(*s, true);
  NoteAmountsWait(*s, false);
  EXPECT_EQ(FileText(file), "[Project]\r\nName=A\r\n");
  ReadAmountsWait(*s);
  EXPECT_FALSE(s->AmountsWait);
}

}  // namespace
}  // namespace tl::test
