// The workbook reader ends with the program that started it: a reader whose parent is killed, or
// whose parent was gone before the reader could ask to follow it, does not read on up to its
// limits. The reader is kept busy by a standard input that never ends (the test holds the
// pipe's writing end), so only its parent's death can end it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "tenderloom/excel/workbook.h"

namespace tl::excel {
namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Starts `argv[0]` with fd 0 and fd 3 on `input` and fd 1 on `output`; its pid.
pid_t Spawn(const std::vector<std::string>& args, int input, int output) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input, 0);
  posix_spawn_file_actions_adddup2(&actions, input, 3);
  posix_spawn_file_actions_adddup2(&actions, output, 1);
  pid_t pid = -1;
  char* envp[] = {nullptr};
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// How the process `pid` (a child of ours) ended, waited for at most `ms`: "killed" (SIGKILL),
// "exited <code>", or "still running" (then it is killed and reaped, so no test leaves a reader
// behind).
std::string EndWithin(pid_t pid, int ms) {
  Fd watch{int(::syscall(SYS_pidfd_open, pid, 0))};
  EXPECT_GE(watch.fd, 0) << "pidfd_open";
  pollfd p{watch.fd, POLLIN, 0};
  int rc;
  while ((rc = ::poll(&p, 1, ms)) < 0 && errno == EINTR) {
  }
  if (rc != 1) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (rc != 1) return "still running";
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return "killed";
  if (WIFEXITED(status)) return "exited " + std::to_string(WEXITSTATUS(status));
  return "ended otherwise";
}

// Waits (at most 5 s) until nothing written into the pipe of `readEnd` is left unread.
bool Drained(int readEnd) {
  for (int i = 0; i < 5000; ++i) {
    int pending = -1;
    if (::ioctl(readEnd, FIONREAD, &pending) == 0 && pending == 0) return true;
    ::poll(nullptr, 0, 1);
  }
  return false;
}

TEST(WorkbookReaderProcess, EndsWithinASecondOfItsParentsDeath) {
  const std::string reader = WorkbookReaderPath();
  ASSERT_EQ(::access(reader.c_str(), X_OK), 0) << reader;
  // The orphaned reader comes to us, so it can be watched to its end and reaped.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  struct Unreap {
    ~Unreap() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
  } unreap;
  int in[2], out[2];
  ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  Fd inRead{in[0]}, inWrite{in[1]}, outRead{out[0]}, outWrite{out[1]};

  // A parent process (a shell) starts the reader as the program does, naming itself, says the
  // reader's pid and waits for it; the parent is then killed.
  const pid_t parent =
      Spawn({"/bin/sh", "-c",
             "\"$0\" --memory 0 --cpu 0 --parent $$ <&3 3<&- >/dev/null & echo $!; exec 3<&-; wait",
             reader},
            inRead.fd, outWrite.fd);
  ASSERT_GT(parent, 0);
  ::close(outWrite.fd);
  outWrite.fd = -1;
  std::string line;
  char c;
  while (::read(outRead.fd, &c, 1) == 1 && c != '\n') line += c;
  const pid_t child = pid_t(std::atol(line.c_str()));
  ASSERT_GT(child, 0) << "the parent did not start the reader: \"" << line << "\"";
  // The reader reads its input only after it has asked for the signal: once a byte written into
  // the input is taken, the parent can die without the race below.
  ASSERT_EQ(::write(inWrite.fd, "x", 1), 1);
  ASSERT_TRUE(Drained(inRead.fd)) << "the reader never read its input";
  ASSERT_EQ(::kill(parent, SIGKILL), 0);
  ASSERT_EQ(::waitpid(parent, nullptr, 0), parent);
  EXPECT_EQ(EndWithin(child, 1000), "killed") << "the reader outlived its parent by a second";

  // The race: a reader whose parent died before it asked for the signal finds another parent
  // than the one it was told of, and ends at once. The dead shell stands for that parent.
  Fd nowhere{::open("/dev/null", O_WRONLY | O_CLOEXEC)};
  const pid_t orphan =
      Spawn({reader, "--memory", "0", "--cpu", "0", "--parent", std::to_string(parent)}, inRead.fd,
            nowhere.fd);
  ASSERT_GT(orphan, 0);
  EXPECT_EQ(EndWithin(orphan, 1000), "exited 1") << "the reader read on for a parent already gone";
}

}  // namespace
}  // namespace tl::excel
