#pragma once
// Detail packets: the self-describing form in which a bill item keeps its labour, material and
// machinery detail rows in one grid cell and in the long text of its section record. A packet
// carries its field definitions and rows, so any MemTable round-trips (every FieldType, nulls
// included). The stored form is printable ASCII, so it passes unchanged through the GBK/UTF-8
// conversions at file boundaries. Byte layout: docs/base-data.md, "Formats".
#include <string>
#include <string_view>

#include "tenderloom/base/mem_table.h"

namespace tl {

// The packet of a table's fields and rows (also of a table without rows).
std::string EncodeDetailPacket(const MemTable& table);

// Rebuilds the table from a packet. Anything that is not a whole, intact packet (empty text,
// other text, a truncated or altered packet, counts or lengths beyond the data) gives false
// with a message in *error, and `out` is left untouched.
bool DecodeDetailPacket(std::string_view bytes, MemTable& out, std::string* error = nullptr);

// True when the text starts like a packet (a cheap test; DecodeDetailPacket still checks all).
bool IsDetailPacket(std::string_view bytes);

// Adds the thirteen fields of a bill item's detail dataset (Code ... SumLimited), as the grids
// have them, to an empty table.
void CreateDetailFields(MemTable& table);

}  // namespace tl
