// The pick lists and binding names of the settings dialogs, and 网格列设置 (grid columns).
// The other dialogs are in settings_dialogs_style.cpp, settings_dialogs_tabs.cpp and
// settings_dialogs_select.cpp.
#include "tenderloom/ui/dialogs/settings_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <optional>

#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/own_place.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/app_settings.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/ui/dialogs/settings_dialogs_internal.h"

namespace tl {

using namespace settings_dialogs_internal;

namespace {

// Focusing a control inside a grid cell makes that cell the grid's current one, so that the
// move buttons act on the row the user is working in.
class CellFocusFilter : public QObject {
 public:
  // The filter is owned by the grid, so each one AddRow installs is freed together with the grid.
  CellFocusFilter(QTableWidget* grid, int row, int col)
      : QObject(grid), grid_(grid), row_(row), col_(col) {}
  // Returning false lets the event go on to the control, so typing and clicking work as usual. The
  // row and column are fixed when the filter is installed, which stays correct because MoveFocused
  // swaps the contents of rows, not their widgets.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::FocusIn || e->type() == QEvent::MouseButtonPress)
      grid_->setCurrentCell(row_, col_);
    return false;
  }

 private:
  QTableWidget* grid_;
  int row_, col_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pick lists and binding names
// ---------------------------------------------------------------------------------------------

const std::vector<std::string>& ColumnTypeItems() {
  // Load and Save turn the stored number into an entry of this list and back through ItemText and
  // ItemIndex, so the order of the entries is tied to the numbers in the files.
  static const std::vector<std::string> v{"0 - 字符型", "1 - 整型", "2 - 浮点型", "3 - 自动增长",
                                          "4 - 字符型特殊处理"};
  return v;
}
const std::vector<std::string>& AlignmentItems() {
  static const std::vector<std::string> v{"左对齐", "右对齐", "居中对齐"};
  return v;
}
const std::vector<std::string>& VAlignmentItems() {
  // Load falls back to 2 for a missing vertical alignment, which is the third entry here, 居中对齐.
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

// Matches the grid's name exactly against each family of grids; the list returned is what the 对应字段
// pick list offers and what is stored as _FlagSave. A name in no family gets an empty list, so
// only the empty entry is offered.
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
  // The three bill-item grids share one list of names.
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

TfrmGridColumns::TfrmGridColumns(QWidget* parent, std::string path, IUserIO* io)
    : QDialog(parent), path_(std::move(path)), io_(io) {
  setObjectName("frmGridColumns");
  setWindowTitle(QString::fromUtf8("网格列设置"));
  auto* layout = new QVBoxLayout(this);
  grid_ = new QTableWidget(0, cCount);
  grid_->setObjectName("cxGrid1");
  grid_->setHorizontalHeaderLabels({"列名", "列标题", "招标显示", "招标锁定", "投标显示",
                                    "投标锁定", "类型", "宽度", "水平对齐方式", "垂直对齐方式",
                                    "对应字段"});
  // The hidden column holds the component name, which every ini key of the row starts with; the
  // user cannot edit it, but it moves with the row's other contents.
  grid_->setColumnHidden(cName, true);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  layout->addWidget(grid_, 1);

  auto* spins = new QHBoxLayout;
  // Each spin box accepts only 0 to 10000, which is why Load clamps the values it reads before
  // showing them.
  auto spin = [&](const char* name, const char* caption) {
    auto* s = new QSpinBox;
    s->setObjectName(QString::fromLatin1(name));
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
  connect(ok, &QPushButton::clicked, this, &TfrmGridColumns::btnOKClick);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(up);
  buttons->addWidget(down);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  resize(1000, 500);
}

// Stores the names in bindingNames_, so that rows AddRow builds later get the same list, and
// refills the combos of existing rows. Each row keeps its current text across the refill, even
// when that text is not among the new names. EditGridColumns calls this before Load, while there
// are no rows yet, so there only bindingNames_ matters.
void TfrmGridColumns::FillBindingPickList(std::string_view gridName) {
  gridName_ = std::string(gridName);
  bindingNames_ = BindingNamesOf(gridName);
  for (int r = 0; r < grid_->rowCount(); ++r) {
    auto* cb = qobject_cast<QComboBox*>(Cell(r, cFlagSave));
    const QString keep = cb->currentText();
    cb->clear();
    cb->addItem(QString());
    for (const std::string& n : bindingNames_) cb->addItem(Q(n));
    // The binding combo is editable, so setting its edit text restores a value whether or not it
    // is in the list.
    cb->setEditText(keep);
  }
}

QWidget* TfrmGridColumns::Cell(int row, int col) const {
  return grid_->cellWidget(row, col);
}

// Appends one row: a plain item holds the name, and each other column gets an editing widget owned
// by the grid.
void TfrmGridColumns::AddRow() {
  const int r = grid_->rowCount();
  grid_->insertRow(r);
  grid_->setItem(r, cName, new QTableWidgetItem);
  auto place = [&](int col, QWidget* w) {
    w->setObjectName(QString("cell_%1_%2").arg(r).arg(col));
    // Each widget gets its own filter with this row and column, so focusing it makes that cell the
    // current one.
    w->installEventFilter(new CellFocusFilter(grid_, r, col));
    grid_->setCellWidget(r, col, w);
  };
  place(cCaption, new QLineEdit);
  for (int c : {cZBVisible, cZBLock, cTBVisible, cTBLock}) place(c, new QCheckBox);
  place(cType, PickList(ColumnTypeItems(), false));
  auto* width = new QSpinBox;
  // Column widths may reach 100000, far above the 10000 limit of the three spin boxes.
  width->setRange(0, 100000);
  place(cWidth, width);
  place(cAlign, PickList(AlignmentItems(), false));
  place(cVAlign, PickList(VAlignmentItems(), false));
  // The leading empty entry lets a column stay unbound.
  std::vector<std::string> names{""};
  names.insert(names.end(), bindingNames_.begin(), bindingNames_.end());
  // Editable, so a binding name that is not in the list can be typed in or kept.
  place(cFlagSave, PickList(names, true));
}

// Assumes row r was built by AddRow, because each cell is cast to the widget type AddRow placed
// there.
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
  // On the editable combo, the current text is the edit text, so a typed binding is read as typed.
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
  SetPick(qobject_cast<QComboBox*>(Cell(r, cType)), d.type);
  qobject_cast<QSpinBox*>(Cell(r, cWidth))->setValue(d.width);
  SetPick(qobject_cast<QComboBox*>(Cell(r, cAlign)), d.align);
  SetPick(qobject_cast<QComboBox*>(Cell(r, cVAlign)), d.valign);
  SetPick(qobject_cast<QComboBox*>(Cell(r, cFlagSave)), d.flagSave);
}

// Makes one row for each column of the grid in its present order. Name, caption and width come
// from the grid itself, and the other fields come from keys "<column name>_<suffix>" in the
// section named after the grid. A missing key gives: boxes unticked, type 0, alignment 0, vertical
// alignment 2, binding empty.
void TfrmGridColumns::Load(const TreeList& grid, const IniFile& ini) {
  gridName_ = grid.name;
  // Clearing the rows first means a second Load never adds to the rows of an earlier one.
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
    d.type = ItemText(ColumnTypeItems(), ini.ReadInteger(sec, c.name + "_Type", 0));
    // The width comes from the live grid, not from the _Width key that Save writes.
    d.width = c.width;
    d.align = ItemText(AlignmentItems(), ini.ReadInteger(sec, c.name + "_Alignment", 0));
    d.valign = ItemText(VAlignmentItems(), ini.ReadInteger(sec, c.name + "_Alignment_Vert", 2));
    d.flagSave = ini.ReadString(sec, c.name + "_FlagSave", "");
    // The row AddRow has just appended is the last one.
    WriteRow(grid_->rowCount() - 1, d);
  }
  // Starts on the caption, because the name column is hidden.
  if (grid_->rowCount() > 0) grid_->setCurrentCell(0, cCaption);
  // Values are read as 64-bit numbers and held within the spin range. For example, a stored 20000
  // shows as 10000 and is saved as 10000 on confirm.
  auto clampSpin = [](int64_t v) { return int(std::clamp<int64_t>(v, 0, 10000)); };
  seDefaultRows_->setValue(clampSpin(ini.ReadInteger(sec, "DefaultRows", 0)));
  seDetailDefaultRows_->setValue(clampSpin(ini.ReadInteger(sec, "DetailDefaultRows", 0)));
  // When the key is missing, the row height defaults to the grid's own row height.
  seRowHeight_->setValue(
      clampSpin(ini.ReadInteger(sec, "DefaultRowHeight", grid.appearance.rowHeight)));
}

// Writes each row under the section named at Load. _Order is the row's position p, so rows moved
// with 向上 and 向下 store their new order. Load itself does not read _Order; it follows the grid's
// present order.
void TfrmGridColumns::Save(IniFile& ini) const {
  const std::string& sec = gridName_;
  for (int p = 0; p < grid_->rowCount(); ++p) {
    const RowData d = ReadRow(p);
    ini.WriteString(sec, d.name + "_Caption", d.caption);
    ini.WriteBool(sec, d.name + "_ZBVisibled", d.zbVisible);
    ini.WriteBool(sec, d.name + "_ZBLock", d.zbLock);
    ini.WriteBool(sec, d.name + "_TBVisibled", d.tbVisible);
    ini.WriteBool(sec, d.name + "_TBLock", d.tbLock);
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

// Swaps the contents of the current row and its neighbour and leaves the widgets in place. At
// either end nothing happens: for example, row 0 moved by -1 gives -1, and the move is skipped.
void TfrmGridColumns::MoveFocused(int by) {
  const int r = grid_->currentRow();
  const int to = r + by;
  if (r < 0 || to < 0 || to >= grid_->rowCount()) return;
  const RowData a = ReadRow(r), b = ReadRow(to);
  WriteRow(r, b);
  WriteRow(to, a);
  // The current cell follows the moved row, on the caption column at the least, so it never lands
  // on the hidden name column.
  grid_->setCurrentCell(to, std::max(grid_->currentColumn(), int(cCaption)));
}

void TfrmGridColumns::btnUpClick() {
  MoveFocused(-1);
}
void TfrmGridColumns::btnDownClick() {
  MoveFocused(1);
}

bool TfrmGridColumns::WriteBack(std::string* error) const {
  // Read the file again: only this grid's section is the dialog's to change, and a save refused
  // and tried once more after the user moved the file away writes into what stands there then,
  // not into the text of the user's file the dialog was filled from.
  IniFile fresh(path_);
  Save(fresh);
  // The result tells SavedOnConfirm whether 确定 may close the dialog.
  return fresh.UpdateFile(error);
}

void TfrmGridColumns::btnOKClick() {
  // On a refused or failed write the dialog stays open, and the user's rows are kept.
  if (SavedOnConfirm(path_, [this](std::string* error) { return WriteBack(error); }, io_))
    accept();
}

bool SavedOnConfirm(const std::string& path, const std::function<bool(std::string*)>& writeBack,
                    IUserIO* io) {
  // A dialog made without a file closes at once on confirm, and writeBack is never called.
  if (path.empty()) return true;
  std::string error;
  if (writeBack(&error)) return true;
  // Nothing was saved: the dialog stays with the user's edits.
  if (io) io->Inform(error, "提示", MsgKind::Warning);
  return false;
}

bool SettingsFileIsOwn(const std::string& path, IUserIO& io) {
  // Judged as the save judges it (the folder holding the file is the settings' own), before a
  // value is read: a dialog filled through a link shows the linked file's text as the settings,
  // and a save once the link is gone would write that text into the program's file.
  std::string folder = std::filesystem::path(path).parent_path().string();
  // A bare file name has no parent path, so "." stands for the current folder; for example,
  // "GridColumns.ini" is judged against ".".
  if (folder.empty()) folder = ".";
  const PlaceRefusal refused = JudgeOwnPlace(path, folder);
  if (!refused) return true;
  io.Inform(refused.Text("TENDERLOOM_HOME", "设置"), "提示", MsgKind::Warning);
  return false;
}

bool EditGridColumns(QWidget* parent, const AppContext& ctx, const TreeList& grid, int n,
                     IUserIO& io) {
  const std::string& dir = ctx.AppPath();
  std::optional<std::string> path;
  // A nonzero n first tries its own file, for example n = 3 gives "GridColumns3.ini", matched
  // without regard to case in AppPath. With n = 0, or when that file is missing, GridColumns.ini
  // is used.
  if (n != 0) path = FindFileNoCase(dir, "GridColumns" + std::to_string(n) + ".ini");
  if (!path) path = FindFileNoCase(dir, "GridColumns.ini");
  // With no layout file, or one at a place that is not the program's, no dialog is shown and the
  // result is false.
  if (!path || !SettingsFileIsOwn(*path, io)) return false;
  TfrmGridColumns dlg(parent, *path, &io);
  // This must come before Load, because each row AddRow builds copies bindingNames_ into its pick
  // list.
  dlg.FillBindingPickList(grid.name);
  {
    const IniFile ini(*path);
    dlg.Load(grid, ini);
  }
  // Accepted only after WriteBack has succeeded, since the path here is never empty.
  return dlg.exec() == QDialog::Accepted;
}

}  // namespace tl
