/*
 * Lets the user pick, for each of the three kinds chosen in the top radio group, one member of an
 * object's adapter or 无. SetChoice seeds the three choices, and SetObject lists the members and
 * selects the current kind's choice. Clicks on either group keep choices_ in step, and Choice
 * reads the results after exec. The member names are cached per object, while the field buttons
 * are rebuilt on every SetObject call.
 */
#include "roles/ui/field_view.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "roles/ui/role_texts.h"
#include "tenderloom/checks/cgs.h"

namespace tl {

namespace {
// Caption of the trailing button that stands for no member; FieldListClick stores it as an empty
// choice.
const QString kNone = QStringLiteral("无");
}

TFieldView::TFieldView(QWidget* parent) : QDialog(parent) {
  setObjectName("TFieldView");
  setWindowTitle(QStringLiteral("字段设置"));
  auto* layout = new QVBoxLayout(this);
  pathBox_ = new QGroupBox(QStringLiteral("字段"), this);
  pathBox_->setObjectName("PathList");
  auto* pl = new QHBoxLayout(pathBox_);
  PathList = new QButtonGroup(this);
  const char* kinds[] = {"序号", "编码", "名称"};
  // Button ids 0..2 are the kind index, so PathList->checkedId() indexes choices_ directly.
  for (int i = 0; i < 3; ++i) {
    auto* rb = new QRadioButton(QString::fromUtf8(kinds[i]), pathBox_);
    rb->setObjectName(QStringLiteral("PathList_%1").arg(i));
    pl->addWidget(rb);
    PathList->addButton(rb, i);
  }
  // Starting with kind 0 checked keeps checkedId() non-negative, so SelectChoice and
  // FieldListClick act from the first show.
  PathList->button(0)->setChecked(true);
  layout->addWidget(pathBox_);
  fieldBox_ = new QGroupBox(QStringLiteral("字段"), this);
  fieldBox_->setObjectName("FieldList");
  fieldGrid_ = new QGridLayout(fieldBox_);
  FieldList = new QButtonGroup(this);
  layout->addWidget(fieldBox_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  RzOk = new QPushButton(QStringLiteral("确定"), this);
  RzOk->setObjectName("RzOk");
  RzCancel = new QPushButton(QStringLiteral("取消"), this);
  RzCancel->setObjectName("RzCancel");
  buttons->addWidget(RzOk);
  buttons->addWidget(RzCancel);
  layout->addLayout(buttons);
  connect(RzOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(RzCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(PathList, &QButtonGroup::idClicked, this, [this](int) { PathListClick(); });
  connect(FieldList, &QButtonGroup::idClicked, this, [this](int) { FieldListClick(); });
}

void TFieldView::SetChoice(int kind, const QString& member) {
  // Kinds outside 0..2 are ignored; Choice has no such check.
  if (kind >= 0 && kind < 3) choices_[kind] = member;
}

void TFieldView::SetObject(TObject* obj, TCGSFactory& factory) {
  // Members are re-read only for a different object or on the first call, which everShown_ marks
  // even when the first object is null. A null object or one without an adapter leaves both lists
  // empty, so only 无 is shown.
  if (obj != shown_ || !everShown_) {
    everShown_ = true;
    shown_ = obj;
    names_.clear();
    captions_.clear();
    if (obj) {
      IPtr<ICGSClassEx> adapter = factory.GetAdapter(obj);
      if (adapter)
        for (const std::string& line : adapter->GetMembers()) {  // name@type
          names_ << QString::fromStdString(MemberLineName(line));
          captions_ << role_texts::MemberCaption(QString::fromStdString(line));
        }
    }
  }
  // Old buttons are removed and deleted before the rebuild, so repeated calls do not stack buttons
  // in the grid.
  for (QAbstractButton* b : FieldList->buttons()) {
    FieldList->removeButton(b);
    delete b;
  }
  QStringList all = names_;
  QStringList shown = captions_;
  all << kNone;
  shown << kNone;
  // Four buttons per row at row i/4, column i%4; for example i = 5 lands at row 1, column 1.
  // Button id i is the position in names_, and 无 always takes the last id.
  for (int i = 0; i < all.size(); ++i) {
    // The member's name is what the rule keeps; the button shows its type in words too.
    const QString member = all[i];
    auto* rb = new QRadioButton(shown[i], fieldBox_);
    rb->setProperty("member", member);
    rb->setObjectName(QStringLiteral("Field_") + member);
    fieldGrid_->addWidget(rb, i / 4, i % 4);
    FieldList->addButton(rb, i);
  }
  SelectChoice();
}

// Checks the button whose stored member equals the current kind's choice. An empty or unmatched
// choice falls to the last button, which SetObject always makes 无.
void TFieldView::SelectChoice() {
  const int kind = PathList->checkedId();
  if (kind < 0) return;
  const auto buttons = FieldList->buttons();
  if (buttons.isEmpty()) return;
  for (QAbstractButton* b : buttons)
    if (!choices_[kind].isEmpty() && b->property("member").toString() == choices_[kind]) {
      b->setChecked(true);
      return;
    }
  buttons.last()->setChecked(true);  // 无
}

void TFieldView::PathListClick() {
  SelectChoice();
}

// Stores the clicked button's member for the current kind and turns 无 into an empty choice, so
// Choice returns "" for none.
void TFieldView::FieldListClick() {
  const int kind = PathList->checkedId();
  QAbstractButton* b = FieldList->checkedButton();
  if (kind < 0 || !b) return;
  const QString member = b->property("member").toString();
  choices_[kind] = member == kNone ? QString() : member;
}

}  // namespace tl
