#pragma once
// Watches the program's progress forms (TProcessBar) while a test drives a window: counts the
// forms shown and records a form's state each time its bar moves, so a test can say that the
// form was up with a rising count while the work ran, and that events kept being served.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QString>
#include <QTimer>
#include <vector>

#include "tenderloom/ui/widgets/process_bar.h"

namespace tl::test {

class ProgressWatcher : public QObject {
 public:
  struct Sample {
    bool visible = false;
    int value = 0, maximum = 0;
    QString shownText;  // the bar's text as drawn (e.g. "3/15")
    QString caption;
    int ticks = 0;  // events of the watcher's own timer served so far
  };

  // Starts watching every widget of the application and a zero-interval timer, whose events
  // are served only while the event loop turns.
  ProgressWatcher() {
    QObject::connect(&ticker_, &QTimer::timeout, [this] { ++ticks_; });
    ticker_.start(0);
    qApp->installEventFilter(this);
  }
  ~ProgressWatcher() override { qApp->removeEventFilter(this); }

  int forms = 0;
  std::vector<Sample> samples;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* form = qobject_cast<TProcessBar*>(watched)) {
        ++forms;
        QObject::connect(form->Bar(), &QProgressBar::valueChanged, this, [this, form](int) {
          Sample s;
          s.visible = form->isVisible();
          s.value = form->Bar()->value();
          s.maximum = form->Bar()->maximum();
          s.shownText = form->Bar()->text();
          s.caption = form->CaptionLabel()->text();
          s.ticks = ticks_;
          samples.push_back(s);
        });
      }
    return false;
  }

 private:
  QTimer ticker_;
  int ticks_ = 0;
};

}  // namespace tl::test
