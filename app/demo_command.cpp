// kalvora demo [DIR]: writes the demo project and serves it.
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "callbacks/project/project.h"
#include "commands.h"
#include "dashboard_app.h"
#include "defaults/defaults.h"
#include "demo/demo_project.h"
#include "project_lock.h"
#include "server_options.h"
#include "web/process/process.h"

namespace kalvora::app {

namespace {

struct DemoArgs {
  std::string folder = "kalvora-demo";
  ServerOptions server;
};

// Made before anything is written: a place that cannot take the demo is said in a sentence
// naming the demo's folder, not in the file system library's words.
void make_output_folder(const std::filesystem::path& out_dir) {
  std::error_code error;
  std::filesystem::create_directories(out_dir, error);
  if (error)
    throw std::runtime_error("cannot write the demo project in " + out_dir.parent_path().string() + ": " +
                             error.message());
}

int demo(const DemoArgs& args) {
  if (!args.server.database_dir.empty()) web::set_database_dir(args.server.database_dir);
  // Locked before the project is written: a second demo on the folder must not rewrite the
  // tables the first one serves.
  const std::string paths = demo::demo_paths_text(args.folder);
  const std::string out_dir = callbacks::Project(paths).out_dir();
  make_output_folder(out_dir);
  const ProjectLock lock(out_dir);
  demo::write_demo_project(args.folder, web::database_dir().string());
  const auto folder = std::filesystem::canonical(args.folder);
  // Bare file names resolve in the demo folder, both through the sample folder and for
  // anything that opens them relative to the working folder.
  defaults::set_sample_dir(folder.string());
  std::filesystem::current_path(folder);
  std::cerr << "demo project written to " << folder.string() << std::endl;
  // The demo's reference data holds its own glycosite workbook beside the given files.
  ServerOptions server = args.server;
  server.database_dir = (folder / demo::database_folder).string();
  return run_server(build_dashboard(demo::demo_paths_text(folder.string())), server);
}

}  // namespace

void add_demo_command(CLI::App& root) {
  auto args = std::make_shared<DemoArgs>();
  auto* cmd = root.add_subcommand("demo", "Write a demo project to DIR and serve it");
  cmd->add_option("DIR", args->folder, "Folder of the demo project")->capture_default_str();
  add_server_options(*cmd, args->server);
  cmd->callback([args] {
    if (int code = demo(*args); code != 0) throw CLI::RuntimeError(code);
  });
}

}  // namespace kalvora::app
