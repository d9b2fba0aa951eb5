#pragma once
// A small project built through the session the way a user builds it: one unit (two identical
// buildings) with a 建筑 specialty (three identical ones, total 1000) and an 安装 specialty
// (total 500). Hand computation: unit total 1000 x 3 + 500 x 1 = 3500; project 3500 x 2 = 7000.
#include <gtest/gtest.h>

#include "tests/project/save/save_env.h"

namespace tl::test {

struct BuiltProject {
  TProjectNode *u1 = nullptr, *s1 = nullptr, *s2 = nullptr;
};

inline BuiltProject BuildSmallProject(TProjectSession& s) {
  BuiltProject b;
  TreeList& sum = *s.Grid("TreeList_WorkPrjInfo");
  AddFeeRow(sum, "Prj_Sum_Total", "", "Single_Total");
  b.u1 = s.NewUnitNode();
  EXPECT_NE(b.u1, nullptr);
  s.Tree.focused = b.u1;
  s.StoreSameCount("2", false);
  AddFeeRow(*s.Grid("TreeList_MFee"), "Single_Total", "", "Unit_Total");
  b.s1 = s.NewSpecialtyNode(1);
  EXPECT_NE(b.s1, nullptr);
  s.Tree.focused = b.s1;
  s.StoreSameCount("3", true);
  AddFeeRow(*s.Grid("TreeList_QF"), "Unit_Total", "1000");
  AddFeeRow(*s.Grid("TreeList_QF"), "Unit_RuleFee", "50");
  TreeList& bill = *s.Grid("TreeList_Section");
  for (int i = 0; i < 3; ++i) {
    TreeListNode* r = s.AppendRow(bill);
    r->SetText(1, i == 0 ? "1" : "");
    r->SetText(3, "挖土方" + std::to_string(i));
    r->SetText(4, "12.5");
  }
  s.SectionModified = true;
  b.s2 = s.NewSpecialtyNode(3);
  EXPECT_NE(b.s2, nullptr);
  s.Tree.focused = b.s2;
  AddFeeRow(*s.Grid("TreeList_QF"), "Unit_Total", "500");
  return b;
}

}  // namespace tl::test
