/*
 * Turns the burn window's inputs into values or messages and reads two things from disk.
 * DiscIdSuffix, DiscId and CheckDiscId build and check the disc ID, and NormalizeCopies and
 * CopiesKeyAccepted hold the copies box to a positive integer. ReadWatermarkCode unpacks a chosen
 * container into a staging subfolder, which is emptied again on every return once it is ready.
 * NamesCutOnDisc lists the names the Joliet tree would cut, and CutNamesQuestion turns that list
 * into the question asked before writing.
 */
#include "tenderloom/burn/burn_rules.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "tenderloom/base/files.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/project/index_file.h"

namespace tl {

namespace fs = std::filesystem;

std::string DiscIdSuffix(int counter) {
  // Counter 3 gives "-03" and 12 gives "-12"; 0 and negatives fall outside 1..9, so 0 gives "-0".
  return (counter >= 1 && counter <= 9 ? "-0" : "-") + std::to_string(counter);
}

std::string DiscId(const std::string& fileName, int counter) {
  // A name without a dot contributes nothing: the ID is the suffix alone.
  const size_t dot = fileName.find('.');
  // The cut is at the first dot, so "bid.v2.zbs" with counter 3 gives "bid-03".
  return (dot == std::string::npos ? std::string() : fileName.substr(0, dot)) +
         DiscIdSuffix(counter);
}

std::optional<std::string> CheckDiscId(const std::string& id) {
  static const std::string kForbidden = "\\/\":?<>*|[]";
  if (id.empty()) return std::string("光盘标识码不能为空！");
  if (id.find_first_of(kForbidden) != std::string::npos)
    return "光盘标识码不能包含如下特殊字符,\r\n" + kForbidden;
  return std::nullopt;
}

std::string NormalizeCopies(const std::string& text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Anything from_chars cannot read whole becomes "1": "", "12a", "0", "-3" and a value beyond
  // int's range. Leading zeros are dropped, so "05" becomes "5".
  if (ec != std::errc() || end != text.data() + text.size() || value <= 0) return "1";
  return std::to_string(value);
}

bool CopiesKeyAccepted(char32_t key) {
  return (key >= U'0' && key <= U'9') || key == U'\b';
}

std::string BurnStagingFolder(const std::string& systemDrive) {
  std::string root = systemDrive;
  // "/home/u" gives "/home/u/tenderloom/Temp/". An empty drive gives the relative
  // "tenderloom/Temp/".
  if (!root.empty() && root.back() != '/') root += '/';
  return root + "tenderloom/Temp/";
}

std::optional<std::string> ReadWatermarkCode(ZipSignatures& sigs, const std::string& container,
                                             const std::string& stagingFolder,
                                             uint64_t maxUnpackedSize, std::string* refused) {
  const std::string dir = stagingFolder + "TempWriteDir/";
  // The unpacked bid file is the user's alone, and never lands through a link or in another
  // user's folder put in the folder's place.
  ForeignFolder foreign;
  if (!ReadyStagingFolder(dir, stagingFolder, nullptr, &foreign)) {
    if (foreign && refused) *refused = ForeignFolderText(foreign, "XDG_CACHE_HOME", "刻录");
    return std::nullopt;
  }
  // The destructor empties the subfolder on each return below, success included. The code is
  // copied into the returned optional before that happens. `dir` is declared first, so it outlives
  // the reference held here.
  struct Emptied {
    const std::string& dir;
    const std::string& root;
    ~Emptied() { ClearFolder(dir, root); }
  } emptied{dir, stagingFolder};
  UnpackRefusal refusal;
  if (!UnzipFileCapped(sigs, container, dir, "", {maxUnpackedSize, ContainerKind::Project}, nullptr,
                       &refusal)) {
    if (refusal && refused)
      *refused = UnpackRefusalMessage(fs::path(container).filename().string(), refusal);
    return std::nullopt;
  }
  // With several index files, only the first in sorted order is read, so "a.idx" wins over
  // "b.idx".
  const std::vector<std::string> indexes = ListFilesSorted(dir, ".idx");
  if (indexes.empty()) return std::nullopt;
  std::string code;
  if (!ReadIndexWatermarkCode(dir + indexes.front(), code)) return std::nullopt;
  return code;
}

std::string BurnFileFilter(const std::string& region) {
  // "三门" is tested before the others. The remaining names are matched byte for byte, inner double
  // spaces included.
  if (region.find("三门") != std::string::npos) return "商务标文件(*.zbs;*.tbs)|*.zbs;*.tbs";
  for (const char* r : {"路桥", "黄岩", "临海", "天  台  县", "仙  居  县"})
    if (region.find(r) != std::string::npos)
      return "LH文件（*.LH;*.招标文件;*.变更文件;*.投标文件）|*.LH;*.招标文件;*.变更文件;*."
             "投标文件";
  return "LH文件（*.LHZ;*.LHT;*.LHB）|*.LHZ;*.LHT;*.LHB";
}

}  // namespace tl

namespace tl {

namespace {

// UTF-16 units of a UTF-8 name (a byte that starts no valid sequence counts as one unit).
size_t Utf16Units(const std::string& s) {
  size_t units = 0;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte alone picks the length: 0xC0–0xDF gives 2, 0xE0–0xEF gives 3, 0xF0–0xF7 gives
    // 4, and anything else gives 1. Only 4-byte sequences lie outside the basic plane, so only
    // they count as 2 units.
    const size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    units += len == 4 ? 2 : 1;
    // A sequence that would run past the end advances by a single byte.
    i += i + len <= s.size() ? len : 1;
  }
  return units;
}

}  // namespace

std::vector<std::string> NamesCutOnDisc(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> out;
  std::error_code ec;
  const fs::path root = fs::u8path(folder);
  // An error while iterating ends the walk. The names found so far are still sorted and returned.
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec),
       end;
       !ec && it != end; it.increment(ec)) {
    // A name of 104 Chinese characters (3 bytes each, 1 unit each) counts 104 units, which is over
    // the 103 limit, so it is listed.
    if (Utf16Units(it->path().filename().string()) > kJolietNameLimit)
      out.push_back(it->path().lexically_relative(root).generic_string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string CutNamesQuestion(const std::vector<std::string>& names) {
  std::string text = "以下文件名超过" + std::to_string(kJolietNameLimit) +
                     "个字符，在Windows下读取光盘时将被截断，显示为另一个名称：";
  // Each name goes on its own CRLF line between the opening sentence and the closing question.
  for (const std::string& n : names) text += "\r\n" + n;
  return text + "\r\n建议缩短文件名后再刻录。仍然刻录吗？";
}

}  // namespace tl
