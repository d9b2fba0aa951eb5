// Where the program folder goes: the user's own home folder, found in the password database
// when HOME is unset, never a shared temporary folder.
#include "tenderloom/base/app_folder.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tl {
namespace {

// Sets or unsets environment variables for one test and puts them back afterwards.
class EnvGuard {
 public:
  ~EnvGuard() {
    // Puts each saved variable back: one that was set gets its old text again, and one that was
    // absent is unset.
    for (auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }
  void Set(const std::string& name, const char* value) {
    const char* old = std::getenv(name.c_str());
    // nullopt records a variable that was absent, so the destructor can tell "unset" apart from
    // "set to empty".
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    // A null value unsets the variable, which is how a case asks for HOME to be missing.
    if (value)
      ::setenv(name.c_str(), value, 1);
    else
      ::unsetenv(name.c_str());
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

std::string PasswordDatabaseHome() {
  // Returns an empty string when the user has no entry or no home folder; this home is the
  // expected fallback when HOME is unset or empty.
  const passwd* pw = ::getpwuid(::getuid());
  return pw && pw->pw_dir ? pw->pw_dir : "";
}

TEST(AppFolder, FoldersFollowTheHomeFolderAndTheOverrides) {
  const std::string dbHome = PasswordDatabaseHome();
  ASSERT_FALSE(dbHome.empty()) << "the test user has no home folder in the password database";
  struct Case {
    const char* home;
    const char* tenderloomHome;
    const char* xdgData;
    const char* xdgCache;
    std::string appPath, cacheRoot;
  };
  // Case 4 shows that TENDERLOOM_HOME replaces the app path whole, while XDG_CACHE_HOME still gets
  // "tenderloom/" appended; in case 5, XDG_DATA_HOME moves only the app path.
  const Case cases[] = {
      {"/home/u", nullptr, nullptr, nullptr, "/home/u/.local/share/tenderloom/",
       "/home/u/.cache/tenderloom/"},
      {nullptr, nullptr, nullptr, nullptr, dbHome + "/.local/share/tenderloom/",
       dbHome + "/.cache/tenderloom/"},
      {"", nullptr, nullptr, nullptr, dbHome + "/.local/share/tenderloom/",
       dbHome + "/.cache/tenderloom/"},
      {nullptr, "/opt/tl", nullptr, "/var/c", "/opt/tl/", "/var/c/tenderloom/"},
      {nullptr, nullptr, "/d", nullptr, "/d/tenderloom/", dbHome + "/.cache/tenderloom/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("HOME=") + (c.home ? c.home : "(unset)"));
    // Each pass sets all four variables, so nothing is left over from the previous case or from
    // the real environment, and the guard restores them before the next case.
    EnvGuard env;
    env.Set("HOME", c.home);
    env.Set("TENDERLOOM_HOME", c.tenderloomHome);
    env.Set("XDG_DATA_HOME", c.xdgData);
    env.Set("XDG_CACHE_HOME", c.xdgCache);
    EXPECT_EQ(ResolveAppPath(), c.appPath);
    EXPECT_EQ(ResolveCacheRoot(), c.cacheRoot);
  }
}

}  // namespace
}  // namespace tl
