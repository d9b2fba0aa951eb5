#pragma once
// A Qt table model over a MemTable: the detail rows of the focused bill item (cd_RCJ). Cells are
// editable only when an edit handler is set; a typed value must fit the field's type (a number
// field refuses other text, said through onRefused_). The
// header shows the Chinese caption of a known detail field (DetailFieldCaption), else the
// field's own name.
#include <QAbstractTableModel>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "tenderloom/base/mem_table.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/project/tree_list_rw.h"

namespace tl {

// The column caption of a detail field, in the bill grid's wording; null for other fields.
inline const char* DetailFieldCaption(std::string_view field) {
  static const std::pair<const char*, const char*> kCaptions[] = {
      {"Code", "序号"},          {"Name", "名称"},
      {"aCode", "编码"},         {"SPEC", "规格型号"},
      {"unit", "单位"},          {"unitprice", "单价"},
      {"Amount", "数量"},        {"SumPrice", "合价"},
      {"More", "备注"},          {"SectionUnitCount", "定额单位数"},
      {"Type", "类别"},          {"Limited", "暂估单价"},
      {"SumLimited", "暂估合价"}};
  auto same = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      char x = a[i], y = b[i];
      if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
      if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
      if (x != y) return false;
    }
    return true;
  };
  for (const auto& [name, caption] : kCaptions)
    if (same(field, name)) return caption;
  return nullptr;
}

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
    // A placeholder row (kind "-1") is a row to type into: its 类别 shows nothing.
    if (IsPlaceholderKind(index)) return QString();
    return QString::fromStdString(table_.Get(size_t(index.row()), index.column()).AsText());
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    return onEdited_ ? f | Qt::ItemIsEditable : f;
  }
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (role != Qt::EditRole || !index.isValid() || !onEdited_) return false;
    const std::string text = value.toString().toStdString();
    if (text.empty() && IsPlaceholderKind(index)) return false;  // still a placeholder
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
    else if (type != FieldType::String && type != FieldType::Memo) {
      // Not a value of the field's type: the old value stays, and the user hears why.
      if (onRefused_) {
        const std::string& name = table_.Fields()[size_t(index.column())].name;
        const char* caption = DetailFieldCaption(name);
        onRefused_(NumberRefusalText(caption ? caption : name,
                                     type == FieldType::Integer || type == FieldType::LargeInt));
      }
      return false;
    }
    table_.Set(size_t(index.row()), index.column(), v);
    if (onCellEdited_) onCellEdited_(size_t(index.row()));
    onEdited_(size_t(index.row()));
    // The edit handler may have changed other cells of the row (trimmed texts).
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
  }
  // Called after a cell was stored, before the row is posted: the window's edit handler.
  std::function<void(size_t row)> onCellEdited_;
  // Called after a cell was stored (the row is posted).
  std::function<void(size_t row)> onEdited_;
  // Called with the refusal of a text a number field cannot take ("数量必须是数字，未修改。"),
  // while the edit is being stored.
  std::function<void(const std::string& text)> onRefused_;
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (role != Qt::DisplayRole) return {};
    if (o == Qt::Horizontal && section >= 0 && section < int(table_.Fields().size())) {
      const std::string& name = table_.Fields()[size_t(section)].name;
      if (const char* caption = DetailFieldCaption(name)) return QString::fromUtf8(caption);
      return QString::fromStdString(name);
    }
    return section + 1;
  }

 private:
  bool IsPlaceholderKind(const QModelIndex& index) const {
    const auto& fields = table_.Fields();
    if (size_t(index.column()) >= fields.size()) return false;
    const std::string& name = fields[size_t(index.column())].name;
    return name.size() == 4 && (name[0] == 'T' || name[0] == 't') && name.substr(1) == "ype" &&
           table_.Get(size_t(index.row()), index.column()).AsText() == "-1";
  }
  MemTable& table_;
};

}  // namespace tl
