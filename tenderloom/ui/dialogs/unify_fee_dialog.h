#pragma once
// TfrmFee, "统一费率": picks, from a copy of the project tree, the specialty projects that take
// over the current specialty's minimum rates. The copy holds texts only (names, file ids,
// types), never the window's node records, so it stays safe when the project window closes
// while the dialog is open. The dialog changes no project data: 确认 hands the ticked
// specialties' file ids to the caller's callback.
//
// One modeless instance per program run, created on first use and reused (ShowUnifyFee).
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "tenderloom/projectfiles/project_tree.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace tl {

class IUserIO;

class TfrmFee : public QDialog {
  Q_OBJECT
 public:
  using ConfirmFn = std::function<bool(const std::vector<std::string>& fileIds)>;
  explicit TfrmFee(QWidget* owner = nullptr);
  // The tree to copy (with its focused node) and the callback; the copy is made on show.
  void SetSource(const TProjectTree& tree, const TProjectTree::Node* focused, ConfirmFn onConfirm,
                 IUserIO& io);
  QTreeWidget* Tree() const { return tree_; }
  // The file ids of the ticked specialty rows, in tree order.
  std::vector<std::string> CheckedFileIds() const;

 public slots:
  void Button1Click();  // 勾选相同专业节点
  void Button2Click();  // 确认
  void Button3Click();  // 取消

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void FormShow();
  void ToggleClick(QTreeWidgetItem* item, int column);
  void RecomputeParents();

  struct Row {
    std::string text, fileId;
    int level = 0, type = 0;
    std::vector<Row> children;
  };
  Row source_;
  std::string currentId_;
  int currentType_ = 0;
  ConfirmFn onConfirm_;
  IUserIO* io_ = nullptr;
  QTreeWidget* tree_ = nullptr;
  bool toggling_ = false;
};

// The one instance, created on first use (null before).
TfrmFee* UnifyFeeInstance();
// Shows the instance (modeless) over `tree`; creates it on first use. Always true.
bool ShowUnifyFee(QWidget* owner, const TProjectTree& tree, const TProjectTree::Node* focused,
                  TfrmFee::ConfirmFn onConfirm, IUserIO& io);

}  // namespace tl
