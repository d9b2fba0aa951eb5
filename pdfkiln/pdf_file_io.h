// Loading and saving PDF files for the Pdfkiln operations.
//
// Outside PDFs are untrusted: a damaged file is refused rather than patched up, since a repaired
// report could silently miss pages. Saving always goes through a temporary file in the target's
// folder that is renamed into place, so a failed save leaves no partial file behind.
#pragma once

// JSON first: some qpdf headers hold it in containers and need it complete (clang, C++20).
#include <qpdf/JSON.hh>
#include <qpdf/QPDF.hh>

#include <memory>
#include <string>
#include <vector>

namespace tl::pdfkiln {

// True when `path` names an existing regular file (following links).
bool FileExists(const std::string& path);

// True when both paths name the same existing file.
bool SameFile(const std::string& a, const std::string& b);

// Opens `path` with the empty password. Throws std::runtime_error with a clear message when the
// file is missing, needs a password, or is damaged (no recovery is attempted). Warnings are kept
// inside the returned document instead of being printed.
std::unique_ptr<QPDF> OpenPdf(const std::string& path);

// Opens PDF bytes held in memory (the same rules as OpenPdf). `bytes` must outlive the result.
std::unique_ptr<QPDF> OpenPdfMemory(const std::string& description, const std::string& bytes);

// Throws std::runtime_error naming `what` when `doc` recorded warnings while it was read: they
// mean parts of it were damaged and would be lost or altered silently.
void ThrowOnWarnings(QPDF& doc, const std::string& what);

// Writes `doc` to `path` through a temporary file in the same folder, then renames it into
// place. `sources` are documents whose objects the write reads (checked for warnings before the
// rename). Throws on failure; the temporary file is removed then.
void WritePdfAtomic(QPDF& doc, const std::string& path, const std::vector<QPDF*>& sources = {});

// Writes raw bytes to `path` the same way.
void WriteBytesAtomic(const std::string& bytes, const std::string& path);

// Reads a whole file; throws std::runtime_error when it cannot.
std::string ReadFileBytes(const std::string& path);

// Deletes `path` when it exists. Throws std::runtime_error when it exists and cannot be removed.
void DeleteIfExists(const std::string& path);

}  // namespace tl::pdfkiln
