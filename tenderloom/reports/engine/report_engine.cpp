/*
 * Lays a ReportTemplate out into a PreparedReport. ReportEngine keeps the template together with
 * the datasets, variables and functions the caller supplies, keyed by ASCII-uppercased name, and
 * the picture and text overrides, keyed by exact object name. Prepare runs LayoutRun, which walks
 * each page design: title, group headers, master rows, detail rows, group footers and summary,
 * starting new pages as bands overflow and placing page headers and footers. LayoutRun also
 * answers the expressions in the bands (fields, names, aggregates, user functions) from its
 * current row and row-range state. Because TotalPages# can change the layout, Prepare repeats the
 * run until the page count stays the same, at most three counted passes. SampleBand builds each
 * object of one band on its own for the designer.
 */
#include "tenderloom/reports/engine/report_engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <unordered_map>

#include "tenderloom/base/text_codec.h"
#include "tenderloom/reports/engine/code39.h"
#include "tenderloom/reports/engine/pango_text.h"

namespace tl::reports {

namespace {
// Positions in templates are millimetres with at most two decimals: edges closer than this are
// the same edge.
constexpr double kSameEdgeMm = 0.01;
}  // namespace

// Only a to z change, so UTF-8 bytes of Chinese names pass through untouched. For example, "Qty"
// and "QTY" become the same key.
std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// The template's variables are the starting values. givenNames_ keeps each name's own spelling for
// display.
ReportEngine::ReportEngine(ReportTemplate t) : t_(std::move(t)), text_(new PangoText) {
  for (const auto& [n, v] : t_.variables) {
    variables_[UpperAscii(n)] = Value(v);
    givenNames_[UpperAscii(n)] = n;
  }
}
ReportEngine::~ReportEngine() = default;

void ReportEngine::SetDataset(const std::string& name, const MemTable* table) {
  datasets_[UpperAscii(name)] = table;
  givenNames_[UpperAscii(name)] = name;
}
void ReportEngine::SetVariable(const std::string& name, Value v) {
  variables_[UpperAscii(name)] = std::move(v);
  givenNames_[UpperAscii(name)] = name;
}
void ReportEngine::SetFunction(const std::string& name, UserFunction fn) {
  functions_[UpperAscii(name)] = std::move(fn);
  givenNames_[UpperAscii(name)] = name;
}
// emplace does not overwrite, so a variable already set by SetVariable or by an earlier template
// keeps its value. Only new names take the template's value.
void ReportEngine::SetTemplate(ReportTemplate t) {
  t_ = std::move(t);
  for (const auto& [n, v] : t_.variables)
    if (variables_.emplace(UpperAscii(n), Value(v)).second) givenNames_[UpperAscii(n)] = n;
}
// An unknown name comes back as the uppercased key itself.
std::string ReportEngine::GivenName(const std::string& upperName) const {
  auto n = givenNames_.find(upperName);
  return n != givenNames_.end() ? n->second : upperName;
}
std::vector<std::string> ReportEngine::FunctionNames() const {
  std::vector<std::string> out;
  for (const auto& [n, f] : functions_) out.push_back(GivenName(n));
  return out;
}
// Pictures and text overrides are matched by object name exactly as given, case included, unlike
// datasets and variables.
void ReportEngine::SetPicture(const std::string& objectName, const std::string& file) {
  pictures_[objectName] = file;
}
void ReportEngine::SetBackground(const std::string& file) {
  background_ = file;
}
void ReportEngine::SetObjectText(const std::string& objectName, const std::string& text) {
  objectTexts_[objectName] = text;
}

// One layout pass over the whole template.
class LayoutRun : public ExprContext {
 public:
  // `totalPages` is what TotalPages# reads. Prepare passes 0 on its first, counting pass.
  LayoutRun(ReportEngine& e, int totalPages) : e_(e), totalPages_(totalPages) {}

  // Every page design is laid out in order onto one report. Close then prints the last sheet's
  // page footer.
  PreparedReport Run() {
    for (const ReportPageDesign& p : e_.t_.pages) RunPage(p);
    Close();
    return std::move(out_);
  }

  // The designer's view of one band: each object built on its own over the first rows.
  std::vector<SampledObject> Sample(const ReportPageDesign& p, const Band& b) {
    page_ = &p;
    master_ = nullptr;
    for (const Band& x : p.bands)
      if (x.kind == BandKind::MasterData) master_ = &x;
    pageNo_ = 1;
    line_ = 1;
    aggBegin_ = 0;
    aggEnd_ = 0;
    if (master_) {
      aggEnd_ = 1;
      if (!master_->dataset.empty()) {
        auto t = e_.datasets_.find(UpperAscii(master_->dataset));
        aggEnd_ = t != e_.datasets_.end() && t->second ? t->second->RowCount() : 0;
      }
    }
    std::vector<SampledObject> out;
    for (const ReportObject& o : b.objects) {
      SampledObject s;
      Band one = b;
      one.objects = {o};
      std::vector<PreparedItem> items;
      // Each object is built in a copy of the band that holds only that object. If building fails,
      // the object is rebuilt from its raw template text, with a barcode shown as text, and the
      // error is kept beside it.
      try {
        Build(one, items);
        s.item = items.front();
      } catch (const std::exception& e) {
        Band raw = one;
        raw.objects.front().parts = {TextPart{o.text, nullptr, ""}};
        raw.objects.front().kind = o.kind == ObjectKind::Barcode ? ObjectKind::Text : o.kind;
        Build(raw, items);
        s.item = items.front();
        s.error = e.what();
      }
      // The design height is kept, so growth from sample data does not show.
      s.item.h = o.height;
      out.push_back(std::move(s));
    }
    return out;
  }

  // ExprContext.
  Value Field(const std::string& dataset, const std::string& field) override {
    const MemTable* t = Table(dataset);
    int f = t->FieldIndex(field);
    if (f < 0) throw EReportError("dataset \"" + dataset + "\" has no field \"" + field + "\"");
    // The row is 0 until a SetRow for this dataset. A row past the end, as in an empty dataset,
    // gives Null instead of an error.
    size_t row = CurrentRow(dataset);
    if (row >= t->RowCount()) return Value::Null();
    return t->Get(row, f);
  }
  Value Name(const std::string& name) override {
    // The three page names are checked before the variables, so no variable can hide them. "Date"
    // is checked after, so a variable named Date takes its place.
    if (SameText(name, "Page#")) return Value(static_cast<int32_t>(pageNo_));
    if (SameText(name, "TotalPages#")) return Value(static_cast<int32_t>(totalPages_));
    if (SameText(name, "Line#")) return Value(static_cast<int32_t>(line_));
    auto v = e_.variables_.find(UpperAscii(name));
    if (v != e_.variables_.end()) return v->second;
    if (SameText(name, "Date")) {
      auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
      std::tm tm{};
      localtime_r(&now, &tm);
      // Only today's local date goes in, with no time of day.
      return Value::DateTime(EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday));
    }
    throw EReportError("unknown name \"" + name + "\"");
  }
  Value Aggregate(const std::string& fn, const ExprNode* arg, const std::string& band) override {
    // The band is the master band by default, or the data band named in `band`. Rows come from
    // aggBegin_ to aggEnd_ in printed master rows, a range the caller sets before each Print.
    const Band* b = master_;
    if (!band.empty()) {
      b = nullptr;
      for (const Band& x : page_->bands)
        if (SameText(x.name, band)) b = &x;
      if (!b || (b->kind != BandKind::MasterData && b->kind != BandKind::DetailData))
        throw EReportError(fn + ": \"" + band + "\" is no data band of this page");
    }
    if (!b) throw EReportError(fn + ": the page has no data band");
    // An aggregate inside an aggregate would run over every row once per row.
    if (inAggregate_) throw EReportError(fn + ": aggregates do not nest");
    // The guard clears the flag even when an Evaluate throws, so a failed aggregate does not block
    // the next one.
    struct Guard {
      bool& f;
      explicit Guard(bool& f) : f(f) { f = true; }
      ~Guard() { f = false; }
    } guard(inAggregate_);
    double sum = 0, mn = 0, mx = 0;
    long count = 0;
    // Points the dataset at `row` just for this evaluation and then restores its row and has-row
    // flag, so the band being printed still sees its own row. Values that are empty, null or not
    // numeric are left out. For example, 3, null and 5 give COUNT 2, SUM 8, AVG 4, MIN 3 and MAX
    // 5.
    auto take = [&](const std::string& ds, size_t row) {
      size_t& cur = rows_[UpperAscii(ds)];
      size_t saved = cur;
      bool had = hasRow_[UpperAscii(ds)];
      cur = row;
      hasRow_[UpperAscii(ds)] = true;
      Value v = arg ? Evaluate(*arg, *this) : Value(1);
      cur = saved;
      hasRow_[UpperAscii(ds)] = had;
      double d;
      if (v.IsEmptyOrNull() || !v.TryAsDouble(d)) {
        if (!arg) ++count;
        return;
      }
      // The first counted value seeds both the minimum and the maximum.
      mn = count == 0 ? d : std::min(mn, d);
      mx = count == 0 ? d : std::max(mx, d);
      sum += d;
      ++count;
    };
    size_t begin = aggBegin_, end = aggEnd_;
    if (b->kind == BandKind::MasterData) {
      if (b->dataset.empty()) {
        // A master band without a dataset has nothing to evaluate. COUNT is the range's length,
        // SUM is 0, and MIN, MAX and AVG are Null.
        count = end > begin ? static_cast<long>(end - begin) : 0;
      } else {
        for (size_t r = begin; r < end; ++r) take(b->dataset, Phys(r));
      }
    } else {
      for (size_t m = begin; m < end; ++m)
        for (size_t r : DetailRows(*b, Phys(m))) take(b->dataset, r);
    }
    if (SameText(fn, "COUNT")) return Value(static_cast<int32_t>(count));
    if (SameText(fn, "MIN")) return count ? Value(mn) : Value::Null();
    if (SameText(fn, "MAX")) return count ? Value(mx) : Value::Null();
    if (SameText(fn, "AVG")) return count ? Value(sum / count) : Value::Null();
    // SUM, and any function name not matched above, return the total.
    return Value(sum);
  }
  bool Function(const std::string& name, const std::vector<Value>& args, Value& out) override {
    auto f = e_.functions_.find(UpperAscii(name));
    // Returning false tells the evaluator this name is no user function.
    if (f == e_.functions_.end()) return false;
    out = f->second(args);
    return true;
  }

 private:
  const MemTable* Table(const std::string& ds) {
    auto t = e_.datasets_.find(UpperAscii(ds));
    if (t == e_.datasets_.end() || !t->second)
      throw EReportError("dataset \"" + ds + "\" is not given to the report");
    return t->second;
  }
  size_t CurrentRow(const std::string& ds) {
    std::string k = UpperAscii(ds);
    auto h = hasRow_.find(k);
    // Gives row 0 for a dataset that has no current row.
    return h != hasRow_.end() && h->second ? rows_[k] : 0;
  }
  // The dataset row of the master band's i-th printed row (rows its filter drops are skipped).
  size_t Phys(size_t i) const { return filtered_ ? masterRows_[i] : i; }
  void SetRow(const std::string& ds, size_t r) {
    std::string k = UpperAscii(ds);
    rows_[k] = r;
    hasRow_[k] = true;
  }

  // Rows of a detail band that belong to master row m.
  const std::vector<size_t>& DetailRows(const Band& d, size_t m) {
    // Built once per detail band for each page design, because RunPage clears detailIndex_. With
    // no detailField, every master row gets all the detail rows. Otherwise detail rows are grouped
    // by the text of detailField and looked up by the text of the master row's masterField, so
    // keys compare as text.
    auto& index = detailIndex_[&d];
    if (!index.built) {
      index.built = true;
      const MemTable* t = Table(d.dataset);
      if (d.detailField.empty()) {
        for (size_t r = 0; r < t->RowCount(); ++r) index.all.push_back(r);
      } else {
        int f = t->FieldIndex(d.detailField);
        if (f < 0)
          throw EReportError("band \"" + d.name + "\": dataset \"" + d.dataset +
                             "\" has no field \"" + d.detailField + "\"");
        for (size_t r = 0; r < t->RowCount(); ++r) index.byKey[t->Text(r, f)].push_back(r);
      }
    }
    if (d.detailField.empty()) return index.all;
    const MemTable* mt = Table(master_->dataset);
    int mf = mt->FieldIndex(d.masterField);
    if (mf < 0)
      throw EReportError("band \"" + d.name + "\": dataset \"" + master_->dataset +
                         "\" has no field \"" + d.masterField + "\"");
    auto k = index.byKey.find(mt->Text(m, mf));
    static const std::vector<size_t> none;
    // A master row with no matching detail rows gets the shared empty vector.
    return k == index.byKey.end() ? none : k->second;
  }

  // Error prefix: the template source, the band's name (or its kind when unnamed), and the object
  // or band with its source line.
  std::string Where(const Band& b, const ReportObject* o) const {
    std::string w =
        e_.t_.source + ": band \"" + (b.name.empty() ? BandKindName(b.kind) : b.name) + "\"";
    if (o)
      w += ", object \"" + o->name + "\" (line " + std::to_string(o->line) + ")";
    else
      w += " (line " + std::to_string(b.line) + ")";
    return w;
  }

  std::string TextOf(const ReportObject& o) {
    // A text override for the object's name replaces everything, expressions included.
    auto over = e_.objectTexts_.find(o.name);
    if (!o.name.empty() && over != e_.objectTexts_.end()) return over->second;
    std::string s;
    for (const TextPart& p : o.parts) {
      if (!p.expr) {
        s += p.literal;
        continue;
      }
      Value v = Evaluate(*p.expr, *this);
      double d;
      // With hideZeros, a part that evaluates to numeric zero adds nothing.
      if (o.hideZeros && !v.IsEmptyOrNull() && v.TryAsDouble(d) && d == 0) continue;
      // The number format comes first, so text that parses as a number is number-formatted. The
      // date format applies to DateTime values, or to text that parses as a date, and other text
      // is added as it is.
      if (!o.numberFormat.empty() && !v.IsEmptyOrNull() && !v.IsBool() && v.TryAsDouble(d)) {
        s += FormatNumber(o.numberFormat, d);
      } else if (!o.dateFormat.empty() && !v.IsEmptyOrNull() &&
                 (v.kind() == Value::Kind::DateTime || v.IsText())) {
        double dt;
        if (v.kind() == Value::Kind::DateTime)
          s += FormatDate(o.dateFormat, v.AsDouble());
        else if (TryTextToDateTime(v.AsText(), dt))
          s += FormatDate(o.dateFormat, dt);
        else
          s += v.AsText();
      } else {
        s += v.AsText();
      }
    }
    return s;
  }

  // Builds the band's items at y = 0; returns its height.
  double Build(const Band& b, std::vector<PreparedItem>& items) {
    items.clear();
    // The band starts at its design height and grows when a Grow text with wrapping measures
    // taller than designed. PangoText gives that needed height.
    double height = b.height;
    const ReportObject* cur = nullptr;
    try {
      for (const ReportObject& o : b.objects) {
        cur = &o;
        PreparedItem it;
        it.kind = o.kind;
        it.name = o.name;
        // x includes the left margin. y stays relative to the band until Emit adds the band's
        // place on the sheet.
        it.x = page_->marginLeft + o.left;
        it.y = o.top;
        it.w = o.width;
        it.h = o.height;
        it.font = o.font;
        it.size = o.size;
        it.bold = o.bold;
        it.italic = o.italic;
        it.wrap = o.wrap;
        it.halign = o.halign;
        it.valign = o.valign;
        it.color = o.color;
        it.fill = o.fill;
        it.frame = o.frame;
        it.keepAspect = o.keepAspect;
        // A line object's stroke width is taken from its frame width.
        it.lineWidth = o.frame.width;
        if (o.kind == ObjectKind::Text) {
          it.text = TextOf(o);
          if (o.stretch == Stretch::Grow && it.wrap) {
            double need = e_.text_->NeededHeight(it);
            if (need > it.h) it.h = need;
            height = std::max(height, o.top + it.h);
          }
        } else if (o.kind == ObjectKind::Picture) {
          auto p = e_.pictures_.find(o.name);
          if (p != e_.pictures_.end()) it.picture = p->second;
        } else if (o.kind == ObjectKind::Barcode) {
          it.text = TextOf(o);
          // The shown text takes its font size converted from points to millimetres at 1.4 line
          // spacing, capped at a third of the height. For example, size 10 and height 15 give 4.94
          // mm, leaving 10.06 mm for the bars.
          double textH = o.showText ? std::min(o.height / 3, o.size * 0.3528 * 1.4) : 0;
          if (!it.text.empty()) it.bars = Code39Bars(it.text, o.width, o.height - textH);
          if (!o.showText) it.text.clear();
        }
        items.push_back(std::move(it));
      }
      cur = nullptr;
      // The second pass relies on items[i] being built from b.objects[i], one item per object.
      // Band-stretched objects reach the final band height.
      for (size_t i = 0; i < items.size(); ++i) {
        const ReportObject& o = b.objects[i];
        if (o.stretch == Stretch::Band) {
          items[i].h = height - o.top;
        } else if (o.stretch == Stretch::Grow && o.top + o.height >= b.height - kSameEdgeMm) {
          // A growing cell drawn down to the band's bottom is a cell of the row: it ends where
          // the row ends, also when a cell beside it grew taller, so the row's frames meet.
          items[i].h = std::max(items[i].h, height - o.top);
        }
      }
    } catch (const EReportError& e) {
      // Errors are rethrown with the band and object prefix, so they point at the template line.
      throw EReportError(Where(b, cur) + ": " + e.what());
    } catch (const std::exception& e) {
      throw EReportError(Where(b, cur) + ": " + e.what());
    }
    return height;
  }

  // Moves each item onto the last sheet, shifted down by `y`.
  void Emit(std::vector<PreparedItem>& items, double y) {
    for (PreparedItem& it : items) {
      it.y += y;
      out_.pages.back().items.push_back(std::move(it));
    }
  }

  // Places a body band, starting a new page first when it does not fit.
  void Print(const Band& b) {
    std::vector<PreparedItem> items;
    double h = Build(b, items);
    // A band that does not fit starts a new page, unless nothing has been printed below the body
    // top yet. A band taller than the whole body is therefore printed anyway instead of breaking
    // again and again.
    if (curY_ + h > bottom_ + 1e-6 && curY_ > bodyTop_ + 1e-6) {
      NewPage();
      h = Build(b, items);  // page numbers may have changed
    }
    Emit(items, curY_);
    curY_ += h;
  }

  // Placed at a fixed y with no page-break check and no advance of curY_.
  void PrintFixed(const Band& b, double y) {
    std::vector<PreparedItem> items;
    Build(b, items);
    Emit(items, y);
  }

  // Page-footer aggregates cover the master rows printed on this sheet, pageRowBegin_ to
  // rowsDone_. The previous range is restored afterwards.
  void FinishPage() {
    const Band* pf = page_->Find(BandKind::PageFooter);
    if (!pf || (pageNo_ == 1 && !pf->printOnFirstPage)) return;
    size_t b = aggBegin_, e = aggEnd_;
    aggBegin_ = pageRowBegin_;
    aggEnd_ = rowsDone_;
    // The footer sits against the bottom margin. bottom_ keeps body bands above that space.
    PrintFixed(*pf, page_->height - page_->marginBottom - pf->height);
    aggBegin_ = b;
    aggEnd_ = e;
  }

  void NewPage() {
    if (pageOpen_) FinishPage();
    // Progress is reported only in passes that know a page count. The total given is at least one
    // more than the pages already done.
    if (pageOpen_ && totalPages_ > 0 && e_.pageProgress_)
      e_.pageProgress_(pageNo_, std::max(totalPages_, pageNo_ + 1));
    pageOpen_ = true;
    ++pageNo_;
    PreparedPage pg;
    pg.width = page_->width;
    pg.height = page_->height;
    pg.background = e_.background_;
    out_.pages.push_back(std::move(pg));
    pageRowBegin_ = rowsDone_;
    curY_ = page_->marginTop;
    if (const Band* ph = page_->Find(BandKind::PageHeader);
        ph && !(pageNo_ == 1 && !ph->printOnFirstPage)) {
      std::vector<PreparedItem> items;
      double h = Build(*ph, items);
      Emit(items, curY_);
      curY_ += h;
    }
    bodyTop_ = curY_;
    // While data rows are printing, the column header repeats at the top of each new sheet.
    // bodyTop_ then moves below it, so a break never leaves a sheet holding only headers.
    if (inData_) {
      if (const Band* ch = page_->Find(BandKind::ColumnHeader)) {
        std::vector<PreparedItem> items;
        double h = Build(*ch, items);
        Emit(items, curY_);
        curY_ += h;
        bodyTop_ = curY_;
      }
    }
  }

  void RunPage(const ReportPageDesign& p) {
    // Each page design starts on a fresh sheet, after the previous sheet's footer. Page numbers
    // keep counting across designs.
    if (pageOpen_) FinishPage();
    pageOpen_ = false;
    page_ = &p;
    master_ = nullptr;
    rowsDone_ = 0;
    detailIndex_.clear();
    const Band* title = p.Find(BandKind::ReportTitle);
    const Band* colHeader = p.Find(BandKind::ColumnHeader);
    const Band* summary = p.Find(BandKind::Summary);
    const Band* pf = p.Find(BandKind::PageFooter);
    std::vector<const Band*> headers, footers, details;
    for (const Band& b : p.bands) {
      if (b.kind == BandKind::MasterData) master_ = &b;
      if (b.kind == BandKind::GroupHeader) headers.push_back(&b);
      if (b.kind == BandKind::GroupFooter) footers.push_back(&b);
      if (b.kind == BandKind::DetailData) details.push_back(&b);
    }
    // The page footer's height is kept free on every sheet, including a first sheet where the
    // footer is not printed.
    bottom_ = p.height - p.marginBottom - (pf ? pf->height : 0);
    size_t n = 0;
    const MemTable* mt = nullptr;
    filtered_ = false;
    masterRows_.clear();
    if (master_) {
      if (master_->dataset.empty()) {
        // A master band without a dataset prints once.
        n = 1;
      } else {
        mt = Table(master_->dataset);
        n = mt->RowCount();
        // The filter is evaluated on every row before layout. A result that is not Boolean stops
        // the run with the band's location and the filter's text.
        if (master_->filter) {
          for (size_t r = 0; r < n; ++r) {
            SetRow(master_->dataset, r);
            bool keep = false;
            try {
              const Value v = Evaluate(*master_->filter, *this);
              if (!v.TryAsBool(keep))
                throw EReportError("'" + v.AsText() + "' is not a Boolean");
            } catch (const EReportError& e) {
              throw EReportError(Where(*master_, nullptr) + ": filter [" + master_->filterText +
                                 "]: " + e.what());
            }
            if (keep) masterRows_.push_back(r);
          }
          filtered_ = true;
          n = masterRows_.size();
        }
      }
    }
    aggBegin_ = 0;
    aggEnd_ = n;
    inData_ = false;
    // The first page's header reads the row the page starts with, not the row the filter left
    // current (the last one): a bill of two specialties headed its first page with the second.
    if (mt) {
      if (n > 0)
        SetRow(master_->dataset, Phys(0));
      else
        hasRow_[UpperAscii(master_->dataset)] = false;
    }
    NewPage();
    if (title) Print(*title);
    if (master_) {
      inData_ = true;
      if (colHeader) {
        Print(*colHeader);
        bodyTop_ = curY_;
      }
      // Group footers pair with headers by name, the rest innermost first in their order.
      size_t levels = headers.size();
      std::vector<const Band*> footerOf(levels, nullptr);
      size_t nextLevel = levels;
      for (const Band* f : footers) {
        if (!f->group.empty()) {
          for (size_t l = 0; l < levels; ++l)
            if (headers[l]->name == f->group) footerOf[l] = f;
        }
      }
      for (const Band* f : footers) {
        if (!f->group.empty()) continue;
        while (nextLevel > 0 && footerOf[nextLevel - 1]) --nextLevel;
        if (nextLevel == 0) break;
        footerOf[--nextLevel] = f;
      }
      // Group keys of every row, so a header knows its group's extent.
      std::vector<std::vector<std::string>> keys(levels, std::vector<std::string>(n));
      for (size_t i = 0; i < n && levels; ++i) {
        if (mt) SetRow(master_->dataset, Phys(i));
        for (size_t l = 0; l < levels; ++l) {
          try {
            keys[l][i] = Evaluate(*headers[l]->condition, *this).AsText();
          } catch (const EReportError& e) {
            throw EReportError(Where(*headers[l], nullptr) + ": condition [" +
                               headers[l]->conditionText + "]: " + e.what());
          }
        }
      }
      auto changed = [&](size_t l, size_t i) {
        for (size_t k = 0; k <= l; ++k)
          if (keys[k][i] != keys[k][i - 1]) return true;
        return false;
      };
      std::vector<size_t> start(levels, 0);
      for (size_t i = 0; i < n; ++i) {
        // `first` is the outermost level that changes at row i: all levels on row 0, and `levels`
        // when none change.
        size_t first = levels;
        for (size_t l = 0; l < levels; ++l)
          if (i == 0 || changed(l, i)) {
            first = l;
            break;
          }
        if (i > 0) {
          // Footers print innermost first with the group's last row current. Their aggregates
          // cover start[l] up to row i.
          if (mt) SetRow(master_->dataset, Phys(i - 1));
          bool breakAfter = false;
          for (size_t l = levels; l-- > first;) {
            if (!footerOf[l]) continue;
            aggBegin_ = start[l];
            aggEnd_ = i;
            Print(*footerOf[l]);
            breakAfter = breakAfter || footerOf[l]->newPage;
          }
          // The page after a footer's break starts with the next group's row.
          if (mt) SetRow(master_->dataset, Phys(i));
          if (breakAfter && curY_ > bodyTop_ + 1e-6) NewPage();
        }
        if (mt) SetRow(master_->dataset, Phys(i));
        // A header's aggregates cover its whole group, up to the first row where the key changes,
        // so a header can show its group's total.
        for (size_t l = first; l < levels; ++l) {
          start[l] = i;
          size_t end = i + 1;
          while (end < n && !changed(l, end)) ++end;
          aggBegin_ = i;
          aggEnd_ = end;
          // A header's page break is skipped on the first row and when nothing has been printed
          // below the body top yet.
          if (headers[l]->newPage && i > 0 && curY_ > bodyTop_ + 1e-6) NewPage();
          Print(*headers[l]);
        }
        // Master-row aggregates run from the start of the innermost group to this row, which gives
        // running totals. Without groups, they run from row 0.
        aggBegin_ = levels ? start[levels - 1] : 0;
        aggEnd_ = i + 1;
        line_ = static_cast<int>(i + 1);
        Print(*master_);
        rowsDone_ = i + 1;
        // Detail bands follow each master row, except those naming another master band. Line#
        // counts detail rows from 1, and Line# of the master row is restored after them.
        for (const Band* d : details) {
          if (!d->masterBand.empty() && d->masterBand != master_->name) continue;
          const std::vector<size_t>& rows = DetailRows(*d, Phys(i));
          int saveLine = line_;
          for (size_t k = 0; k < rows.size(); ++k) {
            SetRow(d->dataset, rows[k]);
            line_ = static_cast<int>(k + 1);
            aggBegin_ = i;
            aggEnd_ = i + 1;
            Print(*d);
          }
          line_ = saveLine;
        }
      }
      if (n > 0) {
        // The last group footers print with the final row current, innermost first.
        if (mt) SetRow(master_->dataset, Phys(n - 1));
        for (size_t l = levels; l-- > 0;) {
          if (!footerOf[l]) continue;
          aggBegin_ = start[l];
          aggEnd_ = n;
          Print(*footerOf[l]);
        }
      }
      inData_ = false;
    }
    if (summary) {
      // The summary's aggregates cover every printed master row.
      aggBegin_ = 0;
      aggEnd_ = n;
      Print(*summary);
    }
    aggBegin_ = 0;
    aggEnd_ = n;
  }

 public:
  void Close() {
    if (pageOpen_) FinishPage();
    pageOpen_ = false;
  }

 private:
  // `all` serves a band without detailField. `byKey` maps each detailField text to its rows.
  struct DetailIndex {
    bool built = false;
    std::vector<size_t> all;
    std::unordered_map<std::string, std::vector<size_t>> byKey;
  };
  ReportEngine& e_;
  int totalPages_;
  PreparedReport out_;
  const ReportPageDesign* page_ = nullptr;
  const Band* master_ = nullptr;
  bool pageOpen_ = false, inData_ = false, inAggregate_ = false;
  int pageNo_ = 0, line_ = 0;
  double curY_ = 0, bodyTop_ = 0, bottom_ = 0;
  size_t aggBegin_ = 0, aggEnd_ = 0, pageRowBegin_ = 0, rowsDone_ = 0;
  // rows_ and hasRow_ are keyed by uppercased dataset name.
  std::unordered_map<std::string, size_t> rows_;
  std::unordered_map<std::string, bool> hasRow_;
  std::unordered_map<const Band*, DetailIndex> detailIndex_;
  bool filtered_ = false;           // the page's master band has a filter
  std::vector<size_t> masterRows_;  // then: the dataset rows it prints, in order

  friend class ReportEngine;
};

// Out-of-range indexes give an empty list. The run counts one page, so TotalPages# reads 1.
std::vector<SampledObject> ReportEngine::SampleBand(size_t page, size_t band) {
  if (page >= t_.pages.size() || band >= t_.pages[page].bands.size()) return {};
  LayoutRun run(*this, 1);
  return run.Sample(t_.pages[page], t_.pages[page].bands[band]);
}

// The first pass runs with TotalPages# = 0 and reports no progress. Its page count seeds the
// counted passes.
PreparedReport ReportEngine::Prepare() {
  int pages = 0;
  {
    LayoutRun first(*this, 0);
    PreparedReport r = first.Run();
    pages = static_cast<int>(r.pages.size());
  }
  // Page numbers printed inside data bands can change how texts wrap, and so the count: lay
  // out again until the count holds (it settles at once in practice).
  PreparedReport r;
  // For example, a first count of 4 that gives 5 pages, then 5 that gives 5 again, stops. If the
  // count still moves after three passes, the last layout is returned.
  for (int pass = 0; pass < 3; ++pass) {
    LayoutRun run(*this, pages);
    r = run.Run();
    if (static_cast<int>(r.pages.size()) == pages) break;
    pages = static_cast<int>(r.pages.size());
  }
  if (pageProgress_) pageProgress_(static_cast<int>(r.pages.size()), static_cast<int>(r.pages.size()));
  return r;
}

}  // namespace tl::reports
