#pragma once
// The program's side of the key library "Crypt.dll": loads it from the binary folder, binds its
// seven entry points and calls them. A library that is missing or lacks an entry point makes
// every call fail, and a file is then reported as "not available", never as verified.
#include <cstdint>
#include <string>

#include "platform/crypt/crypt_api.h"
#include "tenderloom/base/dyn_lib.h"

namespace tl {

inline constexpr const char* kBidFileInfoTag = "%Bid-1.0";
inline constexpr const char* kKeyLibraryFileName = "Crypt.dll";

// What the file-info record says about a file.
enum class FileProtection {
  NotAvailable,  // the key library is missing or incomplete: nothing can be said or checked
  None,          // no record under the tag
  Plain,         // a record with neither flag set
  Protected,     // signed, encrypted or both (see the record)
};

class KeyLibrary {
 public:
  KeyLibrary() = default;
  KeyLibrary(const KeyLibrary&) = delete;
  KeyLibrary& operator=(const KeyLibrary&) = delete;

  // Loads `path` (default: "Crypt.dll" in the binary folder) and binds all seven entry points.
  // True only when all seven are found; otherwise error() says what is missing.
  bool Load(const std::string& path = LibraryPathInBinaryDir(kKeyLibraryFileName));
  bool ready() const { return ready_; }
  const std::string& error() const { return error_; }

  // Each is false when the library is not ready or the call fails.
  bool EncryptFile(const std::string& path) const;
  bool DecryptFile(const std::string& path) const;
  bool SignFile(const std::string& path) const;
  bool VerifyFile(const std::string& path) const;
  bool WriteFileInfo(const std::string& path, const char* tag, const TBidFileInfo& info) const;
  // The record's path field is cut to end with a zero byte at the latest in its last byte.
  bool ReadFileInfo(const std::string& path, const char* tag, TBidFileInfo* info) const;
  bool DeleteFileInfo(const std::string& path, const char* tag) const;
  // Hands the passphrase of a protected private key to the library for the calls that follow;
  // null or empty clears it. False when the library cannot take one (it has no such entry
  // point): its key then needs none.
  bool SetPassphrase(const char* passphrase) const;
  // Why the last call on this thread failed (kCryptFail…); kCryptFailNone when the library
  // cannot say (it lacks CryptLastFailureEx).
  uint8_t LastFailure() const;

  // The record under "%Bid-1.0" judged as above; `info` (optional) receives it when there is one.
  FileProtection ReadProtection(const std::string& path, TBidFileInfo* info = nullptr) const;

  // A record for `path` with the given flags: the path's bytes from byte 0 (at most 255 of them,
  // the rest zero), reserved byte 0.
  static TBidFileInfo MakeFileInfo(const std::string& path, bool signedFlag, bool encryptedFlag);

 private:
  DynLib lib_;
  bool ready_ = false;
  std::string error_;
  EncryptFileExFn encrypt_ = nullptr;
  DecryptFileExFn decrypt_ = nullptr;
  SignFileExFn sign_ = nullptr;
  VerifyFileExFn verify_ = nullptr;
  WriteFileInfoExFn writeInfo_ = nullptr;
  ReadFileInfoExFn readInfo_ = nullptr;
  DeleteFileInfoExFn deleteInfo_ = nullptr;
  SetKeyPassphraseExFn setPassphrase_ = nullptr;  // optional
  CryptLastFailureExFn lastFailure_ = nullptr;  // optional
};

}  // namespace tl
