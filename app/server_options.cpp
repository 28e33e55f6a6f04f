/*
 * Registers the server options on a subcommand and applies them when serving. add_server_options
 * binds each option to a field of the caller's ServerOptions and checks its range or form during
 * parsing. run_server then pushes the parsed values into process-wide settings, such as the table
 * cache budget, the reference-data folder, the site addresses and the gene-set and clustering
 * limits. It then builds the handler and the HTTP server, binds, and serves until a stop signal.
 */
#include "server_options.h"

#include <iostream>

#include "defaults/defaults.h"
#include "defaults/site_address.h"
#include "stats/linkage.h"
#include "table/table_cache.h"
#include "web/dash/dash.h"
#include "web/http/serving.h"
#include "web/process/process.h"

namespace kalvora::app {

namespace {

// A site address setting: the empty text when it is one, else what is wrong with it.
std::string site_address_problem(const std::string& text) {
  // CLI11 takes a non-empty string returned by a check as the error message, so site_address's own
  // invalid_argument text becomes the parse error.
  try {
    defaults::site_address(text);
    return {};
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
}

}  // namespace

void add_server_options(CLI::App& command, ServerOptions& options) {
  command.add_option("--host", options.host, "Address to listen on (the page has no login: keep it local)")
      ->capture_default_str();
  // Port 0 lets the system pick a free port; the port actually bound is the one bind returns and
  // the startup line prints.
  command.add_option("--port", options.port, "Port to listen on (0: any free port)")->capture_default_str()->check(CLI::Range(0, 65535));
  command.add_option("--max-request-mb", options.max_request_mb, "Largest request body accepted, in megabytes")
      ->capture_default_str()
      ->check(CLI::Range(1, 1 << 20));
  command.add_option("--cache-mb", options.table_cache_mb,
                     "Memory kept for parsed tables between requests, in megabytes (0: none)")
      ->capture_default_str()
      ->check(CLI::Range(0, 1 << 20));
  command.add_option("--database-dir", options.database_dir,
                     "Folder of the reference data (default: the installed copy)")
      ->check(CLI::ExistingDirectory);
  command.add_option("--uniprot-url", options.uniprot_url,
                     "UniProt site the annotation table links to (default: " + defaults::default_uniprot_url + ")")
      ->check(site_address_problem);
  command.add_option("--glycosite-url", options.glycosite_url,
                     "Glycosite query service the annotation table links to (default: none, no links)")
      ->check(site_address_problem);
  command.add_option("--enrichr-url", options.enrichr_url,
                     "Enrichr-compatible service for the enrichment section (default: " +
                         defaults::default_enrichr_url + ")")
      ->check(site_address_problem);
  command.add_option(defaults::max_gene_set_option, options.max_gene_set_mb,
                     "Largest gene-set file read or fetched for the enrichment section, in megabytes")
      ->capture_default_str()
      ->check(CLI::Range(1, 1 << 20));
  // The default shown is the field's initial value, taken from this machine's memory when
  // ServerOptions was made.
  command.add_option(defaults::clustering_memory_option, options.clustering_memory_mb,
                     "Working memory of the feature clustering, in megabytes (default: half of this machine's "
                     "memory, at least " +
                         std::to_string(stats::default_linkage_memory >> 20) +
                         "; half of the process's cgroup limit when that is lower); larger clusterings are refused")
      ->capture_default_str()
      ->check(CLI::Range(1, 1 << 30));
  command.add_flag("--debug", options.debug, "Serve the development bundles with the in-page dev tools");
}

int run_server(const web::Application& app, const ServerOptions& options) {
  // Megabytes become bytes by widening to size_t and shifting 20 bits; for example, the default
  // 1536 gives 1,610,612,736 bytes, and 0 keeps no tables.
  TableCache::global().set_budget(static_cast<std::size_t>(options.table_cache_mb) << 20);
  if (!options.database_dir.empty()) web::set_database_dir(options.database_dir);
  // The addresses were already checked at parse time; site_address is called again for the value
  // it returns, and an empty setting keeps the built-in default.
  if (!options.uniprot_url.empty()) defaults::set_uniprot_url(defaults::site_address(options.uniprot_url));
  if (!options.glycosite_url.empty()) defaults::set_glycosite_url(defaults::site_address(options.glycosite_url));
  if (!options.enrichr_url.empty()) defaults::set_enrichr_url(defaults::site_address(options.enrichr_url));
  defaults::set_max_gene_set_bytes(static_cast<std::size_t>(options.max_gene_set_mb) << 20);
  defaults::set_clustering_memory_bytes(static_cast<std::size_t>(options.clustering_memory_mb) << 20);
  const auto assets = web::default_asset_dir();
  web::DashHandler handler(app, {assets, options.debug, options.host});
  // A missing asset folder or an incomplete set of bundles ends the run with exit code 1 before
  // any port is bound.
  if (assets.empty() || !handler.assets().complete()) {
    std::cerr << "kalvora: the front-end assets are missing"
              << (assets.empty() ? std::string() : " from " + assets.string())
              << "; run web/fetch-assets.sh and rebuild" << std::endl;
    return 1;
  }
  web::ServerLimits limits;
  limits.max_body_bytes = static_cast<std::size_t>(options.max_request_mb) << 20;
  web::HttpServer server(handler, limits);
  int port = 0;
  try {
    // A port already taken is reported with exit code 1; any other bind error is left to
    // propagate.
    port = server.bind(options.host, options.port);
  } catch (const web::PortInUse& e) {
    std::cerr << "kalvora: port " << e.port << " is already in use; --port picks another" << std::endl;
    return 1;
  }
  // The warning comes after binding, so it names the port actually bound even when --port 0 was
  // given.
  if (!web::is_loopback_address(options.host))
    std::cerr << "kalvora: warning: listening on " << options.host << ", beyond this machine. The page has no "
              << "login: anyone who can reach port " << port << " can read and change this project." << std::endl;
  std::cerr << "Kalvora serving on http://" << options.host << ":" << port << "/ (Ctrl-C stops)" << std::endl;
  // The exit code is whatever serve_until_signal returns once a stop signal ends serving.
  return web::serve_until_signal(server);
}

}  // namespace kalvora::app
