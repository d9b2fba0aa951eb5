// What the bid-file import (导入造价枢纽接口数据) says about the units and specialties of a
// project of several buildings, opened again after a save: a file whose specialties come in
// another order than the project's is refused for that order (the import pairs them by
// position), not as made from another tender file; and units the file does not hold are said to
// stay as they were, not counted among those that could not be imported.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <sstream>

#include "tenderloom/ui/dialogs/import_hc_error.h"
#include "tests/costhub/import_window_fixture.h"

namespace tl::test {
namespace {

class BidFileWords : public ImportWindow {
 protected:
  // A project of the units `units`, each with one specialty 建筑 whose bill holds 平整场地 and
  // 挖一般土方 under GUIDs of its own (unit i: 100·(i+1)+1 and +2), saved, closed and opened
  // again; `tender` false: then worked on in the bid edition.
  std::unique_ptr<TFrmChild> Buildings(const std::vector<const char*>& units, bool tender) {
    env.ctx->setInfo.TenderSide = true;  // the tender side builds the tree
    {
      auto w = OpenNewProject(*env.ctx, io, "校园工程", "2468");
      if (!w) return w;
      AlwaysChoose(*w, 0);  // 建筑
      EXPECT_TRUE(ShowWithKeyboard(*w));
      for (size_t i = 0; i < units.size(); ++i) {
        ChooseFromTreeMenu(*w, Root(*w), "MenNewProgram");
        ChooseFromTreeMenu(*w, Root(*w)->child(int(i)), "MenNewUnitA");
        Rename(*w, Root(*w)->child(int(i)), units[i]);
      }
      Focus(*w, Root(*w));
      TProjectSession& s = w->Session();
      for (size_t i = 0; i < units.size(); ++i) {
        const int g = 100 * int(i + 1);
        WriteBill(
            s.GetNodeFileName(s.Tree.Unit(i)->children.at(0).get()),
            {{g + 1, "010101001001", "平整场地", 10}, {g + 2, "010101002001", "挖一般土方", 10}});
      }
      EXPECT_TRUE(SaveProject(s, w->SaveServices, false, false, projectFile, false, ".LH"));
      io.answers = {Answer::No};
      w->close();
    }
    auto w = ReopenProject(*env.ctx, io, projectFile, "2468");
    if (!w) return w;
    EXPECT_TRUE(ShowWithKeyboard(*w));
    env.ctx->setInfo.TenderSide = tender;
    return w;
  }

  // The tree's name editor (F2 on the item), the new name typed and Enter.
  void Rename(TFrmChild& w, QTreeWidgetItem* item, const char* name) {
    Focus(w, item);
    QTreeWidget* tree = w.TreeListProject();
    QTest::keyClick(tree, Qt::Key_F2);
    QLineEdit* editor = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
      for (QLineEdit* e : tree->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible()) editor = e;
      return editor != nullptr;
    })) << "no editor opened on the tree item";
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QInputMethodEvent commit;  // Chinese arrives as the input method's committed text
    commit.setCommitString(QString::fromUtf8(name));
    QApplication::sendEvent(editor, &commit);
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->text(0) == QString::fromUtf8(name); }));
  }

  // A group of the bid file: unit `unit` with one specialty 建筑 (document `doc`), and its own
  // document when `ownDoc` is given.
  static XNode Group(const char* unit, const std::string& doc, const char* ownDoc = nullptr) {
    std::vector<std::pair<std::string, std::string>> attrs = {{"Name", unit}};
    if (ownDoc) attrs.push_back({"BudgetData", ownDoc});
    return XNode("BudgetGroup", attrs,
                 {XNode("BudgetItem", {{"Name", "建筑"}, {"BudgetData", doc}})});
  }
  // 建筑's document pricing the two bill items of the unit whose GUIDs begin at `g`.
  static std::string Priced(int g) {
    XNode doc("SingleProject", {{"name", "土建工程"}, {"zy", "1"}});
    doc.Add(XNode("QD", {{"Tag", "FBFX"}},
                  {Bill(G(g + 1), 3, "010101001001", "平整场地", {{"dj", "3.2"}}),
                   Bill(G(g + 2), 3, "010101002001", "挖一般土方", {{"dj", "25"}})}));
    return ToXml(doc);
  }
  std::string BidFileOf(const std::vector<XNode>& groups,
                        const std::vector<std::pair<std::string, std::string>>& docs) {
    const std::string path = env.root + "投标.LHGX";
    WriteBidFile(env.ctx->zipSignatures, path,
                 XNode("BudgetProject", {{"Name", "校园工程"}}, groups), docs);
    return path;
  }

  std::vector<ScriptedUserIO::Shown> Informed() const {
    std::vector<ScriptedUserIO::Shown> out;
    for (const auto& m : io.shown)
      if (m.kind == "inform") out.push_back(m);
    return out;
  }

  // 建筑's bill of unit `unit`: "code unit-price" a row.
  std::vector<std::string> Prices(TFrmChild& w, size_t unit) {
    TProjectSession& s = w.Session();
    TfoSingleFile f;
    f.SetFileName(s.GetNodeFileName(s.Tree.Unit(unit)->children.at(0).get()));
    EXPECT_TRUE(f.ReadHeader() && f.LoadTables()) << f.LastError();
    std::vector<std::string> out;
    for (int32_t i = 0; i < f.Section.Count(); ++i) {
      std::ostringstream price;
      price << f.Section.GetItem(i)->Rec.UnitPrice;
      out.push_back(f.Section.GetItem(i)->Rec.Code + " " + price.str());
    }
    return out;
  }
};

const char* const kAdvice =
    "导入时文件的专业工程按顺序依次对应本工程的专业工程：请在造价枢纽中按本工程的顺序排列"
    "单位工程和专业工程，重新生成投标文件后再导入。";

// The bidder's project 教学楼, 宿舍楼 (each 建筑 with the same codes, its own GUIDs); the bid
// file's specialties come in another order. Every road of the pairing: the file's first group
// is the project's second unit (alone, and with the first unit after it: the refusal names the
// order, and the project is as saved), and the file's second group is the project's third unit
// while its first is right (the import goes on, and the result says why that unit's prices did
// not come in).
TEST_F(BidFileWords, SpecialtiesPairedByPositionWithAnotherUnitAreNamedForTheOrder) {
  const std::string unchanged = "\n工程没有改动。";
  struct Case {
    const char* name;
    std::vector<const char*> units;
    std::vector<XNode> groups;
    std::vector<std::pair<std::string, std::string>> docs;
    std::string said;
    std::vector<std::vector<std::string>> prices;  // each unit's 建筑 after 保存 and 打开
  };
  const std::vector<std::string> tender = {"010101001001 18.5", "010101002001 18.5"};
  const std::vector<std::string> priced = {"010101001001 3.2", "010101002001 25"};
  const Case cases[] = {
      {"the second unit alone",
       {"教学楼", "宿舍楼"},
       {Group("宿舍楼", "s2.xml")},
       {{"s2.xml", Priced(200)}},
       "文件导入失败！\n文件中的专业工程与本工程的顺序不符，没有导入任何报价：\n"
       "文件的第1个专业工程“宿舍楼/建筑”按顺序对应本工程的“教学楼/建筑”，但其清单是本工程"
       "“宿舍楼/建筑”的（如“010101001001 平整场地”）。\n" +
           std::string(kAdvice) + unchanged,
       {tender, tender}},
      {"both units swapped",
       {"教学楼", "宿舍楼"},
       {Group("宿舍楼", "s2.xml"), Group("教学楼", "s1.xml")},
       {{"s1.xml", Priced(100)}, {"s2.xml", Priced(200)}},
       "文件导入失败！\n文件中的专业工程与本工程的顺序不符，没有导入任何报价：\n"
       "文件的第1个专业工程“宿舍楼/建筑”按顺序对应本工程的“教学楼/建筑”，但其清单是本工程"
       "“宿舍楼/建筑”的（如“010101001001 平整场地”）。\n"
       "文件的第2个专业工程“教学楼/建筑”按顺序对应本工程的“宿舍楼/建筑”，但其清单是本工程"
       "“教学楼/建筑”的（如“010101001001 平整场地”）。\n" +
           std::string(kAdvice) + unchanged,
       {tender, tender}},
      {"the first right, the second the third unit's",
       {"教学楼", "宿舍楼", "食堂"},
       {Group("教学楼", "s1.xml", "u1.xml"), Group("食堂", "s3.xml", "u1.xml")},
       {{"u1.xml", ToXml(XNode("SingleProject"))},
        {"s1.xml", Priced(100)},
        {"s3.xml", Priced(300)}},
       "文件已导入，但以下数据未能导入：\n"
       "文件的第2个专业工程“食堂/建筑”按顺序对应本工程的“宿舍楼/建筑”，但其清单是本工程"
       "“食堂/建筑”的（如“010101001001 平整场地”），其报价未导入。\n" +
           std::string(kAdvice) +
           "\n以下2条清单在本工程中找不到，其报价未导入：\n"
           "“宿舍楼/建筑”：010101001001 平整场地\n“宿舍楼/建筑”：010101002001 挖一般土方\n"
           "已导入清单报价2条。\n单位工程“食堂”不在文件中，保持原样。",
       {priced, tender, tender}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto w = Buildings(c.units, false);
    ASSERT_NE(w, nullptr);
    const std::string bid = BidFileOf(c.groups, c.docs);
    io.shown.clear();
    io.inputs = {bid};
    ChooseFromTreeMenu(*w, Root(*w), "N8");
    const auto informed = Informed();
    ASSERT_EQ(informed.size(), 1u);
    EXPECT_EQ(informed[0].text, c.said);
    EXPECT_EQ(informed[0].icon, MsgKind::Warning);
    EXPECT_TRUE(
        SaveProject(w->Session(), w->SaveServices, false, false, projectFile, false, ".LH"));
    io.answers = {Answer::No};
    w->close();
    w.reset();
    auto again = ReopenProject(*env.ctx, io, projectFile, "2468");
    ASSERT_NE(again, nullptr);
    for (size_t u = 0; u < c.prices.size(); ++u)
      EXPECT_EQ(Prices(*again, u), c.prices[u]) << c.units[u];
    io.answers = {Answer::No};
    again->close();
  }
}

// The import into the project's own tree of a file that holds fewer units than the project: the
// units after the file's last group are no failure, they stay as they were and the result says
// so; "未能导入" and "导入错误记录" stay for what the file holds and did not come in (a group the
// tree has no unit for). Both sides (the tender side declines the rebuild).
TEST_F(BidFileWords, UnitsTheFileDoesNotHoldStayAsTheyWereAndAreNoFailure) {
  struct Case {
    const char* name;
    bool tender;
    std::vector<const char*> units;
    std::vector<XNode> groups;
    std::string said;
    std::vector<std::string> recorded;  // "导入错误记录", unit by unit
  };
  const std::vector<std::pair<std::string, std::string>> docs = {
      {"u1.xml", ToXml(XNode("SingleProject"))},
      {"s1.xml", Priced(100)},
      {"s2.xml", Priced(200)},
      {"s4.xml", Priced(400)}};
  const Case cases[] = {
      {"bidder: one group of three units",
       false,
       {"教学楼", "宿舍楼", "食堂"},
       {Group("教学楼", "s1.xml", "u1.xml")},
       "文件导入成功！\n共导入清单2行。\n其中清单报价2条。\n单位工程“宿舍楼”、“食堂”不在文件中，"
       "保持原样。",
       {}},
      {"tender side, the rebuild declined: two groups of three units",
       true,
       {"教学楼", "宿舍楼", "食堂"},
       {Group("教学楼", "s1.xml", "u1.xml"), Group("宿舍楼", "s2.xml")},
       "文件导入成功！\n共导入清单4行。\n"
       "单位工程“宿舍楼”：文件中没有单位工程的费用表，其专业工程已导入\n"
       "单位工程“食堂”不在文件中，保持原样。",
       {}},
      {"bidder: a group the tree lacks is still left out",
       false,
       {"教学楼"},
       {Group("教学楼", "s1.xml", "u1.xml"), Group("图书馆", "s4.xml", "u1.xml")},
       "文件已导入，但以下数据未能导入：\n"
       "专业工程“图书馆/建筑”：工程中没有对应的专业工程，其数据未导入。\n"
       "有1个单位工程未能导入，详见“导入错误记录”。\n已导入清单报价2条。",
       {"图书馆"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto w = Buildings(c.units, c.tender);
    ASSERT_NE(w, nullptr);
    TProjectSession& s = w->Session();
    std::vector<std::string> others;  // the files of the units after the file's last group
    for (size_t u = c.groups.size(); u < c.units.size(); ++u)
      others.push_back(Bytes(s.GetNodeFileName(s.Tree.Unit(u)->children.at(0).get())));
    io.shown.clear();
    io.answers = {Answer::Cancel};  // tender side: no rebuild of the tree
    io.inputs = {BidFileOf(c.groups, docs)};
    ChooseFromTreeMenu(*w, Root(*w), "N8");
    const auto informed = Informed();
    ASSERT_EQ(informed.size(), 1u);
    EXPECT_EQ(informed[0].text, c.said);
    std::vector<std::string> recorded;
    if (auto* errors = w->findChild<TImportHCError*>())
      for (int i = 0; i < errors->List()->topLevelItemCount(); ++i)
        recorded.push_back(errors->List()->topLevelItem(i)->text(0).toStdString());
    EXPECT_EQ(recorded, c.recorded);
    for (size_t u = c.groups.size(); u < c.units.size(); ++u)
      EXPECT_TRUE(Bytes(s.GetNodeFileName(s.Tree.Unit(u)->children.at(0).get())) ==
                  others[u - c.groups.size()])
          << c.units[u] << "'s file changed";
    io.answers = {Answer::No};
    w->close();
  }
}

}  // namespace
}  // namespace tl::test
