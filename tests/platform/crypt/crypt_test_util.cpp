/*
 * Makes throwaway identities with OpenSSL: an RSA or SM2 key, a self-signed X.509 v3 certificate
 * for it with validity set from TestCertShape, and both exported as PEM text. Sm2Supported probes
 * SM2 support once by trying to make such an identity.
 */
#include "crypt_test_util.h"

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace tl::crypt::test {

namespace {

// A memory BIO's data is not NUL-terminated, so the returned length bounds the copy.
std::string BioText(BIO* bio) {
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<size_t>(n));
}

}  // namespace

bool MakeIdentity(TestKeyType type, const std::string& passphrase, TestIdentity* out,
                  std::string* error, const TestCertShape& shape) {
  // Only RSA uses shape.rsaBits; SM2 keys have a fixed size.
  EVP_PKEY* raw = type == TestKeyType::Rsa
                      ? EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(shape.rsaBits))
                      : EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2");
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(raw, EVP_PKEY_free);
  if (!key) {
    // Clears the OpenSSL error queue so stale errors do not show up in later calls on this thread.
    ERR_clear_error();
    *error = "key generation failed";
    return false;
  }
  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
  // Version 2 means X.509 v3, because the version field counts from zero.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  // Both bounds are offsets in seconds from now, and may be negative.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), shape.validFrom);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), shape.validTo);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Tenderloom test bidder"), -1,
                             -1, 0);
  // Issuer and subject are the same name, so the certificate is self-signed with its own key.
  X509_set_issuer_name(cert.get(), name);
  // RSA certificates are signed with SHA-256 and SM2 certificates with SM3.
  const EVP_MD* md = type == TestKeyType::Rsa ? EVP_sha256() : EVP_sm3();
  if (X509_sign(cert.get(), key.get(), md) <= 0) {
    ERR_clear_error();
    *error = "certificate signing failed";
    return false;
  }
  std::unique_ptr<BIO, decltype(&BIO_free)> certBio(BIO_new(BIO_s_mem()), BIO_free);
  std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_X509(certBio.get(), cert.get());
  // An empty passphrase writes an unencrypted PKCS#8 key; otherwise the key is encrypted with
  // AES-256-CBC.
  const bool protect = !passphrase.empty();
  if (PEM_write_bio_PKCS8PrivateKey(keyBio.get(), key.get(), protect ? EVP_aes_256_cbc() : nullptr,
                                    protect ? const_cast<char*>(passphrase.data()) : nullptr,
                                    protect ? static_cast<int>(passphrase.size()) : 0, nullptr,
                                    nullptr) != 1) {
    ERR_clear_error();
    *error = "key export failed";
    return false;
  }
  out->certPem = BioText(certBio.get());
  out->keyPem = BioText(keyBio.get());
  return true;
}

bool Sm2Supported() {
  // The static initializer runs the probe once per process, and later calls reuse the result.
  static const bool supported = [] {
    TestIdentity id;
    std::string error;
    return MakeIdentity(TestKeyType::Sm2, "", &id, &error);
  }();
  return supported;
}

}  // namespace tl::crypt::test
