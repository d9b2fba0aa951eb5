// The library's two exports. No exception leaves the library: every failure is a result code
// with its text in the caller's buffer.
#include <exception>

#include "xchgio/exterior_reader.h"
#include "xchgio/xchg_operations.h"

namespace {

// Runs `run` so that no exception reaches the caller. A returned result passes on its code and
// text. A `std::exception` or any other throw becomes `kXchgFailed`, with the exception's text or
// a fixed message.
template <class F>
int32_t Guarded(char* message, int32_t messageSize, F&& run) {
  // The buffer is cleared first, so it never keeps text from an earlier call, even if `PutMessage`
  // later throws.
  tl::PutMessage(message, messageSize, "");
  try {
    tl::TXchgResult r = run();
    tl::PutMessage(message, messageSize, r.Message);
    return r.Code;
  } catch (const std::exception& e) {
    tl::PutMessage(message, messageSize, e.what());
  } catch (...) {
    tl::PutMessage(message, messageSize, "接口库内部出错（无详细信息）");
  }
  return tl::kXchgFailed;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t Exterior(
    tl::IInterface** Reader, tl::IDataPublish* Publisher, const char* FileName,
    const tl::TXchgOptions* Options, char* Message, int32_t MessageSize) {
  // Cleared before anything else runs, so every failure path, thrown or returned, leaves the
  // caller's slot null.
  if (Reader) *Reader = nullptr;
  return Guarded(Message, MessageSize, [&]() -> tl::TXchgResult {
    if (!Reader) return {tl::kXchgFailed, "no place for the reader given"};
    tl::IPtr<tl::IInterface> reader;
    tl::TXchgResult r =
        tl::RunExterior(reader, Publisher, FileName ? FileName : "", tl::ReadOptions(Options));
    // Ownership of the reader passes to the caller only on `kXchgOk`. On any other code `*Reader`
    // stays null.
    if (r.Code == tl::kXchgOk) *Reader = reader.detach();
    return r;
  });
}

extern "C" __attribute__((visibility("default"))) int32_t Output(
    tl::IDataPublish* Publisher, const char* FileName, uint8_t WithoutBidder,
    const tl::TXchgOptions* Options, char* Message, int32_t MessageSize) {
  return Guarded(Message, MessageSize, [&]() {
    // A null file name reaches the operation as an empty string, and a nonzero byte counts as
    // true.
    return tl::RunOutput(Publisher, FileName ? FileName : "", WithoutBidder != 0,
                         tl::ReadOptions(Options));
  });
}

// The declarations in xchgio_api.h must match the definitions above.
static_assert(std::is_same_v<decltype(&Exterior), tl::TXchgExteriorFn>);
static_assert(std::is_same_v<decltype(&Output), tl::TXchgOutputFn>);
