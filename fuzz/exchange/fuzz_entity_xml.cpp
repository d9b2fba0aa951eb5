// Feeds arbitrary bytes to the entity XML reader and the entity serializer: any input must end
// in a tree or a clean "Invalid file format" / class-not-found error, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tenderloom/exchange/entity_dzpb_var.h"
#include "tenderloom/exchange/fo_configs.h"
#include "tenderloom/exchange/qn_serializer.h"

namespace {

const tl::ClassRegistry& Classes() {
  static const tl::ClassRegistry registry = [] {
    tl::ClassRegistry r;
    tl::RegisterEntityClasses(r);
    tl::RegisterColumnConfigClasses(r);
    return r;
  }();
  return registry;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    tl::TQnXMLDocument doc;
    doc.LoadFromStream(bytes);
    std::string out;
    doc.SaveToStream(out);
  } catch (const tl::TQnInvalidXMLException&) {
  }
  for (int root = 0; root < 2; ++root) {
    try {
      if (root == 0) {
        tl::TfoConfigs configs;
        tl::TQnXMLSerializer(bytes, Classes()).ReadRoot(configs);
        std::string again;
        tl::TQnXMLSerializer(again, Classes()).WriteRoot(configs);
      } else {
        tl::TLHSIndexs index;
        tl::TQnXMLSerializer(bytes, Classes()).ReadRoot(index);
      }
    } catch (const tl::TQnInvalidXMLException&) {
    } catch (const tl::EClassNotFound&) {
    }
  }
  // The text helpers on the same bytes.
  try {
    (void)tl::UnescapeXMLText(bytes);
  } catch (const tl::EConvertError&) {
  }
  (void)tl::EscapeXMLText(bytes);
  try {
    (void)tl::HexToStream(bytes);
  } catch (const tl::EConvertError&) {
  }
  try {
    (void)tl::ParseFloatText(bytes);
  } catch (const tl::EConvertError&) {
  }
  return 0;
}
