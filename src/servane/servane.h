#pragma once
// The dashboard application: its title, the project it serves and the callbacks that bring the
// page to life. The launcher gives the application its page and serves it.

#include <mutex>
#include <string>

#include "web/dash/dash.h"

namespace kalvora::servane {

// The application for the project named by `my_paths`, its callbacks registered in the order
// the page relies on. Every callback that carries the "Paths" store is refused unless the
// store holds exactly `my_paths`: the server serves one project and nothing else.
web::Application build_app(const std::string& my_paths);

// The process-wide lock around requests to the enrichment service; shared by every application.
std::mutex& tlock();

}  // namespace kalvora::servane
