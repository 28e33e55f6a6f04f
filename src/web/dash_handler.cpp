#include "web/dash_handler.h"

#include "web/index_page.h"
#include "web/json_text.h"
#include "web/update_component.h"

namespace kalvora::web {

namespace {
const std::string suites = "/_dash-component-suites/";

Response json_response(const Json& value) { return Response{200, json_content_type, to_json_text(value), {}}; }
}  // namespace

DashHandler::DashHandler(const Application& app, ServeOptions options)
    : app_(app),
      options_(std::move(options)),
      assets_(options_.asset_dir),
      index_(index_html(app.title(), options_.debug, assets_, app.stylesheet())) {}

Response DashHandler::handle(const Request& req) const {
  if (req.method == "POST") {
    if (req.path == "/_dash-update-component") return update_component(app_, req.body);
    return text_response(404, "Not found");
  }
  if (req.method != "GET" && req.method != "HEAD") return text_response(405, "Method not allowed");
  // The renderer needs application/json here: as text/plain the page stays blank.
  if (req.path == "/_dash-layout") return json_response(app_.layout());
  if (req.path == "/_dash-dependencies") return json_response(app_.dependencies());
  if (req.path.starts_with(suites)) return assets_.serve(req.path.substr(suites.size()), req.header("if-none-match"));
  if (req.path == "/_favicon.ico") return Response{204, {}, {}, {}};
  // Every other path is the page itself, so any address under the site opens the dashboard.
  return Response{200, "text/html; charset=utf-8", index_, {}};
}

}  // namespace kalvora::web
