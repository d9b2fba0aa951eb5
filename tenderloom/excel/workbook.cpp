#include "tenderloom/excel/workbook.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace tl::excel {

namespace {
const std::string kEmpty;
uint64_t Key(uint32_t row, uint32_t col) {
  return (uint64_t{row} << 16) | col;
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}
// The child process's reply.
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
    for (const auto& [key, text] : wb.SheetAt(i).cells) {
      PutU32(cells, uint32_t(key >> 16));
      PutU32(cells, uint32_t(key & 0xFFFF));
      PutText(cells, text);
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

std::unique_ptr<Workbook> ReadIsolated(
    const std::function<std::unique_ptr<Workbook>(std::string*)>& read, std::string* error) {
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
    std::unique_ptr<Workbook> wb;
    try {
      wb = read(&err);
    } catch (...) {
      err = "damaged workbook";
    }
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
    ssize_t n = ::read(fds[0], buf, sizeof buf);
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
    if (error) *error = "damaged workbook";
    return nullptr;
  }
  return Decode(reply, error);
}

const std::string& Workbook::SheetName(size_t sheet) const {
  return sheet < sheets_.size() ? sheets_[sheet].name : kEmpty;
}

uint32_t Workbook::RowCount(size_t sheet) const {
  return sheet < sheets_.size() ? sheets_[sheet].rows : 0;
}

uint32_t Workbook::ColCount(size_t sheet) const {
  return sheet < sheets_.size() ? sheets_[sheet].cols : 0;
}

const std::string& Workbook::Text(size_t sheet, uint32_t row, uint32_t col) const {
  if (sheet >= sheets_.size() || row == 0 || col == 0 || col > kMaxCols) return kEmpty;
  const auto& cells = sheets_[sheet].cells;
  auto it = cells.find(Key(row, col));
  return it == cells.end() ? kEmpty : it->second;
}

Workbook::Sheet& Workbook::AddSheet(std::string name) {
  sheets_.emplace_back();
  sheets_.back().name = std::move(name);
  return sheets_.back();
}

void Workbook::Put(Sheet& s, uint32_t row, uint32_t col, std::string text) {
  if (text.empty() || row == 0 || col == 0 || row > kMaxRows || col > kMaxCols) return;
  s.cells[Key(row, col)] = std::move(text);
  if (row > s.rows) s.rows = row;
  if (col > s.cols) s.cols = col;
}

WorkbookFormat DetectFormat(std::string_view head) {
  if (head.size() >= 4 && head.substr(0, 4) == std::string_view("PK\x03\x04", 4))
    return WorkbookFormat::Xlsx;
  if (head.size() >= 8 &&
      head.substr(0, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
    return WorkbookFormat::Xls;
  return WorkbookFormat::Unknown;
}

std::unique_ptr<Workbook> OpenWorkbook(const std::string& path, std::string* error) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) {
    if (error) *error = "cannot read " + path;
    return nullptr;
  }
  switch (DetectFormat(bytes)) {
    case WorkbookFormat::Xlsx:
      return ReadXlsx(bytes, error);
    case WorkbookFormat::Xls:
      return ReadXlsFile(path, error);
    case WorkbookFormat::Unknown:
      break;
  }
  if (error) *error = "not an Excel workbook: " + path;
  return nullptr;
}

std::unique_ptr<Workbook> OpenWorkbookBytes(std::string_view bytes, std::string* error) {
  switch (DetectFormat(bytes)) {
    case WorkbookFormat::Xlsx:
      return ReadXlsx(bytes, error);
    case WorkbookFormat::Xls: {
      // freexl reads files only.
      char name[] = "/tmp/tl_xls_XXXXXX";
      int fd = mkstemp(name);
      if (fd < 0) {
        if (error) *error = "cannot create a temporary file";
        return nullptr;
      }
      FILE* f = fdopen(fd, "wb");
      bool ok = f && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
      if (f) ok = (fclose(f) == 0) && ok;
      std::unique_ptr<Workbook> wb;
      if (ok)
        wb = ReadXlsFile(name, error);
      else if (error)
        *error = "cannot write a temporary file";
      std::remove(name);
      return wb;
    }
    case WorkbookFormat::Unknown:
      break;
  }
  if (error) *error = "not an Excel workbook";
  return nullptr;
}

}  // namespace tl::excel
