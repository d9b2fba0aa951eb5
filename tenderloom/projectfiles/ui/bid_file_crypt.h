#pragma once
// What the sign-and-encrypt wizard needs of the CA key library: the seven calls over one file.
// `KeyLibraryCrypt` forwards them to the loaded "Crypt.dll"; tests put a fake in its place.
#include <string>

#include "platform/crypt/key_library_client.h"

namespace tl {

class IBidFileCrypt {
 public:
  virtual ~IBidFileCrypt() = default;
  // False when the library is missing or lacks an entry point: nothing can be checked then.
  virtual bool Ready() const = 0;
  virtual bool EncryptFile(const std::string& path) = 0;
  virtual bool DecryptFile(const std::string& path) = 0;
  virtual bool SignFile(const std::string& path) = 0;
  virtual bool VerifyFile(const std::string& path) = 0;
  virtual bool WriteFileInfo(const std::string& path, const char* tag,
                             const TBidFileInfo& info) = 0;
  virtual bool ReadFileInfo(const std::string& path, const char* tag, TBidFileInfo* info) = 0;
  virtual bool DeleteFileInfo(const std::string& path, const char* tag) = 0;
  // Why the library is not ready (which file, where it was looked for); empty when it is.
  virtual std::string LoadError() const { return {}; }
  // The passphrase of a protected private key for the calls that follow; null clears it.
  virtual bool SetPassphrase(const char* /*passphrase*/) { return false; }
  // Why the last call failed, as far as the library can say (kCryptFail… of crypt_api.h).
  virtual uint8_t LastFailure() const { return kCryptFailNone; }
};

class KeyLibraryCrypt : public IBidFileCrypt {
 public:
  explicit KeyLibraryCrypt(const KeyLibrary& lib) : lib_(lib) {}
  bool Ready() const override { return lib_.ready(); }
  bool EncryptFile(const std::string& path) override { return lib_.EncryptFile(path); }
  bool DecryptFile(const std::string& path) override { return lib_.DecryptFile(path); }
  bool SignFile(const std::string& path) override { return lib_.SignFile(path); }
  bool VerifyFile(const std::string& path) override { return lib_.VerifyFile(path); }
  bool WriteFileInfo(const std::string& path, const char* tag, const TBidFileInfo& info) override {
    return lib_.WriteFileInfo(path, tag, info);
  }
  bool ReadFileInfo(const std::string& path, const char* tag, TBidFileInfo* info) override {
    return lib_.ReadFileInfo(path, tag, info);
  }
  bool DeleteFileInfo(const std::string& path, const char* tag) override {
    return lib_.DeleteFileInfo(path, tag);
  }
  std::string LoadError() const override { return lib_.error(); }
  bool SetPassphrase(const char* passphrase) override { return lib_.SetPassphrase(passphrase); }
  uint8_t LastFailure() const override { return lib_.LastFailure(); }

 private:
  const KeyLibrary& lib_;
};

}  // namespace tl
