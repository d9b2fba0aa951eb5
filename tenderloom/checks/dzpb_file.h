#pragma once
// Record views: objects over one section record each, publishing the record's fields as typed
// properties so that rules can read and write them by name (through TCGSObject).
//
// A view never owns its record: the record object (and its list) must outlive the view.
// Writing a property changes the record in memory only; WriteBack and Save are the owner's.
//
// Read/write rules of the properties:
//  D  double: the absent-value sentinel -1.0 reads as 0; writes store the value as given.
//  R  double read and written as stored (-1.0 reads as -1).
//  I  32-bit integer: -1 reads as 0; writes store the value.
//  B  byte, as stored (writes outside 0..255 are refused with EConvertError).
//  S(n) short text: writes are cut to n GBK bytes, never splitting a double-byte character.
//  Z  long text: writes keep at most 511 GBK bytes.
// Texts are UTF-8 in memory; the widths are those of their GBK form in the record.
#include <string>

#include "tenderloom/base/guid.h"
#include "tenderloom/base/reflection.h"
#include "tenderloom/projectfiles/data_list.h"
#include "tenderloom/projectfiles/records.h"

namespace tl {

class TDZPBBase : public TObject {
  TL_DECLARE_CLASS(TDZPBBase)
};

// Bill items and technical measures (36 properties).
class TFBFX : public TDZPBBase {
  TL_DECLARE_CLASS(TFBFX)
 public:
  explicit TFBFX(FBFXRecord* rec);
  explicit TFBFX(TLHFBFXData* data) : TFBFX(&data->Rec) {}
  FBFXRecord* Rec() const { return FRec; }

 private:
  FBFXRecord* FRec;
};

// Fee tables, project information, standard fees and tax (19 properties).
class TFee : public TDZPBBase {
  TL_DECLARE_CLASS(TFee)
 public:
  explicit TFee(FetchFeeRecord* rec);
  explicit TFee(TLHFetchFeeData* data) : TFee(&data->Rec) {}
  FetchFeeRecord* Rec() const { return FRec; }

 private:
  FetchFeeRecord* FRec;
};

// Other items, sporadic work, limited-price and service-fee items (11 properties).
class TOO : public TDZPBBase {
  TL_DECLARE_CLASS(TOO)
 public:
  explicit TOO(OOUnitRecord* rec);
  explicit TOO(TLHOOUnitData* data) : TOO(&data->Rec) {}
  OOUnitRecord* Rec() const { return FRec; }

 private:
  OOUnitRecord* FRec;
};

// Labour, material and machinery rows (14 properties).
class TRCJ : public TDZPBBase {
  TL_DECLARE_CLASS(TRCJ)
 public:
  explicit TRCJ(RCJUnitRecord* rec);
  explicit TRCJ(TLHRCJUnitData* data) : TRCJ(&data->Rec) {}
  RCJUnitRecord* Rec() const { return FRec; }

 private:
  RCJUnitRecord* FRec;
};

// Organisational measures (17 properties).
class TOrg : public TDZPBBase {
  TL_DECLARE_CLASS(TOrg)
 public:
  explicit TOrg(OrganiseMeasureRecord* rec);
  explicit TOrg(TLHOrganiseMeasureData* data) : TOrg(&data->Rec) {}
  OrganiseMeasureRecord* Rec() const { return FRec; }

 private:
  OrganiseMeasureRecord* FRec;
};

// The key made from a row's UID when it carries no mark code: the letters A-F of the UID's
// braced upper-case text, in order ("" when it has none).
std::string DerivedMarkCode(const TGUID& uid);

}  // namespace tl
