#pragma once
// Helpers shared by the settings dialogs (settings_dialogs.cpp and settings_dialogs_*.cpp):
// texts, pick lists and dialog buttons. Internal to those files.
#include <QComboBox>
#include <QPushButton>
#include <QString>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include "tenderloom/base/qt_text.h"

namespace tl::settings_dialogs_internal {

using ::tl::Q;
inline std::string S(const QString& s) {
  return s.toStdString();
}

// The text of item `index` of a pick list; an index outside the list shows as the bare number.
inline std::string ItemText(const std::vector<std::string>& items, int64_t index) {
  if (index >= 0 && size_t(index) < items.size()) return items[size_t(index)];
  return std::to_string(index);
}

// The item number of a pick-list text: its place in the list, else a bare number typed or kept
// from the file, else -1.
inline int64_t ItemIndex(const std::vector<std::string>& items, const std::string& text) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == text) return int64_t(i);
  int64_t n = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec == std::errc() && p == text.data() + text.size() && !text.empty()) return n;
  return -1;
}

inline QComboBox* PickList(const std::vector<std::string>& items, bool editable) {
  auto* cb = new QComboBox;
  cb->setEditable(editable);
  for (const std::string& s : items) cb->addItem(Q(s));
  return cb;
}

inline void SetPick(QComboBox* cb, const std::string& text) {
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

inline QPushButton* DialogButton(const char* name, const char* caption) {
  auto* b = new QPushButton(QString::fromUtf8(caption));
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoDefault(false);
  return b;
}

}  // namespace tl::settings_dialogs_internal
