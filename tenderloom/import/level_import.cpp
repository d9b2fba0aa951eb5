#include "tenderloom/import/level_import.h"

#include <time.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <typeinfo>
#include <utility>

#include "tenderloom/base/files.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/base/text_util.h"
#include "tenderloom/exchange/entity_dzpb_var.h"
#include "tenderloom/exchange/fo_configs.h"
#include "tenderloom/projectfiles/fo_files.h"

namespace tl {

namespace fs = std::filesystem;

enum class AssignKind { None, Fee, Info, FBFX, Org, OO, RCJ };

struct TImportLevel::Step {
  int bit;
  std::string word;
  TImporterKind importer;
  TfoTableList* list;
  std::function<IPtr<ISourceReader>()> reader;
  TMatchKind match;
  std::optional<TPerpareKind> perpare;
  bool mode = false;
  int assignPos;  // the configuration table whose assign and Extend the step uses
};

namespace {

// Assign kind of each configuration table, per level.
const AssignKind kSingleAssigns[16] = {
    AssignKind::Fee, AssignKind::FBFX, AssignKind::FBFX, AssignKind::Org, AssignKind::OO,
    AssignKind::OO,  AssignKind::RCJ,  AssignKind::RCJ,  AssignKind::RCJ, AssignKind::RCJ,
    AssignKind::None, AssignKind::OO,  AssignKind::OO,   AssignKind::OO,  AssignKind::OO,
    AssignKind::OO};
const AssignKind kMonomialAssigns[7] = {AssignKind::Fee, AssignKind::OO, AssignKind::OO,
                                        AssignKind::OO,  AssignKind::OO, AssignKind::OO,
                                        AssignKind::OO};
const AssignKind kProjectAssigns[14] = {
    AssignKind::Info, AssignKind::Fee, AssignKind::FBFX, AssignKind::Org, AssignKind::Org,
    AssignKind::Org,  AssignKind::Org, AssignKind::Org,  AssignKind::OO,  AssignKind::OO,
    AssignKind::RCJ,  AssignKind::RCJ, AssignKind::RCJ,  AssignKind::RCJ};

}  // namespace

namespace {

int TableCountOf(ColumnConfigLevel level) {
  return level == ColumnConfigLevel::Specialty ? 16 : level == ColumnConfigLevel::Monomial ? 7 : 14;
}

// ReadColumnConfigs with the default classes, parsed once for as long as the file stays the
// same: every node of a project import makes a level importer, and parsing the file again for
// each took longer than the import of the node's rows. The file is taken for unchanged while
// its identity (device, inode, size, change and modification times) is the one it had when it
// was parsed, unless it had changed shortly before then: the file system's clock is coarse, so
// a rewrite within the same tick could keep every one of them, and such a file is compared by
// its bytes as long as it is cached.
std::shared_ptr<const TfoConfigs> CachedColumnConfigs(const std::string& programFolder,
                                                      ColumnConfigLevel level,
                                                      const std::string& path,
                                                      const ClassRegistry& classes,
                                                      std::string* error) {
  struct Parsed {
    FileStamp stamp;
    bool settled = false;  // changed well before it was parsed: the stamp alone decides
    std::string bytes;
    std::shared_ptr<const TfoConfigs> configs;
  };
  static std::mutex mutex;
  static std::map<std::string, Parsed> cache;
  FileStamp stamp;
  const bool stamped = FileStampOf(path, stamp);
  if (stamped) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.find(path);
    if (it != cache.end() && it->second.settled && it->second.stamp == stamp)
      return it->second.configs;
  }
  std::string before;
  if (stamped && ReadWholeFile(path, before)) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.find(path);
    if (it != cache.end() && it->second.stamp == stamp && it->second.bytes == before)
      return it->second.configs;
  }
  std::shared_ptr<const TfoConfigs> cfg = ReadColumnConfigs(programFolder, level, classes, error);
  // Kept only when the file did not change while it was parsed.
  std::string after;
  FileStamp now;
  if (cfg && stamped && !before.empty() && ReadWholeFile(path, after) && after == before &&
      FileStampOf(path, now) && now == stamp) {
    timespec clock{};
    ::clock_gettime(CLOCK_REALTIME, &clock);
    constexpr time_t kTicks = 2;  // seconds: far more than any file system's time stamp tick
    const time_t last = time_t(std::max(stamp.mtimeNs, stamp.ctimeNs) / 1000000000);
    std::lock_guard<std::mutex> lock(mutex);
    cache[path] = Parsed{stamp, last + kTicks < clock.tv_sec, std::move(before), cfg};
  }
  return cfg;
}

// Reads the level's configuration; null with `problem` set when it can't drive an import.
std::shared_ptr<const TfoConfigs> ReadUsableConfig(const std::string& programFolder,
                                             ColumnConfigLevel level, const ClassRegistry* classes,
                                             std::string* problem) {
  ClassRegistry own;
  if (!classes) {
    RegisterEntityClasses(own);
    RegisterColumnConfigClasses(own);
    classes = &own;
  }
  const std::string shown = (fs::path(programFolder) / ColumnConfigFileName(level)).string();
  const std::optional<std::string> path = FindColumnConfigFile(programFolder, level);
  if (!path) {
    *problem = "缺少导入列配置文件“" + shown + "”，不能导入。请重新安装程序后再导入。";
    return nullptr;
  }
  std::string error;
  std::shared_ptr<const TfoConfigs> cfg =
      classes == &own ? CachedColumnConfigs(programFolder, level, *path, own, &error)
                      : ReadColumnConfigs(programFolder, level, *classes, &error);
  if (!cfg) {
    *problem = "导入列配置文件“" + *path + "”无法读取（" + (error.empty() ? "文件已损坏" : error) +
               "），不能导入。请重新安装程序后再导入。";
    return nullptr;
  }
  const int needed = TableCountOf(level);
  if (cfg->Count() < needed) {
    *problem = "导入列配置文件“" + *path + "”不完整（有" + std::to_string(cfg->Count()) +
               "个表，需要" + std::to_string(needed) + "个），不能导入。请重新安装程序后再导入。";
    return nullptr;
  }
  for (int pos = 0; pos < needed; ++pos) {
    if (!cfg->Table(pos)) {
      *problem = "导入列配置文件“" + *path + "”的第" + std::to_string(pos + 1) +
                 "个表不是列配置表，不能导入。请重新安装程序后再导入。";
      return nullptr;
    }
  }
  return cfg;
}

}  // namespace

std::string ColumnConfigProblem(const std::string& programFolder, ColumnConfigLevel level,
                                const ClassRegistry* classes) {
  std::string problem;
  ReadUsableConfig(programFolder, level, classes, &problem);
  return problem;
}

std::string ColumnConfigsProblem(const std::string& programFolder, const ClassRegistry* classes) {
  for (ColumnConfigLevel level : {ColumnConfigLevel::Project, ColumnConfigLevel::Monomial,
                                  ColumnConfigLevel::Specialty}) {
    std::string problem = ColumnConfigProblem(programFolder, level, classes);
    if (!problem.empty()) return problem;
  }
  return {};
}

TImportLevel::TImportLevel(Level level, int unitKind, TImportEnv env)
    : level_(level), unitKind_(unitKind), env_(std::move(env)) {
  const AssignKind* kinds = level == Level::Single     ? kSingleAssigns
                            : level == Level::Monomial ? kMonomialAssigns
                                                       : kProjectAssigns;
  const ColumnConfigLevel cfgLevel = level == Level::Single     ? ColumnConfigLevel::Specialty
                                     : level == Level::Monomial ? ColumnConfigLevel::Monomial
                                                                : ColumnConfigLevel::Project;
  const int count = TableCountOf(cfgLevel);
  assigns_.resize(size_t(count));
  extends_.assign(size_t(count), 0);

  std::shared_ptr<const TfoConfigs> cfg =
      ReadUsableConfig(env_.ProgramFolder, cfgLevel, env_.Classes, &configError_);
  if (!cfg) return;  // Execute refuses, naming the file
  const TImportSettings& s = env_.Settings;
  const int kind = level == Level::Single ? unitKind : 1;
  for (int pos = 0; pos < count; ++pos) {
    const TfoTable* table = cfg->Table(pos);
    extends_[size_t(pos)] = table->Extend;
    if (kinds[pos] == AssignKind::None || !table->IsImported(s.TenderSide)) continue;
    std::unique_ptr<IAssign> a;
    switch (kinds[pos]) {
      case AssignKind::Fee: a = MakeFetchFeeAssign(env_.Settings); break;
      case AssignKind::Info: a = MakeInfoAssign(env_.Settings); break;
      case AssignKind::FBFX: a = MakeFBFXAssign(env_.Settings, env_.DetailTemplate); break;
      case AssignKind::Org: a = MakeOrganiseMeasureAssign(env_.Settings); break;
      case AssignKind::OO: a = MakeOOUnitAssign(env_.Settings); break;
      case AssignKind::RCJ: a = MakeRCJUnitAssign(env_.Settings); break;
      case AssignKind::None: break;
    }
    a->SetColumns(*table, kind);
    assigns_[size_t(pos)] = std::move(a);
    Sections |= 1u << pos;
  }
}

TImportLevel::~TImportLevel() = default;

int32_t TImportLevel::ExtendOf(int pos) const {
  return pos >= 0 && size_t(pos) < extends_.size() ? extends_[size_t(pos)] : 0;
}
IAssign* TImportLevel::AssignOf(int pos) const {
  return pos >= 0 && size_t(pos) < assigns_.size() ? assigns_[size_t(pos)].get() : nullptr;
}

void TImportLevel::Fail(const std::string& word, const std::string& message) {
  lastError_ = Name + ":" + "导入" + word + "出现异常！" + message;
  if (env_.Log) env_.Log(lastError_);
}

std::string TImportLevel::RemovedPart() const {
  const std::string& name = Caption.empty() ? Name : Caption;
  switch (level_) {
    case Level::Single:
      return "专业工程“" + name + "”";
    case Level::Monomial:
      return "单位工程“" + name + "”";
    case Level::Project:
      break;
  }
  return "整体工程";
}

std::string UnmatchedBillText(const TUnmatchedBillItem& item) {
  std::string text = TrimControlsAndSpaces(item.Code + " " + item.Name);
  if (item.SumPrice != 0) text += "（合价" + FormatMoney(item.SumPrice) + "）";
  return text;
}

namespace {

// "“<level>”：" before an item's words; "" for an item without a level.
std::string LevelPrefix(const TUnmatchedBillItem& b) {
  return b.Level.empty() ? "" : "“" + b.Level + "”：";
}

// "以下N条清单<what>，其报价（合价共…）<fate>：", the sum only when not 0.
std::string PricedHeading(const std::vector<TUnmatchedBillItem>& items, const std::string& what,
                          const std::string& fate) {
  double sum = 0;
  for (const TUnmatchedBillItem& b : items) sum += b.SumPrice;
  return "以下" + std::to_string(items.size()) + "条清单" + what + "，其报价" +
         (sum != 0 ? "（合价共" + FormatMoney(sum) + "）" : std::string()) + fate + "：";
}

}  // namespace

std::vector<std::string> UnmatchedBillLines(const std::vector<TUnmatchedBillItem>& items) {
  std::vector<std::string> lines;
  if (items.empty()) return lines;
  lines.push_back(PricedHeading(items, "在本工程中找不到", "未导入"));
  // One line per item: "“<level>”：010301001001 砖基础（合价15,204.00）".
  for (const TUnmatchedBillItem& b : items) lines.push_back(LevelPrefix(b) + UnmatchedBillText(b));
  return lines;
}

std::vector<std::string> RemovedBillLines(const std::vector<TUnmatchedBillItem>& items) {
  std::vector<std::string> lines;
  if (items.empty()) return lines;
  lines.push_back(PricedHeading(items, "已按补充文件删除", "不再计入"));
  for (const TUnmatchedBillItem& b : items) {
    // Its 合价, or the 综合单价 of an item priced and not yet calculated.
    std::string text = UnmatchedBillText(b);
    if (b.SumPrice == 0 && b.UnitPrice != 0) text += "（综合单价" + FormatMoney(b.UnitPrice) + "）";
    lines.push_back(LevelPrefix(b) + text);
  }
  return lines;
}

std::vector<std::string> DeletedPricedBillLines(const std::vector<TUnmatchedBillItem>& items,
                                                size_t most) {
  std::vector<TUnmatchedBillItem> priced;
  for (const TUnmatchedBillItem& b : items)
    if (b.SumPrice != 0 || b.UnitPrice != 0) priced.push_back(b);
  std::vector<std::string> lines;
  if (priced.empty()) return lines;
  lines.push_back(PricedHeading(priced, "将被删除", "随之删除"));
  for (size_t i = 0; i < priced.size() && i < most; ++i) {
    const TUnmatchedBillItem& b = priced[i];
    std::string text = UnmatchedBillText(b);
    if (b.SumPrice == 0) text += "（综合单价" + FormatMoney(b.UnitPrice) + "）";
    lines.push_back(LevelPrefix(b) + text);
  }
  if (priced.size() > most) lines.push_back("……等" + std::to_string(priced.size()) + "条");
  return lines;
}

std::vector<std::string> UnpricedBillLines(const std::vector<TUnmatchedBillItem>& items) {
  std::vector<std::string> lines;
  std::vector<TUnmatchedBillItem> bare, shown;
  for (const TUnmatchedBillItem& b : items)
    (b.UnitPrice != 0 || b.SumPrice != 0 ? shown : bare).push_back(b);
  if (!bare.empty()) {
    lines.push_back("以下" + std::to_string(bare.size()) + "条清单为新增清单，尚无报价：");
    for (const TUnmatchedBillItem& b : bare)
      lines.push_back(LevelPrefix(b) + TrimControlsAndSpaces(b.Code + " " + b.Name));
  }
  // An item that came with figures of the project's own (the tender's price in a supplement):
  // they are shown in the bill, and are no price of the bidder's.
  if (!shown.empty()) {
    lines.push_back("以下" + std::to_string(shown.size()) +
                    "条清单为新增清单，尚未报价（所示价格为补充文件所带）：");
    for (const TUnmatchedBillItem& b : shown) {
      std::string figures;
      if (b.UnitPrice != 0) figures = "综合单价" + FormatMoney(b.UnitPrice);
      if (b.SumPrice != 0)
        figures += (figures.empty() ? "" : "，") + ("合价" + FormatMoney(b.SumPrice));
      lines.push_back(LevelPrefix(b) + TrimControlsAndSpaces(b.Code + " " + b.Name) + "（" +
                      figures + "）");
    }
  }
  return lines;
}

namespace {

// The hook that names the rows a table's merge leaves out: a bill item into `bills` (the
// level's, passed on once its file is written) when the caller notes them apart, every other
// row as a line of env.Dropped ("<where>：…"). Unset when the caller notes neither.
std::function<void(ISourceRow&)> DroppedHook(
    const TImportEnv& env, const std::string& level, const std::string& where,
    const std::shared_ptr<std::vector<TUnmatchedBillItem>>& bills) {
  if (!env.Dropped && !bills) return nullptr;
  return [level, where, bills, dropped = env.Dropped](ISourceRow& row) {
    IPtr<ISourceRow> r(&row);
    if (IPtr<IFBFXRow> b = r.Query<IFBFXRow>()) {
      const double sum = b->GetSumPrice();  // -1: the readers' "no value"
      const double price = b->GetUnitPrice();
      TUnmatchedBillItem item{level, b->GetCode(), b->GetName(), sum == -1 ? 0 : sum,
                              price == -1 ? 0 : price};
      if (bills)
        bills->push_back(std::move(item));
      else
        dropped->push_back(where + "：" + UnmatchedBillText(item));
      return;
    }
    if (!dropped) return;
    IPtr<IOOUnitRow> o = r.Query<IOOUnitRow>();
    dropped->push_back(where + "：" + (o ? "“" + o->GetName() + "”" : std::string("一行")));
  };
}

}  // namespace

std::string UnknownSpecialtyKindText(int kind) {
  return "专业类型" + std::to_string(kind) + "不是本程序的专业，未导入。";
}

bool TImportLevel::Execute() {
  lastError_.clear();
  if (!configError_.empty()) {
    // Nothing is read or written: the section file stays as it was.
    lastError_ = configError_;
    if (env_.Log) env_.Log(Name + ":" + lastError_);
    return false;
  }
  // A specialty of a kind the program does not know has no columns in any configuration: its
  // rows would come in with every cell empty. Refused before the file is touched.
  if (level_ == Level::Single && !IsKnownSpecialtyKind(unitKind_)) {
    lastError_ = UnknownSpecialtyKindText(unitKind_);
    if (env_.Log) env_.Log(Name + ":" + lastError_);
    return false;
  }
  std::unique_ptr<TfoFileBase> file;
  if (level_ == Level::Single) file = std::make_unique<TfoSingleFile>();
  else if (level_ == Level::Monomial) file = std::make_unique<TfoMonFile>();
  else file = std::make_unique<TfoProjectFile>();

  if (OnTotal) OnTotal(int32_t(Prepare()));

  // The file is read into memory and every table changed there; it is replaced in one atomic
  // write at the end, so a failure anywhere before leaves it as it was.
  file->SetFileName(FileName_);
  // Bill items keep numbers of their own only when the import writes them: with the bill
  // table's Id column switched off in the configuration they would be left without any.
  bool renumber = RenumberBillItems;
  if (!renumber && level_ == Level::Single) {
    constexpr int kBillIdColumn = 8;
    const IAssign* bills = AssignOf(1);
    renumber = !bills || !bills->Visible(kBillIdColumn);
  }
  file->SetRenumberBillItems(renumber);
  // The measure and other-item rows are stored as the grids store them (no column shows their
  // Id): the commit of the grids after the import then finds the file as it is.
  file->SetIdsAsTheGridsStoreThem();
  if (!file->HoldImage() || !file->ReadHeader(nullptr) || !file->LoadTables()) {
    Fail("文件", file->LastError());
    return false;
  }
  std::vector<Step> steps = Steps(*file);

  // Counted here and passed on only once the file is written: a level that fails keeps its rows.
  // The bill's rows (the specialty's 分部分项) are counted apart from every other table's: the
  // user reads them as "清单" and the rest as "其他表".
  auto counter = [](const auto& total) { return total ? std::make_shared<int64_t>(0) : nullptr; };
  // The rows removed are also noted by table, so that the question before the import is kept
  // can say which tables of which unit or specialty lose them.
  TRowCounts removedRows;
  auto imported = counter(env_.Imported), billImported = counter(env_.Imported);
  const TfoTableList* billList =
      level_ == Level::Single ? &static_cast<TfoSingleFile&>(*file).Section : nullptr;
  auto matched = env_.MatchedBillItems ? std::make_shared<int64_t>(0) : nullptr;
  auto billItems = env_.BillItems ? std::make_shared<int64_t>(0) : nullptr;
  auto removedBills =
      env_.RemovedBills ? std::make_shared<std::vector<TUnmatchedBillItem>>() : nullptr;
  auto unmatched =
      env_.UnmatchedBills ? std::make_shared<std::vector<TUnmatchedBillItem>>() : nullptr;
  auto unpriced =
      env_.UnpricedBills ? std::make_shared<std::vector<TUnmatchedBillItem>>() : nullptr;
  std::vector<TfoTableList*> rewrite;
  if (level_ == Level::Single) rewrite.push_back(&static_cast<TfoSingleFile&>(*file).XFeeCal);
  for (Step& st : steps) {
    if (!CarriesSection(st.bit)) continue;
    auto stepRemoved = counter(env_.Removed);
    try {
      std::unique_ptr<TImport> im = MakeTableImport(st.importer, *st.list, env_.Settings);
      im->Extend = ExtendOf(st.assignPos);
      IPtr<ISourceReader> reader = st.reader ? st.reader() : nullptr;
      if (reader && OnProgress) reader->SetOnProgress(OnProgress);
      im->Assigner = AssignOf(st.assignPos);
      if (im->Assigner) {
        im->Assigner->SetCarried(CarriedColumns(reader, *im->Assigner));
        const std::string& level = Caption.empty() ? Name : Caption;
        im->Assigner->SetPlace(level.empty() ? st.word : level + " " + st.word, env_.Cuts.get());
      }
      {
        const std::string& level = Caption.empty() ? Name : Caption;
        im->Dropped =
            DroppedHook(env_, level, level.empty() ? st.word : level + " " + st.word, unmatched);
        if (unpriced)
          im->Unclaimed = [unpriced, level](const FBFXRecord& r) {
            // The item's own figures, as the bill shows them (-1: none).
            unpriced->push_back(TUnmatchedBillItem{level, r.Code, r.Name,
                                                   r.SumPrice == -1 ? 0 : r.SumPrice,
                                                   r.UnitPrice == -1 ? 0 : r.UnitPrice});
          };
      }
      const bool bill = st.list == billList;
      im->Removed = stepRemoved;
      im->Imported = bill ? billImported : imported;
      im->MatchedBillItems = matched;
      im->BillItems = billItems;
      if (removedBills && (st.importer == TImporterKind::FBFX || st.importer == TImporterKind::Tec))
        im->Removing = [removedBills, level = Caption.empty() ? Name : Caption](const TLHData& d) {
          const auto* f = dynamic_cast<const TLHFBFXData*>(&d);
          if (!f || (f->Rec.iType != 8 && f->Rec.iType != 9)) return;
          const FBFXRecord& r = f->Rec;
          removedBills->push_back(TUnmatchedBillItem{level, r.Code, r.Name,
                                                     r.SumPrice == -1 ? 0 : r.SumPrice,
                                                     r.UnitPrice == -1 ? 0 : r.UnitPrice});
        };
      im->Matcher = MakeMatch(st.match);
      if (st.perpare) im->Perpare = MakePerpare(*st.perpare, env_.Settings);
      const size_t removedBefore = removedBills ? removedBills->size() : 0;
      im->Import(std::move(reader), st.mode);
      // Deleted last to first: named in the table's order.
      if (removedBills)
        std::reverse(removedBills->begin() + ptrdiff_t(removedBefore), removedBills->end());
      if (stepRemoved && *stepRemoved > 0)
        removedRows += TRowCounts{bill ? *stepRemoved : 0,
                                  bill ? 0 : *stepRemoved,
                                  {{RemovedPart(), bill ? "清单" : st.word, *stepRemoved}}};
    } catch (const ExceptionGUIDRepeat& e) {
      Fail(st.word, e.what());
      throw;  // the caller shows it: the budget data must be mended where it was made
    } catch (const FeeCalErrorException& e) {
      Fail(st.word, e.what());
      throw;
    } catch (const std::exception& e) {
      Fail(st.word, e.what());
      return false;
    } catch (...) {
      Fail(st.word, "程序内部出错（无详细信息）");
      return false;
    }
    bool seen = false;
    for (TfoTableList* l : rewrite) seen = seen || l == st.list;
    if (!seen) rewrite.push_back(st.list);
  }
  for (TfoTableList* l : rewrite) {
    if (!file->RewriteTable(*l)) {
      Fail("文件", file->LastError());
      return false;
    }
  }
  if (!file->WriteHeader() || !file->Flush()) {
    Fail("文件", file->LastError());
    return false;
  }
  if (env_.Removed) *env_.Removed += removedRows;
  if (imported) *env_.Imported += TRowCounts{*billImported, *imported};
  if (matched) *env_.MatchedBillItems += *matched;
  if (billItems) *env_.BillItems += *billItems;
  if (removedBills)
    env_.RemovedBills->insert(env_.RemovedBills->end(), removedBills->begin(), removedBills->end());
  if (unmatched)
    env_.UnmatchedBills->insert(env_.UnmatchedBills->end(), unmatched->begin(), unmatched->end());
  if (unpriced)
    env_.UnpricedBills->insert(env_.UnpricedBills->end(), unpriced->begin(), unpriced->end());
  return true;
}

// ---- the levels ----

namespace {
TMatchKind MarkOrGuid(bool tender, TMatchKind mark, TMatchKind guid) {
  return tender ? mark : guid;
}

template <class Source>
bool SourceCarries(const IPtr<Source>& source, int bit) {
  if (!source) return true;
  IPtr<ISourceSections> s = source.template Query<ISourceSections>();
  return !s || s->CarriesSection(bit);
}
}  // namespace

std::vector<bool> CarriedColumns(const IPtr<ISourceReader>& reader, const IAssign& assign) {
  if (!reader) return {};
  IPtr<ISourceColumns> c = reader.Query<ISourceColumns>();
  if (!c) return {};
  std::vector<bool> carried(size_t(assign.ColumnCount()));
  for (int i = 0; i < assign.ColumnCount(); ++i) carried[size_t(i)] = c->Carries(i);
  return carried;
}

bool TImportSingle::CarriesSection(int bit) { return SourceCarries(Source, bit); }
bool TImportMonomial::CarriesSection(int bit) { return SourceCarries(Source, bit); }
bool TImportProject::CarriesSection(int bit) { return SourceCarries(Source, bit); }

TImportSingle::TImportSingle(int UnitKind, TImportEnv env)
    : TImportLevel(Level::Single, UnitKind, std::move(env)) {}

uint32_t TImportSingle::Prepare() { return Source ? uint32_t(Source->Prepare(Sections)) : 0; }

std::vector<TImportLevel::Step> TImportSingle::Steps(TfoFileBase& file) {
  auto& f = static_cast<TfoSingleFile&>(file);
  const bool t = env_.Settings.TenderSide;
  IPtr<IDataSingle> src = Source;
  auto get = [src](IPtr<ISourceReader> (IDataSingle::*m)()) {
    return [src, m]() { return src ? ((*src).*m)() : IPtr<ISourceReader>(); };
  };
  using M = TMatchKind;
  using P = TPerpareKind;
  using I = TImporterKind;
  const M feeM = MarkOrGuid(t, M::FetchFeeMatchMarkCode, M::FetchFeeUIDMatch);
  const M orgM = MarkOrGuid(t, M::OrganiseMeasureMarkCode, M::OrganiseMeasureUIDMatch);
  // Other items on the tender side: by mark code, and by GUID where a row has no mark (see
  // OOUnitMarkCodeOrUID); the bid side as the design has it.
  const M ooM = MarkOrGuid(t, M::OOUnitMarkCodeOrUID, M::OOUIDMatch);
  const M ooMark = MarkOrGuid(t, M::OOUnitMarkCodeOrUID, M::OOUnitMarkCode);
  const int32_t matExt = ExtendOf(7), ownExt = ExtendOf(9);
  const bool alt = t ? (matExt & 1) != 0 : (matExt & 2) != 0;
  auto own = ownExt == 0   ? get(&IDataSingle::GetOwnerMaterial)
             : ownExt == 1 ? get(&IDataSingle::GetOwnerMaterialCustom)
             : ownExt == 2 ? get(&IDataSingle::GetOwnerMaterialAll)
                           : std::function<IPtr<ISourceReader>()>();
  std::vector<Step> all = {
      {0, "取费表", I::FetchFee, &f.QF, get(&IDataSingle::GetFetchFee), feeM, {}, false, 0},
      {1, "分部分项", I::FBFX, &f.Section, get(&IDataSingle::GetFBFX), M::FBFXUIDMatch, P::FBFXDelete, false, 1},
      {2, "技术措施", I::Tec, &f.UnitMeasureTec, get(&IDataSingle::GetTec), M::FBFXUIDMatch, P::FBFXDelete, false, 2},
      {3, "组织措施", I::OrganiseMeasure, &f.UnitMeasureOrg, get(&IDataSingle::GetOrganiseMeasure), orgM, P::OrgDelete, false, 3},
      {4, "其他项目", I::OOUnit, &f.UnitOther, get(&IDataSingle::GetOther), ooMark, P::OODelete, false, 4},
      {5, "零星项目", I::OOUnit, &f.UnitOdd, get(&IDataSingle::GetOdd), ooM, P::OODelete, false, 5},
      {6, "人工", I::RCJUnit, &f.UnitWorkerPrice, get(&IDataSingle::GetLabour), M::RCJUnitUIDMatch, P::RCJDelete, false, 6},
      {7, "材料", I::RCJUnit, &f.UnitC, get(alt ? &IDataSingle::GetMaterialAlt : &IDataSingle::GetMaterial), M::RCJUnitUIDMatch, P::RCJDelete, false, 7},
      {7, "暂估材料", I::RCJUnit, &f.UnitC, get(&IDataSingle::GetProvisionalMaterialRCJ), M::RCJUnitUIDMatch, {}, false, 7},
      {8, "机械", I::RCJUnit, &f.UnitJ, get(&IDataSingle::GetMachine), M::RCJUnitUIDMatch, P::RCJDelete, false, 8},
      {9, "甲供材料", I::RCJUnit, &f.UnitJG, own, M::RCJUnitUIDMatch, P::RCJDelete, false, 9},
      {11, "暂列金额", I::OOUnit, &f.SLimited, get(&IDataSingle::GetProvisionalSum), ooM, P::OODelete, t, 11},
      {12, "材料暂估", I::OOUnit, &f.SCLLimited, get(&IDataSingle::GetProvisionalMaterial), ooM, P::OODelete, t, 12},
      {13, "专业工程", I::OOUnit, &f.SUnitLimited, get(&IDataSingle::GetProvisionalWork), ooM, P::OODelete, t, 13},
      {14, "人工暂估", I::OOUnit, &f.SRGLimited, get(&IDataSingle::GetDayWork), ooM, P::OODelete, false, 14},
      {15, "总承包服务费", env_.Settings.ZJServerFee ? I::ZSImOther : I::OOUnit, &f.SServerFee, get(&IDataSingle::GetContractService), ooM, P::OODelete, false, 15},
  };
  std::vector<Step> out;
  for (Step& s : all) {
    if (!(Sections & (1u << s.bit))) continue;
    if (s.word == "暂估材料" && t) continue;  // provisional materials: bid edition only
    out.push_back(std::move(s));
  }
  return out;
}

TImportMonomial::TImportMonomial(TImportEnv env)
    : TImportLevel(Level::Monomial, 1, std::move(env)) {}

uint32_t TImportMonomial::Prepare() {
  return Source ? uint32_t(Source->Prepare(uint8_t(Sections))) : 0;
}

std::vector<TImportLevel::Step> TImportMonomial::Steps(TfoFileBase& file) {
  auto& f = static_cast<TfoMonFile&>(file);
  const bool t = env_.Settings.TenderSide;
  IPtr<IDataMonomial> src = Source;
  auto get = [src](IPtr<ISourceReader> (IDataMonomial::*m)()) {
    return [src, m]() { return src ? ((*src).*m)() : IPtr<ISourceReader>(); };
  };
  using M = TMatchKind;
  using P = TPerpareKind;
  using I = TImporterKind;
  const M feeM = MarkOrGuid(t, M::FetchFeeMatchMarkCode, M::FetchFeeUIDMatch);
  const M ooM = MarkOrGuid(t, M::OOUnitMarkCodeOrUID, M::OOUIDMatch);
  std::vector<Step> all = {
      {0, "取费表", I::FetchFee, &f.MFee, get(&IDataMonomial::GetFetchFee), feeM, {}, false, 0},
      {1, "其他项目", I::ImOther, &f.MOther, get(&IDataMonomial::GetOther), ooM, {}, false, 1},
      {2, "材料暂估", I::OOUnitAdd, &f.MCLLimited, get(&IDataMonomial::GetProvisionalMaterial), ooM, P::OODelete, false, 2},
      {3, "暂列金额", I::OOUnitAdd, &f.MLimited, get(&IDataMonomial::GetProvisionalSum), ooM, P::OODelete, false, 3},
      {4, "人工暂估", I::OOUnit, &f.MRGLimited, get(&IDataMonomial::GetDayWork), ooM, P::OODelete, false, 4},
      {5, "总承包服务费", I::OOUnitAdd, &f.MServerFee, get(&IDataMonomial::GetContractService), ooM, P::OODelete, false, 5},
      {6, "专业工程暂估", I::OOUnitAdd, &f.MUnitLimited, get(&IDataMonomial::GetProvisionalWork), ooM, P::OODelete, false, 6},
  };
  std::vector<Step> out;
  for (Step& s : all)
    if (Sections & (1u << s.bit)) out.push_back(std::move(s));
  return out;
}

TImportProject::TImportProject(TImportEnv env) : TImportLevel(Level::Project, 1, std::move(env)) {}

uint32_t TImportProject::Prepare() {
  return Source ? uint32_t(Source->Prepare(uint16_t(Sections))) : 0;
}

std::vector<TImportLevel::Step> TImportProject::Steps(TfoFileBase& file) {
  auto& f = static_cast<TfoProjectFile&>(file);
  const bool t = env_.Settings.TenderSide;
  IPtr<IDataProject> src = Source;
  auto get = [src](IPtr<ISourceReader> (IDataProject::*m)()) {
    return [src, m]() { return src ? ((*src).*m)() : IPtr<ISourceReader>(); };
  };
  using M = TMatchKind;
  using P = TPerpareKind;
  using I = TImporterKind;
  const M feeM = MarkOrGuid(t, M::FetchFeeMatchMarkCode, M::FetchFeeUIDMatch);
  const M orgM = MarkOrGuid(t, M::OrganiseMeasureMarkCode, M::OrganiseMeasureUIDMatch);
  const M ooM = MarkOrGuid(t, M::OOUnitMarkCodeOrUID, M::OOUIDMatch);
  const int32_t matExt = ExtendOf(11), ownExt = ExtendOf(13);
  const bool alt = t ? (matExt & 1) != 0 : (matExt & 2) != 0;
  auto own = ownExt == 0   ? get(&IDataProject::GetOwnerMaterial)
             : ownExt == 1 ? get(&IDataProject::GetOwnerMaterialCustom)
                           : std::function<IPtr<ISourceReader>()>();
  std::vector<Step> all = {
      {0, "工程信息", I::Info, &f.ProjectInfo, get(&IDataProject::GetInfo), feeM, {}, false, 0},
      {1, "取费表", I::FetchFee, &f.WorkPrjInfo, get(&IDataProject::GetFetchFee), t ? M::FetchFeeMatchMarkCode : M::FetchFeeUIDAndMarkCode, {}, false, 1},
      {2, "技术措施", I::FBFX, &f.AllMeasureTec, get(&IDataProject::GetTec), M::FBFXUIDMatch, P::FBFXDelete, false, 2},
      {3, "组织措施", I::OrganiseMeasure, &f.AllMeasureOrg, get(&IDataProject::GetOrganiseMeasure), orgM, P::OrgDelete, false, 3},
      {4, "安全文明施工措施", I::OrganiseMeasure, &f.Security, get(&IDataProject::GetSafetyMeasure), orgM, {}, false, 4},
      {5, "文明施工措施", I::OrganiseMeasure, &f.Civilization, get(&IDataProject::GetCivilizedMeasure), M::OrganiseMeasureUIDMatch, {}, false, 5},
      {6, "环境保护措施", I::OrganiseMeasure, &f.Environment, get(&IDataProject::GetEnvironmentMeasure), M::OrganiseMeasureUIDMatch, {}, false, 6},
      {7, "临时设施措施", I::OrganiseMeasure, &f.Temporary, get(&IDataProject::GetTemporaryMeasure), M::OrganiseMeasureUIDMatch, {}, false, 7},
      {8, "其他项目", I::ZSImOther, &f.AllOther, get(&IDataProject::GetOther), ooM, P::OODelete, false, 8},
      {9, "零星项目", I::OOUnit, &f.AllOdd, get(&IDataProject::GetOdd), ooM, P::OODelete, false, 9},
      {10, "人工", I::RCJUnit, &f.AllRCJ, get(&IDataProject::GetLabour), M::RCJUnitUIDMatch, P::RCJDelete, false, 10},
      {11, "材料", I::RCJUnit, &f.AllMaterial, get(alt ? &IDataProject::GetMaterialAlt : &IDataProject::GetMaterial), M::RCJUnitUIDMatch, P::RCJDelete, false, 11},
      {12, "机械", I::RCJUnit, &f.AllJX, get(&IDataProject::GetMachine), M::RCJUnitUIDMatch, P::RCJDelete, false, 12},
      {13, "甲供材料", I::RCJUnit, &f.AllJG, own, M::RCJUnitUIDMatch, P::RCJDelete, false, 13},
  };
  std::vector<Step> out;
  for (Step& s : all)
    if (Sections & (1u << s.bit)) out.push_back(std::move(s));
  return out;
}

}  // namespace tl
