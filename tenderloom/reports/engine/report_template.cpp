/*
 * Turns template XML into a ReportTemplate and rejects anything the engine would not understand.
 * LoadTemplateText caps the input size and checks the attribute bound. It then parses with
 * libxml2, refusing any document type declaration, and hands the root element to Reader. Reader
 * walks the tree from the top down: Read takes variables and pages, ReadPage sets paper and
 * margins, ReadBand and ReadObject check each attribute against a per-element allow list and parse
 * numbers, colours and expressions, and Link checks cross-band rules once a page's bands are all
 * read. Every failure is thrown as EReportError naming the source and, where known, the element
 * and line.
 */
#include "tenderloom/reports/engine/report_template.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "tenderloom/base/xml_bounds.h"
#include "tenderloom/base/xml_tree.h"

namespace tl::reports {

// Each name doubles as the value of a band's type attribute, because ReadBand matches that
// attribute against these strings, so renaming one changes the file format. A value outside the
// enum yields "?".
const char* BandKindName(BandKind k) {
  switch (k) {
    case BandKind::ReportTitle:
      return "report-title";
    case BandKind::PageHeader:
      return "page-header";
    case BandKind::ColumnHeader:
      return "column-header";
    case BandKind::GroupHeader:
      return "group-header";
    case BandKind::MasterData:
      return "master-data";
    case BandKind::DetailData:
      return "detail-data";
    case BandKind::GroupFooter:
      return "group-footer";
    case BandKind::Summary:
      return "summary";
    case BandKind::PageFooter:
      return "page-footer";
  }
  return "?";
}

// Returns the first band of that kind, or nullptr. Link allows at most one band of the
// page-header, page-footer, report-title, summary, column-header and master-data kinds, so for
// those kinds the first is the only one.
const Band* ReportPageDesign::Find(BandKind k) const {
  for (const Band& b : bands)
    if (b.kind == k) return &b;
  return nullptr;
}

namespace {

// Lengths beyond this are no real paper; they come from a damaged template.
constexpr double kMaxLength = 5000;

// Holds only the source name for messages. Each Read builds a fresh ReportTemplate, and every
// check fails through a throw, so no half-read template is ever returned.
class Reader {
 public:
  explicit Reader(std::string source) : source_(std::move(source)) {}

  ReportTemplate Read(xmlNodePtr root) {
    ReportTemplate t;
    t.source = source_;
    // This check comes before any use of root, so a document without a root element (null) reports
    // this message with no element location.
    if (root == nullptr || Name(root) != "report") Fail(root, "the root element must be <report>");
    // The version attribute is accepted but not stored.
    Allow(root, {"name", "version"});
    t.name = Attr(root, "name");
    // Only element children count. Text, comments and blanks between them are skipped, and any
    // element other than variables or page is rejected.
    for (xmlNodePtr n = root->children; n; n = n->next) {
      if (n->type != XML_ELEMENT_NODE) continue;
      std::string nm = Name(n);
      if (nm == "variables") {
        Allow(n, {});
        for (xmlNodePtr v = n->children; v; v = v->next) {
          if (v->type != XML_ELEMENT_NODE) continue;
          if (Name(v) != "variable") Fail(v, "unknown element inside <variables>");
          Allow(v, {"name", "value"});
          std::string vn = Attr(v, "name");
          if (vn.empty()) Fail(v, "attribute name missing");
          // Values are kept as raw text in document order. A missing value attribute gives an
          // empty string, and a repeated name is stored twice.
          t.variables.emplace_back(vn, Attr(v, "value"));
        }
      } else if (nm == "page") {
        t.pages.push_back(ReadPage(n));
      } else {
        Fail(n, "unknown element");
      }
    }
    if (t.pages.empty()) Fail(root, "the report has no <page>");
    return t;
  }

  [[noreturn]] void Fail(xmlNodePtr n, const std::string& what) const {
    std::string where;
    if (n) {
      where = " (element <" + Name(n) + ">";
      std::string nm = Attr(n, "name");
      if (!nm.empty()) where += " \"" + nm + "\"";
      where += ", line " + std::to_string(xmlGetLineNo(n)) + ")";
    }
    throw EReportError(source_ + ": " + what + where);
  }

 private:
  static std::string Name(xmlNodePtr n) { return n ? reinterpret_cast<const char*>(n->name) : ""; }
  // Returns an empty string both when the attribute is absent and when it is empty, so callers
  // that must tell these apart use Has first.
  static std::string Attr(xmlNodePtr n, const char* a) {
    if (!n) return "";
    xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(a));
    if (!v) return "";
    std::string s = reinterpret_cast<const char*>(v);
    xmlFree(v);
    return s;
  }
  static bool Has(xmlNodePtr n, const char* a) {
    return xmlHasProp(n, reinterpret_cast<const xmlChar*>(a)) != nullptr;
  }
  // Each attribute on the element must appear in the list, and an empty list rejects every
  // attribute. Required attributes are not checked here.
  void Allow(xmlNodePtr n, std::initializer_list<const char*> names) const {
    for (xmlAttrPtr a = n->properties; a; a = a->next) {
      std::string an = reinterpret_cast<const char*>(a->name);
      bool ok = false;
      for (const char* x : names) ok = ok || an == x;
      if (!ok) Fail(n, "unknown attribute " + an);
    }
  }
  // An absent attribute gives def with no range check. A present one must parse up to its end:
  // "12mm" fails because strtod stops before "mm", and inf or nan fail the isfinite test. The
  // value must then lie in [lo, hi], both ends included.
  double Num(xmlNodePtr n, const char* a, double def, double lo, double hi) const {
    if (!Has(n, a)) return def;
    std::string s = Attr(n, a);
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (s.empty() || end != s.c_str() + s.size() || !std::isfinite(v))
      Fail(n, std::string("attribute ") + a + ": '" + s + "' is not a number");
    if (v < lo || v > hi) Fail(n, std::string("attribute ") + a + ": " + s + " is out of range");
    return v;
  }
  // Only the four spellings true, false, 1 and 0 are accepted; yes or TRUE fail.
  bool Bool(xmlNodePtr n, const char* a, bool def) const {
    if (!Has(n, a)) return def;
    std::string s = Attr(n, a);
    if (s == "true" || s == "1") return true;
    if (s == "false" || s == "0") return false;
    Fail(n, std::string("attribute ") + a + ": '" + s + "' is not true or false");
  }
  // Expects # followed by six characters, and the rest must parse to its end as a base-16 number,
  // so "#12G456" fails at the G.
  unsigned Color(xmlNodePtr n, const char* a, unsigned def) const {
    if (!Has(n, a)) return def;
    std::string s = Attr(n, a);
    if (s.size() != 7 || s[0] != '#')
      Fail(n, std::string("attribute ") + a + ": '" + s + "' is not #RRGGBB");
    char* end = nullptr;
    unsigned long v = std::strtoul(s.c_str() + 1, &end, 16);
    if (*end) Fail(n, std::string("attribute ") + a + ": '" + s + "' is not #RRGGBB");
    return static_cast<unsigned>(v);
  }
  // Rethrows a text-template parse error through Fail so that the message gains the object's
  // element and line.
  std::vector<TextPart> Parts(xmlNodePtr n, const std::string& text) const {
    try {
      return ParseTextTemplate(text);
    } catch (const EReportError& e) {
      Fail(n, e.what());
    }
  }

  // Paper sets the size before orientation is applied, and landscape swaps the two, so the stored
  // width and height are as printed. The width and height attributes are read only for custom
  // paper; with A4 or A3 they are allowed but ignored.
  ReportPageDesign ReadPage(xmlNodePtr n) {
    Allow(n, {"name", "paper", "orientation", "width", "height", "margin-left", "margin-top",
              "margin-right", "margin-bottom"});
    ReportPageDesign p;
    p.line = xmlGetLineNo(n);
    std::string paper = Has(n, "paper") ? Attr(n, "paper") : "A4";
    if (paper == "A4") {
      p.width = 210, p.height = 297;
    } else if (paper == "A3") {
      p.width = 297, p.height = 420;
    } else if (paper == "custom") {
      p.width = Num(n, "width", 210, 20, kMaxLength);
      p.height = Num(n, "height", 297, 20, kMaxLength);
    } else {
      Fail(n, "attribute paper: '" + paper + "' is not A4, A3 or custom");
    }
    std::string o = Has(n, "orientation") ? Attr(n, "orientation") : "portrait";
    if (o == "landscape") {
      p.landscape = true;
      std::swap(p.width, p.height);
    } else if (o != "portrait") {
      Fail(n, "attribute orientation: '" + o + "' is not portrait or landscape");
    }
    p.marginLeft = Num(n, "margin-left", 10, 0, kMaxLength);
    p.marginTop = Num(n, "margin-top", 10, 0, kMaxLength);
    p.marginRight = Num(n, "margin-right", 10, 0, kMaxLength);
    p.marginBottom = Num(n, "margin-bottom", 10, 0, kMaxLength);
    // At least 5 mm must remain between the margins on each axis. On A4 portrait (210 x 297), left
    // and right margins of 100 each leave 10 mm and pass, while 103 each total 206 >= 205 and
    // fail.
    if (p.marginLeft + p.marginRight >= p.width - 5 || p.marginTop + p.marginBottom >= p.height - 5)
      Fail(n, "the margins leave no room to print");
    // Band names must be unique per page, but unnamed bands are exempt. Each band is read against
    // the page's final size so that its height can be checked against the printable room.
    std::set<std::string> names;
    for (xmlNodePtr b = n->children; b; b = b->next) {
      if (b->type != XML_ELEMENT_NODE) continue;
      if (Name(b) != "band") Fail(b, "unknown element inside <page>");
      p.bands.push_back(ReadBand(b, p));
      if (!p.bands.back().name.empty() && !names.insert(p.bands.back().name).second)
        Fail(b, "a second band of the same name");
    }
    // Runs after all bands are read because its rules look across bands, for example a footer that
    // names a header appearing later.
    Link(n, p);
    return p;
  }

  // Throws EReportError directly with the line stored on the band, since these rules concern bands
  // rather than the node in hand.
  void Link(xmlNodePtr page, ReportPageDesign& p) {
    int masters = 0, headers = 0, footers = 0;
    for (Band& b : p.bands) {
      masters += b.kind == BandKind::MasterData;
      headers += b.kind == BandKind::GroupHeader;
      footers += b.kind == BandKind::GroupFooter;
    }
    // At most one master-data band is allowed, group and detail bands need one, and footers may
    // not outnumber headers.
    if (masters > 1) Fail(page, "a page holds at most one master-data band");
    if ((headers || footers) && masters == 0) Fail(page, "group bands need a master-data band");
    if (footers > headers) Fail(page, "more group footers than group headers");
    for (const Band& b : p.bands) {
      if (b.kind == BandKind::PageHeader || b.kind == BandKind::PageFooter ||
          b.kind == BandKind::ReportTitle || b.kind == BandKind::Summary ||
          b.kind == BandKind::ColumnHeader) {
        // Counts every band of the same kind, so the error is raised at, and names the line of,
        // the first band of a duplicated kind.
        int same = 0;
        for (const Band& o : p.bands) same += o.kind == b.kind;
        if (same > 1)
          throw EReportError(source_ + ": a page holds at most one " + BandKindName(b.kind) +
                             " band (line " + std::to_string(b.line) + ")");
      }
      // A footer with a group attribute must name an existing group-header band by its name. A
      // footer without one skips this check.
      if (b.kind == BandKind::GroupFooter && !b.group.empty()) {
        bool found = false;
        for (const Band& o : p.bands)
          found = found || (o.kind == BandKind::GroupHeader && o.name == b.group);
        if (!found)
          throw EReportError(source_ + ": group footer \"" + b.name +
                             "\" names no group header \"" + b.group + "\" (line " +
                             std::to_string(b.line) + ")");
      }
      // A detail band's master attribute, when given, must name a master-data band on the same
      // page.
      if (b.kind == BandKind::DetailData && !b.masterBand.empty()) {
        bool found = false;
        for (const Band& o : p.bands)
          found = found || (o.kind == BandKind::MasterData && o.name == b.masterBand);
        if (!found)
          throw EReportError(source_ + ": detail band \"" + b.name + "\" names no master band \"" +
                             b.masterBand + "\" (line " + std::to_string(b.line) + ")");
      }
      // Whether or not it has a master attribute, a detail band needs some master-data band on the
      // page.
      if (b.kind == BandKind::DetailData && masters == 0)
        throw EReportError(source_ + ": detail band \"" + b.name +
                           "\" needs a master-data band (line " + std::to_string(b.line) + ")");
    }
  }

  // Allow accepts every band attribute here, and the checks below then tie each attribute to the
  // band kinds it applies to.
  Band ReadBand(xmlNodePtr n, const ReportPageDesign& p) {
    Allow(n, {"type", "name", "height", "dataset", "master", "detail-field", "master-field",
              "condition", "filter", "group", "new-page", "print-on-first-page"});
    Band b;
    b.line = xmlGetLineNo(n);
    b.name = Attr(n, "name");
    std::string type = Attr(n, "type");
    bool found = false;
    // An empty or unknown type matches no name and fails below.
    for (BandKind k : {BandKind::ReportTitle, BandKind::PageHeader, BandKind::ColumnHeader,
                       BandKind::GroupHeader, BandKind::MasterData, BandKind::DetailData,
                       BandKind::GroupFooter, BandKind::Summary, BandKind::PageFooter}) {
      if (type == BandKindName(k)) {
        b.kind = k;
        found = true;
      }
    }
    if (!found) Fail(n, "attribute type: '" + type + "' is no band type");
    // A band can be at most as tall as the printable height. On A4 portrait with 10 mm margins
    // that is 297 - 20 = 277.
    double room = p.height - p.marginTop - p.marginBottom;
    b.height = Num(n, "height", 0, 0, room);
    // Num returns the default 0 for a missing height without complaint, so the presence check
    // follows it. A height that is present but out of range has already failed.
    if (!Has(n, "height")) Fail(n, "attribute height missing");
    b.dataset = Attr(n, "dataset");
    bool data = b.kind == BandKind::MasterData || b.kind == BandKind::DetailData;
    if (!data && Has(n, "dataset")) Fail(n, "only data bands have a dataset");
    if (b.kind == BandKind::DetailData && b.dataset.empty())
      Fail(n, "a detail band needs a dataset");
    b.masterBand = Attr(n, "master");
    b.detailField = Attr(n, "detail-field");
    b.masterField = Attr(n, "master-field");
    // Both fields or neither: a band with only detail-field fails here.
    if (b.detailField.empty() != b.masterField.empty())
      Fail(n, "detail-field and master-field go together");
    // master, detail-field and master-field belong to detail bands only. A master-field given
    // alone is already caught by the pairing check above.
    if (b.kind != BandKind::DetailData && (Has(n, "master") || !b.detailField.empty()))
      Fail(n, "only detail bands link to a master");
    // The condition is parsed at load time, so a bad expression fails here with the element and
    // line rather than during layout.
    if (b.kind == BandKind::GroupHeader) {
      b.conditionText = Attr(n, "condition");
      if (b.conditionText.empty()) Fail(n, "a group header needs a condition");
      try {
        b.condition = ParseExpression(b.conditionText);
      } catch (const EReportError& e) {
        Fail(n, e.what());
      }
    } else if (Has(n, "condition")) {
      Fail(n, "only group headers have a condition");
    }
    if (Has(n, "filter")) {
      if (b.kind != BandKind::MasterData) Fail(n, "only master bands have a filter");
      b.filterText = Attr(n, "filter");
      if (b.filterText.empty()) Fail(n, "attribute filter: empty");
      try {
        b.filter = ParseExpression(b.filterText);
      } catch (const EReportError& e) {
        Fail(n, e.what());
      }
    }
    // group is stored for every band but is allowed only on group footers. An empty group on a
    // footer skips Link's header lookup.
    b.group = Attr(n, "group");
    if (Has(n, "group") && b.kind != BandKind::GroupFooter)
      Fail(n, "only group footers name a group");
    b.newPage = Bool(n, "new-page", false);
    if (Has(n, "new-page") && b.kind != BandKind::GroupHeader && b.kind != BandKind::GroupFooter)
      Fail(n, "only group headers and footers start new pages");
    // print-on-first-page is accepted on any band kind.
    b.printOnFirstPage = Bool(n, "print-on-first-page", true);
    // Object names must be unique within the band, but unnamed objects are exempt and the same
    // name may occur in another band.
    std::set<std::string> names;
    for (xmlNodePtr o = n->children; o; o = o->next) {
      if (o->type != XML_ELEMENT_NODE) continue;
      b.objects.push_back(ReadObject(o, p));
      if (!b.objects.back().name.empty() && !names.insert(b.objects.back().name).second)
        Fail(o, "a second object of the same name in the band");
    }
    return b;
  }

  // The element name selects the kind and its allow list. Every attribute is then read for every
  // kind, so an attribute missing from a kind's list is absent and takes its default.
  ReportObject ReadObject(xmlNodePtr n, const ReportPageDesign& p) {
    ReportObject o;
    std::string k = Name(n);
    o.line = xmlGetLineNo(n);
    o.name = Attr(n, "name");
    if (k == "text") {
      Allow(n, {"name",       "left",  "top",     "width",         "height",
                "font",       "size",  "bold",    "italic",        "align",
                "valign",     "wrap",  "stretch", "number-format", "date-format",
                "hide-zeros", "color", "fill",    "frame",         "frame-width"});
      o.kind = ObjectKind::Text;
    } else if (k == "picture") {
      Allow(n, {"name", "left", "top", "width", "height", "keep-aspect", "frame", "frame-width"});
      o.kind = ObjectKind::Picture;
      if (o.name.empty()) Fail(n, "a picture needs a name (the program supplies it by name)");
    } else if (k == "barcode") {
      Allow(n, {"name", "left", "top", "width", "height", "type", "show-text", "size", "font"});
      o.kind = ObjectKind::Barcode;
    } else if (k == "line") {
      Allow(n, {"name", "left", "top", "width", "height", "frame-width", "color"});
      o.kind = ObjectKind::Line;
    } else {
      Fail(n, "unknown object");
    }
    double pw = p.width, ph = p.height;
    // left may be negative, down to minus the page width. top, width and height each lie between 0
    // and the page's size on their axis.
    o.left = Num(n, "left", 0, -pw, pw);
    o.top = Num(n, "top", 0, 0, ph);
    o.width = Num(n, "width", 0, 0, pw);
    o.height = Num(n, "height", 0, 0, ph);
    // Without a font attribute the struct's default family stays. An explicit empty or overlong
    // name fails.
    o.font = Has(n, "font") ? Attr(n, "font") : o.font;
    if (o.font.empty() || o.font.size() > 100) Fail(n, "attribute font: bad font name");
    o.size = Num(n, "size", 10, 1, 200);
    o.bold = Bool(n, "bold", false);
    o.italic = Bool(n, "italic", false);
    o.wrap = Bool(n, "wrap", true);
    std::string a = Attr(n, "align");
    if (a.empty() || a == "left")
      o.halign = HAlign::Left;
    else if (a == "center")
      o.halign = HAlign::Center;
    else if (a == "right")
      o.halign = HAlign::Right;
    else
      Fail(n, "attribute align: '" + a + "' is not left, center or right");
    a = Attr(n, "valign");
    if (a.empty() || a == "top")
      o.valign = VAlign::Top;
    else if (a == "center")
      o.valign = VAlign::Center;
    else if (a == "bottom")
      o.valign = VAlign::Bottom;
    else
      Fail(n, "attribute valign: '" + a + "' is not top, center or bottom");
    a = Attr(n, "stretch");
    if (a.empty() || a == "none")
      o.stretch = Stretch::None;
    else if (a == "grow")
      o.stretch = Stretch::Grow;
    else if (a == "band")
      o.stretch = Stretch::Band;
    else
      Fail(n, "attribute stretch: '" + a + "' is not none, grow or band");
    o.numberFormat = Attr(n, "number-format");
    o.dateFormat = Attr(n, "date-format");
    o.hideZeros = Bool(n, "hide-zeros", false);
    o.color = Color(n, "color", 0);
    o.fill = Color(n, "fill", 0xFFFFFFFF);
    // frame is a comma list such as "left,bottom". "all" sets all four sides, empty pieces as in
    // "left,,top" are skipped, and an absent attribute sets none.
    a = Attr(n, "frame");
    std::stringstream ss(a);
    for (std::string side; std::getline(ss, side, ',');) {
      if (side == "all")
        o.frame.left = o.frame.top = o.frame.right = o.frame.bottom = true;
      else if (side == "left")
        o.frame.left = true;
      else if (side == "top")
        o.frame.top = true;
      else if (side == "right")
        o.frame.right = true;
      else if (side == "bottom")
        o.frame.bottom = true;
      else if (!side.empty())
        Fail(n, "attribute frame: '" + side + "' is no side");
    }
    o.frame.width = Num(n, "frame-width", 0.2, 0.01, 10);
    o.keepAspect = Bool(n, "keep-aspect", true);
    o.showText = Bool(n, "show-text", true);
    if (o.kind == ObjectKind::Barcode) {
      // code39 is both the default and the only accepted type.
      o.barcodeType = Has(n, "type") ? Attr(n, "type") : "code39";
      if (o.barcodeType != "code39")
        Fail(n, "attribute type: '" + o.barcodeType + "' is no barcode type here (code39)");
    }
    if (o.kind == ObjectKind::Text || o.kind == ObjectKind::Barcode) {
      // xmlNodeGetContent joins all text below the element. The loop below then rejects element
      // children, so the content is only the element's own text.
      xmlChar* c = xmlNodeGetContent(n);
      o.text = c ? reinterpret_cast<const char*>(c) : "";
      if (c) xmlFree(c);
      for (xmlNodePtr ch = n->children; ch; ch = ch->next)
        if (ch->type == XML_ELEMENT_NODE) Fail(ch, "an object holds only text");
      o.parts = Parts(n, o.text);
    }
    return o;
  }

  std::string source_;
};

}  // namespace

ReportTemplate LoadTemplateText(std::string_view xml, const std::string& source) {
  // A 64 MiB cap on the raw text, checked before any scan or parse.
  if (xml.size() > 64u * 1024 * 1024) throw EReportError(source + ": template too large");
  // Templates come from other parties too: the linear look of every outside reader first, before
  // the parser's attribute checks (quadratic in the attributes of one element) can run.
  std::string refused;
  if (!XmlWithinAttributeBound(xml, &refused))
    throw EReportError(XmlRefusedMessage(source, refused));
  // No network, no entity expansion, no DTD loading: templates are outside input. The parser
  // stops at a document type declaration, before it applies what the declaration says.
  bool docType = false;
  xmlDocPtr doc =
      ReadXmlWithoutDocumentType(xml, nullptr, XML_PARSE_NOERROR | XML_PARSE_NOWARNING, &docType);
  // The declaration is refused even when the document would otherwise parse.
  if (docType) throw EReportError(source + ": templates carry no document type declaration");
  if (!doc) {
    // On a parse failure, the last libxml2 error supplies the message and line, and its trailing
    // newline and spaces are trimmed.
    const xmlError* e = xmlGetLastError();
    std::string msg = e && e->message ? e->message : "not well-formed";
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
    throw EReportError(source + ": the template is no well-formed XML: " + msg +
                       (e ? " (line " + std::to_string(e->line) + ")" : ""));
  }
  // hold frees the document whether Read returns or throws. Reader copies everything it keeps into
  // std::string, so nothing refers to the document afterwards.
  std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> hold(doc, xmlFreeDoc);
  Reader r(source);
  return r.Read(xmlDocGetRootElement(doc));
}

ReportTemplate LoadTemplateFile(const std::string& path) {
  // Reads in binary mode so the bytes reach the parser unchanged. The path becomes the source in
  // messages.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EReportError(path + ": cannot open the template");
  std::stringstream ss;
  ss << in.rdbuf();
  return LoadTemplateText(ss.str(), path);
}

}  // namespace tl::reports
