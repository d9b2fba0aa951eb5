/*
 * Builds a KeyStore from an X.509 certificate and, optionally, a matching private key, using
 * OpenSSL. Every factory parses a certificate and passes it to SetCertificate, which checks the
 * validity dates, key type and RSA size, then records a SHA-256 fingerprint. FromPem then adds a
 * private key that must match the certificate. FromConfig first reads both files named in
 * Config.ini. Failures return null and, when `error` is given, leave a message there.
 */
#include "platform/crypt/key_store.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstring>
#include <string>

#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"

namespace tl::crypt {

namespace {

// Deleter for BioPtr, so memory BIOs are freed on every return path.
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

// A string that is wiped when it goes away: holds the passphrase.
struct SecretString {
  std::string value;
  SecretString() = default;
  SecretString(const SecretString&) = delete;
  SecretString& operator=(const SecretString&) = delete;
  ~SecretString() {
    value.resize(value.capacity());  // also the bytes a shortening left behind
    if (!value.empty()) OPENSSL_cleanse(value.data(), value.size());
  }
};

// Has the shape of OpenSSL's PEM passphrase callback. It copies the passphrase into `buf`, cut to
// `size` bytes when longer, and returns the number of bytes copied; no terminating zero is
// written.
int PassphraseCallback(char* buf, int size, int /*rwflag*/, void* u) {
  const auto* pass = static_cast<const std::string*>(u);
  if (!pass || size <= 0) return 0;
  const int n = static_cast<int>(pass->size() < static_cast<size_t>(size) ? pass->size() : size);
  std::memcpy(buf, pass->data(), static_cast<size_t>(n));
  return n;
}

std::string Resolve(const std::string& appPath, std::string name) {
  for (char& c : name)
    if (c == '\\') c = '/';
  if (!name.empty() && name[0] == '/') return name;
  return appPath + name;
}

}  // namespace

bool KeyStore::SetCertificate(X509Ptr cert, std::string* error) {
  // A key outside its certificate's dates, or an RSA key too short to resist factoring, is one
  // a CA key would refuse to use.
  if (X509_cmp_current_time(X509_get0_notBefore(cert.get())) >= 0) {
    if (error) *error = "the certificate is not valid yet";
    return false;
  }
  // X509_cmp_current_time gives 0 when it cannot compare the time, so both checks also refuse a
  // certificate whose dates cannot be read.
  if (X509_cmp_current_time(X509_get0_notAfter(cert.get())) <= 0) {
    if (error) *error = "the certificate has expired";
    return false;
  }
  PkeyPtr pub(X509_get_pubkey(cert.get()));
  if (!pub) {
    if (error) *error = "the certificate has no usable public key";
    return false;
  }
  // kind_ is set before the size check; on a false return both callers discard the store.
  if (EVP_PKEY_is_a(pub.get(), "RSA")) {
    kind_ = KeyKind::Rsa;
    const int bits = EVP_PKEY_get_bits(pub.get());
    if (bits < kMinRsaKeyBits) {
      if (error)
        *error = "the certificate's RSA key has " + std::to_string(bits) + " bits; at least " +
                 std::to_string(kMinRsaKeyBits) + " are needed";
      return false;
    }
  } else if (EVP_PKEY_is_a(pub.get(), "SM2")) {
    kind_ = KeyKind::Sm2;
  } else {
    if (error) *error = "the certificate's key is neither RSA nor SM2";
    return false;
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int mdLength = 0;
  // SHA-256 gives 32 bytes, so fingerprint_ is always exactly 32 bytes long.
  if (X509_digest(cert.get(), EVP_sha256(), md, &mdLength) != 1 || mdLength != 32) {
    if (error) *error = "cannot take the certificate's fingerprint";
    return false;
  }
  fingerprint_.assign(reinterpret_cast<const char*>(md), mdLength);
  // Stored only after every check has passed.
  cert_ = std::move(cert);
  publicKey_ = std::move(pub);
  return true;
}

std::unique_ptr<KeyStore> KeyStore::FromCertificatePem(const std::string& certPem,
                                                       std::string* error) {
  // The BIO reads the string in place, and only the first PEM certificate in it is used.
  BioPtr bio(BIO_new_mem_buf(certPem.data(), static_cast<int>(certPem.size())));
  X509Ptr cert(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!cert) {
    // Empties OpenSSL's error queue on this thread, so this failure does not surface in a later,
    // unrelated error check.
    ERR_clear_error();
    if (error) *error = "the certificate cannot be read";
    return nullptr;
  }
  std::unique_ptr<KeyStore> store(new KeyStore());
  if (!store->SetCertificate(std::move(cert), error)) return nullptr;
  return store;
}

std::unique_ptr<KeyStore> KeyStore::FromCertificateDer(std::string_view der, std::string* error) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  // Inputs of 1 MiB or more are refused before the cast to long. d2i_X509 advances `p` past the
  // bytes it parsed.
  X509Ptr cert(der.size() < (size_t{1} << 20) ? d2i_X509(nullptr, &p, static_cast<long>(der.size()))
                                              : nullptr);
  // `p` must end exactly at the view's end, so trailing bytes after the certificate are refused.
  if (!cert || p != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) {
    ERR_clear_error();
    if (error) *error = "the certificate cannot be read";
    return nullptr;
  }
  std::unique_ptr<KeyStore> store(new KeyStore());
  if (!store->SetCertificate(std::move(cert), error)) return nullptr;
  return store;
}

std::string KeyStore::certificateDer() const {
  unsigned char* der = nullptr;
  // Given a null pointer, i2d_X509 allocates the buffer itself; it is released with OPENSSL_free
  // below.
  const int n = cert_ ? i2d_X509(cert_.get(), &der) : -1;
  if (n <= 0 || !der) return {};
  std::string out(reinterpret_cast<const char*>(der), static_cast<size_t>(n));
  OPENSSL_free(der);
  return out;
}

std::unique_ptr<KeyStore> KeyStore::FromPem(const std::string& certPem, const std::string& keyPem,
                                            const std::string& passphrase, std::string* error) {
  // The certificate is checked first, so a bad certificate fails before the key is decrypted.
  auto store = FromCertificatePem(certPem, error);
  if (!store) return nullptr;
  BioPtr bio(BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size())));
  // The const_cast is needed only because the callback takes void*; the callback only reads the
  // string.
  PkeyPtr key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, PassphraseCallback,
                                            const_cast<std::string*>(&passphrase))
                  : nullptr);
  if (!key) {
    ERR_clear_error();
    if (error) *error = "the private key cannot be read (wrong passphrase or damaged file)";
    return nullptr;
  }
  // The private key must pair with the certificate's public key.
  if (X509_check_private_key(store->cert_.get(), key.get()) != 1) {
    ERR_clear_error();
    if (error) *error = "the private key does not belong to the certificate";
    return nullptr;
  }
  store->privateKey_ = std::move(key);
  return store;
}

std::unique_ptr<KeyStore> KeyStore::FromConfig(const std::string& appPath, bool needPrivateKey,
                                               const std::string& passphrase, std::string* error) {
  // appPath is joined without a separator, so it must already end with one.
  IniFile ini(appPath + "Config.ini");
  const std::string certPath =
      Resolve(appPath, ini.ReadString("CA", "CertFile", "USBKey/user.crt"));
  const std::string keyPath = Resolve(appPath, ini.ReadString("CA", "KeyFile", "USBKey/user.key"));
  std::string certPem;
  if (!ReadWholeFile(certPath, certPem)) {
    if (error) *error = "no key: the certificate file \"" + certPath + "\" cannot be read";
    return nullptr;
  }
  // Certificate only: the key file is not read, so it may be absent.
  if (!needPrivateKey) return FromCertificatePem(certPem, error);
  // Holding the key PEM in a SecretString wipes it when this function returns, on every path.
  SecretString keyPem;
  if (!ReadWholeFile(keyPath, keyPem.value)) {
    if (error) *error = "no key: the private key file \"" + keyPath + "\" cannot be read";
    return nullptr;
  }
  return FromPem(certPem, keyPem.value, passphrase, error);
}

}  // namespace tl::crypt
