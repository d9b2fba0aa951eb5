/*
 * Gives each specialty its name for import messages, prefixed with its unit's name and a slash
 * only when another specialty shares that name.
 */
#include "tenderloom/import/level_names.h"

#include <algorithm>

namespace tl {

std::vector<std::string> SpecialtyCaptions(const std::vector<std::string>& units,
                                           const std::vector<std::string>& names) {
  std::vector<std::string> out;
  out.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    // This scans the whole list for each entry. For example, names {"X","X","Y"} under units
    // {"A","B","C"} give "A/X", "B/X" and "Y".
    const bool repeated = std::count(names.begin(), names.end(), names[i]) > 1;
    // A missing or empty unit leaves the bare name, even when the name is repeated.
    const std::string unit = i < units.size() ? units[i] : std::string();
    out.push_back(repeated && !unit.empty() ? unit + "/" + names[i] : names[i]);
  }
  return out;
}

std::string SpecialtyCaption(const TProjectTree::Node& node) {
  // Only a level-2 node that has both a parent and a grandparent is qualified. The count spans
  // every unit under the grandparent and includes the node itself when the tree lists it there.
  if (node.level != 2 || !node.parent || !node.parent->parent) return node.text;
  size_t same = 0;
  for (const auto& unit : node.parent->parent->children)
    for (const auto& spec : unit->children)
      if (spec->level == 2 && spec->text == node.text) ++same;
  return same > 1 ? node.parent->text + "/" + node.text : node.text;
}

}  // namespace tl
