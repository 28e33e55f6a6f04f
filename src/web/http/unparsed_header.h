#pragma once
// The bytes of a request header still arriving, read before Beast's parser reads them. Given
// part of a request line or of a field, the parser reads no further field until the whole
// header has come: fields arriving meanwhile would go uncounted, and a line that never ends
// would wait for the header's deadline. So it is given no part of a line it cannot finish,
// and what the lines it is not given already show is judged here: a line end without its CR,
// a line the parser would refuse, or an address or a field that has passed its cap however it
// goes on, are refused at once, with the status the finished line would get. A client may send
// its header a byte at a time: each byte is judged once, when it comes, never again however
// long the line it belongs to grows.

#include <cstddef>
#include <string_view>
#include <type_traits>

#include <boost/system/error_code.hpp>

#include "web/http/limits.h"

namespace kalvora::web {

// A refusal Beast's errors have no kind for: an address too long (414, where a header or a
// field too long is 431).
enum class HeaderError { target_too_long = 1 };
boost::system::error_code make_error_code(HeaderError error);

struct ParseableHeader {
  std::size_t bytes = 0;             // to give the parser
  boost::system::error_code refusal;  // when the header is refused before the parser reads more
};

// One request's header as it arrives, between the reads that bring it and the parser that takes
// it: what it has shown so far is kept, so each byte is looked at once.
class UnparsedHeader {
 public:
  explicit UnparsedHeader(const ConnectionLimits& limits)
      : max_target_(limits.max_target), max_line_(limits.max_header_line) {}

  // A new request's header begins with the first of the bytes not parsed yet: those of a
  // request that came with the last one are read afresh.
  void restart() { *this = UnparsedHeader(max_target_, max_line_); }

  // Of `unparsed`, the bytes of the header come so far and not yet parsed (those of the last
  // call, less what the parser took since, then those that came after them), what the parser is
  // to be given: the request line once it has ended; then each field through the first byte of
  // the line after it, which says whether the field goes on there (a line beginning with a space
  // or a tab continues it, folded), so a field held is one still arriving, folded lines and all;
  // or the header through its blank line. Refused: a line ending with a LF alone, the blank line
  // too (400, bad_line_ending); an address longer than `max_target` (HeaderError); of a field
  // held, a line followed by another that the parser refuses (400, bad_field or bad_value: it
  // would have read that line as it came, were the field not held), or a name and value that,
  // as the parser will read them, already pass `max_header_line`, or a folded value past the
  // parser's own cap on one (431, header_limit).
  ParseableHeader parseable(std::string_view unparsed);

  // The parser took `bytes` from the front of what it was given: the request line and whole
  // fields, never any of the field held.
  void taken(std::size_t bytes) {
    scanned_ -= bytes;
    given_ -= bytes;
  }

 private:
  // Of the line of a field's value arriving, the length of its text so far: trimmed of spaces
  // and tabs, and of the CR that may be the first half of its line end.
  struct LineText {
    std::size_t text = 0;         // through its last byte other than a space or a tab
    std::size_t before_last = 0;  // `text` before that byte came
    std::size_t blanks = 0;       // spaces and tabs after it
  };

  // What a field still arriving (its first line, then the lines folded into it, the last perhaps
  // unfinished) has shown so far, as the parser will read it.
  struct Field {
    std::size_t bytes = 0;
    bool first_line = true;   // its first line has not ended
    bool colon = false;       // its first line has had its ':': the value follows
    std::size_t name = 0;     // bytes before the first ':', CR or LF
    bool name_ended = false;
    bool bad_name = false;    // not a name of token characters, or none before a ':'
    // Its value: the text of its lines ended, those left empty skipped, joined by one space.
    std::size_t value = 0;
    // A line with text had another after it, so the parser will join them in its buffer for
    // folded values, which has a cap of its own.
    bool folded = false;
    LineText line;            // the line arriving
    bool line_bad = false;    // it holds a byte the parser refuses in a value
    // The last line ended, known once another line follows it in the field.
    bool ended_with_text = false;
    boost::system::error_code ended_refusal;
    boost::system::error_code refusal;  // of its lines followed by another
  };

  enum class Stage { request_line, fields, ended };

  UnparsedHeader(std::size_t max_target, std::size_t max_line) : max_target_(max_target), max_line_(max_line) {}

  void judge(char c);
  void request_line_byte(char c);
  void field_byte(char c);
  void begin_line(char c);
  void name_byte(char c);
  void value_byte(char c);
  void end_line();
  boost::system::error_code held_field_refusal() const;

  std::size_t max_target_;
  std::size_t max_line_;

  Stage stage_ = Stage::request_line;
  std::size_t scanned_ = 0;  // of the bytes not yet parsed, those judged
  std::size_t given_ = 0;    // of them, those the parser may take
  boost::system::error_code refusal_;  // of a line end or the address: no byte to come undoes it
  bool after_cr_ = false;    // the last byte judged is a CR
  // The request line's address: after the method's space, up to a space or a control character.
  bool spaced_ = false;
  bool address_ended_ = false;
  std::size_t address_ = 0;
  bool line_start_ = false;  // the next byte begins a line of the fields
  bool held_ = false;        // a field has begun: the one held, the last begun
  Field field_;
};

}  // namespace kalvora::web

template <>
struct boost::system::is_error_code_enum<kalvora::web::HeaderError> : std::true_type {};
