/*
 * Maps byte-string keys to integer item indices and leaves the items to subclasses, which keep
 * them in vectors indexed by those indices. A key record sits in one of 128 buckets picked by the
 * low 7 bits of HashKeyBytes. SetItem goes through AllocIndex, which returns the key's existing
 * index, else the last freed index, else the next unused one. Delete drops the key record, has the
 * subclass blank that slot, and queues the index for reuse. An empty key throws
 * EHashInvalidKeyError in FindIndex, and therefore in AllocIndex and Delete.
 */
#include "tenderloom/checks/hashes2.h"

namespace tl {

uint32_t HashKeyBytes(std::string_view key) {
  uint32_t h = 305419888u;
  for (unsigned char c : key) {
    h = (h << 4) + c;
    // The top four bits are copied into bits 4 to 7 but not cleared. For "A", 305419888 shifted
    // left by 4 and plus 65 gives 0x23456741; its top bits 0x2 set bit 5, giving 0x23456761, which
    // falls in bucket 97.
    if (h & 0xF0000000u) h = h | ((h & 0xF0000000u) >> 24);
  }
  return h;
}

THash::THash() : buckets_(kBucketCount) {}

void THash::Clear() {
  ClearItems();
  freed_.clear();
  for (auto& b : buckets_) b.clear();
  nextIndex_ = 0;
}

size_t THash::Count() const {
  size_t n = 0;
  for (const auto& b : buckets_) n += b.size();
  return n;
}

int32_t THash::FindIndex(std::string_view key) const {
  if (key.empty()) throw EHashInvalidKeyError();
  uint32_t h = HashKeyBytes(key);
  // The stored hash is compared before the key bytes, so most non-matching records are rejected
  // without a string compare.
  for (const KeyRecord& r : buckets_[h & (kBucketCount - 1)])
    if (r.hash == h && r.key == key) return r.index;
  return -1;
}

int32_t THash::AllocIndex(std::string_view key) {
  int32_t found = FindIndex(key);
  if (found >= 0) return found;
  int32_t index;
  if (!freed_.empty()) {
    index = freed_.back();
    freed_.pop_back();
  } else {
    index = nextIndex_;
  }
  // A reused freed index is lower than nextIndex_, so this only raises the counter; nextIndex_
  // stays above every index ever handed out.
  if (index >= nextIndex_) nextIndex_ = index + 1;
  uint32_t h = HashKeyBytes(key);
  buckets_[h & (kBucketCount - 1)].push_back(KeyRecord{h, index, std::string(key)});
  return index;
}

bool THash::Delete(std::string_view key) {
  if (key.empty()) throw EHashInvalidKeyError();
  uint32_t h = HashKeyBytes(key);
  auto& bucket = buckets_[h & (kBucketCount - 1)];
  for (size_t i = 0; i < bucket.size(); ++i) {
    if (bucket[i].hash == h && bucket[i].key == key) {
      int32_t index = bucket[i].index;
      // The record is removed before the index is freed, so a later AllocIndex that reuses the
      // index cannot find this key.
      bucket.erase(bucket.begin() + static_cast<std::ptrdiff_t>(i));
      DeleteIndex(index);
      freed_.push_back(index);
      return true;
    }
  }
  return false;
}

// --- TStringHash ---
std::string TStringHash::GetItem(std::string_view Key) const {
  int32_t i = FindIndex(Key);
  // An index past the end of items_ reads as absent and gives "", the same as a missing key.
  return i >= 0 && size_t(i) < items_.size() ? items_[size_t(i)] : std::string();
}
void TStringHash::SetItem(std::string_view Key, std::string Value) {
  int32_t i = AllocIndex(Key);
  // Growing fills the gap with empty texts, so item positions keep matching the indices held in
  // the buckets.
  if (size_t(i) >= items_.size()) items_.resize(size_t(i) + 1);
  items_[size_t(i)] = std::move(Value);
}
void TStringHash::DeleteIndex(int32_t index) {
  // The slot is blanked, not removed; the vector keeps its length and the index waits in freed_.
  if (index >= 0 && size_t(index) < items_.size()) items_[size_t(index)].clear();
}
void TStringHash::MoveIndex(int32_t from, int32_t to) {
  if (from < 0 || to < 0 || size_t(from) >= items_.size()) return;
  if (size_t(to) >= items_.size()) items_.resize(size_t(to) + 1);
  items_[size_t(to)] = std::move(items_[size_t(from)]);
}
void TStringHash::TrimIndexes(int32_t count) {
  // This only shrinks; a count at or above the current size changes nothing.
  if (count >= 0 && size_t(count) < items_.size()) items_.resize(size_t(count));
}
void TStringHash::ClearItems() {
  items_.clear();
}
int32_t TStringHash::IndexMax() const {
  // Blanked slots still count here, so this is the highest slot ever filled and not yet trimmed,
  // not the number of live keys.
  return int32_t(items_.size()) - 1;
}

// --- TIntegerHash ---
void TIntegerHash::SetItem(std::string_view Key, int32_t Value) {
  int32_t i = AllocIndex(Key);
  if (size_t(i) >= items_.size()) items_.resize(size_t(i) + 1, 0);
  items_[size_t(i)] = Value;
}
bool TIntegerHash::Find(std::string_view Key, int32_t& Value) const {
  int32_t i = FindIndex(Key);
  if (i < 0 || size_t(i) >= items_.size()) {
    Value = 0;
    return false;
  }
  Value = items_[size_t(i)];
  return true;
}
void TIntegerHash::DeleteIndex(int32_t index) {
  // A deleted integer reads 0, the same value Find reports for a missing key.
  if (index >= 0 && size_t(index) < items_.size()) items_[size_t(index)] = 0;
}
void TIntegerHash::MoveIndex(int32_t from, int32_t to) {
  if (from < 0 || to < 0 || size_t(from) >= items_.size()) return;
  if (size_t(to) >= items_.size()) items_.resize(size_t(to) + 1, 0);
  items_[size_t(to)] = items_[size_t(from)];
}
void TIntegerHash::TrimIndexes(int32_t count) {
  if (count >= 0 && size_t(count) < items_.size()) items_.resize(size_t(count));
}
void TIntegerHash::ClearItems() {
  items_.clear();
}
int32_t TIntegerHash::IndexMax() const {
  return int32_t(items_.size()) - 1;
}

}  // namespace tl
