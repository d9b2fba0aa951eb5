#pragma once
// The report settings form "报表设置" (TFrmu_ReportSet): one row per report of the mode's report
// folder with the values of its settings file, edited in the grid dxTreeList3 and written back
// on 应用 or 确定. The data-source and column choosers belong to the project window; the caller
// hands them in.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "tenderloom/reports/report_settings_file.h"

class QComboBox;
class QLabel;
class QPushButton;
class QGroupBox;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;
class QToolButton;

namespace tl {
class IUserIO;
}

namespace tl::reports {

struct ReportSetChoosers {
  // "数据源选择" over the project window's grids: true on OK with the grid's component name and
  // its display name.
  std::function<bool(std::string& name, std::string& displayName)> SelectDataSource;
  // "选择列" over a grid's columns: `text` holds the ticked captions, each followed by ";", on OK.
  std::function<bool(const std::string& gridName, std::string& text,
                     const std::string& displayName)>
      SelectColumns;
};

class TFrmu_ReportSet : public QDialog {
  Q_OBJECT
 public:
  // Grid columns, by index.
  enum Col {
    cName,
    cReport,
    cDataSourceName,
    cLoop,
    cEmptyRows,
    cProjectType,
    cSummaryKeys,
    cSummaryFields,
    cSummaryEmptyFields,
    cCount
  };
  TFrmu_ReportSet(const std::string& appPath, bool tenderMode, IUserIO& io,
                  ReportSetChoosers choosers, QWidget* parent = nullptr);

  // The folder listed now.
  std::string Folder() const;
  void LoadReports();
  // Writes every row; with `notify` "保存成功!" afterwards. False (told) when a file failed.
  bool SaveReports(bool notify);
  // The rows as the grid holds them.
  std::vector<ReportSettingsRow> Rows() const;
  // The chooser button of a cell (columns 2, 6, 7, 8).
  QToolButton* CellButton(int row, int column) const;

  QTreeWidget* dxTreeList3 = nullptr;
  QLabel* Label1 = nullptr;
  QPushButton* BtnOk = nullptr;
  QPushButton* BtnCancel = nullptr;
  QPushButton* BitBtnApply = nullptr;
  QGroupBox* RadioGroup1 = nullptr;
  QRadioButton* rbTB = nullptr;
  QRadioButton* rbZBKZ = nullptr;

 public slots:
  void BitBtnApplyClick();
  void BtnOkClick();
  void rbTBClick();
  void dxTreeList3Column2ButtonClick();
  void dxTreeList3Column7ButtonClick();
  void dxTreeList3Column8ButtonClick();
  void dxTreeList3Column9ButtonClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void AddRow(const ReportSettingsRow& r);
  void PickColumns(int column);
  void CommitEdit();

  std::string appPath_;
  bool tenderMode_;
  IUserIO& io_;
  ReportSetChoosers choosers_;
};

// The form over the program folder, modal.
void ShowReportSet(const std::string& appPath, bool tenderMode, IUserIO& io,
                   ReportSetChoosers choosers, QWidget* parent = nullptr);

// The bid-letter template form "选择投标函" (TForm1): the five layouts and an empty entry; 确定
// stores the chosen index as Config.ini [Other] SetReportTbh.
class TForm1 : public QDialog {
  Q_OBJECT
 public:
  TForm1(const std::string& appPath, IUserIO& io, QWidget* parent = nullptr);
  QComboBox* cbbComboBox1 = nullptr;
  QLabel* lbl1 = nullptr;
  QPushButton* btnReport1 = nullptr;
  QPushButton* btn2 = nullptr;

 public slots:
  void btnReport1Click();

 private:
  std::string appPath_;
  IUserIO& io_;
};

}  // namespace tl::reports
