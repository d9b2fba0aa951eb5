// Every road that writes into a folder of the program folder, with what a user may put in that
// folder's place: a link to a folder of the user's (0751), another user's folder (0755) or a
// folder of the user's bound there; each holds the user's own files, among them those named as
// the program would name its files there (办公楼.LH, 教学楼.LH, 教学楼.LHZ). Through none of
// them is anything written, removed or re-moded: the user's files are byte for byte as they were
// and the folder keeps its mode. The command says which folder, why and the way out, in the
// program's words with the warning icon; a save whose copy in the program folder was not kept
// says it was saved and why there is no copy. The folders and their roads:
// - 招标文件/ (tender edition): 新建's first save of a project into a file of the user's
//   choosing, 保存 of that project kept there, 生成招标文件 (each keeps a copy in 招标文件/);
// - 投标文件/ (bid edition): 打开 of the tender file 办公楼.LHZ (the saved bid project 办公楼.LH
//   and the question about it), 打开 of its supplement 办公楼.LHB (which offers 选择已有工程文件),
//   导入标书 of 办公楼.LH;
// - TempDir/ (bid edition): 打开 stages its copy of the file there;
// - 我的工程/投标文件/ (bid package edition): 打开 of the package 办公楼.tbs unpacks it there.
// As root only (the other user's folder and the binding), each case passed over with a printed
// line where this machine cannot make it.
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <map>
#include <optional>

#include "files_test_support.h"
#include "tenderloom/checks/ui/frm_check_result.h"
#include "tenderloom/ui/dialogs/frm_menu_set.h"
#include "tenderloom/ui/dialogs/settings_dialogs.h"
#include "tests/common/project_window_driver.h"
#include "tests/common/root_proof.h"

namespace tl::test {
namespace {

enum class Stand { Link, Theirs, Bound };

const char* StandName(Stand s) {
  return s == Stand::Link ? "a link" : s == Stand::Theirs ? "another user's" : "a bound folder";
}

// What the user put in place of a program folder, while alive: the folder `at` becomes `stand`,
// holding `files` (name → bytes) with the mode `mode`; taken away again when the object goes.
class PutInPlace {
 public:
  PutInPlace(const std::string& at, Stand stand, const std::string& userFolder,
             const std::map<std::string, std::string>& files, unsigned mode)
      : at_(at), stand_(stand) {
    std::error_code ec;
    fs::remove_all(at_, ec);
    fs::create_directories(fs::path(at_).parent_path());
    // The user's files lie where the program would see them through `at`.
    held_ = stand == Stand::Theirs ? at_ : userFolder;
    fs::remove_all(held_, ec);
    fs::create_directories(held_);
    for (const auto& [name, bytes] : files) WriteBytes(held_ + "/" + name, bytes);
    ::chmod(held_.c_str(), mode);
    switch (stand) {
      case Stand::Link:
        fs::create_directory_symlink(userFolder, at_);
        ok_ = true;
        break;
      case Stand::Theirs:
        ok_ = ::chown(at_.c_str(), 12345, 12345) == 0;
        break;
      case Stand::Bound:
        fs::create_directories(at_);
        bound_.emplace(userFolder, at_);
        ok_ = bound_->ok();
        break;
    }
  }
  ~PutInPlace() {
    bound_.reset();
    std::error_code ec;
    if (stand_ == Stand::Theirs) (void)!::chown(at_.c_str(), ::geteuid(), ::getegid());
    fs::remove(at_, ec);  // the link itself, or the emptied place of the binding
    fs::remove_all(at_, ec);
    fs::remove_all(held_, ec);
  }
  PutInPlace(const PutInPlace&) = delete;
  PutInPlace& operator=(const PutInPlace&) = delete;
  bool ok() const { return ok_; }
  // Every file the user keeps there, by name, with its bytes, and the folder's mode.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(held_, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec))
      out[it->path().lexically_relative(held_).string()] =
          it->is_regular_file() ? ReadBytes(it->path().string()) : "(folder)";
    return out;
  }
  unsigned Mode() const {
    struct stat st {};
    return ::stat(held_.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
  }

 private:
  std::string at_, held_;
  Stand stand_;
  std::optional<BoundFolder> bound_;
  bool ok_ = false;
};

class ProgramFolders : public ProgramFolder {
 protected:
  // The refusal that names `folder` (below the program folder) and the way out.
  std::string Refusal(const std::string& folder, Stand stand, const std::string& retry) const {
    const std::string why = stand == Stand::Link     ? "它是一个链接，指向别处"
                            : stand == Stand::Theirs ? "它属于另一个用户"
                                                     : "另一个文件系统挂载在它上面";
    return "不能使用文件夹“" + home_ + folder + "/”：" + why +
           "。本程序不会通过它删除或写入文件，也不改变它的权限。请移走它，或把环境变量 "
           "TENDERLOOM_HOME 指向另一个文件夹，然后再" +
           retry + "。";
  }
  // The files the bid side opens, in `out`: the tender file 办公楼.LHZ and its supplement
  // 办公楼.LHB, the bid project 办公楼.LH taken in by 导入标书 (kept aside: 投标文件/ starts
  // without it) and the bid package 办公楼.tbs; the tender edition's setinfo kept as
  // setinfo.tender.
  void MakeFilesToOpen(const std::string& out) {
    ASSERT_NO_FATAL_FAILURE(MakeTenderAndSupplement(out + "办公楼.LHZ", out + "办公楼.LHB"));
    fs::copy_file(home_ + "setinfo", root_ + "setinfo.tender");
    ASSERT_NO_FATAL_FAILURE(SaveBidProject(out + "办公楼.LHZ", home_ + "投标文件/办公楼.LH"));
    fs::rename(home_ + "投标文件/办公楼.LH", out + "办公楼.LH");
    ASSERT_NO_FATAL_FAILURE(MakeBidPackage(out + "办公楼.LH", out + "办公楼.tbs"));
  }
  // 打开 of `file`, with 否 ready for a question about a saved bid project, refused.
  std::function<void(TfrmMain&)> OpenRefused(const std::string& file) {
    return [this, file](TfrmMain& w) {
      io_.answers = {Answer::No};
      io_.inputs = {file, "135"};
      ClickButton(w, "Btn_OpenPrj");
      EXPECT_EQ(w.ProjectWindow(), nullptr);
    };
  }
  // 导入标书 of `file`, answered as OpenRefused answers: no project window afterwards.
  std::function<void(TfrmMain&)> ImportRefused(const std::string& file) {
    return [this, file](TfrmMain& w) {
      io_.answers = {Answer::No};
      io_.inputs = {file, "135"};
      w.Action("N_1")->trigger();
      EXPECT_EQ(w.ProjectWindow(), nullptr);
    };
  }
  // `text` with a place that names `place` shortened in the middle ("<head>…<tail>", head and
  // tail taken from `place`) written out whole; any other text as it is.
  static std::string WithPlaceWhole(std::string text, const std::string& place) {
    const std::string open = "“", close = "”", ellipsis = "…";
    for (size_t from = text.find(open); from != std::string::npos;
         from = text.find(open, from + 1)) {
      const size_t start = from + open.size(), end = text.find(close, start);
      if (end == std::string::npos) break;
      const std::string shown = text.substr(start, end - start);
      const size_t cut = shown.find(ellipsis);
      if (cut == std::string::npos) continue;
      const std::string head = shown.substr(0, cut), tail = shown.substr(cut + ellipsis.size());
      if (place.size() > head.size() + tail.size() && place.compare(0, head.size(), head) == 0 &&
          place.compare(place.size() - tail.size(), tail.size(), tail) == 0)
        text.replace(start, end - start, place);
    }
    return text;
  }
};

// Clicks the button `name` of the modal dialog of type T once it is shown; no dialog stays open.
template <class T>
void ClickOnceShown(const char* name) {
  QTimer::singleShot(0, [name] {
    auto* dlg = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!dlg) return;
    if (auto* b = dlg->template findChild<QPushButton*>(name)) QTest::mouseClick(b, Qt::LeftButton);
    if (QApplication::activeModalWidget() == dlg) dlg->reject();
  });
}

TEST_F(ProgramFolders, NothingIsWrittenThroughAFolderPutInPlaceOfTheProgramsOwn) {
  const std::string out = root_ + "out/", user = root_ + "用户的文件夹";
  const std::map<std::string, std::string> files = {
      {"办公楼.LH", "用户自己的办公楼.LH，不是本程序写的投标工程。\n"},
      {"教学楼.LHZ", "用户自己的教学楼.LHZ\n"},
      {"教学楼.LH", "用户自己的教学楼.LH\n"},
      {"f0.xml", "<用户的文件/>"},
  };
  const Stand stands[] = {Stand::Link, Stand::Theirs, Stand::Bound};

  ASSERT_NO_FATAL_FAILURE(MakeFilesToOpen(out));

  // One road over one folder put in place: what the user hears, and the user's files and the
  // folder's mode afterwards.
  struct Road {
    const char* name;
    std::function<void(TfrmMain&)> take;
    std::function<std::vector<std::string>(Stand)> said;
  };
  auto check = [&](const std::string& folder, Stand stand, const Road& road,
                   const std::function<StartResult()>& start) {
    SCOPED_TRACE(std::string(road.name) + " over " + folder + ", " + StandName(stand));
    PutInPlace put(home_ + folder, stand, user, files, stand == Stand::Theirs ? 0755 : 0751);
    if (!put.ok()) {
      std::cout << "[ passed over ] " << road.name << " over " << folder << ", "
                << StandName(stand) << ": cannot be made here\n";
      return;
    }
    const auto before = put.Files();
    const unsigned mode = put.Mode();
    {
      StartResult r = start();
      ASSERT_TRUE(r.mainWindow);
      io_.shown.clear();
      io_.answers.clear();
      road.take(*r.mainWindow);
      EXPECT_EQ(InformedWithIcons(), road.said(stand));
      if (r.mainWindow->ProjectWindow()) CloseProject(*r.mainWindow);
      EXPECT_TRUE(r.mainWindow->close());
    }
    EXPECT_EQ(put.Files(), before) << "the user's files changed";
    EXPECT_EQ(put.Mode(), mode) << "the folder's mode changed";
  };

  // 招标文件/, the tender edition: a new project saved into out/ twice, then its tender file.
  fs::copy_file(root_ + "setinfo.tender", home_ + "setinfo", fs::copy_options::overwrite_existing);
  SetConfig("Other", "MustRepair", "0");
  const auto startTender = [this] { return Start(); };
  const auto savedWithoutCopy = [this](const std::string& retry) {
    return [this, retry](Stand stand) {
      return std::vector<std::string>{"[warning] 保存成功！\n程序文件夹中没有保留副本。" +
                                      Refusal("招标文件", stand, retry)};
    };
  };
  const Road tenderRoads[] = {
      {"新建's first save, then 保存 of the project kept in out/",
       [&](TfrmMain& w) {
         ASSERT_NO_FATAL_FAILURE(NewProjectSavedAs(w, out + "教学楼.LH"));
         ClickButton(w, "btn_save");
       },
       [&](Stand stand) {
         const std::string said = savedWithoutCopy("保存")(stand)[0];
         return std::vector<std::string>{said, said};
       }},
      {"生成招标文件", [&](TfrmMain& w) { NewProjectGeneratedAs(w, out + "教学楼.LHZ"); },
       savedWithoutCopy("生成")},
  };
  for (const Road& road : tenderRoads)
    for (Stand stand : stands) {
      std::error_code ec;
      fs::remove(out + "教学楼.LH", ec);
      fs::remove(out + "教学楼.LHZ", ec);
      check("招标文件", stand, road, startTender);
    }

  // 投标文件/, TempDir/ and the package's folder, the bid edition.
  UseBidEdition();
  const auto startBid = [this] { return Start(); };
  auto refused = [this](const std::string& folder, const std::string& retry) {
    return [this, folder, retry](Stand stand) {
      return std::vector<std::string>{"[warning] " + Refusal(folder, stand, retry)};
    };
  };
  const Road bidRoads[] = {
      {"打开 办公楼.LHZ", OpenRefused(out + "办公楼.LHZ"), refused("投标文件", "打开")},
      {"打开 办公楼.LHB", OpenRefused(out + "办公楼.LHB"), refused("投标文件", "打开")},
      {"导入标书 办公楼.LH", ImportRefused(out + "办公楼.LH"), refused("投标文件", "导入")},
  };
  for (const Road& road : bidRoads)
    for (Stand stand : stands) check("投标文件", stand, road, startBid);
  for (Stand stand : stands)
    check("TempDir", stand,
          {"打开 办公楼.LHZ", OpenRefused(out + "办公楼.LHZ"), refused("TempDir", "打开")},
          startBid);

  SetConfig("Other", "FileToZBS", "1");
  for (Stand stand : stands)
    check("我的工程/投标文件", stand,
          {"打开 办公楼.tbs", OpenRefused(out + "办公楼.tbs"), refused("我的工程/投标文件", "打开")},
          startBid);
}

// The file the program keeps in its folders under a name of its own choosing, with a link there
// to a file of the user's outside the program folder, or (as root) another user's file there or a
// file of the user's bound onto the place. The
// roads: the save's copy in 招标文件/ (新建's first save then 保存, 生成招标文件) and the package
// edition's copy of an opened package's project file there; the saved bid project in 投标文件/
// (打开 of 办公楼.LHZ, of its supplement and of the bid package, 导入标书, each with 否 ready for
// the question, and 保存 of the bid project after a link was put at its place); the staging copy in
// TempDir/; the work folder's files an 打开 unpacks (Version.ini, of 办公楼.LHZ and of the bid
// project 办公楼.LH): the emptying before it keeps what is not the program's and the open stops
// before anything is unpacked; in the work folder 我的工程/, what 保存 writes beside the project
// file (Version.ini, Config.ini on the bid side, PrjInfo.ini, the index <P>.idx, the résumé
// <P>.XMFZR) and the explanation PDF ZBSM.pdf, which the project file takes in as it stands and
// 导入 copies there; the session's working files in 我的工程/Temp/ (Temp.ids, Temp.idx) that 保存
// writes on both sides; the settings files of the program folder that 列设置, 插页设置 and 菜单设置
// write while the user works (GridColumns.ini, Config.ini, MenuSet.ini); the package edition's
// 生成, which prints the package's PDF into the work folder and fills the manifest BusConf.xml in
// the program folder. Nothing is written, replaced or removed through it: the file the user keeps
// is byte for byte as it was, the link still leads to it, and the command says which file, why and
// the way out with the warning icon. TempDir/ is the open's own staging folder, removed when the
// open ends, and the work folder is emptied when the project closes: what was refused there stays
// as it was (the link, another user's file), and with it the folder.
TEST_F(ProgramFolders, NothingIsWrittenThroughAFilePutInPlaceOfTheProgramsOwn) {
  const std::string out = root_ + "out/", user = root_ + "用户的文件夹/";
  const std::string userBytes = "用户自己的文件，不是本程序写的。\n";
  enum class At { Link, Theirs, Bound };
  // A place below the program folder; "{P}" stands for the project's stem in the work folder
  // (its id, which the first save gives it), known once the project is open.
  std::string stem;
  auto named = [&stem](std::string place) {
    if (const size_t at = place.find("{P}"); at != std::string::npos) place.replace(at, 3, stem);
    return place;
  };
  auto refusal = [this, &named](const std::string& place, At at, const std::string& retry) {
    return "不能使用文件“" + home_ + named(place) + "”：" +
           (at == At::Link     ? "它是一个链接，指向别处"
            : at == At::Theirs ? "它属于另一个用户"
                               : "另一个文件挂载在它上面") +
           "，不是本程序的文件。本程序不会通过它写入、替换或删除文件。请移走它，或把环境变量 "
           "TENDERLOOM_HOME 指向另一个文件夹，然后再" +
           retry + "。";
  };

  ASSERT_NO_FATAL_FAILURE(MakeFilesToOpen(out));
  ASSERT_NO_FATAL_FAILURE(MakeBidPackage(out + "办公楼.LHZ", out + "办公楼.zbs"));

  struct Road {
    const char* name;
    const char* place;  // the file's place, below the program folder
    std::function<void(TfrmMain&)> before;  // what the user did before the place was taken
    std::function<void(TfrmMain&)> take;
    std::function<std::vector<std::string>(At)> said;
  };
  // Set for a road that puts the place there itself, in the midst of its command (between the
  // run of 计算 and its 修正): `putPlace` does it then, false where it cannot be made here.
  bool placeDuringTake = false;
  std::function<bool()> putPlace;
  auto check = [&](const Road& road, At at) {
    SCOPED_TRACE(std::string(road.name) + " over " + road.place +
                 (at == At::Link     ? ", a link"
                  : at == At::Theirs ? ", another user's file"
                                     : ", a file bound there"));
    StartResult r = Start();
    ASSERT_TRUE(r.mainWindow);
    TfrmMain& w = *r.mainWindow;
    io_.answers.clear();
    if (road.before) ASSERT_NO_FATAL_FAILURE(road.before(w));
    stem = w.ProjectWindow() ? w.ProjectWindow()->Session().ProjectName : std::string();
    const std::string place = home_ + named(road.place);
    const std::string kept = at == At::Theirs ? place : user + "自己的文件.LH";
    std::error_code ec;
    std::optional<BoundFolder> bound;
    auto makePlace = [&] {
      fs::remove(place, ec);
      fs::create_directories(fs::path(place).parent_path());
      WriteBytes(kept, userBytes);
      if (at == At::Link) {
        fs::create_symlink(kept, place);
      } else if (at == At::Bound) {
        WriteBytes(place, "");
        bound.emplace(kept, place);
      }
      return !((at == At::Theirs && ::chown(place.c_str(), 12345, 12345) != 0) ||
               (at == At::Bound && !bound->ok()));
    };
    bool made = true;
    putPlace = [&] { return made = makePlace(); };
    if (!placeDuringTake) made = makePlace();
    io_.shown.clear();
    if (made && placeDuringTake) road.take(w);
    if (!made) {
      std::cout << "[ passed over ] " << road.name << " over " << road.place
                << (at == At::Theirs ? ", another user's file" : ", a bound file")
                << ": cannot be made here\n";
      if (w.ProjectWindow()) CloseProject(w);
      w.close();
      bound.reset();
      fs::remove(place, ec);
      return;
    }
    if (!placeDuringTake) road.take(w);
    // A place whose name is long (the project's stem is its id) is shown shortened in the
    // middle: "…/我的工程/{B38…E}.idx".
    std::vector<std::string> said = InformedWithIcons();
    for (std::string& text : said) text = WithPlaceWhole(text, place);
    EXPECT_EQ(said, road.said(at));
    if (w.ProjectWindow()) CloseProject(w);
    EXPECT_TRUE(w.close());
    EXPECT_EQ(ReadBytes(kept), userBytes) << "the user's file changed";
    if (at == At::Link) {
      EXPECT_TRUE(fs::is_symlink(place)) << "the link is gone";
      EXPECT_EQ(fs::read_symlink(place, ec).string(), kept) << "the link leads elsewhere";
    } else if (at == At::Theirs) {
      struct stat st {};
      EXPECT_TRUE(::lstat(place.c_str(), &st) == 0 && st.st_uid == 12345u)
          << "another user's file was replaced";
    } else {
      EXPECT_EQ(ReadBytes(place), userBytes) << "the binding is gone";
    }
    bound.reset();
    fs::remove(place, ec);
    fs::remove(kept, ec);
  };
  const At ats[] = {At::Link, At::Theirs, At::Bound};

  // 招标文件/, the tender edition.
  fs::copy_file(root_ + "setinfo.tender", home_ + "setinfo", fs::copy_options::overwrite_existing);
  SetConfig("Other", "MustRepair", "0");
  auto savedWithoutCopy = [&](const char* place, const std::string& retry, int times) {
    return [&refusal, place, retry, times](At at) {
      return std::vector<std::string>(
          times, "[warning] 保存成功！\n程序文件夹中没有保留副本。" + refusal(place, at, retry));
    };
  };
  auto refused = [&](const char* place, const std::string& retry) {
    return [&refusal, place, retry](At at) {
      return std::vector<std::string>{"[warning] " + refusal(place, at, retry)};
    };
  };
  const Road tenderRoads[] = {
      {"新建's first save, then 保存 of the project kept in out/", "招标文件/教学楼.LH", nullptr,
       [&](TfrmMain& w) {
         ASSERT_NO_FATAL_FAILURE(NewProjectSavedAs(w, out + "教学楼.LH"));
         ClickButton(w, "btn_save");
       },
       savedWithoutCopy("招标文件/教学楼.LH", "保存", 2)},
      {"生成招标文件", "招标文件/教学楼.LHZ", nullptr,
       [&](TfrmMain& w) { NewProjectGeneratedAs(w, out + "教学楼.LHZ"); },
       savedWithoutCopy("招标文件/教学楼.LHZ", "生成", 1)},
  };
  // The work folder, the tender edition: what 保存 writes there beside the project file (the
  // settings copy, the waiting mark, the index, a résumé) and what the project file takes in
  // from there as it stands (the explanation PDF); the explanation PDF 导入 copies there. A save
  // that cannot write one stops before the project file, which stays as it was.
  SetConfig("BZSM", "ts_baseinfo", "1");
  const auto savedOnce = [&](TfrmMain& w) { NewProjectSavedAs(w, out + "教学楼.LH"); };
  const auto saveAgain = [&](TfrmMain& w) {
    ClickButton(w, "btn_save");
    ASSERT_NE(w.ProjectWindow(), nullptr);
  };
  auto saveRefused = [&](const char* place) {
    return [&refusal, place](At at) {
      return std::vector<std::string>{"[warning] 数据文件保存失败\n" + refusal(place, at, "保存") +
                                      "\n上次保存的工程文件没有改动。"};
    };
  };
  const auto importExplanation = [&](TfrmMain& w) {
    TFrmChild& child = *w.ProjectWindow();
    child.TreeListProject()->setCurrentItem(child.TreeListProject()->topLevelItem(0));
    child.PageControl("pgc_Main")->setCurrentWidget(child.findChild<QWidget*>("ts_baseinfo"));
    QApplication::processEvents();
    auto* button = child.findChild<QPushButton*>("Btn_ImportZBSMPDF");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    WriteBytes(root_ + "说明.pdf", kOnePagePdf);
    io_.inputs = {root_ + "说明.pdf"};
    QTest::mouseClick(button, Qt::LeftButton);
  };
  const Road workRoads[] = {
      {"保存", "我的工程/Version.ini", savedOnce, saveAgain, saveRefused("我的工程/Version.ini")},
      {"保存", "我的工程/PrjInfo.ini", savedOnce, saveAgain, saveRefused("我的工程/PrjInfo.ini")},
      {"保存", "我的工程/{P}.idx", savedOnce, saveAgain, saveRefused("我的工程/{P}.idx")},
      {"保存", "我的工程/{P}.XMFZR", savedOnce, saveAgain, saveRefused("我的工程/{P}.XMFZR")},
      {"保存", "我的工程/ZBSM.pdf", savedOnce, saveAgain, saveRefused("我的工程/ZBSM.pdf")},
      // Taken into the project file as they stand, though this save writes neither: a settings
      // copy (an opened bid brings one) and a file in the project's own folder.
      {"保存", "我的工程/Config.ini", savedOnce, saveAgain, saveRefused("我的工程/Config.ini")},
      {"保存", "我的工程/{P}/附件.txt", savedOnce, saveAgain,
       saveRefused("我的工程/{P}/附件.txt")},
      {"保存", "我的工程/Temp/Temp.ids", savedOnce, saveAgain,
       saveRefused("我的工程/Temp/Temp.ids")},
      {"保存", "我的工程/Temp/Temp.idx", savedOnce, saveAgain,
       [&](At at) {
         return std::vector<std::string>{"[warning] 索引文件保存失败！\n" +
                                         refusal("我的工程/Temp/Temp.idx", at, "保存") +
                                         "\n上次保存的工程文件没有改动。"};
       }},
      {"导入 of the tender explanation PDF", "我的工程/ZBSM.pdf",
       [&](TfrmMain& w) { ASSERT_NE(NewTenderProject(w, "教学楼", "135"), nullptr); },
       importExplanation, refused("我的工程/ZBSM.pdf", "导入")},
      // 导入标准接口数据 of the project's own export takes the import's way back first: a place in
      // the working folder that is not the program's stops it before anything is imported.
      {"导入标准接口数据", "我的工程/Temp/用户的.LH",
       [&](TfrmMain& w) {
         savedOnce(w);
         io_.inputs = {out + "教学楼.xml"};
         ChooseFromTreeMenu(*w.ProjectWindow(), Root(*w.ProjectWindow()), "N2");
         ASSERT_TRUE(fs::is_regular_file(out + "教学楼.xml"));
       },
       [&](TfrmMain& w) {
         io_.inputs = {out + "教学楼.xml"};
         io_.answers = {Answer::Ok};
         ChooseFromTreeMenu(*w.ProjectWindow(), Root(*w.ProjectWindow()), "XML2");
         io_.answers.clear();
       },
       [&](At at) {
         return std::vector<std::string>{
             "[warning] 导入前不能保存工程的当前状态：工作文件夹中有不属于本程序的文件或文件夹，"
             "未导入。" +
             refusal("我的工程/Temp/用户的.LH", at, "导入")};
       }},
  };
  for (const Road& road : tenderRoads)
    for (At at : ats) {
      std::error_code ec;
      fs::remove(out + "教学楼.LH", ec);
      fs::remove(out + "教学楼.LHZ", ec);
      check(road, at);
    }
  for (const Road& road : workRoads)
    for (At at : ats) {
      std::error_code ec;
      fs::remove(out + "教学楼.LH", ec);
      check(road, at);
    }

  // 修正 after 计算 writes the corrected copies over the working files: a place among them that
  // has turned out not to be the program's since the run (the run itself refuses to copy one) is
  // not written through, and none of the corrections is written.
  const Road correction{
      "修正 after 计算", "我的工程/Temp/Temp.ids",
      [&](TfrmMain& w) { ASSERT_NE(NewTenderProject(w, "教学楼", "135"), nullptr); },
      [&](TfrmMain& w) {
        ModalSteps steps({On<TfrmCheckResult>([&](TfrmCheckResult* form) {
          if (!form->RunDone()) return false;
          const bool made = putPlace();
          QTest::mouseClick(form->findChild<QPushButton*>(made ? "BtnUpDate" : "BtnCancel"),
                            Qt::LeftButton);
          return true;
        })});
        ClickButton(w, "Btn_CalMark");
        EXPECT_TRUE(steps.done());
      },
      refused("我的工程/Temp/Temp.ids", "修正")};
  placeDuringTake = true;
  for (At at : ats) check(correction, at);
  placeDuringTake = false;

  // The program folder's settings files, written while the user works (the column layout of
  // 列设置, the page settings of 插页设置 and the colours of 整体风格 in Config.ini, the menus of
  // 菜单设置): refused before the dialog shows, with the way out, and the project stays open to go
  // on with.
  const auto freeEditing = [&](TfrmMain& w) {
    TFrmChild* child = NewTenderProject(w, "教学楼", "135");
    ASSERT_NE(child, nullptr);
    SetFreeEditing(*child, true);
    w.SetCommandState(1, 2);
  };
  const auto settingsRoad = [&](const char* command, const char* place, auto dialog) {
    return Road{command, place, freeEditing,
                [command, dialog](TfrmMain& w) {
                  dialog();
                  w.Action(command)->trigger();
                  ASSERT_NE(w.ProjectWindow(), nullptr);
                },
                refused(place, "设置")};
  };
  const Road settingsRoads[] = {
      settingsRoad("nRowSet", "GridColumns.ini", [] { ClickOnceShown<TfrmGridColumns>("btnOK"); }),
      settingsRoad("nItemSet", "Config.ini", [] { ClickOnceShown<TfrmTabSheets>("btnOK"); }),
      settingsRoad("nStyle", "Config.ini", [] { ClickOnceShown<TfrmWholeStyle>("btnSave"); }),
      {"N4", "MenuSet.ini", freeEditing,
       [](TfrmMain& w) {
         ClickOnceShown<Tfm_SetBtnMenu>("BtnOK");
         w.Action("N4")->trigger();
         ASSERT_NE(w.ProjectWindow(), nullptr);
       },
       refused("MenuSet.ini", "设置")},
  };
  for (const Road& road : settingsRoads) {
    const std::string settings = ReadBytes(home_ + road.place);
    for (At at : ats) {
      check(road, at);
      WriteBytes(home_ + road.place, settings);
    }
  }

  // The package edition: 打开 of a package keeps its project file in 招标文件/; 生成 prints the
  // package's PDF into the work folder and fills the manifest template in the program folder.
  SetConfig("Other", "FileToZBS", "1");
  for (At at : ats)
    check({"打开 办公楼.zbs", "招标文件/bid.LH", nullptr, OpenRefused(out + "办公楼.zbs"),
           refused("招标文件/bid.LH", "打开")},
          at);
  auto notGenerated = [&](const char* head, const char* place) {
    return [&refusal, head, place](At at) {
      return std::vector<std::string>{"[warning] " + std::string(head) +
                                      refusal(place, at, "生成") + "\n招标文件未生成。"};
    };
  };
  const std::string busConf = ReadBytes(home_ + "BusConf.xml");
  const Road packageRoads[] = {
      {"生成 of the tender package", "我的工程/教学楼.PDF", nullptr,
       [&](TfrmMain& w) {
         ASSERT_NE(NewTenderProject(w, "教学楼", "135"), nullptr);
         io_.inputs = {out + "教学楼.zbs", out + "教学楼.LH"};
         ClickButton(w, "Btn_ToFile");
       },
       notGenerated("", "我的工程/教学楼.PDF")},
      {"生成 of the tender package", "BusConf.xml", nullptr,
       [&](TfrmMain& w) {
         ASSERT_NE(NewTenderProject(w, "教学楼", "135"), nullptr);
         w.BatchPrintReports = [&](TFrmChild&, const std::string&, std::string&) {
           WriteBytes(home_ + "我的工程/教学楼.PDF", "%PDF-1.4 报表\n");  // the batch's PDF
           return true;
         };
         io_.inputs = {out + "教学楼.zbs", out + "教学楼.LH"};
         ClickButton(w, "Btn_ToFile");
       },
       notGenerated("", "BusConf.xml")},
  };
  for (const Road& road : packageRoads)
    for (At at : ats) {
      std::error_code ec;
      fs::remove(out + "教学楼.LH", ec);
      check(road, at);
      WriteBytes(home_ + "BusConf.xml", busConf);
    }
  SetConfig("Other", "FileToZBS", "0");

  // 投标文件/ and TempDir/, the bid edition.
  UseBidEdition();
  auto notOpened = [&](const char* place) {
    return [&refusal, place](At at) {
      return std::vector<std::string>{"[warning] 不能打开此文件！\n" + refusal(place, at, "打开")};
    };
  };
  const Road bidRoads[] = {
      {"打开 办公楼.LHZ", "投标文件/办公楼.LH", nullptr, OpenRefused(out + "办公楼.LHZ"),
       refused("投标文件/办公楼.LH", "打开")},
      {"打开 办公楼.LHB", "投标文件/办公楼.LH", nullptr, OpenRefused(out + "办公楼.LHB"),
       refused("投标文件/办公楼.LH", "打开")},
      {"导入标书 办公楼.LH", "投标文件/办公楼.LH", nullptr, ImportRefused(out + "办公楼.LH"),
       refused("投标文件/办公楼.LH", "导入")},
      {"打开 办公楼.LHZ stages its copy", "TempDir/办公楼.LHZ", nullptr,
       OpenRefused(out + "办公楼.LHZ"), refused("TempDir/办公楼.LHZ", "打开")},
      // The work folder is emptied before the unpacking, keeping what is not the program's;
      // the unpacking then refuses a member's place taken by it, before anything is unpacked.
      {"打开 办公楼.LHZ unpacks", "我的工程/Version.ini", nullptr, OpenRefused(out + "办公楼.LHZ"),
       notOpened("我的工程/Version.ini")},
      {"打开 办公楼.LH unpacks", "我的工程/Version.ini", nullptr, OpenRefused(out + "办公楼.LH"),
       notOpened("我的工程/Version.ini")},
      {"保存 of the bid project 打开 placed", "投标文件/办公楼.LH",
       [&](TfrmMain& w) {
         TFrmChild* child = OpenWith(w, out + "办公楼.LHZ", "135", std::nullopt);
         ASSERT_NE(child, nullptr);
         ASSERT_EQ(child->Session().ProjectFileName, home_ + "投标文件/办公楼.LH");
         FillRequiredInfo(child->Session(), "投标");
       },
       [&](TfrmMain& w) {
         ClickButton(w, "btn_save");
         ASSERT_NE(w.ProjectWindow(), nullptr);
       },
       refused("投标文件/办公楼.LH", "保存")},
      {"保存 of the bid project", "我的工程/Config.ini",
       [&](TfrmMain& w) {
         TFrmChild* child = OpenWith(w, out + "办公楼.LHZ", "135", std::nullopt);
         ASSERT_NE(child, nullptr);
         FillRequiredInfo(child->Session(), "投标");
       },
       saveAgain, saveRefused("我的工程/Config.ini")},
      {"保存 of the bid project", "我的工程/Temp/Temp.ids",
       [&](TfrmMain& w) {
         TFrmChild* child = OpenWith(w, out + "办公楼.LHZ", "135", std::nullopt);
         ASSERT_NE(child, nullptr);
         FillRequiredInfo(child->Session(), "投标");
       },
       saveAgain, saveRefused("我的工程/Temp/Temp.ids")},
  };
  for (const Road& road : bidRoads)
    for (At at : ats) check(road, at);
  SetConfig("Other", "FileToZBS", "1");
  for (At at : ats)
    check({"打开 办公楼.tbs", "投标文件/bid.LH", nullptr, OpenRefused(out + "办公楼.tbs"),
           refused("投标文件/bid.LH", "打开")},
          at);
}

// Every generation road (the tender file, its supplement and the bid file of the plain edition;
// the tender and the bid package of the package edition), on a project saved into its .LH, with a
// link at a place the generation writes in the work folder (what 保存 writes beside the project
// file: Version.ini, the index <P>.idx, Config.ini on the bid side, the working copy Temp.ids; the
// package's PDF) or at the manifest template BusConf.xml in the program folder. Every place is
// judged before any work is done: the generation says which file, why and the way out, in its own
// words (然后再生成, then that the document was not generated), with the warning icon; the user's
// file is byte for byte as it was and the link still leads to it; no document was written, no
// report PDF printed into the work folder, and the project's .LH is as it was saved.
TEST_F(ProgramFolders, AGenerationRefusedByAPlaceItWritesDoesNoWorkAndSaysItWasNotGenerated) {
  const std::string out = root_ + "out/", user = root_ + "用户的文件夹/";
  const std::string userBytes = "用户自己的文件，不是本程序写的。\n";
  ASSERT_NO_FATAL_FAILURE(MakeFilesToOpen(out));
  // Supplements offered.
  SetConfig("Other", "MustRepair", "0");
  SetConfig("Other", "NeedMend", "1");

  struct Road {
    const char* name;
    bool tender, package;
    // Opens and saves the project (the window afterwards); the .LH it was saved into.
    std::function<std::string(TfrmMain&)> saved;
    const char* target;    // the document chosen in the generation's file dialog, in out/
    const char* document;  // what the generation hands out
  };
  const auto newTender = [&](TfrmMain& w) {
    NewProjectSavedAs(w, out + "教学楼.LH");
    return out + "教学楼.LH";
  };
  const auto bidProject = [&](const std::string& file, const std::string& kept) {
    return [this, file, kept](TfrmMain& w) {
      TFrmChild* child = OpenWith(w, file, "135", Answer::No);
      if (!child) return std::string();
      FillRequiredInfo(child->Session(), "投标");
      io_.answers = {Answer::Yes, Answer::Ok, Answer::Ok};
      ClickButton(w, "btn_save");
      io_.answers.clear();
      return home_ + kept;
    };
  };
  const Road roads[] = {
      {"生成招标文件", true, false, newTender, "教学楼.LHZ", "招标文件"},
      {"生成补充文件", true, false,
       [&](TfrmMain& w) {
         const std::string saved = newTender(w);
         io_.inputs = {out + "教学楼.LHZ"};
         ClickButton(w, "Btn_ToFile");
         EXPECT_TRUE(fs::is_regular_file(out + "教学楼.LHZ"));
         return saved;
       },
       "教学楼.LHB", "补充文件"},
      {"生成投标文件", false, false, bidProject(out + "办公楼.LHZ", "投标文件/办公楼.LH"),
       "办公楼.LHT", "投标文件"},
      {"生成招标文件包", true, true, newTender, "教学楼.zbs", "招标文件"},
      {"生成投标文件包", false, true, bidProject(out + "办公楼.tbs", "投标文件/bid.LH"),
       "办公楼.tbs", "投标文件"},
  };
  const char* places[] = {"我的工程/Version.ini",   "我的工程/{P}.idx", "我的工程/Config.ini",
                          "我的工程/{P}/附件.txt",  "我的工程/Temp/Temp.ids",
                          "我的工程/{T}.PDF",       "BusConf.xml"};
  for (const Road& road : roads) {
    fs::copy_file(road.tender ? root_ + "setinfo.tender" : home_ + "setinfo.bid", home_ + "setinfo",
                  fs::copy_options::overwrite_existing);
    SetConfig("Other", "FileToZBS", road.package ? "1" : "0");
    for (std::string place : places) {
      const bool packageOnly = place == "BusConf.xml" || place == "我的工程/{T}.PDF";
      if (packageOnly && !road.package) continue;
      SCOPED_TRACE(std::string(road.name) + ", a link at " + place);
      std::error_code ec;
      fs::remove_all(out + "gen", ec);
      fs::create_directories(out + "gen");
      fs::remove(out + "教学楼.LH", ec);
      fs::remove(out + "教学楼.LHZ", ec);
      StartResult r = Start();
      ASSERT_TRUE(r.mainWindow);
      TfrmMain& w = *r.mainWindow;
      io_.answers.clear();
      std::string saved;
      ASSERT_NO_FATAL_FAILURE(saved = road.saved(w));
      ASSERT_NE(w.ProjectWindow(), nullptr);
      ASSERT_TRUE(fs::is_regular_file(saved)) << saved;
      const std::string savedBytes = ReadBytes(saved);
      const std::string stem = w.ProjectWindow()->Session().ProjectName;
      if (const size_t at = place.find("{P}"); at != std::string::npos) place.replace(at, 3, stem);
      if (const size_t at = place.find("{T}"); at != std::string::npos)
        place.replace(at, 3, fs::path(road.target).stem().string());
      const std::string at = home_ + place, kept = user + "自己的文件";
      fs::remove(at, ec);
      WriteBytes(kept, userBytes);
      fs::create_symlink(kept, at);
      const std::string target = out + "gen/" + road.target;
      io_.shown.clear();
      io_.inputs = {target};
      io_.answers = {Answer::Yes};  // 是 to the bid price's question, should it come
      ClickButton(w, "Btn_ToFile");
      io_.answers.clear();
      std::vector<std::string> said = InformedWithIcons();
      for (std::string& text : said) text = WithPlaceWhole(text, at);
      EXPECT_EQ(said, std::vector<std::string>{
                          "[warning] 不能使用文件“" + at +
                          "”：它是一个链接，指向别处，不是本程序的文件。本程序不会通过它写入、"
                          "替换或删除文件。请移走它，或把环境变量 TENDERLOOM_HOME "
                          "指向另一个文件夹，然后再生成。\n" +
                          road.document + "未生成。"});
      EXPECT_FALSE(fs::exists(target)) << "a document was written";
      const std::string pdf = home_ + "我的工程/" + fs::path(road.target).stem().string() + ".PDF";
      if (pdf != at) EXPECT_FALSE(fs::exists(pdf)) << "the reports were printed";
      EXPECT_EQ(ReadBytes(saved), savedBytes) << "the project's file changed";
      EXPECT_EQ(ReadBytes(kept), userBytes) << "the user's file changed";
      EXPECT_TRUE(fs::is_symlink(at)) << "the link is gone";
      EXPECT_EQ(fs::read_symlink(at, ec).string(), kept) << "the link leads elsewhere";
      CloseProject(w);
      EXPECT_TRUE(w.close());
      fs::remove(at, ec);
    }
  }
}

}  // namespace
}  // namespace tl::test
