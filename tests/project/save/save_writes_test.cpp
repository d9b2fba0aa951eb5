// How often one 保存 writes each file: every file it changes once, whole, and every other file not
// at all, on each road that saves a project (保存, 另存, the save of 生成招标文件 / 生成投标文件),
// and for the writers of node files the other roads use (the imports and the merge, the fee
// roll-up, the bill's own save). The writes are seen from outside, as the file system reports
// them (write_watch.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tenderloom/project/fee_cache.h"
#include "tenderloom/project/project_save.h"
#include "tenderloom/projectfiles/fo_files.h"
#include "tenderloom/projectfiles/grid_binding.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/shell/disk_serial.h"
#include "tenderloom/shell/machine_info.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/work_files.h"
#include "tests/common/write_watch.h"
#include "tests/project/save/project_builder.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

// The save tests' column layouts with a 唯一编码 column in every grid, as the shipped layouts have
// it: every row keeps its GUID from save to save.
std::vector<ColumnSpec> ShippedLikeColumnsOf(const std::string& grid) {
  std::vector<ColumnSpec> columns = SaveColumnsOf(grid);
  // The unit fee table shows the provisional sums the regional editions total, as shipped.
  if (grid == "TreeList_MFee") columns.push_back({"暂估价", "暂估价", 2});
  columns.push_back({"唯一编码", "唯一编码"});
  return columns;
}

class ShippedLikeEnv : public ProgramFolderEnv {
 public:
  explicit ShippedLikeEnv(bool tenderSide)
      : ProgramFolderEnv({&ShippedLikeColumnsOf, "tl_savewrites_", /*hideRowFlag=*/false,
                          /*memoryBacked=*/false},
                         tenderSide) {}
};

// A project saved and opened again, as the user has it the next day: one unit (two buildings)
// with a 建筑 specialty (three bill rows) and an 安装 specialty, a project-information row, and
// the project file in the user's folder; a tender project or a bid project, of the ordinary
// edition or a regional one.
struct SavedProject {
  ShippedLikeEnv env;
  ScriptedUserIO io;
  std::unique_ptr<TProjectSession> s;
  std::unique_ptr<TFeeCache> cache;
  TSaveServices services;
  FakeMachineInfo machine;
  FakeDiskSerialReader disk{"DISK1", "1234-5678"};
  std::string file;

  // `region`: the edition's region ("" the ordinary edition; "临海" a regional one, whose commit
  // also totals the units' four fees).
  explicit SavedProject(bool tenderSide, const char* region = "") : env(tenderSide) {
    env.ctx->setInfo.Region = region;
    services.machine = &machine;
    services.disk = &disk;
    TPrjAttri attri;
    attri.ProjectName = "综合楼";
    attri.PasswordDigest = PasswordDigestOf("1");
    s = OpenProjectWindow(*env.ctx, io, nullptr, &attri, "", "");
    if (!s) return;
    Wire();
    BuildSmallProject(*s);
    AddFeeRow(*s->Grid("TreeList_ProjectInfo"), "Prj_JSDW", "")->SetText(1, "某建设单位");
    file = env.root + "mine/综合楼.LH";
    if (!SaveProject(*s, services, false, false, file, false, ".LH")) s.reset();
  }
  // The fee cache as the project window has it: installed, and every node's fees read.
  void Wire() {
    cache = std::make_unique<TFeeCache>(*s);
    cache->Install();
    for (TProjectNode* n : s->Tree.PreOrder()) cache->CollectNodeFees(n);
    services.fees = cache.get();
  }
  // Closes the window and opens the project file again (the main window unpacks it first).
  bool Reopen() {
    s->ClearWorkingFiles();
    s.reset();
    cache.reset();
    std::string error;
    if (!UnzipFile(env.ctx->zipSignatures, file, env.ctx->WorkDir(), "", &error)) return false;
    s = OpenProjectWindow(*env.ctx, io, nullptr, nullptr, file, "1");
    if (!s) return false;
    Wire();
    return true;
  }
  TProjectNode* Unit() const { return s->Tree.Unit(0); }
  TProjectNode* Building() const { return Unit()->children[0].get(); }
};

// How the project is saved: 保存 into its own file, 另存 into another file of the user's folder,
// or the save of 生成招标文件 / 生成投标文件 into the tender or bid file (a generated file, the
// project's file stays). The bid file is a bid project's.
enum class Road { Save, SaveAs, TenderFile, BidFile };

struct Case {
  const char* name;
  // What the user changes in the reopened project before the save.
  std::function<void(SavedProject&)> edit;
  Road road;
  // The work-folder files the save must write, once each, relative to the work folder
  // ("<stem>", "<unit>", "<building>" stand for the project's stem and node ids); every other
  // file of the work folder is not written. An opened project has no working copies of the whole
  // project (Temp/Temp.ids, Temp/Temp.idx) before its first save.
  std::vector<std::string> written;
  // What the file the save wrote shows, opened.
  std::function<void(SavedProject&)> check;
};

std::string Shown(const TreeList& g, size_t row, size_t column) {
  return row < g.Count() ? g.PreOrder()[row]->Text(column) : "(no row)";
}

// The first bill row's name of the 建筑 specialty.
std::string FirstBillName(SavedProject& p) {
  if (!p.s->SwitchNode(p.s->Tree.focused, p.Building())) return "(not shown)";
  p.s->LoadSectionList(p.Building());
  return Shown(*p.s->Grid("TreeList_Section"), 0, 3);
}

void RenameFirstBillRow(SavedProject& p) {
  ASSERT_TRUE(p.s->SwitchNode(p.s->Tree.focused, p.Building()));
  p.s->LoadSectionList(p.Building());
  p.s->Grid("TreeList_Section")->Top(0)->SetText(3, "人工挖土方");
  p.s->SectionModified = true;
}

TEST(SaveWrites, OneSaveWritesEachFileItChangesOnceAndNoOtherFile) {
  const Case cases[] = {
      {"nothing changed",
       [](SavedProject&) {},
       Road::Save,
       {"Temp/Temp.ids", "Temp/Temp.idx"},
       [](SavedProject& p) { EXPECT_EQ(FirstBillName(p), "挖土方0"); }},
      {"a bill row renamed",
       RenameFirstBillRow,
       Road::Save,
       {"Temp/Temp.ids", "Temp/Temp.idx", "<stem>/<building>"},
       [](SavedProject& p) {
         EXPECT_EQ(FirstBillName(p), "人工挖土方");
         EXPECT_EQ(Shown(*p.s->Grid("TreeList_Section"), 2, 3), "挖土方2");
       }},
      {"a bill row renamed and the specialty's fee row named",
       [](SavedProject& p) {
         RenameFirstBillRow(p);
         TreeList& qf = *p.s->Grid("TreeList_QF");
         RowOf(qf, "变量", "Unit_RuleFee")->SetText(size_t(Col(qf, "内容")), "规费合计");
       },
       Road::Save,
       // Two tables of one file: the file is written once.
       {"Temp/Temp.ids", "Temp/Temp.idx", "<stem>/<building>"},
       [](SavedProject& p) {
         EXPECT_EQ(FirstBillName(p), "人工挖土方");
         TreeList& qf = *p.s->Grid("TreeList_QF");
         const TreeListNode* row = RowOf(qf, "变量", "Unit_RuleFee");
         ASSERT_NE(row, nullptr);
         EXPECT_EQ(row->Text(size_t(Col(qf, "内容"))), "规费合计");
       }},
      {"a unit fee row's name typed",
       [](SavedProject& p) {
         ASSERT_TRUE(p.s->SwitchNode(p.s->Tree.focused, p.Unit()));
         TreeList& mfee = *p.s->Grid("TreeList_MFee");
         RowOf(mfee, "变量", "Single_Total")->SetText(size_t(Col(mfee, "内容")), "单位工程合计");
       },
       Road::Save,
       {"Temp/Temp.ids", "Temp/Temp.idx", "<stem>/<unit>"},
       [](SavedProject& p) {
         ASSERT_TRUE(p.s->SwitchNode(p.s->Tree.focused, p.Unit()));
         TreeList& mfee = *p.s->Grid("TreeList_MFee");
         const TreeListNode* row = RowOf(mfee, "变量", "Single_Total");
         ASSERT_NE(row, nullptr);
         EXPECT_EQ(row->Text(size_t(Col(mfee, "内容"))), "单位工程合计");
         EXPECT_EQ(Num(row, mfee, "报价合计"), 3500);  // 1000 x 3 + 500, as before
       }},
      {"project information typed",
       [](SavedProject& p) {
         TreeList& info = *p.s->Grid("TreeList_ProjectInfo");
         RowOf(info, "变量", "Prj_JSDW")->SetText(1, "另一建设单位");
       },
       Road::Save,
       {"Temp/Temp.ids", "Temp/Temp.idx", "<stem>.ids"},
       [](SavedProject& p) {
         TreeList& info = *p.s->Grid("TreeList_ProjectInfo");
         const TreeListNode* row = RowOf(info, "变量", "Prj_JSDW");
         ASSERT_NE(row, nullptr);
         EXPECT_EQ(row->Text(1), "另一建设单位");
       }},
      {"the project leader's résumé changed",
       [](SavedProject& p) { p.s->ResumeRecords[0][40] = 'X'; },
       Road::Save,
       {"Temp/Temp.ids", "Temp/Temp.idx", "<stem>.XMFZR"},
       [](SavedProject& p) { EXPECT_EQ(p.s->ResumeRecords[0][40], 'X'); }},
      {"nothing changed since the last 保存",
       [](SavedProject& p) {
         ASSERT_TRUE(SaveProject(*p.s, p.services, false, false, "", false, ".LH"));
       },
       Road::Save,
       {},
       [](SavedProject& p) { EXPECT_EQ(FirstBillName(p), "挖土方0"); }},
      {"a bill row renamed after a 保存",
       [](SavedProject& p) {
         ASSERT_TRUE(SaveProject(*p.s, p.services, false, false, "", false, ".LH"));
         RenameFirstBillRow(p);
       },
       Road::Save,
       {"<stem>/<building>"},
       [](SavedProject& p) { EXPECT_EQ(FirstBillName(p), "人工挖土方"); }},
      {"a bill row renamed, 另存",
       RenameFirstBillRow,
       Road::SaveAs,
       {"Temp/Temp.ids", "Temp/Temp.idx", "<stem>/<building>"},
       [](SavedProject& p) { EXPECT_EQ(FirstBillName(p), "人工挖土方"); }},
      {"a bill row renamed, 生成投标文件",
       [](SavedProject& p) {
         RenameFirstBillRow(p);
         TUnavailablePreOutputCheck none;
         ASSERT_TRUE(PrepareBidFile(*p.s, none));
       },
       Road::BidFile,
       // The index holds the bid file's new watermark code and file state.
       {"Temp/Temp.ids", "Temp/Temp.idx", "<stem>.idx", "<stem>/<building>"},
       [](SavedProject& p) {
         EXPECT_EQ(p.env.ctx->setInfo.FileState, 255);
         EXPECT_EQ(FirstBillName(p), "人工挖土方");
       }},
      {"a bill row renamed, 生成招标文件",
       [](SavedProject& p) {
         RenameFirstBillRow(p);
         TUnavailablePreOutputCheck none;
         ASSERT_TRUE(PrepareTenderFile(*p.s, none));
       },
       Road::TenderFile,
       // The index holds the file state (招标文件) the generation set.
       {"Temp/Temp.ids", "Temp/Temp.idx", "<stem>.idx", "<stem>/<building>"},
       [](SavedProject& p) {
         EXPECT_EQ(p.env.ctx->setInfo.FileState, 1);
         EXPECT_EQ(FirstBillName(p), "人工挖土方");
       }},
  };
  for (const char* region : {"", "临海"})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (*region ? "，地区版" : ""));
      SavedProject p(/*tenderSide=*/c.road != Road::BidFile, region);
      ASSERT_NE(p.s, nullptr) << (p.io.shown.empty() ? "" : p.io.shown.back().text);
      ASSERT_TRUE(p.Reopen());
      c.edit(p);
      if (::testing::Test::HasFatalFailure()) return;

      const std::string work = p.env.ctx->WorkDir();
      const std::string stem = p.s->ProjectName;
      std::map<std::string, std::string> names = {{"<stem>", stem},
                                                  {"<unit>", p.Unit()->unit->UnitId},
                                                  {"<building>", p.Building()->specialty->FileId}};
      const std::string mine = fs::path(p.file).parent_path().string() + "/";
      WriteWatch watch;
      for (const std::string& folder : {work, work + "Temp", work + stem, mine})
        ASSERT_TRUE(watch.Add(folder)) << folder;
      std::string product = p.file;
      bool saved = false;
      switch (c.road) {
        case Road::Save:
          saved = SaveProject(*p.s, p.services, false, false, "", false, ".LH");
          break;
        case Road::SaveAs:
          product = mine + "综合楼（副本）.LH";
          saved = SaveProject(*p.s, p.services, false, false, product, false, ".LH");
          break;
        case Road::TenderFile:
          product = mine + "综合楼.LHZ";
          saved = SaveProject(*p.s, p.services, false, true, product, false, ".LHZ");
          break;
        case Road::BidFile:
          product = mine + "综合楼.LHT";
          saved = SaveProject(*p.s, p.services, false, true, product, false, ".LHT");
          break;
      }
      ASSERT_TRUE(saved) << (p.io.shown.empty() ? "" : p.io.shown.back().text);
      bool overflow = false;
      std::map<std::string, int> writes = watch.Writes(overflow);
      ASSERT_FALSE(overflow);

      // The file the save makes: written once, whole.
      EXPECT_EQ(writes[product], 1) << product;
      writes.erase(product);
      std::map<std::string, int> expected;
      for (std::string name : c.written) {
        for (const auto& [mark, value] : names)
          for (size_t at; (at = name.find(mark)) != std::string::npos;)
            name.replace(at, mark.size(), value);
        expected[work + name] = 1;
      }
      EXPECT_EQ(writes, expected);

      p.file = product;
      ASSERT_TRUE(p.Reopen());
      c.check(p);
    }
}

// A writer of node files as another road runs it over the saved project's files: the fee
// roll-up's save of a unit that is not shown (a container section from a grid), the price limits
// and the regional fee totals (a table list rewritten, then its header), and the imports and the
// merge (a table list's file held in memory, flushed once).
struct WriterCase {
  const char* name;
  const char* file;  // "unit" or "building"
  // Runs the writer over `path`; false with `why` when it fails.
  std::function<bool(SavedProject&, const std::string& path, std::string& why)> write;
  int writes;
  // What the file holds afterwards.
  std::function<void(SavedProject&, const std::string& path)> check;
};

// The unit's fee table loaded from `path` into the session's grid, as the roll-up loads it.
bool LoadUnitFees(SavedProject& p, TLHMonomialFile& f, const std::string& path, std::string& why) {
  f.AssignColumns(p.s->Slots().MonomialFileColumns());
  f.SetFileName(path);
  if (!f.ReadDirectory() || !f.MFee.LoadToTreeList(*p.s->Grid("TreeList_MFee"))) {
    why = f.LastError() + f.MFee.LastError();
    return false;
  }
  return true;
}

TreeListNode* UnitTotalRow(SavedProject& p) {
  TreeList& mfee = *p.s->Grid("TreeList_MFee");
  return RowOf(mfee, "变量", "Single_Total");
}

std::string UnitTotalName(SavedProject& p, const std::string& path) {
  TLHMonomialFile f;
  std::string why;
  if (!LoadUnitFees(p, f, path, why)) return why;
  TreeListNode* row = UnitTotalRow(p);
  return row ? row->Text(size_t(Col(*p.s->Grid("TreeList_MFee"), "内容"))) : "(no row)";
}

TEST(SaveWrites, TheWritersOfNodeFilesOnOtherRoadsWriteOnlyWhatChanged) {
  const WriterCase cases[] = {
      {"the roll-up's save of a unit's fee table as it was stored", "unit",
       [](SavedProject& p, const std::string& path, std::string& why) {
         TLHMonomialFile f;
         if (!LoadUnitFees(p, f, path, why)) return false;
         const bool ok = f.SaveSection(f.MFee, *p.s->Grid("TreeList_MFee")) && f.WriteDirectory();
         why = f.LastError();
         return ok;
       },
       0,
       [](SavedProject& p, const std::string& path) {
         EXPECT_EQ(UnitTotalName(p, path), "Single_Total");
       }},
      {"the roll-up's save of a unit's fee table with a row named", "unit",
       [](SavedProject& p, const std::string& path, std::string& why) {
         TLHMonomialFile f;
         if (!LoadUnitFees(p, f, path, why)) return false;
         UnitTotalRow(p)->SetText(size_t(Col(*p.s->Grid("TreeList_MFee"), "内容")), "合计");
         const bool ok = f.SaveSection(f.MFee, *p.s->Grid("TreeList_MFee")) && f.WriteDirectory();
         why = f.LastError();
         return ok;
       },
       1,
       [](SavedProject& p, const std::string& path) { EXPECT_EQ(UnitTotalName(p, path), "合计"); }},
      {"a table list rewritten as it was stored, then its header", "unit",
       [](SavedProject&, const std::string& path, std::string& why) {
         TfoMonFile f;
         f.SetFileName(path);
         const bool ok = f.ReadHeader() && f.LoadTables() && f.RewriteTable(f.MFee) &&
                         f.RewriteTable(f.MOther) && f.WriteHeader();
         why = f.LastError();
         return ok;
       },
       0,
       [](SavedProject& p, const std::string& path) {
         EXPECT_EQ(UnitTotalName(p, path), "Single_Total");
       }},
      {"a table list with a rate changed, then its header", "unit",
       [](SavedProject&, const std::string& path, std::string& why) {
         TfoMonFile f;
         f.SetFileName(path);
         bool ok = f.ReadHeader() && f.LoadTables() && f.MFee.GetCount() > 0;
         if (ok) f.MFee.GetItem(0)->Rec.Fee = 7.5;
         ok = ok && f.RewriteTable(f.MFee) && f.WriteHeader();
         why = f.LastError();
         return ok;
       },
       1,
       [](SavedProject&, const std::string& path) {
         TfoMonFile f;
         f.SetFileName(path);
         ASSERT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
         ASSERT_GT(f.MFee.GetCount(), 0);
         EXPECT_EQ(f.MFee.GetItem(0)->Rec.Fee, 7.5);
       }},
      {"an import's file held in memory, nothing changed", "building",
       [](SavedProject&, const std::string& path, std::string& why) {
         TfoSingleFile f;
         f.SetFileName(path);
         const bool ok = f.HoldImage() && f.ReadHeader() && f.LoadTables() &&
                         f.RewriteTable(f.XFeeCal) && f.RewriteTable(f.QF) && f.WriteHeader() &&
                         f.Flush();
         why = f.LastError();
         return ok;
       },
       0,
       [](SavedProject&, const std::string& path) {
         EXPECT_EQ(BillRows(path), (std::vector<std::string>{" 挖土方0", " 挖土方1", " 挖土方2"}));
       }},
      {"an import's file held in memory, the bill and a fee table changed", "building",
       [](SavedProject&, const std::string& path, std::string& why) {
         TfoSingleFile f;
         f.SetFileName(path);
         bool ok = f.HoldImage() && f.ReadHeader() && f.LoadTables() && f.Section.GetCount() == 3 &&
                   f.QF.GetCount() > 0;
         if (ok) {
           f.Section.GetItem(0)->Rec.Name = "人工挖土方";
           f.QF.GetItem(0)->Rec.Fee = 3.5;
         }
         ok = ok && f.RewriteTable(f.Section) && f.RewriteTable(f.QF) && f.WriteHeader() &&
              f.Flush();
         why = f.LastError();
         return ok;
       },
       1,
       [](SavedProject&, const std::string& path) {
         EXPECT_EQ(BillRows(path),
                   (std::vector<std::string>{" 人工挖土方", " 挖土方1", " 挖土方2"}));
       }},
  };
  for (const WriterCase& c : cases) {
    SCOPED_TRACE(c.name);
    SavedProject p(/*tenderSide=*/true);
    ASSERT_NE(p.s, nullptr) << (p.io.shown.empty() ? "" : p.io.shown.back().text);
    ASSERT_TRUE(p.Reopen());
    const std::string folder = p.env.ctx->WorkDir() + p.s->ProjectName + "/";
    const std::string path =
        folder +
        (std::string(c.file) == "unit" ? p.Unit()->unit->UnitId : p.Building()->specialty->FileId);
    WriteWatch watch;
    ASSERT_TRUE(watch.Add(folder));
    std::string why;
    ASSERT_TRUE(c.write(p, path, why)) << why;
    bool overflow = false;
    std::map<std::string, int> writes = watch.Writes(overflow);
    ASSERT_FALSE(overflow);
    std::map<std::string, int> expected;
    if (c.writes > 0) expected[path] = c.writes;
    EXPECT_EQ(writes, expected);
    c.check(p, path);
  }
}

}  // namespace
}  // namespace tl::test
