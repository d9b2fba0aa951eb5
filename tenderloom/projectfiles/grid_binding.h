#pragma once
// The shared column slots of the three container kinds and the binding of grid columns to them.
//
// How to use it:
//  - The application context owns one GridColumnSlots for the whole run. Its three containers
//    hold no file; they only carry column slots (section_columns.h).
//  - When the grid binder lays out a grid it calls BindGridColumn once per column with the
//    grid's component name, the column's save key and the column's index. The save key is
//    looked up in the key table of that grid (exact, case-sensitive match; the first matching
//    key wins) and the index goes into the matching slot. Unknown grids and keys change
//    nothing. Bindings are never reset, only overwritten.
//  - A working container copies the slots with its AssignColumns(ProjectFileColumns() /
//    SingleFileColumns() / MonomialFileColumns()) before it loads or saves grids.
//  - The same save key can mean different fields in different grids (暂估价 is a provisional
//    price in the bill and the provisional-price fee in a fee table): always bind by grid name.
#include <cstdint>
#include <memory>
#include <string_view>

namespace tl {

class TLHFile;
class TLHProjectFile;
class TLHMonomialFile;
class TLHSingleFile;
class TreeList;

class GridColumnSlots {
 public:
  GridColumnSlots();  // creates the project, unit-project and specialty-project slot containers
  ~GridColumnSlots();
  GridColumnSlots(const GridColumnSlots&) = delete;
  GridColumnSlots& operator=(const GridColumnSlots&) = delete;

  TLHProjectFile& ProjectFileColumns() { return *project_; }
  TLHMonomialFile& MonomialFileColumns() { return *monomial_; }
  TLHSingleFile& SingleFileColumns() { return *single_; }
  const TLHProjectFile& ProjectFileColumns() const { return *project_; }
  const TLHMonomialFile& MonomialFileColumns() const { return *monomial_; }
  const TLHSingleFile& SingleFileColumns() const { return *single_; }

  // Stores `columnIndex` in the slot that `saveKey` names in the key table of `gridName`.
  // Returns true when a slot was set (false for an unknown grid or key).
  bool BindGridColumn(std::string_view gridName, std::string_view saveKey, int32_t columnIndex);

  // Binds every column of `tree` (its name and its columns' save keys), in column order, so a
  // later column with the same key wins.
  void BindTreeColumns(const TreeList& tree);

  // The slot section that carries the columns of `gridName`; nullptr for an unknown grid.
  TLHFile* SectionOfGrid(std::string_view gridName);

  // Switches the DealMinusOne marking of every bill-item and fee-table slot section (working
  // containers take it over with AssignColumns).
  void SetDealMinusOne(bool on);

  // True for one of the 42 grid names that carry a section.
  static bool IsSectionGrid(std::string_view gridName);

 private:
  std::unique_ptr<TLHProjectFile> project_;
  std::unique_ptr<TLHMonomialFile> monomial_;
  std::unique_ptr<TLHSingleFile> single_;
};

}  // namespace tl
