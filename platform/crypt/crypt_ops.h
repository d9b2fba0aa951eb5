#pragma once
// Signing and encryption of whole files held in memory. The byte layouts:
//
// Signature trailer, appended after the signed bytes:
//   content | signature (s bytes) | fingerprint (32) | algorithm (u8) | 3 zero bytes |
//   s (u32 LE) | content length (u64 LE) | magic "%TLSIG1" NUL
// The signature covers magic | algorithm | fingerprint | content length | content.
// Algorithms: 1 RSA PKCS#1 v1.5 over SHA-256, 2 SM2 over SM3 (default signer id).
//
// Encryption envelope, in place of the plain bytes:
//   magic "%TLENC1" NUL | cipher (u8) | key wrap (u8) | 2 zero bytes | fingerprint (32) |
//   wrapped-key length w (u32 LE) | wrapped key (w) | nonce (12) | plain length (u64 LE) |
//   ciphertext | tag (16)
// Ciphers: 1 AES-256-GCM, 2 SM4-GCM. Key wraps: 1 RSA-OAEP with SHA-256, 2 SM2 encryption.
// Everything before the ciphertext is the GCM additional data.
//
// The fingerprint is SHA-256 of the certificate's DER bytes: a file made for or with another
// key is refused before any cryptography runs.
#include <string>
#include <string_view>

#include "platform/crypt/key_store.h"

namespace tl::crypt {

inline constexpr std::string_view kSignatureMagic{"%TLSIG1\0", 8};
inline constexpr std::string_view kEnvelopeMagic{"%TLENC1\0", 8};

// Each returns false with a reason in `error` (never a secret) and leaves `out` unspecified.
bool SignBytes(const KeyStore& key, std::string_view content, std::string* out, std::string* error);
// On success `out` is the content without the trailer.
bool VerifyBytes(const KeyStore& key, std::string_view signedBytes, std::string* out,
                 std::string* error);
bool EncryptBytes(const KeyStore& key, std::string_view plain, std::string* out,
                  std::string* error);
bool DecryptBytes(const KeyStore& key, std::string_view envelope, std::string* out,
                  std::string* error);

}  // namespace tl::crypt
