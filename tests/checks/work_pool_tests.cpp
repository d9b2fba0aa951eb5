// The check engine's worker pool: results and errors reach the waiter, work nobody started runs
// on the waiting thread (also with no worker at all), and cancelled work never runs.
#include "tenderloom/checks/work_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace tl {
namespace {

TEST(WorkPool, ResultsAndErrorsReachTheWaiter) {
  for (unsigned threads : {0u, 1u, 3u}) {
    WorkPool pool(threads);
    EXPECT_EQ(pool.Threads(), threads);
    auto sum = pool.Submit([] { return 2 + 3; });
    auto fails = pool.Submit([]() -> int { throw std::runtime_error("broken"); });
    EXPECT_EQ(sum->Get(), 5) << threads;
    try {
      fails->Get();
      ADD_FAILURE() << "no error with " << threads << " threads";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "broken");
    }
  }
}

TEST(WorkPool, WorkNobodyStartedRunsOnTheWaitingThread) {
  WorkPool none(0);
  const auto self = std::this_thread::get_id();
  auto job = none.Submit([] { return std::this_thread::get_id(); });
  EXPECT_EQ(job->Get(), self);

  // One worker, busy with work that waits for more work: the waiter runs what is queued
  // instead of waiting for a free worker, so nothing deadlocks.
  WorkPool one(1);
  auto outer = one.Submit([&one] {
    auto inner = one.Submit([] { return 41; });
    return inner->Get() + 1;
  });
  EXPECT_EQ(outer->Get(), 42);
}

TEST(WorkPool, CancelledWorkNeverRuns) {
  WorkPool none(0);
  std::atomic<int> runs{0};
  auto job = none.Submit([&runs] { ++runs; });
  job->Cancel();
  EXPECT_TRUE(job->Done());
  job->Get();  // a cancelled job is done; waiting for it runs nothing
  EXPECT_EQ(runs.load(), 0);
}

}  // namespace
}  // namespace tl
