// The exports of "Crypt.dll". Each call reads the file, works in memory and writes the result
// through a temporary file and a rename, so a failure leaves the file as it was. The key store is
// read from the program folder's Config.ini at every call: a key "inserted" between two tries is
// found by the second one. Nothing is logged; no exception leaves a call. Beside the seven calls,
// SetKeyPassphraseEx takes the passphrase of a protected private key.
#include <openssl/crypto.h>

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

using tl::crypt::KeyStore;

using Transform = bool (*)(const KeyStore&, std::string_view, std::string*, std::string*);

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
  if (!fileName || !*fileName) return 0;
  try {
    std::string error;
    PassphraseCopy pass;
    auto key = KeyStore::FromConfig(tl::ResolveAppPath(), needPrivateKey,
                                    needPrivateKey ? pass.value : std::string(), &error);
    if (!key) return 0;
    std::string in;
    if (!tl::ReadWholeFile(fileName, in)) return 0;
    std::string out;
    if (!transform(*key, in, &out, &error)) return 0;
    return tl::WriteFileAtomic(fileName, out) ? 1 : 0;
  } catch (...) {
    return 0;
  }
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
  return Apply(fileName, false, tl::crypt::EncryptBytes);
}

CRYPT_EXPORT uint8_t DecryptFileEx(const char* fileName) {
  return Apply(fileName, true, tl::crypt::DecryptBytes);
}

CRYPT_EXPORT uint8_t SignFileEx(const char* fileName) {
  return Apply(fileName, true, tl::crypt::SignBytes);
}

CRYPT_EXPORT uint8_t VerifyFileEx(const char* fileName) {
  return Apply(fileName, false, tl::crypt::VerifyBytes);
}

CRYPT_EXPORT uint8_t WriteFileInfoEx(const char* fileName, const char* tag, TBidFileInfo info) {
  if (!fileName || !*fileName || !tag || !tl::crypt::IsValidTag(tag)) return 0;
  try {
    std::string bytes;
    if (!tl::ReadWholeFile(fileName, bytes)) return 0;
    bool removed = false;
    std::string out = tl::crypt::RemoveFileInfoRecord(bytes, tag, &removed);
    out.append(tl::crypt::EncodeFileInfoRecord(
        tag, std::string_view(reinterpret_cast<const char*>(&info), sizeof info)));
    return tl::WriteFileAtomic(fileName, out) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

CRYPT_EXPORT uint8_t ReadFileInfoEx(const char* fileName, const char* tag, TBidFileInfo* info) {
  if (!fileName || !*fileName || !tag || !info) return 0;
  try {
    std::string bytes;
    if (!tl::ReadWholeFile(fileName, bytes)) return 0;
    for (const auto& r : tl::crypt::ReadFileInfoRecords(bytes)) {
      if (r.tag != tag) continue;
      std::memcpy(info, r.info.data(), sizeof *info);
      return 1;
    }
    return 0;
  } catch (...) {
    return 0;
  }
}

CRYPT_EXPORT uint8_t DeleteFileInfoEx(const char* fileName, const char* tag) {
  if (!fileName || !*fileName || !tag || !tl::crypt::IsValidTag(tag)) return 0;
  try {
    std::string bytes;
    if (!tl::ReadWholeFile(fileName, bytes)) return 0;
    bool removed = false;
    std::string out = tl::crypt::RemoveFileInfoRecord(bytes, tag, &removed);
    if (!removed) return 1;
    return tl::WriteFileAtomic(fileName, out) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}
