// A project whose bill section is stored in an older record layout (9 or 7), opened through the
// main window: 计算 runs, 修正 writes the amounts back, the save stores the section in the newest
// layout, and the reopened project shows quantities, prices and amounts.
#include <QMenu>
#include <QTabWidget>
#include <cstring>

#include "check_window_support.h"
#include "tenderloom/projectfiles/lh_containers.h"
#include "tenderloom/projectfiles/record_versions.h"
#include "tenderloom/projectfiles/records_section.h"
#include "tenderloom/projectfiles/zip_project.h"
#include "tenderloom/shell/app_context.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

struct Bill {
  const char* code;
  const char* name;
  const char* quantity;
  const char* price;
  double amount;  // quantity × price, to the cent
};
// 2.345 × 10.07 = 23.61415; 7 × 15.5 = 108.5.
const Bill kBills[] = {{"010101001001", "平整场地", "2.345", "10.07", 23.61},
                       {"010101002001", "挖一般土方", "7", "15.5", 108.50}};

// The bill section `image` (newest layout) stored in layout `layout` instead: every field the
// older layout has, at its place there; the text area as it was.
std::string InOlderLayout(const std::string& image, int32_t layout) {
  SectionReader reader;
  std::string error;
  EXPECT_TRUE(reader.Open(RecordTable::FBFX, FBFXRecord::kVersion, image, &error)) << error;
  const size_t newest = NewestRecordSize(RecordTable::FBFX);
  std::string out(12, '\0');
  for (int32_t i = 0; i < reader.Count(); ++i) {
    const char* rec = image.data() + 12 + size_t(i) * newest;
    std::string old(LayoutRecordSize(RecordTable::FBFX, layout), '\0');
    for (const FieldDesc& f : RecordFields(RecordTable::FBFX)) {
      const int32_t at = LayoutFieldOffset(RecordTable::FBFX, f.name, layout);
      if (at < 0) continue;
      size_t n = FieldByteSize(f);
      // The item features were a 513-byte text before layout 9.
      if (std::string_view(f.name) == "SpecialDiscription" && layout < 9) n = 513;
      old.replace(size_t(at), n, rec + f.offset, n);
    }
    out += old;
  }
  const size_t texts = 12 + size_t(reader.Count()) * newest;
  out += image.substr(texts);
  const int64_t size = int64_t(out.size());
  const int32_t count = reader.Count();
  std::memcpy(out.data(), &size, 8);
  std::memcpy(out.data() + 8, &count, 4);
  return out;
}

// Rewrites the bill section of the specialty file `path` in layout `layout`.
void StoreBillInOlderLayout(const std::string& path, int32_t layout) {
  TLHSingleFile file;
  file.SetFileName(path);
  ASSERT_TRUE(file.ReadDirectory()) << file.LastError();
  ASSERT_TRUE(file.Section.Load());
  const std::string older = InOlderLayout(file.Section.Stream, layout);
  ASSERT_TRUE(file.SaveSectionWith(file.Section, [&](TLHFile& s) {
    s.Stream = older;
    return s.Save();
  })) << file.LastError();
  file.Section.Version = layout;
  ASSERT_TRUE(file.WriteDirectory()) << file.LastError();
}

class OlderLayout : public ProgramRun {
 protected:
  void ExpectBill(TProjectSession& s, bool withAmounts, const char* when) {
    SCOPED_TRACE(when);
    TreeList& bill = *s.Grid("TreeList_Section");
    ASSERT_EQ(bill.TopCount(), 2u);
    const int quantity = bill.FindColumnByCaption("工程量");
    const int price = bill.FindColumnByCaption("综合单价(元)");
    const int amount = bill.FindColumnByCaption("合价(元)");
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(bill.Top(i)->Text(size_t(quantity)), kBills[i].quantity);
      EXPECT_EQ(bill.Top(i)->Text(size_t(price)), kBills[i].price);
      if (withAmounts)
        EXPECT_NEAR(Number(bill.Top(i), amount), kBills[i].amount, 1e-9) << kBills[i].code;
      else
        EXPECT_EQ(bill.Top(i)->Text(size_t(amount)), "");
    }
  }
};

TEST_F(OlderLayout, CalculateCorrectAndSaveUpgradeTheBillSectionWithItsAmounts) {
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;

  // A project with two bill items typed in, saved without a calculation.
  TFrmChild* child = NewProjectWithSpecialty(w, "教学楼", "579");  // 建筑
  ASSERT_NE(child, nullptr);
  TProjectSession& s = child->Session();
  const std::string fileId = s.Tree.focused->specialty->FileId;
  for (const Bill& b : kBills)
    ASSERT_NE(TypeBillItem(*child, {b.code, b.name, "m2", b.quantity, b.price}), nullptr);
  FillRequiredInfo(s, "招标");
  const std::string saved = root_ + "教学楼.LH";
  io_.inputs = {saved};
  ASSERT_NO_FATAL_FAILURE(Save(w));
  const std::string stem = s.ProjectName;
  ASSERT_NO_FATAL_FAILURE(CloseProject(w));

  for (const int32_t layout : {9, 7}) {
    SCOPED_TRACE(layout);
    // The same project as an older program stored it.
    const std::string unpacked = root_ + "unpacked" + std::to_string(layout) + "/";
    const std::string file = root_ + "旧版" + std::to_string(layout) + ".LH";
    std::string error;
    ASSERT_TRUE(UnzipFile(r.ctx->zipSignatures, saved, unpacked, "", &error)) << error;
    StoreBillInOlderLayout(unpacked + stem + "/" + fileId, layout);
    ASSERT_TRUE(ZipProject(r.ctx->zipSignatures, file, "", stem, unpacked, &error)) << error;

    io_.shown.clear();
    child = OpenProject(w, file, "579");
    ASSERT_NE(child, nullptr);
    ShowBill(*child);
    ExpectBill(child->Session(), false, "opened");

    // 计算 offers 修正, which writes the amounts back.
    io_.shown.clear();
    const Calculation calculation = CalculateAndCorrect(w);
    EXPECT_TRUE(calculation.finished);
    EXPECT_TRUE(calculation.correctable);
    EXPECT_EQ(calculation.billAmounts, (QStringList{"23.61", "108.5"}));
    ASSERT_FALSE(io_.shown.empty());
    EXPECT_EQ(io_.shown.back().text, "修正完成");
    ExpectBill(child->Session(), true, "after 修正");

    ASSERT_NO_FATAL_FAILURE(Save(w));
    ASSERT_NO_FATAL_FAILURE(CloseProject(w));

    child = OpenProject(w, file, "579");
    ASSERT_NE(child, nullptr);
    ShowBill(*child);
    ExpectBill(child->Session(), true, "reopened");
    // The saved specialty file holds the bill in the newest layout now.
    TLHSingleFile stored;
    stored.SetFileName(r.ctx->WorkDir() + stem + "/" + fileId);
    ASSERT_TRUE(stored.ReadDirectory()) << stored.LastError();
    EXPECT_EQ(stored.Section.Version, FBFXRecord::kVersion);
    EXPECT_FALSE(stored.HasOlderLayouts());
    ASSERT_NO_FATAL_FAILURE(CloseProject(w));
  }
  EXPECT_TRUE(w.close());
}

}  // namespace
}  // namespace tl::test
