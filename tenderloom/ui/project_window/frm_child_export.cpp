// The tree menu's "导出标准接口数据": the open project written as a standard-interface XML file.
// The grid being edited and the node's grids are stored into the working files first, so the
// file carries what the window shows.
//
// With the interchange library XchgIO in the binary folder the library writes the file;
// without it the standard-interface exporter does. Either writes beside the chosen file and
// renames over it once complete: an existing file stays as it was until then, and after a
// failure; a disk that refused the file is said with its reason.
#include <filesystem>
#include <string>

#include "tenderloom/Serializer/shift_code.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/exchange/std_xml_model.h"
#include "tenderloom/exchange/xml_exporter.h"
#include "tenderloom/interchange/exterior_export.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/utils.h"
#include "tenderloom/ui/project_window/frm_child.h"
#include "tenderloom/ui/project_window/frm_child_xchg.h"
#include "tenderloom/ui/widgets/process_bar.h"

namespace tl {

namespace {

constexpr const char* kExportXmlCaption = "导出标准接口数据";
// The tender side (and the bid side exporting as the tender side) writes no bidder's data.
constexpr const char* kWithoutBidderExportNote =
    "\n文件按招标方导出，不含综合单价、合价、费率和金额等报价数据。";

std::string WithExt(const std::string& path, const std::string& ext) {
  if (ext.empty() || !std::filesystem::path(path).extension().empty()) return path;
  return ext.front() == '.' ? path + ext : path + "." + ext;
}

}  // namespace

void TFrmChild::ActExportXmlExecute() {
  TProjectSession& s = *session_;
  std::string file;
  if (!io_.ChooseSaveFile(kExportXmlCaption, ctx_.settings.XmlFilter, file) || file.empty()) return;
  file = WithExt(file, ctx_.settings.XmlDefaultExt);
  if (!ReplaceConfirmed(io_, file)) return;
  EndGridEdit();
  s.CommitCurrentNode();
  s.SaveGridsToTemp();

  if (XchgIOLibraryFile()) {
    const bool withoutBidder = ctx_.setInfo.TenderSide || ctx_.settings.ImportAsZB;
    TExteriorExport exporter(s.Tree, s.ProjectName, file, ExteriorEnvOf(ctx_, s),
                             ctx_.setInfo.TenderSide, ctx_.settings.ImportAsZB);
    const bool ok = exporter.Execute();
    if (!ok) {
      if (exporter.WriteErrno())
        io_.Inform("导出失败：" + FileNotWrittenText(file, exporter.WriteErrno(), "导出"), "提示",
                   MsgKind::Warning);
      else
        io_.Inform("导出失败", "提示", MsgKind::Warning);
      return;
    }
    // What did not fit comes before the result, and the result says what the file leaves out
    // on purpose.
    InformLongTexts(io_, exporter.LongTexts(), "以下文字超过交换文件字段的长度：");
    io_.Inform(withoutBidder ? std::string("导出成功") + kWithoutBidderExportNote : "导出成功",
               "提示");
    return;
  }
  SerializerRegistry registry;
  RegisterStdXmlClasses(registry);
  RegisterShiftCodeClasses(registry);
  bool ok = false;
  int notWritten = 0;
  try {
    TXMlExporter exporter(registry, s.Tree, {s.TempDir(), s.WorkDir(), s.AppPath()}, s.ProjectName,
                          file);
    TProcessBar progress(this);
    exporter.Progress = &progress;
    ok = exporter.Execute();
  } catch (const EXmlExportError& e) {
    notWritten = e.writeErrno;
    if (TLogHelper* log = ctx_.AppLog()) log->Log(kExportXmlCaption, e);
  } catch (const std::exception& e) {
    if (TLogHelper* log = ctx_.AppLog()) log->Log(kExportXmlCaption, e);
  }
  if (notWritten)
    io_.Inform("导出失败：" + FileNotWrittenText(file, notWritten, "导出"), "提示",
               MsgKind::Warning);
  else
    io_.Inform(ok ? "导出成功" : "导出失败", "提示", ok ? MsgKind::Info : MsgKind::Warning);
}

}  // namespace tl
