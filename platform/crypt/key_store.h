#pragma once
// The software key store that stands in for the bidder's USB key: a private key (PEM, may be
// passphrase-protected) and its certificate (PEM), both named in the program folder's
// Config.ini [CA] KeyFile and CertFile (relative names are taken from the program folder).
// The passphrase is handed to the library by its caller (SetKeyPassphraseEx, after the program
// asked the user); it is never stored in a file or put in the environment, is wiped from the
// library's memory when cleared and never appears in any message. "Key not inserted" is a store
// whose files are missing. A certificate outside its dates, or with an RSA key shorter than
// kMinRsaKeyBits, makes no store.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <string_view>

namespace tl::crypt {

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct X509Free {
  void operator()(X509* p) const { X509_free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;

enum class KeyKind { Rsa, Sm2 };

inline constexpr int kMinRsaKeyBits = 2048;

class KeyStore {
 public:
  // From certificate and key given in memory (PEM). `passphrase` may be empty.
  static std::unique_ptr<KeyStore> FromPem(const std::string& certPem, const std::string& keyPem,
                                           const std::string& passphrase, std::string* error);
  // Only the certificate: enough to encrypt and verify.
  static std::unique_ptr<KeyStore> FromCertificatePem(const std::string& certPem,
                                                      std::string* error);
  // The same from the certificate's DER bytes (as a sealed file-info record carries them).
  static std::unique_ptr<KeyStore> FromCertificateDer(std::string_view der, std::string* error);
  // From the program folder's Config.ini as described above. `needPrivateKey` false loads the
  // certificate alone; `passphrase` unlocks a protected private key (may be empty).
  static std::unique_ptr<KeyStore> FromConfig(const std::string& appPath, bool needPrivateKey,
                                              const std::string& passphrase, std::string* error);

  EVP_PKEY* publicKey() const { return publicKey_.get(); }
  EVP_PKEY* privateKey() const { return privateKey_.get(); }  // nullptr when not loaded
  KeyKind kind() const { return kind_; }
  // SHA-256 of the certificate's DER bytes: names the key a file was made for or with.
  const std::string& fingerprint() const { return fingerprint_; }
  // The certificate's DER bytes.
  std::string certificateDer() const;

 private:
  KeyStore() = default;
  bool SetCertificate(X509Ptr cert, std::string* error);

  X509Ptr cert_;
  PkeyPtr publicKey_;
  PkeyPtr privateKey_;
  KeyKind kind_ = KeyKind::Rsa;
  std::string fingerprint_;
};

}  // namespace tl::crypt
