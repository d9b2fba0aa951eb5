// The .xlsx reader over liborcus's spreadsheet model.
#include <ixion/address.hpp>
#include <ixion/cell_access.hpp>
#include <ixion/model_context.hpp>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/document.hpp>
#include <orcus/spreadsheet/factory.hpp>
#include <orcus/spreadsheet/sheet.hpp>

#include "tenderloom/base/number_text.h"
#include "tenderloom/excel/workbook.h"

namespace tl::excel {

namespace {

// One cell as the import reads it: its text when it holds text, else its value as text.
std::string CellText(const ixion::model_context& cxt, const ixion::abs_address_t& addr) {
  ixion::cell_access ca = cxt.get_cell_access(addr);
  switch (ca.get_value_type()) {
    case ixion::cell_value_t::string:
      return std::string(ca.get_string_value());
    case ixion::cell_value_t::numeric:
      return FloatToStr(ca.get_numeric_value());
    case ixion::cell_value_t::boolean:
      return ca.get_boolean_value() ? "TRUE" : "FALSE";
    default:
      return {};
  }
}

std::unique_ptr<Workbook> ReadXlsxDirect(std::string_view bytes, std::string* error) {
  try {
    orcus::spreadsheet::range_size_t size{static_cast<orcus::spreadsheet::row_t>(kMaxRows),
                                          static_cast<orcus::spreadsheet::col_t>(kMaxCols)};
    orcus::spreadsheet::document doc(size);
    orcus::spreadsheet::import_factory factory(doc);
    orcus::orcus_xlsx reader(&factory);
    reader.read_stream(bytes);

    size_t count = doc.get_sheet_count();
    if (count > kMaxSheets) {
      if (error) *error = "too many worksheets";
      return nullptr;
    }
    auto wb = std::make_unique<Workbook>();
    const ixion::model_context& cxt = doc.get_model_context();
    size_t budget = kMaxCells;  // cells visited over the whole workbook
    for (size_t i = 0; i < count; ++i) {
      auto& sheet = wb->AddSheet(std::string(doc.get_sheet_name(static_cast<ixion::sheet_t>(i))));
      const auto* sh = doc.get_sheet(static_cast<orcus::spreadsheet::sheet_t>(i));
      if (!sh) continue;
      ixion::abs_range_t range = sh->get_data_range();
      if (!range.valid() || range.last.row < 0 || range.last.column < 0) continue;
      size_t rows = static_cast<size_t>(range.last.row) + 1;
      size_t cols = static_cast<size_t>(range.last.column) + 1;
      if (rows > kMaxRows || cols > kMaxCols || rows * cols > budget) {
        if (error) *error = "worksheet too large";
        return nullptr;
      }
      budget -= rows * cols;
      for (size_t r = 0; r < rows; ++r)
        for (size_t c = 0; c < cols; ++c) {
          ixion::abs_address_t addr(static_cast<ixion::sheet_t>(i), static_cast<ixion::row_t>(r),
                                    static_cast<ixion::col_t>(c));
          std::string text;
          try {
            text = CellText(cxt, addr);
          } catch (const std::exception&) {
            // A formula without a cached result reads as empty.
          }
          Workbook::Put(sheet, static_cast<uint32_t>(r + 1), static_cast<uint32_t>(c + 1),
                        std::move(text));
        }
    }
    return wb;
  } catch (const std::exception& e) {
    if (error) *error = std::string("damaged workbook: ") + e.what();
  } catch (...) {
    if (error) *error = "damaged workbook";
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<Workbook> ReadXlsx(std::string_view bytes, std::string* error) {
  return ReadIsolated([&](std::string* e) { return ReadXlsxDirect(bytes, e); }, error);
}

}  // namespace tl::excel
