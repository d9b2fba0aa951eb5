/*
 * Collects texts that overflow fixed-width GBK fields, each recorded as a TTextCut with its place,
 * row, caption and sizes, and turns them into message lines. Widths are measured by converting
 * UTF-8 to GBK, with a shortcut: a text whose UTF-8 byte count is within the width fits without
 * conversion. CheckGridTexts walks a grid against the text fields its columns are bound to, and
 * TextCutsMessage caps the report at twenty lines.
 */
#include "tenderloom/projectfiles/text_cuts.h"

#include <algorithm>
#include <limits>

#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/projectfiles/records.h"
#include "tenderloom/projectfiles/section_grid.h"

namespace tl {

size_t TTextCuts::GbkBytes(std::string_view utf8) {
  // UTF-8 is never shorter than GBK, so a text within the width needs no conversion.
  return Utf8ToGbk(utf8).size();
}

// Adds one whole character at a time and stops before the first one that would pass the width, so
// no character is split; for width 3, "a中b" counts 1, then 3, then 4, and "a中" is kept.
std::string TTextCuts::KeepWithin(std::string_view utf8, size_t width) {
  size_t used = 0, at = 0;
  while (at < utf8.size()) {
    // One character: its lead byte and the continuation bytes after it.
    size_t next = at + 1;
    while (next < utf8.size() && (static_cast<unsigned char>(utf8[next]) & 0xC0) == 0x80) ++next;
    used += GbkBytes(utf8.substr(at, next - at));
    if (used > width) break;
    at = next;
  }
  return std::string(utf8.substr(0, at));
}

bool TTextCuts::TooLong(std::string_view utf8, size_t width) {
  // The UTF-8 size test comes first, so texts that surely fit are never converted.
  return utf8.size() > width && GbkBytes(utf8) > width;
}

std::string TTextCuts::Fit(std::string_view utf8, size_t width, std::string_view where, int row,
                           std::string_view column) {
  // A text that fits is returned unchanged; only a text that has been noted is cut.
  if (!Check(utf8, width, where, row, column)) return std::string(utf8);
  return CutToGbkWidth(utf8, width);
}

bool TTextCuts::Check(std::string_view utf8, size_t width, std::string_view where, int row,
                      std::string_view column) {
  if (!TooLong(utf8, width)) return false;
  cuts_.push_back({std::string(where), row, std::string(column), GbkBytes(utf8), width});
  return true;
}

void TTextCuts::Append(const TTextCuts& other) {
  cuts_.insert(cuts_.end(), other.cuts_.begin(), other.cuts_.end());
}

std::vector<std::string> TTextCuts::Lines() const {
  std::vector<std::string> out;
  out.reserve(cuts_.size());
  for (const TTextCut& c : cuts_)
    out.push_back(c.where + " 第" + std::to_string(c.row) + "行 " + c.column + "：" +
                  std::to_string(c.bytes) + "字节，超过" + std::to_string(c.width) + "字节");
  return out;
}

std::string TextCutsMessage(std::string_view heading, const std::vector<std::string>& lines) {
  std::string text(heading);
  const size_t shown = std::min<size_t>(lines.size(), 20);
  for (size_t i = 0; i < shown; ++i) text += "\n" + lines[i];
  // With 25 lines, 20 are shown and the tail reads "……另有5处".
  if (lines.size() > shown) text += "\n……另有" + std::to_string(lines.size() - shown) + "处";
  return text;
}

size_t BoundTextWidth(const TLHFile& section, int32_t column) {
  const FieldDesc* f = BoundTextField(section, column);
  return f ? f->width : 0;
}

void CheckGridTexts(const TLHFile& section, const TreeList& tree, std::string_view where,
                    TTextCuts& cuts) {
  std::vector<std::pair<size_t, const FieldDesc*>> fields;
  for (size_t c = 0; c < tree.ColumnCount(); ++c)
    if (const FieldDesc* f = BoundTextField(section, int32_t(c))) fields.emplace_back(c, f);
  if (fields.empty()) return;
  // Counted before the cell checks, so the first row in pre-order is row 1.
  int row = 0;
  for (const TreeListNode* node : tree.PreOrder()) {
    ++row;
    for (const auto& [col, f] : fields) {
      const std::string text = node->Text(col);
      if (text.size() <= f->width) continue;  // UTF-8 is never shorter than GBK
      // The field's own preparation (trimming, line breaks) first: only what it still cuts
      // is lost.
      FieldDesc whole = *f;
      // The preparation runs without a width limit, so only the field's real width decides what is
      // noted.
      whole.width = std::numeric_limits<uint16_t>::max();
      const std::string prepared = PrepareFieldText(text, whole);
      const std::string caption =
          tree.Column(col).caption.empty() ? f->name : tree.Column(col).caption;
      cuts.Check(prepared, f->width, where, row, caption);
    }
  }
}

}  // namespace tl
