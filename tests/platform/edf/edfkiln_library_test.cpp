// The document library file "Edfkiln.dll" loaded and called as the program calls it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/edf/edf_api.h"
#include "platform/edf/edf_container.h"
#include "tenderloom/base/dyn_lib.h"

namespace tl::edf {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes for exact comparison with stream content.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class EdfkilnLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    // A non-empty TL_BINARY_DIR environment variable replaces the compile-time TL_BINARY_DIR when
    // locating the library.
    const char* env = std::getenv("TL_BINARY_DIR");
    ASSERT_TRUE(lib_.Load(std::string(env && *env ? env : TL_BINARY_DIR) + "/Edfkiln.dll"))
        << lib_.error();
    // The exported symbols are cast to the function types from edf_api.h, and all four must
    // resolve before any test uses them.
    open_ = reinterpret_cast<OpenEDFStreamFn>(lib_.Symbol("OpenEDFStream"));
    get_ = reinterpret_cast<GetEDFStreamFn>(lib_.Symbol("GetEDFStream"));
    param_ = reinterpret_cast<GetParamByTokenFn>(lib_.Symbol("GetParamByToken"));
    close_ = reinterpret_cast<CloseEDFStreamFn>(lib_.Symbol("CloseEDFStream"));
    ASSERT_TRUE(open_ && get_ && param_ && close_);
    char tmpl[] = "/tmp/tl_edf_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    doc_ = (root_ / "工程.招标文件").string();
    EdfWriter w;
    w.AddParam("DocumentIdentifier", "ZB-7");
    w.AddParam("DocumentAdditionalVersion", "2");
    w.AddStream("summary", "<r><i MarkCode=\"Prj_ProjectName\" Content=\"x\"/></r>");
    // container_ has a default member initializer, so it is already set when SetUp runs.
    w.AddStream("BUSINESS_LH", container_);
    std::string error;
    ASSERT_TRUE(w.Save(doc_, &error)) << error;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  DynLib lib_;
  OpenEDFStreamFn open_ = nullptr;
  GetEDFStreamFn get_ = nullptr;
  GetParamByTokenFn param_ = nullptr;
  CloseEDFStreamFn close_ = nullptr;
  fs::path root_;
  std::string doc_;
  const std::string container_ = std::string("PK\x03\x04", 4) + std::string(3000, 'c');
};

TEST_F(EdfkilnLibrary, OpenReadStreamsAndParamsClose) {
  // A handle of 0 means the open failed.
  const uint32_t h = open_(doc_.c_str());
  ASSERT_NE(h, 0u);
  const std::string lh = (root_ / "工程.LH").string();
  const std::string xml = (root_ / "项目信息.xml").string();
  // Each call writes the named stream's bytes to the given path and returns nonzero on success.
  EXPECT_NE(get_(h, lh.c_str(), "BUSINESS_LH"), 0);
  EXPECT_NE(get_(h, xml.c_str(), "summary"), 0);
  EXPECT_EQ(ReadText(lh), container_);
  EXPECT_NE(ReadText(xml).find("Prj_ProjectName"), std::string::npos);
  // Replacing an existing file.
  EXPECT_NE(get_(h, lh.c_str(), "summary"), 0);
  // The LH file now holds the summary bytes, so both files read the same.
  EXPECT_EQ(ReadText(lh), ReadText(xml));
  EXPECT_EQ(std::string(param_(h, "DocumentIdentifier")), "ZB-7");
  EXPECT_EQ(std::string(param_(h, "DocumentAdditionalVersion")), "2");
  // An unknown token gives an empty string rather than null, which the std::string construction
  // here relies on.
  EXPECT_EQ(std::string(param_(h, "NoSuchToken")), "");
  // Two documents open at once have their own handles.
  const uint32_t h2 = open_(doc_.c_str());
  EXPECT_NE(h2, 0u);
  EXPECT_NE(h2, h);
  close_(h);
  // A closed handle behaves like an unknown one, while the second handle still reads its document.
  EXPECT_EQ(std::string(param_(h, "DocumentIdentifier")), "");
  EXPECT_EQ(get_(h, lh.c_str(), "summary"), 0);
  EXPECT_EQ(std::string(param_(h2, "DocumentIdentifier")), "ZB-7");
  close_(h2);
  close_(h2);  // closing twice is harmless
  // Handle 0 is accepted by close as well.
  close_(0);
}

TEST_F(EdfkilnLibrary, FailuresLeaveTheDestinationAlone) {
  EXPECT_EQ(open_((root_ / "missing.招标文件").c_str()), 0u);
  EXPECT_EQ(open_(""), 0u);
  EXPECT_EQ(open_(nullptr), 0u);
  const fs::path notEdf = root_ / "plain.招标文件";
  // Starts with the same four bytes as the LH stream but is not a container, so opening is
  // refused.
  std::ofstream(notEdf, std::ios::binary) << "PK\x03\x04 not a document";
  EXPECT_EQ(open_(notEdf.c_str()), 0u);

  const uint32_t h = open_(doc_.c_str());
  ASSERT_NE(h, 0u);
  const fs::path dest = root_ / "keep.LH";
  std::ofstream(dest, std::ios::binary) << "old";
  // A failed extraction leaves an existing destination file unchanged.
  EXPECT_EQ(get_(h, dest.c_str(), "NoSuchStream"), 0);
  EXPECT_EQ(ReadText(dest), "old");
  // An unreachable or null destination, a null token and a handle never returned by open all fail.
  EXPECT_EQ(get_(h, (root_ / "no/such/folder/x.LH").c_str(), "BUSINESS_LH"), 0);
  EXPECT_EQ(get_(h, nullptr, "BUSINESS_LH"), 0);
  EXPECT_EQ(std::string(param_(h, nullptr)), "");
  EXPECT_EQ(get_(12345, dest.c_str(), "BUSINESS_LH"), 0);
  close_(h);
}

}  // namespace
}  // namespace tl::edf
