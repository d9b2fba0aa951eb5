// tl_workbook_reader: the reader process of OpenWorkbook. Reads the workbook file from its
// standard input and writes to its standard output either "OK" and the encoded workbook or
// "ER", a 16-bit length and the reason (UTF-8). It limits its own address space and CPU time
// (--memory BYTES, --cpu SECONDS) before it reads anything, and ends with the process that started
// it (--parent PID): a program that is killed leaves no reader behind working on its file.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "tenderloom/excel/workbook.h"

namespace {

std::string gOutOfMemory;  // made before reading: no allocation is possible when it is needed

bool WriteAll(const char* p, size_t n) {
  while (n > 0) {
    ssize_t k = write(1, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= size_t(k);
  }
  return true;
}

void Refuse(const std::string& why) {
  const size_t n = std::min<size_t>(why.size(), 65535);
  const char head[4] = {'E', 'R', char(n & 0xFF), char(n >> 8)};
  WriteAll(head, 4);
  WriteAll(why.data(), n);
}

// Out of memory: say so and stop (nothing of a reply has been written while reading).
void OutOfMemory() {
  Refuse(gOutOfMemory);
  _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t memory = 0, cpu = 0;
  long parent = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--memory") == 0) memory = std::strtoull(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--cpu") == 0) cpu = std::strtoull(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--parent") == 0) parent = std::strtol(argv[i + 1], nullptr, 10);
  }
  // Killed with the program that started it, or it would read on up to its wall-clock limit for
  // nobody. The signal only covers a parent alive when it is asked for: one that died before is
  // seen as a new parent, and the reader ends at once.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (parent > 0 && getppid() != pid_t(parent)) _exit(1);
  rlimit core{0, 0};
  setrlimit(RLIMIT_CORE, &core);
  // AddressSanitizer reserves terabytes of address space for its shadow memory: a build with it
  // (a sanitizer test run) keeps only the CPU limit.
#if defined(__SANITIZE_ADDRESS__)
  memory = 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  memory = 0;
#endif
#endif
  if (memory) {
    gOutOfMemory = "工作簿太大，读取时超出内存上限（" + std::to_string(memory >> 20) + " MB）";
    rlimit as{memory, memory};
    setrlimit(RLIMIT_AS, &as);
  }
  if (cpu) {
    rlimit c{cpu, cpu + 1};
    setrlimit(RLIMIT_CPU, &c);
  }
  if (gOutOfMemory.empty()) gOutOfMemory = "工作簿太大，读取时内存不足";
  std::set_new_handler(OutOfMemory);

  std::string bytes;
  char buf[65536];
  for (;;) {
    ssize_t k = read(0, buf, sizeof buf);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) {
      Refuse("文件不能读取");
      return 0;
    }
    if (k == 0) break;
    if (bytes.size() + size_t(k) > tl::excel::kMaxFileBytes) {
      Refuse("文件超过 " + std::to_string(tl::excel::kMaxFileBytes >> 20) +
             " MB，不能作为工作簿读取");
      return 0;
    }
    bytes.append(buf, size_t(k));
  }
  std::string error;
  std::unique_ptr<tl::excel::Workbook> wb;
  try {
    wb = tl::excel::ReadWorkbookBytes(bytes, &error);
  } catch (...) {
    error = "工作簿已损坏";
  }
  if (!wb) {
    Refuse(error.empty() ? "工作簿已损坏" : error);
    return 0;
  }
  bytes = std::string();
  if (!WriteAll("OK", 2)) return 1;
  return wb->EncodeTo(WriteAll) ? 0 : 1;
}
