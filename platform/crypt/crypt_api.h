#pragma once
// The C interface of the key library "Crypt.dll": seven calls over zero-terminated 8-bit paths,
// each returning a Boolean byte (nonzero for success). Every call works in place and atomically:
// the file is rewritten through a temporary file and a rename, and a failed call leaves it as it
// was. No exception leaves the library.
#include <cstdint>

extern "C" {

// The file-info record as exchanged with the library: 260 bytes.
struct TBidFileInfo {
  char Path[256];     // the file's path when the record was written (informational only)
  uint8_t Signed;     // 1 when the file was signed
  uint8_t Encrypted;  // 1 when the file was encrypted
  uint8_t Reserved;   // 0
  uint8_t Unused;
};
static_assert(sizeof(TBidFileInfo) == 260, "the file-info record is 260 bytes");

// Encrypts for the certificate of the key store (AES-256-GCM or SM4-GCM, content key wrapped
// for the certificate's public key).
typedef uint8_t (*EncryptFileExFn)(const char* fileName);
// Decrypts with the key store's private key, giving back the bytes that were encrypted.
typedef uint8_t (*DecryptFileExFn)(const char* fileName);
// Appends a signature trailer made with the key store's private key.
typedef uint8_t (*SignFileExFn)(const char* fileName);
// Checks the signature trailer against the key store's certificate and, when it holds, removes
// the trailer. A file without a trailer, or with one that does not hold, fails and stays as is.
typedef uint8_t (*VerifyFileExFn)(const char* fileName);
// Attaches `info` under `tag`, replacing a record already there under the same tag, sealed with
// the key store's private key: the seal covers the record and every byte of the file before it.
typedef uint8_t (*WriteFileInfoExFn)(const char* fileName, const char* tag, TBidFileInfo info);
// True and `*info` filled when the file carries a record under `tag` whose seal holds and whose
// flags agree with the file (Signed: it ends with a signature trailer; Encrypted: its content is
// an encryption envelope; both made with the sealing key). A record that does not hold, or a
// file that shows protection but has no whole record under `tag`, fails with kCryptFailAltered.
typedef uint8_t (*ReadFileInfoExFn)(const char* fileName, const char* tag, TBidFileInfo* info);
// Removes the record under `tag` after the checks of ReadFileInfoEx; true also when there was
// none (the file then stays as is).
typedef uint8_t (*DeleteFileInfoExFn)(const char* fileName, const char* tag);

// Beside the seven: hands over the passphrase of a passphrase-protected private key for the calls
// that follow (decrypt, sign); an empty text or null clears it, wiping the library's copy. A
// library without this entry point is still complete: its key then has no passphrase.
typedef uint8_t (*SetKeyPassphraseExFn)(const char* passphrase);

// Beyond the seven: why the calling thread's last call failed (0 after a success). A library
// without this entry point says nothing, and callers take its failures as unexplained.
typedef uint8_t (*CryptLastFailureExFn)(void);
enum {
  kCryptFailNone = 0,      // no failure, or none the user can act on
  kCryptFailNoKey = 1,     // no key inserted, or it cannot be unlocked
  kCryptFailAltered = 2,   // the file was altered or damaged after it was protected
  kCryptFailOtherKey = 3,  // the file was made with or for another key
  kCryptFailFile = 4,      // the file cannot be read or written
};

}  // extern "C"
