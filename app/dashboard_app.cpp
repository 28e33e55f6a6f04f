#include "dashboard_app.h"

#include "layout/grid_style.h"
#include "layout/layout.h"
#include "servane/servane.h"

namespace kalvora::app {

// The application and its page are built from the same project-paths text: the page's "Paths"
// store starts with it, and the callbacks refuse any other.
web::Application build_dashboard(const std::string& paths_text) {
  web::Application app = servane::build_app(paths_text);
  app.set_layout(layout::build_layout(paths_text));
  app.set_stylesheet(layout::grid_stylesheet());
  return app;
}

}  // namespace kalvora::app
