/*
 * Wraps a dynamically loaded key library. Load binds seven required exported functions and two
 * optional ones into member pointers. Every call then checks ready_ before going through its
 * pointer, so a failed or incomplete load makes each call return false. ReadProtection builds on
 * ReadFileInfo to classify a file by its "%Bid-1.0" record, and MakeFileInfo fills a record for
 * WriteFileInfo.
 */
#include "platform/crypt/key_library_client.h"

#include <algorithm>
#include <cstring>

namespace tl {

namespace {

// Stores the symbol cast to Fn. On a miss it appends the name to a comma-separated list, e.g.
// "SignFileEx, VerifyFileEx".
template <typename Fn>
bool Bind(const DynLib& lib, const char* name, Fn* out, std::string* missing) {
  *out = reinterpret_cast<Fn>(lib.Symbol(name));
  if (*out) return true;
  if (!missing->empty()) *missing += ", ";
  *missing += name;
  return false;
}

}  // namespace

bool KeyLibrary::Load(const std::string& path) {
  // Reset first, so a failed reload leaves the object not ready even after an earlier successful
  // Load.
  ready_ = false;
  error_.clear();
  if (!lib_.Load(path)) {
    error_ = lib_.error();
    return false;
  }
  std::string missing;
  // Each Bind comes before `&& all`, so every one runs and the message names all missing symbols,
  // not just the first.
  bool all = Bind(lib_, "EncryptFileEx", &encrypt_, &missing);
  all = Bind(lib_, "DecryptFileEx", &decrypt_, &missing) && all;
  all = Bind(lib_, "SignFileEx", &sign_, &missing) && all;
  all = Bind(lib_, "VerifyFileEx", &verify_, &missing) && all;
  all = Bind(lib_, "WriteFileInfoEx", &writeInfo_, &missing) && all;
  all = Bind(lib_, "ReadFileInfoEx", &readInfo_, &missing) && all;
  all = Bind(lib_, "DeleteFileInfoEx", &deleteInfo_, &missing) && all;
  if (!all) {
    error_ = "The key library \"" + path + "\" lacks: " + missing;
    return false;
  }
  // Not required: a null pointer only makes SetPassphrase false and makes LastFailure report
  // kCryptFailNone.
  setPassphrase_ = reinterpret_cast<SetKeyPassphraseExFn>(lib_.Symbol("SetKeyPassphraseEx"));
  lastFailure_ = reinterpret_cast<CryptLastFailureExFn>(lib_.Symbol("CryptLastFailureEx"));
  ready_ = true;
  return true;
}

bool KeyLibrary::EncryptFile(const std::string& path) const {
  return ready_ && encrypt_(path.c_str()) != 0;
}
bool KeyLibrary::DecryptFile(const std::string& path) const {
  return ready_ && decrypt_(path.c_str()) != 0;
}
bool KeyLibrary::SignFile(const std::string& path) const {
  return ready_ && sign_(path.c_str()) != 0;
}
bool KeyLibrary::VerifyFile(const std::string& path) const {
  return ready_ && verify_(path.c_str()) != 0;
}
bool KeyLibrary::WriteFileInfo(const std::string& path, const char* tag,
                               const TBidFileInfo& info) const {
  return ready_ && writeInfo_(path.c_str(), tag, info) != 0;
}
bool KeyLibrary::ReadFileInfo(const std::string& path, const char* tag, TBidFileInfo* info) const {
  // The library's nonzero return means success; on failure `info` is not touched by this wrapper.
  if (!ready_ || !info || readInfo_(path.c_str(), tag, info) == 0) return false;
  // The record comes from the file: its path field need not end with a zero byte.
  info->Path[sizeof info->Path - 1] = '\0';
  return true;
}
bool KeyLibrary::DeleteFileInfo(const std::string& path, const char* tag) const {
  return ready_ && deleteInfo_(path.c_str(), tag) != 0;
}
bool KeyLibrary::SetPassphrase(const char* passphrase) const {
  return ready_ && setPassphrase_ && setPassphrase_(passphrase) != 0;
}

uint8_t KeyLibrary::LastFailure() const {
  return ready_ && lastFailure_ ? lastFailure_() : uint8_t{kCryptFailNone};
}

FileProtection KeyLibrary::ReadProtection(const std::string& path, TBidFileInfo* info) const {
  // Checked here because ReadFileInfo returns false both when the library is not ready and when
  // there is no record, and the two cases need different answers.
  if (!ready_) return FileProtection::NotAvailable;
  TBidFileInfo record{};
  if (!ReadFileInfo(path, kBidFileInfoTag, &record)) return FileProtection::None;
  if (info) *info = record;
  // Any nonzero flag counts as protected.
  return record.Signed == 0 && record.Encrypted == 0 ? FileProtection::Plain
                                                     : FileProtection::Protected;
}

TBidFileInfo KeyLibrary::MakeFileInfo(const std::string& path, bool signedFlag,
                                      bool encryptedFlag) {
  TBidFileInfo info{};
  // At most sizeof - 1 bytes are copied, so the last byte stays zero from `info{}`; a longer path
  // is cut.
  std::memcpy(info.Path, path.data(), std::min(path.size(), sizeof info.Path - 1));
  info.Signed = signedFlag ? 1 : 0;
  info.Encrypted = encryptedFlag ? 1 : 0;
  info.Reserved = 0;
  return info;
}

}  // namespace tl
