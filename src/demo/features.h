#pragma once
// Feature names of the two demo sources: proteins named by gene symbol, and glycoforms named
// GENE_start_SEQUENCE_sitecount_site_COMPOSITION (six fields joined by "_").

#include <cstddef>
#include <string>
#include <vector>

#include "demo/random.h"

namespace kalvora::demo {

// About 2,000 gene symbols in text order: every enzyme and every gene of the built-in gene
// groups, then symbols drawn from the pool.
std::vector<std::string> protein_features(Random& random);

struct Glycan {
  int hexnac = 0, hexose = 0, fucose = 0, neuac = 0;
  std::string composition() const;  // "N4H5F1S2G0"
  bool high_mannose() const { return hexnac == 2; }
};

struct Glycoform {
  std::string name;
  std::size_t protein = 0;  // position of its gene among the protein features
  Glycan glycan;
  // Glycosylation changes site by site: only some sites remodel their glycans in tumours.
  bool remodelled_site = false;
};

// About 1,500 glycoforms on glycopeptides of 150 proteins, 40 of them inflammation proteins;
// a peptide carries an N-X-S/T sequon and ends in K or R, as a tryptic glycopeptide does.
std::vector<Glycoform> glycoform_features(const std::vector<std::string>& proteins, Random& random);

}  // namespace kalvora::demo
