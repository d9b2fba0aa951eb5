#pragma once
// Which addresses the program hands to the desktop's browser.
#include <string_view>

namespace tl {

// True for an http or https address with a host: "http://" or "https://" (scheme in any letter
// case), a non-empty host (after any "user@", before any ":port"), and no blank, control
// character, backslash, '<', '>' or '"' anywhere (a URL carries those percent-encoded). Any
// other scheme (file:, smb:, a custom one) is false: the desktop hands those to local programs.
bool IsWebAddress(std::string_view url);

}  // namespace tl
