#pragma once
// Little-endian, bounds-checked reading and writing of binary records.
// A reader never reads outside its buffer: on an overrun it turns !ok(), remembers where,
// and every later read returns 0 / empty.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tl {

class ByteReader {
 public:
  ByteReader(const void* data, size_t size);
  explicit ByteReader(std::string_view bytes);

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  size_t pos() const { return pos_; }
  size_t size() const { return size_; }
  size_t remaining() const { return pos_ <= size_ ? size_ - pos_ : 0; }

  // Moving past the end fails the reader.
  void Seek(size_t pos);
  void Skip(size_t n);

  uint8_t U8();
  uint16_t U16();
  int16_t I16();
  uint32_t U32();
  int32_t I32();
  int64_t I64();
  uint64_t U64();
  float F32();
  double F64();

  std::string Bytes(size_t n);
  // Int32 length, then that many bytes. A negative length or one beyond the data fails.
  std::string LenPrefixed32();
  // ShortString[capacity]: a length byte, then `capacity` bytes. The length is clamped to
  // `capacity`; all capacity bytes are consumed.
  std::string ShortString(size_t capacity);
  // Char[n]: n bytes; the text ends at the first NUL.
  std::string FixedChars(size_t n);

 private:
  bool Take(size_t n, const char* what, const unsigned char** p);
  const unsigned char* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
  std::string error_;
};

class ByteWriter {
 public:
  explicit ByteWriter(std::string& out);  // appends to `out`

  void U8(uint8_t v);
  void U16(uint16_t v);
  void I16(int16_t v);
  void U32(uint32_t v);
  void I32(int32_t v);
  void I64(int64_t v);
  void U64(uint64_t v);
  void F32(float v);
  void F64(double v);
  void Bytes(std::string_view bytes);
  // Int32 length then the bytes.
  void LenPrefixed32(std::string_view bytes);
  // Length byte, then the text cut with FitGbk to min(capacity, 255), zero padded to capacity.
  void ShortString(size_t capacity, std::string_view gbk);
  // The text cut with FitGbk to n, zero padded to n bytes.
  void FixedChars(size_t n, std::string_view gbk);
  void Zeros(size_t n);
  size_t size() const { return out_.size(); }

 private:
  std::string& out_;
};

}  // namespace tl
