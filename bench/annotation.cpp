// Speed of the annotation table for 20,000 features: proteins against a protein table of
// 20,000 rows, glycoforms against a glycosite workbook of 1,600 peptides. Each as pure
// computation, as the answer (reference file read, table built and serialised) and as the whole
// call with the preprocessed matrix of 200 samples read from disk too.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <xlsxwriter.h>

#include "callbacks/annotation/annotation.h"
#include "callbacks/project/reference_data.h"
#include "table/write_table.h"

namespace {

namespace fs = std::filesystem;
using kalvora::Column;
using kalvora::Table;
using namespace kalvora::callbacks;

constexpr std::size_t samples = 200;
const LinkSites sites{"https://www.uniprot.org", "https://glycosite.example"};

Table text_table(const std::vector<std::string>& names, std::vector<std::vector<std::optional<std::string>>> columns) {
  Table table;
  for (std::size_t r = 0; r < columns.front().size(); ++r) table.index.push_back(std::to_string(r));
  for (std::size_t c = 0; c < names.size(); ++c) table.add_column(names[c], Column::of_texts(std::move(columns[c])));
  return table;
}

// Gene symbols GENE1.. with an alias each; a tenth of the features are not in the table.
struct ProteinData {
  std::vector<std::string> features;
  Table proteins;
};

const ProteinData& protein_data(std::size_t n) {
  static const ProteinData data = [n] {
    ProteinData out;
    std::vector<std::vector<std::optional<std::string>>> columns(4);
    for (std::size_t i = 1; i <= n; ++i) {
      out.features.push_back(i % 10 == 0 ? fmt::format("UNKNOWN{}", i) : fmt::format("GENE{}", i));
      columns[0].push_back(fmt::format("P{:05}", i));
      columns[1].push_back(fmt::format("GENE{} ALIAS{}", i, i));
      columns[2].push_back(fmt::format("Protein number {} (fragment) (EC 1.2.3.{})", i, i % 50));
      columns[3].push_back("Homo sapiens (Human)");
    }
    out.proteins = text_table({"Entry", "Gene names", "Protein names", "Organism"}, std::move(columns));
    return out;
  }();
  return data;
}

// Glycoforms of 2,000 peptides, ten glycans each; the workbook lists four peptides in five.
struct GlycoformData {
  std::vector<std::string> features;
  Table glycosites;
};

const GlycoformData& glycoform_data(std::size_t n) {
  static const GlycoformData data = [n] {
    GlycoformData out;
    std::mt19937_64 random(20210811);
    std::vector<std::vector<std::optional<std::string>>> columns(2);
    for (std::size_t peptide = 0; out.features.size() < n; ++peptide) {
      std::string sequence(8 + random() % 14, 'A');
      for (char& residue : sequence) residue = "ADEFGHILMQSTVWY"[random() % 15];
      sequence[2] = 'N';
      sequence[4] = 'T';
      const std::string gene = fmt::format("GENE{}", peptide % 500);
      if (peptide % 5 != 4) {
        columns[0].push_back(gene);
        columns[1].push_back(sequence);
      }
      for (int glycan = 0; glycan < 10 && out.features.size() < n; ++glycan)
        out.features.push_back(fmt::format("{}_{}_{}_1_{}_N4H5F{}S{}G0", gene, 100 + peptide, sequence, 102 + peptide,
                                           glycan % 2, glycan / 2));
    }
    out.glycosites = text_table({"Gene names", "Glycosite-containing peptides"}, std::move(columns));
    return out;
  }();
  return data;
}

void BM_protein_annotation(benchmark::State& state) {
  const ProteinData& data = protein_data(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(protein_annotation(data.features, data.proteins, sites.uniprot));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_protein_annotation)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_glycoform_annotation(benchmark::State& state) {
  const GlycoformData& data = glycoform_data(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(glycoform_annotation(data.features, data.glycosites, sites.glycosite));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_glycoform_annotation)->Arg(20000)->Unit(benchmark::kMillisecond);

// A project whose two sources are preprocessed 200-sample matrices of the features, and a
// reference folder with the protein table and the glycosite workbook.
struct OnDisk {
  fs::path root = fs::temp_directory_path() / "kalvora-bench-annotation";
  std::string paths;
  std::string database;

  OnDisk() {
    fs::remove_all(root);
    fs::create_directories(root / "out");
    fs::create_directories(root / "database");
    database = (root / "database").string();
    std::ofstream(root / "info.txt") << "SampleID\tGroup\nS1\tA\n";
    for (const char* file : {"protein.txt", "glycoform.txt"}) std::ofstream(root / file) << "SampleID\tX\nS1\t1\n";
    paths = fmt::format("OutDir={}\tMeta={}\tGlycoform={}\tProtein={}", (root / "out").string(),
                        (root / "info.txt").string(), (root / "glycoform.txt").string(), (root / "protein.txt").string());
    const Project project(paths);
    matrix(project, "Protein", protein_data(20000).features);
    matrix(project, "Glycoform", glycoform_data(20000).features);
    kalvora::write_table(protein_data(20000).proteins, database + "/protein.txt", false);
    workbook(glycoform_data(20000).glycosites);
  }
  ~OnDisk() { fs::remove_all(root); }

  static void matrix(const Project& project, const std::string& source, const std::vector<std::string>& features) {
    std::mt19937_64 random(7);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<std::string> ids;
    for (std::size_t s = 0; s < samples; ++s) ids.push_back(fmt::format("S{:03}", s));
    std::vector<double> values(samples * features.size());
    for (double& v : values) v = noise(random);
    kalvora::write_table(Table::from_matrix(ids, features, values, "SampleID"),
                         project.preprocessed_path(project.source(source, "bench")));
  }

  void workbook(const Table& glycosites) const {
    lxw_workbook* book = workbook_new((database + "/brennic_human_2016.xlsx").c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Glycosite and glycoprotein DB");
    worksheet_write_string(sheet, 0, 0, "Generated glycosites", nullptr);
    for (lxw_col_t c = 0; c < 2; ++c) worksheet_write_string(sheet, 1, c, glycosites.columns[c].c_str(), nullptr);
    for (std::size_t r = 0; r < glycosites.n_rows(); ++r)
      for (lxw_col_t c = 0; c < 2; ++c)
        worksheet_write_string(sheet, static_cast<lxw_row_t>(r + 2), c, glycosites.data[c].text(r).c_str(), nullptr);
    workbook_close(book);
  }
};

const OnDisk& on_disk() {
  static const OnDisk files;
  return files;
}

// The answer once the matrix is at hand (the table cache holds what the preprocessing wrote):
// the reference file read from disk, the table built and serialised as the page receives it.
template <typename Annotate>
void answer(benchmark::State& state, Annotate annotate) {
  const OnDisk& files = on_disk();
  const ReferenceData reference(files.database);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const AnnotationTable table = annotate(reference);
    bytes = table.records.dump().size() + table.columns.dump().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["answer_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_protein_answer(benchmark::State& state) {
  answer(state, [](const ReferenceData& reference) {
    return protein_annotation(protein_data(20000).features, *reference.proteins(), sites.uniprot);
  });
}
BENCHMARK(BM_protein_answer)->Unit(benchmark::kMillisecond);

void BM_glycoform_answer(benchmark::State& state) {
  answer(state, [](const ReferenceData& reference) {
    return glycoform_annotation(glycoform_data(20000).features, *reference.glycosites(), sites.glycosite);
  });
}
BENCHMARK(BM_glycoform_answer)->Unit(benchmark::kMillisecond);

// What the whole call adds while no table cache holds the matrix: reading it.
void BM_read_preprocessed_matrix(benchmark::State& state) {
  const Project project(on_disk().paths);
  const Source source = project.source("Protein", "bench");
  for (auto _ : state) benchmark::DoNotOptimize(project.matrix(source));
}
BENCHMARK(BM_read_preprocessed_matrix)->Unit(benchmark::kMillisecond);

// The whole call as the handler makes it, every file read from disk, and the serialisation.
void whole_call(benchmark::State& state, const char* source) {
  const OnDisk& files = on_disk();
  const Project project(files.paths);
  for (auto _ : state) {
    const AnnotationTable table = update_annotation_table(project, {source, files.database, sites});
    benchmark::DoNotOptimize(table.records.dump().size());
  }
}

void BM_protein_table_from_disk(benchmark::State& state) { whole_call(state, "Protein"); }
BENCHMARK(BM_protein_table_from_disk)->Unit(benchmark::kMillisecond);

void BM_glycoform_table_from_disk(benchmark::State& state) { whole_call(state, "Glycoform"); }
BENCHMARK(BM_glycoform_table_from_disk)->Unit(benchmark::kMillisecond);

}  // namespace
