/*
 * Runs the PDF render slots. Submit waits in AcquireSlot for the lowest free slot, deletes any old
 * file of that name, then runs RunJob either inline or on a thread stored in that slot's entry of
 * threads_. RunJob builds the pages, exports them, records the outcome in done_ (and in ready_ on
 * success), calls the callback outside the lock, and only then frees the slot and wakes waiters.
 * busy_, done_, ready_ and threads_ are all guarded by mu_. A slot's finished thread is joined
 * when the slot is next taken, or in the destructor.
 */
#include "tenderloom/reports/render_pool.h"

#include <filesystem>
#include <utility>

#include "tenderloom/reports/engine/pdf_export.h"
#include "tenderloom/reports/engine/prepared_file.h"
#include "tenderloom/reports/engine/report_expression.h"

namespace tl::reports {

// A slotCount of zero or less still gives one slot. threads_ is sized from busy_, which works only
// because busy_ is declared before threads_ and so is built first.
TPrinterHelper::TPrinterHelper(DoneFn onDone, int slotCount)
    : onDone_(std::move(onDone)),
      busy_(static_cast<size_t>(slotCount > 0 ? slotCount : 1), false),
      threads_(busy_.size()) {}

// WaitIdle runs first, so every thread still joinable here has already freed its slot and is only
// returning.
TPrinterHelper::~TPrinterHelper() {
  WaitIdle();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
}

bool TPrinterHelper::Busy(int slot) const {
  std::lock_guard<std::mutex> lock(mu_);
  // An out-of-range slot reads as not busy instead of failing.
  return slot >= 0 && slot < static_cast<int>(busy_.size()) && busy_[slot];
}

void TPrinterHelper::WaitIdle() {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [&] {
    for (bool b : busy_)
      if (b) return false;
    return true;
  });
}

std::vector<RenderDone> TPrinterHelper::TakeDone() {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<RenderDone> out;
  out.swap(done_);
  return out;
}

bool TPrinterHelper::IsReady(const std::string& pdfFile) const {
  std::lock_guard<std::mutex> lock(mu_);
  return ready_.count(pdfFile) != 0;
}

void TPrinterHelper::MarkReady(const std::string& pdfFile) {
  std::lock_guard<std::mutex> lock(mu_);
  ready_.insert(pdfFile);
}

// Waits until some slot is free and takes the lowest index. Erasing the ready mark makes IsReady
// false until this new job succeeds, so an earlier success for the same file no longer counts.
int TPrinterHelper::AcquireSlot(const std::string& pdfFile) {
  std::unique_lock<std::mutex> lock(mu_);
  int slot = -1;
  cv_.wait(lock, [&] {
    for (size_t i = 0; i < busy_.size(); ++i)
      if (!busy_[i]) {
        slot = static_cast<int>(i);
        return true;
      }
    return false;
  });
  busy_[slot] = true;
  ready_.erase(pdfFile);
  // The slot's previous thread has recorded its job and is only leaving; let it go.
  if (threads_[slot].joinable()) {
    std::thread old = std::move(threads_[slot]);
    // The slot is already marked busy, so no other caller can take it. The lock is dropped so
    // other callers are not held up while the old thread returns.
    lock.unlock();
    old.join();
  }
  return slot;
}

RenderDone TPrinterHelper::RunJob(int slot, const std::string& pdfFile, const PrepareFn& prepare,
                                  const std::string& title) {
  RenderDone d;
  d.slot = slot;
  d.pdfFile = pdfFile;
  try {
    // prepare runs here, on whichever thread called RunJob, so in threaded mode it runs on the
    // slot's own thread.
    ExportPdf(prepare(), pdfFile, title);  // temporary name, then the rename
    d.ok = true;
  } catch (const std::exception& e) {
    d.error = e.what();
  } catch (...) {
    d.error = "生成PDF失败：" + pdfFile;
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    // The ready mark and the record are added in one locked step, so TakeDone and IsReady never
    // disagree about a finished job.
    if (d.ok) ready_.insert(pdfFile);
    done_.push_back(d);
  }
  // The callback runs without mu_ held, so it may call TakeDone or IsReady without deadlocking on
  // the non-recursive mutex.
  if (onDone_) {
    try {
      onDone_(d);
    } catch (...) {
      // the callback's own fault must not keep the slot busy
    }
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    // The slot is freed only after the callback, so WaitIdle returns only once every callback has
    // finished.
    busy_[slot] = false;
  }
  cv_.notify_all();
  return d;
}

int TPrinterHelper::Submit(const std::string& pdfFile, PrepareFn prepare, bool synchronous,
                           const std::string& title) {
  const int slot = AcquireSlot(pdfFile);
  std::error_code ec;
  // The error code is ignored; a missing file is the usual case.
  std::filesystem::remove(std::filesystem::u8path(pdfFile), ec);
  if (synchronous) {
    RenderDone d = RunJob(slot, pdfFile, prepare, title);
    // By now the failure is already in done_ and the callback has seen it.
    if (!d.ok) throw EReportError(d.error);
    return slot;
  }
  try {
    // The thread starts its work only once its handle is stored (it takes the lock first).
    std::lock_guard<std::mutex> lock(mu_);
    // The new thread first takes mu_ and releases it. It therefore cannot reach RunJob, and so
    // cannot free the slot, before its handle is stored in threads_[slot] for the next AcquireSlot
    // to join.
    threads_[slot] = std::thread([this, slot, pdfFile, title, p = std::move(prepare)] {
      { std::lock_guard<std::mutex> started(mu_); }
      RunJob(slot, pdfFile, p, title);
    });
  } catch (const std::system_error& e) {
    // The thread could not be started. The failure is reported the same way a failed render is: a
    // record, a freed slot, the callback, and then the throw.
    RenderDone d;
    d.slot = slot;
    d.pdfFile = pdfFile;
    d.error = std::string("无法启动打印线程：") + e.what();
    {
      std::lock_guard<std::mutex> lock(mu_);
      done_.push_back(d);
      busy_[slot] = false;
    }
    cv_.notify_all();
    if (onDone_) onDone_(d);
    throw EReportError(d.error);
  }
  return slot;
}

int TPrinterHelper::PrintFile(const std::string& pdfFile, const std::string& preparedFile,
                              bool synchronous) {
  // The prepared pages are loaded inside the job, on the rendering slot, and no title is passed.
  return Submit(
      pdfFile, [preparedFile] { return LoadPrepared(preparedFile); }, synchronous, "");
}

int TPrinterHelper::RenderReport(const std::string& pdfFile, PrepareFn prepare, bool synchronous,
                                 const std::string& title) {
  return Submit(pdfFile, std::move(prepare), synchronous, title);
}

}  // namespace tl::reports
