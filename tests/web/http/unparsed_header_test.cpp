// The bytes of a request header judged as they come, fed to the parser as a connection feeds
// them: whatever pieces the bytes come in and whatever the parser took of them, each answer is
// the one a reading at once of all the bytes of the header come so far gives, and no byte is
// read twice. The verdicts are Beast's own, where our caps do not say otherwise: its parser
// reading the whole text, with the header that has not ended ended where it stops.
#include "web/http/unparsed_header.h"

#include <optional>
#include <string>
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "web/http/request_parser.h"

namespace kalvora::web {
namespace {

namespace http = boost::beast::http;
using boost::system::error_code;

// How the bytes sent ended: refused (before the parser read them, or by the parser), after
// how many whole headers.
struct Outcome {
  error_code refusal;
  int headers = 0;
  std::string mismatch;  // the first answer unlike that of a reading at once, if any
};

std::string answer_text(const ParseableHeader& answer) {
  return fmt::format("{} bytes, {}", answer.bytes, answer.refusal ? answer.refusal.message() : "not refused");
}

// Feeds `sent` in pieces, each ending at the next of `ends`, to one UnparsedHeader and a parser
// taking what it may have, as a connection does; a request that came with the last one is read
// afresh from its first byte.
Outcome fed(const std::string& sent, const std::vector<std::size_t>& ends) {
  const ConnectionLimits limits;
  UnparsedHeader carried(limits);
  std::optional<RequestParser> parser;
  const auto new_request = [&] {
    carried.restart();
    parser.emplace(limits);
    parser->header_limit(static_cast<std::uint32_t>(limits.max_header_bytes));
  };
  new_request();
  std::string unparsed;
  // Of `unparsed`, the bytes judged already: they are shown blotted out, as line ends without
  // their CR, so that judging one again changes the answer.
  std::size_t judged = 0;
  std::size_t begun = 0;  // of `sent`, where the header being read begins
  std::size_t taken = 0;  // of it, bytes the parser took
  Outcome outcome;
  for (std::size_t from = 0; const std::size_t end : ends) {
    unparsed.append(sent, from, end - from);
    from = end;
    while (!unparsed.empty()) {
      const ParseableHeader got = carried.parseable(std::string(judged, '\n') + unparsed.substr(judged));
      const ParseableHeader at_once = UnparsedHeader(limits).parseable(std::string_view(sent).substr(begun, end - begun));
      if (got.refusal != at_once.refusal || (!got.refusal && taken + got.bytes != at_once.bytes)) {
        outcome.mismatch = fmt::format("after byte {}, {} past the {} taken, where a reading at once gives {}", end,
                                       answer_text(got), taken, answer_text(at_once));
        return outcome;
      }
      if ((outcome.refusal = got.refusal)) return outcome;
      error_code error;
      const std::size_t used = parser->put(boost::asio::buffer(unparsed.data(), got.bytes), error);
      if (error && error != http::error::need_more) {
        outcome.refusal = error;
        return outcome;
      }
      carried.taken(used);
      unparsed.erase(0, used);
      taken += used;
      judged = unparsed.size();
      if (!parser->is_header_done()) break;
      // What follows the blank line is the next request's, not judged yet.
      judged = 0;
      ++outcome.headers;
      begun += taken;
      taken = 0;
      new_request();
    }
  }
  return outcome;
}

// What Beast's parser makes of `sent` read at once, given the header limit the server gives it:
// the refusal, if any, after how many whole headers; a header that has not ended is read with its
// line and then the header ended where the bytes stop, so that its refusal is that of its lines
// as they stand.
Outcome beast_reading(const std::string& sent) {
  const ConnectionLimits limits;
  Outcome outcome;
  for (std::string_view rest = sent; !rest.empty();) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(limits.max_header_bytes));
    error_code error;
    const std::size_t used = parser.put(boost::asio::buffer(rest.data(), rest.size()), error);
    if (error == http::error::need_more) {
      std::string ended(rest);
      ended += ended.ends_with("\r\n") ? "\r\n" : ended.ends_with("\r") ? "\n\r\n" : "\r\n\r\n";
      http::request_parser<http::string_body> reader;
      reader.header_limit(static_cast<std::uint32_t>(limits.max_header_bytes));
      reader.put(boost::asio::buffer(ended), error);
    }
    if (error || !parser.is_header_done()) {
      outcome.refusal = error;
      return outcome;
    }
    ++outcome.headers;
    rest.remove_prefix(used);
  }
  return outcome;
}

// The ways a client may send: whole, a byte at a time, in pieces of 7 bytes, each piece ending
// with a CR (the line end's LF coming apart).
std::vector<std::pair<const char*, std::vector<std::size_t>>> ways_to_send(const std::string& sent) {
  std::vector<std::size_t> bytes, sevens, crs;
  for (std::size_t at = 1; at < sent.size(); ++at) {
    bytes.push_back(at);
    if (at % 7 == 0) sevens.push_back(at);
    if (sent[at - 1] == '\r') crs.push_back(at);
  }
  for (auto* ends : {&bytes, &sevens, &crs}) ends->push_back(sent.size());
  return {{"whole", {sent.size()}}, {"a byte at a time", bytes}, {"in pieces of 7", sevens}, {"cut after each CR", crs}};
}

TEST(UnparsedHeader, EachAnswerIsThatOfTheBytesComeSoFarReadAtOnce) {
  const ConnectionLimits limits;
  const std::string head = "GET /_dash-layout HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  // A value as long as a field may hold with the name "X-Cap".
  const std::string at_cap(limits.max_header_line - 7, 'c');
  std::string blank_folds = head + "X-Blank: v";
  for (int i = 0; i < 3000; ++i) blank_folds += "\r\n ";
  // Where Beast's parser, reading the whole text, says otherwise than we do: what it says, and
  // why we differ.
  struct Departure {
    error_code refusal;
    int headers;
    const char* why;
  };
  // Our caps, which Beast's parser has not.
  const char* const address_cap = "our cap on the address (414)";
  const char* const field_cap = "our cap on one field (431)";
  // A line end without its CR is refused as it comes, under a name of our own; Beast names it
  // after the part of the line it was reading: 400 all the same.
  const char* const lf_alone = "a LF without its CR, refused at once";
  struct Case {
    const char* what;
    std::string sent;
    error_code refusal;
    int headers;
    std::optional<Departure> departure = std::nullopt;
  };
  const std::vector<Case> cases{
      {"ordinary fields", head + "Accept: */*\r\nX-A: 1\r\n\r\n", {}, 1},
      // Beast, the line ended there, finds an address ended by a line end.
      {"a request line without end past its address's cap", "GET /" + std::string(9000, 'a'),
       HeaderError::target_too_long, 0, Departure{http::error::bad_target, 0, address_cap}},
      {"an address past its cap, its line ended", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n",
       HeaderError::target_too_long, 0, Departure{{}, 1, address_cap}},
      {"a request line ended by a LF alone", "GET /_dash-layout HTTP/1.1\n", http::error::bad_line_ending, 0,
       Departure{http::error::bad_version, 0, lf_alone}},
      {"a field ended by a LF alone", head + "X: 1\n", http::error::bad_line_ending, 0,
       Departure{http::error::bad_value, 0, lf_alone}},
      {"a blank line of a LF alone", head + "\n", http::error::bad_line_ending, 0,
       Departure{http::error::bad_field, 0, lf_alone}},
      {"a field without end past its cap", head + "X-Big: " + std::string(9000, 'b'), http::error::header_limit, 0,
       Departure{{}, 0, field_cap}},
      {"a field past its cap, the header ended", head + "X-Big: " + std::string(9000, 'b') + "\r\n\r\n",
       http::error::header_limit, 0, Departure{{}, 1, field_cap}},
      // Its CR is no part of it, come alone or not.
      {"a value at its cap", head + "X-Cap: " + at_cap + "\r\n\r\n", {}, 1},
      {"a value at its cap after spaces", head + "X-Cap:" + std::string(1000, ' ') + at_cap + " \r\n\r\n", {}, 1},
      {"a name with a space, folded", head + "Bad Name: a\r\n b", http::error::bad_field, 0},
      {"a first line without a colon, folded", head + "No-Colon\r\n b", http::error::bad_field, 0},
      {"a control byte in a folded value", head + "X-Fold: a\x01" "b\r\n c", http::error::bad_value, 0},
      // A CR is no line end inside a line: refused as a byte no value holds, as a field's line
      // before the next is judged. Beast, reading the line itself, calls it a line end without its
      // LF: 400 all the same.
      {"a CR alone in a folded value", head + "X-Fold: a\rb\r\n c", http::error::bad_value, 0,
       Departure{http::error::bad_line_ending, 0, "a CR alone, refused as a byte no value holds"}},
      {"a folded value past the parser's cap on one", head + "X-Fold: a\r\n " + std::string(5000, 'f'),
       http::error::header_limit, 0},
      {"two folded lines past the parser's cap on a folded value",
       head + "X-Fold:\r\n " + std::string(3000, 'f') + "\r\n " + std::string(3000, 'g') + "\r\n",
       http::error::header_limit, 0},
      {"a line of text past the parser's cap on a folded value, then a blank folded line",
       head + "X-Fold: " + std::string(5000, 'f') + "\r\n ", http::error::header_limit, 0},
      {"a value wholly on the line after an empty first line", head + "X-Fold:\r\n " + std::string(6000, 'f') + "\r\n\r\n",
       {}, 1},
      {"thousands of blank folded lines", blank_folds, {}, 0},
      {"thousands of blank folded lines, then the header's end", blank_folds + "\r\n\r\n", {}, 1},
      {"a first field beginning with a space", "GET / HTTP/1.1\r\n X: 1\r\n\r\n", http::error::bad_field, 0},
      {"a request that came with the last one", head + "\r\n" + head + "X: 1\r\n\r\n", {}, 2},
      {"a request that came with the last one, its address past its cap",
       head + "\r\nGET /" + std::string(9000, 'a'), HeaderError::target_too_long, 1,
       Departure{http::error::bad_target, 1, address_cap}},
  };
  for (const auto& c : cases) {
    const Outcome beast = beast_reading(c.sent);
    const std::string where = c.departure ? std::string(", where ") + c.departure->why : "";
    EXPECT_EQ(beast.refusal, c.departure ? c.departure->refusal : c.refusal)
        << c.what << where << ": Beast says " << beast.refusal.message();
    EXPECT_EQ(beast.headers, c.departure ? c.departure->headers : c.headers) << c.what << where;
    for (const auto& [how, ends] : ways_to_send(c.sent)) {
      const Outcome outcome = fed(c.sent, ends);
      EXPECT_EQ(outcome.mismatch, "") << c.what << ", " << how;
      EXPECT_EQ(outcome.refusal, c.refusal) << c.what << ", " << how << ": " << outcome.refusal.message();
      EXPECT_EQ(outcome.headers, c.headers) << c.what << ", " << how;
    }
  }
}

}  // namespace
}  // namespace kalvora::web
