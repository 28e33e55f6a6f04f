/*
 * Runs one two-group test per feature and builds the differential result table. Both public entry
 * points turn the method name into a test and check the arguments. They then wrap each sample list
 * in a value reader: SampleColumns when samples are columns, SampleRows when samples are rows.
 * test_every_feature splits the features into chunks run in parallel. Each chunk gathers both
 * groups into per-thread contiguous blocks, tests each feature and writes statistic, p-value,
 * medians and fold change at that feature's own index. result_table then adjusts all p-values
 * together, derives score and significance class, and assembles the table in feature order.
 */
#include <cmath>
#include <limits>
#include <span>
#include <stdexcept>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include "diff/diff.h"
#include "errors/stop.h"
#include "stats/fdr.h"
#include "stats/mann_whitney.h"
#include "stats/summary.h"
#include "stats/t_tests.h"
#include "stats/wilcoxon.h"

namespace kalvora::diff {

namespace {

enum class Test { Welch, PairedT, MannWhitney, SignedRank };

// An exact, case-sensitive match against the four method names. Both callers run it first, so an
// unknown method throws before any sample is looked up.
Test test_of(std::string_view method) {
  if (method == t_test_unpaired) return Test::Welch;
  if (method == t_test_paired) return Test::PairedT;
  if (method == wilcoxon_unpaired) return Test::MannWhitney;
  if (method == wilcoxon_paired) return Test::SignedRank;
  throw std::invalid_argument("unknown differential method: " + std::string(method));
}

// The values of one group, feature by feature: `block` gets the values of features
// [first, last), each feature's run of samples in a row, so each test reads one short run; done
// per block to stay in cache and run in parallel.
class GroupValues {
 public:
  std::size_t width() const { return width_; }
  // Feature `offset` of a block filled by gather. The block holds `width` values per feature back
  // to back, so with width 5, offset 2 is block[10..15).
  std::span<const double> row(const std::vector<double>& block, std::size_t offset) const {
    return {block.data() + offset * width_, width_};
  }

 protected:
  explicit GroupValues(std::size_t width) : width_(width) {}
  // Float columns are read from their storage directly; any other column type goes through
  // number().
  static double value(const Column& column, std::size_t i) {
    return column.type == ColumnType::Float ? column.floats[i] : column.number(i);
  }

 private:
  std::size_t width_;
};

// Features in rows, one column per sample (looked up once: an absent sample throws here).
class SampleColumns : public GroupValues {
 public:
  SampleColumns(const Table& table, const std::vector<std::string>& samples) : GroupValues(samples.size()) {
    for (const std::string& sample : samples) columns_.push_back(&table.column(sample));
  }
  // Loops sample-major: each sample column is read sequentially across the chunk's features, while
  // writes stride by width into the feature rows.
  void gather(std::size_t first, std::size_t last, std::vector<double>& block) const {
    block.resize((last - first) * width());
    for (std::size_t j = 0; j < width(); ++j)
      for (std::size_t f = first; f < last; ++f) block[(f - first) * width() + j] = value(*columns_[j], f);
  }

 private:
  std::vector<const Column*> columns_;
};

// Features in columns, one row per sample: the shape matrices are stored in, read in place.
class SampleRows : public GroupValues {
 public:
  SampleRows(const Table& table, const std::vector<std::string>& samples)
      : GroupValues(samples.size()), table_(table) {
    for (const std::string& sample : samples) {
      const auto row = table.find_row(sample);
      // find_row reports a missing sample as an empty optional, so the absence becomes
      // std::out_of_range here, before any test runs.
      if (!row) throw std::out_of_range("sample '" + sample + "' is not a row of the matrix");
      rows_.push_back(*row);
    }
  }
  void gather(std::size_t first, std::size_t last, std::vector<double>& block) const {
    block.resize((last - first) * width());
    // Feature-major: each matrix column is one feature, and rows_ picks the group's samples out of
    // it in list order, so a sample listed twice is read twice.
    for (std::size_t f = first; f < last; ++f) {
      const Column& column = table_.data[f];
      double* out = block.data() + (f - first) * width();
      for (std::size_t j = 0; j < width(); ++j) out[j] = value(column, rows_[j]);
    }
  }

 private:
  // Held by reference, so the table must outlive this reader; within compare_sample_groups it
  // does.
  const Table& table_;
  std::vector<std::size_t> rows_;
};

// Buffers reused across the features of one chunk, so the loop does not allocate.
struct Scratch {
  std::vector<double> target_block, reference_block;  // the chunk's values, feature by feature
  std::vector<double> target, reference;            // present values of each group
  std::vector<double> paired_target, paired_reference;  // complete pairs
};

// Keeps position i only when both sides are present, so the vectors stay aligned pair by pair. For
// example, target {1,NaN,3} and reference {2,4,NaN} leave the single pair (1,2). Indexing
// reference by target's length relies on the equal list lengths that check_arguments enforces for
// paired methods.
void complete_pairs(std::span<const double> target, std::span<const double> reference,
                    Scratch& scratch) {
  scratch.paired_target.clear();
  scratch.paired_reference.clear();
  for (std::size_t i = 0; i < target.size(); ++i) {
    if (std::isnan(target[i]) || std::isnan(reference[i])) continue;
    scratch.paired_target.push_back(target[i]);
    scratch.paired_reference.push_back(reference[i]);
  }
}

// Expects scratch.target and scratch.reference to hold the present values.
stats::TestResult feature_test(Test test, std::span<const double> target,
                               std::span<const double> reference, Scratch& scratch) {
  // Paired tests work from the raw rows rather than the per-group present values, because dropping
  // NaNs per group would shift the pairs against each other.
  if (test == Test::PairedT || test == Test::SignedRank) {
    complete_pairs(target, reference, scratch);
    // With fewer than 2 complete pairs a default TestResult is returned, and that feature gets no
    // statistic or p-value.
    if (scratch.paired_target.size() < 2) return {};
    return test == Test::PairedT
               ? stats::paired_t_test(scratch.paired_target, scratch.paired_reference)
               : stats::wilcoxon_signed_rank(scratch.paired_target, scratch.paired_reference);
  }
  // Unpaired tests read the present values the caller gathered. Each group needs 2 non-NaN values,
  // so 3 target values against 1 reference value give no result.
  if (scratch.target.size() < 2 || scratch.reference.size() < 2) return {};
  return test == Test::Welch ? stats::welch_t_test(scratch.target, scratch.reference)
                             : stats::mann_whitney_u(scratch.target, scratch.reference);
}

// Per-feature outputs sized up front, so parallel chunks write disjoint slots by feature index
// without locking.
struct FeatureColumns {
  explicit FeatureColumns(std::size_t n)
      : target_median(n), ref_median(n), log2fc(n), statistic(n), p_value(n) {}
  std::vector<double> target_median, ref_median, log2fc, statistic, p_value;
};

template <class Values>
FeatureColumns test_every_feature(Test test, const Values& target, const Values& reference,
                                  std::size_t n_features) {
  FeatureColumns out(n_features);
  // One set of buffers per worker thread, kept across its chunks.
  tbb::enumerable_thread_specific<Scratch> scratches;
  // Grain size 64 sets how finely TBB splits the feature range. Each chunk gathers its features
  // into the thread's blocks once.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n_features, 64),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      // Checked once per chunk. A stop request throws out of parallel_for, so no
                      // partial table is returned.
                      throw_if_stopped();
                      Scratch& scratch = scratches.local();
                      target.gather(range.begin(), range.end(), scratch.target_block);
                      reference.gather(range.begin(), range.end(), scratch.reference_block);
                      for (std::size_t f = range.begin(); f != range.end(); ++f) {
                        const auto target_row = target.row(scratch.target_block, f - range.begin());
                        const auto reference_row =
                            reference.row(scratch.reference_block, f - range.begin());
                        // These fill scratch.target and scratch.reference, which the unpaired
                        // branch of feature_test and the medians read, so they must run before
                        // both.
                        stats::present_values_into(target_row, scratch.target);
                        stats::present_values_into(reference_row, scratch.reference);
                        const stats::TestResult result =
                            feature_test(test, target_row, reference_row, scratch);
                        out.statistic[f] = result.statistic;
                        out.p_value[f] = result.p_value;
                        // Last: the medians reorder the present values in place.
                        out.target_median[f] = stats::median_in_place(scratch.target);
                        out.ref_median[f] = stats::median_in_place(scratch.reference);
                        // A plain difference of medians. It is a log2 fold change when the values
                        // are on a log2 scale; for example, medians 7.5 and 5.0 give 2.5.
                        out.log2fc[f] = out.target_median[f] - out.ref_median[f];
                      }
                    });
  return out;
}

// An FDR of exactly 0 would give an infinite score; the smallest positive double keeps it
// finite and above every other feature.
std::vector<double> minus_log10(const std::vector<double>& fdr) {
  // NaN FDRs pass through, so untested features stay empty. FDR 0.01 gives 2, and FDR 0 gives
  // about 323.3.
  std::vector<double> out(fdr.size());
  for (std::size_t i = 0; i < fdr.size(); ++i)
    out[i] = std::isnan(fdr[i])
                 ? fdr[i]
                 : -std::log10(std::max(fdr[i], std::numeric_limits<double>::denorm_min()));
  return out;
}

}  // namespace

bool is_paired_method(std::string_view method) {
  return method.find("Paired") != std::string_view::npos;
}

bool is_known_method(std::string_view method) {
  return method == t_test_unpaired || method == t_test_paired || method == wilcoxon_unpaired ||
         method == wilcoxon_paired;
}

std::string significance_class(double fdr, double log2fc, double fdr_cutoff,
                               double log2fc_cutoff) {
  // Written as !(fdr < cutoff) so that a NaN FDR from an untested feature also falls into the
  // empty class.
  if (!(fdr < fdr_cutoff)) return "";
  // With cut-off 1: log2fc 1.0 gives S-U, 0.4 gives U, -1.2 gives S-D and exactly 0 gives the
  // empty class.
  if (log2fc > 0) return log2fc >= log2fc_cutoff ? "S-U" : "U";
  if (log2fc < 0) return log2fc <= -log2fc_cutoff ? "S-D" : "D";
  return "";
}

namespace {

// The method name is checked by test_of. This rejects only NaN cut-offs and, for paired methods,
// unequal list lengths that complete_pairs could not align.
void check_arguments(std::string_view method, double fdr_cutoff, double log2fc_cutoff,
                     const std::vector<std::string>& target, const std::vector<std::string>& reference) {
  if (std::isnan(fdr_cutoff) || std::isnan(log2fc_cutoff))
    throw std::invalid_argument("the FDR and fold-change cut-offs must be numbers");
  if (is_paired_method(method) && target.size() != reference.size())
    throw std::invalid_argument("a paired comparison needs as many target as reference samples");
}

// Takes the columns by value so their vectors can be moved into the table rather than copied.
Table result_table(const std::vector<std::string>& features, FeatureColumns columns, double fdr_cutoff,
                   double log2fc_cutoff) {
  const std::size_t n = features.size();
  // Benjamini–Hochberg needs every p-value at once, so it runs here, after the parallel loop has
  // finished.
  std::vector<double> fdr = stats::benjamini_hochberg(columns.p_value);
  std::vector<double> score = minus_log10(fdr);
  // Features without a class hold an empty string, not an absent value, because significance_class
  // always returns a string.
  std::vector<std::optional<std::string>> significance(n);
  for (std::size_t f = 0; f < n; ++f)
    significance[f] = significance_class(fdr[f], columns.log2fc[f], fdr_cutoff, log2fc_cutoff);

  Table out;
  out.index_name = "Feature";
  out.index = features;
  out.add_column("TargetMedian", Column::of_floats(std::move(columns.target_median)));
  out.add_column("RefMedian", Column::of_floats(std::move(columns.ref_median)));
  out.add_column("Log2FC(median)", Column::of_floats(std::move(columns.log2fc)));
  out.add_column("Statistic", Column::of_floats(std::move(columns.statistic)));
  out.add_column("P-value", Column::of_floats(std::move(columns.p_value)));
  out.add_column("FDR", Column::of_floats(std::move(fdr)));
  out.add_column("-Log10(FDR)", Column::of_floats(std::move(score)));
  out.add_column("Significance", Column::of_texts(std::move(significance)));
  return out;
}

}  // namespace

Table compare_two_groups(const Table& features_by_samples, const std::vector<std::string>& target,
                         const std::vector<std::string>& reference, std::string_view method,
                         double fdr_cutoff, double log2fc_cutoff) {
  const Test test = test_of(method);
  check_arguments(method, fdr_cutoff, log2fc_cutoff, target, reference);
  // Both groups are resolved to columns before any test runs, so a missing sample fails at once.
  const SampleColumns target_values(features_by_samples, target);
  const SampleColumns reference_values(features_by_samples, reference);
  // Result rows follow the input index one for one, because test_every_feature writes at each
  // row's own position.
  return result_table(features_by_samples.index,
                      test_every_feature(test, target_values, reference_values, features_by_samples.n_rows()),
                      fdr_cutoff, log2fc_cutoff);
}

Table compare_sample_groups(const Table& samples_by_features, const std::vector<std::string>& target,
                            const std::vector<std::string>& reference, std::string_view method,
                            double fdr_cutoff, double log2fc_cutoff) {
  const Test test = test_of(method);
  check_arguments(method, fdr_cutoff, log2fc_cutoff, target, reference);
  const SampleRows target_values(samples_by_features, target);
  const SampleRows reference_values(samples_by_features, reference);
  // Here the features are the matrix columns, so the column names become the result index and
  // n_cols the feature count.
  return result_table(samples_by_features.columns,
                      test_every_feature(test, target_values, reference_values, samples_by_features.n_cols()),
                      fdr_cutoff, log2fc_cutoff);
}

}  // namespace kalvora::diff
