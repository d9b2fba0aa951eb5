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
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/crypt/key_store.h"

namespace tl::crypt {

inline constexpr std::string_view kSignatureMagic{"%TLSIG1\0", 8};
inline constexpr std::string_view kEnvelopeMagic{"%TLENC1\0", 8};

// Why an operation failed, as far as the user is concerned.
enum class Failure : uint8_t {
  None = 0,       // no failure, or one the user cannot act on
  NoKey = 1,      // no key inserted, or it cannot be unlocked
  Altered = 2,    // the file was altered or damaged after it was protected
  OtherKey = 3,   // the file was made with or for another key
  FileError = 4,  // the file cannot be read or written
};

// Each returns false with a reason in `error` (never a secret) and, when `why` is given, its
// kind; `out` is then unspecified.
bool SignBytes(const KeyStore& key, std::string_view content, std::string* out, std::string* error);
// On success `out` is the content without the trailer.
bool VerifyBytes(const KeyStore& key, std::string_view signedBytes, std::string* out,
                 std::string* error, Failure* why = nullptr);
bool EncryptBytes(const KeyStore& key, std::string_view plain, std::string* out,
                  std::string* error);
bool DecryptBytes(const KeyStore& key, std::string_view envelope, std::string* out,
                  std::string* error, Failure* why = nullptr);

// What the protection of a file's bytes says about them, read without a key: whether they end
// with a signature trailer (its signer's fingerprint, the content it covers) and whether that
// content is an encryption envelope (the recipient's fingerprint). A trailer or envelope whose
// lengths do not hold counts as present but damaged.
struct ProtectionLayout {
  bool signedTrailer = false;
  bool trailerWhole = false;
  std::string signer;  // fingerprint in the trailer
  bool envelope = false;
  bool envelopeWhole = false;
  std::string recipient;  // fingerprint in the envelope
};
ProtectionLayout ReadProtectionLayout(std::string_view bytes);

// The seal of a file-info record (see file_info.h): the sealing certificate (DER), the
// signature algorithm (as in the trailer) and a signature over
//   "%TLFINF2" | algorithm | SHA-256 of the bytes before the record | u32 tag length | tag |
//   the 260-byte record | u32 certificate length | certificate.
// It binds the record to the file it was written on: any changed byte of the file before it, of
// the tag, the record or the seal itself breaks it.
struct RecordSeal {
  std::string certificate;
  uint8_t algorithm = 0;
  std::string signature;
};
bool SealRecord(const KeyStore& key, std::string_view before, std::string_view tag,
                std::string_view info, RecordSeal* out, std::string* error);
// Checks a seal with the certificate it carries (no key needed); on success `signer` is that
// certificate's fingerprint. A seal that does not hold is Failure::Altered.
bool CheckRecordSeal(std::string_view before, std::string_view tag, std::string_view info,
                     const RecordSeal& seal, std::string* signer, std::string* error);

}  // namespace tl::crypt
