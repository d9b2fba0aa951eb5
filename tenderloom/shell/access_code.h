#pragma once
// The access code of free editing (二次开发状态): Config.ini [Other] AccessCode.
//
// There is no built-in code. Whoever administers an installation sets one; until then free
// editing stays off. The setting holds a salted digest, never the code:
//
//   AccessCode=pbkdf2-sha256$<iterations>$<salt, hex>$<PBKDF2-HMAC-SHA256 of the code, hex>
//
// A setting that holds a code in clear (older installations, or an administrator who has just
// written one in) still works, and is replaced by its digest the first time it is read.
// Codes are compared ignoring ASCII letter case (the code and the entry are lower-cased first).
// Neither the code nor what is typed is ever logged or shown.
#include <string>
#include <string_view>

namespace tl {

// The prefix that marks a digest; anything else in the setting is a code in clear.
inline constexpr std::string_view kAccessCodeDigestPrefix = "pbkdf2-sha256$";

// The digest of `code` (lower-cased) with a fresh random salt.
std::string MakeAccessCodeDigest(std::string_view code);
// The digest of `code` (lower-cased) with the given salt (bytes) and iteration count.
std::string AccessCodeDigestWith(std::string_view code, std::string_view salt, int iterations);
// True when `stored` (a digest, or a code in clear) accepts `typed`. A damaged digest accepts
// nothing.
bool AccessCodeMatches(std::string_view stored, std::string_view typed);
bool IsAccessCodeDigest(std::string_view stored);

// The setting as free editing needs it.
struct AccessCodeSetting {
  bool set = false;    // false: no code, free editing is refused
  std::string stored;  // the digest (or, when it could not be written back, the code in clear)
};
// Reads [Other] AccessCode of the program folder's Config.ini; a code in clear is replaced by its
// digest in the file (through a temporary file and a rename; a file that cannot be read or
// written is left as it is and the code still works).
AccessCodeSetting LoadAccessCode(const std::string& appPath);

// What the user is told when no code is set: where and how to set one.
std::string AccessCodeNotSetText(const std::string& appPath);

}  // namespace tl
