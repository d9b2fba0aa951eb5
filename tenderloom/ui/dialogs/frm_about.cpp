/*
 * Builds the about box from the texts ReadAboutTexts returns for the program folder and setInfo: a
 * bold title four points larger, an optional region line, the version, a link and the current
 * year, closed by one OK button. The address is kept in url_, so the click handler and Url() read
 * the same value.
 */
#include "tenderloom/ui/dialogs/frm_about.h"

#include <QDate>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "tenderloom/base/web_address.h"
#include "tenderloom/shell/about_info.h"
#include "tenderloom/shell/app_context.h"

namespace tl {

TAboutBox::TAboutBox(const AppContext& ctx, QWidget* parent) : QDialog(parent) {
  setObjectName("AboutBox");
  const TAboutTexts t = ReadAboutTexts(ctx.AppPath(), ctx.setInfo);
  setWindowTitle(QString::fromStdString(t.caption));
  auto* layout = new QVBoxLayout(this);

  auto* title = new QLabel(QString::fromStdString(t.title));
  title->setObjectName("Tital");
  title->setTextFormat(Qt::PlainText);
  title->setAlignment(Qt::AlignCenter);
  QFont f = title->font();
  f.setPointSize(f.pointSize() + 4);
  f.setBold(true);
  title->setFont(f);
  layout->addWidget(title);

  // The region label is added only for a non-empty text, so an edition without a region gets no
  // blank line.
  if (!t.region.empty()) {
    auto* region = new QLabel(QString::fromStdString(t.region));
    region->setObjectName("lbRegion");
    region->setTextFormat(Qt::PlainText);
    region->setAlignment(Qt::AlignCenter);
    layout->addWidget(region);
  }

  auto* ver = new QLabel(QString::fromStdString(t.version));
  ver->setObjectName("lb_Ver");
  ver->setTextFormat(Qt::PlainText);
  layout->addWidget(ver);

  url_ = QString::fromStdString(t.url);
  // An empty address gives an empty label; otherwise the escaped address is shown as an anchor
  // whose href is "#", so the click opens url_, never the href.
  auto* link = new QLabel(
      url_.isEmpty() ? QString() : QString("<a href=\"#\">%1</a>").arg(url_.toHtmlEscaped()));
  link->setObjectName("lbLinkUrl");
  link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  connect(link, &QLabel::linkActivated, this, [this] {
    // Only an address IsWebAddress accepts is opened; anything else stays shown, but clicking it
    // does nothing.
    if (IsWebAddress(url_.toStdString())) QDesktopServices::openUrl(QUrl(url_));
  });
  layout->addWidget(link);

  // The year comes from the system clock when the box is built, not from the about texts.
  auto* end = new QLabel(QString::number(QDate::currentDate().year()));
  end->setObjectName("lbEnd");
  layout->addWidget(end);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  buttons->button(QDialogButtonBox::Ok)->setText(QString::fromUtf8("确定"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}

}  // namespace tl
