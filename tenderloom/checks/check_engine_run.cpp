// Running a check: the settings and category names, the handlers that turn rule events into
// findings, the check folder, RunCheck / RunSilentCheck and handing corrected files back.
// The per-level check engine is in check_engine.cpp.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>

#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/base/own_place.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/write_if_changed.h"
#include "tenderloom/checks/cgs_classes.h"
#include "tenderloom/checks/cgs_expression.h"
#include "tenderloom/checks/cgs_lists.h"
#include "tenderloom/checks/check_engine.h"
#include "tenderloom/checks/check_fee.h"
#include "tenderloom/checks/check_material.h"
#include "tenderloom/checks/check_section.h"
#include "tenderloom/projectfiles/lh_containers.h"

namespace tl {

// --- settings -------------------------------------------------------------------------------

TCheckSettings ReadCheckSettings(const std::string& appPath) {
  IniFile ini(appPath + "Config.ini");
  TCheckSettings s;
  s.CdLimited = ini.ReadBool("CDLimited", "CDLimited", false);
  const std::string units = ini.ReadString("RuleSpecial", "Unit", "");
  size_t start = 0;
  while (start < units.size()) {
    size_t sc = units.find(';', start);
    if (sc == std::string::npos) sc = units.size();
    if (sc > start) s.ValidUnits.push_back(units.substr(start, sc - start));
    start = sc + 1;
  }
  s.BillStandard = ini.ReadString("MoBan", "Type", "1");
  s.DealMinusOne = ini.ReadBool("Other", "DealMinusOne", false);
  return s;
}

namespace {

// The category index of a handler slot (-1: the standard-fee tables, which show nothing).
int SlotCategory(int slot) {
  switch (slot) {
    case 2: return 0;
    case 4: return 1;
    case 6: return 0;
    case 8: return 0;
    case 9: return 2;
    case 10: return 1;
    case 11: return 2;
    case 17: return 3;
    case 18: return 8;
    case 19: return 9;
    case 26: return 4;
    case 27: return 5;
    case 41: return 15;
    default: break;
  }
  if (slot >= 12 && slot <= 16) return 3 + (slot - 12);
  if (slot >= 20 && slot <= 25) return 1 + (slot - 20);
  if (slot >= 28 && slot <= 31) return 10 + (slot - 28);
  if (slot >= 32 && slot <= 35) return 6 + (slot - 32);
  if (slot >= 36 && slot <= 40) return 10 + (slot - 36);
  return -1;
}

double RoundToDigits(double x, int digits) {
  // Powers of ten up to 1e15 are exact doubles, equal to what pow gives for them.
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const double f = digits >= 0 && digits < 16 ? kPowers[digits] : std::pow(10.0, digits);
  return std::nearbyint(x * f) / f;
}
// Rounded to `digits` decimals with exact halves going away from zero.
double RoundEpsDigits(double x, int digits) {
  return RoundToDigits(x >= 0 ? x + 0.0000001 : x - 0.0000001, digits);
}

bool IsBooleanText(const Value& v) {
  if (v.IsBool()) return true;
  // Numbers, date-times, empty and null never read as True/False: no need to format them.
  if (!v.IsText()) return false;
  const std::string t = AsciiUpper(v.AsText());
  return t == "TRUE" || t == "FALSE";
}

// Parts of a text separated by "&" or by blanks outside double quotes.
std::vector<std::string> AmpParts(const std::string& text) {
  std::vector<std::string> parts;
  std::string cur;
  bool quoted = false, any = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
      continue;
    }
    if (!quoted && (c == '&' || c == ' ')) {
      if (c == '&' || any || !cur.empty()) parts.push_back(cur);
      cur.clear();
      any = false;
      continue;
    }
    cur += c;
    any = true;
  }
  if (any || !cur.empty() || (!text.empty() && text.back() == '&')) parts.push_back(cur);
  return parts;
}

std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t p = text.find(sep, start);
    out.push_back(text.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) break;
    start = p + 1;
  }
  return out;
}

void EraseAll(std::string& s, const std::string& what) {
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p)) s.erase(p, what.size());
}

bool PositiveInteger(const std::string& s) {
  if (s.empty()) return false;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    if (v > 1000000000) return true;
  }
  return v > 0;
}

std::string RowGuidOf(const TObject* sender) {
  auto* row = dynamic_cast<const ICheckRow*>(sender);
  const TLHData* d = row ? row->DataObject() : nullptr;
  if (auto* f = dynamic_cast<const TLHFBFXData*>(d)) return GUIDToString(f->Rec.UniqueCode);
  if (auto* e = dynamic_cast<const TLHFetchFeeData*>(d)) return GUIDToString(e->Rec.UniqueCode);
  if (auto* o = dynamic_cast<const TLHOOUnitData*>(d)) return GUIDToString(o->Rec.UniqueCode);
  if (auto* m = dynamic_cast<const TLHOrganiseMeasureData*>(d))
    return GUIDToString(m->Rec.UniqueCode);
  if (auto* r = dynamic_cast<const TLHRCJUnitData*>(d)) return GUIDToString(r->Rec.UniqueCode);
  return {};
}

// The handlers of a run: recording findings (the window's run) or counting them (silent).
class RunHandlers {
 public:
  RunHandlers(TCheckEngine& engine, TCGSFactory& factory, const TCheckSettings& settings,
              bool counting, TCheckRunResult& result)
      : engine_(engine), factory_(factory), settings_(settings), counting_(counting),
        result_(result) {}

  TCheckSetEvent For(int slot) {
    return [this, slot](TObject* sender, const std::string&, const Value& oldValue,
                        Value& newValue, bool& allow) {
      try {
        Handle(slot, sender, oldValue, newValue, allow);
      } catch (const std::exception&) {
        allow = false;
      }
    };
  }

 private:
  void Handle(int slot, TObject* sender, const Value& oldValue, Value& newValue, bool& allow) {
    const TGroup* rule = engine_.CurrentRule();
    if (!rule) return;
    if (!counting_ && (slot == 3 || slot == 5 || slot == 7)) {
      allow = false;
      return;
    }
    // Step 1: Boolean results are findings, never written.
    if (IsBooleanText(newValue) && !IsBooleanText(oldValue)) {
      allow = false;
      if (AsciiUpper(newValue.AsText()) == "TRUE") Add(slot, sender, "", oldValue.AsText());
      return;
    }
    const std::string newText = newValue.IsText() ? newValue.AsText() : std::string();
    if (counting_) {
      if (((slot >= 2 && slot <= 8) || slot == 41) && newValue.IsText()) {
        auto parts = AmpParts(newText);
        if (!parts.empty() && parts[0] == "1") {
          allow = false;
          ++result_.Count;
          return;
        }
      }
      if (slot >= 9 && slot <= 11 && newText.find("RowList:-1;") != std::string::npos) {
        allow = false;
        std::string rest = newText;
        EraseAll(rest, "RowList:-1;");
        for (const std::string& entry : Split(rest, ';')) {
          auto p = Split(entry, ',');
          if (p.size() == 3 && PositiveInteger(p[0])) ++result_.Count;
        }
        return;
      }
    } else {
      if (slot == kSlotWholeFee && newValue.IsText()) {
        auto parts = AmpParts(newText);
        if (!parts.empty() && parts[0] == "1") {
          allow = false;
          TCheckFinding f = Base(slot, sender);
          f.NameText = "安全文明施工费合计";
          f.OldValue = parts.size() > 1 ? parts[1] : "";
          f.CalcValue = parts.size() > 2 ? parts[2] : "";
          f.Position = 0;
          Push(std::move(f));
          return;
        }
      }
      if ((slot == kSlotSingleFBFX || slot == kSlotSingleTec) &&
          newText.find("RowList:") != std::string::npos) {
        std::string rest = newText;
        EraseAll(rest, "RowList:");
        TCheckFinding base = Base(slot, sender);
        Labels(sender, base);
        for (const std::string& entry : Split(rest, ';')) {
          auto p = Split(entry, ',');
          if (p.size() != 3 || !PositiveInteger(p[0])) continue;
          TCheckFinding f = base;
          f.NameText = p[1];
          f.OldValue = p[2];
          f.CalcValue.clear();
          Push(std::move(f));
        }
        allow = false;  // the text is no number: the rounding step refuses it
        return;
      }
    }
    // Step 2: a recomputed value is a finding when it leaves the tolerance.
    double v = RoundEpsDigits(newValue.AsDouble(), rule->Digit);
    if (!counting_ && slot == kSlotWholeInfo && oldValue.AsText().empty()) {
      newValue = Value(v);
      allow = true;
      AddValue(slot, sender, oldValue, v, v);
      return;
    }
    const double old = oldValue.AsDouble();
    allow = std::fabs(old - v) > rule->Range;
    if (!allow) {
      newValue = Value(v);
      return;
    }
    double shown = v;
    if (slot == kSlotSingleFee && settings_.DealMinusOne && std::fabs(v + 1.0) <= 1e-8)
      v -= 0.000001;
    newValue = Value(v);
    if (counting_) {
      ++result_.Count;
      return;
    }
    if (slot == kSlotSingleFee) {
      if (settings_.DealMinusOne) {
        AddValue(slot, sender, oldValue, v, v, /*raw=*/true);
      } else {
        TCheckFinding f = Base(slot, sender);
        Labels(sender, f);
        f.OldValue = FloatToStr(RoundEpsDigits(old, rule->Digit));
        f.CalcValue = FloatToStr(RoundEpsDigits(shown, rule->Digit));
        Push(std::move(f));
      }
      return;
    }
    AddValue(slot, sender, oldValue, v, v);
  }

  void AddValue(int slot, TObject* sender, const Value& oldValue, double calc, double,
                bool = false) {
    Add(slot, sender, FloatToStr(calc), oldValue.AsText());
  }

  void Add(int slot, TObject* sender, const std::string& calc, const std::string& old) {
    if (counting_) {
      ++result_.Count;
      return;
    }
    TCheckFinding f = Base(slot, sender);
    Labels(sender, f);
    f.CalcValue = calc;
    f.OldValue = old;
    // A row whose item type was read as absent (IsItypeEmpty) shows an empty 填报值, not the
    // byte 255 that stands for "no value"; the flag is spent on that one finding.
    if (auto* row = dynamic_cast<ICheckRow*>(sender))
      if (TCheckContext* c = row->CheckAdapter() ? row->CheckAdapter()->Context() : nullptr)
        if (c->EmptyItemType && old == "255") {
          f.OldValue.clear();
          c->EmptyItemType = false;
        }
    Push(std::move(f));
  }

  TCheckFinding Base(int slot, TObject* sender) {
    const TCheckLevelRef& level = engine_.CurrentLevel();
    TCheckFinding f;
    f.Level = level.Level;
    f.LevelFileId = level.FileId();
    f.LevelName = level.Name();
    f.Category = SlotCategory(slot);
    if (f.Category >= 0) {
      f.CategoryName = CheckCategoryNames(f.Level)[f.Category];
      f.Grid = CheckCategoryGrid(f.Level, f.Category);
    }
    // The whole name: "清单-工程量为空或为零" says what was found, "清单" alone does not.
    f.TypeText = engine_.CurrentRule()->Name;
    f.Position = engine_.RowPosition(sender);
    f.RowGuid = RowGuidOf(sender);
    return f;
  }

  // Field1..Field3 of the rule, read on the changed object ("行号", "编码", "名称").
  void Labels(TObject* sender, TCheckFinding& f) {
    const TGroup* rule = engine_.CurrentRule();
    IPtr<ICGSClassEx> a = factory_.GetAdapter(sender);
    auto read = [&](const std::string& field) -> std::string {
      if (field.empty() || !a) return {};
      Value v;
      a->GetValue(AsciiUpper(field), v);
      return v.AsText();
    };
    f.RowText = read(rule->Field1);
    f.CodeText = read(rule->Field2);
    f.NameText = read(rule->Field3);
  }

  void Push(TCheckFinding f) {
    // Rows are reported only when the changed record belongs to a table of the run.
    if (f.Position < 0 && f.NameText != "安全文明施工费合计") return;
    if (f.Category < 0) return;
    result_.Findings.push_back(std::move(f));
    ++result_.Count;
  }

  TCheckEngine& engine_;
  TCGSFactory& factory_;
  const TCheckSettings& settings_;
  bool counting_;
  TCheckRunResult& result_;
};

// The file `name` in `folder`, whether or not the folder's name ends in a slash.
std::string InFolder(const std::string& folder, const std::string& name) {
  return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool PlainFileName(const std::string& n) {
  return !n.empty() && n.find('/') == std::string::npos && n.find('\\') == std::string::npos &&
         n != "." && n != "..";
}

// Gives the check folder its own copy of `src` as `dst` without copying bytes where the file
// system allows it: a hard link, else a reflink (shared extents), else a plain copy. Sharing the
// file with the project is safe because nothing writes into a file of the check folder in place:
// the engine and CopyCorrectedFilesBack only ever replace a file whole (a temporary file renamed
// over it), which gives the check folder a file of its own and leaves the project's untouched.
// Symbolic links are followed, as a copy would: a link inside the check folder would let the
// replacement reach the file it points at.
bool PlaceCopy(const std::string& src, const std::string& dst, std::string& error) {
  struct stat st {};
  if (::stat(src.c_str(), &st) != 0) {
    error = src + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = src + ": not a file";
    return false;
  }
  // A name given twice is placed again, as a copy over it would be.
  if (::unlink(dst.c_str()) != 0 && errno != ENOENT) {
    error = dst + ": " + std::strerror(errno);
    return false;
  }
  if (::linkat(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  bool cloned = false;
  {
    const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (in >= 0) {
      const int out =
          ::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
      if (out >= 0) {
        cloned = ::ioctl(out, FICLONE, in) == 0 && ::fchmod(out, st.st_mode & 07777) == 0;
        if (::close(out) != 0) cloned = false;
        if (!cloned) ::unlink(dst.c_str());
      }
      ::close(in);
    }
  }
  if (cloned) return true;
  // Written whole beside its place and renamed there (a link put at the name meanwhile is
  // replaced as an entry, never written through).
  std::string copyError;
  if (!CopyFileAtomic(src, dst, &copyError)) {
    error = src + ": " + copyError;
    return false;
  }
  return true;
}

// Empties the check folder and gives it the project's files.
// A check folder that is a link, another user's folder or a file (or lies below one) is neither
// written into nor emptied: `foreign` names it. A working file that is not the program's (a link,
// another user's file, a file bound there) is not linked in: `foreignFile` names it.
bool PrepareCheckFolder(const TCheckRunRequest& req, std::string& error, ForeignFolder& foreign,
                        ForeignFile& foreignFile) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string root = req.ManagedRoot.empty() ? req.AppPath : req.ManagedRoot;
  if (!ReadyStagingFolder(req.CheckFolder, root, &error, &foreign)) return false;
  auto copy = [&](const std::string& name) {
    if (!PlainFileName(name)) return false;
    const bool held =
        !req.HeldFolder.empty() && fs::is_regular_file(InFolder(req.HeldFolder, name), ec);
    std::string src = InFolder(held ? req.HeldFolder : req.WorkingFolder, name);
    if (held || !req.WorkingFolder.empty()) {
      foreignFile = ForeignFileAt(src);
      if (foreignFile) {
        error = src + ": not the program's file";
        return false;
      }
    }
    if (!held && (req.WorkingFolder.empty() || !fs::is_regular_file(src, ec)))
      src = req.ProjectFolder + "/" + name;
    return PlaceCopy(src, req.CheckFolder + "/" + name, error);
  };
  if (!copy("Temp.ids")) return false;
  for (const TCheckUnitRecord& u : req.Project.Units) {
    if (!copy(u.DataFileName)) return false;
    for (const TCheckSingleRecord& s : u.Singles)
      if (!copy(s.DataFileName)) return false;
  }
  return true;
}

TCheckRunResult Run(const TCheckRunRequest& req,
                    const std::function<void(const std::string&)>& onStatus, bool silent) {
  namespace fs = std::filesystem;
  TCheckRunResult result;
  std::string appPath = req.AppPath;
  if (!appPath.empty() && appPath.back() != '/') appPath += '/';
  const std::string ruleFolder =
      !req.RuleFolder.empty()
          ? req.RuleFolder
          : RuleFolder(appPath, req.Mode == 1 ? RuleRunKind::Check : RuleRunKind::Calculate,
                       req.TenderMode);
  std::error_code ec;
  if (!fs::is_directory(ruleFolder, ec)) {
    result.State = TCheckRunState::MissingRuleFolder;
    result.Message = "缺少[" + ruleFolder + "]文件夹";
    return result;
  }
  std::string error;
  ForeignFolder foreign;
  ForeignFile foreignFile;
  if (req.CheckFolder.empty() || !PrepareCheckFolder(req, error, foreign, foreignFile)) {
    result.State = TCheckRunState::Failed;
    // A link or another user's folder or file is named with the way out; a file in the way of
    // the check folder stays the preparation's failure, as a full disk is.
    result.Message = foreign && foreign.standing != FolderStanding::NotAFolder
                         ? ForeignFolderText(foreign, "TENDERLOOM_HOME", "运行")
                     : foreignFile ? ForeignFileText(foreignFile, "TENDERLOOM_HOME",
                                                     req.Mode == 1 ? "检查" : "计算")
                                   : "数据准备失败。";
    return result;
  }
  TCGSFactory factory;
  RegisterCheckObjectClasses(factory);
  RegisterCGSClasses(factory);
  TCGSExpression expression(factory);
  TCheckEngine engine(factory, expression);
  RunHandlers handlers(engine, factory, req.Settings, silent, result);
  for (int slot = kSlotFirst; slot <= kSlotLast; ++slot)
    engine.SetHandler(slot, handlers.For(slot));
  if (onStatus) engine.SetOnStatus(onStatus);
  engine.SetSettings(req.Settings);
  engine.SetAppPath(appPath);
  engine.SetProjectWindow(req.ProjectWindow);
  engine.SetRunKind(req.Mode == 1 ? RuleRunKind::Check : RuleRunKind::Calculate);
  try {
    engine.CheckWholeProject(silent ? 0 : 1, req.CheckFolder,
                             ruleFolder, req.Project);
    result.State = TCheckRunState::Succeeded;
  } catch (const std::exception& e) {
    result.State = TCheckRunState::Failed;
    result.Message = e.what();
  }
  if (silent) {
    const std::string root = req.ManagedRoot.empty() ? appPath : req.ManagedRoot;
    ClearFolder(req.CheckFolder, root, nullptr);
  } else {
    result.CorrectedFiles = ListFilesSorted(req.CheckFolder);
  }
  return result;
}

}  // namespace

TCheckRunResult RunCheck(const TCheckRunRequest& request,
                         const std::function<void(const std::string&)>& onStatus) {
  return Run(request, onStatus, false);
}

TCheckRunResult RunSilentCheck(const TCheckRunRequest& request,
                               const std::function<void(const std::string&)>& onStatus) {
  return Run(request, onStatus, true);
}

bool CopyCorrectedFilesBack(const std::string& checkFolder, const std::string& workingFolder,
                            const std::string& managedRoot, std::string* error) {
  return CopyCorrectedFilesBackExcept(checkFolder, workingFolder, managedRoot, {}, error);
}

bool CopyCorrectedFilesBackExcept(const std::string& checkFolder, const std::string& workingFolder,
                                  const std::string& managedRoot,
                                  const std::function<bool(const std::string& name)>& takenLater,
                                  std::string* error) {
  MakePrivateFolder(workingFolder);
  const std::vector<std::string> names = ListFilesSorted(checkFolder);
  // Every place is judged before anything is written: a link, another user's file or a file bound
  // where a working file belongs is not the program's, and 修正 writes none of the corrections
  // rather than some of them (those the caller puts in place later go to the same places).
  for (const std::string& name : names) {
    if (PlaceRefusal refused = JudgeOwnPlace(InFolder(workingFolder, name), managedRoot)) {
      if (error) *error = refused.Text("TENDERLOOM_HOME", "修正");
      return false;
    }
  }
  bool taken = false;
  for (const std::string& name : names) {
    if (takenLater && takenLater(name)) {
      taken = true;
      continue;
    }
    std::string bytes;
    if (!ReadWholeFile(checkFolder + "/" + name, bytes, error)) return false;
    // A file the run left as it found it is not written again; a place that turned foreign since
    // it was judged is refused all the same.
    PlaceRefusal refused;
    if (!WriteToOwnPlace(InFolder(workingFolder, name), bytes, managedRoot, {}, &refused, error)) {
      if (refused && error) *error = refused.Text("TENDERLOOM_HOME", "修正");
      return false;
    }
  }
  return taken || ClearFolder(checkFolder, managedRoot, error);
}

}  // namespace tl
