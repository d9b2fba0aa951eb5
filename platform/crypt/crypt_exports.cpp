// The exports of "Crypt.dll". Each call reads the file, works in memory and writes the result
// through a temporary file and a rename, so a failure leaves the file as it was. The key store is
// read from the program folder's Config.ini at every call: a key "inserted" between two tries is
// found by the second one. Nothing is logged; no exception leaves a call. Beside the seven calls,
// SetKeyPassphraseEx takes the passphrase of a protected private key, and why the calling
// thread's last call failed is kept for CryptLastFailureEx.
#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/crypt/crypt_api.h"
#include "platform/crypt/crypt_ops.h"
#include "platform/crypt/file_info.h"
#include "platform/crypt/key_store.h"
#include "tenderloom/base/app_folder.h"
#include "tenderloom/base/files.h"

#define CRYPT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using tl::crypt::Failure;
using tl::crypt::FileInfoRecord;
using tl::crypt::KeyStore;

thread_local uint8_t lastFailure = kCryptFailNone;

uint8_t Failed(Failure why) {
  lastFailure = static_cast<uint8_t>(why);
  return 0;
}

using Transform = bool (*)(const KeyStore&, std::string_view, std::string*, std::string*,
                           Failure*);

// Overwrites a secret, also the bytes a shortening left behind, before its memory goes back.
void Wipe(std::string& secret) {
  secret.resize(secret.capacity());
  if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

// The passphrase the caller handed over for the calls that follow: in the library's memory only
// (never in the environment, where child processes would inherit it), wiped when cleared.
std::mutex passphraseMutex;
std::string passphrase;

struct PassphraseCopy {
  std::string value;
  PassphraseCopy() {
    std::lock_guard<std::mutex> lock(passphraseMutex);
    value = passphrase;
  }
  ~PassphraseCopy() { Wipe(value); }
  PassphraseCopy(const PassphraseCopy&) = delete;
  PassphraseCopy& operator=(const PassphraseCopy&) = delete;
};

uint8_t Apply(const char* fileName, bool needPrivateKey, Transform transform) {
  lastFailure = kCryptFailNone;
  if (!fileName || !*fileName) return Failed(Failure::FileError);
  try {
    std::string error;
    PassphraseCopy pass;
    auto key = KeyStore::FromConfig(tl::ResolveAppPath(), needPrivateKey,
                                    needPrivateKey ? pass.value : std::string(), &error);
    if (!key) return Failed(Failure::NoKey);
    std::string in;
    if (!tl::ReadWholeFile(fileName, in)) return Failed(Failure::FileError);
    std::string out;
    Failure why = Failure::None;
    if (!transform(*key, in, &out, &error, &why)) return Failed(why);
    return tl::WriteFileAtomic(fileName, out) ? 1 : Failed(Failure::FileError);
  } catch (...) {
    return Failed(Failure::None);
  }
}

bool Sign(const KeyStore& k, std::string_view in, std::string* out, std::string* e, Failure*) {
  return tl::crypt::SignBytes(k, in, out, e);
}
bool Encrypt(const KeyStore& k, std::string_view in, std::string* out, std::string* e, Failure*) {
  return tl::crypt::EncryptBytes(k, in, out, e);
}

// Whether a record can be trusted for the file it is on: a sealed record's seal holds over the
// record and every byte before it, and its flags say what the file is — Signed exactly when the
// content ends with a whole signature trailer, Encrypted exactly when the (signed) content is a
// whole envelope, each made with the key that sealed the record. (An unsealed record of an
// older file is held to its flags only.)
bool RecordHolds(std::string_view fileBytes, const FileInfoRecord& r) {
  const std::string_view before = fileBytes.substr(0, r.offset);
  std::string signer;
  if (r.sealed) {
    tl::crypt::RecordSeal seal{r.sealCertificate, r.sealAlgorithm, r.sealSignature};
    if (!tl::crypt::CheckRecordSeal(before, r.tag, r.info, seal, &signer, nullptr)) return false;
  }
  TBidFileInfo info{};
  std::memcpy(&info, r.info.data(), sizeof info);
  const tl::crypt::ProtectionLayout p = tl::crypt::ReadProtectionLayout(before);
  if ((info.Signed != 0) != p.signedTrailer || (p.signedTrailer && !p.trailerWhole)) return false;
  if ((info.Encrypted != 0) != p.envelope || (p.envelope && !p.envelopeWhole)) return false;
  if (r.sealed && ((p.signedTrailer && p.signer != signer) || (p.envelope && p.recipient != signer)))
    return false;
  return true;
}

// Whether a file without a whole record under the tag still shows that it was protected: it
// ends with a record under another tag or with what is left of one, starts with an envelope, or
// ends with a signature trailer.
bool ShowsProtection(std::string_view bytes, const std::vector<FileInfoRecord>& records) {
  if (!records.empty() || tl::crypt::EndsLikeADamagedRecord(bytes)) return true;
  const tl::crypt::ProtectionLayout p = tl::crypt::ReadProtectionLayout(bytes);
  if (p.signedTrailer || p.envelope) return true;
  // A trailer followed by the remains of a record.
  const size_t span = std::min<size_t>(bytes.size(), 64 * 1024);
  return bytes.substr(bytes.size() - span).find(tl::crypt::kSignatureMagic) != std::string::npos;
}

// The record under `tag` of `bytes`: 1 found and holds, 0 none (and nothing shows protection),
// -1 the file was altered.
int FindHoldingRecord(std::string_view bytes, const char* tag, FileInfoRecord* found) {
  const auto records = tl::crypt::ReadFileInfoRecords(bytes);
  for (const auto& r : records) {
    if (r.tag != tag) continue;
    if (!RecordHolds(bytes, r)) return -1;
    if (found) *found = r;
    return 1;
  }
  return ShowsProtection(bytes, records) ? -1 : 0;
}

}  // namespace

CRYPT_EXPORT uint8_t SetKeyPassphraseEx(const char* value) {
  try {
    std::lock_guard<std::mutex> lock(passphraseMutex);
    Wipe(passphrase);
    if (value) passphrase = value;
    return 1;
  } catch (...) {
    return 0;
  }
}

CRYPT_EXPORT uint8_t EncryptFileEx(const char* fileName) {
  return Apply(fileName, false, Encrypt);
}

CRYPT_EXPORT uint8_t DecryptFileEx(const char* fileName) {
  return Apply(fileName, true, tl::crypt::DecryptBytes);
}

CRYPT_EXPORT uint8_t SignFileEx(const char* fileName) {
  return Apply(fileName, true, Sign);
}

CRYPT_EXPORT uint8_t VerifyFileEx(const char* fileName) {
  return Apply(fileName, false, tl::crypt::VerifyBytes);
}

CRYPT_EXPORT uint8_t WriteFileInfoEx(const char* fileName, const char* tag, TBidFileInfo info) {
  lastFailure = kCryptFailNone;
  if (!fileName || !*fileName || !tag || !tl::crypt::IsValidTag(tag))
    return Failed(Failure::FileError);
  try {
    std::string error;
    PassphraseCopy pass;
    auto key = KeyStore::FromConfig(tl::ResolveAppPath(), true, pass.value, &error);
    if (!key) return Failed(Failure::NoKey);
    std::string bytes;
    if (!tl::ReadWholeFile(fileName, bytes)) return Failed(Failure::FileError);
    bool removed = false;
    std::string out = tl::crypt::RemoveFileInfoRecord(bytes, tag, &removed);
    const std::string_view record(reinterpret_cast<const char*>(&info), sizeof info);
    // A record states what the file is: one that says otherwise is not written.
    const tl::crypt::ProtectionLayout p = tl::crypt::ReadProtectionLayout(out);
    if ((info.Signed != 0) != (p.signedTrailer && p.trailerWhole) ||
        (info.Encrypted != 0) != (p.envelope && p.envelopeWhole))
      return Failed(Failure::None);
    tl::crypt::RecordSeal seal;
    if (!tl::crypt::SealRecord(*key, out, tag, record, &seal, &error)) return Failed(Failure::None);
    const std::string encoded = tl::crypt::EncodeSealedFileInfoRecord(
        tag, record, seal.certificate, seal.algorithm, seal.signature);
    if (encoded.empty()) return Failed(Failure::None);
    out.append(encoded);
    return tl::WriteFileAtomic(fileName, out) ? 1 : Failed(Failure::FileError);
  } catch (...) {
    return Failed(Failure::None);
  }
}

CRYPT_EXPORT uint8_t ReadFileInfoEx(const char* fileName, const char* tag, TBidFileInfo* info) {
  lastFailure = kCryptFailNone;
  if (!fileName || !*fileName || !tag || !info) return Failed(Failure::FileError);
  try {
    std::string bytes;
    if (!tl::ReadWholeFile(fileName, bytes)) return Failed(Failure::FileError);
    FileInfoRecord r;
    const int found = FindHoldingRecord(bytes, tag, &r);
    if (found < 0) return Failed(Failure::Altered);
    if (found == 0) return 0;
    std::memcpy(info, r.info.data(), sizeof *info);
    return 1;
  } catch (...) {
    return Failed(Failure::None);
  }
}

CRYPT_EXPORT uint8_t DeleteFileInfoEx(const char* fileName, const char* tag) {
  lastFailure = kCryptFailNone;
  if (!fileName || !*fileName || !tag || !tl::crypt::IsValidTag(tag))
    return Failed(Failure::FileError);
  try {
    std::string bytes;
    if (!tl::ReadWholeFile(fileName, bytes)) return Failed(Failure::FileError);
    const int found = FindHoldingRecord(bytes, tag, nullptr);
    if (found < 0) return Failed(Failure::Altered);
    if (found == 0) return 1;
    bool removed = false;
    std::string out = tl::crypt::RemoveFileInfoRecord(bytes, tag, &removed);
    return tl::WriteFileAtomic(fileName, out) ? 1 : Failed(Failure::FileError);
  } catch (...) {
    return Failed(Failure::None);
  }
}

CRYPT_EXPORT uint8_t CryptLastFailureEx() {
  return lastFailure;
}
