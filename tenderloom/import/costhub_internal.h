#pragma once
// What the files of the budget-document import share: the value and path helpers
// (costhub_config.cpp), the table readers that FirstReader opens (costhub_readers.cpp), the level
// sources that open them (costhub_sources.cpp), and the bid-file import (costhub_import.cpp) and
// its pre-flight checks (costhub_preflight.cpp), which read the index's entities with them.
// Internal to those files.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "costhub/costhub_intf.h"
#include "tenderloom/import/costhub_context.h"
#include "tenderloom/import/source_intf.h"

namespace tl::costhub_internal {

using Ctx = std::shared_ptr<const TCostHubContext>;

// ---- values (costhub_config.cpp) -------------------------------------------------------------

bool IsFile(const std::string& path);
// `folder` ending in '/' (an empty one stays empty).
std::string WithSlash(std::string folder);
std::string ValText(const Value& v);
bool ParseNumber(std::string_view text, double& out);
bool ParseInt32(std::string_view text, int32_t& out);
// The variant conversion of a value to a double (texts must be numbers).
double VariantToDouble(const Value& v);
int32_t VariantToInt(const Value& v);
bool Truth(const Value& v);
std::vector<std::string> Split(const std::string& s, char sep);
Value RowValue(IQnEntity& row, const std::string& name);
// The text of the entity's value `name`; empty when it has none.
std::string EntityText(IQnEntity& e, const std::string& name);
// Variant addition: numbers sum, texts join, a text and a number sum as numbers.
bool AddValues(Value& acc, const Value& v);

// ---- table readers (costhub_readers.cpp) -----------------------------------------------------

class TCostHubFetchFee;
class TCostHubFBFX;
class TCostHubOrganiseMeasure;
class TCostHubOOUnit;
class TCostHubRCJUnit;
class TCostHubFeeCal;

// The first reader of a table, after the GUID check; null for a missing or empty table.
// Instantiated in costhub_readers.cpp for each reader and table the level sources open.
template <class Reader, class Table>
IPtr<ISourceReader> FirstReader(const Ctx& ctx, const IPtr<Table>& typed,
                                const IPtr<ISingleProject>& project, int columnList);

}  // namespace tl::costhub_internal
