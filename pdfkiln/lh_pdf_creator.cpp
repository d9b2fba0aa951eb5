/*
 * The one-job PDF creator and its direct printer backend. InitSaverObj makes a backend through the
 * factory and connects a TEventSink to it. CommitPrinter2PDF sets the save options and marks the
 * creator busy. The backend's events come back through TEventSink::Invoke to HandleEvent, where
 * DocumentSaved clears the busy flag; PrinterBusy also clears it once kBusyLapseMs has passed on
 * the injected clock. TDirectPDFPrinter keeps options in a pending list, copies them to an active
 * list on ApplyOptions, and Print uses one of the two lists for a single document, firing the
 * job's events around the file write.
 */
#include "pdfkiln/lh_pdf_creator.h"

#include "pdfkiln/pdf_file_io.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace tl::pdfkiln {

uint32_t TSystemTickClock::TickCount() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  // The cast keeps only the low 32 bits, so the count wraps after 2^32 ms.
  return static_cast<uint32_t>(ms.count());
}

void TEventSink::Invoke(int32_t dispId) {
  // Only ids 1 to 6 get through, and with a null controller every event is dropped.
  if (dispId >= kStartDoc && dispId <= kDocumentSent && FController) FController->HandleEvent(dispId);
}

TLHPDFCreator::TLHPDFCreator(IPrinterClock& clock, PrinterBackendFactory factory, TCreatorBuild build)
    : FClock(clock), FFactory(std::move(factory)), FBuild(build) {}

std::unique_ptr<TLHPDFCreator> TLHPDFCreator::CreateForHost(IPrinterClock& clock, PrinterBackendFactory factory) {
  auto creator = std::make_unique<TLHPDFCreator>(clock, std::move(factory), TCreatorBuild::Host);
  creator->InitSaverObj();
  return creator;
}

TLHPDFCreator::~TLHPDFCreator() { Disconnect(); }

// With no printer this only clears the members. Errors from the backend's Disconnect are
// swallowed, so the destructor that calls this does not throw from here.
void TLHPDFCreator::Disconnect() {
  if (FPrinter) {
    try {
      FPrinter->Disconnect();
    } catch (...) {
      // Releasing goes on regardless.
    }
  }
  FPrinter.reset();
  FEventSink.reset();
  FPrinterName.clear();
}

// Members are assigned only after every step has succeeded. Since the old printer is disconnected
// first, a failure leaves the creator unconnected.
void TLHPDFCreator::InitSaverObj() {
  Disconnect();
  if (!FFactory) throw std::runtime_error("no PDF printer is available");
  std::unique_ptr<IPrinterBackend> printer = FFactory();
  if (!printer) throw std::runtime_error("no PDF printer is available");
  auto sink = std::make_unique<TEventSink>(this);
  printer->Connect(sink.get());
  std::string name;
  try {
    name = printer->Name();
  } catch (...) {
    // The sink is destroyed when the exception leaves this function, so the printer is detached
    // from it before rethrowing.
    printer->Disconnect();
    throw;
  }
  FPrinter = std::move(printer);
  FEventSink = std::move(sink);
  FPrinterName = name;
  FOptionsPending = false;
}

void TLHPDFCreator::CommitPrinter2PDF(const std::string& PDFFile) {
  // The busy check comes before any state changes, so a busy commit leaves everything as it was.
  if (FPrinterBusy) {
    throw std::logic_error(FBuild == TCreatorBuild::Host ? "Assertion failure (PDFCreator, line 240)"
                                                         : "Assertion failure (PDFCreator, line 301)");
  }
  if (!FPrinter) throw std::runtime_error("the PDF printer is not initialised (InitPrinter)");
  // The commit time starts the lapse that PrinterBusy measures.
  FLastTime = FClock.TickCount();
  FPDFFile = PDFFile;
  try {
    DeleteIfExists(PDFFile);
  } catch (...) {
    // The printer overwrites it anyway.
  }
  FPrinter->SetOption("Save.RunApp", false);
  FPrinter->SetOption("Save.File", PDFFile);
  FPrinter->SetOption("Save.SaveType", std::string("Save"));
  FPrinter->SetOption("Save.ShowSaveDialog", std::string("No"));
  FPrinter->SetOption("Save.WhenExists", std::string("Overwrite"));
  FPrinter->SetOption("Saver.ShowProgress", false);
  // Only the library build applies the options as a separate step and marks them pending.
  // HandleEvent's next event then resets the printer to its defaults.
  if (FBuild == TCreatorBuild::Library) {
    FPrinter->ApplyOptions();
    FOptionsPending = true;
  }
  FPrinterBusy = true;
}

bool TLHPDFCreator::PrinterBusy() {
  // Unsigned arithmetic keeps the difference right across the counter's wrap.
  uint32_t elapsed = FClock.TickCount() - FLastTime;
  // For example, FLastTime 4294967000 and a current tick of 300 give elapsed 596, so the creator
  // stays busy. An elapsed time of exactly 600000 also stays busy, because the test is strict.
  if (elapsed > kBusyLapseMs) FPrinterBusy = false;
  return FPrinterBusy;
}

void TLHPDFCreator::HandleEvent(int32_t dispId) {
  // The first event after a commit means the job has taken its settings: back to the defaults.
  if (FOptionsPending) {
    FOptionsPending = false;
    if (FPrinter) FPrinter->ResetDefaults();
  }
  if (dispId == kDocumentSaved) {
    // The done callback runs only in the library build, with the path from the last commit. Both
    // builds clear the busy flag.
    if (FDone && FBuild == TCreatorBuild::Library) FDone(FPDFFile);
    FPrinterBusy = false;
  }
}

void TDirectPDFPrinter::SetOption(const std::string& name, const PrinterOptionValue& value) {
  // Setting the same option again replaces its value where it stands, so each name appears at most
  // once.
  for (auto& [key, v] : FPending) {
    if (key == name) {
      v = value;
      return;
    }
  }
  FPending.emplace_back(name, value);
}

void TDirectPDFPrinter::ApplyOptions() {
  // The pending list is copied, not moved. A later ResetDefaults clears only the pending list, and
  // the applied copy stays with the next document.
  FActive = FPending;
  FApplied = true;
}

void TDirectPDFPrinter::ResetDefaults() {
  FPending.clear();
  // The settings the current document took stay with it; the next one starts from defaults.
}

void TDirectPDFPrinter::Fire(int32_t id) {
  if (FSink) FSink->Invoke(id);
}

void TDirectPDFPrinter::Print(const std::string& pdf, int pages) {
  // Applied options serve one document; without an apply step the options set so far count.
  std::vector<std::pair<std::string, PrinterOptionValue>> job = FApplied ? FActive : FPending;
  // The applied options are dropped once copied, so they serve one document. Pending options
  // remain for the next Print unless they are reset.
  FActive.clear();
  FApplied = false;
  std::string file;
  std::string whenExists;
  // Only string values are read, so a bool stored under "Save.File" counts as no file.
  for (const auto& [key, v] : job) {
    if (const std::string* s = std::get_if<std::string>(&v)) {
      if (key == "Save.File") file = *s;
      if (key == "Save.WhenExists") whenExists = *s;
    }
  }
  if (file.empty()) throw std::runtime_error("the PDF printer has no output file set");
  // An existing file is refused unless "Save.WhenExists" is exactly "Overwrite".
  if (FileExists(file) && whenExists != "Overwrite") {
    throw std::runtime_error("the PDF printer's output file exists: \"" + file + "\"");
  }
  Fire(kStartDoc);
  for (int p = 0; p < pages; ++p) {
    Fire(kStartPage);
    Fire(kEndPage);
  }
  Fire(kEndDoc);
  // The file is written after EndDoc and before DocumentSaved, so a sink handling DocumentSaved
  // finds it in place.
  WriteBytesAtomic(pdf, file);
  Fire(kDocumentSaved);
  Fire(kDocumentSent);
}

}  // namespace tl::pdfkiln
