#pragma once
// The page every browser visit starts from: the Dash config and the script tags in the order
// the renderer needs (generator runtime, React, renderer, then the component bundles).

#include <string>
#include <vector>

#include "web/dash/components.h"

namespace kalvora::web {

class AssetStore;

// A script of the index page: its path below /_dash-component-suites/ and the version its
// fingerprint carries.
struct Script {
  std::string path;
  std::string version;
};
std::vector<Script> index_scripts(bool debug);

// plotly.js's cartesian bundle, which holds every trace type the figures use and evaluates in
// a third of the full bundle's time; never fingerprinted. The first graph to mount loads it from
// the address the config names as `plotlyjs_url`, Dash's place for a plotly.js other than its
// default: while it runs, the server already works on the page's first callbacks.
inline const std::string plotly_path = "plotly/package_data/plotly-cartesian.min.js";

// The `_dash-config` object; debug turns on the dev tools and callback validation, and
// `suppress_callback_exceptions` lets callbacks name components the page does not hold.
Json dash_config(bool debug, bool suppress_callback_exceptions = false);

// `css` is the application's own style sheet, inlined in the head after the styles of
// failure_display.h (nothing comes from a CDN); the error list script comes before any bundle.
std::string index_html(const std::string& title, bool debug, const AssetStore& assets,
                       const std::string& css = {}, bool suppress_callback_exceptions = false);

}  // namespace kalvora::web
