/*
 * Turns a parsed request into the Request a handler reads, and an answer into the text of its
 * status line and fields; it also gives the server's own refusal answers and writes the one log
 * line of each request. Every field of an answer goes through add_field, which drops a name or
 * value holding a CR or LF, so no field can break into two lines of the head.
 */
#include "web/http/wire.h"

#include <iostream>

#include <boost/beast/http/status.hpp>
#include <fmt/format.h>

namespace kalvora::web {

namespace {

bool holds_line_break(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

void add_field(std::string& head, std::string_view name, std::string_view value) {
  if (holds_line_break(name) || holds_line_break(value)) return;
  head.append(name).append(": ").append(value).append("\r\n");
}

std::string printable(const std::string& text) {
  std::string out;
  // Control bytes (below 0x20, and 0x7f) become \x and two lowercase hex digits, so a tab shows as
  // \x09; every other byte, those above 0x7f too, passes unchanged.
  for (unsigned char c : text) out += c < 0x20 || c == 0x7f ? fmt::format("\\x{:02x}", c) : std::string(1, c);
  return out;
}

}  // namespace

Request request_of(WireRequest& message, std::string path) {
  Request out{std::string(message.method_string()), std::move(path), std::move(message.body()), {}};
  for (const auto& field : message) {
    // A name already present keeps its first value, and each later value is appended after ", ".
    // Names are lowercased first, so "Host: a" then "host: b" become one entry, "host" with "a,
    // b".
    auto [at, added] = out.headers.emplace(lowercase(field.name_string()), std::string(field.value()));
    if (!added) at->second.append(", ").append(field.value());
  }
  return out;
}

std::string head_text(const Response& answer, std::size_t body_bytes, int keep_alive_seconds) {
  const auto status = static_cast<unsigned>(answer.status);
  std::string head = fmt::format("HTTP/1.1 {} {}\r\n", status, boost::beast::http::obsolete_reason(
                                                                  boost::beast::http::int_to_status(status)));
  for (const auto& [name, value] : answer.headers) add_field(head, name, value);
  for (const auto& [name, value] : security_headers()) add_field(head, name, value);
  if (!answer.content_type.empty()) add_field(head, "Content-Type", answer.content_type);
  // A 200 with 5 body bytes gets "Content-Length: 5", for a HEAD request too; 1xx, 204 and 304 get
  // no length field at all.
  const bool bodiless = status < 200 || status == 204 || status == 304;
  if (!bodiless) add_field(head, "Content-Length", std::to_string(body_bytes));
  if (keep_alive_seconds > 0) {
    // Said, so a client does not send a request on a connection we are about to close.
    add_field(head, "Connection", "keep-alive");
    add_field(head, "Keep-Alive", fmt::format("timeout={}", keep_alive_seconds));
  } else {
    add_field(head, "Connection", "close");
  }
  // The blank line ends the head; the body, when sent, follows it directly.
  head += "\r\n";
  return head;
}

Response refusal(int status) {
  switch (status) {
    case 413: return text_response(413, "The request body is larger than this server accepts (see --max-request-mb).");
    case 414: return text_response(414, "The request address is too long.");
    case 431:
      return text_response(431, "The request header, or a chunk size line or trailer of its body, is larger than "
                                "this server accepts.");
    case 501: return text_response(501, "The request body's transfer coding is not one this server applies.");
    case 503: return text_response(503, "The server is stopping.");
    // Any other status, 400 for one, keeps its own code and gets the text "Bad request.".
    default: return text_response(status, "Bad request.");
  }
}

Response over_capacity() {
  Response answer = text_response(503, "The server holds as many connections as it allows; try again in a moment.");
  // Tells the client it may try again after one second.
  answer.headers.emplace_back("Retry-After", "1");
  return answer;
}

Response over_body_budget() {
  Response answer = text_response(503, "The server is reading and computing on as many request bodies as it allows at "
                                       "once; try again in a moment.");
  answer.headers.emplace_back("Retry-After", "1");
  return answer;
}

void log_line(const std::string& method, const std::string& path, int status, double ms, std::string_view why) {
  std::cerr << fmt::format("{} {} {} {:.0f} ms{}{}\n", method.empty() ? "-" : printable(method),
                           path.empty() ? "-" : printable(path), status, ms, why.empty() ? "" : ": ", why)
            << std::flush;
}

}  // namespace kalvora::web
