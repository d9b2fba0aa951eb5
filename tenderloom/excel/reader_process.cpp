// Opening a workbook file through the reader process (see workbook.h). The reader is a program
// of its own, started with posix_spawn (the program has several threads: a plain fork would copy
// locks other threads hold), given the file as its standard input and a pipe as its standard
// output. It sets its own memory and CPU-time limits before it reads anything and asks to be
// killed when this process ends (it is told this process's id); this side kills it past the
// wall-clock limit. The kernel ties that death signal to the thread that started the reader,
// which waits here for the reader's end, so it never fires while the reader's reply is wanted.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tenderloom/base/app_folder.h"
#include "tenderloom/excel/workbook.h"

namespace tl::excel {

namespace {

int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

std::string WorkbookReaderPath() {
  const std::string dir = BinaryDir();
  const std::string beside = dir + kWorkbookReaderProgram;
  if (access(beside.c_str(), X_OK) == 0) return beside;
  const std::string built = dir + "../bin/" + kWorkbookReaderProgram;
  if (access(built.c_str(), X_OK) == 0) return built;
  return beside;
}

std::unique_ptr<Workbook> OpenWorkbook(const std::string& path, std::string* error) {
  return OpenWorkbook(path, ReaderLimits{}, error);
}

std::unique_ptr<Workbook> OpenWorkbook(const std::string& path, const ReaderLimits& limits,
                                       std::string* error) {
  auto fail = [&](std::string why) -> std::unique_ptr<Workbook> {
    if (error) *error = std::move(why);
    return nullptr;
  };
  Fd file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0)
    return fail(errno == ENOENT ? "文件不存在"
                : errno == EACCES || errno == EPERM ? "没有读取该文件的权限"
                                                    : "文件不能打开");
  struct stat st {};
  if (fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return fail("不是普通文件");
  if (uint64_t(st.st_size) > kMaxFileBytes)
    return fail("文件超过 " + std::to_string(kMaxFileBytes >> 20) + " MB，不能作为工作簿读取");
  char head[8] = {};
  const ssize_t got = pread(file.fd, head, sizeof head, 0);
  if (got < 0) return fail("文件不能读取");
  if (DetectFormat(std::string_view(head, size_t(got))) == WorkbookFormat::Unknown)
    return fail("文件不是Excel工作簿（.xls 或 .xlsx）");

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return fail("无法启动工作簿读取程序");
  Fd out{fds[0]}, in{fds[1]};
  const std::string program = WorkbookReaderPath();
  const std::string memory = std::to_string(limits.memoryBytes);
  const std::string cpu = std::to_string(limits.cpuSeconds);
  const std::string parent = std::to_string(getpid());
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--memory"),
                  const_cast<char*>(memory.c_str()),  const_cast<char*>("--cpu"),
                  const_cast<char*>(cpu.c_str()),     const_cast<char*>("--parent"),
                  const_cast<char*>(parent.c_str()),  nullptr};
  char* envp[] = {nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, file.fd, 0);
  posix_spawn_file_actions_adddup2(&actions, in.fd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return fail("无法启动工作簿读取程序（" + std::string(kWorkbookReaderProgram) + "）");
  close(in.fd);
  in.fd = -1;

  // The reply, read through a buffer with the wall-clock limit.
  const int64_t deadline = NowMs() + int64_t(limits.wallSeconds) * 1000;
  bool timedOut = false;
  std::string buffer(size_t(1) << 16, '\0');
  size_t have = 0, used = 0;
  auto fill = [&]() -> bool {
    for (;;) {
      const int64_t left = deadline - NowMs();
      if (left <= 0) {
        timedOut = true;
        return false;
      }
      pollfd pfd{out.fd, POLLIN, 0};
      const int pr = poll(&pfd, 1, int(std::min<int64_t>(left, 1'000'000)));
      if (pr < 0 && errno == EINTR) continue;
      if (pr == 0) continue;
      const ssize_t k = ::read(out.fd, buffer.data(), buffer.size());
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) return false;
      have = size_t(k);
      used = 0;
      return true;
    }
  };
  auto read = [&](void* to, size_t n) -> bool {
    auto* p = static_cast<char*>(to);
    while (n > 0) {
      if (used == have && !fill()) return false;
      const size_t k = std::min(n, have - used);
      std::memcpy(p, buffer.data() + used, k);
      used += k;
      p += k;
      n -= k;
    }
    return true;
  };
  std::unique_ptr<Workbook> wb;
  std::string refused;
  char tag[2];
  if (read(tag, 2)) {
    if (std::memcmp(tag, "OK", 2) == 0) {
      wb = Workbook::Decode(read);
    } else if (std::memcmp(tag, "ER", 2) == 0) {
      unsigned char len[2];
      if (read(len, 2)) {
        refused.assign(size_t(len[0] | len[1] << 8), '\0');
        if (!read(refused.data(), refused.size())) refused.clear();
      }
    }
  }
  if (timedOut) kill(pid, SIGKILL);
  close(out.fd);  // a reader still writing gets SIGPIPE
  out.fd = -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timedOut)
    return fail("读取工作簿超时（超过 " + std::to_string(limits.wallSeconds) +
                " 秒），工作簿可能已损坏或太大");
  if (WIFSIGNALED(status)) {
    if (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL)
      return fail("读取工作簿超过 CPU 时间上限（" + std::to_string(limits.cpuSeconds) +
                  " 秒），工作簿可能已损坏或太大");
    return fail("读取工作簿的程序意外终止，工作簿可能已损坏");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return fail("读取工作簿的程序意外终止，工作簿可能已损坏");
  if (!refused.empty()) return fail(refused);
  if (!wb) return fail("读取工作簿的程序没有给出完整的结果，工作簿可能已损坏");
  return wb;
}

}  // namespace tl::excel
