/*
 * Builds the demo glycosite rows from glycoform names and writes them to a workbook.
 * glycosite_rows splits each name on "_", keeps one row per distinct gene and peptide, and drops
 * some rows at random. write_glycosite_workbook writes the rows with libxlsxwriter into a
 * temporary file beside the target, then hands that file to put_in_place.
 */
#include "demo/glycosite_workbook.h"

#include <charconv>
#include <filesystem>
#include <set>
#include <stdexcept>

#include <xlsxwriter.h>

#include "demo/file_in_place.h"

namespace kalvora::demo {

namespace {

// Probability that a distinct gene and peptide pair is left out of the rows.
constexpr double left_out_share = 0.2;

// Splits on every "_". For example, "A_1_B" gives {"A", "1", "B"}, a name without "_" gives one
// part, and a trailing "_" gives an empty last part.
std::vector<std::string> fields(const std::string& name) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = name.find('_', start)) != std::string::npos; start = end + 1)
    parts.push_back(name.substr(start, end - start));
  parts.push_back(name.substr(start));
  return parts;
}

// Writes every row or says which part failed; the workbook is only complete once closed.
void fill(lxw_worksheet* sheet, const std::vector<GlycositeRow>& rows) {
  worksheet_write_string(sheet, 0, 0, "Glycosites of the Kalvora demo glycoforms (generated; not a published data set)",
                         nullptr);
  const char* header[] = {"Gene names", "Glycosite-containing peptides", "Glycosite", "Glycosites in peptide"};
  for (lxw_col_t c = 0; c < 4; ++c) worksheet_write_string(sheet, 1, c, header[c], nullptr);
  // Data starts on the third row, below the title row and the header row.
  lxw_row_t r = 2;
  for (const GlycositeRow& row : rows) {
    worksheet_write_string(sheet, r, 0, row.gene.c_str(), nullptr);
    worksheet_write_string(sheet, r, 1, row.peptide.c_str(), nullptr);
    worksheet_write_number(sheet, r, 2, static_cast<double>(row.site), nullptr);
    worksheet_write_number(sheet, r, 3, row.sites, nullptr);
    ++r;
  }
}

template <typename Number>
bool parsed(const std::string& text, Number& value) {
  // Succeeds only when the whole text is consumed, so "12x" and an empty string both fail and the
  // name is skipped.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::vector<GlycositeRow> glycosite_rows(const std::vector<std::string>& glycoforms, Random& random) {
  std::vector<GlycositeRow> rows;
  std::set<std::pair<std::string, std::string>> seen;
  for (const std::string& name : glycoforms) {
    std::vector<std::string> part = fields(name);
    GlycositeRow row;
    // Field 4 is the site position and field 3 is the site count, in the order the names use.
    if (part.size() != 6 || !parsed(part[4], row.site) || !parsed(part[3], row.sites)) continue;
    // The duplicate check runs before the random draw. A repeated pair therefore never consumes a
    // draw, and a pair that was left out stays in seen, so its later glycoforms are dropped too.
    if (!seen.emplace(part[0], part[2]).second || random.chance(left_out_share)) continue;
    row.gene = std::move(part[0]);
    row.peptide = std::move(part[2]);
    rows.push_back(std::move(row));
  }
  return rows;
}

void write_glycosite_workbook(const std::vector<GlycositeRow>& rows, const std::string& path) {
  // Written beside the target and renamed over it, so no reader sees half a workbook.
  const std::string temporary = path + ".tmp";
  lxw_workbook* workbook = workbook_new(temporary.c_str());
  if (!workbook) throw std::runtime_error("cannot create the workbook " + temporary);
  // A fixed creation date (the demo data's own), so the same rows give the same bytes.
  lxw_doc_properties properties{};
  properties.created = 1628640000;  // 2021-08-11 00:00:00 UTC
  workbook_set_properties(workbook, &properties);
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, std::string(glycosite_sheet).c_str());
  if (sheet) fill(sheet, rows);
  // The workbook is closed even when the sheet could not be added, so its handle is always
  // released before any throw.
  const lxw_error closed = workbook_close(workbook);
  if (!sheet || closed != LXW_NO_ERROR) {
    std::error_code ignored;
    // Removes the partial temporary file. Errors from the removal are ignored so that the thrown
    // error reports the write failure.
    std::filesystem::remove(temporary, ignored);
    throw std::runtime_error("cannot write the workbook " + path + ": " +
                             (sheet ? lxw_strerror(closed) : "the sheet could not be added"));
  }
  put_in_place(temporary, path);
}

}  // namespace kalvora::demo
