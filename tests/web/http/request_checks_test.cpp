/*
 * Tests the checks that decide which requests the Dash handler answers. One group covers which
 * texts count as loopback Host headers or listening addresses, and which Content-Type values count
 * as JSON. Another covers how Host and Origin, compared with the listening address, lead to 200,
 * 403 or 400, and why a callback needs a JSON body type, getting 415 otherwise. The last covers
 * how target_path reduces a request target to a decoded path, or refuses it. Served wraps an
 * Application and a DashHandler on one address and counts callback calls, so a case can check the
 * callback ran only when the POST was answered.
 */
#include "web/http/request_checks.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "web/dash/dash_handler.h"
#include "web/http/request_target.h"

namespace kalvora::web {
namespace {

TEST(RequestChecks, LoopbackNamesAndAddresses) {
  struct Case {
    const char* text;
    bool host_header;  // as a Host header
    bool address;      // as a listening address
  };
  const std::vector<Case> cases{
      {"localhost", true, true},
      {"LocalHost:8050", true, false},  // a listening address has no port
      {"127.0.0.1", true, true},
      {"127.0.0.1:8050", true, false},
      {"127.8.9.10:1", true, false},
      {"127.8.9.10", true, true},
      {"[::1]:8050", true, false},
      {"[::1]", true, true},
      {"::1", false, true},  // a bare IPv6 address is no Host header (its colons would read as a port)
      {"0.0.0.0", false, false},
      {"192.168.1.5:8050", false, false},
      {"evil.example", false, false},
      {"evil.example:8050", false, false},
      {"localhost.evil.example", false, false},
      {"127.0.0.1.evil.example", false, false},
      {"127.1", false, false},
      {"localhost:80x", false, false},
      {"localhost:", false, false},
      {"[::1]x", false, false},
      {"[::2]:8050", false, false},
      {"", false, false},
  };
  // Each text goes through both functions, since they differ on ports and on bare or bracketed
  // IPv6.
  for (const auto& c : cases) {
    EXPECT_EQ(is_loopback_host(c.text), c.host_header) << c.text;
    EXPECT_EQ(is_loopback_address(c.text), c.address) << c.text;
  }
}

TEST(RequestChecks, JsonContentTypeWithParameters) {
  // Case and surrounding spaces do not matter, and parameters after ';' are allowed.
  for (const char* type : {"application/json", "application/json; charset=utf-8", "Application/JSON;charset=UTF-8",
                           " application/json "})
    EXPECT_TRUE(is_json_content_type(type)) << type;
  // "text/plain; charset=application/json" shows the type is read before its parameters, not
  // searched for anywhere in the text. "application/jsonx" shows the type must match whole.
  for (const char* type : {"", "text/plain", "text/plain; charset=application/json", "application/jsonx",
                           "application/x-www-form-urlencoded", "multipart/form-data; boundary=x"})
    EXPECT_FALSE(is_json_content_type(type)) << type;
}

// The site as served on one address, with a callback that counts its calls.
struct Served {
  // site is built from app(), which first registers the callback on `application`. Members
  // initialize in declaration order, so `application` and `calls` exist before `site` takes them.
  explicit Served(const std::string& address) : site(app(), {KALVORA_TEST_DATA "/assets", false, address}) {}
  Application& app() {
    // Each call of app() registers the callback again, so it is called only from the constructor.
    application.callback(Output("out", "children"), {Input("in", "value")}, {},
                         [this](const CallbackArgs& a) -> CallbackResult {
                           // The count lets a test tell whether a refused request still reached
                           // the callback.
                           ++calls;
                           return {a.input(0)};
                         });
    return application;
  }
  // A POST goes to the callback endpoint with a JSON body. Any other method reads the layout with
  // an empty body.
  int status(const std::string& method, std::map<std::string, std::string> headers) const {
    const std::string body = R"({"output":"out.children","inputs":[{"id":"in","property":"value","value":1}]})";
    return site.handle(Request{method, method == "POST" ? "/_dash-update-component" : "/_dash-layout",
                               method == "POST" ? body : "", std::move(headers)})
        .status;
  }
  Application application;
  int calls = 0;
  DashHandler site;
};

TEST(RequestChecks, HostAndOriginDecideWhoIsAnswered) {
  const std::string json = "application/json";
  struct Case {
    const char* address;
    std::map<std::string, std::string> headers;
    // These are the expected statuses for the layout GET and the callback POST with the same
    // headers.
    int get, post;
  };
  const std::vector<Case> cases{
      // The browser on our own page.
      {"127.0.0.1", {{"host", "127.0.0.1:8050"}, {"origin", "http://127.0.0.1:8050"}}, 200, 200},
      {"localhost", {{"host", "localhost:8050"}}, 200, 200},
      // DNS rebinding: a page of another name that resolves to 127.0.0.1.
      {"127.0.0.1", {{"host", "evil.example:8050"}}, 403, 403},
      {"127.0.0.1", {{"host", "evil.example:8050"}, {"origin", "http://evil.example:8050"}}, 403, 403},
      {"127.0.0.1", {}, 403, 403},
      // A page of another site sending to our address.
      {"127.0.0.1", {{"host", "127.0.0.1:8050"}, {"origin", "http://evil.example"}}, 403, 403},
      {"127.0.0.1", {{"host", "127.0.0.1:8050"}, {"origin", "null"}}, 403, 403},
      {"127.0.0.1", {{"host", "127.0.0.1:8050"}, {"origin", "http://127.0.0.1:9999"}}, 403, 403},
      // Served beyond this machine: any name may reach it, but never from another site's page.
      {"0.0.0.0", {{"host", "myserver.lab:8050"}, {"origin", "http://myserver.lab:8050"}}, 200, 200},
      {"0.0.0.0", {{"host", "myserver.lab:8050"}, {"origin", "http://evil.example"}}, 403, 403},
      // A field sent twice arrives joined: neither of its values decides.
      {"127.0.0.1", {{"host", "127.0.0.1:8050, evil.example"}}, 400, 400},
      {"0.0.0.0", {{"host", "myserver.lab:8050, evil.example"}}, 400, 400},
      {"127.0.0.1", {{"host", "127.0.0.1:8050"}, {"origin", "http://127.0.0.1:8050, http://evil.example"}}, 400, 400},
  };
  for (const auto& c : cases) {
    // A fresh Served per case restarts calls at 0.
    Served served(c.address);
    auto post_headers = c.headers;
    // No case sets content-type, so every POST carries JSON and only Host and Origin decide its
    // status.
    post_headers.emplace("content-type", json);
    EXPECT_EQ(served.status("GET", c.headers), c.get) << c.address << " " << c.headers.size();
    EXPECT_EQ(served.status("POST", post_headers), c.post) << c.address << " " << c.headers.size();
    // The callback runs exactly once for an answered POST, and never for a refused one.
    EXPECT_EQ(served.calls, c.post == 200 ? 1 : 0);
  }
}

TEST(RequestChecks, CallbacksTakeOnlyJson) {
  Served served("127.0.0.1");
  for (const char* type : {"text/plain", "application/x-www-form-urlencoded", "multipart/form-data; boundary=b"})
    EXPECT_EQ(served.status("POST", {{"host", "localhost:1"}, {"content-type", type}}), 415) << type;
  // A POST with no Content-Type at all is refused too.
  EXPECT_EQ(served.status("POST", {{"host", "localhost:1"}}), 415);
  EXPECT_EQ(served.calls, 0);
  EXPECT_EQ(served.status("POST", {{"host", "localhost:1"}, {"content-type", "application/json; charset=utf-8"}}),
            200);
  EXPECT_EQ(served.calls, 1);
}

TEST(RequestTarget, PathOfEachForm) {
  struct Case {
    const char* target;
    const char* host;
    // std::nullopt means target_path refuses the target.
    std::optional<std::string> path;
  };
  using namespace std::string_literals;
  const std::vector<Case> cases{
      {"/_dash-layout", "127.0.0.1:8050", "/_dash-layout"},
      {"/a%20b/c%2Fd?x=%41#f", "127.0.0.1", "/a b/c/d"},
      {"/%zz%4", "127.0.0.1", "/%zz%4"},  // not an escape: kept as it is
      {"/x%00.js", "127.0.0.1", "/x\0.js"s},
      {"*", "127.0.0.1", "*"},
      {"http://127.0.0.1:8050/_dash-layout?v=1", "127.0.0.1:8050", "/_dash-layout"},
      {"HTTP://LocalHost:8050", "localhost:8050", "/"},
      {"http://evil.example/_dash-layout", "127.0.0.1:8050", std::nullopt},
      {"http://127.0.0.1:8051/", "127.0.0.1:8050", std::nullopt},
      {"http://127.0.0.1/", "127.0.0.1, evil.example", std::nullopt},
      {"http:///x", "", std::nullopt},
      {"_dash-layout", "127.0.0.1", std::nullopt},
      {"", "127.0.0.1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(target_path(c.target, c.host), c.path) << c.target << " " << c.host;
}

}  // namespace
}  // namespace kalvora::web
