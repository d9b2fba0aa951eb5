#pragma once
// Tfrm_ComparePrice: the unit-price check "综合单价检查". Lists, under each specialty project of
// the project tree, the bill items (tab 分部分项) and technical measures (tab 技术措施) whose
// filled comprehensive unit price differs from the recomputed one by more than CalError
// (RunComparePrice). It only reads; 导出Excel writes the visible tab's tree as a workbook.
#include <QDialog>
#include <functional>
#include <string>

#include "tenderloom/checks/compare_price.h"

class QPushButton;
class QTabWidget;
class QTreeWidget;

class QTreeView;

namespace tl {

class IUserIO;

struct TComparePriceEnv {
  TComparePriceRequest Request;
  IUserIO* UserIO = nullptr;
  // 查找: the find dialog over the visible tab's tree (the program's find dialogs); without it
  // the button is disabled.
  std::function<void(QTreeView* tree)> FindInTree;
};

class Tfrm_ComparePrice : public QDialog {
  Q_OBJECT
 public:
  explicit Tfrm_ComparePrice(TComparePriceEnv env, QWidget* parent = nullptr);
  ~Tfrm_ComparePrice() override;

 private slots:
  void btn_ExcelClick();

 private:
  void Build();

  TComparePriceEnv env_;
  QTabWidget* tabs_ = nullptr;
  QTreeWidget* dx_Compare_FBFX_ = nullptr;
  QTreeWidget* dx_Compare_Tec_ = nullptr;
};

// Shows the window modally; true when it closed with 确定.
bool ShowComparePrice(TComparePriceEnv env, QWidget* parent = nullptr);

}  // namespace tl
