#pragma once
// One pass over the body of a table's text, by all cores a block at a time, before any field
// is parsed: whether it holds NUL bytes or quotes, and where each record starts, so that the
// columns can be sized once and the records parsed in parallel into their final place. It is
// the only pass over the text before the parse, quoted or not.

#include <cstddef>
#include <string_view>
#include <vector>

#include "table/text_source.h"

namespace kalvora {

struct TextScan {
  bool nul = false;
  // A '"' somewhere: a quoted field may hold line ends, so `starts`, the starts of the lines,
  // are the record starts only if no quoted field does. The parse confirms them record by
  // record (parse_records); quoted_record_starts finds the records in order when they fail.
  bool quoted = false;
  std::vector<std::size_t> starts;
};

// Lines end with LF, CRLF or CR; a line of nothing but blanks (other than the separator) holds
// no record, as the tokenizer skips it.
TextScan scan_body(const TextSource& text, std::size_t begin, char sep);

// Offsets of the records of a text in memory from `begin` on, found by the tokenizer. Throws
// TableReadError when a quoted field runs to the end of the text.
std::vector<std::size_t> quoted_record_starts(std::string_view text, char sep, std::size_t begin);

}  // namespace kalvora
