#pragma once
// The C interface of the document library "Edfkiln.dll" (zero-terminated 8-bit strings).
#include <cstdint>

extern "C" {

// Opens the document; 0 when it cannot be opened or is not a well-formed container.
typedef uint32_t (*OpenEDFStreamFn)(const char* fileName);
// Writes the named stream's bytes to destFile through a temporary file and a rename (replacing
// it); nonzero on success. On failure destFile is left as it was.
typedef uint8_t (*GetEDFStreamFn)(uint32_t handle, const char* destFile, const char* streamName);
// The parameter's value, empty when absent or the handle is unknown. The text stays valid until
// the next call on the same handle, or its close: callers copy it at once.
typedef const char* (*GetParamByTokenFn)(uint32_t handle, const char* token);
// Closes the document; an unknown handle is ignored.
typedef void (*CloseEDFStreamFn)(uint32_t handle);

}  // extern "C"
