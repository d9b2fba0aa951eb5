#pragma once
// ReportTemplate: a report design read from our XML template format (files keep the ".fr3"
// extension; the format is described in docs/reports.md). Lengths are millimetres, font sizes
// points. Loading checks everything it can (element names, numbers, expressions, band links)
// and names the offending element and its line in the error, so a damaged template fails
// before any page is laid out.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tenderloom/reports/engine/report_expression.h"

namespace tl::reports {

enum class BandKind {
  ReportTitle,
  PageHeader,
  ColumnHeader,
  GroupHeader,
  MasterData,
  DetailData,
  GroupFooter,
  Summary,
  PageFooter,
};
const char* BandKindName(BandKind k);  // the XML name: "report-title", "master-data", ...

enum class ObjectKind { Text, Picture, Barcode, Line };
enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };
// None: the object keeps its height. Grow: word-wrapped text that needs more room makes the
// object, and so its band, taller. Band: the object takes the band's final height (table cells
// beside a grown cell keep their borders aligned).
enum class Stretch { None, Grow, Band };

struct FrameSides {
  bool left = false, top = false, right = false, bottom = false;
  double width = 0.2;  // mm
  bool Any() const { return left || top || right || bottom; }
};

struct ReportObject {
  ObjectKind kind = ObjectKind::Text;
  std::string name;
  int line = 0;  // line in the template, for messages
  double left = 0, top = 0, width = 0, height = 0;
  // Text and barcode content.
  std::string text;
  std::vector<TextPart> parts;
  // Text looks.
  std::string font = "Noto Sans CJK SC";
  double size = 10;
  bool bold = false, italic = false, wrap = true;
  HAlign halign = HAlign::Left;
  VAlign valign = VAlign::Top;
  Stretch stretch = Stretch::None;
  std::string numberFormat, dateFormat;
  bool hideZeros = false;
  unsigned color = 0x000000, fill = 0xFFFFFFFF;  // 0xRRGGBB; fill 0xFFFFFFFF: none
  FrameSides frame;
  // Barcode: "code39" only; showText prints the encoded text under the bars.
  std::string barcodeType;
  bool showText = true;
  // Picture: keep the picture's proportions inside the box.
  bool keepAspect = true;
};

struct Band {
  BandKind kind = BandKind::MasterData;
  std::string name;
  int line = 0;
  double height = 0;
  std::string dataset;  // master and detail bands
  // Detail bands: rows of `dataset` whose `detailField` equals the master row's `masterField`;
  // with neither given, every row of the dataset follows each master row.
  std::string masterBand, detailField, masterField;
  ExprPtr condition;  // group headers: a new group starts where its value changes
  std::string conditionText;
  // Master bands: only the rows for which it is true print (and count in aggregates and
  // groups); null: every row.
  ExprPtr filter;
  std::string filterText;
  std::string group;             // group footers: the header they close
  bool newPage = false;          // group headers: each group after the first starts a page
  bool printOnFirstPage = true;  // page headers and footers
  std::vector<ReportObject> objects;
};

struct ReportPageDesign {
  int line = 0;
  double width = 210, height = 297;  // after orientation
  bool landscape = false;
  double marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;
  std::vector<Band> bands;
  const Band* Find(BandKind k) const;
};

struct ReportTemplate {
  std::string name;
  std::string source;                                          // file name, for messages
  std::vector<std::pair<std::string, std::string>> variables;  // defaults, as texts
  std::vector<ReportPageDesign> pages;
};

// Throw EReportError: "<source>: <what> (element <x> "name", line N)"; a template over the
// attribute bound of every outside reader (base/xml_bounds.h) is refused before it is parsed,
// with that bound's sentence naming `source`
// ("不能读取文件“<source>”：第1行的元素属性多于256个。").
ReportTemplate LoadTemplateText(std::string_view xml, const std::string& source = "template");
ReportTemplate LoadTemplateFile(const std::string& path);

}  // namespace tl::reports
