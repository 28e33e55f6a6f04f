#pragma once
// Outbound HTTP for the enrichment service, with the limits every request keeps: TLS verified,
// a connect and a total time limit, redirects followed only within the address asked (same
// scheme, host and port; http and https only), the status checked and the body capped. A
// failure is a DataError naming the URL and the reason; a stop request of the process ends a
// transfer at once (Stopped).

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "errors/errors.h"

namespace kalvora::enrich {

struct HttpLimits {
  std::chrono::milliseconds connect_timeout{10'000};
  // For the whole request, redirects included.
  std::chrono::milliseconds total_timeout{10'000};
  long max_redirects = 5;
  std::size_t max_body_bytes = std::size_t(64) << 20;
};

// The answer's body was larger than HttpLimits::max_body_bytes.
struct AnswerTooLarge : DataError {
  using DataError::DataError;
};

// The body of a GET of `url`; DataError unless the final answer's status is 2xx (AnswerTooLarge
// past the cap).
std::string http_get(const std::string& url, const HttpLimits& limits);

// `text` percent-encoded for a URL's query (every byte but A-Z a-z 0-9 - . _ ~).
std::string url_encoded(std::string_view text);

}  // namespace kalvora::enrich
