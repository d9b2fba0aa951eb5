// The bidder's side of the cost product's imports as a user meets them, on a saved project opened
// again: what of a bid file did not come in is named, a file priced on another tender file's bill
// is refused with that reason, and a disk that takes no more is named as such, not the file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>

#include "tenderloom/import/costhub_readers.h"
#include "tenderloom/projectfiles/fo_files.h"
#include "tests/common/root_proof.h"
#include "tests/costhub/import_window_fixture.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

class BidSide : public ImportWindow {
 protected:
  // The project of SavedProject closed and opened again, then worked on in the bid edition.
  std::unique_ptr<TFrmChild> ReopenedForTheBidder() {
    {
      auto first = SavedProject();
      if (!first) return nullptr;
      io.answers = {Answer::No};
      first->close();
    }
    auto w = ReopenProject(*env.ctx, io, projectFile, "2468");
    if (!w) return w;
    EXPECT_TRUE(ShowWithKeyboard(*w));
    env.ctx->setInfo.TenderSide = false;
    return w;
  }

  // The bid file (bid.LHGX) whose one specialty document holds the bill items `bills`.
  std::string BidFileOf(std::vector<XNode> bills) {
    XNode doc("SingleProject", {{"name", "土建工程"}, {"zy", "1"}});
    doc.Add(XNode("QD", {{"Tag", "FBFX"}}, std::move(bills)));
    BidFile(doc);
    return env.root + "bid.LHGX";
  }

  // 建筑's bill in `file`: "code name unit-price" a row.
  static std::vector<std::string> PricedBill(const std::string& file) {
    TfoSingleFile f;
    f.SetFileName(file);
    EXPECT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
    std::vector<std::string> out;
    for (int32_t i = 0; i < f.Section.Count(); ++i) {
      const FBFXRecord& r = f.Section.GetItem(i)->Rec;
      std::ostringstream price;
      price << r.UnitPrice;
      out.push_back(r.Code + " " + r.Name + " " + price.str());
    }
    return out;
  }

  // A sound .lhx package (doc.lhx) and a sound bid file (bid.LHGX) of the same specialty
  // document; both hold, beside it, a note of 8 KB the import does not read but unpacks.
  void SoundPackages(std::string& lhx, std::string& bid) {
    XNode doc("SingleProject", {{"name", "土建工程"}, {"zy", "1"}});
    doc.Add(XNode("QD", {{"Tag", "FBFX"}},
                  {Bill(G(2), 3, "010101001001", "平整场地", {{"dj", "3.2"}})}));
    const std::string note(8192, 'x');
    lhx = env.root + "doc.lhx";
    ZipWriter zw(env.ctx->zipSignatures);
    ASSERT_TRUE(zw.Create(lhx));
    ASSERT_TRUE(zw.AddBytes(ToXml(doc), "土建.xml", 0));
    ASSERT_TRUE(zw.AddBytes(note, "说明.txt", 0));
    ASSERT_TRUE(zw.Finish());
    bid = env.root + "bid.LHGX";
    WriteBidFile(
        env.ctx->zipSignatures, bid,
        XNode("BudgetProject", {{"Name", "外部工程"}},
              {XNode("BudgetGroup", {{"Name", "一号楼"}},
                     {XNode("BudgetItem", {{"Name", "土建"}, {"BudgetData", "s1.xml"}})})}),
        {{"s1.xml", ToXml(doc)}, {"说明.txt", note}});
  }

  // A specialty document of the kind `kind` (建筑 1, 装饰 2) holding the bill item `bill`.
  static std::string PricedDocument(XNode bill, const char* kind = "1") {
    XNode doc("SingleProject", {{"name", "土建工程"}, {"zy", kind}});
    doc.Add(XNode("QD", {{"Tag", "FBFX"}}, {std::move(bill)}));
    return ToXml(doc);
  }

  // 导入投标文件 (N8 on the project node's menu) of `bid` into `w`: it tells one message, whose
  // text is `told` (`message` when given); then the project saved, closed and opened again into
  // `again`.
  void ImportedThenReopened(std::unique_ptr<TFrmChild> w, const std::string& bid,
                            const std::string& told, std::unique_ptr<TFrmChild>& again,
                            ScriptedUserIO::Shown* message = nullptr) {
    Focus(*w, Root(*w));
    io.shown.clear();
    io.inputs = {bid};
    ChooseFromTreeMenu(*w, Root(*w), "N8");
    const auto informed = Informed();
    ASSERT_EQ(informed.size(), 1u);
    EXPECT_EQ(informed[0].text, told);
    if (message) *message = informed[0];
    again = SavedAndReopened(std::move(w));
    ASSERT_NE(again, nullptr);
  }

  // 导入造价枢纽 (N9 on the specialty's menu) of the sound package `lhx` of SoundPackages into `w`:
  // nothing is told, and the project saved and opened again holds its price.
  void ExpectTheSoundPackageComesIn(std::unique_ptr<TFrmChild> w, const std::string& lhx) {
    Focus(*w, Root(*w)->child(0)->child(0));
    io.shown.clear();
    io.inputs = {lhx};
    Trigger(*w, "N9");
    for (const auto& m : Informed()) ADD_FAILURE() << m.text;
    auto again = SavedAndReopened(std::move(w));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(PricedBill(FileOf(*again, 0)).at(0), "010101001001 平整场地 3.2");
    io.answers = {Answer::No};
    again->close();
  }

  std::vector<ScriptedUserIO::Shown> Informed() const {
    std::vector<ScriptedUserIO::Shown> out;
    for (const auto& m : io.shown)
      if (m.kind == "inform") out.push_back(m);
    return out;
  }

  // Saved into its file, closed and opened again.
  std::unique_ptr<TFrmChild> SavedAndReopened(std::unique_ptr<TFrmChild> w) {
    EXPECT_TRUE(
        SaveProject(w->Session(), w->SaveServices, false, false, projectFile, false, ".LH"));
    io.answers = {Answer::No};
    w->close();
    w.reset();
    auto again = ReopenProject(*env.ctx, io, projectFile, "2468");
    if (!again) return again;
    EXPECT_TRUE(ShowWithKeyboard(*again));
    return again;
  }
};

// The bid file prices the three items of 建筑's bill and brings two more the bill lacks: the
// three prices come in, and the result names the two by code, name and 合价 with their count and
// sum (15,204.00 + 59,110.00 = 74,314.00), not "文件导入成功！".
TEST_F(BidSide, PricedItemsTheBillLacksAreNamedInTheResult) {
  auto w = ReopenedForTheBidder();
  ASSERT_NE(w, nullptr);
  const std::string bid = BidFileOf({
      Bill(G(2), 3, "010101001001", "平整场地", {{"dj", "3.2"}}),
      Bill(G(701), 3, "010401001001", "砖基础", {{"dj", "280"}}),
      Bill(G(702), 3, "010515001001", "现浇构件钢筋", {{"dj", "4100"}}),
      Bill(G(801), 3, "010301001001", "砖基础", {{"dj", "380.1"}, {"hj", "15204"}}),
      Bill(G(802), 3, "010302001001", "实心砖墙", {{"dj", "410"}, {"hj", "59110"}}),
  });
  std::unique_ptr<TFrmChild> again;
  ScriptedUserIO::Shown informed;
  ASSERT_NO_FATAL_FAILURE(
      ImportedThenReopened(std::move(w), bid,
                           "文件已导入，但以下数据未能导入：\n"
                           "以下2条清单在本工程中找不到，其报价（合价共74,314.00）未导入：\n"
                           "“建筑”：010301001001 砖基础（合价15,204.00）\n"
                           "“建筑”：010302001001 实心砖墙（合价59,110.00）\n"
                           "已导入清单报价3条。",
                           again, &informed));
  EXPECT_EQ(informed.icon, MsgKind::Warning);

  // The bidder's import prices the bill's rows and adds none.
  EXPECT_EQ(PricedBill(FileOf(*again, 0)),
            (std::vector<std::string>{"010101001001 平整场地 3.2", "010401001001 砖基础 280",
                                      "010515001001 现浇构件钢筋 4100"}));
  io.answers = {Answer::No};
  again->close();
}

// A bid file of three specialties into a unit of two: the third one's data has no specialty to go
// into, and the result names it instead of "文件导入成功！"; the two that pair come in.
TEST_F(BidSide, ASpecialtyTheTreeLacksIsNamedInTheResult) {
  auto w = ReopenedForTheBidder();
  ASSERT_NE(w, nullptr);
  // Each document of the kind of the specialty it pairs with (建筑 1, 装饰 2), so that no kind
  // question comes between the file and its result.
  const std::string bid = env.root + "三个专业.LHGX";
  WriteBidFile(
      env.ctx->zipSignatures, bid,
      XNode("BudgetProject", {{"Name", "外部工程"}},
            {XNode("BudgetGroup", {{"Name", "一号楼"}, {"BudgetData", "u1.xml"}},
                   {XNode("BudgetItem", {{"Name", "土建"}, {"BudgetData", "s1.xml"}}),
                    XNode("BudgetItem", {{"Name", "装饰"}, {"BudgetData", "s2.xml"}}),
                    XNode("BudgetItem", {{"Name", "室外"}, {"BudgetData", "s3.xml"}})})}),
      {{"u1.xml", ToXml(XNode("SingleProject"))},
       {"s1.xml", PricedDocument(Bill(G(2), 3, "010101001001", "平整场地", {{"dj", "3.2"}}))},
       {"s2.xml",
        PricedDocument(Bill(G(703), 3, "011101001001", "水泥砂浆楼地面", {{"dj", "66"}}), "2")},
       {"s3.xml", PricedDocument(Bill(G(2), 3, "010101001001", "平整场地", {{"dj", "9.9"}}))}});
  std::unique_ptr<TFrmChild> again;
  ASSERT_NO_FATAL_FAILURE(
      ImportedThenReopened(std::move(w), bid,
                           "文件已导入，但以下数据未能导入：\n"
                           "专业工程“室外”：工程中没有对应的专业工程，其数据未导入。\n"
                           "已导入清单报价2条。",
                           again));
  EXPECT_EQ(PricedBill(FileOf(*again, 0)).at(0), "010101001001 平整场地 3.2");
  EXPECT_EQ(PricedBill(FileOf(*again, 1)).at(0), "011101001001 水泥砂浆楼地面 66");
  io.answers = {Answer::No};
  again->close();
}

// The same, where the file's item left out shares its name with another of the file's items: it
// is named with its group, so the user knows which 土建 it is.
TEST_F(BidSide, ALeftOutSpecialtyWhoseNameRepeatsIsNamedWithItsUnit) {
  auto w = ReopenedForTheBidder();
  ASSERT_NE(w, nullptr);
  const std::string bid = env.root + "两个土建.LHGX";
  WriteBidFile(
      env.ctx->zipSignatures, bid,
      XNode("BudgetProject", {{"Name", "外部工程"}},
            {XNode("BudgetGroup", {{"Name", "一号楼"}, {"BudgetData", "u1.xml"}},
                   {XNode("BudgetItem", {{"Name", "土建"}, {"BudgetData", "s1.xml"}}),
                    XNode("BudgetItem", {{"Name", "装饰"}, {"BudgetData", "s2.xml"}})}),
             XNode("BudgetGroup", {{"Name", "二号楼"}},
                   {XNode("BudgetItem", {{"Name", "土建"}, {"BudgetData", "s3.xml"}})})}),
      {{"u1.xml", ToXml(XNode("SingleProject"))},
       {"s1.xml", PricedDocument(Bill(G(2), 3, "010101001001", "平整场地", {{"dj", "3.2"}}))},
       {"s2.xml",
        PricedDocument(Bill(G(703), 3, "011101001001", "水泥砂浆楼地面", {{"dj", "66"}}), "2")},
       {"s3.xml", PricedDocument(Bill(G(2), 3, "010101001001", "平整场地", {{"dj", "9.9"}}))}});
  std::unique_ptr<TFrmChild> again;
  ASSERT_NO_FATAL_FAILURE(
      ImportedThenReopened(std::move(w), bid,
                           "文件已导入，但以下数据未能导入：\n"
                           "专业工程“二号楼/土建”：工程中没有对应的专业工程，其数据未导入。\n"
                           "有1个单位工程未能导入，详见“导入错误记录”。\n"
                           "已导入清单报价2条。",
                           again));
  EXPECT_EQ(PricedBill(FileOf(*again, 0)).at(0), "010101001001 平整场地 3.2");
  io.answers = {Answer::No};
  again->close();
}

// A bid file priced on the bill of another tender file: its items carry our codes under other
// identities. The refusal says so and what to do, where a file whose codes the bill lacks too
// keeps its reason; what the user typed and had not saved stays, also through 保存 and 打开.
TEST_F(BidSide, AFileOfAnotherTenderFileIsRefusedForItsIdentities) {
  auto w = ReopenedForTheBidder();
  ASSERT_NE(w, nullptr);
  TypeAndLeaveUnsaved(*w);  // on 建筑, its third row's editor left open
  const std::string head = "文件导入失败！\n文件中的清单与工程不符，没有导入任何报价：\n“建筑”：";
  const std::string tail = "\n工程没有改动。";
  struct Case {
    const char* name;
    std::vector<XNode> bills;
    std::string reason;
  };
  const Case cases[] = {
      {"every code ours, no identity",
       {Bill(G(901), 3, "010101001001", "平整场地", {{"dj", "3.2"}}),
        Bill(G(902), 3, "010401001001", "砖基础", {{"dj", "280"}})},
       "清单标识与本工程不符：文件的2条清单编码与工程相同（如“010101001001 平整场地”），但标识"
       "不同，文件不是按本工程的招标文件编制的。请导入按本工程的招标文件编制的投标文件。"},
      {"one code ours of three",
       {Bill(G(903), 3, "010101002001", "挖一般土方", {{"dj", "25"}}),
        Bill(G(904), 3, "010515001001", "现浇构件钢筋", {{"dj", "4100"}}),
        Bill(G(905), 3, "010302001001", "实心砖墙", {{"dj", "410"}})},
       "清单标识与本工程不符：文件的3条清单中有1条编码与工程相同（如“010515001001 现浇构件钢筋”），"
       "但标识不同，文件不是按本工程的招标文件编制的。请导入按本工程的招标文件编制的投标文件。"},
      {"no code ours",
       {Bill(G(906), 3, "010101002001", "挖一般土方", {{"dj", "25"}})},
       "文件的1条清单在工程中都找不到（如“010101002001 挖一般土方”）。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bid = BidFileOf(c.bills);
    io.shown.clear();
    io.inputs = {bid};
    Trigger(*w, "N8");  // from the menu's action: 建筑 stays focused, its editor open
    const auto informed = Informed();
    ASSERT_EQ(informed.size(), 1u);
    EXPECT_EQ(informed[0].text, head + c.reason + tail);
    EXPECT_EQ(informed[0].icon, MsgKind::Warning);
    EXPECT_EQ(NameInGrid(*w, 0), "平整场地（改）");
    EXPECT_EQ(NameInGrid(*w, 2), "现浇构件钢筋（改）");
  }
  auto again = SavedAndReopened(std::move(w));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(PricedBill(FileOf(*again, 0)),
            (std::vector<std::string>{"010101001001 平整场地（改） 18.5", "010401001001 砖基础 0",
                                      "010515001001 现浇构件钢筋（改） 18.5"}));
  io.answers = {Answer::No};
  again->close();
}

// 导入造价枢纽 of a sound .lhx package, and 导入造价枢纽接口数据 of a sound bid file, on a disk
// that takes no more than 4 KB a file (the stand-in for a full disk that binds root too): the
// refusal names the disk, not the file, and the project is as it was; with room again the
// package comes in.
TEST_F(BidSide, AFullDiskIsNamedAndNotTheFile) {
  auto w = ReopenedForTheBidder();
  ASSERT_NE(w, nullptr);
  std::string lhx, bid;
  ASSERT_NO_FATAL_FAILURE(SoundPackages(lhx, bid));
  struct Road {
    const char* name;
    std::string file;
    QTreeWidgetItem* node;  // focused before the disk fills: leaving a node saves it
    const char* action;
    std::string expected;
  };
  const Road roads[] = {
      {"导入造价枢纽", lhx, Root(*w)->child(0)->child(0), "N9",
       "导入失败！\n不能把“doc.lhx”解压到工作文件夹（文件超过了系统允许的大小），"
       "请解除系统对文件大小的限制后再导入。\n工程没有改动。"},
      {"导入造价枢纽接口数据", bid, Root(*w), "N8",
       "文件导入失败！\n不能把“bid.LHGX”解压到工作文件夹（文件超过了系统允许的大小），"
       "请解除系统对文件大小的限制后再导入。\n工程没有改动。"},
  };
  const std::string spec = FileOf(*w, 0);
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    Focus(*w, road.node);
    const std::string before = Bytes(spec);
    io.shown.clear();
    io.inputs = {road.file};
    {
      FileSizeLimit full(4096);
      ASSERT_TRUE(full.ok());
      Trigger(*w, road.action);
    }
    const auto informed = Informed();
    ASSERT_EQ(informed.size(), 1u);
    EXPECT_EQ(informed[0].text, road.expected);
    EXPECT_EQ(informed[0].icon, MsgKind::Warning);
    EXPECT_EQ(Bytes(spec), before) << "the specialty's file changed";
  }
  // With room again the same package comes in.
  ASSERT_NO_FATAL_FAILURE(ExpectTheSoundPackageComesIn(std::move(w), lhx));
}

// The same sound files when the work folder's unpack folder (lhTemp/) cannot be made (a file is in
// its way), and when it lies on a disk with no file left (the work folder carried onto a full
// tmpfs, where the test may mount; a file system mounted on lhTemp/ itself is not the program's,
// which then stages in a folder of its own): each road names the folder's reason and what to do,
// not the file, under a headline that does not send the user to check the file; the project is as
// it was, and once the folder is free again the package comes in.
TEST_F(BidSide, AnUnpackFolderThatCannotBeMadeOrTakesNoFileIsNamedAndNotTheFile) {
  auto w = ReopenedForTheBidder();
  ASSERT_NE(w, nullptr);
  std::string lhx, bid;
  ASSERT_NO_FATAL_FAILURE(SoundPackages(lhx, bid));
  const std::string lhTemp = env.ctx->WorkDir() + "lhTemp";
  std::optional<FullWorkFolder> disk;
  struct Folder {
    const char* name;
    std::function<bool()> make;  // false: this machine cannot make it
    std::function<std::string(const std::string&)> reason;
  };
  const Folder folders[] = {
      {"a file in lhTemp/'s way",
       [&] {
         fs::remove_all(lhTemp);
         std::ofstream(lhTemp) << "x";
         return true;
       },
       [&](const std::string& file) {
         return "不能把“" + file + "”解压到工作文件夹：不能建立文件夹“" + lhTemp +
                "/”（路径中有同名的文件），请移走挡住该文件夹的同名文件后再导入。";
       }},
      {"no file left in lhTemp/",
       [&] {
         fs::remove_all(lhTemp);
         fs::create_directories(lhTemp);
         return disk.emplace(env.ctx->WorkDir(), env.ctx->AppPath() + "磁盘", true).ok();
       },
       [](const std::string& file) {
         return "不能把“" + file +
                "”解压到工作文件夹（磁盘上的文件数已达上限），请删除不用的文件后再导入。";
       }},
  };
  struct Road {
    const char* name;
    std::string file;
    QTreeWidgetItem* node;
    const char* action;
    const char* headline;
  };
  const Road roads[] = {
      {"导入造价枢纽", lhx, Root(*w)->child(0)->child(0), "N9", "导入失败！"},
      {"导入造价枢纽接口数据", bid, Root(*w), "N8", "文件导入失败！"},
  };
  const std::string spec = FileOf(*w, 0);
  for (const Folder& f : folders) {
    SCOPED_TRACE(f.name);
    for (const Road& road : roads) {
      SCOPED_TRACE(road.name);
      Focus(*w, road.node);
      if (!f.make()) {
        std::cout << "[ passed over ] " << f.name << ": cannot be made here\n";
        break;
      }
      const std::string before = Bytes(spec);
      io.shown.clear();
      io.inputs = {road.file};
      Trigger(*w, road.action);
      disk.reset();
      const auto informed = Informed();
      ASSERT_EQ(informed.size(), 1u);
      EXPECT_EQ(informed[0].text, road.headline +
                                      ("\n" + f.reason(fs::path(road.file).filename().string())) +
                                      "\n工程没有改动。");
      EXPECT_EQ(informed[0].icon, MsgKind::Warning);
      EXPECT_EQ(Bytes(spec), before) << "the specialty's file changed";
    }
  }
  // With the folder free again the same package comes in.
  fs::remove_all(lhTemp);
  ASSERT_NO_FATAL_FAILURE(ExpectTheSoundPackageComesIn(std::move(w), lhx));
}

// The words of an unpacking the work folder did not take, by the system's reason: each names
// what happened and the advice that matches it, and blames the file only when its own member
// name was too long for the file system.
TEST(BidSideWords, AnUnpackThatTheWorkFolderRefusedSaysWhy) {
  struct Case {
    UnpackWriteFailure failure;
    const char* text;
  };
  const std::string head = "不能把“doc.lhx”解压到工作文件夹";
  const Case cases[] = {
      {{ENOSPC}, "（磁盘空间不足），请腾出磁盘空间后再导入。"},
      {{ENOSPC, true}, "（磁盘上的文件数已达上限），请删除不用的文件后再导入。"},
      {{EDQUOT}, "（超出磁盘配额），请删除不用的文件或请管理员提高磁盘配额后再导入。"},
      {{EACCES}, "（没有权限），请确认本程序可以写入工作文件夹后再导入。"},
      {{EPERM}, "（没有权限），请确认本程序可以写入工作文件夹后再导入。"},
      {{EROFS}, "（磁盘是只读的），请让工作文件夹所在的磁盘可以写入后再导入。"},
      {{EFBIG}, "（文件超过了系统允许的大小），请解除系统对文件大小的限制后再导入。"},
      {{EIO}, "（读写磁盘出错），请检查磁盘后再导入。"},
      {{ENXIO}, "（该处是设备或管道，不是普通文件）。"},
      {{EBUSY},
       "（文件正被占用，或另一个文件系统挂载在它上面），请关闭正在使用它的程序，或卸下挂载在该处的"
       "文件系统后再导入。"},
      {{EMFILE}, "（打开的文件太多），请关闭一些程序后再导入。"},
      {{ECHILD}, "（系统错误10）。"},  // a number no user meets: no words of its own
      {{EACCES, false, "/w/lhTemp/"},
       "：不能建立文件夹“/w/lhTemp/”（没有权限），请确认本程序可以写入工作文件夹后再导入。"},
      {{ENOSPC, true, "/w/lhTemp/"},
       "：不能建立文件夹“/w/lhTemp/”（磁盘上的文件数已达上限），请删除不用的文件后再导入。"},
      {{ENOTDIR, false, "/w/lhTemp/"},
       "：不能建立文件夹“/w/lhTemp/"
       "”（路径中有同名的文件），请移走挡住该文件夹的同名文件后再导入。"},
      {{ENAMETOOLONG, false, "/w/lhTemp/"},
       "：不能建立文件夹“/w/lhTemp/”（路径太长），请把本程序放到路径较短的文件夹中后再导入。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(UnpackWriteFailedText("doc.lhx", c.failure), head + c.text);
  }
  // The file's own fault: a member name the file system cannot take.
  EXPECT_EQ(UnpackWriteFailedText("doc.lhx", {ENAMETOOLONG, false, "", "很长的名称.xml"}),
            "“doc.lhx”中的文件名“很长的名称.xml”太长，本机的文件系统不能保存，无法解压。"
            "请让提供文件的一方改短文件名后重新制作。");
}

}  // namespace
}  // namespace tl::test
