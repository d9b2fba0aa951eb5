#pragma once
// Hash tables with a fixed 128 buckets: THash keeps the key records, subclasses keep the items
// (texts in TStringHash, 32-bit integers in TIntegerHash). Keys are byte strings hashed as
// given (callers pass GBK where the bytes of a text matter); key comparison is exact.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tl {

class EHashError : public std::runtime_error {
 public:
  explicit EHashError(const std::string& what) : std::runtime_error(what) {}
};
class EHashInvalidKeyError : public EHashError {
 public:
  EHashInvalidKeyError() : EHashError("Key cannot be an empty string") {}
};

// The key hash shared by the hash tables and the member names of the rule object model:
// h = 305419888; per byte c: h = (h shl 4) + c; when the top four bits are set,
// h = h or ((h and $F0000000) shr 24); unsigned 32-bit arithmetic.
uint32_t HashKeyBytes(std::string_view key);

class THash {
 public:
  static constexpr uint32_t kBucketCount = 128;
  THash();
  virtual ~THash() = default;
  // Empties items, freed indices and buckets.
  void Clear();
  // Removes a key; its item index is freed for reuse (last freed first). False when absent.
  bool Delete(std::string_view key);
  size_t Count() const;

 protected:
  struct KeyRecord {
    uint32_t hash;
    int32_t index;
    std::string key;
  };
  // Index of the item stored under key, or -1. Throws EHashInvalidKeyError for "".
  int32_t FindIndex(std::string_view key) const;
  // Index for key: the existing one, else a new one (freed indices first, else IndexMax()+1).
  int32_t AllocIndex(std::string_view key);

  // Item operations of the subclass.
  virtual void DeleteIndex(int32_t index) = 0;
  virtual void MoveIndex(int32_t from, int32_t to) = 0;
  virtual void TrimIndexes(int32_t count) = 0;
  virtual void ClearItems() = 0;
  virtual int32_t IndexMax() const = 0;  // highest index in use, -1 when none

 private:
  std::vector<std::vector<KeyRecord>> buckets_;
  std::vector<int32_t> freed_;
  int32_t nextIndex_ = 0;
};

class TStringHash : public THash {
 public:
  // The text stored under Key, "" when absent.
  std::string GetItem(std::string_view Key) const;
  void SetItem(std::string_view Key, std::string Value);

 protected:
  void DeleteIndex(int32_t index) override;
  void MoveIndex(int32_t from, int32_t to) override;
  void TrimIndexes(int32_t count) override;
  void ClearItems() override;
  int32_t IndexMax() const override;

 private:
  std::vector<std::string> items_;
};

class TIntegerHash : public THash {
 public:
  void SetItem(std::string_view Key, int32_t Value);
  // False and 0 when absent.
  bool Find(std::string_view Key, int32_t& Value) const;

 protected:
  void DeleteIndex(int32_t index) override;
  void MoveIndex(int32_t from, int32_t to) override;
  void TrimIndexes(int32_t count) override;
  void ClearItems() override;
  int32_t IndexMax() const override;

 private:
  std::vector<int32_t> items_;
};

}  // namespace tl
