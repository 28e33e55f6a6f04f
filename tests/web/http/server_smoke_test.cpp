// One real socket: the HTTP binding carries requests and answers both ways.
#include "web/dash/dash.h"
#include "web/http/server.h"

#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

namespace kalvora::web {
namespace {

TEST(HttpServer, AnswersOverASocketAndStops) {
  Application app("smoke", html::Div(Json{{"id", "app"}}));
  app.callback(Output("out", "children"), {Input("in", "value")}, {},
               [](const CallbackArgs& a) -> CallbackResult { return {Json("got " + a.input(0).get<std::string>())}; });
  DashHandler site(app, {KALVORA_TEST_DATA "/assets", false});
  ServerLimits limits;
  limits.threads = 8;
  HttpServer server(site, limits);
  // Port 0 lets the system pick a free port, which bind returns, so a positive value means the
  // socket is listening.
  const int port = server.bind("127.0.0.1", 0);
  ASSERT_GT(port, 0);
  // run serves on its own thread until stop is called, leaving this thread free to act as the
  // client.
  std::thread serving([&] { server.run(); });

  httplib::Client client("127.0.0.1", port);
  auto layout = client.Get("/_dash-layout");
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->status, 200);
  EXPECT_EQ(layout->get_header_value("Content-Type"), json_content_type);
  // The body names output "out.children" and input "in" with value "x", so the callback above
  // answers "got x" under response.out.children.
  auto update = client.Post("/_dash-update-component",
                            R"({"output":"out.children","inputs":[{"id":"in","property":"value","value":"x"}]})",
                            "application/json");
  ASSERT_TRUE(update);
  EXPECT_EQ(update->status, 200);
  EXPECT_EQ(Json::parse(update->body)["response"]["out"]["children"], "got x");
  // Browsers accept brotli and gzip; large assets must still come back as they are on disk
  // (compressing plotly.js per request took seconds).
  auto asset = client.Get("/_dash-component-suites/plotly/package_data/plotly-cartesian.min.js",
                          {{"Accept-Encoding", "gzip, deflate, br"}});
  ASSERT_TRUE(asset);
  EXPECT_FALSE(asset->get_header_value("ETag").empty());
  EXPECT_FALSE(asset->has_header("Content-Encoding"));
  // The body matches the file in the test data byte for byte, with no encoding applied.
  EXPECT_EQ(asset->body, "window.Plotly = {};\n");
  // An output with no registered callback, sent without inputs, is refused with 400.
  auto none = client.Post("/_dash-update-component", R"({"output":"nope.children"})", "application/json");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->status, 400);

  // Stop comes before join; otherwise the join would wait on run forever.
  server.stop();
  serving.join();
}

}  // namespace
}  // namespace kalvora::web
