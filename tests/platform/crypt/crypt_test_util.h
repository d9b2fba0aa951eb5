#pragma once
// Test keys made on the spot: a key pair and a self-signed certificate for it, as PEM text.
#include <string>

namespace tl::crypt::test {

enum class TestKeyType { Rsa, Sm2 };

struct TestIdentity {
  std::string certPem;
  std::string keyPem;  // encrypted with `passphrase` when that is not empty
};

// How the certificate is made: RSA key size, and its validity from now (seconds, may be
// negative).
struct TestCertShape {
  int rsaBits = 2048;
  long validFrom = 0;
  long validTo = 3600L * 24 * 365;
};

// False (with a reason) when OpenSSL cannot make a key of that type.
bool MakeIdentity(TestKeyType type, const std::string& passphrase, TestIdentity* out,
                  std::string* error, const TestCertShape& shape = {});

// Whether this OpenSSL can make and use SM2 keys.
bool Sm2Supported();

}  // namespace tl::crypt::test
