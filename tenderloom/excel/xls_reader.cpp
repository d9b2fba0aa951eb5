// The .xls reader: BIFF8 (Excel 97 and later) and BIFF5 (Excel 5 and 95) workbooks inside an
// OLE compound file, read record by record. Texts longer than one record continue in CONTINUE
// records (each continuation of the characters starts with its own flags byte), which is how a
// cell of 9,000 Chinese characters is stored. A formula cell gives the result stored with it; a
// string result follows in a STRING record. A number stored for a formula whose expression
// yields text (LibreOffice stores 0 there) is replaced by the text when the expression is made
// of constants, else the cell is marked as having no known value (workbook.h). Every length and
// offset is checked against the record and the stream; nothing is read outside them.
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>

#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/text_util.h"
#include "tenderloom/excel/cell_format.h"
#include "tenderloom/excel/compound_file.h"
#include "tenderloom/excel/workbook.h"

namespace tl::excel {

namespace {

constexpr uint16_t kBof = 0x0809, kEof = 0x000A, kContinue = 0x003C, kFilePass = 0x002F,
                   kCodePage = 0x0042, kDateMode = 0x0022, kFormat = 0x041E, kXf = 0x00E0,
                   kBoundSheet = 0x0085, kSst = 0x00FC, kFormula = 0x0006, kString = 0x0207,
                   kLabel = 0x0204, kRString = 0x00D6, kLabelSst = 0x00FD, kNumber = 0x0203,
                   kRk = 0x027E, kMulRk = 0x00BD, kBoolErr = 0x0205, kShrFmla = 0x04BC,
                   kArray = 0x0221, kTable = 0x0236;

uint16_t U16(std::string_view b, size_t at) {
  return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}
uint32_t U32(std::string_view b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
         uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}

// UTF-16 code units to UTF-8; an unpaired surrogate becomes U+FFFD.
void Utf16ToUtf8(const std::u16string& in, std::string& out) {
  for (size_t i = 0; i < in.size(); ++i) {
    char32_t c = in[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
        in[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(c, out);
  }
}

struct Record {
  uint16_t type = 0;
  std::string_view data;
};

// The records of a stream from an offset on.
class Records {
 public:
  Records(std::string_view stream, size_t at) : s_(stream), at_(at) {}
  // False at the end of the stream, or (with `damaged` set) at a record cut short.
  bool Next(Record& r) {
    if (at_ + 4 > s_.size()) {
      damaged = at_ != s_.size();
      return false;
    }
    r.type = U16(s_, at_);
    const size_t len = U16(s_, at_ + 2);
    if (at_ + 4 + len > s_.size()) {
      damaged = true;
      return false;
    }
    r.data = s_.substr(at_ + 4, len);
    at_ += 4 + len;
    scanned += 4 + len;
    return true;
  }
  // The data of the CONTINUE records that follow, which are consumed.
  std::vector<std::string_view> Continuations(std::string_view first) {
    std::vector<std::string_view> parts{first};
    while (at_ + 4 <= s_.size() && U16(s_, at_) == kContinue) {
      Record r;
      if (!Next(r)) break;
      parts.push_back(r.data);
    }
    return parts;
  }
  bool damaged = false;
  size_t scanned = 0;

 private:
  std::string_view s_;
  size_t at_;
};

// A record's data and its continuations, read across their borders.
class Continued {
 public:
  explicit Continued(std::vector<std::string_view> parts) : parts_(std::move(parts)) {}
  bool U8(uint8_t& v) {
    if (!Settle()) return false;
    v = uint8_t(parts_[i_][at_++]);
    return true;
  }
  bool U16(uint16_t& v) {
    uint8_t a, b;
    if (!U8(a) || !U8(b)) return false;
    v = uint16_t(a | b << 8);
    return true;
  }
  bool U32(uint32_t& v) {
    uint16_t a, b;
    if (!U16(a) || !U16(b)) return false;
    v = uint32_t(a) | uint32_t(b) << 16;
    return true;
  }
  bool Skip(uint64_t n) {
    while (n > 0) {
      if (!Settle()) return false;
      const size_t k = size_t(std::min<uint64_t>(n, parts_[i_].size() - at_));
      at_ += k;
      n -= k;
    }
    return true;
  }
  // `cch` characters of a BIFF8 string whose flags said `high` (16-bit) or not; a continuation
  // inside the characters starts with a new flags byte.
  bool Chars(size_t cch, bool high, std::u16string& out) {
    while (cch > 0) {
      if (at_ == parts_[i_].size()) {
        if (i_ + 1 >= parts_.size()) return false;
        ++i_;
        at_ = 0;
        if (parts_[i_].empty()) return false;
        high = (uint8_t(parts_[i_][at_++]) & 1) != 0;
      }
      const size_t unit = high ? 2 : 1;
      const size_t avail = (parts_[i_].size() - at_) / unit;
      if (avail == 0) return false;  // half a character before the border
      const size_t k = std::min(cch, avail);
      const std::string_view p = parts_[i_];
      for (size_t j = 0; j < k; ++j)
        out.push_back(high ? char16_t(uint8_t(p[at_ + 2 * j]) | uint8_t(p[at_ + 2 * j + 1]) << 8)
                           : char16_t(uint8_t(p[at_ + j])));
      at_ += k * unit;
      cch -= k;
    }
    return true;
  }
  bool AtEnd() { return !Settle(); }
  // 8-bit characters of a BIFF5 string.
  bool Bytes(size_t n, std::string& out) {
    while (n > 0) {
      if (!Settle()) return false;
      const size_t k = std::min(n, parts_[i_].size() - at_);
      out.append(parts_[i_].substr(at_, k));
      at_ += k;
      n -= k;
    }
    return true;
  }

 private:
  // Moves past exhausted parts; false at the end of the data.
  bool Settle() {
    while (at_ == parts_[i_].size()) {
      if (i_ + 1 >= parts_.size()) return false;
      ++i_;
      at_ = 0;
    }
    return true;
  }
  std::vector<std::string_view> parts_;
  size_t i_ = 0, at_ = 0;
};

const char* ErrorText(uint8_t code) {
  switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    default: return "#N/A";
  }
}

double RkValue(uint32_t rk) {
  double v;
  if (rk & 2) {
    v = double(int32_t(rk) >> 2);
  } else {
    uint64_t bits = uint64_t(rk & 0xFFFFFFFC) << 32;
    std::memcpy(&v, &bits, 8);
  }
  return (rk & 1) ? v / 100 : v;
}

// ---- formulas ----
// A formula record holds the expression as tokens in reverse Polish order. The reader does not
// calculate; it reads the expression only far enough to tell whether its top yields text (so a
// number stored as its result cannot be what the sheet shows) and to work out a text made of
// constants alone, such as ="含"&"模板".

struct Token {
  uint8_t ptg;  // the token's base id (class bits folded into 0x20..0x3F)
  size_t at;    // its data, after the id byte
};

// The data bytes after the id byte of a fixed-size token; -1 for a token this reader does not
// know (the expression is then not read).
int TokenSize(uint8_t ptg, bool biff5) {
  switch (ptg) {
    case 0x01: case 0x02: return 4;                      // Exp, Tbl
    case 0x1C: case 0x1D: return 1;                      // Err, Bool
    case 0x1E: return 2;                                 // Int
    case 0x1F: return 8;                                 // Num
    case 0x20: return 7;                                 // Array
    case 0x21: case 0x29: return 2;                      // Func, MemFunc
    case 0x22: return 3;                                 // FuncVar
    case 0x23: return biff5 ? 14 : 4;                    // Name
    case 0x24: case 0x2A: case 0x2C: return biff5 ? 3 : 4;   // Ref, RefErr, RefN
    case 0x25: case 0x2B: case 0x2D: return biff5 ? 6 : 8;   // Area, AreaErr, AreaN
    case 0x26: case 0x27: case 0x28: return 6;           // MemArea, MemErr, MemNoMem
    case 0x39: return biff5 ? 24 : 6;                    // NameX
    case 0x3A: case 0x3C: return biff5 ? 17 : 6;         // Ref3d, RefErr3d
    case 0x3B: case 0x3D: return biff5 ? 20 : 10;        // Area3d, AreaErr3d
    default:
      if (ptg >= 0x03 && ptg <= 0x16) return 0;          // operators, Paren, MissArg
      return -1;
  }
}

// Splits an expression into its tokens; false when it holds a token not known here or is cut.
bool Tokens(std::string_view e, bool biff5, std::vector<Token>& out) {
  size_t i = 0;
  while (i < e.size()) {
    uint8_t id = uint8_t(e[i]);
    if (id >= 0x80) return false;
    const uint8_t ptg = id >= 0x20 ? uint8_t(0x20 | (id & 0x1F)) : id;
    const size_t at = i + 1;
    size_t size = 0;
    if (ptg == 0x17) {  // Str: count, (BIFF8) flags, characters
      if (at >= e.size()) return false;
      const size_t cch = uint8_t(e[at]);
      if (biff5) {
        size = 1 + cch;
      } else {
        if (at + 1 >= e.size()) return false;
        size = 2 + cch * ((uint8_t(e[at + 1]) & 1) ? 2 : 1);
      }
    } else if (ptg == 0x19) {  // Attr: flags, a 16-bit word, and for CHOOSE its jump table
      if (at + 3 > e.size()) return false;
      size = 3;
      if (uint8_t(e[at]) & 0x04) size += 2 * (size_t(U16(e, at + 1)) + 1);
    } else {
      const int n = TokenSize(ptg, biff5);
      if (n < 0) return false;
      size = size_t(n);
    }
    if (at + size > e.size()) return false;
    out.push_back({ptg, at});
    i = at + size;
  }
  return !out.empty();
}

// The function number of a Func or FuncVar token; -1 for a command (macro sheets only).
int FunctionId(std::string_view e, const Token& t) {
  const uint16_t id = t.ptg == 0x21 ? U16(e, t.at) : U16(e, t.at + 1);
  return (id & 0x8000) ? -1 : id;
}

// Worksheet functions whose result is always text, by their number in the file format.
bool TextFunction(int id) {
  switch (id) {
    case 13:   // DOLLAR (RMB)
    case 14:   // FIXED
    case 30:   // REPT
    case 31:   // MID
    case 48:   // TEXT
    case 111:  // CHAR
    case 112:  // LOWER
    case 113:  // UPPER
    case 114:  // PROPER
    case 115:  // LEFT
    case 116:  // RIGHT
    case 118:  // TRIM
    case 119:  // REPLACE
    case 120:  // SUBSTITUTE
    case 130:  // T
    case 162:  // CLEAN
    case 207:  // REPLACEB
    case 208:  // LEFTB
    case 209:  // RIGHTB
    case 210:  // MIDB
    case 214:  // ASC
    case 215:  // DBCS (WIDECHAR)
    case 219:  // ADDRESS
    case 336:  // CONCATENATE
      return true;
    default:
      return false;
  }
}

constexpr int kConcatenate = 336;

// Tokens that change nothing about the value: parentheses, spaces and the volatile mark.
bool Transparent(std::string_view e, const Token& t) {
  if (t.ptg == 0x15) return true;
  if (t.ptg != 0x19) return false;
  const uint8_t flags = uint8_t(e[t.at]);
  return (flags & 0x40) || flags == 0x01;
}

// True when the expression's top yields text: a concatenation, a text constant or a text
// function.
bool YieldsText(std::string_view e, const std::vector<Token>& tokens) {
  for (auto it = tokens.rbegin(); it != tokens.rend(); ++it) {
    if (Transparent(e, *it)) continue;
    switch (it->ptg) {
      case 0x08:
      case 0x17:
        return true;
      case 0x21:
      case 0x22:
        return TextFunction(FunctionId(e, *it));
      default:
        return false;
    }
  }
  return false;
}

class XlsReader {
 public:
  XlsReader(std::string_view stream, bool biff5) : s_(stream), biff5_(biff5) {}

  std::unique_ptr<Workbook> Read(std::string* error) {
    if (!ReadGlobals()) return Fail(error);
    for (const auto& sh : sheets_) {
      Workbook::Sheet* sheet = wb_->AddSheet(sh.name);
      if (!sheet) return Limit(error);
      if (!ReadSheet(*sheet, sh.offset)) return Fail(error);
    }
    wb_->Finish();
    return std::move(wb_);
  }

 private:
  struct SheetRef {
    std::string name;
    uint32_t offset;
  };

  std::unique_ptr<Workbook> Fail(std::string* error) {
    if (error) *error = limit_ ? "工作簿太大，不能读取：" + wb_->LimitError() : why_;
    return nullptr;
  }
  std::unique_ptr<Workbook> Limit(std::string* error) {
    limit_ = true;
    return Fail(error);
  }
  bool Damaged(const char* why) {
    why_ = std::string("工作簿已损坏：") + why;
    return false;
  }

  // An 8-bit text in the workbook's code page.
  std::string CodePageText(const std::string& bytes) const {
    if (codePage_ == 936) return GbkToUtf8(bytes);
    std::string out;
    for (unsigned char c : bytes) AppendUtf8(c, out);
    return out;
  }

  // A string with a 16-bit (BIFF8) or the given count, then (BIFF8) a flags byte.
  bool String(Continued& c, bool shortCount, std::string& out) {
    size_t cch = 0;
    if (shortCount) {
      uint8_t n;
      if (!c.U8(n)) return false;
      cch = n;
    } else {
      uint16_t n;
      if (!c.U16(n)) return false;
      cch = n;
    }
    if (biff5_) {
      std::string bytes;
      if (!c.Bytes(cch, bytes)) return false;
      out = CodePageText(bytes);
      return true;
    }
    uint8_t flags;
    if (!c.U8(flags)) return false;
    uint16_t runs = 0;
    uint32_t ext = 0;
    if ((flags & 0x08) && !c.U16(runs)) return false;
    if ((flags & 0x04) && !c.U32(ext)) return false;
    std::u16string units;
    if (!c.Chars(cch, flags & 1, units)) return false;
    out.clear();
    Utf16ToUtf8(units, out);
    return c.Skip(uint64_t(runs) * 4) && c.Skip(ext);
  }

  bool ReadGlobals() {
    Records recs(s_, 0);
    Record r;
    if (!recs.Next(r) || r.type != kBof) return Damaged("工作簿数据不以 BOF 记录开头");
    std::vector<uint16_t> xfFormat;
    std::unordered_map<uint16_t, std::string> formats;
    bool sstSeen = false, ended = false;
    while (!ended && recs.Next(r)) {
      switch (r.type) {
        case kEof:
          ended = true;
          break;
        case kFilePass:
          why_ = "工作簿已加密（设有密码保护），不能读取。请在 Excel 中取消密码保护并保存后再导入";
          return false;
        case kCodePage:
          if (r.data.size() >= 2) codePage_ = U16(r.data, 0);
          break;
        case kDateMode:
          if (r.data.size() >= 2) date1904_ = U16(r.data, 0) == 1;
          break;
        case kXf:
          if (r.data.size() >= 4) xfFormat.push_back(U16(r.data, 2));
          break;
        case kFormat: {
          if (r.data.size() < 3) break;
          Continued c({r.data.substr(2)});
          std::string code;
          // A later FORMAT record with the same number wins, as it did in the list this was.
          if (String(c, biff5_, code)) formats[U16(r.data, 0)] = std::move(code);
          break;
        }
        case kBoundSheet: {
          if (r.data.size() < 8) return Damaged("工作表记录不完整");
          const uint32_t offset = U32(r.data, 0);
          const uint8_t kind = uint8_t(r.data[5]);
          Continued c({r.data.substr(6)});
          std::string name;
          if (!String(c, true, name)) return Damaged("工作表名称不完整");
          if (kind != 0) break;  // charts, macro and module sheets hold no cells to import
          if (offset >= s_.size()) return Damaged("工作表位置超出工作簿数据");
          sheets_.push_back({std::move(name), offset});
          break;
        }
        case kSst: {
          if (sstSeen || biff5_) break;
          sstSeen = true;
          if (!ReadSst(recs.Continuations(r.data))) return false;
          break;
        }
        default:
          break;
      }
    }
    if (!ended)
      return Damaged(recs.damaged ? "工作簿数据被截断" : "工作簿数据没有结束记录");
    // The number kind of every cell format.
    xfKind_.reserve(xfFormat.size());
    for (uint16_t f : xfFormat) {
      auto it = formats.find(f);
      xfKind_.push_back(it == formats.end() ? KindOfFormat(f, {}, false)
                                            : KindOfFormat(f, it->second, true));
    }
    return true;
  }

  bool ReadSst(std::vector<std::string_view> parts) {
    if (parts[0].size() < 8) return Damaged("共享字符串表不完整");
    const uint32_t unique = U32(parts[0], 4);
    parts[0].remove_prefix(8);
    Continued c(std::move(parts));
    std::string text;
    // Every string takes at least three bytes, so the count is bounded by the data.
    for (uint32_t i = 0; i < unique; ++i) {
      if (c.AtEnd()) break;  // fewer strings than counted: the cells say whether any is missing
      if (!String(c, false, text)) return Damaged("共享字符串表不完整");
      Workbook::TextRef ref;
      if (!wb_->AddText(text, ref)) {
        limit_ = true;
        return false;
      }
      sst_.push_back(ref);
    }
    return true;
  }

  std::string Number(double v, uint16_t xf) const {
    return NumberText(v, xf < xfKind_.size() ? xfKind_[xf] : NumberKind::Number, date1904_);
  }

  bool Put(Workbook::Sheet& s, std::string_view data, std::string_view text) {
    if (!wb_->Put(s, uint32_t(U16(data, 0)) + 1, uint32_t(U16(data, 2)) + 1, text)) {
      limit_ = true;
      return false;
    }
    return true;
  }

  // The text of an expression made of text and number constants, concatenations and
  // CONCATENATE alone; nothing for any other expression (a cell reference among them).
  std::optional<std::string> ConstantText(std::string_view e,
                                          const std::vector<Token>& tokens) const {
    std::vector<std::string> stack;
    for (const Token& t : tokens) {
      if (Transparent(e, t)) continue;
      switch (t.ptg) {
        case 0x17: {
          const size_t cch = uint8_t(e[t.at]);
          std::string text;
          if (biff5_) {
            text = CodePageText(std::string(e.substr(t.at + 1, cch)));
          } else {
            const bool high = uint8_t(e[t.at + 1]) & 1;
            std::u16string units;
            for (size_t j = 0; j < cch; ++j)
              units.push_back(high ? char16_t(U16(e, t.at + 2 + 2 * j))
                                   : char16_t(uint8_t(e[t.at + 2 + j])));
            Utf16ToUtf8(units, text);
          }
          stack.push_back(std::move(text));
          break;
        }
        case 0x1E:
          stack.push_back(NumberText(U16(e, t.at), NumberKind::Number, false));
          break;
        case 0x1F: {
          double v;
          std::memcpy(&v, e.data() + t.at, 8);
          stack.push_back(NumberText(v, NumberKind::Number, false));
          break;
        }
        case 0x1D:
          stack.push_back(e[t.at] ? "TRUE" : "FALSE");
          break;
        case 0x08: {
          if (stack.size() < 2) return std::nullopt;
          std::string b = std::move(stack.back());
          stack.pop_back();
          stack.back() += b;
          break;
        }
        case 0x22: {
          const size_t n = uint8_t(e[t.at]) & 0x7F;
          if (FunctionId(e, t) != kConcatenate || n == 0 || n > stack.size()) return std::nullopt;
          std::string joined;
          for (size_t k = stack.size() - n; k < stack.size(); ++k) joined += stack[k];
          stack.resize(stack.size() - n);
          stack.push_back(std::move(joined));
          break;
        }
        default:
          return std::nullopt;
      }
    }
    if (stack.size() != 1) return std::nullopt;
    return std::move(stack.back());
  }

  bool MarkUnknown(Workbook::Sheet& s, uint16_t row, uint16_t col) {
    if (!wb_->MarkUnknown(s, uint32_t(row) + 1, uint32_t(col) + 1)) {
      limit_ = true;
      return false;
    }
    return true;
  }

  // A formula record `d` with a number stored for it, decided by its expression `e`: a number
  // stored for a formula that yields text is not what the sheet shows (LibreOffice's .xls export
  // stores 0 there), so a text made of constants is worked out and any other such cell is marked
  // as having no known value. An expression not read keeps the stored number.
  bool NumberFormula(Workbook::Sheet& sheet, std::string_view d, std::string_view e) {
    std::vector<Token> tokens;
    if (Tokens(e, biff5_, tokens) && YieldsText(e, tokens)) {
      if (auto text = ConstantText(e, tokens)) return Put(sheet, d, *text);
      return MarkUnknown(sheet, U16(d, 0), U16(d, 2));
    }
    double fv;
    std::memcpy(&fv, d.data() + 6, 8);
    return Put(sheet, d, Number(fv, U16(d, 4)));
  }

  bool ReadSheet(Workbook::Sheet& sheet, uint32_t offset) {
    Records recs(s_, offset);
    Record r;
    if (!recs.Next(r) || r.type != kBof) return Damaged("工作表不以 BOF 记录开头");
    int depth = 1;
    bool pending = false;  // a formula whose string result follows
    uint16_t pendingRow = 0, pendingCol = 0;
    // Shared formulas by the cell they start at (row << 16 | column): the expression of each cell
    // of the range is in the SHRFMLA record after the range's first FORMULA record, which refers
    // to it; that first cell waits for it.
    std::map<uint32_t, std::string_view> shared;
    bool waiting = false;
    std::string_view waitingRecord;
    uint32_t waitingAnchor = 0;
    while (depth > 0 && recs.Next(r)) {
      // Sheets may point into one another; the work stays proportional to the data.
      if ((scanned_ += r.data.size() + 4) > 4 * uint64_t(s_.size()) + 65536)
        return Damaged("工作表的位置互相重叠");
      if (r.type == kBof) {
        ++depth;
        continue;
      }
      if (r.type == kEof) {
        --depth;
        continue;
      }
      if (depth != 1) continue;
      // A text result is announced by its formula and follows in a STRING record (after the
      // shared-formula, array or table record of the formula, if any). Without it the file holds
      // no value for the cell.
      if (pending && r.type != kString && r.type != kShrFmla && r.type != kArray &&
          r.type != kTable && r.type != kContinue) {
        pending = false;
        if (!MarkUnknown(sheet, pendingRow, pendingCol)) return false;
      }
      if (waiting && r.type != kShrFmla) {  // no shared expression found: the stored number
        waiting = false;
        if (!NumberFormula(sheet, waitingRecord, {})) return false;
      }
      const std::string_view d = r.data;
      switch (r.type) {
        case kNumber:
          if (d.size() < 14) return Damaged("数值单元格记录不完整");
          double v;
          std::memcpy(&v, d.data() + 6, 8);
          if (!Put(sheet, d, Number(v, U16(d, 4)))) return false;
          break;
        case kRk:
          if (d.size() < 10) return Damaged("数值单元格记录不完整");
          if (!Put(sheet, d, Number(RkValue(U32(d, 6)), U16(d, 4)))) return false;
          break;
        case kMulRk: {
          if (d.size() < 6) return Damaged("数值单元格记录不完整");
          const uint16_t row = U16(d, 0), first = U16(d, 2);
          const size_t n = (d.size() - 6) / 6;
          for (size_t i = 0; i < n; ++i) {
            const size_t at = 4 + 6 * i;
            if (!wb_->Put(sheet, uint32_t(row) + 1, uint32_t(first) + 1 + uint32_t(i),
                          Number(RkValue(U32(d, at + 2)), U16(d, at)))) {
              limit_ = true;
              return false;
            }
          }
          break;
        }
        case kLabelSst: {
          if (d.size() < 10) return Damaged("文字单元格记录不完整");
          const uint32_t i = U32(d, 6);
          if (i >= sst_.size()) return Damaged("共享字符串的序号超出范围");
          if (!wb_->Put(sheet, uint32_t(U16(d, 0)) + 1, uint32_t(U16(d, 2)) + 1, sst_[i])) {
            limit_ = true;
            return false;
          }
          break;
        }
        case kLabel:
        case kRString: {
          if (d.size() < 8) return Damaged("文字单元格记录不完整");
          auto parts = recs.Continuations(d.substr(6));
          Continued c(std::move(parts));
          std::string text;
          if (!String(c, false, text)) return Damaged("文字单元格记录不完整");
          if (!Put(sheet, d, text)) return false;
          break;
        }
        case kBoolErr:
          if (d.size() < 8) return Damaged("逻辑值单元格记录不完整");
          if (!Put(sheet, d, d[7] ? ErrorText(uint8_t(d[6])) : (d[6] ? "TRUE" : "FALSE")))
            return false;
          break;
        case kFormula: {
          if (d.size() < 20) return Damaged("公式单元格记录不完整");
          pending = false;
          if (U16(d, 12) != 0xFFFF) {
            const std::string_view e =
                d.size() >= 22 ? d.substr(22, std::min<size_t>(U16(d, 20), d.size() - 22))
                               : std::string_view();
            if (e.size() == 5 && e[0] == 0x01) {  // a cell of a shared formula
              const uint32_t anchor = uint32_t(U16(e, 1)) << 16 | U16(e, 3);
              auto it = shared.find(anchor);
              if (it == shared.end()) {
                waiting = true;
                waitingRecord = d;
                waitingAnchor = anchor;
              } else if (!NumberFormula(sheet, d, it->second)) {
                return false;
              }
              break;
            }
            if (!NumberFormula(sheet, d, e)) return false;
          } else if (d[6] == 0) {
            pending = true;
            pendingRow = U16(d, 0);
            pendingCol = U16(d, 2);
          } else if (d[6] == 1) {
            if (!Put(sheet, d, d[8] ? "TRUE" : "FALSE")) return false;
          } else if (d[6] == 2) {
            if (!Put(sheet, d, ErrorText(uint8_t(d[8])))) return false;
          }
          break;
        }
        case kShrFmla: {
          if (d.size() < 10) break;
          const std::string_view e = d.substr(10, std::min<size_t>(U16(d, 8), d.size() - 10));
          const uint32_t anchor = uint32_t(U16(d, 0)) << 16 | uint8_t(d[4]);
          // Only an expression that yields text changes what its cells read; the others keep
          // their stored numbers, so a sheet of many shared ranges costs no memory for them.
          std::vector<Token> tokens;
          if (Tokens(e, biff5_, tokens) && YieldsText(e, tokens)) shared[anchor] = e;
          if (waiting) {
            waiting = false;
            if (!NumberFormula(sheet, waitingRecord, waitingAnchor == anchor ? e : std::string_view()))
              return false;
          }
          break;
        }
        case kString: {
          auto parts = recs.Continuations(d);
          if (!pending) break;
          pending = false;
          Continued c(std::move(parts));
          std::string text;
          if (!String(c, false, text)) return Damaged("公式结果的文字不完整");
          if (!wb_->Put(sheet, uint32_t(pendingRow) + 1, uint32_t(pendingCol) + 1, text)) {
            limit_ = true;
            return false;
          }
          break;
        }
        default:
          break;
      }
    }
    if (depth > 0) return Damaged(recs.damaged ? "工作表数据被截断" : "工作表数据没有结束记录");
    if (pending && !MarkUnknown(sheet, pendingRow, pendingCol)) return false;
    if (waiting && !NumberFormula(sheet, waitingRecord, {})) return false;
    return true;
  }

  std::string_view s_;
  bool biff5_;
  std::unique_ptr<Workbook> wb_ = std::make_unique<Workbook>();
  std::vector<SheetRef> sheets_;
  std::vector<Workbook::TextRef> sst_;
  std::vector<NumberKind> xfKind_;
  uint16_t codePage_ = 1252;
  bool date1904_ = false;
  bool limit_ = false;
  std::string why_;
  uint64_t scanned_ = 0;
};

}  // namespace

std::unique_ptr<Workbook> ReadXls(std::string_view bytes, std::string* error) {
  CompoundFile cf;
  if (!cf.Open(bytes, error)) return nullptr;
  // Encrypted Office files (a password-protected .xlsx among them) are compound files holding
  // the encrypted package.
  if (cf.HasStream("EncryptedPackage") || cf.HasStream("EncryptionInfo")) {
    if (error) *error = "工作簿已加密（设有密码保护），不能读取。请在 Excel 中取消密码保护并保存后再导入";
    return nullptr;
  }
  std::string stream;
  bool biff5 = false;
  if (cf.HasStream("Workbook")) {
    if (!cf.ReadStream("Workbook", stream, error)) return nullptr;
  } else if (cf.HasStream("Book")) {
    if (!cf.ReadStream("Book", stream, error)) return nullptr;
    biff5 = true;
  } else {
    if (error) *error = "文件不是Excel工作簿（复合文档中没有工作簿数据）";
    return nullptr;
  }
  // The version in the first BOF record: 0x0600 BIFF8, 0x0500 BIFF5/BIFF7.
  if (stream.size() >= 6 && U16(stream, 0) == kBof) {
    const uint16_t version = U16(stream, 4);
    if (version == 0x0500) biff5 = true;
    else if (version == 0x0600) biff5 = false;
  }
  return XlsReader(stream, biff5).Read(error);
}

}  // namespace tl::excel
