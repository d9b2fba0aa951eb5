// The web pages: 公司主页 (N_Homepage, Btn_HomePage), 检查更新 (N_Update) and the side panel's
// "下载询价工具，免费查询历史信息价！" (Label1) open their address in the desktop's browser. The
// addresses are settings of the installation: ServerInfo.ini [Project] URL (the home page, also
// the About box's link), Version.ini [Update] URL (the download page) and ServerInfo.ini
// [Project] PriceURL (the material-price service). Only http and https addresses are opened; a
// command without one stays disabled.
#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QUrl>

#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/web_address.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/ui/main_window/main_window.h"

namespace tl {

namespace {

std::string WebAddress(const std::string& file, const char* section, const char* key) {
  const std::string url = IniFile(file).ReadString(section, key, "");
  return IsWebAddress(url) ? url : std::string();
}

}  // namespace

void TfrmMain::ReadWebAddresses() {
  homeUrl_ = WebAddress(ctx_.AppPath() + "ServerInfo.ini", "Project", "URL");
  updateUrl_ = WebAddress(ctx_.AppPath() + "Version.ini", "Update", "URL");
  priceUrl_ = WebAddress(ctx_.AppPath() + "ServerInfo.ini", "Project", "PriceURL");
  if (!homeUrl_.empty()) {
    unavailable_.erase("N_Homepage");
    unavailable_.erase("Btn_HomePage");
  }
  if (!updateUrl_.empty()) unavailable_.erase("N_Update");
}

void TfrmMain::ConnectWebCommands() {
  for (const char* name : {"N_Homepage", "Btn_HomePage"})
    if (QAction* a = Action(name))
      connect(a, &QAction::triggered, this, [this] { OpenWebPage(homeUrl_); });
  if (QAction* a = Action("N_Update"))
    connect(a, &QAction::triggered, this, [this] { OpenWebPage(updateUrl_); });
  if (auto* label = findChild<QLabel*>("Label1"); label && !priceUrl_.empty()) {
    label->setText(QString("<a href=\"%1\">%2</a>")
                       .arg(QString::fromStdString(priceUrl_).toHtmlEscaped(),
                            label->text().toHtmlEscaped()));
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(false);
    label->setCursor(Qt::PointingHandCursor);
    connect(label, &QLabel::linkActivated, this, [this] { OpenWebPage(priceUrl_); });
  }
}

void TfrmMain::OpenWebPage(const std::string& url) {
  if (!IsWebAddress(url)) return;
  if (options_.openUrl)
    options_.openUrl(url);
  else
    QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

}  // namespace tl
