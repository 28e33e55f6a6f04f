#pragma once
// Plain request and response values, so the Dash protocol can be answered (and tested)
// without a socket; server.h carries them over HTTP.

#include <cctype>
#include <map>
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

struct Response {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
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

inline Response text_response(int status, std::string body, std::string type = "text/plain; charset=utf-8") {
  return Response{status, std::move(type), std::move(body), {}};
}

}  // namespace kalvora::web
