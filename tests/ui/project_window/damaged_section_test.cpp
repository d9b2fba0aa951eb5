// A project whose second specialty has a damaged bill section, opened and saved through the main
// window: selecting that specialty tells the user which table of which specialty is damaged, its
// page stays empty, and a save leaves the damaged bytes as they were unless the user chose to
// replace them. The first specialty, beside it, loads and saves as always.
#include <gtest/gtest.h>

#include <QAction>
#include <QTabWidget>
#include <QTreeWidget>
#include <cstring>

#include "childwin_env.h"
#include "tenderloom/base/files.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/main_window/main_window.h"
#include "tests/common/scripted_user_io.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

// How the second specialty's file is damaged.
enum class Damage { RecordCount, DirectoryPastTheEnd };

class DamagedSection : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    o_.maximizeOnShow = false;
    main_ = std::make_unique<TfrmMain>(*env_.ctx, io_, "t", o_);
    ASSERT_TRUE(main_->Created());
    main_->resize(1200, 800);
    main_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_.get()));
  }
  void TearDown() override {
    if (main_->ProjectWindow()) Close();
  }

  // 图书馆 with one unit and two specialties (建筑 with a bill row, 安装 with a bill row), saved
  // as file_. Remembers the specialties' file ids and the project's stem.
  void MakeProject() {
    TPrjAttri attri;
    attri.ProjectName = "图书馆";
    attri.PasswordDigest = PasswordDigestOf("246");
    ASSERT_TRUE(main_->OpenProjectChild(&attri, ""));
    TFrmChild* w = main_->ProjectWindow();
    int discipline = 0;
    w->ChooseDiscipline = [&discipline](int& i) {
      i = discipline;
      return true;
    };
    w->ActNewProgramExecute();
    for (const auto& [d, name] : {std::pair{0, "土方开挖"}, std::pair{2, "配电箱"}}) {
      // The unit chosen in the tree (the specialty left is saved), then a new specialty.
      QTreeWidget* tree = w->TreeListProject();
      tree->setCurrentItem(tree->topLevelItem(0)->child(0));
      discipline = d;
      w->ActNewUnitAExecute();
      w->PageControl("pgc_Main")->setCurrentWidget(w->findChild<QWidget*>("ts_SubSection"));
      TreeList& bill = *w->Session().Grid("TreeList_Section");
      TreeListNode* row = w->Session().AppendRow(bill);
      ASSERT_NE(row, nullptr);
      row->SetText(size_t(bill.FindColumnByCaption("项目名称")), name);
      w->Session().SectionModified = true;
      ids_.push_back(w->Session().Tree.focused->specialty->FileId);
    }
    io_.inputs = {file_};
    main_->SaveOpenProject();  // what 保存 runs
    ASSERT_TRUE(fs::exists(file_));
    stem_ = w->Session().ProjectName;
    Close();
  }

  // Damages the second specialty's file inside the saved project file; returns its bill
  // section's bytes as they now are (the whole file for a damaged directory).
  std::string DamageSecond(Damage how) {
    const std::string folder = env_.root + "unpacked/";
    fs::remove_all(folder);
    std::string error;
    EXPECT_TRUE(UnzipFile(env_.ctx->zipSignatures, file_, folder, "", &error)) << error;
    const std::string path = folder + stem_ + "/" + ids_[1];
    TLHSingleFile f;
    f.SetFileName(path);
    EXPECT_TRUE(f.ReadDirectory()) << f.LastError();
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(path, bytes));
    if (how == Damage::RecordCount) {
      const int32_t many = 1000;
      std::memcpy(bytes.data() + f.Section.Offset + 8, &many, 4);
    } else {
      const int64_t far = int64_t(bytes.size()) + 4096;
      std::memcpy(bytes.data() + 48, &far, 8);  // the Section entry's offset
    }
    EXPECT_TRUE(WriteFileAtomic(path, bytes));
    EXPECT_TRUE(ZipProject(env_.ctx->zipSignatures, file_, "", stem_, folder, &error)) << error;
    return how == Damage::RecordCount ? bytes.substr(size_t(f.Section.Offset), size_t(f.Section.Size))
                                      : bytes;
  }
  // The same, read from the saved project file.
  std::string StoredSecond(Damage how) {
    const std::string folder = env_.root + "stored/";
    fs::remove_all(folder);
    std::string error;
    EXPECT_TRUE(UnzipFile(env_.ctx->zipSignatures, file_, folder, "", &error)) << error;
    const std::string path = folder + stem_ + "/" + ids_[1];
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(path, bytes));
    if (how == Damage::DirectoryPastTheEnd) return bytes;
    TLHSingleFile f;
    f.SetFileName(path);
    EXPECT_TRUE(f.ReadDirectory()) << f.LastError();
    return bytes.substr(size_t(f.Section.Offset), size_t(f.Section.Size));
  }

  TFrmChild* Open() {
    io_.shown.clear();
    io_.inputs = {file_, "246"};
    main_->N_OpenPrjClick();
    return main_->ProjectWindow();
  }
  // Clicks the specialty `i` in the project tree and shows its bill page.
  TreeList& SelectBill(TFrmChild& w, int i) {
    QTreeWidget* tree = w.TreeListProject();
    ClickTreeItem(tree, tree->topLevelItem(0)->child(0)->child(i));
    w.PageControl("pgc_Main")->setCurrentWidget(w.findChild<QWidget*>("ts_SubSection"));
    return *w.Session().Grid("TreeList_Section");
  }
  static std::vector<std::string> Names(const TreeList& bill) {
    std::vector<std::string> out;
    const int c = bill.FindColumnByCaption("项目名称");
    for (TreeListNode* n : bill.PreOrder()) out.push_back(n->Text(size_t(c)));
    return out;
  }
  std::vector<std::string> Shown(const char* kind) const {
    std::vector<std::string> out;
    for (const auto& m : io_.shown)
      if (m.kind == kind) out.push_back(m.text);
    return out;
  }
  void Close() {
    io_.answers = {Answer::No};
    main_->N_ClosePrjClick();
    QApplication::processEvents();
  }

  SessionEnv env_;
  ScriptedUserIO io_;
  TMainWindowOptions o_;
  std::unique_ptr<TfrmMain> main_;
  std::string file_ = env_.root + "图书馆.LH";
  std::string stem_;
  std::vector<std::string> ids_;
};

TEST_F(DamagedSection, ADamagedBillIsNamedAndASaveKeepsItUnlessTheUserReplacesIt) {
  MakeProject();
  const std::string damaged = DamageSecond(Damage::RecordCount);

  TFrmChild* w = Open();
  ASSERT_NE(w, nullptr);
  // The good specialty beside it: its bill, no message.
  io_.shown.clear();
  EXPECT_EQ(Names(SelectBill(*w, 0)), std::vector<std::string>{"土方开挖"});
  EXPECT_TRUE(io_.shown.empty());
  // The damaged one: told by name, its page empty.
  TreeList& bill = SelectBill(*w, 1);
  EXPECT_EQ(Shown("inform"),
            std::vector<std::string>{
                "工程文件“图书馆.LH”中专业工程“安装”的以下数据已损坏，不能读取：\n"
                "    分部分项工程量清单\n\n"
                "这些页面显示为空。保存时文件中原有的这些数据保持不变；在这些页面中录入的内容只有"
                "在您确认替换后才会写入。"});
  EXPECT_EQ(bill.Count(), 0u);

  // Saving without typing anything: no question, the damaged bytes stay.
  io_.shown.clear();
  io_.inputs.clear();
  main_->SaveOpenProject();  // what 保存 runs
  EXPECT_TRUE(Shown("yesno").empty());
  EXPECT_EQ(StoredSecond(Damage::RecordCount), damaged);

  // A row typed into the empty page and saved: asked, No keeps the damaged bytes.
  TreeListNode* row = w->Session().AppendRow(bill);
  ASSERT_NE(row, nullptr);
  row->SetText(size_t(bill.FindColumnByCaption("项目名称")), "新录入");
  w->Session().SectionModified = true;
  io_.shown.clear();
  io_.answers = {Answer::No};
  main_->SaveOpenProject();  // what 保存 runs
  EXPECT_EQ(Shown("yesno"),
            std::vector<std::string>{
                "工程文件“图书馆.LH”中专业工程“安装”的“分部分项工程量清单”数据已损坏。\n\n"
                "是否用页面上现有的内容替换它？\n"
                "选“是”：损坏的数据被页面上的内容替换；\n"
                "选“否”：文件中原有的数据保持不变，页面上的内容不保存。"});
  EXPECT_EQ(StoredSecond(Damage::RecordCount), damaged);

  // Yes replaces it: the typed row is the specialty's bill from now on.
  io_.shown.clear();
  io_.answers = {Answer::Yes};
  main_->SaveOpenProject();  // what 保存 runs
  EXPECT_EQ(Shown("yesno").size(), 1u);
  EXPECT_NE(StoredSecond(Damage::RecordCount), damaged);
  Close();

  w = Open();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Names(SelectBill(*w, 1)), std::vector<std::string>{"新录入"});
  EXPECT_EQ(Names(SelectBill(*w, 0)), std::vector<std::string>{"土方开挖"});
  EXPECT_TRUE(Shown("inform").empty());
}

TEST_F(DamagedSection, AFileWhoseDirectoryIsDamagedIsNamedAndNeverWritten) {
  MakeProject();
  const std::string damaged = DamageSecond(Damage::DirectoryPastTheEnd);

  TFrmChild* w = Open();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Names(SelectBill(*w, 0)), std::vector<std::string>{"土方开挖"});
  io_.shown.clear();
  TreeList& bill = SelectBill(*w, 1);
  // Named in Chinese with the user's file, never the work folder's path.
  const std::vector<std::string> told = Shown("inform");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0],
            "工程文件“图书馆.LH”中专业工程“安装”的数据已损坏（“分部分项工程量清单”的位置超出了文件），"
            "不能读取。\n\n该工程的页面显示为空，在其中所做的修改不会保存，文件中原有的数据保持不变。");
  EXPECT_EQ(bill.Count(), 0u);  // not the first specialty's rows either

  // Typing there and saving: the file is left byte for byte; leaving it is never refused.
  TreeListNode* row = w->Session().AppendRow(bill);
  ASSERT_NE(row, nullptr);
  row->SetText(size_t(bill.FindColumnByCaption("项目名称")), "新录入");
  w->Session().SectionModified = true;
  io_.shown.clear();
  main_->SaveOpenProject();  // what 保存 runs
  EXPECT_EQ(Shown("inform"), std::vector<std::string>{"保存成功！"});
  EXPECT_EQ(StoredSecond(Damage::DirectoryPastTheEnd), damaged);
  EXPECT_EQ(Names(SelectBill(*w, 0)), std::vector<std::string>{"土方开挖"});
}

}  // namespace
}  // namespace tl::test
