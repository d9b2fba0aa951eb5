// Writes the seed corpus of fuzz_pdfkiln_load into the folder given as the only argument: PDFs
// made the way the Pdfkiln tests make theirs (cairo and pango), plain, with outlines, with
// rotated pages, and encrypted with and without a user password.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <string>

#include "tests/pdfkiln/pdf_test_util.h"

namespace {

// Rewrites `from` as `to` through qpdf, with `change` applied to the document and `setUp` to
// the writer.
template <class Change, class SetUp>
void Rewrite(const std::string& from, const std::string& to, Change change, SetUp setUp) {
  QPDF doc;
  doc.processFile(from.c_str());
  change(doc);
  QPDFWriter w(doc, to.c_str());
  w.setStaticID(true);  // the same seeds on every run
  setUp(w);
  w.write();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  try {
    std::filesystem::create_directories(dir);
    const std::string plain = dir + "/plain.pdf";
    const std::string outlined = dir + "/outlines.pdf";
    pdftest::MakeSimplePdf(plain, 2, "seed");
    pdftest::MakePdf(outlined, {{595, 842, "第一章"}, {842, 595, "第二章"}, {595, 842, "附录"}},
                     {{"第一章", 0, 1}, {"第一节", 1, 1}, {"第二章", 0, 2}, {"附录", 0, 3}});
    auto none = [](auto&) {};
    Rewrite(
        outlined, dir + "/rotated.pdf",
        [](QPDF& doc) {
          int angle = 90;
          for (auto& page : QPDFPageDocumentHelper(doc).getAllPages()) {
            page.rotatePage(angle, false);
            angle = (angle + 90) % 360;
          }
        },
        none);
    Rewrite(outlined, dir + "/encrypted-owner.pdf", none, [](QPDFWriter& w) {
      w.setR6EncryptionParameters("", "owner", true, true, true, true, true, true, qpdf_r3p_full,
                                  true);
    });
    Rewrite(plain, dir + "/encrypted-user.pdf", none, [](QPDFWriter& w) {
      w.setR6EncryptionParameters("user", "owner", true, true, true, true, true, true,
                                  qpdf_r3p_full, true);
    });
    Rewrite(outlined, dir + "/object-streams.pdf", none,
            [](QPDFWriter& w) { w.setObjectStreamMode(qpdf_o_generate); });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cannot make the seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
