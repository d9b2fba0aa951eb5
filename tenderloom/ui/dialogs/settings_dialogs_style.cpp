// 整体风格设置: the style dialog (colours of the grids, with a preview).
#include "tenderloom/ui/dialogs/settings_dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/app_settings.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/ui/dialogs/settings_dialogs_internal.h"

namespace tl {

using namespace settings_dialogs_internal;

namespace {

// Colours as the settings store them (0x00BBGGRR, or a system colour with the high bit set).
QColor ToQColor(uint32_t c) {
  // Tested before the system-colour branch, so kColorNone always shows as transparent.
  if (c == kColorNone) return QColor(Qt::transparent);
  // Any value with the high bit set is a system colour. Only kColorBtnFace and kColorWindow get
  // their own palette roles; every other one falls back to the window colour.
  if (c & 0x80000000u) {
    const QPalette pal = QApplication::palette();
    if (c == kColorBtnFace) return pal.color(QPalette::Button);
    if (c == kColorWindow) return pal.color(QPalette::Base);
    return pal.color(QPalette::Window);
  }
  // The low byte is red. For example, 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
  return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

uint32_t FromQColor(const QColor& q) {
  // Alpha is dropped and the high byte stays zero, so a picked colour is always stored as a plain
  // colour, never a system one.
  return uint32_t(q.red()) | (uint32_t(q.green()) << 8) | (uint32_t(q.blue()) << 16);
}

// System colours are written as the negative numbers the settings readers expect.
void WriteColor(IniFile& ini, std::string_view key, uint32_t c) {
  // Reinterpreting as int32_t turns a high-bit system colour into a negative number. Plain
  // colours, whose high byte is zero, stay positive.
  ini.WriteInteger("Style", key, int64_t(int32_t(c)));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 整体风格设置
// ---------------------------------------------------------------------------------------------

const std::vector<TFlagMeaning>& PreviewFlags() {
  // These are the preview rows and the flags that btnSaveClick writes. Each flag must lie in
  // -1..20, because flagColors_ is indexed by flag + 1.
  static const std::vector<TFlagMeaning> v{
      {-1, "招标可以输入，投标可以输入"}, {0, "招标不能输入，投标不能输入"},
      {1, "招标可以输入，投标不能输入"},  {2, "招标不能输入，投标可以输入"},
      {3, "招标可以输入，投标可以输入"},  {6, "招标直接录入"},
      {7, "投标时,修改锁定内容"},         {8, "招标通过Excel导入的内容"},
      {9, "招标通过XML导入的内容"},       {11, "投标直接录入"},
      {12, "投标通过Excel导入的内容"},    {13, "投标通过XML导入的内容"}};
  return v;
}

QColor TfrmWholeStyle::PickColor(QWidget* parent, const QColor& preset) {
  QColorDialog dlg(preset, parent);
  dlg.setObjectName("ColorDialog1");
  dlg.setOption(QColorDialog::DontUseNativeDialog);
  // Returns an invalid QColor on cancel; every caller tests isValid before storing anything.
  if (dlg.exec() != QDialog::Accepted) return QColor();
  return dlg.selectedColor();
}

TfrmWholeStyle::TfrmWholeStyle(const std::string& configPath, QWidget* parent, IUserIO* io)
    : QDialog(parent), configPath_(configPath), io_(io) {
  setObjectName("frmWholeStyle");
  setWindowTitle(QString::fromUtf8("整体风格设置"));
  IniFile ini(configPath_);
  auto color = [&](const char* key, uint32_t def) { return ReadIniColor(ini, "Style", key, def); };
  // Read first because it is the default for any FlagLockColor_ key the file lacks.
  const uint32_t noDefine = color("NoDefine", kColorWindow);
  boxes_ = {{"edtTreeLineColor", "TreeLineColor", color("TreeLineColor", kColorNone)},
            {"edtGroupNodeColor", "GroupNodeColor", color("GroupNodeColor", kColorBtnFace)},
            {"edtSelectedColor", "SelectedColor", color("SelectedColor", kColorWindow)},
            {"edtLockColor", "LockColor", color("LockColor", kColorWindow)},
            {"edtNoDefine", "NoDefine", noDefine}};
  // Fills 22 slots: flag -1 goes in slot 0 and flag 20 in slot 21.
  for (int f = -1; f <= 20; ++f)
    flagColors_[f + 1] = color(("FlagLockColor_" + std::to_string(f)).c_str(), noDefine);

  auto* layout = new QVBoxLayout(this);
  auto* note = new QLabel(QString::fromUtf8("整体风格设置，要重新打开项目才有效"));
  note->setObjectName("lblNote");
  note->setTextFormat(Qt::PlainText);  // also shows a save error, which names the file
  note->setWordWrap(true);             // a refusal's words wrap inside the dialog's width
  layout->addWidget(note);
  auto* form = new QGridLayout;
  // Must stay in the same order as boxes_, which is indexed in parallel.
  const char* captions[] = {"网格线颜色", "组结点颜色", "选中颜色", "锁定列颜色", "未启用标志颜色"};
  for (size_t i = 0; i < boxes_.size(); ++i) AddColorRow(form, int(i), captions[i], boxes_[i]);
  const int row = int(boxes_.size());
  cbLineStyle_ = PickList({"实线", "虚线"}, false);
  cbLineStyle_->setObjectName("cbTreeLineStyle");
  // Stored values outside the two choices are clamped; for example, 5 shows as 1 and -3 as 0.
  cbLineStyle_->setCurrentIndex(
      int(std::clamp<int64_t>(ini.ReadInteger("Style", "TreeLineStyle", 0), 0, 1)));
  cbPaintStyle_ = PickList({"标准风格", "Outlook风格"}, false);
  cbPaintStyle_->setObjectName("cbPaintStyle");
  cbPaintStyle_->setCurrentIndex(
      int(std::clamp<int64_t>(ini.ReadInteger("Style", "PaintStyle", 0), 0, 1)));
  form->addWidget(new QLabel(QString::fromUtf8("网格线类型")), row, 0);
  form->addWidget(cbLineStyle_, row, 1);
  form->addWidget(new QLabel(QString::fromUtf8("风格类型")), row + 1, 0);
  form->addWidget(cbPaintStyle_, row + 1, 1);
  layout->addLayout(form);
  // Connected only after both setCurrentIndex calls and before preview_ exists. Doing it this way
  // keeps the initial selections from running ApplyStyle against a null preview_.
  connect(cbLineStyle_, &QComboBox::currentIndexChanged, this, [this] { ApplyStyle(); });
  connect(cbPaintStyle_, &QComboBox::currentIndexChanged, this, [this] { ApplyStyle(); });

  preview_ = new QTreeWidget;
  preview_->setObjectName("cxTreeList1");
  preview_->setHeaderLabels({"编码", "名称"});
  preview_->setRootIsDecorated(false);
  for (const TFlagMeaning& f : PreviewFlags())
    new QTreeWidgetItem(preview_, {QString::number(f.flag), QString::fromUtf8(f.meaning)});
  // Making the first row current in column 1 lets the preview show the selected colour from the
  // start.
  preview_->setCurrentItem(preview_->topLevelItem(0), 1);
  connect(preview_, &QTreeWidget::currentItemChanged, this, [this] { ApplyStyle(); });
  layout->addWidget(preview_, 1);
  // The 名称 column's colour button: the focused preview row's entry of the flag colours.
  auto* flagRow = new QHBoxLayout;
  auto* flagButton = new QToolButton;
  flagButton->setObjectName("btnFlagColor");
  flagButton->setText("...");
  flagRow->addWidget(new QLabel(QString::fromUtf8("名称颜色")));
  flagRow->addWidget(flagButton);
  flagRow->addStretch(1);
  layout->addLayout(flagRow);
  connect(flagButton, &QToolButton::clicked, this, [this] {
    QTreeWidgetItem* it = preview_->currentItem();
    if (!it) return;
    // The flag comes from the row's 编码 text. Rows come only from PreviewFlags, so the slot index
    // stays inside flagColors_.
    const int flag = it->text(0).toInt();
    const QColor c = PickColor(this, ToQColor(flagColors_[flag + 1]));
    if (!c.isValid()) return;
    flagColors_[flag + 1] = FromQColor(c);
    ApplyStyle();
  });

  auto* buttons = new QHBoxLayout;
  QPushButton* save = DialogButton("btnSave", "保存配色方案");
  QPushButton* close = DialogButton("btnClose", "关闭");
  connect(save, &QPushButton::clicked, this, &TfrmWholeStyle::btnSaveClick);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addStretch(1);
  buttons->addWidget(save);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  // First paint, run once every widget ApplyStyle reads has been created.
  ApplyStyle();
}

// The `box` reference is used only for the first ShowBox. The click handler captures the name
// instead and looks the box up in boxes_ again on each click.
void TfrmWholeStyle::AddColorRow(QGridLayout* form, int row, const char* caption, Box& box) {
  auto* edit = new QLineEdit;
  edit->setObjectName(QString::fromLatin1(box.name));
  edit->setReadOnly(true);
  auto* button = new QToolButton;
  button->setObjectName(QString::fromLatin1(box.name) + "Button");
  button->setText("...");
  form->addWidget(new QLabel(QString::fromUtf8(caption)), row, 0);
  form->addWidget(edit, row, 1);
  form->addWidget(button, row, 2);
  const std::string name = box.name;
  connect(button, &QToolButton::clicked, this, [this, name] {
    for (Box& b : boxes_) {
      if (name != b.name) continue;
      const QColor c = PickColor(this, ToQColor(b.value));
      if (!c.isValid()) return;
      b.value = FromQColor(c);
      ShowBox(b);
      ApplyStyle();
    }
  });
  ShowBox(box);
}

void TfrmWholeStyle::ShowBox(const Box& box) {
  // The edit is found by its object name, which is the box name. If no such edit exists, nothing
  // is shown.
  auto* edit = findChild<QLineEdit*>(QString::fromLatin1(box.name));
  if (!edit) return;
  const QColor c = ToQColor(box.value);
  QPalette pal = edit->palette();
  pal.setColor(QPalette::Base, c);
  edit->setPalette(pal);
  // A system colour shows as its signed number, while a plain colour shows as "#rrggbb".
  edit->setText(box.value & 0x80000000u ? QString::number(int32_t(box.value))
                                        : c.name(QColor::HexRgb));
}

uint32_t TfrmWholeStyle::BoxColor(const char* boxName) const {
  for (const Box& b : boxes_)
    if (std::string_view(b.name) == boxName) return b.value;
  // An unknown box name yields kColorNone, which paints as transparent.
  return kColorNone;
}

// Priority order: the current row's 名称 cell uses the selected colour, then any 编码 cell uses the
// lock colour, then the flag's own colour. A flag outside -1..20 falls back to NoDefine.
uint32_t TfrmWholeStyle::PreviewCellColor(int row, int column) const {
  QTreeWidgetItem* it = preview_->topLevelItem(row);
  if (!it) return kColorNone;
  if (it == preview_->currentItem() && column == 1) return BoxColor("edtSelectedColor");
  // The 编码 column cannot be edited in the preview: it shows the lock colour.
  if (column == 0) return BoxColor("edtLockColor");
  const int flag = it->text(0).toInt();
  return flag >= -1 && flag <= 20 ? flagColors_[flag + 1] : BoxColor("edtNoDefine");
}

void TfrmWholeStyle::ApplyStyle() {
  // Grid lines, tree-line style and selection as the project window's grids will draw them.
  const QColor line = ToQColor(BoxColor("edtTreeLineColor"));
  // Index 1 is 虚线, which maps to a dotted border; index 0 draws solid lines.
  const QString lineStyle = cbLineStyle_->currentIndex() == 1 ? "dotted" : "solid";
  preview_->setStyleSheet(QString("QTreeWidget::item { border-bottom: 1px %1 %2; }")
                              .arg(lineStyle, line.name(QColor::HexArgb)));
  preview_->setAlternatingRowColors(cbPaintStyle_->currentIndex() == 1);
  QPalette pal = preview_->palette();
  pal.setColor(QPalette::Highlight, ToQColor(BoxColor("edtSelectedColor")));
  pal.setColor(QPalette::Button, ToQColor(BoxColor("edtGroupNodeColor")));
  preview_->setPalette(pal);
  // Every cell is repainted on each call, so moving the current row moves the selected colour with
  // it.
  for (int r = 0; r < preview_->topLevelItemCount(); ++r)
    for (int c = 0; c < 2; ++c)
      preview_->topLevelItem(r)->setBackground(c, ToQColor(PreviewCellColor(r, c)));
}

void TfrmWholeStyle::btnSaveClick() {
  IniFile ini(configPath_);
  // Only flags listed in PreviewFlags are written here. Flag colours read for other numbers in
  // -1..20 are not written by this loop.
  for (const TFlagMeaning& f : PreviewFlags())
    WriteColor(ini, "FlagLockColor_" + std::to_string(f.flag), flagColors_[f.flag + 1]);
  WriteColor(ini, "TreeLineColor", BoxColor("edtTreeLineColor"));
  WriteColor(ini, "GroupNodeColor", BoxColor("edtGroupNodeColor"));
  WriteColor(ini, "SelectedColor", BoxColor("edtSelectedColor"));
  ini.WriteInteger("Style", "TreeLineStyle", cbLineStyle_->currentIndex());
  ini.WriteInteger("Style", "PaintStyle", cbPaintStyle_->currentIndex());
  WriteColor(ini, "LockColor", BoxColor("edtLockColor"));
  WriteColor(ini, "NoDefine", BoxColor("edtNoDefine"));
  // Cleared so the note and the warning show only this attempt's reason.
  error_.clear();
  if (!ini.UpdateFile(&error_)) {
    // The dialog stays open with its colours: nothing was saved and the user may try again once
    // the file is mended. The note keeps the reason in sight meanwhile.
    QLabel* note = findChild<QLabel*>("lblNote");
    if (note) note->setText(Q(error_));
    if (io_) io_->Inform(error_, "提示", MsgKind::Warning);
    return;
  }
  // The dialog closes only after UpdateFile has succeeded.
  accept();
}

void EditWholeStyle(QWidget* parent, const AppContext& ctx, IUserIO& io) {
  const std::string path = ConfigIniPath(ctx.AppPath());
  // When SettingsFileIsOwn returns false, no dialog opens and nothing is written.
  if (!SettingsFileIsOwn(path, io)) return;
  TfrmWholeStyle dlg(path, parent, &io);
  // The result is not needed here, because saving happens inside the dialog's own save button.
  dlg.exec();
}

}  // namespace tl
