// How often one 保存 writes each file: every file it changes once, whole, and every other file not
// at all. The writes are seen from outside, as the file system reports them (inotify on every
// folder the save writes into): a rename into place is one write of the file it replaces, a file
// written where it stands is one as well, and a temporary file made and never put in place is a
// write thrown away.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tenderloom/project/fee_cache.h"
#include "tenderloom/project/project_save.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/shell/disk_serial.h"
#include "tenderloom/shell/machine_info.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tests/common/scripted_user_io.h"
#include "tests/project/save/project_builder.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

// The writes into some folders since the watch began, by the path of the file written.
class WriteWatch {
 public:
  WriteWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~WriteWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  WriteWatch(const WriteWatch&) = delete;
  WriteWatch& operator=(const WriteWatch&) = delete;

  bool Add(std::string folder) {
    if (folder.back() != '/') folder += '/';
    const int wd = ::inotify_add_watch(fd_, folder.c_str(),
                                       IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO);
    if (wd < 0) return false;
    folders_[wd] = folder;
    return true;
  }

  // Every file written (renamed into place, or written where it stands) with its count. The
  // events of calls that have returned are all queued: reading until none is left misses none.
  std::map<std::string, int> Writes(bool& overflow) {
    struct Event {
      uint32_t mask;
      std::string path;
    };
    std::vector<Event> events;
    alignas(inotify_event) char buffer[64 * 1024];
    overflow = false;
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        if (e->mask & IN_Q_OVERFLOW) overflow = true;
        if (e->len > 0 && folders_.count(e->wd))
          events.push_back({e->mask, folders_[e->wd] + e->name});
        at += ssize_t(sizeof(inotify_event) + e->len);
      }
    }
    std::set<std::string> movedAway;
    for (const Event& e : events)
      if (e.mask & IN_MOVED_FROM) movedAway.insert(e.path);
    std::map<std::string, int> writes;
    std::set<std::string> renamedOpen;  // renamed into place, its writer not closed yet
    for (const Event& e : events) {
      if (e.mask & IN_MOVED_TO) {
        ++writes[e.path];
        renamedOpen.insert(e.path);
      }
      // Closed after writing: the end of a write renamed into place just before, else written
      // where it stands (unless renamed away later: a temporary file put in place).
      if (e.mask & IN_CLOSE_WRITE) {
        if (renamedOpen.erase(e.path) == 0 && !movedAway.count(e.path)) ++writes[e.path];
      }
    }
    return writes;
  }

 private:
  int fd_;
  std::map<int, std::string> folders_;
};

// The save tests' column layouts with a 唯一编码 column in every grid, as the shipped layouts have
// it: every row keeps its GUID from save to save.
std::vector<ColumnSpec> ShippedLikeColumnsOf(const std::string& grid) {
  std::vector<ColumnSpec> columns = SaveColumnsOf(grid);
  columns.push_back({"唯一编码", "唯一编码"});
  return columns;
}

class ShippedLikeEnv : public ProgramFolderEnv {
 public:
  ShippedLikeEnv()
      : ProgramFolderEnv({&ShippedLikeColumnsOf, "tl_savewrites_", /*hideRowFlag=*/false,
                          /*memoryBacked=*/false},
                         /*tenderSide=*/true) {}
};

// A project saved and opened again, as the user has it the next day: one unit (two buildings)
// with a 建筑 specialty (three bill rows) and an 安装 specialty, a project-information row, and
// the project file in the user's folder.
struct SavedProject {
  ShippedLikeEnv env;
  ScriptedUserIO io;
  std::unique_ptr<TProjectSession> s;
  std::unique_ptr<TFeeCache> cache;
  TSaveServices services;
  FakeMachineInfo machine;
  FakeDiskSerialReader disk{"DISK1", "1234-5678"};
  std::string file;

  SavedProject() {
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
// or the save of 生成招标文件 into the tender file (a generated file, the project's file stays).
enum class Road { Save, SaveAs, TenderFile };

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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SavedProject p;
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

}  // namespace
}  // namespace tl::test
