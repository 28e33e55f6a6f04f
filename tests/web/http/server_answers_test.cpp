// What every answer carries as it travels, whoever made it (the site or the server's own
// refusals), and requests whose head names more than one host.
#include <gtest/gtest.h>

#include "served_site.h"

namespace kalvora::web::testing {
namespace {

// Each search restarts one past the last match, so overlapping matches count, e.g. "aa" occurs
// twice in "aaa".
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The status of the answer to `request`, sent raw.
std::string answer_to(int port, const std::string& request) {
  // A new connection per request keeps a refusal that closes its connection from affecting the
  // next case.
  RawClient raw(port);
  EXPECT_TRUE(raw.send(request));
  // Only the head, up to its blank line, is read, waiting at most 5 seconds.
  return raw.read_until(5s, "\r\n\r\n");
}

TEST_F(Served, EveryAnswerForbidsSniffingAndFramingOnce) {
  ServerLimits limits;
  // The 1024-byte cap makes the case announcing Content-Length 5000 get 413 without any body being
  // sent.
  limits.max_body_bytes = 1024;
  serve(limits);
  const std::string host = "Host: 127.0.0.1\r\n";
  struct Case {
    std::string request;
    int status;
  };
  const std::vector<Case> cases{
      {"GET / HTTP/1.1\r\n" + host + "\r\n", 200},
      {"GET /_dash-layout HTTP/1.1\r\n" + host + "\r\n", 200},
      {"GET /_dash-component-suites/dash/deps/react@18.3.1.min.js HTTP/1.1\r\n" + host + "\r\n", 200},
      {"HEAD /_dash-layout HTTP/1.1\r\n" + host + "\r\n", 200},
      {"GET /_dash-component-suites/dash/deps/missing.js HTTP/1.1\r\n" + host + "\r\n", 404},
      {"GET / HTTP/1.1\r\nHost: evil.example\r\n\r\n", 403},
      {"POST /_dash-update-component HTTP/1.1\r\n" + host + "Content-Type: text/plain\r\nContent-Length: 2\r\n\r\n{}", 415},
      {"POST /_dash-update-component HTTP/1.1\r\n" + host + "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}", 400},
      // The server's own refusals.
      {"GET / HTTP/9\r\n\r\n", 400},
      {"POST /_dash-update-component HTTP/1.1\r\n" + host + "Content-Length: 5000\r\n\r\n", 413},
      {"GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n" + host + "\r\n", 414},
      {"GET / HTTP/1.1\r\n" + host + "Cookie: " + std::string(9000, 'c') + "\r\n\r\n", 431},
  };
  for (const auto& c : cases) {
    const std::string head = answer_to(port, c.request);
    // The prefix ends with a space, so a status of 200 cannot match an answer of 2000.
    EXPECT_TRUE(head.starts_with("HTTP/1.1 " + std::to_string(c.status) + " ")) << c.request.substr(0, 60) << "\n" << head;
    // Counting each header with the line breaks on both sides requires it as a whole line exactly
    // once: neither missing nor repeated, on the site's answers and the server's refusals alike.
    EXPECT_EQ(count_of(head, "\r\nX-Content-Type-Options: nosniff\r\n"), 1u) << c.status;
    EXPECT_EQ(count_of(head, "\r\nX-Frame-Options: DENY\r\n"), 1u) << c.status;
    EXPECT_EQ(count_of(head, "\r\nContent-Security-Policy: frame-ancestors 'none'\r\n"), 1u) << c.status;
  }
}

TEST_F(Served, RequestsNamingTwoHostsAreRefused) {
  serve();
  // The shared text ends at "Content-Length: " so that post can append the body's size.
  const std::string json = "Content-Type: application/json\r\nContent-Length: ";
  const std::string body = update_body("1");
  // post builds a whole request around the same body, so each case varies only the target and the
  // fields before Content-Type.
  const auto post = [&](const std::string& target, const std::string& fields) {
    return "POST " + target + " HTTP/1.1\r\n" + fields + json + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  struct Case {
    std::string request;
    int status;
  };
  const std::vector<Case> cases{
      {post("/_dash-update-component", "Host: 127.0.0.1\r\nOrigin: http://127.0.0.1\r\n"), 200},
      // The first field used to decide, whichever page sent the second.
      {post("/_dash-update-component", "Host: 127.0.0.1\r\nHost: evil.example\r\n"), 400},
      {post("/_dash-update-component", "Host: 127.0.0.1\r\nOrigin: http://127.0.0.1\r\nOrigin: http://evil.example\r\n"),
       400},
      // The absolute form names the host the request is for.
      {post("http://127.0.0.1/_dash-update-component", "Host: 127.0.0.1\r\n"), 200},
      {post("http://evil.example/_dash-update-component", "Host: 127.0.0.1\r\n"), 400},
      {post("HTTP://127.0.0.1:1/_dash-update-component", "Host: 127.0.0.1\r\n"), 400},
  };
  for (const auto& c : cases) {
    const std::string head = answer_to(port, c.request);
    // Only the status line is compared, since a 400 or 200 is all these cases decide.
    EXPECT_TRUE(head.starts_with("HTTP/1.1 " + std::to_string(c.status) + " ")) << c.request << "\n" << head;
  }
}

}  // namespace
}  // namespace kalvora::web::testing
