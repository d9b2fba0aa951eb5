#pragma once
// PreparedReport: the laid-out pages of one report run, every object placed at its final
// position with its final text. The PDF writer draws it; nothing here evaluates anything.
// Coordinates are millimetres from the top-left corner of the sheet.
#include <string>
#include <vector>

#include "tenderloom/reports/engine/report_template.h"

namespace tl::reports {

struct Bar {  // one dark bar of a barcode, in millimetres relative to the object's box
  double x, y, w, h;
};

struct PreparedItem {
  ObjectKind kind = ObjectKind::Text;
  std::string name;
  double x = 0, y = 0, w = 0, h = 0;
  std::string text;  // text objects; barcodes: the human-readable text
  std::string font;
  double size = 10;
  bool bold = false, italic = false, wrap = true;
  HAlign halign = HAlign::Left;
  VAlign valign = VAlign::Top;
  unsigned color = 0, fill = 0xFFFFFFFF;
  FrameSides frame;
  std::string picture;  // picture file path
  bool keepAspect = true;
  std::vector<Bar> bars;
  double lineWidth = 0.2;  // lines
};

struct PreparedPage {
  double width = 210, height = 297;
  std::string background;  // picture drawn under everything, filling the sheet
  std::vector<PreparedItem> items;
};

struct PreparedReport {
  std::vector<PreparedPage> pages;
};

}  // namespace tl::reports
