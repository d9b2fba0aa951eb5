// The bill-review windows driven as a user does: the fixer lists repeated codes a second after
// it opens and 修正 writes the new codes into the project; 自动筛选 ticks the largest totals.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <unistd.h>

#include "tenderloom/base/files.h"
#include "tenderloom/base/guid.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/checks/ui/fm_fix_code.h"
#include "tenderloom/checks/ui/frm_detail_ps_wl.h"
#include "tenderloom/projectfiles/data_list.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/records_section.h"
#include "tests/common/root_proof.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/shared_qapp.h"
#include "tests/common/temp_folder.h"

namespace tl {
namespace {

FBFXRecord Bill(const std::string& code, double sum) {
  FBFXRecord r;
  r.iType = 9;
  r.Code = code;
  r.Name = "项目" + code;
  r.SumPrice = sum;
  r.UniqueCode = NewGUID();
  return r;
}

void WriteSingle(const std::string& path, const std::vector<FBFXRecord>& bills) {
  TLHSingleFile f;
  ASSERT_TRUE(f.CreateNew(path));
  SectionWriter w(RecordTable::FBFX);
  for (const FBFXRecord& r : bills) w.Add(r);
  ASSERT_TRUE(f.SaveSectionWith(f.Section, [&](TLHFile& s) {
    s.Version = FBFXRecord::kVersion;
    s.Stream = w.Finish();
    return s.Save();
  }));
}

std::vector<FBFXRecord> Read(const std::string& path) {
  TLHSingleFile f;
  f.SetFileName(path);
  EXPECT_TRUE(f.ReadDirectory());
  TLHFBFXDataList l(path, f.Section.Offset, f.Section.Size, f.Section.Version);
  EXPECT_TRUE(l.LoadRecords(false, true));
  std::vector<FBFXRecord> out;
  for (int i = 0; i < l.GetCount(); ++i) out.push_back(l.GetItem(i)->Rec);
  return out;
}

struct TwoUnits {
  test::TempFolder tmp{"tl_review_ui_"};
  std::string work;
  TCheckProjectRecord record;
  TwoUnits(std::vector<FBFXRecord> a, std::vector<FBFXRecord> b) {
    work = tmp.path() + "work/";
    std::filesystem::create_directories(work);
    TLHProjectFile whole;
    EXPECT_TRUE(whole.CreateNew(work + "Temp.ids"));
    record.Name = "示例工程";
    int n = 0;
    for (auto* bills : {&a, &b}) {
      ++n;
      TCheckUnitRecord u;
      u.Name = "单位" + std::to_string(n);
      u.DataFileName = "U" + std::to_string(n);
      TLHMonomialFile mf;
      EXPECT_TRUE(mf.CreateNew(work + u.DataFileName));
      TCheckSingleRecord s;
      s.Name = "建筑";
      s.DataFileName = u.DataFileName + "S";
      WriteSingle(work + s.DataFileName, *bills);
      u.Singles.push_back(s);
      record.Units.push_back(u);
    }
  }
};

TEST(FixCodeWindow, FixConfirmedWritesUniqueCodesIntoTheProject) {
  test::SharedApp("review_windows_test");
  TwoUnits p({Bill("010101001001", 1)}, {Bill("010101001001", 1)});
  ScriptedUserIO io;
  TFixCodeEnv env;
  env.Request.CheckFolder = p.tmp.path() + "CGS/";
  env.Request.ManagedRoot = p.tmp.path();
  env.Request.WorkingFolder = p.work;
  env.Request.Project = p.record;
  env.UserIO = &io;
  bool sawFix = false;
  QTimer::singleShot(0, [&] {
    auto* w = qobject_cast<Tfm_FixCode*>(QApplication::activeModalWidget());
    ASSERT_TRUE(w);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->RunDone(); }, 5000));
    EXPECT_EQ(w->findChild<QLabel*>("FieldStatus")->text(), "2");
    auto* fix = w->findChild<QPushButton*>("btnFix");
    sawFix = fix->isEnabled();
    QTest::mouseClick(fix, Qt::LeftButton);
  });
  EXPECT_TRUE(ShowFixCode(std::move(env), nullptr));
  EXPECT_TRUE(sawFix);
  ASSERT_FALSE(io.shown.empty());
  EXPECT_EQ(io.shown.back().text, "修正完成");
  EXPECT_EQ(Read(p.work + "U1S")[0].Code, "010101001001");
  EXPECT_EQ(Read(p.work + "U2S")[0].Code, "010101001002");
}

// 修正 of the fixer over a working file's place that has turned out not to be the program's since
// the run (a link to a file of the user's, another user's file, a file of the user's bound there,
// put at the first unit's file while the window lists what it found): every place is judged
// before any is written, so none of the new codes is written, the second unit's included.
// The window says which file, why and the way out under the warning icon, never "修正完成"; the
// user's file is byte for byte as it was. As root only for another user's file and the binding
// (passed over elsewhere).
TEST(FixCodeWindow, ACopyBackOverAPlaceNotTheProgramsWritesNothingAndSaysWhy) {
  test::SharedApp("review_windows_test");
  using At = test::NotOurs;
  using Case = test::NotOursKind;
  const auto& cases = test::kNotOursKinds;
  const std::string userBytes = "用户自己的文件，不是本程序写的。\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwoUnits p({Bill("010101001001", 1)}, {Bill("010101001001", 1)});
    const std::string place = p.work + "U1S", user = p.tmp.path() + "用户的文件";
    ScriptedUserIO io;
    TFixCodeEnv env;
    env.Request.CheckFolder = p.tmp.path() + "CGS/";
    env.Request.ManagedRoot = p.tmp.path();
    env.Request.WorkingFolder = p.work;
    env.Request.Project = p.record;
    env.UserIO = &io;
    std::optional<test::BoundFolder> bound;
    bool made = false;
    QTimer::singleShot(0, [&] {
      auto* w = qobject_cast<Tfm_FixCode*>(QApplication::activeModalWidget());
      ASSERT_TRUE(w);
      ASSERT_TRUE(QTest::qWaitFor([&] { return w->RunDone(); }, 5000));
      auto* fix = w->findChild<QPushButton*>("btnFix");
      EXPECT_TRUE(fix->isEnabled());
      // The place is taken after the run copied the files, before 修正.
      ASSERT_TRUE(WriteFileAtomic(user, userBytes));
      std::filesystem::remove(place);
      if (c.at == At::Link) {
        std::filesystem::create_symlink(user, place);
        made = true;
      } else if (c.at == At::Theirs) {
        ASSERT_TRUE(WriteFileAtomic(place, userBytes));
        made = ::chown(place.c_str(), 12345, 12345) == 0;
      } else {
        ASSERT_TRUE(WriteFileAtomic(place, ""));
        bound.emplace(user, place);
        made = bound->ok();
      }
      QTest::mouseClick(w->findChild<QPushButton*>(made ? "btnFix" : "btnExit"), Qt::LeftButton);
    });
    std::map<std::string, std::string> before;
    for (const std::string& n : ListFilesSorted(p.work))
      ASSERT_TRUE(ReadWholeFile(p.work + n, before[n]));
    const bool fixed = ShowFixCode(std::move(env), nullptr);
    if (!made) {
      std::cout << "[ passed over ] " << c.name << ": cannot be made here\n";
      continue;
    }
    EXPECT_FALSE(fixed);
    std::vector<std::pair<std::string, MsgKind>> said;
    for (const auto& m : io.shown) said.push_back({m.text, m.icon});
    const std::vector<std::pair<std::string, MsgKind>> expected = {
        {"不能使用文件“" + place + "”：" + c.why +
             "，不是本程序的文件。本程序不会通过它写入、替换或删除文件。请移走它，或把环境变量 "
             "TENDERLOOM_HOME 指向另一个文件夹，然后再修正。",
         MsgKind::Warning}};
    EXPECT_EQ(said, expected);
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(c.at == At::Theirs ? place : user, bytes) && bytes == userBytes)
        << "the user's file changed";
    if (c.at == At::Link) EXPECT_EQ(std::filesystem::read_symlink(place).string(), user);
    bound.reset();
    // Every other working file as it was before 修正 (the second unit's keeps its repeated
    // code, which 修正 would make 010101001002), and nothing staged left beside them.
    std::map<std::string, std::string> after;
    for (const std::string& n : ListFilesSorted(p.work))
      if (n != "U1S") ASSERT_TRUE(ReadWholeFile(p.work + n, after[n]));
    before.erase("U1S");
    EXPECT_EQ(after, before);
    EXPECT_EQ(Read(p.work + "U2S")[0].Code, "010101001001");
  }
}

TEST(FixCodeWindow, FixCodeZeroListsButNeverFixes) {
  test::SharedApp("review_windows_test");
  TwoUnits p({Bill("010101001001", 1)}, {Bill("010101001001", 1)});
  TFixCodeEnv env;
  env.Request.CheckFolder = p.tmp.path() + "CGS/";
  env.Request.ManagedRoot = p.tmp.path();
  env.Request.WorkingFolder = p.work;
  env.Request.Project = p.record;
  env.Request.Settings.FixCode = 0;
  Tfm_FixCode w(env);
  w.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.RunDone(); }, 5000));
  EXPECT_FALSE(w.findChild<QPushButton*>("btnFix")->isEnabled());
  EXPECT_EQ(w.findChild<QTreeWidget*>("TreelistCode")
                ->topLevelItem(0)
                ->child(0)
                ->child(1)
                ->child(0)
                ->child(0)
                ->text(3),
            "010101001002");
  QTest::mouseClick(w.findChild<QPushButton*>("btnExit"), Qt::LeftButton);
  EXPECT_EQ(Read(p.work + "U2S")[0].Code, "010101001001");
}

TEST(DetailPsWLWindow, AutomaticChoiceAndSave) {
  test::SharedApp("review_windows_test");
  std::vector<FBFXRecord> a;
  for (int i = 1; i <= 10; ++i) a.push_back(Bill("A" + std::to_string(i), i * 10.0));
  TwoUnits p(a, {});
  ScriptedUserIO io;
  TDetailPsWLEnv env;
  env.Request.WorkingFolder = p.work;
  env.Request.WorkFolder = p.tmp.path();
  env.Request.Project = p.record;
  env.Request.BillStandard = "0";
  env.TenderMode = true;
  env.UserIO = &io;
  TFrm_DetailPsWL w(env);
  w.show();
  auto* edit = w.findChild<QLineEdit*>("Edit_Avg");
  EXPECT_EQ(edit->text(), "30");
  edit->selectAll();
  QTest::keyClicks(edit, "2x5");  // the box takes digits only
  EXPECT_EQ(edit->text(), "25");
  QTest::mouseClick(w.findChild<QPushButton*>("btn_Auto"), Qt::LeftButton);
  EXPECT_EQ(w.findChild<QLabel*>("StatusText")->text(), "已选择 3 / 10 条清单  0 / 0 条材料");
  QTest::mouseClick(w.findChild<QPushButton*>("btn_OK"), Qt::LeftButton);
  EXPECT_EQ(w.result(), QDialog::Accepted);
  int ticked = 0;
  for (const FBFXRecord& r : Read(p.work + "U1S"))
    if (r.KeyReview) {
      ++ticked;
      EXPECT_GE(r.SumPrice, 80.0);
    }
  EXPECT_EQ(ticked, 3);
  EXPECT_EQ(ReadQdpsParam(p.tmp.path()), "25");
}

}  // namespace
}  // namespace tl
