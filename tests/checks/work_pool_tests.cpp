// The check engine's worker pool: results and errors reach the waiter, work nobody started runs
// on the waiting thread (also with no worker at all), and cancelled work never runs.
#include "tenderloom/checks/work_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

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


// Workers look for the next job a while after each one before they sleep, and a submitted job
// wakes a worker only when more jobs wait than workers are looking. Whenever a job comes (while
// a worker looks, as its look ends, long after it sleeps, or several at once), a worker runs it:
// nobody waits for these jobs, so one left in the queue would never finish.
TEST(WorkPool, EveryJobReachesAWorkerWheneverItComes) {
  using namespace std::chrono_literals;
  struct Case {
    const char* when;
    std::chrono::microseconds gap;
    int burst;
  };
  const Case cases[] = {
      {"back to back", 0us, 1},     {"while a worker looks", 100us, 1},
      {"as its look ends", 480us, 1}, {"just after", 520us, 1},
      {"after the workers sleep", 3000us, 1}, {"several at once", 200us, 5},
  };
  for (unsigned threads : {1u, 3u}) {
    WorkPool pool(threads);
    for (const Case& c : cases) {
      std::vector<std::shared_ptr<WorkPool::Job<std::thread::id>>> jobs;
      for (int round = 0; round < 20; ++round) {
        std::this_thread::sleep_for(c.gap);
        for (int i = 0; i < c.burst; ++i)
          jobs.push_back(pool.Submit([] { return std::this_thread::get_id(); }));
      }
      const auto deadline = std::chrono::steady_clock::now() + 10s;
      for (auto& job : jobs)
        while (!job->Done() && std::chrono::steady_clock::now() < deadline)
          std::this_thread::sleep_for(50us);
      for (auto& job : jobs) {
        ASSERT_TRUE(job->Done()) << c.when << ", " << threads << " workers";
        EXPECT_NE(job->Get(), std::this_thread::get_id()) << c.when;
      }
    }
  }
}

}  // namespace
}  // namespace tl
