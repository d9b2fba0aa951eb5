/*
 * Converts the project tree and an index header to the index file's bytes and parses them back.
 * Reader wraps ByteReader: it turns GBK strings into UTF-8, parses integers stored as decimal
 * text, checks raw 32-bit counts against the bytes left, and keeps the first failure message.
 * DecodeIndexFile builds everything in a local TIndexFileData and moves it into the output only
 * once the whole file has been read. LoadIndexFile applies a decoded header to the context
 * according to the edition's side. WriteIndexFile refreshes the root's fingerprint before
 * encoding, and the two single-item readers walk the header up to the string they want.
 */
#include "tenderloom/project/index_file.h"

#include <limits>

#include "tenderloom/base/byte_stream.h"
#include "tenderloom/base/files.h"
#include "tenderloom/base/guid.h"
#include "tenderloom/base/number_text.h"
#include "tenderloom/base/own_place.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/text_util.h"
#include "tenderloom/base/write_if_changed.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/disk_serial.h"
#include "tenderloom/shell/machine_info.h"
#include "tenderloom/project/tree_list_rw.h"

namespace tl {

namespace {

// Smallest encodings, used to refuse impossible counts before looping over them.
constexpr size_t kMinUnitBytes = 4 * 4 + 4;   // four strings and the specialty count
constexpr size_t kMinSpecialtyBytes = 4 * 4;  // four strings

// Each read returns false on failure, so callers chain reads with || and stop at the first false;
// `what` names the item in the stored message.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : r_(bytes) {}
  // Reads the stored string through TTreeListRW::ReadStr and converts it from GBK to UTF-8.
  bool Str(std::string& utf8, const char* what) {
    std::string gbk;
    if (!TTreeListRW::ReadStr(r_, gbk)) return Fail(std::string("索引文件在") + what + "处不完整");
    utf8 = GbkToUtf8(gbk);
    return true;
  }
  // Integers are stored as text strings, parsed as 64-bit and then range-checked. For example,
  // "3000000000" parses but is above 2147483647, so it is refused rather than wrapped.
  bool Int(int32_t& v, const char* what) {
    std::string s;
    if (!Str(s, what)) return false;
    int64_t x = 0;
    if (!TryStrToInt(s, x) || x < std::numeric_limits<int32_t>::min() ||
        x > std::numeric_limits<int32_t>::max())
      return Fail(std::string("索引文件中的") + what + "不是整数");
    v = int32_t(x);
    return true;
  }
  // Counts are raw 32-bit values, not text. The bound refuses counts that cannot fit before any
  // loop runs: with 100 bytes left and minEach 20, at most 5 are accepted and 6 fails. A minEach
  // of 0 skips the bound.
  bool Count(int32_t& n, size_t minEach, const char* what) {
    n = r_.I32();
    if (!r_.ok()) return Fail(std::string("索引文件在") + what + "处不完整");
    if (n < 0 || (minEach && size_t(n) > r_.remaining() / minEach))
      return Fail(std::string("索引文件中的") + what + "超出文件范围");
    return true;
  }
  bool Byte(uint8_t& b) {
    b = r_.U8();
    // True when the byte was there; otherwise Fail records the message and yields false.
    return r_.ok() || Fail("索引文件不完整");
  }
  // Only the first message is kept, so the earliest failing item is the one reported. It always
  // returns false so callers can return it directly.
  bool Fail(std::string msg) {
    if (error_.empty()) error_ = std::move(msg);
    return false;
  }
  size_t remaining() const { return r_.remaining(); }
  ByteReader& raw() { return r_; }
  const std::string& error() const { return error_; }

 private:
  ByteReader r_;
  std::string error_;
};

bool CheckId(Reader& r, const std::string& id, const char* what) {
  if (IsSafeFileId(id)) return true;
  return r.Fail(std::string("索引文件中的") + what + "不是有效的文件标识");
}

// Reads the four header bytes and then eight strings in fixed order. Items 8 and 9 are read as
// text and turned into flags only after all eight strings are present. The project id is checked
// last.
bool ReadHeadStrings(Reader& r, TIndexHeader& h, TPrjAttri& p) {
  if (!r.Byte(h.indexVersion) || !r.Byte(h.fileState) || !r.Byte(h.projectType) ||
      !r.Byte(h.billStandard))
    return false;
  std::string t8, t9;
  if (!r.Str(p.PasswordDigest, "工程密码") || !r.Str(p.LockDigest, "清单密码") ||
      !r.Str(p.ProjectName, "工程名称") || !r.Str(t8, "招标标志") || !r.Str(t9, "投标标志") ||
      !r.Str(p.WatermarkCode, "水印码") || !r.Str(p.ProjectId, "工程标识") ||
      !r.Str(p.Fingerprint, "硬件信息"))
    return false;
  if (!TryIndexTextToBool(t8, h.tenderFlag) || !TryIndexTextToBool(t9, h.bidFlag))
    return r.Fail("索引文件中的状态标志无效");
  return CheckId(r, p.ProjectId, "工程标识");
}

// Reads the whole file. It supplies a generic message only when ReadWholeFile left `error` empty.
bool ReadPrefix(const std::string& path, std::string& bytes, std::string* error) {
  if (!ReadWholeFile(path, bytes, error)) {
    if (error && error->empty()) *error = "无法读取索引文件";
    return false;
  }
  return true;
}

}  // namespace

std::string IndexBoolText(bool v) {
  return v ? "-1" : "0";
}

bool TryIndexTextToBool(std::string_view text, bool& out) {
  int64_t v = 0;
  // The integer form is tried first, so "-1" and "2" give true and "0" gives false before the word
  // forms are tried.
  if (TryStrToInt(text, v)) {
    out = v != 0;
    return true;
  }
  if (SameText(text, "True")) {
    out = true;
    return true;
  }
  if (SameText(text, "False")) {
    out = false;
    return true;
  }
  return false;
}

// The checks run in order. The empty id is accepted. A 38-character GUID is accepted before the
// character checks, which would refuse nothing in it anyway. "." and any "..", such as "a..b", are
// refused. Bytes of 0x80 and above pass, so non-ASCII names are allowed.
bool IsSafeFileId(std::string_view id) {
  if (id.empty()) return true;
  TGUID g;
  if (id.size() == 38 && TryStrToGUID(id, g)) return true;
  if (id == "." || id.find("..") != std::string_view::npos) return false;
  for (unsigned char c : id)
    if (c < 0x20 || c == '/' || c == '\\' || c == ':' || c == 0x7F) return false;
  return true;
}

// The layout mirrors DecodeIndexFile: four bytes, eight root strings, a raw unit count, each
// unit's four strings and raw specialty count with four strings per specialty, then the marker and
// one id and price-mode pair per specialty.
std::string EncodeIndexFile(const TProjectTree& tree, const TIndexHeader& h) {
  std::string out;
  ByteWriter w(out);
  w.U8(h.indexVersion);
  w.U8(h.fileState);
  w.U8(h.projectType);
  w.U8(h.billStandard);
  // Used when the tree has no root or the root has no record, so the eight root strings are still
  // written, as empty strings.
  static const TPrjAttri kEmpty;
  const TProjectTree::Node* root = tree.Root();
  const TPrjAttri& p = root && root->project ? *root->project : kEmpty;
  // Converts to GBK and appends through TTreeListRW::WriteStr, the counterpart of the ReadStr used
  // by Reader.
  auto str = [&](const std::string& utf8) { TTreeListRW::WriteStr(Utf8ToGbk(utf8), out); };
  str(p.PasswordDigest);
  str(p.LockDigest);
  str(p.ProjectName);
  str(IndexBoolText(h.tenderFlag));
  str(IndexBoolText(h.bidFlag));
  str(p.WatermarkCode);
  str(p.ProjectId);
  str(p.Fingerprint);
  const size_t units = tree.UnitCount();
  // Counts go out as raw 32-bit values through a fresh writer on the same buffer, unlike the other
  // integers, which are written as text.
  ByteWriter(out).I32(int32_t(units));
  for (size_t i = 0; i < units; ++i) {
    const TProjectTree::Node* un = tree.Unit(i);
    const TProgramAttri& u = *un->unit;
    str(u.UnitName);
    str(IntToStr(u.SameCount));
    str(u.UnitFee);
    str(u.UnitId);
    ByteWriter(out).I32(int32_t(un->children.size()));
    for (const auto& sn : un->children) {
      const TUnitAttri& s = *sn->specialty;
      str(sn->text);  // the displayed text: a renamed node keeps its new name
      str(IntToStr(s.SameCount));
      str(IntToStr(s.SpecialtyType));
      str(s.FileId);
    }
  }
  str(kIndexMarker);
  // This second pass visits specialties in the same unit and child order as the first, because
  // decoding assigns price modes by position.
  for (size_t i = 0; i < units; ++i)
    for (const auto& sn : tree.Unit(i)->children) {
      str(sn->specialty->FileId);
      str(IntToStr(sn->specialty->PriceMode));
    }
  return out;
}

// Failure at any point returns before `out` is touched. The fail lambda reports Reader's first
// message, or a generic one when none was set.
bool DecodeIndexFile(std::string_view bytes, TIndexFileData& out, std::string* error) {
  Reader r(bytes);
  TIndexFileData d;
  auto prj = std::make_unique<TPrjAttri>();
  auto fail = [&]() {
    if (error) *error = r.error().empty() ? "索引文件已损坏" : r.error();
    return false;
  };
  if (!ReadHeadStrings(r, d.header, *prj)) return fail();
  // The name is copied before `prj` is moved into the tree.
  const std::string rootText = prj->ProjectName;
  d.tree.SetRoot(rootText, std::move(prj));
  int32_t units = 0;
  if (!r.Count(units, kMinUnitBytes, "单位工程数")) return fail();
  for (int32_t i = 0; i < units; ++i) {
    auto u = std::make_unique<TProgramAttri>();
    if (!r.Str(u->UnitName, "单位工程名称") || !r.Int(u->SameCount, "相同单位工程数") ||
        !r.Str(u->UnitFee, "单位工程费") || !r.Str(u->UnitId, "单位工程标识") ||
        !CheckId(r, u->UnitId, "单位工程标识"))
      return fail();
    std::string text = u->UnitName;
    TProjectTree::Node* un = d.tree.AddUnit(text, std::move(u));
    int32_t specs = 0;
    if (!r.Count(specs, kMinSpecialtyBytes, "专业工程数")) return fail();
    for (int32_t j = 0; j < specs; ++j) {
      auto s = std::make_unique<TUnitAttri>();
      if (!r.Str(s->SpecialtyName, "专业工程名称") || !r.Int(s->SameCount, "相同专业工程数") ||
          !r.Int(s->SpecialtyType, "专业类型") || !r.Str(s->FileId, "专业工程标识") ||
          !CheckId(r, s->FileId, "专业工程标识"))
        return fail();
      std::string stext = s->SpecialtyName;
      d.tree.AddSpecialty(un, stext, std::move(s));
    }
  }
  // Files written before the price-mode block end here; 8 bytes or fewer left count as none.
  if (r.remaining() > 8) {
    // An unrecognised marker leaves hasPriceModes false, and the bytes after it are ignored.
    std::string marker;
    if (!r.Str(marker, "版本标记")) return fail();
    if (marker == kIndexMarker || marker == kIndexMarkerOld) {
      d.hasPriceModes = true;
      // Applied by position: the stored file id is not matched against the tree.
      for (size_t i = 0; i < d.tree.UnitCount(); ++i)
        for (auto& sn : d.tree.Unit(i)->children) {
          // The stored id is read only to move past it.
          std::string storedId;
          int32_t mode = 0;
          if (!r.Str(storedId, "暂估方式") || !r.Int(mode, "暂估方式")) return fail();
          // Keeps the low byte: for example, 257 becomes 1 and -1 becomes 255.
          sn->specialty->PriceMode = uint8_t(mode & 0xFF);
        }
    }
  }
  // Runs once, after every node has been added.
  d.tree.RebuildLists();
  out = std::move(d);
  return true;
}

// The fingerprint is written into the root record before encoding, so the new file holds it. The
// header is built from the settings. A BillStandard that is not an integer becomes 1, and an
// integer keeps its low byte, so "258" becomes 2.
bool WriteIndexFile(const AppContext& ctx, TProjectTree& tree, bool Final, IMachineInfo& machine,
                    IDiskSerialReader& disk, THardwareInfoDelimiter& delimiter,
                    std::string* error) {
  TProjectTree::Node* root = tree.Root();
  if (!root || !root->project) {
    if (error) *error = "工程树为空";
    return false;
  }
  const bool tenderMode = ctx.setInfo.TenderSide;
  TPrjAttri& r = *root->project;
  if (tenderMode)
    r.Fingerprint =
        TrimWhitespace(disk.GetDiskSerial()) + delimiter.Get(true) + disk.GetVolumeSerialC();
  else
    r.Fingerprint = GetMachineFingerprint(machine, delimiter);

  TIndexHeader h;
  h.indexVersion = uint8_t(ctx.settings.IndexVersion & 0xFF);
  h.fileState = ctx.setInfo.FileState;
  h.projectType = ctx.settings.ProjectType;
  int64_t bs = 0;
  h.billStandard = TryStrToInt(ctx.setInfo.BillStandard, bs) ? uint8_t(bs & 0xFF) : 1;
  // Each side writes its own flag from Final or IsOriginal. LoadIndexFile reads IsOriginal back
  // from the same flag on the same side.
  if (tenderMode) {
    h.tenderFlag = Final || ctx.settings.IsOriginal;
    h.bidFlag = false;
  } else {
    h.tenderFlag = true;
    h.bidFlag = Final || ctx.settings.IsOriginal;
  }
  // An index as it was is not written again.
  // The working index is the program's file: a link at its place, another user's file or a file
  // bound there is not written through (the caller judges it first to name it).
  return WriteToOwnPlace(ctx.TempDir() + "Temp.idx", EncodeIndexFile(tree, h), ctx.AppPath(), {},
                         nullptr, error);
}

// The context and the tree are changed only after decoding and the side check both pass.
bool LoadIndexFile(AppContext& ctx, const std::string& path, TProjectTree& tree,
                   std::string* error) {
  std::string bytes;
  if (!ReadPrefix(path, bytes, error)) return false;
  TIndexFileData d;
  if (!DecodeIndexFile(bytes, d, error)) return false;
  const bool tenderMode = ctx.setInfo.TenderSide;
  uint8_t state = d.header.fileState;
  if (tenderMode && state == kFileStateBidProject) {
    if (error) *error = "招标状态不能打开投标工程";
    return false;
  }
  // On the bid side, any state other than the two bid states is stored as the bid-project state;
  // for example, 1 becomes kFileStateBidProject.
  if (!tenderMode && state != kFileStateBidProject && state != kFileStateBidFile)
    state = kFileStateBidProject;
  ctx.setInfo.FileState = state;
  ctx.settings.ProjectType = d.header.projectType;
  ctx.settings.IsOriginal = tenderMode ? d.header.tenderFlag : d.header.bidFlag;
  tree = std::move(d.tree);
  tree.focused = tree.Root();
  return true;
}

// Reads only as far as item 5, so damage later in the file does not stop the digest from being
// read.
bool ReadIndexPasswordDigest(const std::string& path, std::string& digest, std::string* error) {
  std::string bytes;
  if (!ReadPrefix(path, bytes, error)) return false;
  Reader r(bytes);
  // Skips the four header bytes; the ok() check below fails when the file is shorter than that.
  r.raw().Skip(4);
  if (!r.raw().ok() || !r.Str(digest, "工程密码")) {
    if (error) *error = r.error().empty() ? "索引文件不完整" : r.error();
    return false;
  }
  return true;
}

bool ReadIndexWatermarkCode(const std::string& path, std::string& code, std::string* error) {
  std::string bytes;
  if (!ReadPrefix(path, bytes, error)) return false;
  Reader r(bytes);
  r.raw().Skip(4);
  std::string skip;
  // Skips the five strings before the watermark: the two digests, the name and the two flag texts.
  // The loop stops at the first failure, and the check below reports it.
  for (int i = 0; i < 5; ++i)
    if (!r.raw().ok() || !r.Str(skip, "索引文件")) break;
  if (!r.raw().ok() || !r.Str(code, "水印码")) {
    if (error) *error = r.error().empty() ? "索引文件不完整" : r.error();
    return false;
  }
  return true;
}

}  // namespace tl
