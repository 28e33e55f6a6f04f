#include "enrich/http_client.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>

#include <curl/curl.h>
#include <fmt/format.h>

#include "errors/stop.h"

namespace kalvora::enrich {

namespace {

using Clock = std::chrono::steady_clock;

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

// The body as it arrives, refused past the cap (returning less than given aborts the transfer).
struct Body {
  std::string text;
  std::size_t cap;
  bool too_large = false;
};

std::size_t keep(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  const std::size_t n = size * count;
  if (body->text.size() + n > body->cap) {
    body->too_large = true;
    return 0;
  }
  body->text.append(data, n);
  return n;
}

// Asked by libcurl while a transfer runs: a non-zero answer aborts it.
int stop_asked(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return stop_requested() ? 1 : 0; }

// "scheme://host:port" of `url` in lower case, the port made explicit; nothing when it does not
// parse.
std::optional<std::string> origin_of(const std::string& url) {
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  std::string origin;
  const std::tuple<const char*, CURLUPart, unsigned> parts[] = {
      {"", CURLUPART_SCHEME, 0}, {"://", CURLUPART_HOST, 0}, {":", CURLUPART_PORT, CURLU_DEFAULT_PORT}};
  for (const auto& [before, part, flags] : parts) {
    char* value = nullptr;
    if (curl_url_get(parsed.get(), part, &value, flags) != CURLUE_OK) return std::nullopt;
    origin += before;
    origin += value;
    curl_free(value);
  }
  std::transform(origin.begin(), origin.end(), origin.begin(), [](unsigned char c) { return std::tolower(c); });
  return origin;
}

Easy easy_handle(const std::string& url, const HttpLimits& limits, std::chrono::milliseconds time_left, Body& body,
                 char* error) {
  Easy curl(curl_easy_init());
  if (!curl) throw DataError(fmt::format("Cannot reach {}: the HTTP client could not start.", url));
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // server threads: no SIGALRM for name lookups
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are looked at here, one by one (see http_get).
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(time_left.count(), 1)));
  // A compressed answer is capped as it is unpacked, so a small download cannot grow unbounded.
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_body_bytes));
  curl_easy_setopt(c, CURLOPT_USERAGENT, "kalvora");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, keep);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, stop_asked);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  return curl;
}

// The status of one transfer, its body kept in `body`.
long perform(CURL* curl, const std::string& url, Body& body, const char* error) {
  const CURLcode code = curl_easy_perform(curl);
  if (code == CURLE_ABORTED_BY_CALLBACK) throw Stopped();
  if (body.too_large || code == CURLE_FILESIZE_EXCEEDED)
    throw AnswerTooLarge(fmt::format("The answer of {} is larger than {} bytes; it was not read.", url, body.cap));
  if (code != CURLE_OK)
    throw DataError(fmt::format("Cannot reach {}: {}.", url, error[0] ? error : curl_easy_strerror(code)));
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

// Where a 3xx answer points, resolved against the URL asked; nothing without a Location.
std::optional<std::string> redirect_target(CURL* curl) {
  char* target = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &target) != CURLE_OK || !target) return std::nullopt;
  return std::string(target);
}

}  // namespace

std::string http_get(const std::string& url, const HttpLimits& limits) {
  global_init();
  const auto deadline = Clock::now() + limits.total_timeout;
  const auto origin = origin_of(url);
  std::string current = url;
  for (long redirects = 0;; ++redirects) {
    const auto time_left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (time_left.count() <= 0)
      throw DataError(fmt::format("Cannot reach {}: no answer within {} ms.", url, limits.total_timeout.count()));
    Body body{{}, limits.max_body_bytes};
    char error[CURL_ERROR_SIZE] = {};
    Easy curl = easy_handle(current, limits, time_left, body, error);
    const long status = perform(curl.get(), current, body, error);
    if (status >= 300 && status < 400) {
      if (const auto target = redirect_target(curl.get())) {
        // Another host could be anyone's: what it answers is not the service's.
        if (!origin || origin_of(*target) != origin)
          throw DataError(fmt::format("{} redirects to {}, another host; it was not followed.", current, *target));
        if (redirects >= limits.max_redirects)
          throw DataError(fmt::format("{} redirected more than {} times; the last was not followed.", url,
                                      limits.max_redirects));
        current = *target;
        continue;
      }
    }
    if (status < 200 || status >= 300) throw DataError(fmt::format("{} answered with HTTP status {}.", current, status));
    return std::move(body.text);
  }
}

std::string url_encoded(std::string_view text) {
  global_init();
  char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
  if (!escaped) throw std::bad_alloc();
  std::string out(escaped);
  curl_free(escaped);
  return out;
}

}  // namespace kalvora::enrich
