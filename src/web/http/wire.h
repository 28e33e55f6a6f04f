#pragma once
// Requests and answers as they travel: a parsed HTTP message into the Request a handler reads,
// an answer into the head of its HTTP message, and the one log line of each request.

#include <cstddef>
#include <string>
#include <string_view>

#include <boost/beast/http/message.hpp>

#include "web/http/arrived_body.h"
#include "web/http/http.h"

namespace kalvora::web {

using WireRequest = boost::beast::http::request<ArrivedBody>;

// The request as handlers see it: `path` (see target_path), field names in lower case, a field
// sent more than once as its values joined by ", " (what HTTP says repeated fields mean, so
// two Host or Origin fields are seen as such rather than one of them deciding), the body moved
// out of `message`.
Request request_of(WireRequest& message, std::string path);

// The status line and fields of `answer`, ending with the blank line. Every answer carries
// security_headers(): this is the one place they are added. `body_bytes` is the length of the
// body the answer has (also for a HEAD request, which is sent without it); answers that have
// no body by definition (1xx, 204, 304) get no Content-Length. `keep_alive_seconds` is how long
// the connection stays open for another request; 0 closes it after this answer. A field
// holding a line break is left out rather than sent.
std::string head_text(const Response& answer, std::size_t body_bytes, int keep_alive_seconds);

// The text of the server's own refusals, answered before a request reaches the handler.
Response refusal(int status);
// 503 to a connection the caps leave no room (client_table.h), with the time after which the
// client may try again.
Response over_capacity();
// 503 to a request whose body the budget of bodies held at once leaves no room (body_budget.h),
// with the time after which the client may try again.
Response over_body_budget();

// "METHOD PATH STATUS N ms" on stderr, then ": why" when given; "-" for a method or path not
// read, control characters of the path as \xNN.
void log_line(const std::string& method, const std::string& path, int status, double ms, std::string_view why = {});

}  // namespace kalvora::web
