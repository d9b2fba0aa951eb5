#pragma once
// Column configuration of the project import: which grid columns of which project tables are
// taken over from the cost-estimation software and which are protected, per side (tender /
// bid) and per discipline. Three entity XML files in the program folder's CostHub folder hold
// it, one per project level; the import engine reads them, the program ships them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tenderloom/base/reflection.h"
#include "tenderloom/exchange/qn_entity.h"

namespace tl {

// One column of a table. Flag names: side letter (z tender, t bid) + discipline key + Visible
// (taken over) or Lock (protected). Keys by discipline number 1..8: t, a, s, y, v, yl, rf, zj.
class TfoColumn : public TQnEntity {
  TL_DECLARE_CLASS(TfoColumn)

 public:
  using TQnEntity::TQnEntity;
  std::string BZ;    // remark
  int32_t Id = 0;    // the column's number
  std::string Name;  // the column's name
  bool ztVisible = false;
  bool ztLock = false;
  bool zaLock = false;
  bool zaVisible = false;
  bool zsLock = false;
  bool zsVisible = false;
  bool zyLock = false;
  bool zyVisible = false;
  bool zvLock = false;
  bool zvVisible = false;
  bool ttVisible = false;
  bool ttLock = false;
  bool taLock = false;
  bool taVisible = false;
  bool trfLock = false;
  bool trfVisible = false;
  bool tsLock = false;
  bool tsVisible = false;
  bool tyLock = false;
  bool tyVisible = false;
  bool tvLock = false;
  bool tvVisible = false;
  bool tylLock = false;
  bool tylVisible = false;
  bool tzjLock = false;
  bool tzjVisible = false;
  bool zrfLock = false;
  bool zrfVisible = false;
  bool zylLock = false;
  bool zylVisible = false;
  bool zzjLock = false;
  bool zzjVisible = false;

  // The Visible / Lock flag of (side, discipline 1..8); false for a discipline outside 1..8.
  bool Visible(bool tenderSide, int discipline) const;
  bool Lock(bool tenderSide, int discipline) const;
};

// One project table; its items are TfoColumn entities in the import engine's column order.
class TfoTable : public TQnComplexEntity {
  TL_DECLARE_CLASS(TfoTable)

 public:
  explicit TfoTable(TQnEntity* owner = nullptr);
  std::string Name;
  bool Active = false;
  int32_t Extend = 0;  // a per-table option whose meaning the import engine gives
  bool TBActive = false;
  bool ZBActive = false;

  // Active and, on the tender side, ZBActive / on the bid side, TBActive.
  bool IsImported(bool tenderSide) const { return Active && (tenderSide ? ZBActive : TBActive); }
  TfoColumn* Column(int index) const { return dynamic_cast<TfoColumn*>(Items(index)); }
};

// The root: one TfoTable per project table, in the order the import engine expects.
class TfoConfigs : public TQnComplexEntity {
  TL_DECLARE_CLASS(TfoConfigs)

 public:
  explicit TfoConfigs(TQnEntity* owner = nullptr);
  TfoTable* Table(int index) const { return dynamic_cast<TfoTable*>(Items(index)); }
};

// Registers TfoConfigs, TfoTable and TfoColumn.
void RegisterColumnConfigClasses(ClassRegistry& registry);

enum class ColumnConfigLevel { Specialty, Monomial, Project };

// "CostHub/ColumnConfig.xml", "CostHub/MonomialColumnConfig.xml",
// "CostHub/ProjectColumnConfig.xml".
std::string_view ColumnConfigFileName(ColumnConfigLevel level);

// The level's file under `programFolder`, its folder and name matched ignoring letter case;
// nullopt when it does not exist.
std::optional<std::string> FindColumnConfigFile(const std::string& programFolder,
                                                ColumnConfigLevel level);

// Reads the level's file. nullptr with an empty `error`: there is no file (the import of that
// level then uses no configuration). nullptr with `error` set: the file cannot be read
// ("Invalid file format" for a damaged one, and for one whose tables or columns are elements of
// other entity classes). `classes` must know the column-configuration classes.
std::unique_ptr<TfoConfigs> ReadColumnConfigs(const std::string& programFolder,
                                              ColumnConfigLevel level, const ClassRegistry& classes,
                                              std::string* error = nullptr);

// Writes the level's file (replacing it atomically; creates the CostHub folder when missing).
bool WriteColumnConfigs(const std::string& programFolder, ColumnConfigLevel level,
                        const TfoConfigs& configs, std::string* error = nullptr);

}  // namespace tl
