#pragma once
// The two operations behind the library's exports, callable directly from tests. Both throw
// std::exception for the failures the exports report as kXchgFailed; the exports catch them.
#include <string>

#include "tenderloom/base/interface.h"
#include "xchgio/xchgio_api.h"

namespace tl {

struct TXchgResult {
  int32_t Code = kXchgOk;
  std::string Message;
};

// The caller's options completed with the defaults (only the fields its Size covers are read).
TXchgOptions ReadOptions(const TXchgOptions* caller);

// Import: see Exterior in xchgio_api.h. On kXchgOk `reader` holds the reader.
TXchgResult RunExterior(IPtr<IInterface>& reader, IDataPublish* publisher,
                        const std::string& fileName, const TXchgOptions& options);

// Export: see Output in xchgio_api.h.
TXchgResult RunOutput(IDataPublish* publisher, const std::string& fileName, bool withoutBidder,
                      const TXchgOptions& options);

}  // namespace tl
