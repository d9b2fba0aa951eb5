// Feeds arbitrary bytes to the SAX reader of the adapter serializer, once as a
// standard-interface file and once as a name table: any input must end in a tree, a clean
// "XML Parse Error Round Line %d." error or the attribute bound's refusal (the two errors the
// reader promises and the import reports), never a crash, a leak or a hang. A tree that was read
// is written again, which must succeed.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "tenderloom/Serializer/shift_code.h"
#include "tenderloom/Serializer/xml_serializer.h"
#include "tenderloom/exchange/std_xml_model.h"

namespace {

const tl::SerializerRegistry& Registry() {
  static const tl::SerializerRegistry* registry = [] {
    auto* r = new tl::SerializerRegistry();
    tl::RegisterStdXmlClasses(*r);
    tl::RegisterShiftCodeClasses(*r);
    return r;
  }();
  return *registry;
}

void ReadAndWrite(const std::string& bytes, const tl::ClassInfo& root,
                  std::vector<const tl::ClassInfo*> known) {
  std::unique_ptr<tl::TObject> obj;
  try {
    std::istringstream in(bytes);
    obj = tl::TXMLSerializer(Registry(), root, known).Deserialize(in);
  } catch (const tl::EXmlParseError&) {
    return;
  } catch (const tl::EXmlBoundError&) {
    return;
  }
  if (!obj) return;
  std::ostringstream out;
  tl::TXMLSerializer(Registry(), root, known).Serialize(out, obj.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  ReadAndWrite(bytes, tl::DianZiPingBiaoProject::StaticClassInfo(), tl::StdXmlKnownClasses());
  ReadAndWrite(bytes, tl::TShiftTable::StaticClassInfo(), {&tl::TShift::StaticClassInfo()});
  return 0;
}
