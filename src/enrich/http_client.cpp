#include "enrich/http_client.h"

#include <memory>
#include <mutex>

#include <curl/curl.h>
#include <fmt/format.h>

#include "errors/errors.h"

namespace kalvora::enrich {

namespace {

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct MimeDeleter {
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Mime = std::unique_ptr<curl_mime, MimeDeleter>;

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

Easy easy_handle(const std::string& url, const HttpLimits& limits, Body& body, char* error) {
  global_init();
  Easy curl(curl_easy_init());
  if (!curl) throw DataError(fmt::format("Cannot reach {}: the HTTP client could not start.", url));
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // server threads: no SIGALRM for name lookups
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, limits.max_redirects);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total_timeout.count()));
  // A compressed answer is capped as it is unpacked, so a small download cannot grow unbounded.
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_body_bytes));
  curl_easy_setopt(c, CURLOPT_USERAGENT, "kalvora");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, keep);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  return curl;
}

std::string perform(CURL* curl, const std::string& url, Body& body, const char* error) {
  const CURLcode code = curl_easy_perform(curl);
  if (body.too_large || code == CURLE_FILESIZE_EXCEEDED)
    throw DataError(fmt::format("The answer of {} is larger than {} bytes; it was not read.", url, body.cap));
  if (code != CURLE_OK)
    throw DataError(fmt::format("Cannot reach {}: {}.", url, error[0] ? error : curl_easy_strerror(code)));
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status >= 300) throw DataError(fmt::format("{} answered with HTTP status {}.", url, status));
  return std::move(body.text);
}

}  // namespace

std::string http_get(const std::string& url, const HttpLimits& limits) {
  Body body{{}, limits.max_body_bytes};
  char error[CURL_ERROR_SIZE] = {};
  Easy curl = easy_handle(url, limits, body, error);
  curl_easy_setopt(curl.get(), CURLOPT_HTTPGET, 1L);
  return perform(curl.get(), url, body, error);
}

std::string http_post_form(const std::string& url, const std::vector<FormField>& fields, const HttpLimits& limits) {
  Body body{{}, limits.max_body_bytes};
  char error[CURL_ERROR_SIZE] = {};
  Easy curl = easy_handle(url, limits, body, error);
  Mime form(curl_mime_init(curl.get()));
  for (const FormField& field : fields) {
    curl_mimepart* part = curl_mime_addpart(form.get());
    curl_mime_name(part, field.name.c_str());
    curl_mime_data(part, field.value.data(), field.value.size());
  }
  curl_easy_setopt(curl.get(), CURLOPT_MIMEPOST, form.get());
  return perform(curl.get(), url, body, error);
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
