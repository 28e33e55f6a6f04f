#pragma once
// The expression model of the demo: log2 ratios against a pooled reference, with group
// effects, patient effects, measurement noise and missing values.

#include <string>
#include <vector>

#include "demo/features.h"
#include "demo/random.h"
#include "demo/samples.h"
#include "table/table.h"

namespace kalvora::demo {

// Expected log2 ratios before measurement noise, samples by features, row-major.
struct Signal {
  std::size_t n_features = 0;
  std::vector<double> values;
  std::vector<double> baseline;  // per feature: its level in a normal sample of an average patient
  double at(std::size_t sample, std::size_t feature) const { return values[sample * n_features + feature]; }
};

// Tumours raise the inflammation genes and lower the collagen genes, late-stage tumours raise
// the fibrinolysis genes, a few glycosylation enzymes shift with tumour status, a few genes
// drift with age and benign lesions sit a third of the way towards the tumours.
Signal protein_signal(const std::vector<DemoSample>& samples, const std::vector<std::string>& proteins,
                      Random& random);

// A glycoform follows its protein and, at remodelled sites in tumours, shifts with its glycan:
// fucosylated and multiply sialylated forms rise, oligomannose forms fall.
Signal glycoform_signal(const std::vector<DemoSample>& samples, const std::vector<Glycoform>& glycoforms,
                        const Signal& proteins, Random& random);

// Samples by features: the signal plus noise, a few percent of values missing (most features
// complete, some sparse, about one in a hundred mostly empty), rounded to four decimals.
Table measured_matrix(const std::vector<DemoSample>& samples, const std::vector<std::string>& features,
                      const Signal& signal, Random& random);

}  // namespace kalvora::demo
