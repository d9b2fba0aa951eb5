#pragma once
// A few long-lived worker threads for the check engine's reading, decoding and comparing.
// Starting a thread for every piece of work cost more than some of the pieces (a check run hands
// out hundreds of them), so the threads are started once and kept.
//
// How to use it:
//   auto job = WorkPool::Shared().Submit([] { return Work(); });
//   ...
//   R r = job->Get();   // the result, or the work's exception rethrown
//
// A job nobody has started yet when it is waited for runs on the waiting thread: waiting never
// depends on a free worker (work that waits for other work cannot deadlock the pool), and with
// no worker threads at all (none could be started) every job simply runs when it is waited for.
// `Cancel` drops a job that has not started; one already running is waited for.
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace tl {

class WorkPool {
 public:
  class JobBase {
   public:
    virtual ~JobBase() = default;
    // Claims the job for the calling thread; false when another thread has it already.
    bool Claim() {
      int expected = kQueued;
      return state_.compare_exchange_strong(expected, kRunning);
    }
    // Runs a claimed job and marks it done.
    void RunClaimed() {
      Execute();
      {
        std::lock_guard lock(mutex_);
        state_.store(kDone);
      }
      done_.notify_all();
    }
    // Drops the job when nobody has started it; waits for it otherwise.
    void Cancel() {
      if (Claim()) {
        {
          std::lock_guard lock(mutex_);
          state_.store(kDone);
        }
        done_.notify_all();
        return;
      }
      Wait();
    }
    bool Done() const { return state_.load() == kDone; }

   protected:
    virtual void Execute() = 0;
    // Runs the job here if nobody has started it, else waits until it is done.
    void Wait() {
      if (Claim()) {
        RunClaimed();
        return;
      }
      std::unique_lock lock(mutex_);
      done_.wait(lock, [this] { return state_.load() == kDone; });
    }

   private:
    static constexpr int kQueued = 0, kRunning = 1, kDone = 2;
    std::atomic<int> state_{kQueued};
    std::mutex mutex_;
    std::condition_variable done_;
  };

  template <class R>
  class Job : public JobBase {
   public:
    explicit Job(std::function<R()> work) : work_(std::move(work)) {}
    // The work's result (its exception rethrown); a cancelled job gives R{}.
    R Get() {
      Wait();
      if (error_) std::rethrow_exception(error_);
      if constexpr (!std::is_void_v<R>) return result_ ? std::move(*result_) : R{};
    }

   protected:
    void Execute() override {
      try {
        if constexpr (std::is_void_v<R>)
          work_();
        else
          result_.emplace(work_());
      } catch (...) {
        error_ = std::current_exception();
      }
      work_ = nullptr;  // what the work captured goes with it
    }

   private:
    std::function<R()> work_;
    std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> result_{};
    std::exception_ptr error_;
  };

  // The process's pool: one thread fewer than the machine has cores, at least one, at most six.
  static WorkPool& Shared() {
    static WorkPool pool(DefaultThreads());
    return pool;
  }

  explicit WorkPool(unsigned threads) {
    for (unsigned i = 0; i < threads; ++i) {
      try {
        threads_.emplace_back([this] { Serve(); });
      } catch (...) {
        break;  // fewer workers; jobs left over run when waited for
      }
    }
  }
  ~WorkPool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  template <class F>
  auto Submit(F&& work) -> std::shared_ptr<Job<std::invoke_result_t<F&>>> {
    using R = std::invoke_result_t<F&>;
    auto job = std::make_shared<Job<R>>(std::function<R()>(std::forward<F>(work)));
    bool wake = false;
    if (!threads_.empty()) {
      std::lock_guard lock(mutex_);
      queue_.push_back(job);
      queued_.store(queue_.size(), std::memory_order_release);
      // A worker that has just finished a job looks for the next one a while before it
      // sleeps: one is woken only when more jobs wait than workers are looking.
      wake = queue_.size() > size_t(looking_.load(std::memory_order_acquire));
    }
    if (wake) wake_.notify_one();
    return job;
  }

  size_t Threads() const { return threads_.size(); }

 private:
  static unsigned DefaultThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    if (cores <= 2) return 1;
    return std::min(cores - 1, 6u);
  }

  void Serve() {
    // Named, so that a profiler or debugger tells the workers from the thread that runs the rules.
    pthread_setname_np(pthread_self(), "tl-check-work");
    std::unique_lock lock(mutex_);
    for (;;) {
      if (queue_.empty()) {
        if (stopping_) return;
        wake_.wait(lock);
        continue;
      }
      std::shared_ptr<JobBase> job = std::move(queue_.front());
      queue_.pop_front();
      queued_.store(queue_.size(), std::memory_order_release);
      lock.unlock();
      if (job->Claim()) job->RunClaimed();
      job.reset();
      // Look for the next job a while before sleeping: work comes in bursts, and a worker
      // found looking spares the submitting thread a system call to wake one.
      looking_.fetch_add(1, std::memory_order_acq_rel);
      SpinUntil([this] { return queued_.load(std::memory_order_acquire) != 0; }, kLookSpin);
      // Whatever was submitted while this worker counted as looking is in the queue now: it
      // is taken below, under the lock, or by a worker woken for it.
      looking_.fetch_sub(1, std::memory_order_acq_rel);
      lock.lock();
    }
  }

  // Long enough to span the gaps between the jobs of a check run, short enough that a pool
  // with nothing to do is soon asleep.
  static constexpr std::chrono::microseconds kLookSpin{500};
  // Polls `done` until it answers true or `spin` has passed. Between bursts of polling the
  // thread offers its core to any other thread waiting for one: on a busy machine a looking
  // worker would otherwise hold a core that a worker with work (or another program) needs,
  // while on an idle one the offer returns at once.
  template <class Done>
  static void SpinUntil(Done&& done, std::chrono::microseconds spin) {
    const auto until = std::chrono::steady_clock::now() + spin;
    for (;;) {
      for (int i = 0; i < 64; ++i) {
        if (done()) return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
      }
      if (std::chrono::steady_clock::now() >= until) return;
      sched_yield();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<JobBase>> queue_;
  std::atomic<size_t> queued_{0};  // queue_.size(), for workers looking without the lock
  std::atomic<int> looking_{0};    // workers looking for a job before they sleep
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tl
