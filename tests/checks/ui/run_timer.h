#pragma once
// The check-result window starts its run from a one-second timer once it is up (so it is painted
// before the engine keeps the thread busy). The tests fire that timer themselves.
#include <gtest/gtest.h>

#include <QMetaObject>
#include <QTimer>
#include <functional>

#include "tenderloom/checks/ui/frm_check_result.h"
#include "tests/common/when_modal.h"

namespace tl::test {

// Checks that the run waits on its timer, one second after opening, then fires it; the run
// has ended when this returns.
inline void FireRunTimer(TfrmCheckResult& form) {
  auto* timer = form.findChild<QTimer*>("Timer1");
  ASSERT_NE(timer, nullptr);
  ASSERT_TRUE(timer->isActive());
  ASSERT_EQ(timer->interval(), 1000);
  ASSERT_FALSE(form.RunDone()) << "the run started before its timer";
  ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout"));
  EXPECT_FALSE(timer->isActive()) << "the run is started once";
  ASSERT_TRUE(form.RunDone());
}

// Runs `act` on the modal check-result window once it is up, its run fired and ended.
inline void WhenRunShown(std::function<void(TfrmCheckResult&)> act) {
  WhenModal([act](QWidget* w) {
    auto* form = qobject_cast<TfrmCheckResult*>(w);
    ASSERT_NE(form, nullptr);
    FireRunTimer(*form);
    if (::testing::Test::HasFatalFailure()) {
      form->reject();
      return;
    }
    act(*form);
  });
}

}  // namespace tl::test
