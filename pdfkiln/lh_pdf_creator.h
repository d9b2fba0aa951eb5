// TLHPDFCreator: a PDF printer that takes one job at a time. Before a job it sets the printer up
// to save the next document into a given PDF file without any dialog and marks itself busy; the
// printer's DocumentSaved event (or ten minutes without one) makes it idle again.
//
// There is no operating-system printer here. The printer is an IPrinterBackend: the production
// one (TDirectPDFPrinter) writes the PDF files directly; tests put in their own. The tick clock is
// injected too, so the ten-minute lapse and the counter's wrap can be tested.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace tl::pdfkiln {

// Event numbers the printer reports, in the order of a job.
enum PrinterEventId : int32_t {
  kStartDoc = 1,
  kStartPage = 2,
  kEndPage = 3,
  kEndDoc = 4,
  kDocumentSaved = 5,
  kDocumentSent = 6,
};

// Milliseconds since some start, as an unsigned 32-bit count that wraps (after about 49.7 days).
class IPrinterClock {
 public:
  virtual ~IPrinterClock() = default;
  virtual uint32_t TickCount() = 0;
};

// The tick count of the running system (monotonic clock, truncated to 32 bits).
class TSystemTickClock : public IPrinterClock {
 public:
  uint32_t TickCount() override;
};

// Receives the printer's events by number.
class IPrinterEventSink {
 public:
  virtual ~IPrinterEventSink() = default;
  virtual void Invoke(int32_t dispId) = 0;
};

using PrinterOptionValue = std::variant<bool, std::string>;

// The printer a creator drives. Every operation throws std::exception when it fails.
class IPrinterBackend {
 public:
  virtual ~IPrinterBackend() = default;
  // Starts delivering events to `sink` (until Disconnect).
  virtual void Connect(IPrinterEventSink* sink) = 0;
  virtual void Disconnect() = 0;
  // The name documents are printed to.
  virtual std::string Name() = 0;
  virtual void SetOption(const std::string& name, const PrinterOptionValue& value) = 0;
  // Makes the options set so far take effect for the next document.
  virtual void ApplyOptions() = 0;
  // Returns to the printer's default options.
  virtual void ResetDefaults() = 0;
};

// Makes the backend; throws when the printer cannot be had.
using PrinterBackendFactory = std::function<std::unique_ptr<IPrinterBackend>()>;

class TLHPDFCreator;

// Passes the printer's events to its creator.
class TEventSink : public IPrinterEventSink {
 public:
  explicit TEventSink(TLHPDFCreator* Controller) : FController(Controller) {}
  // Events 1..6 reach the creator; other numbers are ignored.
  void Invoke(int32_t dispId) override;

 private:
  TLHPDFCreator* FController;  // not owned
};

// Which build of the creator: the one Pdfkiln exports, or the one a host program keeps per pool
// printer. The host's does not apply the options as a separate step (so it never resets the
// printer after a job has started), reports a busy commit at line 240, and its DocumentSaved
// only clears the busy flag.
enum class TCreatorBuild { Library, Host };

class TLHPDFCreator {
 public:
  // Unconnected until InitSaverObj succeeds. `clock` must outlive the creator.
  TLHPDFCreator(IPrinterClock& clock, PrinterBackendFactory factory, TCreatorBuild build = TCreatorBuild::Library);

  // The host's creator: made and connected in one step (throws when the printer can't be had).
  static std::unique_ptr<TLHPDFCreator> CreateForHost(IPrinterClock& clock, PrinterBackendFactory factory);
  ~TLHPDFCreator();
  TLHPDFCreator(const TLHPDFCreator&) = delete;
  TLHPDFCreator& operator=(const TLHPDFCreator&) = delete;

  // Connects to the printer: makes the backend, connects the event sink and reads the printer's
  // name. Throws when the printer cannot be had (the creator then stays unconnected).
  void InitSaverObj();

  // Sets the printer up to save the next document into PDFFile and marks the creator busy. An
  // existing PDFFile is deleted first, so a stale file never stands in for the new one. Throws
  // "Assertion failure (PDFCreator, line 301)" (line 240 in the host's build) while busy
  // (nothing changes then), and refuses when the printer is not connected.
  void CommitPrinter2PDF(const std::string& PDFFile);

  // The busy flag, cleared first when more than 600000 ms have passed since the commit.
  bool PrinterBusy();

  // Called with the saved file's path when a job's document has been saved.
  void SetDoneProc(std::function<void(const std::string& pdfFile)> done) { FDone = std::move(done); }

  bool Connected() const { return FPrinter != nullptr; }
  const std::string& PrinterName() const { return FPrinterName; }
  const std::string& PDFFile() const { return FPDFFile; }
  uint32_t LastTime() const { return FLastTime; }
  bool OptionsPending() const { return FOptionsPending; }

  // One printer event (TEventSink calls this).
  void HandleEvent(int32_t dispId);

  static constexpr uint32_t kBusyLapseMs = 600000;

 private:
  void Disconnect();

  IPrinterClock& FClock;
  PrinterBackendFactory FFactory;
  TCreatorBuild FBuild;
  uint32_t FLastTime = 0;
  bool FPrinterBusy = false;
  std::string FPDFFile;
  std::unique_ptr<TEventSink> FEventSink;
  std::unique_ptr<IPrinterBackend> FPrinter;
  std::string FPrinterName;
  bool FOptionsPending = false;
  std::function<void(const std::string&)> FDone;
};

// The production printer: a document handed to Print is written straight to the file named by
// the "Save.File" option, with the events a job raises. Applied options (ApplyOptions) serve the
// next document only; without an apply step the options set so far are used.
class TDirectPDFPrinter : public IPrinterBackend {
 public:
  static constexpr const char* kPrinterName = "Pdfkiln PDF Printer";

  void Connect(IPrinterEventSink* sink) override { FSink = sink; }
  void Disconnect() override { FSink = nullptr; }
  std::string Name() override { return kPrinterName; }
  void SetOption(const std::string& name, const PrinterOptionValue& value) override;
  void ApplyOptions() override;
  void ResetDefaults() override;

  // Prints one document (PDF bytes of `pages` pages): StartDoc, StartPage/EndPage per page,
  // EndDoc, then the file is saved (DocumentSaved) and the job is done (DocumentSent). Throws
  // when no output file is set, or the file exists and "Save.WhenExists" is not "Overwrite".
  void Print(const std::string& pdf, int pages);


 private:
  void Fire(int32_t id);

  IPrinterEventSink* FSink = nullptr;
  std::vector<std::pair<std::string, PrinterOptionValue>> FPending;
  std::vector<std::pair<std::string, PrinterOptionValue>> FActive;
  bool FApplied = false;
};

}  // namespace tl::pdfkiln
