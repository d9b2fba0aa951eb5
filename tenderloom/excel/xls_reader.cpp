// The .xls (BIFF) reader over freexl. freexl hands out texts in UTF-8. It runs isolated (see
// ReadIsolated): freexl corrupts its stack on some damaged files.
#include <freexl.h>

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

}  // namespace

std::unique_ptr<Workbook> ReadXlsFile(const std::string& path, std::string* error) {
  return ReadIsolated([&](std::string* e) { return ReadXlsDirect(path, e); }, error);
}

}  // namespace tl::excel
