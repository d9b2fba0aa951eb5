// The .xls (BIFF) reader over freexl. freexl hands out texts in UTF-8.
//
// freexl corrupts memory on some damaged files (found by fuzzing: a stack buffer underflow in its
// text conversion while opening). A workbook is an outside file, so freexl runs in a child
// process: the child reads the workbook and sends it back through a pipe in a small format of
// our own, and a child that crashes or hangs only costs an error message.
#include <fcntl.h>
#include <freexl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tenderloom/base/number_text.h"
#include "tenderloom/excel/workbook.h"

namespace tl::excel {

namespace {
struct Handle {
  const void* h = nullptr;
  ~Handle() {
    if (h) freexl_close(h);
  }
};
}  // namespace

namespace {

std::unique_ptr<Workbook> ReadXlsDirect(const std::string& path, std::string* error) {
  Handle xls;
  if (freexl_open(path.c_str(), &xls.h) != FREEXL_OK || !xls.h) {
    if (error) *error = "damaged workbook: " + path;
    return nullptr;
  }
  unsigned int count = 0;
  if (freexl_get_info(xls.h, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) {
    if (error) *error = "damaged workbook: " + path;
    return nullptr;
  }
  if (count > kMaxSheets) {
    if (error) *error = "too many worksheets";
    return nullptr;
  }
  auto wb = std::make_unique<Workbook>();
  size_t budget = kMaxCells;
  for (unsigned int i = 0; i < count; ++i) {
    const char* name = nullptr;
    if (freexl_get_worksheet_name(xls.h, static_cast<unsigned short>(i), &name) != FREEXL_OK) {
      if (error) *error = "damaged workbook: " + path;
      return nullptr;
    }
    auto& sheet = wb->AddSheet(name ? name : "");
    if (freexl_select_active_worksheet(xls.h, static_cast<unsigned short>(i)) != FREEXL_OK) {
      if (error) *error = "damaged workbook: " + path;
      return nullptr;
    }
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_worksheet_dimensions(xls.h, &rows, &cols) != FREEXL_OK) {
      if (error) *error = "damaged workbook: " + path;
      return nullptr;
    }
    if (rows > kMaxRows || cols > kMaxCols || size_t{rows} * cols > budget) {
      if (error) *error = "worksheet too large";
      return nullptr;
    }
    budget -= size_t{rows} * cols;
    for (unsigned int r = 0; r < rows; ++r)
      for (unsigned short c = 0; c < cols; ++c) {
        FreeXL_CellValue v{};
        if (freexl_get_cell_value(xls.h, r, c, &v) != FREEXL_OK) continue;
        std::string text;
        switch (v.type) {
          case FREEXL_CELL_INT:
            text = IntToStr(v.value.int_value);
            break;
          case FREEXL_CELL_DOUBLE:
            text = FloatToStr(v.value.double_value);
            break;
          case FREEXL_CELL_TEXT:
          case FREEXL_CELL_SST_TEXT:
          case FREEXL_CELL_DATE:
          case FREEXL_CELL_DATETIME:
          case FREEXL_CELL_TIME:
            if (v.value.text_value) text = v.value.text_value;
            break;
          default:
            break;
        }
        Workbook::Put(sheet, r + 1, static_cast<uint32_t>(c) + 1, std::move(text));
      }
  }
  return wb;
}

// ---- the child process and its reply ----
// Reply: "OK" then u32 sheet count, per sheet: name (u32 length, bytes), u32 cell count, per cell
// u32 row, u32 column, text (u32 length, bytes); or "ER" and the error text. Little-endian.

void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

void PutText(std::string& out, const std::string& s) {
  PutU32(out, uint32_t(s.size()));
  out += s;
}

std::string Encode(const Workbook& wb) {
  std::string out = "OK";
  PutU32(out, uint32_t(wb.SheetCount()));
  for (size_t i = 0; i < wb.SheetCount(); ++i) {
    PutText(out, wb.SheetName(i));
    std::string cells;
    uint32_t n = 0;
    for (uint32_t r = 1; r <= wb.RowCount(i); ++r)
      for (uint32_t c = 1; c <= wb.ColCount(i); ++c) {
        const std::string& t = wb.Text(i, r, c);
        if (t.empty()) continue;
        PutU32(cells, r);
        PutU32(cells, c);
        PutText(cells, t);
        ++n;
      }
    PutU32(out, n);
    out += cells;
  }
  return out;
}

struct Cursor {
  std::string_view in;
  bool ok = true;
  uint32_t U32() {
    if (in.size() < 4) {
      ok = false;
      return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(in[size_t(i)])) << (8 * i);
    in.remove_prefix(4);
    return v;
  }
  std::string Text() {
    uint32_t n = U32();
    if (!ok || n > in.size()) {
      ok = false;
      return {};
    }
    std::string s(in.substr(0, n));
    in.remove_prefix(n);
    return s;
  }
};

std::unique_ptr<Workbook> Decode(std::string_view bytes, std::string* error) {
  if (bytes.substr(0, 2) == "ER") {
    if (error) *error = std::string(bytes.substr(2));
    return nullptr;
  }
  Cursor cur{bytes.substr(std::min<size_t>(2, bytes.size()))};
  auto wb = std::make_unique<Workbook>();
  uint32_t sheets = bytes.substr(0, 2) == "OK" ? cur.U32() : (cur.ok = false, 0);
  for (uint32_t i = 0; cur.ok && i < sheets && i < kMaxSheets; ++i) {
    auto& sheet = wb->AddSheet(cur.Text());
    uint32_t n = cur.U32();
    for (uint32_t k = 0; cur.ok && k < n; ++k) {
      uint32_t r = cur.U32(), c = cur.U32();
      std::string t = cur.Text();
      if (cur.ok) Workbook::Put(sheet, r, c, std::move(t));
    }
  }
  if (!cur.ok) {
    if (error) *error = "damaged workbook";
    return nullptr;
  }
  return wb;
}

bool WriteAll(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace

std::unique_ptr<Workbook> ReadXlsFile(const std::string& path, std::string* error) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    if (error) *error = "cannot start the workbook reader";
    return nullptr;
  }
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    if (error) *error = "cannot start the workbook reader";
    return nullptr;
  }
  if (pid == 0) {
    close(fds[0]);
    std::string err;
    auto wb = ReadXlsDirect(path, &err);
    WriteAll(fds[1], wb ? Encode(*wb) : "ER" + err);
    _exit(0);
  }
  close(fds[1]);
  std::string reply;
  char buf[65536];
  // A hostile file must not hang the program: the child gets a generous time limit.
  constexpr int kTimeoutMs = 60'000;
  bool timedOut = false;
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    int pr = poll(&p, 1, kTimeoutMs);
    if (pr < 0 && errno == EINTR) continue;
    if (pr == 0) {
      timedOut = true;
      break;
    }
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    reply.append(buf, size_t(n));
  }
  close(fds[0]);
  if (timedOut) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    if (error) *error = "damaged workbook: " + path;
    return nullptr;
  }
  return Decode(reply, error);
}

}  // namespace tl::excel
