#pragma once
// A program folder with the shipped report folders (from the generated program data), a project
// session over it, and a presenter that records what a run hands to the windows and writes the
// prepared pages to a PDF the tests read with the PDF tools.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tenderloom/reports/engine/pdf_export.h"
#include "tenderloom/reports/engine/report_engine.h"
#include "tenderloom/reports/print_report.h"
#include "tenderloom/project/fee_cache.h"
#include "tenderloom/project/tree_list_rw.h"
#include "tests/common/scripted_user_io.h"
#include "tests/reports/report_test_util.h"
#include "tests/project/save/save_env.h"

namespace tl::reports::testing {

namespace fs = std::filesystem;

inline void CopyShippedReports(const std::string& app) {
  const fs::path data = fs::path(TL_BINARY_DIR) / "data";
  for (const char* folder : {"招标报表", "投标报表", "控制价报表"}) {
    fs::create_directories(fs::u8path(app + folder));
    for (const auto& e : fs::directory_iterator(data / fs::u8path(folder)))
      fs::copy_file(e.path(), fs::u8path(app + folder) / e.path().filename(),
                    fs::copy_options::overwrite_existing);
  }
}

class RecordingPresenter : public IReportPresenter {
 public:
  explicit RecordingPresenter(std::string dir) : dir_(std::move(dir)) {}
  struct Call {
    std::string kind, name;
    bool allowPrint = false;
    std::string pdf;  // the PDF written from the pages (or the one shown)
  };
  std::vector<Call> calls;
  std::vector<std::pair<std::string, std::string>> designerVariables;

  void ShowDesigner(ReportEngine& /*engine*/, const std::string& templateFile) override {
    calls.push_back({"designer", templateFile, false, ""});
  }
  void ShowPreview(PreparedReport pages, const std::string& reportName, bool allowPrint) override {
    background = pages.pages.empty() ? "" : pages.pages[0].background;
    backgroundExisted = !background.empty() && fs::exists(fs::u8path(background));
    pictures.clear();
    for (const auto& page : pages.pages)
      for (const auto& item : page.items)
        if (!item.picture.empty()) pictures.push_back(item.picture);
    calls.push_back({"preview", reportName, allowPrint, Write(pages)});
  }
  // The first page's background and the pictures of the last preview.
  std::string background;
  bool backgroundExisted = false;
  std::vector<std::string> pictures;
  void Print(PreparedReport pages, const std::string& reportName) override {
    calls.push_back({"print", reportName, true, Write(pages)});
  }
  void ShowPdf(const std::string& pdfFile, const std::string& reportName,
               bool allowPrint) override {
    calls.push_back({"pdf", reportName, allowPrint, pdfFile});
    shownPdfExisted = fs::exists(fs::u8path(pdfFile));
  }
  void PrintPdf(const std::string& pdfFile, const std::string& reportName) override {
    calls.push_back({"printpdf", reportName, true, pdfFile});
  }
  bool shownPdfExisted = false;

 private:
  std::string Write(const PreparedReport& pages) {
    const std::string path = dir_ + "/page" + std::to_string(calls.size()) + ".pdf";
    ExportPdf(pages, path, "report");
    return path;
  }
  std::string dir_;
};

inline std::string PdfText(const std::string& pdf) {
  return RunCommand("pdftotext -q -layout '" + pdf + "' -").out;
}

// The text with every space removed: the layout puts spaces between spaced-out captions.
inline std::string Squeezed(std::string s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '\n') out += c;
  // Full-width spaces too.
  std::string r;
  const std::string fw = "\xE3\x80\x80";
  for (size_t i = 0; i < out.size();) {
    if (out.compare(i, 3, fw) == 0) {
      i += 3;
      continue;
    }
    r += out[i++];
  }
  return r;
}

class ReportRunTest : public ::testing::Test {
 protected:
  explicit ReportRunTest(bool tenderSide = true) : env(tenderSide) {}
  void SetUp() override {
    CopyShippedReports(env.app);
    TPrjAttri attri;
    attri.ProjectName = "滨江学校教学楼工程";
    s = OpenProjectWindow(*env.ctx, io, nullptr, &attri, "", "");
    ASSERT_NE(s, nullptr);
    scratch = ScratchDir("report_run");
    presenter = std::make_unique<RecordingPresenter>(scratch);
    services.presenter = presenter.get();
  }
  // Sets a project-information row's value (adds the row when the template has none).
  void SetInfo(const std::string& var, const std::string& value) {
    TreeList& info = *s->Grid("TreeList_ProjectInfo");
    TreeListNode* row = tl::test::RowOf(info, "变量", var);
    if (!row) {
      row = info.AddTop();
      row->SetText(2, var);
    }
    row->SetText(1, value);
  }
  bool Run(const std::string& name, int mode = 1) {
    const std::vector<std::string> ids = AllSpecialtyIds(*s);
    return PrintReportByName(*s, io, services, name, mode, &ids, -1, false);
  }
  std::string Messages() const {
    std::string all;
    for (const auto& m : io.shown) all += m.caption + ":" + m.text + "\n";
    return all;
  }

  tl::test::SaveEnv env;
  ScriptedUserIO io;
  std::unique_ptr<TProjectSession> s;
  std::string scratch;
  std::unique_ptr<RecordingPresenter> presenter;
  ReportServices services;
};

// The shipped program folder in bid mode (every generated file but the edition records), an
// empty project session over it with the fee cache the project window keeps, and a recording
// presenter; MenuPdf runs one form as the report menu does.
class ShippedBidSession : public ::testing::Test {
 protected:
  // Call under ASSERT_NO_FATAL_FAILURE: a failed step stops the set-up.
  void OpenSession(const std::string& scratchName) {
    root = ScratchDir(scratchName);
    app = root + "/app/";
    fs::create_directories(fs::u8path(app));
    for (const auto& e : fs::directory_iterator(fs::path(TL_BINARY_DIR) / "data"))
      if (e.path().filename().string().rfind("setinfo", 0) != 0)
        fs::copy(e.path(), fs::u8path(app) / e.path().filename(), fs::copy_options::recursive);
    ctx = std::make_unique<AppContext>(app, root + "/cache");
    ctx->LoadAppSettings();
    ctx->setInfo.TenderSide = false;
    fs::create_directories(fs::u8path(ctx->TempDir()));
    TPrjAttri attri;
    attri.ProjectName = "滨江学校教学楼工程";
    s = OpenProjectWindow(*ctx, io, nullptr, &attri, "", "");
    ASSERT_NE(s, nullptr);
    fees = std::make_unique<TFeeCache>(*s);
    fees->Install();
    presenter = std::make_unique<RecordingPresenter>(root);
    services.presenter = presenter.get();
  }
  void TearDown() override {
    fees.reset();
    if (s) s->ClearWorkingFiles();
    s.reset();
    fs::remove_all(fs::u8path(root));
  }

  // The form in preview as the report menu runs it: framed, the working files written only when
  // something changed (as the menu does now); else written and reloaded around the run, as the
  // menu did around every form before the reuse. The PDF of the preview, or empty.
  std::string MenuPdf(const std::string& form, bool framed) {
    const std::vector<std::string> ids = AllSpecialtyIds(*s);
    if (framed) {
      EXPECT_TRUE(PrepareSessionForReport(*s)) << s->LastError();
    } else {
      s->CommitCurrentNode();
      EXPECT_TRUE(s->SaveGridsToTemp()) << s->LastError();
    }
    const size_t calls = presenter->calls.size();
    EXPECT_TRUE(PrintReportByName(*s, io, services, form, 1, &ids, -1, false)) << form;
    if (framed)
      RestoreSessionAfterReport(*s);
    else
      s->ReloadCurrentNode();
    return presenter->calls.size() == calls + 1 ? presenter->calls.back().pdf : std::string();
  }

  std::string root, app;
  std::unique_ptr<AppContext> ctx;
  ScriptedUserIO io;
  std::unique_ptr<TProjectSession> s;
  std::unique_ptr<TFeeCache> fees;
  std::unique_ptr<RecordingPresenter> presenter;
  ReportServices services;
};

}  // namespace tl::reports::testing
