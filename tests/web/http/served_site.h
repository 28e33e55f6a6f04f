#pragma once
// A site served over real sockets on 127.0.0.1 for the server's tests, and a raw client that
// sends and reads bytes as it pleases (slowly, partly, or not at all: support/raw_client.h).

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "support/raw_client.h"
#include "web/dash/dash.h"
#include "web/http/server.h"

namespace kalvora::web::testing {

using namespace std::chrono_literals;

using kalvora::testing::RawClient;

// Opens and closes as a test says: callbacks on "wait" block until then.
class Gate {
 public:
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  // Shuts it again for another round, once the callbacks of the last have passed.
  void close() {
    std::lock_guard lock(mutex_);
    open_ = false;
    waiting_ = 0;
  }
  // Waits until `n` callbacks wait at the gate.
  bool reached_by(int n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return waiting_ >= n; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int waiting_ = 0;
};

// What answers that wait (web::AnswerLater) wait for: once it happens, each one watching goes on.
class Event {
 public:
  std::function<void()> watch(std::function<void()> ready) {
    std::lock_guard lock(mutex_);
    const int id = next_++;
    watching_.emplace(id, std::move(ready));
    return [this, id] {
      std::lock_guard lock(mutex_);
      watching_.erase(id);
    };
  }
  void happen() {
    std::map<int, std::function<void()>> ready;
    {
      std::lock_guard lock(mutex_);
      ready.swap(watching_);
    }
    for (auto& [id, go] : ready) go();
  }
  std::size_t watching() const {
    std::lock_guard lock(mutex_);
    return watching_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::map<int, std::function<void()>> watching_;
  int next_ = 0;
};

// A site with four callbacks, served on a free port of 127.0.0.1 until the test ends:
// "out" echoes its input, "big" answers a text of as many bytes as its input says, "wait"
// waits at the gate, holding its worker, and "later" waits for the event, holding none: it
// answers "waited", or "at once" when the server would not let it wait.
class Served : public ::testing::Test {
 protected:
  void serve(ServerLimits limits = {}) {
    app.callback(Output("out", "children"), {Input("in", "value")}, {},
                 [](const CallbackArgs& a) -> CallbackResult { return {a.input(0)}; });
    app.callback(Output("big", "children"), {Input("size", "value")}, {},
                 [](const CallbackArgs& a) -> CallbackResult { return {Json(std::string(a.input(0).get<std::size_t>(), 'b'))}; });
    app.callback(Output("wait", "children"), {Input("w", "value")}, {}, [this](const CallbackArgs& a) -> CallbackResult {
      gate.wait();
      return {a.input(0)};
    });
    app.callback(Output("later", "children"), {Input("l", "value")}, {}, [this](const CallbackArgs& a) -> CallbackResult {
      if (a.resumed) return {Json(a.resumed->waited ? "waited" : "at once")};
      AnswerLater later;
      later.watch = [this](std::function<void()> ready) { return event.watch(std::move(ready)); };
      throw later;
    });
    site = std::make_unique<DashHandler>(app, ServeOptions{KALVORA_TEST_DATA "/assets", false});
    server = std::make_unique<HttpServer>(*site, limits);
    port = server->bind("127.0.0.1", 0);
    serving = std::thread([this] { server->run(); });
  }
  void TearDown() override {
    gate.open();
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
  static std::string update_body(const std::string& value, const std::string& output = "out") {
    const std::string input = output == "out" ? "in" : output == "big" ? "size" : output == "later" ? "l" : "w";
    return R"({"output":")" + output + R"(.children","inputs":[{"id":")" + input +
           R"(","property":"value","value":)" + value + "}]}";
  }
  // A whole callback request as it travels, on a kept-alive connection.
  static std::string update_request(const std::string& value, const std::string& output = "out") {
    const std::string body = update_body(value, output);
    return "POST /_dash-update-component HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
  }

  Application app{"limits", html::Div(Json{{"id", "app"}})};
  Gate gate;
  Event event;
  std::unique_ptr<DashHandler> site;
  std::unique_ptr<HttpServer> server;
  std::thread serving;
  int port = 0;
};

}  // namespace kalvora::web::testing
