
/*
 * Trims text at both ends with two different byte sets, and shortens a long UTF-8 name by keeping
 * its start and end around one ellipsis character, cutting only where a character starts.
 */
#include "tenderloom/base/text_util.h"

#include <vector>

namespace tl {

std::string TrimControlsAndSpaces(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

std::string TrimWhitespace(std::string_view s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  // Empty or all-whitespace text ends here, so e below is only sought when a kept byte exists.
  if (b == std::string_view::npos) return {};
  const size_t e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

std::string ShortenedInMiddle(std::string_view utf8, size_t maxChars) {
  // Where each character starts: every byte that does not continue a UTF-8 sequence.
  std::vector<size_t> starts;
  for (size_t i = 0; i < utf8.size(); ++i)
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) starts.push_back(i);
  // Below 3 there is no room for a character on each side of the ellipsis, so the text stays
  // whole.
  if (starts.size() <= maxChars || maxChars < 3) return std::string(utf8);
  // The ellipsis takes one of maxChars: with 7 and ten characters, tail 3 and head 3 keep
  // characters 0..2 and 7..9.
  const size_t tail = (maxChars - 1) / 2;
  const size_t head = maxChars - 1 - tail;
  return std::string(utf8.substr(0, starts[head])) + "…" +
         std::string(utf8.substr(starts[starts.size() - tail]));
}

}  // namespace tl
