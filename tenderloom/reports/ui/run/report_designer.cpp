/*
 * Opens one report template into a TemplateDesign and lets the user edit it in a dialog: a
 * TDesignCanvas in a scroll area draws the design, and a property panel plus a toolbar sit beside
 * it. Every edit, whether from the canvas's signals, the panel's controls or the toolbar, becomes
 * one call on design_. Apply then reports a refusal and calls Changed, which hands the template to
 * the engine again, rebuilds the canvas, refills the panel, updates the actions and updates the
 * title. The text box is applied lazily: pending typing is written before a selection change, a
 * save, a preview or closing. Closing asks to save a modified template.
 */
#include "tenderloom/reports/ui/run/report_designer.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTextCursor>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>

#include "tenderloom/reports/engine/report_engine.h"
#include "tenderloom/reports/ui/run/design_canvas.h"
#include "tenderloom/reports/ui/run/report_inspector.h"
#include "tenderloom/base/qt_text.h"

namespace tl::reports {

namespace {

using ::tl::Q;

// Converts through QString::toStdString, so the result is UTF-8.
std::string S(const QString& s) {
  return s.toStdString();
}

// Builds a millimetre box with two decimals and half-millimetre steps. Keyboard tracking is off,
// so the value settles only when editing ends; the boxes are wired to editingFinished.
QDoubleSpinBox* LengthBox(const char* name, double lo, double hi, QWidget* parent) {
  auto* b = new QDoubleSpinBox(parent);
  b->setObjectName(name);
  b->setDecimals(2);
  b->setRange(lo, hi);
  b->setSingleStep(0.5);
  b->setSuffix(" mm");
  b->setKeyboardTracking(false);
  return b;
}

QCheckBox* Check(const char* name, const char* caption, QWidget* parent) {
  auto* c = new QCheckBox(QString::fromUtf8(caption), parent);
  c->setObjectName(name);
  return c;
}

// Gives the kind's caption for the selection label, or an empty string for a value outside the
// four kinds.
const char* KindName(ObjectKind k) {
  switch (k) {
    case ObjectKind::Text:
      return "文本";
    case ObjectKind::Picture:
      return "图片";
    case ObjectKind::Barcode:
      return "条码";
    case ObjectKind::Line:
      return "线条";
  }
  return "";
}

// The tolerance is half of the spin boxes' last decimal, so a value that differs only by the
// panel's rounding counts as unchanged. For example, 12.344 shows as 12.34, and the difference of
// 0.004 is below 0.005, so nothing is re-applied.
bool Near(double a, double b) {
  return std::fabs(a - b) < 0.005;
}

// The caption and width (mm) given to a column made by AInsertColumnExecute.
constexpr const char* kNewColumnCaption = "新列";
constexpr double kNewColumnWidth = 20;

}  // namespace

TReportDesigner::TReportDesigner(ReportEngine* engine, const std::string& templateFile,
                                 IUserIO& io, QWidget* parent)
    : QDialog(parent), engine_(engine), io_(io) {
  setObjectName("ReportDesigner");
  resize(1280, 820);
  std::string error;
  // The outcome of Open decides the title's name and whether the rest of the constructor runs or
  // stops at the failure branch.
  const bool opened = design_.Open(templateFile, &error);
  // Uses the template's own name when the file opened and the name is not empty, else the file's
  // complete base name. For example, "x/sales.v2.rpt" gives "sales.v2".
  name_ = opened && !design_.Template().name.empty()
              ? design_.Template().name
              : S(QFileInfo(Q(templateFile)).completeBaseName());
  setWindowTitle("报表设计 - " + Q(name_));

  auto* layout = new QVBoxLayout(this);
  toolBar_ = new QToolBar(this);
  toolBar_->setObjectName("DesignerToolBar");
  layout->addWidget(toolBar_);
  // The order of the MakeAction calls is the toolbar's order, and separators split the actions
  // into groups.
  aSave_ = MakeAction("ASave", "保存", QKeySequence::Save, &TReportDesigner::ASaveExecute);
  toolBar_->addSeparator();
  aUndo_ = MakeAction("AUndo", "撤销", QKeySequence::Undo, &TReportDesigner::AUndoExecute);
  aRedo_ = MakeAction("ARedo", "重做", QKeySequence::Redo, &TReportDesigner::ARedoExecute);
  toolBar_->addSeparator();
  aPreview_ = MakeAction("APreview", "预览", QKeySequence(Qt::Key_F5),
                         &TReportDesigner::APreviewExecute);
  aData_ = MakeAction("AData", "数据", {}, &TReportDesigner::ADataExecute);
  toolBar_->addSeparator();
  aAddText_ = MakeAction("AAddText", "添加文本", {}, &TReportDesigner::AAddTextExecute);
  aAddLine_ = MakeAction("AAddLine", "添加线条", {}, &TReportDesigner::AAddLineExecute);
  aDelete_ = MakeAction("ADelete", "删除", {}, &TReportDesigner::ADeleteExecute);
  toolBar_->addSeparator();
  aColumnLeft_ =
      MakeAction("AColumnLeft", "列左移", {}, &TReportDesigner::AColumnLeftExecute);
  aColumnRight_ =
      MakeAction("AColumnRight", "列右移", {}, &TReportDesigner::AColumnRightExecute);
  aInsertColumn_ =
      MakeAction("AInsertColumn", "插入列", {}, &TReportDesigner::AInsertColumnExecute);
  aDeleteColumn_ =
      MakeAction("ADeleteColumn", "删除列", {}, &TReportDesigner::ADeleteColumnExecute);

  auto* split = new QSplitter(this);
  split->setObjectName("DesignerSplitter");
  canvasArea_ = new QScrollArea(split);
  canvasArea_->setObjectName("CanvasArea");
  canvas_ = new TDesignCanvas(canvasArea_);
  canvasArea_->setWidget(canvas_);
  // The canvas is not resized by the scroll area: it keeps its own size, and the area scrolls over
  // it.
  canvasArea_->setWidgetResizable(false);
  auto* panelArea = new QScrollArea(split);
  panelArea->setObjectName("PropertyArea");
  panelArea->setWidgetResizable(true);
  auto* panel = new QWidget(panelArea);
  panel->setObjectName("PropertyPanel");
  BuildPanel(panel);
  panelArea->setWidget(panel);
  split->addWidget(canvasArea_);
  split->addWidget(panelArea);
  // The canvas side takes three parts of any extra width and the property side one part.
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 1);
  layout->addWidget(split, 1);

  auto* bottom = new QHBoxLayout;
  lblStatus_ = new QLabel(this);
  lblStatus_->setObjectName("LblStatus");
  lblStatus_->setTextFormat(Qt::PlainText);  // names and messages from template files
  lblStatus_->setWordWrap(true);
  bottom->addWidget(lblStatus_, 1);
  auto* close = new QPushButton("关闭", this);
  close->setObjectName("BtnClose");
  close->setAutoDefault(false);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  bottom->addWidget(close);
  layout->addLayout(bottom);

  // Canvas selections go through SelectObject, so text typed for the previous object is written
  // before the panel reloads.
  connect(canvas_, &TDesignCanvas::objectSelected, this,
          [this](ObjectRef o) { SelectObject(o); });
  connect(canvas_, &TDesignCanvas::bandSelected, this, [this](BandRef) {
    if (edtText_->document()->isModified()) ApplyText();
    LoadPanel();
    UpdateActions();
  });
  // Dragging, resizing and arrow keys on the canvas arrive here as one SetGeometry call. Apply
  // rebuilds the canvas even when the design refuses it, so the drawing snaps back.
  connect(canvas_, &TDesignCanvas::geometryRequested, this,
          [this](ObjectRef o, double l, double t, double w, double h) {
            Apply(design_.SetGeometry(o, l, t, w, h));
          });
  // Delete removes the selected object while the canvas has the focus (in the text box it deletes
  // characters).
  connect(canvas_, &TDesignCanvas::deleteRequested, this, [this](ObjectRef) { ADeleteExecute(); });
  // Moving into another band returns the object's reference after the move through moved. The
  // canvas selects that reference, and the panel and actions are reloaded for it only on success.
  connect(canvas_, &TDesignCanvas::bandMoveRequested, this,
          [this](ObjectRef o, BandRef to, double l, double t) {
            ObjectRef moved;
            if (Apply(design_.MoveToBand(o, to, l, t, &moved))) {
              canvas_->Select(moved);
              LoadPanel();
              UpdateActions();
            }
          });

  // Returns before the engine gets a template and before FillExpressions. The expression list
  // therefore stays empty, and every action needing an open design stays disabled.
  if (!opened) {
    // The file stays as it is: nothing here can write it.
    const std::string text = "报表模板无法读取，不能设计（文件未作修改）：\n" + error;
    Status(Q(text));
    canvas_->SetDesign(&design_, nullptr);
    LoadPanel();
    UpdateActions();
    io_.Inform(text, "提示", MsgKind::Warning);
    return;
  }
  // The engine must hold this template before SetDesign, because the canvas evaluates its bands
  // with the engine to show sample data.
  if (engine_) engine_->SetTemplate(design_.Template());
  canvas_->SetDesign(&design_, engine_);
  FillExpressions();
  Status(Q("模板：" + design_.Path()));
  LoadPanel();
  UpdateActions();
}

TReportDesigner::~TReportDesigner() = default;

void TReportDesigner::showEvent(QShowEvent* event) {
  // Preview is given after the designer is made: 预览 is offered from the start, not only once
  // something is selected.
  UpdateActions();
  // Passes the event on after UpdateActions so the dialog is shown with the final enabled states.
  QDialog::showEvent(event);
}

// Creates an action with its caption and an optional shortcut, connects it to the given member
// slot and adds it to the toolbar. It also names the toolbar's button "tb_" plus the action's
// name, for example tb_ASave.
QAction* TReportDesigner::MakeAction(const char* name, const char* caption,
                                     const QKeySequence& key,
                                     void (TReportDesigner::*slot)()) {
  auto* a = new QAction(QString::fromUtf8(caption), this);
  a->setObjectName(name);
  if (!key.isEmpty()) a->setShortcut(key);
  connect(a, &QAction::triggered, this, slot);
  toolBar_->addAction(a);
  if (QWidget* w = toolBar_->widgetForAction(a)) w->setObjectName(QString("tb_") + name);
  return a;
}

// Builds the panel's groups top to bottom. Each control is tied to an Apply method that reads its
// whole group, compares it with the selected object and changes the design only on a difference.
void TReportDesigner::BuildPanel(QWidget* panel) {
  auto* v = new QVBoxLayout(panel);
  lblSelection_ = new QLabel(panel);
  lblSelection_->setObjectName("LblSelection");
  lblSelection_->setTextFormat(Qt::PlainText);  // names and messages from template files
  lblSelection_->setWordWrap(true);
  v->addWidget(lblSelection_);

  grpPos_ = new QGroupBox("位置和大小", panel);
  grpPos_->setObjectName("GrpPosition");
  auto* pos = new QFormLayout(grpPos_);
  // Only the left edge may be negative, down to -500 mm; top, width and height start at 0.
  spnLeft_ = LengthBox("SpnLeft", -500, 5000, grpPos_);
  spnTop_ = LengthBox("SpnTop", 0, 5000, grpPos_);
  spnWidth_ = LengthBox("SpnWidth", 0, 5000, grpPos_);
  spnHeight_ = LengthBox("SpnHeight", 0, 5000, grpPos_);
  pos->addRow("左", spnLeft_);
  pos->addRow("上", spnTop_);
  pos->addRow("宽", spnWidth_);
  pos->addRow("高", spnHeight_);
  // Finishing an edit in any of the four boxes sends all four values at once through
  // ApplyGeometry.
  for (QDoubleSpinBox* b : {spnLeft_, spnTop_, spnWidth_, spnHeight_})
    connect(b, &QDoubleSpinBox::editingFinished, this, [this] { ApplyGeometry(); });
  v->addWidget(grpPos_);

  grpText_ = new QGroupBox("文本和表达式", panel);
  grpText_->setObjectName("GrpText");
  auto* text = new QVBoxLayout(grpText_);
  edtText_ = new QPlainTextEdit(grpText_);
  edtText_->setObjectName("EdtText");
  // Tab moves the focus instead of typing a tab into the text.
  edtText_->setTabChangesFocus(true);
  edtText_->setMaximumHeight(90);
  text->addWidget(edtText_);
  btnApplyText_ = new QPushButton("应用文本", grpText_);
  btnApplyText_->setObjectName("BtnApplyText");
  btnApplyText_->setAutoDefault(false);
  connect(btnApplyText_, &QPushButton::clicked, this, [this] { ApplyText(); });
  text->addWidget(btnApplyText_);
  text->addWidget(new QLabel("变量、数据集字段和函数（双击插入）：", grpText_));
  lstExpressions_ = new QListWidget(grpText_);
  lstExpressions_->setObjectName("LstExpressions");
  lstExpressions_->setMinimumHeight(140);
  connect(lstExpressions_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem*) { InsertExpression(); });
  text->addWidget(lstExpressions_);
  btnInsertExpr_ = new QPushButton("插入表达式", grpText_);
  btnInsertExpr_->setObjectName("BtnInsertExpr");
  btnInsertExpr_->setAutoDefault(false);
  connect(btnInsertExpr_, &QPushButton::clicked, this, [this] { InsertExpression(); });
  text->addWidget(btnInsertExpr_);
  v->addWidget(grpText_);

  grpLook_ = new QGroupBox("字体、边框、对齐和格式", panel);
  grpLook_->setObjectName("GrpLook");
  auto* look = new QFormLayout(grpLook_);
  cbFont_ = new QComboBox(grpLook_);
  cbFont_->setObjectName("CbFont");
  cbFont_->setEditable(true);
  cbFont_->setInsertPolicy(QComboBox::NoInsert);
  // Prepends the two CJK families when the system lacks them, so they can still be chosen. If both
  // are missing, Serif ends up before Sans, because each prepend goes to the front.
  QStringList families = QFontDatabase::families();
  for (const char* f : {"Noto Sans CJK SC", "Noto Serif CJK SC"})
    if (!families.contains(f)) families.prepend(f);
  cbFont_->addItems(families);
  // activated fires only on a user choice, not on LoadPanel's setCurrentText. A typed family name
  // is applied when its line edit finishes.
  connect(cbFont_, &QComboBox::activated, this, [this](int) { ApplyFont(); });
  connect(cbFont_->lineEdit(), &QLineEdit::editingFinished, this, [this] { ApplyFont(); });
  look->addRow("字体", cbFont_);
  spnFontSize_ = new QDoubleSpinBox(grpLook_);
  spnFontSize_->setObjectName("SpnFontSize");
  spnFontSize_->setRange(1, 200);
  spnFontSize_->setDecimals(1);
  spnFontSize_->setSuffix(" 磅");
  spnFontSize_->setKeyboardTracking(false);
  connect(spnFontSize_, &QDoubleSpinBox::editingFinished, this, [this] { ApplyFont(); });
  look->addRow("字号", spnFontSize_);
  auto* styles = new QHBoxLayout;
  chkBold_ = Check("ChkBold", "粗体", grpLook_);
  chkItalic_ = Check("ChkItalic", "斜体", grpLook_);
  styles->addWidget(chkBold_);
  styles->addWidget(chkItalic_);
  // clicked, unlike toggled, is not emitted by LoadPanel's setChecked.
  for (QCheckBox* c : {chkBold_, chkItalic_})
    connect(c, &QCheckBox::clicked, this, [this] { ApplyFont(); });
  look->addRow("字形", styles);
  auto* frame = new QHBoxLayout;
  chkFrameLeft_ = Check("ChkFrameLeft", "左", grpLook_);
  chkFrameTop_ = Check("ChkFrameTop", "上", grpLook_);
  chkFrameRight_ = Check("ChkFrameRight", "右", grpLook_);
  chkFrameBottom_ = Check("ChkFrameBottom", "下", grpLook_);
  for (QCheckBox* c : {chkFrameLeft_, chkFrameTop_, chkFrameRight_, chkFrameBottom_}) {
    frame->addWidget(c);
    connect(c, &QCheckBox::clicked, this, [this] { ApplyFrame(); });
  }
  look->addRow("边框", frame);
  spnFrameWidth_ = LengthBox("SpnFrameWidth", 0.01, 10, grpLook_);
  spnFrameWidth_->setSingleStep(0.1);
  connect(spnFrameWidth_, &QDoubleSpinBox::editingFinished, this, [this] { ApplyFrame(); });
  look->addRow("线宽", spnFrameWidth_);
  cbAlign_ = new QComboBox(grpLook_);
  cbAlign_->setObjectName("CbAlign");
  // The item order must match the HAlign and VAlign values, because LoadPanel and ApplyAlignment
  // cast between combo index and enum.
  cbAlign_->addItems({"左对齐", "居中", "右对齐"});
  connect(cbAlign_, &QComboBox::activated, this, [this](int) { ApplyAlignment(); });
  look->addRow("水平对齐", cbAlign_);
  cbVAlign_ = new QComboBox(grpLook_);
  cbVAlign_->setObjectName("CbVAlign");
  cbVAlign_->addItems({"顶端", "居中", "底端"});
  connect(cbVAlign_, &QComboBox::activated, this, [this](int) { ApplyAlignment(); });
  look->addRow("垂直对齐", cbVAlign_);
  cbNumberFormat_ = new QComboBox(grpLook_);
  cbNumberFormat_->setObjectName("CbNumberFormat");
  cbNumberFormat_->setEditable(true);
  cbNumberFormat_->setInsertPolicy(QComboBox::NoInsert);
  // The first entry is empty: choosing it sets an empty number format string.
  cbNumberFormat_->addItems({"", "#,##0.00", "0.00", "#,##0", "0", "0.###", "#,##0.00;-#,##0.00;''"});
  connect(cbNumberFormat_, &QComboBox::activated, this, [this](int) { ApplyNumberFormat(); });
  connect(cbNumberFormat_->lineEdit(), &QLineEdit::editingFinished, this,
          [this] { ApplyNumberFormat(); });
  look->addRow("数字格式", cbNumberFormat_);
  v->addWidget(grpLook_);

  grpColumn_ = new QGroupBox("表格列", panel);
  grpColumn_->setObjectName("GrpColumn");
  auto* col = new QFormLayout(grpColumn_);
  spnColumnWidth_ = LengthBox("SpnColumnWidth", 1, 5000, grpColumn_);
  connect(spnColumnWidth_, &QDoubleSpinBox::editingFinished, this,
          [this] { ApplyColumnWidth(); });
  col->addRow("列宽", spnColumnWidth_);
  v->addWidget(grpColumn_);

  grpBand_ = new QGroupBox("区域", panel);
  grpBand_->setObjectName("GrpBand");
  auto* band = new QFormLayout(grpBand_);
  spnBandHeight_ = LengthBox("SpnBandHeight", 0, 5000, grpBand_);
  connect(spnBandHeight_, &QDoubleSpinBox::editingFinished, this, [this] { ApplyBandHeight(); });
  band->addRow("高度", spnBandHeight_);
  v->addWidget(grpBand_);
  v->addStretch(1);
}

// Rebuilds the insertable expressions: each variable with its current value as tip, each field of
// each non-null dataset, each engine function, then the four built-in names. The list is empty
// without an engine.
void TReportDesigner::FillExpressions() {
  lstExpressions_->clear();
  if (!engine_) return;
  auto add = [this](const std::string& text, const QString& tip) {
    auto* item = new QListWidgetItem(Q(text), lstExpressions_);
    item->setToolTip(tip);
  };
  for (const auto& [key, value] : engine_->Variables())
    add("[" + engine_->GivenName(key) + "]", "变量，当前值：" + Q(value.AsText()));
  for (const auto& [key, table] : engine_->Datasets()) {
    if (!table) continue;
    // The dataset as the template spells it, else as the run named it.
    std::string ds = engine_->GivenName(key);
    // Engine keys are compared with the upper-cased band dataset, and the last matching band's
    // spelling wins. For example, key "ORDERS" and band dataset "Orders" give "[Orders."Qty"]".
    for (const ReportPageDesign& p : design_.Template().pages)
      for (const Band& b : p.bands)
        if (!b.dataset.empty() && UpperAscii(b.dataset) == key) ds = b.dataset;
    for (const FieldDef& f : table->Fields())
      add("[" + ds + ".\"" + f.name + "\"]", "数据集 " + Q(ds) + " 的字段");
  }
  for (const std::string& fn : engine_->FunctionNames())
    add("[" + fn + "()]", "函数（括号内填写数值或表达式）");
  for (const char* name : {"Page#", "TotalPages#", "Line#", "Date"})
    add(std::string("[") + name + "]", "页码、总页数、行号、日期");
}

void TReportDesigner::Status(const QString& text) {
  lblStatus_->setText(text);
}

// Runs after every applied or refused edit, undo, redo and save, so the engine, the canvas, the
// panel, the actions and the title's " *" mark all follow design_.
void TReportDesigner::Changed() {
  if (engine_ && design_.IsOpen()) engine_->SetTemplate(design_.Template());
  canvas_->Rebuild();
  LoadPanel();
  UpdateActions();
  setWindowTitle("报表设计 - " + Q(name_) + (design_.Modified() ? " *" : ""));
}

// Warns with the design's last error on refusal but refreshes either way. It returns ok so callers
// reselect and refocus only after a success.
bool TReportDesigner::Apply(bool ok) {
  if (!ok) io_.Inform("不能这样修改模板：" + design_.LastError(), "提示", MsgKind::Warning);
  Changed();
  return ok;
}

// The reference is unused: LoadPanel reads the canvas's current selection.
void TReportDesigner::SelectObject(ObjectRef) {
  // Text typed for the object shown before is applied to it, not lost.
  if (edtText_->document()->isModified()) ApplyText();
  LoadPanel();
  UpdateActions();
}

void TReportDesigner::LoadPanel() {
  // While true, every Apply method returns at once, so filling the controls below can never write
  // back into the design.
  loading_ = true;
  const ObjectRef o = canvas_->Selected();
  // Remembers which object the text box is showing. ApplyText writes there even after the canvas
  // has already moved its selection to another object.
  panelObject_ = o;
  const ReportObject* obj = design_.Object(o);
  // The band shown is the selected object's band, else the canvas's selected band.
  const BandRef b = obj ? TemplateDesign::BandOf(o) : canvas_->SelectedBand();
  const Band* band = design_.BandAt(b);
  if (obj)
    lblSelection_->setText(Q(obj->name) + "（" + QString::fromUtf8(KindName(obj->kind)) + "）");
  else if (band)
    lblSelection_->setText("区域 " + Q(BandKindName(band->kind)) + " " + Q(band->name));
  else
    lblSelection_->setText("未选中对象");
  // Only text and barcode objects get the text group; pictures get no look group.
  const bool text = obj && (obj->kind == ObjectKind::Text || obj->kind == ObjectKind::Barcode);
  grpPos_->setEnabled(obj != nullptr);
  grpText_->setEnabled(text);
  grpLook_->setEnabled(obj && obj->kind != ObjectKind::Picture);
  grpColumn_->setEnabled(obj && !design_.ColumnOf(o).empty());
  grpBand_->setEnabled(band != nullptr);
  if (obj) {
    spnLeft_->setValue(obj->left);
    spnTop_->setValue(obj->top);
    spnWidth_->setValue(obj->width);
    spnHeight_->setValue(obj->height);
    edtText_->setPlainText(Q(obj->text));
    cbFont_->setCurrentText(Q(obj->font));
    spnFontSize_->setValue(obj->size);
    chkBold_->setChecked(obj->bold);
    chkItalic_->setChecked(obj->italic);
    chkFrameLeft_->setChecked(obj->frame.left);
    chkFrameTop_->setChecked(obj->frame.top);
    chkFrameRight_->setChecked(obj->frame.right);
    chkFrameBottom_->setChecked(obj->frame.bottom);
    spnFrameWidth_->setValue(obj->frame.width);
    cbAlign_->setCurrentIndex(int(obj->halign));
    cbVAlign_->setCurrentIndex(int(obj->valign));
    cbNumberFormat_->setCurrentText(Q(obj->numberFormat));
    // The column width box shows the object's own width, which ApplyColumnWidth compares against.
    spnColumnWidth_->setValue(obj->width);
    // Only what a line has is offered for a line.
    const bool isLine = obj->kind == ObjectKind::Line;
    for (QWidget* w : std::initializer_list<QWidget*>{
             cbFont_, spnFontSize_, chkBold_, chkItalic_, chkFrameLeft_, chkFrameTop_,
             chkFrameRight_, chkFrameBottom_, cbAlign_, cbVAlign_, cbNumberFormat_})
      w->setEnabled(!isLine);
  } else {
    edtText_->clear();
    // Nothing selected: the look boxes show no font rather than the list's first family.
    cbFont_->setCurrentIndex(-1);
    cbFont_->setEditText(QString());
    spnFontSize_->clear();
  }
  // Cleared after setPlainText, so only typing by the user marks the text as pending.
  edtText_->document()->setModified(false);
  if (band) spnBandHeight_->setValue(band->height);
  loading_ = false;
}

void TReportDesigner::UpdateActions() {
  const bool open = design_.IsOpen();
  const ObjectRef o = canvas_->Selected();
  const bool obj = open && design_.Object(o) != nullptr;
  // Adding objects needs a band: either the selected object's band or a selected band.
  const bool band = open && (obj || design_.BandAt(canvas_->SelectedBand()) != nullptr);
  const bool column = obj && !design_.ColumnOf(o).empty();
  aSave_->setEnabled(open);
  aUndo_->setEnabled(open && design_.CanUndo());
  aRedo_->setEnabled(open && design_.CanRedo());
  // Preview also needs the Preview callback, which can be set after construction.
  aPreview_->setEnabled(open && engine_ && Preview != nullptr);
  aData_->setEnabled(open && engine_);
  aAddText_->setEnabled(band);
  aAddLine_->setEnabled(band);
  aDelete_->setEnabled(obj);
  for (QAction* a : {aColumnLeft_, aColumnRight_, aInsertColumn_, aDeleteColumn_})
    a->setEnabled(column);
  // The insert button needs at least one expression in the list.
  btnInsertExpr_->setEnabled(lstExpressions_->count() > 0);
}

// ---- the panel's edits ----

void TReportDesigner::ApplyGeometry() {
  // All four boxes unchanged within Near means focus simply left a box, and no SetGeometry or
  // rebuild happens.
  if (loading_) return;
  const ObjectRef o = canvas_->Selected();
  const ReportObject* obj = design_.Object(o);
  if (!obj) return;
  if (Near(obj->left, spnLeft_->value()) && Near(obj->top, spnTop_->value()) &&
      Near(obj->width, spnWidth_->value()) && Near(obj->height, spnHeight_->value()))
    return;
  Apply(design_.SetGeometry(o, spnLeft_->value(), spnTop_->value(), spnWidth_->value(),
                            spnHeight_->value()));
}

void TReportDesigner::ApplyText() {
  if (loading_) return;
  // Targets the object the text box was loaded for, not the canvas's current selection.
  const ObjectRef o = panelObject_;
  const ReportObject* obj = design_.Object(o);
  if (!obj) return;
  const std::string text = S(edtText_->toPlainText());
  // Identical text only clears the pending flag, without a design change.
  if (text == obj->text) {
    edtText_->document()->setModified(false);
    return;
  }
  Apply(design_.SetText(o, text));
}

void TReportDesigner::ApplyFont() {
  if (loading_) return;
  const ObjectRef o = canvas_->Selected();
  const ReportObject* obj = design_.Object(o);
  // Lines carry no font, matching LoadPanel disabling these controls for them.
  if (!obj || obj->kind == ObjectKind::Line) return;
  const std::string family = S(cbFont_->currentText().trimmed());
  if (family == obj->font && Near(spnFontSize_->value(), obj->size) &&
      chkBold_->isChecked() == obj->bold && chkItalic_->isChecked() == obj->italic)
    return;
  Apply(design_.SetFont(o, family, spnFontSize_->value(), chkBold_->isChecked(),
                        chkItalic_->isChecked()));
}

void TReportDesigner::ApplyFrame() {
  if (loading_) return;
  const ObjectRef o = canvas_->Selected();
  const ReportObject* obj = design_.Object(o);
  if (!obj) return;
  // The full frame is taken from the panel, so one clicked side still sends all four sides and the
  // width.
  FrameSides f;
  f.left = chkFrameLeft_->isChecked();
  f.top = chkFrameTop_->isChecked();
  f.right = chkFrameRight_->isChecked();
  f.bottom = chkFrameBottom_->isChecked();
  f.width = spnFrameWidth_->value();
  if (f.left == obj->frame.left && f.top == obj->frame.top && f.right == obj->frame.right &&
      f.bottom == obj->frame.bottom && Near(f.width, obj->frame.width))
    return;
  Apply(design_.SetFrame(o, f));
}

void TReportDesigner::ApplyAlignment() {
  if (loading_) return;
  const ObjectRef o = canvas_->Selected();
  const ReportObject* obj = design_.Object(o);
  if (!obj) return;
  // Relies on the combo index order set in BuildPanel.
  const auto h = static_cast<HAlign>(cbAlign_->currentIndex());
  const auto v = static_cast<VAlign>(cbVAlign_->currentIndex());
  if (h == obj->halign && v == obj->valign) return;
  Apply(design_.SetAlignment(o, h, v));
}

void TReportDesigner::ApplyNumberFormat() {
  if (loading_) return;
  const ObjectRef o = canvas_->Selected();
  const ReportObject* obj = design_.Object(o);
  if (!obj) return;
  // Whitespace around the format is dropped before comparing and saving, as with the font family.
  const std::string format = S(cbNumberFormat_->currentText().trimmed());
  if (format == obj->numberFormat) return;
  Apply(design_.SetNumberFormat(o, format));
}

void TReportDesigner::ApplyColumnWidth() {
  if (loading_) return;
  const ObjectRef o = canvas_->Selected();
  const ReportObject* obj = design_.Object(o);
  // The column's width is the selected object's width, and an unchanged value does nothing.
  if (!obj || Near(obj->width, spnColumnWidth_->value())) return;
  Apply(design_.SetColumnWidth(o, spnColumnWidth_->value()));
}

void TReportDesigner::ApplyBandHeight() {
  if (loading_) return;
  const ObjectRef o = canvas_->Selected();
  // Targets the same band that LoadPanel showed: the object's band, else the selected band.
  const BandRef b = design_.Object(o) ? TemplateDesign::BandOf(o) : canvas_->SelectedBand();
  const Band* band = design_.BandAt(b);
  if (!band || Near(band->height, spnBandHeight_->value())) return;
  Apply(design_.SetBandHeight(b, spnBandHeight_->value()));
}

void TReportDesigner::InsertExpression() {
  QListWidgetItem* item = lstExpressions_->currentItem();
  // Inserts at the text cursor only when the text group is enabled, that is, for a text or barcode
  // object.
  if (!item || !grpText_->isEnabled()) return;
  const QString text = item->text();
  edtText_->insertPlainText(text);
  if (text.endsWith("()]")) {
    // A function: the cursor goes between its parentheses.
    QTextCursor c = edtText_->textCursor();
    // For example, inserting "[Sum()]" leaves the cursor after "]"; two steps left put it between
    // the parentheses.
    c.movePosition(QTextCursor::Left, QTextCursor::MoveAnchor, 2);
    edtText_->setTextCursor(c);
  }
  edtText_->setFocus();
}

// ---- actions ----

void TReportDesigner::ASaveExecute() {
  if (!design_.IsOpen()) return;
  // Pending typing is applied first, so the saved file includes it.
  if (edtText_->document()->isModified()) ApplyText();
  std::string error;
  if (!design_.Save(&error)) {
    io_.Inform("报表模板保存失败：" + error, "提示", MsgKind::Error);
    return;
  }
  Status(Q("已保存：" + design_.Path()));
  // Refreshes so the title loses its " *" and the undo and redo actions are recomputed.
  Changed();
}

void TReportDesigner::AUndoExecute() {
  // Refreshes only when Undo actually changed something.
  if (design_.Undo()) Changed();
}

void TReportDesigner::ARedoExecute() {
  if (design_.Redo()) Changed();
}

void TReportDesigner::APreviewExecute() {
  // Applies pending text, hands the engine the current template, prepares the pages and passes
  // them to Preview. A thrown error is shown rather than closing the designer.
  if (!design_.IsOpen() || !engine_ || !Preview) return;
  if (edtText_->document()->isModified()) ApplyText();
  try {
    engine_->SetTemplate(design_.Template());
    PreparedReport pages = engine_->Prepare();
    Preview(std::move(pages), name_);
  } catch (const std::exception& e) {
    io_.Inform(std::string("报表预览失败：") + e.what(), "提示", MsgKind::Error);
  }
}

void TReportDesigner::ADataExecute() {
  if (!engine_) return;
  // Modal: the designer waits until the inspector closes.
  TReportInspector inspector(*engine_, design_.Path(), this);
  inspector.exec();
}

void TReportDesigner::AAddTextExecute() {
  const ObjectRef o = canvas_->Selected();
  // The new text goes into the selected object's band at its top left, or else at the last click
  // point in the selected band, with x clamped to at least 0.
  BandRef b = design_.Object(o) ? TemplateDesign::BandOf(o) : canvas_->SelectedBand();
  const Band* band = design_.BandAt(b);
  if (!band) return;
  const QPointF at = design_.Object(o) ? QPointF(0, 0) : canvas_->LastBandPoint();
  // Height is the band's height up to 6 mm when the band is at least 1 mm high, else 5. For
  // example, a 4 mm band gives 4, a 20 mm band gives 6 and a 0.5 mm band gives 5.
  const double h = band->height >= 1 ? std::min(6.0, band->height) : 5.0;
  ObjectRef made;
  if (Apply(design_.AddText(b, std::max(0.0, at.x()), at.y(), 40, h, "", &made))) {
    canvas_->Select(made);
    LoadPanel();
    UpdateActions();
    // The focus goes to the text box so typing fills the new object.
    edtText_->setFocus();
  }
}

void TReportDesigner::AAddLineExecute() {
  const ObjectRef o = canvas_->Selected();
  BandRef b = design_.Object(o) ? TemplateDesign::BandOf(o) : canvas_->SelectedBand();
  if (!design_.BandAt(b)) return;
  const QPointF at = design_.Object(o) ? QPointF(0, 0) : canvas_->LastBandPoint();
  ObjectRef made;
  // The line is placed by the same rules as new text, 40 mm wide and 0 high.
  if (Apply(design_.AddLine(b, std::max(0.0, at.x()), at.y(), 40, 0, &made))) {
    canvas_->Select(made);
    LoadPanel();
    UpdateActions();
  }
}

void TReportDesigner::ADeleteExecute() {
  const ObjectRef o = canvas_->Selected();
  if (!design_.Object(o)) return;
  // The band is taken before deleting, so that band can be selected after the object is gone.
  const BandRef b = TemplateDesign::BandOf(o);
  if (Apply(design_.Delete(o))) {
    canvas_->SelectBand(b);
    LoadPanel();
    UpdateActions();
  }
}

void TReportDesigner::AColumnLeftExecute() {
  // Moves the selected column one place to the left; the design decides what the move means and
  // may refuse it.
  Apply(design_.MoveColumn(canvas_->Selected(), -1));
}

void TReportDesigner::AColumnRightExecute() {
  Apply(design_.MoveColumn(canvas_->Selected(), +1));
}

void TReportDesigner::AInsertColumnExecute() {
  ObjectRef made;
  if (Apply(design_.InsertColumn(canvas_->Selected(), kNewColumnWidth, kNewColumnCaption,
                                 &made))) {
    canvas_->Select(made);
    LoadPanel();
    UpdateActions();
  }
}

void TReportDesigner::ADeleteColumnExecute() {
  const ObjectRef o = canvas_->Selected();
  // Only objects belonging to a table column can remove a column.
  if (design_.ColumnOf(o).empty()) return;
  const BandRef b = TemplateDesign::BandOf(o);
  if (Apply(design_.DeleteColumn(o))) {
    canvas_->SelectBand(b);
    LoadPanel();
    UpdateActions();
  }
}

// Every way of closing the dialog passes through here. Cancel, or a failed save, keeps the dialog
// open; No closes without saving.
void TReportDesigner::done(int r) {
  if (design_.IsOpen()) {
    if (edtText_->document()->isModified()) ApplyText();
    if (design_.Modified()) {
      const Answer a = io_.AskYesNoCancel("报表模板已修改，是否保存？", "提示");
      if (a == Answer::Cancel) return;
      if (a == Answer::Yes) {
        std::string error;
        if (!design_.Save(&error)) {
          io_.Inform("报表模板保存失败：" + error, "提示", MsgKind::Error);
          return;
        }
      }
    }
  }
  QDialog::done(r);
}

}  // namespace tl::reports
