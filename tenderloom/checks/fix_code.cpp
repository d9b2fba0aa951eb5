#include "tenderloom/checks/fix_code.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/own_place.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/projectfiles/data_list.h"
#include "tenderloom/projectfiles/lh_containers.h"

namespace tl {

namespace {

constexpr size_t kCodeBytes = 20;  // the record's code field

bool IsBillKind(uint8_t kind) {
  return kind == 8 || kind == 9;
}

bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() &&
         SameText(std::string_view(s).substr(0, prefix.size()), prefix);
}

// The serial after the prefix as a number; false when it is not all digits.
bool SerialOf(const std::string& code, size_t prefixLength, int64_t& out) {
  if (code.size() <= prefixLength) return false;
  const std::string_view rest = std::string_view(code).substr(prefixLength);
  if (rest.size() > 15) return false;
  int64_t v = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

std::string Serial3(int64_t n) {
  std::string s = std::to_string(n);
  if (s.size() < 3) s.insert(0, 3 - s.size(), '0');
  return s;
}

bool PlainFileName(const std::string& n) {
  return !n.empty() && n.find('/') == std::string::npos && n != "." && n != "..";
}

}  // namespace

TFixCodeSettings ReadFixCodeSettings(const std::string& appPath) {
  IniFile ini(appPath + "Config.ini");
  TFixCodeSettings s;
  s.FixRange = int32_t(ini.ReadInteger("RuleSpecial", "FixRange", 0));
  s.FixCode = int32_t(ini.ReadInteger("RuleSpecial", "FixCode", 1));
  return s;
}

std::string TFixCode::NextCode(const std::string& Code) {
  size_t length = 9;
  if (Code.find('Z') != std::string::npos)
    length = 10;
  else if (Code.find(Utf8ToGbk("补")) != std::string::npos)
    length = 11;
  const std::string prefix = TrimDanglingLeadByte(Code.substr(0, std::min(length, Code.size())));
  prefix_ = prefix;
  // The serials of every used code of the prefix, compared as numbers: taking the last code in
  // text order would put "999" after "1000" and hand out 1000 twice.
  bool any = false, numeric = false;
  int64_t highest = 0;
  std::string notANumber;
  for (const std::string& used : used_) {
    if (!StartsWithNoCase(used, prefix)) continue;
    any = true;
    int64_t n = 0;
    if (SerialOf(used, prefix.size(), n)) {
      highest = numeric ? std::max(highest, n) : n;
      numeric = true;
    } else {
      notANumber = used.substr(prefix.size());
    }
  }
  if (!any) return "";
  if (!numeric)
    throw std::runtime_error("'" + GbkToUtf8(notANumber) + "' is not a valid integer value");
  std::string result = prefix + Serial3(highest + 1);
  used_.push_back(result);
  return result;
}

void TFixCode::Renumber(std::vector<TSection>& sections) {
  // Every code of the range, for the repeat test (byte for byte) and the free test of a new code
  // (ignoring case). Both look at records of every row kind: a new code equal to a heading's
  // code would itself count as repeated.
  std::map<std::string, int32_t> recordCodes;
  std::vector<std::string> billCodes;
  for (const TSection& s : sections) {
    for (size_t i = 0; i < s.Codes.size(); ++i) {
      ++recordCodes[s.Codes[i]];
      billCodes.push_back(AsciiUpper(s.Codes[i]));
    }
  }
  std::sort(billCodes.begin(), billCodes.end());
  auto inAllCodes = [&](const std::string& code) {
    return std::binary_search(billCodes.begin(), billCodes.end(), AsciiUpper(code));
  };
  for (TSection& s : sections) {
    s.Map.clear();
    for (size_t i = 0; i < s.Codes.size(); ++i) {
      if (!IsBillKind(s.Kinds[i])) continue;
      const std::string& code = s.Codes[i];
      const bool repeated = !code.empty() && recordCodes[code] > 1;
      if (!repeated) {
        used_.push_back(code);
        continue;
      }
      std::string candidate = NextCode(code);
      while (!candidate.empty() && inAllCodes(candidate)) candidate = NextCode(candidate);
      // A code cut to the field's width could be any other code: the item keeps its own.
      if (candidate.size() > kCodeBytes) candidate.clear();
      if (!candidate.empty()) {
        s.Map.emplace_back(int32_t(i), candidate);
      } else {
        s.Map.emplace_back(int32_t(i), code);
        used_.push_back(code);
      }
    }
  }
}

namespace {

struct TRangeSingle {
  int32_t unit, single;
  std::string path;
};

// Renumbers one table (Section or UnitMeasureTec) over the files of one range and saves them.
void FixTable(const std::vector<TRangeSingle>& files, bool measure, const TCheckProjectRecord& p,
              TFixCodeResult& result) {
  (void)p;
  std::vector<std::unique_ptr<TLHSingleFile>> containers;
  std::vector<std::unique_ptr<TLHFBFXDataList>> lists;
  std::vector<TFixCode::TSection> sections;
  for (const TRangeSingle& f : files) {
    auto c = std::make_unique<TLHSingleFile>();
    c->SetFileName(f.path);
    if (!c->ReadDirectory()) throw std::runtime_error(c->LastError());
    // Codes are written back in place, which needs the newest record layout.
    if (!c->UpgradeLayouts()) throw std::runtime_error(c->LastError());
    TLHFile& sec = measure ? static_cast<TLHFile&>(c->UnitMeasureTec) : c->Section;
    auto list = std::make_unique<TLHFBFXDataList>(f.path, sec.Offset, sec.Size, sec.Version);
    if (!list->LoadRecords(false, false)) throw std::runtime_error(list->LastError());
    TFixCode::TSection s;
    for (int32_t i = 0; i < list->GetCount(); ++i) {
      const FBFXRecord& r = list->GetItem(i)->Rec;
      s.Codes.push_back(Utf8ToGbk(r.Code));
      s.Kinds.push_back(r.iType);
    }
    sections.push_back(std::move(s));
    lists.push_back(std::move(list));
    containers.push_back(std::move(c));
  }
  TFixCode fixer;
  fixer.Renumber(sections);
  for (size_t k = 0; k < files.size(); ++k) {
    TLHFBFXDataList& list = *lists[k];
    bool changed = false;
    for (const auto& [index, code] : sections[k].Map) {
      TLHFBFXData* d = list.GetItem(index);
      TFixCodeRow row;
      row.Measure = measure;
      row.UnitIndex = files[k].unit;
      row.SingleIndex = files[k].single;
      row.Name = d->Rec.Name;
      row.OldCode = d->Rec.Code;
      row.NewCode = GbkToUtf8(FitGbk(code, kCodeBytes));
      if (row.NewCode != d->Rec.Code) {
        d->Rec.Code = row.NewCode;
        std::string error;
        if (!d->WriteBack(&error)) throw std::runtime_error(error);
        changed = true;
      }
      result.Rows.push_back(std::move(row));
      ++result.Total;
    }
    if (changed && !list.Save()) throw std::runtime_error(list.LastError());
  }
}

}  // namespace

TFixCodeResult RunFixCode(const TFixCodeRequest& req,
                          const std::function<void(const std::string&)>& onStatus) {
  namespace fs = std::filesystem;
  TFixCodeResult result;
  auto status = [&](const std::string& t) {
    if (onStatus) onStatus(t);
  };
  status("准备中...");
  // The copies.
  {
    std::error_code ec;
    std::string error;
    // Never through a link, into another user's folder or a file put in the check folder's place.
    bool ok =
        !req.CheckFolder.empty() && ReadyStagingFolder(req.CheckFolder, req.ManagedRoot, &error);
    auto copy = [&](const std::string& name) {
      if (!ok) return;
      if (!PlainFileName(name)) {
        ok = false;
        return;
      }
      std::string src = req.WorkingFolder + "/" + name;
      if (req.WorkingFolder.empty() || !fs::is_regular_file(src, ec))
        src = req.ProjectFolder + "/" + name;
      std::string bytes;
      ok = ReadWholeFile(src, bytes, &error) &&
           WriteFileAtomic(req.CheckFolder + "/" + name, bytes, &error);
    };
    copy("Temp.ids");
    for (const TCheckUnitRecord& u : req.Project.Units) {
      copy(u.DataFileName);
      for (const TCheckSingleRecord& s : u.Singles) copy(s.DataFileName);
    }
    if (!ok) {
      result.Message = "数据准备失败。";
      return result;
    }
  }
  // The ranges.
  std::vector<std::vector<TRangeSingle>> ranges;
  auto fileOf = [&](int32_t u, int32_t s) {
    return req.CheckFolder + "/" + req.Project.Units[size_t(u)].Singles[size_t(s)].DataFileName;
  };
  const auto& units = req.Project.Units;
  if (req.Settings.FixRange == 0) ranges.emplace_back();
  for (int32_t u = 0; u < int32_t(units.size()); ++u) {
    if (req.Settings.FixRange == 1) ranges.emplace_back();
    for (int32_t s = 0; s < int32_t(units[size_t(u)].Singles.size()); ++s) {
      if (req.Settings.FixRange == 2) ranges.emplace_back();
      if (req.Settings.FixRange < 0 || req.Settings.FixRange > 2) continue;
      std::error_code ec;
      const std::string path = fileOf(u, s);
      if (fs::is_regular_file(path, ec)) ranges.back().push_back({u, s, path});
    }
  }
  try {
    for (const auto& range : ranges) {
      if (range.empty()) continue;
      FixTable(range, false, req.Project, result);
      FixTable(range, true, req.Project, result);
    }
  } catch (const std::exception& e) {
    result.Message = e.what();
    return result;
  }
  result.Ok = true;
  status("完成");
  return result;
}

bool CopyFixedFilesBack(const std::string& checkFolder, const std::string& workingFolder,
                        const std::string& managedRoot, std::string* error, bool* refused) {
  namespace fs = std::filesystem;
  if (refused) *refused = false;
  MakePrivateFolder(workingFolder);
  const std::vector<std::string> names = ListFilesSorted(checkFolder);
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // First every new file beside its target, then the swaps; until the last swap is done any
  // failure puts the replaced files back, so the project is either wholly fixed or as it was.
  std::vector<std::string> staged, backups, placed;
  auto cleanUp = [&] {
    for (const std::string& s : staged) ::unlink(s.c_str());
  };
  // A link, another user's file or a file bound where a working file belongs is not the
  // program's: nothing is staged beside it nor swapped over it.
  // The place as the refusal names it: one slash between the folder and the file.
  const std::string folder =
      !workingFolder.empty() && workingFolder.back() == '/' ? workingFolder : workingFolder + "/";
  for (const std::string& name : names)
    if (PlaceRefusal r = JudgeOwnPlace(folder + name, managedRoot)) {
      if (refused) *refused = true;
      return fail(r.Text("TENDERLOOM_HOME", "修正"));
    }
  for (const std::string& name : names) {
    std::string bytes, why;
    const std::string stage = workingFolder + "/.tlfix-new-" + name;
    if (!ReadWholeFile(checkFolder + "/" + name, bytes, &why) ||
        !WriteFileAtomic(stage, bytes, &why)) {
      cleanUp();
      return fail(why);
    }
    staged.push_back(stage);
  }
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string target = workingFolder + "/" + names[i];
    const std::string backup = workingFolder + "/.tlfix-old-" + names[i];
    ::unlink(backup.c_str());
    bool hadOld = ::link(target.c_str(), backup.c_str()) == 0;
    const int linkErr = errno;
    if (!hadOld && linkErr != ENOENT) {
      // No hard links here: keep a copy instead.
      std::string bytes, why;
      if (ReadWholeFile(target, bytes, &why)) {
        if (!WriteFileAtomic(backup, bytes, &why)) {
          ::unlink(backup.c_str());
          for (size_t j = i; j-- > 0;) {
            const std::string t = workingFolder + "/" + names[j];
            if (!backups[j].empty())
              ::rename(backups[j].c_str(), t.c_str());
            else
              ::unlink(t.c_str());
          }
          cleanUp();
          return fail(why);
        }
        hadOld = true;
      }
    }
    backups.push_back(hadOld ? backup : std::string());
    if (::rename(staged[i].c_str(), target.c_str()) != 0) {
      const std::string why = target + ": " + std::strerror(errno);
      if (hadOld) ::rename(backup.c_str(), target.c_str());
      for (size_t j = i; j-- > 0;) {
        const std::string t = workingFolder + "/" + names[j];
        if (!backups[j].empty())
          ::rename(backups[j].c_str(), t.c_str());
        else
          ::unlink(t.c_str());
      }
      cleanUp();
      return fail(why);
    }
  }
  for (const std::string& b : backups)
    if (!b.empty()) ::unlink(b.c_str());
  return ClearFolder(checkFolder, managedRoot, error);
}

}  // namespace tl
