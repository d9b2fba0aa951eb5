#pragma once
// TAboutBox: version, edition title and region, the link of ServerInfo.ini and the year.
#include <QDialog>

namespace tl {

class AppContext;

class TAboutBox : public QDialog {
  Q_OBJECT
 public:
  TAboutBox(const AppContext& ctx, QWidget* parent = nullptr);
  // The link address; only web addresses (http, https) are opened.
  const QString& Url() const { return url_; }

 private:
  QString url_;
};

}  // namespace tl
