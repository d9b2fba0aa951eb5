/*
 * Reads a PDF's outline tree into a flat list, and rebuilds the outlines from a queue of added
 * entries. Reading walks the /First and /Next links depth first from the catalog's /Outlines. Each
 * titled entry gets a MarkId in visit order, and its destination maps to a page from 1 through a
 * table of page objects built first. Writing needs ClearBookMark to load the file before
 * AddBookMark queues entries; SaveBookMark then turns the queue into linked outline dictionaries
 * and saves through WritePdfAtomic. Both paths share FQP, and FSeen keeps looping outline links
 * from being followed twice.
 */
#include "pdfkiln/pdf_book_mark.h"

#include "pdfkiln/pdf_file_io.h"
#include "pdfkiln/pdf_overlay.h"

#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <stdexcept>

namespace tl::pdfkiln {

namespace {

// Outlines nested deeper than this are not followed (hostile files could exhaust the stack).
constexpr int kMaxDepth = 256;

// A missing or non-string /Title gives an empty title, and Walk keeps no entry for such an
// outline.
std::string TitleOf(QPDFObjectHandle outline) {
  QPDFObjectHandle t = outline.getKey("/Title");
  return t.isString() ? t.getUTF8Value() : std::string();
}

}  // namespace

TBookMarkItem& TBookMark::Add() {
  FItems.push_back(std::make_unique<TBookMarkItem>());
  return *FItems.back();
}

TPDFBookMark::TPDFBookMark() = default;
TPDFBookMark::~TPDFBookMark() = default;

bool TPDFBookMark::Init(const std::string& PDFFile) {
  FFileName = PDFFile;
  FMessage.clear();
  try {
    ReadOutlines();
    return true;
  } catch (const std::exception& e) {
    // An unreadable file reads as one without outlines; the caller learns why.
    FMessage = e.what();
    // Resetting FBooks frees the items, so title pointers that GetBookMark handed out earlier no
    // longer point at live text.
    FBooks = TBookMark();
    FBooksCount = 0;
    FQP.reset();
    return false;
  }
}

void TPDFBookMark::ReadOutlines() {
  FQP = OpenPdf(FFileName);
  FPages.clear();
  FSeen.clear();
  int32_t n = 0;
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*FQP).getAllPages()) {
    // Page objects are numbered from 1 in document order; DestPageOf looks destinations up in this
    // table.
    FPages.emplace(page.getObjectHandle().getObjGen(), ++n);
  }
  FCurrBook = 0;
  QPDFObjectHandle outlines = FQP->getRoot().getKey("/Outlines");
  if (!outlines.isDictionary()) return;
  std::set<QPDFObjGen> top;
  for (QPDFObjectHandle o = outlines.getKey("/First"); o.isDictionary(); o = o.getKey("/Next")) {
    // Stops at the first top-level entry already walked, so a /Next chain that loops back ends
    // instead of repeating.
    if (Seen(o) || (o.isIndirect() && !top.insert(o.getObjGen()).second)) break;
    Walk(0, o, 0);
  }
}

void TPDFBookMark::Walk(int32_t parent, QPDFObjectHandle outline, int depth) {
  if (depth > kMaxDepth) return;
  if (outline.isIndirect()) {
    if (!FSeen.insert(outline.getObjGen()).second) return;
  }
  int32_t mine = 0;
  std::string title = TitleOf(outline);
  if (!title.empty()) {
    TBookMarkItem& item = FBooks.Add();
    item.MarkId = FCurrBook;
    item.ParentId = parent;
    item.MarkName = title;
    item.MarkNameW = Utf8ToUtf16(title);
    item.PageNo = DestPageOf(outline);
    ++FCurrBook;
    ++FBooksCount;
    // Children take MarkId + 1 as their parent; for example, the third titled entry has MarkId 2
    // and its children get ParentId 3. An untitled outline leaves mine at 0, so its titled
    // children become top-level entries.
    mine = FCurrBook;
  }
  QPDFObjectHandle child = outline.getKey("/First");
  if (!child.isDictionary() || Seen(child)) return;  // a link back into the tree ends the walk here
  // A first child without a title is passed over with its own children; its siblings are not.
  if (!TitleOf(child).empty()) Walk(mine, child, depth + 1);
  std::set<QPDFObjGen> siblings;
  for (QPDFObjectHandle s = child.getKey("/Next"); s.isDictionary(); s = s.getKey("/Next")) {
    if (Seen(s) || (s.isIndirect() && !siblings.insert(s.getObjGen()).second)) break;
    Walk(mine, s, depth + 1);
  }
}

bool TPDFBookMark::Seen(QPDFObjectHandle outline) const {
  return outline.isIndirect() && FSeen.count(outline.getObjGen()) > 0;
}

int32_t TPDFBookMark::DestPageOf(QPDFObjectHandle outline) {
  QPDFObjectHandle dest = outline.getKey("/Dest");
  if (dest.isNull()) {
    QPDFObjectHandle action = outline.getKey("/A");
    if (action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo")) dest = action.getKey("/D");
  }
  // Named destinations lead to an array, possibly through a dictionary holding it as /D.
  for (int hop = 0; hop < 4 && !dest.isArray(); ++hop) {
    if (dest.isName()) {
      QPDFObjectHandle dests = FQP->getRoot().getKey("/Dests");
      dest = dests.isDictionary() ? dests.getKey(dest.getName()) : QPDFObjectHandle::newNull();
    } else if (dest.isString()) {
      QPDFObjectHandle names = FQP->getRoot().getKey("/Names");
      QPDFObjectHandle tree = names.isDictionary() ? names.getKey("/Dests") : QPDFObjectHandle::newNull();
      QPDFObjectHandle found;
      if (tree.isDictionary() && QPDFNameTreeObjectHelper(tree, *FQP, false).findObject(dest.getUTF8Value(), found)) {
        dest = found;
      } else {
        return 0;
      }
    } else if (dest.isDictionary()) {
      dest = dest.getKey("/D");
    } else {
      return 0;
    }
  }
  if (!dest.isArray() || dest.getArrayNItems() < 1) return 0;
  QPDFObjectHandle page = dest.getArrayItem(0);
  if (!page.isIndirect()) return 0;  // a page number refers to another file
  auto it = FPages.find(page.getObjGen());
  return it == FPages.end() ? 0 : it->second;
}

bool TPDFBookMark::ClearBookMark() {
  FMessage.clear();
  FNew.clear();
  try {
    FQP = OpenPdf(FFileName);
    // The outlines are removed only in memory; the file changes when SaveBookMark writes it.
    FQP->getRoot().removeKey("/Outlines");
    return true;
  } catch (const std::exception& e) {
    FMessage = e.what();
    FQP.reset();
    return false;
  }
}

int32_t TPDFBookMark::AddBookMark(const std::string& sMarkName, int32_t IMarkId, int32_t IpageNum) {
  FMessage.clear();
  if (!FQP) {
    FMessage = "no document is loaded (ClearBookMark loads the job's file)";
    return 0;
  }
  // A parent must be 0 or an identifier already answered, which is at most FNew.size(). So every
  // parent is queued before its children, and WriteOutlines relies on that order.
  if (IMarkId < 0 || size_t(IMarkId) > FNew.size()) {
    FMessage = "unknown parent outline " + std::to_string(IMarkId);
    return 0;
  }
  try {
    size_t pages = QPDFPageDocumentHelper(*FQP).getAllPages().size();
    if (IpageNum < 1 || size_t(IpageNum) > pages) {
      FMessage = "page " + std::to_string(IpageNum) + " is not in the document (" + std::to_string(pages) + " pages)";
      return 0;
    }
  } catch (const std::exception& e) {
    FMessage = e.what();
    return 0;
  }
  if (FNew.size() >= 0x7FFFFFFE) {
    FMessage = "too many outlines";
    return 0;
  }
  FNew.push_back({sMarkName, IMarkId, IpageNum});
  // Identifiers are queue positions from 1: the first call answers 1, and a second call placed
  // under it answers 2.
  return int32_t(FNew.size());
}

void TPDFBookMark::WriteOutlines() {
  QPDF& doc = *FQP;
  QPDFObjectHandle root = doc.getRoot();
  root.removeKey("/Outlines");
  if (FNew.empty()) return;
  std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(doc).getAllPages();
  const size_t n = FNew.size();
  QPDFObjectHandle top = doc.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
  std::vector<QPDFObjectHandle> items;
  std::vector<std::vector<size_t>> kids(n + 1);  // 0: the top; k: the outline with identifier k
  for (size_t i = 0; i < n; ++i) {
    items.push_back(doc.makeIndirectObject(QPDFObjectHandle::newDictionary()));
    kids[size_t(FNew[i].parent)].push_back(i);
  }
  auto node = [&](size_t k) { return k == 0 ? top : items[k - 1]; };
  // Parents always come before their children, so counts add up from the back.
  std::vector<long long> below(n + 1, 0);
  // Example: with A under the top and B and C both under A, the backward pass gives below[1] = 2
  // and below[0] = 3. These become the /Count values of A and of the top.
  for (size_t i = n; i-- > 0;) below[size_t(FNew[i].parent)] += 1 + below[i + 1];
  for (size_t i = 0; i < n; ++i) {
    const NewOutline& o = FNew[i];
    QPDFObjectHandle item = items[i];
    item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(o.title));
    item.replaceKey("/Parent", node(size_t(o.parent)));
    QPDFPageObjectHelper& page = pages.at(size_t(o.page - 1));
    QPDFObjectHandle box = page.getMediaBox();
    double topY = 0;
    if (box.isRectangle()) {
      auto r = box.getArrayAsRectangle();
      // Taking the larger y gives the page top whichever order the box corners are listed in; a
      // media box that is not a rectangle leaves 0.
      topY = std::max(r.lly, r.ury);
    }
    // Builds [page /XYZ null top null], which opens at the top of the page and keeps the viewer's
    // left position and zoom (the two nulls).
    QPDFObjectHandle dest = QPDFObjectHandle::newArray();
    dest.appendItem(page.getObjectHandle());
    dest.appendItem(QPDFObjectHandle::newName("/XYZ"));
    dest.appendItem(QPDFObjectHandle::newNull());
    dest.appendItem(QPDFObjectHandle::newReal(topY, 2));
    dest.appendItem(QPDFObjectHandle::newNull());
    item.replaceKey("/Dest", dest);
  }
  for (size_t k = 0; k <= n; ++k) {
    const std::vector<size_t>& list = kids[k];
    if (list.empty()) continue;
    QPDFObjectHandle parent = node(k);
    parent.replaceKey("/First", items[list.front()]);
    parent.replaceKey("/Last", items[list.back()]);
    parent.replaceKey("/Count", QPDFObjectHandle::newInteger(below[k]));
    // Siblings are chained in the order they were added.
    for (size_t j = 0; j + 1 < list.size(); ++j) {
      items[list[j]].replaceKey("/Next", items[list[j + 1]]);
      items[list[j + 1]].replaceKey("/Prev", items[list[j]]);
    }
  }
  root.replaceKey("/Outlines", top);
}

bool TPDFBookMark::SaveBookMark(const std::string& PDFFile) {
  FMessage.clear();
  if (!FQP) {
    FMessage = "no document is loaded (ClearBookMark loads the job's file)";
    return false;
  }
  WriteOutlines();
  FQP->getRoot().replaceKey("/PageMode", QPDFObjectHandle::newName("/UseOutlines"));
  WritePdfAtomic(*FQP, PDFFile);
  // Answers whether the file exists after the write; a failed write throws from WritePdfAtomic
  // instead.
  return FileExists(PDFFile);
}

bool TPDFBookMark::GetBookMark(int32_t AId, int32_t& OutParantID, int32_t& OutPageNumb,
                               const char16_t*& sMarkText) const {
  if (AId < 0 || size_t(AId) >= FBooks.Count()) {
    throw std::out_of_range("list index out of bounds (" + std::to_string(AId) + ")");
  }
  const TBookMarkItem& item = FBooks.Item(size_t(AId));
  OutParantID = item.ParentId;
  OutPageNumb = item.PageNo;
  // The pointer stays valid while the list holds the item: Add never moves items, but a failed
  // Init replaces the whole list.
  sMarkText = item.MarkNameW.c_str();
  return true;
}

bool TPDFBookMark::Close() {
  // Only the document is dropped; entries read by Init stay readable through GetBookMark.
  FQP.reset();
  return true;
}

}  // namespace tl::pdfkiln
