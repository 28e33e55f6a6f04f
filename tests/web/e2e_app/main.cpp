// A small application for the browser test of the web layer: a dropdown and a button feed a
// store, the store feeds a graph behind a loading spinner, and one button's callback fails.
#include <cmath>
#include <iostream>
#include <string>

#include "web/dash_handler.h"
#include "web/resources.h"
#include "web/server.h"

using namespace kalvora::web;

namespace {

Application build() {
  Application app("Kalvora web test");
  app.set_layout(html::Div(Json{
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
                    dcc::Loading(Json{{"id", "loading"},
                                      {"type", "default"},
                                      {"children", Json::array({dcc::Graph(Json{{"id", "graph"},
                                                                                {"style", {{"height", "360px"}}}})})}})})}}));

  app.callback({Output("store", "data"), Output("status", "children")}, {Input("run-btn", "n_clicks")},
               {State("func", "value")}, [](const CallbackArgs& a) -> CallbackResult {
                 const Json& clicks = a.input(0);
                 if (!clicks.is_number() || clicks.get<int>() == 0) throw PreventUpdate();
                 const std::string func = a.state(0).get<std::string>();
                 return {Json{{"func", func}, {"n", 25}, {"clicks", clicks}},
                         Json(func + ", click " + std::to_string(clicks.get<int>()))};
               });
  app.callback(Output("graph", "figure"), {Input("store", "data")}, {}, [](const CallbackArgs& a) -> CallbackResult {
    const Json& data = a.input(0);
    if (!data.is_object()) return {no_update};
    const std::string func = data["func"];
    const int n = data["n"];
    Json x = Json::array(), y = Json::array();
    for (int i = 0; i < n; ++i) {
      const double t = i * 0.25;
      x.push_back(t);
      y.push_back(func == "sin" ? std::sin(t) : func == "cos" ? std::cos(t) : t * t);
    }
    return {Json{{"data", Json::array({Json{{"type", "scatter"}, {"mode", "lines+markers"}, {"name", func}, {"x", x},
                                            {"y", y}}})},
                 {"layout", Json{{"title", Json{{"text", func + " (n=" + std::to_string(n) + ")"}}}}}}};
  });
  app.callback(Output("fail-out", "children"), {Input("fail-btn", "n_clicks")}, {},
               [](const CallbackArgs& a) -> CallbackResult {
                 if (a.input(0).is_null()) throw PreventUpdate();
                 throw std::runtime_error("deliberate failure <here>");
               });
  return app;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 8050;
  bool debug = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) port = std::stoi(argv[++i]);
    if (arg == "--debug") debug = true;
  }
  const Application app = build();
  DashHandler handler(app, {default_asset_dir(), debug});
  if (!handler.assets().complete()) {
    std::cerr << "front-end assets missing from " << default_asset_dir() << std::endl;
    return 1;
  }
  HttpServer server(handler);
  port = server.bind("127.0.0.1", port);
  std::cerr << "listening on http://127.0.0.1:" << port << "/" << std::endl;
  return serve_until_signal(server);
}
