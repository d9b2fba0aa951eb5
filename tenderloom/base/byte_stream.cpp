/*
 * ByteReader walks a buffer it does not own, reading little-endian numbers, blocks and strings at
 * a moving position. Its first failed read clears ok_ and records error_ in words; after that
 * every read returns zero or empty and the position stays put, so a caller can check once at the
 * end. ByteWriter appends the same encodings to a caller's string, so what it writes ByteReader
 * reads back. Text fields are cut to fit with GbkFitLength and padded with zero bytes.
 */
#include "tenderloom/base/byte_stream.h"

#include <cstring>
#include <type_traits>

#include "tenderloom/base/text_codec.h"

namespace tl {
namespace {

// Builds the value least significant byte first in an unsigned integer of T's size, then copies
// the bits into T, so signed and floating types come out the same on any host byte order; bytes 01
// 02 give a uint16_t of 0x0201, or 513.
template <class T>
T LoadLE(const unsigned char* p) {
  using U = std::conditional_t<sizeof(T) == 1, uint8_t,
            std::conditional_t<sizeof(T) == 2, uint16_t,
            std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
  U u = 0;
  for (size_t i = 0; i < sizeof(T); ++i) u |= static_cast<U>(static_cast<U>(p[i]) << (8 * i));
  T v;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

// The mirror of LoadLE: T's bits are copied into an unsigned integer of its size and pushed out
// lowest byte first.
template <class T>
void StoreLE(std::string& out, T v) {
  using U = std::conditional_t<sizeof(T) == 1, uint8_t,
            std::conditional_t<sizeof(T) == 2, uint16_t,
            std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
  U u;
  std::memcpy(&u, &v, sizeof u);
  for (size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

}  // namespace

// A null pointer gives size 0, so every read fails instead of touching memory.
ByteReader::ByteReader(const void* data, size_t size)
    : data_(static_cast<const unsigned char*>(data)), size_(data ? size : 0) {}

ByteReader::ByteReader(std::string_view bytes) : ByteReader(bytes.data(), bytes.size()) {}

// Every read goes through Take. It hands back a pointer to n bytes and moves past them, or fails
// with the offset and sizes in error_, leaving *p null and the position unchanged.
bool ByteReader::Take(size_t n, const char* what, const unsigned char** p) {
  *p = nullptr;
  if (!ok_) return false;
  if (n > remaining()) {
    ok_ = false;
    error_ = std::string("reading ") + what + " of " + std::to_string(n) + " bytes at offset " +
             std::to_string(pos_) + " runs past the end of the data (" + std::to_string(size_) +
             " bytes)";
    return false;
  }
  *p = data_ + pos_;
  pos_ += n;
  return true;
}

void ByteReader::Seek(size_t pos) {
  if (!ok_) return;
  if (pos > size_) {
    ok_ = false;
    error_ = "seek to offset " + std::to_string(pos) + " beyond the end of the data (" +
             std::to_string(size_) + " bytes)";
    return;
  }
  pos_ = pos;
}

void ByteReader::Skip(size_t n) {
  const unsigned char* p;
  Take(n, "skip", &p);
}

// Each reader returns T{} (zero) when too few bytes remain.
#define TL_READ(Name, T, what)           \
  T ByteReader::Name() {                 \
    const unsigned char* p;              \
    if (!Take(sizeof(T), what, &p)) return T{}; \
    return LoadLE<T>(p);                 \
  }
TL_READ(U8, uint8_t, "a byte")
TL_READ(U16, uint16_t, "a 16-bit integer")
TL_READ(I16, int16_t, "a 16-bit integer")
TL_READ(U32, uint32_t, "a 32-bit integer")
TL_READ(I32, int32_t, "a 32-bit integer")
TL_READ(I64, int64_t, "a 64-bit integer")
TL_READ(U64, uint64_t, "a 64-bit integer")
TL_READ(F32, float, "a single")
TL_READ(F64, double, "a double")
#undef TL_READ

std::string ByteReader::Bytes(size_t n) {
  const unsigned char* p;
  if (!Take(n, "a block", &p)) return {};
  return std::string(reinterpret_cast<const char*>(p), n);
}

std::string ByteReader::LenPrefixed32() {
  const size_t at = pos_;
  // `at` keeps the offset of the length field itself, so the error names where the bad length was
  // read.
  const int32_t n = I32();
  if (!ok_) return {};
  if (n < 0) {
    ok_ = false;
    error_ = "negative string length " + std::to_string(n) + " at offset " + std::to_string(at);
    return {};
  }
  const unsigned char* p;
  if (!Take(static_cast<size_t>(n), "a length-prefixed string", &p)) return {};
  return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
}

std::string ByteReader::ShortString(size_t capacity) {
  const unsigned char* p;
  // Always consumes capacity + 1 bytes, the length byte and the whole field. A length byte above
  // capacity is clamped: with capacity 10, a length of 20 gives 10 characters.
  if (!Take(capacity + 1, "a short string", &p)) return {};
  size_t len = p[0];
  if (len > capacity) len = capacity;
  return std::string(reinterpret_cast<const char*>(p + 1), len);
}

std::string ByteReader::FixedChars(size_t n) {
  const unsigned char* p;
  if (!Take(n, "a fixed character field", &p)) return {};
  // The text ends at the first zero byte, or fills all n bytes when there is none.
  const void* nul = std::memchr(p, 0, n);
  const size_t len = nul ? static_cast<size_t>(static_cast<const unsigned char*>(nul) - p) : n;
  return std::string(reinterpret_cast<const char*>(p), len);
}

ByteWriter::ByteWriter(std::string& out) : out_(out) {}

void ByteWriter::U8(uint8_t v) { StoreLE(out_, v); }
void ByteWriter::U16(uint16_t v) { StoreLE(out_, v); }
void ByteWriter::I16(int16_t v) { StoreLE(out_, v); }
void ByteWriter::U32(uint32_t v) { StoreLE(out_, v); }
void ByteWriter::I32(int32_t v) { StoreLE(out_, v); }
void ByteWriter::I64(int64_t v) { StoreLE(out_, v); }
void ByteWriter::U64(uint64_t v) { StoreLE(out_, v); }
void ByteWriter::F32(float v) { StoreLE(out_, v); }
void ByteWriter::F64(double v) { StoreLE(out_, v); }
void ByteWriter::Bytes(std::string_view bytes) { out_.append(bytes); }

void ByteWriter::LenPrefixed32(std::string_view bytes) {
  // Lengths above Int32 cannot be stored; such a block is cut rather than given a wrong length.
  const size_t n = bytes.size() > 0x7FFFFFFF ? 0x7FFFFFFF : bytes.size();
  I32(static_cast<int32_t>(n));
  out_.append(bytes.substr(0, n));
}

void ByteWriter::ShortString(size_t capacity, std::string_view gbk) {
  // The length must fit in the single length byte, so at most 255 bytes are kept even when the
  // field is wider. The field is always capacity + 1 bytes, which is what ByteReader::ShortString
  // consumes.
  const size_t limit = capacity < 255 ? capacity : 255;
  const size_t len = GbkFitLength(gbk, limit);
  U8(static_cast<uint8_t>(len));
  out_.append(gbk.substr(0, len));
  out_.append(capacity - len, '\0');
}

void ByteWriter::FixedChars(size_t n, std::string_view gbk) {
  // Always exactly n bytes: the text GbkFitLength lets through, then zeros.
  const size_t len = GbkFitLength(gbk, n);
  out_.append(gbk.substr(0, len));
  out_.append(n - len, '\0');
}

void ByteWriter::Zeros(size_t n) { out_.append(n, '\0'); }

}  // namespace tl
