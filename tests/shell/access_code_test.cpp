// The access code of free editing: a salted digest in Config.ini, codes in clear converted, no
// code meaning no free editing.
#include "tenderloom/shell/access_code.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/text_codec.h"
#include "tests/common/temp_folder.h"

namespace tl {
namespace {

// Worked out with the OpenSSL command line:
//   openssl kdf -keylen 32 -kdfopt digest:SHA256 -kdfopt pass:k3#m9q-x7
//       -kdfopt hexsalt:00112233445566778899aabbccddeeff -kdfopt iter:1000 PBKDF2
constexpr const char* kKnownDigest =
    "pbkdf2-sha256$1000$00112233445566778899aabbccddeeff$"
    "76a8b3b0cd0d5348b551b839ce22a62c9a6db54e8271c846a98e6a929e605068";

std::string Salt() {
  std::string s;
  for (int i = 0; i < 16; ++i) s += static_cast<char>(i * 0x11);
  return s;
}

TEST(AccessCode, DigestIsPbkdf2OfTheLowerCasedCode) {
  EXPECT_EQ(AccessCodeDigestWith("K3#M9Q-x7", Salt(), 1000), kKnownDigest);
  EXPECT_TRUE(AccessCodeMatches(kKnownDigest, "k3#m9q-x7"));
  EXPECT_TRUE(AccessCodeMatches(kKnownDigest, "K3#M9Q-X7"));
  EXPECT_FALSE(AccessCodeMatches(kKnownDigest, "k3#m9q-x"));
  EXPECT_FALSE(AccessCodeMatches(kKnownDigest, ""));
}

TEST(AccessCode, FreshDigestsAreSaltedAndHoldNoClearText) {
  const std::string a = MakeAccessCodeDigest("Tender-2026");
  const std::string b = MakeAccessCodeDigest("Tender-2026");
  EXPECT_NE(a, b);  // a new salt each time
  for (const std::string& d : {a, b}) {
    EXPECT_TRUE(IsAccessCodeDigest(d)) << d;
    EXPECT_EQ(d.find("tender"), std::string::npos) << d;
    // With its dash: the salt and the digest are hex, where "2026" alone may come up by chance.
    EXPECT_EQ(d.find("-2026"), std::string::npos) << d;
    EXPECT_TRUE(AccessCodeMatches(d, "tender-2026"));
    EXPECT_FALSE(AccessCodeMatches(d, "tender-2025"));
  }
}

TEST(AccessCode, DamagedDigestsAcceptNothing) {
  const char* damaged[] = {
      "pbkdf2-sha256$",
      "pbkdf2-sha256$1000$00112233445566778899aabbccddeeff",
      "pbkdf2-sha256$x$00112233445566778899aabbccddeeff$"
      "76a8b3b0cd0d5348b551b839ce22a62c9a6db54e8271c846a98e6a929e605068",
      "pbkdf2-sha256$10$00112233445566778899aabbccddeeff$"  // too few iterations
      "76a8b3b0cd0d5348b551b839ce22a62c9a6db54e8271c846a98e6a929e605068",
      "pbkdf2-sha256$1000$0011223$"
      "76a8b3b0cd0d5348b551b839ce22a62c9a6db54e8271c846a98e6a929e605068",
      "pbkdf2-sha256$1000$00112233445566778899aabbccddeeff$76a8",
      "pbkdf2-sha256$1000$$76a8b3b0cd0d5348b551b839ce22a62c9a6db54e8271c846a98e6a929e605068",
  };
  for (const char* d : damaged) {
    EXPECT_FALSE(AccessCodeMatches(d, "k3#m9q-x7")) << d;
    EXPECT_FALSE(AccessCodeMatches(d, d)) << d;  // never taken for a code in clear
  }
}

class AccessCodeFile : public ::testing::Test {
 protected:
  void SetUp() override { dir = test::MakeFreshTempFolder("tl_access_"); }
  void TearDown() override { test::RemoveTempFolder(dir); }
  void Write(const std::string& utf8) {
    std::ofstream(dir + "Config.ini", std::ios::binary) << Utf8ToGbk(utf8);
  }
  std::string Read() {
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(dir + "Config.ini", bytes));
    return GbkToUtf8(bytes);
  }
  std::string dir;
};

TEST_F(AccessCodeFile, NoCodeMeansNotSetAndTheMessageSaysWhereToSetOne) {
  for (const char* text : {"[Other]\nTermDigit=1\n", "[Other]\nAccessCode=\n", ""}) {
    Write(text);
    const AccessCodeSetting s = LoadAccessCode(dir);
    EXPECT_FALSE(s.set) << text;
    EXPECT_EQ(Read(), text);  // nothing written
  }
  const std::string msg = AccessCodeNotSetText(dir);
  EXPECT_NE(msg.find(dir + "Config.ini"), std::string::npos) << msg;
  EXPECT_NE(msg.find("[Other]"), std::string::npos) << msg;
  EXPECT_NE(msg.find("AccessCode="), std::string::npos) << msg;
}

TEST_F(AccessCodeFile, CodeInClearWorksAndIsReplacedByItsDigest) {
  Write("; 设置\n[Other]\nTermDigit=1\nAccessCode=Q7#kd-2xm\nTimeOut=500\n[MoBan]\nType=1\n");
  const AccessCodeSetting s = LoadAccessCode(dir);
  ASSERT_TRUE(s.set);
  EXPECT_TRUE(IsAccessCodeDigest(s.stored));
  EXPECT_TRUE(AccessCodeMatches(s.stored, "q7#KD-2xm"));
  EXPECT_FALSE(AccessCodeMatches(s.stored, "q7#kd-2x"));

  const std::string text = Read();
  EXPECT_EQ(text.find("q7#kd"), std::string::npos) << text;
  EXPECT_EQ(text.find("Q7#kd"), std::string::npos) << text;
  IniFile ini(dir + "Config.ini");
  EXPECT_EQ(ini.ReadString("Other", "AccessCode"), s.stored);
  EXPECT_EQ(ini.ReadString("Other", "TermDigit"), "1");  // the other settings stay
  EXPECT_EQ(ini.ReadString("Other", "TimeOut"), "500");
  EXPECT_EQ(ini.ReadString("MoBan", "Type"), "1");
  EXPECT_EQ(text.rfind("; 设置\r\n", 0), 0u) << text;

  // Read again: the digest is kept as it is and still accepts the code.
  const AccessCodeSetting again = LoadAccessCode(dir);
  EXPECT_EQ(again.stored, s.stored);
  EXPECT_TRUE(AccessCodeMatches(again.stored, "Q7#KD-2XM"));
}

TEST_F(AccessCodeFile, DigestWrittenByHandIsUsedAsItIs) {
  Write(std::string("[Other]\nAccessCode=") + kKnownDigest + "\n");
  const AccessCodeSetting s = LoadAccessCode(dir);
  ASSERT_TRUE(s.set);
  EXPECT_EQ(s.stored, kKnownDigest);
  EXPECT_TRUE(AccessCodeMatches(s.stored, "k3#m9q-x7"));
  EXPECT_EQ(Read(), std::string("[Other]\nAccessCode=") + kKnownDigest + "\n");
}

}  // namespace
}  // namespace tl
