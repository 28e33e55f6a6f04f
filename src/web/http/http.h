#pragma once
// Plain request and response values, so the Dash protocol can be answered (and tested)
// without a socket; server.h carries them over HTTP.

#include <cctype>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kalvora::web {

// `text` with its ASCII letters in lower case, as header names and host names compare.
inline std::string lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

struct Request {
  std::string method;  // "GET", "POST", ...
  std::string path;    // decoded, without the query
  std::string body;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string header(const std::string& lower_name) const {
    auto it = headers.find(lower_name);
    return it == headers.end() ? std::string() : it->second;
  }
};

struct Response;

// An answer that cannot be computed yet: it waits for something going elsewhere (a run another
// request started) and is computed once that has ended. The connection holds no worker while it
// waits, and a client that goes stops the wait.
struct Deferred {
  // Registers `ready`, called once from any thread when the answer can be computed (at once, on
  // the caller's thread, when it already can); returns what drops the registration when the
  // client goes before that.
  std::function<std::function<void()>(std::function<void()> ready)> watch;
  // Computes the answer on a worker. `waited` is false when the server let it not wait (too many
  // answers of its client, or of all, wait already): it answers with what is there now.
  std::function<Response(bool waited)> answer;
  // What the answer keeps while it waits (its request's values), in bytes of their text: the
  // server lets wait only answers that keep little (ServerLimits::max_waiting_bytes).
  std::size_t keeps = 0;
};

struct Response {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // Set instead of the rest when the answer must wait (see Deferred).
  std::shared_ptr<Deferred> later = nullptr;
  std::string header(const std::string& name) const {
    for (const auto& [k, v] : headers)
      if (k == name) return v;
    return {};
  }
};

// The renderer accepts the charset form.
inline const std::string json_content_type = "application/json; charset=utf-8";

// Carried by every answer, the server's own refusals included (wire.h adds them): the browser
// must not guess other types than the one given, and no other site may show the page in a
// frame (where it could lead the user's clicks).
inline const std::vector<std::pair<std::string, std::string>>& security_headers() {
  static const std::vector<std::pair<std::string, std::string>> headers{
      {"X-Content-Type-Options", "nosniff"},
      {"X-Frame-Options", "DENY"},
      {"Content-Security-Policy", "frame-ancestors 'none'"},
  };
  return headers;
}

// `answer` passed through `finish`: now, or, for an answer that waits, once it is computed.
inline Response finished_with(Response answer, std::function<Response(Response)> finish) {
  if (!answer.later) return finish(std::move(answer));
  auto inner = std::move(answer.later);
  answer.later = std::make_shared<Deferred>(Deferred{inner->watch,
                                                     [inner, finish = std::move(finish)](bool waited) {
                                                       return finished_with(inner->answer(waited), finish);
                                                     },
                                                     inner->keeps});
  return answer;
}

inline Response text_response(int status, std::string body, std::string type = "text/plain; charset=utf-8") {
  return Response{status, std::move(type), std::move(body), {}};
}

}  // namespace kalvora::web
