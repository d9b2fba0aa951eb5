#pragma once
// The settings dialogs an administrator uses to change how the project window's grids look and
// behave, without touching the program:
//  - EditGridColumns: "网格列设置", one grid's section of the column-layout file
//    (GridColumns<N>.ini, else GridColumns.ini);
//  - EditWholeStyle: "整体风格设置", section Style of Config.ini (colours, line and paint style);
//  - EditTabSheets: "插页设置", the per-page sections of Config.ini (level, caption, import
//    buttons, shown sides, row buttons) and the Qdps switch;
//  - SelectColumns: "选择列", columns of a grid for a report's insert page.
// Each dialog writes only on its confirm button, and writes its file whole through a temporary
// file and a rename (IniFile::UpdateFile): a failed write leaves the old file in place. A write
// refused (a file at the place that is not the program's) is told, and the dialog stays open
// with the user's edits, to be confirmed again once the place is mended.
//
// Item numbers stored in the files that lie outside a pick list are shown as the bare number and
// written back unchanged when the user leaves them alone, so opening and confirming a dialog
// never changes a value it does not understand.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace tl {

class AppContext;
class IniFile;
class IUserIO;
class TreeList;

// ---- column dialog ----

// The binding names (_FlagSave texts) the column dialog offers for a grid's family, in order and
// without the leading empty entry; empty for a grid of no family.
std::vector<std::string> BindingNamesOf(std::string_view gridName);
// The dialog's pick lists.
const std::vector<std::string>& ColumnTypeItems();  // "0 - 字符型" ... "4 - 字符型特殊处理"
const std::vector<std::string>& AlignmentItems();   // 左对齐, 右对齐, 居中对齐
const std::vector<std::string>& VAlignmentItems();  // 上对齐, 下对齐, 居中对齐
const std::vector<std::string>& ExcelItems();       // 无, 招标, 投标, 招标投标
const std::vector<std::string>& TabLevelItems();    // 整体工程, 单位工程, 专业工程

class TfrmGridColumns : public QDialog {
  Q_OBJECT
 public:
  // Columns of the dialog's grid "cxGrid1" (column 0, the component name, is hidden).
  enum Col {
    cName,
    cCaption,
    cZBVisible,
    cZBLock,
    cTBVisible,
    cTBLock,
    cType,
    cWidth,
    cAlign,
    cVAlign,
    cFlagSave,
    cCount
  };
  // 确定 writes the rows into `path` as it stands then and closes only when written; a refusal
  // or failure is told through `io` (none: not told). No `path`: 确定 only closes.
  explicit TfrmGridColumns(QWidget* parent = nullptr, std::string path = {}, IUserIO* io = nullptr);
  QTableWidget* Grid() const { return grid_; }
  // Fills the 对应字段 pick list of every row for `gridName`: an empty entry, then the names.
  void FillBindingPickList(std::string_view gridName);
  // One row per column of `grid` in its present order, from the grid's section of `ini`.
  void Load(const TreeList& grid, const IniFile& ini);
  // Writes the rows in their present order and the three spin boxes into the grid's section.
  void Save(IniFile& ini) const;
  // Reads the dialog's file again and writes the rows into this grid's section of it; a place
  // that is not the program's is refused (false, `error` saying why).
  bool WriteBack(std::string* error = nullptr) const;
  QWidget* Cell(int row, int col) const;

 public slots:
  void btnUpClick();
  void btnDownClick();
  void btnOKClick();

 private:
  struct RowData {
    std::string name, caption, type, align, valign, flagSave;
    bool zbVisible = false, zbLock = false, tbVisible = false, tbLock = false;
    int width = 0;
  };
  RowData ReadRow(int row) const;
  void WriteRow(int row, const RowData& d);
  void AddRow();
  void MoveFocused(int by);

  QTableWidget* grid_ = nullptr;
  QSpinBox *seDefaultRows_ = nullptr, *seDetailDefaultRows_ = nullptr, *seRowHeight_ = nullptr;
  std::vector<std::string> bindingNames_;
  std::string gridName_;
  std::string path_;
  IUserIO* io_ = nullptr;
};

// Whether the settings file at `path` may fill a settings dialog: a file at its place that is not
// the program's (a link, another user's file, a file bound there) is refused before the dialog
// shows, told through `io` with the file, the reason and the way out under the warning icon, so
// that no value read through it is ever saved into the program's file. A missing file is the
// program's to make.
bool SettingsFileIsOwn(const std::string& path, IUserIO& io);

// 确定 of a dialog that saves into its settings file `path` through `writeBack`: true when the
// dialog may close (saved, or no file to save into). A refused save is told through `io` under
// the warning icon and the dialog stays with the user's edits, to be confirmed again once the
// file is moved away, or cancelled.
bool SavedOnConfirm(const std::string& path, const std::function<bool(std::string*)>& writeBack,
                    IUserIO* io);

// The column dialog for `grid` and layout file number `n`. True when the user confirmed and the
// file was written; false when no layout file exists, when its place is not the program's
// (refused before the dialog shows) or on 取消. A refused or failed write is
// told through `io` and the dialog stays open with the user's rows.
bool EditGridColumns(QWidget* parent, const AppContext& ctx, const TreeList& grid, int n,
                     IUserIO& io);

// ---- style dialog ----

// The twelve row flags the preview shows, with their meaning.
struct TFlagMeaning {
  int flag;
  const char* meaning;
};
const std::vector<TFlagMeaning>& PreviewFlags();

class TfrmWholeStyle : public QDialog {
  Q_OBJECT
 public:
  // A save refused or failed on 保存配色方案 is told through `io` (none: shown in the dialog
  // only); the dialog stays open with its colours either way.
  explicit TfrmWholeStyle(const std::string& configPath, QWidget* parent = nullptr,
                          IUserIO* io = nullptr);
  QTreeWidget* Preview() const { return preview_; }
  // The colours as the dialog holds them (0x00BBGGRR or a system colour).
  uint32_t BoxColor(const char* boxName) const;
  uint32_t FlagColor(int flag) const { return flagColors_[size_t(flag + 1)]; }
  // What the preview draws for a flag row's column (0 编码, 1 名称).
  uint32_t PreviewCellColor(int row, int column) const;
  // The colour chosen in the colour dialog; empty (invalid) when it was cancelled.
  static QColor PickColor(QWidget* parent, const QColor& preset);

 public slots:
  void btnSaveClick();

 private:
  struct Box {
    const char* name;  // component name of the box
    const char* key;   // key in section Style
    uint32_t value;
  };
  void AddColorRow(QGridLayout* grid, int row, const char* caption, Box& box);
  void ApplyStyle();
  void ShowBox(const Box& box);

  std::string configPath_;
  std::vector<Box> boxes_;
  uint32_t flagColors_[22] = {};
  QComboBox *cbLineStyle_ = nullptr, *cbPaintStyle_ = nullptr;
  QTreeWidget* preview_ = nullptr;
  IUserIO* io_ = nullptr;
  std::string error_;
};

// The style dialog over AppPath + "Config.ini". Writes only on "保存配色方案"; a failed save is
// told through `io` and the dialog stays open.
void EditWholeStyle(QWidget* parent, const AppContext& ctx, IUserIO& io);

// ---- tab-sheet dialog ----

// Writes `value` into "Z" + section (tender side) or "T" + section (bid side).
void WriteSideBool(IniFile& ini, bool tenderSide, std::string_view section, std::string_view key,
                   bool value);

class TfrmTabSheets : public QDialog {
  Q_OBJECT
 public:
  // Columns of the tree "cxTreeList1".
  enum Col {
    cCaption,
    cName,
    cLevel,
    cExcel,
    cZVisible,
    cTVisible,
    cZMH,
    cZAdd,
    cZInsert,
    cZDelete,
    cZClear,
    cTMH,
    cTAdd,
    cTInsert,
    cTDelete,
    cTClear,
    cCount
  };
  // Filled from `ini`. 确定 writes the pages and the Qdps switch into `path` as it stands then,
  // in one write, and closes only when written; a refusal or failure is told through `io` (none:
  // not told). No `path`: 确定 only closes.
  TfrmTabSheets(const IniFile& ini, const QTabWidget& pageControl, bool qdps,
                QWidget* parent = nullptr, std::string path = {}, IUserIO* io = nullptr);
  QTreeWidget* Tree() const { return tree_; }
  QCheckBox* QdpsBox() const { return chkQdps_; }
  // The row of a page (by component name); null when none.
  QTreeWidgetItem* RowOf(const QString& pageName) const;
  QWidget* Cell(QTreeWidgetItem* row, int col) const;
  void Save(IniFile& ini) const;
  // Reads the dialog's file again and writes the pages and the Qdps switch into it; a place that
  // is not the program's is refused (false, `error` saying why).
  bool WriteBack(std::string* error = nullptr) const;

 private:
  void AddPages(QTreeWidgetItem* parent, const QTabWidget& control, const IniFile& ini);
  void btnOKClick();
  QTreeWidget* tree_ = nullptr;
  QCheckBox* chkQdps_ = nullptr;
  std::string path_;
  IUserIO* io_ = nullptr;
};

// The tab-sheet dialog over the project window's `pgc_Main`. True when confirmed and written
// (the Qdps switch with the pages). Closed otherwise, the switch still takes the check box's
// state and is stored when the user changed it; a refused store is told through `io`.
bool EditTabSheets(QWidget* parent, AppContext& ctx, const QTabWidget& pageControl, IUserIO& io);

// ---- column picker ----

class TfrmSelectColumns : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmSelectColumns(QWidget* parent = nullptr);
  QTableWidget* Grid() const { return grid_; }

 private:
  QTableWidget* grid_ = nullptr;
};

// Fills the picker from the grid's section of AppPath + "GridColumns.ini": one row per column
// caption, ticked when the caption occurs in `columns`.
void FillSelectColumns(TfrmSelectColumns& dialog, const AppContext& ctx,
                       const std::string& gridName, const std::string& columns);
// The ticked captions in row order, each followed by ";".
void GetSelectedColumns(const TfrmSelectColumns& dialog, std::string& columns);
// The column picker; `columns` changes only when confirmed.
bool SelectColumns(QWidget* parent, const AppContext& ctx, const std::string& gridName,
                   std::string& columns, const std::string& pageName);

}  // namespace tl
