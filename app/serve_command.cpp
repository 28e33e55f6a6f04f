// kalvora serve: the dashboard of the project named by a project-paths text.
#include <fstream>
#include <memory>
#include <sstream>

#include "callbacks/project/project.h"
#include "commands.h"
#include "dashboard_app.h"
#include "defaults/defaults.h"
#include "paths_text.h"
#include "project_lock.h"
#include "server_options.h"

namespace kalvora::app {

namespace {

// Filled by the options of add_serve_command and shared with its callback through a shared_ptr, so
// the parsed values outlive the function that registers them.
struct ServeArgs {
  std::string paths;
  std::string paths_file;
  ProjectFiles files;
  std::vector<std::string> sources;
  std::string sample_dir;
  ServerOptions server;
};

std::string read_text(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Takes the project from --paths first, then --paths-file, then the separate options; the excludes
// in add_serve_command keep the first two from being combined with anything else. The --source
// entries are split here and appended to files.sources.
std::string project_paths(ServeArgs& args) {
  if (!args.paths.empty()) return args.paths;
  if (!args.paths_file.empty()) return paths_text_of_file_content(read_text(args.paths_file));
  for (const auto& s : args.sources) args.files.sources.push_back(source_of(s));
  return paths_text_of(args.files);
}

int serve(ServeArgs& args) {
  const std::string paths = project_paths(args);
  // Set before the Project is built and checked, since the project's bare file names are looked up
  // in the sample folder.
  if (!args.sample_dir.empty()) defaults::set_sample_dir(args.sample_dir);
  // A mistyped project is said at once, naming the entry, rather than served as a blank page.
  const callbacks::Project project(paths);
  project.check();
  // Locked only once the project has passed its check, and held for as long as run_server serves.
  const ProjectLock lock(project.out_dir());
  return run_server(build_dashboard(paths), args.server);
}

}  // namespace

void add_serve_command(CLI::App& root) {
  auto args = std::make_shared<ServeArgs>();
  auto* cmd = root.add_subcommand("serve", "Serve the dashboard of a project");
  cmd->footer(
      "The project is given by its project-paths text, in one of three ways:\n"
      "  --paths 'OutDir=/data/out<TAB>Meta=info.txt<TAB>Protein=protein.txt'\n"
      "  --paths-file FILE   (entries separated by TABs or line breaks)\n"
      "  --out-dir DIR --meta FILE --source NAME=FILE [--source ...] [--param-dir DIR]\n"
      "A bare file name is looked up in the sample folder (--sample-dir, default: the working folder).");
  auto* paths = cmd->add_option("--paths", args->paths, "Project-paths text (TAB-separated KEY=VALUE entries)");
  auto* file = cmd->add_option("--paths-file", args->paths_file, "File holding the project-paths text")
                   ->check(CLI::ExistingFile);
  auto* out = cmd->add_option("--out-dir", args->files.out_dir, "Output folder (OutDir)");
  auto* meta = cmd->add_option("--meta", args->files.meta, "Sample-information file (Meta)");
  auto* source = cmd->add_option("--source", args->sources, "Expression source NAME=FILE (repeatable)");
  auto* param = cmd->add_option("--param-dir", args->files.param_dir, "Settings folder (ParamDir; default OutDir)");
  // --paths and --paths-file each exclude every other way of naming the project; --out-dir,
  // --meta, --source and --param-dir may be given together.
  paths->excludes(file, out, meta, source, param);
  file->excludes(out, meta, source, param);
  cmd->add_option("--sample-dir", args->sample_dir, "Folder of bare file names (default: the working folder)")
      ->check(CLI::ExistingDirectory);
  add_server_options(*cmd, args->server);
  cmd->callback([args] {
    // Only out_dir is tested, so --meta or --source without --out-dir also ends here, while
    // --out-dir without --meta is refused later by paths_text_of.
    if (args->paths.empty() && args->paths_file.empty() && args->files.out_dir.empty())
      throw CLI::ValidationError("serve", "give the project with --paths, --paths-file or --out-dir/--meta/--source");
    if (int code = serve(*args); code != 0) throw CLI::RuntimeError(code);
  });
}

}  // namespace kalvora::app
