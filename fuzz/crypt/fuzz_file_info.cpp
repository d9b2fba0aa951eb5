// Fuzzes the key library's readers of untrusted file tails: the file-info records, the signature
// trailer and the encryption envelope. The first byte picks the reader (0 file-info records,
// 1 signature trailer, 2 envelope); the rest is the file. The key is made once per run.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "crypt_test_util.h"
#include "platform/crypt/crypt_ops.h"
#include "platform/crypt/file_info.h"
#include "platform/crypt/key_store.h"

namespace {

const tl::crypt::KeyStore& Key() {
  static std::unique_ptr<tl::crypt::KeyStore> key = [] {
    tl::crypt::test::TestIdentity id;
    std::string error;
    tl::crypt::test::MakeIdentity(tl::crypt::test::TestKeyType::Rsa, "", &id, &error);
    return tl::crypt::KeyStore::FromPem(id.certPem, id.keyPem, "", &error);
  }();
  return *key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string out, error;
  switch (data[0] % 3) {
    case 0: {
      const auto records = tl::crypt::ReadFileInfoRecords(bytes);
      for (const auto& r : records) {
        if (r.info.size() != tl::crypt::kFileInfoSize || r.offset + r.size > bytes.size())
          __builtin_trap();
        bool removed = false;
        const std::string rest = tl::crypt::RemoveFileInfoRecord(bytes, r.tag, &removed);
        if (!removed || rest.size() != bytes.size() - r.size) __builtin_trap();
      }
      break;
    }
    case 1:
      tl::crypt::VerifyBytes(Key(), bytes, &out, &error);
      break;
    case 2:
      tl::crypt::DecryptBytes(Key(), bytes, &out, &error);
      break;
  }
  return 0;
}
