#include "tenderloom/shell/app_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tenderloom/base/own_place.h"
#include "tenderloom/base/text_codec.h"
#include "tenderloom/shell/app_exceptions.h"

namespace tl {

namespace {
std::tm LocalTime(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}
}  // namespace

std::string FormatDateTime(std::time_t t) {
  std::tm tm = LocalTime(t);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

std::string TLogHelper::LogFileName(std::time_t startTime, long processId) {
  std::tm tm = LocalTime(startTime);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &tm);
  return std::string(buf) + "[" + std::to_string(processId) + "].log";
}

std::unique_ptr<TLogHelper> TLogHelper::Create(const std::string& appPath, std::string* error,
                                               const SecretScrubber* scrubber,
                                               std::time_t startTime, long processId) {
  if (processId < 0) processId = long(::getpid());
  std::string folder = appPath + "logs/";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    if (error) *error = "不能创建日志文件夹 " + folder + ": " + ec.message();
    return nullptr;
  }
  std::string path = folder + LogFileName(startTime, processId);
  // The log is the program's file: a link at its place (or at logs/), another user's file or a
  // file bound there is neither emptied nor written through; the run goes on without a log.
  if (const PlaceRefusal refused = JudgeOwnPlace(path, appPath)) {
    if (error) *error = refused.Text("TENDERLOOM_HOME", "启动");
    return nullptr;
  }
  // A second run with the same name starts the file empty. Opened without following a link
  // that came in the meantime.
  std::FILE* f = nullptr;
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd >= 0 && !(f = ::fdopen(fd, "ab"))) ::close(fd);
  if (!f) {
    if (error) *error = "不能创建日志文件 " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<TLogHelper>(new TLogHelper(std::move(path), f, scrubber));
}

TLogHelper::TLogHelper(std::string path, std::FILE* file, const SecretScrubber* scrubber)
    : path_(std::move(path)), file_(file), scrubber_(scrubber) {}

TLogHelper::~TLogHelper() {
  std::lock_guard<std::mutex> guard(lock_);
  if (file_) {
    std::fflush(file_);
    std::fclose(file_);
  }
}

void TLogHelper::Log(std::string_view message) {
  WriteLine(FormatDateTime(std::time(nullptr)) + ": " + std::string(message));
}

void TLogHelper::Log(std::string_view message, const std::exception& e) {
  Log(message, ExceptionClassName(e), e.what());
}

void TLogHelper::Log(std::string_view message, std::string_view className,
                     std::string_view exceptionMessage) {
  WriteLine(FormatDateTime(std::time(nullptr)) + ": " + std::string(message) + "[" +
            std::string(className) + ": " + std::string(exceptionMessage) + "]");
}

void TLogHelper::WriteLine(const std::string& line) {
  std::string text = scrubber_ ? scrubber_->Scrub(line) : line;
  // One physical line per entry: embedded line breaks would let a message forge entries.
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  // The one conversion of every line: the log is UTF-8, the text of this system's platform, so
  // a path in it names the file as the file system does and no character is lost.
  std::string bytes = WellFormedUtf8(text);
  bytes += "\n";
  std::lock_guard<std::mutex> guard(lock_);
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() || std::fflush(file_) != 0)
    throw EInOutError("写日志文件失败: " + path_ + ": " + std::strerror(errno));
}

}  // namespace tl
