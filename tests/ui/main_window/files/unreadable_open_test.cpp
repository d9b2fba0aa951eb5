// 打开 with a project file that cannot be read: a saved project cut off after its first 9,000
// bytes, and a picture renamed .LH. The refusal names what is wrong with a warning icon, and the
// work folder is left empty.
#include <QBuffer>
#include <QImage>
#include <QPushButton>

#include "files_test_support.h"

namespace tl::test {
namespace {

using UnreadableOpen = ProgramFolder;

TEST_F(UnreadableOpen, ACutOffProjectOrAPictureIsNamedForWhatItIs) {
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  const std::string saved = root_ + "out/教学楼.LH";
  fs::create_directories(root_ + "out");
  ASSERT_NE(NewTenderProject(w, QString::fromUtf8("教学楼"), "246"), nullptr);
  io_.inputs = {saved};
  ClickButton(w, "btn_save");
  ASSERT_TRUE(fs::is_regular_file(saved));
  CloseProject(w);
  const std::string whole = ReadBytes(saved);
  ASSERT_GT(whole.size(), 9000u);

  QImage image(32, 32, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(image.save(&buffer, "PNG"));

  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  };
  const Case cases[] = {
      {"断开.LH", whole.substr(0, 9000),
       "不能打开此文件！\n“断开.LH”已损坏（文件不完整或数据有误），无法解压。"},
      {"图片.LH", png.toStdString(), "不能打开此文件！\n“图片.LH”不是工程文件（文件格式不符）。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = root_ + "out/" + c.name;
    WriteBytes(file, c.bytes);
    io_.shown.clear();
    io_.inputs = {file, "246"};
    ClickButton(w, "Btn_OpenPrj");
    QApplication::processEvents();
    EXPECT_EQ(w.ProjectWindow(), nullptr);
    std::vector<ScriptedUserIO::Shown> informed;
    for (const auto& m : io_.shown)
      if (m.kind == "inform") informed.push_back(m);
    ASSERT_EQ(informed.size(), 1u);
    EXPECT_EQ(informed[0].text, c.message);
    EXPECT_EQ(informed[0].icon, MsgKind::Warning);
    EXPECT_TRUE(fs::is_empty(home_ + "我的工程/")) << "left in the work folder";
  }
  // The saved project itself still opens.
  io_.inputs = {saved, "246"};
  ClickButton(w, "Btn_OpenPrj");
  EXPECT_NE(w.ProjectWindow(), nullptr);
  if (w.ProjectWindow()) CloseProject(w);
  EXPECT_TRUE(w.close());
}

}  // namespace
}  // namespace tl::test
