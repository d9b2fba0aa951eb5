#pragma once
// The Excel import dialogs: the import form ("文件导入设置": sheet choice, sample grid, column
// mapping, row range) and the confirm-and-progress dialog ("导入Excel") that runs the import.
#include <QDialog>
#include <QElapsedTimer>
#include <functional>
#include <string>

#include "tenderloom/excel/excel_import.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QCheckBox;
class QGroupBox;

namespace tl {
class IUserIO;
class IniFile;
}  // namespace tl

namespace tl::excel {

class Workbook;

// The confirm-and-progress dialog. Result 0: not confirmed; 1: cancelled during the import;
// 2: the import ran to its end and the user closed the dialog with 确定.
class TfrmExcelProgress : public QDialog, public ImportProgress {
  Q_OBJECT
 public:
  // `run` runs the import with this dialog as its progress.
  TfrmExcelProgress(QWidget* parent, IUserIO& io, std::function<void(TfrmExcelProgress&)> run);

  void Rows(int processed, int imported) override;
  bool CancelRequested() override { return cancel_; }
  // "将导入M行（K行不导入），并删除现有的N行，是否继续？" (RemovalQuestion, with what the import
  // writes over that a user typed), then the rows left out and why: 取消 ends the dialog as
  // cancelled, nothing kept. The time the question waits is not the import's.
  bool ConfirmRemoval(int removed, int imported, int notImported, const std::string& overwritten,
                      const std::string& notImportedRows) override;
  // Called when the import has run to its end; `notes` (ImportNotes) are shown under the counts
  // when there are any.
  void Finished(const std::string& notes = {});

 private slots:
  void btnOkClick();

 private:
  IUserIO& io_;
  std::function<void(TfrmExcelProgress&)> run_;
  QLabel* lbConfirm_;
  QLabel* lbProcessed_;
  QLabel* lbImported_;
  QPlainTextEdit* mmNotes_;
  QPushButton* btnOk_;
  QPushButton* btnCancel_;
  QElapsedTimer timer_;
  qint64 waited_ = 0;  // milliseconds the user's answers took while the import ran
  enum class Stage { Confirm, Running, Done } stage_ = Stage::Confirm;
  bool cancel_ = false;
};

class TfrmImport : public QDialog {
  Q_OBJECT
 public:
  TfrmImport(QWidget* parent, ImportForm form, const Workbook& wb, ImportSettings settings,
             ImportTarget& target, IUserIO& io, bool showSubItems);

  const ImportSettings& Settings() const { return settings_; }
  const ImportResult& Result() const { return result_; }
  ImportForm Form() const { return form_; }

 private slots:
  void cbSheetChange(int index);
  void sgSampleDblClick(int row, int col);
  void btnAutoClick();
  void btnOkClick();
  void ClearPosition();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QTableWidget* MakeList(const std::vector<MappingRow>& rows, bool sub);
  void FillListRow(QTableWidget* list, int row, const MappingRow& m);
  void PositionEdited(QTableWidget* list, int row, int col);
  std::vector<MappingRow>& RowsOf(QTableWidget* list);
  void CollectSettings();

  ImportForm form_;
  const Workbook& wb_;
  ImportSettings settings_;
  ImportTarget& target_;
  IUserIO& io_;
  ImportResult result_;
  QComboBox* cbSheet_;
  QGroupBox* gbSample_;
  QTableWidget* sgSample_;
  QPlainTextEdit* mmCell_;
  QTableWidget* lvMapping_;
  QTableWidget* lvSubItems_ = nullptr;
  QTableWidget* lastList_;
  QSpinBox* edBeginRow_;
  QSpinBox* edEndRow_;
  QCheckBox* cbFuzzy_ = nullptr;
  bool filling_ = false;
};

// Reads the workbook, loads the mapping of `section` from ExcelFormat.ini, runs the form and, when
// the import ran to its end and was confirmed, writes the mapping back. True in that case.
// `beforeForm` runs once the workbook is read, before the form opens (the caller's way in);
// false stops there. `last` receives the result of the last import the form ran (status
// Refused with no error when it ran none).
bool ShowExcelImport(QWidget* parent, ImportForm form, const std::string& fileName,
                     ImportTarget& target, IniFile& excelFormat, const std::string& section,
                     IUserIO& io, const std::function<bool()>& beforeForm = nullptr,
                     ImportResult* last = nullptr);

}  // namespace tl::excel
