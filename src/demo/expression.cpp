#include "demo/expression.h"

#include <cmath>
#include <map>
#include <set>

#include "demo/gene_lists.h"

namespace kalvora::demo {

namespace {

constexpr double benign_share = 0.35;  // benign lesions sit this far towards the tumours
constexpr std::size_t age_gene_count = 25;
constexpr double qc_noise = 0.08;

// Enzymes whose tumour effect is known to the demo, in log2 units.
const std::map<std::string, double>& enzyme_effects() {
  static const std::map<std::string, double> effects = {
      {"MGAT5", 1.0},  {"FUT8", 1.1},  {"ST6GAL1", 0.9}, {"B4GALT1", 0.6},
      {"ST3GAL4", 0.8}, {"ALG3", 0.5}, {"MGAT3", -0.8},  {"MAN1A1", -0.7}};
  return effects;
}

// How one feature responds to who the sample is.
struct Response {
  double baseline = 0;
  double tumor = 0;         // Tumor minus Normal
  double late = 0;          // Late minus Early, tumours only
  double per_year = 0;      // change per year of age
  double inflammation = 0;  // loading on the patient's inflammation score
  double patient_sd = 0;    // spread of one patient's own deviation
};

double group_effect(const Response& r, const DemoSample& s) {
  double effect = 0;
  if (s.status == Status::Tumor) effect += r.tumor + (s.late_stage ? r.late : 0.0);
  if (s.status == Status::Benign) effect += benign_share * r.tumor;
  return effect + r.per_year * (s.age - cohort_mean_age) + r.inflammation * s.inflammation;
}

// Each patient deviates from the cohort in every feature; the samples of one patient share
// that deviation, which is what a paired test removes.
std::vector<double> patient_deviations(const std::vector<DemoSample>& samples,
                                       const std::vector<Response>& responses, Random& random) {
  const std::size_t patients = patient_count(samples);
  std::vector<double> deviations(patients * responses.size());
  for (std::size_t p = 0; p < patients; ++p)
    for (std::size_t f = 0; f < responses.size(); ++f)
      deviations[p * responses.size() + f] = random.normal(0.0, responses[f].patient_sd);
  return deviations;
}

// The QC samples are aliquots of one pool of the study samples: they sit at the cohort mean.
void fill_pool(const std::vector<DemoSample>& samples, Signal& signal) {
  std::vector<double> mean(signal.n_features, 0.0);
  std::size_t study = 0;
  for (std::size_t s = 0; s < samples.size(); ++s) {
    if (samples[s].status == Status::QC) continue;
    ++study;
    for (std::size_t f = 0; f < signal.n_features; ++f) mean[f] += signal.at(s, f);
  }
  for (std::size_t s = 0; s < samples.size(); ++s) {
    if (samples[s].status != Status::QC) continue;
    for (std::size_t f = 0; f < signal.n_features; ++f)
      signal.values[s * signal.n_features + f] = mean[f] / static_cast<double>(study);
  }
}

Signal signal_of(const std::vector<DemoSample>& samples, const std::vector<Response>& responses,
                 Random& random) {
  Signal signal;
  signal.n_features = responses.size();
  signal.values.assign(samples.size() * responses.size(), 0.0);
  for (const Response& r : responses) signal.baseline.push_back(r.baseline);
  const std::vector<double> deviations = patient_deviations(samples, responses, random);
  for (std::size_t s = 0; s < samples.size(); ++s) {
    if (samples[s].status == Status::QC) continue;
    for (std::size_t f = 0; f < responses.size(); ++f)
      signal.values[s * responses.size() + f] = responses[f].baseline +
                                                group_effect(responses[f], samples[s]) +
                                                deviations[samples[s].patient * responses.size() + f];
  }
  fill_pool(samples, signal);
  return signal;
}

std::vector<Response> protein_responses(const std::vector<std::string>& proteins, Random& random) {
  const std::set<std::string> inflammation(inflammation_genes().begin(), inflammation_genes().end());
  const std::set<std::string> collagen(collagen_genes().begin(), collagen_genes().end());
  const std::set<std::string> fibrinolysis(fibrinolysis_genes().begin(), fibrinolysis_genes().end());
  std::vector<Response> responses(proteins.size());
  std::vector<std::size_t> unaffected;
  for (std::size_t f = 0; f < proteins.size(); ++f) {
    Response& r = responses[f];
    const std::string& gene = proteins[f];
    r.baseline = random.normal(0.0, 0.25);
    r.patient_sd = random.uniform(0.2, 0.5);
    if (inflammation.count(gene)) {
      r.tumor = random.uniform(0.8, 1.6);
      r.inflammation = 0.35;
    } else if (collagen.count(gene)) {
      r.tumor = -random.uniform(0.7, 1.4);
    } else if (const auto known = enzyme_effects().find(gene); known != enzyme_effects().end()) {
      r.tumor = known->second;
    } else if (random.chance(0.05)) {
      // Background biology: a few unrelated genes move too, in either direction.
      r.tumor = (random.chance(0.5) ? 1 : -1) * random.uniform(0.3, 0.8);
    } else {
      unaffected.push_back(f);
    }
    if (fibrinolysis.count(gene)) r.late = random.uniform(0.6, 1.2);
  }
  random.shuffle(unaffected);
  for (std::size_t k = 0; k < age_gene_count && k < unaffected.size(); ++k)
    responses[unaffected[k]].per_year = (random.chance(0.5) ? 1 : -1) * random.uniform(0.02, 0.04);
  return responses;
}

// Instruments report a handful of decimals; adding 0.0 turns a rounded -0.0 into 0.0, so no
// "-0.0" reaches the file.
double four_decimals(double value) { return std::round(value * 1e4) / 1e4 + 0.0; }

double glycan_tumor_effect(const Glycan& glycan) {
  double effect = 0.5 * glycan.fucose;
  if (glycan.neuac >= 2) effect += 0.25 * (glycan.neuac - 1);
  if (glycan.high_mannose()) effect -= 0.5;
  return effect;
}

}  // namespace

Signal protein_signal(const std::vector<DemoSample>& samples, const std::vector<std::string>& proteins,
                      Random& random) {
  return signal_of(samples, protein_responses(proteins, random), random);
}

Signal glycoform_signal(const std::vector<DemoSample>& samples, const std::vector<Glycoform>& glycoforms,
                        const Signal& proteins, Random& random) {
  std::vector<Response> responses(glycoforms.size());
  for (std::size_t g = 0; g < glycoforms.size(); ++g) {
    responses[g].baseline = random.normal(0.0, 0.3);
    responses[g].tumor = glycoforms[g].remodelled_site ? glycan_tumor_effect(glycoforms[g].glycan) : 0.0;
    responses[g].patient_sd = 0.15;
  }
  Signal signal = signal_of(samples, responses, random);
  // Site occupancy follows the protein: add most of the protein's own movement.
  for (std::size_t s = 0; s < samples.size(); ++s)
    for (std::size_t g = 0; g < glycoforms.size(); ++g) {
      const std::size_t p = glycoforms[g].protein;
      signal.values[s * signal.n_features + g] += 0.8 * (proteins.at(s, p) - proteins.baseline[p]);
    }
  return signal;
}

Table measured_matrix(const std::vector<DemoSample>& samples, const std::vector<std::string>& features,
                      const Signal& signal, Random& random) {
  const std::size_t n = features.size();
  std::vector<double> noise_sd(n), missing_rate(n);
  for (std::size_t f = 0; f < n; ++f) {
    noise_sd[f] = random.uniform(0.15, 0.4);
    const double kind = random.uniform();
    missing_rate[f] = kind < 0.01 ? random.uniform(0.55, 0.8) : kind < 0.3 ? random.uniform(0.02, 0.15) : 0.0;
  }
  std::vector<double> values(samples.size() * n);
  std::vector<std::string> index;
  for (std::size_t s = 0; s < samples.size(); ++s) {
    index.push_back(samples[s].id);
    const bool qc = samples[s].status == Status::QC;
    for (std::size_t f = 0; f < n; ++f) {
      const double value = signal.at(s, f) + random.normal(0.0, qc ? qc_noise : noise_sd[f]);
      // The pooled QC samples are rich in every feature, so they lose fewer values.
      const bool lost = random.chance(qc ? 0.3 * missing_rate[f] : missing_rate[f]);
      values[s * n + f] = lost ? std::nan("") : four_decimals(value);
    }
  }
  return Table::from_matrix(std::move(index), features, values, "SampleID");
}

}  // namespace kalvora::demo
