#include "tenderloom/ui/widgets/process_bar.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

namespace tl {

TProcessBar::TProcessBar(QWidget* owner, const std::string& caption)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      model_(caption) {
  setObjectName("ProcessBar");
  // Borderless, but the window list and the task switcher still name it: never by the
  // program's file name.
  setWindowTitle(QString::fromUtf8("提示"));
  setFixedSize(371, 40);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);

  cxLblCaption = new QLabel(this);
  cxLblCaption->setTextFormat(Qt::PlainText);  // captions may name files being imported
  cxLblCaption->setObjectName("cxLblCaption");
  cxLblCaption->setGeometry(4, 2, 363, 16);
  QFont font(QString::fromUtf8("宋体"));
  font.setPixelSize(12);
  font.setBold(true);
  cxLblCaption->setFont(font);
  cxLblCaption->setAttribute(Qt::WA_TranslucentBackground);
  cxLblCaption->setStyleSheet("color: blue; background: transparent;");
  cxLblCaption->setText(QString::fromStdString(model_.Caption()));
  cxLblCaption->setVisible(model_.CaptionVisible());

  RzProgressBar = new QProgressBar(this);
  RzProgressBar->setObjectName("RzProgressBar");
  RzProgressBar->setGeometry(4, 20, 363, 17);
  RzProgressBar->setTextVisible(true);
  Sync();
}

TProcessBar::~TProcessBar() = default;

void TProcessBar::SetTotal(int total) {
  model_.SetTotal(total);
  Sync();
  if (!isVisible()) {
    CentreOnOwner();
    show();
  }
  QApplication::processEvents();
  sincePaint_.start();
}

void TProcessBar::Step(int by) {
  model_.Step(by);
  Sync();
  KeepPainting();
}

void TProcessBar::SetPercent(int percent) {
  model_.SetPercent(percent);
  Sync();
  KeepPainting();
}

void TProcessBar::KeepPainting() {
  // The work runs on this thread: without a look at the window system now and then the form
  // (and the windows under it) would stop painting until the work ends. Input stays queued
  // until then, so nothing the user clicks runs in the middle of the work.
  if (!isVisible()) return;
  if (sincePaint_.isValid() && sincePaint_.elapsed() < kPaintIntervalMs) return;
  sincePaint_.start();
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TProcessBar::SetCaption(const std::string& caption) {
  model_.SetCaption(caption);
  if (model_.CaptionVisible()) cxLblCaption->setText(QString::fromStdString(model_.Caption()));
}

void TProcessBar::Sync() {
  const int total = model_.Total() > 0 ? model_.Total() : 1;
  RzProgressBar->setRange(0, total);
  int value = model_.Completed();
  if (value < 0) value = 0;
  if (value > total) value = total;
  RzProgressBar->setValue(value);
}

void TProcessBar::CentreOnOwner() {
  QRect area;
  if (QWidget* owner = parentWidget())
    area = owner->window()->frameGeometry();
  else if (QScreen* screen = QApplication::primaryScreen())
    area = screen->availableGeometry();
  if (area.isValid()) move(area.center() - rect().center());
}

}  // namespace tl
