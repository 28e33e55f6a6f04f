#pragma once
// The launcher's subcommands. Each lives in its own file and adds itself to the command line
// here; launch.cpp only lists them.

#include <CLI/CLI.hpp>

namespace kalvora::app {

void add_serve_command(CLI::App& root);
void add_demo_command(CLI::App& root);
void add_layout_preview_command(CLI::App& root);

}  // namespace kalvora::app
