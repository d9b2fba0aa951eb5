/*
 * Reads and writes container files made of a 16-byte header (file size, then eight reserved
 * bytes), a directory of 24-byte entries starting at dirStart_, one per registered section in Add
 * order, and the section bodies, laid out in storage-rank order. LHContainerBase reads and checks
 * the directory, patches it, rebuilds one section while moving the sections stored after it, and
 * rewrites the whole file when record layouts are older than the newest. Writes can be held: after
 * HoldWrites, CreateNew, SaveSection and WriteDirectory change an in-memory image, and Flush
 * writes it once while DropWrites discards it. Sections must be placed by ReadDirectory or
 * CreateNew before SaveSection, which checks this. The three container kinds differ only in
 * dirStart_ and in the sections they register.
 */
#include "tenderloom/projectfiles/lh_containers.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "tenderloom/base/files.h"
#include "tenderloom/base/write_if_changed.h"
#include "tenderloom/projectfiles/record_versions.h"
#include "tenderloom/projectfiles/records_section.h"

namespace tl {

namespace {

// Entries sit 24 bytes apart; NewFileLength drops the unused tail of the last entry.
constexpr int64_t kEntrySize = 24;
constexpr int64_t kEntryWritten = 20;  // Offset, Size, Version; the last 4 bytes are not used

// Writes little-endian bytes in place; the string must already reach off + 8, which PatchEntry and
// PatchHeader ensure by resizing first.
void PutI64(std::string& s, size_t off, int64_t v) {
  const uint64_t u = static_cast<uint64_t>(v);
  for (int i = 0; i < 8; ++i) s[off + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}
void PutI32(std::string& s, size_t off, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) s[off + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}
// Each byte goes through unsigned char before widening, so bytes of 0x80 and above are not
// sign-extended into the higher bits.
int64_t GetI64(const std::string& s, size_t off) {
  uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u |= uint64_t(static_cast<unsigned char>(s[off + i])) << (8 * i);
  return static_cast<int64_t>(u);
}
int32_t GetI32(const std::string& s, size_t off) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= uint32_t(static_cast<unsigned char>(s[off + i])) << (8 * i);
  return static_cast<int32_t>(u);
}

// On failure size is left untouched and errno stays as stat set it, which StatFile reports.
bool StatSize(const std::string& path, int64_t& size) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  size = static_cast<int64_t>(st.st_size);
  return true;
}

}  // namespace

// Only a pointer to the section is kept, so the section must live as long as the container. The
// call order fixes the directory index, and storageRank fixes the position in the file.
void LHContainerBase::Add(const char* name, TLHFile& section, RecordTable table, int storageRank,
                          const char* grid) {
  entries_.push_back({name, &section, table, storageRank, grid});
}

// Every section gets the same name, so all sections read from and write to the container's file.
void LHContainerBase::SetFileName(const std::string& fileName) {
  FileName = fileName;
  for (const ContainerSection& e : entries_) e.section->FileName = fileName;
}

bool LHContainerBase::StatFile(int64_t& length) {
  if (StatSize(FileName, length)) return true;
  // strerror(errno) describes the failure of the stat call made just before.
  error_ = "Cannot open section file \"" + FileName + "\": " + std::strerror(errno);
  return false;
}

// While an image is held, the directory comes from memory, so it reflects changes not yet flushed.
// Only NewFileLength bytes are taken, fewer if the image is shorter, and callers check the length.
bool LHContainerBase::ReadDirectoryHead(int64_t& fileLength, std::string& head) {
  if (holding_ && haveImage_) {
    fileLength = static_cast<int64_t>(held_.bytes.size());
    head.assign(held_.bytes, 0, std::min(held_.bytes.size(), static_cast<size_t>(NewFileLength())));
    return true;
  }
  return StatFile(fileLength) &&
         ReadImageHead(FileName, static_cast<size_t>(NewFileLength()), head, error_);
}

// For the project container: 24 + 24 × 16 − 4 = 404. For the single container: 48 + 24 × 18 − 4 =
// 476. For the monomial container: 48 + 24 × 8 − 4 = 236.
int64_t LHContainerBase::NewFileLength() const {
  return dirStart_ + kEntrySize * static_cast<int64_t>(entries_.size()) -
         (kEntrySize - kEntryWritten);
}

// Ranks are distinct within each container, so the unstable sort still gives one fixed order. In
// the project container, AllRCJ (rank 6) comes before AllMaterial (rank 7) although it was added
// after it.
std::vector<const ContainerSection*> LHContainerBase::StorageOrder() const {
  std::vector<const ContainerSection*> v;
  for (const ContainerSection& e : entries_) v.push_back(&e);
  std::sort(v.begin(), v.end(), [](const ContainerSection* a, const ContainerSection* b) {
    return a->storageRank < b->storageRank;
  });
  return v;
}

const ContainerSection* LHContainerBase::FindSection(std::string_view name) const {
  for (const ContainerSection& e : entries_)
    if (name == e.name) return &e;
  return nullptr;
}

// Sections are identified by address; -1 means the section was never added to this container.
int LHContainerBase::EntryIndexOf(const TLHFile* section) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].section == section) return static_cast<int>(i);
  return -1;
}

// Entry i starts at dirStart_ + 24 × i and holds Offset (8 bytes), Size (8 bytes) and Version (4
// bytes). Project entry 2, for example, covers bytes 72 to 91. A short image is zero-padded first.
void LHContainerBase::PatchEntry(std::string& image, int index) const {
  const size_t pos = static_cast<size_t>(dirStart_ + kEntrySize * index);
  if (image.size() < pos + kEntryWritten) image.resize(pos + kEntryWritten, '\0');
  const TLHFile& s = *entries_[static_cast<size_t>(index)].section;
  PutI64(image, pos, s.Offset);
  PutI64(image, pos + 8, s.Size);
  PutI32(image, pos + 16, s.Version);
}

// The header holds the 8-byte FileSize followed by the 8 Reserved bytes copied as they are.
void LHContainerBase::PatchHeader(std::string& image) const {
  if (image.size() < 16) image.resize(16, '\0');
  PutI64(image, 0, FileSize);
  std::memcpy(image.data() + 8, Reserved, 8);
}

// Builds a zero-filled scratch string long enough for the string overload to write at the entry's
// real offset, then passes only the entry's 20 bytes to PatchImage at that offset.
void LHContainerBase::PatchEntry(SectionFileImage& image, int index) const {
  std::string entry(static_cast<size_t>(dirStart_ + kEntrySize * index + kEntryWritten), '\0');
  PatchEntry(entry, index);
  PatchImage(image, dirStart_ + kEntrySize * index,
             std::string_view(entry).substr(static_cast<size_t>(dirStart_ + kEntrySize * index)));
}

void LHContainerBase::PatchHeader(SectionFileImage& image) const {
  std::string header;
  PatchHeader(header);
  PatchImage(image, 0, header);
}

// Starts a fresh hold and discards any earlier held image unwritten. differs_ is set to −1,
// meaning the comparison with the file is not yet computed.
void LHContainerBase::HoldWrites() {
  holding_ = true;
  haveImage_ = fromFile_ = heldBroken_ = false;
  differs_ = -1;
  held_ = SectionFileImage();
}

// The file is read only on the first held change. A missing file leaves an empty image with
// fromFile_ false.
bool LHContainerBase::TakeHeldImage(std::string& error) {
  if (haveImage_) return true;
  int64_t fileLen = 0;
  held_ = SectionFileImage();
  fromFile_ = StatSize(FileName, fileLen);  // a missing file is written whatever the image
  if (fromFile_ && !ReadImageFile(FileName, held_.bytes, &error)) {
    error = "Cannot read section file \"" + FileName + "\": " + error;
    return false;
  }
  haveImage_ = true;
  return true;
}

// Marks the hold as broken so later changes fail and Flush writes nothing. It always returns false
// so callers can return its result directly.
bool LHContainerBase::FailHeld(std::string message) {
  heldBroken_ = true;
  haveImage_ = false;
  held_ = SectionFileImage();
  error_ = std::move(message);
  return false;
}

// Ends the hold without touching the file.
void LHContainerBase::DropWrites() {
  holding_ = haveImage_ = heldBroken_ = false;
  held_ = SectionFileImage();
}

// The result is cached until a change sets differs_ back to −1. An image read from the file uses
// its changed flag; otherwise FileHolds compares the held bytes with what is on disk.
bool LHContainerBase::HeldDiffers() {
  if (!holding_ || heldBroken_ || !haveImage_) return false;
  if (differs_ < 0) differs_ = fromFile_ ? held_.changed : !FileHolds(FileName, held_.bytes);
  return differs_ != 0;
}

// Every path after the first check ends the hold, whether or not anything is written.
bool LHContainerBase::Flush(bool* written, std::string* md5) {
  writeErrno_ = 0;
  if (written) *written = false;
  if (!holding_) {
    error_ = "The section file's writes are not held.";
    return false;
  }
  if (heldBroken_) {
    holding_ = false;
    error_ = "An earlier change of section file \"" + FileName + "\" failed; it was not written.";
    return false;
  }
  // The comparison runs before holding_ is cleared, because HeldDiffers answers false when not
  // holding.
  const bool write = HeldDiffers();
  holding_ = false;
  bool ok = true;
  if (write) {
    std::string err;
    // CheckReplaceable may refuse the path, recording the refusal in refused_.
    ok = CheckReplaceable(FileName, &error_, &refused_);
    if (ok && !WriteFileAtomicWithDigest(FileName, held_.bytes, md5, &err)) {
      // errno is saved right after the failed write, before later calls can change it.
      writeErrno_ = errno;
      error_ = "Cannot write section file \"" + FileName + "\": " + err;
      ok = false;
    }
    if (ok) AfterWrite(static_cast<int64_t>(held_.bytes.size()));
    if (ok && written) *written = true;
  } else if (haveImage_) {
    RemoveLeftoversOf(FileName);  // as a write would have
  }
  haveImage_ = false;
  held_ = SectionFileImage();
  return ok;
}

// Sections are cleared with Reset(0), version 0 and empty streams, and the new image is exactly
// NewFileLength bytes: the header plus each entry written from that cleared state.
bool LHContainerBase::CreateNew(const std::string& fileName) {
  writeErrno_ = 0;
  if (!CheckReplaceable(fileName, &error_, &refused_)) return false;
  SetFileName(fileName);
  for (const ContainerSection& e : entries_) {
    e.section->Reset(0);
    e.section->Version = 0;
    e.section->Stream.clear();
  }
  FileSize = 0;
  std::memset(Reserved, 0, sizeof Reserved);
  std::string image(static_cast<size_t>(NewFileLength()), '\0');
  PatchHeader(image);
  for (size_t i = 0; i < entries_.size(); ++i) PatchEntry(image, static_cast<int>(i));
  // While holding, the new image replaces any held one and only reaches disk at Flush; the
  // replaceability check above still runs first.
  if (holding_) {
    held_ = SectionFileImage();
    held_.bytes = std::move(image);
    haveImage_ = true;
    fromFile_ = heldBroken_ = false;
    differs_ = -1;
    AfterWrite(static_cast<int64_t>(held_.bytes.size()));
    return true;
  }
  std::string err;
  if (!WriteFileAtomic(FileName, image, &err)) {
    writeErrno_ = errno;
    error_ = "Cannot create section file \"" + FileName + "\": " + err;
    return false;
  }
  AfterWrite(static_cast<int64_t>(image.size()));
  return true;
}

// With nullptr, the header and every entry are read; with a section, only that section's entry is
// read and the header is left alone.
bool LHContainerBase::ReadDirectory(TLHFile* section) {
  int only = -1;
  if (section) {
    only = EntryIndexOf(section);
    if (only < 0) {
      error_ = "The section does not belong to this container.";
      return false;
    }
  }
  int64_t fileLen = 0;
  std::string head;
  damagedEntry_.clear();
  if (!ReadDirectoryHead(fileLen, head)) return false;
  // A project file of 300 bytes, for example, is rejected because its directory needs 404.
  if (static_cast<int64_t>(head.size()) < NewFileLength()) {
    error_ = "\"" + FileName + "\" is not a section file of this kind or is damaged: it has " +
             std::to_string(fileLen) + " bytes, fewer than its directory needs (" +
             std::to_string(NewFileLength()) + ").";
    return false;
  }
  struct Entry {
    int64_t offset, size;
    int32_t version;
  };
  std::vector<Entry> read(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (only >= 0 && static_cast<int>(i) != only) continue;
    const size_t pos = static_cast<size_t>(dirStart_ + kEntrySize * static_cast<int64_t>(i));
    Entry e{GetI64(head, pos), GetI64(head, pos + 8), GetI32(head, pos + 16)};
    // The end of a non-empty section is checked as offset ≤ fileLen − size, which avoids
    // overflowing offset + size. With fileLen 1000 and size 200, offsets up to 800 pass. An empty
    // section may sit at the file's end, or at kFirstSectionOffset in a shorter file.
    const bool inside =
        e.offset >= TLHFile::kFirstSectionOffset && e.size >= 0 &&
        (e.size > 0 ? e.offset <= fileLen - e.size
                    : e.offset <= std::max(fileLen, TLHFile::kFirstSectionOffset));
    if (!inside) {
      // Records the name of the first entry that fails the check; the sections are not changed.
      damagedEntry_ = entries_[i].name;
      error_ = "Section file \"" + FileName + "\" is damaged: section " + entries_[i].name +
               " is recorded at offset " + std::to_string(e.offset) + " with size " +
               std::to_string(e.size) + ", outside the file (" + std::to_string(fileLen) +
               " bytes).";
      return false;
    }
    read[i] = e;
  }
  if (only < 0) {
    FileSize = GetI64(head, 0);
    std::memcpy(Reserved, head.data() + 8, 8);
  }
  // Values are copied into the sections only after every selected entry has passed, so a damaged
  // directory leaves all sections as they were.
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (only >= 0 && static_cast<int>(i) != only) continue;
    entries_[i].section->Offset = read[i].offset;
    entries_[i].section->Size = read[i].size;
    entries_[i].section->Version = read[i].version;
  }
  return true;
}

bool LHContainerBase::WriteDirectory() {
  writeErrno_ = 0;
  if (holding_ && heldBroken_)
    return FailHeld("An earlier change of section file \"" + FileName + "\" failed.");
  int64_t fileLen = 0;
  // The directory is usually current already (SaveSection records the entries it moves): then
  // the file is left as it is instead of being rewritten whole.
  std::string head;
  if (!ReadDirectoryHead(fileLen, head)) return false;
  // The head has exactly NewFileLength bytes whenever the file is at least that long; only then
  // can the comparison below show that nothing needs writing.
  if (static_cast<int64_t>(head.size()) == NewFileLength()) {
    std::string wanted = head;
    PatchHeader(wanted);
    for (size_t i = 0; i < entries_.size(); ++i) PatchEntry(wanted, static_cast<int>(i));
    if (wanted == head) return true;
  }
  if (!CheckReplaceable(FileName, &error_, &refused_)) return false;
  // While holding, only the held image is patched, and differs_ is reset so Flush compares again.
  if (holding_) {
    std::string why;
    if (!TakeHeldImage(why)) return FailHeld(why);
    PatchHeader(held_);
    for (size_t i = 0; i < entries_.size(); ++i) PatchEntry(held_, static_cast<int>(i));
    differs_ = -1;
    return true;
  }
  std::string image, err;
  // Without a hold, the whole file is read, its directory patched, and the file replaced
  // atomically.
  if (!ReadImageFile(FileName, image, &err)) {
    error_ = "Cannot read section file \"" + FileName + "\": " + err;
    return false;
  }
  PatchHeader(image);
  for (size_t i = 0; i < entries_.size(); ++i) PatchEntry(image, static_cast<int>(i));
  if (!WriteFileAtomic(FileName, image, &err)) {
    writeErrno_ = errno;
    error_ = "Cannot write section file \"" + FileName + "\": " + err;
    return false;
  }
  return true;
}

bool LHContainerBase::SaveSection(TLHFile& section, TreeList& tree) {
  // The rebuild lambda refers to `tree` by reference; it runs synchronously inside
  // SaveSectionWith.
  return SaveSectionWith(section, [&tree](TLHFile& s) { return s.SaveFromTreeList(tree); });
}

bool LHContainerBase::SaveSectionWith(TLHFile& section,
                                      const std::function<bool(TLHFile&)>& rebuild) {
  writeErrno_ = 0;
  const int index = EntryIndexOf(&section);
  if (index < 0) {
    error_ = "The section does not belong to this container.";
    return false;
  }
  // Every section, not only the saved one, needs a valid place, since any section stored after it
  // may be moved.
  for (const ContainerSection& e : entries_) {
    if (e.section->Offset < TLHFile::kFirstSectionOffset || e.section->Size < 0) {
      error_ = std::string("Section ") + e.name + " has no place in \"" + FileName +
               "\" yet: read the directory (or create the file) before saving.";
      return false;
    }
  }
  if (holding_ && heldBroken_)
    return FailHeld("An earlier change of section file \"" + FileName + "\" failed.");
  if (!CheckReplaceable(FileName, &error_, &refused_)) return false;
  // `at` becomes the saved section's position in storage order; only sections after it can move.
  const std::vector<const ContainerSection*> order = StorageOrder();
  size_t at = 0;
  while (order[at]->section != &section) ++at;

  std::string image, err;
  bool changed = false;
  if (holding_) {
    if (!TakeHeldImage(err)) return FailHeld(err);
    image = std::move(held_.bytes);
    changed = held_.changed;
    differs_ = -1;
  } else {
    int64_t fileLen = 0;
    const bool exists = StatSize(FileName, fileLen);
    if (exists && !ReadImageFile(FileName, image, &err)) {
      error_ = "Cannot read section file \"" + FileName + "\": " + err;
      return false;
    }
    changed = !exists;  // a missing file is written whatever comes
  }
  // While holding, a failure leaves the image partly rebuilt: it is dropped (FailHeld), and the
  // file stays as it was.
  auto failed = [&](std::string message) {
    if (holding_) return FailHeld(std::move(message));
    error_ = std::move(message);
    return false;
  };

  // Every section behind the rewritten one is taken into memory before anything moves.
  for (size_t k = at + 1; k < order.size(); ++k) {
    TLHFile& s = *order[k]->section;
    // An empty section has no bytes to keep; its Stream is cleared so nothing stale is written
    // back.
    if (s.Size == 0) {
      s.Stream.clear();
      continue;
    }
    // The bounds test is written as a subtraction so that Offset + Size cannot overflow.
    if (s.Offset < 0 || s.Size < 0 || s.Offset > static_cast<int64_t>(image.size()) - s.Size) {
      // The image is returned to the hold, so the held state is not marked broken by this error.
      if (holding_) held_.bytes = std::move(image);
      error_ = "Section file \"" + FileName + "\" is damaged: section " + order[k]->name +
               " does not lie inside the file.";
      return false;
    }
    // Copied out because the rebuilt section may grow over these bytes.
    s.Stream.assign(image, static_cast<size_t>(s.Offset), static_cast<size_t>(s.Size));
  }

  struct Saved {
    int64_t offset, size;
    int32_t version;
  };
  // Offsets, sizes and versions of all sections as they were before the rebuild, used by restore.
  std::vector<Saved> before;
  for (const ContainerSection& e : entries_)
    before.push_back({e.section->Offset, e.section->Size, e.section->Version});
  auto restore = [&] {
    for (size_t i = 0; i < entries_.size(); ++i) {
      entries_[i].section->Offset = before[i].offset;
      entries_[i].section->Size = before[i].size;
      entries_[i].section->Version = before[i].version;
      // restore also clears every PendingImage, so no section keeps pointing at the local image
      // once this call returns.
      entries_[i].section->PendingImage = nullptr;
    }
  };

  SectionFileImage pending;
  pending.bytes = std::move(image);
  pending.changed = changed;
  const int64_t oldSize = section.Size;
  // The rebuild writes into this local image through PendingImage instead of writing to disk.
  section.PendingImage = &pending;
  bool ok = false;
  // Only std::exception is caught; its text becomes the section's error and the save fails like
  // any other rebuild failure.
  try {
    ok = rebuild(section);
  } catch (const std::exception& ex) {
    section.SetError(ex.what());
    ok = false;
  }
  section.PendingImage = nullptr;
  if (!ok) {
    restore();
    // Falls back to a generic message when the section recorded no error of its own.
    return failed(section.LastError().empty() ? "The section could not be rebuilt."
                                              : section.LastError());
  }
  // A section of its old size has left the sections behind it where they lay.
  const int64_t delta = section.Size - oldSize;
  // Nothing moves when the size is unchanged. A section that grows from 100 to 140 bytes shifts
  // each later section's Offset by 40, and each is saved again at its new place.
  for (size_t k = at + 1; delta != 0 && k < order.size(); ++k) {
    TLHFile& s = *order[k]->section;
    s.Offset += delta;
    s.PendingImage = &pending;
    const bool saved = s.Save();
    s.PendingImage = nullptr;
    // One failed move undoes every offset change made so far, since restore resets all sections.
    if (!saved) {
      restore();
      return failed(s.LastError());
    }
  }
  // The moved sections' entries go into the same write, so the file on disk is never left with
  // sections that its directory places elsewhere.
  for (size_t k = at; k < order.size(); ++k)
    PatchEntry(pending, EntryIndexOf(order[k]->section));
  // Entries of sections stored before `at` keep their offsets and were not patched. While holding,
  // the new image becomes the held one and nothing is written until Flush.
  if (holding_) {
    held_ = std::move(pending);
    AfterWrite(static_cast<int64_t>(held_.bytes.size()));
    return true;
  }
  // The section and the directory came out as they were: the file already holds them.
  if (!pending.changed) return true;
  if (!WriteFileAtomic(FileName, pending.bytes, &err)) {
    writeErrno_ = errno;
    error_ = "Cannot write section file \"" + FileName + "\": " + err;
    // After a failed write, the sections are put back to match the file, which stays unchanged.
    restore();
    return false;
  }
  AfterWrite(static_cast<int64_t>(pending.bytes.size()));
  return true;
}

namespace {

// An empty section never counts as older. Layouts are compared rather than version numbers, so a
// version whose layout matches the newest is not converted.
bool IsOlderLayout(RecordTable table, const TLHFile& s) {
  return s.Size > 0 &&
         LayoutOfStoredVersion(table, s.Version) !=
             LayoutOfStoredVersion(table, NewestVersion(table));
}

// One section's bytes with every record converted to the newest layout; bill items keep each
// row's long text as stored.
bool UpgradeSectionImage(RecordTable table, int32_t version, std::string_view image,
                         std::string& out, std::string& error) {
  SectionReader reader;
  // The reader decodes at the stored version; the writer encodes at the newest layout of the same
  // table.
  if (!reader.Open(table, version, image, &error)) return false;
  SectionWriter writer(table);
  writer.Reserve(size_t(reader.Count()), image.size());
  std::string record, text;
  const bool bill = table == RecordTable::FBFX;
  for (int32_t i = 0; i < reader.Count(); ++i) {
    if (!reader.ReadRecordBytes(i, record, &error)) return false;
    text.clear();
    // For bill items, the long text is located by the 32-bit value at byte 44 of each record and
    // copied along with that record.
    if (bill && !reader.ReadLongText(GetI32(record, 44), text, &error)) return false;
    writer.AddBytes(record, text);
  }
  out = writer.Finish();
  return true;
}

}  // namespace

bool LHContainerBase::HasOlderLayouts() const {
  for (const ContainerSection& e : entries_)
    if (IsOlderLayout(e.table, *e.section)) return true;
  return false;
}

// Rewrites the whole file, so the hold must not be active, and nothing is done when every layout
// is already the newest.
bool LHContainerBase::UpgradeLayouts() {
  writeErrno_ = 0;
  if (holding_) {
    error_ = "The layouts of a held section file are not upgraded.";
    return false;
  }
  if (!HasOlderLayouts()) return true;
  if (!CheckReplaceable(FileName, &error_, &refused_)) return false;
  std::string image, err;
  if (!ReadImageFile(FileName, image, &err)) {
    error_ = "Cannot read section file \"" + FileName + "\": " + err;
    return false;
  }
  struct Placed {
    int64_t offset, size;
    int32_t version;
  };
  std::vector<Placed> placed(entries_.size());
  // The header and directory area, up to kFirstSectionOffset, is copied as it is, zero-padded if
  // the file is shorter; the sections follow, packed in storage order.
  std::string out = image.substr(0, size_t(TLHFile::kFirstSectionOffset));
  out.resize(size_t(TLHFile::kFirstSectionOffset), '\0');
  for (const ContainerSection* cs : StorageOrder()) {
    const TLHFile& s = *cs->section;
    const int index = EntryIndexOf(cs->section);
    Placed& p = placed[size_t(index)];
    // An empty section is placed at the current end of the output, keeping its size and version.
    p = {int64_t(out.size()), s.Size, s.Version};
    if (s.Size == 0) continue;
    // A section outside the file stops the upgrade before any section state changes.
    if (s.Offset < TLHFile::kFirstSectionOffset || s.Offset > int64_t(image.size()) - s.Size) {
      error_ = "Section file \"" + FileName + "\" is damaged: section " + cs->name +
               " does not lie inside the file.";
      return false;
    }
    const std::string_view bytes(image.data() + s.Offset, size_t(s.Size));
    if (IsOlderLayout(cs->table, s)) {
      std::string upgraded;
      if (!UpgradeSectionImage(cs->table, s.Version, bytes, upgraded, err)) {
        error_ = "Section " + std::string(cs->name) + " of \"" + FileName + "\": " + err;
        return false;
      }
      p.size = int64_t(upgraded.size());
      p.version = NewestVersion(cs->table);
      out.append(upgraded);
    } else {
      out.append(bytes);
    }
  }
  // The old placement is taken only after the new file is fully built, for rollback if the write
  // fails.
  const std::vector<Placed> before = [&] {
    std::vector<Placed> v;
    for (const ContainerSection& e : entries_)
      v.push_back({e.section->Offset, e.section->Size, e.section->Version});
    return v;
  }();
  for (size_t i = 0; i < entries_.size(); ++i) {
    entries_[i].section->Offset = placed[i].offset;
    entries_[i].section->Size = placed[i].size;
    entries_[i].section->Version = placed[i].version;
    entries_[i].section->Stream.clear();
  }
  // FileSize is saved because AfterWrite may change it; it is put back if the write fails.
  const int64_t oldFileSize = FileSize;
  AfterWrite(int64_t(out.size()));  // the whole-project header records the new length
  PatchHeader(out);
  for (size_t i = 0; i < entries_.size(); ++i) PatchEntry(out, static_cast<int>(i));
  if (!WriteFileAtomic(FileName, out, &err)) {
    writeErrno_ = errno;
    error_ = "Cannot write section file \"" + FileName + "\": " + err;
    FileSize = oldFileSize;
    for (size_t i = 0; i < entries_.size(); ++i) {
      entries_[i].section->Offset = before[i].offset;
      entries_[i].section->Size = before[i].size;
      entries_[i].section->Version = before[i].version;
    }
    return false;
  }
  return true;
}

// Pairs sections by directory index and does nothing when the source has a different entry count
// or dirStart_. Containers of one kind register the same sections in the same order, so their
// indices match.
void LHContainerBase::AssignColumns(const LHContainerBase& source) {
  if (source.entries_.size() != entries_.size() || source.dirStart_ != dirStart_) return;
  for (size_t i = 0; i < entries_.size(); ++i)
    entries_[i].section->AssignColumns(*source.entries_[i].section);
}

// ---- the three kinds ---------------------------------------------------------------------------

TLHProjectFile::TLHProjectFile() : LHContainerBase(24) {
  using T = RecordTable;
  // The Add order sets the directory index, and the rank sets the position in the file. Security
  // is entry 8 but is stored second (rank 2), right after AllMeasureTec.
  Add("AllMeasureTec", AllMeasureTec, T::FBFX, 1, "TreeList_AllMeasure_Tec");
  Add("AllMaterial", AllMaterial, T::RCJUnit, 7, "TreeList_AllMaterial");
  Add("AllRCJ", AllRCJ, T::RCJUnit, 6, "TreeList_AllRCJ");
  Add("AllJX", AllJX, T::RCJUnit, 8, "TreeList_AllJX");
  Add("AllJG", AllJG, T::RCJUnit, 9, "TreeList_AllJG");
  Add("AllOther", AllOther, T::OOUnit, 10, "TreeList_AllOther");
  Add("AllOdd", AllOdd, T::OOUnit, 11, "TreeList_AllOdd");
  Add("WorkPrjInfo", WorkPrjInfo, T::FetchFee, 12, "TreeList_WorkPrjInfo");
  Add("Security", Security, T::OrganiseMeasure, 2, "Grid_Security");
  Add("Civilization", Civilization, T::OrganiseMeasure, 3, "Grid_Civilization");
  Add("Environment", Environment, T::OrganiseMeasure, 4, "Grid_Environment");
  Add("Temporary", Temporary, T::OrganiseMeasure, 5, "Grid_Temporary");
  Add("AllMeasureOrg", AllMeasureOrg, T::OrganiseMeasure, 13, "TreeList_All_Measure_Org");
  Add("ProjectInfo", ProjectInfo, T::FetchFee, 14, "TreeList_ProjectInfo");
  Add("ZTStdFee", ZTStdFee, T::FetchFee, 15, "TreeList_ZTStdFee");
  Add("Machine", Machine, T::RCJUnit, 16, "TreeList_Machine");
}

// Sets FileSize from the file's length on disk; the header itself is not rewritten here.
bool TLHProjectFile::RefreshFileSize() {
  int64_t len = 0;
  if (!StatFile(len)) return false;
  FileSize = len;
  return true;
}

// Entry order and storage order differ: UnitWorkerPrice is entry 4 but is stored before UnitC
// (entry 3), by rank 4 against 5.
TLHSingleFile::TLHSingleFile() : LHContainerBase(48) {
  using T = RecordTable;
  Add("Section", Section, T::FBFX, 1, "TreeList_Section");
  Add("UnitMeasureTec", UnitMeasureTec, T::FBFX, 2, "TreeList_Unit_Measure_Tec");
  Add("UnitMeasureOrg", UnitMeasureOrg, T::OrganiseMeasure, 3, "TreeList_Unit_Measure_Org");
  Add("UnitC", UnitC, T::RCJUnit, 5, "TreeList_Unit_C");
  Add("UnitWorkerPrice", UnitWorkerPrice, T::RCJUnit, 4, "TreeList_Unit_WorkerPrice");
  Add("UnitJ", UnitJ, T::RCJUnit, 6, "TreeList_Unit_J");
  Add("UnitJG", UnitJG, T::RCJUnit, 7, "TreeList_Unit_JG");
  Add("UnitOther", UnitOther, T::OOUnit, 8, "TreeList_Unit_Other");
  Add("UnitOdd", UnitOdd, T::OOUnit, 9, "TreeList_Unit_Odd");
  Add("QF", QF, T::FetchFee, 10, "TreeList_QF");
  Add("XStdFee", XStdFee, T::FetchFee, 11, "TreeList_XStdFee");
  Add("XFeeCal", XFeeCal, T::FeeCal, 12, "TreeList_XFeeCal");
  Add("SLimited", SLimited, T::OOUnit, 13, "TreeList_SLimited");
  Add("SCLLimited", SCLLimited, T::OOUnit, 14, "TreeList_SCLLimited");
  Add("SUnitLimited", SUnitLimited, T::OOUnit, 15, "TreeList_SUnitLimited");
  Add("SRGLimited", SRGLimited, T::OOUnit, 16, "TreeList_SRGLimited");
  Add("SServerFee", SServerFee, T::OOUnit, 17, "TreeList_SServerFee");
  Add("Tax", Tax, T::FetchFee, 18, "TreeList_Tax");
}

// MUnitLimited is entry 6 but is stored seventh (rank 7), after both fee tables.
TLHMonomialFile::TLHMonomialFile() : LHContainerBase(48) {
  using T = RecordTable;
  Add("MOther", MOther, T::OOUnit, 1, "TreeList_MOther");
  Add("MLimited", MLimited, T::OOUnit, 2, "TreeList_MLimited");
  Add("MCLLimited", MCLLimited, T::OOUnit, 3, "TreeList_MCLLimited");
  Add("MRGLimited", MRGLimited, T::OOUnit, 4, "TreeList_MRGLimited");
  Add("MFee", MFee, T::FetchFee, 5, "TreeList_MFee");
  Add("MStdFee", MStdFee, T::FetchFee, 6, "TreeList_MStdFee");
  Add("MUnitLimited", MUnitLimited, T::OOUnit, 7, "TreeList_MUnitLimited");
  Add("MServerFee", MServerFee, T::OOUnit, 8, "TreeList_MServerFee");
}

}  // namespace tl
