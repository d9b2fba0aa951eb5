// Drawing the text that Pdfkiln stamps onto pages: watermark lines and page numbers.
//
// The text is laid out with pango and drawn with cairo into a PDF of its own (one overlay page
// per page size or per page), so the font is embedded as a subset with a Unicode map and the
// stamped text stays searchable. The overlay pages are then placed onto the target pages with
// qpdf (see lh_pdf_operate.cpp).
#pragma once

#include <string>
#include <vector>

namespace tl::pdfkiln {

// The serif CJK face that stands in for 宋体 in watermarks and page numbers.
inline constexpr const char* kStampFontFamily = "Noto Serif CJK SC";

struct OverlayText {
  std::string text;      // UTF-8, one line
  double x = 0;          // start of the baseline, in points from the page's lower left corner
  double y = 0;
  double angle = 0;      // degrees, counter-clockwise
  double size = 12;      // points
};

struct OverlayPage {
  double width = 0;   // points, as the page is seen (after its rotation)
  double height = 0;
  std::vector<OverlayText> texts;
};

struct OverlayStyle {
  std::string fontFamily = kStampFontFamily;
  double red = 0, green = 0, blue = 0;  // 0..1
  double opacity = 1;                   // 0..1
  bool outline = false;                 // letters drawn as outlines (stroked), not filled
};

// True when fontconfig has `family` itself (not a fallback face).
bool FontFamilyAvailable(const std::string& family);

// Renders the pages into one PDF and returns its bytes. Throws std::runtime_error on failure.
std::string RenderOverlayPdf(const std::vector<OverlayPage>& pages, const OverlayStyle& style);

// Text with a blank after every character outside the basic plane (a surrogate pair in UTF-16);
// other characters are copied unchanged. UTF-16 in, UTF-16 out.
std::u16string SpacedText(const std::u16string& text);

// The watermark line: SpacedText(text), then four blanks and SpacedText(text) again until the line
// holds at least 100 UTF-16 units. An empty text gives an empty line.
std::u16string WatermarkLine(const std::u16string& text);

// UTF-8 <-> UTF-16 (invalid UTF-8 bytes become U+FFFD).
std::u16string Utf8ToUtf16(const std::string& s);
std::string Utf16ToUtf8(const std::u16string& s);

// The y positions of the nine watermark lines on a page `pageHeight` points high: the height
// rounded to a whole number, divided by four (remainder dropped) gives the step; lines start at
// 10 + k * step for k = 0, 1, 2, 3, 4, -1, -2, -3, -4.
std::vector<double> WatermarkLineStarts(double pageHeight);

}  // namespace tl::pdfkiln
