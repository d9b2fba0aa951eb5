/*
 * Signs, verifies, encrypts and decrypts whole byte strings held in memory with OpenSSL's EVP
 * calls. It also reads the protection layout of bytes without a key, and seals file-info records.
 * Signing, verifying and sealing share DigestSession, which uses SHA-256, or SM3 with the signer
 * id for SM2 keys, and feeds data in bounded chunks. Encryption makes a fresh content key and
 * nonce per call, wraps the key with the public key, and authenticates the whole header as GCM
 * additional data. Verifying and decrypting check every length and the fingerprint before any
 * cryptography runs, and all failures go through Fail.
 */
#include "platform/crypt/crypt_ops.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <cstdint>
#include <memory>

namespace tl::crypt {

namespace {

// These ids are the single bytes written into trailers, envelopes and seals and compared on
// reading, so changing a value makes files already written unreadable.
constexpr uint8_t kAlgRsaSha256 = 1;
constexpr uint8_t kAlgSm2Sm3 = 2;
constexpr uint8_t kCipherAes256Gcm = 1;
constexpr uint8_t kCipherSm4Gcm = 2;
constexpr uint8_t kWrapRsaOaep = 1;
constexpr uint8_t kWrapSm2 = 2;
// Trailer and envelope offsets count exactly this many fingerprint bytes, the size
// key.fingerprint() is written and compared at.
constexpr size_t kFingerprintSize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
// These bound lengths read out of a file before they are used for buffers or OpenSSL calls, so a
// damaged length field is refused instead of acted on.
constexpr size_t kMaxSignature = 4096;
constexpr size_t kMaxWrappedKey = 4096;
// 2^26 is 67,108,864 bytes, far below INT_MAX: a 209,715,200-byte input goes in as three full
// chunks plus one of 8,388,608.
constexpr size_t kChunk = size_t{1} << 26;  // OpenSSL's update calls take int lengths
// The signer id both sides use for SM2 (the standard's default).
constexpr char kSm2Id[] = "1234567812345678";

// Deleters for unique_ptr, so every early return frees the OpenSSL objects it made.
struct MdCtxFree {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
};
struct CipherFree {
  void operator()(EVP_CIPHER* p) const { EVP_CIPHER_free(p); }
};
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
using CipherPtr = std::unique_ptr<EVP_CIPHER, CipherFree>;

// The content key, wiped when it goes away.
struct SecretBytes {
  // Sized once at construction and filled through data(); it must not be resized, since the
  // cleanse covers only the current size.
  std::string value;
  explicit SecretBytes(size_t n) : value(n, '\0') {}
  // Runs on every return path, failures included, so the content key never outlives the call in
  // clear.
  ~SecretBytes() { OPENSSL_cleanse(value.data(), value.size()); }
  unsigned char* data() { return reinterpret_cast<unsigned char*>(value.data()); }
};

// Gives the unsigned pointer OpenSSL takes; the view need not be null-terminated because every
// call passes a length.
const unsigned char* U(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// Little-endian, lowest byte first: 0x01020304 appends 04 03 02 01.
void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutU64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// Walks from the highest byte down, so bytes 04 03 02 01 read back as 0x01020304; there is no
// bounds check, so callers make sure at + bytes fits first.
uint64_t GetLE(std::string_view b, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

// Clears OpenSSL's thread error queue so a failure here leaves nothing stale for the next call,
// and always returns false so callers can return it directly.
bool Fail(std::string* error, const char* text) {
  ERR_clear_error();
  if (error) *error = text;
  return false;
}

// Calls that use the shorter overload leave *why as it was, which is Failure::None at the start of
// Verify and Decrypt: failures the user cannot act on keep that kind.
bool Fail(std::string* error, Failure* why, Failure kind, const char* text) {
  if (why) *why = kind;
  return Fail(error, text);
}

// A digest context for signing or verifying. For SM2 the key context carrying the signer id
// is set up first and handed to the digest, which then borrows it: it is freed after the digest.
struct DigestSession {
  // Declared before md so it is destroyed after it, as members go in reverse order; md borrows
  // this context until then.
  PkeyCtxPtr keyCtx;
  MdCtxPtr md{EVP_MD_CTX_new()};
  // Any kind other than Sm2 is handled as RSA with SHA-256; for SM2 the key context carrying the
  // signer id is attached to md before the init call uses it.
  bool Init(EVP_PKEY* pkey, KeyKind kind, bool sign) {
    if (!md) return false;
    const EVP_MD* digest = EVP_sha256();
    if (kind == KeyKind::Sm2) {
      keyCtx.reset(EVP_PKEY_CTX_new(pkey, nullptr));
      if (!keyCtx || EVP_PKEY_CTX_set1_id(keyCtx.get(), kSm2Id, sizeof kSm2Id - 1) <= 0)
        return false;
      EVP_MD_CTX_set_pkey_ctx(md.get(), keyCtx.get());
      digest = EVP_sm3();
    }
    return (sign ? EVP_DigestSignInit(md.get(), nullptr, digest, nullptr, pkey)
                 : EVP_DigestVerifyInit(md.get(), nullptr, digest, nullptr, pkey)) == 1;
  }
  // Feeds at most kChunk bytes per update; an empty part makes no call and succeeds.
  bool Update(std::string_view part, bool sign) {
    for (size_t at = 0; at < part.size(); at += kChunk) {
      const size_t n = std::min(kChunk, part.size() - at);
      const int ok = sign ? EVP_DigestSignUpdate(md.get(), part.data() + at, n)
                          : EVP_DigestVerifyUpdate(md.get(), part.data() + at, n);
      if (ok != 1) return false;
    }
    return true;
  }
};

// Hashed ahead of the content, so the signature also binds the fingerprint, algorithm and content
// length; VerifyBytes rebuilds it from the trailer's own fields.
std::string SignedPrefix(uint8_t alg, std::string_view fingerprint, uint64_t contentLength) {
  std::string p(kSignatureMagic);
  p.push_back(static_cast<char>(alg));
  p.append(fingerprint);
  PutU64(p, contentLength);
  return p;
}

}  // namespace

bool SignBytes(const KeyStore& key, std::string_view content, std::string* out,
               std::string* error) {
  if (!key.privateKey()) return Fail(error, "no private key");
  const uint8_t alg = key.kind() == KeyKind::Sm2 ? kAlgSm2Sm3 : kAlgRsaSha256;
  DigestSession s;
  if (!s.Init(key.privateKey(), key.kind(), true) ||
      !s.Update(SignedPrefix(alg, key.fingerprint(), content.size()), true) ||
      !s.Update(content, true))
    return Fail(error, "cannot start the signature");
  // The first call with a null buffer gives the maximum length; the second may shorten sigLength,
  // hence the resize below.
  size_t sigLength = 0;
  if (EVP_DigestSignFinal(s.md.get(), nullptr, &sigLength) != 1 || sigLength > kMaxSignature)
    return Fail(error, "cannot make the signature");
  std::string sig(sigLength, '\0');
  if (EVP_DigestSignFinal(s.md.get(), reinterpret_cast<unsigned char*>(sig.data()), &sigLength) !=
      1)
    return Fail(error, "cannot make the signature");
  sig.resize(sigLength);
  // The trailer is read from the end by VerifyBytes and ReadProtectionLayout, so this order must
  // stay: magic 8, content length 8, signature length 4, algorithm and padding 4, fingerprint 32.
  out->assign(content);
  out->append(sig);
  out->append(key.fingerprint());
  out->push_back(static_cast<char>(alg));
  out->append(3, '\0');
  PutU32(*out, static_cast<uint32_t>(sig.size()));
  PutU64(*out, content.size());
  out->append(kSignatureMagic);
  return true;
}

bool VerifyBytes(const KeyStore& key, std::string_view signedBytes, std::string* out,
                 std::string* error, Failure* why) {
  if (why) *why = Failure::None;
  // 32 + 4 + 4 + 8 + 8 = 56 bytes besides the signature. With 1000 content bytes and a 256-byte
  // signature, n is 1312, and 1312 − 56 − 1000 = 256 matches the stored length.
  const size_t fixed = kFingerprintSize + 4 + 4 + 8 + kSignatureMagic.size();
  const size_t n = signedBytes.size();
  if (n < fixed || signedBytes.substr(n - kSignatureMagic.size()) != kSignatureMagic)
    return Fail(error, why, Failure::Altered, "the file carries no signature");
  const uint64_t contentLength = GetLE(signedBytes, n - 16, 8);
  const uint64_t sigLength = GetLE(signedBytes, n - 20, 4);
  // contentLength is compared with n − fixed before it is subtracted, so the subtraction cannot
  // wrap; the equality leaves no stray bytes between content, signature and trailer.
  if (sigLength == 0 || sigLength > kMaxSignature || contentLength > n - fixed ||
      n - fixed - contentLength != sigLength)
    return Fail(error, why, Failure::Altered, "the signature trailer is damaged");
  // Content and signature end exactly here, so the fingerprint, algorithm and padding follow at
  // fixed offsets from tail.
  const size_t tail = n - fixed;  // where the fingerprint begins
  const std::string_view content = signedBytes.substr(0, contentLength);
  const std::string_view sig = signedBytes.substr(contentLength, sigLength);
  const std::string_view fingerprint = signedBytes.substr(tail, kFingerprintSize);
  const uint8_t alg = static_cast<uint8_t>(signedBytes[tail + kFingerprintSize]);
  if (signedBytes.substr(tail + kFingerprintSize + 1, 3) != std::string_view("\0\0\0", 3))
    return Fail(error, why, Failure::Altered, "the signature trailer is damaged");
  // Compared before any cryptography, so a file from another key reports OtherKey rather than
  // Altered.
  if (fingerprint != key.fingerprint())
    return Fail(error, why, Failure::OtherKey, "the file was signed with another key");
  const uint8_t expected = key.kind() == KeyKind::Sm2 ? kAlgSm2Sm3 : kAlgRsaSha256;
  if (alg != expected)
    return Fail(error, why, Failure::Altered, "the signature algorithm does not fit the key");
  DigestSession s;
  // A failure to set up carries no kind: why stays None.
  if (!s.Init(key.publicKey(), key.kind(), false) ||
      !s.Update(SignedPrefix(alg, fingerprint, contentLength), false) || !s.Update(content, false))
    return Fail(error, "cannot check the signature");
  if (EVP_DigestVerifyFinal(s.md.get(), U(sig), sig.size()) != 1)
    return Fail(error, why, Failure::Altered, "the signature does not match the file");
  out->assign(content);
  return true;
}

bool EncryptBytes(const KeyStore& key, std::string_view plain, std::string* out,
                  std::string* error) {
  uint8_t cipherId = kCipherAes256Gcm;
  CipherPtr cipher;
  if (key.kind() == KeyKind::Sm2) {
    // SM4-GCM where the OpenSSL in use offers it, AES-256-GCM otherwise.
    cipher.reset(EVP_CIPHER_fetch(nullptr, "SM4-GCM", nullptr));
    if (cipher) cipherId = kCipherSm4Gcm;
    ERR_clear_error();
  }
  if (!cipher) cipher.reset(EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr));
  if (!cipher) return Fail(error, "no GCM cipher available");
  // The key length comes from the cipher: 32 bytes for AES-256 and 16 for SM4.
  SecretBytes contentKey(static_cast<size_t>(EVP_CIPHER_get_key_length(cipher.get())));
  std::string nonce(kNonceSize, '\0');
  // A new key per call means the 12-byte random nonce is never reused under the same key.
  if (RAND_bytes(contentKey.data(), static_cast<int>(contentKey.value.size())) != 1 ||
      RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceSize) != 1)
    return Fail(error, "no random bytes");

  const uint8_t wrapId = key.kind() == KeyKind::Sm2 ? kWrapSm2 : kWrapRsaOaep;
  PkeyCtxPtr wrap(EVP_PKEY_CTX_new(key.publicKey(), nullptr));
  if (!wrap || EVP_PKEY_encrypt_init(wrap.get()) != 1) return Fail(error, "cannot wrap the key");
  // DecryptBytes sets the same OAEP padding, OAEP digest and MGF1 digest; the two must stay
  // identical or unwrapping fails.
  if (wrapId == kWrapRsaOaep &&
      (EVP_PKEY_CTX_set_rsa_padding(wrap.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
       EVP_PKEY_CTX_set_rsa_oaep_md(wrap.get(), EVP_sha256()) != 1 ||
       EVP_PKEY_CTX_set_rsa_mgf1_md(wrap.get(), EVP_sha256()) != 1))
    return Fail(error, "cannot wrap the key");
  size_t wrappedLength = 0;
  if (EVP_PKEY_encrypt(wrap.get(), nullptr, &wrappedLength, contentKey.data(),
                       contentKey.value.size()) != 1 ||
      wrappedLength > kMaxWrappedKey)
    return Fail(error, "cannot wrap the key");
  std::string wrapped(wrappedLength, '\0');
  if (EVP_PKEY_encrypt(wrap.get(), reinterpret_cast<unsigned char*>(wrapped.data()), &wrappedLength,
                       contentKey.data(), contentKey.value.size()) != 1)
    return Fail(error, "cannot wrap the key");
  wrapped.resize(wrappedLength);

  std::string& o = *out;
  o.clear();
  // The fixed fields plus the tag take 8 + 4 + 32 + 4 + 12 + 8 + 16 = 84 bytes, so 128 spare bytes
  // cover them without a second allocation.
  o.reserve(plain.size() + wrapped.size() + 128);
  o.append(kEnvelopeMagic);
  o.push_back(static_cast<char>(cipherId));
  o.push_back(static_cast<char>(wrapId));
  o.append(2, '\0');
  o.append(key.fingerprint());
  PutU32(o, static_cast<uint32_t>(wrapped.size()));
  o.append(wrapped);
  o.append(nonce);
  PutU64(o, plain.size());
  // 68 + w bytes: with a 256-byte RSA wrap the first 324 bytes are authenticated but not
  // encrypted.
  const size_t aadLength = o.size();

  CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  // The nonce length is set between the two inits, and the header goes in as additional data
  // through an update with no output buffer.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), cipher.get(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, contentKey.data(), U(nonce)) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, U(o), static_cast<int>(aadLength)) != 1)
    return Fail(error, "cannot start the encryption");
  // GCM output is as long as its input, so the ciphertext is written in place after the header,
  // with the last 16 bytes left for the tag.
  o.resize(aadLength + plain.size() + kTagSize);
  auto* dst = reinterpret_cast<unsigned char*>(o.data()) + aadLength;
  size_t written = 0;
  for (size_t at = 0; at < plain.size(); at += kChunk) {
    const size_t n = std::min(kChunk, plain.size() - at);
    if (EVP_EncryptUpdate(ctx.get(), dst + written, &len, U(plain) + at, static_cast<int>(n)) != 1)
      return Fail(error, "cannot encrypt");
    written += static_cast<size_t>(len);
  }
  if (EVP_EncryptFinal_ex(ctx.get(), dst + written, &len) != 1)
    return Fail(error, "cannot encrypt");
  written += static_cast<size_t>(len);
  // Anything other than exactly plain.size() written bytes would misplace the tag, so it is
  // refused.
  if (written != plain.size() ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, dst + written) != 1)
    return Fail(error, "cannot encrypt");
  return true;
}

bool DecryptBytes(const KeyStore& key, std::string_view env, std::string* out, std::string* error,
                  Failure* why) {
  if (why) *why = Failure::None;
  if (!key.privateKey()) return Fail(error, why, Failure::NoKey, "no private key");
  // 48 bytes: cipher at 8, wrap at 9, two zero bytes at 10 and 11, fingerprint at 12 to 43,
  // wrapped length at 44 to 47.
  const size_t head = kEnvelopeMagic.size() + 4 + kFingerprintSize + 4;
  if (env.size() < head || env.substr(0, kEnvelopeMagic.size()) != kEnvelopeMagic)
    return Fail(error, why, Failure::Altered, "the file is not encrypted");
  const uint8_t cipherId = static_cast<uint8_t>(env[8]);
  const uint8_t wrapId = static_cast<uint8_t>(env[9]);
  if (env[10] != 0 || env[11] != 0)
    return Fail(error, why, Failure::Altered, "the envelope is damaged");
  if (env.substr(12, kFingerprintSize) != key.fingerprint())
    return Fail(error, why, Failure::OtherKey, "the file was encrypted for another key");
  const uint64_t wrappedLength = GetLE(env, 12 + kFingerprintSize, 4);
  // env.size() − head cannot wrap since the size was checked against head above.
  if (wrappedLength == 0 || wrappedLength > kMaxWrappedKey ||
      env.size() - head < wrappedLength + kNonceSize + 8)
    return Fail(error, why, Failure::Altered, "the envelope is damaged");
  const std::string_view wrapped = env.substr(head, wrappedLength);
  const std::string_view nonce = env.substr(head + wrappedLength, kNonceSize);
  const size_t aadLength = head + wrappedLength + kNonceSize + 8;
  const uint64_t plainLength = GetLE(env, aadLength - 8, 8);
  // Ciphertext and tag must fill the rest exactly, because the ciphertext is as long as the plain
  // text.
  if (env.size() - aadLength < kTagSize || env.size() - aadLength - kTagSize != plainLength)
    return Fail(error, why, Failure::Altered, "the envelope is damaged");
  const uint8_t expectedWrap = key.kind() == KeyKind::Sm2 ? kWrapSm2 : kWrapRsaOaep;
  if (wrapId != expectedWrap)
    return Fail(error, why, Failure::Altered, "the key wrap does not fit the key");
  // The cipher follows the envelope's id, not the key kind, which accepts the AES fallback
  // EncryptBytes writes for SM2 keys.
  const char* cipherName = cipherId == kCipherAes256Gcm ? "AES-256-GCM"
                           : cipherId == kCipherSm4Gcm  ? "SM4-GCM"
                                                        : nullptr;
  if (!cipherName) return Fail(error, why, Failure::Altered, "unknown cipher");
  CipherPtr cipher(EVP_CIPHER_fetch(nullptr, cipherName, nullptr));
  // A cipher missing from this OpenSSL is not the file's fault, so its kind stays None.
  if (!cipher) return Fail(error, "the cipher is not available");

  PkeyCtxPtr unwrap(EVP_PKEY_CTX_new(key.privateKey(), nullptr));
  if (!unwrap || EVP_PKEY_decrypt_init(unwrap.get()) != 1) return Fail(error, "cannot unwrap");
  if (wrapId == kWrapRsaOaep &&
      (EVP_PKEY_CTX_set_rsa_padding(unwrap.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
       EVP_PKEY_CTX_set_rsa_oaep_md(unwrap.get(), EVP_sha256()) != 1 ||
       EVP_PKEY_CTX_set_rsa_mgf1_md(unwrap.get(), EVP_sha256()) != 1))
    return Fail(error, "cannot unwrap");
  size_t keyLength = 0;
  // Bounds the length OpenSSL asks for before SecretBytes allocates it.
  if (EVP_PKEY_decrypt(unwrap.get(), nullptr, &keyLength, U(wrapped), wrapped.size()) != 1 ||
      keyLength > 1024)
    return Fail(error, why, Failure::Altered, "the content key cannot be unwrapped");
  SecretBytes contentKey(keyLength);
  // An unwrapped key of the wrong length for the named cipher is treated as an altered file.
  if (EVP_PKEY_decrypt(unwrap.get(), contentKey.data(), &keyLength, U(wrapped), wrapped.size()) !=
          1 ||
      keyLength != static_cast<size_t>(EVP_CIPHER_get_key_length(cipher.get())))
    return Fail(error, why, Failure::Altered, "the content key cannot be unwrapped");

  CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), cipher.get(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, contentKey.data(), U(nonce)) != 1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, U(env), static_cast<int>(aadLength)) != 1)
    return Fail(error, "cannot start the decryption");
  // Plain text is written here before the tag is checked, so on a tag failure the buffer is
  // cleansed before returning and out is never set.
  std::string plain(plainLength, '\0');
  auto* dst = reinterpret_cast<unsigned char*>(plain.data());
  const unsigned char* src = U(env) + aadLength;
  size_t written = 0;
  for (size_t at = 0; at < plainLength; at += kChunk) {
    const size_t n = std::min<size_t>(kChunk, plainLength - at);
    if (EVP_DecryptUpdate(ctx.get(), dst + written, &len, src + at, static_cast<int>(n)) != 1)
      return Fail(error, "cannot decrypt");
    written += static_cast<size_t>(len);
  }
  // Copied because the set-tag control takes a non-const pointer.
  std::string tag(env.substr(aadLength + plainLength, kTagSize));
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), dst + written, &len) != 1) {
    OPENSSL_cleanse(plain.data(), plain.size());
    return Fail(error, why, Failure::Altered,
                "the file does not decrypt with this key (damaged or altered)");
  }
  *out = std::move(plain);
  return true;
}

// Uses the same length rules as VerifyBytes and DecryptBytes but needs no key, so it can judge a
// file whose signer or recipient is unknown.
ProtectionLayout ReadProtectionLayout(std::string_view bytes) {
  ProtectionLayout p;
  std::string_view content = bytes;
  const size_t fixed = kFingerprintSize + 4 + 4 + 8 + kSignatureMagic.size();
  const size_t n = bytes.size();
  if (n >= kSignatureMagic.size() && bytes.substr(n - kSignatureMagic.size()) == kSignatureMagic) {
    p.signedTrailer = true;
    if (n >= fixed) {
      const uint64_t contentLength = GetLE(bytes, n - 16, 8);
      const uint64_t sigLength = GetLE(bytes, n - 20, 4);
      if (sigLength > 0 && sigLength <= kMaxSignature && contentLength <= n - fixed &&
          n - fixed - contentLength == sigLength) {
        p.trailerWhole = true;
        p.signer = std::string(bytes.substr(n - fixed, kFingerprintSize));
        content = bytes.substr(0, contentLength);
      }
    }
    // Without a whole trailer the content's end is unknown, so the envelope is not examined.
    if (!p.trailerWhole) return p;
  }
  // content is the bytes without a whole trailer, or all bytes when there is no trailer: an
  // envelope that was signed afterwards is still found.
  if (content.substr(0, kEnvelopeMagic.size()) == kEnvelopeMagic) {
    p.envelope = true;
    const size_t head = kEnvelopeMagic.size() + 4 + kFingerprintSize + 4;
    // The recipient is read only when the fixed header is complete; envelopeWhole additionally
    // needs every length to fit.
    if (content.size() >= head) {
      p.recipient = std::string(content.substr(12, kFingerprintSize));
      const uint64_t wrapped = GetLE(content, 12 + kFingerprintSize, 4);
      if (wrapped > 0 && wrapped <= kMaxWrappedKey &&
          content.size() - head >= wrapped + kNonceSize + 8) {
        const size_t aad = head + wrapped + kNonceSize + 8;
        const uint64_t plain = GetLE(content, aad - 8, 8);
        p.envelopeWhole =
            content.size() - aad >= kTagSize && content.size() - aad - kTagSize == plain;
      }
    }
  }
  return p;
}

namespace {

// It differs from the signature trailer's magic, so a seal signature and a file signature are over
// messages that never start alike.
constexpr std::string_view kSealMagic{"%TLFINF2", 8};

// The bytes before the record are reduced to a SHA-256 hash whatever the algorithm; the tag and
// certificate are length-prefixed so the boundaries between tag, record and certificate cannot
// shift.
bool SealDigest(DigestSession& s, bool sign, uint8_t alg, std::string_view before,
                std::string_view tag, std::string_view info, std::string_view certificate) {
  unsigned char hash[32];
  unsigned int hashLength = 0;
  if (EVP_Digest(before.data(), before.size(), hash, &hashLength, EVP_sha256(), nullptr) != 1 ||
      hashLength != sizeof hash)
    return false;
  std::string head(kSealMagic);
  head.push_back(static_cast<char>(alg));
  head.append(reinterpret_cast<const char*>(hash), sizeof hash);
  PutU32(head, static_cast<uint32_t>(tag.size()));
  head.append(tag);
  head.append(info);
  PutU32(head, static_cast<uint32_t>(certificate.size()));
  return s.Update(head, sign) && s.Update(certificate, sign);
}

}  // namespace

// The certificate is carried in the seal, so checking needs no key store.
bool SealRecord(const KeyStore& key, std::string_view before, std::string_view tag,
                std::string_view info, RecordSeal* out, std::string* error) {
  if (!key.privateKey()) return Fail(error, "no private key");
  RecordSeal seal;
  seal.certificate = key.certificateDer();
  if (seal.certificate.empty()) return Fail(error, "cannot read the certificate");
  seal.algorithm = key.kind() == KeyKind::Sm2 ? kAlgSm2Sm3 : kAlgRsaSha256;
  DigestSession s;
  if (!s.Init(key.privateKey(), key.kind(), true) ||
      !SealDigest(s, true, seal.algorithm, before, tag, info, seal.certificate))
    return Fail(error, "cannot start the seal");
  size_t sigLength = 0;
  if (EVP_DigestSignFinal(s.md.get(), nullptr, &sigLength) != 1 || sigLength > kMaxSignature)
    return Fail(error, "cannot make the seal");
  seal.signature.assign(sigLength, '\0');
  if (EVP_DigestSignFinal(s.md.get(), reinterpret_cast<unsigned char*>(seal.signature.data()),
                          &sigLength) != 1)
    return Fail(error, "cannot make the seal");
  seal.signature.resize(sigLength);
  *out = std::move(seal);
  return true;
}

// The algorithm must fit the carried certificate's key kind; RecordHolds then compares the
// returned signer with the trailer's signer and envelope's recipient.
bool CheckRecordSeal(std::string_view before, std::string_view tag, std::string_view info,
                     const RecordSeal& seal, std::string* signer, std::string* error) {
  std::string why;
  auto cert = KeyStore::FromCertificateDer(seal.certificate, &why);
  if (!cert) return Fail(error, "the seal's certificate is damaged");
  const uint8_t expected = cert->kind() == KeyKind::Sm2 ? kAlgSm2Sm3 : kAlgRsaSha256;
  if (seal.algorithm != expected || seal.signature.empty() ||
      seal.signature.size() > kMaxSignature)
    return Fail(error, "the seal is damaged");
  DigestSession s;
  if (!s.Init(cert->publicKey(), cert->kind(), false) ||
      !SealDigest(s, false, seal.algorithm, before, tag, info, seal.certificate))
    return Fail(error, "cannot check the seal");
  if (EVP_DigestVerifyFinal(s.md.get(), U(seal.signature), seal.signature.size()) != 1)
    return Fail(error, "the seal does not match the file");
  if (signer) *signer = cert->fingerprint();
  return true;
}

}  // namespace tl::crypt
