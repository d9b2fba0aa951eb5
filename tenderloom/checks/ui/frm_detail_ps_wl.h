#pragma once
// TFrm_DetailPsWL: "详细评审项目设定", the choice of bill items and main materials for the
// detailed review. Lists every bill item (tab 分部分项) and material (tab 主要材料) under its
// specialty project with a 是否评审 check box; 自动筛选 ticks the P percent of bill items with
// the largest totals; 确定 writes P into QdpsParam.ini and the marks into the specialty files.
//
// Which boxes a user may change: bill items only in tender mode with Config.ini [Qdps] Qdps on;
// a material only in tender mode and only on the first row of its code-name-unit key.
#include <QDialog>
#include <functional>
#include <string>

#include "tenderloom/checks/detail_review.h"

class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

class QTreeView;

namespace tl {

class IUserIO;

struct TDetailPsWLEnv {
  TDetailReviewRequest Request;
  bool TenderMode = false;
  bool Qdps = false;           // Config.ini [Qdps] Qdps
  bool HideMaterials = false;  // Version.ini [SoftVersion] AreaName is 温岭
  IUserIO* UserIO = nullptr;
  std::function<void()> ReloadProjectGrids;  // after the marks were saved
  // 查找: the find dialog over the visible tab's tree (the program's find dialogs); without it
  // the button is disabled.
  std::function<void(QTreeView* tree)> FindInTree;
};

class TFrm_DetailPsWL : public QDialog {
  Q_OBJECT
 public:
  explicit TFrm_DetailPsWL(TDetailPsWLEnv env, QWidget* parent = nullptr);
  ~TFrm_DetailPsWL() override;

  bool Changed() const { return changed_; }
  TDetailReview& Review() { return review_; }

 public slots:
  void reject() override;  // 关闭 and the window's close button

 private slots:
  void btn_OKClick();
  void btn_AutoClick();
  void BillItemChanged(QTreeWidgetItem* item, int column);
  void MaterialItemChanged(QTreeWidgetItem* item, int column);

 private:
  void Build();
  bool SaveMarks();
  void RefreshStatus();
  void ShowBillTicks();

  TDetailPsWLEnv env_;
  TDetailReview review_;
  QTreeWidget* dx_DetailPs_ = nullptr;
  QTreeWidget* dx_DetailPs_CL_ = nullptr;
  QLineEdit* Edit_Avg_ = nullptr;
  QLabel* status_ = nullptr;
  bool changed_ = false;
  bool building_ = false;
};

// Shows the window modally; true when the marks were saved.
bool ShowDetailPsWL(TDetailPsWLEnv env, QWidget* parent = nullptr);

}  // namespace tl
