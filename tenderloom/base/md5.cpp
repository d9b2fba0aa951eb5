/*
 * Computes an MD5 digest through OpenSSL's EVP interface and writes it as lower-case hex. It
 * throws std::runtime_error when any EVP step fails.
 */
#include "tenderloom/base/md5.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace tl {

std::string MD5Hex(std::string_view bytes) {
  // The unique_ptr frees the context on every return path, including the throw below.
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest, &len) != 1)
    throw std::runtime_error("MD5: the digest could not be computed");
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (unsigned int i = 0; i < len; ++i) {
    // The high nibble goes first, so the byte 0xA5 is written as "a5".
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

}  // namespace tl
