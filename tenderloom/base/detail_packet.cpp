/*
 * Turns a MemTable into a self-checking printable text and back. EncodeDetailPacket writes a
 * header (magic, version, flags, field count), one record per field (type code, size, name), then
 * the row count and each cell as a presence byte followed by its value. A CRC-32 of all those
 * bytes is appended, and the whole body is base64-encoded behind kPrefix. DecodeDetailPacket
 * undoes each step in reverse order and checks every count and length against the bytes left. It
 * builds into a local table, so `out` changes only on full success.
 */
#include "tenderloom/base/detail_packet.h"

#include <array>
#include <cstdint>
#include <stdexcept>

#include "tenderloom/base/byte_stream.h"
#include "tenderloom/base/text_codec.h"

namespace tl {

namespace {

// Both IsDetailPacket and DecodeDetailPacket test for this prefix before any base64 decoding is
// attempted.
constexpr std::string_view kPrefix = "TLDP1:";  // stored form: prefix + base64(body)
constexpr std::string_view kMagic = "TLDP";
constexpr uint16_t kVersion = 1;
constexpr uint32_t kMaxFields = 4096;
constexpr uint32_t kMaxNameBytes = 1024;
// Bounds rowCount * fieldCount before any row is appended, so a forged count cannot make the table
// grow without limit.
constexpr uint64_t kMaxCells = 4'000'000;  // guards memory against hostile counts

// Field type codes as stored; they never change meaning.
uint8_t TypeCode(FieldType t) {
  // These codes are the stored form and must stay in the same order as kTypes in TypeFromCode.
  switch (t) {
    case FieldType::String: return 0;
    case FieldType::Integer: return 1;
    case FieldType::LargeInt: return 2;
    case FieldType::Float: return 3;
    case FieldType::Boolean: return 4;
    case FieldType::DateTime: return 5;
    case FieldType::Memo: return 6;
  }
  // Reached only for a value outside the listed enumerators.
  return 0;
}

bool TypeFromCode(uint8_t c, FieldType& t) {
  static const FieldType kTypes[] = {FieldType::String,  FieldType::Integer, FieldType::LargeInt,
                                     FieldType::Float,   FieldType::Boolean, FieldType::DateTime,
                                     FieldType::Memo};
  // Codes 7 and above are rejected, so an unknown type fails the decode instead of being read with
  // a wrong cell layout.
  if (c >= sizeof kTypes / sizeof kTypes[0]) return false;
  t = kTypes[c];
  return true;
}

uint32_t Crc32(std::string_view bytes) {
  // Table-driven CRC-32 in its reflected form, with an all-ones start value and an all-ones final
  // XOR. The table is built once, on the first call.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64Encode(std::string_view in) {
  std::string out;
  // Four output characters per started group of three bytes. For example, 5 input bytes reserve (5
  // + 2) / 3 * 4 = 8.
  out.reserve((in.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    uint32_t v = (uint32_t(uint8_t(in[i])) << 16) | (uint32_t(uint8_t(in[i + 1])) << 8) |
                 uint8_t(in[i + 2]);
    out += kB64[v >> 18];
    out += kB64[(v >> 12) & 63];
    out += kB64[(v >> 6) & 63];
    out += kB64[v & 63];
  }
  // Leftover bytes after the whole groups. One byte gives two characters plus "==", and two bytes
  // give three characters plus "=".
  size_t rest = in.size() - i;
  if (rest == 1) {
    uint32_t v = uint32_t(uint8_t(in[i])) << 16;
    out += kB64[v >> 18];
    out += kB64[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    uint32_t v = (uint32_t(uint8_t(in[i])) << 16) | (uint32_t(uint8_t(in[i + 1])) << 8);
    out += kB64[v >> 18];
    out += kB64[(v >> 12) & 63];
    out += kB64[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

int B64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Strict: length a multiple of 4, only the alphabet, '=' padding only at the very end.
bool Base64Decode(std::string_view in, std::string& out) {
  if (in.size() % 4 != 0) return false;
  out.clear();
  out.reserve(in.size() / 4 * 3);
  for (size_t i = 0; i < in.size(); i += 4) {
    bool last = i + 4 == in.size();
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      char c = in[i + static_cast<size_t>(k)];
      // '=' is accepted only in the last group and only in its third or fourth position.
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      // Rejects a data character after padding, such as "AB=C".
      if (pad) return false;  // data after padding
      v[k] = B64Value(c);
      if (v[k] < 0) return false;
    }
    uint32_t n = (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12) | (uint32_t(v[2]) << 6) |
                 uint32_t(v[3]);
    out += char(n >> 16);
    // One pad means the group holds two bytes, and two pads mean it holds one.
    if (pad < 2) out += char((n >> 8) & 0xFF);
    if (pad < 1) out += char(n & 0xFF);
  }
  return true;
}

// Strips only space, tab, CR and LF from both ends, so pasted text with line breaks still decodes.
std::string_view TrimAscii(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}

// Always returns false, so a caller can write `return Fail(...)`.
bool Fail(std::string* error, const std::string& msg) {
  if (error) *error = "Not a valid detail packet: " + msg;
  return false;
}

}  // namespace

std::string EncodeDetailPacket(const MemTable& table) {
  std::string body;
  ByteWriter w(body);
  w.Bytes(kMagic);
  w.U16(kVersion);
  // The decoder rejects any nonzero value here.
  w.U16(0);  // flags, none defined
  const auto& fields = table.Fields();
  w.U32(static_cast<uint32_t>(fields.size()));
  for (const FieldDef& f : fields) {
    w.U8(TypeCode(f.type));
    w.I32(f.size);
    w.LenPrefixed32(f.name);
  }
  w.U32(static_cast<uint32_t>(table.RowCount()));
  for (size_t r = 0; r < table.RowCount(); ++r) {
    for (size_t c = 0; c < fields.size(); ++c) {
      const Value& v = table.Get(r, static_cast<int>(c));
      // Presence byte 0 marks an empty or null cell, with no value bytes after it. Otherwise 1 is
      // written and the value follows.
      if (v.IsEmptyOrNull()) {
        w.U8(0);
        continue;
      }
      w.U8(1);
      switch (fields[c].type) {
        case FieldType::String:
        case FieldType::Memo: w.LenPrefixed32(v.AsText()); break;
        // Integer is stored in 4 bytes and LargeInt in 8. DateTime shares the double layout of
        // Float.
        case FieldType::Integer: w.I32(static_cast<int32_t>(v.AsInt64())); break;
        case FieldType::LargeInt: w.I64(v.AsInt64()); break;
        case FieldType::Float:
        case FieldType::DateTime: w.F64(v.AsDouble()); break;
        case FieldType::Boolean: w.U8(v.AsBool() ? 1 : 0); break;
      }
    }
  }
  // The CRC covers every body byte written before it, and it is encoded as part of the body.
  w.U32(Crc32(body));
  std::string out(kPrefix);
  out += Base64Encode(body);
  return out;
}

bool IsDetailPacket(std::string_view bytes) {
  bytes = TrimAscii(bytes);
  // The prefix alone, with nothing after it, does not count as a packet.
  return bytes.size() > kPrefix.size() && bytes.substr(0, kPrefix.size()) == kPrefix;
}

bool DecodeDetailPacket(std::string_view bytes, MemTable& out, std::string* error) {
  std::string_view text = TrimAscii(bytes);
  if (text.empty()) return Fail(error, "the text is empty");
  if (text.size() < kPrefix.size() || text.substr(0, kPrefix.size()) != kPrefix)
    return Fail(error, "it does not start with " + std::string(kPrefix));
  std::string body;
  if (!Base64Decode(text.substr(kPrefix.size()), body))
    return Fail(error, "its base64 text is damaged");
  // The smallest body is 20 bytes: 4 of magic, 2 of version, 2 of flags, 4 of field count, 4 of
  // row count and a 4-byte CRC.
  if (body.size() < kMagic.size() + 2 + 2 + 4 + 4 + 4)
    return Fail(error, "it is truncated");
  // The CRC is checked over everything but the last four bytes before any field is parsed, so
  // altered data fails here.
  std::string_view payload(body.data(), body.size() - 4);
  ByteReader crcReader(std::string_view(body).substr(body.size() - 4));
  if (crcReader.U32() != Crc32(payload)) return Fail(error, "its checksum does not match");

  ByteReader r(payload);
  if (r.Bytes(kMagic.size()) != kMagic) return Fail(error, "wrong magic");
  uint16_t version = r.U16();
  if (version != kVersion)
    return Fail(error, "version " + std::to_string(version) + " is not supported");
  if (r.U16() != 0) return Fail(error, "unknown flags");
  uint32_t fieldCount = r.U32();
  if (!r.ok()) return Fail(error, "it is truncated");
  if (fieldCount > kMaxFields) return Fail(error, "too many fields");

  MemTable table;
  try {
    for (uint32_t i = 0; i < fieldCount; ++i) {
      uint8_t code = r.U8();
      int32_t size = r.I32();
      // Both reads happen before any validation, so a short record is reported as truncated rather
      // than as a bad value.
      if (!r.ok()) return Fail(error, "field definitions are truncated");
      std::string name = r.LenPrefixed32();
      if (!r.ok()) return Fail(error, "field definitions are truncated");
      FieldType type;
      if (!TypeFromCode(code, type)) return Fail(error, "unknown field type " + std::to_string(code));
      if (size < 0) return Fail(error, "negative field size");
      if (name.empty() || name.size() > kMaxNameBytes) return Fail(error, "bad field name");
      // Names must be unique, since a duplicate would make FieldIndex ambiguous.
      if (table.FieldIndex(name) >= 0) return Fail(error, "field " + name + " appears twice");
      table.AddField(std::move(name), type, size);
    }
    uint32_t rowCount = r.U32();
    if (!r.ok()) return Fail(error, "the row count is missing");
    // Every cell takes at least its presence byte.
    uint64_t cells = uint64_t(rowCount) * fieldCount;
    // Each cell needs at least its presence byte. For example, 1000 rows with 13 fields need at
    // least 13000 bytes left, or the decode fails before appending any row.
    if (cells > r.remaining() || cells > kMaxCells)
      return Fail(error, "the row count exceeds the data");
    // With no fields the cell count is 0 and passes the check above, so rows without fields are
    // caught here.
    if (fieldCount == 0 && rowCount != 0) return Fail(error, "rows without fields");
    const auto& fields = table.Fields();
    for (uint32_t row = 0; row < rowCount; ++row) {
      size_t at = table.Append();
      for (size_t c = 0; c < fields.size(); ++c) {
        uint8_t present = r.U8();
        if (!r.ok()) return Fail(error, "rows are truncated");
        // A null cell is never Set, so it keeps whatever Append gave it.
        if (present == 0) continue;  // null
        if (present != 1) return Fail(error, "bad cell marker");
        Value v;
        switch (fields[c].type) {
          case FieldType::String:
          case FieldType::Memo: v = Value(r.LenPrefixed32()); break;
          case FieldType::Integer: v = Value(r.I32()); break;
          case FieldType::LargeInt: v = Value(r.I64()); break;
          case FieldType::Float: v = Value(r.F64()); break;
          case FieldType::DateTime: v = Value::DateTime(r.F64()); break;
          case FieldType::Boolean: {
            uint8_t b = r.U8();
            // The range is checked only after a successful read. A failed read is caught by the
            // check after the switch.
            if (r.ok() && b > 1) return Fail(error, "bad Boolean value");
            v = Value(b == 1);
            break;
          }
        }
        if (!r.ok()) return Fail(error, "rows are truncated");
        table.Set(at, static_cast<int>(c), std::move(v));
      }
    }
  } catch (const std::exception& e) {
    return Fail(error, e.what());
  }
  // The row data must end exactly at the CRC.
  if (r.remaining() != 0) return Fail(error, "unexpected bytes after the rows");
  out = std::move(table);
  return true;
}

// Only the string fields are given a size.
void CreateDetailFields(MemTable& t) {
  t.AddField("Code", FieldType::Integer);
  t.AddField("Name", FieldType::String, 255);
  t.AddField("aCode", FieldType::String, 255);
  t.AddField("SPEC", FieldType::String, 50);
  t.AddField("unit", FieldType::String, 50);
  t.AddField("unitprice", FieldType::Float);
  t.AddField("Amount", FieldType::Float);
  t.AddField("SumPrice", FieldType::Float);
  t.AddField("More", FieldType::String, 255);
  t.AddField("SectionUnitCount", FieldType::Integer);
  t.AddField("Type", FieldType::String, 6);
  t.AddField("Limited", FieldType::Float);
  t.AddField("SumLimited", FieldType::Float);
}

}  // namespace tl
