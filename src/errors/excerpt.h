#pragma once
// What a message shows of a text of any size: a value the page sent (tens of megabytes in a
// hostile request), or a label read from a file. A message that held it whole would send it back
// to the page and carry it into the log, each copy costing the server its size again; it shows
// the text's beginning and says how long it is.

#include <cstddef>
#include <string>
#include <string_view>

namespace kalvora {

// Bytes of a text a message shows: more than any label or choice of real data takes.
inline constexpr std::size_t excerpt_bytes = 100;

// Where the UTF-8 character that byte `at` of `text` belongs to begins: a text cut there ends
// with whole characters.
inline std::size_t character_start(std::string_view text, std::size_t at) {
  while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

// The excerpt of a text of `length` bytes beginning with `beginning` (more than `most` bytes of
// it): the first `most` bytes, cut where a character begins, "..." and the length.
inline std::string excerpt_of(std::string_view beginning, std::size_t length, std::size_t most) {
  return std::string(beginning.substr(0, character_start(beginning, most))) + "... (" + std::to_string(length) +
         " bytes)";
}

// `text` as it is when it has at most `most` bytes; otherwise its excerpt:
// "abcabc... (60000000 bytes)".
inline std::string text_excerpt(std::string_view text, std::size_t most = excerpt_bytes) {
  return text.size() <= most ? std::string(text) : excerpt_of(text, text.size(), most);
}

}  // namespace kalvora
