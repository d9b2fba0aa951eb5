#pragma once
// A Qt table model over a MemTable: the detail rows of the focused bill item (cd_RCJ). Cells are
// editable only when an edit handler is set; a typed value must fit the field's type.
#include <QAbstractTableModel>
#include <functional>
#include <string>

#include "tenderloom/base/mem_table.h"
#include "tenderloom/base/number_text.h"

namespace tl {

class TMemTableModel : public QAbstractTableModel {
 public:
  TMemTableModel(MemTable& table, QObject* parent) : QAbstractTableModel(parent), table_(table) {}
  void Reload() {
    beginResetModel();
    endResetModel();
  }
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : int(table_.RowCount());
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : int(table_.Fields().size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if ((role != Qt::DisplayRole && role != Qt::EditRole) || !index.isValid()) return {};
    return QString::fromStdString(table_.Get(size_t(index.row()), index.column()).AsText());
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    return onEdited_ ? f | Qt::ItemIsEditable : f;
  }
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (role != Qt::EditRole || !index.isValid() || !onEdited_) return false;
    const std::string text = value.toString().toStdString();
    const FieldType type = table_.Fields()[size_t(index.column())].type;
    Value v(text);
    double d;
    int64_t n;
    if (text.empty())
      v = Value();
    else if ((type == FieldType::Integer || type == FieldType::LargeInt) && TryStrToInt(text, n))
      v = type == FieldType::Integer ? Value(int32_t(n)) : Value(n);
    else if (type == FieldType::Float && TryStrToFloat(text, d))
      v = Value(d);
    else if (type != FieldType::String && type != FieldType::Memo)
      return false;  // not a value of the field's type: the old value stays
    table_.Set(size_t(index.row()), index.column(), v);
    onEdited_(size_t(index.row()));
    emit dataChanged(index, index);
    return true;
  }
  // Called after a cell was stored (the row is posted).
  std::function<void(size_t row)> onEdited_;
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (role != Qt::DisplayRole) return {};
    if (o == Qt::Horizontal && section < int(table_.Fields().size()))
      return QString::fromStdString(table_.Fields()[size_t(section)].name);
    return section + 1;
  }

 private:
  MemTable& table_;
};

}  // namespace tl
