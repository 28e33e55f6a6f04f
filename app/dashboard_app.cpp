#include "dashboard_app.h"

#include "callbacks/project/project.h"
#include "layout/page_style.h"
#include "layout/layout.h"
#include "servane/servane.h"

namespace kalvora::app {

namespace {

// The served project's files as the input card shows them.
layout::ShownProject shown_project(const callbacks::Project& project) {
  layout::ShownProject shown;
  for (const auto& source : project.sources())
    shown.expression_lines += (shown.expression_lines.empty() ? "" : "\n") + source.name + "=" + source.file;
  shown.meta = project.meta_file().value_or("");
  shown.out_dir = project.has_out_dir() ? project.out_dir() : "";
  return shown;
}

}  // namespace

// The application and its page are built from the same project-paths text: the page's "Paths"
// store starts with it, and the callbacks refuse any other.
web::Application build_dashboard(const std::string& paths_text) {
  web::Application app = servane::build_app(paths_text);
  app.set_layout(layout::build_layout(paths_text, shown_project(callbacks::Project(paths_text))));
  app.set_stylesheet(layout::page_stylesheet());
  return app;
}

}  // namespace kalvora::app
