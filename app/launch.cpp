#include "launch.h"

#include <iostream>

#include "commands.h"
#include "web/http/serving.h"
#include "web/process/process.h"

namespace kalvora::app {

int launch(int argc, char** argv, const std::string& version) {
  CLI::App root{"Kalvora: exploratory analysis of quantitative omics data in the browser", "kalvora"};
  try {
    // First of all, before anything takes a descriptor's number: a closed or vanishing terminal
    // or pipe never ends nor derails the server (web/process/standard_streams.h). Then Ctrl-C, SIGTERM
    // and a hangup stop the server cleanly, whichever thread the kernel hands them to, and our
    // own threads are never interrupted by them (web/process/stop_signals.h).
    web::guard_standard_streams();
    web::catch_stop_signals();
    web::raise_open_file_limit();
    // Before any thread allocates: the server's workers then share a few malloc arenas instead
    // of keeping one each at its peak size (see web/process/memory.h).
    web::limit_malloc_arenas(2);
    root.set_version_flag("--version", "kalvora " + version);
    root.require_subcommand(1);
    add_serve_command(root);
    add_demo_command(root);
    add_layout_preview_command(root);
    root.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return root.exit(e);
  } catch (const std::exception& e) {
    std::cerr << "kalvora: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}

}  // namespace kalvora::app
