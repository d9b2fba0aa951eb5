#pragma once
// TfrmCheckResult: the check-result window. It runs the rule-check engine once (a second after
// it opens), lists every finding under its project level and fixed category, locates a
// finding's row in the project window on double-click and, after a calculation (mode 0),
// copies the corrected files back on 修正. The normative check (mode 1) enables 修正 only for
// a headline price that differs from the computed total (PriceFinding); its 修正 takes the total
// and copies nothing back.
//
// The window knows the project only through TCheckResultEnv: the run request (node records,
// folders, settings) and the callbacks the project window provides (locating a row, reloading
// its grids). The engine's front (RunCheck, CopyCorrectedFilesBack) does the work; the
// window shows its result records.
#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tenderloom/base/tree_list.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/checks/check_engine.h"
#include "tenderloom/checks/ui/check_result_export.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace tl {

class IUserIO;

// A row of the project window to show: the level node (whole project, or the unit/specialty
// with that data file name), the grid and the row's position in it.
struct TLocate {
  TCheckLevel Level = TCheckLevel::Whole;
  std::string FileId;
  std::string Grid;
  int32_t Row = -1;
  std::string RowGuid;
};

struct TCheckResultEnv {
  TCheckRunRequest Request;      // Mode chooses 检查 (1) or 计算 (0)
  bool ShowExcelExport = false;  // Config.ini [CheckExcel] Excel = "1"
  int32_t ReportType = 0;        // Config.ini [ReportType] iType
  IUserIO* UserIO = nullptr;     // messages ("缺少[...]文件夹", "修正完成", failures)
  // TFrmChild.LocateRow: shows the row (switching node and tabs); the project window tells
  // the user itself when it cannot.
  std::function<void(const TLocate&)> LocateRow;
  // TFrmChild.ReloadProjectGrids, after the corrected files were copied back.
  std::function<void()> ReloadProjectGrids;
  // The main window's status panel, refreshed after an export to Excel.
  std::function<void()> RefreshStatusPanel;
  // The run and the copy-back; RunCheck and CopyCorrectedFilesBack unless replaced.
  std::function<TCheckRunResult(const TCheckRunRequest&,
                                const std::function<void(const std::string&)>&)>
      Run;
  std::function<bool(const std::string& checkFolder, const std::string& workingFolder,
                     const std::string& managedRoot, std::string* error)>
      CopyBack;
  // 预览: prints the report "符合性检查报表" over the result tree, given as eleven columns: the
  // window's eight, then for level nodes the node record's name, identifier and level ("0"
  // whole project, "1" unit, "2" specialty). Empty: the button stays disabled
  // (tests; the main window always gives it).
  std::function<void(const TreeList& resultTree)> PrintCheckReport;
  // The program's progress form over `owner`, its label showing `caption` (the main window
  // gives its own form). While the engine runs it counts the levels started of all of them;
  // it is closed before the findings are listed. Empty: no form.
  std::function<std::unique_ptr<IProgress>(QWidget* owner, const std::string& caption)>
      MakeProgress;
  // The project's headline price (投标总价 / 招标控制价) against its computed total, asked after
  // a successful run with the run's findings: the finding to list when the two differ. With
  // such a finding 修正 is offered in both modes; empty: no such finding.
  std::function<std::optional<TCheckFinding>(const std::vector<TCheckFinding>&)> PriceFinding;
  // 修正 with a price finding listed: the computed total goes into the price (after a
  // calculation's corrected files were copied back and the grids reloaded). False when it
  // could not be taken.
  std::function<bool()> TakeComputedPrice;
};

// The fixed categories of each level, in the order of their index, and the grid that shows
// each category's rows in the project window.
const std::vector<std::string>& ResultCategories(TCheckLevel level);
std::string ResultCategoryGrid(TCheckLevel level, const std::string& category);

class TfrmCheckResult : public QDialog {
  Q_OBJECT
 public:
  TfrmCheckResult(TCheckResultEnv env, QWidget* parent = nullptr);
  ~TfrmCheckResult() override;

  uint8_t Mode() const { return env_.Request.Mode; }
  int FindingCount() const { return count_; }
  bool RunFinished() const { return finished_; }  // the run succeeded
  bool RunDone() const { return done_; }          // the run is over, whatever its outcome
  bool HasPriceFinding() const { return priceFinding_; }
  const TCheckResultEnv& Env() const { return env_; }

  // Adds one finding under its level node and category (nothing when either is missing).
  void AddResultRow(const TCheckFinding& finding);

 private slots:
  void Timer1Timer();
  void CheckListDblClick(QTreeWidgetItem* item, int column);
  void BtnUpDateClick();
  void btn1Click();
  void btnWriteClick();

 private:
  void BuildTree();
  // Sizes the columns so that every one is in sight at the window's width (the values whole).
  void FitTextColumns();
  void RemoveEmptyBranches();
  void OnStatus(const std::string& text);
  int RunSteps() const;
  QTreeWidgetItem* LevelNode(TCheckLevel level, const std::string& fileId) const;
  TCheckExportSheet ExportSheet() const;

  TCheckResultEnv env_;
  QPushButton* btnWrite_ = nullptr;
  QPushButton* BtnUpDate_ = nullptr;
  QPushButton* BtnCancel_ = nullptr;
  QPushButton* btn1_ = nullptr;
  QTreeWidget* CheckList_ = nullptr;
  QLabel* StatePane_ = nullptr;
  QProgressBar* ProgressBar_ = nullptr;
  QLabel* FieldStatus_ = nullptr;
  QWidget* Panel2_ = nullptr;
  QTimer* Timer1_ = nullptr;
  // The progress form while the run goes on (nullptr otherwise).
  IProgress* progress_ = nullptr;
  int count_ = 0;
  bool finished_ = false;
  bool done_ = false;
  bool priceFinding_ = false;  // the headline price differs from the computed total
};

// Opens the window modally. False at once (after "缺少[folder]文件夹") when the rule folder of
// the mode is missing. True only when the user closed it with 修正 and the corrected files were
// copied back into the working folder (then the project window's grids are reloaded and
// "修正完成" is shown).
bool ShowCheckResult(TCheckResultEnv env, QWidget* parent = nullptr);

}  // namespace tl
