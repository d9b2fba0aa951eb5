#pragma once
// The three record signatures of our zip containers. Every container the program writes or
// reads carries its own signature words instead of the standard "PK" ones, so ordinary zip
// tools do not recognise it. The setting lives in the application's context object (one
// ZipSignatures per process) and is passed by reference to every container routine.
#include <cstdint>

namespace tl {

// Standard signature words of the zip format.
inline constexpr uint32_t kZipStdLocalSig = 0x04034B50;    // "PK\3\4"
inline constexpr uint32_t kZipStdCentralSig = 0x02014B50;  // "PK\1\2"
inline constexpr uint32_t kZipStdEndSig = 0x06054B50;      // "PK\5\6"

// The program's own words: "LH\3\4", "LH\1\2", "LH\5\6" read as little-endian bytes.
inline constexpr uint32_t kZipProgramLocalSig = 0x0403484C;
inline constexpr uint32_t kZipProgramCentralSig = 0x0201484C;
inline constexpr uint32_t kZipProgramEndSig = 0x0605484C;

// The three words in force. A value of 0 stands for the standard word of that record, so a
// value-initialised object describes ordinary zip archives.
struct ZipSignatures {
  uint32_t central = 0;
  uint32_t local = 0;
  uint32_t endOfCentral = 0;

  uint32_t Central() const { return central ? central : kZipStdCentralSig; }
  uint32_t Local() const { return local ? local : kZipStdLocalSig; }
  uint32_t EndOfCentral() const { return endOfCentral ? endOfCentral : kZipStdEndSig; }
};

// Stores the three words; an argument of 0 stores the standard word of that record.
void SetZipSignatures(ZipSignatures& sigs, uint32_t Central, uint32_t Local, uint32_t EndOfCentral);

// Stores the program's three words. Every container operation calls this right before it runs.
void SetProgramZipSignatures(ZipSignatures& sigs);

}  // namespace tl
