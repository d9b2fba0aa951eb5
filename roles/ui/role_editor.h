#pragma once
// The rule editor's window (脚本管理): the rule lists of one rule file, one tab per project
// level, the editors of the selected rule, and trial runs of it on loaded section files.
#include <QMainWindow>
#include <QString>
#include <functional>

#include "roles/role_rules.h"
#include "roles/role_trial.h"

class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QProgressBar;
class QSpinBox;
class QTabBar;
class QTimer;
class QToolButton;
class QTreeWidget;

namespace tl {

class TRoleEditor : public QMainWindow {
  Q_OBJECT
 public:
  // File choices and questions go through these, so tests can script them. A chooser returns
  // "" for Cancel. Ask returns 1 yes, 0 no, -1 cancel.
  enum class FileDialog { OpenRules, SaveRules, ExportRules, LoadWhole, LoadUnit, LoadSingle };
  std::function<QString(FileDialog)> ChooseFile;
  std::function<int(const QString& text)> AskSave;
  std::function<void(const QString& text)> ShowError;
  // The field dialog (tests replace it to see and answer it).
  std::function<bool(TObject* obj, TGroup& rule)> RunFieldDialog;

  explicit TRoleEditor(const QString& appPath = {}, QWidget* parent = nullptr);
  ~TRoleEditor() override;

  TRoleRules& Rules() { return rules_; }
  TRoleTrial& Trial() { return trial_; }
  const QString& RuleFilePath() const { return ruleFile_; }
  TGroup* CurrentRule() {
    return cur_ >= 0 && cur_ < int(CurrentRules().size()) ? &CurrentRules()[cur_] : nullptr;
  }
  // The rules differ from what was last loaded or saved (an edit taken back is no change).
  bool IsModified() const { return rules_.Image() != savedImage_; }
  TGroupList& CurrentRules() { return rules_.Rules(Tab()); }

 public slots:
  void BtnNewClick();
  void BtnSaveClick();
  void BtnExportClick();
  void BtnOpen2Click();
  void BtnOpenClick();
  void BtnOpen3Click();
  void BtnOpen1Click();
  void BtnInsertRecordClick();
  void BtnInsertRecord1Click();
  void BtnDeleteRecordClick();
  void BtnCopyClick();
  void BtnPasteClick();
  void BtnUpClick();
  void BtnDownClick();
  void BtnExecuteClick();
  void BtnExecute1Click();
  void BtnExitClick();
  void ProjectTabChange();
  void RoleCheckListClick();
  void NameEditorChange();
  void ExceprionEditorChange();
  void RangeEditorChange();
  void DigitEditorChange();
  void FieldEditorChange();
  void rbCdLimitedClick();
  void DomainGroupClick(int code);
  void SectionGroupClick(int code);
  void DelayTimerTimer();
  void PathListDblClick();
  void SelectAllClick();
  void CancelAllClick();
  void InvertClick();

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  int Tab() const;
  void ShowRule(int index);  // -1: none
  void RefreshItem(int index);
  void RefillList();
  void UpdateStatus();
  void UpdateMoveButtons();
  bool SaveRules();
  void LoadLevel(int level, FileDialog dialog);
  void Log(const QString& text);
  void TraceSet(const std::string& kindClass, TObject* sender, const std::string& name,
                const Value& oldValue, Value& newValue, bool& allow);
  void PickFields(TObject* obj);
  bool ConfirmDiscard();  // asks to save unsaved edits; false when the user cancels
  QButtonGroup* DomainGroup() const;
  int SelectedRow() const;

  QString appPath_;
  TRoleRules rules_;
  TRoleTrial trial_;
  int cur_ = -1;  // index of the current rule in the active tab's list
  QString ruleFile_;
  bool logging_ = true;
  std::string savedImage_ = TRoleRules().Image();  // the rules as last loaded or saved
  bool showing_ = false;  // editors are being filled: their change signals are not edits

  QTabBar* ProjectTab;
  QListWidget* RoleCheckList;
  QLineEdit* NameEditor;
  QGroupBox* domainBoxes_[3];
  QButtonGroup* domainGroups_[3];
  QGroupBox* SectionBox;
  QButtonGroup* SectionGroup;
  QTreeWidget* PathList;
  QPlainTextEdit* ExceprionEditor;
  QListWidget* RZLog;
  QDoubleSpinBox* RangeEditor;
  QSpinBox* DigitEditor;
  QLineEdit* FieldEditor;
  QCheckBox* ShowField;
  QCheckBox* rbCdLimited;
  QLabel* countPane_;
  QLabel* statePane_;
  QProgressBar* progress_;
  QTimer* DelayTimer;
  QTimer* blinkTimer_;
  QToolButton *BtnNew, *BtnSave, *BtnExport, *BtnOpen2, *BtnOpen, *BtnOpen3, *BtnOpen1,
      *BtnInsertRecord, *BtnInsertRecord1, *BtnDeleteRecord, *BtnCopy, *BtnPaste, *BtnUp, *BtnDown,
      *BtnExecute, *BtnExecute1, *BtnExit;
};

}  // namespace tl
