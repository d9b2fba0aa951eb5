// The check window on an untouched new project, in both editions: each finding is listed once
// (the bid side listed the template's findings twice when template rows shared one number).
#include <QLabel>
#include <QSet>
#include <QTreeWidgetItemIterator>

#include "tests/app/user_road/road_env.h"

namespace tl::road {
namespace {

using CheckOnceTest = RoadTest;

// Runs 检查 and returns the check window's rows, each row's cells joined, in list order.
QStringList CheckRows(RoadTest& test, std::function<void(const char*)> click) {
  QStringList rows;
  WhenModal([&rows](QWidget* w) {
    auto* dialog = qobject_cast<QDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->objectName(), "frmCheckResult");
    auto* state = dialog->findChild<QLabel*>("StatePane");
    ASSERT_NE(state, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [state] { return state->text() == U("完成") || state->styleSheet().contains("red"); },
        30000))
        << "the check run never ended";
    auto* list = dialog->findChild<QTreeWidget*>("CheckList");
    ASSERT_NE(list, nullptr);
    for (QTreeWidgetItemIterator it(list); *it; ++it) {
      QStringList cells;
      for (int c = 0; c < list->columnCount(); ++c) cells << (*it)->text(c);
      // The row's place in the tree: its parents' texts.
      for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) cells.prepend(p->text(0));
      rows << cells.join('|');
    }
    QTest::mouseClick(dialog->findChild<QPushButton*>("BtnCancel"), Qt::LeftButton);
  });
  (void)test;
  click("Btn_CheckMark");
  return rows;
}

QStringList Repeated(const QStringList& rows) {
  QSet<QString> seen;
  QStringList twice;
  for (const QString& r : rows)
    if (seen.contains(r)) twice << r;
    else seen.insert(r);
  return twice;
}

TEST_F(CheckOnceTest, EachFindingIsListedOnceOnBothSides) {
  Start();
  TFrmChild* w = NewProject(U("办公楼"), "135");
  ASSERT_NE(w, nullptr);
  AddUnitAndSpecialty(*w, 0);
  ASSERT_NO_FATAL_FAILURE(BackToMain());
  const QStringList tender = CheckRows(*this, [this](const char* b) { ClickButton(b); });
  EXPECT_FALSE(tender.isEmpty());
  EXPECT_TRUE(Repeated(tender).isEmpty()) << Repeated(tender).join('\n').toStdString();
  ASSERT_NO_FATAL_FAILURE(BackToMain());

  const std::string file = root_ + "办公楼.LH";
  SaveAndClose(*w, file);
  ASSERT_NE(OpenInTheBidEdition(file, "135"), nullptr);
  const QStringList bid = CheckRows(*this, [this](const char* b) { ClickButton(b); });
  EXPECT_FALSE(bid.isEmpty());
  EXPECT_TRUE(Repeated(bid).isEmpty()) << Repeated(bid).join('\n').toStdString();
}

}  // namespace
}  // namespace tl::road
