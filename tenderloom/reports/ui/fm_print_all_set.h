#pragma once
// The batch form "批量打印设置" (TFm_PrintAllSet): the project tree with ticks, the reports of
// the current report folder with ticks, the side choice of the bid-mode folder, the watermark
// colour or transparency, and the commands 报表预览, 打印 and 取消. It shows and edits a
// TPrintAllSet (print_all.h), which runs the batch.
#include <QColor>
#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "tenderloom/reports/print_all.h"

class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QRadioButton;
class QSlider;
class QTreeWidget;
class QTreeWidgetItem;

namespace tl {
class AppContext;
}

namespace tl::reports {

// What the form shows besides the batch: the program's mode and the open project's status.
struct PrintAllSetOptions {
  bool tenderMode = true;
  int documentStatus = 0;  // 254: a bid project (the print button is moved out of sight)
};

class TFm_PrintAllSet : public QDialog {
  Q_OBJECT
 public:
  // `ctx` gives the program folder (Config.ini), WaterPrintColor, WaterColorValue,
  // ShowReportPDF, ReportMode and PackagePDFPath; it must outlive the form.
  TFm_PrintAllSet(AppContext& ctx, const TProjectTree& tree, BatchEnvironment env, int kind,
                  PrintAllSetOptions options, QWidget* parent = nullptr);
  ~TFm_PrintAllSet() override;

  TPrintAllSet& Model() { return *model_; }
  BatchEnvironment& Environment() { return env_; }
  // The colour dialog of 水印颜色 (QColorDialog when empty): an invalid colour cancels.
  std::function<QColor(const QColor& initial)> PickColor;
  // 打印 with ShowReportPDF on shows the package PDF here (the reader window when empty).
  std::function<void(const std::string& pdfFile)> ShowPackagePdf;

  QTreeWidget* TreeListProject = nullptr;
  QListWidget* chklstCListBoxReport = nullptr;
  QGroupBox* rg1 = nullptr;
  QRadioButton* rbZBKZ = nullptr;
  QRadioButton* rbTB = nullptr;
  QFrame* PrintColor = nullptr;
  QLabel* ColorLabel = nullptr;
  QSlider* BarChangeColor = nullptr;
  QLabel* ColorLabel2 = nullptr;
  QLabel* ColorValue = nullptr;
  QPushButton* btn1 = nullptr;
  QPushButton* btnBtn_Print = nullptr;
  QPushButton* btnBtn_Cancel = nullptr;
  QMenu* PopupMenu = nullptr;
  QMenu* PopupMenu1 = nullptr;

 public slots:
  void btn1Click();
  void btnBtn_PrintClick();
  void btnBtn_CancelClick();
  void PrintColorMouseUp();
  void BarChangeColorChange(int position);
  void rbTBClick();
  void TreeListProjectChangeNode(QTreeWidgetItem* node, QTreeWidgetItem* oldNode);
  void N1Click();
  void N2Click();
  void N3Click();
  void MenuItem1Click();
  void MenuItem2Click();
  void MenuItem3Click();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void FillTree();
  void ShowReports();
  void ShowNodeTicks();
  void ShowColor();

  AppContext& ctx_;
  BatchEnvironment env_;
  PrintAllSetOptions options_;
  std::unique_ptr<TPrintAllSet> model_;
  bool filling_ = false;
  bool stopped_ = false;  // 取消 while a preview or a batch runs
};

// The batch command. Without a target the form is shown modally and the answer is true when it
// closes. With a target (package generation) no form is shown: every report of the folder that
// is ticked by default is printed into ctx.PackagePDFPath := WorkDir + the target's name with
// ".PDF", and the answer is PrintAll's; with `shortfall` what the batch fell short of is handed
// back in it rather than told.
bool BatchPrintReports(AppContext& ctx, const TProjectTree& tree, BatchEnvironment env, int kind,
                       PrintAllSetOptions options, const std::string& targetFile,
                       QWidget* parent = nullptr, BatchShortfall* shortfall = nullptr);

}  // namespace tl::reports
