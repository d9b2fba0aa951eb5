/*
 * Runs an Excel import from file to grid. ShowExcelImport reads the workbook through OpenWorkbook,
 * fills ImportSettings from the target's grid and sub-item list, overlays the mapping saved in the
 * ini section and opens TfrmImport. In that form the user picks a sheet and sets each field's
 * column by typing letters, double-clicking the sample grid or using AutoMap. 确定 runs RunImport
 * inside a TfrmExcelProgress that serves as the import's progress and cancel channel. The progress
 * dialog's result (0, 1 or 2) decides whether the form stays open, closes as cancelled or closes
 * as accepted. Only an accepted form writes its mapping back to the ini file.
 */
#include "tenderloom/excel/ui/excel_import_dialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/mem_table.h"
#include "tenderloom/base/own_place.h"
#include "tenderloom/base/qt_text.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/excel/workbook.h"
#include "tenderloom/project/import_run.h"

namespace tl::excel {

namespace {
// The sample grid has a fixed size: cbSheetChange fills it from workbook columns 1–31, whatever
// size the sheet has.
constexpr int kSampleCols = 31;
// Rows shown in the sample are workbook rows 1–254; rows past these are not previewed.
constexpr int kSampleRows = 254;
// Column indexes shared by both mapping lists. kColExtra1 is 字段 in the sub-item list (hidden) and
// 主键 in the key form's main list; kColExtra2 (空) exists only in the key form's main list.
enum { kColIndex, kColCaption, kColPosition, kColNumber, kColExtra1, kColExtra2 };

using ::tl::Q;
}  // namespace

// ---- TfrmExcelProgress ----

TfrmExcelProgress::TfrmExcelProgress(QWidget* parent, IUserIO& io,
                                     std::function<void(TfrmExcelProgress&)> run)
    : QDialog(parent), io_(io), run_(std::move(run)) {
  setObjectName("frmExcelProgress");
  setWindowTitle("导入Excel");
  auto* v = new QVBoxLayout(this);
  lbConfirm_ = new QLabel("您确认要导入数据吗？", this);
  lbConfirm_->setObjectName("lbConfirm");
  lbProcessed_ = new QLabel("处理的行数：", this);
  lbProcessed_->setObjectName("lbProcessed");
  lbImported_ = new QLabel("导入的行数：", this);
  lbImported_->setObjectName("lbImported");
  // The counts stay hidden until the user confirms; the Confirm stage of btnOkClick shows them.
  lbProcessed_->hide();
  lbImported_->hide();
  // What the import could not bring as it was (cells, cuts, skipped rows), after its end.
  mmNotes_ = new QPlainTextEdit(this);
  mmNotes_->setObjectName("mmNotes");
  mmNotes_->setReadOnly(true);
  mmNotes_->hide();
  v->addWidget(lbConfirm_);
  v->addWidget(lbProcessed_);
  v->addWidget(lbImported_);
  v->addWidget(mmNotes_);
  auto* h = new QHBoxLayout;
  btnOk_ = new QPushButton("确定", this);
  btnOk_->setObjectName("btnOk");
  btnCancel_ = new QPushButton("取消", this);
  btnCancel_->setObjectName("btnCancel");
  h->addStretch();
  h->addWidget(btnOk_);
  h->addWidget(btnCancel_);
  v->addLayout(h);
  connect(btnOk_, &QPushButton::clicked, this, &TfrmExcelProgress::btnOkClick);
  // Before confirmation 取消 ends the dialog with 0, which leaves the import form open.
  connect(btnCancel_, &QPushButton::clicked, this, [this] { done(0); });
}

// The import runs on this thread, inside this click handler. Rows calls processEvents, so a click
// on the same button (now labelled 取消) re-enters this method in the Running stage.
void TfrmExcelProgress::btnOkClick() {
  switch (stage_) {
    case Stage::Confirm:
      stage_ = Stage::Running;
      lbConfirm_->hide();
      lbProcessed_->show();
      lbImported_->show();
      btnCancel_->hide();
      btnOk_->setText("取消");
      timer_.start();
      // timer_ minus waited_ gives the import's own time, shown by Finished.
      waited_ = 0;
      run_(*this);
      // cancel_ is set by a yes to the Running-stage question or by a refused ConfirmRemoval.
      // Either way the dialog ends with 1 once run_ returns. A refused or empty import has already
      // called done(0) from inside run_.
      if (cancel_) done(1);
      break;
    case Stage::Running: {
      QElapsedTimer asked;
      asked.start();
      // A yes only sets cancel_. The import learns of it through CancelRequested and is not
      // stopped here.
      if (io_.AskYesNo("取消导入操作吗？", "提示")) cancel_ = true;
      waited_ += asked.elapsed();
      break;
    }
    // Reached only after Finished has set Done; 2 is the result that makes TfrmImport accept.
    case Stage::Done:
      done(2);
      break;
  }
}

void TfrmExcelProgress::Rows(int processed, int imported) {
  lbProcessed_->setText("处理的行数:" + QString::number(processed));
  lbImported_->setText("导入的行数:" + QString::number(imported));
  // Without this the labels would not repaint and clicks would not be delivered until the import
  // returned.
  QApplication::processEvents();
}

bool TfrmExcelProgress::ConfirmRemoval(int removed, int imported, int notImported,
                                       const std::string& overwritten,
                                       const std::string& notImportedRows) {
  QElapsedTimer asked;
  asked.start();
  std::string question = RemovalQuestion(removed, imported, notImported, overwritten);
  // The list of rows left out is appended only when there are such rows and a text to show.
  if (notImported > 0 && !notImportedRows.empty()) question += "\n" + notImportedRows;
  const bool go = io_.AskOkCancel(question, "提示");
  waited_ += asked.elapsed();
  if (go) return true;
  // A refusal also counts as a cancel, so btnOkClick ends the dialog with 1 and nothing is kept.
  cancel_ = true;
  return false;
}

void TfrmExcelProgress::Finished(const std::string& notes) {
  stage_ = Stage::Done;
  if (!notes.empty()) {
    mmNotes_->setPlainText(Q(notes));
    mmNotes_->show();
    // The dialog is widened to at least 560×320 only when there are notes to read.
    resize(qMax(width(), 560), qMax(height(), 320));
  }
  // The work alone: the time the user took over a question is not the import's.
  lbImported_->setText(lbImported_->text() + "   时间为：" +
                       QString::number(std::max<qint64>(0, timer_.elapsed() - waited_)) + "毫秒");
  // The next click comes in the Done stage and closes the dialog with 2.
  btnOk_->setText("确定");
}

// ---- TfrmImport ----

TfrmImport::TfrmImport(QWidget* parent, ImportForm form, const Workbook& wb,
                       ImportSettings settings, ImportTarget& target, IUserIO& io,
                       bool showSubItems)
    : QDialog(parent),
      form_(form),
      wb_(wb),
      settings_(std::move(settings)),
      target_(target),
      io_(io) {
  setObjectName("frmImport");
  setWindowTitle("文件导入设置");
  auto* v = new QVBoxLayout(this);

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel("工作表：", this));
  cbSheet_ = new QComboBox(this);
  cbSheet_->setObjectName("cbSheet");
  // Sheets are added in workbook order, so a combo index is also the sheet index used by Text,
  // AutoMap and RunImport.
  for (size_t i = 0; i < wb_.SheetCount(); ++i) cbSheet_->addItem(Q(wb_.SheetName(i)));
  top->addWidget(cbSheet_, 1);
  v->addLayout(top);

  gbSample_ = new QGroupBox(this);
  auto* sv = new QVBoxLayout(gbSample_);
  // Empty workbook cells get no item here (see cbSheetChange), so item() can return null for them.
  sgSample_ = new QTableWidget(kSampleRows, kSampleCols, gbSample_);
  sgSample_->setObjectName("sgSample");
  sgSample_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  QStringList letters;
  // The same ColumnLetters naming is written into a row's position by sgSampleDblClick, so a
  // header matches what a double-click sets.
  for (int c = 1; c <= kSampleCols; ++c) letters << Q(ColumnLetters(c));
  sgSample_->setHorizontalHeaderLabels(letters);
  mmCell_ = new QPlainTextEdit(gbSample_);
  mmCell_->setObjectName("mmCell");
  mmCell_->setReadOnly(true);
  mmCell_->setMaximumHeight(60);
  sv->addWidget(sgSample_);
  sv->addWidget(mmCell_);
  v->addWidget(gbSample_, 2);

  auto* lists = new QHBoxLayout;
  auto* gbMap = new QGroupBox("字段对应设置", this);
  auto* gm = new QVBoxLayout(gbMap);
  lvMapping_ = MakeList(settings_.mapping, false);
  lvMapping_->setObjectName("lvMapping");
  gm->addWidget(lvMapping_);
  lists->addWidget(gbMap, 1);
  // Without sub-items lvSubItems_ stays null, and RowsOf then sends every list to
  // settings_.mapping.
  if (showSubItems) {
    auto* gbSub = new QGroupBox("人材机数据", this);
    auto* gs = new QVBoxLayout(gbSub);
    lvSubItems_ = MakeList(settings_.subItems, true);
    lvSubItems_->setObjectName("lvSubItems");
    gs->addWidget(lvSubItems_);
    lists->addWidget(gbSub, 1);
  }
  v->addLayout(lists, 2);
  // Double-click, auto-mapping and clearing act on lastList_ until focus or a context menu picks
  // the other list.
  lastList_ = lvMapping_;

  auto* range = new QHBoxLayout;
  range->addWidget(new QLabel("起始行", this));
  edBeginRow_ = new QSpinBox(this);
  edBeginRow_->setObjectName("edBeginRow");
  edBeginRow_->setRange(0, 1000);
  // The spin box only takes 0–1000, so a saved begin row outside that range is clamped, not
  // refused.
  edBeginRow_->setValue(std::clamp(settings_.beginRow, 0, 1000));
  range->addWidget(edBeginRow_);
  range->addWidget(new QLabel("末尾行", this));
  edEndRow_ = new QSpinBox(this);
  edEndRow_->setObjectName("edEndRow");
  edEndRow_->setRange(0, 1000);
  bool ok = false;
  // endRow is kept as text. "  25 " shows 25, "5000" shows 1000, and text that is not a number
  // shows 0, which means importing to the last row.
  int end = Q(settings_.endRow).trimmed().toInt(&ok);
  edEndRow_->setValue(ok ? std::clamp(end, 0, 1000) : 0);
  range->addWidget(edEndRow_);
  range->addWidget(new QLabel("提示：[末尾行]设置为0,则导入从[起始行]开始的所有数据！", this));
  // Only the key form has the 模糊 box. Otherwise cbFuzzy_ stays null and CollectSettings leaves
  // settings_.fuzzy as loaded.
  if (form_ == ImportForm::Key) {
    cbFuzzy_ = new QCheckBox("模糊", this);
    cbFuzzy_->setObjectName("cbFuzzy");
    cbFuzzy_->setChecked(settings_.fuzzy);
    range->addWidget(cbFuzzy_);
  }
  range->addStretch();
  v->addLayout(range);
  v->addWidget(new QLabel(
      "请认真核对“字段对应设置”以及“起始行”和“末尾行”设置，避免工程量清单光盘制作错误！", this));

  auto* buttons = new QHBoxLayout;
  auto* btnAuto = new QPushButton("自动设置", this);
  btnAuto->setObjectName("btnAuto");
  auto* btnOk = new QPushButton("确定", this);
  btnOk->setObjectName("btnOk");
  auto* btnCancel = new QPushButton("取消", this);
  btnCancel->setObjectName("btnCancel");
  buttons->addWidget(btnAuto);
  buttons->addStretch();
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  v->addLayout(buttons);

  connect(cbSheet_, &QComboBox::currentIndexChanged, this, &TfrmImport::cbSheetChange);
  connect(sgSample_, &QTableWidget::cellDoubleClicked, this, &TfrmImport::sgSampleDblClick);
  // The read-only box shows the whole text of the current sample cell, which can be longer than
  // its column.
  connect(sgSample_, &QTableWidget::currentCellChanged, this, [this](int r, int c) {
    auto* item = sgSample_->item(r, c);
    mmCell_->setPlainText(item ? item->text() : QString());
  });
  connect(btnAuto, &QPushButton::clicked, this, &TfrmImport::btnAutoClick);
  connect(btnOk, &QPushButton::clicked, this, &TfrmImport::btnOkClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  // The first addItem already made index 0 current before the signal was connected, and setting it
  // again emits nothing. The sample is therefore filled by this explicit call.
  if (cbSheet_->count() > 0) {
    cbSheet_->setCurrentIndex(0);
    cbSheetChange(0);
  }
  resize(900, 700);
}

QTableWidget* TfrmImport::MakeList(const std::vector<MappingRow>& rows, bool sub) {
  const bool key = form_ == ImportForm::Key && !sub;
  // Sub list: 5 columns. Key form's main list: 6. Otherwise: 4. FillListRow and PositionEdited
  // tell the list kinds apart by these counts.
  const int cols = sub ? 5 : key ? 6 : 4;
  auto* list = new QTableWidget(int(rows.size()), cols, this);
  QStringList headers{"索引", "名称", "对应位置", "列数"};
  if (sub) headers << "字段";
  if (key)
    headers << "主键"
            << "空";
  list->setHorizontalHeaderLabels(headers);
  list->verticalHeader()->hide();
  // The field's name is the program's own word for it; users read the caption in 名称.
  if (sub) list->setColumnHidden(kColExtra1, true);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  // filling_ keeps the itemChanged handler below from treating the initial fill as user edits.
  filling_ = true;
  for (int r = 0; r < int(rows.size()); ++r) FillListRow(list, r, rows[size_t(r)]);
  filling_ = false;
  list->installEventFilter(this);
  // Right-clicking a list shows its 清除内容 action.
  list->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* clear = new QAction("清除内容", list);
  clear->setObjectName(sub ? "actClearSub" : "actClear");
  list->addAction(clear);
  // The action clears the current row of the list it belongs to, not of whichever list had focus
  // last.
  connect(clear, &QAction::triggered, this, [this, list] {
    lastList_ = list;
    ClearPosition();
  });
  connect(list, &QTableWidget::itemChanged, this, [this, list](QTableWidgetItem* item) {
    if (!filling_) PositionEdited(list, item->row(), item->column());
  });
  return list;
}

void TfrmImport::FillListRow(QTableWidget* list, int row, const MappingRow& m) {
  // The previous flag is restored rather than reset. A nested call from PositionEdited or MakeList
  // then leaves the outer caller's suppression in place.
  const bool old = filling_;
  filling_ = true;
  // Items are made once and then only updated: this also runs from the list's own itemChanged.
  auto cell = [&](int col, bool editable) {
    QTableWidgetItem* it = list->item(row, col);
    if (!it) {
      it = new QTableWidgetItem;
      // Only the 对应位置 column is editable; check boxes are toggled through their check state.
      if (!editable) it->setFlags(it->flags() & ~Qt::ItemIsEditable);
      list->setItem(row, col, it);
    }
    return it;
  };
  cell(kColIndex, false)->setText(QString::number(m.gridColumn));
  cell(kColCaption, false)->setText(Q(m.caption));
  cell(kColPosition, true)->setText(Q(m.position));
  cell(kColNumber, false)->setText(Q(m.number));
  if (list->columnCount() == 5) cell(kColExtra1, false)->setText(Q(m.field));
  if (list->columnCount() == 6) {
    for (int c : {int(kColExtra1), int(kColExtra2)}) {
      QTableWidgetItem* it = cell(c, false);
      // Toggling a box emits itemChanged, which PositionEdited stores as isKey or canNull.
      it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
      it->setCheckState((c == kColExtra1 ? m.isKey : m.canNull) ? Qt::Checked : Qt::Unchecked);
    }
  }
  filling_ = old;
}

std::vector<MappingRow>& TfrmImport::RowsOf(QTableWidget* list) {
  // With no sub-item list lvSubItems_ is null, so every list, the mapping list included, maps to
  // settings_.mapping.
  return list == lvSubItems_ ? settings_.subItems : settings_.mapping;
}

bool TfrmImport::eventFilter(QObject* watched, QEvent* event) {
  auto* list = qobject_cast<QTableWidget*>(watched);
  // Focus is tracked here, so a double-click in the sample grid targets the list the user was last
  // in.
  if (list && event->type() == QEvent::FocusIn) lastList_ = list;
  // While a cell is being edited its keys go to the editor, so these are keys on the list itself.
  if (list && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    if (k->key() == Qt::Key_Delete || k->key() == Qt::Key_Backspace) {
      lastList_ = list;
      ClearPosition();
      // The key is consumed so the table does not act on it as well.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmImport::ClearPosition() {
  QTableWidget* list = lastList_;
  // With no current row (−1) the range check below returns without change.
  int row = list->currentRow();
  auto& rows = RowsOf(list);
  if (row < 0 || row >= int(rows.size())) return;
  rows[size_t(row)].position.clear();
  rows[size_t(row)].number.clear();
  // Refilling under filling_ keeps the cleared items from coming back through itemChanged.
  FillListRow(list, row, rows[size_t(row)]);
}

void TfrmImport::PositionEdited(QTableWidget* list, int row, int col) {
  auto& rows = RowsOf(list);
  if (row < 0 || row >= int(rows.size())) return;
  MappingRow& m = rows[size_t(row)];
  // The check-box columns exist only in 6-column lists; a toggle just stores the flag and leaves
  // position alone.
  if (col == kColExtra1 && list->columnCount() == 6) {
    m.isKey = list->item(row, col)->checkState() == Qt::Checked;
    return;
  }
  if (col == kColExtra2 && list->columnCount() == 6) {
    m.canNull = list->item(row, col)->checkState() == Qt::Checked;
    return;
  }
  // Every other column is read-only, so changes there come from FillListRow and are ignored.
  if (col != kColPosition) return;
  const std::string typed = list->item(row, col)->text().trimmed().toStdString();
  // An empty entry clears position and number, as ClearPosition does.
  if (typed.empty()) {
    m.position.clear();
    m.number.clear();
  } else if (!SetTypedPosition(m, typed)) {
    io_.Inform("列范围只能是：A-Z", "提示", MsgKind::Warning);
  }
  FillListRow(list, row, m);  // shows the accepted value, or undoes the edit
}

void TfrmImport::cbSheetChange(int index) {
  // The combo reports −1 when it has no current item; there is then no sheet to show.
  if (index < 0) return;
  gbSample_->setTitle(QString("工作表 [%1] 的示例数据").arg(cbSheet_->itemText(index)));
  sgSample_->clearContents();
  // The grid is 0-based and the workbook 1-based: grid cell (0, 2) shows workbook row 1, column 3.
  for (int r = 0; r < kSampleRows; ++r)
    for (int c = 0; c < kSampleCols; ++c) {
      const std::string t(wb_.Text(size_t(index), uint32_t(r + 1), uint32_t(c + 1)));
      // Empty cells are left without items. clearContents above removed the previous sheet's
      // items, so no stale text remains.
      if (!t.empty()) sgSample_->setItem(r, c, new QTableWidgetItem(Q(t)));
    }
}

void TfrmImport::sgSampleDblClick(int /*row*/, int col) {
  QTableWidget* list = lastList_;
  auto& rows = RowsOf(list);
  int r = list->currentRow();
  // With no current row the first mapping row is set.
  if (r < 0) r = 0;
  if (r >= int(rows.size())) return;
  rows[size_t(r)].position = ColumnLetters(col + 1);
  // Example: double-clicking grid column 2 sets position ColumnLetters(3) and number "3".
  rows[size_t(r)].number = std::to_string(col + 1);
  FillListRow(list, r, rows[size_t(r)]);
  // Moving to the next row's position cell lets successive double-clicks fill the rows in order.
  if (r + 1 < list->rowCount()) list->setCurrentCell(r + 1, kColPosition);
}

void TfrmImport::btnAutoClick() {
  QTableWidget* list = lastList_;
  auto& rows = RowsOf(list);
  int begin = edBeginRow_->value();
  // AutoMap uses the current sheet (sheet 0 if none) and may move begin to the row it found.
  const bool ok = AutoMap(wb_, size_t(std::max(cbSheet_->currentIndex(), 0)), rows, begin);
  // Every row is refilled whatever the outcome, since rows are passed to AutoMap by reference.
  for (int r = 0; r < int(rows.size()); ++r) FillListRow(list, r, rows[size_t(r)]);
  if (ok)
    edBeginRow_->setValue(std::clamp(begin, 0, 1000));
  else
    io_.Inform("自动对应失败，请手工对应字段关系", "提示", MsgKind::Warning);
}

void TfrmImport::CollectSettings() {
  settings_.beginRow = edBeginRow_->value();
  // The end row is stored back as decimal text; 0 is written as "0" and means up to the last row.
  settings_.endRow = std::to_string(edEndRow_->value());
  if (cbFuzzy_) settings_.fuzzy = cbFuzzy_->isChecked();
}

void TfrmImport::btnOkClick() {
  if (cbSheet_->currentIndex() < 0) {
    io_.Inform("请选择数据所在【工作表】！", "提示", MsgKind::Error);
    return;
  }
  CollectSettings();
  const size_t sheet = size_t(cbSheet_->currentIndex());
  // The form stays open under the progress dialog: hiding a dialog ends its modal loop, and a
  // refused or empty import must bring the user back to the form to mend the mapping.
  TfrmExcelProgress progress(this, io_, [&](TfrmExcelProgress& p) {
    // result_ keeps the last run's result for ShowExcelImport. Refused or empty imports end the
    // progress dialog with 0.
    result_ = RunImport(form_, wb_, sheet, settings_, target_, &p);
    if (result_.status == ImportResult::Completed) p.Finished(ImportNotes(result_));
    if (result_.status == ImportResult::Refused) {
      io_.Inform(result_.error, "提示", MsgKind::Error);
      p.done(0);
    }
    if (result_.status == ImportResult::NothingImported) {
      io_.Inform(result_.error, "提示", MsgKind::Warning);
      p.done(0);
    }
  });
  const int rc = progress.exec();
  // 2: completed and closed with 确定. 1: cancelled. 0 (not confirmed, refused or nothing imported):
  // the form stays open for another try.
  if (rc == 2) {
    accept();
  } else if (rc == 1) {
    reject();
  }
}

// ---- entry ----

bool ShowExcelImport(QWidget* parent, ImportForm form, const std::string& fileName,
                     ImportTarget& target, IniFile& excelFormat, const std::string& section,
                     IUserIO& io, const std::function<bool()>& beforeForm, ImportResult* last) {
  // Reset first, so every early return leaves the caller a default result.
  if (last) *last = ImportResult();
  if (!target.grid) return false;
  std::string error;
  auto wb = OpenWorkbook(fileName, &error);
  if (!wb) {
    io.Inform("不能读取Excel文件：" + error, "提示", MsgKind::Error);
    return false;
  }
  if (wb->SheetCount() == 0) {
    io.Inform("未发现可用工作薄！", "提示", MsgKind::Error);
    return false;
  }
  ImportSettings s;
  // The mapping rows come from the grid, and LoadSettings then overlays what the ini section
  // saved. Sub-item rows are built only when the target has a sub-item list.
  s.mapping = MappingRowsOf(*target.grid);
  if (target.subItems) s.subItems = SubItemRowsOf(*target.subItems, target.subItemCaption);
  LoadSettings(excelFormat, section, s, form == ImportForm::Key);
  // The sub-item list is shown only off the tender side, with a type column set and sub-items
  // present.
  const bool showSub = !target.tenderSide && target.typeColumn >= 0 && target.subItems;
  // A false from beforeForm ends the call before the form opens, with false.
  if (beforeForm && !beforeForm()) return false;
  TfrmImport frm(parent, form, *wb, std::move(s), target, io, showSub);
  const bool accepted = frm.exec() == QDialog::Accepted;
  // The result is copied even when the form was not accepted, so the caller sees a refused or
  // cancelled run.
  if (last) *last = frm.Result();
  if (!accepted) return false;
  // Settings are saved only after a completed import the user closed with 确定.
  SaveSettings(excelFormat, section, frm.Settings(), form == ImportForm::Key);
  // The mapping is kept for the next import; a settings file that is not the program's (a link,
  // another user's file, a file bound there) is not written, and the user hears it.
  std::string why;
  PlaceRefusal refused;
  // Only a write refused for the file's place is reported. Other write failures are not shown, and
  // the call still returns true.
  if (!excelFormat.UpdateFile(&why, &refused) && refused)
    io.Inform(why, "提示", MsgKind::Warning);
  return true;
}

}  // namespace tl::excel
