#pragma once
// A new project of one unit with one 建筑 specialty whose bill holds the given rows, written into
// the specialty's section file as an earlier import or the user left them: the target and the
// source of the standard-interface import tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tenderloom/base/guid.h"
#include "tenderloom/projectfiles/fo_files.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tests/common/project_window_driver.h"
#include "tests/common/scripted_user_io.h"
#include "tests/project/session/session_env.h"

namespace tl::test {

struct BillRow {
  TGUID guid;
  const char* code;
  const char* name;
  int flag = -1;  // FlagLock: 10 brought by an earlier import, 0 typed by hand; -1 as appended
};

// The section file of the first unit's first specialty.
inline std::string SpecialtyFile(TFrmChild& w) {
  TProjectSession& s = w.Session();
  return s.GetNodeFileName(s.Tree.Unit(0)->children.at(0).get());
}

// Password 2468; each row a bill item of 12.5 m3 at 18.5.
inline std::unique_ptr<TFrmChild> NewProjectWithBill(SessionEnv& env, ScriptedUserIO& io,
                                                     const std::string& name,
                                                     const std::vector<BillRow>& rows) {
  auto w = OpenNewProject(*env.ctx, io, name, "2468", "某建设单位");
  if (!w) return w;
  AlwaysChoose(*w, 0);  // 建筑
  EXPECT_TRUE(ShowWithKeyboard(*w));
  ChooseFromTreeMenu(*w, Root(*w), "MenNewProgram");
  ChooseFromTreeMenu(*w, Root(*w)->child(0), "MenNewUnitA");
  TProjectSession& s = w->Session();
  s.CommitCurrentNode();
  TfoSingleFile f;
  f.SetFileName(SpecialtyFile(*w));
  EXPECT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
  for (const BillRow& row : rows) {
    FBFXRecord& r = f.Section.GetItem(f.Section.Append())->Rec;
    r.UniqueCode = row.guid;
    r.iType = 8;
    r.Code = row.code;
    r.Name = row.name;
    r._Unit = "m3";
    r.Amount = 12.5;
    r.UnitPrice = 18.5;
    if (row.flag >= 0) r.FlagLock = uint8_t(row.flag);
  }
  for (TfoTableList* l : f.Lists()) EXPECT_TRUE(f.RewriteTable(*l)) << f.LastError();
  EXPECT_TRUE(f.WriteHeader()) << f.LastError();
  s.ReloadCurrentNode();
  return w;
}

}  // namespace tl::test
