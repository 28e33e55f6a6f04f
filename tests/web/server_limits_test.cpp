// The server against clients over real sockets on 127.0.0.1: ports, request limits, slow
// clients, what cpp-httplib must leave alone, and memory handed back after callbacks.
#include "web/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

namespace kalvora::web {
namespace {

using namespace std::chrono_literals;

// A client socket sending and reading raw bytes.
class RawClient {
 public:
  explicit RawClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~RawClient() { ::close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;
  bool connected() const { return connected_; }
  bool send(const std::string& bytes) const {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // Everything the server sends until it closes the connection or `wait` passes.
  std::string read_all(std::chrono::milliseconds wait) const {
    std::string out;
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (left <= 0ms || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return out;
      char buf[4096];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        closed_ = true;
        return out;
      }
      out.append(buf, static_cast<std::size_t>(n));
    }
  }
  bool closed_by_server() const { return closed_; }

 private:
  int fd_;
  bool connected_ = false;
  mutable bool closed_ = false;
};

// A site with one callback, served on a free port of 127.0.0.1 until the test ends.
class Served : public ::testing::Test {
 protected:
  void serve(ServerLimits limits = {}) {
    app.callback(Output("out", "children"), {Input("in", "value")}, {},
                 [](const CallbackArgs& a) -> CallbackResult { return {a.input(0)}; });
    site = std::make_unique<DashHandler>(app, ServeOptions{KALVORA_TEST_DATA "/assets", false});
    server = std::make_unique<HttpServer>(*site, limits);
    port = server->bind("127.0.0.1", 0);
    serving = std::thread([this] { server->run(); });
  }
  void TearDown() override {
    if (!server) return;
    server->stop();
    serving.join();
  }
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(30, 0);
    c.set_decompress(false);  // the bodies as they travel
    return c;
  }
  static std::string update_body(const std::string& value) {
    return R"({"output":"out.children","inputs":[{"id":"in","property":"value","value":)" + value + "}]}";
  }

  Application app{"limits", html::Div(Json{{"id", "app"}})};
  std::unique_ptr<DashHandler> site;
  std::unique_ptr<HttpServer> server;
  std::thread serving;
  int port = 0;
};

TEST_F(Served, APortInUseIsRefusedNotShared) {
  serve();
  HttpServer second(*site);
  try {
    second.bind("127.0.0.1", port);
    FAIL() << "a second server bound port " << port;
  } catch (const PortInUse& e) {
    EXPECT_EQ(e.port, port);
    EXPECT_EQ(std::string(e.what()), "port " + std::to_string(port) + " is already in use");
  }
}

TEST_F(Served, OversizedBodiesAndHeadersAreRefused) {
  ServerLimits limits;
  limits.max_body_bytes = 4096;
  serve(limits);
  auto c = client();
  const std::string value = "\"" + std::string(3000, 'x') + "\"";
  auto fits = c.Post("/_dash-update-component", update_body(value), "application/json");
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->status, 200);
  auto body = c.Post("/_dash-update-component", update_body("\"" + std::string(5000, 'x') + "\""), "application/json");
  ASSERT_TRUE(body);
  EXPECT_EQ(body->status, 413);
  EXPECT_NE(body->body.find("--max-request-mb"), std::string::npos);
  EXPECT_EQ(body->get_header_value("X-Content-Type-Options"), "nosniff");

  // Many fields, or one long one.
  const std::vector<std::string> heads{
      [] {
        std::string h;
        for (int i = 0; i < 400; ++i) h += "X-Filler-" + std::to_string(i) + ": " + std::string(100, 'f') + "\r\n";
        return h;
      }(),
      "Cookie: " + std::string(9000, 'c') + "\r\n",
  };
  for (const auto& head : heads) {
    RawClient raw(port);
    ASSERT_TRUE(raw.send("GET /_dash-layout HTTP/1.1\r\nHost: 127.0.0.1\r\n" + head + "\r\n"));
    const std::string answer = raw.read_all(5s);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 431 ")) << answer.substr(0, 80);
    EXPECT_NE(answer.find("X-Frame-Options: DENY"), std::string::npos);
  }
  auto after = c.Get("/_dash-layout");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200);
}

TEST_F(Served, SlowClientsNeitherStopTheServerNorHoldOn) {
  ServerLimits limits;
  limits.connection.header = 2s;
  serve(limits);
  // 32 clients each sending half a request header, and one trickling well-formed header
  // fields a byte at a time, faster than any read timeout would notice.
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int i = 0; i < 32; ++i) {
    slow.push_back(std::make_unique<RawClient>(port));
    ASSERT_TRUE(slow.back()->connected());
    ASSERT_TRUE(slow.back()->send("GET /_dash-layout HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: "));
  }
  std::atomic<bool> trickling{true};
  RawClient trickler(port);
  std::thread drip([&] {
    std::string head = "GET /_dash-layout HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (int i = 0; i < 200; ++i) head += "X-Slow-" + std::to_string(i) + ": 1\r\n";
    for (std::size_t i = 0; i < head.size() && trickling && trickler.send(head.substr(i, 1)); ++i)
      std::this_thread::sleep_for(50ms);
  });

  auto c = client();
  auto answered = c.Get("/_dash-layout");
  ASSERT_TRUE(answered) << "no answer beside 33 slow clients";
  EXPECT_EQ(answered->status, 200);
  auto update = c.Post("/_dash-update-component", update_body("7"), "application/json");
  ASSERT_TRUE(update);
  EXPECT_EQ(update->status, 200);

  // Past the header deadline the server has let go of all of them.
  for (const auto& s : slow) {
    s->read_all(10s);
    EXPECT_TRUE(s->closed_by_server());
  }
  trickler.read_all(10s);
  EXPECT_TRUE(trickler.closed_by_server());
  trickling = false;
  drip.join();
}

TEST_F(Served, BodiesGoOutAsTheHandlerMadeThem) {
  serve();
  auto c = client();
  // cpp-httplib compresses text bodies on its own (brotli for "br"): the index page must come
  // back as it is, and large answers compressed once, by us, with gzip.
  auto page = c.Get("/", {{"Accept-Encoding", "gzip, deflate, br"}});
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->has_header("Content-Encoding"));
  EXPECT_NE(page->body.find("react-entry-point"), std::string::npos);
  auto big = c.Post("/_dash-update-component", {{"Accept-Encoding", "br, gzip"}},
                    update_body("\"" + std::string(100000, 'y') + "\""), "application/json");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->get_header_value("Content-Encoding"), "gzip");
  EXPECT_LT(big->body.size(), 10000u);
  // A NUL decoded from the address is refused, not cut short.
  auto nul = c.Get("/_dash-component-suites/dash/deps/react@18.3.1.min.js%00.txt");
  ASSERT_TRUE(nul);
  EXPECT_EQ(nul->status, 404);
}

TEST_F(Served, FreeMemoryGoesBackOnceCallbacksPause) {
  ServerLimits limits;
  limits.memory_release_quiet = 500ms;
  serve(limits);
  auto c = client();
  const auto released_within = [&](std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (server->memory_releases() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
    return server->memory_releases();
  };
  // Callbacks following each other closer than the quiet time share one release, after the
  // last of them: none right after the answers, then one.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(c.Post("/_dash-update-component", update_body("1"), "application/json"));
  EXPECT_EQ(server->memory_releases(), 0u);
  EXPECT_EQ(released_within(10s), 1u);
  // Requests other than callbacks do not ask for one.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(c.Get("/_dash-layout"));
  std::this_thread::sleep_for(2 * limits.memory_release_quiet);
  EXPECT_EQ(server->memory_releases(), 1u);
}

}  // namespace
}  // namespace kalvora::web
