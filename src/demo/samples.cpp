#include "demo/samples.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace kalvora::demo {

namespace {

constexpr std::size_t tumor_count = 24;
constexpr std::size_t normal_count = 20;
constexpr std::size_t benign_count = 16;
constexpr std::size_t qc_count = 3;

std::vector<std::size_t> indices_of(const std::vector<DemoSample>& samples, Status status) {
  std::vector<std::size_t> indices;
  for (std::size_t i = 0; i < samples.size(); ++i)
    if (samples[i].status == status) indices.push_back(i);
  return indices;
}

// Multiplying by the count of steps per unit (not dividing by the step) gives the double
// nearest to the decimal, so 8.2 is written "8.2" and not "8.200000000000001".
double rounded(double value, double steps_per_unit) { return std::round(value * steps_per_unit) / steps_per_unit; }

// Every tumour-bearing patient gets one normal sample: tumours and normals are matched in
// a random order and the pairs numbered in the order of the normal samples' ids.
void pair_normals_with_tumors(std::vector<DemoSample>& samples, Random& random) {
  std::vector<std::size_t> tumors = indices_of(samples, Status::Tumor);
  random.shuffle(tumors);
  const std::vector<std::size_t> normals = indices_of(samples, Status::Normal);
  for (std::size_t k = 0; k < normals.size(); ++k) {
    DemoSample& normal = samples[normals[k]];
    DemoSample& tumor = samples[tumors[k]];
    normal.patient = tumor.patient;
    normal.pair = tumor.pair = fmt::format("P{:02d}", k + 1);
  }
}

// Patients numbered densely in sample order (patient k is the k-th patient met), so that
// per-patient tables can be indexed by patient.
void renumber_patients(std::vector<DemoSample>& samples) {
  const std::size_t unset = samples.size();
  std::vector<std::size_t> renumbered(samples.size(), unset);
  std::size_t next = 0;
  for (DemoSample& s : samples) {
    if (renumbered[s.patient] == unset) renumbered[s.patient] = next++;
    s.patient = renumbered[s.patient];
  }
}

void stage_tumors(std::vector<DemoSample>& samples, Random& random) {
  std::vector<std::size_t> tumors = indices_of(samples, Status::Tumor);
  random.shuffle(tumors);
  for (std::size_t k = 0; k < tumors.size(); ++k) samples[tumors[k]].late_stage = k < tumors.size() / 2;
}

struct Patient {
  double age;
  double inflammation;
  double ca125;
};

// Marker level in U/mL: higher with a tumour, a little with a benign lesion, and with the
// patient's inflammation.
Patient draw_patient(bool has_tumor, bool benign, Random& random) {
  Patient patient;
  patient.age = std::clamp(std::round(random.normal(cohort_mean_age, 10.0)), 30.0, 85.0);
  patient.inflammation = random.normal();
  const double log2_level = 3.5 + (has_tumor ? 2.0 : 0.0) + (benign ? 0.5 : 0.0) +
                            0.7 * patient.inflammation + random.normal(0.0, 0.5);
  patient.ca125 = rounded(std::exp2(log2_level), 10.0);
  return patient;
}

void describe_patients(std::vector<DemoSample>& samples, Random& random) {
  for (std::size_t p = 0; p < patient_count(samples); ++p) {
    bool has_tumor = false, benign = false;
    for (const DemoSample& s : samples) {
      if (s.patient != p) continue;
      has_tumor |= s.status == Status::Tumor;
      benign |= s.status == Status::Benign;
    }
    const Patient patient = draw_patient(has_tumor, benign, random);
    for (DemoSample& s : samples) {
      if (s.patient != p) continue;
      s.age = patient.age;
      s.inflammation = patient.inflammation;
      s.age_record = patient.age;
      s.ca125_record = patient.ca125;
      if (s.status == Status::Tumor) s.stage_record = s.late_stage ? "Late" : "Early";
    }
  }
}

// A few records are missing, as in any clinical sheet: two ages, three marker levels and one
// tumour stage. Runs before the QC samples join, so only study samples lose a record.
void drop_some_records(std::vector<DemoSample>& samples, Random& random) {
  std::vector<std::size_t> study(samples.size());
  for (std::size_t i = 0; i < study.size(); ++i) study[i] = i;
  random.shuffle(study);
  samples[study[0]].age_record.reset();
  samples[study[1]].age_record.reset();
  samples[study[2]].ca125_record.reset();
  samples[study[3]].ca125_record.reset();
  samples[study[4]].ca125_record.reset();
  const std::vector<std::size_t> tumors = indices_of(samples, Status::Tumor);
  samples[tumors[random.below(tumors.size())]].stage_record.reset();
}

}  // namespace

std::string status_text(Status status) {
  switch (status) {
    case Status::Tumor: return "Tumor";
    case Status::Normal: return "Normal";
    case Status::Benign: return "Benign";
    case Status::QC: return "QC";
  }
  return "QC";
}

std::size_t patient_count(const std::vector<DemoSample>& samples) {
  std::size_t count = 0;
  for (const DemoSample& s : samples)
    if (s.status != Status::QC) count = std::max(count, s.patient + 1);
  return count;
}

std::vector<DemoSample> demo_samples(Random& random) {
  std::vector<Status> statuses;
  statuses.insert(statuses.end(), tumor_count, Status::Tumor);
  statuses.insert(statuses.end(), normal_count, Status::Normal);
  statuses.insert(statuses.end(), benign_count, Status::Benign);
  random.shuffle(statuses);

  std::vector<DemoSample> samples;
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    DemoSample s;
    s.id = fmt::format("SPL {:03d}", i + 1);
    s.status = statuses[i];
    s.patient = i;
    samples.push_back(std::move(s));
  }
  pair_normals_with_tumors(samples, random);
  renumber_patients(samples);
  stage_tumors(samples, random);
  describe_patients(samples, random);
  drop_some_records(samples, random);

  for (std::size_t q = 0; q < qc_count; ++q) {
    DemoSample qc;
    qc.id = fmt::format("SPL QC{}", q + 1);
    qc.status = Status::QC;
    samples.push_back(std::move(qc));
  }
  return samples;
}

Table sample_information(const std::vector<DemoSample>& samples) {
  std::vector<std::optional<std::string>> status, stage, pairs;
  std::vector<double> age, ca125;
  Table table;
  table.index_name = "SampleID";
  for (const DemoSample& s : samples) {
    table.index.push_back(s.id);
    status.push_back(s.status == Status::QC ? std::nullopt : std::optional(status_text(s.status)));
    stage.push_back(s.stage_record);
    pairs.push_back(s.pair);
    age.push_back(s.age_record.value_or(std::nan("")));
    ca125.push_back(s.ca125_record.value_or(std::nan("")));
  }
  table.add_column("Pathological_Status", Column::of_texts(std::move(status)));
  table.add_column("Stage(Categorical)", Column::of_texts(std::move(stage)));
  table.add_column("Age(Numerical)", Column::of_floats(std::move(age)));
  table.add_column("CA125(Numerical)", Column::of_floats(std::move(ca125)));
  table.add_column("Pairs", Column::of_texts(std::move(pairs)));
  return table;
}

}  // namespace kalvora::demo
