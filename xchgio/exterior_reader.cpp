/*
 * Serves the filled import database to the host: each table call clears the last error, copies the
 * named table into the caller's dataset over a read-only connection, and turns any exception into
 * kXchgFailed, keeping its text for GetLastErrorText. Destruction closes the connection, then
 * removes the private folder, then releases its lock.
 */
#include "xchgio/exterior_reader.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "tenderloom/base/files.h"

namespace tl {

void PutMessage(char* buffer, int32_t size, const std::string& text) {
  if (!buffer || size <= 0) return;
  size_t n = text.size();
  if (n >= static_cast<size_t>(size)) {
    // Steps back over UTF-8 continuation bytes so no character is split: with size 4 and "a中" (4
    // bytes), n starts at 3 and ends at 1, copying "a".
    n = static_cast<size_t>(size) - 1;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

TExterior_1_0::TExterior_1_0(const std::string& path, std::string folder, int lockFd,
                             bool withoutBidder)
    : db_(std::make_unique<TDataBaseFile>(path, nullptr, /*create=*/false)),
      folder_(std::move(folder)),
      lockFd_(lockFd),
      withoutBidder_(withoutBidder) {}

TExterior_1_0::~TExterior_1_0() {
  db_.reset();  // close the connection before the file goes
  if (!folder_.empty()) RemoveOwnFolder(folder_);
  if (lockFd_ >= 0) ::close(lockFd_);
}

int32_t TExterior_1_0::CopyTable(MemTable* ds, const char* table, std::optional<int32_t> pHandle) {
  lastError_.clear();
  try {
    if (!ds) throw std::invalid_argument("no dataset given");
    db_->CopyTable(*ds, TableDef(table), pHandle);
    return kXchgOk;
  } catch (const std::exception& e) {
    lastError_ = e.what();
  } catch (...) {
    lastError_ = "接口库读取数据表时内部出错（无详细信息）";
  }
  return kXchgFailed;
}

int32_t TExterior_1_0::GetLastErrorText(char* buffer, int32_t size) {
  PutMessage(buffer, size, lastError_);
  // Returns the full length even when the copy was cut, so the caller can see it needs a larger
  // buffer.
  return static_cast<int32_t>(lastError_.size());
}

}  // namespace tl
