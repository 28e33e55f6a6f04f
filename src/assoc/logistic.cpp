/*
 * Scores, feature by feature, how well a one-variable logistic model separates a categorical
 * phenotype's classes. Each feature's complete pairs are rejected or split into a training part
 * and a test part, and the split comes from a cache shared by all workers and keyed by pair count.
 * The training labels are numbered as classes, and the model is fitted on them. It scores the test
 * part with the probability of class index 1, and a ROC curve is built from those scores and
 * formatted as text. Workers take blocks of features and keep per-thread buffers. Results are
 * stored by feature index, so logistic_table keeps the order of features and drops the rejected
 * ones.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include "assoc/assoc.h"
#include "assoc/chosen_values.h"
#include "errors/stop.h"
#include "stats/logistic.h"
#include "stats/random_split.h"
#include "stats/roc.h"
#include "table/pytext.h"

namespace kalvora::assoc {

namespace {

// Features with fewer pairs never reach the split cache, so its slots start at this count.
constexpr std::size_t min_pairs = roc_min_pairs;
constexpr std::uint32_t split_seed = 42;

struct CurveRow {
  double auc;
  std::string fpr, tpr, thresholds;
};

struct Scratch {
  std::vector<double> x, y, train_x, test_x, classes_seen, scores;
  std::vector<std::size_t> train_classes;
  std::vector<char> positive;
  std::vector<char> text;
};

// The split depends on the number of pairs alone: each size met is drawn once, by the first
// feature that needs it, and sizes no feature has are never drawn.
class Splits {
 public:
  // There is one slot per possible pair count: a largest count of 25 gives 16 slots, for 10 to 25
  // pairs. A largest count under 10 gives none.
  explicit Splits(std::size_t max_pairs)
      : sizes_(max_pairs >= min_pairs ? max_pairs - min_pairs + 1 : 0),
        drawn_(std::make_unique<std::once_flag[]>(sizes_)),
        splits_(sizes_) {}
  // For example, 12 pairs use slot 2. call_once makes workers that need the same count at once
  // wait for a single draw, and splits_ is mutable because it is filled lazily from this const
  // method.
  const stats::TrainTestSplit& of(std::size_t n) const {
    const std::size_t k = n - min_pairs;
    // A feature cannot have more pairs than the samples with a phenotype value, the count the
    // cache was sized by.
    if (n < min_pairs || k >= sizes_) throw std::out_of_range("no train/test split for " + std::to_string(n) + " pairs");
    std::call_once(drawn_[k], [&] { splits_[k] = stats::train_test_split(n, split_seed); });
    return splits_[k];
  }

 private:
  std::size_t sizes_;
  std::unique_ptr<std::once_flag[]> drawn_;
  mutable std::vector<stats::TrainTestSplit> splits_;
};

// NaN and infinities fail the isfinite test, 3.0 passes and 2.5 fails.
bool whole(double label) { return std::isfinite(label) && label == std::floor(label); }

// The training part's classes in ascending order into s.classes_seen, and each training label's
// class into s.train_classes.
void number_training_classes(const stats::TrainTestSplit& split, Scratch& s) {
  // For example, training labels 1, 0, 1 give classes 0, 1 and class numbers 1, 0, 1.
  s.classes_seen.clear();
  for (std::size_t i : split.train) s.classes_seen.push_back(s.y[i]);
  std::sort(s.classes_seen.begin(), s.classes_seen.end());
  s.classes_seen.erase(std::unique(s.classes_seen.begin(), s.classes_seen.end()), s.classes_seen.end());
  s.train_classes.clear();
  for (std::size_t i : split.train)
    s.train_classes.push_back(static_cast<std::size_t>(
        std::lower_bound(s.classes_seen.begin(), s.classes_seen.end(), s.y[i]) - s.classes_seen.begin()));
}

// The test part's labels as positives (label 1) when they are exactly {0, 1} or {-1, 1}: the
// only label sets for which the curve knows its positive class and both classes are present.
bool test_positives(const stats::TrainTestSplit& split, Scratch& s) {
  bool has_one = false, has_other = false, has_zero = false, has_minus_one = false;
  s.positive.clear();
  for (std::size_t i : split.test) {
    const double label = s.y[i];
    if (label == 1) has_one = true;
    else if (label == 0) has_zero = true;
    else if (label == -1) has_minus_one = true;
    else has_other = true;
    s.positive.push_back(label == 1);
  }
  // Exactly one of 0 and -1 may appear beside 1: {0, 1} passes, while {-1, 0, 1} and {1} alone
  // fail.
  return has_one && !has_other && (has_zero != has_minus_one);
}

// Written into the worker's buffer first, so the text is allocated once at its length: a curve
// holds a point per distinct test score, and a run formats millions of them.
std::string joined(const std::vector<double>& values, std::vector<char>& buffer) {
  // This is the worst case, where every value takes the longest float text plus a comma.
  buffer.resize(values.size() * (kPyFloatMaxChars + 1));
  char* out = buffer.data();
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) *out++ = ',';
    out = py_float_to(values[i], out);
  }
  return std::string(buffer.data(), out);
}

std::optional<CurveRow> feature_curve(const ChosenValues& values, std::size_t f, const Splits& splits, Scratch& s) {
  // The returned flag is ignored, because only the pairs themselves matter here.
  values.pairs(f, s.x, s.y);
  if (s.x.size() < min_pairs) return std::nullopt;
  if (!std::all_of(s.x.begin(), s.x.end(), [](double v) { return std::isfinite(v); })) return std::nullopt;
  if (!std::all_of(s.y.begin(), s.y.end(), whole)) return std::nullopt;
  const stats::TrainTestSplit& split = splits.of(s.x.size());
  number_training_classes(split, s);
  if (s.classes_seen.size() < 2 || !test_positives(split, s)) return std::nullopt;

  s.train_x.clear();
  for (std::size_t i : split.train) s.train_x.push_back(s.x[i]);
  const stats::LogisticFit fit = stats::fit_logistic(s.train_x, s.train_classes, s.classes_seen.size());
  s.scores.clear();
  // Class index 1 is the second training class in ascending order. This is label 1 when training
  // holds {0, 1}.
  for (std::size_t i : split.test) s.scores.push_back(fit.probability(s.x[i], 1));
  const stats::RocCurve curve = stats::roc_curve(s.positive, s.scores);
  return CurveRow{stats::area_under_curve(curve), joined(curve.fpr, s.text), joined(curve.tpr, s.text),
                  joined(curve.thresholds, s.text)};
}

// Rows are taken by value so that their texts can be moved into the columns.
Table logistic_table(std::vector<std::optional<CurveRow>> rows, const std::vector<std::string>& features,
                     const std::string& phenotype) {
  std::vector<std::optional<std::string>> names, phenotypes, fpr, tpr, thresholds;
  std::vector<double> auc;
  for (std::size_t f = 0; f < rows.size(); ++f) {
    if (!rows[f]) continue;
    names.push_back(features[f]);
    phenotypes.push_back(phenotype);
    auc.push_back(rows[f]->auc);
    fpr.push_back(std::move(rows[f]->fpr));
    tpr.push_back(std::move(rows[f]->tpr));
    thresholds.push_back(std::move(rows[f]->thresholds));
  }
  Table table = numbered_rows(names.size());
  table.add_column("Feature", Column::of_texts(std::move(names)));
  table.add_column("Phenotype", Column::of_texts(std::move(phenotypes)));
  table.add_column("AUC", Column::of_floats(std::move(auc)));
  table.add_column("FPR", Column::of_texts(std::move(fpr)));
  table.add_column("TPR", Column::of_texts(std::move(tpr)));
  table.add_column("Thresholds", Column::of_texts(std::move(thresholds)));
  return table;
}

}  // namespace

bool is_numerical_phenotype(std::string_view phenotype) {
  return phenotype.find("(Numerical)") != std::string_view::npos;
}

Table phenotype_feature_logistic(const Table& data_df, const std::vector<std::string>& samples,
                                 const std::vector<std::string>& features, const Table& numeric_info_df,
                                 const std::string& phenotype) {
  // The table gets its columns but no rows, and no label is checked since ChosenValues is never
  // built.
  if (is_numerical_phenotype(phenotype)) return logistic_table({}, {}, phenotype);
  const ChosenValues values(data_df, samples, features, numeric_info_df, phenotype);
  // The count of samples with a phenotype value bounds every feature's pair count.
  const Splits splits(values.n_phenotype_values());
  std::vector<std::optional<CurveRow>> rows(values.n_features());
  tbb::enumerable_thread_specific<Scratch> scratches;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, values.n_features(), 64),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      // The stop check runs once per block of 64 features, not once per feature.
                      throw_if_stopped();
                      // Each worker thread reuses one set of buffers, including the text buffer,
                      // across all of its blocks.
                      Scratch& scratch = scratches.local();
                      for (std::size_t f = range.begin(); f != range.end(); ++f)
                        rows[f] = feature_curve(values, f, splits, scratch);
                    });
  return logistic_table(std::move(rows), features, phenotype);
}

}  // namespace kalvora::assoc
