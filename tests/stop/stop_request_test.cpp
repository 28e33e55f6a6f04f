// Once the process is asked to stop (SIGINT, SIGTERM), every long loop gives up with Stopped
// at its next step instead of computing on: the table reader, the preprocessing, the
// differential tests, the association loops and the distances of a clustering. The request is
// never taken back, hence a test program of its own.
#include "errors/stop.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "assoc/assoc.h"
#include "diff/diff.h"
#include "preprocess/preprocess.h"
#include "stats/linkage.h"
#include "stats/pair_distances.h"
#include "table/read_csv.h"

namespace kalvora {
namespace {

// 40 samples by 30 features, the phenotype alternating 0 and 1.
struct Data {
  std::vector<std::string> samples, features;
  std::vector<double> values;
  Table matrix, info;
  Data() {
    for (int f = 0; f < 30; ++f) features.push_back(fmt::format("F{}", f));
    for (int s = 0; s < 40; ++s) {
      samples.push_back(fmt::format("S{}", s));
      for (int f = 0; f < 30; ++f) values.push_back(std::sin(s * 31.0 + f) + (s % 2) * (f % 3));
    }
    matrix = Table::from_matrix(samples, features, values);
    info.index = samples;
    std::vector<double> status;
    for (int s = 0; s < 40; ++s) status.push_back(s % 2);
    info.add_column("Status", Column::of_floats(status));
  }
  std::string text() const {
    std::string out = fmt::format("ID\t{}", fmt::join(features, "\t"));
    for (std::size_t s = 0; s < samples.size(); ++s) {
      out += fmt::format("\n{}", samples[s]);
      for (std::size_t f = 0; f < features.size(); ++f) out += fmt::format("\t{}", values[s * features.size() + f]);
    }
    return out + '\n';
  }
};

TEST(StopRequest, EveryLongLoopGivesUp) {
  const Data d;
  const std::vector<std::string> target(d.samples.begin(), d.samples.begin() + 20);
  const std::vector<std::string> reference(d.samples.begin() + 20, d.samples.end());
  preprocess::Settings settings;
  settings.normalization = std::string("MedianNorm");
  const std::vector<std::pair<const char*, std::function<void()>>> loops{
      {"reading a table", [&] { parse_csv(d.text(), {.sep = '\t'}); }},
      {"preprocessing", [&] { preprocess::preprocess(d.matrix, settings); }},
      {"differential tests", [&] { diff::compare_sample_groups(d.matrix, target, reference, diff::t_test_unpaired, 0.05, 1); }},
      {"correlation", [&] { assoc::phenotype_feature_correlation(d.matrix, d.samples, d.features, d.info, "Status"); }},
      {"logistic regression", [&] { assoc::phenotype_feature_logistic(d.matrix, d.samples, d.features, d.info, "Status"); }},
      {"distances", [&] {
         stats::detail::Triangle<double> distances(static_cast<std::int64_t>(d.samples.size()));
         std::vector<stats::detail::Scan> nearest(d.samples.size());
         stats::detail::euclidean_distances(stats::RowMatrix{d.values, d.samples.size(), d.features.size()}, distances,
                                            nearest);
       }},
  };
  // Each runs whole before the request, so what follows is the request's doing.
  for (const auto& [what, loop] : loops) EXPECT_NO_THROW(loop()) << what;
  request_stop();
  for (const auto& [what, loop] : loops) EXPECT_THROW(loop(), Stopped) << what;
}

}  // namespace
}  // namespace kalvora
