#include "demo/features.h"

#include <algorithm>
#include <fmt/format.h>
#include <set>
#include <string_view>

#include "demo/gene_lists.h"

namespace kalvora::demo {

namespace {

constexpr std::size_t protein_target = 2000;
constexpr std::size_t glycoform_target = 1500;
// Acute-phase and complement proteins are the classic plasma glycoproteins; the rest of the
// glycoproteome comes from across the protein list.
constexpr std::size_t plasma_glycoproteins = 40;
constexpr std::size_t other_glycoproteins = 110;
constexpr double remodelled_share = 0.35;

// Glycan compositions seen on human plasma N-glycopeptides: oligomannose, hybrid, and bi-,
// tri- and tetra-antennary complex glycans with and without core fucose and sialic acids.
const std::vector<Glycan>& glycan_catalogue() {
  static const std::vector<Glycan> glycans = [] {
    std::vector<Glycan> list;
    for (int hexose = 5; hexose <= 9; ++hexose) list.push_back({2, hexose, 0, 0});
    list.push_back({3, 6, 0, 0});
    list.push_back({3, 6, 0, 1});
    list.push_back({3, 5, 1, 0});
    for (int fucose = 0; fucose <= 1; ++fucose) {
      list.push_back({4, 3, fucose, 0});
      list.push_back({4, 4, fucose, 0});
      for (int neuac = 0; neuac <= 2; ++neuac) list.push_back({4, 5, fucose, neuac});
      for (int neuac = 0; neuac <= 3; ++neuac) list.push_back({5, 6, fucose, neuac});
      for (int neuac = 2; neuac <= 4; ++neuac) list.push_back({6, 7, fucose, neuac});
    }
    return list;
  }();
  return glycans;
}

char residue(Random& random) {
  // No N, so the only glycosites are the sequons placed on purpose; no K or R inside a
  // tryptic peptide; no C or P, which complicate real glycopeptides.
  static constexpr std::string_view residues = "ADEFGHILMQSTVWY";
  return residues[random.below(residues.size())];
}

struct Peptide {
  std::string sequence;
  std::size_t start = 0;   // protein position of the first residue
  std::size_t site = 0;    // protein position of the glycosylated asparagine
  int site_count = 1;
};

Peptide draw_peptide(Random& random) {
  Peptide peptide;
  const std::size_t length = 8 + random.below(14);
  for (std::size_t i = 0; i + 1 < length; ++i) peptide.sequence += residue(random);
  peptide.sequence += random.chance(0.5) ? 'K' : 'R';
  const std::size_t offset = 1 + random.below(length - 4);
  peptide.sequence[offset] = 'N';
  peptide.sequence[offset + 2] = random.chance(0.6) ? 'T' : 'S';
  // Some peptides span a second sequon further on; the first one is the one measured.
  if (offset + 6 < length - 1 && random.chance(0.15)) {
    const std::size_t second = offset + 3 + random.below(length - offset - 6);
    peptide.sequence[second] = 'N';
    peptide.sequence[second + 2] = 'S';
    peptide.site_count = 2;
  }
  peptide.start = 20 + random.below(900);
  peptide.site = peptide.start + offset;
  return peptide;
}

std::vector<std::size_t> glycoprotein_indices(const std::vector<std::string>& proteins,
                                              Random& random) {
  const std::set<std::string> inflammation(inflammation_genes().begin(), inflammation_genes().end());
  std::vector<std::size_t> plasma, others;
  for (std::size_t i = 0; i < proteins.size(); ++i) {
    // "_" separates the fields of a glycoform name, so a symbol holding one cannot be used.
    if (proteins[i].find('_') != std::string::npos) continue;
    (inflammation.count(proteins[i]) ? plasma : others).push_back(i);
  }
  random.shuffle(plasma);
  random.shuffle(others);
  plasma.resize(std::min(plasma.size(), plasma_glycoproteins));
  others.resize(std::min(others.size(), other_glycoproteins));
  plasma.insert(plasma.end(), others.begin(), others.end());
  std::sort(plasma.begin(), plasma.end());
  return plasma;
}

}  // namespace

std::string Glycan::composition() const {
  return fmt::format("N{}H{}F{}S{}G0", hexnac, hexose, fucose, neuac);
}

std::vector<std::string> protein_features(Random& random) {
  std::set<std::string> chosen;
  for (const auto* group : {&enzyme_genes(), &inflammation_genes(), &collagen_genes(),
                            &fibrinolysis_genes()})
    chosen.insert(group->begin(), group->end());
  std::vector<std::string> pool = gene_pool();
  random.shuffle(pool);
  for (const std::string& gene : pool) {
    if (chosen.size() >= protein_target) break;
    chosen.insert(gene);
  }
  return {chosen.begin(), chosen.end()};
}

std::vector<Glycoform> glycoform_features(const std::vector<std::string>& proteins, Random& random) {
  std::vector<Glycoform> glycoforms;
  std::set<std::string> names;
  const std::vector<Glycan>& catalogue = glycan_catalogue();
  // Cycle over the glycoproteins, one peptide at a time, until the target is reached.
  const std::vector<std::size_t> carriers = glycoprotein_indices(proteins, random);
  for (std::size_t turn = 0; glycoforms.size() < glycoform_target; ++turn) {
    const std::size_t protein = carriers[turn % carriers.size()];
    const Peptide peptide = draw_peptide(random);
    const bool remodelled = random.chance(remodelled_share);
    std::vector<Glycan> glycans = catalogue;
    random.shuffle(glycans);
    glycans.resize(3 + random.below(10));
    for (const Glycan& glycan : glycans) {
      if (glycoforms.size() >= glycoform_target) break;
      std::string name = fmt::format("{}_{}_{}_{}_{}_{}", proteins[protein], peptide.start,
                                     peptide.sequence, peptide.site_count, peptide.site,
                                     glycan.composition());
      if (names.insert(name).second) glycoforms.push_back({std::move(name), protein, glycan, remodelled});
    }
  }
  // Listed by name, as a search engine export lists them.
  std::sort(glycoforms.begin(), glycoforms.end(),
            [](const Glycoform& a, const Glycoform& b) { return a.name < b.name; });
  return glycoforms;
}

}  // namespace kalvora::demo
