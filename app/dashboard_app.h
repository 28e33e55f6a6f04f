#pragma once
// The one place that decides which application `kalvora serve` and `kalvora demo` run.

#include <string>

#include "web/dash/dash.h"

namespace kalvora::app {

// The dashboard for one project, given its project-paths text: its title, page and callbacks.
web::Application build_dashboard(const std::string& paths_text);

}  // namespace kalvora::app
