#pragma once
// Texts too long for the record field they go into (a ShortString or fixed Chars field, whose
// width counts GBK bytes), named by where they were going, so that whoever fills such a field
// (an import, a grid writer) can say which cells were cut instead of cutting them silently.
//
// How to use it:
//  - While filling fields, pass each text through `Fit` (cuts and notes) or `Check` (only
//    notes), naming the table or page as the user knows it, the row (from 1) and the column's
//    caption. `BoundTextWidth` gives the width of the field a grid column is bound to.
//  - Afterwards, when not `Empty()`, show `TextCutsMessage(heading, cuts.Lines())` and do not
//    report plain success. The heading used by the imports:
//    "以下文字超过工程字段的长度，导入时被截断：".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tl {

class TLHFile;
class TreeList;

struct TTextCut {
  std::string where;   // the table or page
  int row = 0;         // counted from 1
  std::string column;  // the column's caption (or the field's name where there is none)
  size_t bytes = 0;    // GBK bytes of the whole text
  size_t width = 0;    // GBK bytes the field holds
};

class TTextCuts {
 public:
  // GBK bytes of UTF-8 `utf8` (a character with no GBK form counts as the one byte it becomes).
  static size_t GbkBytes(std::string_view utf8);
  // True when `utf8` is longer than `width` GBK bytes.
  static bool TooLong(std::string_view utf8, size_t width);

  // The longest start of `utf8` (whole characters) that a field of `width` GBK bytes holds, the
  // characters as they are: what an editor held to that width keeps while it is typed into. A
  // character GBK lacks stays itself here (counted as the one byte it becomes); the save turns
  // it into "?" as it does with a typed one.
  static std::string KeepWithin(std::string_view utf8, size_t width);

  // `utf8` as a field of `width` GBK bytes keeps it: the longest prefix that fits, never a
  // split character. When that is shorter than the text, the cut is noted.
  std::string Fit(std::string_view utf8, size_t width, std::string_view where, int row,
                  std::string_view column);
  // Notes the text when it does not fit; true when it did not. The text itself is not touched.
  bool Check(std::string_view utf8, size_t width, std::string_view where, int row,
             std::string_view column);
  void Add(TTextCut cut) { cuts_.push_back(std::move(cut)); }
  void Append(const TTextCuts& other);

  bool Empty() const { return cuts_.empty(); }
  size_t Count() const { return cuts_.size(); }
  const std::vector<TTextCut>& Items() const { return cuts_; }
  // One line per cut: "<where> 第<row>行 <column>：<bytes>字节，超过<width>字节".
  std::vector<std::string> Lines() const;

 private:
  std::vector<TTextCut> cuts_;
};

// `heading`, then at most 20 of `lines` (one per line), then "……另有<n>处" for the rest.
std::string TextCutsMessage(std::string_view heading, const std::vector<std::string>& lines);

// The width in GBK bytes of the fixed-width text field that grid column `column` is bound to in
// `section` (a slot section of section_grid.h, e.g. GridColumnSlots::SectionOfGrid); 0 when the
// column is unbound or shows no fixed-width text (numbers, the detail rows' long text).
size_t BoundTextWidth(const TLHFile& section, int32_t column);

// Notes every cell of `tree` whose text would not fit the field its column is bound to in
// `section`; rows are counted in display order from 1, columns named by their captions.
void CheckGridTexts(const TLHFile& section, const TreeList& tree, std::string_view where,
                    TTextCuts& cuts);

}  // namespace tl
