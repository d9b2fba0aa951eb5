#include "tenderloom/project/explain_pdf.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/own_place.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/projectfiles/zip_project.h"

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

bool TPDFDescriptionOperator::Import(std::string_view name, const std::string& file, IUserIO& io) {
  std::error_code ec;
  // Choosing the document's own file: replacing it by itself would only risk it.
  if (fs::equivalent(file, GetFileName(name), ec)) return false;
  if (!fs::is_regular_file(fs::path(file), ec)) {
    io.Inform("文件【" + file + "不存在", "提示", MsgKind::Warning);
    return false;
  }
  std::string bytes, why;
  if (!ReadWholeFile(file, bytes))
    why = "无法读取";
  else if (bytes.empty())
    why = "为空";
  else if (host_ && !host_->CanOpen(bytes))
    why = "不是可以打开的PDF文件";
  if (!why.empty()) {
    const std::string kept = Exists(name) ? "原有的说明文件保持不变。" : "";
    io.Inform("文件【" + file + "】" + why + "，不能导入。" + kept +
                  "请选择一个可以打开的PDF文件后再导入。",
              "提示", MsgKind::Warning);
    return false;
  }
  // The new document is written over the old in one step before its viewer closes: a failed
  // write leaves the old one in place and shown. A link, another user's file or a file bound at
  // the place is not written through.
  PlaceRefusal refused;
  errno = 0;
  if (!WriteToOwnPlace(GetFileName(name), bytes, workDir_, {}, &refused)) {
    // Refused by the place, or by the disk (full, read-only): said with the reason and the way
    // out; the earlier document stays.
    const int writeErrno = errno;
    if (refused) {
      io.Inform(refused.Text("TENDERLOOM_HOME", "导入"), "提示", MsgKind::Warning);
    } else {
      const std::string kept = Exists(name) ? "\n原有的说明文件保持不变。" : "";
      io.Inform("文件【" + file + "】未能导入：" +
                    FileNotWrittenText(GetFileName(name), writeErrno, "导入") + kept,
                "提示", MsgKind::Warning);
    }
    return false;
  }
  if (host_ && IsShown(name)) host_->CloseViewer(std::string(name));
  shown_[size_t(KindOf(name))] = false;
  return true;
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
