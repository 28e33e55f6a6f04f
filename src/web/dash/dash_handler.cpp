#include "web/dash/dash_handler.h"

#include "web/dash/index_page.h"
#include "web/dash/json_text.h"
#include "web/dash/update_component.h"
#include "web/http/gzip.h"
#include "web/http/request_checks.h"

namespace kalvora::web {

namespace {
const std::string suites = "/_dash-component-suites/";

// The renderer needs application/json for the layout and dependencies: as text/plain the page
// stays blank.
Response json_answer(const Request& req, std::string text) {
  Response res{200, json_content_type, std::move(text), {}};
  gzip_if_accepted(req, res);
  return res;
}
}  // namespace

DashHandler::DashHandler(const Application& app, ServeOptions options)
    : app_(app),
      options_(std::move(options)),
      loopback_only_(is_loopback_address(options_.listen_address)),
      assets_(options_.asset_dir),
      index_(index_html(app.title(), options_.debug, assets_, app.stylesheet(), app.suppress_callback_exceptions())) {}

Response DashHandler::handle(const Request& req) const {
  if (auto refused = refusal(req, loopback_only_)) return std::move(*refused);
  if (req.method == "POST") {
    if (req.path != "/_dash-update-component") return text_response(404, "Not found");
    // Only a script of our own page can send JSON; a form of another site cannot.
    if (!is_json_content_type(req.header("content-type")))
      return text_response(415, "Callback requests must be sent as application/json.");
    // An answer that waits is compressed once it is computed; the request is gone by then.
    return finished_with(update_component(app_, req.body), [accepted = req.header("accept-encoding")](Response res) {
      gzip_if_accepted(accepted, res);
      return res;
    });
  }
  if (req.method != "GET" && req.method != "HEAD") return text_response(405, "Method not allowed");
  if (req.path == "/_dash-layout") return json_answer(req, to_json_text(app_.layout()));
  if (req.path == "/_dash-dependencies") return json_answer(req, to_json_text(app_.dependencies()));
  if (req.path.starts_with(suites)) return assets_.serve(std::string_view(req.path).substr(suites.size()), req);
  if (req.path == "/_favicon.ico") return Response{204, {}, {}, {}};
  // Every other path is the page itself, so any address under the site opens the dashboard.
  return Response{200, "text/html; charset=utf-8", index_, {}};
}

}  // namespace kalvora::web
