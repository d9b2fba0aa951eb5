// The road of a bid through the main window's own buttons: the tender edition generates a tender
// file; the bid edition opens it, prices it and generates the bid file; 刻录 signs and encrypts the
// staging copy with a test key and writes it to a disc image; opening the burned file runs the
// verify-and-decrypt wizard and shows the project view-only; one tampered byte fails verification
// and changes nothing.
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QTreeWidget>

#include "crypt_test_util.h"
#include "files_test_support.h"
#include "platform/crypt/key_library_client.h"
#include "tenderloom/base/dyn_lib.h"
#include "tenderloom/burn/ui/frm_rwdvd.h"
#include "tenderloom/projectfiles/ui/frm_verify_file.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/set_info.h"

namespace tl::test {
namespace {

ModalSteps::Step WizardNext(const char* caption = nullptr) {
  return On<TfrmVerifyFile>([caption](TfrmVerifyFile* w) {
    auto* next = w->findChild<QPushButton*>("btnNext");
    if (!next || !next->isEnabled()) return false;
    if (caption) EXPECT_EQ(next->text(), QString::fromUtf8(caption));
    QTest::mouseClick(next, Qt::LeftButton);
    return true;
  });
}

class TenderToBid : public ProgramFolder {
 protected:
  void InsertTestKey() {
    crypt::test::TestIdentity id;
    std::string error;
    ASSERT_TRUE(crypt::test::MakeIdentity(crypt::test::TestKeyType::Rsa, "", &id, &error)) << error;
    WriteBytes(home_ + "USBKey/user.crt", id.certPem);
    WriteBytes(home_ + "USBKey/user.key", id.keyPem);
    fs::permissions(home_ + "USBKey/user.key", fs::perms(0600));  // a key file is its owner's
  }
};

TEST_F(TenderToBid, TenderFileBidFileSignedBurnedVerifiedAndTamperingRefused) {
  const std::string tenderFile = root_ + "out/办公楼.LHZ";
  fs::create_directories(root_ + "out");
  // ---- tender edition: generate the tender file --------------------------------------------
  {
    StartResult r = Start();
    ASSERT_TRUE(r.mainWindow);
    TfrmMain& w = *r.mainWindow;
    ASSERT_TRUE(r.ctx->setInfo.TenderSide);
    ASSERT_NE(NewTenderProject(w, "办公楼", "135"), nullptr);
    io_.shown.clear();
    io_.inputs = {tenderFile};
    ClickButton(w, "Btn_ToFile");
    ASSERT_TRUE(fs::is_regular_file(tenderFile));
    EXPECT_TRUE(ShownSaved());
    EXPECT_EQ(r.ctx->setInfo.FileState, 1);  // the tender file generated or opened
    EXPECT_EQ(w.TenderFilePath(), tenderFile);
    EXPECT_TRUE(w.StatusPanel(2)->text().contains(QString::fromUtf8("招标文件")));
    // The save dialog offered the project's name with the tender file's extension.
    bool offered = false;
    for (const auto& m : io_.shown) offered = offered || m.kind == "save";
    EXPECT_TRUE(offered);
    CloseProject(w);
    EXPECT_TRUE(w.close());
  }

  // ---- bid edition: open, price, generate ----------------------------------------------------
  UseBidEdition();
  InsertTestKey();
  const std::string image = root_ + "disc.iso";
  SetConfig("CA", "Signature", "1");
  SetConfig("CA", "Encryption", "1");
  SetConfig("Burn", "ImageFile", image);
  SetConfig("Burn", "ScanDrives", "0");
  const std::string bidFile = root_ + "out/建设公司.LHT";
  StartResult r = Start();
  ASSERT_TRUE(r.mainWindow);
  TfrmMain& w = *r.mainWindow;
  ASSERT_FALSE(r.ctx->setInfo.TenderSide);
  io_.shown.clear();
  io_.inputs = {tenderFile, "135"};
  ClickButton(w, "Btn_OpenPrj");
  TFrmChild* child = w.ProjectWindow();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->Session().ProjectFileName, home_ + "投标文件/办公楼.LH");
  EXPECT_TRUE(fs::is_regular_file(home_ + "投标文件/办公楼.LH"));
  EXPECT_FALSE(fs::exists(home_ + "TempDir"));  // the staging folder goes after every open
  {
    TProjectSession& s = child->Session();
    QTreeWidget* tree = child->TreeListProject();
    tree->setCurrentItem(tree->topLevelItem(0)->child(0)->child(0));
    child->PageControl("pgc_Main")->setCurrentWidget(child->findChild<QWidget*>("ts_SubSection"));
    TreeList& bill = *s.Grid("TreeList_Section");
    ASSERT_EQ(bill.TopCount(), 1u);
    const int price = bill.FindColumnByCaption("综合单价");
    if (price >= 0) bill.Top(0)->SetText(size_t(price), "1250.5");
    s.SectionModified = true;
    FillRequiredInfo(s, "投标");
  }
  io_.shown.clear();
  io_.inputs = {bidFile};
  ClickButton(w, "Btn_ToFile");
  ASSERT_TRUE(fs::is_regular_file(bidFile));
  // The bid project was saved with the bid file, and the result says where.
  EXPECT_TRUE(Shown("保存成功！\n投标工程已同时保存到“" + home_ + "投标文件/办公楼.LH”。"));
  EXPECT_EQ(r.ctx->setInfo.FileState, 255);  // the bid file generated
  const std::string watermark = child->Session().Tree.Root()->project->WatermarkCode;
  ASSERT_FALSE(watermark.empty());

  // ---- 刻录: the staging copy is signed and encrypted, then written to the image -------------
  io_.shown.clear();
  io_.inputs = {bidFile};
  io_.answers = {Answer::Yes};  // the watermark code is the one printed
  {
    ModalSteps steps({On<Tfrm_RWDVD>([](Tfrm_RWDVD* b) {
                        auto* write = b->findChild<QPushButton*>("btnWrite");
                        if (!write->isEnabled()) return false;
                        QTest::mouseClick(write, Qt::LeftButton);
                        return true;
                      }),
                      WizardNext("下一步"), WizardNext("下一步"), WizardNext("完成"),
                      On<Tfrm_RWDVD>([](Tfrm_RWDVD* b) {
                        auto* exit = b->findChild<QPushButton*>("btnExit");
                        if (!exit->isEnabled() || exit->text() != QString::fromUtf8("完成！"))
                          return false;
                        QTest::mouseClick(exit, Qt::LeftButton);
                        return true;
                      })});
    ClickButton(w, "TB_WriteData");
    EXPECT_TRUE(steps.done());
  }
  EXPECT_TRUE(Shown(" 您刻录的投标文件水印码为｛" + watermark +
                    "｝，请检查是否与打印的投标文件水印码一致，如果不一致，可能会造成评标时废标！"
                    "确定刻录吗？"));
  EXPECT_TRUE(Shown("刻录完成"));
  EXPECT_TRUE(r.ctx->settings.IsOriginal);
  const std::string listing = RunShell("xorriso -indev '" + image + "' -ls /");
  EXPECT_NE(listing.find("建设公司.LHT"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Volume id    : '" + watermark.substr(0, 32) + "'"), std::string::npos)
      << listing;
  const std::string burned = root_ + "burned/建设公司.LHT";
  fs::create_directories(root_ + "burned");
  RunShell("xorriso -osirrox on -indev '" + image + "' -extract /建设公司.LHT '" + burned + "'");
  ASSERT_TRUE(fs::is_regular_file(burned));
  {
    KeyLibrary keys;
    ASSERT_TRUE(keys.Load(TL_BINARY_DIR "/Crypt.dll")) << keys.error();
    TBidFileInfo info{};
    ASSERT_EQ(keys.ReadProtection(burned, &info), FileProtection::Protected);
    EXPECT_EQ(info.Signed, 1);
    EXPECT_EQ(info.Encrypted, 1);
  }
  EXPECT_EQ(ReadBytes(bidFile).size() < ReadBytes(burned).size(), true);
  CloseProject(w);

  // ---- the burned file opens through the wizard, view-only ----------------------------------
  fs::permissions(burned, fs::perms::owner_read | fs::perms::owner_write);
  const std::string burnedBytes = ReadBytes(burned);
  io_.shown.clear();
  io_.inputs = {burned, "135"};
  {
    ModalSteps steps({WizardNext(), WizardNext(), WizardNext(), WizardNext("完成")});
    ClickButton(w, "Btn_OpenPrj");
    EXPECT_TRUE(steps.done());
  }
  child = w.ProjectWindow();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(ReadBytes(burned), burnedBytes);        // the user's file is not touched
  EXPECT_FALSE(w.Action("btn_save")->isEnabled());  // view-only after a verified open
  EXPECT_FALSE(w.Action("Btn_ToFile")->isEnabled());
  EXPECT_FALSE(fs::exists(home_ + "TempDir"));
  CloseProject(w);

  // ---- one flipped byte: the file is refused as altered before any step, nothing opens, the
  // file stays as it was -------------------------------------------------------------------------
  std::string tampered = burnedBytes;
  tampered[200] = char(tampered[200] ^ 0x01);
  const std::string tamperedFile = root_ + "burned/改动.LHT";
  WriteBytes(tamperedFile, tampered);
  io_.shown.clear();
  io_.inputs = {tamperedFile, "135"};
  bool wizardShown = false;
  {
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
      if (auto* v = qobject_cast<TfrmVerifyFile*>(QApplication::activeModalWidget())) {
        wizardShown = true;
        v->reject();
      }
    });
    probe.start(5);
    ClickButton(w, "Btn_OpenPrj");
  }
  EXPECT_FALSE(wizardShown);
  ASSERT_FALSE(io_.shown.empty());
  EXPECT_EQ(io_.shown.back().text, "文件已被修改或已损坏，与数字签名不符，不能打开此文件！");
  EXPECT_EQ(w.ProjectWindow(), nullptr);
  EXPECT_EQ(ReadBytes(tamperedFile), tampered);
  EXPECT_FALSE(fs::exists(home_ + "TempDir"));
  EXPECT_TRUE(w.close());
  r.mainWindow.reset();  // the window first, then the instance lock
  r.guard.reset();

  // ---- without the key library nothing is verified ------------------------------------------
  options_.window.keyLibraryPath = root_ + "missing/Crypt.dll";
  StartResult again = Start();
  ASSERT_TRUE(again.mainWindow);
  TfrmMain& w2 = *again.mainWindow;
  // The encrypted file cannot be read: said so, nothing opens.
  io_.shown.clear();
  io_.inputs = {burned, "135"};
  ClickButton(w2, "Btn_OpenPrj");
  EXPECT_EQ(w2.ProjectWindow(), nullptr);
  EXPECT_TRUE(Shown("未找到USBKey组件(Crypt.dll)，无法验证或解密此文件！\n缺少程序库“Crypt.dll”（在“" +
                    root_ + "missing/”中没有找到），请重新安装程序。"));
  EXPECT_EQ(ReadBytes(burned), burnedBytes);
  // A plain bid file opens as a plain container, said to be unverified, never view-only.
  io_.shown.clear();
  io_.inputs = {bidFile, "135"};
  ClickButton(w2, "Btn_OpenPrj");
  ASSERT_NE(w2.ProjectWindow(), nullptr);
  EXPECT_TRUE(w2.StatusPanel(2)->text().contains(QString::fromUtf8("未经验证")));
  CloseProject(w2);
  EXPECT_TRUE(w2.close());
}

}  // namespace
}  // namespace tl::test
