#pragma once
// The project's two explanation PDFs: the tender explanation "ZBSM" and the bid explanation
// "TBSM", each a file WorkDir/<name>.pdf shown by a viewer inside its page. TPDFDescriptionOperator
// keeps the files and the "shown" flags; the viewers themselves live behind IPdfViewerHost (the
// window opens them inside its panels; tests record the calls).
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tl {

class IUserIO;

inline constexpr const char* kTenderPdfName = "ZBSM";
inline constexpr const char* kBidPdfName = "TBSM";

// Opens and closes the viewer of a document (the stand-in for the PDF viewer windows).
class IPdfViewerHost {
 public:
  virtual ~IPdfViewerHost() = default;
  // Shows `file` for `name` inside the panel named `panel`. False when it cannot be shown.
  virtual bool OpenViewer(const std::string& name, const std::string& file,
                          const std::string& panel) = 0;
  virtual void CloseViewer(const std::string& name) = 0;
  // True when a viewer can show a document made of `bytes` (judged before they replace one).
  virtual bool CanOpen(const std::string& bytes) const = 0;
};

class TPDFDescriptionOperator {
 public:
  // `workDir` ends with '/'. `host` may be null (no viewers: the flags still follow).
  TPDFDescriptionOperator(std::string workDir, IPdfViewerHost* host);
  ~TPDFDescriptionOperator();

  std::string GetFileName(std::string_view name) const;  // WorkDir + name + ".pdf"
  bool Exists(std::string_view name) const;  // a regular file of this user's, not a link
  static int KindOf(std::string_view name);  // 0 for "ZBSM" (any case), else 1
  // Opens the viewer inside `panel` when the file exists and sets the kind's flag.
  void Show(std::string_view name, const std::string& panel);
  bool IsShown(std::string_view name) const;
  // When the file exists: closes the viewer, clears the flag and deletes the file (only the
  // program's own: a link, another user's file or a file bound there stays).
  void Close(std::string_view name);
  // Replaces the document by a copy of `file`, the one the user chose. It is read and judged
  // first: missing, empty or not a document the viewer can open, it is refused in the user's
  // words (naming `file`, why and the way out) and the document there stays byte for byte and
  // shown. Choosing the document's own file keeps it. True when the document was replaced.
  bool Import(std::string_view name, const std::string& file, IUserIO& io);

 private:
  std::string workDir_;
  IPdfViewerHost* host_;
  std::array<bool, 2> shown_{};
};

// Deletes WorkDir ZBSM.pdf and TBSM.pdf (the window's release of the documents), each only when
// it is the program's own file.
void DeletePdfDescriptions(const std::string& workDir);

// Enabled state of the four buttons of the two explanation pages.
struct TPdfButtonState {
  bool importTender = false;  // Btn_ImportZBSMPDF
  bool clearTender = false;   // Btn_ZBSMClear
  bool importBid = false;     // Btn_ImportTBSM
  bool clearBid = false;      // Btn_ClearTBSM
  bool operator==(const TPdfButtonState&) const = default;
};
// The buttons for the active page of pgc_Main from AppPath/Config.ini [BZSM] <activeSheet>
// (1 enables; import of the tender explanation also needs a project not in its final state).
// nullopt when the program folder holds no Config.ini: the buttons keep their state.
std::optional<TPdfButtonState> PdfButtonStateFor(const std::string& appPath,
                                                 std::string_view activeSheet, bool finalState);

// Captions and messages of the import command.
inline constexpr const char* kPdfImportCaption = "导入文件";
inline constexpr const char* kPdfImportFilter = "PDF文件(*.pdf)|*.pdf";

}  // namespace tl
