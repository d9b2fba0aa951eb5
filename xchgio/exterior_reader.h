#pragma once
// TExterior_1_0: the import reader handed to the host, over the filled temporary database. It
// opens its own read-only connection to the file; when its last reference goes it closes the
// connection and removes the database's private folder with everything in it.
#include <memory>
#include <string>

#include "tenderloom/base/interface.h"
#include "xchgio/database_file.h"
#include "xchgio/xchgio_api.h"

namespace tl {

class TExterior_1_0 : public TInterfaced<I_Exterior_1_0, I_ExteriorFile> {
 public:
  // Opens the database at `path`; `folder` (may be empty) is removed on destruction, and then
  // `lockFd` (the folder's held lock, -1 for none) is closed. Throws std::runtime_error when the
  // file cannot be opened (folder and lock are then left to the caller).
  TExterior_1_0(const std::string& path, std::string folder, int lockFd = -1,
                bool withoutBidder = false);

  uint8_t WithoutBidder() override { return withoutBidder_ ? 1 : 0; }

  int32_t GetProjectInfo(MemTable* ds) override { return CopyTable(ds, "ProjectInfo", {}); }
  int32_t GetMonomial(MemTable* ds) override { return CopyTable(ds, "Monomial", {}); }
  int32_t GetSingle(int32_t h, MemTable* ds) override { return CopyTable(ds, "Single", h); }
  int32_t GetSingle_FetchFee(int32_t h, MemTable* ds) override {
    return CopyTable(ds, "Single_FetchFee", h);
  }
  int32_t GetSingle_Fbfx(int32_t h, MemTable* ds) override {
    return CopyTable(ds, "Single_Fbfx", h);
  }
  int32_t GetSingle_Jscs(int32_t h, MemTable* ds) override {
    return CopyTable(ds, "Single_Jscs", h);
  }
  int32_t GetSingle_Fbfx_Zmrcj(int32_t h, MemTable* ds) override {
    return CopyTable(ds, "Single_Fbfx_Zmrcj", h);
  }
  int32_t GetSingle_Jscs_Zmrcj(int32_t h, MemTable* ds) override {
    return CopyTable(ds, "Single_Jscs_Zmrcj", h);
  }
  int32_t GetSingle_Qtxm(int32_t h, MemTable* ds) override {
    return CopyTable(ds, "Single_Qtxm", h);
  }
  int32_t GetSingle_Zlje(int32_t h, MemTable* ds) override {
    return CopyTable(ds, "Single_Zlje", h);
  }
  int32_t GetSingle_Clzg(int32_t h, MemTable* ds) override {
    return CopyTable(ds, "Single_Clzg", h);
  }
  int32_t GetSingle_Gczg(int32_t h, MemTable* ds) override {
    return CopyTable(ds, "Single_Gczg", h);
  }
  int32_t GetSingle_Jrg(int32_t h, MemTable* ds) override { return CopyTable(ds, "Single_Jrg", h); }
  int32_t GetSingle_Zcb(int32_t h, MemTable* ds) override { return CopyTable(ds, "Single_Zcb", h); }
  int32_t GetSingle_Gr(int32_t h, MemTable* ds) override { return CopyTable(ds, "Single_Gr", h); }
  int32_t GetSingle_Cl(int32_t h, MemTable* ds) override { return CopyTable(ds, "Single_Cl", h); }
  int32_t GetSingle_Jx(int32_t h, MemTable* ds) override { return CopyTable(ds, "Single_Jx", h); }
  int32_t GetSingle_Zzcs(int32_t h, MemTable* ds) override {
    return CopyTable(ds, "Single_Zzcs", h);
  }
  int32_t GetProject_AWHL(MemTable* ds) override { return CopyTable(ds, "Project_AWHL", {}); }
  void Reserved1() override {}
  void Reserved2() override {}
  void Reserved3() override {}
  void Reserved4() override {}
  void Reserved5() override {}
  int32_t GetLastErrorText(char* buffer, int32_t size) override;

 protected:
  ~TExterior_1_0() override;

 private:
  int32_t CopyTable(MemTable* ds, const char* table, std::optional<int32_t> pHandle);

  std::unique_ptr<TDataBaseFile> db_;
  std::string folder_;
  int lockFd_ = -1;
  bool withoutBidder_ = false;
  std::string lastError_;
};

// Copies `text` into a caller's buffer of `size` bytes, zero-terminated, cut on a UTF-8
// character boundary; nothing when the buffer is null or empty.
void PutMessage(char* buffer, int32_t size, const std::string& text);

}  // namespace tl
