/*
 * Checks IsWebAddress against a table: http or https with a non-empty host passes, whatever the
 * scheme's case, with user, port, bracketed IPv6 host or non-ASCII path. Other schemes, empty
 * hosts, blanks, newlines, backslashes and angle brackets are refused.
 */
#include "tenderloom/base/web_address.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

TEST(WebAddress, OnlyHttpAndHttpsWithAHost) {
  const struct {
    const char* url;
    bool web;
  } cases[] = {
      {"http://example.com", true},
      {"https://example.com/下载/page?x=1#top", true},
      {"HTTPS://Example.com:8443/", true},
      {"http://user@example.com", true},
      {"http://[::1]:8080/", true},
      {"file:///etc/passwd", false},
      {"smb://server/share", false},
      {"tenderloom-helper://run", false},
      {"javascript:alert(1)", false},
      {"http://", false},
      {"http:///path", false},
      {"http://user@/path", false},
      {"http://:80/", false},
      {"http://[]/", false},
      {"http://exa mple.com", false},
      {"http://example.com\n", false},
      {"http:\\\\example.com", false},
      {"http://example.com/<b>x</b>", false},
      {"example.com", false},
      {"", false},
  };
  // Streaming the address into the failure names the row that broke.
  for (const auto& c : cases) EXPECT_EQ(IsWebAddress(c.url), c.web) << c.url;
}

}  // namespace
}  // namespace tl
