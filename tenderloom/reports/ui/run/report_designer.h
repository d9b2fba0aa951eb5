#pragma once
// TReportDesigner (报表设计): the report designer of run mode 0 and of the free-edit state, modal.
// A thin window over TemplateDesign (the headless document): the canvas draws the template's
// pages and bands with the filled report's data, the panel on the right edits the selected
// object (position and size, text with the list of the report's variables, dataset fields and
// functions, font, frame, alignment, number format), the selected table column (width, move,
// insert, delete) and the selected band's height. Every change is one step of 撤销 / 重做;
// 预览 lays the current design out with the run's data; 保存 writes the template in place.
//
// A template the engine cannot read opens with a message saying why; nothing can be edited or
// saved and the file stays as it is. Closing with unsaved changes asks whether to save.
#include <QDialog>
#include <functional>
#include <string>

#include "tenderloom/base/user_io.h"
#include "tenderloom/reports/engine/prepared_report.h"
#include "tenderloom/reports/engine/template_design.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolBar;

namespace tl::reports {

class ReportEngine;
class TDesignCanvas;

class TReportDesigner : public QDialog {
  Q_OBJECT
 public:
  // `engine`: the filled report whose data the canvas and the preview show (may be null: the
  // objects show their text as written). `templateFile` is opened and saved in place.
  TReportDesigner(ReportEngine* engine, const std::string& templateFile, IUserIO& io,
                  QWidget* parent = nullptr);
  ~TReportDesigner() override;

  // 预览: the current design laid out with the run's data. Without it 预览 is disabled.
  std::function<void(PreparedReport pages, const std::string& name)> Preview;

  TemplateDesign& Design() { return design_; }
  TDesignCanvas* Canvas() const { return canvas_; }
  bool Opened() const { return design_.IsOpen(); }

 public slots:
  void ASaveExecute();
  void AUndoExecute();
  void ARedoExecute();
  void APreviewExecute();
  void ADataExecute();
  void AAddTextExecute();
  void AAddLineExecute();
  void ADeleteExecute();
  void AColumnLeftExecute();
  void AColumnRightExecute();
  void AInsertColumnExecute();
  void ADeleteColumnExecute();

 protected:
  void done(int r) override;
  void showEvent(QShowEvent* event) override;

 private:
  QAction* MakeAction(const char* name, const char* caption, const QKeySequence& key,
                      void (TReportDesigner::*slot)());
  void BuildPanel(QWidget* panel);
  void FillExpressions();
  // After every change of the document: the engine gets the design, the canvas and the panel
  // are drawn anew, the actions follow the selection and the undo state.
  void Changed();
  void LoadPanel();
  void UpdateActions();
  // Applies an edit of the document; a refused one is told.
  bool Apply(bool ok);
  void SelectObject(ObjectRef o);
  void ApplyGeometry();
  void ApplyText();
  void ApplyFont();
  void ApplyFrame();
  void ApplyAlignment();
  void ApplyNumberFormat();
  void ApplyColumnWidth();
  void ApplyBandHeight();
  void InsertExpression();
  void Status(const QString& text);

  ReportEngine* engine_;
  IUserIO& io_;
  TemplateDesign design_;
  std::string name_;
  bool loading_ = false;
  ObjectRef panelObject_;  // the object the panel shows (its typed text is applied to it)

  QToolBar* toolBar_ = nullptr;
  TDesignCanvas* canvas_ = nullptr;
  QScrollArea* canvasArea_ = nullptr;
  QLabel* lblSelection_ = nullptr;
  QLabel* lblStatus_ = nullptr;
  QGroupBox *grpPos_ = nullptr, *grpText_ = nullptr, *grpLook_ = nullptr, *grpColumn_ = nullptr,
            *grpBand_ = nullptr;
  QDoubleSpinBox *spnLeft_ = nullptr, *spnTop_ = nullptr, *spnWidth_ = nullptr,
                 *spnHeight_ = nullptr;
  QPlainTextEdit* edtText_ = nullptr;
  QPushButton* btnApplyText_ = nullptr;
  QListWidget* lstExpressions_ = nullptr;
  QPushButton* btnInsertExpr_ = nullptr;
  QComboBox* cbFont_ = nullptr;
  QDoubleSpinBox* spnFontSize_ = nullptr;
  QCheckBox *chkBold_ = nullptr, *chkItalic_ = nullptr;
  QCheckBox *chkFrameLeft_ = nullptr, *chkFrameTop_ = nullptr, *chkFrameRight_ = nullptr,
            *chkFrameBottom_ = nullptr;
  QDoubleSpinBox* spnFrameWidth_ = nullptr;
  QComboBox *cbAlign_ = nullptr, *cbVAlign_ = nullptr;
  QComboBox* cbNumberFormat_ = nullptr;
  QDoubleSpinBox* spnColumnWidth_ = nullptr;
  QDoubleSpinBox* spnBandHeight_ = nullptr;
  QAction *aSave_ = nullptr, *aUndo_ = nullptr, *aRedo_ = nullptr, *aPreview_ = nullptr,
          *aData_ = nullptr, *aAddText_ = nullptr, *aAddLine_ = nullptr, *aDelete_ = nullptr,
          *aColumnLeft_ = nullptr, *aColumnRight_ = nullptr, *aInsertColumn_ = nullptr,
          *aDeleteColumn_ = nullptr;
};

}  // namespace tl::reports
