#include "tenderloom/import/costhub_import.h"

#include <map>
#include <set>
#include <stdexcept>

#include "costhub/index_paths.h"
#include "tenderloom/import/costhub_internal.h"
#include "tenderloom/import/level_names.h"

namespace tl {

using costhub_internal::EntityText;
using costhub_internal::IsFile;
using costhub_internal::WithSlash;

namespace {

// The index's file name joined to its folder; throws when it would leave the folder.
std::string Confined(const std::string& folder, const std::string& name) {
  const std::string path = ConfinedIndexPath(folder, name);
  if (path.empty()) throw std::runtime_error("数据文件未找到。");
  return path;
}

// The index's items as the user is told of them, by item: a name another item of the index
// has too comes with its group's ("教学楼/建筑", SpecialtyCaptions).
std::map<const IBudgetItem*, std::string> ItemCaptions(IBudgetProject& index) {
  std::vector<const IBudgetItem*> items;
  std::vector<std::string> units, names;
  for (int32_t n = 1;; ++n) {
    IPtr<IBudgetGroup> group;
    index.GetGroup(n, group);
    if (!group) break;
    const std::string unit = EntityText(*group, "Name");
    for (int32_t i = 0; i < group->GetCount(); ++i) {
      IPtr<IQnEntity> child;
      group->GetItem(i, child);
      IPtr<IBudgetItem> item = child ? child.Query<IBudgetItem>() : nullptr;
      if (!item) continue;
      items.push_back(item.get());
      units.push_back(unit);
      names.push_back(EntityText(*item, "Name"));
    }
  }
  const std::vector<std::string> captions = SpecialtyCaptions(units, names);
  std::map<const IBudgetItem*, std::string> out;
  for (size_t i = 0; i < items.size(); ++i) out.emplace(items[i], captions[i]);
  return out;
}

}  // namespace

std::string TBudgetProjectImport::NodeFile(const std::string& fileId) const {
  if (!IsPlainFileName(fileId)) return {};
  std::string f = WithSlash(Folders.TempDir) + fileId;
  if (IsFile(f)) return f;
  // A node the command made (a rebuilt tree's) is held with the command's other files.
  if (!Folders.HeldDir.empty() && IsFile(WithSlash(Folders.HeldDir) + fileId))
    return WithSlash(Folders.HeldDir) + fileId;
  if (ProjectFolder.empty() || !IsPlainFileName(ProjectFolder)) return {};
  f = WithSlash(Folders.WorkDir) + ProjectFolder + "/" + fileId;
  return IsFile(f) ? f : std::string();
}

bool TBudgetProjectImport::Execute() {
  UnitErrors.clear();
  UnitsWithoutDocument.clear();
  UnitsNotInPackage.clear();
  ItemsLeftOut.clear();
  const std::string folder = WithSlash(Folder);
  const std::string indexFile = folder + "index.xml";
  if (!IsFile(indexFile)) return false;
  // Every level's configuration first: a refusal half-way would leave the upper levels imported.
  if (const std::string problem = ColumnConfigsProblem(Env.ProgramFolder, Env.Classes);
      !problem.empty()) {
    if (Ui.Inform) Ui.Inform(problem, "提示");
    return false;
  }

  const std::string libPath = CostHub.LibraryPath.empty()
                                  ? LibraryPathInBinaryDir(kCostHubLibraryName)
                                  : CostHub.LibraryPath;
  TCostHubEnv chEnv = CostHub;
  chEnv.LibraryPath = libPath;
  // A document that is a package is unpacked into a folder of the import's own: the work
  // folder's lhTemp/ may hold the index and the other documents (the bid file's staging).
  TCostHubUnpackFolder unpack(CostHub.WorkDir);
  unpack.UseFor(chEnv);
  DynLib lib;  // declared first: unloaded after every interface below is released
  auto open = lib.Load(libPath)
                  ? reinterpret_cast<TGetBudgetProjectImpl>(lib.Symbol("GetBudgetProjectImpl"))
                  : nullptr;
  if (!open) {
    if (Ui.Inform) Ui.Inform(lib.error(), "提示");
    return false;
  }

  bool result = false;
  IPtr<IBudgetProject> index;
  try {
    {
      IBudgetProject* raw = nullptr;
      char message[1024] = {0};
      if (open(&raw, indexFile.c_str(), message, sizeof message) != S_OK || !raw)
        throw std::runtime_error(message);
      index = IPtr<IBudgetProject>::Adopt(raw);
    }
    std::string data, tech;
    index->GetTechMeasure(tech);
    index->GetBudgetData(data);

    // The whole project, when the index names its budget data: an index without any carries
    // nothing for it, and its tables stay as they are.
    if (!data.empty() || !tech.empty()) {
      TImportProject whole(Env);
      whole.Name = ProjectName;
      whole.Source = MakeCostHubProject(chEnv, Confined(folder, data),
                                        tech.empty() ? std::string() : Confined(folder, tech));
      if (!RunLevelImport(whole, ProjectFileOf(Folders), Ui)) return false;
    }

    // Items into specialty projects, by position in tree order; the specialties whose data came
    // in, by file.
    std::set<std::string> cameIn;
    std::vector<const TImportTreeSpecialty*> specialties;
    for (const TImportTreeUnit& u : Tree.Units)
      for (const TImportTreeSpecialty& s : u.Specialties) specialties.push_back(&s);
    for (int32_t n = 1;; ++n) {
      IPtr<IBudgetItem> item;
      index->GetItem(n, item);
      if (!item) break;
      if (n > static_cast<int32_t>(specialties.size())) {
        // The tree has no specialty project left for this item and those after it: their data
        // does not come in, and they are named rather than passed over.
        const std::map<const IBudgetItem*, std::string> captions = ItemCaptions(*index);
        for (int32_t m = n; item; index->GetItem(++m, item)) {
          if (EntityText(*item, "BudgetData").empty()) continue;
          const auto caption = captions.find(item.get());
          ItemsLeftOut.push_back(caption != captions.end() ? caption->second
                                                           : EntityText(*item, "Name"));
        }
        result = true;
        break;
      }
      const TImportTreeSpecialty& node = *specialties[n - 1];
      const std::string value = EntityText(*item, "BudgetData");
      if (value.empty()) continue;
      const std::string target = NodeFile(node.FileId);
      if (target.empty()) break;
      TImportSingle single(node.SpecialtyType, Env);
      single.Name = node.FileId;
      single.Caption = node.Text;
      single.Source = MakeCostHubSingle(chEnv, Confined(folder, value), &single.RenumberBillItems);
      if (!RunLevelImport(single, target, Ui)) return false;
      cameIn.insert(node.FileId);
    }

    // Groups into unit projects. A unit project the package brings nothing for, and a group
    // the tree has no unit project for, are listed for the user rather than passed over.
    size_t listed = 0;  // unit projects of the tree met so far
    // A unit without a document of its own: left out, unless its specialties' data came in.
    // One after the package's last group is not in the package at all: it stays as it was.
    auto noDocument = [&](const TImportTreeUnit& unit, bool inPackage) {
      for (const TImportTreeSpecialty& sp : unit.Specialties) {
        if (!cameIn.count(sp.FileId)) continue;
        UnitsWithoutDocument.push_back(unit.UnitName);
        return;
      }
      if (inPackage)
        UnitErrors.push_back({unit.UnitName, unit.SameCount, kUnitFileNotInPackage});
      else
        UnitsNotInPackage.push_back(unit.UnitName);
    };
    auto listRestOfTree = [&] {
      for (; listed < Tree.Units.size(); ++listed) noDocument(Tree.Units[listed], false);
    };
    for (int32_t n = 1;; ++n) {
      IPtr<IBudgetGroup> group;
      index->GetGroup(n, group);
      if (!group) break;
      if (n > static_cast<int32_t>(Tree.Units.size())) {
        UnitErrors.push_back({EntityText(*group, "Name"), 1, kUnitNotInProject});
        continue;
      }
      const TImportTreeUnit& unit = Tree.Units[n - 1];
      listed = size_t(n);
      const std::string value = EntityText(*group, "BudgetData");
      if (value.empty()) {
        noDocument(unit, true);
        continue;
      }
      const std::string target = NodeFile(unit.UnitId);
      if (target.empty()) return result;
      TImportMonomial monomial(Env);
      monomial.Name = unit.UnitId;
      monomial.Caption = unit.UnitName;
      monomial.Source = MakeCostHubMonomial(chEnv, Confined(folder, value));
      if (!RunLevelImport(monomial, target, Ui)) return result;
    }
    listRestOfTree();
    return true;
  } catch (const ExceptionGUIDRepeat& e) {
    if (Ui.Inform) Ui.Inform(e.what(), "提示");
  } catch (const FeeCalErrorException& e) {
    if (Ui.Inform) Ui.Inform(e.what(), "提示");
  } catch (const std::exception&) {
    // Other failures end the import without a message, as a failed level does.
  }
  return result;
}

}  // namespace tl
