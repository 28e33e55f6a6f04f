// A small application for the browser test of the web layer: a dropdown and a button feed a
// store, the store feeds a graph behind a loading spinner; a section draws from a number and
// shows its failures in a message line of its own; one button's callback fails without one.
#include <chrono>
#include <cmath>
#include <iostream>
#include <string>
#include <thread>

#include "errors/errors.h"
#include "errors/stop.h"
#include "web/dash/dash_handler.h"
#include "web/http/server.h"
#include "web/process/resources.h"

using namespace kalvora::web;

namespace {

Json layout() {
  return html::Div(Json{
      {"id", "app"},
      {"children",
       Json::array({dcc::Dropdown(Json{{"id", "func"},
                                       {"options", Json::array({Json{{"label", "Sine"}, {"value", "sin"}},
                                                                Json{{"label", "Cosine"}, {"value", "cos"}},
                                                                Json{{"label", "Square"}, {"value", "sq"}}})},
                                       {"value", "sin"},
                                       {"clearable", false}}),
                    html::Button(Json{{"id", "run-btn"}, {"children", "Run"}, {"n_clicks", 0}}),
                    html::Button(Json{{"id", "fail-btn"}, {"children", "Fail"}}),
                    dcc::Store(Json{{"id", "store"}}),
                    html::Div(Json{{"id", "status"}}),
                    html::Div(Json{{"id", "fail-out"}}),
                    html::Div(Json{{"id", "draw-section"},
                                   {"children", Json::array({dcc::Input(Json{{"id", "npts"}, {"type", "number"}, {"value", 25}}),
                                                             html::Button(Json{{"id", "draw-btn"}, {"children", "Draw"}}),
                                                             html::Div(Json{{"id", "draw-status"}}),
                                                             html::Div(Json{{"id", "draw-msg"}}),
                                                             html::Div(Json{{"id", "draw-chain"}})})}}),
                    dcc::Loading(Json{{"id", "loading"},
                                      {"type", "default"},
                                      {"children", Json::array({dcc::Graph(Json{{"id", "graph"},
                                                                                {"style", {{"height", "360px"}}}})})}})})}});
}

Json curve(const std::string& func, int n) {
  Json x = Json::array(), y = Json::array();
  for (int i = 0; i < n; ++i) {
    const double t = i * 0.25;
    x.push_back(t);
    y.push_back(func == "sin" ? std::sin(t) : func == "cos" ? std::cos(t) : t * t);
  }
  return Json{{"data", Json::array({Json{{"type", "scatter"}, {"mode", "lines+markers"}, {"name", func},
                                         {"x", std::move(x)}, {"y", std::move(y)}}})},
              {"layout", Json{{"title", Json{{"text", func + " (n=" + std::to_string(n) + ")"}}}}}};
}

Application build() {
  Application app("Kalvora web test");
  app.set_layout(layout());
  app.callback({Output("store", "data"), Output("status", "children")}, {Input("run-btn", "n_clicks")},
               {State("func", "value")}, [](const CallbackArgs& a) -> CallbackResult {
                 const Json& clicks = a.input(0);
                 if (!clicks.is_number() || clicks.get<int>() == 0) throw PreventUpdate();
                 const std::string func = a.state(0).get<std::string>();
                 return outputs(Json{{"func", func}, {"n", 25}, {"clicks", clicks}},
                                func + ", click " + std::to_string(clicks.get<int>()));
               });
  app.callback(Output("graph", "figure"), {Input("store", "data")}, {}, [](const CallbackArgs& a) -> CallbackResult {
    const Json& data = a.input(0);
    if (!data.is_object()) return outputs(no_update);
    return outputs(curve(data["func"], data["n"]));
  });
  // No message output: a failure goes to the page's error list.
  app.callback(Output("fail-out", "children"), {Input("fail-btn", "n_clicks")}, {},
               [](const CallbackArgs& a) -> CallbackResult {
                 if (a.input(0).is_null()) throw PreventUpdate();
                 throw std::runtime_error("deliberate failure <here>");
               });
  // A section with a message line: a wrong number shows there, the status keeps its value and
  // the callback chained on it does not run.
  app.callback({Output("draw-status", "children"), Output("draw-msg", "children")}, {Input("draw-btn", "n_clicks")},
               {State("npts", "value")}, [](const CallbackArgs& a) -> CallbackResult {
                 if (a.input(0).is_null()) throw PreventUpdate();
                 const Json& n = a.state(0);
                 if (!n.is_number() || n.get<double>() < 2)
                   throw kalvora::InputError("Number of points: give at least 2, not " + n.dump());
                 return outputs("drew " + n.dump() + " points", "");
               });
  app.set_message_output(Dependency{"draw-msg", "children"});
  app.callback(Output("draw-chain", "children"), {Input("draw-status", "children")}, {},
               [](const CallbackArgs& a) -> CallbackResult {
                 if (a.input(0).is_null()) throw PreventUpdate();
                 return outputs("after " + a.input(0).get<std::string>());
               });
  return app;
}

// With --long-callbacks (off the page, for the stop test): "compute-out" computes for as many
// seconds as its input says, asking for the stop request between steps when its state is
// true, as the analyses do, or not at all, as a loop that forgot to.
void add_long_callbacks(Application& app) {
  app.callback(Output("compute-out", "children"), {Input("compute-seconds", "value")}, {State("compute-checks", "value")},
               [](const CallbackArgs& a) -> CallbackResult {
                 std::cerr << "computing" << std::endl;
                 const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(a.input(0).get<int>());
                 while (std::chrono::steady_clock::now() < until) {
                   if (a.state(0).get<bool>()) kalvora::throw_if_stopped();
                   std::this_thread::sleep_for(std::chrono::milliseconds(10));
                 }
                 return outputs("done");
               });
}

}  // namespace

int main(int argc, char** argv) {
  int port = 8050;
  bool debug = false;
  bool long_callbacks = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) port = std::stoi(argv[++i]);
    if (arg == "--debug") debug = true;
    if (arg == "--long-callbacks") long_callbacks = true;
  }
  Application app = build();
  if (long_callbacks) add_long_callbacks(app);
  DashHandler handler(app, {default_asset_dir(), debug, "127.0.0.1"});
  if (!handler.assets().complete()) {
    std::cerr << "front-end assets missing from " << default_asset_dir() << std::endl;
    return 1;
  }
  HttpServer server(handler);
  port = server.bind("127.0.0.1", port);
  std::cerr << "listening on http://127.0.0.1:" << port << "/" << std::endl;
  return serve_until_signal(server);
}
