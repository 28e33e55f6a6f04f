#pragma once
// The demo cohort: who the samples are, and the sample-information table describing them.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "demo/random.h"
#include "table/table.h"

namespace kalvora::demo {

enum class Status { Tumor, Normal, Benign, QC };

// Ages are drawn around this; age-related features drift from their level at this age.
inline constexpr double cohort_mean_age = 58.0;

struct DemoSample {
  std::string id;
  Status status = Status::QC;
  // The patient the sample came from; paired tumour and normal samples share one, and with it
  // their age, marker level and the patient's own deviations in every feature.
  std::size_t patient = 0;
  bool late_stage = false;      // tumours only
  double age = 0;               // the true age, also where the record below is missing
  double inflammation = 0;      // the patient's hidden inflammation score, standard normal
  // What the sample-information table records (missing where nothing was recorded).
  std::optional<std::string> stage_record;
  std::optional<double> age_record;
  std::optional<double> ca125_record;
  std::optional<std::string> pair;
};

// Text of a status as the sample-information table writes it ("Tumor", "Normal", "Benign").
std::string status_text(Status status);

// 60 study samples "SPL 001".."SPL 060" (24 tumours, 20 normals each paired with a tumour of
// the same patient, 16 benign) followed by the pooled QC samples "SPL QC1".."SPL QC3".
std::vector<DemoSample> demo_samples(Random& random);

// One row per sample, index "SampleID", columns "Pathological_Status", "Stage(Categorical)",
// "Age(Numerical)", "CA125(Numerical)", "Pairs"; QC rows hold no phenotype.
Table sample_information(const std::vector<DemoSample>& samples);

std::size_t patient_count(const std::vector<DemoSample>& samples);

}  // namespace kalvora::demo
