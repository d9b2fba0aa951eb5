// The .xlsx reader: the zip archive through our own zip reader, each part inflated in chunks
// straight into libxml2's SAX parser (push mode), so no part is ever held whole in memory. The
// limits are checked as the data arrives: a part whose recorded size exceeds what is left of
// the inflation budget is refused before it is inflated, a part that inflates beyond its
// recorded size stops the zip reader, and the row, column, cell and text limits are checked
// cell by cell. Parts read: the package relationships, the workbook and its relationships,
// the styles (number formats, for dates), the shared strings and the worksheets.
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <cctype>
#include <map>

#include "tenderloom/base/number_text.h"
#include "tenderloom/base/xml_bounds.h"
#include "tenderloom/base/text_util.h"
#include "tenderloom/excel/cell_format.h"
#include "tenderloom/excel/workbook.h"
#include "tenderloom/projectfiles/zip_archive.h"

namespace tl::excel {

namespace {

using Attrs = const xmlChar**;

// Finds an attribute by local name in libxml2's SAX2 attribute array, where each attribute takes
// five slots: local name, prefix, URI, then value start and value end. The value is not
// nul-terminated, so it is cut from slots 3 and 4. Any namespace prefix is ignored, so "r:id"
// matches "id". An absent attribute gives an empty view.
std::string_view Attr(Attrs a, int n, std::string_view local) {
  for (int i = 0; i < n; ++i)
    if (local == reinterpret_cast<const char*>(a[5 * i])) {
      const char* b = reinterpret_cast<const char*>(a[5 * i + 3]);
      const char* e = reinterpret_cast<const char*>(a[5 * i + 4]);
      return std::string_view(b, size_t(e - b));
    }
  return {};
}

// Value of one hexadecimal digit in either case; -1 tells the caller the character is not a hex
// digit.
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Texts of the format may carry characters XML cannot as _xHHHH_ (a UTF-16 unit), such as
// _x000D_ for a carriage return.
void DecodeEscapes(std::string& s) {
  // Most texts hold no escape, and those are left untouched without building a copy.
  if (s.find("_x") == std::string::npos) return;
  std::string out;
  out.reserve(s.size());
  // Returns the UTF-16 unit of a complete seven-character `_xHHHH_` at i, or -1 when there is
  // none, so a stray "_x" is copied through as plain text.
  auto unitAt = [&](size_t i) -> int {
    if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return -1;
    int v = 0;
    for (size_t k = 2; k < 6; ++k) {
      int h = Hex(s[i + k]);
      if (h < 0) return -1;
      v = v * 16 + h;
    }
    return v;
  };
  for (size_t i = 0; i < s.size();) {
    int u = unitAt(i);
    if (u < 0) {
      out.push_back(s[i++]);
      continue;
    }
    i += 7;
    char32_t c = char32_t(u);
    // A high surrogate joins the following escape when that one is a low surrogate. For example,
    // _xD83D__xDE00_ gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Without a low surrogate it
    // becomes U+FFFD, and the next escape is left to be read on its own.
    if (u >= 0xD800 && u <= 0xDBFF) {
      int lo = unitAt(i);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        c = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(lo) - 0xDC00);
        i += 7;
      } else {
        c = 0xFFFD;
      }
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(c, out);
  }
  s.swap(out);
}

// Receives the element events of one part. Names arrive as local names, without prefix or
// namespace. Once `error` is non-empty, no further events reach the handler and the parse is
// stopped.
class Handler {
 public:
  virtual ~Handler() = default;
  virtual void Start(std::string_view name, Attrs attrs, int n) = 0;
  virtual void End(std::string_view name) = 0;
  virtual void Chars(const char*, size_t) {}
  std::string error;  // set to stop the parse
};

// The push context is created without user data, so libxml2 passes the parser context as ctx, and
// the handler comes from its _private field. The error is checked again after Start so that a
// limit hit inside this element stops the parser at once.
void OnStart(void* ctx, const xmlChar* local, const xmlChar*, const xmlChar*, int, const xmlChar**,
             int n, int, const xmlChar** attrs) {
  auto* p = static_cast<xmlParserCtxtPtr>(ctx);
  auto* h = static_cast<Handler*>(p->_private);
  if (h->error.empty()) h->Start(reinterpret_cast<const char*>(local), attrs, n);
  if (!h->error.empty()) xmlStopParser(p);
}
void OnEnd(void* ctx, const xmlChar* local, const xmlChar*, const xmlChar*) {
  auto* p = static_cast<xmlParserCtxtPtr>(ctx);
  auto* h = static_cast<Handler*>(p->_private);
  if (h->error.empty()) h->End(reinterpret_cast<const char*>(local));
  if (!h->error.empty()) xmlStopParser(p);
}
// Character data may arrive split over several calls, so handlers append rather than assign.
void OnChars(void* ctx, const xmlChar* s, int len) {
  auto* p = static_cast<xmlParserCtxtPtr>(ctx);
  auto* h = static_cast<Handler*>(p->_private);
  if (h->error.empty() && len > 0) h->Chars(reinterpret_cast<const char*>(s), size_t(len));
}
// Called for any DOCTYPE with an internal subset. The part is refused there, before any entity
// declaration in it can be used.
void OnDtd(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* p = static_cast<xmlParserCtxtPtr>(ctx);
  static_cast<Handler*>(p->_private)->error = "工作簿已损坏：部件中含有文档类型定义";
  xmlStopParser(p);
}
// Parser messages are dropped. Failure is detected from xmlParseChunk's return value and the
// context's wellFormed flag.
void OnError(void*, xmlErrorPtr) {}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Holds the open zip and an inflation budget shared by every part parsed through it. Open must
// succeed before Has or Parse are used.
class Package {
 public:
  explicit Package(std::string_view bytes) : zip_(ZipSignatures{}), bytes_(bytes) {}

  bool Open(std::string* error) {
    std::string zerr;
    if (!zip_.OpenMemory(bytes_, &zerr)) {
      if (error) *error = "工作簿已损坏：压缩包的目录不正确";
      return false;
    }
    // Part names are matched without regard to case. When two entries differ only in case, emplace
    // keeps the first.
    for (size_t i = 0; i < zip_.Entries().size(); ++i)
      byName_.emplace(Lower(zip_.Entries()[i].name), i);
    return true;
  }
  bool Has(const std::string& part) const { return byName_.count(Lower(part)) > 0; }

  // Streams one part through the parser. False with `error` on a limit, a damaged part or a
  // handler's error.
  bool Parse(const std::string& part, Handler& h, std::string* error) {
    auto it = byName_.find(Lower(part));
    if (it == byName_.end()) {
      if (error) *error = "工作簿已损坏：缺少部件 " + part;
      return false;
    }
    const ZipEntry& e = zip_.Entries()[it->second];
    if (e.Encrypted()) {
      if (error) *error = "工作簿已损坏：部件被加密";
      return false;
    }
    // The recorded size is checked against what the earlier parts left of the budget, so an
    // oversized part is refused before anything is inflated.
    if (e.uncompressedSize > budget_) {
      if (error) *error = TooLarge();
      return false;
    }
    xmlSAXHandler sax{};
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = OnStart;
    sax.endElementNs = OnEnd;
    sax.characters = OnChars;
    sax.cdataBlock = OnChars;
    sax.internalSubset = OnDtd;
    sax.serror = OnError;
    xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr);
    if (!ctxt) {
      if (error) *error = "工作簿太大，不能读取：内存不足";
      return false;
    }
    ctxt->_private = &h;
    xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    bool parseFailed = false;
    std::string zerr;
    // Each piece is looked over before the parser gets it (see base/xml_bounds.h).
    XmlAttributeBound bound;
    // Marks a part refused by the bound check. It also returns false so that the zip reader stops.
    auto refused = [&] {
      h.error = XmlRefusedMessage(part, bound.reason());
      parseFailed = true;
      return false;
    };
    bool ok = zip_.Extract(
        it->second, "",
        [&](const char* p, size_t n) {
          // Emptying the budget is what makes the error branch below report the size limit rather
          // than a damaged part.
          if (n > budget_) {
            budget_ = 0;
            return false;
          }
          budget_ -= n;
          if (!bound.Feed(p, n)) return refused();
          // A handler error also stops extraction, so the rest of a part is not inflated after a
          // limit is hit.
          if (xmlParseChunk(ctxt, p, int(n), 0) != 0 || !h.error.empty()) {
            parseFailed = true;
            return false;
          }
          return true;
        },
        &zerr);
    // Only after every chunk has been fed is the bound asked about what it saw last, and only then
    // is the final chunk with terminate=1 sent.
    if (ok && !bound.Finish()) ok = refused();
    if (ok && xmlParseChunk(ctxt, nullptr, 0, 1) != 0) parseFailed = true;
    ok = ok && !parseFailed && ctxt->wellFormed && h.error.empty();
    // In SAX mode no tree should be built, but any document the context holds is freed before the
    // context itself.
    if (ctxt->myDoc) xmlFreeDoc(ctxt->myDoc);
    xmlFreeParserCtxt(ctxt);
    if (ok) return true;
    // Messages are chosen in order of specificity: the handler's own message first, then an
    // exhausted budget, then malformed XML, and otherwise a failed inflation.
    if (error) {
      if (!h.error.empty())
        *error = h.error;
      else if (budget_ == 0)
        *error = TooLarge();
      else if (parseFailed)
        *error = "工作簿已损坏：部件 " + part + " 不是正确的 XML";
      else
        *error = "工作簿已损坏：部件 " + part + " 的压缩数据不正确";
    }
    return false;
  }

  // Shifting by 20 expresses the byte limit in mebibytes; a limit of 268435456 bytes would read
  // 256.
  static std::string TooLarge() {
    return "工作簿太大，不能读取：解压后超过 " + std::to_string(kMaxInflatedBytes >> 20) + " MB";
  }

 private:
  ZipReader zip_;
  std::string_view bytes_;
  // Lower-cased part name mapped to the entry index in the zip's directory.
  std::map<std::string, size_t> byName_;
  // Counts down across all Parse calls on this package, so the limit applies to the workbook as a
  // whole, not to each part.
  uint64_t budget_ = kMaxInflatedBytes;
};

// The folder of a part ("xl/" for "xl/workbook.xml") and a target resolved against it.
std::string FolderOf(const std::string& part) {
  size_t slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}
// A target starting with '/' is taken from the package root; any other target is taken from the
// folder. "." and empty segments are dropped, and ".." removes the previous segment. For example,
// "xl/worksheets/" with "../sharedStrings.xml" gives "xl/sharedStrings.xml". A ".." at the root is
// dropped, so the path can never climb out of the package.
std::string Resolve(const std::string& folder, std::string_view target) {
  std::string path = (!target.empty() && target[0] == '/') ? std::string(target.substr(1))
                                                            : folder + std::string(target);
  std::vector<std::string> segs;
  size_t start = 0;
  // The `<=` lets the last segment be taken when no '/' follows it; start then moves past the end
  // and the loop stops.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string seg = path.substr(start, end - start);
    if (seg == "..") {
      if (!segs.empty()) segs.pop_back();
    } else if (!seg.empty() && seg != ".") {
      segs.push_back(seg);
    }
    start = end + 1;
  }
  std::string out;
  for (size_t i = 0; i < segs.size(); ++i) out += (i ? "/" : "") + segs[i];
  return out;
}

struct Rel {
  std::string type, target;
};

class RelsHandler : public Handler {
 public:
  std::map<std::string, Rel> rels;
  void Start(std::string_view name, Attrs a, int n) override {
    // External targets point outside the package and are never read. If an Id appears twice, the
    // later relationship replaces the earlier one.
    if (name != "Relationship" || Attr(a, n, "TargetMode") == "External") return;
    rels[std::string(Attr(a, n, "Id"))] = Rel{std::string(Attr(a, n, "Type")),
                                               std::string(Attr(a, n, "Target"))};
  }
  void End(std::string_view) override {}
};

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

class WorkbookHandler : public Handler {
 public:
  // The sheet name together with the relationship id that leads to its part.
  struct SheetRef {
    std::string name, rid;
  };
  std::vector<SheetRef> sheets;
  bool date1904 = false;
  void Start(std::string_view name, Attrs a, int n) override {
    if (name == "sheet") {
      // Sheets are counted as they arrive, and the parse stops at the first sheet over the limit.
      if (sheets.size() >= kMaxSheets) {
        error = "工作簿太大，不能读取：工作表超过 " + std::to_string(kMaxSheets) + " 张";
        return;
      }
      sheets.push_back({std::string(Attr(a, n, "name")), std::string(Attr(a, n, "id"))});
    } else if (name == "workbookPr") {
      std::string_view v = Attr(a, n, "date1904");
      date1904 = v == "1" || v == "true";
    }
  }
  void End(std::string_view) override {}
};

class StylesHandler : public Handler {
 public:
  // Custom number format codes keyed by numFmtId; ids outside 0 to 99999 or not numeric are
  // skipped.
  std::map<int, std::string> formats;
  // The numFmtId of each cell format, in order, so that a cell's "s" attribute indexes this list.
  // Only xf elements inside cellXfs count, which leaves out the cellStyleXfs list. Entries past
  // 65536 are dropped, and cells that point at them fall back to plain numbers.
  std::vector<int> xfFormat;
  void Start(std::string_view name, Attrs a, int n) override {
    if (name == "numFmt") {
      int64_t id = 0;
      if (TryStrToInt(Attr(a, n, "numFmtId"), id) && id >= 0 && id < 100000)
        formats[int(id)] = std::string(Attr(a, n, "formatCode"));
    } else if (name == "cellXfs") {
      // The flag is set here and cleared in End, so it scopes which xf elements are recorded.
      inCellXfs_ = true;
    } else if (name == "xf" && inCellXfs_) {
      int64_t id = 0;
      if (!TryStrToInt(Attr(a, n, "numFmtId"), id)) id = 0;
      if (xfFormat.size() < 65536) xfFormat.push_back(int(id));
    }
  }
  void End(std::string_view name) override {
    if (name == "cellXfs") inCellXfs_ = false;
  }

 private:
  bool inCellXfs_ = false;
};

// Collects the text of <t> elements inside a string item (<si>) or an inline string (<is>),
// leaving out phonetic runs (<rPh>).
class RichText {
 public:
  void Start(std::string_view name) {
    // A counter rather than a flag, so that nested phonetic elements are undone one level at a
    // time.
    if (name == "rPh") ++phonetic_;
    else if (name == "t" && !phonetic_) inT_ = true;
  }
  void End(std::string_view name) {
    if (name == "rPh" && phonetic_) --phonetic_;
    else if (name == "t") inT_ = false;
  }
  void Chars(const char* p, size_t n) {
    if (inT_) text.append(p, n);
  }
  void Reset() {
    text.clear();
    inT_ = false;
    phonetic_ = 0;
  }
  std::string text;

 private:
  bool inT_ = false;
  int phonetic_ = 0;
};

class SharedStringsHandler : public Handler {
 public:
  explicit SharedStringsHandler(Workbook& wb) : wb_(wb) {}
  // One reference per string item, in document order, so a cell's "s" value is an index into this
  // list. Empty items are added too, which keeps the indices aligned.
  std::vector<Workbook::TextRef> refs;
  void Start(std::string_view name, Attrs, int) override {
    if (name == "si") {
      inSi_ = true;
      rich_.Reset();
    } else if (inSi_) {
      rich_.Start(name);
    }
  }
  void End(std::string_view name) override {
    if (name != "si") {
      if (inSi_) rich_.End(name);
      return;
    }
    inSi_ = false;
    DecodeEscapes(rich_.text);
    Workbook::TextRef ref;
    // Each string is stored in the workbook once, when it is read; cells that use it share the
    // same reference.
    if (!wb_.AddText(rich_.text, ref)) {
      error = "工作簿太大，不能读取：" + wb_.LimitError();
      return;
    }
    refs.push_back(ref);
  }
  void Chars(const char* p, size_t n) override {
    if (inSi_) rich_.Chars(p, n);
  }

 private:
  Workbook& wb_;
  RichText rich_;
  bool inSi_ = false;
};

// "AB12" -> column 28, row 12; false when it is not a cell reference.
bool ParseRef(std::string_view ref, uint64_t& row, uint64_t& col) {
  // Letters become a base-26 number with A = 1: for "AB12", A gives 1, then 1 * 26 + 2 = 28. At
  // most four letters are read, so a fifth letter fails the digit test below.
  size_t i = 0;
  col = 0;
  while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i])) && i < 4)
    col = col * 26 + uint64_t(std::toupper(static_cast<unsigned char>(ref[i++])) - 'A' + 1);
  if (i == 0 || i == ref.size()) return false;
  row = 0;
  for (; i < ref.size(); ++i) {
    // Checking the row before each multiplication keeps it far below overflow, and any non-digit
    // makes the reference invalid.
    if (!std::isdigit(static_cast<unsigned char>(ref[i])) || row > 100'000'000) return false;
    row = row * 10 + uint64_t(ref[i] - '0');
  }
  return true;
}

// Turns the cells inside sheetData into texts placed in one sheet. It reads the shared strings and
// cell kinds, so both must be complete before a sheet is parsed. Row and column carry over from
// element to element, which fills in positions left out of the file.
class SheetHandler : public Handler {
 public:
  SheetHandler(Workbook& wb, Workbook::Sheet& sheet, const std::vector<Workbook::TextRef>& sst,
               const std::vector<NumberKind>& xfKind, bool date1904)
      : wb_(wb), sheet_(sheet), sst_(sst), xfKind_(xfKind), date1904_(date1904) {}

  void Start(std::string_view name, Attrs a, int n) override {
    if (name == "sheetData") {
      inData_ = true;
    } else if (!inData_) {
      return;
    } else if (name == "row") {
      int64_t r = 0;
      // A row without a valid "r" follows the previous one. The column restarts at 0 so the first
      // cell without a reference lands in column 1.
      row_ = TryStrToInt(Attr(a, n, "r"), r) && r > 0 ? uint64_t(r) : row_ + 1;
      col_ = 0;
    } else if (name == "c") {
      inCell_ = true;
      uint64_t r = 0, c = 0;
      std::string_view ref = Attr(a, n, "r");
      // An explicit reference overrides both row and column. A reference that is present but
      // cannot be parsed stops the parse, and the message quotes at most 20 characters of it.
      if (!ref.empty()) {
        if (!ParseRef(ref, r, c)) {
          error = "工作簿已损坏：单元格位置不正确（" + std::string(ref.substr(0, 20)) + "）";
          return;
        }
        row_ = r;
        col_ = c;
      } else {
        ++col_;
        if (row_ == 0) row_ = 1;
      }
      type_ = Attr(a, n, "t");
      int64_t s = 0;
      // A missing or negative style becomes 0. An index past the known formats is handled in
      // PutCell.
      style_ = TryStrToInt(Attr(a, n, "s"), s) && s >= 0 ? size_t(s) : 0;
      value_.clear();
      inV_ = false;
      inInline_ = false;
      hasFormula_ = false;
      hasValue_ = false;
      rich_.Reset();
    } else if (inCell_) {
      // hasValue_ records that a <v> element was present even when it is empty, which separates a
      // formula with an empty cached result from one with no result at all.
      if (name == "v") inV_ = hasValue_ = true;
      else if (name == "f") hasFormula_ = true;
      else if (name == "is") inInline_ = true;
      else if (inInline_) rich_.Start(name);
    }
  }

  void End(std::string_view name) override {
    if (name == "sheetData") {
      inData_ = false;
    } else if (!inCell_) {
      return;
    } else if (name == "v") {
      inV_ = false;
    } else if (name == "is") {
      inInline_ = false;
    } else if (name == "c") {
      inCell_ = false;
      PutCell();
    } else if (inInline_) {
      rich_.End(name);
    }
  }

  void Chars(const char* p, size_t n) override {
    if (inV_) value_.append(p, n);
    else if (inInline_) rich_.Chars(p, n);
  }

 private:
  bool Put(Workbook::TextRef ref) {
    // Limits are tested on the 64-bit position before narrowing, so a huge row cannot wrap into
    // range. The messages follow the same order: rows, then columns, then the workbook's own
    // limit.
    if (row_ > kMaxRows || col_ > kMaxCols || !wb_.Put(sheet_, uint32_t(row_), uint32_t(col_), ref)) {
      if (row_ > kMaxRows)
        error = "工作簿太大，不能读取：工作表 [" + sheet_.name + "] 的行数超过 " +
                std::to_string(kMaxRows) + " 行";
      else if (col_ > kMaxCols)
        error = "工作簿太大，不能读取：工作表 [" + sheet_.name + "] 的列数超过 " +
                std::to_string(kMaxCols) + " 列";
      else
        error = "工作簿太大，不能读取：" + wb_.LimitError();
      return false;
    }
    return true;
  }
  void PutText(std::string text) {
    // Empty text is not stored; the cell is simply left blank.
    if (text.empty()) return;
    Workbook::TextRef ref;
    if (!wb_.AddText(text, ref)) {
      error = "工作簿太大，不能读取：" + wb_.LimitError();
      return;
    }
    Put(ref);
  }
  void PutCell() {
    if (type_ == "inlineStr") {
      DecodeEscapes(rich_.text);
      PutText(std::move(rich_.text));
      return;
    }
    // A formula saved without its result (a writer that leaves calculating to the reader): the
    // sheet shows a value the file does not hold.
    if (hasFormula_ && !hasValue_) {
      // Positions are clamped to one past the limit so the 32-bit conversion cannot wrap; a
      // position past a limit stays past it.
      const uint32_t r = uint32_t(std::min<uint64_t>(row_, uint64_t(kMaxRows) + 1));
      const uint32_t c = uint32_t(std::min<uint64_t>(col_, uint64_t(kMaxCols) + 1));
      if (!wb_.MarkUnknown(sheet_, r, c)) error = "工作簿太大，不能读取：" + wb_.LimitError();
      return;
    }
    if (value_.empty()) return;  // an empty cell
    if (type_ == "s") {
      int64_t i = -1;
      // The index must be a whole number inside the shared-string list that has already been read;
      // anything else marks the workbook as damaged.
      if (!TryStrToInt(value_, i) || i < 0 || uint64_t(i) >= sst_.size()) {
        error = "工作簿已损坏：共享字符串的序号超出范围";
        return;
      }
      Put(sst_[size_t(i)]);
    } else if (type_ == "str" || type_ == "e" || type_ == "d") {
      DecodeEscapes(value_);
      PutText(value_);
    } else if (type_ == "b") {
      // Booleans are stored as the words TRUE and FALSE. Any value other than "1" or "true" counts
      // as false.
      PutText(value_ == "1" || value_ == "true" ? "TRUE" : "FALSE");
    } else {
      double v = 0;
      // A cell with no type, or "n", holds a number. A value that does not parse as one is kept as
      // its raw text.
      if (!TryStrToFloat(value_, v)) {
        PutText(value_);
        return;
      }
      // The cell's format kind decides how the number is written. A style with no known format is
      // written as a plain number.
      PutText(NumberText(v, style_ < xfKind_.size() ? xfKind_[style_] : NumberKind::Number,
                         date1904_));
    }
  }

  Workbook& wb_;
  Workbook::Sheet& sheet_;
  // Shared-string references in item order, indexed by the cell's "s" value.
  const std::vector<Workbook::TextRef>& sst_;
  // Kind of each cell format, indexed by the cell's "s" attribute.
  const std::vector<NumberKind>& xfKind_;
  bool date1904_;
  bool inData_ = false, inCell_ = false, inV_ = false, inInline_ = false;
  bool hasFormula_ = false, hasValue_ = false;
  // Current position, 1-based. Zero means no row or column has been seen yet.
  uint64_t row_ = 0, col_ = 0;
  std::string type_;
  size_t style_ = 0;
  std::string value_;
  RichText rich_;
};

const char* kOfficeDocument = "/officeDocument";

}  // namespace

// Parses the package relationships, then the workbook and its relationships, then styles and
// shared strings, and finally each worksheet in workbook order. Every part draws on the same
// inflation budget. Any failure returns nullptr, with `error` set when it is given.
std::unique_ptr<Workbook> ReadXlsx(std::string_view bytes, std::string* error) {
  // Makes sure libxml2 is initialised before any parser context is created.
  xmlInitParser();
  Package pkg(bytes);
  if (!pkg.Open(error)) return nullptr;
  // The workbook part, named by the package relationships.
  std::string workbookPart = "xl/workbook.xml";
  if (pkg.Has("_rels/.rels")) {
    RelsHandler root;
    if (!pkg.Parse("_rels/.rels", root, error)) return nullptr;
    // Relationships are visited in order of id, so if several point to an office document, the one
    // with the greatest id wins.
    for (const auto& [id, rel] : root.rels)
      if (EndsWith(rel.type, kOfficeDocument)) workbookPart = Resolve("", rel.target);
  }
  if (!pkg.Has(workbookPart)) {
    if (error) *error = "文件不是Excel工作簿（压缩包中没有工作簿部件）";
    return nullptr;
  }
  WorkbookHandler book;
  if (!pkg.Parse(workbookPart, book, error)) return nullptr;
  const std::string folder = FolderOf(workbookPart);
  // The workbook's relationships sit beside it in a "_rels" folder; for "xl/workbook.xml" that is
  // "xl/_rels/workbook.xml.rels".
  const std::string relsPart = folder + "_rels/" + workbookPart.substr(folder.size()) + ".rels";
  RelsHandler rels;
  if (pkg.Has(relsPart) && !pkg.Parse(relsPart, rels, error)) return nullptr;

  auto wb = std::make_unique<Workbook>();
  std::vector<NumberKind> xfKind;
  std::vector<Workbook::TextRef> sst;
  // Styles and shared strings are read before any sheet, because SheetHandler holds references to
  // both lists.
  for (const auto& [id, rel] : rels.rels) {
    const std::string part = Resolve(folder, rel.target);
    if (EndsWith(rel.type, "/styles") && pkg.Has(part)) {
      StylesHandler styles;
      if (!pkg.Parse(part, styles, error)) return nullptr;
      // A format that the styles part does not define is looked up by its id alone; the false
      // argument says no code was given.
      for (int f : styles.xfFormat) {
        auto it = styles.formats.find(f);
        xfKind.push_back(it == styles.formats.end() ? KindOfFormat(f, {}, false)
                                                    : KindOfFormat(f, it->second, true));
      }
    } else if (EndsWith(rel.type, "/sharedStrings") && pkg.Has(part)) {
      SharedStringsHandler strings(*wb);
      if (!pkg.Parse(part, strings, error)) return nullptr;
      sst = std::move(strings.refs);
    }
  }
  for (const auto& ref : book.sheets) {
    auto it = rels.rels.find(ref.rid);
    // Chart sheets and dialog sheets hold no cells to import.
    if (it == rels.rels.end() || !EndsWith(it->second.type, "/worksheet")) continue;
    // The sheet is added before its part is looked for, so a sheet whose part is missing still
    // appears, with no cells.
    Workbook::Sheet* sheet = wb->AddSheet(ref.name);
    if (!sheet) {
      if (error) *error = "工作簿太大，不能读取：" + wb->LimitError();
      return nullptr;
    }
    const std::string part = Resolve(folder, it->second.target);
    if (!pkg.Has(part)) continue;
    SheetHandler h(*wb, *sheet, sst, xfKind, book.date1904);
    if (!pkg.Parse(part, h, error)) return nullptr;
  }
  // Called once, after every sheet has been parsed.
  wb->Finish();
  return wb;
}

}  // namespace tl::excel
