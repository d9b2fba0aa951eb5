#pragma once
// TPrinterHelper: the pool of ten render slots that turn prepared report pages into PDF files.
// A request waits for a free slot, always takes the lowest-numbered one, deletes any file of
// the requested name and renders either on the calling thread (synchronous) or on a thread of
// the slot's own. The PDF is written under a temporary name and renamed into place, so a file
// under the final name is always complete; a failed render leaves no file there.
//
// Every job ends with a completion record (slot, file, success, error text): it goes to the
// callback given at construction (called on the thread that rendered; windows post it to their
// own thread) and to a queue the owner drains with TakeDone. A report counts as ready when its
// record says it succeeded, which is after the rename, never merely because a file exists.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tenderloom/reports/engine/prepared_report.h"

namespace tl::reports {

struct RenderDone {
  int slot = -1;
  std::string pdfFile;
  bool ok = false;
  std::string error;  // why it failed, for the user
};

class TPrinterHelper {
 public:
  static constexpr int kSlotCount = 10;
  using DoneFn = std::function<void(const RenderDone&)>;
  using PrepareFn = std::function<PreparedReport()>;

  explicit TPrinterHelper(DoneFn onDone = {}, int slotCount = kSlotCount);
  // Waits for every running job.
  ~TPrinterHelper();
  TPrinterHelper(const TPrinterHelper&) = delete;
  TPrinterHelper& operator=(const TPrinterHelper&) = delete;

  // Renders the prepared-pages file `preparedFile` into `pdfFile`. Returns the slot used.
  // Synchronous: returns after the PDF is written; a failure is recorded as above and then
  // thrown as EReportError. Threaded: returns once the slot's thread has started.
  int PrintFile(const std::string& pdfFile, const std::string& preparedFile, bool synchronous);
  // The same with pages produced on the slot (a template filled with its datasets). `prepare`
  // runs on the rendering thread and must own everything it reads.
  int RenderReport(const std::string& pdfFile, PrepareFn prepare, bool synchronous,
                   const std::string& title = "");

  int SlotCount() const { return static_cast<int>(busy_.size()); }
  bool Busy(int slot) const;
  // Waits until no slot is busy.
  void WaitIdle();
  // The completion records gathered since the last call, oldest first.
  std::vector<RenderDone> TakeDone();
  // True once a job for this file has finished successfully (its rename completed).
  bool IsReady(const std::string& pdfFile) const;
  // Records a PDF finished outside the pool (a copy completed by its rename, e.g. an imported
  // explanation PDF placed into a batch) as ready.
  void MarkReady(const std::string& pdfFile);

 private:
  int AcquireSlot(const std::string& pdfFile);
  RenderDone RunJob(int slot, const std::string& pdfFile, const PrepareFn& prepare,
                    const std::string& title);
  int Submit(const std::string& pdfFile, PrepareFn prepare, bool synchronous,
             const std::string& title);

  DoneFn onDone_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<bool> busy_;
  std::vector<std::thread> threads_;
  std::vector<RenderDone> done_;
  std::set<std::string> ready_;
};

}  // namespace tl::reports
