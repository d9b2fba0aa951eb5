// 生成投标文件 when the calculation cannot give the total the typed price is held to: the user is
// told why (what 计算's own window says), never let through silently. A damaged rule file with
// the checks before output off ([Other] MustRepair=0): asked whether to generate with the price
// unchecked; 否 writes nothing, 是 writes the file. The run that looks for the total leaves the
// program folder's CGS/ (where 计算 keeps its corrected copies until 修正) as it was. With the
// calculation check on, a total that cannot be computed (the work folder's CGS, where that run
// works, is a file) refuses the file.
#include <QLabel>
#include <fstream>
#include <map>
#include <sstream>

#include "bid_road.h"
#include "tenderloom/base/files.h"

namespace tl::test {
namespace {

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST_F(HeadlinePriceRoad, AnUncheckablePriceIsSaidAndWrittenOnlyWithTheUsersWord) {
  StartResult r;
  TFrmChild* child = OpenPricedBid(r);
  ASSERT_NE(child, nullptr);
  TfrmMain& w = *r.mainWindow;
  TProjectSession& s = child->Session();
  TypeInfo(*child, "Prj_BidderPrice", "9000");
  ASSERT_EQ(Info(s, "Prj_BidderPrice"), "9000");
  SetConfig("Other", "MustRepair", "0");
  const std::string ruleFile = home_ + "Rule/投标/建筑.rol";
  const std::string ruleBytes = FileBytes(ruleFile);
  ASSERT_GT(ruleBytes.size(), 40u);
  std::ofstream(ruleFile, std::ios::binary | std::ios::trunc) << ruleBytes.substr(0, 40);

  // What 计算's own window says of the failing rule file; it leaves its copies in CGS/.
  std::string failing;
  WhenCheckResult([&](TfrmCheckResult& form) {
    failing = form.findChild<QLabel*>("StatePane")->text().toStdString();
    QTest::mouseClick(form.findChild<QPushButton*>("BtnCancel"), Qt::LeftButton);
  });
  ClickButton(w, "Btn_CalMark");
  while (failing.ends_with("。")) failing.resize(failing.size() - std::string_view("。").size());
  ASSERT_FALSE(failing.empty());
  const std::string question =
      "无法计算工程总价：" + failing + "，投标总价未核对。\n是否仍然生成投标文件？";
  // A corrected copy kept for a later 修正, beside those copies.
  std::ofstream(home_ + "CGS/修正副本", std::ios::binary) << "计算留下的修正副本";
  auto cgs = [&] {
    std::map<std::string, std::string> files;
    for (const std::string& name : ListFilesSorted(home_ + "CGS"))
      files[name] = FileBytes(home_ + "CGS/" + name);
    return files;
  };
  const std::map<std::string, std::string> kept = cgs();
  ASSERT_GT(kept.size(), 1u);

  const std::string bidFile = root_ + "建设公司.LHT";
  for (const Answer answer : {Answer::No, Answer::Yes}) {
    SCOPED_TRACE(answer == Answer::Yes ? "是" : "否");
    io_.inputs = {bidFile};
    io_.answers = {answer};
    const size_t from = io_.shown.size();
    ClickButton(w, "Btn_ToFile");
    EXPECT_EQ(Questions(from), std::vector<std::string>{question});
    EXPECT_EQ(fs::exists(bidFile), answer == Answer::Yes);
    EXPECT_EQ(r.ctx->setInfo.FileState, answer == Answer::Yes ? 255 : 254);
    EXPECT_EQ(cgs(), kept);
  }
  std::ofstream(ruleFile, std::ios::binary | std::ios::trunc) << ruleBytes;
  CloseProject(w);
  EXPECT_TRUE(w.close());
}

TEST_F(HeadlinePriceRoad, WhereTheCalculationIsRequiredAnUncheckablePriceRefusesTheFile) {
  SetConfig("Rule", "Tou", "1");
  StartResult r;
  TFrmChild* child = OpenPricedBid(r);
  ASSERT_NE(child, nullptr);
  TfrmMain& w = *r.mainWindow;
  TProjectSession& s = child->Session();
  TypeInfo(*child, "Prj_BidderPrice", "9000");
  // Where the run for the total works: a file there stops it (root cannot get past that).
  const std::string aside = s.WorkDir() + "CGS";
  ASSERT_FALSE(fs::exists(aside));
  std::ofstream(aside, std::ios::binary) << "x";

  const std::string bidFile = root_ + "建设公司.LHT";
  io_.inputs = {bidFile};
  io_.answers = {Answer::Yes};
  const size_t from = io_.shown.size();
  ClickButton(w, "Btn_ToFile");
  const std::vector<std::string> told = Told(from);
  ASSERT_GE(told.size(), 2u) << ::testing::PrintToString(told);
  // The calculation check's warning (it counts the typed price), then the refusal.
  EXPECT_EQ(told[told.size() - 2].rfind("算术性检查发现", 0), 0u) << told[told.size() - 2];
  EXPECT_EQ(told.back(), "无法计算工程总价：数据准备失败，投标总价未核对，投标文件未生成。");
  EXPECT_TRUE(Questions(from).empty());
  EXPECT_FALSE(fs::exists(bidFile));
  EXPECT_EQ(r.ctx->setInfo.FileState, 254);  // a bid project being prepared
  EXPECT_EQ(Info(s, "Prj_BidderPrice"), "9000");
  fs::remove(aside);
  CloseProject(w);
  EXPECT_TRUE(w.close());
}

}  // namespace
}  // namespace tl::test
