// The rule-check engine over a small project written by the test: one unit project with one
// specialty project holding three bill items.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <iostream>
#include <optional>

#include "tenderloom/base/files.h"
#include "tenderloom/checks/check_engine.h"
#include "tenderloom/projectfiles/data_list.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/records_section.h"
#include "tests/common/root_proof.h"
#include "tests/common/write_watch.h"
#include "tests/common/temp_folder.h"

namespace tl {
namespace {

template <class C>
void WriteContainer(C& c, const std::string& path,
                    const std::vector<std::pair<TLHFile*, std::string>>& sections,
                    int32_t version = FBFXRecord::kVersion) {
  ASSERT_TRUE(c.CreateNew(path)) << c.LastError();
  for (const auto& [section, image] : sections) {
    std::string bytes = image;
    ASSERT_TRUE(c.SaveSectionWith(*section, [&](TLHFile& s) {
      s.Version = version;
      s.Stream = bytes;
      return s.Save();
    })) << c.LastError();
  }
}

struct Project {
  test::TempFolder tmp{"tl_check_engine_"};
  std::string app, work, check;
  TCheckRunRequest req;

  Project(std::vector<FBFXRecord> bills, int discipline = 1, int count = 1) {
    app = tmp.path();
    work = app + "work/";
    check = app + "CGS/";
    std::filesystem::create_directories(work);
    TLHProjectFile whole;
    WriteContainer(whole, work + "Temp.ids", {});
    TLHMonomialFile unit;
    WriteContainer(unit, work + "U1.ids", {});
    TLHSingleFile single;
    SectionWriter w(RecordTable::FBFX);
    for (const FBFXRecord& r : bills) w.Add(r);
    WriteContainer(single, work + "S1", {{&single.Section, w.Finish()}});
    req.AppPath = app;
    req.CheckFolder = check;
    req.WorkingFolder = work;
    req.ProjectFolder = work;
    req.Project.Name = "P";
    TCheckUnitRecord u;
    u.Name = "U";
    u.DataFileName = "U1.ids";
    TCheckSingleRecord s;
    s.Name = "S";
    s.Discipline = discipline;
    s.Count = count;
    s.DataFileName = "S1";
    u.Singles.push_back(s);
    req.Project.Units.push_back(u);
  }
  // Writes one specialty rule into the rule folder of the mode (投标).
  void Rule(uint8_t mode, const std::string& file, TGroup g) {
    const std::string folder =
        RuleFolder(app, mode == 1 ? RuleRunKind::Check : RuleRunKind::Calculate, false);
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(ExportRuleFile(folder + file, {g}, kTagSpecialty));
    req.Mode = mode;
  }
  std::vector<FBFXRecord> Bills(const std::string& folder) {
    TLHSingleFile f;
    f.SetFileName(folder + "S1");
    EXPECT_TRUE(f.ReadDirectory());
    TLHFBFXDataList l(folder + "S1", f.Section.Offset, f.Section.Size, f.Section.Version);
    EXPECT_TRUE(l.LoadRecords(false, true));
    std::vector<FBFXRecord> out;
    for (int i = 0; i < l.GetCount(); ++i) out.push_back(l.GetItem(i)->Rec);
    return out;
  }
};

FBFXRecord Bill(const std::string& code, double amount, double price) {
  FBFXRecord r;
  r.iType = 9;
  r.Code = code;
  r.Amount = amount;
  r.UnitPrice = price;
  return r;
}

TGroup MakeRule(const std::string& name, uint8_t domain, const std::string& expr) {
  TGroup g;
  g.Name = name;
  g.Domain = domain;
  g.Expression = expr;
  g.Range = 0.001;
  g.Digit = 2;
  g.Field2 = "Code";
  g.Checked = 1;
  return g;
}

TEST(CheckEngine, CalculationWritesTheSumsAndCopiesThemBack) {
  Project p({Bill("010101001001", 2, 3.5), Bill("010101001002", 10, 1.25),
             Bill("010101001003", 4, 5)});
  p.Rule(0, "建筑.rol", MakeRule("合价-计算", 16, "SumPrice := Amount * UnitPrice"));
  std::vector<std::string> status;
  TCheckRunResult r = RunCheck(p.req, [&](const std::string& s) { status.push_back(s); });
  ASSERT_EQ(r.State, TCheckRunState::Succeeded) << r.Message;
  ASSERT_EQ(r.Findings.size(), 3u);
  EXPECT_EQ(r.Findings[1].TypeText, "合价-计算");
  EXPECT_EQ(r.Findings[1].CalcValue, "12.5");
  EXPECT_EQ(r.Findings[1].CodeText, "010101001002");
  EXPECT_EQ(r.Findings[1].Position, 1);
  EXPECT_EQ(r.Findings[1].LevelFileId, "S1");
  EXPECT_EQ(r.Findings[1].CategoryName, "分部分项");
  EXPECT_EQ(r.Findings[1].Grid, "TreeList_Section");
  EXPECT_EQ(status.front(), "S");
  EXPECT_EQ(status.back(), "整体工程...");
  auto bills = p.Bills(p.check);
  EXPECT_DOUBLE_EQ(bills[0].SumPrice, 7);
  EXPECT_DOUBLE_EQ(bills[2].SumPrice, 20);
  EXPECT_DOUBLE_EQ(p.Bills(p.work)[0].SumPrice, -1);  // the project is untouched until 修正
  std::string error;
  ASSERT_TRUE(CopyCorrectedFilesBack(p.check, p.work, p.app, &error)) << error;
  EXPECT_DOUBLE_EQ(p.Bills(p.work)[1].SumPrice, 12.5);
  EXPECT_TRUE(ListFilesSorted(p.check).empty());

  // A second run finds nothing: the corrected values stand.
  r = RunCheck(p.req);
  ASSERT_EQ(r.State, TCheckRunState::Succeeded) << r.Message;
  EXPECT_TRUE(r.Findings.empty());
  // Its 修正 writes no file back: each holds what the run left.
  test::WriteWatch watch;
  ASSERT_TRUE(watch.Add(p.work));
  ASSERT_FALSE(ListFilesSorted(p.check).empty());
  ASSERT_TRUE(CopyCorrectedFilesBack(p.check, p.work, p.app, &error)) << error;
  bool overflow = false;
  EXPECT_EQ(watch.Writes(overflow), (std::map<std::string, int>{}));
  EXPECT_FALSE(overflow);
}

TEST(CheckEngine, CheckRuleFindsARepeatedCodeWithoutWriting) {
  Project p({Bill("010101001001", 1, 1), Bill("010101001002", 1, 1), Bill("010101001001", 1, 1)});
  p.Rule(1, "建筑.rol", MakeRule("编码重复", 16, "Code := HasSameCode"));
  TCheckRunResult r = RunCheck(p.req);
  ASSERT_EQ(r.State, TCheckRunState::Succeeded) << r.Message;
  ASSERT_EQ(r.Findings.size(), 2u);
  EXPECT_EQ(r.Findings[0].Position, 0);
  EXPECT_EQ(r.Findings[1].Position, 2);
  EXPECT_EQ(r.Findings[0].OldValue, "010101001001");
  EXPECT_EQ(r.Findings[0].CalcValue, "");
  EXPECT_EQ(p.Bills(p.check)[0].Code, "010101001001");

  TCheckRunResult silent = RunSilentCheck(p.req);
  EXPECT_EQ(silent.State, TCheckRunState::Succeeded);
  EXPECT_EQ(silent.Count, 2);
  EXPECT_TRUE(ListFilesSorted(p.check).empty());  // the silent run leaves no copies
}

TEST(CheckEngine, AnEmptyItemTypeShowsAnEmptyValueOnceTheRuleHasAskedForIt) {
  FBFXRecord untyped = Bill("010101001002", 2, 1);
  untyped.iType = 255;  // the stored "no value" of a byte
  Project p({Bill("010101001001", 1, 1), untyped});
  // The first rule asks whether the type is empty: its finding shows 填报值 empty. The second
  // rule's finding on the same row was not asked that way and shows the byte as it is.
  // Domain 12 takes every row of the bill section, typed or not.
  p.Rule(1, "建筑.rol", MakeRule("类型-清单类型为空", 12, "iType := IsItypeEmpty"));
  ASSERT_TRUE(ExportRuleFile(RuleFolder(p.app, RuleRunKind::Check, false) + "建筑.rol",
                             {MakeRule("类型-清单类型为空", 12, "iType := IsItypeEmpty"),
                              MakeRule("类型-有工程量", 12, "iType := Amount > 1")},
                             kTagSpecialty));
  TCheckRunResult r = RunCheck(p.req);
  ASSERT_EQ(r.State, TCheckRunState::Succeeded) << r.Message;
  ASSERT_EQ(r.Findings.size(), 2u);
  EXPECT_EQ(r.Findings[0].TypeText, "类型-清单类型为空");
  EXPECT_EQ(r.Findings[0].Position, 1);
  EXPECT_EQ(r.Findings[0].OldValue, "");
  EXPECT_EQ(r.Findings[1].TypeText, "类型-有工程量");
  EXPECT_EQ(r.Findings[1].Position, 1);
  EXPECT_EQ(r.Findings[1].OldValue, "255");
}

TEST(CheckEngine, AFailingRuleNamesItselfAndASilentRunReportsFailure) {
  Project p({Bill("010101001001", 1, 1)});
  p.Rule(1, "建筑.rol", MakeRule("坏规则", 16, "Amount := NoSuchMember"));
  TCheckRunResult r = RunCheck(p.req);
  EXPECT_EQ(r.State, TCheckRunState::Failed);
  EXPECT_EQ(r.Message,
            "规则“坏规则”读不到“NoSuchMember”，无法检查。\n[NOSUCHMEMBER] Not Find Or Cannot Get.\n"
            "坏规则(Amount := NoSuchMember)");
  TCheckRunResult silent = RunSilentCheck(p.req);
  EXPECT_EQ(silent.State, TCheckRunState::Failed);  // never a count of 0 that reads as clean
}

// A calculation stopped by a row the rule cannot find says first what is missing: in the words
// the project window gives (page caption, the row's name in its template), else in the result
// list's words and the row's variable.
TEST(CheckEngine, ARuleThatCannotFindItsRowSaysWhatIsMissing) {
  Project p({Bill("010101001001", 1, 1)});  // its 零星项目 holds no row at all
  const std::string expr = "Odd.Odd_Total.SumPrice := Odd.SUM.SumPrice - Odd.Odd_Total.SumPrice";
  p.Rule(0, "建筑.rol", MakeRule("零星项目-合计", 0, expr));
  const std::string tail =
      "\n[ODD.ODD_TOTAL.SUMPRICE] Not Find Or Cannot Get.\n零星项目-合计(" + expr + ")";
  TCheckRunResult r = RunCheck(p.req);
  EXPECT_EQ(r.State, TCheckRunState::Failed);
  EXPECT_EQ(r.Message, "零星项目中找不到变量为“Odd_Total”的行，无法计算。" + tail);

  TCheckProjectWindow window;
  window.PageCaption = [](const std::string& grid) {
    return grid == "TreeList_Unit_Odd" ? std::string("零星项目") : std::string();
  };
  window.RowCaption = [](const std::string& grid, int discipline, const std::string& mark) {
    return grid == "TreeList_Unit_Odd" && discipline == 1 && mark == "Odd_Total"
               ? std::string("合计")
               : std::string();
  };
  p.req.ProjectWindow = &window;
  r = RunCheck(p.req);
  EXPECT_EQ(r.State, TCheckRunState::Failed);
  EXPECT_EQ(r.Message, "零星项目中找不到合计行，无法计算。" + tail);
}

TEST(CheckEngine, DisciplinesOutsideTheSevenRunTheDefaultRules) {
  for (int discipline : {0, 8, -3, 1000}) {
    Project p({Bill("010101001001", 2, 3)}, discipline);
    p.Rule(0, "Default.rol", MakeRule("合价", 16, "SumPrice := Amount * UnitPrice"));
    TCheckRunResult r = RunCheck(p.req);
    ASSERT_EQ(r.State, TCheckRunState::Succeeded) << discipline << " " << r.Message;
    EXPECT_EQ(r.Findings.size(), 1u) << discipline;
  }
}

TEST(CheckEngine, MissingFolderAndFilesAreFailuresNotFindings) {
  Project p({Bill("1", 1, 1)});
  TCheckRunResult r = RunCheck(p.req);
  EXPECT_EQ(r.State, TCheckRunState::MissingRuleFolder);
  EXPECT_NE(r.Message.find("缺少["), std::string::npos);
  p.Rule(1, "建筑.rol", MakeRule("x", 16, "Code := HasSameCode"));
  std::filesystem::remove(p.work + "S1");
  r = RunSilentCheck(p.req);
  EXPECT_EQ(r.State, TCheckRunState::Failed);
  EXPECT_EQ(r.Message, "数据准备失败。");
  // Stale files from an earlier run are gone before a run starts.
  std::filesystem::create_directories(p.check);
  WriteFileAtomic(p.check + "stale", "x");
  p.req.Project.Units.clear();
  r = RunCheck(p.req);
  EXPECT_EQ(r.State, TCheckRunState::Succeeded) << r.Message;
  EXPECT_EQ(r.CorrectedFiles, std::vector<std::string>{"Temp.ids"});
}

std::string Bytes(const std::string& path) {
  std::string b;
  EXPECT_TRUE(ReadWholeFile(path, b)) << path;
  return b;
}

ino_t Inode(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

// The check folder may share its files with the project (hard links): a run that changes a copy
// must leave the project's file as it was, whatever folder the copy was taken from.
TEST(CheckEngine, ChangedCopiesNeverReachTheProjectFiles) {
  struct Case {
    const char* what;
    bool fromProjectFolder;  // the working folder lacks the files
  };
  for (const Case& c : {Case{"working folder", false}, Case{"project folder", true}}) {
    SCOPED_TRACE(c.what);
    Project p({Bill("010101001001", 2, 3.5), Bill("010101001002", 10, 1.25)});
    p.Rule(0, "建筑.rol", MakeRule("合价-计算", 16, "SumPrice := Amount * UnitPrice"));
    const std::string saved = p.app + "saved/";
    std::filesystem::create_directories(saved);
    if (c.fromProjectFolder) {
      for (const char* n : {"Temp.ids", "U1.ids", "S1"})
        std::filesystem::rename(p.work + n, saved + n);
      p.req.ProjectFolder = saved;
    }
    const std::string source = (c.fromProjectFolder ? saved : p.work) + "S1";
    const std::string before = Bytes(source);
    const std::string unitBefore = Bytes(p.req.ProjectFolder + "U1.ids");

    TCheckRunResult r = RunCheck(p.req);
    ASSERT_EQ(r.State, TCheckRunState::Succeeded) << r.Message;
    ASSERT_EQ(r.Findings.size(), 2u);
    EXPECT_DOUBLE_EQ(p.Bills(p.check)[1].SumPrice, 12.5);  // the copy changed
    EXPECT_TRUE(Bytes(source) == before);                  // the project's file did not
    EXPECT_DOUBLE_EQ(p.Bills(c.fromProjectFolder ? saved : p.work)[1].SumPrice, -1);
    EXPECT_FALSE(std::filesystem::is_symlink(p.check + "S1"));
    EXPECT_NE(Inode(p.check + "S1"), Inode(source));
    EXPECT_TRUE(Bytes(p.check + "U1.ids") == unitBefore);

    // 修正 writes the working folder; a saved project file that only served as the source of
    // the copy stays as it was.
    std::string error;
    ASSERT_TRUE(CopyCorrectedFilesBack(p.check, p.work, p.app, &error)) << error;
    EXPECT_DOUBLE_EQ(p.Bills(p.work)[1].SumPrice, 12.5);
    if (c.fromProjectFolder) {
      EXPECT_TRUE(Bytes(source) == before);
    }
  }
}

// The program never puts a symbolic link into its working folder: one found there leads to a
// file of the user's, which neither the run links into the check folder (a hard link made
// through it would be that very file) nor 修正 writes through. Each says which file, why and the
// way out; the user's file stays byte for byte as it was, and the link with it.
TEST(CheckEngine, ALinkInTheWorkingFolderIsNeitherLinkedInNorWrittenThrough) {
  const std::string why =
      "”：它是一个链接，指向别处，不是本程序的文件。本程序不会通过它写入、替换或删除"
      "文件。请移走它，或把环境变量 TENDERLOOM_HOME 指向另一个文件夹，然后再";
  struct Case {
    const char* what;
    bool beforeRun;  // the link was there when the run began, else put there before 修正
    const char* retry;
  };
  for (const Case& c : {Case{"link before the run", true, "计算。"},
                        Case{"link put there before 修正", false, "修正。"}}) {
    SCOPED_TRACE(c.what);
    Project p({Bill("010101001001", 2, 3.5), Bill("010101001002", 10, 1.25)});
    p.Rule(0, "建筑.rol", MakeRule("合价-计算", 16, "SumPrice := Amount * UnitPrice"));
    const std::string user = p.app + "用户的文件夹/";
    std::filesystem::create_directories(user);
    auto linkIn = [&] {
      std::filesystem::rename(p.work + "S1", user + "S1");
      std::filesystem::create_symlink(user + "S1", p.work + "S1");
    };
    if (c.beforeRun) linkIn();
    TCheckRunResult r = RunCheck(p.req);
    std::string said = r.Message;
    if (c.beforeRun) {
      EXPECT_EQ(r.State, TCheckRunState::Failed);
      EXPECT_FALSE(std::filesystem::exists(p.check + "S1"));
    } else {
      ASSERT_EQ(r.State, TCheckRunState::Succeeded) << r.Message;
      linkIn();
      std::string error;
      EXPECT_FALSE(CopyCorrectedFilesBack(p.check, p.work, p.app, &error));
      said = error;
    }
    EXPECT_EQ(said, "不能使用文件“" + p.work + "S1" + why + c.retry);
    EXPECT_TRUE(std::filesystem::is_symlink(p.work + "S1"));
    EXPECT_EQ(std::filesystem::read_symlink(p.work + "S1").string(), user + "S1");
    EXPECT_DOUBLE_EQ(p.Bills(user)[1].SumPrice, -1);  // the user's file, as it was
    // The check folder holds no hard link to the user's file.
    EXPECT_FALSE(std::filesystem::exists(p.check + "S1") &&
                 Inode(p.check + "S1") == Inode(user + "S1"));
  }
}

// 修正's copy-back judges every place a correction goes to before it writes any: one that has
// turned out not to be the program's since the run (a link to a file of the user's, another
// user's file, a file of the user's bound there, at the unit file U1.ids, which comes after the
// corrected S1) refuses the whole copy-back, S1 included. So it does inside an import that holds
// the fee tables, where U1.ids is taken aside to be put in place later: its place is judged with
// the others all the same. The refusal names the file, why and the way out (然后再修正); the
// user's file is byte for byte as it was. As root only for another user's file and the binding
// (passed over elsewhere).
TEST(CheckEngine, ACopyBackJudgesEveryPlaceBeforeWritingAny) {
  using At = test::NotOurs;
  using Stand = test::NotOursKind;
  const auto& stands = test::kNotOursKinds;
  struct Road {
    const char* name;
    bool heldAside;  // U1.ids is taken to be put in place later
  };
  const Road roads[] = {{"修正", false}, {"修正 inside a holding of the fee tables", true}};
  const std::string userBytes = "用户自己的文件，不是本程序写的。\n";
  for (const Road& road : roads)
    for (const Stand& at : stands) {
      SCOPED_TRACE(std::string(road.name) + ", " + at.name);
      Project p({Bill("010101001001", 2, 3.5), Bill("010101001002", 10, 1.25)});
      p.Rule(0, "建筑.rol", MakeRule("合价-计算", 16, "SumPrice := Amount * UnitPrice"));
      TCheckRunResult r = RunCheck(p.req);
      ASSERT_EQ(r.State, TCheckRunState::Succeeded) << r.Message;
      ASSERT_DOUBLE_EQ(p.Bills(p.check)[1].SumPrice, 12.5);
      const std::string place = p.work + "U1.ids", user = p.app + "用户的文件";
      ASSERT_TRUE(WriteFileAtomic(user, userBytes));
      std::filesystem::remove(place);
      std::optional<test::BoundFolder> bound;
      bool made = true;
      if (at.at == At::Link) {
        std::filesystem::create_symlink(user, place);
      } else if (at.at == At::Theirs) {
        ASSERT_TRUE(WriteFileAtomic(place, userBytes));
        made = ::chown(place.c_str(), 12345, 12345) == 0;
      } else {
        ASSERT_TRUE(WriteFileAtomic(place, ""));
        bound.emplace(user, place);
        made = bound->ok();
      }
      if (!made) {
        std::cout << "[ passed over ] " << road.name << ", " << at.name
                  << ": cannot be made here\n";
        continue;
      }
      std::vector<std::string> taken;
      auto takenLater = [&](const std::string& name) {
        if (!road.heldAside || name != "U1.ids") return false;
        taken.push_back(name);
        return true;
      };
      std::string error;
      EXPECT_FALSE(CopyCorrectedFilesBackExcept(p.check, p.work, p.app, takenLater, &error));
      EXPECT_EQ(error, "不能使用文件“" + place + "”：" + at.why +
                           "，不是本程序的文件。本程序不会通过它写入、替换或删除文件。请移走它，"
                           "或把环境变量 TENDERLOOM_HOME 指向另一个文件夹，然后再修正。");
      EXPECT_TRUE(taken.empty()) << "a correction was taken aside past a refused place";
      EXPECT_DOUBLE_EQ(p.Bills(p.work)[1].SumPrice, -1) << "S1 was written";
      EXPECT_EQ(Bytes(at.at == At::Theirs ? place : user), userBytes) << "the user's file changed";
      if (at.at == At::Link) EXPECT_EQ(std::filesystem::read_symlink(place).string(), user);
      // The corrections stay in the check folder for another 修正.
      EXPECT_DOUBLE_EQ(p.Bills(p.check)[1].SumPrice, 12.5);
    }
}

// A file no rule changed is left as it was placed in the check folder (not rewritten), and a
// failing rule still saves what the rules before it wrote into the specialty's copy.
TEST(CheckEngine, UnchangedFilesStayAndAFailedRunKeepsEarlierWrites) {
  Project p({Bill("010101001001", 2, 3.5), Bill("010101001002", 10, 1.25)});
  {
    const std::string folder = RuleFolder(p.app, RuleRunKind::Calculate, false);
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(ExportRuleFile(folder + "建筑.rol",
                               {MakeRule("合价", 16, "SumPrice := Amount * UnitPrice"),
                                MakeRule("坏规则", 16, "Amount := NoSuchMember")},
                               kTagSpecialty));
    p.req.Mode = 0;
  }
  const std::string before = Bytes(p.work + "S1");
  TCheckRunResult r = RunCheck(p.req);
  EXPECT_EQ(r.State, TCheckRunState::Failed);
  EXPECT_NE(r.Message.find("\n坏规则(Amount := NoSuchMember)"), std::string::npos) << r.Message;
  EXPECT_DOUBLE_EQ(p.Bills(p.check)[0].SumPrice, 7);
  EXPECT_DOUBLE_EQ(p.Bills(p.check)[1].SumPrice, 12.5);
  EXPECT_TRUE(Bytes(p.work + "S1") == before);

  // The check rule changes nothing: every copy is still the file it was made from.
  p.Rule(1, "建筑.rol", MakeRule("编码重复", 16, "Code := HasSameCode"));
  r = RunCheck(p.req);
  ASSERT_EQ(r.State, TCheckRunState::Succeeded) << r.Message;
  for (const char* n : {"Temp.ids", "U1.ids", "S1"}) {
    EXPECT_TRUE(Bytes(p.check + n) == Bytes(p.work + n)) << n;
    struct stat a {};
    struct stat b {};
    ASSERT_EQ(::stat((p.check + n).c_str(), &a), 0);
    ASSERT_EQ(::stat((p.work + n).c_str(), &b), 0);
    EXPECT_EQ(a.st_mtim.tv_sec, b.st_mtim.tv_sec) << n;
    EXPECT_EQ(a.st_mtim.tv_nsec, b.st_mtim.tv_nsec) << n;
  }
}

// A second specialty S2, in a unit U2 of its own, with the given bill-item and technical-measure
// section bytes (an empty text: no such section).
void AddSpecialty(Project& p, int discipline, const std::string& bills,
                  const std::string& tec = std::string()) {
  TLHSingleFile other;
  std::vector<std::pair<TLHFile*, std::string>> sections{{&other.Section, bills}};
  if (!tec.empty()) sections.push_back({&other.UnitMeasureTec, tec});
  WriteContainer(other, p.work + "S2", sections);
  TLHMonomialFile unit;
  WriteContainer(unit, p.work + "U2.ids", {});
  TCheckUnitRecord u;
  u.Name = "U2";
  u.DataFileName = "U2.ids";
  TCheckSingleRecord s;
  s.Name = "S2";
  s.Discipline = discipline;
  s.DataFileName = "S2";
  u.Singles.push_back(s);
  p.req.Project.Units.push_back(u);
}

// The code counts span every specialty of every unit, bill items of both tables.
TEST(CheckEngine, CodeCountsSpanAllSpecialtiesAndBothTables) {
  Project p({Bill("010101001001", 1, 1), Bill("010101001002", 1, 1)});
  {
    SectionWriter bills(RecordTable::FBFX), tec(RecordTable::FBFX);
    bills.Add(Bill("010101001002", 1, 1));
    tec.Add(Bill("010101001001", 1, 1));
    AddSpecialty(p, 1, bills.Finish(), tec.Finish());
  }
  p.Rule(1, "建筑.rol", MakeRule("编码重复", 13, "Code := HasSameCode"));
  TCheckRunResult r = RunCheck(p.req);
  ASSERT_EQ(r.State, TCheckRunState::Succeeded) << r.Message;
  std::vector<std::pair<std::string, std::string>> found;
  for (const TCheckFinding& f : r.Findings) found.emplace_back(f.LevelFileId, f.CodeText);
  const std::vector<std::pair<std::string, std::string>> expected{{"S1", "010101001001"},
                                                                  {"S1", "010101001002"},
                                                                  {"S2", "010101001002"},
                                                                  {"S2", "010101001001"}};
  EXPECT_EQ(found, expected);
}

// The codes are counted while the first specialties run, but the counts are those of the files
// as the run found them: here the first specialty's rule rewrites its codes (and the file is
// saved) before any rule asks for a count. The rule may spell the member in any case.
TEST(CheckEngine, CodeCountsAreOfTheFilesAsTheRunFoundThem) {
  for (const char* ask : {"Code := HasSameCode", "Code := hasSAMEcode"}) {
    SCOPED_TRACE(ask);
    Project p({Bill("010101001001", 1, 1), Bill("010101001002", 1, 1)}, /*discipline=*/2);
    SectionWriter bills(RecordTable::FBFX);
    bills.Add(Bill("010101001001", 1, 1));
    bills.Add(Bill("010101001003", 1, 1));
    AddSpecialty(p, 1, bills.Finish());
    const std::string folder = RuleFolder(p.app, RuleRunKind::Calculate, false);
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(ExportRuleFile(folder + "装饰.rol",
                               {MakeRule("改编码", 16, "Code := '010101001009'")}, kTagSpecialty));
    ASSERT_TRUE(
        ExportRuleFile(folder + "建筑.rol", {MakeRule("编码重复", 16, ask)}, kTagSpecialty));
    p.req.Mode = 0;
    TCheckRunResult r = RunCheck(p.req);
    ASSERT_EQ(r.State, TCheckRunState::Succeeded) << r.Message;
    EXPECT_NE(p.Bills(p.check)[0].Code, "010101001001");  // S1 was rewritten and saved first
    std::vector<std::pair<std::string, std::string>> found;
    for (const TCheckFinding& f : r.Findings)
      if (f.LevelFileId == "S2") found.emplace_back(f.OldValue, f.CalcValue);
    // 010101001001 stood in S1 too when the run began: S2's copy is a repeat.
    const std::vector<std::pair<std::string, std::string>> expected{{"010101001001", ""}};
    EXPECT_EQ(found, expected);
  }
}

// A section the count cannot read fails the run with the count's message before any file is
// written, even when the damaged file comes after one that a rule changes.
TEST(CheckEngine, ADamagedLaterFileFailsTheRunBeforeAnythingIsWritten) {
  Project p({Bill("010101001001", 2, 3.5)});
  AddSpecialty(p, 1, std::string(300, '\x7f'));
  p.Rule(0, "建筑.rol", MakeRule("合价", 16, "SumPrice := Amount * UnitPrice"));
  const std::string before = Bytes(p.work + "S1");
  TCheckRunResult r = RunCheck(p.req);
  ASSERT_EQ(r.State, TCheckRunState::Failed);
  EXPECT_TRUE(Bytes(p.check + "S1") == before);  // the rule's change was never saved
  std::string countMessage;
  {
    TLHSingleFile f;
    f.SetFileName(p.work + "S2");
    ASSERT_TRUE(f.ReadDirectory());
    TLHFBFXDataList l(f.Section.FileName, f.Section.Offset, f.Section.Size, f.Section.Version);
    ASSERT_FALSE(l.LoadRecords(false, true));
    countMessage = l.LastError();
  }
  EXPECT_EQ(r.Message, countMessage);
}

}  // namespace
}  // namespace tl
