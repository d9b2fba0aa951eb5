// The exports of "Edfkiln.dll". Open documents live in a table owned by the library, keyed by the
// handles it hands out (never 0, never reused while the library is loaded).
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/edf/edf_api.h"
#include "platform/edf/edf_container.h"
#include "tenderloom/base/files.h"

// C linkage and default visibility let callers find the exports below by their unmangled names.
#define EDF_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct OpenDocument {
  tl::edf::EdfReader reader;
  // Its c_str is what the caller receives, so that pointer stays valid only until the next
  // GetParamByToken on this handle or until CloseEDFStream.
  std::string lastParam;  // the text the last GetParamByToken returned
};

struct DocumentTable {
  std::mutex mutex;
  // next starts at 1. After handle 0xFFFFFFFF is given out it wraps to 0, and from then on opens
  // fail rather than reuse a handle.
  uint32_t next = 1;
  std::map<uint32_t, std::unique_ptr<OpenDocument>> docs;
};

DocumentTable& Table() {
  static DocumentTable table;
  return table;
}

}  // namespace

EDF_EXPORT uint32_t OpenEDFStream(const char* fileName) {
  if (!fileName || !*fileName) return 0;
  try {
    auto doc = std::make_unique<OpenDocument>();
    std::string error;
    // The file is opened and its directory parsed before the lock is taken, so a slow open does
    // not hold up calls on other handles.
    if (!doc->reader.Open(fileName, &error)) return 0;
    DocumentTable& t = Table();
    std::lock_guard lock(t.mutex);
    if (t.next == 0) return 0;  // handles used up
    const uint32_t h = t.next++;
    t.docs.emplace(h, std::move(doc));
    return h;
  } catch (...) {
    return 0;
  }
}

EDF_EXPORT uint8_t GetEDFStream(uint32_t handle, const char* destFile, const char* streamName) {
  if (!destFile || !*destFile || !streamName) return 0;
  try {
    DocumentTable& t = Table();
    std::lock_guard lock(t.mutex);
    auto it = t.docs.find(handle);
    if (it == t.docs.end()) return 0;
    std::string bytes, error;
    // Reading the stream and writing the file both happen under the table lock, so calls on all
    // handles run one at a time.
    if (!it->second->reader.ReadStream(streamName, &bytes, &error)) return 0;
    return tl::WriteFileAtomic(destFile, bytes, &error) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

EDF_EXPORT const char* GetParamByToken(uint32_t handle, const char* token) {
  static const char kEmpty[] = "";
  if (!token) return kEmpty;
  try {
    DocumentTable& t = Table();
    std::lock_guard lock(t.mutex);
    auto it = t.docs.find(handle);
    // An unknown handle, a null token and a missing parameter all give "", the same as a parameter
    // whose value is empty.
    if (it == t.docs.end()) return kEmpty;
    const std::string* value = it->second->reader.directory().FindParam(token);
    it->second->lastParam = value ? *value : std::string();
    return it->second->lastParam.c_str();
  } catch (...) {
    return kEmpty;
  }
}

EDF_EXPORT void CloseEDFStream(uint32_t handle) {
  try {
    DocumentTable& t = Table();
    std::lock_guard lock(t.mutex);
    // Erasing an unknown or already closed handle does nothing.
    t.docs.erase(handle);
  } catch (...) {
  }
}
