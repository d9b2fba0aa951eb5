#pragma once
// Helpers shared by the serializer tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "tenderloom/Serializer/serializer.h"
#include "tenderloom/Serializer/shift_code.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/exchange/std_xml_model.h"

#include "tests/common/temp_folder.h"

namespace tl::test {

// A fresh folder per test, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = MakeFreshTempFolder("tl_serializer_" + std::string(info->test_suite_name()) + "_" +
                                info->name() + "_");
  }
  ~ScratchDir() { RemoveTempFolder(path_.string()); }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  std::string Path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// A registry with the standard-interface and name-table classes.
inline std::unique_ptr<SerializerRegistry> StdRegistry() {
  auto r = std::make_unique<SerializerRegistry>();
  RegisterStdXmlClasses(*r);
  RegisterShiftCodeClasses(*r);
  return r;
}

// Writes `root` as the standard-interface file (no name table); returns the bytes (GBK).
inline std::string WriteStd(const SerializerRegistry& reg, const TObject* root,
                            IPtr<IShiftCode> shift = {}) {
  std::ostringstream out;
  MakeStdXmlSerializer(reg, shift)->Serialize(out, root);
  return out.str();
}

inline std::unique_ptr<DianZiPingBiaoProject> ReadStd(const SerializerRegistry& reg,
                                                      const std::string& bytes,
                                                      IPtr<IShiftCode> shift = {}) {
  std::istringstream in(bytes);
  auto obj = MakeStdXmlSerializer(reg, shift)->Deserialize(in);
  return std::unique_ptr<DianZiPingBiaoProject>(static_cast<DianZiPingBiaoProject*>(obj.release()));
}

}  // namespace tl::test
