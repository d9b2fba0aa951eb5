/*
 * Tells whether a text is an http or https address with a host: it rejects forbidden bytes, checks
 * the scheme case-insensitively, then cuts the host out of the authority.
 */
#include "tenderloom/base/web_address.h"

#include "tenderloom/base/text_codec.h"

namespace tl {

bool IsWebAddress(std::string_view url) {
  for (const char ch : url) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7F || c == '\\' || c == '<' || c == '>' || c == '"') return false;
  }
  const size_t sep = url.find("://");
  if (sep == std::string_view::npos) return false;
  const std::string scheme = AsciiLower(url.substr(0, sep));
  if (scheme != "http" && scheme != "https") return false;
  std::string_view authority = url.substr(sep + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  const size_t at = authority.rfind('@');
  std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
  if (!host.empty() && host.front() == '[') {  // an IPv6 literal
    const size_t close = host.find(']');
    // "[]" is refused: close must be past index 1.
    return close != std::string_view::npos && close > 1;
  }
  // Drops any port: "h:80" gives "h", while ":80" leaves an empty host and returns false.
  host = host.substr(0, host.find(':'));
  return !host.empty();
}

}  // namespace tl
