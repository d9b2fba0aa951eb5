// The key library file "Crypt.dll" driven through the program's loader, with a key store in a
// program folder made by the test.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "crypt_test_util.h"
#include "platform/crypt/file_info.h"
#include "platform/crypt/key_library_client.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using crypt::test::TestIdentity;
using crypt::test::TestKeyType;

std::string BinaryDirForTests() {
  const char* env = std::getenv("TL_BINARY_DIR");
  return std::string(env && *env ? env : TL_BINARY_DIR) + "/";
}

void WriteText(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

const TestIdentity& Rsa(int which) {
  static TestIdentity ids[2];
  if (ids[which].certPem.empty()) {
    std::string error;
    EXPECT_TRUE(crypt::test::MakeIdentity(TestKeyType::Rsa, which == 1 ? "pass phrase" : "",
                                          &ids[which], &error))
        << error;
  }
  return ids[which];
}

class KeyLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tl_crypt_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    home_ = root_ / "home";
    fs::create_directories(home_ / "USBKey");
    setenv("TENDERLOOM_HOME", home_.c_str(), 1);
    InsertKey(Rsa(0));
    ASSERT_TRUE(lib_.Load(BinaryDirForTests() + "Crypt.dll")) << lib_.error();
    bid_ = (root_ / "投标.LHT").string();
    content_ = std::string("PK\x03\x04", 4) + std::string(5000, 'b') + "end of container";
    WriteText(bid_, content_);
  }
  void TearDown() override {
    unsetenv("TENDERLOOM_HOME");
    lib_.SetPassphrase(nullptr);  // the library stays loaded for the next test
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // The default Config.ini names, with the files in place.
  void InsertKey(const TestIdentity& id) {
    WriteText(home_ / "USBKey/user.crt", id.certPem);
    WriteText(home_ / "USBKey/user.key", id.keyPem);
    WriteText(home_ / "Config.ini", "[CA]\r\nSignature=1\r\nEncryption=1\r\n");
  }
  void PullKey() {
    fs::remove(home_ / "USBKey/user.crt");
    fs::remove(home_ / "USBKey/user.key");
  }
  // Nothing but the original file is left in its folder (no temporary files).
  void ExpectOnlyBidFileInFolder() {
    int n = 0;
    for (const auto& e : fs::directory_iterator(root_))
      if (e.path() != home_) ++n;
    EXPECT_EQ(n, 1);
  }

  fs::path root_, home_;
  std::string bid_, content_;
  KeyLibrary lib_;
};

TEST_F(KeyLibraryTest, ProtectThenOpenGivesBackTheContainer) {
  // The burn side: encrypt, sign, attach the record.
  ASSERT_TRUE(lib_.EncryptFile(bid_));
  ASSERT_TRUE(lib_.SignFile(bid_));
  ASSERT_TRUE(
      lib_.WriteFileInfo(bid_, kBidFileInfoTag, KeyLibrary::MakeFileInfo(bid_, true, true)));
  EXPECT_EQ(ReadText(bid_).find("end of container"), std::string::npos);

  // The open side: read the record, remove it, verify, decrypt.
  TBidFileInfo info{};
  ASSERT_EQ(lib_.ReadProtection(bid_, &info), FileProtection::Protected);
  EXPECT_EQ(info.Signed, 1);
  EXPECT_EQ(info.Encrypted, 1);
  EXPECT_EQ(info.Reserved, 0);
  EXPECT_EQ(std::string(info.Path), bid_);
  ASSERT_TRUE(lib_.DeleteFileInfo(bid_, kBidFileInfoTag));
  EXPECT_EQ(lib_.ReadProtection(bid_), FileProtection::None);
  ASSERT_TRUE(lib_.VerifyFile(bid_));
  ASSERT_TRUE(lib_.DecryptFile(bid_));
  EXPECT_EQ(ReadText(bid_), content_);
  ExpectOnlyBidFileInFolder();
}

TEST_F(KeyLibraryTest, Sm2KeyProtectsAndOpens) {
  if (!crypt::test::Sm2Supported()) GTEST_SKIP() << "this OpenSSL cannot make SM2 keys";
  TestIdentity sm2;
  std::string error;
  ASSERT_TRUE(crypt::test::MakeIdentity(TestKeyType::Sm2, "", &sm2, &error)) << error;
  InsertKey(sm2);
  ASSERT_TRUE(lib_.EncryptFile(bid_));
  ASSERT_TRUE(lib_.SignFile(bid_));
  InsertKey(Rsa(0));  // another key: neither step can be undone
  EXPECT_FALSE(lib_.VerifyFile(bid_));
  InsertKey(sm2);
  ASSERT_TRUE(lib_.VerifyFile(bid_));
  EXPECT_FALSE(lib_.VerifyFile(bid_));  // the trailer is gone
  ASSERT_TRUE(lib_.DecryptFile(bid_));
  EXPECT_EQ(ReadText(bid_), content_);
}

TEST_F(KeyLibraryTest, RecordPathWithoutEndIsCut) {
  TBidFileInfo full{};
  std::memset(full.Path, 'q', sizeof full.Path);
  full.Signed = 1;
  ASSERT_TRUE(lib_.SignFile(bid_));
  ASSERT_TRUE(lib_.WriteFileInfo(bid_, kBidFileInfoTag, full));
  TBidFileInfo info{};
  ASSERT_EQ(lib_.ReadProtection(bid_, &info), FileProtection::Protected);
  EXPECT_EQ(std::string(info.Path), std::string(255, 'q'));
}

TEST_F(KeyLibraryTest, OneTamperedByteFailsVerifyAndLeavesTheFile) {
  ASSERT_TRUE(lib_.SignFile(bid_));
  std::string signedBytes = ReadText(bid_);
  signedBytes[100] = static_cast<char>(signedBytes[100] ^ 0x20);
  WriteText(bid_, signedBytes);
  EXPECT_FALSE(lib_.VerifyFile(bid_));
  EXPECT_EQ(ReadText(bid_), signedBytes);
  // An unsigned file does not verify either.
  WriteText(bid_, content_);
  EXPECT_FALSE(lib_.VerifyFile(bid_));
  EXPECT_EQ(ReadText(bid_), content_);
  ExpectOnlyBidFileInFolder();
}

TEST_F(KeyLibraryTest, WrongKeyFailsToDecryptAndLeavesTheFile) {
  ASSERT_TRUE(lib_.EncryptFile(bid_));
  const std::string env = ReadText(bid_);
  ASSERT_TRUE(lib_.SetPassphrase("pass phrase"));
  InsertKey(Rsa(1));
  EXPECT_FALSE(lib_.DecryptFile(bid_));
  EXPECT_FALSE(lib_.VerifyFile(bid_));
  EXPECT_EQ(ReadText(bid_), env);
  // Back with the right key (retry after inserting it).
  InsertKey(Rsa(0));
  ASSERT_TRUE(lib_.DecryptFile(bid_));
  EXPECT_EQ(ReadText(bid_), content_);
}

TEST_F(KeyLibraryTest, PassphraseIsHandedToTheLibraryNeverReadFromTheEnvironment) {
  InsertKey(Rsa(1));  // protected key, no passphrase given
  EXPECT_FALSE(lib_.SignFile(bid_));
  EXPECT_EQ(ReadText(bid_), content_);
  // The environment is no way in: child processes would inherit it.
  setenv("TENDERLOOM_CA_PASSPHRASE", "pass phrase", 1);
  EXPECT_FALSE(lib_.SignFile(bid_));
  unsetenv("TENDERLOOM_CA_PASSPHRASE");
  ASSERT_TRUE(lib_.SetPassphrase("pass phrase"));
  EXPECT_TRUE(lib_.SignFile(bid_));
  EXPECT_TRUE(lib_.VerifyFile(bid_));
  ASSERT_TRUE(lib_.SetPassphrase(nullptr));  // cleared: the key is locked again
  EXPECT_FALSE(lib_.SignFile(bid_));
  EXPECT_EQ(ReadText(bid_), content_);
}

TEST_F(KeyLibraryTest, NoKeyInsertedFailsEveryKeyStep) {
  PullKey();
  EXPECT_FALSE(lib_.EncryptFile(bid_));
  EXPECT_FALSE(lib_.SignFile(bid_));
  EXPECT_FALSE(lib_.VerifyFile(bid_));
  EXPECT_FALSE(lib_.DecryptFile(bid_));
  EXPECT_EQ(ReadText(bid_), content_);
  EXPECT_FALSE(lib_.SignFile((root_ / "missing.LHT").string()));
}

TEST_F(KeyLibraryTest, FileInfoWriteReadDelete) {
  struct Case {
    bool s, e;
    FileProtection want;
  } cases[] = {{true, true, FileProtection::Protected},
               {true, false, FileProtection::Protected},
               {false, true, FileProtection::Protected},
               {false, false, FileProtection::Plain}};
  for (const auto& c : cases) {
    WriteText(bid_, content_);
    EXPECT_EQ(lib_.ReadProtection(bid_), FileProtection::None);
    if (c.e) ASSERT_TRUE(lib_.EncryptFile(bid_));
    if (c.s) ASSERT_TRUE(lib_.SignFile(bid_));
    const std::string protectedBytes = ReadText(bid_);
    // The record states what the file is: one that says otherwise is not written.
    EXPECT_FALSE(
        lib_.WriteFileInfo(bid_, kBidFileInfoTag, KeyLibrary::MakeFileInfo(bid_, !c.s, c.e)));
    EXPECT_FALSE(
        lib_.WriteFileInfo(bid_, kBidFileInfoTag, KeyLibrary::MakeFileInfo(bid_, c.s, !c.e)));
    EXPECT_EQ(ReadText(bid_), protectedBytes);
    ASSERT_TRUE(
        lib_.WriteFileInfo(bid_, kBidFileInfoTag, KeyLibrary::MakeFileInfo(bid_, c.s, c.e)));
    // Writing again replaces the record rather than adding a second one.
    ASSERT_TRUE(
        lib_.WriteFileInfo(bid_, kBidFileInfoTag, KeyLibrary::MakeFileInfo(bid_, c.s, c.e)));
    TBidFileInfo info{};
    EXPECT_EQ(lib_.ReadProtection(bid_, &info), c.want);
    EXPECT_EQ(info.Signed, c.s ? 1 : 0);
    EXPECT_EQ(info.Encrypted, c.e ? 1 : 0);
    EXPECT_FALSE(lib_.ReadFileInfo(bid_, "%Bid-2.0", &info));
    ASSERT_TRUE(lib_.DeleteFileInfo(bid_, kBidFileInfoTag));
    EXPECT_EQ(ReadText(bid_), protectedBytes);
    EXPECT_EQ(lib_.ReadProtection(bid_), FileProtection::None);
  }
  WriteText(bid_, content_);
  // Deleting where there is nothing leaves the file as it is.
  EXPECT_TRUE(lib_.DeleteFileInfo(bid_, kBidFileInfoTag));
  EXPECT_EQ(ReadText(bid_), content_);
  EXPECT_FALSE(lib_.WriteFileInfo(bid_, "", KeyLibrary::MakeFileInfo(bid_, true, true)));
  EXPECT_FALSE(lib_.WriteFileInfo((root_ / "none").string(), kBidFileInfoTag,
                                  KeyLibrary::MakeFileInfo(bid_, true, true)));
}

// The record is sealed over itself and everything before it; an older, unsealed record is still
// read when its flags say what the file is. A failure says why (CryptLastFailureEx).
TEST_F(KeyLibraryTest, RecordsAreSealedAndFailuresSayWhy) {
  ASSERT_TRUE(lib_.SignFile(bid_));
  const std::string signedBytes = ReadText(bid_);
  ASSERT_TRUE(
      lib_.WriteFileInfo(bid_, kBidFileInfoTag, KeyLibrary::MakeFileInfo(bid_, true, false)));
  const std::string sealed = ReadText(bid_);
  EXPECT_EQ(sealed.substr(sealed.size() - 8), "%TLFINF2");
  TBidFileInfo info{};
  ASSERT_TRUE(lib_.ReadFileInfo(bid_, kBidFileInfoTag, &info));
  EXPECT_EQ(lib_.LastFailure(), kCryptFailNone);

  // A flag changed in the sealed record: refused as altered, also by DeleteFileInfo.
  std::string flipped = sealed;
  flipped[signedBytes.size() + 8 + 257] ^= 1;  // tag "%Bid-1.0", then Path, Signed, Encrypted
  WriteText(bid_, flipped);
  EXPECT_FALSE(lib_.ReadFileInfo(bid_, kBidFileInfoTag, &info));
  EXPECT_EQ(lib_.LastFailure(), kCryptFailAltered);
  EXPECT_FALSE(lib_.DeleteFileInfo(bid_, kBidFileInfoTag));
  EXPECT_EQ(lib_.LastFailure(), kCryptFailAltered);
  EXPECT_EQ(ReadText(bid_), flipped);

  // An unsealed record of an older file: read when its flags hold, refused when they do not.
  TBidFileInfo legacy = KeyLibrary::MakeFileInfo(bid_, true, false);
  WriteText(bid_, signedBytes + crypt::EncodeFileInfoRecord(
                                    kBidFileInfoTag, std::string(reinterpret_cast<char*>(&legacy),
                                                                 sizeof legacy)));
  EXPECT_TRUE(lib_.ReadFileInfo(bid_, kBidFileInfoTag, &info));
  legacy.Encrypted = 1;
  WriteText(bid_, signedBytes + crypt::EncodeFileInfoRecord(
                                    kBidFileInfoTag, std::string(reinterpret_cast<char*>(&legacy),
                                                                 sizeof legacy)));
  EXPECT_FALSE(lib_.ReadFileInfo(bid_, kBidFileInfoTag, &info));
  EXPECT_EQ(lib_.LastFailure(), kCryptFailAltered);

  // Verification: no key, another key, an altered file.
  WriteText(bid_, signedBytes);
  PullKey();
  EXPECT_FALSE(lib_.VerifyFile(bid_));
  EXPECT_EQ(lib_.LastFailure(), kCryptFailNoKey);
  setenv("TENDERLOOM_CA_PASSPHRASE", "pass phrase", 1);
  InsertKey(Rsa(1));
  EXPECT_FALSE(lib_.VerifyFile(bid_));
  EXPECT_EQ(lib_.LastFailure(), kCryptFailOtherKey);
  InsertKey(Rsa(0));
  std::string altered = signedBytes;
  altered[200] ^= 1;
  WriteText(bid_, altered);
  EXPECT_FALSE(lib_.VerifyFile(bid_));
  EXPECT_EQ(lib_.LastFailure(), kCryptFailAltered);
  WriteText(bid_, signedBytes);
  EXPECT_TRUE(lib_.VerifyFile(bid_));
  EXPECT_EQ(lib_.LastFailure(), kCryptFailNone);
}

TEST_F(KeyLibraryTest, LongPathIsCutToTheRecordsField) {
  const std::string longPath(400, 'p');
  const TBidFileInfo info = KeyLibrary::MakeFileInfo(longPath, true, false);
  EXPECT_EQ(std::string(info.Path), longPath.substr(0, 255));
  EXPECT_EQ(info.Reserved, 0);
}

TEST(KeyLibraryMissing, MissingOrIncompleteLibraryIsNeverVerified) {
  char tmpl[] = "/tmp/tl_crypt_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string file = std::string(tmpl) + "/f.LHT";
  WriteText(file, "content");
  for (const std::string& path :
       {std::string(tmpl) + "/Crypt.dll", BinaryDirForTests() + "Edfkiln.dll"}) {
    KeyLibrary lib;
    EXPECT_FALSE(lib.Load(path));
    EXPECT_FALSE(lib.ready());
    EXPECT_FALSE(lib.error().empty());
    EXPECT_EQ(lib.ReadProtection(file), FileProtection::NotAvailable);
    EXPECT_FALSE(lib.VerifyFile(file));
    EXPECT_FALSE(lib.DecryptFile(file));
    EXPECT_FALSE(lib.DeleteFileInfo(file, kBidFileInfoTag));
    TBidFileInfo info{};
    EXPECT_FALSE(lib.ReadFileInfo(file, kBidFileInfoTag, &info));
  }
  KeyLibrary incomplete;
  incomplete.Load(BinaryDirForTests() + "Edfkiln.dll");
  EXPECT_NE(incomplete.error().find("VerifyFileEx"), std::string::npos);
  fs::remove_all(tmpl);
}

}  // namespace
}  // namespace tl
