/*
 * Answers per-column visibility and lock questions and loads or stores the three per-level
 * column-configuration files. Four tables of member pointers let Visible and Lock pick one flag by
 * index instead of by switch. Reading finds the folder and the file by case-insensitive name and
 * parses them into a TfoConfigs tree through the entity serializer. It then checks that every
 * child is a table and every grandchild a column before returning the tree. Writing reuses
 * existing differently-cased names, or creates the folder when none exists.
 */
#include "tenderloom/exchange/fo_configs.h"

#include <filesystem>
#include <system_error>

#include "tenderloom/base/files.h"
#include "tenderloom/exchange/qn_serializer.h"

namespace tl {

namespace {

using Flag = bool TfoColumn::*;
// Indexed by discipline number - 1.
constexpr Flag kTenderVisible[8] = {
    &TfoColumn::ztVisible, &TfoColumn::zaVisible,  &TfoColumn::zsVisible,  &TfoColumn::zyVisible,
    &TfoColumn::zvVisible, &TfoColumn::zylVisible, &TfoColumn::zrfVisible, &TfoColumn::zzjVisible};
// All four tables follow discipline order 1..8 (t, a, s, y, v, yl, rf, zj), which is what makes
// index discipline - 1 land on the right flag; they must stay in step with each other.
constexpr Flag kBidVisible[8] = {
    &TfoColumn::ttVisible, &TfoColumn::taVisible,  &TfoColumn::tsVisible,  &TfoColumn::tyVisible,
    &TfoColumn::tvVisible, &TfoColumn::tylVisible, &TfoColumn::trfVisible, &TfoColumn::tzjVisible};
constexpr Flag kTenderLock[8] = {&TfoColumn::ztLock,  &TfoColumn::zaLock, &TfoColumn::zsLock,
                                 &TfoColumn::zyLock,  &TfoColumn::zvLock, &TfoColumn::zylLock,
                                 &TfoColumn::zrfLock, &TfoColumn::zzjLock};
constexpr Flag kBidLock[8] = {&TfoColumn::ttLock,  &TfoColumn::taLock, &TfoColumn::tsLock,
                              &TfoColumn::tyLock,  &TfoColumn::tvLock, &TfoColumn::tylLock,
                              &TfoColumn::trfLock, &TfoColumn::tzjLock};

constexpr std::string_view kFolder = "CostHub";

// Gives the bare file name for the case-insensitive lookup inside whichever folder is found; the
// return after the switch covers a level value outside the three enumerators.
std::string_view BareFileName(ColumnConfigLevel level) {
  switch (level) {
    case ColumnConfigLevel::Specialty:
      return "ColumnConfig.xml";
    case ColumnConfigLevel::Monomial:
      return "MonomialColumnConfig.xml";
    case ColumnConfigLevel::Project:
      return "ProjectColumnConfig.xml";
  }
  return "ColumnConfig.xml";
}

// The file holds tables and, in them, columns only. Another registered entity class in their
// place would shift every position the import engine addresses, so such a file is refused.
bool HasConfigShape(const TfoConfigs& configs) {
  // Table and Column return nullptr when dynamic_cast meets a child of another class, and that is
  // what rejects the file.
  for (int i = 0; i < configs.Count(); ++i) {
    const TfoTable* table = configs.Table(i);
    if (!table) return false;
    for (int j = 0; j < table->Count(); ++j) {
      if (!table->Column(j)) return false;
    }
  }
  return true;
}

}  // namespace

// Properties are registered in this order, and this is the order in which their attributes are
// written.
TL_DEFINE_CLASS(TfoColumn, TQnEntity) {
  b.String("BZ", &TfoColumn::BZ);
  b.Integer("Id", &TfoColumn::Id);
  b.String("Name", &TfoColumn::Name);
  b.Bool("ztVisible", &TfoColumn::ztVisible);
  b.Bool("ztLock", &TfoColumn::ztLock);
  b.Bool("zaLock", &TfoColumn::zaLock);
  b.Bool("zaVisible", &TfoColumn::zaVisible);
  b.Bool("zsLock", &TfoColumn::zsLock);
  b.Bool("zsVisible", &TfoColumn::zsVisible);
  b.Bool("zyLock", &TfoColumn::zyLock);
  b.Bool("zyVisible", &TfoColumn::zyVisible);
  b.Bool("zvLock", &TfoColumn::zvLock);
  b.Bool("zvVisible", &TfoColumn::zvVisible);
  b.Bool("ttVisible", &TfoColumn::ttVisible);
  b.Bool("ttLock", &TfoColumn::ttLock);
  b.Bool("taLock", &TfoColumn::taLock);
  b.Bool("taVisible", &TfoColumn::taVisible);
  b.Bool("trfLock", &TfoColumn::trfLock);
  b.Bool("trfVisible", &TfoColumn::trfVisible);
  b.Bool("tsLock", &TfoColumn::tsLock);
  b.Bool("tsVisible", &TfoColumn::tsVisible);
  b.Bool("tyLock", &TfoColumn::tyLock);
  b.Bool("tyVisible", &TfoColumn::tyVisible);
  b.Bool("tvLock", &TfoColumn::tvLock);
  b.Bool("tvVisible", &TfoColumn::tvVisible);
  b.Bool("tylLock", &TfoColumn::tylLock);
  b.Bool("tylVisible", &TfoColumn::tylVisible);
  b.Bool("tzjLock", &TfoColumn::tzjLock);
  b.Bool("tzjVisible", &TfoColumn::tzjVisible);
  b.Bool("zrfLock", &TfoColumn::zrfLock);
  b.Bool("zrfVisible", &TfoColumn::zrfVisible);
  b.Bool("zylLock", &TfoColumn::zylLock);
  b.Bool("zylVisible", &TfoColumn::zylVisible);
  b.Bool("zzjLock", &TfoColumn::zzjLock);
  b.Bool("zzjVisible", &TfoColumn::zzjVisible);
}

bool TfoColumn::Visible(bool tenderSide, int discipline) const {
  // For example, Visible(true, 3) reads kTenderVisible[2], that is zsVisible. Discipline 0 or 9
  // returns false before any indexing, which keeps the array access in range.
  if (discipline < 1 || discipline > 8) return false;
  return this->*(tenderSide ? kTenderVisible : kBidVisible)[discipline - 1];
}

bool TfoColumn::Lock(bool tenderSide, int discipline) const {
  if (discipline < 1 || discipline > 8) return false;
  return this->*(tenderSide ? kTenderLock : kBidLock)[discipline - 1];
}

TL_DEFINE_CLASS(TfoTable, TQnComplexEntity) {
  b.String("Name", &TfoTable::Name);
  b.Bool("Active", &TfoTable::Active);
  b.Integer("Extend", &TfoTable::Extend);
  b.Bool("TBActive", &TfoTable::TBActive);
  b.Bool("ZBActive", &TfoTable::ZBActive);
}

TfoTable::TfoTable(TQnEntity* owner) : TQnComplexEntity(owner) {
  // With this item class set, AddNew on a table creates TfoColumn entities.
  SetItemClass(TfoColumn::StaticClassInfo());
}

TL_DEFINE_CLASS(TfoConfigs, TQnComplexEntity) {}

TfoConfigs::TfoConfigs(TQnEntity* owner) : TQnComplexEntity(owner) {
  // With this item class set, AddNew on the root creates TfoTable entities.
  SetItemClass(TfoTable::StaticClassInfo());
}

void RegisterColumnConfigClasses(ClassRegistry& registry) {
  registry.Register(TfoConfigs::StaticClassInfo());
  registry.Register(TfoTable::StaticClassInfo());
  registry.Register(TfoColumn::StaticClassInfo());
}

// Returns the path relative to the program folder with the canonical spelling. The lookup
// functions instead use BareFileName inside whatever spelling the folder actually has.
std::string_view ColumnConfigFileName(ColumnConfigLevel level) {
  switch (level) {
    case ColumnConfigLevel::Specialty:
      return "CostHub/ColumnConfig.xml";
    case ColumnConfigLevel::Monomial:
      return "CostHub/MonomialColumnConfig.xml";
    case ColumnConfigLevel::Project:
      return "CostHub/ProjectColumnConfig.xml";
  }
  return "CostHub/ColumnConfig.xml";
}

std::optional<std::string> FindColumnConfigFile(const std::string& programFolder,
                                                ColumnConfigLevel level) {
  // The folder and then the file are matched ignoring letter case, so a folder spelled differently
  // on a case-sensitive file system is still found.
  const auto folder = FindFileNoCase(programFolder, std::string(kFolder));
  if (!folder) return std::nullopt;
  const auto file = FindFileNoCase(*folder, std::string(BareFileName(level)));
  if (!file) return std::nullopt;
  std::error_code ec;
  // A directory carrying the file's name, or an error while checking, counts as no file.
  if (!std::filesystem::is_regular_file(*file, ec)) return std::nullopt;
  return file;
}

std::unique_ptr<TfoConfigs> ReadColumnConfigs(const std::string& programFolder,
                                              ColumnConfigLevel level, const ClassRegistry& classes,
                                              std::string* error) {
  // The error is cleared first, so nullptr with an empty error means only that the file is absent.
  if (error) error->clear();
  const auto path = FindColumnConfigFile(programFolder, level);
  if (!path) return nullptr;
  auto configs = std::make_unique<TfoConfigs>();
  std::string why;
  if (!ReadEntityFile(*path, classes, *configs, &why)) {
    // A reader failure with no message is reported with the same text as a shape failure.
    if (error) *error = why.empty() ? "Invalid file format" : why;
    return nullptr;
  }
  // The shape is checked after a successful parse because the registry passed in may know entity
  // classes other than the configuration ones.
  if (!HasConfigShape(*configs)) {
    if (error) *error = "Invalid file format";
    return nullptr;
  }
  return configs;
}

bool WriteColumnConfigs(const std::string& programFolder, ColumnConfigLevel level,
                        const TfoConfigs& configs, std::string* error) {
  namespace fs = std::filesystem;
  std::string folder;
  // An existing folder is reused with its own letter case; a new one with the canonical name is
  // created only when none matches.
  if (auto found = FindFileNoCase(programFolder, std::string(kFolder))) {
    folder = *found;
  } else {
    folder = (fs::path(programFolder) / std::string(kFolder)).string();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
      if (error) *error = "cannot create " + folder + ": " + ec.message();
      return false;
    }
  }
  std::string path;
  // Likewise, an existing file whose name differs only in letter case is overwritten, rather than
  // a second file being created beside it.
  if (auto found = FindFileNoCase(folder, std::string(BareFileName(level))))
    path = *found;
  else
    path = (fs::path(folder) / std::string(BareFileName(level))).string();
  // WriteEntityFile reports through the same error parameter that the folder-creation failure
  // above uses.
  return WriteEntityFile(path, configs, error);
}

}  // namespace tl
