#pragma once
// ReportEngine: fills a template with datasets and variables and lays it out into prepared
// pages. Layout runs twice: the first pass counts the pages so [TotalPages#] is known when the
// second pass places the texts. One engine serves one run on one thread.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tenderloom/base/mem_table.h"
#include "tenderloom/reports/engine/prepared_report.h"
#include "tenderloom/reports/engine/report_template.h"

namespace tl::reports {

class PangoText;

// One object of a band evaluated once, for the designer (SampleBand).
struct SampledObject {
  PreparedItem item;  // at the object's design size; y relative to the band
  std::string error;  // empty when its content was evaluated; else the item shows the raw text
};

class ReportEngine {
 public:
  using UserFunction = std::function<Value(const std::vector<Value>&)>;

  explicit ReportEngine(ReportTemplate t);
  ~ReportEngine();
  ReportEngine(const ReportEngine&) = delete;
  ReportEngine& operator=(const ReportEngine&) = delete;

  const ReportTemplate& Template() const { return t_; }
  // Puts another design in place of the template, keeping what the run was given (datasets,
  // variables, functions, pictures, background): the designer previews its edits with the run's
  // data. The new template's variable defaults fill only names the run has not set.
  void SetTemplate(ReportTemplate t);

  // Datasets by name (ignoring case); the engine reads them while preparing, never keeps them.
  void SetDataset(const std::string& name, const MemTable* table);
  // A variable's value is a value: its text is printed, never read as an expression.
  void SetVariable(const std::string& name, Value v);
  // Functions templates may call by name (ignoring case), e.g. a money-in-words function.
  void SetFunction(const std::string& name, UserFunction fn);
  // Pictures are supplied by the program, by object name; templates never name files.
  void SetPicture(const std::string& objectName, const std::string& file);
  // Drawn under every page, filling the sheet.
  void SetBackground(const std::string& file);
  // Replaces the content of the named text or barcode object with this literal text.
  void SetObjectText(const std::string& objectName, const std::string& text);

  // Told while Prepare lays out its final pass: the pages finished and the report's page count
  // (known from the first pass), last with both equal. Windows count them on a progress form.
  using PageProgress = std::function<void(int pagesDone, int pagesTotal)>;
  void SetPageProgress(PageProgress f) { pageProgress_ = std::move(f); }

  // Throws EReportError naming the band or object and the fault.
  PreparedReport Prepare();

  // What the run was given, for the data inspector (names upper-cased, ASCII).
  const std::map<std::string, const MemTable*>& Datasets() const { return datasets_; }
  const std::map<std::string, Value>& Variables() const { return variables_; }
  // A dataset's, variable's or function's name as it was given (the key upper-cased, ASCII).
  std::string GivenName(const std::string& upperName) const;
  std::vector<std::string> FunctionNames() const;  // as given

  // The objects of one band of the template (page and band index) evaluated once as the
  // designer shows them: the first row of every dataset, aggregates over all rows, page 1 of 1.
  // Each object on its own: one that cannot be evaluated keeps its raw text and says why.
  std::vector<SampledObject> SampleBand(size_t page, size_t band);

 private:
  friend class LayoutRun;
  ReportTemplate t_;
  std::map<std::string, const MemTable*> datasets_;  // keys upper-cased (ASCII)
  std::map<std::string, Value> variables_;
  std::map<std::string, UserFunction> functions_;
  std::map<std::string, std::string> givenNames_;  // upper-cased -> as given
  std::map<std::string, std::string> pictures_;
  std::map<std::string, std::string> objectTexts_;
  std::string background_;
  PageProgress pageProgress_;
  std::unique_ptr<PangoText> text_;
};

std::string UpperAscii(std::string s);

}  // namespace tl::reports
