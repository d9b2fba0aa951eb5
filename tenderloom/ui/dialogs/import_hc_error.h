#pragma once
// "导入错误记录": the unit projects a 造价枢纽 bid-file import left out, one row each (the unit
// project, its 单位工程数量 and why). The project window opens it after such an import when a
// unit project was left out; it stays open beside the project until the user closes it.
#include <QDialog>
#include <string>

class QTreeWidget;

namespace tl {

class TImportHCError : public QDialog {
  Q_OBJECT

 public:
  explicit TImportHCError(QWidget* parent = nullptr);
  void AddError(const std::string& unitName, int count, const std::string& message);
  int ErrorCount() const { return count_; }
  QTreeWidget* List() const { return list_; }

 private:
  QTreeWidget* list_;
  int count_ = 0;
};

}  // namespace tl
