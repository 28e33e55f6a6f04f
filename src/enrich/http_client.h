#pragma once
// Outbound HTTP for the enrichment service, with the limits every request keeps: TLS verified,
// a connect and a total time limit, few redirects (http and https only), the status checked
// and the body capped. A failure is a DataError naming the URL and the reason.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kalvora::enrich {

struct HttpLimits {
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds total_timeout{60'000};
  long max_redirects = 5;
  std::size_t max_body_bytes = std::size_t(64) << 20;
};

// A text field of a multipart/form-data body.
struct FormField {
  std::string name;
  std::string value;
};

// The body of a GET of `url`; DataError unless the final answer's status is 2xx.
std::string http_get(const std::string& url, const HttpLimits& limits);
// The body of a POST of `fields` as multipart/form-data; DataError as for http_get.
std::string http_post_form(const std::string& url, const std::vector<FormField>& fields, const HttpLimits& limits);

// `text` percent-encoded for a URL's query (every byte but A-Z a-z 0-9 - . _ ~).
std::string url_encoded(std::string_view text);

}  // namespace kalvora::enrich
