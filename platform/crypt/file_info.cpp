/*
 * Reads, writes and strips the tagged records that sit at the end of a file. ReadOne parses one
 * record backwards from a given end offset, choosing the kind by its trailing magic.
 * ReadFileInfoRecords repeats that from the file's end, using each record's start as the next end.
 * RemoveFileInfoRecord splices one of those records out by its offset and size. The two encoders
 * build exactly the byte layouts that ReadOne accepts, with every integer little-endian.
 */
#include "platform/crypt/file_info.h"

namespace tl::crypt {

namespace {

// The byte at `at` is the lowest. Callers must already have checked that four bytes from `at` lie
// inside `b`.
uint32_t ReadU32(std::string_view b, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

// Lowest byte first, the mirror of ReadU32; e.g. 5 becomes 05 00 00 00.
void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

bool IsValidTag(std::string_view tag) {
  return !tag.empty() && tag.size() <= kMaxTagLength && tag.find('\0') == std::string_view::npos;
}

namespace {

// The record that ends at `end`, if a whole one does.
bool ReadOne(std::string_view b, size_t end, FileInfoRecord& r) {
  // Both magics have the same length, so one size serves to pick the kind from the last bytes
  // before `end`.
  const size_t magic = kFileInfoMagic.size();
  if (end < magic) return false;
  const std::string_view m = b.substr(end - magic, magic);
  if (m == kFileInfoMagic) {
    // E.g. v1 fixed part: 260 info + 4 length + magic; with an 8-byte magic and an 8-byte tag the
    // record is 280 bytes and starts at end - 280.
    const size_t fixed = kFileInfoSize + 4 + magic;
    if (end < fixed) return false;
    const uint32_t tagLength = ReadU32(b, end - magic - 4);
    // `end - fixed` cannot wrap because `end >= fixed` was checked just above; the tag must fit
    // before the info.
    if (tagLength == 0 || tagLength > kMaxTagLength || end - fixed < tagLength) return false;
    r.offset = end - fixed - tagLength;
    r.tag = std::string(b.substr(r.offset, tagLength));
    r.info = std::string(b.substr(r.offset + tagLength, kFileInfoSize));
    r.sealed = false;
  } else if (m == kSealedFileInfoMagic) {
    // The fixed tail after the signature: algorithm byte, three zero bytes, three u32 lengths and
    // the magic.
    const size_t tailSize = 1 + 3 + 4 + 4 + 4 + magic;  // algorithm .. magic
    if (end < tailSize + kFileInfoSize) return false;
    const size_t tail = end - tailSize;
    const uint32_t certLength = ReadU32(b, tail + 4);
    const uint32_t sigLength = ReadU32(b, tail + 8);
    const uint32_t tagLength = ReadU32(b, tail + 12);
    // The three bytes after the algorithm must be zero, or the bytes are not taken as a record.
    if (b.substr(tail + 1, 3) != std::string_view("\0\0\0", 3)) return false;
    if (certLength == 0 || certLength > kMaxSealCertificate || sigLength == 0 ||
        sigLength > kMaxSealSignature || tagLength == 0 || tagLength > kMaxTagLength)
      return false;
    // The sum is at most 255 + 260 + 16384 + 4096 after the bounds above, so it cannot overflow.
    const size_t body = size_t{tagLength} + kFileInfoSize + certLength + sigLength;
    if (tail < body) return false;
    r.offset = tail - body;
    r.tag = std::string(b.substr(r.offset, tagLength));
    r.info = std::string(b.substr(r.offset + tagLength, kFileInfoSize));
    r.sealCertificate = std::string(b.substr(r.offset + tagLength + kFileInfoSize, certLength));
    r.sealSignature =
        std::string(b.substr(r.offset + tagLength + kFileInfoSize + certLength, sigLength));
    r.sealAlgorithm = static_cast<uint8_t>(b[tail]);
    r.sealed = true;
  } else {
    return false;
  }
  // The size runs from the record's start to `end`, magic included. The tag is checked again
  // because the lengths alone do not exclude a NUL inside it.
  r.size = end - r.offset;
  return IsValidTag(r.tag);
}

}  // namespace

std::vector<FileInfoRecord> ReadFileInfoRecords(std::string_view fileBytes) {
  std::vector<FileInfoRecord> out;
  size_t end = fileBytes.size();
  while (out.size() < kMaxFileInfoRecords) {
    FileInfoRecord r;
    if (!ReadOne(fileBytes, end, r)) break;
    // A tag already met nearer the end: the nearer record is the one that counts (the remover
    // and the key checks take it), so the chain is not followed past an older one of that tag.
    bool repeated = false;
    for (const auto& seen : out) repeated = repeated || seen.tag == r.tag;
    if (repeated) break;
    // The next record, if any, must end exactly where this one begins.
    end = r.offset;
    out.push_back(std::move(r));
  }
  return out;
}

std::string EncodeFileInfoRecord(std::string_view tag, std::string_view info) {
  std::string out;
  // An empty result signals bad input; a valid record is never empty.
  if (!IsValidTag(tag) || info.size() != kFileInfoSize) return out;
  out.reserve(tag.size() + kFileInfoSize + 4 + kFileInfoMagic.size());
  out.append(tag);
  out.append(info);
  PutU32(out, static_cast<uint32_t>(tag.size()));
  out.append(kFileInfoMagic);
  return out;
}

std::string EncodeSealedFileInfoRecord(std::string_view tag, std::string_view info,
                                       std::string_view certificate, uint8_t algorithm,
                                       std::string_view signature) {
  std::string out;
  if (!IsValidTag(tag) || info.size() != kFileInfoSize || certificate.empty() ||
      certificate.size() > kMaxSealCertificate || signature.empty() ||
      signature.size() > kMaxSealSignature)
    return out;
  out.append(tag);
  out.append(info);
  out.append(certificate);
  out.append(signature);
  // The order matches ReadOne's tail offsets: algorithm at tail, certificate length at tail+4,
  // signature length at tail+8, tag length at tail+12.
  out.push_back(static_cast<char>(algorithm));
  out.append(3, '\0');
  PutU32(out, static_cast<uint32_t>(certificate.size()));
  PutU32(out, static_cast<uint32_t>(signature.size()));
  PutU32(out, static_cast<uint32_t>(tag.size()));
  out.append(kSealedFileInfoMagic);
  return out;
}

// Only the last bytes are compared, position by position, against each magic. An intact magic
// (zero differences) also returns true.
bool EndsLikeADamagedRecord(std::string_view fileBytes) {
  const size_t n = kFileInfoMagic.size();
  if (fileBytes.size() < n) return false;
  const std::string_view end = fileBytes.substr(fileBytes.size() - n);
  for (std::string_view magic : {kFileInfoMagic, kSealedFileInfoMagic}) {
    int differ = 0;
    for (size_t i = 0; i < n; ++i) differ += end[i] != magic[i] ? 1 : 0;
    if (differ <= 2) return true;
  }
  return false;
}

std::string RemoveFileInfoRecord(std::string_view fileBytes, std::string_view tag, bool* removed) {
  if (removed) *removed = false;
  const auto records = ReadFileInfoRecords(fileBytes);
  for (const auto& r : records) {
    // Takes the record nearest the end, which is the only one per tag that ReadFileInfoRecords
    // returns.
    if (r.tag != tag) continue;
    if (removed) *removed = true;
    // The bytes before the record plus the bytes after it; records nearer the end move down but
    // keep their bytes.
    std::string out(fileBytes.substr(0, r.offset));
    out.append(fileBytes.substr(r.offset + r.size));
    return out;
  }
  // With no match, the result is an unchanged copy of the input.
  return std::string(fileBytes);
}

}  // namespace tl::crypt
