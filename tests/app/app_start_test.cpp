#include <QApplication>
#include <QMainWindow>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tenderloom/app/app_start.h"

namespace fs = std::filesystem;

TEST(AppStart, StartsShowsAndClosesWithASeededProgramFolder) {
  fs::path home = fs::temp_directory_path() / ("tl_app_home_" + std::to_string(::getpid()));
  fs::path data = fs::temp_directory_path() / ("tl_app_data_" + std::to_string(::getpid()));
  fs::remove_all(home);
  fs::remove_all(data);
  fs::create_directories(data / "sub");
  std::ofstream(data / "Config.ini") << "[Other]\nshipped=1\n";
  std::ofstream(data / "sub" / "a.txt") << "a";
  fs::create_directories(home);
  std::ofstream(home / "Config.ini") << "[Other]\nmine=1\n";  // a user's file is never overwritten
  setenv("TENDERLOOM_HOME", home.c_str(), 1);
  setenv("TL_DATA_DIR", data.c_str(), 1);

  int argc = 1;
  char arg0[] = "tenderloom";
  char* argv[] = {arg0, nullptr};
  QApplication app(argc, argv);
  tl::StartResult r = tl::StartTenderloom(argc, argv);
  ASSERT_TRUE(r.mainWindow) << r.error;
  r.mainWindow->show();
  app.processEvents();
  EXPECT_TRUE(r.mainWindow->isVisible());
  EXPECT_TRUE(r.mainWindow->close());
  EXPECT_FALSE(r.mainWindow->isVisible());

  std::ifstream cfg(home / "Config.ini");
  std::string line;
  std::getline(cfg, line);
  std::getline(cfg, line);
  EXPECT_EQ(line, "mine=1");
  EXPECT_TRUE(fs::exists(home / "sub" / "a.txt"));
  fs::remove_all(home);
  fs::remove_all(data);
}
