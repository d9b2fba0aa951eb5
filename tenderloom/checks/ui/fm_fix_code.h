#pragma once
// Tfm_FixCode: the bill-code fixer's window "招标编码修正". A second after it opens it copies the
// project's files into the check folder and renumbers repeated bill codes there (RunFixCode),
// listing every repeated item under its specialty project on the tabs 分部分项清单 and
// 技术措施清单. 修正 (enabled when something was listed and Config.ini allows fixing) closes it
// with OK; ShowFixCode then copies the fixed files back into the working folder.
#include <QDialog>
#include <functional>
#include <string>

#include "tenderloom/checks/fix_code.h"

class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace tl {

class IUserIO;

struct TFixCodeEnv {
  TFixCodeRequest Request;  // folders, node records, FixRange / FixCode
  IUserIO* UserIO = nullptr;
};

class Tfm_FixCode : public QDialog {
  Q_OBJECT
 public:
  explicit Tfm_FixCode(TFixCodeEnv env, QWidget* parent = nullptr);
  ~Tfm_FixCode() override;

  bool RunDone() const { return done_; }
  const TFixCodeEnv& Env() const { return env_; }

 private slots:
  void Timer1Timer();
  void btnCheckClick();

 private:
  void BuildTrees();
  QTreeWidgetItem* SingleNode(QTreeWidget* tree, int unit, int single) const;

  TFixCodeEnv env_;
  QPushButton* btnFix_ = nullptr;
  QPushButton* btnExit_ = nullptr;
  QPushButton* btnCheck_ = nullptr;
  QTreeWidget* TreelistCode_ = nullptr;
  QTreeWidget* TecTreeListCode_ = nullptr;
  QLabel* StatusPane_ = nullptr;
  QLabel* FieldStatus_ = nullptr;
  QTimer* Timer1_ = nullptr;
  bool done_ = false;
};

// Opens the window modally. True when the user confirmed with 修正 and every fixed file was
// copied back (then "修正完成" is shown); a failed copy-back says why and leaves the project as
// it was.
bool ShowFixCode(TFixCodeEnv env, QWidget* parent = nullptr);

}  // namespace tl
