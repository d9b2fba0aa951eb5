/*
 * Checks signing, verifying, encrypting and decrypting byte strings with a KeyStore, and the
 * checks KeyStore makes when it loads keys and certificates. The parameterized fixture runs every
 * CryptOps test once for RSA and once for SM2. Identities come from a per-process cache, so each
 * type and index pair is generated only once, and Store turns one into a KeyStore. Each test gets
 * two stores of the same type, key_ and other_, so it can compare its own key with a foreign one.
 * SM2 runs are skipped when the OpenSSL build cannot make SM2 keys.
 */
#include "platform/crypt/crypt_ops.h"

#include <gtest/gtest.h>

#include <map>

#include "crypt_test_util.h"
#include "platform/crypt/key_store.h"

namespace tl::crypt {
namespace {

using test::TestIdentity;
using test::TestKeyType;

// Two identities per key type, made once for the whole suite (RSA key generation is slow).
const TestIdentity& Identity(TestKeyType type, int which) {
  // Keyed by (key type as int, index). operator[] default-constructs an empty identity on first
  // lookup, and a std::map keeps returned references valid across later inserts.
  static std::map<std::pair<int, int>, TestIdentity> cache;
  auto& id = cache[{static_cast<int>(type), which}];
  // An empty certPem means the identity is not made yet, so a failed MakeIdentity leaves the entry
  // empty and the next call retries. EXPECT is used because ASSERT only works in functions
  // returning void.
  if (id.certPem.empty()) {
    std::string error;
    EXPECT_TRUE(test::MakeIdentity(type, "", &id, &error)) << error;
  }
  return id;
}

// Passes an empty passphrase because cached identities are made without one. It can return null
// after recording a failure, so callers must check the result.
std::unique_ptr<KeyStore> Store(TestKeyType type, int which) {
  const auto& id = Identity(type, which);
  std::string error;
  auto s = KeyStore::FromPem(id.certPem, id.keyPem, "", &error);
  EXPECT_TRUE(s) << error;
  return s;
}

class CryptOps : public ::testing::TestWithParam<TestKeyType> {
 protected:
  // The SM2 skip must come before Store, or Identity would report a failed key generation. The
  // ASSERT stops the test before a body can dereference a null store.
  void SetUp() override {
    if (GetParam() == TestKeyType::Sm2 && !test::Sm2Supported())
      GTEST_SKIP() << "this OpenSSL cannot make SM2 keys";
    key_ = Store(GetParam(), 0);
    other_ = Store(GetParam(), 1);
    ASSERT_TRUE(key_ && other_);
  }
  std::unique_ptr<KeyStore> key_, other_;
};

// Three sizes of content: empty, 22 bytes, and 300000 bytes.
const std::string kContents[] = {std::string(), std::string("PK\x03\x04 a small container", 22),
                                 std::string(300000, '\x5a')};

// Signed output is the content unchanged, followed by a non-empty signature part. Verify hands
// back exactly that content.
TEST_P(CryptOps, SignThenVerifyGivesBackTheContent) {
  EXPECT_EQ(key_->kind(), GetParam() == TestKeyType::Rsa ? KeyKind::Rsa : KeyKind::Sm2);
  for (const auto& content : kContents) {
    std::string signedBytes, back, error;
    ASSERT_TRUE(SignBytes(*key_, content, &signedBytes, &error)) << error;
    EXPECT_GT(signedBytes.size(), content.size());
    EXPECT_EQ(signedBytes.substr(0, content.size()), content);
    ASSERT_TRUE(VerifyBytes(*key_, signedBytes, &back, &error)) << error;
    EXPECT_EQ(back, content);
  }
}

// Flips the lowest bit of each byte in turn, so no single-bit change anywhere in the signed output
// may still verify.
TEST_P(CryptOps, EveryTamperedByteFailsVerification) {
  const std::string content = "bid container bytes 0123456789";
  std::string signedBytes, back, error;
  ASSERT_TRUE(SignBytes(*key_, content, &signedBytes, &error)) << error;
  // Each byte of content, signature and trailer, one at a time.
  for (size_t i = 0; i < signedBytes.size(); ++i) {
    std::string bad = signedBytes;
    bad[i] = static_cast<char>(bad[i] ^ 0x01);
    EXPECT_FALSE(VerifyBytes(*key_, bad, &back, &error)) << "byte " << i;
  }
  // Cut or extended files fail too.
  EXPECT_FALSE(VerifyBytes(*key_, signedBytes.substr(1), &back, &error));
  // Dropping the last byte must fail, like dropping the first byte or adding one in front. Only
  // the last call's error text is checked, since each call overwrites error.
  EXPECT_FALSE(VerifyBytes(*key_, signedBytes.substr(0, signedBytes.size() - 1), &back, &error));
  EXPECT_FALSE(VerifyBytes(*key_, "x" + signedBytes, &back, &error));
  EXPECT_FALSE(VerifyBytes(*key_, content, &back, &error));
  EXPECT_EQ(error, "the file carries no signature");
}

// Both stores hold the same key type, so this failure comes from key identity and not from a
// mismatch of algorithms.
TEST_P(CryptOps, AnotherKeysSignatureIsRefused) {
  std::string signedBytes, back, error;
  ASSERT_TRUE(SignBytes(*other_, "content", &signedBytes, &error));
  EXPECT_FALSE(VerifyBytes(*key_, signedBytes, &back, &error));
  EXPECT_EQ(error, "the file was signed with another key");
}

// An envelope starts with the 8-byte kEnvelopeMagic. For the 300000-byte content, the only one
// over 64 bytes, its first 64 bytes must not appear anywhere in the envelope.
TEST_P(CryptOps, EncryptThenDecryptRoundTrips) {
  for (const auto& content : kContents) {
    std::string env, back, error;
    ASSERT_TRUE(EncryptBytes(*key_, content, &env, &error)) << error;
    EXPECT_EQ(env.substr(0, 8), kEnvelopeMagic);
    if (content.size() > 64) {
      EXPECT_EQ(env.find(content.substr(0, 64)), std::string::npos);
    }
    ASSERT_TRUE(DecryptBytes(*key_, env, &back, &error)) << error;
    EXPECT_EQ(back, content);
  }
  // A fresh content key and nonce each time.
  std::string a, b, error;
  // Two encryptions of the same input must differ.
  ASSERT_TRUE(EncryptBytes(*key_, "same", &a, &error));
  ASSERT_TRUE(EncryptBytes(*key_, "same", &b, &error));
  EXPECT_NE(a, b);
}

// Besides the wrong key, flipping the top bit of each byte, dropping the last byte and passing a
// non-envelope must all fail, and the last gives its own message.
TEST_P(CryptOps, WrongKeyOrAlteredEnvelopeFailsToDecrypt) {
  std::string env, back, error;
  ASSERT_TRUE(EncryptBytes(*key_, "secret bid prices", &env, &error));
  EXPECT_FALSE(DecryptBytes(*other_, env, &back, &error));
  EXPECT_EQ(error, "the file was encrypted for another key");
  // Even when the envelope is made to name the other key, its private key cannot unwrap.
  std::string forged = env;
  // Writes other_'s fingerprint over the 32 bytes from offset 12, the field this test treats as
  // naming the key. Decryption must still fail.
  forged.replace(12, 32, other_->fingerprint());
  EXPECT_FALSE(DecryptBytes(*other_, forged, &back, &error));
  for (size_t i = 0; i < env.size(); ++i) {
    std::string bad = env;
    bad[i] = static_cast<char>(bad[i] ^ 0x80);
    EXPECT_FALSE(DecryptBytes(*key_, bad, &back, &error)) << "byte " << i;
  }
  EXPECT_FALSE(DecryptBytes(*key_, env.substr(0, env.size() - 1), &back, &error));
  EXPECT_FALSE(DecryptBytes(*key_, "plain container", &back, &error));
  EXPECT_EQ(error, "the file is not encrypted");
}

// The layers come off in reverse: verify removes the signature added last, then decrypt opens the
// envelope.
TEST_P(CryptOps, EncryptThenSignUndoneInReverseOrder) {
  const std::string content = "container";
  std::string env, signedBytes, verified, plain, error;
  ASSERT_TRUE(EncryptBytes(*key_, content, &env, &error));
  ASSERT_TRUE(SignBytes(*key_, env, &signedBytes, &error));
  ASSERT_TRUE(VerifyBytes(*key_, signedBytes, &verified, &error));
  ASSERT_TRUE(DecryptBytes(*key_, verified, &plain, &error));
  EXPECT_EQ(plain, content);
}

// A store loaded from the certificate alone can encrypt and verify, but signing and decrypting
// need key_.
TEST_P(CryptOps, CertificateAloneEncryptsAndVerifiesButCannotSignOrDecrypt) {
  std::string error;
  auto pub = KeyStore::FromCertificatePem(Identity(GetParam(), 0).certPem, &error);
  ASSERT_TRUE(pub) << error;
  std::string env, signedBytes, out;
  ASSERT_TRUE(EncryptBytes(*pub, "x", &env, &error));
  EXPECT_FALSE(DecryptBytes(*pub, env, &out, &error));
  EXPECT_FALSE(SignBytes(*pub, "x", &signedBytes, &error));
  ASSERT_TRUE(SignBytes(*key_, "x", &signedBytes, &error));
  EXPECT_TRUE(VerifyBytes(*pub, signedBytes, &out, &error));
  ASSERT_TRUE(DecryptBytes(*key_, env, &out, &error));
  EXPECT_EQ(out, "x");
}

// The name generator makes test names end in /Rsa or /Sm2.
INSTANTIATE_TEST_SUITE_P(Keys, CryptOps, ::testing::Values(TestKeyType::Rsa, TestKeyType::Sm2),
                         [](const auto& info) {
                           return info.param == TestKeyType::Rsa ? std::string("Rsa")
                                                                 : std::string("Sm2");
                         });

// With a passphrase the PEM has no plain PRIVATE KEY block. A wrong or empty passphrase fails, and
// the error text must not echo the passphrase.
TEST(KeyStoreTest, PassphraseProtectedKey) {
  TestIdentity id;
  std::string error;
  ASSERT_TRUE(test::MakeIdentity(TestKeyType::Rsa, "s3cret pass", &id, &error)) << error;
  EXPECT_EQ(id.keyPem.find("BEGIN PRIVATE KEY"), std::string::npos);
  EXPECT_TRUE(KeyStore::FromPem(id.certPem, id.keyPem, "s3cret pass", &error)) << error;
  EXPECT_FALSE(KeyStore::FromPem(id.certPem, id.keyPem, "Zq7-not-it", &error));
  // The reason never repeats the passphrase.
  EXPECT_EQ(error.find("Zq7"), std::string::npos);
  EXPECT_NE(error.find("wrong passphrase"), std::string::npos);
  EXPECT_FALSE(KeyStore::FromPem(id.certPem, id.keyPem, "", &error));
}

// The stand-in refuses what a CA key would: a certificate outside its dates, a short RSA key.
TEST(KeyStoreTest, CertificateDatesAndKeySizeAreChecked) {
  // Validity offsets are seconds from now, so "expired" ran from two days ago to one day ago.
  const long day = 3600L * 24;
  const struct {
    const char* what;
    test::TestCertShape shape;
    const char* error;  // empty: accepted
  } cases[] = {
      {"valid", {2048, -day, day}, ""},
      {"expired", {2048, -2 * day, -day}, "the certificate has expired"},
      {"not valid yet", {2048, day, 2 * day}, "the certificate is not valid yet"},
      {"short key",
       {1024, -day, day},
       "the certificate's RSA key has 1024 bits; at least 2048 are needed"},
  };
  // Both loaders must give the same message for each case, and succeed only when it is empty.
  // Clearing error first lets an accepted case show an empty message.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestIdentity id;
    std::string error;
    ASSERT_TRUE(test::MakeIdentity(TestKeyType::Rsa, "", &id, &error, c.shape)) << error;
    error.clear();
    const bool full = KeyStore::FromPem(id.certPem, id.keyPem, "", &error) != nullptr;
    EXPECT_EQ(error, c.error);
    error.clear();
    const bool certOnly = KeyStore::FromCertificatePem(id.certPem, &error) != nullptr;
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(full, std::string(c.error).empty());
    EXPECT_EQ(certOnly, std::string(c.error).empty());
  }
}

// Pairing one identity's certificate with the other's key is refused with a specific message. Text
// that is not a certificate is also refused.
TEST(KeyStoreTest, KeyOfAnotherCertificateIsRefused) {
  const auto& a = Identity(TestKeyType::Rsa, 0);
  const auto& b = Identity(TestKeyType::Rsa, 1);
  std::string error;
  EXPECT_FALSE(KeyStore::FromPem(a.certPem, b.keyPem, "", &error));
  EXPECT_EQ(error, "the private key does not belong to the certificate");
  EXPECT_FALSE(KeyStore::FromCertificatePem("not a certificate", &error));
}

}  // namespace
}  // namespace tl::crypt
