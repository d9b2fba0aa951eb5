#pragma once
// The public contract of the interchange library "XchgIO.Dll": the two exports `Exterior`
// (import an interchange XML file) and `Output` (export the open project as one), and every
// type that crosses between the host program and the library.
//
// Binding. The host loads the library from its binary folder with dlopen (the file is named
// "XchgIO.Dll"; look it up case-insensitively), finds the two exports with dlsym by the names
// "Exterior" and "Output" (types TXchgExteriorFn and TXchgOutputFn below), calls one of them,
// and unloads the library afterwards. Both exports are extern "C" and never let an exception
// out: every failure comes back as a result code with a message.
//
// Shared types. Host and library are built from one tree with one compiler and both link
// tenderloom/base, so the interfaces are the C++ abstract classes below on tl::IInterface
// (query by GUID, intrusive add/release) and the datasets are tl::MemTable objects passed by
// pointer. One C heap serves both sides: an object may be created on one side and released on
// the other. Texts are UTF-8 everywhere in memory, file names included.
//
// Exceptions. A host implementation (publisher, provider, progress) should report failures
// through its result code; when it throws a std::exception anyway, the library catches it and
// ends the export or import with kXchgFailed and the exception's text. The reader's operations
// catch everything inside the library and return kXchgFailed (text via GetLastErrorText).
//
// Threads: one operation at a time, on the caller's thread; the library starts no threads.
#include <cstdint>

#include "tenderloom/base/interface.h"
#include "tenderloom/base/mem_table.h"

namespace tl {

// ---- result codes --------------------------------------------------------------------------

// Exports and reader operations.
constexpr int32_t kXchgOk = 0;
// Exterior only: the import was refused (publisher version below 1.0, or the file's schema,
// version or structure does not match). *Reader stays null; the message holds the refusal text:
// "数据版本不匹配", "地区版本不匹配", "结构不匹配" or "不能导入多个专业工程".
constexpr int32_t kXchgRefused = 1;
// Any error: bad arguments, a file that cannot be read, written or parsed, a temporary database
// that cannot be created, an exception of the host's provider. The message says what failed.
// Output then leaves no partial file (see TXchgOutputFn). For a publisher below version 1.0,
// Output writes nothing and the message is "DataPublish's version must greater than 1.0".
constexpr int32_t kXchgFailed = -1;

// Results of the provider's per-table operations (IDataProvider_1_0, GetProjectInfo onwards).
constexpr int32_t kProviderOk = 0;              // done, also when the handle names no node
constexpr int32_t kProviderNoDataSet = -1;      // no dataset given; nothing added
constexpr int32_t kProviderFieldFailed = 1001;  // setting a field failed; the row was still added

// ---- plain structs -------------------------------------------------------------------------

// The project identity of IDataProvider_1_0::GetProjectIdentity: 272 bytes, the project
// identifier as 16 GUID bytes (tl::GUIDToBytes order), then the project name as a length byte
// and up to 255 bytes of UTF-8 (cut on a character boundary; the rest of Name is zero).
struct TProjectIdentity {
  uint8_t Id[16];
  uint8_t NameLength;
  char Name[255];
};
static_assert(sizeof(TProjectIdentity) == 272, "the identity record is 272 bytes");

// The progress form the library shows during a whole-project export ("正在导出数据。。。").
// The host implements it with its modeless progress form; the library never owns it. All calls
// come on the caller's thread; the host may pump its event loop inside them.
struct IXchgProgress {
  // Shows the form with `caption` and `total` parts, none done.
  virtual void Start(const char* caption, int32_t total) = 0;
  // Adds `parts` done parts (the form clamps to its total).
  virtual void Advance(int32_t parts) = 0;
  // Sets the done share in percent; below 0 or above 100 counts as 100.
  virtual void SetPercent(int32_t percent) = 0;
  // Closes the form; Start may not be called again in this operation.
  virtual void Finish() = 0;

 protected:
  ~IXchgProgress() = default;
};

// Optional call settings (both exports accept null for all defaults). `Size` is the caller's
// sizeof(TXchgOptions): fields are only ever added at the end, and the library reads only those
// the caller's size covers.
struct TXchgOptions {
  uint32_t Size = sizeof(TXchgOptions);
  // The host's program folder, ending with '/': where the library reads "XchgIO.ini" and writes
  // its error record "ErrorSQL.ini". Null or empty: tl::ResolveAppPath().
  const char* AppPath = nullptr;
  // The folder under which the import makes its private temporary-database folder (mode 0700,
  // removed when the reader goes). Null or empty: tl::ResolveCacheRoot().
  const char* TempRoot = nullptr;
  // The export's progress form; null shows none.
  IXchgProgress* Progress = nullptr;
  // Output only, when not null: set to the system's error number (ENOSPC, EROFS, ...) when the
  // file could not be written, else to 0, so the host can say the disk's reason in its words.
  int32_t* WriteErrno = nullptr;
};

// ---- interfaces the host implements ------------------------------------------------------

// The data provider over the host's open project. Every table operation takes the caller's
// dataset last: a MemTable whose fields the caller defined (names matched ignoring ASCII case);
// the provider appends one row per record and sets the fields it knows by name. Handles are the
// node handles: n*1000 the n-th unit project, n*1000+m its m-th specialty project, -1 the
// focused specialty project; a bill item's row handle for the two sub-item operations.
// The library calls GetProjectInfo to GetProject_AWHL only.
struct IDataProvider_1_0 : IInterface {
  static constexpr TGUID IID = GuidLiteral("{5B1DB1CE-3C6C-4C74-B852-2620BE104771}");
  using Parent = IInterface;
  virtual int32_t GetProjectIdentity(TProjectIdentity* Identity) = 0;
  virtual int32_t GetProjectInfo(MemTable* DataSet) = 0;
  virtual int32_t GetMonomial(MemTable* DataSet) = 0;
  virtual int32_t GetSingle(int32_t Handle, MemTable* DataSet) = 0;
  virtual int32_t GetSingle_FetchFee(int32_t Handle, MemTable* DataSet) = 0;
  virtual int32_t GetSingle_Fbfx(int32_t Handle, MemTable* DataSet) = 0;
  virtual int32_t GetSingle_Jscs(int32_t Handle, MemTable* DataSet) = 0;
  virtual int32_t GetSingle_Fbfx_Zmrcj(int32_t Handle, MemTable* DataSet) = 0;
  virtual int32_t GetSingle_Jscs_Zmrcj(int32_t Handle, MemTable* DataSet) = 0;
  virtual int32_t GetSingle_Qtxm(int32_t Handle, MemTable* DataSet) = 0;
  virtual int32_t GetSingle_Zlje(int32_t Handle, MemTable* DataSet) = 0;
  virtual int32_t GetSingle_Clzg(int32_t Handle, MemTable* DataSet) = 0;
  virtual int32_t GetSingle_Gczg(int32_t Handle, MemTable* DataSet) = 0;
  virtual int32_t GetSingle_Jrg(int32_t Handle, MemTable* DataSet) = 0;
  virtual int32_t GetSingle_Zcb(int32_t Handle, MemTable* DataSet) = 0;
  virtual int32_t GetSingle_Gr(int32_t Handle, MemTable* DataSet) = 0;
  virtual int32_t GetSingle_Cl(int32_t Handle, MemTable* DataSet) = 0;
  virtual int32_t GetSingle_Jx(int32_t Handle, MemTable* DataSet) = 0;
  virtual int32_t GetSingle_Zzcs(int32_t Handle, MemTable* DataSet) = 0;
  virtual int32_t GetProject_AWHL(MemTable* DataSet) = 0;
  virtual int32_t GetProject_Gr(MemTable* DataSet) = 0;
  virtual int32_t GetProject_Cl(MemTable* DataSet) = 0;
  virtual int32_t GetProject_Jx(MemTable* DataSet) = 0;
  virtual int32_t GetProject_FetchFee(MemTable* DataSet) = 0;
  virtual int32_t GetMonomial_FetchFee(int32_t Handle, MemTable* DataSet) = 0;

 protected:
  ~IDataProvider_1_0() = default;
};

// The publisher the host hands to both exports.
struct IDataPublish : IInterface {
  static constexpr TGUID IID = GuidLiteral("{6FCCA71E-C80E-4DAB-BFF6-4B69D9A418B1}");
  using Parent = IInterface;
  // The interchange version, 1.0. The library refuses a publisher below 1.0.
  virtual float GetVersion() = 0;
  // Stores one added reference to a new provider over the open project in *Provider (the caller
  // releases it); null when none can be made.
  virtual void GetDataProvider(IDataProvider_1_0** Provider) = 0;

 protected:
  ~IDataPublish() = default;
};

// ---- the interface the library implements ------------------------------------------------

// The import reader that Exterior hands back, over the filled temporary database. Each table
// operation appends to the caller's dataset one row per table row, in handle order (the order of
// the file), optionally only the rows whose PHandle equals the argument: every field of the
// dataset except one named RECID (any case) is set from the table column of the same name
// (case ignored), null staying null. Returns kXchgOk, or kXchgFailed when the dataset is null,
// a dataset field names no column of the table (rows appended so far stay) or the query fails;
// GetLastErrorText then gives the reason.
//
// Tables and columns: ProjectInfo: Handle, UID, Mc, Nr, Dm, Bz; Monomial: Handle, UID, Mc, Je,
// Bz; Single: Handle, PHandle, UID, Lx, Mc, Je, Bz; Single_FetchFee: Handle, PHandle, UID, Xh,
// Mc, Dm, Jsjs, Fl, Je, Bz; Single_Fbfx: Handle, PHandle, UID, Xh, Tx, Bj, Lx, Xmbm, Xmmc, Xmtz,
// Dw, Gcl, Dj, Hj, Zdj, Dj_rgf, Dj_clf, Dj_jxf, Dj_glf, Dj_lr, Dj_fxf, Rgf, Jxf, Bz, Djsx, Djxx;
// Single_Jscs: as Single_Fbfx without Djsx, Djxx; Single_Fbfx_Zmrcj, Single_Jscs_Zmrcj: Handle,
// PHandle, UID, Xh, Lx, Xmbm, Xmmc, Dw, Gcl, Dj, Hj, Bz; Single_Qtxm: Handle, PHandle, UID, Xh,
// Fydm, Xmmc, Dw, Je, Bz; Single_Zlje: Handle, PHandle, UID, Xh, Xmmc, Dw, Je, Bz; Single_Clzg:
// Handle, PHandle, UID, Xh, Mc, Ggxx, Dw, Dj, Bz; Single_Gczg: Handle, PHandle, UID, Xh, Mc, Nr,
// Dj, Bz; Single_Jrg: Handle, PHandle, UID, Xh, Lx, Mc, Dw, Sl, Dj, Hj; Single_Zcb: Handle,
// PHandle, UID, Xh, Mc, XMjz, Fwnr, Fl, Je, Dm; Single_Gr, Single_Jx: Handle, PHandle, UID, Xh,
// Bm, Mc, Dw, Sl, Dj, Hj; Single_Cl: Handle, PHandle, UID, Xh, Bj, Bm, Mc, Ggxx, Dw, Sl, Dj, Hj,
// Bz; Single_Zzcs: Handle, PHandle, UID, Xh, Lx, Xmmc, Jsjs, Fl, Je; Project_AWHL: Handle, UID,
// Xh, Mc, Dw, Dm, Sl, Dj, Hj, Bz.
// Value kinds: Handle, PHandle and the Lx of Single / Fbfx / Jscs / sub-items are integers; UID a
// braced upper-case GUID text, null when the file's value was not a GUID; numbers doubles, null
// when missing or not numeric; Bj of bill items and measures a flag (null when the file carried
// a Tx text instead); every other column text, exactly as in the file.
// Handles: one counter from 1 across all tables of one import. PHandle: the parent row's Handle
// (a Single row's unit, a table row's Single row, a sub-item's bill item or measure), -1 for the
// focused specialty project of a single-specialty import or a sub-item before any bill item.
//
// Lifetime: releasing the last reference closes the database and removes its private folder.
// The host releases every reference before it unloads the library.
struct I_Exterior_1_0 : IInterface {
  static constexpr TGUID IID = GuidLiteral("{12574893-944D-4EBF-B621-75AF02742F57}");
  using Parent = IInterface;
  virtual int32_t GetProjectInfo(MemTable* DataSet) = 0;
  virtual int32_t GetMonomial(MemTable* DataSet) = 0;
  virtual int32_t GetSingle(int32_t PHandle, MemTable* DataSet) = 0;
  virtual int32_t GetSingle_FetchFee(int32_t PHandle, MemTable* DataSet) = 0;
  virtual int32_t GetSingle_Fbfx(int32_t PHandle, MemTable* DataSet) = 0;
  virtual int32_t GetSingle_Jscs(int32_t PHandle, MemTable* DataSet) = 0;
  virtual int32_t GetSingle_Fbfx_Zmrcj(int32_t PHandle, MemTable* DataSet) = 0;
  virtual int32_t GetSingle_Jscs_Zmrcj(int32_t PHandle, MemTable* DataSet) = 0;
  virtual int32_t GetSingle_Qtxm(int32_t PHandle, MemTable* DataSet) = 0;
  virtual int32_t GetSingle_Zlje(int32_t PHandle, MemTable* DataSet) = 0;
  virtual int32_t GetSingle_Clzg(int32_t PHandle, MemTable* DataSet) = 0;
  virtual int32_t GetSingle_Gczg(int32_t PHandle, MemTable* DataSet) = 0;
  virtual int32_t GetSingle_Jrg(int32_t PHandle, MemTable* DataSet) = 0;
  virtual int32_t GetSingle_Zcb(int32_t PHandle, MemTable* DataSet) = 0;
  virtual int32_t GetSingle_Gr(int32_t PHandle, MemTable* DataSet) = 0;
  virtual int32_t GetSingle_Cl(int32_t PHandle, MemTable* DataSet) = 0;
  virtual int32_t GetSingle_Jx(int32_t PHandle, MemTable* DataSet) = 0;
  virtual int32_t GetSingle_Zzcs(int32_t PHandle, MemTable* DataSet) = 0;
  virtual int32_t GetProject_AWHL(MemTable* DataSet) = 0;
  // No effect; kept so later versions can fill them.
  virtual void Reserved1() = 0;
  virtual void Reserved2() = 0;
  virtual void Reserved3() = 0;
  virtual void Reserved4() = 0;
  virtual void Reserved5() = 0;
  // The reason the last operation returned kXchgFailed (UTF-8, zero-terminated, cut on a
  // character boundary to fit Size bytes); empty after a success. Returns the full length.
  virtual int32_t GetLastErrorText(char* Buffer, int32_t Size) = 0;

 protected:
  ~I_Exterior_1_0() = default;
};

// What the reader knows of the file it read, asked of it by query (a library without it
// answers no: the host then takes the file as written with the bidder's data).
struct I_ExteriorFile : IInterface {
  static constexpr TGUID IID = GuidLiteral("{3C8A1D52-7E44-4B0F-A6D9-51E20B7C9F13}");
  using Parent = IInterface;
  // 1 when the file was written without the bidder's data (its specialty projects carry no
  // amount, `Je`): the prices, rates, amounts and sub-item rows such a file leaves out are
  // absent from it, not empty, and the reader's null for them means "not in the file". 0
  // otherwise.
  virtual uint8_t WithoutBidder() = 0;

 protected:
  ~I_ExteriorFile() = default;
};

// ---- the exports ----------------------------------------------------------------------------

extern "C" {
// Import. Reads the interchange file `FileName` into a private temporary database, matching its
// rows with the host's current rows through the publisher's provider, and on kXchgOk stores one
// reference to the reader in *Reader (an IInterface: query it for I_Exterior_1_0). On
// kXchgRefused or kXchgFailed *Reader is null. `Message` (may be null) receives the refusal or
// error text, UTF-8, zero-terminated, cut to `MessageSize` bytes on a character boundary. On
// kXchgOk it is empty, or names the rows the temporary database refused (a text longer than its
// column allows, for instance): those rows are missing from the reader, and the error record
// "ErrorSQL.ini" keeps the last such failure; show it to the user as a warning.
using TXchgExteriorFn = int32_t (*)(IInterface** Reader, IDataPublish* Publisher,
                                    const char* FileName, const TXchgOptions* Options,
                                    char* Message, int32_t MessageSize);
// Export. Writes the open project as the interchange file `FileName` (created, or truncated
// when it exists; written through a temporary file in the same folder and renamed into place
// when complete, so a failure leaves an existing file as it was and no partial file behind).
// `WithoutBidder` (0 or 1) leaves out the bidder's data and the marked prices. Returns kXchgOk
// or kXchgFailed with the text in `Message` as for Exterior.
using TXchgOutputFn = int32_t (*)(IDataPublish* Publisher, const char* FileName,
                                  uint8_t WithoutBidder, const TXchgOptions* Options, char* Message,
                                  int32_t MessageSize);
}

// The library's file name in the binary folder, and the two export names.
inline constexpr const char* kXchgIOLibraryName = "XchgIO.Dll";
inline constexpr const char* kXchgExteriorName = "Exterior";
inline constexpr const char* kXchgOutputName = "Output";

}  // namespace tl
