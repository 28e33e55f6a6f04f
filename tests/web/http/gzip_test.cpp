/*
 * Tests the gzip helpers and how the Dash handler uses them. gzip output must decode through
 * zlib's inflate. accepts_gzip must read an Accept-Encoding header, honouring q-values and the
 * wildcard. The handler must compress large layout and callback answers only when gzip is
 * accepted, and always send Vary. Compressed assets must carry their own ETag, which revalidates
 * only that form. The local gunzip helper decodes as a browser would, and figure_like builds
 * repetitive numeric text long enough to be worth compressing.
 */
#include "web/http/gzip.h"

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <random>

#include <unistd.h>

#include <gtest/gtest.h>

#include "web/dash/dash_handler.h"

namespace kalvora::web {
namespace {

// What the browser does with a gzip body: zlib's inflate, gzip header and trailer checked.
std::string gunzip(const std::string& data) {
  z_stream z{};
  // windowBits 15 + 16 makes inflate expect the gzip wrapper rather than a zlib or raw deflate
  // stream, so a body without the gzip header and trailer fails here.
  EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
  std::string out;
  char chunk[65536];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  int status = Z_OK;
  // inflate returns Z_OK while it makes progress. The loop ends on Z_STREAM_END for a complete
  // stream, or on an error code for a truncated or corrupt one, which the check after the loop
  // reports.
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    status = inflate(&z, Z_NO_FLUSH);
    // Only the bytes inflate wrote this round are appended: the chunk size less the room it left.
    out.append(chunk, sizeof chunk - z.avail_out);
  }
  inflateEnd(&z);
  EXPECT_EQ(status, Z_STREAM_END);
  return out;
}

// JSON-like text: repetitive, as figures are, with random digits.
std::string figure_like(std::size_t bytes) {
  // A fixed seed makes every run produce the same text, so sizes and compression ratios repeat.
  std::mt19937 rng(3);
  std::string out = "[";
  while (out.size() < bytes) out += std::to_string(std::uniform_real_distribution<double>(-3, 3)(rng)) + ",";
  // This replaces the trailing comma. For bytes 0 or 1 the loop never runs, so the lone "[" itself
  // becomes "]".
  out.back() = ']';
  return out;
}

TEST(Gzip, RoundTripsThroughZlib) {
  // Sizes 0 and 1 both give the one-byte text "]". 3 << 20 (3 MiB) decodes to far more than one 64
  // KiB chunk, which exercises the inflate loop.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{20000}, std::size_t{3} << 20}) {
    const std::string text = figure_like(size);
    const std::string packed = gzip(text);
    ASSERT_GE(packed.size(), 18u);  // header and trailer at least
    EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x1f);
    EXPECT_EQ(static_cast<unsigned char>(packed[1]), 0x8b);
    EXPECT_EQ(gunzip(packed), text) << size;
    if (size > 10000) {
      // Only texts above 10000 bytes must at least halve; tiny ones can grow by the 18 bytes of
      // wrapper.
      EXPECT_LT(packed.size(), text.size() / 2) << size;
    }
  }
}

TEST(Gzip, AcceptEncodingDecides) {
  struct Case {
    const char* header;
    bool gzip;
  };
  const std::vector<Case> cases{
      {"gzip, deflate, br, zstd", true},  // Chromium
      {"br;q=1.0, gzip;q=0.8", true},
      {"GZIP", true},
      {"x-gzip", true},
      {"*", true},
      {"", false},
      {"br, deflate", false},
      {"identity", false},
      {"gzip;q=0", false},
      {"gzip; q=0.000, br", false},
      {"gzip;q=0, *", false},  // named and refused: the wildcard does not bring it back
      {"*;q=0", false},
      {"gzipx", false},
  };
  for (const auto& c : cases) EXPECT_EQ(accepts_gzip(c.header), c.gzip) << c.header;
}

Request request(std::string method, std::string path, bool gzip_ok) {
  // The loopback Host and JSON content type let the request checks pass, so only Accept-Encoding
  // varies between calls.
  Request r{std::move(method), std::move(path), {}, {{"host", "127.0.0.1:8050"}, {"content-type", "application/json"}}};
  if (gzip_ok) r.headers.emplace("accept-encoding", "gzip, deflate, br");
  return r;
}

TEST(Gzip, LargeAnswersAreCompressedWhenAcceptedSmallOnesNever) {
  // The layout holds about 40000 bytes of figure text, so the layout answer is large.
  Application app("t", html::Div(Json{{"id", "app"}, {"children", figure_like(40000)}}));
  app.callback(Output("out", "figure"), {Input("n", "value")}, {}, [](const CallbackArgs& a) -> CallbackResult {
    // The callback answers text of as many bytes as its input asks for, so each request picks a
    // large or a small answer.
    return {Json(figure_like(a.input(0).get<std::size_t>()))};
  });
  DashHandler site(app, {KALVORA_TEST_DATA "/assets", false});
  auto update = [&](std::size_t bytes, bool gzip_ok) {
    Request r = request("POST", "/_dash-update-component", gzip_ok);
    r.body = R"({"output":"out.figure","inputs":[{"id":"n","property":"value","value":)" + std::to_string(bytes) + "}]}";
    return site.handle(r);
  };

  for (const Response& res : {site.handle(request("GET", "/_dash-layout", true)), update(100000, true)}) {
    ASSERT_EQ(res.status, 200);
    EXPECT_EQ(res.header("Content-Encoding"), "gzip");
    EXPECT_EQ(res.header("Vary"), "Accept-Encoding");
    EXPECT_TRUE(Json::accept(gunzip(res.body)));
  }
  // The compressed and plain answers to the same call must decode to the same JSON.
  EXPECT_EQ(Json::parse(gunzip(update(100000, true).body)), Json::parse(update(100000, false).body));
  // Not accepted: plain, but still marked as depending on the header.
  const Response plain = site.handle(request("GET", "/_dash-layout", false));
  EXPECT_TRUE(plain.header("Content-Encoding").empty());
  EXPECT_EQ(plain.header("Vary"), "Accept-Encoding");
  EXPECT_EQ(Json::parse(plain.body), app.layout());
  // Small: never worth it.
  const Response small = update(1000, true);
  EXPECT_TRUE(small.header("Content-Encoding").empty());
  EXPECT_TRUE(Json::accept(small.body));
}

TEST(Gzip, LargeAssetsAreServedCompressedWithTheirOwnTag) {
  // The process id in the directory name keeps parallel test processes apart.
  const auto root = std::filesystem::temp_directory_path() / ("kalvora-gzip-assets-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "dash/dcc");
  const std::string script = "window.x = " + figure_like(50000) + ";\n";
  std::ofstream(root / "dash/dcc/async-graph.js", std::ios::binary) << script;
  Application app;
  DashHandler site(app, {root, false});
  const std::string path = "/_dash-component-suites/dash/dcc/async-graph.js";

  const Response zipped = site.handle(request("GET", path, true));
  const Response plain = site.handle(request("GET", path, false));
  ASSERT_EQ(zipped.status, 200);
  EXPECT_EQ(zipped.header("Content-Encoding"), "gzip");
  EXPECT_EQ(gunzip(zipped.body), script);
  EXPECT_EQ(plain.body, script);
  EXPECT_EQ(zipped.header("Vary"), "Accept-Encoding");
  EXPECT_EQ(plain.header("Vary"), "Accept-Encoding");
  // The two forms need different tags, or a cache holding one could revalidate the other.
  EXPECT_NE(zipped.header("ETag"), plain.header("ETag"));
  // Each tag revalidates its own form only.
  Request again = request("GET", path, true);
  again.headers.emplace("if-none-match", zipped.header("ETag"));
  EXPECT_EQ(site.handle(again).status, 304);
  // Without accept-encoding the plain form is meant, whose tag differs, so the zipped tag no
  // longer matches and the full 200 comes back.
  again.headers.erase("accept-encoding");
  EXPECT_EQ(site.handle(again).status, 200);
  // This is skipped when the ASSERT above fails, leaving the directory behind.
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace kalvora::web
