/*
 * Builds the HTML page the handler serves for every address that is not an API path. index_scripts
 * gives the bundles in load order, dash_config the object the renderer reads from the _dash-config
 * element, and index_html fills a fixed template with the escaped title, the styles, the error
 * script, that config and fingerprinted script tags. Stamps are read from the AssetStore while the
 * page is built, so changed files show up only in a page built afterwards.
 */
#include "web/dash/index_page.h"

#include <fmt/format.h>

#include "web/dash/assets.h"
#include "web/dash/failure_display.h"
#include "web/dash/html_escape.h"
#include "web/dash/json_text.h"

namespace kalvora::web {

namespace {
// Goes into the fingerprint of every Dash bundle, the favicon's query and the config's
// dash_version; table_version goes only into the table bundle's fingerprint.
const std::string dash_version = "4.5.0";
const std::string table_version = "7.4.1";
}  // namespace

std::vector<Script> index_scripts(bool debug) {
  // Debug swaps in React's development builds and the renderer that carries the dev tools.
  std::vector<Script> out{
      // The generator runtime the bundles' async code needs (what they take from @babel/polyfill).
      {"dash/deps/regenerator-runtime@0.13.11.js", dash_version},
      {debug ? "dash/deps/react@18.3.1.js" : "dash/deps/react@18.3.1.min.js", dash_version},
      {debug ? "dash/deps/react-dom@18.3.1.js" : "dash/deps/react-dom@18.3.1.min.js", dash_version},
      {debug ? "dash/deps/prop-types@15.8.1.js" : "dash/deps/prop-types@15.8.1.min.js", dash_version},
      {debug ? "dash/dash-renderer/build/dash_renderer.dev.js" : "dash/dash-renderer/build/dash_renderer.min.js",
       dash_version},
      {"dash/dcc/dash_core_components.js", dash_version},
      {"dash/dcc/dash_core_components-shared.js", dash_version},
  };
  // Debug adds dcc's prop-type checks after the dcc bundles and before the html bundle.
  if (debug) out.push_back({"dash/dcc/proptypes.js", dash_version});
  out.push_back({"dash/html/dash_html_components.min.js", dash_version});
  out.push_back({"dash/dash_table/bundle.js", table_version});
  return out;
}

Json dash_config(bool debug, bool suppress_callback_exceptions) {
  return Json{
      {"url_base_pathname", nullptr},
      {"requests_pathname_prefix", "/"},
      {"ui", debug},
      {"props_check", debug},
      // The version check would call a remote server from the debug menu.
      {"disable_version_check", true},
      {"show_undo_redo", false},
      {"suppress_callback_exceptions", suppress_callback_exceptions},
      {"update_title", "Updating..."},
      {"children_props",
       {{"dash_core_components",
         {{"Checklist", {"options[].label"}},
          {"Clipboard", {"copied_children"}},
          {"Dropdown", {"options[].label"}},
          {"Loading", {"custom_spinner"}},
          {"RadioItems", {"options[].label"}},
          {"Tab", {"label"}}}}}},
      // Without local serving the graph loads plotly.js from `plotlyjs_url`, which names the
      // bundle this server holds: nothing comes from a CDN either way.
      {"serve_locally", false},
      {"plotlyjs_url", "/_dash-component-suites/" + plotly_path},
      {"dash_version", dash_version},
      {"python_version", "n/a (C++ server)"},
      {"dash_version_url", ""},
      {"ddk_version", nullptr},
      {"plotly_version", "7.1.0"},
      {"validate_callbacks", debug},
      {"csrf_token_name", "_csrf_token"},
      {"csrf_header_name", "X-CSRFToken"},
      {"plotly_cloud_installed", true},
  };
}

namespace {
// "</" would end the element early; the style sheet is ours, but keep the page well formed anyway.
std::string style_element(const std::string& app_css) {
  // The application's rules come after the failure styles, so at equal specificity they win.
  const std::string css = app_css.empty() ? failure_styles() : failure_styles() + "\n" + app_css;
  std::string safe;
  for (std::size_t i = 0; i < css.size(); ++i) {
    // "a</b" becomes "a<\/b": i also steps past the slash, so it is copied once.
    if (css[i] == '<' && i + 1 < css.size() && css[i + 1] == '/') safe += "<\\/", ++i;
    else safe += css[i];
  }
  return fmt::format("        <style>\n{}\n        </style>\n", safe);
}
}  // namespace

std::string index_html(const std::string& title, bool debug, const AssetStore& assets, const std::string& css,
                       bool suppress_callback_exceptions) {
  std::string scripts;
  for (const auto& s : index_scripts(debug))
    scripts += fmt::format("<script src=\"/_dash-component-suites/{}\"></script>\n",
                           add_fingerprint(s.path, s.version, assets.stamp(s.path)));
  // The template is a fmt format string: its six {} take, in order, the title, favicon version,
  // style element, error script, config and script tags, and a literal brace added to it must be
  // doubled. The error script sits in the head, so fetch is wrapped before any bundle in the
  // footer loads; the config goes through to_script_json_text so no string in it can close its
  // script element.
  return fmt::format(R"(<!DOCTYPE html>
<html>
    <head>
        <meta http-equiv="X-UA-Compatible" content="IE=edge">
        <meta charset="UTF-8">
        <meta name="viewport" content="width=device-width, initial-scale=1">
        <title>{}</title>
        <link rel="icon" type="image/x-icon" href="/_favicon.ico?v={}">
{}        <script>
{}
        </script>
    </head>
    <body>
<div id="react-entry-point">
    <div class="_dash-loading">
        Loading...
    </div>
</div>
        <footer>
            <script id="_dash-config" type="application/json">{}</script>
{}            <script id="_dash-renderer" type="application/javascript">var renderer = new DashRenderer();</script>
        </footer>
    </body>
</html>
)",
                     escape_html(title), dash_version, style_element(css), error_list_script(),
                     to_script_json_text(dash_config(debug, suppress_callback_exceptions)),
                     scripts);
}

}  // namespace kalvora::web
