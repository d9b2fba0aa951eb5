/*
 * Saves a PreparedReport as XML through libxml's text writer and reads it back into the same
 * structures. SavePrepared walks the pages and their items and writes one element per item, named
 * by its kind. Many attributes are left out when they hold the value the loader falls back to, and
 * bars and text go into `bar` and `t` child elements. LoadPrepared parses the file, refuses any
 * document type declaration, and hands the root to Loader. Loader rebuilds pages and items and
 * throws EReportError naming the element and line of anything it does not accept.
 */
#include "tenderloom/reports/engine/prepared_file.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlwriter.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "tenderloom/base/atomic_file_writer.h"

namespace tl::reports {

namespace {

// The four element names here are the ones Loader::Item maps back to kinds. The return after the
// switch covers values outside the enum.
const char* KindName(ObjectKind k) {
  switch (k) {
    case ObjectKind::Text:
      return "text";
    case ObjectKind::Picture:
      return "picture";
    case ObjectKind::Barcode:
      return "barcode";
    case ObjectKind::Line:
      return "line";
  }
  return "text";
}

// std::to_chars writes the shortest form that reads back as the same double, with no locale
// involved. For example, 0.1 becomes "0.1". The shortest form of any double fits in the 32-byte
// buffer.
std::string Num(double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Wraps the libxml writer calls and folds their return codes into `ok`, so SavePrepared checks
// once at the end instead of after every call. Calls after a failure still run.
class Writer {
 public:
  explicit Writer(xmlTextWriterPtr w) : w_(w) {}
  void Start(const char* e) { Check(xmlTextWriterStartElement(w_, X(e))); }
  void End() { Check(xmlTextWriterEndElement(w_)); }
  void Attr(const char* a, const std::string& v) {
    Check(xmlTextWriterWriteAttribute(w_, X(a), X(v.c_str())));
  }
  void Text(const std::string& t) { Check(xmlTextWriterWriteString(w_, X(t.c_str()))); }
  bool ok = true;

 private:
  static const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
  // Once any call returns a negative code, `ok` stays false.
  void Check(int rc) { ok = ok && rc >= 0; }
  xmlTextWriterPtr w_;
};

}  // namespace

void SavePrepared(const PreparedReport& report, const std::string& path) {
  // Written into a fresh temporary file beside `path` (the whole-file writer's, never one of a
  // fixed name a link could stand at) and renamed over it when whole.
  AtomicFileWriter out;
  if (!out.Open(path)) throw EReportError(path + ": cannot create the prepared-pages file");
  // libxml writes to the temporary file that `out` owns. Only CommitWritten moves that file to
  // `path`.
  xmlTextWriterPtr raw = xmlNewTextWriterFilename(out.TempPath().c_str(), 0);
  if (!raw) throw EReportError(path + ": cannot create the prepared-pages file");
  Writer w(raw);
  xmlTextWriterStartDocument(raw, nullptr, "UTF-8", nullptr);
  w.Start("prepared");
  w.Attr("version", "1");
  for (const PreparedPage& p : report.pages) {
    w.Start("sheet");
    w.Attr("width", Num(p.width));
    w.Attr("height", Num(p.height));
    if (!p.background.empty()) w.Attr("background", p.background);
    for (const PreparedItem& it : p.items) {
      w.Start(KindName(it.kind));
      if (!it.name.empty()) w.Attr("name", it.name);
      w.Attr("x", Num(it.x));
      w.Attr("y", Num(it.y));
      w.Attr("w", Num(it.w));
      w.Attr("h", Num(it.h));
      // Font, size, style, alignment and fill are written only for text and barcodes. Loader reads
      // them for every kind and falls back to its defaults when they are absent.
      if (it.kind == ObjectKind::Text || it.kind == ObjectKind::Barcode) {
        w.Attr("font", it.font);
        w.Attr("size", Num(it.size));
        if (it.bold) w.Attr("bold", "1");
        if (it.italic) w.Attr("italic", "1");
        if (!it.wrap) w.Attr("wrap", "0");
        // The alignments go out as their integer values. Loader accepts 0 to 2 only.
        w.Attr("align", std::to_string(static_cast<int>(it.halign)));
        w.Attr("valign", std::to_string(static_cast<int>(it.valign)));
        // 0xFFFFFFFF is the fill Loader assumes when the attribute is missing, so it is not
        // written.
        if (it.fill != 0xFFFFFFFF) w.Attr("fill", std::to_string(it.fill));
      }
      if (it.color) w.Attr("color", std::to_string(it.color));
      if (it.frame.Any()) {
        // The sides become letters in a fixed order. For example, left and bottom give "lb".
        // Loader looks for each letter anywhere in the string.
        w.Attr("frame", std::string(it.frame.left ? "l" : "") + (it.frame.top ? "t" : "") +
                            (it.frame.right ? "r" : "") + (it.frame.bottom ? "b" : ""));
        w.Attr("frame-width", Num(it.frame.width));
      }
      if (it.kind == ObjectKind::Line) w.Attr("line-width", Num(it.lineWidth));
      if (it.kind == ObjectKind::Picture) {
        if (!it.picture.empty()) w.Attr("picture", it.picture);
        if (!it.keepAspect) w.Attr("keep-aspect", "0");
      }
      for (const Bar& b : it.bars) {
        w.Start("bar");
        w.Attr("x", Num(b.x));
        w.Attr("y", Num(b.y));
        w.Attr("w", Num(b.w));
        w.Attr("h", Num(b.h));
        w.End();
      }
      if (!it.text.empty()) {
        w.Start("t");
        w.Text(it.text);
        w.End();
      }
      w.End();
    }
    w.End();
  }
  w.End();
  // Ending the document closes any elements still open. Flush is written first in the `&&` so it
  // runs even when an earlier call has already failed.
  bool ok = w.ok && xmlTextWriterEndDocument(raw) >= 0;
  ok = xmlTextWriterFlush(raw) >= 0 && ok;
  // The writer is freed before any throw, so its file handle is closed either way. Without a
  // commit, the prepared-pages file never replaces `path`.
  xmlFreeTextWriter(raw);
  if (!ok) throw EReportError(path + ": writing the prepared pages failed");
  if (!out.CommitWritten()) throw EReportError(path + ": cannot put the prepared pages in place");
}

namespace {

// Carries the file path for messages. Str, Dbl and UInt return the caller's default when an
// attribute is missing or empty, and Fail throws with the element's name and source line.
class Loader {
 public:
  explicit Loader(std::string path) : path_(std::move(path)) {}

  [[noreturn]] void Fail(xmlNodePtr n, const std::string& what) const {
    throw EReportError(path_ + ": " + what + " (element <" +
                       reinterpret_cast<const char*>(n->name) + ">, line " +
                       std::to_string(xmlGetLineNo(n)) + ")");
  }
  std::string Str(xmlNodePtr n, const char* a) const {
    xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(a));
    if (!v) return "";
    std::string s = reinterpret_cast<const char*>(v);
    xmlFree(v);
    return s;
  }
  // The whole string must parse, the value must be finite, and its size must be at most 100000.
  // For example, "12.5mm" fails because strtod stops at 'm', and "1e9" fails on the bound.
  double Dbl(xmlNodePtr n, const char* a, double def = 0) const {
    std::string s = Str(n, a);
    if (s.empty()) return def;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(v) || std::fabs(v) > 100000)
      Fail(n, std::string("attribute ") + a + ": '" + s + "' is no length");
    return v;
  }
  // from_chars rejects a sign, trailing text and anything above the unsigned range. For example,
  // "-1" and "4294967296" both fail.
  unsigned UInt(xmlNodePtr n, const char* a, unsigned def) const {
    std::string s = Str(n, a);
    if (s.empty()) return def;
    unsigned v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
      Fail(n, std::string("attribute ") + a + ": '" + s + "' is no number");
    return v;
  }

  // The root must be <prepared> with version "1". Whitespace and comment nodes between sheets are
  // skipped, and any other element fails.
  PreparedReport Read(xmlNodePtr root) {
    if (!root || std::string(reinterpret_cast<const char*>(root->name)) != "prepared")
      throw EReportError(path_ + ": no prepared pages (root element <prepared> expected)");
    if (Str(root, "version") != "1") Fail(root, "unknown version '" + Str(root, "version") + "'");
    PreparedReport r;
    for (xmlNodePtr s = root->children; s; s = s->next) {
      if (s->type != XML_ELEMENT_NODE) continue;
      if (std::string(reinterpret_cast<const char*>(s->name)) != "sheet")
        Fail(s, "unknown element");
      PreparedPage p;
      // A missing width or height falls back to 210 × 297. Zero and negative sizes are refused.
      p.width = Dbl(s, "width", 210);
      p.height = Dbl(s, "height", 297);
      if (p.width <= 0 || p.height <= 0) Fail(s, "the sheet has no size");
      p.background = Str(s, "background");
      for (xmlNodePtr n = s->children; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        p.items.push_back(Item(n));
      }
      r.pages.push_back(std::move(p));
    }
    return r;
  }

 private:
  // The element's name picks the kind. Every attribute is then read whatever the kind, so
  // attributes that do not apply to it land on their defaults.
  PreparedItem Item(xmlNodePtr n) {
    PreparedItem it;
    std::string k = reinterpret_cast<const char*>(n->name);
    if (k == "text")
      it.kind = ObjectKind::Text;
    else if (k == "picture")
      it.kind = ObjectKind::Picture;
    else if (k == "barcode")
      it.kind = ObjectKind::Barcode;
    else if (k == "line")
      it.kind = ObjectKind::Line;
    else
      Fail(n, "unknown element");
    it.name = Str(n, "name");
    it.x = Dbl(n, "x");
    it.y = Dbl(n, "y");
    it.w = Dbl(n, "w");
    it.h = Dbl(n, "h");
    it.font = Str(n, "font");
    if (it.font.empty()) it.font = "Noto Sans CJK SC";
    it.size = Dbl(n, "size", 10);
    // The range check runs for every kind. Pictures and lines are saved without a size, so they
    // read back as 10 and pass.
    if (it.size < 1 || it.size > 200) Fail(n, "font size out of range");
    it.bold = Str(n, "bold") == "1";
    it.italic = Str(n, "italic") == "1";
    it.wrap = Str(n, "wrap") != "0";
    unsigned a = UInt(n, "align", 0), v = UInt(n, "valign", 0);
    // The value is checked before the cast, so no HAlign or VAlign outside 0 to 2 is ever made.
    if (a > 2 || v > 2) Fail(n, "alignment out of range");
    it.halign = static_cast<HAlign>(a);
    it.valign = static_cast<VAlign>(v);
    it.color = UInt(n, "color", 0);
    it.fill = UInt(n, "fill", 0xFFFFFFFF);
    std::string f = Str(n, "frame");
    it.frame.left = f.find('l') != std::string::npos;
    it.frame.top = f.find('t') != std::string::npos;
    it.frame.right = f.find('r') != std::string::npos;
    it.frame.bottom = f.find('b') != std::string::npos;
    it.frame.width = Dbl(n, "frame-width", 0.2);
    it.lineWidth = Dbl(n, "line-width", 0.2);
    it.picture = Str(n, "picture");
    it.keepAspect = Str(n, "keep-aspect") != "0";
    for (xmlNodePtr c = n->children; c; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) continue;
      std::string cn = reinterpret_cast<const char*>(c->name);
      if (cn == "bar") {
        it.bars.push_back({Dbl(c, "x"), Dbl(c, "y"), Dbl(c, "w"), Dbl(c, "h")});
      } else if (cn == "t") {
        xmlChar* t = xmlNodeGetContent(c);
        // xmlNodeGetContent gives the node's text with entities resolved. If there are several `t`
        // children, the last one wins.
        it.text = t ? reinterpret_cast<const char*>(t) : "";
        if (t) xmlFree(t);
      } else {
        Fail(c, "unknown element");
      }
    }
    return it;
  }

  std::string path_;
};

}  // namespace

// XML_PARSE_NONET stops libxml from fetching network resources. The NOERROR and NOWARNING flags
// keep libxml from printing, so the message is taken from xmlGetLastError with its trailing
// newline and spaces trimmed.
PreparedReport LoadPrepared(const std::string& path) {
  xmlDocPtr doc =
      xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) {
    const xmlError* e = xmlGetLastError();
    std::string msg = e && e->message ? e->message : "not readable";
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
    throw EReportError(path + ": the prepared pages cannot be read: " + msg);
  }
  // Frees the document on every way out, including when Loader throws.
  std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> hold(doc, xmlFreeDoc);
  // A document that has either an internal or an external DTD subset is refused.
  if (doc->intSubset || doc->extSubset)
    throw EReportError(path + ": prepared pages carry no document type declaration");
  return Loader(path).Read(xmlDocGetRootElement(doc));
}

}  // namespace tl::reports
