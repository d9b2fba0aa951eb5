// TPDFBookMark: one bookmark (outline) job, either reading a PDF's outlines as a flat list or
// replacing them with new ones. The export layer holds at most one job per process.
#pragma once

// JSON first: some qpdf headers hold it in containers and need it complete (clang, C++20).
#include <qpdf/JSON.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

namespace tl::pdfkiln {

struct TBookMarkItem {
  int64_t MarkId = 0;    // position in the list, from 0
  int32_t ParentId = 0;  // the parent's MarkId + 1; 0 for a top-level entry
  std::string MarkName;  // the title, UTF-8
  std::u16string MarkNameW;  // the same title as handed out (UTF-16)
  int32_t PageNo = 0;    // destination page from 1; 0 when the outline points nowhere in the file
  std::string BookMark;  // not filled here
};

class TBookMark {
 public:
  TBookMarkItem& Add();
  size_t Count() const { return FItems.size(); }
  const TBookMarkItem& Item(size_t i) const { return *FItems.at(i); }

 private:
  std::vector<std::unique_ptr<TBookMarkItem>> FItems;  // items never move: titles handed out stay valid
};

class TPDFBookMark {
 public:
  TPDFBookMark();
  ~TPDFBookMark();
  TPDFBookMark(const TPDFBookMark&) = delete;
  TPDFBookMark& operator=(const TPDFBookMark&) = delete;

  // Names the job's file without loading it (the start of a writing job).
  void SetFileName(const std::string& PDFFile) { FFileName = PDFFile; }

  // Reading job: names the file and reads its outlines (ReadOutlines). False when the file can't
  // be read; the job then holds no entries.
  bool Init(const std::string& PDFFile);

  // Loads the job's file and drops its outlines. False when the file can't be loaded.
  bool ClearBookMark();

  // Adds an outline titled sMarkName under IMarkId (an identifier answered by an earlier call, 0
  // for top level) pointing at the top of page IpageNum. Answers the new identifier, 0 when there
  // is no loaded document, the parent is unknown or the page is outside the document.
  int32_t AddBookMark(const std::string& sMarkName, int32_t IMarkId, int32_t IpageNum);

  // Writes the loaded document with the added outlines to PDFFile; the viewer is told to open
  // with the outline panel. False (nothing written) when no document was loaded; throws when the
  // save fails.
  bool SaveBookMark(const std::string& PDFFile);

  // Entry AId of a reading job. Throws std::out_of_range for an index outside the list.
  bool GetBookMark(int32_t AId, int32_t& OutParantID, int32_t& OutPageNumb, const char16_t*& sMarkText) const;
  int32_t GetBookCount() const { return FBooksCount; }

  // Ends the job's use of its document (nothing is saved).
  bool Close();

  const std::string& FileName() const { return FFileName; }
  const std::string& Message() const { return FMessage; }

 private:
  struct NewOutline {
    std::string title;
    int32_t parent = 0;  // identifier of the parent, 0 for top level
    int32_t page = 0;
  };

  void ReadOutlines();
  void Walk(int32_t parent, QPDFObjectHandle outline, int depth);
  int32_t DestPageOf(QPDFObjectHandle outline);
  bool Seen(QPDFObjectHandle outline) const;
  void WriteOutlines();

  std::unique_ptr<QPDF> FQP;  // the loaded document, or none
  std::string FFileName;
  int32_t FBooksCount = 0;
  int32_t FCurrBook = 0;
  TBookMark FBooks;
  std::vector<NewOutline> FNew;  // outlines added by AddBookMark; identifier = index + 1
  std::string FMessage;
  // Reading state: pages by object, outlines already met (hostile files may loop).
  std::map<QPDFObjGen, int32_t> FPages;
  std::set<QPDFObjGen> FSeen;
};

}  // namespace tl::pdfkiln
