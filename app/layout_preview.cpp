// kalvora layout-preview: the dashboard page in its initial state, with no callback behind it,
// to look at the cards without a project to analyse.
#include <memory>

#include "commands.h"
#include "layout/page_style.h"
#include "layout/layout.h"
#include "server_options.h"

namespace kalvora::app {

namespace {

struct PreviewArgs {
  std::string paths;
  ServerOptions server;
};

web::Application preview_app(const std::string& paths) {
  web::Application app("Kalvora Dashboard");
  app.set_layout(layout::build_layout(paths));
  app.set_stylesheet(layout::page_stylesheet());
  // No callback stands behind the page, so the dev tools must not call its components unknown.
  app.set_suppress_callback_exceptions(true);
  return app;
}

}  // namespace

void add_layout_preview_command(CLI::App& root) {
  auto args = std::make_shared<PreviewArgs>();
  // The preview is for looking at the page, so it runs with the in-page dev tools.
  args->server.debug = true;
  auto* cmd = root.add_subcommand("layout-preview", "Serve the dashboard page without callbacks");
  cmd->add_option("--paths", args->paths, "Project-paths text the \"Paths\" store starts with (default: empty)");
  add_server_options(*cmd, args->server);
  cmd->add_flag("--production{false}", args->server.debug, "Serve the production bundles instead of the dev tools");
  cmd->callback([args] {
    if (int code = run_server(preview_app(args->paths), args->server); code != 0) throw CLI::RuntimeError(code);
  });
}

}  // namespace kalvora::app
