// Every command that writes a file the user names, over an earlier file of that name (the export
// already sent to the other party): on a disk that cannot take the new file, the earlier one stays
// byte for byte, nothing half-written is left beside it, and the user hears the disk's reason in
// the words the unpackings use; with room, the one question about the existing file is asked and
// the file is replaced by the whole new one.
//
// The roads, one line each in the table below: 导出标准接口数据 (the standard-interface exporter:
// this program's binary folder has no interchange library), 导出Excel, 导出模板, a résumé's 导出,
// the check result's 导出到Excel, 综合单价分析's 导出Excel, 保存 into a chosen file, 导出标书,
// 生成招标文件, the PDF window's 另存为 and its 打印 to a file, the batch's PDF when there is no
// printer, 生成文件 of the package edition and 生成投标文件; the rule editor's 保存 and 导出. And
// the copy of a supplement over the tender file generated before it, in a test of its own.
#include <fcntl.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QPrinter>
#include <QPushButton>
#include <algorithm>
#include <iostream>
#include <type_traits>

#include "files_test_support.h"
#include "roles/ui/role_editor.h"
#include "tenderloom/checks/ui/frm_check_result.h"
#include "tenderloom/checks/ui/frm_compare_price.h"
#include "tenderloom/projectfiles/package_job.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/projectfiles/zip_signatures.h"
#include "tenderloom/reports/print_all.h"
#include "tenderloom/reports/ui/pdf_reader_form.h"
#include "tenderloom/reports/ui/pdf_reader_view.h"
#include "tests/common/root_proof.h"
#include "tests/reports/batch/batch_test_util.h"

namespace tl::test {
namespace {

// A one-page PDF (poppler rebuilds the cross-reference table it lacks).
const std::string kPagePdf =
    "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
    "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
    "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>endobj\n"
    "trailer<</Size 4/Root 1 0 R>>\n%%EOF\n";

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A report presenter without a printer: the batch offers one PDF instead.
struct NoPrinter : reports::IReportPresenter {
  void ShowDesigner(reports::ReportEngine&, const std::string&) override {}
  void ShowPreview(reports::PreparedReport, const std::string&, bool) override {}
  void Print(reports::PreparedReport, const std::string&) override {}
  bool HasPrinter() override { return false; }
};

class WholeReplacement : public ProgramFolder {
 protected:
  void SetUp() override {
    ProgramFolder::SetUp();
    disk_ = root_ + "盘/";
    fs::create_directories(disk_);
    shownPdf_ = root_ + "报表/已生成.pdf";
    WriteBytes(shownPdf_, kPagePdf);
  }

  // One command that writes a file the user names.
  struct Road {
    const char* name;
    const char* file;                    // its name in the folder of the disk
    std::vector<std::string> questions;  // asked with room and without ("{}": the file's path)
    std::deque<Answer> answers;          // to them
    std::string failed;                  // what the user hears when the disk takes nothing
    std::string done;                    // what the user hears when it is written ("": nothing)
    std::function<void(TfrmMain&, const std::string& target)> take;
    // A check of the new file beyond "not the earlier one" ("" when it holds).
    std::function<std::string(const std::string& target)> isNew;
    // The earlier file's bytes where the command reads it (an earlier package it updates);
    // empty: a text of its own.
    std::function<std::string()> earlierFile;
  };

  // `road` over an earlier file on a tmpfs that is full, then with room again. False (printed)
  // where this machine cannot mount one.
  bool Take(TfrmMain& w, const Road& road) {
    test::SmallDisk disk(disk_, "size=8m");
    if (!disk.ok()) {
      std::cout << "[ passed over ] " << road.name << ": no small disk can be mounted here\n";
      return false;
    }
    const std::string target = disk_ + road.file;
    std::string earlier =
        road.earlierFile ? road.earlierFile()
                         : "上次写出、已交给对方的“" + std::string(road.file) + "”\n";
    while (!road.earlierFile && earlier.size() < 4000) earlier += earlier;
    WriteBytes(target, earlier);
    FillDisk(disk_ + "填满");
    for (bool room : {false, true}) {
      SCOPED_TRACE(room ? "with room" : "the disk full");
      if (room) fs::remove(disk_ + "填满");
      io_.shown.clear();
      io_.answers = road.answers;
      io_.inputs = {target};
      road.take(w, target);
      std::vector<std::string> asked, informed;
      for (const auto& m : io_.shown) {
        if (m.kind == "okcancel" || m.kind == "yesno" || m.kind == "yesnocancel")
          asked.push_back(m.text);
        if (m.kind == "inform") informed.push_back(m.text);
      }
      std::vector<std::string> questions;
      for (std::string q : road.questions) {
        if (const size_t at = q.find("{}"); at != std::string::npos) q.replace(at, 2, target);
        questions.push_back(q);
      }
      EXPECT_EQ(asked, questions);
      if (!room) {
        EXPECT_EQ(informed, std::vector<std::string>{road.failed});
        EXPECT_TRUE(ReadBytes(target) == earlier) << "the earlier file changed";
        std::vector<std::string> left{road.file, "填满"};
        std::sort(left.begin(), left.end());
        EXPECT_EQ(NamesIn(disk_), left) << "a temporary file was left";
      } else {
        EXPECT_EQ(informed, road.done.empty() ? std::vector<std::string>{}
                                              : std::vector<std::string>{road.done});
        const std::string now = ReadBytes(target);
        EXPECT_FALSE(now.empty());
        EXPECT_TRUE(now != earlier) << "not replaced";
        if (road.isNew) {
          EXPECT_EQ(road.isNew(target), "");
        }
        EXPECT_EQ(NamesIn(disk_), std::vector<std::string>{road.file});
      }
    }
    return true;
  }

  // The check, both ways, that a file is the one `other` holds.
  static std::function<std::string(const std::string&)> SameAs(std::string other) {
    return [other](const std::string& target) {
      return ReadBytes(target) == ReadBytes(other) ? std::string() : "not the same as " + other;
    };
  }
  static std::function<std::string(const std::string&)> StartsWith(std::string head) {
    return [head](const std::string& target) {
      return ReadBytes(target).rfind(head, 0) == 0 ? std::string() : "does not start with " + head;
    };
  }

  // The PDF window over the generated report, shown until `act` has run.
  void WithPdfWindow(const std::function<void(TPDFReaderForm&)>& act) {
    TPDFReaderForm form(&io_);
    form.SetFile(QString::fromStdString(shownPdf_));
    form.SetMode(1);
    form.show();
    auto* view = form.findChild<TPdfReaderView*>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->HasDocument(); }));
    act(form);
    form.close();
  }

  std::string disk_, shownPdf_;
};

TEST_F(WholeReplacement, AFileTheUserNamesIsReplacedOnlyByAWholeOne) {
  {
    StartResult first = Start();  // seeds the program folder
    first.mainWindow->close();
  }
  SetConfig("CheckExcel", "Excel", "1");  // the check result's 导出到Excel is offered
  SetConfig("Other", "MustRepair", "0");   // no check before a file is generated

  const std::string asked = "文件已存在，是否覆盖 [{}] 文件？";
  auto failed = [](const std::string& head, const char* file, const char* retry) {
    return head + "不能写入文件“" + file + "”（磁盘空间不足），请腾出磁盘空间后再" + retry + "。";
  };
  auto trigger = [](const char* action) {
    return [action](TfrmMain& w, const std::string&) {
      QAction* a = w.ProjectWindow()->findChild<QAction*>(action);
      ASSERT_NE(a, nullptr) << action;
      a->trigger();
    };
  };
  auto click = [](const char* button) {
    return [button](TfrmMain& w, const std::string&) {
      auto* b = w.ProjectWindow()->findChild<QPushButton*>(button);
      ASSERT_NE(b, nullptr) << button;
      b->click();
    };
  };
  // A window that runs over the working files comes up modal: `button` clicked in it once its
  // run is done, then the window closed.
  auto inWindow = [](const char* toolbar, const char* button, auto* windowType) {
    using Window = std::remove_pointer_t<decltype(windowType)>;
    return [toolbar, button](TfrmMain& w, const std::string&) {
      bool clicked = false;
      ModalSteps steps({On<Window>([&](Window* form) {
        auto* b = form->template findChild<QPushButton*>(button);
        if (!b || !b->isVisible() || !b->isEnabled()) return false;
        if constexpr (std::is_same_v<Window, TfrmCheckResult>)
          if (!form->RunDone()) return false;
        b->click();
        clicked = true;
        form->reject();
        return true;
      })});
      ClickButton(w, toolbar);
      EXPECT_TRUE(clicked) << button;
    };
  };

  // The rule editor's button `name`, its file dialog answered with the target; what it says goes
  // to the scripted user.
  auto roles = [this](const char* name) {
    return [this, name](TfrmMain&, const std::string& target) {
      TRoleEditor editor(QString::fromStdString(home_));
      editor.ChooseFile = [&target](TRoleEditor::FileDialog) {
        return QString::fromStdString(target);
      };
      editor.ShowError = [this](const QString& text) {
        io_.Inform(text.toStdString(), "规则编辑", MsgKind::Warning);
      };
      auto* button = editor.findChild<QAbstractButton*>(name);
      ASSERT_NE(button, nullptr) << name;
      button->click();
    };
  };
  const std::string tenderCopy = home_ + "招标文件/";
  const std::string batchApp = root_ + "报表程序/";
  reports::batchtest::WriteReport(batchApp + "招标报表/", "封面", 1);

  const Road roads[] = {
      {"导出标准接口数据", "接口.XML", {asked}, {Answer::Ok},
       failed("导出失败：", "接口.XML", "导出"), "导出成功", trigger("N2"), StartsWith("<?xml")},
      {"导出Excel", "清单.xlsx", {asked}, {Answer::Ok}, failed("导出失败：", "清单.xlsx", "导出"),
       "导出成功", click("ts_SubSection_ExportExcel"), StartsWith("PK")},
      {"导出模板", "清单.mb", {"文件已存在，要覆盖吗？"}, {Answer::Yes},
       failed("模板文件导出失败！", "清单.mb", "导出"), "模板文件导出成功！",
       trigger("ActExportTemplate"), nullptr},
      {"项目负责人简历 导出", "负责人.XMFZR", {asked}, {Answer::Ok},
       failed("导出失败!", "负责人.XMFZR", "导出"), "导出成功!", click("SpeedButton113"),
       [](const std::string& target) {
         return fs::file_size(target) == 12103u ? std::string() : "not a record of 12,103 bytes";
       }},
      {"检查 导出到Excel", "检查结果.xlsx", {asked}, {Answer::Ok},
       failed("导出失败：", "检查结果.xlsx", "导出"), "导出成功",
       inWindow("Btn_CheckMark", "btnWrite", static_cast<TfrmCheckResult*>(nullptr)),
       StartsWith("PK")},
      {"生成招标文件", "招标.LHZ", {asked}, {Answer::Ok},
       failed("压缩文件失败：", "招标.LHZ", "生成") + "\n招标文件未生成。", "保存成功！",
       [](TfrmMain& w, const std::string&) { ClickButton(w, "Btn_ToFile"); },
       SameAs(tenderCopy + "招标.LHZ")},
      {"PDF窗口 另存为", "报表.pdf", {asked}, {Answer::Ok}, failed("", "报表.pdf", "保存"), "",
       [this](TfrmMain&, const std::string&) {
         WithPdfWindow([](TPDFReaderForm& form) {
           form.findChild<QAction*>("ASaveAs")->trigger();
         });
       },
       SameAs(shownPdf_)},
      {"PDF窗口 打印到文件", "打印.pdf", {}, {}, failed("", "打印.pdf", "打印"), "",
       [this](TfrmMain&, const std::string& target) {
         io_.inputs.clear();  // the print dialog names the file
         WithPdfWindow([&target](TPDFReaderForm& form) {
           form.ChoosePrinter = [&target](QPrinter& printer) {
             printer.setOutputFormat(QPrinter::PdfFormat);
             printer.setOutputFileName(QString::fromStdString(target));
             return true;
           };
           form.findChild<QAction*>("APrint")->trigger();
         });
       },
       SameAs(shownPdf_)},
      {"报表输出 无打印机时生成PDF", "报表集.pdf", {reports::kNoPrinterOfferPdfText, asked},
       {Answer::Yes, Answer::Ok}, failed("", "报表集.pdf", "输出"), "",
       [this, batchApp](TfrmMain&, const std::string&) {
         reports::BatchFolderChoice choice;
         choice.appPath = batchApp;
         choice.tenderMode = true;
         reports::batchtest::TemplateRunner runner;
         runner.folderOf = [choice](int level) { return reports::BatchReportFolder(choice, level); };
         NoPrinter presenter;
         reports::BatchEnvironment env;
         env.io = &io_;
         env.runReport = runner.Fn();
         env.presenter = &presenter;
         env.cacheRoot = root_ + "cache/";
         env.threadReportIni = batchApp + "threadreport.ini";
         env.watermark.libraryPath = reports::batchtest::BuiltPdfkiln();
         env.pdfkilnPath = reports::batchtest::BuiltPdfkiln();
         env.watermarkText = "教学楼[非正式投标文件]";
         const TProjectTree tree = reports::batchtest::SyntheticTree();
         reports::TPrintAllSet set(tree, choice, 0);
         set.PrintChecked(env, 2);
       },
       StartsWith("%PDF")},
      // The rule editor (its own program): its file dialog asks about an existing file itself.
      {"规则编辑 保存", "规则.rol", {}, {}, failed("无法保存规则文件：", "规则.rol", "保存"), "",
       roles("BtnSave"), nullptr},
      {"规则编辑 导出", "导出规则.rol", {}, {}, failed("无法保存规则文件：", "导出规则.rol", "导出"),
       "", roles("BtnExport"), nullptr},
      // The first save of a project never saved asks for its file (last: the project's file
      // then lies on the disk that goes).
      {"保存", "教学楼.LH", {"文件已存在，是否覆盖 [{}] 工程？"}, {Answer::Ok},
       failed("压缩文件失败：", "教学楼.LH", "保存"), "保存成功！",
       [](TfrmMain& w, const std::string&) { ClickButton(w, "btn_save"); },
       SameAs(tenderCopy + "教学楼.LH")},
  };

  {
    StartResult r = Start();
    ASSERT_TRUE(r.mainWindow);
    TfrmMain& w = *r.mainWindow;
    ASSERT_NE(NewTenderProject(w, QString::fromUtf8("教学楼"), "135"), nullptr);
    for (const Road& road : roads) {
      SCOPED_TRACE(road.name);
      if (!Take(w, road)) return;
    }
    CloseProject(w);
    EXPECT_TRUE(w.close());
  }

  // The package edition packs its tender file with the report PDF of the batch, over an earlier
  // package, which it replaces whole.
  SetConfig("Other", "FileToZBS", "1");
  {
    StartResult package = Start();
    ASSERT_TRUE(package.mainWindow);
    TfrmMain& p = *package.mainWindow;
    ASSERT_NE(NewTenderProject(p, QString::fromUtf8("图书馆"), "468"), nullptr);
    p.BatchPrintReports = [this](TFrmChild&, const std::string& target, std::string&) {
      WriteBytes(home_ + "我的工程/" + fs::path(target).stem().string() + ".pdf", kPagePdf);
      return true;
    };
    io_.inputs = {root_ + "图书馆.LH"};  // the project saved first, where the disk has room
    ClickButton(p, "btn_save");
    ASSERT_TRUE(ShownSaved());
    const Road generate = {
        "生成文件", "图书馆.zbs", {asked}, {Answer::Ok},
        failed("压缩失败！", "图书馆.zbs", "生成") + "\n招标文件未生成。", "生成文件成功！",
        [](TfrmMain& w, const std::string&) { ClickButton(w, "Btn_ToFile"); },
        [this, &package](const std::string& target) {
          return UnzipFile(package.ctx->zipSignatures, target, root_ + "包内容/", "kq5837") &&
                         fs::is_regular_file(root_ + "包内容/BusConf.xml")
                     ? std::string()
                     : "not the package";
        },
        [this] {
          WriteBytes(root_ + "上次的说明.txt", "上次的包");
          ZipSignatures sigs;
          TCompressData job(sigs);
          job.AddFile(root_ + "上次的说明.txt");
          job.SetZipName(root_ + "上次.zbs");
          job.SetPassword("kq5837");
          EXPECT_TRUE(job.Zip());
          return ReadBytes(root_ + "上次.zbs");
        }};
    SCOPED_TRACE(generate.name);
    if (!Take(p, generate)) return;
    CloseProject(p);
    EXPECT_TRUE(p.close());
  }

  // The bid edition: the tender project taken in by 导入标书, then 导出标书 (a copy of the saved
  // bid project), 综合单价分析's 导出Excel and 生成投标文件 (which saves the bid project too).
  SetConfig("Other", "FileToZBS", "0");
  UseBidEdition();
  StartResult bid = Start();
  ASSERT_TRUE(bid.mainWindow);
  TfrmMain& b = *bid.mainWindow;
  io_.inputs = {home_ + "招标文件/教学楼.LH", "135"};
  b.Action("N_1")->trigger();
  ASSERT_NE(b.ProjectWindow(), nullptr);
  FillRequiredInfo(b.ProjectWindow()->Session(), "投标");
  const Road bidRoads[] = {
      {"导出标书", "导出.LH", {asked}, {Answer::Ok}, failed("导出失败：", "导出.LH", "导出"),
       "导出成功", [](TfrmMain& w, const std::string&) { w.Action("ExportDZBS")->trigger(); },
       SameAs(home_ + "投标文件/教学楼.LH")},
      {"综合单价分析 导出Excel", "分析.xlsx", {asked}, {Answer::Ok},
       failed("导出失败：", "分析.xlsx", "导出"), "导出成功",
       inWindow("btn_analyse", "btn_Excel", static_cast<Tfrm_ComparePrice*>(nullptr)),
       StartsWith("PK")},
      // Last: the bid file, once written, is final.
      {"生成投标文件", "投标.LHT", {asked}, {Answer::Ok},
       failed("压缩文件失败：", "投标.LHT", "生成") + "\n投标文件未生成。",
       "保存成功！\n投标工程已同时保存到“" + home_ + "投标文件/教学楼.LH”。",
       [](TfrmMain& w, const std::string&) { ClickButton(w, "Btn_ToFile"); },
       [this, &bid](const std::string& target) {
         return UnzipFile(bid.ctx->zipSignatures, target, root_ + "投标文件内容/", "") &&
                        fs::is_regular_file(root_ + "投标文件内容/Version.ini")
                    ? std::string()
                    : "not a bid file";
       }},
  };
  for (const Road& road : bidRoads) {
    SCOPED_TRACE(road.name);
    if (!Take(b, road)) return;
  }
  CloseProject(b);
  EXPECT_TRUE(b.close());
}

// 生成补充文件 copies the supplement over the tender file generated earlier in the session. On a
// disk that cannot take it the tender file stays byte for byte, nothing is left beside it, and the
// user hears that the supplement was made, which file stayed and why; with room the tender file
// becomes the supplement, with nothing more said.
TEST_F(WholeReplacement, ASupplementReplacesTheTenderFileWholeOrSaysItDidNot) {
  {
    StartResult first = Start();  // seeds the program folder
    first.mainWindow->close();
  }
  SetConfig("Other", "NeedMend", "1");   // supplements offered
  SetConfig("Other", "MustRepair", "0");  // no check before a file is generated
  test::SmallDisk disk(disk_, "size=8m");
  if (!disk.ok()) {
    std::cout << "[ passed over ] no small disk can be mounted here\n";
    return;
  }
  const std::string tender = disk_ + "办公楼.LHZ";
  fs::create_directories(root_ + "out");
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  ASSERT_NE(NewTenderProject(w, "办公楼", "135"), nullptr);
  io_.inputs = {tender};
  ClickButton(w, "Btn_ToFile");
  ASSERT_TRUE(fs::is_regular_file(tender));
  const std::string earlier = ReadBytes(tender);
  FillDisk(disk_ + "填满");
  for (bool room : {false, true}) {
    SCOPED_TRACE(room ? "with room" : "the disk full");
    if (room) fs::remove(disk_ + "填满");
    const std::string name = room ? "办公楼补充2.LHB" : "办公楼补充1.LHB";
    const std::string supplement = root_ + "out/" + name;
    io_.shown.clear();
    io_.answers.clear();
    io_.inputs = {supplement};
    ClickButton(w, "Btn_ToFile");
    ASSERT_TRUE(fs::is_regular_file(supplement));
    std::vector<std::string> informed;
    for (const auto& m : io_.shown)
      if (m.kind == "inform") informed.push_back(m.text);
    if (!room) {
      EXPECT_EQ(informed, (std::vector<std::string>{
                              "保存成功！", "补充文件“" + name +
                                              "”已生成，但不能用它替换招标文件“办公楼.LHZ”（磁盘"
                                              "空间不足），“办公楼.LHZ”仍是原来的文件。"}));
      EXPECT_TRUE(ReadBytes(tender) == earlier) << "the tender file changed";
      EXPECT_EQ(NamesIn(disk_), (std::vector<std::string>{"办公楼.LHZ", "填满"}));
    } else {
      EXPECT_EQ(informed, std::vector<std::string>{"保存成功！"});
      EXPECT_TRUE(ReadBytes(tender) == ReadBytes(supplement)) << "not the supplement";
      EXPECT_EQ(NamesIn(disk_), std::vector<std::string>{"办公楼.LHZ"});
    }
  }
  CloseProject(w);
  EXPECT_TRUE(w.close());
}

}  // namespace
}  // namespace tl::test
