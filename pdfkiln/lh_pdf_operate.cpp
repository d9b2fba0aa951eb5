/*
 * The TLHPDFOperate operations on top of qpdf: merging files, keeping a page range, stamping a
 * watermark or page numbers, and counting pages. Each public method clears FMessage first.
 * Problems that can be checked up front go through Refuse, which stores the reason and returns
 * false, while unreadable files and write failures throw. For stamping, an overlay PDF is rendered
 * with RenderOverlayPdf and opened; its pages are copied into the target as form XObjects and
 * placed over pages by Stamp. Each writer returns whether the output file exists afterwards.
 */
#include "pdfkiln/lh_pdf_operate.h"

#include "pdfkiln/page_range.h"
#include "pdfkiln/pdf_file_io.h"
#include "pdfkiln/pdf_overlay.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>

namespace tl::pdfkiln {

namespace {

// A page as a viewer shows it: the visible box, the page's own rotation, and the size after it.
struct PageFrame {
  // The box is normalised so that (llx, lly) is the lower-left corner whichever way the crop box
  // lists it.
  QPDFObjectHandle::Rectangle box;
  // The width and height are taken after the page's rotation.
  double width = 0;
  double height = 0;
};

// For example, a crop box [612 792 0 0] becomes 0,0 to 612,792. A /Rotate of -90 becomes ((-90 %
// 360) + 360) % 360 = 270, which gives width 792 and height 612. Any other angle, such as 45,
// leaves the sizes as they are.
PageFrame FrameOf(QPDFPageObjectHelper& page, size_t pageNo) {
  QPDFObjectHandle crop = page.getCropBox();
  if (!crop.isRectangle()) {
    throw std::runtime_error("page " + std::to_string(pageNo) + " has no valid size");
  }
  QPDFObjectHandle::Rectangle r = crop.getArrayAsRectangle();
  PageFrame f;
  f.box = QPDFObjectHandle::Rectangle(std::min(r.llx, r.urx), std::min(r.lly, r.ury),
                                      std::max(r.llx, r.urx), std::max(r.lly, r.ury));
  double w = f.box.urx - f.box.llx;
  double h = f.box.ury - f.box.lly;
  // The negated tests also reject NaN sizes.
  if (!(w > 0) || !(h > 0)) throw std::runtime_error("page " + std::to_string(pageNo) + " has no area");
  int rotate = 0;
  QPDFObjectHandle rot = page.getAttribute("/Rotate", false);
  if (rot.isInteger()) rotate = int(((rot.getIntValue() % 360) + 360) % 360);
  bool sideways = rotate == 90 || rotate == 270;
  f.width = sideways ? h : w;
  f.height = sideways ? w : h;
  return f;
}

// Places form XObject `fo` (already in `doc`) over the page's visible box, upright as the page
// is seen, isolated from the page's own graphics state.
void Stamp(QPDF& doc, QPDFPageObjectHelper& page, QPDFObjectHandle fo, const PageFrame& frame) {
  QPDFObjectHandle pageObj = page.getObjectHandle();
  QPDFObjectHandle resources = page.getAttribute("/Resources", true);
  if (!resources.isDictionary()) {
    resources = QPDFObjectHandle::newDictionary();
    pageObj.replaceKey("/Resources", resources);
  } else if (resources.isIndirect()) {
    // Shared resources stay as they are for the other pages.
    resources = resources.shallowCopy();
    pageObj.replaceKey("/Resources", resources);
  }
  // An indirect XObject dictionary is copied for the same reason as the resources, so that adding
  // the stamp touches only this page.
  QPDFObjectHandle xobjects = resources.getKey("/XObject");
  if (!xobjects.isDictionary()) {
    xobjects = QPDFObjectHandle::newDictionary();
  } else if (xobjects.isIndirect()) {
    xobjects = xobjects.shallowCopy();
  }
  resources.replaceKey("/XObject", xobjects);
  int suffix = 0;
  // The name is one starting with /Fx that the resources do not yet use, so no existing XObject is
  // overwritten.
  std::string name = resources.getUniqueResourceName("/Fx", suffix);
  xobjects.replaceKey(name, fo);
  std::string content = page.placeFormXObject(fo, name, frame.box, true, false, false);
  // The page's old content is wrapped in q ... Q, so the stamp, drawn after it, starts from the
  // initial graphics state.
  page.addPageContents(doc.newStream("q\n"), true);
  page.addPageContents(doc.newStream("\nQ\nq\n" + content + "\nQ\n"), false);
}

// Brings page `index` of the overlay document into `doc` as a form XObject.
QPDFObjectHandle ImportOverlayPage(QPDF& doc, std::vector<QPDFPageObjectHelper>& overlayPages, size_t index) {
  // at() throws if the overlay has fewer pages than the index asks for.
  QPDFObjectHandle fo = overlayPages.at(index).getFormXObjectForPage();
  // The form and everything it references are copied out of the overlay document. Both callers
  // keep that document open and pass it to WritePdfAtomic.
  return doc.copyForeignObject(fo);
}

std::string OneLine(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    // Control bytes and DEL become spaces, while bytes of 0x80 and above are kept, so UTF-8
    // characters stay whole. For example, "A\nB" becomes "A B".
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return out;
}

}  // namespace

// Returns false so that callers can write return Refuse(...).
bool TLHPDFOperate::Refuse(std::string why) {
  FMessage = std::move(why);
  return false;
}

void TLHPDFOperate::AddFile(const std::string& FileName) { FFileList.push_back(FileName); }

bool TLHPDFOperate::Merge(const std::string& AOutFileName) {
  FMessage.clear();
  std::vector<std::string> files;
  // The list is taken even before the empty-name throw just below, so the next Merge starts from
  // an empty list.
  files.swap(FFileList);  // the list is cleared whatever happens
  if (AOutFileName.empty()) throw std::runtime_error("no output file given");

  std::vector<std::string> existing;
  bool outIsInput = false;
  for (const std::string& f : files) {
    if (!FileExists(f)) continue;  // missing files are skipped
    existing.push_back(f);
    // When the output is one of the inputs, a failed merge never deletes it.
    if (SameFile(f, AOutFileName)) outIsInput = true;
  }

  // The earlier output stays in place until the new one replaces it by a rename, so a merge
  // that is killed half-way leaves the earlier file or the new one, whole. Only a merge that
  // fails removes it: "the output exists" then still means "this call wrote it".
  const auto failed = [&] {
    if (!outIsInput) DeleteIfExists(AOutFileName);
  };
  try {
    // This refusal also removes an earlier output.
    if (existing.empty()) {
      failed();
      return Refuse("none of the files to merge exists");
    }
    // The single file is opened and its page tree walked, so a damaged file throws. Its bytes are
    // then copied unchanged.
    if (existing.size() == 1) {
      // A lone file is copied as it is, once it has proved readable.
      auto doc = OpenPdf(existing[0]);
      (void)QPDFPageDocumentHelper(*doc).getAllPages();
      ThrowOnWarnings(*doc, existing[0]);
      WriteBytesAtomic(ReadFileBytes(existing[0]), AOutFileName);
      return FileExists(AOutFileName);
    }
    // Every source stays open until the write, because the merged pages are taken from them. They
    // are passed to the writer as reads.
    std::vector<std::unique_ptr<QPDF>> sources;
    for (const std::string& f : existing) sources.push_back(OpenPdf(f));
    QPDF merged;
    // Warnings in the merged document are suppressed. Each source's warnings are checked right
    // after its pages are copied.
    merged.setSuppressWarnings(true);
    merged.emptyPDF();
    QPDFPageDocumentHelper out(merged);
    std::vector<QPDF*> reads;
    for (auto& src : sources) {
      for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*src).getAllPages()) {
        // Pages are appended at the end, so the output keeps the file order and, within each file,
        // the page order.
        out.addPage(page, false);
      }
      ThrowOnWarnings(*src, src->getFilename());
      reads.push_back(src.get());
    }
    WritePdfAtomic(merged, AOutFileName, reads);
    return FileExists(AOutFileName);
  } catch (...) {
    failed();
    throw;
  }
}

bool TLHPDFOperate::Split(const std::string& PDFFile, const std::string& Splitstr,
                          const std::string& OutPDFFile) {
  FMessage.clear();
  if (OutPDFFile.empty()) throw std::runtime_error("no output file given");
  const bool outIsInput = SameFile(PDFFile, OutPDFFile);
  // As with Merge: the earlier output is replaced by a rename, and removed only on failure.
  try {
    auto doc = OpenPdf(PDFFile);
    QPDFPageDocumentHelper helper(*doc);
    std::vector<QPDFPageObjectHelper> pages = helper.getAllPages();
    // ParsePageRanges returns one flag per page. Pages that are not kept are removed from the
    // opened document, which is then written to OutPDFFile; if OutPDFFile is the input, the input
    // is replaced.
    std::vector<bool> keep = ParsePageRanges(Splitstr, int(pages.size()));
    for (size_t i = 0; i < pages.size(); ++i) {
      if (!keep[i]) helper.removePage(pages[i]);
    }
    WritePdfAtomic(*doc, OutPDFFile);
    return FileExists(OutPDFFile);
  } catch (...) {
    if (!outIsInput) DeleteIfExists(OutPDFFile);
    throw;
  }
}

bool TLHPDFOperate::AddWatermark(const std::string& PDFFile, const std::string& WatermarkText,
                                 int FontSize, int Transparency) {
  FMessage.clear();
  // The checks run in this order, so the message names the first one that fails.
  if (!FileExists(PDFFile)) return Refuse("file not found: \"" + PDFFile + "\"");
  if (WatermarkText.empty()) return Refuse("the watermark text is empty");
  if (FontSize <= 0) return Refuse("the font size must be above 0");
  if (!FontFamilyAvailable(kStampFontFamily)) {
    return Refuse(std::string("font not available: ") + kStampFontFamily);
  }
  auto doc = OpenPdf(PDFFile);
  // The text goes through UTF-16 for WatermarkLine and is then forced onto one line.
  std::string line = OneLine(Utf16ToUtf8(WatermarkLine(Utf8ToUtf16(WatermarkText))));

  std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(*doc).getAllPages();
  if (pages.empty()) throw std::runtime_error("the document has no pages");
  std::vector<PageFrame> frames;
  // There is one overlay page for each exact (width, height). For example, ten portrait A4 pages
  // and two landscape ones need two overlay pages, and overlayOfSize maps every page back to its
  // own.
  std::map<std::pair<double, double>, size_t> overlayOfSize;
  std::vector<OverlayPage> overlay;
  for (size_t i = 0; i < pages.size(); ++i) {
    frames.push_back(FrameOf(pages[i], i + 1));
    auto key = std::make_pair(frames.back().width, frames.back().height);
    if (overlayOfSize.count(key)) continue;
    overlayOfSize[key] = overlay.size();
    OverlayPage op;
    op.width = key.first;
    op.height = key.second;
    for (double y : WatermarkLineStarts(op.height)) op.texts.push_back({line, 10, y, 45, double(FontSize)});
    overlay.push_back(std::move(op));
  }
  OverlayStyle style;
  style.red = 1;
  // Transparency is clamped to the range 0 to 100. For example, 30 gives an opacity of 0.7, and
  // 150 gives 0.
  style.opacity = 1.0 - std::clamp(Transparency, 0, 100) / 100.0;
  style.outline = true;
  std::string overlayBytes = RenderOverlayPdf(overlay, style);
  auto overlayDoc = OpenPdfMemory("watermark overlay", overlayBytes);
  std::vector<QPDFPageObjectHelper> overlayPages = QPDFPageDocumentHelper(*overlayDoc).getAllPages();
  std::vector<QPDFObjectHandle> forms;
  // Each overlay page is imported once, so pages of the same size share one form object.
  for (size_t i = 0; i < overlay.size(); ++i) forms.push_back(ImportOverlayPage(*doc, overlayPages, i));
  for (size_t i = 0; i < pages.size(); ++i) {
    size_t which = overlayOfSize[std::make_pair(frames[i].width, frames[i].height)];
    Stamp(*doc, pages[i], forms[which], frames[i]);
  }
  WritePdfAtomic(*doc, PDFFile, {overlayDoc.get()});
  return FileExists(PDFFile);
}

bool TLHPDFOperate::AddPageNumber(const std::string& PDFFile, bool IncludeFirstPage) {
  FMessage.clear();
  if (!FileExists(PDFFile)) return Refuse("file not found: \"" + PDFFile + "\"");
  if (!FontFamilyAvailable(kStampFontFamily)) {
    return Refuse(std::string("font not available: ") + kStampFontFamily);
  }
  auto doc = OpenPdf(PDFFile);
  std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(*doc).getAllPages();
  std::vector<size_t> numbered;
  std::vector<PageFrame> frames;
  std::vector<OverlayPage> overlay;
  for (size_t i = 0; i < pages.size(); ++i) {
    size_t p = i + 1;
    if (p == 1 && !IncludeFirstPage) continue;
    PageFrame f = FrameOf(pages[i], p);
    // Without the first page the numbering shifts: page 2 is labelled "1".
    std::string number = std::to_string(IncludeFirstPage ? p : p - 1);
    OverlayPage op;
    op.width = f.width;
    op.height = f.height;
    op.texts.push_back({number, f.width / 2, 15, 0, 8});
    overlay.push_back(std::move(op));
    numbered.push_back(i);
    frames.push_back(f);
  }
  // overlay[k], numbered[k] and frames[k] belong to the same page. A one-page document with the
  // first page excluded gets no overlay but is still written again.
  if (!overlay.empty()) {
    std::string overlayBytes = RenderOverlayPdf(overlay, OverlayStyle{});
    auto overlayDoc = OpenPdfMemory("page number overlay", overlayBytes);
    std::vector<QPDFPageObjectHelper> overlayPages = QPDFPageDocumentHelper(*overlayDoc).getAllPages();
    for (size_t k = 0; k < numbered.size(); ++k) {
      // Each page gets its own form here, because every number differs.
      Stamp(*doc, pages[numbered[k]], ImportOverlayPage(*doc, overlayPages, k), frames[k]);
    }
    WritePdfAtomic(*doc, PDFFile, {overlayDoc.get()});
  } else {
    WritePdfAtomic(*doc, PDFFile);
  }
  return FileExists(PDFFile);
}

int TLHPDFOperate::GetPageCount(const std::string& PDFFile) {
  FMessage.clear();
  if (!FileExists(PDFFile)) {
    // A missing file gives 0 with a message. A file that exists but cannot be read throws instead.
    Refuse("file not found: \"" + PDFFile + "\"");
    return 0;
  }
  auto doc = OpenPdf(PDFFile);
  size_t n = QPDFPageDocumentHelper(*doc).getAllPages().size();
  // Warnings are checked after the pages are counted, so a file qpdf only got through with
  // warnings still throws.
  ThrowOnWarnings(*doc, PDFFile);
  // The count is capped at INT_MAX so it fits the int return type.
  return n > 0x7FFFFFFF ? 0x7FFFFFFF : int(n);
}

}  // namespace tl::pdfkiln
