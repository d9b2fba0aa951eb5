// The run log, ErrorMessage.ini records and the headless exception handler.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "tenderloom/base/files.h"
#include "tenderloom/base/ini_file.h"
#include "tenderloom/base/md5.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/base/user_io.h"
#include "tenderloom/base/value.h"
#include "tenderloom/shell/app_context.h"
#include "tenderloom/shell/app_exceptions.h"
#include "tenderloom/shell/error_records.h"
#include "tests/common/root_proof.h"
#include "tests/common/scripted_user_io.h"
#include "tests/common/temp_folder.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// The log's lines as stored (UTF-8).
std::vector<std::string> Lines(const std::string& path) {
  // Reads the file as raw bytes with no decoding, so lines are compared exactly as stored; a
  // failed read is only recorded and the lines split so far are still returned.
  std::string bytes;
  EXPECT_TRUE(ReadWholeFile(path, bytes));
  std::istringstream in(bytes);
  std::vector<std::string> lines;
  // getline drops each '\n', so a newline after the last entry adds no empty line and three Log
  // calls give exactly three lines.
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Matches the "YYYY-MM-DD HH:MM:SS" stamp, which is 19 characters; with the ": " after it, the
// entry text starts at offset 21.
const std::string kStamp = R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})";

TEST(Log, FileNameFromStartTimeAndProcessId) {
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 4;
  tm.tm_hour = 5;
  tm.tm_min = 6;
  tm.tm_sec = 7;
  // tm_mon is zero-based, so 2 is March, and tm_isdst -1 lets mktime choose daylight saving; the
  // local fields 2026-03-04 05:06:07 come back as "20260304050607".
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  EXPECT_EQ(TLogHelper::LogFileName(t, 4242), "20260304050607[4242].log");

  test::TempFolder dir;
  std::string err;
  // Without a process id argument, Create uses the running process's own id, as the getpid in the
  // expected name shows; the file is placed in "logs" under the given folder and exists as soon as
  // Create returns.
  auto log = TLogHelper::Create(dir.path(), &err, nullptr, t);
  ASSERT_TRUE(log) << err;
  EXPECT_EQ(log->FileName(),
            dir.path() + "logs/20260304050607[" + std::to_string(::getpid()) + "].log");
  EXPECT_TRUE(fs::is_regular_file(log->FileName()));
}

TEST(Log, BothLineFormats) {
  test::TempFolder dir;
  auto log = TLogHelper::Create(dir.path());
  ASSERT_TRUE(log);
  log->Log("导入分部分项失败");
  // An exception argument appends "[Class: message]", with the class name taken from the
  // exception's type.
  log->Log("导入措施项目失败", EConvertError("'abc' is not a valid floating point value"));
  // The three-string form takes the class name and message as given and yields the same bracketed
  // shape without an exception object.
  log->Log("x", "EReadError", "坏数据");
  // Each line is on disk as soon as Log returns.
  const auto lines = Lines(log->FileName());
  ASSERT_EQ(lines.size(), 3u);
  // regex_match must match the whole line, so any extra text before or after the entry fails.
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(kStamp + ": 导入分部分项失败"))) << lines[0];
  EXPECT_TRUE(std::regex_match(
      lines[1],
      std::regex(
          kStamp +
          R"(: 导入措施项目失败\[EConvertError: 'abc' is not a valid floating point value\])")))
      << lines[1];
  EXPECT_TRUE(std::regex_match(lines[2], std::regex(kStamp + R"(: x\[EReadError: 坏数据\])")))
      << lines[2];
}

// Every way a line is written gives one UTF-8 line, read back byte for byte: a path in the work
// folder with its Chinese names as the file system has them, the exception forms, a character
// GBK lacks (kept, not "?"), and bytes of a message that are no UTF-8 (each becomes "?").
TEST(Log, EveryLineIsUtf8WhateverWroteIt) {
  test::TempFolder dir;
  auto log = TLogHelper::Create(dir.path());
  ASSERT_TRUE(log);
  const std::string path = "/opt/投标程序/我的工程/lhTemp/宿舍楼.LHGX";
  struct Case {
    const char* name;
    std::function<void()> write;
    std::string after;  // the line after "<date time>: "
  };
  const Case cases[] = {
      {"a path", [&] { log->Log("导入造价枢纽投标文件 " + path + ": No space left on device"); },
       "导入造价枢纽投标文件 /opt/投标程序/我的工程/lhTemp/宿舍楼.LHGX: No space left on device"},
      {"an exception", [&] { log->Log("open " + path, EConvertError("“x”不是数字")); },
       "open /opt/投标程序/我的工程/lhTemp/宿舍楼.LHGX[EConvertError: “x”不是数字]"},
      {"class and message", [&] { log->Log(path, "EReadError", "坏数据"); },
       "/opt/投标程序/我的工程/lhTemp/宿舍楼.LHGX[EReadError: 坏数据]"},
      {"a character GBK lacks", [&] { log->Log("文件名 🏠.LH"); }, "文件名 🏠.LH"},
      // A lone 0xFF and a sequence cut after two of its three bytes (我 is E6 88 91).
      {"bytes that are no UTF-8", [&] { log->Log("a\xFF b \xE6\x88"); }, "a? b ??"},
  };
  // Each case writes one line, in order, so lines[i] belongs to cases[i].
  for (const Case& c : cases) c.write();
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(log->FileName(), bytes));
  std::istringstream in(bytes);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_TRUE(IsValidUtf8(lines[i])) << lines[i];
    EXPECT_TRUE(std::regex_match(lines[i], std::regex(kStamp + ": .*"))) << lines[i];
    // The stamp and ": " are 21 ASCII bytes, so for "2026-03-04 05:06:07: x" substr(21) gives "x".
    EXPECT_EQ(lines[i].substr(21), cases[i].after);
  }
}

TEST(Log, NewRunWithSameNameStartsEmpty) {
  test::TempFolder dir;
  const std::time_t t = 1700000000;
  {
    // A fixed time and process id 7 make both runs compute the same file name; the inner scope
    // ends the first log before the second is created.
    auto log = TLogHelper::Create(dir.path(), nullptr, nullptr, t, 7);
    log->Log("first run");
  }
  // Creating a log whose file already exists truncates it, so only the second run's line remains.
  auto log = TLogHelper::Create(dir.path(), nullptr, nullptr, t, 7);
  log->Log("second run");
  const auto lines = Lines(log->FileName());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("second run"), std::string::npos);
}

TEST(Log, NoSecretsAndOneLinePerEntry) {
  test::TempFolder dir;
  AppContext ctx(dir.path(), dir.path() + "cache");
  // CreateAppLog must succeed before AppLog() is used.
  ASSERT_TRUE(ctx.CreateAppLog());
  // A registered secret is masked as "******" in every later log line.
  ctx.AddSecret("bid-lock-pass");
  // Three kinds of text are masked in one line: the built-in password string (the default
  // SetInfoPassword in the settings tests), the registered secret and a hex MD5 digest.
  ctx.AppLog()->Log("opened with Q8m3Rt6Hp1Wd7N and bid-lock-pass, digest " + MD5Hex("123456"));
  // A newline inside an entry becomes a blank, keeping one file line per Log call.
  ctx.AppLog()->Log("two\nlines");
  const auto lines = Lines(ctx.AppLog()->FileName());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].find("Q8m3Rt6Hp1Wd7N"), std::string::npos);
  EXPECT_EQ(lines[0].find("bid-lock-pass"), std::string::npos);
  EXPECT_EQ(lines[0].find(MD5Hex("123456")), std::string::npos);
  EXPECT_NE(lines[0].find("opened with ****** and ******, digest ******"), std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find("two lines"), std::string::npos);
  // A GUID is not a digest.
  SecretScrubber s;
  // Hex groups with hyphens inside braces are left alone, so digest masking does not swallow
  // GUIDs.
  EXPECT_EQ(s.Scrub("{0A1B2C3D-0000-1111-2222-333344445555}"),
            "{0A1B2C3D-0000-1111-2222-333344445555}");
}

TEST(Log, ConcurrentWritersKeepLinesWhole) {
  test::TempFolder dir;
  auto log = TLogHelper::Create(dir.path());
  ASSERT_TRUE(log);
  std::vector<std::thread> threads;
  // 4 threads of 200 entries give 800 lines; each must match the full pattern, so bytes from two
  // entries mixed into one line would fail.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&log, t] {
      for (int i = 0; i < 200; ++i)
        log->Log("thread " + std::to_string(t) + " line " + std::to_string(i));
    });
  for (auto& th : threads) th.join();
  const auto lines = Lines(log->FileName());
  ASSERT_EQ(lines.size(), 800u);
  const std::regex re(kStamp + R"(: thread \d line \d+)");
  // ASSERT stops at the first broken line, so a failure prints one line rather than hundreds.
  for (const auto& l : lines) ASSERT_TRUE(std::regex_match(l, re)) << l;
}

TEST(Log, CannotCreateIsAnError) {
  test::TempFolder dir;
  // A regular file named "logs" keeps Create from making the logs folder.
  std::ofstream(dir.path() + "logs") << "a file where the folder should be";
  std::string err;
  // Create reports the failure by returning null and filling err.
  EXPECT_EQ(TLogHelper::Create(dir.path(), &err), nullptr);
  EXPECT_FALSE(err.empty());
}

// The log and ErrorMessage.ini are the program's files in its folder. With what a user may put
// at such a place (a link to a file of the user's, another user's file, a file of the user's
// bound there) neither is emptied, written through or replaced: the run goes on without a log,
// saying why and the way out, and the record is not written. As root only for another user's
// file and the binding (passed over with a printed line elsewhere).
TEST(Log, NothingIsWrittenThroughAFilePutInPlaceOfTheLogOrTheRecords) {
  // Link puts a symlink at the place pointing to the user's file, Theirs chowns the place itself
  // to another uid, and Bound binds the user's file over an empty file at the place.
  enum class At { Link, Theirs, Bound };
  const std::time_t t = 1700000000;
  const std::string userBytes = "用户自己的文件，不是本程序写的。\n";
  for (const char* which : {"log", "ErrorMessage.ini"})
    for (At at : {At::Link, At::Theirs, At::Bound}) {
      SCOPED_TRACE(std::string(which) + (at == At::Link     ? ", a link"
                                         : at == At::Theirs ? ", another user's file"
                                                            : ", a bound file"));
      test::TempFolder dir;
      const bool log = std::string(which) == "log";
      const std::string place = log ? dir.path() + "logs/" + TLogHelper::LogFileName(t, 7)
                                    : dir.path() + "ErrorMessage.ini";
      // For Theirs the user's file is the place itself; for the other two it is a separate file in
      // the test folder.
      const std::string kept = at == At::Theirs ? place : dir.path() + "用户的文件.txt";
      fs::create_directories(fs::path(place).parent_path());
      ASSERT_TRUE(WriteFileAtomic(kept, userBytes));
      std::optional<test::BoundFolder> bound;
      if (at == At::Link) {
        fs::create_symlink(kept, place);
      } else if (at == At::Bound) {
        // A binding needs an existing file at the target, so an empty one is made first.
        ASSERT_TRUE(WriteFileAtomic(place, ""));
        bound.emplace(kept, place);
      }
      // chown to uid 12345 and binding both need privileges; when either fails the case is printed
      // as passed over and the rest of this iteration is skipped.
      if ((at == At::Theirs && ::chown(place.c_str(), 12345, 12345) != 0) ||
          (at == At::Bound && !bound->ok())) {
        std::cout << "[ passed over ] " << which << ": cannot be made here\n";
        continue;
      }
      std::string err;
      if (log) {
        // The same fixed time and pid 7 make Create aim at exactly the prepared place.
        EXPECT_EQ(TLogHelper::Create(dir.path(), &err, nullptr, t, 7), nullptr);
        // The message gives the path and the reason for this case, says the program will not write
        // through, replace or delete via it, and points to moving it or setting TENDERLOOM_HOME.
        EXPECT_EQ(err, "不能使用文件“" + place + "”：" +
                           (at == At::Link     ? "它是一个链接，指向别处"
                            : at == At::Theirs ? "它属于另一个用户"
                                               : "另一个文件挂载在它上面") +
                           "，不是本程序的文件。本程序不会通过它写入、替换或删除文件。请移走它，"
                           "或把环境变量 TENDERLOOM_HOME 指向另一个文件夹，然后再启动。");
      } else {
        // For ErrorMessage.ini, LogException returns false and writes no record.
        EXPECT_FALSE(LogException(dir.path(), "runtime_error:x", nullptr, t, &err));
      }
      std::string bytes;
      EXPECT_TRUE(ReadWholeFile(kept, bytes));
      EXPECT_EQ(bytes, userBytes) << "the user's file changed";
      struct stat st {};
      // lstat examines the link itself rather than its target, so a replaced link would show as a
      // regular file.
      ASSERT_EQ(::lstat(place.c_str(), &st), 0) << "the place is gone";
      if (at == At::Link) EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
      if (at == At::Theirs) EXPECT_EQ(st.st_uid, 12345u) << "another user's file was replaced";
      bound.reset();
    }
}

TEST(ErrorRecords, FirstRecordThenNext) {
  test::TempFolder dir;
  std::string err;
  // The record text is "Class:message"; the current time becomes the record's time.
  ASSERT_TRUE(LogException(dir.path(), "EConvertError:'x' is not a valid integer value", nullptr,
                           std::time(nullptr), &err))
      << err;
  IniFile ini(dir.path() + "ErrorMessage.ini");
  // The first record creates [ErrorMessage] with Count=1, Memo1 and Time1, exactly three keys.
  EXPECT_EQ(ini.ReadInteger("ErrorMessage", "Count", 0), 1);
  EXPECT_EQ(ini.ReadString("ErrorMessage", "Memo1"),
            "EConvertError:'x' is not a valid integer value");
  EXPECT_TRUE(std::regex_match(ini.ReadString("ErrorMessage", "Time1"), std::regex(kStamp)));
  EXPECT_EQ(ini.ReadSection("ErrorMessage").size(), 3u);

  // The next record takes the next number: Count becomes 2, Memo1 stays and Memo2 is added.
  ASSERT_TRUE(LogException(dir.path(), "runtime_error:second"));
  // A new IniFile reads the file as it is now on disk.
  IniFile again(dir.path() + "ErrorMessage.ini");
  EXPECT_EQ(again.ReadInteger("ErrorMessage", "Count", 0), 2);
  EXPECT_EQ(again.ReadString("ErrorMessage", "Memo1"),
            "EConvertError:'x' is not a valid integer value");
  EXPECT_EQ(again.ReadString("ErrorMessage", "Memo2"), "runtime_error:second");
}

TEST(ErrorRecords, ClassNames) {
  // Class names are the bare type names, without namespace.
  EXPECT_EQ(ExceptionClassName(EConvertError("x")), "EConvertError");
  EXPECT_EQ(ExceptionClassName(std::runtime_error("x")), "runtime_error");
  EXPECT_EQ(ExceptionClassName(EDatabaseError("x")), "EDatabaseError");
  // A null exception gives the fallback record text.
  EXPECT_EQ(ExceptionRecordText(nullptr), "Exception:unknown exception");
}

TEST(ExceptionHandler, DatabaseAndGridInputErrorsAreDropped) {
  test::TempFolder dir;
  AppContext ctx(dir.path(), dir.path() + "cache");
  ScriptedUserIO io;
  EDatabaseError db("Field 'Code' must have a value");
  EdxEditInvalidInput input("Invalid input value");
  // Database and grid input errors return false: nothing shown, nothing recorded, and the program
  // goes on.
  EXPECT_FALSE(HandleApplicationException(ctx, io, &db));
  EXPECT_FALSE(HandleApplicationException(ctx, io, &input));
  EXPECT_TRUE(io.shown.empty());
  EXPECT_FALSE(fs::exists(dir.path() + "ErrorMessage.ini"));
}

TEST(ExceptionHandler, OtherErrorsAreShownRecordedAndEndTheProgram) {
  test::TempFolder dir;
  AppContext ctx(dir.path(), dir.path() + "cache");
  ScriptedUserIO io;
  std::runtime_error e("password Q8m3Rt6Hp1Wd7N rejected");
  // Other errors return true, which ends the program; the user sees one fixed message, never the
  // exception's own text.
  EXPECT_TRUE(HandleApplicationException(ctx, io, &e));
  ASSERT_EQ(io.shown.size(), 1u);
  EXPECT_EQ(io.shown[0].text, "软件发生一个异常，请重新尝试。如果问题还存在，请与软件供应商联系！");
  EXPECT_EQ(io.shown[0].caption, "提示");
  IniFile ini(dir.path() + "ErrorMessage.ini");
  EXPECT_EQ(ini.ReadInteger("ErrorMessage", "Count", 0), 1);
  // The recorded text is scrubbed, so the password string becomes "******".
  EXPECT_EQ(ini.ReadString("ErrorMessage", "Memo1"), "runtime_error:password ****** rejected");
  // A null exception is still handled and recorded as the next entry.
  EXPECT_TRUE(HandleApplicationException(ctx, io, nullptr));
  EXPECT_EQ(IniFile(dir.path() + "ErrorMessage.ini").ReadString("ErrorMessage", "Memo2"),
            "Exception:unknown exception");
}

}  // namespace
}  // namespace tl
