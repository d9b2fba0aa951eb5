#pragma once
// What the file-command tests share: a program folder seeded from the shipped data, the program
// started over it, modal dialogs answered step by step, and small file helpers.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tenderloom/app/app_start.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/projectfiles/package_job.h"
#include "tenderloom/projectfiles/zip_signatures.h"
#include "tenderloom/ui/dialogs/frm_new_prj.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/widgets/tree_list_model.h"
#include "tests/common/project_container.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/shared_qapp.h"
#include "tests/common/temp_folder.h"

namespace tl::test {

namespace fs = std::filesystem;

// A one-page PDF (poppler rebuilds the cross-reference table it lacks).
inline const std::string kOnePagePdf =
    "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
    "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
    "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>endobj\n"
    "trailer<</Size 4/Root 1 0 R>>\n%%EOF\n";

inline std::string ReadBytes(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
inline void WriteBytes(const std::string& p, const std::string& bytes) {
  fs::create_directories(fs::path(p).parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}
inline std::string RunShell(const std::string& command) {
  std::string out;
  if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Runs steps on whatever modal window is up, one per timer tick. A step returns false to be
// asked again on a later tick (waiting for something). Each step is taken off the list before it
// runs, so a step that opens a nested modal loop lets the next steps act inside it.
class ModalSteps {
 public:
  using Step = std::function<bool(QWidget* modal)>;
  explicit ModalSteps(std::vector<Step> steps) : steps_(steps.begin(), steps.end()) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (++ticks_ > 9000) {  // 90 s
        timer_.stop();
        ADD_FAILURE() << "modal steps left: " << steps_.size();
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
        return;
      }
      QWidget* modal = QApplication::activeModalWidget();
      if (busy_ || !modal || !modal->isVisible() || steps_.empty()) return;
      Step s = std::move(steps_.front());
      steps_.pop_front();
      // Run outside this timer's slot: Qt does not fire a timer again while its slot runs, and
      // a step may open a nested modal loop in which the next steps must act.
      busy_ = true;
      QTimer::singleShot(0, [this, s = std::move(s)]() mutable {
        busy_ = false;
        QWidget* m = QApplication::activeModalWidget();
        if (!m || !s(m)) steps_.push_front(std::move(s));
      });
    });
    timer_.start(10);
  }
  bool done() const { return steps_.empty(); }

 private:
  std::deque<Step> steps_;
  QTimer timer_;
  int ticks_ = 0;
  bool busy_ = false;
};

// A step that acts only on a modal window of type W.
template <class W>
ModalSteps::Step On(std::function<bool(W*)> act) {
  return [act](QWidget* modal) {
    auto* w = qobject_cast<W*>(modal);
    return w && act(w);
  };
}

// A step that clicks the push button `name` of the modal window once it is enabled.
inline ModalSteps::Step ClickWhenEnabled(const char* name) {
  return [name](QWidget* modal) {
    auto* b = modal->findChild<QPushButton*>(name);
    if (!b || !b->isEnabled() || !b->isVisible()) return false;
    QTest::mouseClick(b, Qt::LeftButton);
    return true;
  };
}

// The scripted user, who can also look at the program when a message comes (before it is
// recorded).
struct WatchingUserIO : ScriptedUserIO {
  std::function<void(const std::string& text)> onInform;
  void Inform(const std::string& text, const std::string& caption, MsgKind kind) override {
    if (onInform) onInform(text);
    ScriptedUserIO::Inform(text, caption, kind);
  }
};

class ProgramFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    SharedApp("mainwin_files_tests");
    root_ = MakeFreshTempFolder("tl_mainwin_files_");
    home_ = root_ + "home/";
    fs::create_directories(home_);
    fs::create_directories(root_ + "cache");
    setenv("TENDERLOOM_HOME", home_.c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_ + "cache").c_str(), 1);
    setenv("TL_DATA_DIR", TL_BINARY_DIR "/data", 1);
    options_.io = &io_;
    options_.window.maximizeOnShow = false;
    options_.window.keyLibraryPath = TL_BINARY_DIR "/Crypt.dll";
    options_.showSplash = false;
  }
  void TearDown() override {
    RemoveTempFolder(root_);
    unsetenv("TENDERLOOM_HOME");
  }

  StartResult Start() {
    StartResult r = StartTenderloom({}, options_);
    EXPECT_TRUE(r.mainWindow) << r.error;
    if (r.mainWindow) {
      r.mainWindow->show();
      r.mainWindow->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(r.mainWindow.get()));
    }
    return r;
  }
  // Seeds the program folder (first start) and switches it to the bid edition.
  void UseBidEdition() {
    if (!fs::exists(home_ + "setinfo.bid")) {
      StartResult first = Start();
      first.mainWindow->close();
    }
    fs::copy_file(home_ + "setinfo.bid", home_ + "setinfo", fs::copy_options::overwrite_existing);
  }
  void SetConfig(const char* section, const char* key, const std::string& value) {
    IniFile ini(home_ + "Config.ini");
    ini.WriteString(section, key, value);
    ASSERT_TRUE(ini.UpdateFile());
  }

  static void ClickButton(TfrmMain& w, const char* name) {
    QToolBar* bar = w.findChild<QToolBar*>("ToolBar2");
    ASSERT_NE(bar, nullptr);
    QWidget* button = bar->widgetForAction(w.Action(name));
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->isEnabled()) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  void CloseProject(TfrmMain& w) {
    io_.answers.push_front(Answer::No);
    w.N_ClosePrjClick();
    QApplication::processEvents();
    ASSERT_EQ(w.ProjectWindow(), nullptr);
  }
  // A tender project with one unit, one specialty and one bill row, its required information
  // filled.
  TFrmChild* NewTenderProject(TfrmMain& w, const QString& name, const QString& password) {
    ModalSteps steps({On<TfrmPrjName>([name, password](TfrmPrjName* form) {
      form->Field("edtPrjName")->setText(name);
      form->Field("edtFirstCompany")->setText(QString::fromUtf8("市城建局"));
      for (const char* field : {"edtGcpw1", "edtGcpw2", "edtSectionpw1", "edtSectionpw2"})
        QTest::keyClicks(form->Field(field), password);
      QTest::mouseClick(form->findChild<QPushButton*>("BtnOk"), Qt::LeftButton);
      return true;
    })});
    ClickButton(w, "Btn_NewPrj");
    EXPECT_TRUE(steps.done());
    TFrmChild* child = w.ProjectWindow();
    if (!child) return nullptr;
    child->ChooseDiscipline = [](int& i) {
      i = 2;
      return true;
    };
    child->ActNewProgramExecute();
    child->ActNewUnitAExecute();
    child->PageControl("pgc_Main")->setCurrentWidget(child->findChild<QWidget*>("ts_SubSection"));
    TProjectSession& s = child->Session();
    TreeList& bill = *s.Grid("TreeList_Section");
    TreeListNode* row = s.AppendRow(bill);
    const int nameColumn = bill.FindColumnByCaption("项目名称");
    if (row && nameColumn >= 0) row->SetText(size_t(nameColumn), "配电箱");
    s.SectionModified = true;
    FillRequiredInfo(s, "招标");
    return child;
  }
  // 新建 of 教学楼 (the project password `password`), saved through the save dialog as `file`
  // (the window stays open).
  void NewProjectSavedAs(TfrmMain& w, const std::string& file, const QString& password = "135") {
    ASSERT_NE(NewTenderProject(w, "教学楼", password), nullptr);
    io_.inputs = {file};
    ClickButton(w, "btn_save");
    ASSERT_TRUE(fs::is_regular_file(file));
  }
  // 新建 of 教学楼, its tender file generated as `file`.
  void NewProjectGeneratedAs(TfrmMain& w, const std::string& file) {
    ASSERT_NE(NewTenderProject(w, "教学楼", "135"), nullptr);
    io_.inputs = {file};
    ClickButton(w, "Btn_ToFile");
    ASSERT_TRUE(fs::is_regular_file(file));
  }
  static void FillRequiredInfo(TProjectSession& s, const char* side) {
    TreeList& info = *s.Grid("TreeList_ProjectInfo");
    for (TreeListNode* n : info.PreOrder())
      if (n->Text(4) == side && n->Text(1).empty()) n->SetText(1, "1");
  }
  // What was said since io_.shown was cleared (not the questions); with `icons` each with its
  // icon: "[warning] …" or "[info] …".
  std::vector<std::string> Informed(bool icons = false) const {
    std::vector<std::string> out;
    for (const auto& m : io_.shown)
      if (m.kind == "inform")
        out.push_back((!icons                       ? ""
                       : m.icon == MsgKind::Warning ? "[warning] "
                                                    : "[info] ") +
                      m.text);
    return out;
  }
  std::vector<std::string> InformedWithIcons() const { return Informed(true); }
  bool Shown(const std::string& text) const {
    for (const auto& m : io_.shown)
      if (m.text == text) return true;
    return false;
  }
  // "保存成功！", with where the project was saved when that is not the file the user opened
  // (the bid project kept in 投标文件/: "保存成功！\n工程已保存到“…”。").
  bool ShownSaved() const {
    const std::string where = "保存成功！\n工程已保存到“";
    for (const auto& m : io_.shown)
      if (m.text == "保存成功！" || m.text.compare(0, where.size(), where) == 0) return true;
    return false;
  }
  // The questions with 是, 否 and 取消 shown since io_.shown was last cleared.
  std::vector<std::string> Questions() const {
    std::vector<std::string> out;
    for (const auto& m : io_.shown)
      if (m.kind == "yesnocancel") out.push_back(m.text);
    return out;
  }
  // 打开 with `file` and the project password; `answer` is given to a question when one comes.
  TFrmChild* OpenWith(TfrmMain& w, const std::string& file, const std::string& password,
                      std::optional<Answer> answer) {
    io_.shown.clear();
    io_.answers.clear();
    if (answer) io_.answers = {*answer};
    io_.inputs = {file, password};
    ClickButton(w, "Btn_OpenPrj");
    return w.ProjectWindow();
  }
  // The first specialty's bill shown, and the text of its first row under `caption` ("(no row)"
  // when the bill is empty).
  static std::string FirstBillCell(TFrmChild& child, const char* caption) {
    QTreeWidget* tree = child.TreeListProject();
    tree->setCurrentItem(tree->topLevelItem(0)->child(0)->child(0));
    child.PageControl("pgc_Main")->setCurrentWidget(child.findChild<QWidget*>("ts_SubSection"));
    TreeList& bill = *child.Session().Grid("TreeList_Section");
    if (bill.TopCount() == 0) return "(no row)";
    return bill.Top(0)->Text(size_t(bill.FindColumnByCaption(caption)));
  }
  // `price` typed over the 综合单价 of the bill's first row in the cell's editor, then Enter.
  static void TypeFirstBillPrice(TFrmChild& child, const char* price) {
    TreeList& bill = *child.Session().Grid("TreeList_Section");
    ASSERT_GT(bill.TopCount(), 0u);
    QTreeView* view = child.GridView("TreeList_Section");
    auto* model = qobject_cast<TTreeListModel*>(view->model());
    const QModelIndex cell = model->IndexOf(bill.Top(0), bill.FindColumnByCaption("综合单价(元)"));
    view->setFocus();
    view->setCurrentIndex(cell);
    view->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(cell));
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, price);
    QTest::keyClick(editor, Qt::Key_Return);
  }
  // The tender side, supplements offered: 办公楼 (password 135) generated as `tender` with the
  // bill's row 挖一般土方 856.4 m3, then its first supplement `supplement` with 900. Generating
  // the supplement copies it over the tender file: the tender file's bytes are put back
  // afterwards, as the bidder received them.
  void MakeTenderAndSupplement(const std::string& tender, const std::string& supplement) {
    {
      StartResult first = Start();  // seeds the program folder
      first.mainWindow->close();
    }
    SetConfig("Other", "NeedMend", "1");
    fs::create_directories(fs::path(tender).parent_path());
    fs::create_directories(fs::path(supplement).parent_path());
    StartResult r = Start();
    ASSERT_TRUE(r.mainWindow);
    TfrmMain& w = *r.mainWindow;
    TFrmChild* child = NewTenderProject(w, "办公楼", "135");
    ASSERT_NE(child, nullptr);
    TProjectSession& s = child->Session();
    TreeList& bill = *s.Grid("TreeList_Section");
    ASSERT_EQ(bill.TopCount(), 1u);
    for (auto [caption, text] :
         {std::pair{"项目编码", "010101002001"}, std::pair{"项目名称", "挖一般土方"},
          std::pair{"计量单位", "m3"}, std::pair{"工程量", "856.4"}})
      bill.Top(0)->SetText(size_t(bill.FindColumnByCaption(caption)), text);
    s.SectionModified = true;
    io_.inputs = {tender};
    ClickButton(w, "Btn_ToFile");
    ASSERT_TRUE(fs::is_regular_file(tender));
    const std::string tenderBytes = ReadBytes(tender);
    TreeList& again = *s.Grid("TreeList_Section");
    ASSERT_EQ(again.TopCount(), 1u);
    again.Top(0)->SetText(size_t(again.FindColumnByCaption("工程量")), "900");
    s.SectionModified = true;
    io_.inputs = {supplement};
    ClickButton(w, "Btn_ToFile");
    ASSERT_TRUE(fs::is_regular_file(supplement));
    EXPECT_EQ(r.ctx->setInfo.FileState, 2);  // the first supplement
    WriteBytes(tender, tenderBytes);
    CloseProject(w);
    EXPECT_TRUE(w.close());
  }
  // The bid side: `tender` (from MakeTenderAndSupplement) opened, its item priced 25.5 and
  // saved as the bid project `bidProject`.
  void SaveBidProject(const std::string& tender, const std::string& bidProject) {
    UseBidEdition();
    StartResult r = Start();
    ASSERT_TRUE(r.mainWindow);
    TfrmMain& w = *r.mainWindow;
    TFrmChild* child = OpenWith(w, tender, "135", std::nullopt);
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(FirstBillCell(*child, "工程量"), "856.4");
    ASSERT_NO_FATAL_FAILURE(TypeFirstBillPrice(*child, "25.5"));
    FillRequiredInfo(child->Session(), "投标");
    io_.shown.clear();
    ClickButton(w, "btn_save");
    ASSERT_TRUE(ShownSaved());
    ASSERT_TRUE(fs::is_regular_file(bidProject));
    CloseProject(w);
    EXPECT_TRUE(w.close());
  }

  // The bid package `package` (.tbs, password kq5837) holding `bidProject` as bid.LH with its
  // report PDF bid.pdf and the manifest that names them (GB2312: the names in it are ASCII).
  void MakeBidPackage(const std::string& bidProject, const std::string& package) {
    const std::string pack = root_ + "pack/";
    fs::create_directories(pack);
    fs::copy_file(bidProject, pack + "bid.LH", fs::copy_options::overwrite_existing);
    WriteBytes(pack + "bid.pdf", "%PDF-1.4 the package's report");
    WriteBytes(pack + "BusConf.xml",
               "<?xml version=\"1.0\" encoding=\"GB2312\"?><BusConf prjname=\"\"><files>"
               "<file name=\"bid.LH\" location=\"\" type=\".LH\" description=\"\"/>"
               "<file name=\"bid.pdf\" location=\"\" type=\".pdf\" description=\"\"/>"
               "</files></BusConf>");
    ASSERT_TRUE(PackFiles(pack, {"BusConf.xml", "bid.LH", "bid.pdf"}, package));
  }

  std::string root_, home_;
  WatchingUserIO io_;
  StartOptions options_;
};

}  // namespace tl::test
