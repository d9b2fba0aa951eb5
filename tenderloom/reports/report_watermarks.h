#pragma once
// Report watermarks. Callers add one or more texts and call Execute with a file:
// - TPDFReportWatermarks stamps a finished PDF in place through the Pdfkiln library, loaded
//   for each call from its file ("Pdfkiln.dll" in the binary folder unless a test names
//   another); only the first text is used.
// - TImageReportWatermarks draws the first two texts, tiled along 45-degree lines, into a JPEG
//   picture of the given size that a report uses as its page background.
// Failures are told to the user (caption "提示") and end the operation; nothing is changed
// then.
#include <cstdint>
#include <string>
#include <vector>

#include "tenderloom/base/user_io.h"

namespace tl::reports {

struct WatermarkSettings {
  std::string libraryPath;              // empty: "Pdfkiln.dll" in the binary folder
  bool PDFConfig = true;                // [Other] PDFConfig: AddWatermarkPDF, else ...Ex
  int WaterColorValue = 70;             // [Other] WaterColorValue: transparency of the stamp
  uint32_t WaterPrintColor = 0xCCCCCC;  // [Other] WaterPrintColor: Windows colour (BGR)
};

class TReportWatermarks {
 public:
  TReportWatermarks(IUserIO& io, WatermarkSettings settings);
  virtual ~TReportWatermarks() = default;
  void AddText(const std::string& text) { texts_.push_back(text); }
  const std::vector<std::string>& Texts() const { return texts_; }
  virtual void Execute(const std::string& fileName) = 0;

  // False after "添加水印码失败，PDF文件不存在" when the file does not exist.
  bool CheckPDF(const std::string& pdfFile);
  // False after "添加水印码失败，缺少Pdfkiln.dll" when the library file does not exist.
  bool CheckLibrary();
  bool HasTexts() const { return !texts_.empty(); }
  // CheckPDF, CheckLibrary, HasTexts, stopping at the first false (one message at most).
  bool CanExecute(const std::string& pdfFile);

  std::string LibraryPath() const;

 protected:
  IUserIO& io_;
  WatermarkSettings settings_;
  std::vector<std::string> texts_;
};

class TPDFReportWatermarks : public TReportWatermarks {
 public:
  using TReportWatermarks::TReportWatermarks;
  // Stamps the first text at 20 points with the configured transparency. A library that will
  // not load gives "加载Pdfkiln.dll失败"; a stamp the library refuses is told with its reason.
  // With PDFConfig off the library must offer AddWatermarkPDFEx; ours does not, so no stamp is
  // applied then.
  void Execute(const std::string& pdfFile) override;
};

class TImageReportWatermarks : public TReportWatermarks {
 public:
  using TReportWatermarks::TReportWatermarks;
  int Height = 0, Width = 0;  // pixels
  // Fewer than two texts: "添加水印码失败". Otherwise writes the JPEG (through a temporary
  // file and a rename); a picture that cannot be written is told to the user.
  void Execute(const std::string& pictureFile) override;
};

}  // namespace tl::reports
