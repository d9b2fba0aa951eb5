#include "tenderloom/app/app_start.h"

#include <QCoreApplication>
#include <QString>

#include "tenderloom/app/start_up_cleanup.h"
#include "tenderloom/base/app_folder.h"
#include "tenderloom/base/files.h"
#include "tenderloom/project/work_files_snapshot.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/file_dialog_rules.h"
#include "tenderloom/shell/single_instance.h"
#include "tenderloom/shell/start_up_rules.h"
#include "tenderloom/shell/utils.h"
#include "tenderloom/ui/main_window/splash.h"
#include "tenderloom/ui/widgets/qt_user_io.h"

namespace tl {

namespace {
// The application title when the edition names none.
constexpr const char* kDefaultAppTitle = "Tenderloom";
}  // namespace

StartResult StartTenderloom(int argc, char** argv, StartOptions options) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return StartTenderloom(args, std::move(options));
}

StartResult StartTenderloom(const std::vector<std::string>& args, StartOptions options) {
  StartResult r;
  r.qtIo = std::make_unique<QtUserIO>();
  r.io = std::make_unique<TPathCheckedUserIO>(options.io ? *options.io : *r.qtIo);

  r.appPath = ResolveAppPath();
  const std::string cacheRoot = ResolveCacheRoot();
  if (r.appPath.empty() || cacheRoot.empty()) {
    // No home folder: rather than fall back to a folder others can write, stop here.
    r.error = "找不到用户的主文件夹，程序文件夹无处存放。请设置环境变量 HOME 或 TENDERLOOM_HOME，"
              "然后重新启动本程序。";
    return r;
  }
  if (!SeedProgramFolder(ShippedDataDir(), r.appPath, &r.error)) return r;

  // One instance per program folder, unless "DZPB" alone was given.
  r.guard = std::make_unique<TInstanceGuard>();
  DecideInstance(r.appPath, args, *r.guard);
  if (r.guard->anotherRunning) {
    r.anotherInstance = true;
    r.io->Inform(kAlreadyRunningText, "提示", MsgKind::Warning);
    return r;
  }

  r.ctx = std::make_unique<AppContext>(r.appPath, cacheRoot);
  // The work folder and its Temp/ are emptied, filled and swept by every run: where the user put
  // a link, another user's folder or a file in their place, the run goes no further, and nothing
  // there is removed, written or re-moded.
  if (ForeignFolder foreign = FirstForeignFolder(r.ctx->TempDir(), r.appPath)) {
    r.error = ForeignFolderText(foreign, "TENDERLOOM_HOME", "启动");
    r.ctx.reset();
    return r;
  }
  // Holding the locks now: what a killed command of an earlier run left goes.
  RemoveStartUpLeftovers(*r.ctx, *r.guard);
  // File dialogs start in the edition's document folder until the user has chosen another.
  r.io->StartFolder = [ctx = r.ctx.get()] {
    return ctx->AppPath() + (ctx->setInfo.TenderSide ? "招标文件/" : "投标文件/");
  };
  std::string envError;
  if (!r.ctx->InitAppEnvironment(&envError)) r.io->Inform(envError, "提示", MsgKind::Warning);
  RemoveLeftoverSnapshots(r.ctx->WorkDir());  // an import's way back a killed run left

  // The splash applies the edition files; its first update sets the title from Version.ini.
  std::string title;
  {
    Tfm_start splash(*r.ctx);
    if (options.showSplash) {
      splash.show();
      QCoreApplication::processEvents();
    } else {
      splash.FormShow();
    }
    title = splash.EditionTitle().empty() ? kDefaultAppTitle : splash.EditionTitle();
    TTitleOnce titleHook;
    title = titleHook.Apply(r.appPath, r.ctx->setInfo.TenderSide, title);
    r.title = title;

    options.window.ownsWorkDir = r.guard->ownsWorkDir;
    options.window.workDirLockErrno = r.guard->workDirLockErrno;
    r.mainWindow =
        std::make_unique<TfrmMain>(*r.ctx, *r.io, QString::fromStdString(title), options.window);
    r.qtIo->SetParent(r.mainWindow.get());
  }  // the splash is freed here, before the main window is shown
  if (!r.mainWindow->Created()) {
    r.error = kPdfComponentMissingText;
    r.mainWindow.reset();
    return r;
  }
  if (!r.guard->ownsWorkDir && r.ctx->AppLog()) {
    r.ctx->AppLog()->Log(r.guard->workDirLockErrno
                             ? "工作目录的锁文件不能建立，本实例不清空工作目录：" + r.guard->error
                             : "另一个程序实例正在使用工作目录，本实例不清空工作目录");
  }
  return r;
}

}  // namespace tl
