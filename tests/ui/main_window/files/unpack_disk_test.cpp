// Sound files on a work folder that takes nothing: every road that unpacks a container of the
// program's own into the work folder, with the disk full (no byte left, no file left), read-only,
// or with a file where the work folder should be. Each road says the disk's reason and what to do,
// in the unpackings' one wording; none calls the file damaged or no project file, and the saved
// bid project is byte for byte what it was. With room again every file opens, and the merge of
// the saved bid project into the supplement comes in.
//
// The roads: 打开 of a project file (.LH), a tender file (.LHZ), a supplement (.LHB), a bid file
// (.LHT) and a bid package (.tbs, in the package edition); 导入标书; the merge of the saved bid
// project into a supplement, chosen in "选择已有工程文件" (导入标书 of the supplement) or by the
// question on 打开 of the supplement; the merge takes its way back first, so a disk that fills at
// that moment is said by the way back.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QPushButton>
#include <algorithm>
#include <QTreeWidget>
#include <iostream>
#include <map>
#include <memory>
#include <utility>

#include "files_test_support.h"
#include "tenderloom/ui/dialogs/frm_pack.h"
#include "tests/common/project_container.h"
#include "tests/common/root_proof.h"

namespace tl::test {
namespace {

using test::FullWorkFolder;

// A file where the work folder should be, while alive; the folder is put back afterwards.
class FileInTheWay {
 public:
  FileInTheWay(const std::string& work, const std::string& aside) : work_(work), aside_(aside) {
    fs::remove_all(aside_);
    fs::rename(work_, aside_);
    std::ofstream(work_) << "挡住工作文件夹的文件";
  }
  ~FileInTheWay() {
    fs::remove(work_);
    fs::rename(aside_, work_);
  }
  bool ok() const { return fs::is_regular_file(work_); }

 private:
  std::string work_, aside_;
};

// What stands in the work folder's way: made when a road reaches the moment it is about, undone
// at the end of the road.
struct Cause {
  const char* name;
  std::string reason;  // as the message says it, in brackets
  std::string advice;  // before "后再打开。" / "后再导入。"
  bool mergeToo;       // also at the merge (a file cannot stand in a folder that is open)
};

class UnpackDisk : public ProgramFolder {
 protected:
  void SetUp() override {
    ProgramFolder::SetUp();
    out_ = root_ + "out/";
    work_ = home_ + "我的工程";
    tender_ = out_ + "办公楼.LHZ";
    supplement_ = out_ + "办公楼.LHB";
    otherSupplement_ = out_ + "办公楼补充.LHB";
    bidFile_ = out_ + "办公楼.LHT";
    projectFile_ = out_ + "办公楼.LH";
    package_ = out_ + "办公楼.tbs";
    bidProject_ = home_ + "投标文件/办公楼.LH";
  }
  void TearDown() override {
    Undo();
    ProgramFolder::TearDown();
  }

  // The tender side: 办公楼.LHZ with 挖一般土方 856.4, then its supplement 办公楼.LHB with 900
  // (the tender file's bytes put back, as the bidder received them). The bid side: the tender
  // file opened, priced 25.5 and saved as the bid project 投标文件/办公楼.LH; then the project
  // file 办公楼.LH and 办公楼.LHT (copies of the bid project: 打开 takes a file by its name and
  // looks into it only once it is unpacked), a supplement of another name and the bid package
  // 办公楼.tbs.
  void MakeFiles() {
    ASSERT_NO_FATAL_FAILURE(MakeTenderAndSupplement(tender_, supplement_));
    ASSERT_NO_FATAL_FAILURE(SaveBidProject(tender_, bidProject_));
    fs::copy_file(bidProject_, projectFile_);
    fs::copy_file(bidProject_, bidFile_);
    fs::copy_file(supplement_, otherSupplement_);
    ASSERT_NO_FATAL_FAILURE(MakeBidPackage(bidProject_, package_));
  }

  // `cause` made in the work folder, once per road; false (with a printed line) where this
  // machine cannot make it. Without `keepContent` (no project open) the work folder is emptied
  // first: nothing an earlier road left may free room for this one.
  bool Make(const Cause& c, bool keepContent) {
    if (made_) return true;
    if (!keepContent)
      for (const auto& e : fs::directory_iterator(work_)) fs::remove_all(e.path());
    const std::string aside = root_ + "aside";
    const std::string name = c.name;
    if (name == "no space") {
      made_ = full_.emplace(work_, root_ + "disk", false).ok();
    } else if (name == "no file left") {
      made_ = full_.emplace(work_, root_ + "disk", true).ok();
    } else if (name == "read-only") {
      made_ = readOnly_.emplace(work_).ok();
    } else {
      made_ = inTheWay_.emplace(work_, aside).ok();
    }
    if (!made_) {
      Undo();
      std::cout << "[ passed over ] " << c.name << ": cannot be made here\n";
    }
    return made_;
  }
  // Undoes the cause; true when it had been made.
  bool Undo() {
    full_.reset();
    readOnly_.reset();
    inTheWay_.reset();
    return std::exchange(made_, false);
  }

  std::string Said() const {
    std::string out;
    for (const auto& m : io_.shown) out += "[" + m.kind + "] " + m.text + "\n";
    return out;
  }
  std::vector<ScriptedUserIO::Shown> Informed() const {
    std::vector<ScriptedUserIO::Shown> out;
    for (const auto& m : io_.shown)
      if (m.kind == "inform") out.push_back(m);
    return out;
  }
  // No message calls a file damaged or other than what it is.
  void NoFileBlamed() const {
    for (const auto& m : io_.shown)
      for (const char* blame : {"已损坏", "不是工程文件", "不是本程序", "文件格式不符"})
        EXPECT_EQ(m.text.find(blame), std::string::npos) << m.text;
  }
  // 打开 of the package (its password 135) opens it, with the disk as it is now; the project is
  // closed again.
  void ExpectThePackageOpens(TfrmMain& w) {
    io_.shown.clear();
    io_.inputs = {package_, "135"};
    ClickButton(w, "Btn_OpenPrj");
    ASSERT_NE(w.ProjectWindow(), nullptr) << Said();
    CloseProject(w);
  }
  void CloseAnyProject(TfrmMain& w) {
    if (w.ProjectWindow()) CloseProject(w);
  }

  std::string out_, work_, tender_, supplement_, otherSupplement_, bidFile_, projectFile_, package_,
      bidProject_;
  bool made_ = false;
  std::optional<FullWorkFolder> full_;
  std::optional<ReadOnlyFolder> readOnly_;
  std::optional<FileInTheWay> inTheWay_;
};

TEST_F(UnpackDisk, ASoundFileIsNeverBlamedForTheDisk) {
  ASSERT_NO_FATAL_FAILURE(MakeFiles());
  const std::string W = work_ + "/";
  const std::string savedBid = ReadBytes(bidProject_);

  const Cause causes[] = {
      {"no space", "磁盘空间不足", "请腾出磁盘空间", true},
      {"no file left", "磁盘上的文件数已达上限", "请删除不用的文件", true},
      {"read-only", "磁盘是只读的", "请让工作文件夹所在的磁盘可以写入", true},
      {"a file in the way", "路径中有同名的文件", "请移走挡住该文件夹的同名文件", false},
  };
  // A road: how the user takes it with the cause made at its moment (false: passed over), and
  // the sentence that says the cause.
  struct Road {
    const char* name;
    std::function<bool(TfrmMain&, const Cause&)> take;
    std::function<std::string(const Cause&)> expected;
  };
  // The unpacking into the work folder refused (the folder itself named when a file stands in
  // its place), the advice ending with the command to take again.
  auto unpackRefused = [&](const std::string& file, const std::string& retry) {
    return [=](const Cause& c) {
      return "不能打开此文件！\n不能把“" + file + "”解压到工作文件夹" +
             (c.mergeToo ? "" : "：不能建立文件夹“" + W + "”") + "（" + c.reason + "），" +
             c.advice + "后再" + retry + "。";
    };
  };
  auto open = [this](const std::string& file) {
    return [this, file](TfrmMain& w, const Cause& c) {
      if (!Make(c, false)) return false;
      io_.inputs = {file, "135"};
      ClickButton(w, "Btn_OpenPrj");
      return Undo();
    };
  };
  const Road unpackRoads[] = {
      {"打开 办公楼.LH", open(projectFile_), unpackRefused("办公楼.LH", "打开")},
      {"打开 办公楼.LHZ", open(tender_), unpackRefused("办公楼.LHZ", "打开")},
      {"打开 办公楼.LHB", open(supplement_), unpackRefused("办公楼.LHB", "打开")},
      {"打开 办公楼.LHT", open(bidFile_), unpackRefused("办公楼.LHT", "打开")},
      {"导入标书 办公楼.LH",
       [this](TfrmMain& w, const Cause& c) {
         if (!Make(c, false)) return false;
         io_.inputs = {projectFile_, "135"};
         w.Action("N_1")->trigger();
         return Undo();
       },
       unpackRefused("办公楼.LH", "导入")},
  };
  // The merge takes its way back before it unpacks: a disk that is full or read-only by then is
  // said by the way back, which names what it could not make or write.
  auto wayBackRefused = [](const Cause& c) {
    return "（" + c.reason + "），未导入。" + c.advice + "后再导入。";
  };
  const Road mergeRoads[] = {
      {"选择已有工程文件",
       [this](TfrmMain& w, const Cause& c) {
         io_.inputs = {otherSupplement_, "135"};
         ModalSteps steps({On<TPackDialog>([&](TPackDialog* d) {
           d->LHFileName()->setText(QString::fromStdString(bidProject_));
           Make(c, true);  // the supplement lies unpacked in the work folder
           QTest::mouseClick(d->findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
           return true;
         })});
         w.Action("N_1")->trigger();
         EXPECT_TRUE(steps.done());
         return Undo();
       },
       wayBackRefused},
      {"打开补充文件时的询问",
       [this](TfrmMain& w, const Cause& c) {
         // The supplement lies unpacked in the work folder when the question comes.
         io_.beforeAnswer = [&](const ScriptedUserIO::Shown&) { Make(c, true); };
         io_.answers = {Answer::Yes};  // apply the supplement to the saved bid work
         io_.inputs = {supplement_, "135"};
         ClickButton(w, "Btn_OpenPrj");
         io_.beforeAnswer = nullptr;
         return Undo();
       },
       wayBackRefused},
  };

  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  for (const Cause& c : causes) {
    SCOPED_TRACE(c.name);
    for (const Road& road : unpackRoads) {
      SCOPED_TRACE(road.name);
      io_.shown.clear();
      if (!road.take(w, c)) break;
      EXPECT_EQ(w.ProjectWindow(), nullptr);
      const auto informed = Informed();
      ASSERT_EQ(informed.size(), 1u) << Said();
      EXPECT_EQ(informed[0].text, road.expected(c));
      EXPECT_EQ(informed[0].icon, MsgKind::Warning);
      NoFileBlamed();
      EXPECT_EQ(ReadBytes(bidProject_), savedBid) << "the saved bid project changed";
    }
    if (!c.mergeToo) continue;
    for (const Road& road : mergeRoads) {
      SCOPED_TRACE(road.name);
      io_.shown.clear();
      const bool made = road.take(w, c);
      CloseAnyProject(w);
      if (!made) break;
      const auto informed = Informed();
      ASSERT_FALSE(informed.empty()) << Said();
      const std::string& first = informed[0].text;
      const std::string ending = road.expected(c);
      EXPECT_EQ(first.rfind("导入前不能保存工程的当前状态：", 0), 0u) << Said();
      EXPECT_TRUE(first.size() >= ending.size() &&
                  first.compare(first.size() - ending.size(), ending.size(), ending) == 0)
          << Said();
      EXPECT_EQ(informed[0].icon, MsgKind::Warning);
      NoFileBlamed();
      EXPECT_EQ(ReadBytes(bidProject_), savedBid) << "the saved bid project changed";
    }
  }

  // With room again every file opens, and the merge brings the bidder's 25.5 to the quantity the
  // supplement gives.
  for (const std::string& file : {projectFile_, tender_, bidFile_}) {
    SCOPED_TRACE(file);
    io_.shown.clear();
    io_.answers = {Answer::Yes};  // the tender file: open the saved bid project
    io_.inputs = {file, "135"};
    ClickButton(w, "Btn_OpenPrj");
    ASSERT_NE(w.ProjectWindow(), nullptr) << Said();
    CloseProject(w);
  }
  io_.shown.clear();
  io_.answers = {Answer::Yes};
  io_.inputs = {supplement_, "135"};
  ClickButton(w, "Btn_OpenPrj");
  ASSERT_NE(w.ProjectWindow(), nullptr) << Said();
  EXPECT_EQ(FirstBillCell(*w.ProjectWindow(), "工程量"), "900");
  EXPECT_EQ(FirstBillCell(*w.ProjectWindow(), "综合单价(元)"), "25.5");
  CloseProject(w);
  EXPECT_TRUE(w.close());
  r.mainWindow.reset();  // the run ends: the next one may start
  r = StartResult();

  // The bid package edition: 打开 of the package copies it into the work folder first.
  SetConfig("Other", "FileToZBS", "1");
  StartResult p = Start();
  ASSERT_TRUE(p.mainWindow);
  TfrmMain& pw = *p.mainWindow;
  const std::string folder = W + "投标文件/";
  for (const Cause& c : causes) {
    SCOPED_TRACE(c.name);
    io_.shown.clear();
    if (!open(package_)(pw, c)) continue;
    EXPECT_EQ(pw.ProjectWindow(), nullptr);
    const auto informed = Informed();
    ASSERT_EQ(informed.size(), 1u) << Said();
    // Room for the folder but not for the copy; or no folder at all.
    EXPECT_EQ(informed[0].text,
              std::string("不能打开此文件！\n") +
                  (std::string(c.name) == "no space" ? "无法将“办公楼.tbs”复制到工作目录"
                                                     : "不能建立文件夹“" + folder + "”") +
                  "（" + c.reason + "），" + c.advice + "后再打开。");
    NoFileBlamed();
  }
  ASSERT_NO_FATAL_FAILURE(ExpectThePackageOpens(pw));
  EXPECT_TRUE(pw.close());
}

// The work folder, or the staging folder TempDir/, not the program's own or not to be emptied,
// on every road that empties the work folder first: 打开 of a project file, a tender file, a
// supplement (whose question leads to the merge), a bid file and a bid package; 导入标书 of a
// project file and of a supplement (the merge chosen in "选择已有工程文件"). A link to a folder of
// the user's (0751, two files and a sub-folder) or another user's folder in the work folder's
// place (or in TempDir/'s, for 打开) is refused before anything is touched: the message names
// the folder, why and the way out, and the folder's files and mode are as they were. A work
// folder holding what cannot be removed (a file marked immutable) is named with the system's
// reason; the file is never called damaged, and the immutable file stays. Cases this machine
// cannot make are passed over with a printed line.
TEST_F(UnpackDisk, AWorkFolderNotTheProgramsOrNotEmptiedIsNamedNeverTheFile) {
  ASSERT_NO_FATAL_FAILURE(MakeFiles());
  const std::string savedBid = ReadBytes(bidProject_);
  const std::string outside = root_ + "用户的文件夹", aside = root_ + "放在一边";
  const std::string tempDir = home_ + "TempDir";
  enum Stand { Link, Theirs, Stuck };
  struct Case {
    const char* name;
    std::string folder;  // where the case stands: the work folder or TempDir/
    Stand stand;
    std::string why;     // the reason the message gives; "" : what stayed is named instead
  };
  const Case cases[] = {
      {"the work folder a link", work_, Link, "它是一个链接，指向别处"},
      {"the work folder another user's", work_, Theirs, "它属于另一个用户"},
      {"the work folder holding an immutable file", work_, Stuck, ""},
      {"TempDir/ a link", tempDir, Link, "它是一个链接，指向别处"},
      {"TempDir/ another user's", tempDir, Theirs, "它属于另一个用户"},
  };
  auto expected = [&](const Case& c, const std::string& retry) {
    if (c.stand == Stuck)
      return "不能打开此文件！\n不能清空工作文件夹：“卡住的文件夹”不能删除（没有权限），"
             "请移走它（必要时请管理员帮助），或把环境变量 TENDERLOOM_HOME 指向另一个文件夹，"
             "然后再" + retry + "。";
    return "不能使用文件夹“" + c.folder + "/”：" + c.why +
           "。本程序不会通过它删除或写入文件，也不改变它的权限。请移走它，或把环境变量 "
           "TENDERLOOM_HOME 指向另一个文件夹，然后再" + retry + "。";
  };
  // The folder's files, by path, and the bytes of each.
  auto contents = [](const std::string& folder) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator();
         ++it)
      if (it->is_regular_file())
        out[it->path().lexically_relative(folder).string()] = ReadBytes(it->path().string());
    return out;
  };
  auto modeOf = [](const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
  };
  struct Road {
    const char* name;
    std::string file;
    const char* action;  // "Btn_OpenPrj" or "N_1"
    std::string retry;
    bool throughTempDir;  // 打开 stages in TempDir/
  };
  const Road roads[] = {
      {"打开 办公楼.LH", projectFile_, "Btn_OpenPrj", "打开", true},
      {"打开 办公楼.LHZ", tender_, "Btn_OpenPrj", "打开", true},
      {"打开 办公楼.LHB (its question leads to the merge)", supplement_, "Btn_OpenPrj", "打开",
       true},
      {"打开 办公楼.LHT", bidFile_, "Btn_OpenPrj", "打开", true},
      {"导入标书 办公楼.LH", projectFile_, "N_1", "导入", false},
      {"导入标书 办公楼补充.LHB (the merge chosen in 选择已有工程文件)", otherSupplement_, "N_1",
       "导入", false},
  };

  // Puts the case in place (false: cannot be made here), runs `take`, and checks that what stood
  // there is as it was; everything is put back afterwards.
  auto withCase = [&](const Case& c, const std::function<void()>& take) {
    std::error_code ec;
    const bool work = c.folder == work_;
    if (work) fs::rename(work_, aside);
    const std::string target = c.stand == Link ? outside : c.folder;
    for (const char* f : {"f0.xml", "f1.xml", "子文件夹/f2.xml", "卡住的文件夹/锁定.txt"})
      WriteBytes(target + "/" + f, std::string("the user's ") + f);
    std::optional<ImmutableFile> stuck;
    bool made = true;
    if (c.stand == Link) {
      ::chmod(outside.c_str(), 0751);
      fs::create_directory_symlink(outside, c.folder);
    } else if (c.stand == Theirs) {
      ::chmod(c.folder.c_str(), 0755);
      made = ::chown(c.folder.c_str(), 12345, 12345) == 0;
    } else {
      made = stuck.emplace(c.folder + "/卡住的文件夹/锁定.txt").ok();
    }
    if (made) {
      const auto before = contents(target);
      const unsigned mode = modeOf(target);
      take();
      if (c.stand == Stuck) {
        EXPECT_EQ(ReadBytes(c.folder + "/卡住的文件夹/锁定.txt"), "the user's 卡住的文件夹/锁定.txt");
      } else {
        EXPECT_EQ(contents(target), before);
        EXPECT_EQ(modeOf(target), mode) << "its mode changed";
        EXPECT_EQ(fs::is_symlink(c.folder), c.stand == Link);
      }
    } else {
      std::cout << "[ passed over ] " << c.name << ": cannot be made here\n";
    }
    stuck.reset();
    fs::remove(c.folder, ec);  // the link
    RemoveTempFolder(c.folder);
    RemoveTempFolder(outside);
    if (work) fs::rename(aside, work_);
    return made;
  };
  auto checkSaid = [&](TfrmMain& w, const std::string& text) {
    EXPECT_EQ(w.ProjectWindow(), nullptr);
    const auto informed = Informed();
    ASSERT_EQ(informed.size(), 1u) << Said();
    EXPECT_EQ(informed[0].text, text);
    EXPECT_EQ(informed[0].icon, MsgKind::Warning);
    NoFileBlamed();
    EXPECT_EQ(ReadBytes(bidProject_), savedBid) << "the saved bid project changed";
  };

  {
    StartResult r = Start();
    ASSERT_TRUE(r.mainWindow);
    TfrmMain& w = *r.mainWindow;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      for (const Road& road : roads) {
        if (c.folder == tempDir && !road.throughTempDir) continue;
        SCOPED_TRACE(road.name);
        io_.shown.clear();
        io_.answers.clear();
        if (!withCase(c, [&] {
              io_.inputs = {road.file, "135"};
              if (std::string(road.action) == "N_1")
                w.Action("N_1")->trigger();
              else
                ClickButton(w, road.action);
              checkSaid(w, expected(c, road.retry));
              CloseAnyProject(w);
            }))
          break;
      }
    }
    // Put back as they were, the same files open.
    io_.shown.clear();
    io_.answers = {Answer::Yes};
    io_.inputs = {projectFile_, "135"};
    ClickButton(w, "Btn_OpenPrj");
    ASSERT_NE(w.ProjectWindow(), nullptr) << Said();
    CloseProject(w);
    EXPECT_TRUE(w.close());
  }

  // The bid package edition: 打开 of the package.
  SetConfig("Other", "FileToZBS", "1");
  StartResult p = Start();
  ASSERT_TRUE(p.mainWindow);
  TfrmMain& pw = *p.mainWindow;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    io_.shown.clear();
    withCase(c, [&] {
      io_.inputs = {package_, "135"};
      ClickButton(pw, "Btn_OpenPrj");
      checkSaid(pw, expected(c, "打开"));
      CloseAnyProject(pw);
    });
  }
  ASSERT_NO_FATAL_FAILURE(ExpectThePackageOpens(pw));
  EXPECT_TRUE(pw.close());
}

// A bid package (.tbs, the package edition) whose copy into the work folder fits but whose
// unpacking the disk then refuses: the disk's reason and what to do, in the unpackings' words;
// the package is never called no package, of another password or damaged. With room it opens.
TEST_F(UnpackDisk, APackageWhoseCopyFitsIsNotBlamedForTheDiskThatRefusesItsUnpacking) {
  ASSERT_NO_FATAL_FAILURE(MakeFiles());
  SetConfig("Other", "FileToZBS", "1");
  const std::string savedBid = ReadBytes(bidProject_);
  // Room for the package's copy: its pages, or a file and the folder it goes into.
  const size_t pages = (fs::file_size(package_) + 4095) / 4096;
  const struct {
    const char* name;
    bool noFileLeft;
    size_t leave;
    const char* reason;
    const char* advice;
  } causes[] = {
      {"no space past the copy", false, pages, "磁盘空间不足", "请腾出磁盘空间"},
      {"no file left past the copy", true, 2, "磁盘上的文件数已达上限", "请删除不用的文件"},
  };
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  for (const auto& c : causes) {
    SCOPED_TRACE(c.name);
    for (const auto& e : fs::directory_iterator(work_)) fs::remove_all(e.path());
    full_.emplace(work_, root_ + "disk", c.noFileLeft, c.leave);
    if (!full_->ok()) {
      Undo();
      std::cout << "[ passed over ] " << c.name << ": cannot be made here\n";
      return;
    }
    made_ = true;
    io_.shown.clear();
    io_.inputs = {package_, "135"};
    ClickButton(w, "Btn_OpenPrj");
    Undo();
    EXPECT_EQ(w.ProjectWindow(), nullptr);
    const auto informed = Informed();
    ASSERT_EQ(informed.size(), 1u) << Said();
    EXPECT_EQ(informed[0].text, std::string("不能打开此文件！\n不能把“办公楼.tbs”解压到工作文件夹（") +
                                    c.reason + "），" + c.advice + "后再打开。");
    NoFileBlamed();
    for (const auto& m : io_.shown)
      EXPECT_EQ(m.text.find("不是工程包"), std::string::npos) << m.text;
    EXPECT_EQ(ReadBytes(bidProject_), savedBid) << "the saved bid project changed";
  }
  // With room the package opens.
  io_.shown.clear();
  io_.answers = {Answer::Yes};
  io_.inputs = {package_, "135"};
  ClickButton(w, "Btn_OpenPrj");
  EXPECT_NE(w.ProjectWindow(), nullptr) << Said();
  CloseAnyProject(w);
  EXPECT_TRUE(w.close());
}

}  // namespace

// 打开 of the supplement with 是 (apply it to the saved bid work), the disk refusing the merge's
// way back and taking files again once the merge has said so: the saved bid project opens in
// the supplement's place with the password given once, for the supplement, and the user has
// heard the disk's reason and that the supplement was not applied.
namespace {
TEST_F(UnpackDisk, AMergeTheDiskRefusedOpensTheSavedBidProjectWithThePasswordGivenOnce) {
  ASSERT_NO_FATAL_FAILURE(MakeFiles());
  const std::string savedBid = ReadBytes(bidProject_);
  const Cause causes[] = {
      {"no space", "磁盘空间不足", "请腾出磁盘空间", true},
      {"no file left", "磁盘上的文件数已达上限", "请删除不用的文件", true},
      {"read-only", "磁盘是只读的", "请让工作文件夹所在的磁盘可以写入", true},
  };
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  for (const Cause& c : causes) {
    SCOPED_TRACE(c.name);
    io_.shown.clear();
    bool made = true;
    // The supplement lies unpacked in the work folder when the question comes; the disk takes
    // files again once the merge has said it could not.
    io_.beforeAnswer = [&](const ScriptedUserIO::Shown&) { made = Make(c, true); };
    io_.onInform = [&](const std::string& text) {
      if (text.rfind("导入前不能保存工程的当前状态：", 0) != 0) return;
      // Room again where the work folder's own files are not: the filling taken away, or the
      // folder bound over itself read-only let go (the same files beneath).
      if (std::string(c.name) == "read-only") {
        Undo();
        return;
      }
      for (const auto& e : fs::directory_iterator(root_ + "disk"))
        if (e.path().filename().string().rfind("填充", 0) == 0) fs::remove(e.path());
    };
    io_.answers = {Answer::Yes};
    io_.inputs = {supplement_, "135", "135"};  // a second question for the password would get it
    ClickButton(w, "Btn_OpenPrj");
    io_.beforeAnswer = nullptr;
    io_.onInform = nullptr;
    if (!made) break;
    size_t passwordQuestions = 0;
    for (const auto& m : io_.shown) passwordQuestions += m.kind == "input";
    EXPECT_EQ(passwordQuestions, 1u) << Said();
    const auto informed = Informed();
    ASSERT_EQ(informed.size(), 2u) << Said();
    const std::string ending = "（" + c.reason + "），未导入。" + c.advice + "后再导入。";
    EXPECT_EQ(informed[0].text.rfind("导入前不能保存工程的当前状态：", 0), 0u) << Said();
    EXPECT_TRUE(informed[0].text.size() >= ending.size() &&
                informed[0].text.compare(informed[0].text.size() - ending.size(), ending.size(),
                                         ending) == 0)
        << Said();
    EXPECT_EQ(informed[1].text,
              "补充文件“办公楼.LHB”的改动没有应用：已打开已保存的投标工程“办公楼.LH”，它保持不变。");
    ASSERT_NE(w.ProjectWindow(), nullptr) << Said();
    EXPECT_EQ(w.ProjectWindow()->Session().ProjectFileName, bidProject_);
    EXPECT_EQ(FirstBillCell(*w.ProjectWindow(), "工程量"), "856.4");
    EXPECT_EQ(FirstBillCell(*w.ProjectWindow(), "综合单价(元)"), "25.5");
    CloseProject(w);
    Undo();  // after the project's files were read: the bound folder holds them
    EXPECT_EQ(ReadBytes(bidProject_), savedBid) << "the saved bid project changed";
  }
  EXPECT_TRUE(w.close());
}
}  // namespace

}  // namespace tl::test
