#pragma once
// The launcher's command line: its subcommands, run as `kalvora` is (main.cpp).

#include <string>

namespace kalvora::app {

// Parses the command line and runs the subcommand it names; the process's exit code.
int launch(int argc, char** argv, const std::string& version);

}  // namespace kalvora::app
