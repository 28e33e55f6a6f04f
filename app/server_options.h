#pragma once
// Options shared by `serve` and `demo`: where to listen, how large a request may be, how much
// memory parsed tables are kept in and the clustering may take, where the
// reference data is, the outside sites the dashboard links to or asks, debug.

#include <string>

#include <CLI/CLI.hpp>

#include "defaults/clustering_memory.h"
#include "defaults/defaults.h"
#include "web/dash/dash.h"
#include "web/http/serving.h"

namespace kalvora::app {

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 8050;
  int max_request_mb = static_cast<int>(web::ServerLimits{}.max_body_bytes >> 20);  // larger bodies are refused (413)
  int table_cache_mb = 1536;  // memory the parsed tables kept between requests may take
  std::string database_dir;  // empty: the installed or build-tree copy
  std::string enrichr_url;   // empty: the public Enrichr service
  int max_gene_set_mb = static_cast<int>(defaults::default_max_gene_set_mb);  // larger gene-set files are refused
  // working memory of the feature clustering's linkage; larger clusterings are refused
  int clustering_memory_mb = static_cast<int>(defaults::machine_clustering_memory() >> 20);
  bool debug = false;
  std::string uniprot_url;    // empty: the public UniProt site
  std::string glycosite_url;  // empty: none (glycosite links stay empty)
};

void add_server_options(CLI::App& command, ServerOptions& options);

// Serves `app` until Ctrl-C or SIGTERM; returns the process exit code. A port in use is an
// error; a host other than a loopback address is served with a warning (the page has no
// login).
int run_server(const web::Application& app, const ServerOptions& options);

}  // namespace kalvora::app
