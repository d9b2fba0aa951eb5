#pragma once
// How an import names a specialty project to the user. A project often holds several
// specialties of the same name (a 建筑 under every unit); a line that says only "“建筑”" then
// leaves the user to guess which one. One rule for every import road's words (the questions,
// what did not come in, the rows removed): the specialty's own name when no other specialty of
// the project has it, else the unit's name and its own, "教学楼/建筑".
#include <string>
#include <vector>

#include "tenderloom/projectfiles/project_tree.h"

namespace tl {

// `node` (a specialty project of its tree) as the user is told of it; any other node: its text.
std::string SpecialtyCaption(const TProjectTree::Node& node);

// The same rule over names alone: `names[i]` under the unit `units[i]`, for a tree that is no
// project tree (the units and specialties a file brings). `units` and `names` have one entry
// per specialty.
std::vector<std::string> SpecialtyCaptions(const std::vector<std::string>& units,
                                           const std::vector<std::string>& names);

}  // namespace tl
