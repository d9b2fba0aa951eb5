// The project window's Excel commands on the binder's current grid: 导入Excel (the import forms of
// tenderloom/excel) and 导出到Excel (the grid into a new .xlsx workbook).
//
// The workbook writer makes the Office Open XML form, so the export offers .xlsx; the import
// reads .xlsx and .xls alike.
#include <QAbstractButton>
#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <filesystem>

#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/text_util.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/excel/grid_export.h"
#include "tenderloom/excel/ui/excel_import_dialog.h"
#include "tenderloom/project/amounts_wait.h"
#include "tenderloom/project/page_changes.h"
#include "tenderloom/project/project_session.h"
#include "tenderloom/project/replaced_rows.h"
#include "tenderloom/project/row_kinds.h"
#include "tenderloom/project/section_levels.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tenderloom/projectfiles/grid_binding.h"
#include "tenderloom/projectfiles/text_cuts.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/mh_dat.h"
#include "tenderloom/shell/utils.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/project_window/frm_child_import_env.h"
#include "tenderloom/ui/widgets/mem_table_model.h"
#include "tenderloom/ui/widgets/tree_list_model.h"

namespace tl {

int SessionColumn(const TreeList& grid, std::string_view name);  // tree_rules.cpp

namespace {

constexpr const char* kImportFilter = "Excel文件(*.xls;*.xlsx)|*.xls;*.xlsx";
constexpr const char* kExportFilter = "Excel文件(*.xlsx)|*.xlsx";

bool IsBillItemGrid(const std::string& name) {
  return name == "TreeList_Section" || name == "TreeList_Unit_Measure_Tec" ||
         name == "TreeList_AllMeasure_Tec";
}

// The name groups of MH.dat, read once for the run.
MHDat& RunMHDat(const std::string& appPath) {
  static MHDat mh(appPath);
  return mh;
}

}  // namespace

// The drop-down of the bill-item and technical-measure pages' import button: the workbook kinds
// a cost engineer receives (priced bill, calculation sheet, analysis sheet) and the older
// standard layout, which goes to the row-kind import form.
QMenu* TFrmChild::ExcelMenu() {
  if (auto* m = findChild<QMenu*>("ExcelMenuList")) return m;
  auto* menu = new QMenu(this);
  menu->setObjectName("ExcelMenuList");
  const struct {
    const char* name;
    const char* caption;
    int tag;
  } items[] = {{"ExcelAct1", "计价表", 0},
               {"ExcelAct2", "计算表", 0},
               {"ExcelAct3", "分析表", 0},
               {"ExcelActStd", "标准格式", 500}};
  for (const auto& it : items) {
    QAction* a = menu->addAction(QString::fromUtf8(it.caption));
    a->setObjectName(it.name);
    a->setProperty("tag", it.tag);
    connect(a, &QAction::triggered, this, &TFrmChild::actImportExcelExecute);
  }
  return menu;
}

void TFrmChild::AddExcelButtons(QLayout* row, const TPageInfo& page) {
  const QString sheet = page.sheet;
  QAbstractButton* imp = nullptr;
  if (page.grid && IsBillItemGrid(page.grid)) {
    // A menu button: its face imports with the page's own form (tag set by the page's MH
    // setting), its arrow offers the workbook kinds.
    auto* tb = new QToolButton;
    tb->setText("导入Excel");
    tb->setPopupMode(QToolButton::MenuButtonPopup);
    tb->setMenu(ExcelMenu());
    imp = tb;
  } else {
    imp = new QPushButton("导入Excel");
  }
  imp->setObjectName(sheet + "_ImportExcel");
  imp->setProperty("excelImport", true);
  imp->setProperty("tag", 200);
  connect(imp, &QAbstractButton::clicked, this, &TFrmChild::actImportExcelExecute);
  row->addWidget(imp);
  auto* exp = new QPushButton("导出到Excel");
  exp->setObjectName(sheet + "_ExportExcel");
  connect(exp, &QPushButton::clicked, this, &TFrmChild::ActExportExcelExecute);
  row->addWidget(exp);
}

namespace {

// The import's view of the binder's current grid: its special columns, the layout's columns,
// the window's row clearing and the detail rows of a focused row.
excel::ImportTarget ExcelTargetOf(TProjectSession& s, AppContext& ctx, TreeList& grid,
                                  const std::function<const TCellChoices*(int)>& choicesOf) {
  TTreeListRW& binder = *s.GridBinder;
  const bool bill = IsBillItemGrid(grid.name);
  excel::ImportTarget t;
  t.grid = &grid;
  t.subItems = binder.GetDetailGrid();
  t.tenderSide = s.TenderSide();
  t.templateType = ctx.setInfo.BillStandard.empty() ? "1" : ctx.setInfo.BillStandard;
  t.billItemGrid = bill;
  t.codeColumn = binder.CodeColumnIndex;
  t.typeColumn = binder.GetTypeColumn();
  t.detailColumn = binder.GetDetailColumn();
  t.flagLockColumn = binder.FindFlagLockColumn();
  auto col = [&](const char* name) { return std::max(SessionColumn(grid, name), 0); };
  if (bill) {
    t.nameColumn = col("项目名称");
    t.quantityColumn = col("数量");
    if (grid.name != "TreeList_AllMeasure_Tec") {
      t.serialColumn = col("序号");
      t.unitColumn = col("单位");
      t.itemCodeColumn = col("项目编码");
    }
    t.unitPriceColumn = SessionColumn(grid, "单价");
    t.provisionalPriceColumn = SessionColumn(grid, "暂估价");
    t.layoutTypeColumn = SessionColumn(grid, "类型");
  }
  const int detail = t.detailColumn;
  t.clearRows = [&s, detail](TreeList& g) { s.DeleteAllRows(g, detail, false); };
  // A row whose detail rows cannot be read gets none added: they would replace what it holds.
  const int codeCol = t.itemCodeColumn, nameCol = t.nameColumn;
  t.loadSubItems = [&binder, detail, g = &grid, codeCol, nameCol, bill](TreeListNode* n) {
    if (!binder.GetDetailGrid() || detail < 0) return;
    g->SetFocused(n);
    if (!binder.LoadDetail(n, detail, *binder.GetDetailGrid())) {
      std::string row =
          bill ? TrimControlsAndSpaces(n->Text(size_t(codeCol)) + " " + n->Text(size_t(nameCol)))
               : std::string();
      throw excel::RowError((row.empty() ? std::string("该行") : "“" + row + "”") +
                            "的人材机明细数据已损坏");
    }
  };
  t.mh = &RunMHDat(ctx.AppPath());
  // Values a user typed into the grid that the sheet writes over are asked about with the
  // removals.
  t.overwritten = [&s, &grid](const TreeList& before) {
    return OverwrittenGridLine(s, before, grid);
  };
  // A text longer than the field its column is saved into is cut on import and named, so that
  // the grid shows what the save keeps.
  if (const TLHFile* section = s.Slots().SectionOfGrid(grid.name))
    t.textWidth = [section](int column) { return BoundTextWidth(*section, column); };
  // The sub-item list names the fields as the detail grid heads them.
  t.subItemCaption = [](const std::string& field) {
    const char* caption = DetailFieldCaption(field);
    return caption ? std::string(caption) : std::string();
  };
  // A list column (类别, the yes/no marks) takes its word back as its code, so that a sheet
  // exported from the grid imports back.
  t.storedText = [choicesOf](int column, const std::string& text) {
    const TCellChoices* c = choicesOf(column);
    if (!c) return text;
    const std::string word = TrimControlsAndSpaces(text);
    const std::string stored = c->Stored(word);
    return stored == word ? text : stored;
  };
  return t;
}

}  // namespace

void TFrmChild::actImportExcelExecute() {
  QObject* src = sender();
  const int tag = src ? src->property("tag").toInt() : 0;
  QString caption;
  if (auto* b = qobject_cast<QAbstractButton*>(src)) caption = b->text();
  if (auto* a = qobject_cast<QAction*>(src)) caption = a->text();
  TProjectSession& s = *session_;
  EndGridEdit();
  std::string file;
  TreeList* grid = s.GridBinder->GetTreeList();
  if (grid && io_.ChooseOpenFile("", kImportFilter, file)) {
    if (!std::filesystem::exists(file)) {
      io_.Inform("文件不存在！", "提示", MsgKind::Warning);
    } else {
      excel::ImportTarget t = ExcelTargetOf(
          s, ctx_, *grid, [this, grid](int column) { return CellChoicesOf(*grid, column); });
      // Each specialty type of a specialty project keeps its own mapping.
      std::string suffix;
      TProjectNode* node = s.Tree.focused;
      if (t.billItemGrid && node && node->level == 2 && node->specialty && src)
        suffix = src->objectName().toStdString() + std::to_string(node->specialty->SpecialtyType);
      excel::ImportForm form = excel::ImportForm::Standard;
      if (tag == 100) form = excel::ImportForm::Key;
      if (tag == 500) form = excel::ImportForm::RowKind;
      if (form == excel::ImportForm::Standard && caption == "分析表")
        form = excel::ImportForm::Analysis;
      // The grid's own way back is the engine's copy of it: the files are written only once the
      // import is kept, so a put-back has no grid to reload. Once a table with amounts is kept,
      // the calculation writes the grids into the files and computes the amounts of what the
      // sheet brought; the grids are then filled again from the computed files.
      TImportRoad road = WindowImportRoad(*this, "导入Excel");
      bool kept = false;
      road.reload = [this, &kept, grid, computed = road.reload] {
        if (!kept) {
          RefreshViews();
          ShowHeldFolds();
          return;
        }
        // The row the user was on stays the focused one (its detail rows shown).
        std::vector<size_t> place;
        for (const TreeListNode* n = grid->Focused(); n; n = n->Parent())
          place.insert(place.begin(), n->Index());
        const int column = grid->FocusedColumn();
        computed();
        TreeListNode* row = nullptr;
        for (size_t i : place) {
          TreeListNode* next =
              row ? row->Child(i) : (i < grid->TopCount() ? grid->Top(i) : nullptr);
          if (!next) break;
          row = next;
        }
        if (row) {
          grid->SetFocused(row);
          grid->SetFocusedColumn(column);
          ShowFocusedRowDetails();
        }
      };
      road.computesAmounts = GridHoldsAmounts(grid->name);
      road.kept = [this, &s, grid, &kept](TImportOutcome& o) {
        kept = true;
        TTreeListRW::RenumberSequence(grid->First());
        // A bill whose divisions skip a level is not written (the user has been told): its
        // amounts cannot be computed until it is mended.
        if (grid->name == "TreeList_Section" && !SaveSectionChecked(s))
          o.notComputed = CheckSectionLevels(*grid) ? "数据文件保存失败" : "分部层级错误";
        ShowHeldFolds();
      };
      TImportRun run(s, road);
      IniFile ini((std::filesystem::path(ctx_.AppPath()) / "ExcelFormat.ini").string());
      excel::ImportResult last;
      const bool ok = excel::ShowExcelImport(
          this, form, file, t, ini, excel::SectionName(grid->name, suffix), io_,
          [&run] { return run.Begin(); }, &last);
      // The dialog has shown the counts and asked before removing rows; the run keeps or puts
      // back.
      TImportOutcome o;
      o.resultShown = true;
      o.status = ok || last.status == excel::ImportResult::Completed ? TImportOutcome::Imported
                 : last.status == excel::ImportResult::Cancelled     ? TImportOutcome::Declined
                                                                     : TImportOutcome::Nothing;
      run.Finish(std::move(o));
    }
  }
  s.FeeModified = true;
  RefreshViews();
}

void TFrmChild::ActExportExcelExecute() {
  TreeList* grid = session_->GridBinder->GetTreeList();
  std::string file;
  if (!grid || !io_.ChooseSaveFile("", kExportFilter, file)) return;
  if (std::filesystem::path(file).extension().empty()) file += ".xlsx";
  // An existing file is replaced only by the complete new workbook.
  if (!ReplaceConfirmed(io_, file)) return;
  // The sheet name: the captions of the tab sheets around the grid, innermost first.
  std::vector<std::string> tabs;
  QWidget* view = CurrentGridView();
  for (QWidget* w = view ? view->parentWidget() : nullptr; w && w != this; w = w->parentWidget()) {
    auto* stack = w->parentWidget();
    auto* tabWidget = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    if (tabWidget && tabWidget->indexOf(w) >= 0)
      tabs.push_back(tabWidget->tabText(tabWidget->indexOf(w)).toStdString());
  }
  // List cells as the grid shows them: 类别 as 一级分部 / 清单, yes/no marks as 是 / 否, not the
  // codes stored behind them.
  auto shown = [this, grid](size_t column, const std::string& stored) {
    const TCellChoices* c = CellChoicesOf(*grid, int(column));
    return c ? c->Shown(stored) : stored;
  };
  int notWritten = 0;
  if (excel::ExportGridToExcel(file, *grid, excel::GridSheetName(tabs), nullptr, shown,
                               &notWritten))
    io_.Inform("导出成功", "提示");
  else if (notWritten)
    io_.Inform("导出失败：" + FileNotWrittenText(file, notWritten, "导出"), "提示",
               MsgKind::Warning);
  else
    io_.Inform("导出失败：无法写入文件“" + file +
                   "”。请检查文件夹是否存在、是否可以写入，或换一个文件名再试。",
               "提示", MsgKind::Warning);
}

}  // namespace tl
