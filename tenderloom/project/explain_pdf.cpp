#include "tenderloom/project/explain_pdf.h"

#include <filesystem>
#include <system_error>

#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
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
  std::error_code ec;
  return fs::is_regular_file(fs::path(GetFileName(name)), ec);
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
  std::error_code ec;
  fs::remove(fs::path(GetFileName(name)), ec);
}

bool CopyPdfDescription(const std::string& workDir, std::string_view name, const std::string& file,
                        IUserIO& io, std::string* error) {
  std::error_code ec;
  if (!fs::is_regular_file(fs::path(file), ec)) {
    io.Inform("文件【" + file + "不存在", "提示", MsgKind::Warning);
    if (error) *error = "missing " + file;
    return false;
  }
  std::string bytes;
  if (!ReadWholeFile(file, bytes, error)) return false;
  return WriteFileAtomic(workDir + std::string(name) + ".pdf", bytes, error);
}

void DeletePdfDescriptions(const std::string& workDir) {
  std::error_code ec;
  fs::remove(fs::path(workDir + kTenderPdfName + ".pdf"), ec);
  fs::remove(fs::path(workDir + kBidPdfName + ".pdf"), ec);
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
