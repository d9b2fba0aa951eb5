/*
 * A start-up splash window. The first time it is shown it applies the edition files through
 * ApplyEditionFiles and keeps the title they give. It draws their picture when Qt can decode the
 * bytes, and the hint label under the picture stays as built.
 */
#include "tenderloom/ui/main_window/splash.h"

#include <QLabel>
#include <QPixmap>
#include <QShowEvent>
#include <QVBoxLayout>

#include "tenderloom/shell/start_up_rules.h"

namespace tl {

Tfm_start::Tfm_start(AppContext& ctx, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), ctx_(ctx) {
  setObjectName("fm_start");
  auto* v = new QVBoxLayout(this);
  image1_ = new QLabel;
  image1_->setObjectName("Image1");
  image1_->setAlignment(Qt::AlignCenter);
  image1_->setMinimumSize(400, 240);
  lbHint_ = new QLabel(QString::fromUtf8("正在解压文件......"));
  lbHint_->setObjectName("LBHint");
  v->addWidget(image1_, 1);
  v->addWidget(lbHint_);
}

void Tfm_start::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  FormShow();
}

void Tfm_start::FormShow() {
  // showEvent runs each time the window is shown again, so this flag keeps the edition files from
  // being read and removed a second time.
  if (shown_) return;
  shown_ = true;
  const TEditionFiles files = ApplyEditionFiles(ctx_);
  title_ = files.title;
  // Picture bytes that are empty or that Qt cannot decode leave the label without a pixmap, so
  // HasPicture stays false.
  if (!files.pictureBytes.empty()) {
    QPixmap pix;
    if (pix.loadFromData(reinterpret_cast<const uchar*>(files.pictureBytes.data()),
                         static_cast<uint>(files.pictureBytes.size())))
      image1_->setPixmap(pix);
  }
}

bool Tfm_start::HasPicture() const {
  return !image1_->pixmap().isNull();
}

}  // namespace tl
