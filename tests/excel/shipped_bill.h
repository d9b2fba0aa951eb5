#pragma once
// A project over the shipped program folder for the Excel window tests: a specialty whose
// 分部分项工程量清单 holds one 一级分部 and eight priced 清单 rows, saved to a .LH file and opened
// again in a project window, as a user finds it the next day.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tenderloom/base/tree_list.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/excel/ui/excel_import_dialog.h"
#include "tenderloom/project/project_save.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/new_project_rules.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/temp_folder.h"
#include "tests/ui/project_window/childwin_env.h"

namespace tl::test {

// A scripted user that also notes the icon of each message (info, warning, error), and can look
// at the window while a question is up.
struct IconUserIO : ScriptedUserIO {
  std::vector<MsgKind> kinds;  // one per "inform" in shown, in order
  std::function<void()> whileAsked;  // runs while an 确定/取消 question is up
  void Inform(const std::string& text, const std::string& caption, MsgKind kind) override {
    ScriptedUserIO::Inform(text, caption, kind);
    kinds.push_back(kind);
  }
  bool AskOkCancel(const std::string& text, const std::string& caption) override {
    if (whileAsked) whileAsked();
    return ScriptedUserIO::AskOkCancel(text, caption);
  }
};

// Every file under `folder` with its bytes.
inline std::map<std::string, std::string> FilesUnder(const std::string& folder) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> out;
  if (!fs::exists(folder)) return out;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    out[fs::relative(e.path(), folder).string()] = bytes.str();
  }
  return out;
}

// The bill's rows as the user sees them: 类别 (stored), 项目编码, 项目名称, 计量单位, 工程量, 综合单价.
inline std::vector<std::vector<std::string>> BillRows(const TreeList& bill) {
  std::vector<size_t> cols;
  for (const char* key : {"类型", "项目编码", "项目名称", "单位", "数量", "单价"})
    cols.push_back(size_t(bill.FindColumnBySaveKey(key)));
  std::vector<std::vector<std::string>> out;
  for (TreeListNode* n : bill.PreOrder()) {
    std::vector<std::string> row;
    for (size_t c : cols) row.push_back(n->Text(c));
    out.push_back(std::move(row));
  }
  return out;
}

// The depth of each of the bill's rows in tree order (0: the top level).
inline std::vector<int> BillDepths(const TreeList& bill) {
  std::vector<int> out;
  for (TreeListNode* n : bill.PreOrder()) out.push_back(n->Level());
  return out;
}

class ShippedBillProject {
 public:
  // The shipped program folder (made by the build), on the tender or the bid side; `keyForm`
  // makes the bill page's 导入Excel face run the key form (the page's MH setting).
  // `billStandard` ("0" 国标, "1" 非国标; empty: as shipped) is written into the copy's
  // Config.ini.
  ShippedBillProject(const char* prefix, bool tender, bool keyForm = false,
                     const std::string& billStandard = "") {
    namespace fs = std::filesystem;
    const std::string data = std::string(TL_BINARY_DIR) + "/data/";
    EXPECT_TRUE(fs::exists(data + "GridColumns.ini")) << data;
    root = MakeFreshTempFolder(prefix, true);
    app = root + "app/";
    CopyFolder(data, app);
    if (keyForm || !billStandard.empty()) {
      IniFile config(app + "Config.ini");
      if (keyForm) config.WriteBool("ZMH", "ts_SubSection", true);
      if (!billStandard.empty()) config.WriteString("MoBan", "Type", billStandard);
      EXPECT_TRUE(config.UpdateFile());
    }
    ctx = std::make_unique<AppContext>(app, root + "cache");
    ctx->setInfo.TenderSide = tender;
    ctx->LoadAppSettings();
    fs::create_directories(ctx->TempDir());
    file = root + "城东小学教学楼.LH";
  }
  ~ShippedBillProject() {
    window.reset();
    ctx.reset();
    RemoveTempFolder(root);
  }

  // The bill's rows as made by Create.
  static std::vector<std::vector<std::string>> NineRows() {
    std::vector<std::vector<std::string>> rows = {{"1", "", "土石方工程", "", "", ""}};
    const char* items[][5] = {{"010101001001", "平整场地", "m2", "1250", "3.52"},
                              {"010101002001", "挖一般土方", "m3", "980.5", "28.6"},
                              {"010103001001", "回填方", "m3", "420", "18.75"},
                              {"010401001001", "砖基础", "m3", "36.8", "412.3"},
                              {"010501001001", "垫层", "m3", "12.4", "486"},
                              {"010501003001", "独立基础", "m3", "64.2", "532.8"},
                              {"010502001001", "矩形柱", "m3", "28.6", "598.4"},
                              {"010503002001", "矩形梁", "m3", "31.5", "575.2"}};
    for (const auto& i : items) rows.push_back({"8", i[0], i[1], i[2], i[3], i[4]});
    return rows;
  }

  // A new project with one unit and its specialty, the nine rows typed into its bill, saved
  // and closed. `depths` (one per row; none: every row at the top level) puts a row under the
  // last row one level up, as a bill read from an interchange file holds its rows.
  void Create(const std::vector<std::vector<std::string>>& rows = NineRows(),
              const std::vector<int>& depths = {}) {
    TPrjAttri attri;
    attri.ProjectName = "城东小学教学楼";
    attri.BuildCompany = "城东建设投资有限公司";
    attri.PasswordDigest = PasswordDigestOf("1");
    window = Show(TFrmChild::Open(*ctx, io, &attri, "", ""));
    ASSERT_NE(window, nullptr);
    window->ActNewProgramExecute();
    window->ActNewUnitAExecute();
    ASSERT_EQ(window->Session().Tree.focused->level, 2);
    ShowBillPage();
    TProjectSession& s = window->Session();
    TreeList& bill = Bill();
    std::vector<TreeListNode*> path;  // the last row at each depth
    for (size_t k = 0; k < rows.size(); ++k) {
      const auto& r = rows[k];
      const size_t depth = k < depths.size() ? size_t(depths[k]) : 0;
      ASSERT_LE(depth, path.size());
      TreeListNode* n = depth == 0 ? s.AppendRow(bill) : bill.AddChild(path[depth - 1]);
      ASSERT_NE(n, nullptr);
      if (depth > 0) {
        s.GridBinder->InitRowFlag(n);
        TTreeListRW::RenumberSequence(n);
      }
      path.resize(depth);
      path.push_back(n);
      const char* keys[] = {"类型", "项目编码", "项目名称", "单位", "数量", "单价"};
      for (size_t i = 0; i < r.size(); ++i)
        n->SetText(size_t(bill.FindColumnBySaveKey(keys[i])), r[i]);
    }
    s.SectionModified = true;
    ASSERT_EQ(BillRows(bill), rows);
    if (!depths.empty()) ASSERT_EQ(BillDepths(bill), depths);
    SaveAndClose();
  }

  // Saves the open project to its file and closes the window (no further question).
  void SaveAndClose() {
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(SaveProject(window->Session(), window->SaveServices, false, false, file, false,
                            ".LH"));
    io.answers = {Answer::No};
    ASSERT_TRUE(window->close());
    window.reset();
  }

  // Opens the saved file as 打开 does and shows the specialty's bill page, clicked through the
  // project tree and the page tab.
  void Reopen() {
    std::string error;
    ASSERT_TRUE(UnzipFile(ctx->zipSignatures, file, ctx->WorkDir(), "", &error)) << error;
    window = Show(TFrmChild::Open(*ctx, io, nullptr, file, "1"));
    ASSERT_NE(window, nullptr);
    QTreeWidget* tree = window->TreeListProject();
    QTreeWidgetItem* spec = tree->topLevelItem(0)->child(0)->child(0);
    ASSERT_NE(spec, nullptr);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(spec).center());
    ASSERT_EQ(window->Session().Tree.focused->level, 2);
    ShowBillPage();
  }

  void ShowBillPage() {
    QTabWidget* pgc = window->PageControl("pgc_Main");
    ASSERT_NE(pgc, nullptr);
    QWidget* page = pgc->findChild<QWidget*>("ts_SubSection");
    ASSERT_NE(page, nullptr);
    pgc->setCurrentWidget(page);
    QApplication::processEvents();
    ASSERT_EQ(window->Session().GridBinder->GetTreeList(), &Bill());
  }

  TreeList& Bill() { return *window->Session().Grid("TreeList_Section"); }

  // What makes up the project on disk: the saved file and the working files.
  std::map<std::string, std::string> Files() {
    auto files = FilesUnder(ctx->WorkDir());
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files["(saved) " + file] = bytes.str();
    return files;
  }

  std::string root, app, file;
  std::unique_ptr<AppContext> ctx;
  IconUserIO io;
  std::unique_ptr<TFrmChild> window;

 private:
  std::unique_ptr<TFrmChild> Show(std::unique_ptr<TFrmChild> w) {
    if (!w) return w;
    w->ChooseDiscipline = [](int& i) {
      i = 0;
      return true;
    };
    w->resize(1280, 760);
    w->show();
    return w;
  }
};

// What the progress dialog showed after 确定.
struct Progress {
  std::string processed, imported;
  std::string notes;      // the lines under the counts (mmNotes)
  bool formBack = false;  // the import form came back (the import brought nothing)
};

// 导入Excel's face with `workbook`: 自动设置 (then `inForm`, when given) and 确定 in the form,
// 确定 in the progress dialog; then 确定 again when the import ran to its end, or 取消 in the form
// when it came back. Returns once every step has run. `menuItem` (an item of the face's
// drop-down, "ExcelAct3"): that item chosen instead of the face.
inline Progress ImportThroughTheFace(
    ShippedBillProject& p, const std::string& workbook,
    const std::function<void(excel::TfrmImport&)>& inForm = nullptr,
    const char* menuItem = nullptr) {
  Progress seen;
  auto* button = p.window->findChild<QToolButton*>("ts_SubSection_ImportExcel");
  EXPECT_NE(button, nullptr);
  if (!button) return seen;
  EXPECT_EQ(button->text(), "导入Excel");
  p.io.inputs.push_back(workbook);
  bool formShown = false, stepsDone = false;
  QTimer::singleShot(0, [&] {
    QPointer<excel::TfrmImport> f = qobject_cast<excel::TfrmImport*>(QApplication::activeModalWidget());
    if (!f) {
      stepsDone = true;
      return;
    }
    formShown = true;
    QTest::mouseClick(f->findChild<QPushButton*>("btnAuto"), Qt::LeftButton);
    if (inForm) inForm(*f);
    QTimer::singleShot(0, [&, f] {
      auto* prog = qobject_cast<excel::TfrmExcelProgress*>(QApplication::activeModalWidget());
      if (!prog) {
        stepsDone = true;
        return;
      }
      auto* ok = prog->findChild<QPushButton*>("btnOk");
      QTest::mouseClick(ok, Qt::LeftButton);
      seen.processed = prog->findChild<QLabel*>("lbProcessed")->text().toStdString();
      seen.imported = prog->findChild<QLabel*>("lbImported")->text().toStdString();
      seen.notes = prog->findChild<QPlainTextEdit*>("mmNotes")->toPlainText().toStdString();
      if (prog->isVisible() && ok->text() == "确定") {
        QTest::mouseClick(ok, Qt::LeftButton);
        stepsDone = true;
        return;
      }
      // Ended without its closing 确定: when the import brought nothing the form comes back
      // (once the progress dialog's loop has ended); cancelled, it closes.
      auto formBack = std::make_shared<std::function<void(int)>>();
      *formBack = [&, f, formBack](int tries) {
        if (f && f->isVisible() && QApplication::activeModalWidget() == f) {
          seen.formBack = true;
          QTest::mouseClick(f->findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
          stepsDone = true;
        } else if (!f || tries == 0) {
          stepsDone = true;
        } else {
          QTimer::singleShot(10, [formBack, tries] { (*formBack)(tries - 1); });
        }
      };
      QTimer::singleShot(0, [formBack] { (*formBack)(100); });
    });
    QTest::mouseClick(f->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
  });
  if (menuItem) {
    QAction* item = button->menu() ? button->menu()->findChild<QAction*>(menuItem) : nullptr;
    EXPECT_NE(item, nullptr) << menuItem;
    if (item) item->trigger();
  } else {
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, button->height() / 2));
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return stepsDone; }));
  EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
  EXPECT_TRUE(formShown);
  return seen;
}

}  // namespace tl::test
