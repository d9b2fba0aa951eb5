/*
 * Answers only IInterface::IID, handing out this with one added reference; any other IID gives
 * E_NOINTERFACE.
 */
#include "tenderloom/base/interface.h"

namespace tl {

int32_t TInterfacedObject::QueryInterface(const TGUID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid != IInterface::IID) return E_NOINTERFACE;
  *out = static_cast<IInterface*>(this);
  _AddRef();
  return S_OK;
}

}  // namespace tl
