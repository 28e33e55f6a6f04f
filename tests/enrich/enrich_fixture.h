/*
 * Builds the project and handler harness that the enrichment handler tests share. EnrichProject
 * starts from SmallProject, writes a glycoform matrix with twelve samples, and appends it to paths
 * as a further source. It also writes the feature-set table and gene-set files that the handlers
 * read. EnrichHandlers declares the fake service, then the project, then the dashboard, so
 * Dashboard is built from paths after the Glycoform entry has been added.
 */
#pragma once
// The enrichment card driven through the web layer, on the small project of the servane tests
// with a "Glycoform" source, a feature-sets table as the association section writes it, a
// user gene-set library over the features, and a fake Enrichr service.

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "callbacks/enrich/enrich_library_list.h"
#include "dashboard_fixture.h"
#include "defaults/defaults.h"
#include "fake_enrichr.h"
#include "table/read_csv.h"

namespace kalvora::servane::testing {

namespace fs = std::filesystem;
using enrich::testing::FakeEnrichr;

inline void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  // Binary mode writes each "\n" unchanged, so the readers see the exact bytes given.
  std::ofstream(file, std::ios::binary) << text;
}

class EnrichProject : public SmallProject {
 public:
  EnrichProject() : SmallProject("enrich") {
    // Six column names share four prefixes before the underscore (ABC, DEF, GHI, JKL).
    std::string glyco = "SampleID\tABC_12_x\tABC_40_y\tDEF_7_z\tGHI_1\tGHI_2\tJKL\n";
    // {:02} gives the sample names S01 through S12.
    for (int s = 1; s <= 12; ++s) glyco += fmt::format("S{:02}\t1\t2\t3\t4\t5\t6\n", s);
    write(root / "glyco.txt", glyco);
    paths += "\tGlycoform=" + (root / "glyco.txt").string();
    // The S-D row has no features, so the empty-set case can be tested.
    write(feature_sets, "Module\tSource\tLabel\tFeatures\n"
                        "Differential\tProtein\tS-U\tF01;F02;F03;F04;F05\n"
                        "Differential\tProtein\tU\tF01;F02;F03;F04;F05;F06\n"
                        "Differential\tProtein\tS-D\t\n"
                        "Differential\tProtein\tD\tF19;F20\n"
                        "Differential\tGlycoform\tS-U\tABC_12_x;ABC_40_y;DEF_7_z\n");
    write(gene_sets / "sets.gmt", "RAISED\tthe five raised features\tF01\tF02\tF03\tF04\tF05\n"
                                  "MIXED\t\tF01\tF10\tF11\tF12\n"
                                  "LOWERED\t\tF15\tF16\n"
                                  "GLYCO\t\tABC\tDEF\n");
    // The upper-case extension and the .txt file sit beside sets.gmt, but neither is offered as a
    // library.
    write(gene_sets / "sets.GMT", "X\t\tF01\n");
    write(gene_sets / "notes.txt", "not a library\n");
  }
  fs::path feature_sets = out_dir / "FeatureAssociation" / "feature_sets.txt";
  fs::path gene_sets = out_dir / "user" / "database" / "enrichment";
  fs::path kept = out_dir / ".kalvora" / "Enrichr";  // the service's libraries, once fetched
  fs::path formerly_kept = gene_sets / "Enrichr";     // where earlier versions kept them
};

class EnrichHandlers : public ::testing::Test {
 protected:
  void SetUp() override {
    // The list of libraries is cached between page loads, so each test starts without it.
    callbacks::forget_enrich_libraries();
    defaults::set_enrichr_url(service.url());
    // Shifting by 20 turns megabytes into bytes, e.g. 1 << 20 = 1,048,576. TearDown restores the
    // same cap, because a test may lower it.
    defaults::set_max_gene_set_bytes(defaults::default_max_gene_set_mb << 20);
    dash.answer("preprocess-source-dropdown.options");
  }
  void TearDown() override { defaults::set_max_gene_set_bytes(defaults::default_max_gene_set_mb << 20); }

  // These are the four inputs the chart handler reads. Tests override single entries to build each
  // case.
  std::map<std::string, Json> chart_values(const Json& source, const Json& key, const Json& gene_sets) const {
    return {{"feature-sets-inter.data", project.feature_sets.string()},
            {"enrich-data-source-dropdown.value", source},
            {"enrich-feature-set-dropdown.value", key},
            {"enrich-gene-sets-dropdown.value", gene_sets}};
  }
  Json chart(const std::map<std::string, Json>& values) const {
    return dash.answer("enrich-ora-fig.figure", values)["enrich-ora-fig"]["figure"];
  }
  Json gene_set_options() const {
    return dash.answer("enrich-gene-sets-dropdown.options")["enrich-gene-sets-dropdown"];
  }
  Table written(const std::string& name) const {
    // This reads the table the chart writes as "<library>.txt" under PhenotypeEnrichment.
    return read_csv((project.out_dir / "PhenotypeEnrichment" / name).string(), CsvOptions{'\t', false});
  }

  FakeEnrichr service;
  EnrichProject project;
  Dashboard dash{project.paths};
};

inline std::vector<std::string> values_of(const Json& options) {
  std::vector<std::string> out;
  // Keeps the options' order.
  for (const Json& option : options) out.push_back(option["value"]);
  return out;
}

}  // namespace kalvora::servane::testing
