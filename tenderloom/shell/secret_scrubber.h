#pragma once
// Keeps secrets out of the log and the error records: known secret texts (passwords and keys
// from the settings) and anything that looks like a digest (a run of 32 or more hex digits)
// are replaced by "******" before a line is written.
#include <string>
#include <string_view>
#include <vector>

namespace tl {

class SecretScrubber {
 public:
  // Remembers a secret text; empty texts and texts shorter than 4 bytes are ignored (they would
  // blank out ordinary words).
  void AddSecret(std::string secret);
  std::string Scrub(std::string_view text) const;

 private:
  std::vector<std::string> secrets_;
};

}  // namespace tl
