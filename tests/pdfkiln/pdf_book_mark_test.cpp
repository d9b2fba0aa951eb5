// Bookmark jobs through the real Pdfkiln.dll: reading outlines made by cairo, writing new ones
// and reading them back, and the job's states.
#include "pdf_test_util.h"

#include "pdfkiln/pdf_overlay.h"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

using namespace pdftest;

namespace {

// One outline entry as the library reports it: parent is 0 for a top-level entry, and page counts
// from 1, with 0 for an entry that leads to no page. Operator== lets whole vectors be compared in
// one expectation.
struct Entry {
  int32_t parent;
  int32_t page;
  std::string title;
  bool operator==(const Entry& o) const { return parent == o.parent && page == o.page && title == o.title; }
};

// Lets gtest print the entries of two vectors that differ, instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Entry& e) {
  return os << "{" << e.parent << ", " << e.page << ", " << e.title << "}";
}

// Each test gets its own library handle and temporary folder, and fails at once in SetUp if the
// library did not load.
class BookMarks : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(lib.loaded()) << lib.error; }

  // Runs a complete reading job: InitBookMark_, then GetBookCount_, then GetBookMark_ for each
  // index, then FinBookMark_. Titles are converted to UTF-8 before FinBookMark_, since the
  // returned pointers last only until the job ends. A null title becomes "<null>" so that it shows
  // in a failed comparison. EXPECT is used rather than ASSERT so that a failed Init still reaches
  // FinBookMark_; the count is then 0 and the loop does nothing.
  std::vector<Entry> ReadAll(const std::string& pdf) {
    std::vector<Entry> out;
    EXPECT_EQ(lib.InitBookMark_(pdf.c_str()), 1) << lib.LastError();
    int32_t n = lib.GetBookCount_();
    for (int32_t i = 0; i < n; ++i) {
      int32_t parent = -1, page = -1;
      const char16_t* title = nullptr;
      EXPECT_EQ(lib.GetBookMark_(i, &parent, &page, &title), 1);
      out.push_back({parent, page, title ? tl::pdfkiln::Utf16ToUtf8(title) : "<null>"});
    }
    EXPECT_EQ(lib.FinBookMark_(), 1);
    return out;
  }

  Pdfkiln lib;
  TempDir dir;
};

// Four portrait pages of 595 by 842 points, so bookmarks may target pages 1 to 4 and page 5 is out
// of range.
std::vector<PageDef> FourPages() {
  return {{595, 842, "one"}, {595, 842, "two"}, {595, 842, "three"}, {595, 842, "four"}};
}

}  // namespace

// Children come right after their parent, so A1 and A2 sit between A 总说明 and B.
TEST_F(BookMarks, ReadsANestedOutlineDepthFirst) {
  MakePdf(dir / "in.pdf", FourPages(), {{"A 总说明", 0, 1}, {"A1", 1, 2}, {"A2 工程量清单", 1, 3}, {"B", 0, 4}});
  std::vector<Entry> expected = {{0, 1, "A 总说明"}, {1, 2, "A1"}, {1, 3, "A2 工程量清单"}, {0, 4, "B"}};
  EXPECT_EQ(ReadAll(dir / "in.pdf"), expected);
}

// BeginBookMark_ opens a writing job that lists none of the file's entries, so the count is 0 even
// though "old" is in the file. ClearBookMark_ drops that outline, which the search for "old" in
// the JSON checks later. AddBookMark_ returns a positive handle that later calls pass as the
// parent. It returns 0 for page 5 of a four-page file and for parent 99, and neither of these
// entries appears in the result.
TEST_F(BookMarks, WritesChineseTitlesThatReadBack) {
  MakePdf(dir / "in.pdf", FourPages(), {{"old", 0, 1}});
  ASSERT_EQ(lib.BeginBookMark_((dir / "in.pdf").c_str()), 1);
  EXPECT_EQ(lib.GetBookCount_(), 0);
  ASSERT_EQ(lib.ClearBookMark_(), 1) << lib.LastError();
  int32_t cover = lib.AddBookMark_("封面", 0, 1);
  ASSERT_GT(cover, 0) << lib.LastError();
  int32_t bill = lib.AddBookMark_("分部分项工程量清单", cover, 2);
  ASSERT_GT(bill, 0);
  ASSERT_GT(lib.AddBookMark_("土石方工程", bill, 3), 0);
  ASSERT_GT(lib.AddBookMark_("Summary 汇总", 0, 4), 0);
  EXPECT_EQ(lib.AddBookMark_("no such page", 0, 5), 0);
  EXPECT_EQ(lib.AddBookMark_("no such parent", 99, 1), 0);
  ASSERT_EQ(lib.SaveBookMark_((dir / "out.pdf").c_str()), 1) << lib.LastError();

  std::vector<Entry> expected = {{0, 1, "封面"}, {1, 2, "分部分项工程量清单"}, {2, 3, "土石方工程"}, {0, 4, "Summary 汇总"}};
  EXPECT_EQ(ReadAll(dir / "out.pdf"), expected);
  EXPECT_TRUE(QpdfCheckClean(dir / "out.pdf"));
  std::string json;
  ASSERT_EQ(Shell("qpdf --json --json-key=outlines " + Quote(dir / "out.pdf"), &json), 0);
  EXPECT_NE(json.find("土石方工程"), std::string::npos) << json;
  EXPECT_EQ(json.find("\"old\""), std::string::npos);
  // The uncompressed QDF form makes the catalog's /PageMode readable as plain text.
  std::string qdf;
  Shell("qpdf --qdf --object-streams=disable " + Quote(dir / "out.pdf") + " -", &qdf);
  EXPECT_NE(qdf.find("/PageMode /UseOutlines"), std::string::npos);
  EXPECT_EQ(InfoPages(dir / "out.pdf"), 4);
}

// With no open job, AddBookMark_ and GetBookCount_ return -1 and the other calls return 0. A
// successful SaveBookMark_ closes the job, so a later AddBookMark_ is back to -1.
TEST_F(BookMarks, CallsWithoutAJobAnswerTheirFailureValues) {
  EXPECT_EQ(lib.AddBookMark_("x", 0, 1), -1);
  EXPECT_EQ(lib.GetBookCount_(), -1);
  EXPECT_EQ(lib.ClearBookMark_(), 0);
  EXPECT_EQ(lib.SaveBookMark_((dir / "out.pdf").c_str()), 0);
  EXPECT_EQ(lib.FinBookMark_(), 0);
  int32_t parent = 7, page = 7;
  const char16_t* title = nullptr;
  EXPECT_EQ(lib.GetBookMark_(0, &parent, &page, &title), 0);

  MakePdf(dir / "in.pdf", FourPages());
  ASSERT_EQ(lib.BeginBookMark_((dir / "in.pdf").c_str()), 1);
  ASSERT_EQ(lib.ClearBookMark_(), 1);
  ASSERT_EQ(lib.SaveBookMark_((dir / "out.pdf").c_str()), 1);
  EXPECT_EQ(lib.AddBookMark_("x", 0, 1), -1);  // the save ended the job
  EXPECT_FALSE(Exists(dir / "never.pdf"));
}

// BeginBookMark_ returns 1 even for a junk file. The document is first needed at ClearBookMark_,
// so an AddBookMark_ or SaveBookMark_ before a successful Clear fails and writes no file.
TEST_F(BookMarks, NothingIsSavedWithoutALoadedDocument) {
  MakePdf(dir / "in.pdf", FourPages());
  ASSERT_EQ(lib.BeginBookMark_((dir / "in.pdf").c_str()), 1);
  EXPECT_EQ(lib.AddBookMark_("early", 0, 1), 0);
  EXPECT_EQ(lib.SaveBookMark_((dir / "out.pdf").c_str()), 0);
  EXPECT_FALSE(Exists(dir / "out.pdf"));

  WriteFile(dir / "junk.pdf", "%PDF-1.4 junk");
  ASSERT_EQ(lib.BeginBookMark_((dir / "junk.pdf").c_str()), 1);
  EXPECT_EQ(lib.ClearBookMark_(), 0);
  EXPECT_FALSE(lib.LastError().empty());
  EXPECT_EQ(lib.SaveBookMark_((dir / "out.pdf").c_str()), 0);
  EXPECT_FALSE(Exists(dir / "out.pdf"));
}

// A failed InitBookMark_ still leaves a job open with no entries. That is why GetBookCount_ gives
// 0 rather than -1 and FinBookMark_ gives 1. Indexes 0 and -1 are both out of range on an empty
// job.
TEST_F(BookMarks, UnreadableFilesAndBadIndexesFailCleanly) {
  WriteFile(dir / "junk.pdf", "%PDF-1.4 junk");
  EXPECT_EQ(lib.InitBookMark_((dir / "junk.pdf").c_str()), 0);
  EXPECT_EQ(lib.GetBookCount_(), 0);  // the job is open, with no entries
  int32_t parent = 0, page = 0;
  const char16_t* title = nullptr;
  EXPECT_EQ(lib.GetBookMark_(0, &parent, &page, &title), 0);
  EXPECT_NE(lib.LastError().find("index"), std::string::npos) << lib.LastError();
  EXPECT_EQ(lib.GetBookMark_(-1, &parent, &page, &title), 0);
  EXPECT_EQ(lib.FinBookMark_(), 1);
  EXPECT_EQ(lib.InitBookMark_((dir / "missing.pdf").c_str()), 0);
  EXPECT_EQ(lib.GetBookCount_(), 0);
}

// The first title pointer is still read after the second call, so each GetBookMark_ leaves earlier
// titles in place until FinBookMark_.
TEST_F(BookMarks, TitlesStayValidUntilTheJobEnds) {
  MakePdf(dir / "in.pdf", FourPages(), {{"甲", 0, 1}, {"乙", 0, 2}});
  ASSERT_EQ(lib.InitBookMark_((dir / "in.pdf").c_str()), 1);
  const char16_t* first = nullptr;
  const char16_t* second = nullptr;
  int32_t parent = 0, page = 0;
  ASSERT_EQ(lib.GetBookMark_(0, &parent, &page, &first), 1);
  ASSERT_EQ(lib.GetBookMark_(1, &parent, &page, &second), 1);
  EXPECT_EQ(std::u16string(first), u"甲");
  EXPECT_EQ(std::u16string(second), u"乙");
  EXPECT_EQ(lib.FinBookMark_(), 1);
}

// Outlines built by hand: an untitled first child is passed over with its children (its
// siblings are not), an untitled outline's children count as top level, and loops end the walk.
TEST_F(BookMarks, UntitledOutlinesAndLoopsFollowTheWalkRules) {
  MakePdf(dir / "plain.pdf", FourPages());
  {
    QPDF doc;
    doc.processFile((dir / "plain.pdf").c_str());
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(doc).getAllPages();
    // An empty title leaves out /Title, and a page of 0 leaves out /Dest. An entry built this way
    // has no title, no destination, or neither.
    auto outline = [&](const char* title, int page) {
      QPDFObjectHandle o = doc.makeIndirectObject(QPDFObjectHandle::newDictionary());
      if (*title) o.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(title));
      if (page > 0) {
        QPDFObjectHandle dest = QPDFObjectHandle::newArray();
        dest.appendItem(pages[size_t(page - 1)].getObjectHandle());
        dest.appendItem(QPDFObjectHandle::newName("/Fit"));
        o.replaceKey("/Dest", dest);
      }
      return o;
    };
    QPDFObjectHandle root = doc.makeIndirectObject(QPDFObjectHandle::newDictionary());
    // Trace of the walk: A (page 1) is read first. Its first child u has no title, so u and its
    // child X are skipped, but u's sibling A2 is read with A as its parent. A2's /First loops back
    // to A, and the walk stops there.
    QPDFObjectHandle a = outline("A", 1), u = outline("", 0), x = outline("X", 2), a2 = outline("A2", 3);
    QPDFObjectHandle n = outline("", 0), n1 = outline("N1", 4), b = outline("B", 0);
    root.replaceKey("/First", a);
    a.replaceKey("/Next", n);
    // N has no title, so its child N1 is read as a top-level entry. B has no destination, which
    // gives page 0, and B's /Next back to A ends the walk.
    n.replaceKey("/Next", b);
    b.replaceKey("/Next", a);   // a loop among the top-level outlines
    a.replaceKey("/First", u);  // untitled first child, with a child of its own
    u.replaceKey("/First", x);
    u.replaceKey("/Next", a2);
    a2.replaceKey("/First", a);  // a loop back to the top
    n.replaceKey("/First", n1);  // child of an untitled outline
    doc.getRoot().replaceKey("/Outlines", root);
    const std::string out = dir / "in.pdf";  // the writer keeps the name's pointer
    QPDFWriter w(doc, out.c_str());
    w.write();
  }
  std::vector<Entry> expected = {{0, 1, "A"}, {1, 3, "A2"}, {0, 4, "N1"}, {0, 0, "B"}};
  EXPECT_EQ(ReadAll(dir / "in.pdf"), expected);
}

// Destinations given by name (old /Dests dictionary and name tree) and through GoTo actions.
TEST_F(BookMarks, DestinationsByNameAndActionLeadToTheirPages) {
  MakePdf(dir / "plain.pdf", FourPages());
  {
    QPDF doc;
    doc.processFile((dir / "plain.pdf").c_str());
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(doc).getAllPages();
    // Builds a destination array of the form [page object, /Fit]; the page number counts from 1.
    auto dest = [&](int page) {
      QPDFObjectHandle d = QPDFObjectHandle::newArray();
      d.appendItem(pages[size_t(page - 1)].getObjectHandle());
      d.appendItem(QPDFObjectHandle::newName("/Fit"));
      return d;
    };
    // The /Dests dictionary in the catalog sends /Chapter2 to page 2.
    QPDFObjectHandle dests = QPDFObjectHandle::newDictionary();
    dests.replaceKey("/Chapter2", dest(2));
    doc.getRoot().replaceKey("/Dests", dests);
    // The /Names tree maps the string sec4 to a dictionary whose /D holds the destination for page
    // 4.
    QPDFObjectHandle tree = QPDFObjectHandle::newDictionary();
    QPDFObjectHandle names = QPDFObjectHandle::newArray();
    names.appendItem(QPDFObjectHandle::newString("sec4"));
    QPDFObjectHandle wrapped = QPDFObjectHandle::newDictionary();
    wrapped.replaceKey("/D", dest(4));
    names.appendItem(wrapped);
    tree.replaceKey("/Names", names);
    QPDFObjectHandle nameDict = QPDFObjectHandle::newDictionary();
    nameDict.replaceKey("/Dests", tree);
    doc.getRoot().replaceKey("/Names", nameDict);

    auto outline = [&](const char* title) {
      QPDFObjectHandle o = doc.makeIndirectObject(QPDFObjectHandle::newDictionary());
      o.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(title));
      return o;
    };
    QPDFObjectHandle byName = outline("by name"), byString = outline("by string"), byAction = outline("by action"),
                     nowhere = outline("nowhere");
    byName.replaceKey("/Dest", QPDFObjectHandle::newName("/Chapter2"));
    byString.replaceKey("/Dest", QPDFObjectHandle::newString("sec4"));
    // A GoTo action carries its destination under /D, which points to page 3.
    QPDFObjectHandle action = QPDFObjectHandle::newDictionary();
    action.replaceKey("/S", QPDFObjectHandle::newName("/GoTo"));
    action.replaceKey("/D", dest(3));
    byAction.replaceKey("/A", action);
    // A name found in neither place resolves to page 0 rather than failing the whole read.
    nowhere.replaceKey("/Dest", QPDFObjectHandle::newString("no such name"));
    // The four outlines are chained through /Next only, so all of them are top level and keep this
    // order.
    byName.replaceKey("/Next", byString);
    byString.replaceKey("/Next", byAction);
    byAction.replaceKey("/Next", nowhere);
    QPDFObjectHandle root = doc.makeIndirectObject(QPDFObjectHandle::newDictionary());
    root.replaceKey("/First", byName);
    doc.getRoot().replaceKey("/Outlines", root);
    const std::string out = dir / "in.pdf";
    QPDFWriter w(doc, out.c_str());
    w.write();
  }
  std::vector<Entry> expected = {{0, 2, "by name"}, {0, 4, "by string"}, {0, 3, "by action"}, {0, 0, "nowhere"}};
  EXPECT_EQ(ReadAll(dir / "in.pdf"), expected);
}
