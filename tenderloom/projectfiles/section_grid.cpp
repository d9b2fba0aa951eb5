// The six section classes' grid moves, in one file on purpose: everything here is one set of
// templates over (section class, record type, field table) in an anonymous namespace. The
// record path (cell -> record -> bytes) and the byte-level path that loads and saves large
// sections without record objects must give the same bytes field for field; they sit side by
// side so that a change to one conversion is made beside the other, and the field tables below
// them are the only per-class code. Split up, the templates would move into a header every
// piece includes, widening what the rest of the library sees for no change in behaviour.
#include "tenderloom/projectfiles/section_grid.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <map>
#include <stdexcept>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "tenderloom/base/guid.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/tree_list.h"
#include "tenderloom/projectfiles/records.h"
#include "tenderloom/projectfiles/records_section.h"

namespace tl {
namespace {

// How one record field travels between its cell and the record.
enum class Conv {
  Plain,        // text, integer, byte, double as they are
  DealMinusOne  // a double with the provisional-price marking (see section_grid.h)
};

// One bindable field of a table: the slot that names its column and the record member.
template <class Sec, class Rec>
struct FieldBinding {
  int32_t Sec::*slot;
  std::variant<std::string Rec::*, int32_t Rec::*, uint8_t Rec::*, double Rec::*, bool Rec::*>
      field;
  const char* name;  // record field name: text fields take their width and trim rule from it
  Conv conv = Conv::Plain;
};

// ---- cell -> record -------------------------------------------------------------------------

// The cell as an integer, nullopt when it holds no integer (also out of the Int32 range).
std::optional<int32_t> CellInt(const Value& v) {
  int64_t n = 0;
  if (v.IsEmptyOrNull()) return std::nullopt;
  if (v.IsInteger()) {
    n = v.AsInt64();
  } else if (!TryStrToInt(v.AsText(), n)) {
    return std::nullopt;
  }
  if (n < INT32_MIN || n > INT32_MAX) return std::nullopt;
  return int32_t(n);
}

// The cell as a number, nullopt when it holds none. A numeric cell is taken as it is, so a
// value keeps every bit through a load and save (its 15-digit text form would round it).
std::optional<double> CellNumber(const Value& v) {
  if (v.IsEmptyOrNull() || v.IsBool()) return std::nullopt;
  if (v.IsNumeric()) {
    double d = v.AsDouble();
    if (std::isfinite(d)) return d;
    return std::nullopt;
  }
  double d = 0;
  if (TryStrToFloat(v.AsText(), d)) return d;
  return std::nullopt;
}

bool CellIsTrue(const Value& v) {
  if (v.IsBool()) return v.AsBool();
  return v.IsText() && v.AsText() == "True";
}

// The description (width, trim rule) of a record field, looked up by name once per table.
template <class Rec>
const FieldDesc& DescOf(const char* name) {
  static const std::map<std::string_view, const FieldDesc*> byName = [] {
    std::map<std::string_view, const FieldDesc*> m;
    for (const FieldDesc& f : RecordFields(Rec::kTable)) m.emplace(f.name, &f);
    return m;
  }();
  auto it = byName.find(name);
  if (it == byName.end()) throw std::logic_error(std::string("unknown record field ") + name);
  return *it->second;
}

// Fills `rec` from the bound cells of `node`; unbound fields keep the empty record's values.
template <class Sec, class Rec, size_t N>
void CellsToRecord(const Sec& sec, const FieldBinding<Sec, Rec> (&fields)[N],
                   const TreeListNode& node, bool dealMinusOne, Rec& rec) {
  for (const auto& f : fields) {
    int32_t col = sec.*(f.slot);
    if (!IsColumnBound(col)) continue;
    const Value& cell = node.Get(size_t(col));
    std::visit(
        [&](auto member) {
          using M = std::remove_reference_t<decltype(rec.*member)>;
          if constexpr (std::is_same_v<M, std::string>) {
            rec.*member = PrepareFieldText(cell.AsText(), DescOf<Rec>(f.name));
          } else if constexpr (std::is_same_v<M, int32_t>) {
            rec.*member = CellInt(cell).value_or(kEmptyInt);
          } else if constexpr (std::is_same_v<M, uint8_t>) {
            rec.*member = uint8_t(CellInt(cell).value_or(kEmptyInt) & 0xFF);
          } else if constexpr (std::is_same_v<M, double>) {
            std::optional<double> n = CellNumber(cell);
            if (f.conv == Conv::DealMinusOne)
              rec.*member = EncodeDealMinusOne(n, dealMinusOne);
            else
              rec.*member = n.value_or(kEmptyDouble);
          } else if constexpr (std::is_same_v<M, bool>) {
            rec.*member = CellIsTrue(cell);
          }
        },
        f.field);
  }
}

// The row's GUID: the cell's when it holds one, else a new one. A grid without a GUID column
// gives every row a GUID of its own on every save.
template <class Rec>
void CellToGuid(const TLHFile& sec, const TreeListNode& node, Rec& rec) {
  TGUID g;
  if (IsColumnBound(sec.UniqueCodeColumn) &&
      TryStrToGUID(node.Get(size_t(sec.UniqueCodeColumn)).AsText(), g))
    rec.UniqueCode = g;
  else
    rec.UniqueCode = NewGUID();
}

// ---- record -> cell -------------------------------------------------------------------------

template <class Sec, class Rec, size_t N>
void RecordToCells(const Sec& sec, const FieldBinding<Sec, Rec> (&fields)[N], const Rec& rec,
                   bool dealMinusOne, TreeListNode& node) {
  if (IsColumnBound(sec.UniqueCodeColumn))
    node.Set(size_t(sec.UniqueCodeColumn), Value(GUIDToString(rec.UniqueCode)));
  for (const auto& f : fields) {
    int32_t col = sec.*(f.slot);
    if (!IsColumnBound(col)) continue;
    std::visit(
        [&](auto member) {
          using M = std::remove_cv_t<std::remove_reference_t<decltype(rec.*member)>>;
          const M& v = rec.*member;
          if constexpr (std::is_same_v<M, std::string>) {
            if (!v.empty()) node.Set(size_t(col), Value(v));
          } else if constexpr (std::is_same_v<M, int32_t>) {
            if (v != kEmptyInt) node.Set(size_t(col), Value(v));
          } else if constexpr (std::is_same_v<M, uint8_t>) {
            if (v != kEmptyByte) node.Set(size_t(col), Value(int32_t(v)));
          } else if constexpr (std::is_same_v<M, double>) {
            if (f.conv == Conv::DealMinusOne && dealMinusOne) {
              std::optional<double> shown = DecodeDealMinusOne(v, true);
              if (!shown) return;
              if (*shown == -1.0)
                node.Set(size_t(col), Value(int32_t(-1)));
              else
                node.Set(size_t(col), Value(*shown));
            } else if (v != kEmptyDouble) {
              node.Set(size_t(col), Value(v));
            }
          } else if constexpr (std::is_same_v<M, bool>) {
            node.Set(size_t(col), Value(v ? "True" : "False"));
          }
        },
        f.field);
  }
}

// Rebuilds the tree from stored depths. The path from the top to the last row is kept; a row
// hangs under the path's row one level up. A depth deeper than the path allows (a gap or a
// damaged level) attaches the row to the deepest row of the path, the nearest valid parent;
// a negative depth counts as a top-level row. Depths stop at 20 (levels 0 to 20 are what the
// tables use), so a hostile file cannot build a tree deep enough to exhaust the stack of the
// recursive tree walks. No row is ever dropped.
class TreeBuilder {
 public:
  static constexpr int32_t kMaxLevel = 20;
  explicit TreeBuilder(TreeList& tree) : tree_(tree) {}
  TreeListNode* Add(int32_t level) {
    if (level < 0) level = 0;
    if (level > kMaxLevel) level = kMaxLevel;
    if (size_t(level) > path_.size()) level = int32_t(path_.size());
    path_.resize(size_t(level));
    TreeListNode* node = level == 0 ? tree_.AddTop() : tree_.AddChild(path_.back());
    node->ReserveCells(tree_.ColumnCount());  // one allocation instead of one per growth
    path_.push_back(node);
    return node;
  }

 private:
  TreeList& tree_;
  std::vector<TreeListNode*> path_;
};

// Keeps the grid's painting locked while rows are built, and unlocks it on every exit.
class UpdateLock {
 public:
  explicit UpdateLock(TreeList& t) : t_(t) { t_.BeginUpdate(); }
  ~UpdateLock() { t_.EndUpdate(); }
  UpdateLock(const UpdateLock&) = delete;
  UpdateLock& operator=(const UpdateLock&) = delete;

 private:
  TreeList& t_;
};

// ---- record bytes <-> cells, without record objects ------------------------------------------
// Loading and saving a large section moves tens of megabytes: the rows are decoded from the
// stored bytes straight into the cells and encoded from the cells straight into the section
// image, field by field, with the results of RecordToCells / CellsToRecord + EncodeRecordTo.

// A bound field as the byte-level code uses it: its column and its place in the newest layout.
struct BoundField {
  size_t col;
  const FieldDesc* desc;
  Conv conv;
};

template <class Sec, class Rec, size_t N>
std::vector<BoundField> BoundFields(const Sec& sec, const FieldBinding<Sec, Rec> (&fields)[N]) {
  std::vector<BoundField> out;
  for (const auto& f : fields) {
    const int32_t col = sec.*(f.slot);
    if (IsColumnBound(col)) out.push_back({size_t(col), &DescOf<Rec>(f.name), f.conv});
  }
  return out;
}

void BytesToCells(const char* rec, const std::vector<BoundField>& fields, bool dealMinusOne,
                  TreeListNode& node) {
  for (const BoundField& f : fields) {
    const size_t off = f.desc->offset;
    switch (f.desc->kind) {
      case FieldKind::ShortString:
      case FieldKind::Chars: {
        std::string text;
        ReadFieldText(rec, *f.desc, text);
        if (!text.empty()) node.Set(f.col, Value(std::move(text)));
        break;
      }
      case FieldKind::Int32: {
        const int32_t v = ReadRecordI32(rec, off);
        if (v != kEmptyInt) node.Set(f.col, Value(v));
        break;
      }
      case FieldKind::Byte: {
        const uint8_t v = static_cast<uint8_t>(rec[off]);
        if (v != kEmptyByte) node.Set(f.col, Value(int32_t(v)));
        break;
      }
      case FieldKind::Double: {
        const double v = ReadRecordF64(rec, off);
        if (f.conv == Conv::DealMinusOne && dealMinusOne) {
          std::optional<double> shown = DecodeDealMinusOne(v, true);
          if (!shown) break;
          if (*shown == -1.0)
            node.Set(f.col, Value(int32_t(-1)));
          else
            node.Set(f.col, Value(*shown));
        } else if (v != kEmptyDouble) {
          node.Set(f.col, Value(v));
        }
        break;
      }
      case FieldKind::Bool: node.Set(f.col, Value(rec[off] != 0 ? "True" : "False")); break;
      case FieldKind::Guid: break;
    }
  }
}

// Writes the bound cells of `node` over the empty record at `rec`. An empty or null cell stores
// the empty value, which the empty record already holds.
void CellsToBytes(const TreeListNode& node, const std::vector<BoundField>& fields,
                  bool dealMinusOne, char* rec, std::string& scratch) {
  for (const BoundField& f : fields) {
    const Value& cell = node.Get(f.col);
    if (cell.IsEmptyOrNull()) continue;
    const size_t off = f.desc->offset;
    switch (f.desc->kind) {
      case FieldKind::ShortString:
      case FieldKind::Chars: WriteFieldText(rec, *f.desc, cell.AsText(), scratch); break;
      case FieldKind::Int32: WriteRecordI32(rec, off, CellInt(cell).value_or(kEmptyInt)); break;
      case FieldKind::Byte:
        rec[off] = static_cast<char>(uint8_t(CellInt(cell).value_or(kEmptyInt) & 0xFF));
        break;
      case FieldKind::Double: {
        const std::optional<double> n = CellNumber(cell);
        WriteRecordF64(rec, off,
                       f.conv == Conv::DealMinusOne ? EncodeDealMinusOne(n, dealMinusOne)
                                                    : n.value_or(kEmptyDouble));
        break;
      }
      case FieldKind::Bool: rec[off] = CellIsTrue(cell) ? 1 : 0; break;
      case FieldKind::Guid: break;
    }
  }
}

// New GUIDs as NewGUID makes them (version 4, RFC 4122 variant), drawn from the system's random
// source a block at a time rather than one call per row.
class GuidSource {
 public:
  TGUID Next() {
    if (at_ == kCount) Refill();
    uint8_t b[16];
    std::memcpy(b, bytes_ + 16 * at_++, 16);
    TGUID g = GUIDFromBytes(b);
    g.D3 = static_cast<uint16_t>((g.D3 & 0x0FFF) | 0x4000);
    g.D4[0] = static_cast<uint8_t>((g.D4[0] & 0x3F) | 0x80);
    return g;
  }

 private:
  static constexpr size_t kCount = 256;
  void Refill() {
    size_t got = 0;
    while (got < sizeof bytes_) {
      const ssize_t r = getrandom(bytes_ + got, sizeof bytes_ - got, 0);
      if (r < 0) {
        if (errno == EINTR) continue;
        throw std::runtime_error("NewGUID: the system random source cannot be read");
      }
      got += static_cast<size_t>(r);
    }
    at_ = 0;
  }
  uint8_t bytes_[16 * kCount];
  size_t at_ = kCount;
};

// Reads a section's records a block at a time into one reused buffer and hands each record,
// converted to the newest layout, to `visit(index, bytes)`.
template <class Rec, class Visit>
bool ForEachStoredRecord(const TLHFile& sec, const SectionFileHandle& file, SectionReader& reader,
                         std::string& error, Visit visit) {
  constexpr size_t kBlockBytes = 256 * 1024;
  thread_local std::vector<char> block;
  thread_local std::vector<char> newest;
  if (reader.Count() <= 0) return true;
  const size_t stored = reader.StoredRecordSize();
  const size_t perBlock = std::max<size_t>(1, kBlockBytes / stored);
  if (block.size() < perBlock * stored) block.resize(perBlock * stored);
  if (newest.size() < NewestRecordSize(Rec::kTable)) newest.resize(NewestRecordSize(Rec::kTable));
  const bool convert = !reader.IsNewestLayout();
  for (int32_t i = 0; i < reader.Count();) {
    const size_t n = std::min<size_t>(perBlock, size_t(reader.Count() - i));
    if (!file.Read(reader.RecordPosition(i), n * stored, block.data())) {
      error = "Cannot read section file \"" + sec.FileName + "\" at offset " +
              std::to_string(sec.Offset) + ".";
      return false;
    }
    for (size_t k = 0; k < n; ++k, ++i) {
      const char* bytes = block.data() + k * stored;
      if (convert) {
        reader.ConvertStored(bytes, newest.data());
        bytes = newest.data();
      }
      visit(i, bytes);
    }
  }
  return true;
}

// The long text entry at `textOffset` of the text area; false with SectionReader's message when
// it lies outside the section.
bool LongTextAt(std::string_view area, int32_t textOffset, std::string_view& bytes,
                std::string& error) {
  const int64_t size = int64_t(area.size());
  if (textOffset < 0 || int64_t(textOffset) + 4 > size) {
    error = "The bill-item section is damaged: a long text entry at offset " +
            std::to_string(textOffset) + " lies outside the section.";
    return false;
  }
  const int32_t len = ReadRecordI32(area.data(), size_t(textOffset));
  if (len < 0 || int64_t(len) > size - textOffset - 4) {
    error = "The bill-item section is damaged: a long text of " + std::to_string(len) +
            " bytes does not fit into the section.";
    return false;
  }
  bytes = area.substr(size_t(textOffset) + 4, size_t(len));
  return true;
}

// Reads the section block by block; the grid is touched only once every record (and, for bill
// items, every long text entry) has been checked, so a damaged section leaves it as it was.
template <class Sec, class Rec, size_t N>
bool LoadSection(Sec& sec, const FieldBinding<Sec, Rec> (&fields)[N], TreeList& tree,
                 bool dealMinusOne, int32_t textColumn) {
  std::string error;
  try {
    sec.Stream.clear();
    SectionFileHandle file;
    if (!sec.OpenSection(file)) {
      if (sec.LastError().empty()) sec.SetError("the section could not be read");
      return false;
    }
    char head[kSectionHeadSize] = {};
    const size_t headLen = size_t(std::min<int64_t>(file.Size(), int64_t(kSectionHeadSize)));
    if (headLen > 0 && !file.Read(0, headLen, head)) {
      sec.SetError("Cannot read section file \"" + sec.FileName + "\" at offset " +
                   std::to_string(sec.Offset) + ".");
      return false;
    }
    SectionReader reader;
    if (!reader.OpenHead(Rec::kTable, sec.Version, std::string_view(head, headLen), file.Size(),
                         &error)) {
      sec.SetError(error);
      return false;
    }
    const bool withTexts = IsColumnBound(textColumn) && reader.Count() > 0;
    const FieldDesc& levelField = DescOf<Rec>("NodeLevel");
    const FieldDesc& textField = DescOf<Rec>("TextOffset");
    const FieldDesc& guidField = DescOf<Rec>("UniqueCode");
    std::string area;
    if (withTexts) {
      const int64_t at = reader.TextAreaPosition();
      area.resize(size_t(reader.Limit() - at));
      if (!area.empty() && !file.Read(at, area.size(), area.data())) {
        sec.SetError("Cannot read section file \"" + sec.FileName + "\" at offset " +
                     std::to_string(sec.Offset) + ".");
        return false;
      }
    }
    // The first pass reads every record (and checks every long-text entry) before the grid is
    // touched; only a file changed by someone else between the two passes can fail the second.
    bool ok = true;
    std::string_view bytes;
    if (!ForEachStoredRecord<Rec>(sec, file, reader, error, [&](int32_t, const char* rec) {
          if (ok && withTexts)
            ok = LongTextAt(area, ReadRecordI32(rec, textField.offset), bytes, error);
        }) ||
        !ok) {
      sec.SetError(error);
      return false;
    }
    const std::vector<BoundField> bound = BoundFields(sec, fields);
    const bool withGuid = IsColumnBound(sec.UniqueCodeColumn);
    UpdateLock lock(tree);
    tree.Clear();
    TreeBuilder builder(tree);
    std::string text;
    const bool read = ForEachStoredRecord<Rec>(sec, file, reader, error, [&](int32_t, const char* rec) {
      TreeListNode* node = builder.Add(ReadRecordI32(rec, levelField.offset));
      if (withGuid) {
        uint8_t g[16];
        std::memcpy(g, rec + guidField.offset, 16);
        node->Set(size_t(sec.UniqueCodeColumn), Value(GUIDToString(GUIDFromBytes(g))));
      }
      BytesToCells(rec, bound, dealMinusOne, *node);
      if (withTexts) {
        std::string_view bytes;
        LongTextAt(area, ReadRecordI32(rec, textField.offset), bytes, error);  // checked above
        if (!bytes.empty()) {
          text.clear();
          AppendGbkAsUtf8(bytes, text);
          node->Set(size_t(textColumn), Value(text));
        }
      }
    });
    if (!read) {
      sec.SetError(error);
      return false;
    }
    tree.FullExpand();
  } catch (const std::exception& e) {
    sec.SetError(e.what());
    return false;
  }
  sec.SetError("");
  return true;
}

void PutI32(std::string& out, size_t at, int32_t v) {
  for (int k = 0; k < 4; ++k) out[at + size_t(k)] = char(uint32_t(v) >> (8 * k));
}

// Writes the rows in pre-order, each record encoded from its cells straight into the section
// image: the 12-byte head, the records and (bill items) the text area of Int32 length + GBK
// bytes per row. While a container rewrites the file (PendingImage), the section is written in
// place into the container's image, so a large bill is not built in a buffer of its own first;
// otherwise the image goes to `Stream` and Save() writes it.
// In the container's image each record is built aside and put in place only where it differs
// from what lies there (the image notes the change): a table saved as it was read changes no
// byte, and its file is not written. A grid without a 唯一编码 column keeps the GUIDs its rows were
// stored with at their places (a row beyond the stored ones gets a new one): those GUIDs are
// no row's identity, and new ones at every save would change an unchanged table.
template <class Sec, class Rec, size_t N>
bool SaveSection(Sec& sec, const FieldBinding<Sec, Rec> (&fields)[N], TreeList& tree,
                 bool dealMinusOne, int32_t textColumn) {
  try {
    sec.Stream.clear();
    if (sec.PendingImage && sec.Offset < TLHFile::kFirstSectionOffset) {
      sec.Save();  // refuses the offset with its message
      throw std::runtime_error(sec.LastError());
    }
    const std::vector<TreeListNode*> rows = tree.PreOrder();
    constexpr bool kHasTexts = std::is_same_v<Rec, FBFXRecord>;
    std::string area;
    std::vector<int32_t> textOffsets;
    std::string scratch;
    if constexpr (kHasTexts) {
      textOffsets.resize(rows.size());
      const bool bound = IsColumnBound(textColumn);
      for (size_t i = 0; i < rows.size(); ++i) {
        if (area.size() > size_t(INT32_MAX)) break;  // refused below
        textOffsets[i] = int32_t(area.size());
        scratch.clear();
        if (bound) AppendUtf8AsGbk(rows[i]->Get(size_t(textColumn)).AsText(), scratch);
        area.append(4, '\0');
        PutI32(area, area.size() - 4, int32_t(scratch.size()));
        area.append(scratch);
      }
    }
    if (rows.size() > size_t(INT32_MAX) || area.size() > size_t(INT32_MAX))
      throw std::length_error("the grid holds more rows or text than one section can store");
    const size_t recordsEnd = kSectionHeadSize + rows.size() * Rec::kSize;
    const size_t total = recordsEnd + area.size();
    const bool withGuid = IsColumnBound(sec.UniqueCodeColumn);

    std::string image;
    char* base;
    SectionFileImage* into = sec.PendingImage;
    size_t storedRows = 0;  // records of the stored section still in place (GUIDs kept)
    if (into) {
      std::string& file = into->bytes;
      const size_t end = size_t(sec.Offset) + total;
      if (!withGuid && sec.Version == Rec::kVersion && sec.Size >= int64_t(kSectionHeadSize) &&
          sec.Offset <= int64_t(file.size()) - sec.Size) {
        int32_t count = 0;
        std::memcpy(&count, file.data() + sec.Offset + 8, 4);
        if (count > 0)
          storedRows = std::min<size_t>(size_t(count),
                                        (size_t(sec.Size) - kSectionHeadSize) / Rec::kSize);
      }
      if (file.size() < end) {
        ReserveImage(file, end);
        file.resize(end, '\0');
        into->changed = true;
      }
      if (int64_t(total) != sec.Size) into->changed = true;
      base = file.data() + sec.Offset;
    } else {
      ReserveImage(image, total);
      image.assign(total, '\0');
      base = image.data();
    }
    // Puts `n` bytes at `at` of the section, noting a change in the container's image.
    auto put = [&](size_t at, const char* bytes, size_t n) {
      if (into && !into->changed && std::memcmp(base + at, bytes, n) != 0) into->changed = true;
      std::memcpy(base + at, bytes, n);
    };
    char head[kSectionHeadSize];
    for (int k = 0; k < 8; ++k) head[k] = char(uint64_t(total) >> (8 * k));
    WriteRecordI32(head, 8, int32_t(rows.size()));

    const std::vector<BoundField> bound = BoundFields(sec, fields);
    const char* empty = EmptyRecordBytes(Rec::kTable);
    const FieldDesc& levelField = DescOf<Rec>("NodeLevel");
    const FieldDesc& textField = DescOf<Rec>("TextOffset");
    const FieldDesc& guidField = DescOf<Rec>("UniqueCode");
    GuidSource guids;
    std::string built(Rec::kSize, '\0');
    char* rec = built.data();
    for (size_t i = 0; i < rows.size(); ++i) {
      char* place = base + kSectionHeadSize + i * Rec::kSize;
      std::memcpy(rec, empty, Rec::kSize);
      const TreeListNode& node = *rows[i];
      CellsToBytes(node, bound, dealMinusOne, rec, scratch);
      if (i < storedRows) {
        std::memcpy(rec + guidField.offset, place + guidField.offset, 16);
      } else {
        TGUID g;
        if (!(withGuid && TryStrToGUID(node.Get(size_t(sec.UniqueCodeColumn)).AsText(), g))) {
          g = guids.Next();
          // The row keeps the identity it was written with: the next write (the working files
          // are written before every check and calculation) must not give it another one.
          if (withGuid) rows[i]->Set(size_t(sec.UniqueCodeColumn), Value(GUIDToString(g)));
        }
        uint8_t gb[16];
        GUIDToBytes(g, gb);
        std::memcpy(rec + guidField.offset, gb, 16);
      }
      WriteRecordI32(rec, levelField.offset, node.Level());
      if constexpr (kHasTexts) WriteRecordI32(rec, textField.offset, textOffsets[i]);
      put(kSectionHeadSize + i * Rec::kSize, rec, Rec::kSize);
    }
    put(0, head, kSectionHeadSize);
    if (!area.empty()) put(recordsEnd, area.data(), area.size());

    if (into) {
      sec.Size = int64_t(total);
    } else {
      sec.Stream = std::move(image);
      if (!sec.Save()) {
        std::string why = sec.LastError();
        sec.Stream.clear();
        sec.SetError(why.empty() ? "the section could not be written" : why);
        return false;
      }
    }
    if (into && sec.Version != Rec::kVersion) into->changed = true;
    sec.Version = Rec::kVersion;
  } catch (const std::exception& e) {
    sec.Stream.clear();
    sec.SetError(e.what());
    return false;
  }
  sec.SetError("");
  return true;
}

// ---- the field tables -----------------------------------------------------------------------

using F = TLHFBFXFile;
using FR = FBFXRecord;
const FieldBinding<F, FR> kFBFXFields[] = {
    {&F::SerialColumn, &FR::Id, "Id"},
    {&F::ItemCodeColumn, &FR::Code, "Code"},
    {&F::TypeColumn, &FR::iType, "iType"},
    {&F::SpecialColumn, &FR::Special, "Special"},
    {&F::SpecialItemColumn, &FR::SpecialDiscription, "SpecialDiscription"},
    {&F::ItemNameColumn, &FR::Name, "Name"},
    {&F::UnitColumn, &FR::_Unit, "_Unit"},
    {&F::QuantityColumn, &FR::Amount, "Amount"},
    {&F::UnitPriceColumn, &FR::UnitPrice, "UnitPrice"},
    {&F::ProvisionalPriceColumn, &FR::LimitedPrice, "LimitedPrice", Conv::DealMinusOne},
    {&F::ControlPriceColumn, &FR::ControlPrice, "ControlPrice"},
    {&F::AmountColumn, &FR::SumPrice, "SumPrice"},
    {&F::ControlTotalColumn, &FR::ControlSumPrice, "ControlSumPrice"},
    {&F::ProvisionalTotalColumn, &FR::LimitedSumPrice, "LimitedSumPrice", Conv::DealMinusOne},
    {&F::ProvisionalMaterialColumn, &FR::CLLimitedPrice, "CLLimitedPrice"},
    {&F::UnitLabourFeeColumn, &FR::RGF, "RGF"},
    {&F::UnitMaterialFeeColumn, &FR::CLF, "CLF"},
    {&F::UnitMachineFeeColumn, &FR::JXF, "JXF"},
    {&F::UnitManageFeeColumn, &FR::GLF, "GLF"},
    {&F::UnitProfitColumn, &FR::Profit, "Profit"},
    {&F::UnitRiskFeeColumn, &FR::Risk, "Risk"},
    {&F::UnitInstallFeeColumn, &FR::AZF, "AZF"},
    {&F::RemarkColumn, &FR::BZ, "BZ"},
    {&F::FlagLockColumn, &FR::FlagLock, "FlagLock"},
    {&F::CodeColumn, &FR::GuoCode, "GuoCode"},
    {&F::LabourFeeColumn, &FR::SumRGF, "SumRGF"},
    {&F::MaterialFeeColumn, &FR::SumCLF, "SumCLF"},
    {&F::MachineFeeColumn, &FR::SumJXF, "SumJXF"},
    {&F::ManageFeeColumn, &FR::SumGLF, "SumGLF"},
    {&F::ProfitColumn, &FR::SumProfit, "SumProfit"},
    {&F::RiskFeeColumn, &FR::SumRisk, "SumRisk"},
    {&F::InstallFeeColumn, &FR::SumAZF, "SumAZF"},
    {&F::SpecColumn, &FR::GGXH, "GGXH"},
    {&F::KeyReviewColumn, &FR::KeyReview, "KeyReview"},
    {&F::BidPriceMaxColumn, &FR::UnitPriceULimit, "UnitPriceULimit"},
    {&F::BidPriceMinColumn, &FR::UnitPriceLLimit, "UnitPriceLLimit"},
};

using Fee = TLHFetchFee;
using FeeR = FetchFeeRecord;
const FieldBinding<Fee, FeeR> kFetchFeeFields[] = {
    {&Fee::NumberColumn, &FeeR::Code, "Code"},
    {&Fee::ContentColumn, &FeeR::Name, "Name"},
    {&Fee::FormulaColumn, &FeeR::Expression, "Expression"},
    {&Fee::InnerFormulaColumn, &FeeR::CalExpresstion, "CalExpresstion"},
    {&Fee::RateColumn, &FeeR::Fee, "Fee"},
    {&Fee::UnitQuoteColumn, &FeeR::Price, "Price"},
    {&Fee::SameCountColumn, &FeeR::SameCount, "SameCount"},
    {&Fee::TotalColumn, &FeeR::SumPrice, "SumPrice", Conv::DealMinusOne},
    {&Fee::LabourFeeColumn, &FeeR::RGF, "RGF"},
    {&Fee::MaterialFeeColumn, &FeeR::CLF, "CLF"},
    {&Fee::MachineFeeColumn, &FeeR::JXF, "JXF"},
    {&Fee::RemarkColumn, &FeeR::Sbz, "Sbz"},
    {&Fee::ResultColumn, &FeeR::CalcResult, "CalcResult"},
    {&Fee::VariableColumn, &FeeR::MarkCode, "MarkCode"},
    {&Fee::InstallLabourFeeColumn, &FeeR::AnZhuang, "AnZhuang"},
    {&Fee::GuidColumn, &FeeR::GUID, "GUID"},
    {&Fee::FlagLockColumn, &FeeR::FlagLock, "FlagLock"},
    {&Fee::InstallCivilFeeColumn, &FeeR::SEFee, "SEFee"},
    {&Fee::StatutoryFeeColumn, &FeeR::GF, "GF"},
    {&Fee::ProvisionalPriceColumn, &FeeR::Limited, "Limited"},
    {&Fee::TestFeeColumn, &FeeR::CheckSYF, "CheckSYF"},
};

using O = TLHOOUnit;
using OR = OOUnitRecord;
const FieldBinding<O, OR> kOOUnitFields[] = {
    {&O::IdColumn, &OR::Id, "Id"},
    {&O::SerialColumn, &OR::Code, "Code"},
    {&O::NameColumn, &OR::Name, "Name"},
    {&O::MeasureUnitColumn, &OR::_Unit, "_Unit"},
    {&O::QuantityColumn, &OR::Amount, "Amount"},
    {&O::UnitPriceColumn, &OR::UnitPrice, "UnitPrice"},
    {&O::TotalColumn, &OR::SumPrice, "SumPrice"},
    {&O::RemarkColumn, &OR::Sbz, "Sbz"},
    {&O::ExtraValueColumn, &OR::ExtraValue, "ExtraValue"},
    {&O::FlagLockColumn, &OR::FlagLock, "FlagLock"},
    {&O::VariableColumn, &OR::MarkCode, "MarkCode"},
    {&O::WorkContentColumn, &OR::sWorkArea, "sWorkArea"},
};

using M = TLHOrganiseMeasure;
using MR = OrganiseMeasureRecord;
const FieldBinding<M, MR> kMeasureFields[] = {
    {&M::IdColumn, &MR::Id, "Id"},
    {&M::SerialColumn, &MR::Code, "Code"},
    {&M::NameColumn, &MR::Name, "Name"},
    {&M::FormulaColumn, &MR::Expression, "Expression"},
    {&M::RateColumn, &MR::Fee, "Fee"},
    {&M::UnitColumn, &MR::_Unit, "_Unit"},
    {&M::QuantityColumn, &MR::Amount, "Amount"},
    {&M::UnitPriceColumn, &MR::UnitPrice, "UnitPrice"},
    {&M::AmountColumn, &MR::SumPrice, "SumPrice"},
    {&M::ControlAmountColumn, &MR::ControlPrice, "ControlPrice"},
    {&M::LabourFeeColumn, &MR::RGF, "RGF"},
    {&M::MaterialFeeColumn, &MR::CLF, "CLF"},
    {&M::MachineFeeColumn, &MR::JXF, "JXF"},
    {&M::ManageFeeColumn, &MR::GLF, "GLF"},
    {&M::ProfitColumn, &MR::Profit, "Profit"},
    {&M::RiskFeeColumn, &MR::Risk, "Risk"},
    {&M::RemarkColumn, &MR::Sbz, "Sbz"},
    {&M::ExtraValueColumn, &MR::ExtraValue, "ExtraValue"},
    {&M::VariableColumn, &MR::MarkCode, "MarkCode"},
    {&M::FlagLockColumn, &MR::FlagLock, "FlagLock"},
    {&M::InnerFormulaColumn, &MR::CalExpresstion, "CalExpresstion"},
    {&M::ReviewColumn, &MR::Review, "Review"},
};

using R = TLHRCJ;
using RR = RCJUnitRecord;
const FieldBinding<R, RR> kRCJFields[] = {
    {&R::SerialColumn, &RR::Id, "Id"},
    {&R::CodeColumn, &RR::Code, "Code"},
    {&R::NameColumn, &RR::Name, "Name"},
    {&R::SpecColumn, &RR::Spec, "Spec"},
    {&R::AltSpecColumn, &RR::Specs, "Specs"},
    {&R::UnitColumn, &RR::_Unit, "_Unit"},
    {&R::QuantityColumn, &RR::Amount, "Amount"},
    {&R::UnitPriceColumn, &RR::UnitPrice, "UnitPrice"},
    {&R::ProvisionalPriceColumn, &RR::LimitPrice, "LimitPrice"},
    {&R::TotalColumn, &RR::SumPrice, "SumPrice"},
    {&R::RemarkColumn, &RR::Sbz, "Sbz"},
    {&R::ExtraValueColumn, &RR::ExtraValue, "ExtraValue"},
    {&R::FlagLockColumn, &RR::FlagLock, "FlagLock"},
    {&R::MaterialTypeColumn, &RR::JGType, "JGType"},
    {&R::MarkTypeColumn, &RR::CLType, "CLType"},
    {&R::ReviewColumn, &RR::Review, "Review"},
};

using C = TLHFeeCal;
using CR = FeeCalRecord;
const FieldBinding<C, CR> kFeeCalFields[] = {
    {&C::SerialColumn, &CR::Id, "Id"},
    {&C::FlagLockColumn, &CR::FlagLock, "FlagLock"},
    {&C::SpecialNameColumn, &CR::SpecialName, "SpecialName"},
    {&C::FeeNameColumn, &CR::FeeName, "FeeName"},
    {&C::BaseColumn, &CR::CalcBase, "CalcBase"},
    {&C::TenderRateColumn, &CR::TenderRate, "TenderRate"},
    {&C::RateColumn, &CR::Fee, "Fee"},
    {&C::AmountColumn, &CR::SumPrice, "SumPrice"},
    {&C::RemarkColumn, &CR::Sbz, "Sbz"},
};

// Copies every slot (and the DealMinusOne setting) from a section of the same class.
template <class Sec, class Slots>
void CopySlots(Sec& dst, const TLHFile& source) {
  dst.UniqueCodeColumn = source.UniqueCodeColumn;
  if (const auto* src = dynamic_cast<const Sec*>(&source)) {
    static_cast<Slots&>(dst) = static_cast<const Slots&>(*src);
    if constexpr (requires { dst.DealMinusOne; }) dst.DealMinusOne = src->DealMinusOne;
  }
}

}  // namespace

// ---- TLHFBFXFile ---------------------------------------------------------------------------

bool TLHFBFXFile::LoadToTreeList(TreeList& tree) { return LoadToTreeList(tree, true); }

bool TLHFBFXFile::LoadToTreeList(TreeList& tree, bool LoadLongTexts) {
  return LoadSection(*this, kFBFXFields, tree, DealMinusOne,
                     LoadLongTexts ? RCJTextColumn : kUnboundColumn);
}

void TLHFBFXFile::RecordToNode(const FBFXRecord& record, TreeListNode& node) const {
  RecordToCells(*this, kFBFXFields, record, DealMinusOne, node);
}

void TLHFBFXFile::NodeToRecord(const TreeListNode& node, FBFXRecord& record,
                               std::string& longText) const {
  record = FBFXRecord();
  CellsToRecord(*this, kFBFXFields, node, DealMinusOne, record);
  CellToGuid(*this, node, record);
  record.NodeLevel = node.Level();
  longText = IsColumnBound(RCJTextColumn) ? node.Get(size_t(RCJTextColumn)).AsText() : "";
}

bool TLHFBFXFile::SaveFromTreeList(TreeList& tree) {
  return SaveSection(*this, kFBFXFields, tree, DealMinusOne, RCJTextColumn);
}

void TLHFBFXFile::AssignColumns(const TLHFile& source) {
  CopySlots<TLHFBFXFile, FBFXColumns>(*this, source);
}

// ---- the five other tables -----------------------------------------------------------------

#define TL_SECTION_CLASS(CLASS, RECORD, FIELDS, SLOTS, DEALMINUSONE)                        \
  bool CLASS::LoadToTreeList(TreeList& tree) {                                              \
    return LoadSection(*this, FIELDS, tree, DEALMINUSONE, kUnboundColumn);                  \
  }                                                                                         \
  void CLASS::NodeToRecord(const TreeListNode& node, RECORD& record) const {                \
    record = RECORD();                                                                      \
    CellsToRecord(*this, FIELDS, node, DEALMINUSONE, record);                               \
    CellToGuid(*this, node, record);                                                        \
    record.NodeLevel = node.Level();                                                        \
  }                                                                                         \
  void CLASS::RecordToNode(const RECORD& record, TreeListNode& node) const {                \
    RecordToCells(*this, FIELDS, record, DEALMINUSONE, node);                               \
  }                                                                                         \
  bool CLASS::SaveFromTreeList(TreeList& tree) {                                            \
    return SaveSection(*this, FIELDS, tree, DEALMINUSONE, kUnboundColumn);                  \
  }                                                                                         \
  void CLASS::AssignColumns(const TLHFile& source) { CopySlots<CLASS, SLOTS>(*this, source); }

TL_SECTION_CLASS(TLHFetchFee, FetchFeeRecord, kFetchFeeFields, FetchFeeColumns, DealMinusOne)
TL_SECTION_CLASS(TLHOOUnit, OOUnitRecord, kOOUnitFields, OOUnitColumns, false)
TL_SECTION_CLASS(TLHOrganiseMeasure, OrganiseMeasureRecord, kMeasureFields,
                 OrganiseMeasureColumns, false)
TL_SECTION_CLASS(TLHRCJ, RCJUnitRecord, kRCJFields, RCJColumns, false)
TL_SECTION_CLASS(TLHFeeCal, FeeCalRecord, kFeeCalFields, FeeCalColumns, false)

#undef TL_SECTION_CLASS

namespace {
template <class Sec, class Rec, size_t N>
const FieldDesc* TextFieldOf(const Sec& sec, const FieldBinding<Sec, Rec> (&fields)[N],
                             int32_t column) {
  if (!IsColumnBound(column)) return nullptr;
  for (const auto& f : fields) {
    if (sec.*(f.slot) != column) continue;
    const FieldDesc& d = DescOf<Rec>(f.name);
    if (d.kind == FieldKind::ShortString || d.kind == FieldKind::Chars) return &d;
  }
  return nullptr;
}
// The values a save stores for `node`'s bound cells, appended to `out` field by field with the
// save's own cell conversions; texts as typed (not converted to GBK nor cut to their width).
template <class Sec, class Rec, size_t N>
void AppendStored(const Sec& sec, const FieldBinding<Sec, Rec> (&fields)[N],
                  const TreeListNode& node, bool dealMinusOne, int32_t longTextColumn,
                  std::string& out) {
  auto bytes = [&out](const auto& v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); };
  auto text = [&](const std::string& t) {
    bytes(uint64_t(t.size()));
    out += t;
  };
  for (const auto& f : fields) {
    const int32_t col = sec.*(f.slot);
    if (!IsColumnBound(col)) continue;
    const Value& cell = node.Get(size_t(col));
    std::visit(
        [&](auto member) {
          using M =
              std::remove_cv_t<std::remove_reference_t<decltype(std::declval<Rec&>().*member)>>;
          if constexpr (std::is_same_v<M, std::string>) {
            text(cell.AsText());
          } else if constexpr (std::is_same_v<M, int32_t>) {
            bytes(CellInt(cell).value_or(kEmptyInt));
          } else if constexpr (std::is_same_v<M, uint8_t>) {
            bytes(uint8_t(CellInt(cell).value_or(kEmptyInt) & 0xFF));
          } else if constexpr (std::is_same_v<M, double>) {
            const std::optional<double> n = CellNumber(cell);
            bytes(f.conv == Conv::DealMinusOne ? EncodeDealMinusOne(n, dealMinusOne)
                                               : n.value_or(kEmptyDouble));
          } else if constexpr (std::is_same_v<M, bool>) {
            bytes(CellIsTrue(cell));
          }
        },
        f.field);
  }
  // The row's identity where it has one (a save makes up a new one for a row without).
  TGUID g;
  const bool guid = IsColumnBound(sec.UniqueCodeColumn) &&
                    TryStrToGUID(node.Get(size_t(sec.UniqueCodeColumn)).AsText(), g);
  text(guid ? GUIDToString(g) : std::string());
  text(IsColumnBound(longTextColumn) ? node.Get(size_t(longTextColumn)).AsText() : std::string());
}

}  // namespace

bool AppendStoredCells(const TLHFile& section, const TreeListNode& row, std::string& out) {
  if (auto* s = dynamic_cast<const TLHFBFXFile*>(&section))
    AppendStored(*s, kFBFXFields, row, s->DealMinusOne, s->RCJTextColumn, out);
  else if (auto* s = dynamic_cast<const TLHFetchFee*>(&section))
    AppendStored(*s, kFetchFeeFields, row, s->DealMinusOne, kUnboundColumn, out);
  else if (auto* s = dynamic_cast<const TLHOOUnit*>(&section))
    AppendStored(*s, kOOUnitFields, row, false, kUnboundColumn, out);
  else if (auto* s = dynamic_cast<const TLHOrganiseMeasure*>(&section))
    AppendStored(*s, kMeasureFields, row, false, kUnboundColumn, out);
  else if (auto* s = dynamic_cast<const TLHRCJ*>(&section))
    AppendStored(*s, kRCJFields, row, false, kUnboundColumn, out);
  else if (auto* s = dynamic_cast<const TLHFeeCal*>(&section))
    AppendStored(*s, kFeeCalFields, row, false, kUnboundColumn, out);
  else
    return false;
  return true;
}

const FieldDesc* BoundTextField(const TLHFile& section, int32_t column) {
  if (auto* s = dynamic_cast<const TLHFBFXFile*>(&section))
    return TextFieldOf(*s, kFBFXFields, column);
  if (auto* s = dynamic_cast<const TLHFetchFee*>(&section))
    return TextFieldOf(*s, kFetchFeeFields, column);
  if (auto* s = dynamic_cast<const TLHOOUnit*>(&section))
    return TextFieldOf(*s, kOOUnitFields, column);
  if (auto* s = dynamic_cast<const TLHOrganiseMeasure*>(&section))
    return TextFieldOf(*s, kMeasureFields, column);
  if (auto* s = dynamic_cast<const TLHRCJ*>(&section)) return TextFieldOf(*s, kRCJFields, column);
  if (auto* s = dynamic_cast<const TLHFeeCal*>(&section))
    return TextFieldOf(*s, kFeeCalFields, column);
  return nullptr;
}

}  // namespace tl
