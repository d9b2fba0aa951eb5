#pragma once
// "修改锁定清单": the bid side changes a locked bill item (code, name, features, unit,
// quantity) after entering the bill password; the row is then flagged 7.
#include <QDialog>

#include "tenderloom/project/find_rules.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tl {

class GridColumnSlots;
class IUserIO;
class TTreeListRW;

class Tfm_ModifySection : public QDialog {
  Q_OBJECT

 public:
  Tfm_ModifySection(IUserIO& io, QWidget* parent = nullptr);
  void SetTexts(const TLockedItemTexts& t);
  TLockedItemTexts Texts() const;

  QLineEdit* edtsectioncode;
  QLineEdit* edtsectionunit;
  QLineEdit* edtsectionamount;
  QPlainTextEdit* mmosectionname;
  QPlainTextEdit* mmosectionFeature;
  QPushButton* BtnOk;
  QPushButton* BtnCancel;

 public slots:
  // Empty code: "清单编码不能为空！"; quantity not a number: "请输入正确的值！"; else OK.
  void BtnOkClick();

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;

 private:
  IUserIO& io_;
};

// Edits the focused row of the binder's current grid; true when confirmed (texts written back,
// row flag 7). False without a focused row or for a grid other than the three bill-item grids.
bool ModifyLockedItem(TTreeListRW& binder, const GridColumnSlots& columnSlots, IUserIO& io,
                      QWidget* parent);

}  // namespace tl
