/*
 * Reads and checks the record sections of a project file and writes new ones. A section starts
 * with a 12-byte head, an Int64 total size and then an Int32 record count, followed by the
 * fixed-size records. For bill items a text area follows, with one entry per row (an Int32 length,
 * then the bytes). `SectionReader` validates the head and then upgrades each stored record to the
 * newest layout on demand. `CheckSectionStrict` additionally demands the exact bytes a current
 * writer produces, and `SectionWriter` produces them.
 */
#include "tenderloom/projectfiles/records_section.h"

#include <cstring>
#include <vector>

#include "tenderloom/base/text_codec.h"
#include <limits>

namespace tl {

namespace {

// Assembles the value byte by byte in little-endian order, so the result does not depend on the
// host's byte order; the caller must make sure that `off + 8` bytes exist.
int64_t ReadI64(std::string_view s, size_t off) {
  uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u |= uint64_t(static_cast<unsigned char>(s[off + i])) << (8 * i);
  return static_cast<int64_t>(u);
}
int32_t ReadI32(std::string_view s, size_t off) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= uint32_t(static_cast<unsigned char>(s[off + i])) << (8 * i);
  return static_cast<int32_t>(u);
}
void WriteI64(std::string& s, size_t off, int64_t v) {
  const uint64_t u = static_cast<uint64_t>(v);
  for (int i = 0; i < 8; ++i) s[off + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}
void WriteI32(std::string& s, size_t off, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) s[off + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}
void AppendI32(std::string& s, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

// Stores the message only when the caller asked for one, and returns false so that checks can end
// with `return Fail(...)`.
bool Fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

}  // namespace

bool SectionReader::Open(RecordTable table, int32_t storedVersion, std::string_view image,
                         std::string* error, GuidGenerator newGuid) {
  // Only the first 12 bytes go to the head check, along with the full size. `image_` is set
  // afterwards because `OpenHead` clears it, so a reader opened through `OpenHead` alone has a
  // head but no record bytes.
  if (!OpenHead(table, storedVersion, image.substr(0, kSectionHeadSize), int64_t(image.size()),
                error, std::move(newGuid)))
    return false;
  image_ = image;
  return true;
}

bool SectionReader::OpenHead(RecordTable table, int32_t storedVersion, std::string_view image,
                             int64_t imageSize, std::string* error, GuidGenerator newGuid) {
  // Resets every field first, so a failed open leaves a reader that has zero records and no
  // upgrader.
  table_ = table;
  image_ = {};
  count_ = 0;
  limit_ = 0;
  ownedUpgrader_.reset();
  upgrader_ = nullptr;
  const std::string what = std::string(RecordTableName(table)) + " section";
  // The version check and the upgrader are skipped here, so a section that was never written opens
  // even under a version the chain does not know.
  if (imageSize == 0) {
    // A section that was never written has no records, whatever version its entry carries.
    storedSize_ = SizeOfVersion(table, storedVersion);
    newest_ = false;
    return true;
  }
  if (!CheckStoredVersion(table, storedVersion, error)) return false;
  ownedUpgrader_ = std::make_unique<RecordUpgrader>(table, storedVersion, std::move(newGuid));
  upgrader_ = ownedUpgrader_.get();
  storedSize_ = upgrader_->StoredSize();
  // The newest flag compares layouts rather than version numbers, so a stored version that shares
  // the newest layout also counts as newest.
  newest_ = LayoutOfStoredVersion(table, storedVersion) ==
            LayoutOfStoredVersion(table, NewestVersion(table));
  if (imageSize < static_cast<int64_t>(kSectionHeadSize) || image.size() < kSectionHeadSize)
    return Fail(error, "The " + what + " is damaged: " + std::to_string(imageSize) +
                           " bytes are too few for its 12-byte head.");
  // The head's size covers the whole section, including the text area, which is why it may not
  // exceed the size given by the directory.
  const int64_t headSize = ReadI64(image, 0);
  const int32_t count = ReadI32(image, 8);
  if (headSize < static_cast<int64_t>(kSectionHeadSize) ||
      headSize > imageSize)
    return Fail(error, "The " + what + " is damaged: its head gives a size of " +
                           std::to_string(headSize) + " bytes, the directory " +
                           std::to_string(imageSize) + ".");
  if (count < 0)
    return Fail(error, "The " + what + " is damaged: negative record count " +
                           std::to_string(count) + ".");
  const int64_t room = headSize - static_cast<int64_t>(kSectionHeadSize);
  // Dividing the room instead of multiplying the count avoids overflow. For example, 800-byte
  // records with a head size of 2412 leave 2400 bytes, which allows at most 3 records, so a count
  // of 4 fails.
  if (static_cast<int64_t>(count) > room / static_cast<int64_t>(storedSize_))
    return Fail(error, "The " + what + " is damaged: " + std::to_string(count) + " records of " +
                           std::to_string(storedSize_) + " bytes do not fit into " +
                           std::to_string(headSize) + " bytes.");
  // `limit_` bounds later long-text reads, and it never exceeds the image size.
  limit_ = headSize;
  count_ = count;
  return true;
}

int64_t SectionReader::RecordPosition(int32_t i) const {
  return static_cast<int64_t>(kSectionHeadSize) + static_cast<int64_t>(i) * int64_t(storedSize_);
}

int64_t SectionReader::TextAreaPosition() const { return RecordPosition(count_); }

bool SectionReader::ReadRecordBytes(int32_t i, std::string& newest, std::string* error) {
  if (!upgrader_ || i < 0 || i >= count_)
    return Fail(error, "Record " + std::to_string(i) + " does not exist in the section.");
  // The stored bytes go through the upgrader's version chain, so callers always get the newest
  // layout at the newest size. The index check together with the count check in `OpenHead` keeps
  // the record inside the image.
  newest.resize(upgrader_->NewestSize());
  upgrader_->Convert(image_.data() + RecordPosition(i), newest.data());
  return true;
}

bool SectionReader::ReadLongText(int32_t textOffset, std::string& bytes,
                                 std::string* error) const {
  const int64_t area = TextAreaPosition();
  // Offsets count from the end of the last record. With `limit_` at 100 and `pos` at 90, the
  // length word must end by byte 94, and the text may then have at most 6 bytes.
  const int64_t pos = area + static_cast<int64_t>(textOffset);
  if (textOffset < 0 || pos + 4 > limit_)
    return Fail(error, "The bill-item section is damaged: a long text entry at offset " +
                           std::to_string(textOffset) + " lies outside the section.");
  const int32_t len = ReadI32(image_, static_cast<size_t>(pos));
  if (len < 0 || static_cast<int64_t>(len) > limit_ - pos - 4)
    return Fail(error, "The bill-item section is damaged: a long text of " + std::to_string(len) +
                           " bytes does not fit into the section.");
  bytes.assign(image_.data() + pos + 4, static_cast<size_t>(len));
  return true;
}

bool CheckSectionStrict(RecordTable table, int32_t storedVersion, std::string_view image,
                        std::string* error) {
  // An empty section is accepted without any of the checks below.
  if (image.empty()) return true;
  SectionReader reader;
  if (!reader.Open(table, storedVersion, image, error)) return false;
  const std::string what = std::string(RecordTableName(table)) + " section";
  if (!reader.IsNewestLayout())
    return Fail(error, "The " + what + " is stored in an older layout (version " +
                           std::to_string(storedVersion) + ").");
  // A strict section has no slack: its head must give exactly the section's size.
  if (ReadI64(image, 0) != static_cast<int64_t>(image.size()))
    return Fail(error, "The " + what + "'s head gives " + std::to_string(ReadI64(image, 0)) +
                           " bytes, the section has " + std::to_string(image.size()) + ".");
  const size_t size = NewestRecordSize(table);
  // Marks the bytes that some field describes; every byte left unmarked is padding and must be
  // zero.
  std::vector<bool> covered(size, false);
  for (const FieldDesc& f : RecordFields(table))
    for (size_t k = 0; k < FieldByteSize(f); ++k) covered[f.offset + k] = true;
  const bool bill = table == RecordTable::FBFX;
  int64_t nextText = 0;
  int32_t prevLevel = -1;
  for (int32_t i = 0; i < reader.Count(); ++i) {
    // Field offsets apply directly here because the layout was confirmed as the newest.
    const char* r = image.data() + reader.RecordPosition(i);
    const std::string at = "record " + std::to_string(i) + " of the " + what;
    for (size_t k = 0; k < size; ++k)
      if (!covered[k] && r[k] != 0)
        return Fail(error, at + ": pad byte " + std::to_string(k) + " is not zero.");
    for (const FieldDesc& f : RecordFields(table)) {
      const std::string field = at + ", field " + f.name;
      const char* p = r + f.offset;
      switch (f.kind) {
        case FieldKind::Guid: {
          bool null = true;
          // A row with the all-zero GUID fails, since every written row must carry its own GUID.
          for (int k = 0; k < 16; ++k) null = null && p[k] == 0;
          if (null) return Fail(error, field + ": the row has no GUID.");
          break;
        }
        case FieldKind::Bool:
          if (p[0] != 0 && p[0] != 1) return Fail(error, field + ": not a Boolean byte.");
          break;
        case FieldKind::ShortString:
        case FieldKind::Chars: {
          const bool shortString = f.kind == FieldKind::ShortString;
          const char* text = shortString ? p + 1 : p;
          size_t n;
          if (shortString) {
            n = static_cast<unsigned char>(p[0]);
            if (n > f.width) return Fail(error, field + ": length byte beyond the field.");
          } else {
            // A Chars text ends at the first zero byte, or fills the whole width when it has none.
            const void* z = std::memchr(p, 0, f.width);
            n = z ? static_cast<size_t>(static_cast<const char*>(z) - p) : f.width;
          }
          for (size_t k = n; k < f.width; ++k)
            if (text[k] != 0) return Fail(error, field + ": bytes after the text are not zero.");
          const std::string_view gbk(text, n);
          // The text must pass `GbkFitLength` unchanged for its own length and must survive
          // conversion to UTF-8 and back, byte for byte.
          if (GbkFitLength(gbk, n) != n || Utf8ToGbk(GbkToUtf8(gbk)) != gbk)
            return Fail(error, field + ": the text is not valid GBK.");
          break;
        }
        case FieldKind::Double:
          // Every Double whose name begins with "Reserved" must hold -1.0, the empty value.
          if (std::string_view(f.name).substr(0, 8) == "Reserved") {
            double v;
            std::memcpy(&v, p, 8);
            if (v != kEmptyDouble)
              return Fail(error, field + ": a field no writer sets must hold the empty value -1.");
          }
          break;
        case FieldKind::Int32:
          if (std::string_view(f.name) == "NodeLevel") {
            const int32_t level = ReadI32(image, size_t(p - image.data()));
            // Since `prevLevel` starts at -1, the first row must be at depth 0, and each later row
            // may go at most one level deeper than the row before it.
            if (level < 0 || level > prevLevel + 1)
              return Fail(error, field + ": depth " + std::to_string(level) + " after depth " +
                                     std::to_string(prevLevel) + ".");
            prevLevel = level;
          }
          break;
        case FieldKind::Byte: break;
      }
    }
    if (bill) {
      // The Int32 at byte 44 of a bill record is its offset into the text area. Entries must
      // follow one another with no gaps, each one taking 4 bytes plus its text.
      const int32_t offset = ReadI32(image, size_t(r - image.data()) + 44);
      if (offset != nextText)
        return Fail(error, at + ": its text entry lies at " + std::to_string(offset) +
                               " of the text area, not at " + std::to_string(nextText) + ".");
      std::string bytes;
      if (!reader.ReadLongText(offset, bytes, error)) return false;
      nextText += 4 + static_cast<int64_t>(bytes.size());
    }
  }
  // Records and texts together must reach exactly to the section's end; any bytes left over make
  // the section fail.
  const int64_t end = reader.TextAreaPosition() + (bill ? nextText : 0);
  if (end != static_cast<int64_t>(image.size()))
    return Fail(error, "The " + what + " has " + std::to_string(int64_t(image.size()) - end) +
                           " bytes beyond its records and texts.");
  return true;
}

SectionWriter::SectionWriter(RecordTable table) : table_(table) {
  // The head stays zero until `Finish` fills in the size and the count.
  out_.assign(kSectionHeadSize, '\0');
}

SectionWriter::SectionWriter(RecordTable table, std::string buffer)
    : table_(table), out_(std::move(buffer)) {
  // Takes over the buffer's storage to grow into but discards its contents, so the section starts
  // again from an empty head.
  out_.assign(kSectionHeadSize, '\0');
}

void SectionWriter::AddBytes(std::string_view newestRecord, std::string_view longText) {
  const size_t size = NewestRecordSize(table_);
  const size_t start = out_.size();
  // A record that is too long is cut to the newest size, and one that is too short is padded with
  // zeros.
  out_.append(newestRecord.substr(0, size));
  if (newestRecord.size() < size) out_.append(size - newestRecord.size(), '\0');
  Entered(start, longText);
}

void SectionWriter::Entered(size_t start, std::string_view longText) {
  // A row's text offset is the text area's length before its entry is added. For example, a first
  // text of 10 bytes sits at 0 and the next one at 14.
  if (table_ == RecordTable::FBFX) {
    // The entry of this row in the text area: Int32 length, then the bytes.
    WriteI32(out_, start + 44, static_cast<int32_t>(text_.size()));
    AppendI32(text_, static_cast<int32_t>(longText.size()));
    text_.append(longText);
  }
  ++count_;
}

void SectionWriter::Reserve(size_t records, size_t textBytes) {
  // The text-area reservation counts 4 length bytes per bill row plus the given text bytes; other
  // tables have no text area.
  const size_t textArea = table_ == RecordTable::FBFX ? records * 4 + textBytes : 0;
  out_.reserve(kSectionHeadSize + records * NewestRecordSize(table_) + textArea);
  if (table_ == RecordTable::FBFX) text_.reserve(textArea);
}

std::string SectionWriter::Finish() {
  std::string result = std::move(out_);
  result.append(text_);
  // The head's size is that of the whole result, including the text area, which is what the strict
  // check demands.
  WriteI64(result, 0, static_cast<int64_t>(result.size()));
  WriteI32(result, 8, count_);
  // Resets the writer to a fresh head, so it can build another section.
  out_.assign(kSectionHeadSize, '\0');
  text_.clear();
  count_ = 0;
  return result;
}

}  // namespace tl
