#pragma once
// Answers every request of the Dash front end for one application: the index page, layout,
// dependencies, callback updates, the front-end assets and the favicon. Requests from pages of
// other sites are refused first (web/http/request_checks.h). The server adds security_headers() to every
// answer it sends (web/http/wire.h), these included.

#include <filesystem>
#include <memory>
#include <string>

#include "web/dash/application.h"
#include "web/dash/assets.h"
#include "web/http/http.h"
#include "web/http/site.h"

namespace kalvora::web {

struct ServeOptions {
  std::filesystem::path asset_dir;  // laid out as web/fetch-assets.sh leaves it
  bool debug = false;               // development bundles with the dev-tools UI
  // The address the server listens on. On a loopback address, only requests whose Host names
  // this machine are answered.
  std::string listen_address = "127.0.0.1";
};

class DashHandler : public Site {
 public:
  // The application must outlive the handler; it is only read.
  DashHandler(const Application& app, ServeOptions options);
  Response handle(const Request& request) const override;
  const AssetStore& assets() const { return assets_; }

 private:
  const Application& app_;
  ServeOptions options_;
  bool loopback_only_;
  AssetStore assets_;
  std::string index_;  // built once: title and asset stamps do not change while serving
};

}  // namespace kalvora::web
