#include "tenderloom/project/explain_pdf.h"

#include <filesystem>
#include <system_error>

#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/own_place.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/user_io.h"

namespace tl {

namespace fs = std::filesystem;

TPDFDescriptionOperator::TPDFDescriptionOperator(std::string workDir, IPdfViewerHost* host)
    : workDir_(std::move(workDir)), host_(host) {}

TPDFDescriptionOperator::~TPDFDescriptionOperator() {
  if (!host_) return;
  if (shown_[0]) host_->CloseViewer(kTenderPdfName);
  if (shown_[1]) host_->CloseViewer(kBidPdfName);
}

std::string TPDFDescriptionOperator::GetFileName(std::string_view name) const {
  return workDir_ + std::string(name) + ".pdf";
}

bool TPDFDescriptionOperator::Exists(std::string_view name) const {
  // Only the project's own file: a link there leads to a file of someone's elsewhere.
  return FileStandingOf(GetFileName(name)) == FileStanding::Own;
}

int TPDFDescriptionOperator::KindOf(std::string_view name) {
  return SameText(name, kTenderPdfName) ? 0 : 1;
}

void TPDFDescriptionOperator::Show(std::string_view name, const std::string& panel) {
  if (!Exists(name)) return;
  if (host_ && !host_->OpenViewer(std::string(name), GetFileName(name), panel)) return;
  shown_[size_t(KindOf(name))] = true;
}

bool TPDFDescriptionOperator::IsShown(std::string_view name) const {
  return shown_[size_t(KindOf(name))];
}

void TPDFDescriptionOperator::Close(std::string_view name) {
  if (!Exists(name)) return;
  if (host_) host_->CloseViewer(std::string(name));
  shown_[size_t(KindOf(name))] = false;
  RemoveOwnFile(GetFileName(name), workDir_, {}, nullptr);
}

bool CopyPdfDescription(const std::string& workDir, std::string_view name, const std::string& file,
                        IUserIO& io, std::string* error) {
  std::error_code ec;
  if (!fs::is_regular_file(fs::path(file), ec)) {
    io.Inform("文件【" + file + "不存在", "提示", MsgKind::Warning);
    if (error) *error = "missing " + file;
    return false;
  }
  const std::string target = workDir + std::string(name) + ".pdf";
  // The writer follows a link at the place: one put there leads to a file of someone's.
  if (PlaceRefusal refused = JudgeOwnPlace(target, workDir)) {
    io.Inform(refused.Text("TENDERLOOM_HOME", "导入"), "提示", MsgKind::Warning);
    if (error) *error = "\"" + target + "\" is not the program's own place";
    return false;
  }
  std::string bytes;
  if (!ReadWholeFile(file, bytes, error)) return false;
  return WriteFileAtomic(target, bytes, error);
}

void DeletePdfDescriptions(const std::string& workDir) {
  // What is not the program's file at their places stays as it was.
  for (const char* name : {kTenderPdfName, kBidPdfName})
    RemoveOwnFile(workDir + name + ".pdf", workDir, {}, nullptr);
}

std::optional<TPdfButtonState> PdfButtonStateFor(const std::string& appPath,
                                                 std::string_view activeSheet, bool finalState) {
  const auto config = FindFileNoCase(appPath, "Config.ini");
  if (!config) return std::nullopt;
  IniFile ini(*config);
  const bool on = ini.ReadInteger("BZSM", activeSheet, 0) == 1;
  TPdfButtonState s;
  s.importTender = on && !finalState;
  s.clearTender = on;
  s.importBid = on;
  s.clearBid = on;
  return s;
}

}  // namespace tl
