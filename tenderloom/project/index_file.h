#pragma once
// The index file (<ProjectName>.idx, Temp.idx): file state, passwords' digests, identifiers,
// fingerprint and the project tree with its node records. Byte layout: docs/binder.md.
//
// Reading is all-or-nothing: the whole file is parsed and checked into a separate tree first;
// a short, damaged or hostile file gives false with a message and changes nothing (no tree, no
// settings). Ids used later as file names (ProjectId, UnitId, FileId) must be a braced GUID or
// a plain file name.
#include <cstdint>
#include <string>
#include <string_view>

#include "tenderloom/projectfiles/project_tree.h"

namespace tl {

class AppContext;
class IDiskSerialReader;
class IMachineInfo;
class THardwareInfoDelimiter;

inline constexpr const char* kIndexMarker = "v3.2.1.1";
inline constexpr const char* kIndexMarkerOld = "v3.2.0.1";

// The four leading bytes and the two side flags.
struct TIndexHeader {
  uint8_t indexVersion = 13;
  uint8_t fileState = 0;
  uint8_t projectType = 0;
  uint8_t billStandard = 1;
  bool tenderFlag = false;  // item 8
  bool bidFlag = false;     // item 9
};

// A whole index file taken apart.
struct TIndexFileData {
  TIndexHeader header;
  TProjectTree tree;  // root with its record, units and specialties
  bool hasPriceModes = false;
};

// The file bytes of `tree` (its root record and the nodes' displayed texts for specialties).
// Strings are converted to GBK here.
std::string EncodeIndexFile(const TProjectTree& tree, const TIndexHeader& header);

// Parses a whole file. False with a message on anything that does not fit.
bool DecodeIndexFile(std::string_view bytes, TIndexFileData& out, std::string* error = nullptr);

// The side-flag text: "-1" true, "0" false. Reading accepts "-1", "0", any other integer
// (non-zero true) and "True"/"False" in any letter case; anything else gives false.
std::string IndexBoolText(bool v);
bool TryIndexTextToBool(std::string_view text, bool& out);

// True for a braced GUID or a plain file name (no path separator, no "..", no drive colon, no
// control character); the empty text is allowed (no file).
bool IsSafeFileId(std::string_view id);

// Writing: refreshes the root's Fingerprint (tender mode: trimmed disk serial + separator read
// afresh + volume serial; bid mode: GetMachineFingerprint), then writes TempDir + "Temp.idx"
// through a temporary file and a rename (not when it holds those bytes already). `Final` is true
// only when a tender or bid file is generated. False with a message when the tree has no root or
// the file cannot be written.
bool WriteIndexFile(const AppContext& ctx, TProjectTree& tree, bool Final, IMachineInfo& machine,
                    IDiskSerialReader& disk, THardwareInfoDelimiter& delimiter,
                    std::string* error = nullptr);

// Reading at project open: parses `path` and applies it by the edition's side. Tender side: a
// stored state 254 refuses with "招标状态不能打开投标工程"; the state is taken as stored. Bid
// side: 254 and 255 are kept, anything else becomes 254. Then FileState, ProjectType and
// IsOriginal (item 8 on the tender side, item 9 on the bid side) are set in `ctx` and `tree`
// is replaced. On any failure nothing changes.
bool LoadIndexFile(AppContext& ctx, const std::string& path, TProjectTree& tree,
                   std::string* error = nullptr);

// Item 5 only (the project password's digest) and item 10 only (the watermark code).
bool ReadIndexPasswordDigest(const std::string& path, std::string& digest,
                             std::string* error = nullptr);
bool ReadIndexWatermarkCode(const std::string& path, std::string& code,
                            std::string* error = nullptr);

}  // namespace tl
