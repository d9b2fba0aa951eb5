// The bid-file wizard driven through its buttons, offscreen: over the real key library file with a
// key store made by the test, and over a recording fake for call order and failures.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "crypt_test_util.h"
#include "platform/crypt/file_info.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/projectfiles/ui/frm_verify_file.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/shared_qapp.h"
#include "tests/common/temp_folder.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using crypt::test::TestIdentity;
using crypt::test::TestKeyType;

// This passphrase protects the second test key and is the correct answer the scripted user types.
constexpr const char* kPassphrase = "pass phrase";

void WriteBytes(const std::string& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}
// A file that cannot be opened reads as an empty string.
std::string ReadBytes(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The wizard's buttons and warning label are found by object name; a renamed widget gives nullptr.
QPushButton* Next(QWidget* w) {
  return w->findChild<QPushButton*>("btnNext");
}
QPushButton* Cancel(QWidget* w) {
  return w->findChild<QPushButton*>("btnCancel");
}
QLabel* Warning(QWidget* w) {
  return w->findChild<QLabel*>("lblWarning");
}
void Click(QPushButton* b) {
  QTest::mouseClick(b, Qt::LeftButton);
}

// Acts on the modal wizard, one action per event-loop turn, once it is shown.
class ModalScript {
 public:
  using Action = std::function<void(TfrmVerifyFile*)>;
  // The actions are copied into a deque. Every 5 ms the timer looks for a visible modal wizard and
  // runs only the front action, so each action gets its own event-loop turn after the previous
  // click was handled. The script must be built before the blocking Run…Wizard call, because the
  // timer then fires inside the dialog's own loop.
  explicit ModalScript(std::vector<Action> actions) : actions_(actions.begin(), actions.end()) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* w = qobject_cast<TfrmVerifyFile*>(QApplication::activeModalWidget());
      // While no wizard is shown, for example before exec shows it or between two modal runs, the
      // timer tick does nothing.
      if (!w || !w->isVisible() || actions_.empty()) return;
      Action a = std::move(actions_.front());
      actions_.pop_front();
      a(w);
    });
    timer_.start();
  }
  // True once every action has run; tests check it to catch a wizard that closed with presses left
  // over.
  bool done() const { return actions_.empty(); }

 private:
  std::deque<Action> actions_;
  QTimer timer_;
};

ModalScript::Action PressNext() {
  return [](TfrmVerifyFile* w) { Click(Next(w)); };
}

// A function-local static cache keeps one identity per kind, plain at index 0 and
// passphrase-protected at 1. Each is made on first use and reused by every later test in the
// process.
const TestIdentity& Rsa(bool protectedKey) {
  static TestIdentity ids[2];
  TestIdentity& id = ids[protectedKey ? 1 : 0];
  // An empty certificate marks an identity that has not been made yet.
  if (id.certPem.empty()) {
    std::string error;
    EXPECT_TRUE(
        crypt::test::MakeIdentity(TestKeyType::Rsa, protectedKey ? kPassphrase : "", &id, &error))
        << error;
  }
  return id;
}

// A non-empty TL_BINARY_DIR environment value overrides the compiled-in folder. A trailing slash
// is added so callers can append file names directly.
std::string BinaryDirForTests() {
  const char* env = std::getenv("TL_BINARY_DIR");
  return std::string(env && *env ? env : TL_BINARY_DIR) + "/";
}

// ---- Over the real key library -----------------------------------------------------------------

class WizardOverKeyLibrary : public ::testing::Test {
 protected:
  // The home folder with its USBKey subfolder and the TENDERLOOM_HOME variable are set up before
  // the key is inserted and the library is loaded, so the library sees the test's key store.
  void SetUp() override {
    test::SharedApp("crypt_ui_tests");
    home_ = dir_.path() + "home/";
    fs::create_directories(home_ + "USBKey");
    setenv("TENDERLOOM_HOME", home_.c_str(), 1);
    InsertKey(Rsa(false));
    ASSERT_TRUE(lib_.Load(BinaryDirForTests() + "Crypt.dll")) << lib_.error();
    // The file is a small container starting with the zip local-header signature; its tail text is
    // the marker later searched for to show the content was hidden.
    content_ = std::string("PK\x03\x04", 4) + std::string(4000, 'c') + "end of container";
    fs::create_directories(dir_.path() + "投标文件");
    userFile_ = dir_.path() + "投标文件/工程.LHT";
    WriteBytes(userFile_, content_);
  }
  // The variable is unset so later tests in the process do not inherit this home.
  void TearDown() override { unsetenv("TENDERLOOM_HOME"); }
  // The private key readable by its owner alone, as a key file should be.
  void InsertKey(const TestIdentity& id) {
    WriteBytes(home_ + "USBKey/user.crt", id.certPem);
    WriteBytes(home_ + "USBKey/user.key", id.keyPem);
    // The mode is set after writing, because the ofstream creates the file with the default mode.
    fs::permissions(home_ + "USBKey/user.key", fs::perms(0600));
  }
  // Protects the user's file through the wizard (the burn side works on its own copy; here the
  // copy is the file that is later "opened").
  void ProtectThroughWizard(bool signature, bool encryption, int presses) {
    // One PressNext per expected step; the script must exist before the modal run starts.
    std::vector<ModalScript::Action> actions(static_cast<size_t>(presses), PressNext());
    ModalScript script(actions);
    ASSERT_TRUE(RunSignWizard(nullptr, io_, crypt_, userFile_, signature, encryption, home_));
    EXPECT_TRUE(script.done());
  }

  test::TempFolder dir_{"tl_crypt_ui_"};
  std::string home_;
  KeyLibrary lib_;
  // crypt_ takes lib_ by reference, so lib_ must stay declared before it: members are constructed
  // in declaration order.
  KeyLibraryCrypt crypt_{lib_};
  ScriptedUserIO io_;
  std::string content_;
  std::string userFile_;
};

TEST_F(WizardOverKeyLibrary, SignedAndEncryptedFileIsVerifiedAndDecryptedOnTheStagingCopy) {
  std::vector<std::string> captions;
  {
    ModalScript script({
        [&](TfrmVerifyFile* w) {
          EXPECT_EQ(w->windowTitle(), "投标文件加密及签名");
          captions.push_back(Next(w)->text().toStdString());
          Click(Next(w));
        },
        [&](TfrmVerifyFile* w) {
          captions.push_back(Next(w)->text().toStdString());
          Click(Next(w));
        },
        [&](TfrmVerifyFile* w) {
          captions.push_back(Next(w)->text().toStdString());
          Click(Next(w));
        },
    });
    ASSERT_TRUE(RunSignWizard(nullptr, io_, crypt_, userFile_, true, true, home_));
  }
  // Two steps and a final page: the caption changes to 完成 only on the last press.
  EXPECT_EQ(captions, (std::vector<std::string>{"下一步", "下一步", "完成"}));
  TBidFileInfo info{};
  ASSERT_EQ(lib_.ReadProtection(userFile_, &info), FileProtection::Protected);
  EXPECT_EQ(info.Signed, 1);
  EXPECT_EQ(info.Encrypted, 1);
  const std::string protectedBytes = ReadBytes(userFile_);
  // The container's marker no longer appears in the file, showing that encryption rewrote the
  // user's file in place.
  EXPECT_EQ(protectedBytes.find("end of container"), std::string::npos);

  std::vector<std::string> labels;
  ModalScript script({
      [&](TfrmVerifyFile* w) {
        EXPECT_EQ(w->windowTitle(), "投标文件验证及解密");
        for (QLabel* l : w->StepLabels()) labels.push_back(l->text().toStdString());
        Click(Next(w));
      },
      PressNext(),
      PressNext(),
      [&](TfrmVerifyFile* w) {
        EXPECT_EQ(Next(w)->text(), "完成");
        Click(Next(w));
      },
  });
  // Verification works on a copy in the TempDir staging folder, not on the user's file.
  const VerifyResult r =
      RunVerifyWizard(nullptr, io_, crypt_, userFile_, dir_.path() + "TempDir", home_);
  ASSERT_EQ(r.outcome, VerifyOutcome::Verified) << r.note;
  EXPECT_EQ(labels,
            (std::vector<std::string>{"1、系统检测出文件已经进行了数字签名及加密,请插入USBKey!!!",
                                      "2、文件验证", "3、解密文件", "4、完成"}));
  // The staged copy keeps the user's file name under the staging folder.
  EXPECT_EQ(r.processedFile, dir_.path() + "TempDir/工程.LHT");
  EXPECT_EQ(ReadBytes(r.processedFile), content_);  // the plain container again
  EXPECT_EQ(ReadBytes(userFile_), protectedBytes);  // the user's file is untouched
}

// The decrypted copy is the user's alone, whatever the mode of the file it was made from; a key
// file others can read is said to be one, once per run, and the steps go on.
TEST_F(WizardOverKeyLibrary, TheDecryptedCopyIsPrivateAndASharedKeyFileIsWarnedOf) {
  // Three presses: encrypt, sign, then the final page that writes the record.
  ProtectThroughWizard(true, true, 3);
  // Both the source file and the key file are opened to others, to show that the copy's mode does
  // not follow the source and that the key file draws a warning.
  fs::permissions(userFile_, fs::perms(0644));
  fs::permissions(home_ + "USBKey/user.key", fs::perms(0644));
  io_.shown.clear();
  // Four presses for a signed and encrypted file: the record step, verify, decrypt, finish.
  ModalScript script({PressNext(), PressNext(), PressNext(), PressNext()});
  const VerifyResult r =
      RunVerifyWizard(nullptr, io_, crypt_, userFile_, dir_.path() + "TempDir", home_);
  ASSERT_EQ(r.outcome, VerifyOutcome::Verified) << r.note;
  EXPECT_EQ(ReadBytes(r.processedFile), content_);
  struct stat st {};
  ASSERT_EQ(::stat(r.processedFile.c_str(), &st), 0);
  // Masking with 07777 keeps only the permission bits and drops the file-type bits.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat((dir_.path() + "TempDir").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // One message only, though the key is used in more than one step.
  ASSERT_EQ(io_.shown.size(), 1u);
  EXPECT_EQ(io_.shown[0].caption, "警告");
  EXPECT_EQ(io_.shown[0].text, "警告：USBKey私钥文件“" + home_ +
                                   "USBKey/user.key”可被其他用户读取，请将其权限改为仅本人可读写"
                                   "（chmod 600）！");
}

// Every byte of the protection — the signature trailer and the file-info record with its seal —
// and a sample of the content, changed one at a time: the file is refused as altered before any
// step runs (never verified, never opened as unsigned), and the user's file stays as it was.
TEST_F(WizardOverKeyLibrary, EveryAlteredByteOfTrailerAndRecordIsRefusedAsAltered) {
  for (const bool encryption : {false, true}) {
    SCOPED_TRACE(encryption ? "signed and encrypted" : "signed");
    WriteBytes(userFile_, content_);
    ProtectThroughWizard(true, encryption, encryption ? 3 : 2);
    const std::string good = ReadBytes(userFile_);
    // The protected bytes: [signed content | trailer | record]; the record is what follows the
    // signature trailer's magic.
    const size_t magicAt = good.rfind(std::string("%TLSIG1\0", 8));
    ASSERT_NE(magicAt, std::string::npos);
    const size_t recordStart = magicAt + 8;
    // The trailer: signature (s) | fingerprint (32) | algorithm | 3 zero | s (u32) | c (u64) | magic.
    size_t sigLength = 0;
    // The u32 signature length s sits just before the u64 c field that precedes the magic. Reading
    // bytes 3 down to 0 assembles it little-endian: bytes 00 01 00 00 give 256.
    for (int i = 3; i >= 0; --i)
      sigLength = sigLength << 8 | static_cast<unsigned char>(good[magicAt - 8 - 4 + size_t(i)]);
    // Walks back from the record over magic 8, c 8, s 4, three zero bytes, the algorithm byte, the
    // 32-byte fingerprint and s signature bytes. With s = 256, the trailer starts 312 bytes before
    // the record.
    const size_t trailerStart = recordStart - 8 - 8 - 4 - 3 - 1 - 32 - sigLength;
    std::vector<size_t> offsets;
    // Every trailer and record byte is tried, plus every 97th content byte.
    for (size_t at = trailerStart; at < good.size(); ++at) offsets.push_back(at);
    for (size_t at = 0; at < trailerStart; at += 97) offsets.push_back(at);
    int wizardsShown = 0;
    QTimer probe;
    probe.setInterval(1);
    // Any wizard that appears is counted and closed. A refusal must happen before the wizard is
    // shown, so the count has to stay 0.
    QObject::connect(&probe, &QTimer::timeout, [&] {
      if (QApplication::activeModalWidget()) {
        ++wizardsShown;
        QApplication::activeModalWidget()->close();
      }
    });
    probe.start();
    for (size_t at : offsets) {
      std::string bytes = good;
      // Only the lowest bit of one byte is flipped per try.
      bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
      WriteBytes(userFile_, bytes);
      const VerifyResult r =
          RunVerifyWizard(nullptr, io_, crypt_, userFile_, dir_.path() + "TempDir", home_);
      // The first failing offset stops the loop and is reported with the file size.
      ASSERT_EQ(r.outcome, VerifyOutcome::Altered) << "byte " << at << " of " << good.size();
      EXPECT_TRUE(r.processedFile.empty());
      ASSERT_EQ(ReadBytes(userFile_), bytes) << "byte " << at;
      // No staged copy may be left behind by a refused file.
      ASSERT_FALSE(fs::exists(dir_.path() + "TempDir/工程.LHT")) << "byte " << at;
    }
    probe.stop();
    EXPECT_EQ(wizardsShown, 0);
    // The same file unaltered still verifies and decrypts.
    WriteBytes(userFile_, good);
    // Four presses when encrypted (record, verify, decrypt, finish), three when only signed.
    ModalScript script(std::vector<ModalScript::Action>(encryption ? 4 : 3, PressNext()));
    const VerifyResult r =
        RunVerifyWizard(nullptr, io_, crypt_, userFile_, dir_.path() + "TempDir", home_);
    ASSERT_EQ(r.outcome, VerifyOutcome::Verified) << r.note;
    EXPECT_EQ(ReadBytes(r.processedFile), content_);
  }
}

// A file protected before records were sealed has an unsealed record: an altered byte of its
// content is found by the verification, and the warning says the file was altered — not that
// the USB key may be missing.
TEST_F(WizardOverKeyLibrary, AnAlteredOlderFileIsToldAsAlteredNotAsAMissingKey) {
  // The file is signed, then one content byte is flipped, then a raw copy of the record struct is
  // appended with no seal, as an older file would carry.
  ASSERT_TRUE(lib_.SignFile(userFile_));
  std::string bytes = ReadBytes(userFile_);
  bytes[100] = static_cast<char>(bytes[100] ^ 0x01);
  const TBidFileInfo legacy = KeyLibrary::MakeFileInfo(userFile_, true, false);
  bytes += crypt::EncodeFileInfoRecord(
      kBidFileInfoTag, std::string(reinterpret_cast<const char*>(&legacy), sizeof legacy));
  WriteBytes(userFile_, bytes);

  std::string warning;
  ModalScript script({
      PressNext(),  // the record is removed from the staging copy
      PressNext(),  // verification fails
      [&](TfrmVerifyFile* w) {
        EXPECT_TRUE(Warning(w)->isVisible());
        warning = Warning(w)->text().toStdString();
        // Cancel is pressed after the warning is read, so the run ends as Cancelled rather than
        // retrying.
        Click(Cancel(w));
      },
  });
  const VerifyResult r =
      RunVerifyWizard(nullptr, io_, crypt_, userFile_, dir_.path() + "TempDir", home_);
  EXPECT_EQ(r.outcome, VerifyOutcome::Cancelled);
  EXPECT_TRUE(r.processedFile.empty());
  EXPECT_EQ(warning, "警告：文件已被修改或已损坏,与数字签名不符,不能使用此文件!!!");
  // The user's file still carries the appended record: only the staged copy had it removed.
  EXPECT_EQ(ReadBytes(userFile_), bytes);  // exactly the bytes the user had
  // The refused working copy does not stay in the staging folder.
  EXPECT_FALSE(fs::exists(dir_.path() + "TempDir/工程.LHT"));
}

TEST_F(WizardOverKeyLibrary, ASignWizardBrokenOffRemovesItsHalfProtectedCopy) {
  // The burn side's copy: encrypted by the first step, then the user cancels before signing.
  fs::create_directories(dir_.path() + "staging");
  const std::string copy = dir_.path() + "staging/工程.LHT";
  WriteBytes(copy, content_);
  // The first press runs the encryption step; the cancel comes at the signing step.
  ModalScript script({PressNext(), [](TfrmVerifyFile* w) { Click(Cancel(w)); }});
  EXPECT_FALSE(RunSignWizard(nullptr, io_, crypt_, copy, true, true, home_));
  EXPECT_TRUE(script.done());
  EXPECT_FALSE(fs::exists(copy));
  // The user's own file, separate from the burn copy, is left as it was.
  EXPECT_EQ(ReadBytes(userFile_), content_);
}

TEST_F(WizardOverKeyLibrary, FilesWithoutARecordOrWithoutTheLibraryAreUnsignedNeverVerified) {
  // A record with neither flag, written by the library itself.
  const std::string plainRecord = dir_.path() + "plain_record.LHT";
  WriteBytes(plainRecord, content_);
  ASSERT_TRUE(lib_.WriteFileInfo(plainRecord, kBidFileInfoTag,
                                 KeyLibrary::MakeFileInfo(plainRecord, false, false)));
  // A signed file opened while the key library is missing.
  const std::string signedFile = dir_.path() + "signed.LHT";
  WriteBytes(signedFile, content_);
  ASSERT_TRUE(lib_.SignFile(signedFile));
  ASSERT_TRUE(lib_.WriteFileInfo(signedFile, kBidFileInfoTag,
                                 KeyLibrary::MakeFileInfo(signedFile, true, false)));
  KeyLibrary missing;
  // Loading from a folder that does not exist fails.
  EXPECT_FALSE(missing.Load(dir_.path() + "no/Crypt.dll"));
  KeyLibrary incomplete;  // the document library lacks every key entry point
  // The result is ignored: the library loads but provides none of the key functions.
  incomplete.Load(BinaryDirForTests() + "Edfkiln.dll");
  KeyLibraryCrypt missingCrypt(missing), incompleteCrypt(incomplete);

  struct Case {
    const char* name;
    std::string file;
    IBidFileCrypt* crypt;
    VerifyOutcome expected;
  };
  // Every case must end without the wizard, with "unsigned" in the note and the file bytes
  // unchanged.
  const Case cases[] = {
      {"no record", userFile_, &crypt_, VerifyOutcome::Unsigned},
      {"record with neither flag", plainRecord, &crypt_, VerifyOutcome::Unsigned},
      {"library missing", signedFile, &missingCrypt, VerifyOutcome::LibraryMissing},
      {"library incomplete", signedFile, &incompleteCrypt, VerifyOutcome::LibraryMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = ReadBytes(c.file);
    bool wizardShown = false;
    // Each case gets its own probe, so a wizard shown in one case cannot count for another.
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
      if (QApplication::activeModalWidget()) {
        wizardShown = true;
        QApplication::activeModalWidget()->close();
      }
    });
    probe.start();
    const VerifyResult r =
        RunVerifyWizard(nullptr, io_, *c.crypt, c.file, dir_.path() + "TempDir", home_);
    EXPECT_EQ(r.outcome, c.expected) << r.note;
    EXPECT_NE(r.outcome, VerifyOutcome::Verified);
    EXPECT_TRUE(r.processedFile.empty());
    EXPECT_NE(r.note.find("unsigned"), std::string::npos) << r.note;
    EXPECT_FALSE(wizardShown);
    EXPECT_EQ(ReadBytes(c.file), before);
  }
}

TEST_F(WizardOverKeyLibrary, PassphraseIsAskedForThePrivateKeyAndNeverKept) {
  // The protected key replaces the plain one. The scripted user answers "wrong" first, then the
  // right passphrase.
  InsertKey(Rsa(true));
  io_.inputs = {"wrong", kPassphrase};
  std::vector<std::string> warnings;
  {
    ModalScript script({
        PressNext(),  // sign: asks, the wrong passphrase fails
        [&](TfrmVerifyFile* w) {
          warnings.push_back(Warning(w)->text().toStdString());
          Click(Next(w));  // asks again, signs
        },
        PressNext(),  // the record
    });
    ASSERT_TRUE(RunSignWizard(nullptr, io_, crypt_, userFile_, true, false, home_));
  }
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0],
            "警告：文件签名失败,检查是否USBKey未插好,点击“下一步”按钮,进行再次签名!!!");
  // The library no longer holds the passphrase: the key is locked again.
  const std::string other = dir_.path() + "other.LHT";
  WriteBytes(other, content_);
  EXPECT_FALSE(lib_.SignFile(other));
  int asked = 0;
  for (const auto& s : io_.shown) {
    // No message text shown to the user may echo either passphrase typed.
    EXPECT_EQ(s.text.find(kPassphrase), std::string::npos);
    EXPECT_EQ(s.text.find("wrong"), std::string::npos);
    // Exactly two prompts: one for the failed signing attempt and one for the retry.
    if (s.kind == "input") ++asked;
  }
  EXPECT_EQ(asked, 2);
  // Verification needs the certificate only: no question.
  ModalScript script({PressNext(), PressNext(), PressNext()});
  const VerifyResult r =
      RunVerifyWizard(nullptr, io_, crypt_, userFile_, dir_.path() + "TempDir", home_);
  EXPECT_EQ(r.outcome, VerifyOutcome::Verified) << r.note;
  EXPECT_EQ(ReadBytes(r.processedFile), content_);
  // Still two messages after verifying, so verification asked for nothing.
  EXPECT_EQ(io_.shown.size(), 2u);
}

// With a trailing slash, the staging folder is the protected file's own folder. The run is refused
// as StagingFailed before the wizard shows, and the file keeps its bytes.
TEST_F(WizardOverKeyLibrary, AStagingFolderThatIsTheFilesOwnIsRefused) {
  ProtectThroughWizard(true, true, 3);
  const std::string before = ReadBytes(userFile_);
  bool wizardShown = false;
  QTimer probe;
  probe.setInterval(1);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (QApplication::activeModalWidget()) {
      wizardShown = true;
      QApplication::activeModalWidget()->close();
    }
  });
  probe.start();
  const VerifyResult r =
      RunVerifyWizard(nullptr, io_, crypt_, userFile_, dir_.path() + "投标文件/", home_);
  EXPECT_EQ(r.outcome, VerifyOutcome::StagingFailed);
  EXPECT_FALSE(wizardShown);
  EXPECT_EQ(ReadBytes(userFile_), before);
}

// A missing library stops signing with a single message naming the library and the folder
// searched; the file stays plain.
TEST_F(WizardOverKeyLibrary, SigningWithoutTheLibraryStopsWithAMessage) {
  KeyLibrary missing;
  missing.Load(dir_.path() + "no/Crypt.dll");
  KeyLibraryCrypt missingCrypt(missing);
  EXPECT_FALSE(RunSignWizard(nullptr, io_, missingCrypt, userFile_, true, true, home_));
  ASSERT_EQ(io_.shown.size(), 1u);
  EXPECT_EQ(io_.shown[0].text,
            "未找到USBKey组件(Crypt.dll)，不能对投标文件加密及签名！\n缺少程序库“Crypt.dll”（在“" +
                dir_.path() + "no/”中没有找到），请重新安装程序。");
  EXPECT_EQ(ReadBytes(userFile_), content_);
}

// ---- Over a recording fake ---------------------------------------------------------------------

class FakeCrypt : public IBidFileCrypt {
 public:
  // Key-call names in call order. ReadFileInfo is not recorded and does not consume results.
  std::vector<std::string> calls;
  TBidFileInfo record{};
  bool hasRecord = true;
  // Each key call pops one entry; once the deque is empty every call succeeds.
  std::deque<bool> results;      // for the key calls; success when empty
  std::function<void()> during;  // runs inside every key call
  TBidFileInfo written{};

  bool Ready() const override { return true; }
  bool EncryptFile(const std::string&) override { return Call("Encrypt"); }
  bool DecryptFile(const std::string&) override { return Call("Decrypt"); }
  bool SignFile(const std::string&) override { return Call("Sign"); }
  bool VerifyFile(const std::string&) override { return Call("Verify"); }
  bool WriteFileInfo(const std::string&, const char* tag, const TBidFileInfo& info) override {
    EXPECT_STREQ(tag, "%Bid-1.0");
    written = info;
    return Call("WriteInfo");
  }
  bool ReadFileInfo(const std::string&, const char* tag, TBidFileInfo* info) override {
    EXPECT_STREQ(tag, "%Bid-1.0");
    if (hasRecord) *info = record;
    return hasRecord;
  }
  bool DeleteFileInfo(const std::string&, const char* tag) override {
    EXPECT_STREQ(tag, "%Bid-1.0");
    return Call("DeleteInfo");
  }

 private:
  // The name is recorded and the hook runs before the result is chosen, so the hook sees the
  // wizard in the middle of a call.
  bool Call(const char* name) {
    calls.push_back(name);
    if (during) during();
    if (results.empty()) return true;
    const bool r = results.front();
    results.pop_front();
    return r;
  }
};

class WizardOverFake : public ::testing::Test {
 protected:
  void SetUp() override { test::SharedApp("crypt_ui_tests"); }
  FakeCrypt fake_;
  ScriptedUserIO io_;
};

TEST_F(WizardOverFake, DecryptStepsByRecordWithLabelsLayoutAndCallOrder) {
  struct Case {
    uint8_t signedFlag, encryptedFlag;
    std::vector<std::string> labels;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {1,
       1,
       {"1、系统检测出文件已经进行了数字签名及加密,请插入USBKey!!!", "2、文件验证", "3、解密文件",
        "4、完成"},
       {"DeleteInfo", "Verify", "Decrypt"}},
      {1,
       0,
       {"1、系统检测出文件已经进行了数字签名,请插入USBKey!!!", "2、文件验证", "3、完成"},
       {"DeleteInfo", "Verify"}},
      {0,
       1,
       {"1、系统检测出文件已经进行了数字加密,请插入USBKey!!!", "2、解密文件", "3、完成"},
       {"DeleteInfo", "Decrypt"}},
  };
  for (const Case& c : cases) {
    fake_.calls.clear();
    fake_.record.Signed = c.signedFlag;
    fake_.record.Encrypted = c.encryptedFlag;
    // Mode 0 is the verify side. The record read at construction decides which steps and labels
    // are made.
    TfrmVerifyFile w(nullptr, fake_, &io_, 0, "/nowhere/file.LHT");
    ASSERT_TRUE(w.Ready());
    w.show();
    ASSERT_EQ(w.StepLabels().size(), c.labels.size());
    for (size_t i = 0; i < c.labels.size(); ++i) {
      QLabel* l = w.StepLabels()[i];
      EXPECT_EQ(l->text().toStdString(), c.labels[i]);
      // Labels are stacked 57 pixels apart from y = 80: the third label (i = 2) sits at y = 194.
      EXPECT_EQ(l->geometry(), QRect(20, 80 + static_cast<int>(i) * 57, 330, 42));
      EXPECT_TRUE(l->wordWrap());
    }
    // Press until it closes; the caption reads "完成" exactly while the last step is current.
    for (size_t press = 0; press < c.labels.size(); ++press) {
      const bool last = press + 1 == c.labels.size();
      EXPECT_EQ(Next(&w)->text(), last ? "完成" : "下一步");
      EXPECT_TRUE(w.StepLabels()[press]->font().bold());
      if (press > 0) {
        EXPECT_FALSE(w.StepLabels()[press - 1]->font().bold());
      }
      Click(Next(&w));
    }
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(fake_.calls, c.calls);  // the end step makes no call
  }
}

TEST_F(WizardOverFake, NextButtonIsDisabledWhileALibraryCallRuns) {
  fake_.record.Signed = 1;
  TfrmVerifyFile w(nullptr, fake_, &io_, 0, "/nowhere/file.LHT");
  w.show();
  std::vector<bool> enabled;
  // The hook samples the Next button from inside each of the two calls, the record step and
  // verify.
  fake_.during = [&] { enabled.push_back(Next(&w)->isEnabled()); };
  Click(Next(&w));
  Click(Next(&w));
  EXPECT_EQ(enabled, (std::vector<bool>{false, false}));
  // Once the call returns, the button is enabled again.
  EXPECT_TRUE(Next(&w)->isEnabled());
}

// A record with neither flag set, or no record at all, leaves the wizard not ready, without any
// key call or record removal.
TEST_F(WizardOverFake, RecordWithNeitherFlagOrNoRecordIsNotReady) {
  fake_.record = {};
  TfrmVerifyFile plain(nullptr, fake_, &io_, 0, "/nowhere/file.LHT");
  EXPECT_FALSE(plain.Ready());
  fake_.hasRecord = false;
  TfrmVerifyFile none(nullptr, fake_, &io_, 0, "/nowhere/file.LHT");
  EXPECT_FALSE(none.Ready());
  EXPECT_TRUE(fake_.calls.empty());
}

TEST_F(WizardOverFake, EncryptStepsBySettingsAndTheRecordWritten) {
  struct Case {
    bool signature, encryption;
    std::vector<std::string> labels;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {true, true, {"1、文件加密", "2、文件签名", "3、完成"}, {"Encrypt", "Sign", "WriteInfo"}},
      {false, true, {"1、文件加密", "2、完成"}, {"Encrypt", "WriteInfo"}},
      {true, false, {"1、文件签名", "2、完成"}, {"Sign", "WriteInfo"}},
  };
  for (const Case& c : cases) {
    fake_.calls.clear();
    fake_.written = {};
    // Mode 1 is the protect side. Its steps come from the two settings, and the record written at
    // the end carries both flags, a zero Reserved field and the given path.
    TfrmVerifyFile w(nullptr, fake_, &io_, 1, "/stage/工程.LHT", c.signature, c.encryption);
    ASSERT_TRUE(w.Ready());
    w.show();
    EXPECT_EQ(w.windowTitle(), "投标文件加密及签名");
    ASSERT_EQ(w.StepLabels().size(), c.labels.size());
    for (size_t i = 0; i < c.labels.size(); ++i)
      EXPECT_EQ(w.StepLabels()[i]->text().toStdString(), c.labels[i]);
    for (size_t press = 0; press < c.labels.size(); ++press) {
      EXPECT_EQ(Next(&w)->text(), press + 1 == c.labels.size() ? "完成" : "下一步");
      Click(Next(&w));
    }
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(fake_.calls, c.calls);  // "完成" writes the record
    EXPECT_EQ(fake_.written.Signed, c.signature ? 1 : 0);
    EXPECT_EQ(fake_.written.Encrypted, c.encryption ? 1 : 0);
    EXPECT_EQ(fake_.written.Reserved, 0);
    EXPECT_STREQ(fake_.written.Path, "/stage/工程.LHT");
  }
}

// With no steps, the single press is the final one and accepts the dialog without any call.
TEST_F(WizardOverFake, BothSettingsOffHasNoStepsAndClosesWithOk) {
  TfrmVerifyFile w(nullptr, fake_, &io_, 1, "/stage/x.LHT", false, false);
  w.show();
  EXPECT_TRUE(w.StepLabels().empty());
  Click(Next(&w));
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_TRUE(fake_.calls.empty());
}

TEST_F(WizardOverFake, FailedStepWarnsAndStaysThenASuccessfulRetryHidesTheWarning) {
  struct Case {
    int mode;
    // Calls run in press order: record, verify, decrypt in mode 0; encrypt, sign, record in mode
    // 1. In {true, false} with failing press 1, the record call succeeds and verify fails.
    std::vector<bool> results;  // results of the key calls in order
    int failingPress;           // 0-based press that fails
    const char* warning;
  };
  const Case cases[] = {
      {0,
       {true, false},
       1,
       "警告：文件验证失败,检查是否USBKey未插好,点击“下一步”按钮,进行再次验证!!!"},
      {0, {false}, 0, "警告：删除文件头时出错!!!"},
      {0,
       {true, true, false},
       2,
       "警告：文件解密失败,检查是否USBKey未插好,点击“下一步”按钮,进行再次解密!!!"},
      {1, {false}, 0, "警告：文件加密失败,检查是否USBKey未插好,点击“下一步”按钮,进行再次加密!!!"},
      {1,
       {true, false},
       1,
       "警告：文件签名失败,检查是否USBKey未插好,点击“下一步”按钮,进行再次签名!!!"},
      {1, {true, true, false}, 2, ""},  // the record could not be written: empty warning
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    fake_.calls.clear();
    fake_.record.Signed = 1;
    fake_.record.Encrypted = 1;
    fake_.results.assign(c.results.begin(), c.results.end());
    TfrmVerifyFile w(nullptr, fake_, &io_, c.mode, "/stage/x.LHT", true, true);
    w.show();
    // Presses up to and including the failing one; the wizard stays on that step with its label in
    // bold.
    for (int press = 0; press <= c.failingPress; ++press) Click(Next(&w));
    EXPECT_TRUE(Warning(&w)->isVisible());
    EXPECT_EQ(Warning(&w)->text().toStdString(), c.warning);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.StepLabels()[static_cast<size_t>(c.failingPress)]->font().bold());
    EXPECT_TRUE(Next(&w)->isEnabled());
    // results is empty by now, so the retried call succeeds.
    Click(Next(&w));  // the retry succeeds
    EXPECT_TRUE(Warning(&w)->isHidden());
    // In mode 1, press 2 is the record write on the final step, so a successful retry closes the
    // dialog instead of moving on.
    if (c.mode == 1 && c.failingPress == 2) {
      EXPECT_EQ(w.result(), QDialog::Accepted);  // the record step was the last one
      EXPECT_FALSE(w.isVisible());
    } else {
      EXPECT_TRUE(w.StepLabels()[static_cast<size_t>(c.failingPress) + 1]->font().bold());
      Click(Cancel(&w));
      EXPECT_EQ(w.result(), QDialog::Rejected);
    }
  }
}

}  // namespace
}  // namespace tl
