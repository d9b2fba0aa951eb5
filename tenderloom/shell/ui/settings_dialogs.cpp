/*
 * Builds and runs the settings dialogs that edit INI files: grid columns (GridColumns.ini),
 * overall colour style and tab pages (Config.ini), and a column picker. Each dialog is filled from
 * an IniFile and shown modally. On acceptance it writes its keys into a freshly read IniFile,
 * which is then written back, so keys outside the dialog's part are taken from the file as it is
 * at that moment. Pick lists map stored item numbers to shown texts through ItemText and
 * ItemIndex. Colours convert between the stored 0x00BBGGRR form and QColor.
 */
#include "tenderloom/shell/ui/settings_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <optional>

#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/app_settings.h"
#include "tenderloom/shell/tree_list_rw.h"

namespace tl {

namespace {

// Decodes as UTF-8 with an explicit length, so the view need not be null-terminated.
QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
std::string S(const QString& s) {
  return s.toStdString();
}

// The text of item `index` of a pick list; an index outside the list shows as the bare number.
std::string ItemText(const std::vector<std::string>& items, int64_t index) {
  // Example: index 1 of the alignment list gives 右对齐; index 5 gives "5".
  if (index >= 0 && size_t(index) < items.size()) return items[size_t(index)];
  return std::to_string(index);
}

// The item number of a pick-list text: its place in the list, else a bare number typed or kept
// from the file, else -1.
int64_t ItemIndex(const std::vector<std::string>& items, const std::string& text) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == text) return int64_t(i);
  // The whole text must parse as a number: "12" gives 12, while "12a" or "" gives -1.
  int64_t n = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec == std::errc() && p == text.data() + text.size() && !text.empty()) return n;
  return -1;
}

// Caller owns the combo box until it is placed into a layout or cell.
QComboBox* PickList(const std::vector<std::string>& items, bool editable) {
  auto* cb = new QComboBox;
  cb->setEditable(editable);
  for (const std::string& s : items) cb->addItem(Q(s));
  return cb;
}

// A text not in the list is typed into an editable box, or appended as a new item to a fixed one,
// so a value read from the file is still shown.
void SetPick(QComboBox* cb, const std::string& text) {
  const int i = cb->findText(Q(text));
  if (i >= 0) {
    cb->setCurrentIndex(i);
  } else if (cb->isEditable()) {
    cb->setEditText(Q(text));
  } else {
    cb->addItem(Q(text));
    cb->setCurrentIndex(cb->count() - 1);
  }
}

// Focusing a control inside a grid cell makes that cell the grid's current one, so that the
// move buttons act on the row the user is working in.
class CellFocusFilter : public QObject {
 public:
  CellFocusFilter(QTableWidget* grid, int row, int col)
      : QObject(grid), grid_(grid), row_(row), col_(col) {}
  // Returns false so the control still receives the event after the cell is made current.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::FocusIn || e->type() == QEvent::MouseButtonPress)
      grid_->setCurrentCell(row_, col_);
    return false;
  }

 private:
  QTableWidget* grid_;
  int row_, col_;
};

// Colours as the settings store them (0x00BBGGRR, or a system colour with the high bit set).
QColor ToQColor(uint32_t c) {
  // kColorNone gives transparent. A system colour (high bit set) maps to the palette: button face
  // to Button, window to Base, any other to Window. A plain value splits into bytes, e.g.
  // 0x000080FF gives red 255, green 128, blue 0.
  if (c == kColorNone) return QColor(Qt::transparent);
  if (c & 0x80000000u) {
    const QPalette pal = QApplication::palette();
    if (c == kColorBtnFace) return pal.color(QPalette::Button);
    if (c == kColorWindow) return pal.color(QPalette::Base);
    return pal.color(QPalette::Window);
  }
  return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

uint32_t FromQColor(const QColor& q) {
  // Alpha is dropped and the result is 0x00BBGGRR, so a picked colour never has the high bit set
  // and is stored as a plain colour.
  return uint32_t(q.red()) | (uint32_t(q.green()) << 8) | (uint32_t(q.blue()) << 16);
}

// System colours are written as the negative numbers the settings readers expect.
void WriteColor(IniFile& ini, std::string_view key, uint32_t c) {
  // The cast to int32_t keeps the bit pattern, so a value with the high bit set is written
  // negative, e.g. 0x80000005 becomes -2147483643.
  ini.WriteInteger("Style", key, int64_t(int32_t(c)));
}

QPushButton* DialogButton(const char* name, const char* caption) {
  auto* b = new QPushButton(QString::fromUtf8(caption));
  b->setObjectName(QString::fromLatin1(name));
  // Not auto-default, so pressing Enter while editing a cell does not trigger this button.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pick lists and binding names
// ---------------------------------------------------------------------------------------------

const std::vector<std::string>& ColumnTypeItems() {
  // An item's place in the list is the number stored in the INI file, so entries must keep their
  // order.
  static const std::vector<std::string> v{"0 - 字符型", "1 - 整型", "2 - 浮点型", "3 - 自动增长",
                                          "4 - 字符型特殊处理"};
  return v;
}
const std::vector<std::string>& AlignmentItems() {
  static const std::vector<std::string> v{"左对齐", "右对齐", "居中对齐"};
  return v;
}
const std::vector<std::string>& VAlignmentItems() {
  static const std::vector<std::string> v{"上对齐", "下对齐", "居中对齐"};
  return v;
}
const std::vector<std::string>& ExcelItems() {
  static const std::vector<std::string> v{"无", "招标", "投标", "招标投标"};
  return v;
}
const std::vector<std::string>& TabLevelItems() {
  static const std::vector<std::string> v{"整体工程", "单位工程", "专业工程"};
  return v;
}

// The field names a grid's columns may be bound to (the 对应字段 pick list), chosen by the grid's
// name. An unknown grid gets an empty list, which leaves only the blank entry.
std::vector<std::string> BindingNamesOf(std::string_view g) {
  auto in = [&](std::initializer_list<std::string_view> names) {
    for (std::string_view n : names)
      if (n == g) return true;
    return false;
  };
  if (g == "TreeList_ProjectInfo")
    return {"唯一编码", "名称", "内容", "变量", "FlagLock", "必填项"};
  if (g == "TreeList_WorkPrjInfo")
    return {"唯一编码",     "序号",     "内容",
            "费率",         "单栋报价", "相同栋数",
            "合计报价",     "人工费",   "机械费",
            "安装人工费",   "GUID",     "计算公式",
            "内部计算公式", "变量",     "计算结果",
            "备注",         "FlagLock", "安装文明施工费",
            "规费",         "暂估价",   "工程质量检验试验费"};
  if (in({"TreeList_AllMeasure_Tec", "TreeList_Section", "TreeList_Unit_Measure_Tec"}))
    return {"唯一编码",       "序号",          "类型",       "项目编码", "编码",       "项目名称",
            "单位",           "数量",          "单价",       "金额",     "人工费",     "材料费",
            "机械费",         "管理费",        "风险费",     "利润",     "单价人工费", "单价材料费",
            "单价机械费",     "单价管理费",    "单价风险费", "单价利润", "FlagLock",   "人材机",
            "备注",           "安装费",        "单价安装费", "规格型号", "特殊项目",   "暂估价",
            "暂估合价",       "特项",          "控制单价",   "控制合价", "暂估材料费", "重点评审",
            "投标单价上限价", "投标单价下限价"};
  if (in({"Grid_Security", "Grid_Civilization", "Grid_Environment", "Grid_Temporary"}))
    return {"唯一编码", "序号", "措施项目名称", "单位",     "数量",
            "单价",     "合价", "备注",         "FlagLock", "变量"};
  if (g == "TreeList_All_Measure_Org")
    return {"唯一编码",     "序号",   "名称", "费率",    "计算公式",
            "内部计算公式", "变量列", "金额", "FlagLock"};
  if (in({"TreeList_AllOther", "TreeList_Unit_Other", "TreeList_MOther", "TreeList_MLimited",
          "TreeList_MCLLimited", "TreeList_MRGLimited", "TreeList_MUnitLimited",
          "TreeList_MServerFee", "TreeList_AllOdd", "TreeList_Unit_Odd", "TreeList_SLimited",
          "TreeList_SCLLimited", "TreeList_SUnitLimited", "TreeList_SRGLimited",
          "TreeList_SServerFee"}))
    return {"唯一编码", "序号", "名称", "计量单位", "数量",    "综合单价",
            "合价",     "备注", "变量", "FlagLock", "工作内容"};
  if (in({"TreeList_AllRCJ", "TreeList_AllJX", "TreeList_Unit_WorkerPrice", "TreeList_Unit_J",
          "TreeList_AllMaterial", "TreeList_AllJG", "TreeList_Unit_C", "TreeList_Unit_JG",
          "TreeList_Machine"}))
    return {"唯一编码", "序号", "编码", "名称",     "规格",     "备选规格", "单位",     "数量",
            "单价",     "合价", "备注", "材料类型", "FlagLock", "标记类型", "暂估单价", "是否评审"};
  if (in({"TreeList_QF", "TreeList_XStdFee", "TreeList_ZTStdFee", "TreeList_MStdFee",
          "TreeList_MFee", "TreeList_Tax"}))
    return {"唯一编码", "编号",   "内容",         "计算公式", "费率",       "报价合计",
            "说明",     "变量",   "内部计算公式", "备注",     "FlagLock",   "安装文明施工费",
            "规费",     "暂估价", "单价",         "GUID",     "相同工程数", "检验试验费"};
  if (g == "TreeList_Unit_Measure_Org")
    return {"唯一编码",   "序号",         "项目名称", "单位",       "数量",    "人工费",   "材料费",
            "机械使用费", "管理费",       "利润",     "风险费用",   "金额",    "FlagLock", "费率",
            "计算公式",   "内部计算公式", "变量",     "控制价金额", "是否评审"};
  if (g == "TreeList_XFeeCal")
    return {"唯一编码", "序号", "特项名称", "费用名称", "计算基础",
            "招标费率", "费率", "金额",     "备注",     "FlagLock"};
  return {};
}

// ---------------------------------------------------------------------------------------------
// 网格列设置
// ---------------------------------------------------------------------------------------------

TfrmGridColumns::TfrmGridColumns(QWidget* parent) : QDialog(parent) {
  setObjectName("frmGridColumns");
  setWindowTitle(QString::fromUtf8("网格列设置"));
  auto* layout = new QVBoxLayout(this);
  grid_ = new QTableWidget(0, cCount);
  grid_->setObjectName("cxGrid1");
  grid_->setHorizontalHeaderLabels({"列名", "列标题", "招标显示", "招标锁定", "投标显示",
                                    "投标锁定", "类型", "宽度", "水平对齐方式", "垂直对齐方式",
                                    "对应字段"});
  // cName holds the column's internal name; it is the prefix of every key Save writes but is not
  // shown to the user.
  grid_->setColumnHidden(cName, true);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  layout->addWidget(grid_, 1);

  auto* spins = new QHBoxLayout;
  auto spin = [&](const char* name, const char* caption) {
    auto* s = new QSpinBox;
    s->setObjectName(QString::fromLatin1(name));
    // File values outside this 0..10000 range are clamped by Load before being shown.
    s->setRange(0, 10000);
    spins->addWidget(new QLabel(QString::fromUtf8(caption)));
    spins->addWidget(s);
    return s;
  };
  seDefaultRows_ = spin("seDefaultRows", "默认显示行数:");
  seDetailDefaultRows_ = spin("seDetailDefaultRows", "人材机默认显示行数:");
  seRowHeight_ = spin("seRowHeight", "行高:");
  spins->addStretch(1);
  layout->addLayout(spins);

  auto* buttons = new QHBoxLayout;
  QPushButton* up = DialogButton("btnUp", "向上");
  QPushButton* down = DialogButton("btnDown", "向下");
  QPushButton* ok = DialogButton("btnOK", "确定");
  QPushButton* cancel = DialogButton("btnCancel", "取消");
  connect(up, &QPushButton::clicked, this, &TfrmGridColumns::btnUpClick);
  connect(down, &QPushButton::clicked, this, &TfrmGridColumns::btnDownClick);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(up);
  buttons->addWidget(down);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  resize(1000, 500);
}

// Refills the binding list of every existing row and keeps each row's current text.
// EditGridColumns calls this before Load, because AddRow takes its list from bindingNames_.
void TfrmGridColumns::FillBindingPickList(std::string_view gridName) {
  gridName_ = std::string(gridName);
  bindingNames_ = BindingNamesOf(gridName);
  for (int r = 0; r < grid_->rowCount(); ++r) {
    auto* cb = qobject_cast<QComboBox*>(Cell(r, cFlagSave));
    const QString keep = cb->currentText();
    cb->clear();
    // The blank first item lets a column be left unbound.
    cb->addItem(QString());
    for (const std::string& n : bindingNames_) cb->addItem(Q(n));
    // setEditText restores the old text even when it is not one of the new names.
    cb->setEditText(keep);
  }
}

QWidget* TfrmGridColumns::Cell(int row, int col) const {
  return grid_->cellWidget(row, col);
}

void TfrmGridColumns::AddRow() {
  // Appends a row with one editor widget per column; their values are filled in afterwards by
  // WriteRow.
  const int r = grid_->rowCount();
  grid_->insertRow(r);
  // Column cName has a plain item, not a widget, so ReadRow and WriteRow reach it through item().
  grid_->setItem(r, cName, new QTableWidgetItem);
  auto place = [&](int col, QWidget* w) {
    w->setObjectName(QString("cell_%1_%2").arg(r).arg(col));
    // Row and column are fixed when the widget is placed. MoveFocused swaps row contents rather
    // than widgets, so each filter keeps pointing at its own cell.
    w->installEventFilter(new CellFocusFilter(grid_, r, col));
    grid_->setCellWidget(r, col, w);
  };
  place(cCaption, new QLineEdit);
  for (int c : {cZBVisible, cZBLock, cTBVisible, cTBLock}) place(c, new QCheckBox);
  place(cType, PickList(ColumnTypeItems(), false));
  auto* width = new QSpinBox;
  width->setRange(0, 100000);
  place(cWidth, width);
  place(cAlign, PickList(AlignmentItems(), false));
  place(cVAlign, PickList(VAlignmentItems(), false));
  std::vector<std::string> names{""};
  names.insert(names.end(), bindingNames_.begin(), bindingNames_.end());
  place(cFlagSave, PickList(names, true));
}

// Reads row r's widgets back into a RowData; pick texts stay texts and are turned into numbers
// only by Save. Every cell widget built by AddRow must exist.
TfrmGridColumns::RowData TfrmGridColumns::ReadRow(int r) const {
  RowData d;
  d.name = S(grid_->item(r, cName)->text());
  d.caption = S(qobject_cast<QLineEdit*>(Cell(r, cCaption))->text());
  d.zbVisible = qobject_cast<QCheckBox*>(Cell(r, cZBVisible))->isChecked();
  d.zbLock = qobject_cast<QCheckBox*>(Cell(r, cZBLock))->isChecked();
  d.tbVisible = qobject_cast<QCheckBox*>(Cell(r, cTBVisible))->isChecked();
  d.tbLock = qobject_cast<QCheckBox*>(Cell(r, cTBLock))->isChecked();
  d.type = S(qobject_cast<QComboBox*>(Cell(r, cType))->currentText());
  d.width = qobject_cast<QSpinBox*>(Cell(r, cWidth))->value();
  d.align = S(qobject_cast<QComboBox*>(Cell(r, cAlign))->currentText());
  d.valign = S(qobject_cast<QComboBox*>(Cell(r, cVAlign))->currentText());
  d.flagSave = S(qobject_cast<QComboBox*>(Cell(r, cFlagSave))->currentText());
  return d;
}

void TfrmGridColumns::WriteRow(int r, const RowData& d) {
  grid_->item(r, cName)->setText(Q(d.name));
  qobject_cast<QLineEdit*>(Cell(r, cCaption))->setText(Q(d.caption));
  qobject_cast<QCheckBox*>(Cell(r, cZBVisible))->setChecked(d.zbVisible);
  qobject_cast<QCheckBox*>(Cell(r, cZBLock))->setChecked(d.zbLock);
  qobject_cast<QCheckBox*>(Cell(r, cTBVisible))->setChecked(d.tbVisible);
  qobject_cast<QCheckBox*>(Cell(r, cTBLock))->setChecked(d.tbLock);
  // Combo texts go through SetPick, so a value outside the list still shows.
  SetPick(qobject_cast<QComboBox*>(Cell(r, cType)), d.type);
  qobject_cast<QSpinBox*>(Cell(r, cWidth))->setValue(d.width);
  SetPick(qobject_cast<QComboBox*>(Cell(r, cAlign)), d.align);
  SetPick(qobject_cast<QComboBox*>(Cell(r, cVAlign)), d.valign);
  SetPick(qobject_cast<QComboBox*>(Cell(r, cFlagSave)), d.flagSave);
}

// Rows follow the live grid's column order; the _Order key that Save writes is not read here.
void TfrmGridColumns::Load(const TreeList& grid, const IniFile& ini) {
  gridName_ = grid.name;
  grid_->setRowCount(0);
  const std::string& sec = grid.name;
  for (size_t i = 0; i < grid.ColumnCount(); ++i) {
    const TreeListColumn& c = grid.Column(i);
    AddRow();
    RowData d;
    d.name = c.name;
    d.caption = c.caption;
    d.zbVisible = ini.ReadBool(sec, c.name + "_ZBVisibled", false);
    d.zbLock = ini.ReadBool(sec, c.name + "_ZBLock", false);
    d.tbVisible = ini.ReadBool(sec, c.name + "_TBVisibled", false);
    d.tbLock = ini.ReadBool(sec, c.name + "_TBLock", false);
    // Stored numbers are shown as pick texts: a _Type of 2 shows "2 - 浮点型", and an out-of-range 9
    // shows "9". Vertical alignment defaults to 2, 居中对齐.
    d.type = ItemText(ColumnTypeItems(), ini.ReadInteger(sec, c.name + "_Type", 0));
    // Width and caption come from the live grid, not from the file.
    d.width = c.width;
    d.align = ItemText(AlignmentItems(), ini.ReadInteger(sec, c.name + "_Alignment", 0));
    d.valign = ItemText(VAlignmentItems(), ini.ReadInteger(sec, c.name + "_Alignment_Vert", 2));
    d.flagSave = ini.ReadString(sec, c.name + "_FlagSave", "");
    WriteRow(grid_->rowCount() - 1, d);
  }
  // The first row's caption cell becomes current, so the move buttons have a row to act on.
  if (grid_->rowCount() > 0) grid_->setCurrentCell(0, cCaption);
  // Example: a stored -5 shows as 0. The row height defaults to the grid's own when the file has
  // no key.
  auto clampSpin = [](int64_t v) { return int(std::clamp<int64_t>(v, 0, 10000)); };
  seDefaultRows_->setValue(clampSpin(ini.ReadInteger(sec, "DefaultRows", 0)));
  seDetailDefaultRows_->setValue(clampSpin(ini.ReadInteger(sec, "DetailDefaultRows", 0)));
  seRowHeight_->setValue(
      clampSpin(ini.ReadInteger(sec, "DefaultRowHeight", grid.appearance.rowHeight)));
}

// Writes every row's keys under the grid's section. _Order is the row's position after any moves,
// so the order shown in the dialog is the one stored.
void TfrmGridColumns::Save(IniFile& ini) const {
  const std::string& sec = gridName_;
  for (int p = 0; p < grid_->rowCount(); ++p) {
    const RowData d = ReadRow(p);
    ini.WriteString(sec, d.name + "_Caption", d.caption);
    ini.WriteBool(sec, d.name + "_ZBVisibled", d.zbVisible);
    ini.WriteBool(sec, d.name + "_ZBLock", d.zbLock);
    ini.WriteBool(sec, d.name + "_TBVisibled", d.tbVisible);
    ini.WriteBool(sec, d.name + "_TBLock", d.tbLock);
    // A type text that is neither a list item nor a bare number is stored as -1.
    ini.WriteInteger(sec, d.name + "_Type", ItemIndex(ColumnTypeItems(), d.type));
    ini.WriteInteger(sec, d.name + "_Width", d.width);
    ini.WriteInteger(sec, d.name + "_Alignment", ItemIndex(AlignmentItems(), d.align));
    ini.WriteInteger(sec, d.name + "_Alignment_Vert", ItemIndex(VAlignmentItems(), d.valign));
    ini.WriteInteger(sec, d.name + "_Order", p);
    ini.WriteString(sec, d.name + "_FlagSave", d.flagSave);
  }
  ini.WriteInteger(sec, "DefaultRows", seDefaultRows_->value());
  ini.WriteInteger(sec, "DetailDefaultRows", seDetailDefaultRows_->value());
  ini.WriteInteger(sec, "DefaultRowHeight", seRowHeight_->value());
}

// Swaps the current row's contents with its neighbour and keeps the moved row current. With no
// current row, or at the top or bottom, nothing happens. Example: row 2 moved by -1 swaps with row
// 1, and row 1 becomes current.
void TfrmGridColumns::MoveFocused(int by) {
  const int r = grid_->currentRow();
  const int to = r + by;
  if (r < 0 || to < 0 || to >= grid_->rowCount()) return;
  const RowData a = ReadRow(r), b = ReadRow(to);
  WriteRow(r, b);
  WriteRow(to, a);
  // The column is kept at cCaption or later, since cName is hidden.
  grid_->setCurrentCell(to, std::max(grid_->currentColumn(), int(cCaption)));
}

void TfrmGridColumns::btnUpClick() {
  MoveFocused(-1);
}
void TfrmGridColumns::btnDownClick() {
  MoveFocused(1);
}

// A non-zero n first looks for GridColumns<n>.ini (n = 3 gives GridColumns3.ini) and falls back to
// GridColumns.ini. Without either file, or on Cancel, false is returned. Otherwise the result is
// whether the file could be written, with the reason in error.
bool EditGridColumns(QWidget* parent, const AppContext& ctx, const TreeList& grid, int n,
                     std::string* error) {
  TfrmGridColumns dlg(parent);
  dlg.FillBindingPickList(grid.name);
  const std::string& dir = ctx.AppPath();
  std::optional<std::string> path;
  if (n != 0) path = FindFileNoCase(dir, "GridColumns" + std::to_string(n) + ".ini");
  if (!path) path = FindFileNoCase(dir, "GridColumns.ini");
  if (!path) return false;
  IniFile ini(*path);
  dlg.Load(grid, ini);
  if (dlg.exec() != QDialog::Accepted) return false;
  // Read the file again: only this grid's section is the dialog's to change.
  IniFile fresh(*path);
  dlg.Save(fresh);
  return fresh.UpdateFile(error);
}

// ---------------------------------------------------------------------------------------------
// 整体风格设置
// ---------------------------------------------------------------------------------------------

const std::vector<TFlagMeaning>& PreviewFlags() {
  // The flags the preview lists; each one's colour is stored as FlagLockColor_<flag>.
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
  // An invalid QColor means cancelled, and callers check isValid before using it.
  if (dlg.exec() != QDialog::Accepted) return QColor();
  return dlg.selectedColor();
}

TfrmWholeStyle::TfrmWholeStyle(const std::string& configPath, QWidget* parent)
    : QDialog(parent), configPath_(configPath) {
  setObjectName("frmWholeStyle");
  setWindowTitle(QString::fromUtf8("整体风格设置"));
  IniFile ini(configPath_);
  auto color = [&](const char* key, uint32_t def) { return ReadIniColor(ini, "Style", key, def); };
  // NoDefine is read first because it is the default for every flag colour the file lacks.
  const uint32_t noDefine = color("NoDefine", kColorWindow);
  boxes_ = {{"edtTreeLineColor", "TreeLineColor", color("TreeLineColor", kColorNone)},
            {"edtGroupNodeColor", "GroupNodeColor", color("GroupNodeColor", kColorBtnFace)},
            {"edtSelectedColor", "SelectedColor", color("SelectedColor", kColorWindow)},
            {"edtLockColor", "LockColor", color("LockColor", kColorWindow)},
            {"edtNoDefine", "NoDefine", noDefine}};
  // flagColors_ is indexed flag + 1, so flags -1..20 use entries 0..21.
  for (int f = -1; f <= 20; ++f)
    flagColors_[f + 1] = color(("FlagLockColor_" + std::to_string(f)).c_str(), noDefine);

  auto* layout = new QVBoxLayout(this);
  auto* note = new QLabel(QString::fromUtf8("整体风格设置，要重新打开项目才有效"));
  note->setObjectName("lblNote");
  note->setTextFormat(Qt::PlainText);  // also shows a save error, which names the file
  layout->addWidget(note);
  auto* form = new QGridLayout;
  const char* captions[] = {"网格线颜色", "组结点颜色", "选中颜色", "锁定列颜色", "未启用标志颜色"};
  for (size_t i = 0; i < boxes_.size(); ++i) AddColorRow(form, int(i), captions[i], boxes_[i]);
  const int row = int(boxes_.size());
  cbLineStyle_ = PickList({"实线", "虚线"}, false);
  cbLineStyle_->setObjectName("cbTreeLineStyle");
  // Stored values outside 0..1 are clamped to a valid item.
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
  // Each change repaints the preview at once; nothing is written until 保存配色方案 is pressed.
  connect(cbLineStyle_, &QComboBox::currentIndexChanged, this, [this] { ApplyStyle(); });
  connect(cbPaintStyle_, &QComboBox::currentIndexChanged, this, [this] { ApplyStyle(); });

  preview_ = new QTreeWidget;
  preview_->setObjectName("cxTreeList1");
  preview_->setHeaderLabels({"编码", "名称"});
  preview_->setRootIsDecorated(false);
  for (const TFlagMeaning& f : PreviewFlags())
    new QTreeWidgetItem(preview_, {QString::number(f.flag), QString::fromUtf8(f.meaning)});
  // Column 1 is made current, so the first row's 名称 cell starts in the selection colour.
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
    // The flag is read back from the row's 编码 text. Every preview flag lies within -1..20, so flag
    // + 1 indexes flagColors_.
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
  ApplyStyle();
}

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
  // The button looks its box up in boxes_ by name when clicked; only the matching box is changed
  // and redrawn.
  const std::string name = box.name;
  connect(button, &QToolButton::clicked, this, [this, name] {
    for (Box& b : boxes_) {
      if (name != b.name) continue;
      const QColor c = PickColor(this, ToQColor(b.value));
      // Cancelling the colour dialog leaves the box unchanged.
      if (!c.isValid()) return;
      b.value = FromQColor(c);
      ShowBox(b);
      ApplyStyle();
    }
  });
  ShowBox(box);
}

void TfrmWholeStyle::ShowBox(const Box& box) {
  // The edit is found by the object name set in AddColorRow; if it is missing nothing is shown.
  auto* edit = findChild<QLineEdit*>(QString::fromLatin1(box.name));
  if (!edit) return;
  const QColor c = ToQColor(box.value);
  QPalette pal = edit->palette();
  pal.setColor(QPalette::Base, c);
  edit->setPalette(pal);
  // A system colour shows as its stored negative number and a plain colour as #rrggbb, e.g.
  // 0x000080FF shows as #ff8000.
  edit->setText(box.value & 0x80000000u ? QString::number(int32_t(box.value))
                                        : c.name(QColor::HexRgb));
}

// Looks a box up by its edit's object name; an unknown name gives kColorNone.
uint32_t TfrmWholeStyle::BoxColor(const char* boxName) const {
  for (const Box& b : boxes_)
    if (std::string_view(b.name) == boxName) return b.value;
  return kColorNone;
}

// The current row's 名称 cell shows the selection colour and any 编码 cell the lock colour. Other 名称
// cells show their row's flag colour, or NoDefine for a flag outside -1..20.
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
  // Index 1 (虚线) draws dotted bottom borders; any other index draws solid ones.
  const QString lineStyle = cbLineStyle_->currentIndex() == 1 ? "dotted" : "solid";
  preview_->setStyleSheet(QString("QTreeWidget::item { border-bottom: 1px %1 %2; }")
                              .arg(lineStyle, line.name(QColor::HexArgb)));
  // Outlook风格 is previewed as alternating row colours.
  preview_->setAlternatingRowColors(cbPaintStyle_->currentIndex() == 1);
  QPalette pal = preview_->palette();
  pal.setColor(QPalette::Highlight, ToQColor(BoxColor("edtSelectedColor")));
  pal.setColor(QPalette::Button, ToQColor(BoxColor("edtGroupNodeColor")));
  preview_->setPalette(pal);
  // Backgrounds are set per cell after the palette, so the flag colours show over it.
  for (int r = 0; r < preview_->topLevelItemCount(); ++r)
    for (int c = 0; c < 2; ++c)
      preview_->topLevelItem(r)->setBackground(c, ToQColor(PreviewCellColor(r, c)));
}

// Writes every colour and both style indices into Config.ini as read at the click, then writes the
// file; only success closes the dialog.
void TfrmWholeStyle::btnSaveClick() {
  IniFile ini(configPath_);
  for (const TFlagMeaning& f : PreviewFlags())
    WriteColor(ini, "FlagLockColor_" + std::to_string(f.flag), flagColors_[f.flag + 1]);
  WriteColor(ini, "TreeLineColor", BoxColor("edtTreeLineColor"));
  WriteColor(ini, "GroupNodeColor", BoxColor("edtGroupNodeColor"));
  WriteColor(ini, "SelectedColor", BoxColor("edtSelectedColor"));
  ini.WriteInteger("Style", "TreeLineStyle", cbLineStyle_->currentIndex());
  ini.WriteInteger("Style", "PaintStyle", cbPaintStyle_->currentIndex());
  WriteColor(ini, "LockColor", BoxColor("edtLockColor"));
  WriteColor(ini, "NoDefine", BoxColor("edtNoDefine"));
  // Cleared first so a message from an earlier try does not remain.
  error_.clear();
  if (!ini.UpdateFile(&error_)) {
    // The dialog stays open: nothing was saved and the user may try again.
    QLabel* note = findChild<QLabel*>("lblNote");
    if (note) note->setText(Q(error_));
    return;
  }
  accept();
}

void EditWholeStyle(QWidget* parent, const AppContext& ctx) {
  TfrmWholeStyle dlg(ConfigIniPath(ctx.AppPath()), parent);
  dlg.exec();
}

// ---------------------------------------------------------------------------------------------
// 插页设置
// ---------------------------------------------------------------------------------------------

void WriteSideBool(IniFile& ini, bool tenderSide, std::string_view section, std::string_view key,
                   bool value) {
  // The section gets a side prefix, Z for the tender side and T for the other, e.g. Visible
  // becomes ZVisible or TVisible.
  ini.WriteBool(std::string(tenderSide ? "Z" : "T") + std::string(section), key, value);
}

namespace {

// The first page control inside `page` that is not itself inside a further page control.
const QTabWidget* NestedPageControl(const QWidget& page) {
  // Takes the first page control below the page with no other page control between the two. Deeper
  // controls are reached through AddPages' recursion, so no page is listed twice.
  for (const QTabWidget* tabs : page.findChildren<QTabWidget*>()) {
    const QWidget* p = tabs->parentWidget();
    bool direct = true;
    for (; p && p != &page; p = p->parentWidget())
      if (qobject_cast<const QTabWidget*>(p)) direct = false;
    if (direct) return tabs;
  }
  return nullptr;
}

// Five keys, read and written at columns cZMH + k and cTMH + k for k = 0..4.
const char* const kSideKeys[] = {"MH", "Add", "Insert", "Delete", "Clear"};

}  // namespace

TfrmTabSheets::TfrmTabSheets(const IniFile& ini, const QTabWidget& pageControl, bool qdps,
                             QWidget* parent)
    : QDialog(parent) {
  setObjectName("frmTabSheets");
  setWindowTitle(QString::fromUtf8("插页设置"));
  auto* layout = new QVBoxLayout(this);
  chkQdps_ = new QCheckBox(QString::fromUtf8("允许招标手工选择"));
  chkQdps_->setObjectName("chkQdps");
  chkQdps_->setChecked(qdps);
  layout->addWidget(chkQdps_);
  tree_ = new QTreeWidget;
  tree_->setObjectName("cxTreeList1");
  tree_->setColumnCount(cCount);
  tree_->setHeaderLabels({"插页标题", "插页名称", "显示位置", "导入", "招标显示", "投标显示",
                          "招标模糊", "招标增加", "招标插入", "招标删除", "招标全部删除",
                          "投标模糊", "投标增加", "投标插入", "投标删除", "投标全部删除"});
  layout->addWidget(tree_, 1);
  // The top row stands for the page control itself; it is not editable, and Save skips it.
  auto* top = new QTreeWidgetItem(tree_, {QString::fromUtf8("工程项目"), "PageControl"});
  top->setFlags(top->flags() & ~Qt::ItemIsEditable);
  AddPages(top, pageControl, ini);
  tree_->expandAll();

  auto* buttons = new QHBoxLayout;
  QPushButton* ok = DialogButton("btnOK", "确定");
  QPushButton* cancel = DialogButton("btnCancel", "取消");
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  resize(1100, 600);
}

void TfrmTabSheets::AddPages(QTreeWidgetItem* parent, const QTabWidget& control,
                             const IniFile& ini) {
  for (int i = 0; i < control.count(); ++i) {
    const QWidget* page = control.widget(i);
    const QString name = page->objectName();
    const std::string key = S(name);
    auto* row = new QTreeWidgetItem(parent, {control.tabText(i), name});
    auto* caption = new QLineEdit(control.tabText(i));
    tree_->setItemWidget(row, cCaption, caption);
    auto* level = PickList(TabLevelItems(), true);
    // The display level is kept as free text, whatever the file holds.
    level->setEditText(Q(ini.ReadString("TabControl", key, "")));
    tree_->setItemWidget(row, cLevel, level);
    auto* excel = PickList(ExcelItems(), false);
    // The Excel number shows as its list text; an out-of-range number becomes its own item through
    // SetPick.
    SetPick(excel, ItemText(ExcelItems(), ini.ReadInteger("Excel", key, 0)));
    tree_->setItemWidget(row, cExcel, excel);
    auto check = [&](int col, bool on) {
      auto* cb = new QCheckBox;
      cb->setChecked(on);
      tree_->setItemWidget(row, col, cb);
    };
    // Visibility defaults to on for both sides when the file has no key.
    check(cZVisible, ReadSideBool(ini, true, "Visible", key, true));
    check(cTVisible, ReadSideBool(ini, false, "Visible", key, true));
    for (int side = 0; side < 2; ++side) {
      const bool tender = side == 0;
      const int first = tender ? cZMH : cTMH;
      // With no key in the file, k = 0 (MH) defaults to off and the other four to on.
      for (int k = 0; k < 5; ++k)
        check(first + k, ReadSideBool(ini, tender, kSideKeys[k], key, k != 0));
    }
    // Pages of a nested page control become child rows, to any depth.
    if (const QTabWidget* nested = NestedPageControl(*page)) AddPages(row, *nested, ini);
  }
}

// Returns the first row, in tree order, whose name column matches; null if none does.
QTreeWidgetItem* TfrmTabSheets::RowOf(const QString& pageName) const {
  for (QTreeWidgetItemIterator it(tree_); *it; ++it)
    if ((*it)->text(cName) == pageName) return *it;
  return nullptr;
}

// A null row gives a null widget.
QWidget* TfrmTabSheets::Cell(QTreeWidgetItem* row, int col) const {
  return row ? tree_->itemWidget(row, col) : nullptr;
}

void TfrmTabSheets::Save(IniFile& ini) const {
  QTreeWidgetItemIterator it(tree_);
  // The first item visited is the top row, which the constructor creates before any page row.
  if (*it) ++it;  // the project row is not a page
  for (; *it; ++it) {
    QTreeWidgetItem* row = *it;
    const std::string key = S(row->text(cName));
    auto checked = [&](int col) { return qobject_cast<QCheckBox*>(Cell(row, col))->isChecked(); };
    // Every page row, nested ones included, writes its keys under its page's object name.
    ini.WriteString("TabControl", key,
                    S(qobject_cast<QComboBox*>(Cell(row, cLevel))->currentText()));
    ini.WriteString("TabCaption", key, S(qobject_cast<QLineEdit*>(Cell(row, cCaption))->text()));
    // An Excel text that is neither a list item nor a number is stored as -1.
    ini.WriteInteger(
        "Excel", key,
        ItemIndex(ExcelItems(), S(qobject_cast<QComboBox*>(Cell(row, cExcel))->currentText())));
    for (int k = 0; k < 5; ++k) {
      WriteSideBool(ini, true, kSideKeys[k], key, checked(cZMH + k));
      WriteSideBool(ini, false, kSideKeys[k], key, checked(cTMH + k));
    }
    WriteSideBool(ini, true, "Visible", key, checked(cZVisible));
    WriteSideBool(ini, false, "Visible", key, checked(cTVisible));
  }
}

bool EditTabSheets(QWidget* parent, AppContext& ctx, const QTabWidget& pageControl,
                   std::string* error) {
  const std::string path = ConfigIniPath(ctx.AppPath());
  bool written = false;
  // Starts from the current setting, so the check box shows it and Cancel keeps whatever the box
  // holds.
  bool qdps = ctx.settings.Qdps;
  {
    IniFile ini(path);
    TfrmTabSheets dlg(ini, pageControl, ctx.settings.Qdps, parent);
    const bool ok = dlg.exec() == QDialog::Accepted;
    // The box is read inside the block, before the dialog is destroyed.
    qdps = dlg.QdpsBox()->isChecked();
    if (ok) {
      IniFile fresh(path);
      dlg.Save(fresh);
      // Only an accepted dialog writes the page settings, into a fresh read of Config.ini.
      written = fresh.UpdateFile(error);
    }
  }
  // The switch is stored whichever button closed the dialog.
  ctx.settings.Qdps = qdps;
  std::string qdpsError;
  // A Qdps write failure is reported through error only when no earlier error is there. The return
  // value still tells only whether the page settings were written.
  if (!WriteQdps(ctx.AppPath(), qdps, &qdpsError) && error && error->empty()) *error = qdpsError;
  return written;
}

// ---------------------------------------------------------------------------------------------
// 选择列
// ---------------------------------------------------------------------------------------------

TfrmSelectColumns::TfrmSelectColumns(QWidget* parent) : QDialog(parent) {
  setObjectName("frmSelectColumns");
  setWindowTitle(QString::fromUtf8("选择列"));
  auto* layout = new QVBoxLayout(this);
  grid_ = new QTableWidget(0, 2);
  grid_->setObjectName("cxGrid1");
  grid_->setHorizontalHeaderLabels({"选择", "名称"});
  grid_->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(grid_, 1);
  auto* buttons = new QHBoxLayout;
  QPushButton* ok = DialogButton("btnOK", "确定(&O)");
  QPushButton* cancel = DialogButton("btnCancel", "取消(&C)");
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
}

void FillSelectColumns(TfrmSelectColumns& dialog, const AppContext& ctx,
                       const std::string& gridName, const std::string& columns) {
  QTableWidget* grid = dialog.Grid();
  grid->setRowCount(0);
  const QString trimmed = Q(gridName).trimmed();
  // A blank or all-space grid name leaves the list empty.
  if (trimmed.isEmpty()) return;
  auto path = FindFileNoCase(ctx.AppPath(), "GridColumns.ini");
  if (!path) return;
  IniFile ini(*path);
  const std::string sec = S(trimmed);
  // Every key of the grid's section that contains _Caption gives one row, named by that key's
  // value. Example: key Col3_Caption with value 单价 gives a row 单价.
  for (const std::string& key : ini.ReadSection(sec)) {
    const size_t at = key.find("_Caption");
    if (at == std::string::npos) continue;
    std::string column = key;
    // 8 is the length of "_Caption", so Col3_Caption gives Col3.
    column.erase(at, 8);
    const std::string caption = ini.ReadString(sec, column + "_Caption", "");
    const int r = grid->rowCount();
    grid->insertRow(r);
    auto* box = new QCheckBox;
    // A caption counts as chosen when it occurs within columns; an empty caption is never checked.
    box->setChecked(!caption.empty() && columns.find(caption) != std::string::npos);
    grid->setCellWidget(r, 0, box);
    auto* name = new QTableWidgetItem(Q(caption));
    name->setFlags(name->flags() & ~Qt::ItemIsEditable);
    grid->setItem(r, 1, name);
  }
}

// Writes the checked captions in row order, each followed by ';', e.g. "单价;合价;"; with none
// checked, columns ends up empty.
void GetSelectedColumns(const TfrmSelectColumns& dialog, std::string& columns) {
  QTableWidget* grid = dialog.Grid();
  columns.clear();
  for (int r = 0; r < grid->rowCount(); ++r)
    if (qobject_cast<QCheckBox*>(grid->cellWidget(r, 0))->isChecked())
      columns += S(grid->item(r, 1)->text()) + ";";
}

bool SelectColumns(QWidget* parent, const AppContext& ctx, const std::string& gridName,
                   std::string& columns, const std::string& pageName) {
  TfrmSelectColumns dlg(parent);
  // The page name follows 插页--- in the title.
  dlg.setWindowTitle(QString::fromUtf8("选择列") + " (" + QString::fromUtf8("插页---") +
                     Q(pageName) + ")");
  FillSelectColumns(dlg, ctx, gridName, columns);
  // On cancel, columns keeps its old value.
  if (dlg.exec() != QDialog::Accepted) return false;
  GetSelectedColumns(dlg, columns);
  return true;
}

}  // namespace tl
