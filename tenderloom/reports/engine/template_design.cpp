/*
 * Edits a report template by rewriting its XML text and keeps an undo history of whole texts. Each
 * edit first checks the selection against the parsed ReportTemplate, then parses the current text
 * into a Dom, finds the matching XML element by position, changes attributes or content,
 * serialises the result and passes it to Commit. Commit reloads the text with LoadTemplateText and
 * keeps it only if the engine accepts it, so every state in states_ loads. The position lookup
 * relies on the reader keeping document order: pages are the root's page elements, bands are a
 * page's band elements, and objects are every element child of a band.
 */
#include "tenderloom/reports/engine/template_design.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>

#include "tenderloom/base/files.h"
#include "tenderloom/base/own_place.h"

namespace tl::reports {

namespace {

// Two lengths within half the written precision count as equal, so 20 and 20.004 match but 20 and
// 20.01 do not.
constexpr double kEps = 0.005;  // lengths are written to 0.01 mm

bool Same(double a, double b) {
  return std::fabs(a - b) < kEps;
}

const xmlChar* X(const char* s) {
  return reinterpret_cast<const xmlChar*>(s);
}

std::string NodeName(xmlNodePtr n) {
  return n ? reinterpret_cast<const char*>(n->name) : "";
}

// Blank means only space, tab, newline and carriage return, so an empty text node also counts as
// blank.
bool IsBlankText(xmlNodePtr n) {
  if (!n || n->type != XML_TEXT_NODE) return false;
  for (const xmlChar* c = n->content; c && *c; ++c)
    if (*c != ' ' && *c != '\t' && *c != '\n' && *c != '\r') return false;
  return true;
}

// With a name, only elements of that name are returned; without one, every element child is. Text
// and comment nodes never count, which keeps the indices in step with the reader's.
std::vector<xmlNodePtr> Elements(xmlNodePtr parent, const char* name = nullptr) {
  std::vector<xmlNodePtr> out;
  if (!parent) return out;
  for (xmlNodePtr c = parent->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && (!name || NodeName(c) == name)) out.push_back(c);
  return out;
}

// The template's XML, parsed the way the reader parses it (blanks kept as text nodes).
class Dom {
 public:
  // Blank text is kept so the serialised result preserves the file's layout. The bytes given here
  // have already passed LoadTemplateText's 64 MiB cap, so their size fits in an int.
  explicit Dom(const std::string& bytes) {
    doc_ = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "template", nullptr,
                         XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  }
  ~Dom() {
    if (doc_) xmlFreeDoc(doc_);
  }
  Dom(const Dom&) = delete;
  Dom& operator=(const Dom&) = delete;

  bool Ok() const { return doc_ && xmlDocGetRootElement(doc_); }
  xmlDocPtr Doc() { return doc_; }

  // An index out of range, or a missing parent, gives nullptr. BandNode and ObjectNode build on
  // this, so a bad page or band index also yields nullptr.
  xmlNodePtr PageNode(int page) {
    auto pages = Elements(xmlDocGetRootElement(doc_), "page");
    return page >= 0 && size_t(page) < pages.size() ? pages[size_t(page)] : nullptr;
  }
  xmlNodePtr BandNode(BandRef b) {
    auto bands = Elements(PageNode(b.page), "band");
    return b.band >= 0 && size_t(b.band) < bands.size() ? bands[size_t(b.band)] : nullptr;
  }
  xmlNodePtr ObjectNode(ObjectRef o) {
    auto objects = Elements(BandNode({o.page, o.band}));
    return o.object >= 0 && size_t(o.object) < objects.size() ? objects[size_t(o.object)]
                                                               : nullptr;
  }

  // The output starts with an XML declaration and is encoded as UTF-8. A failed dump yields an
  // empty string.
  std::string Serialize() {
    xmlChar* mem = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc_, &mem, &size, "UTF-8");
    std::string out(reinterpret_cast<const char*>(mem), size_t(size > 0 ? size : 0));
    xmlFree(mem);
    return out;
  }

 private:
  xmlDocPtr doc_ = nullptr;
};

void SetAttr(xmlNodePtr n, const char* name, const std::string& value) {
  xmlSetProp(n, X(name), X(value.c_str()));
}

// Sets an attribute, leaving it out when it is absent and the value is its default (so an edit
// adds no attribute that says nothing).
void SetAttrOrDefault(xmlNodePtr n, const char* name, const std::string& value,
                      const std::string& def) {
  // Setting font to the default family on an element without a font attribute writes nothing. On
  // an element that already has one, the attribute is overwritten with the default rather than
  // removed.
  if (value == def && !xmlHasProp(n, X(name))) return;
  SetAttr(n, name, value);
}

void RemoveAttr(xmlNodePtr n, const char* name) {
  if (xmlAttrPtr a = xmlHasProp(n, X(name))) xmlRemoveProp(a);
}

void SetLength(xmlNodePtr n, const char* name, double mm) {
  SetAttr(n, name, DesignLength(mm));
}

// The blank text before an element: its indentation ("\n" and spaces).
std::string IndentOf(xmlNodePtr n) {
  // For preceding text "\n\n    " this returns "\n    ", the part from the last newline on; a node
  // with no blank text before it gets a bare newline.
  if (n && n->prev && IsBlankText(n->prev)) {
    std::string s = reinterpret_cast<const char*>(n->prev->content);
    const size_t nl = s.rfind('\n');
    return nl == std::string::npos ? s : s.substr(nl);
  }
  return "\n";
}

// Adds `child` as the last element of `parent`, indented like its siblings.
void AppendIndented(xmlNodePtr parent, xmlNodePtr child) {
  auto siblings = Elements(parent);
  // With siblings present, the new element goes after the last one, preceded by a copy of that
  // sibling's indentation. The text that followed the last sibling, which is the closing tag's
  // indentation, now follows the new element.
  if (!siblings.empty()) {
    xmlNodePtr last = siblings.back();
    xmlNodePtr ws = xmlNewText(X(IndentOf(last).c_str()));
    xmlAddNextSibling(last, ws);
    xmlAddNextSibling(ws, child);
    return;
  }
  // For an empty parent indented "\n    ", the child gets "\n      " and the closing tag returns
  // to "\n    ".
  const std::string outer = IndentOf(parent);
  const std::string inner = outer + "  ";
  // Blank text inside an empty element is replaced by the indentation.
  while (parent->children && IsBlankText(parent->children)) {
    xmlNodePtr c = parent->children;
    xmlUnlinkNode(c);
    xmlFreeNode(c);
  }
  xmlAddChild(parent, xmlNewText(X(inner.c_str())));
  xmlAddChild(parent, child);
  xmlAddChild(parent, xmlNewText(X(outer.c_str())));
}

// Inserts `child` right after `sibling`, indented like it.
void InsertAfter(xmlNodePtr sibling, xmlNodePtr child) {
  xmlNodePtr ws = xmlNewText(X(IndentOf(sibling).c_str()));
  xmlAddNextSibling(sibling, ws);
  xmlAddNextSibling(ws, child);
}

// Removes an element and the indentation before it.
void RemoveElement(xmlNodePtr n) {
  // Dropping the indentation together with the element leaves no blank line where it stood.
  if (n->prev && IsBlankText(n->prev)) {
    xmlNodePtr ws = n->prev;
    xmlUnlinkNode(ws);
    xmlFreeNode(ws);
  }
  xmlUnlinkNode(n);
  xmlFreeNode(n);
}

// Every child is removed, elements and comments included. An empty text leaves the element empty.
void SetContent(xmlNodePtr n, std::string_view text) {
  while (n->children) {
    xmlNodePtr c = n->children;
    xmlUnlinkNode(c);
    xmlFreeNode(c);
  }
  if (!text.empty())
    xmlAddChild(n, xmlNewTextLen(reinterpret_cast<const xmlChar*>(text.data()),
                                 static_cast<int>(text.size())));
}

// Writes the form ReadObject parses. All four sides give "all", otherwise the set sides are listed
// in left, top, right, bottom order, and no sides give an empty string.
std::string FrameText(const FrameSides& f) {
  if (f.left && f.top && f.right && f.bottom) return "all";
  std::string s;
  auto add = [&](bool on, const char* side) {
    if (!on) return;
    if (!s.empty()) s += ',';
    s += side;
  };
  add(f.left, "left");
  add(f.top, "top");
  add(f.right, "right");
  add(f.bottom, "bottom");
  return s;
}

const char* HAlignText(HAlign a) {
  switch (a) {
    case HAlign::Center:
      return "center";
    case HAlign::Right:
      return "right";
    default:
      return "left";
  }
}

const char* VAlignText(VAlign a) {
  switch (a) {
    case VAlign::Center:
      return "center";
    case VAlign::Bottom:
      return "bottom";
    default:
      return "top";
  }
}

// A name no object of the template has: prefix + the lowest free number.
std::string FreshName(const ReportTemplate& t, const std::string& prefix) {
  // Names are collected from every page, so the result is unique in the whole template. With Memo1
  // and Memo3 taken, the prefix Memo gives Memo2.
  std::set<std::string> used;
  for (const ReportPageDesign& p : t.pages)
    for (const Band& b : p.bands)
      for (const ReportObject& o : b.objects) used.insert(o.name);
  for (int i = 1;; ++i) {
    std::string n = prefix + std::to_string(i);
    if (!used.count(n)) return n;
  }
}

}  // namespace

// Rounds to 0.01 mm and drops trailing zeros: 12.345 becomes "12.35" and 10 becomes "10". Fixed
// notation always writes two decimals, so only zeros after the point are stripped and 100 stays
// "100".
std::string DesignLength(double mm) {
  double v = std::round(mm * 100) / 100;
  // -0.001 rounds to -0, which compares equal to 0 and is replaced by +0, so it prints as "0".
  if (v == 0) v = 0;  // no "-0"
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  std::string s(buf, r.ptr);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// Table bands are every kind except page header, page footer and report title; the column edits
// look only at these.
bool TemplateDesign::IsTableBand(BandKind k) {
  return k != BandKind::PageHeader && k != BandKind::PageFooter && k != BandKind::ReportTitle;
}

bool TemplateDesign::Open(const std::string& path, std::string* error) {
  std::string bytes, why;
  if (!ReadWholeFile(path, bytes, &why)) {
    if (error) *error = path + ": 无法读取模板文件：" + why;
    return false;
  }
  return OpenBytes(std::move(bytes), path, error);
}

// template_ and the history change only after both parses succeed, so a failed open leaves any
// template already open untouched.
bool TemplateDesign::OpenBytes(std::string bytes, const std::string& path, std::string* error) {
  try {
    ReportTemplate t = LoadTemplateText(bytes, path);
    // The designer edits the XML itself: it must parse the same way here.
    Dom dom(bytes);
    if (!dom.Ok()) throw EReportError(path + ": the template is no well-formed XML");
    template_ = std::move(t);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
  path_ = path;
  // The history starts with the opened bytes as its only state. bytes is copied here before it is
  // moved into savedBytes_.
  states_ = {bytes};
  index_ = 0;
  savedBytes_ = std::move(bytes);
  error_.clear();
  return true;
}

const std::string& TemplateDesign::Bytes() const {
  static const std::string none;
  // The current state of the history, or an empty string before any successful open.
  return states_.empty() ? none : states_[index_];
}

bool TemplateDesign::Save(std::string* error) {
  if (!IsOpen()) {
    if (error) *error = "没有打开的模板";
    return false;
  }
  const std::string bytes = Bytes();
  try {
    // The current state is checked with the engine's loader again before anything is written.
    LoadTemplateText(bytes, path_);  // never write a template the engine cannot read
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
  std::string why;
  // The template is the program's file in its report folder: a link at its place (the writer
  // would write where it leads), another user's file or a file bound there is not written.
  PlaceRefusal refused;
  const std::string folder = std::filesystem::path(path_).parent_path().string();
  if (!WriteToOwnPlace(path_, bytes, folder.empty() ? "." : folder, {}, &refused, &why)) {
    if (error)
      *error = refused ? refused.Text("TENDERLOOM_HOME", "保存") : path_ + ": 保存失败：" + why;
    return false;
  }
  std::string back;
  // The file is read back and compared byte for byte, and savedBytes_ moves on only when they
  // match.
  if (!ReadWholeFile(path_, back, &why) || back != bytes) {
    if (error) *error = path_ + ": 保存后读回的内容不一致" + (why.empty() ? "" : "：" + why);
    return false;
  }
  savedBytes_ = bytes;
  return true;
}

// Undo and Redo move index_ and rebuild template_ from that state's bytes. states_ itself is
// unchanged, so an undone step can be redone.
bool TemplateDesign::Undo() {
  if (!CanUndo()) return false;
  --index_;
  template_ = LoadTemplateText(states_[index_], path_);
  return true;
}

bool TemplateDesign::Redo() {
  if (!CanRedo()) return false;
  ++index_;
  template_ = LoadTemplateText(states_[index_], path_);
  return true;
}

// Records the message in error_ and returns false, so an edit can return the call directly.
bool TemplateDesign::Fail(std::string why) {
  error_ = std::move(why);
  return false;
}

bool TemplateDesign::Commit(std::string bytes) {
  // Text identical to the current state counts as success and adds no step.
  if (bytes == Bytes()) {
    error_.clear();
    return true;  // nothing changed: no undo step
  }
  try {
    // template_ is assigned only when the load succeeds. On failure, states_, index_ and template_
    // stay as they were and error_ holds the loader's message.
    template_ = LoadTemplateText(bytes, path_);
  } catch (const std::exception& e) {
    // The edit would leave a template the engine cannot read: refused.
    return Fail(e.what());
  }
  // A new state drops the redo tail. With states A, B, C and index 1 after an undo, the history
  // becomes A, B, D with index 2.
  states_.resize(index_ + 1);
  states_.push_back(std::move(bytes));
  ++index_;
  error_.clear();
  return true;
}

// Page, BandAt and Object return nullptr for any index out of range. Their pointers point into
// template_, which every Commit, Undo, Redo or open replaces.
const ReportPageDesign* TemplateDesign::Page(int page) const {
  if (page < 0 || size_t(page) >= template_.pages.size()) return nullptr;
  return &template_.pages[size_t(page)];
}

const Band* TemplateDesign::BandAt(BandRef b) const {
  const ReportPageDesign* p = Page(b.page);
  if (!p || b.band < 0 || size_t(b.band) >= p->bands.size()) return nullptr;
  return &p->bands[size_t(b.band)];
}

const ReportObject* TemplateDesign::Object(ObjectRef o) const {
  const Band* b = BandAt({o.page, o.band});
  if (!b || o.object < 0 || size_t(o.object) >= b->objects.size()) return nullptr;
  return &b->objects[size_t(o.object)];
}

// ---- object edits ----

bool TemplateDesign::SetGeometry(ObjectRef o, double left, double top, double width,
                                 double height) {
  // The parsed model is checked first, then the XML node at the same position. top, width and
  // height are clamped at 0, but left is not, because the reader allows left down to minus the
  // page width.
  if (!Object(o)) return Fail("没有选中对象");
  Dom dom(Bytes());
  xmlNodePtr n = dom.ObjectNode(o);
  if (!n) return Fail("没有选中对象");
  SetLength(n, "left", left);
  SetLength(n, "top", std::max(0.0, top));
  SetLength(n, "width", std::max(0.0, width));
  SetLength(n, "height", std::max(0.0, height));
  return Commit(dom.Serialize());
}

bool TemplateDesign::MoveToBand(ObjectRef o, BandRef to, double left, double top,
                                ObjectRef* moved) {
  const ReportObject* obj = Object(o);
  const Band* target = BandAt(to);
  // Objects move only within one page.
  if (!obj || !target || to.page != o.page) return Fail("没有选中对象");
  if (to.band == o.band) {
    if (moved) *moved = o;
    return SetGeometry(o, left, top, obj->width, obj->height);
  }
  // The reader rejects two objects with the same name in one band, so a clash is refused before
  // editing. Unnamed objects never clash.
  for (const ReportObject& other : target->objects)
    if (!obj->name.empty() && other.name == obj->name)
      return Fail("目标区域已有同名对象“" + obj->name + "”");
  Dom dom(Bytes());
  xmlNodePtr n = dom.ObjectNode(o);
  xmlNodePtr dest = dom.BandNode(to);
  if (!n || !dest) return Fail("没有选中对象");
  // The deep copy is taken before RemoveElement frees the original. It keeps all other attributes
  // and its content, and is placed at the end of the target band.
  xmlNodePtr copy = xmlCopyNode(n, 1);
  RemoveElement(n);
  SetLength(copy, "left", left);
  SetLength(copy, "top", std::max(0.0, top));
  AppendIndented(dest, copy);
  if (!Commit(dom.Serialize())) return false;
  // Because it was appended last, the object is the target band's last object in the reloaded
  // template.
  if (moved) *moved = {to.page, to.band, int(BandAt(to)->objects.size()) - 1};
  return true;
}

bool TemplateDesign::SetText(ObjectRef o, std::string_view text) {
  const ReportObject* obj = Object(o);
  if (!obj) return Fail("没有选中对象");
  if (obj->kind != ObjectKind::Text && obj->kind != ObjectKind::Barcode)
    return Fail("只有文本和条码对象有内容");
  Dom dom(Bytes());
  xmlNodePtr n = dom.ObjectNode(o);
  if (!n) return Fail("没有选中对象");
  SetContent(n, text);
  return Commit(dom.Serialize());
}

bool TemplateDesign::SetFont(ObjectRef o, std::string_view family, double size, bool bold,
                             bool italic) {
  const ReportObject* obj = Object(o);
  if (!obj) return Fail("没有选中对象");
  if (obj->kind != ObjectKind::Text && obj->kind != ObjectKind::Barcode)
    return Fail("只有文本和条码对象有字体");
  if (family.empty()) return Fail("请选择字体");
  Dom dom(Bytes());
  xmlNodePtr n = dom.ObjectNode(o);
  if (!n) return Fail("没有选中对象");
  SetAttrOrDefault(n, "font", std::string(family), "Noto Sans CJK SC");
  SetAttrOrDefault(n, "size", DesignLength(size), "10");
  // Barcodes allow font and size but not bold or italic, so those two are written only for text
  // objects.
  if (obj->kind == ObjectKind::Text) {
    SetAttrOrDefault(n, "bold", bold ? "true" : "false", "false");
    SetAttrOrDefault(n, "italic", italic ? "true" : "false", "false");
  }
  return Commit(dom.Serialize());
}

bool TemplateDesign::SetFrame(ObjectRef o, const FrameSides& frame) {
  const ReportObject* obj = Object(o);
  if (!obj) return Fail("没有选中对象");
  // Barcodes allow no frame attributes. Lines allow frame-width but not frame, so a line gets only
  // its width.
  if (obj->kind == ObjectKind::Barcode) return Fail("条码对象没有边框");
  Dom dom(Bytes());
  xmlNodePtr n = dom.ObjectNode(o);
  if (!n) return Fail("没有选中对象");
  if (obj->kind != ObjectKind::Line) {
    const std::string sides = FrameText(frame);
    if (sides.empty())
      RemoveAttr(n, "frame");
    else
      SetAttr(n, "frame", sides);
  }
  SetAttrOrDefault(n, "frame-width", DesignLength(frame.width), "0.2");
  return Commit(dom.Serialize());
}

bool TemplateDesign::SetAlignment(ObjectRef o, HAlign h, VAlign v) {
  const ReportObject* obj = Object(o);
  if (!obj) return Fail("没有选中对象");
  if (obj->kind != ObjectKind::Text) return Fail("只有文本对象有对齐方式");
  Dom dom(Bytes());
  xmlNodePtr n = dom.ObjectNode(o);
  if (!n) return Fail("没有选中对象");
  SetAttrOrDefault(n, "align", HAlignText(h), "left");
  SetAttrOrDefault(n, "valign", VAlignText(v), "top");
  return Commit(dom.Serialize());
}

bool TemplateDesign::SetNumberFormat(ObjectRef o, std::string_view format) {
  const ReportObject* obj = Object(o);
  if (!obj) return Fail("没有选中对象");
  if (obj->kind != ObjectKind::Text) return Fail("只有文本对象有数字格式");
  Dom dom(Bytes());
  xmlNodePtr n = dom.ObjectNode(o);
  if (!n) return Fail("没有选中对象");
  // An empty format removes the attribute rather than writing an empty one.
  if (format.empty())
    RemoveAttr(n, "number-format");
  else
    SetAttr(n, "number-format", std::string(format));
  return Commit(dom.Serialize());
}

bool TemplateDesign::AddText(BandRef b, double left, double top, double width, double height,
                             std::string_view text, ObjectRef* made) {
  if (!BandAt(b)) return Fail("请先选择一个区域");
  Dom dom(Bytes());
  xmlNodePtr band = dom.BandNode(b);
  if (!band) return Fail("请先选择一个区域");
  // The new text object carries only a fresh name, its geometry and its content; the font and
  // everything else take their defaults.
  xmlNodePtr n = xmlNewNode(nullptr, X("text"));
  SetAttr(n, "name", FreshName(template_, "Memo"));
  SetLength(n, "left", left);
  SetLength(n, "top", std::max(0.0, top));
  SetLength(n, "width", std::max(0.0, width));
  SetLength(n, "height", std::max(0.0, height));
  SetContent(n, text);
  AppendIndented(band, n);
  if (!Commit(dom.Serialize())) return false;
  // The new object was appended last, so it is the band's last object once reloaded.
  if (made) *made = {b.page, b.band, int(BandAt(b)->objects.size()) - 1};
  return true;
}

bool TemplateDesign::AddLine(BandRef b, double left, double top, double width, double height,
                             ObjectRef* made) {
  if (!BandAt(b)) return Fail("请先选择一个区域");
  Dom dom(Bytes());
  xmlNodePtr band = dom.BandNode(b);
  if (!band) return Fail("请先选择一个区域");
  xmlNodePtr n = xmlNewNode(nullptr, X("line"));
  SetAttr(n, "name", FreshName(template_, "Line"));
  SetLength(n, "left", left);
  SetLength(n, "top", std::max(0.0, top));
  SetLength(n, "width", std::max(0.0, width));
  SetLength(n, "height", std::max(0.0, height));
  AppendIndented(band, n);
  if (!Commit(dom.Serialize())) return false;
  if (made) *made = {b.page, b.band, int(BandAt(b)->objects.size()) - 1};
  return true;
}

bool TemplateDesign::Delete(ObjectRef o) {
  if (!Object(o)) return Fail("没有选中对象");
  Dom dom(Bytes());
  xmlNodePtr n = dom.ObjectNode(o);
  if (!n) return Fail("没有选中对象");
  RemoveElement(n);
  return Commit(dom.Serialize());
}

bool TemplateDesign::SetBandHeight(BandRef b, double height) {
  if (!BandAt(b)) return Fail("请先选择一个区域");
  Dom dom(Bytes());
  xmlNodePtr n = dom.BandNode(b);
  if (!n) return Fail("请先选择一个区域");
  // A height above the band's printable room is refused by Commit, because the reader checks it.
  SetLength(n, "height", std::max(0.0, height));
  return Commit(dom.Serialize());
}

// ---- table columns ----

std::vector<ObjectRef> TemplateDesign::ColumnOf(ObjectRef cell) const {
  // A column is every non-line object in any table band of the page whose left and width match the
  // cell's within kEps, the cell included. Lines, zero-width cells and cells outside table bands
  // belong to no column.
  const ReportObject* c = Object(cell);
  const Band* cb = BandAt(BandOf(cell));
  if (!c || !cb || c->kind == ObjectKind::Line || !IsTableBand(cb->kind) || c->width <= kEps)
    return {};
  std::vector<ObjectRef> out;
  const ReportPageDesign& p = *Page(cell.page);
  for (size_t b = 0; b < p.bands.size(); ++b) {
    if (!IsTableBand(p.bands[b].kind)) continue;
    for (size_t i = 0; i < p.bands[b].objects.size(); ++i) {
      const ReportObject& o = p.bands[b].objects[i];
      if (o.kind != ObjectKind::Line && Same(o.left, c->left) && Same(o.width, c->width))
        out.push_back({cell.page, int(b), int(i)});
    }
  }
  return out;
}

namespace {

// Every object of the page's table bands with its node, for the column edits.
struct Cell {
  ObjectRef ref;
  const ReportObject* obj;
  xmlNodePtr node;
  // True when the object belongs to the column being edited.
  bool member;
};

// Called only after ColumnOf has found a column, which means the page exists. node is null when
// the XML and the parsed template disagree, and the callers then fail.
std::vector<Cell> TableCells(const TemplateDesign& d, Dom& dom, int page,
                             const std::vector<ObjectRef>& column) {
  std::vector<Cell> out;
  const ReportPageDesign* p = d.Page(page);
  for (size_t b = 0; b < p->bands.size(); ++b) {
    if (!TemplateDesign::IsTableBand(p->bands[b].kind)) continue;
    for (size_t i = 0; i < p->bands[b].objects.size(); ++i) {
      ObjectRef r{page, int(b), int(i)};
      bool member = false;
      for (const ObjectRef& m : column) member = member || m == r;
      out.push_back({r, &p->bands[b].objects[i], dom.ObjectNode(r), member});
    }
  }
  return out;
}

}  // namespace

// Example: a column at left 20 with width 30 (right edge 50) set to 40 gives delta 10. Its cells
// get width 40, objects starting at 50 or later move right by 10, and objects covering the whole
// 20 to 50 span, such as a title from 0 to 100, widen to 110. Non-members that start inside the
// column are left alone.
bool TemplateDesign::SetColumnWidth(ObjectRef cell, double width) {
  const std::vector<ObjectRef> column = ColumnOf(cell);
  if (column.empty()) return Fail("选中的对象不是表格列中的单元格");
  if (width < 1) return Fail("列宽至少为 1 毫米");
  // A copy, so the checks below use the geometry from before the edit.
  const ReportObject c = *Object(cell);
  const double right = c.left + c.width, delta = width - c.width;
  Dom dom(Bytes());
  for (const Cell& x : TableCells(*this, dom, cell.page, column)) {
    if (!x.node) return Fail("模板结构与读取结果不一致");
    const ReportObject& o = *x.obj;
    if (x.member) {
      SetLength(x.node, "width", width);
    } else if (o.left >= right - kEps) {
      SetLength(x.node, "left", o.left + delta);
    } else if (o.kind != ObjectKind::Line && o.left <= c.left + kEps &&
               o.left + o.width >= right - kEps) {
      SetLength(x.node, "width", o.width + delta);
    } else if (o.kind == ObjectKind::Line && o.left <= c.left + kEps &&
               o.left + o.width >= right - kEps && o.width > kEps) {
      SetLength(x.node, "width", o.width + delta);  // a rule across the table
    }
  }
  return Commit(dom.Serialize());
}

bool TemplateDesign::MoveColumn(ObjectRef cell, int direction) {
  const std::vector<ObjectRef> column = ColumnOf(cell);
  if (column.empty()) return Fail("选中的对象不是表格列中的单元格");
  const ReportObject c = *Object(cell);
  // The neighbour: a cell of the same band that ends where this one starts (left) or starts
  // where it ends (right).
  const Band& band = *BandAt(BandOf(cell));
  // If several objects qualify, the last one wins. A direction of 0 matches none and fails.
  ObjectRef next;
  for (size_t i = 0; i < band.objects.size(); ++i) {
    const ReportObject& o = band.objects[i];
    if (o.kind == ObjectKind::Line || o.width <= kEps) continue;
    if ((direction < 0 && Same(o.left + o.width, c.left)) ||
        (direction > 0 && Same(o.left, c.left + c.width)))
      next = {cell.page, cell.band, int(i)};
  }
  if (!next.Valid()) return Fail(direction < 0 ? "左边没有可交换的列" : "右边没有可交换的列");
  const std::vector<ObjectRef> other = ColumnOf(next);
  const ReportObject n = *Object(next);
  // The two columns share the span [start, start + c.width + n.width): they trade places in it.
  const double start = std::min(c.left, n.left);
  const double cLeft = direction < 0 ? start : start + n.width;
  const double nLeft = direction < 0 ? start + c.width : start;
  Dom dom(Bytes());
  std::vector<std::pair<xmlNodePtr, double>> moves;
  for (const ObjectRef& r : column) moves.push_back({dom.ObjectNode(r), cLeft});
  for (const ObjectRef& r : other) moves.push_back({dom.ObjectNode(r), nLeft});
  for (const auto& [node, left] : moves) {
    if (!node) return Fail("模板结构与读取结果不一致");
    SetLength(node, "left", left);
  }
  return Commit(dom.Serialize());
}

bool TemplateDesign::InsertColumn(ObjectRef cell, double width, std::string_view caption,
                                  ObjectRef* made) {
  const std::vector<ObjectRef> column = ColumnOf(cell);
  if (column.empty()) return Fail("选中的对象不是表格列中的单元格");
  if (width < 1) return Fail("列宽至少为 1 毫米");
  const ReportObject c = *Object(cell);
  // The new column goes directly after the cell's column, starting at its right edge.
  const double right = c.left + c.width;
  Dom dom(Bytes());
  const std::vector<Cell> cells = TableCells(*this, dom, cell.page, column);
  std::set<std::string> used;
  for (const ReportPageDesign& p : template_.pages)
    for (const Band& b : p.bands)
      for (const ReportObject& o : b.objects) used.insert(o.name);
  // Each fresh name is added to used, so copies made in one call get distinct names.
  auto fresh = [&] {
    for (int i = 1;; ++i) {
      std::string n = "Memo" + std::to_string(i);
      if (used.insert(n).second) return n;
    }
  };
  for (const Cell& x : cells) {
    if (!x.node) return Fail("模板结构与读取结果不一致");
    const ReportObject& o = *x.obj;
    if (x.member) continue;
    // Example with the column at 20 to 50 and a new width of 15: objects starting at 50 or later
    // move right by 15. An object that starts before 50 and ends after it, such as a title from 0
    // to 100, widens to 115. Unlike SetColumnWidth, this also applies to lines, and an object
    // ending exactly at 50 is not widened.
    if (o.left >= right - kEps)
      SetLength(x.node, "left", o.left + width);
    else if (o.left < right - kEps && o.left + o.width > right + kEps && o.width > kEps)
      SetLength(x.node, "width", o.width + width);  // spans the new column's place
  }
  int madeBand = -1;
  for (const Cell& x : cells) {
    if (!x.member) continue;
    // Each member is copied with its attributes, renamed, placed at the old right edge with the
    // new width, and inserted directly after its source so it stays in the same band. Copies in
    // column-header bands take the caption; the others start empty.
    xmlNodePtr copy = xmlCopyNode(x.node, 1);
    SetAttr(copy, "name", fresh());
    SetLength(copy, "left", right);
    SetLength(copy, "width", width);
    const bool header = BandAt(BandOf(x.ref))->kind == BandKind::ColumnHeader;
    SetContent(copy, header ? caption : std::string_view());
    InsertAfter(x.node, copy);
    // ColumnOf includes the cell itself, so this matches. The copy follows the cell directly,
    // hence the object index cell.object + 1.
    if (x.ref.band == cell.band && x.ref.object == cell.object) madeBand = x.ref.band;
  }
  if (!Commit(dom.Serialize())) return false;
  if (made && madeBand >= 0) *made = {cell.page, cell.band, cell.object + 1};
  return true;
}

bool TemplateDesign::DeleteColumn(ObjectRef cell) {
  const std::vector<ObjectRef> column = ColumnOf(cell);
  if (column.empty()) return Fail("选中的对象不是表格列中的单元格");
  const ReportObject c = *Object(cell);
  const double right = c.left + c.width;
  Dom dom(Bytes());
  const std::vector<Cell> cells = TableCells(*this, dom, cell.page, column);
  // Objects to the right of the column move left by its width. Non-members that cover the column
  // and are wider than it shrink by the column's width.
  for (const Cell& x : cells) {
    if (!x.node) return Fail("模板结构与读取结果不一致");
    const ReportObject& o = *x.obj;
    if (x.member) continue;
    if (o.left >= right - kEps)
      SetLength(x.node, "left", o.left - c.width);
    else if (o.left <= c.left + kEps && o.left + o.width >= right - kEps &&
             o.width > c.width + kEps)
      SetLength(x.node, "width", o.width - c.width);
  }
  // Members are removed only after all the attribute edits are done.
  for (const Cell& x : cells)
    if (x.member) RemoveElement(x.node);
  return Commit(dom.Serialize());
}

}  // namespace tl::reports
