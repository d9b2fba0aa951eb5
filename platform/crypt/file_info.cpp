#include "platform/crypt/file_info.h"

namespace tl::crypt {

namespace {

uint32_t ReadU32(std::string_view b, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

bool IsValidTag(std::string_view tag) {
  return !tag.empty() && tag.size() <= kMaxTagLength && tag.find('\0') == std::string_view::npos;
}

std::vector<FileInfoRecord> ReadFileInfoRecords(std::string_view fileBytes) {
  std::vector<FileInfoRecord> out;
  size_t end = fileBytes.size();
  const size_t fixed = kFileInfoSize + 4 + kFileInfoMagic.size();
  while (out.size() < kMaxFileInfoRecords && end >= fixed) {
    if (fileBytes.substr(end - kFileInfoMagic.size(), kFileInfoMagic.size()) != kFileInfoMagic)
      break;
    const uint32_t tagLength = ReadU32(fileBytes, end - kFileInfoMagic.size() - 4);
    if (tagLength == 0 || tagLength > kMaxTagLength || end - fixed < tagLength) break;
    const size_t start = end - fixed - tagLength;
    FileInfoRecord r;
    r.tag = std::string(fileBytes.substr(start, tagLength));
    if (!IsValidTag(r.tag)) break;
    r.info = std::string(fileBytes.substr(start + tagLength, kFileInfoSize));
    r.offset = start;
    r.size = end - start;
    out.push_back(std::move(r));
    end = start;
  }
  return out;
}

std::string EncodeFileInfoRecord(std::string_view tag, std::string_view info) {
  std::string out;
  if (!IsValidTag(tag) || info.size() != kFileInfoSize) return out;
  out.reserve(tag.size() + kFileInfoSize + 4 + kFileInfoMagic.size());
  out.append(tag);
  out.append(info);
  PutU32(out, static_cast<uint32_t>(tag.size()));
  out.append(kFileInfoMagic);
  return out;
}

std::string RemoveFileInfoRecord(std::string_view fileBytes, std::string_view tag, bool* removed) {
  if (removed) *removed = false;
  const auto records = ReadFileInfoRecords(fileBytes);
  for (const auto& r : records) {
    if (r.tag != tag) continue;
    if (removed) *removed = true;
    std::string out(fileBytes.substr(0, r.offset));
    out.append(fileBytes.substr(r.offset + r.size));
    return out;
  }
  return std::string(fileBytes);
}

}  // namespace tl::crypt
