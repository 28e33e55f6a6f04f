#pragma once
// Where each record of a delimited text starts, found before any field is parsed so that the
// columns can be sized once and the records parsed by all cores into their final place.

#include <cstddef>
#include <string_view>
#include <vector>

namespace kalvora {

// What the body of a text holds that decides how it may be cut.
struct TextTraits {
  bool quoted = false;   // a '"' somewhere: records may span lines, so they are found in order
  bool has_cr = false;   // a carriage return somewhere: CR and CRLF line ends are looked for
};

TextTraits text_traits(std::string_view text, std::size_t begin);

// Offsets of the records from `begin` on (blank lines skipped, as the tokenizer does).
// Throws TableReadError when a quoted field runs to the end of the text.
std::vector<std::size_t> record_starts(std::string_view text, char sep, std::size_t begin, const TextTraits& traits);

}  // namespace kalvora
