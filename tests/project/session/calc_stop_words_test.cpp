// A calculation that stops because a row the rules need is missing says so in the words of the
// project window (the page's caption, the row's name in the page's template), over the shipped
// program folder and its rules.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "session_env.h"
#include "tenderloom/project/check_run.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tests/common/scripted_user_io.h"

namespace tl::test {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(CalculationStop, AMissingTotalRowIsSaidInTheWordsOfTheWindow) {
  SessionEnv env;
  UseShippedData(env);
  ScriptedUserIO io;
  auto s = OpenNewSession(env, io, "实验学校");
  ASSERT_NE(s, nullptr);
  TProjectNode* unit = s->NewUnitNode();
  ASSERT_NE(unit, nullptr);
  TProjectNode* spec = s->NewSpecialtyNode(1);
  ASSERT_NE(spec, nullptr);
  auto calculate = [&] {
    s->SectionModified = true;
    EXPECT_TRUE(s->SaveGridsToTemp());
    s->CommitCurrentNode();
    EXPECT_TRUE(s->SaveSingleNode(spec)) << s->LastError();
    TSessionCheckWindow window(*s);
    return RunCheck(MakeCheckRunRequest(*s, 0, &window));
  };
  // The new specialty as its templates made it calculates to the end.
  TCheckRunResult before = calculate();
  ASSERT_EQ(before.State, TCheckRunState::Succeeded) << before.Message;

  // The 合计 row of 零星项目 deleted in the grid.
  TreeList& odd = *s->Grid("TreeList_Unit_Odd");
  int var = odd.FindColumnByCaption("变量");
  if (var < 0) var = odd.FindColumnBySaveKey("变量");
  ASSERT_GE(var, 0);
  TreeListNode* total = odd.FindNodeByText(size_t(var), "Odd_Total");
  ASSERT_NE(total, nullptr);
  odd.Delete(total);
  TCheckRunResult r = calculate();
  ASSERT_EQ(r.State, TCheckRunState::Failed);
  const std::vector<std::string> lines = Lines(r.Message);
  ASSERT_EQ(lines.size(), 3u) << r.Message;
  EXPECT_EQ(lines[0], "零星项目中找不到合计行，无法计算。");
  EXPECT_EQ(lines[1], "[ODD.ODD_TOTAL.SUMPRICE] Not Find Or Cannot Get.");
  EXPECT_EQ(lines[2].rfind("零星项目-合计(Odd.Odd_Total.SumPrice := ", 0), 0u) << lines[2];
}

}  // namespace
}  // namespace tl::test
