// The library's two exports. Failures come back as values: no exception leaves the library.
#include <cstring>

#include "costhub/costhub_plugin.h"

// ---- exports ---------------------------------------------------------------------------------

namespace {

// Copies `text` into the caller's buffer of `size` bytes and always zero-terminates it. A null
// buffer or a size of 0 or less writes nothing.
void PutMessage(char* message, int32_t size, const char* text) {
  if (!message || size <= 0) return;
  size_t n = std::strlen(text);
  // Example: size 4 and text "ab" followed by a 3-byte character. n starts at 5, is cut to 3, and
  // text[3] is a continuation byte, so n drops to 2 and only "ab" is copied.
  if (n >= static_cast<size_t>(size)) {
    n = static_cast<size_t>(size) - 1;
    // Never leave half a UTF-8 character at the cut.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(message, text, n);
  message[n] = '\0';
}

template <class I, class Impl>
int32_t OpenExport(I** result, const char* fileName, char* message, int32_t messageSize) {
  // The message is cleared first so that a success leaves an empty text.
  PutMessage(message, messageSize, "");
  if (!result) return tl::E_POINTER;
  *result = nullptr;
  try {
    // *result is set only after Load returns, so any throw leaves the caller with null and E_FAIL.
    tl::IPtr<I> obj = tl::MakeInterfaced<I, Impl>();
    // A null name becomes the empty text, which Load treats as no file, giving an object over an
    // empty document.
    static_cast<Impl*>(obj.get())->Load(fileName ? fileName : "");
    *result = obj.detach();
    return tl::S_OK;
  } catch (const std::exception& e) {
    PutMessage(message, messageSize, e.what());
  } catch (...) {
    PutMessage(message, messageSize, "造价枢纽数据接口内部出错，未能打开文件（无详细信息）");
  }
  return tl::E_FAIL;
}

}  // namespace

// C linkage and default visibility let a loader find the export by its plain name.
extern "C" __attribute__((visibility("default"))) int32_t GetSingleProjectImpl(
    tl::ISingleProject** result, const char* fileName, char* message, int32_t messageSize) {
  return OpenExport<tl::ISingleProject, tl::TSingleProjectImpl>(result, fileName, message,
                                                                messageSize);
}

extern "C" __attribute__((visibility("default"))) int32_t GetBudgetProjectImpl(
    tl::IBudgetProject** result, const char* fileName, char* message, int32_t messageSize) {
  return OpenExport<tl::IBudgetProject, tl::TBudgetProjectImpl>(result, fileName, message,
                                                                messageSize);
}
