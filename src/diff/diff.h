#pragma once
// The two-group comparison behind the differential-expression section: one test per feature
// between a target and a reference group of samples, with FDR and significance classes.

#include <string>
#include <string_view>
#include <vector>

#include "table/table.h"

namespace kalvora::diff {

inline constexpr std::string_view t_test_unpaired = "T-test(Unpaired)";
inline constexpr std::string_view t_test_paired = "T-test(Paired)";
inline constexpr std::string_view wilcoxon_unpaired = "Wilcoxon(Unpaired)";
inline constexpr std::string_view wilcoxon_paired = "Wilcoxon(Paired)";

// A method is paired when its name holds "Paired" (case counts; "Unpaired" does not).
bool is_paired_method(std::string_view method);
// One of the four method names above.
bool is_known_method(std::string_view method);

// Compares, for every row (feature) of a features-by-samples table, the values of the target
// samples with those of the reference samples. For a paired method position i of both lists
// is one pair. Result: index "Feature" with the rows in input order, columns "TargetMedian",
// "RefMedian", "Log2FC(median)", "Statistic", "P-value", "FDR", "-Log10(FDR)", "Significance".
// A feature with fewer than 2 present values in a group (2 complete pairs when paired) gets
// no statistic, p-value or FDR. Throws std::invalid_argument for an unknown method, a NaN
// cut-off or paired lists of different lengths, std::out_of_range for a sample that is not
// a column.
Table compare_two_groups(const Table& features_by_samples, const std::vector<std::string>& target,
                         const std::vector<std::string>& reference, std::string_view method,
                         double fdr_cutoff, double log2fc_cutoff);

// The same comparison on a samples-by-features matrix (rows are samples, columns features: the
// shape matrices are stored in), read in place without transposing it. The result's rows are
// the matrix's columns in order. Throws as above, std::out_of_range for a sample that is not a
// row.
Table compare_sample_groups(const Table& samples_by_features, const std::vector<std::string>& target,
                            const std::vector<std::string>& reference, std::string_view method,
                            double fdr_cutoff, double log2fc_cutoff);

// The significance class of one feature: "S-U", "U", "S-D", "D", or empty when its FDR is not
// below the cut-off or its fold change has no direction.
std::string significance_class(double fdr, double log2fc, double fdr_cutoff,
                               double log2fc_cutoff);

}  // namespace kalvora::diff
