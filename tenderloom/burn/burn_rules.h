#pragma once
// Rules of the burn window that need no window and no drive: disc IDs, the copies box, the
// staging folder and the watermark code of a chosen container.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tl {

struct ZipSignatures;

// "-0" and the number for 1 to 9, "-" and the number from 10 on.
std::string DiscIdSuffix(int counter);
// The chosen file's name up to its first "." (nothing when it has none) + the suffix.
std::string DiscId(const std::string& fileName, int counter);
// The message for a disc ID that cannot be used (empty, or one of \ / " : ? < > * | [ ]);
// nothing when it is fine.
std::optional<std::string> CheckDiscId(const std::string& id);
// The copies box after a key release: the integer it holds; empty, unreadable or 0 become "1".
std::string NormalizeCopies(const std::string& text);
// Whether a typed character may enter the copies box (digits and backspace).
bool CopiesKeyAccepted(char32_t key);

// The staging folder under the folder that stands in for the system drive (ending in '/').
std::string BurnStagingFolder(const std::string& systemDrive);

// ReadWatermarkCode: empties `stagingFolder` + "TempWriteDir/", unpacks `container` there (no
// password) and reads item 10 of the first ".idx" file (sorted listing), then empties the folder
// again: nothing unpacked outlives the reading. The chosen file may come from another party, so
// it is held to the bounds of a project container (UnzipFileCapped with `maxUnpackedSize`, 0 for
// the shipped cap); a refusal puts its sentence into `refused`, and so does a "TempWriteDir/" that
// is a link, another user's folder or a file (ForeignFolderText: nothing is unpacked there).
// Nothing when the container cannot be unpacked or holds no index file.
std::optional<std::string> ReadWatermarkCode(ZipSignatures& sigs, const std::string& container,
                                             const std::string& stagingFolder,
                                             uint64_t maxUnpackedSize,
                                             std::string* refused = nullptr);

// The chooser's filter by the edition's region.
std::string BurnFileFilter(const std::string& region);

// The longest file or folder name the disc's Joliet tree (what Windows reads) holds whole, in
// UTF-16 units; a longer name is cut there.
inline constexpr size_t kJolietNameLimit = 103;
// The names under `folder` (as paths relative to it, '/'-separated, in sorted order) that the
// Joliet tree would cut.
std::vector<std::string> NamesCutOnDisc(const std::string& folder);
// The burn window's question before such a disc is written.
std::string CutNamesQuestion(const std::vector<std::string>& names);

}  // namespace tl
