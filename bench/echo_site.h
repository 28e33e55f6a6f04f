#pragma once
// The site the server's benchmarks serve on a free port of 127.0.0.1, on the server's default
// limits, from construction to destruction: callback "out.children" answers its input "in"
// (after `computing`), "big.children" a text of as many bytes as its input "size" says.

#include <chrono>
#include <string>
#include <thread>

#include "web/dash/dash_handler.h"
#include "web/http/server.h"
#include "web/process/resources.h"

namespace kalvora::bench {

class EchoSite {
 public:
  explicit EchoSite(std::chrono::milliseconds computing = std::chrono::milliseconds(0)) {
    using namespace web;
    raise_open_file_limit();
    app_.callback(Output("out", "children"), {Input("in", "value")}, {},
                  [computing](const CallbackArgs& a) -> CallbackResult {
                    std::this_thread::sleep_for(computing);
                    return {a.input(0)};
                  });
    app_.callback(Output("big", "children"), {Input("size", "value")}, {},
                  [](const CallbackArgs& a) -> CallbackResult { return {Json(std::string(a.input(0).get<std::size_t>(), 'b'))}; });
    port = server_.bind("127.0.0.1", 0);
    serving_ = std::thread([this] { server_.run(); });
  }
  ~EchoSite() {
    server_.stop();
    serving_.join();
  }
  EchoSite(const EchoSite&) = delete;
  EchoSite& operator=(const EchoSite&) = delete;

  // Answers being computed now.
  std::size_t computing() const { return server_.computing(); }

  int port = 0;

 private:
  web::Application app_{"bench", web::html::Div(web::Json{{"id", "app"}})};
  web::DashHandler site_{app_, {web::default_asset_dir(), false}};
  web::HttpServer server_{site_};
  std::thread serving_;
};

}  // namespace kalvora::bench
