#pragma once
// Parsing the records of a delimited text, whose starts are known, straight into the columns
// of the table: every value as a double first (ints exact below 2^53, bools as 1/0, missing
// values and text as NaN), with the kinds met per column deciding each column's type after.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "table/field_value.h"
#include "table/table.h"
#include "table/text_source.h"

namespace kalvora {

struct CsvShape {
  char sep = ',';
  std::size_t fields = 0;    // expected fields per record
  std::size_t n_values = 0;  // fields that are values (not the row label)
  bool labelled = false;     // the first field is the row label
  bool quoted = false;       // the text holds quotes: the full tokenizer reads every record
};

using KindMask = std::uint8_t;
constexpr KindMask kind_bit(FieldKind k) { return static_cast<KindMask>(1u << static_cast<unsigned>(k)); }
// An int beyond 2^53, which a double cannot hold exactly: its column is read again.
constexpr KindMask kBigInt = 1u << 7;
constexpr KindMask kBools = kind_bit(FieldKind::True) | kind_bit(FieldKind::False);

// The column type pandas infers from the kinds met in it.
ColumnType type_of(KindMask kinds, std::size_t rows);

// Whether the record starts are known to be right, or are the starts of lines in a quoted text
// that the records read must confirm.
enum class StartsAre { records, lines };

// Parses every record into `columns` (one array of rows doubles per value column) and, for a
// labelled text, `labels`; returns the kinds met per column. Throws TableReadError for a
// record longer than the header. With starts of lines, each record read must end where the
// next line it was given starts; when one does not (a quoted field holds a line end), nothing
// is thrown, whatever else the misread records hold, and nothing comes back: the records must
// then be found in order and parsed again.
std::optional<std::vector<KindMask>> parse_records(const TextSource& text, const CsvShape& shape,
                                                   const std::vector<std::size_t>& starts,
                                                   const std::vector<double*>& columns,
                                                   std::vector<std::string>& labels, StartsAre starts_are);

// Fills the given columns (text, or ints too large for a double; already sized and typed)
// from their raw fields in a second pass over the records. A column marked in `labels` (one mark
// per value column) keeps every field as written, only an empty one missing.
void reread_columns(const TextSource& text, const CsvShape& shape, const std::vector<std::size_t>& starts,
                    const std::vector<std::size_t>& slow, const std::vector<KindMask>& kinds,
                    const std::vector<char>& labels, std::vector<Column>& data);

}  // namespace kalvora
