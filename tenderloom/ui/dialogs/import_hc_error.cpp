/*
 * Builds the import error window as a three-column list with a close button, and appends one row
 * for each AddError call while counting the calls, so ErrorCount matches the rows added that way.
 */
#include "tenderloom/ui/dialogs/import_hc_error.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tl {

TImportHCError::TImportHCError(QWidget* parent) : QDialog(parent) {
  setObjectName("ImportHCError");
  setWindowTitle("导入错误记录");
  // Closing the window deletes it, so a caller must not use the pointer once the user has closed
  // it.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(560, 300);
  auto* layout = new QVBoxLayout(this);
  list_ = new QTreeWidget(this);
  list_->setObjectName("tlErrors");
  list_->setRootIsDecorated(false);
  list_->setColumnCount(3);
  list_->setHeaderLabels({"单位工程", "单位工程数量", "错误信息"});
  list_->header()->setSectionResizeMode(2, QHeaderView::Stretch);
  layout->addWidget(list_);
  auto* close = new QPushButton("关闭", this);
  close->setObjectName("btnClose");
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  layout->addWidget(close, 0, Qt::AlignRight);
}

void TImportHCError::AddError(const std::string& unitName, int count, const std::string& message) {
  auto* row = new QTreeWidgetItem(list_);
  row->setText(0, QString::fromStdString(unitName));
  row->setText(1, QString::number(count));
  row->setText(2, QString::fromStdString(message));
  // The count follows AddError calls only; a row added straight into List() is not counted.
  ++count_;
}

}  // namespace tl
