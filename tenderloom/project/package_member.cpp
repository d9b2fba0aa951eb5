/*
 * Copies a project zip container to a new file and changes only its index member's file-state
 * byte. The index is extracted and decoded first so that only a readable index is patched; the raw
 * bytes are then edited in place rather than re-encoded. Members are written back in their
 * original order, with the patched index at its own position, and a failed write removes the
 * target.
 */
#include "tenderloom/project/package_member.h"

#include <unistd.h>

#include "tenderloom/base/text_codec.h"
#include "tenderloom/project/index_file.h"
#include "tenderloom/projectfiles/zip_archive.h"
#include "tenderloom/projectfiles/zip_signatures.h"

namespace tl {

namespace {

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// The file state is the index file's second byte (after the index version; docs/binder.md).
constexpr size_t kFileStateOffset = 1;

}  // namespace

bool WritePackageMember(ZipSignatures& sigs, const std::string& projectFile,
                        const std::string& projectName, uint8_t fileState,
                        const std::string& target, std::string* error, int* writeErrno) {
  if (writeErrno) *writeErrno = 0;
  // The signatures are set before the reader and writer below are built with them.
  SetProgramZipSignatures(sigs);
  ZipReader reader(sigs);
  std::string err;
  if (!reader.Open(projectFile, &err)) {
    SetError(error, "cannot read \"" + projectFile + "\": " + err);
    return false;
  }
  const std::string indexName = projectName + ".idx";
  const std::vector<ZipEntry>& entries = reader.Entries();
  size_t index = entries.size();
  for (size_t i = 0; i < entries.size(); ++i)
    if (SameText(entries[i].name, indexName)) index = i;
  std::string indexBytes;
  TIndexFileData parsed;
  if (index == entries.size() || !reader.ExtractToString(index, "", indexBytes, &err) ||
      !DecodeIndexFile(indexBytes, parsed, &err)) {
    SetError(error, "no readable index \"" + indexName + "\" in \"" + projectFile + "\": " + err);
    return false;
  }
  // Only the state changes: every other byte of the index is the one the user's file holds.
  indexBytes[kFileStateOffset] = char(fileState);

  ZipWriter writer(sigs);
  bool ok = writer.Create(target, &err);
  // Stops at the first failed member, and Finish below runs only if every member was added.
  for (size_t i = 0; ok && i < entries.size(); ++i)
    ok = i == index ? writer.AddBytes(indexBytes, entries[i].name, entries[i].ModTime(),
                                      entries[i].ReadOnly(), &err)
                    : writer.AddFromArchive(reader, i, &err);
  ok = ok && writer.Finish(&err);
  if (!ok) {
    if (writeErrno) *writeErrno = writer.WriteErrno();
    SetError(error, "cannot write \"" + target + "\": " + err);
    ::unlink(target.c_str());
  }
  return ok;
}

}  // namespace tl
