// kalvora: serves the dashboard of a project (serve) or of a generated demo project (demo).
#include <iostream>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "web/memory.h"
#include "web/server.h"

int main(int argc, char** argv) {
  // Before any thread starts: Ctrl-C and SIGTERM are awaited by the server, never handed to a
  // worker thread (see web/server.h).
  kalvora::web::block_stop_signals();
  kalvora::web::raise_open_file_limit();
  // Before any thread allocates: the server's workers then share a few malloc arenas instead
  // of keeping one each at its peak size (see web/memory.h).
  kalvora::web::limit_malloc_arenas(2);
  CLI::App root{"Kalvora: exploratory analysis of quantitative omics data in the browser", "kalvora"};
  root.set_version_flag("--version", std::string("kalvora ") + KALVORA_VERSION);
  root.require_subcommand(1);
  kalvora::app::add_serve_command(root);
  kalvora::app::add_demo_command(root);
  kalvora::app::add_layout_preview_command(root);
  try {
    root.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return root.exit(e);
  } catch (const std::exception& e) {
    std::cerr << "kalvora: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
