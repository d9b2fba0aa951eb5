// A file chosen in the program's save dialog over an existing one is asked about once, by the
// command, with the name it will write: the dialog itself asks nothing (the name typed there may
// still get its extension afterwards). 取消 leaves the existing file as it was.
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "files_test_support.h"
#include "tenderloom/ui/widgets/qt_user_io.h"

namespace tl::test {
namespace {

// The program's real save dialog; every other choice, question and message scripted.
class RealSaveDialogIO : public ScriptedUserIO {
 public:
  bool ChooseSaveFile(const std::string& caption, const std::string& filter,
                      std::string& path) override {
    shown.push_back({"save", "", caption});
    return dialogs_.ChooseSaveFile(caption, filter, path);
  }

 private:
  QtUserIO dialogs_;
};

class OverwriteQuestion : public ProgramFolder {
 protected:
  void SetUp() override {
    ProgramFolder::SetUp();
    options_.io = &real_;
  }

  // Runs `command` with the save dialog answered by typing `typed` (a full path) and 保存; a
  // message box that comes up on top of the dialog (its own question about an existing file) is
  // recorded in `boxes_` and answered 是. What the command asked through the program's questions.
  std::vector<std::string> WithSaveDialog(const std::string& typed,
                                          const std::function<void()>& command) {
    boxes_.clear();
    real_.shown.clear();
    ModalSteps steps({On<QFileDialog>([typed](QFileDialog* d) {
                        const fs::path path(typed);
                        d->setDirectory(QString::fromStdString(path.parent_path().string()));
                        // The dialog proposes its name once it is up; the typed one replaces it.
                        auto* name = d->findChild<QLineEdit*>("fileNameEdit");
                        if (!name || name->text().isEmpty()) return false;
                        name->setText(QString::fromStdString(path.filename().string()));
                        auto* buttons = d->findChild<QDialogButtonBox*>();
                        if (!buttons || !buttons->button(QDialogButtonBox::Save)) return false;
                        QTest::mouseClick(buttons->button(QDialogButtonBox::Save), Qt::LeftButton);
                        return true;
                      }),
                      On<QMessageBox>([this](QMessageBox* box) {
                        boxes_.push_back(box->text().toStdString());
                        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
                        return true;
                      })});
    command();
    std::vector<std::string> asked;
    for (const auto& m : real_.shown)
      if (m.kind == "okcancel") asked.push_back(m.text);
    return asked;
  }

  RealSaveDialogIO real_;
  std::vector<std::string> boxes_;
};

// 保存 of a project never saved (its file chosen in the dialog, tender edition) and 导出标书 (bid
// edition), each over an existing .LH typed with or without the extension: one question each, the
// command's; 取消 keeps the file, 确定 replaces it with the project.
TEST_F(OverwriteQuestion, AnExistingFileIsAskedAboutOnce) {
  const std::string out = root_ + "out/";
  struct Case {
    const char* what;
    const char* typed;    // in the dialog
    const char* written;  // the file the command writes
    bool exportCommand;   // 导出标书 in the bid edition, else 保存 in the tender edition
    const char* question;
  } cases[] = {
      {"保存, typed with .LH", "已有.LH", "已有.LH", false,
       "文件已存在，是否覆盖 [{out}已有.LH] 工程？"},
      {"保存, typed without .LH", "另有", "另有.LH", false,
       "文件已存在，是否覆盖 [{out}另有.LH] 工程？"},
      {"导出标书, typed with .LH", "导出.LH", "导出.LH", true,
       "文件已存在，是否覆盖 [{out}导出.LH] 文件？"},
      {"导出标书, typed without .LH", "导出", "导出.LH", true,
       "文件已存在，是否覆盖 [{out}导出.LH] 文件？"},
  };
  for (bool bidEdition : {false, true}) {
    // The project the tender edition saved, taken into the bid edition by 导入标书.
    if (bidEdition) UseBidEdition();
    StartResult r = Start();
    ASSERT_TRUE(r.mainWindow);
    TfrmMain& w = *r.mainWindow;
    if (bidEdition) {
      real_.inputs = {out + "另有.LH", "135"};
      w.Action("N_1")->trigger();
      ASSERT_NE(w.ProjectWindow(), nullptr);
      FillRequiredInfo(w.ProjectWindow()->Session(), "投标");
    }
    for (const Case& c : cases) {
      if (c.exportCommand != bidEdition) continue;
      SCOPED_TRACE(c.what);
      if (!w.ProjectWindow()) {
        ASSERT_NE(NewTenderProject(w, QString::fromUtf8("教学楼"), "135"), nullptr);
      }
      const std::string target = out + c.written;
      std::string question = c.question;
      question.replace(question.find("{out}"), 5, out);
      WriteBytes(target, "someone else's file");
      auto run = [&] {
        if (c.exportCommand) {
          ASSERT_TRUE(w.Action("ExportDZBS")->isEnabled());
          w.Action("ExportDZBS")->trigger();
        } else {
          ClickButton(w, "btn_save");
        }
      };
      for (Answer answer : {Answer::Cancel, Answer::Ok}) {
        real_.answers = {answer};
        const std::vector<std::string> asked = WithSaveDialog(out + c.typed, run);
        EXPECT_TRUE(boxes_.empty()) << "the dialog asked: " << boxes_.front();
        EXPECT_EQ(asked, std::vector<std::string>{question});
        if (answer == Answer::Cancel) {
          EXPECT_EQ(ReadBytes(target), "someone else's file");
        } else {
          // The project's own file, or its copy.
          EXPECT_NE(ReadBytes(target), "someone else's file");
          EXPECT_TRUE(ReadBytes(target) == ReadBytes(w.ProjectWindow()->Session().ProjectFileName));
        }
      }
      // The next 保存 asks for a file again: a new project once more.
      if (!c.exportCommand) {
        real_.answers = {Answer::No};
        w.N_ClosePrjClick();
        QApplication::processEvents();
        ASSERT_EQ(w.ProjectWindow(), nullptr);
      }
    }
    real_.answers = {Answer::No};
    w.N_ClosePrjClick();
    QApplication::processEvents();
    EXPECT_EQ(w.ProjectWindow(), nullptr);
    EXPECT_TRUE(w.close());
  }
}

}  // namespace
}  // namespace tl::test
