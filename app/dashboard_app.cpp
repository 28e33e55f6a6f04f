#include "dashboard_app.h"

#include "web/components.h"

namespace kalvora::app {

using web::Json;

// Until the dashboard's own factory and page are plugged in here, the page shows which
// project is served and keeps the "Paths" store the dashboard reads its project from.
web::Application build_dashboard(const std::string& paths_text) {
  web::Application app("Kalvora Dashboard");
  Json entries = Json::array();
  std::size_t start = 0;
  while (start <= paths_text.size()) {
    auto tab = paths_text.find('\t', start);
    auto entry = paths_text.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
    if (!entry.empty()) entries.push_back(web::html::P(Json{{"children", entry}}));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  app.set_layout(web::html::Div(Json{
      {"id", "app"},
      {"children",
       Json::array({web::html::H5(Json{{"children", "Kalvora Dashboard"}}),
                    web::dcc::Store(Json{{"id", "Paths"}, {"data", paths_text}}),
                    web::html::Div(Json{{"id", "project-paths"}, {"children", entries}})})}}));
  return app;
}

}  // namespace kalvora::app
