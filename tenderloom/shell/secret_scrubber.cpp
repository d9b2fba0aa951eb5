/*
 * Masks secrets in a text in two passes. First every stored secret text is replaced by "******",
 * longest secrets first. Then every run of 32 or more hex digits left in the result becomes a
 * single "******".
 */
#include "tenderloom/shell/secret_scrubber.h"

#include <algorithm>

namespace tl {

namespace {
constexpr const char* kMask = "******";
constexpr size_t kDigestMinLength = 32;

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
}  // namespace

void SecretScrubber::AddSecret(std::string secret) {
  if (secret.size() < 4) return;
  // A duplicate is dropped before sorting, so Scrub searches for each secret text once.
  if (std::find(secrets_.begin(), secrets_.end(), secret) != secrets_.end()) return;
  secrets_.push_back(std::move(secret));
  // Longer secrets first, so a secret containing another is masked whole.
  std::sort(secrets_.begin(), secrets_.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::string SecretScrubber::Scrub(std::string_view text) const {
  std::string s(text);
  for (const std::string& secret : secrets_) {
    size_t pos = 0;
    while ((pos = s.find(secret, pos)) != std::string::npos) {
      s.replace(pos, secret.size(), kMask);
      // Steps past the six-character mask just inserted, so the search goes on after it.
      pos += 6;
    }
  }
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t j = i;
    while (j < s.size() && IsHex(s[j])) ++j;
    // Example: a 40-digit hex run becomes one "******", while a 31-digit run stays as written. A
    // run counts wherever it stands, even inside a longer word.
    if (j - i >= kDigestMinLength) {
      out += kMask;
      i = j;
    } else if (j > i) {
      out.append(s, i, j - i);
      i = j;
    } else {
      out += s[i++];
    }
  }
  return out;
}

}  // namespace tl
