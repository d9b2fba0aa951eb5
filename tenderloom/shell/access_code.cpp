/*
 * Stores and checks the access code as a salted PBKDF2-HMAC-SHA256 digest in the config ini's
 * [Other] AccessCode. A digest is the prefix, the iteration count, '$', the salt in hex, '$', then
 * 64 hex digits of hash. AccessCodeDigestWith writes this form and SplitDigest reads it back.
 * Codes are lower-cased in ASCII before hashing or comparing. LoadAccessCode turns a code still
 * held in clear into a digest when it first reads it, and AccessCodeMatches accepts either form.
 */
#include "tenderloom/shell/access_code.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <stdexcept>
#include <vector>

#include "tenderloom/base/ini_file.h"
#include "tenderloom/shell/app_settings.h"

namespace tl {

namespace {

// The iteration count for new digests; stored digests keep their own count, which must lie within
// 1000..10000000.
constexpr int kIterations = 100000;
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;

// Only A–Z change. Bytes above 0x7F are left as they are, so letters outside ASCII keep their
// case.
std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Two lowercase digits per byte, high nibble first: 0xAB gives "ab".
std::string Hex(const unsigned char* p, size_t n) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    out += kHex[p[i] >> 4];
    out += kHex[p[i] & 15];
  }
  return out;
}

// An odd length or any pair that is not hex fails. For example, "0aFF" gives bytes 0x0A and 0xFF.
bool FromHex(std::string_view hex, std::string& out) {
  if (hex.size() % 2 != 0) return false;
  out.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    unsigned v = 0;
    auto r = std::from_chars(hex.data() + i, hex.data() + i + 2, v, 16);
    if (r.ec != std::errc() || r.ptr != hex.data() + i + 2) return false;
    out += static_cast<char>(v);
  }
  return true;
}

// Lower-cases the code first, as the clear-text comparison does. The 32-byte result is returned as
// 64 hex digits, and a failing OpenSSL call throws runtime_error.
std::string Pbkdf2(std::string_view code, std::string_view salt, int iterations) {
  unsigned char hash[kHashBytes];
  const std::string lower = LowerAscii(code);
  if (PKCS5_PBKDF2_HMAC(lower.data(), static_cast<int>(lower.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()),
                        static_cast<int>(salt.size()), iterations, EVP_sha256(), kHashBytes,
                        hash) != 1)
    throw std::runtime_error("访问密码的摘要无法计算");
  return Hex(hash, kHashBytes);
}

// The parts of a digest setting; false when it is damaged.
bool SplitDigest(std::string_view stored, int& iterations, std::string& salt, std::string& hash) {
  // After the prefix, "100000$0a1b$<64 hex>" gives 100000 iterations, salt bytes 0x0A 0x1B, and
  // the hash as the rest. A third '$' stays inside the hash and fails the length check. The hash
  // is lower-cased, so upper-case hex digits still match.
  if (!IsAccessCodeDigest(stored)) return false;
  std::string_view rest = stored.substr(kAccessCodeDigestPrefix.size());
  const size_t a = rest.find('$');
  if (a == std::string_view::npos) return false;
  const size_t b = rest.find('$', a + 1);
  if (b == std::string_view::npos) return false;
  const std::string_view iter = rest.substr(0, a);
  auto r = std::from_chars(iter.data(), iter.data() + iter.size(), iterations);
  if (r.ec != std::errc() || r.ptr != iter.data() + iter.size()) return false;
  // Bounds the work that one stored setting can make a single check cost.
  if (iterations < 1000 || iterations > 10000000) return false;
  if (!FromHex(rest.substr(a + 1, b - a - 1), salt) || salt.empty()) return false;
  hash = LowerAscii(rest.substr(b + 1));
  return hash.size() == kHashBytes * 2;
}

}  // namespace

bool IsAccessCodeDigest(std::string_view stored) {
  // A value shorter than the prefix is returned whole by substr, so it compares unequal.
  return stored.substr(0, kAccessCodeDigestPrefix.size()) == kAccessCodeDigestPrefix;
}

std::string AccessCodeDigestWith(std::string_view code, std::string_view salt, int iterations) {
  return std::string(kAccessCodeDigestPrefix) + std::to_string(iterations) + "$" +
         Hex(reinterpret_cast<const unsigned char*>(salt.data()), salt.size()) + "$" +
         Pbkdf2(code, salt, iterations);
}

std::string MakeAccessCodeDigest(std::string_view code) {
  unsigned char salt[kSaltBytes];
  // Each new digest gets 16 fresh random bytes of salt; if OpenSSL cannot give them, this throws
  // instead of hashing.
  if (RAND_bytes(salt, kSaltBytes) != 1) throw std::runtime_error("无法取得随机数");
  return AccessCodeDigestWith(code, std::string_view(reinterpret_cast<char*>(salt), kSaltBytes),
                              kIterations);
}

bool AccessCodeMatches(std::string_view stored, std::string_view typed) {
  // An empty setting matches nothing, not even an empty typed code.
  if (stored.empty()) return false;
  if (!IsAccessCodeDigest(stored)) {
    // A clear-text setting is compared case-blind. Lengths are checked first, then CRYPTO_memcmp
    // compares in a time that does not depend on where the bytes differ.
    const std::string a = LowerAscii(stored), b = LowerAscii(typed);
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
  }
  int iterations = 0;
  std::string salt, hash;
  // A damaged digest matches nothing.
  if (!SplitDigest(stored, iterations, salt, hash)) return false;
  const std::string got = Pbkdf2(typed, salt, iterations);
  // got is always 64 digits, the same length as hash after SplitDigest.
  return CRYPTO_memcmp(got.data(), hash.data(), hash.size()) == 0;
}

AccessCodeSetting LoadAccessCode(const std::string& appPath) {
  AccessCodeSetting s;
  IniFile ini(ConfigIniPath(appPath));
  s.stored = ini.ReadString("Other", "AccessCode", "");
  s.set = !s.stored.empty();
  // An empty setting, or one that is already a digest, is returned as read.
  if (!s.set || IsAccessCodeDigest(s.stored)) return s;
  // A code in clear: replace it by its digest, unless the file could not be read whole (its
  // other settings would be lost).
  const std::string digest = MakeAccessCodeDigest(s.stored);
  // A file read only in part is left untouched, and the clear code still works through
  // AccessCodeMatches.
  if (!ini.LoadError().empty()) return s;
  ini.WriteString("Other", "AccessCode", digest);
  // stored becomes the digest only once the file is written. Otherwise the clear code is kept, and
  // the next load tries again.
  if (ini.UpdateFile()) s.stored = digest;
  return s;
}

std::string AccessCodeNotSetText(const std::string& appPath) {
  return "未设置二次开发密码，不能进入二次开发状态。\n请管理员在 " + ConfigIniPath(appPath) +
         " 的 [Other] 节中写入一行 AccessCode=密码（不区分大小写），程序首次使用时会将其改存为"
         "加盐摘要，文件中不再保留密码原文。";
}

}  // namespace tl
