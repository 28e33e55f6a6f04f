// The enrichment chart against plotly express's bar chart of the same rows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "chartora/chartora.h"
#include "reference.h"
#include "reference_values.h"

namespace kalvora::chartora {
namespace {

using ::testing::IsEmpty;

Table result_of(const Json& terms, const Json& adjusted) {
  Table table;
  std::vector<std::optional<std::string>> names;
  std::vector<double> values;
  for (std::size_t i = 0; i < terms.size(); ++i) {
    table.index.push_back(std::to_string(i));
    names.emplace_back(terms[i].get<std::string>());
    values.push_back(enrich::testing::reference_number(adjusted[i]));
  }
  table.add_column("Term", Column::of_texts(std::move(names)));
  table.add_column("Adjusted P-value", Column::of_floats(std::move(values)));
  return table;
}

// 25 terms give the 10 smallest adjusted p-values, the smallest on top; an adjusted p-value of
// 1 is a bar of length 0, one of 0 an infinite (undrawn) bar, a missing one comes last; a
// result without rows keeps the axes, without bars.
TEST(EnrichmentBar, MatchesPlotlyExpress) {
  for (const auto& [name, ref] : enrich::testing::reference()["bars"].items()) {
    SCOPED_TRACE(name);
    const Json figure = enrichment_bar(result_of(ref["terms"], ref["adjusted"]), 500, ref["title"]);
    EXPECT_THAT(testing::json_differences(testing::without_template(figure), ref["figure"]), IsEmpty());
  }
  const Json& many = enrich::testing::reference()["bars"]["twenty_five_terms"];
  const Json bars = enrichment_bar(result_of(many["terms"], many["adjusted"]))["data"][0];
  const auto smallest = std::min_element(many["adjusted"].begin(), many["adjusted"].end()) - many["adjusted"].begin();
  EXPECT_EQ(bars["y"].size(), 10u);
  EXPECT_EQ(bars["y"].back(), many["terms"][smallest]);  // the last bar is drawn on top
}

// Names come from libraries anyone may write; Plotly reads HTML in labels and titles, so the
// chart sends them as entities, which Plotly shows as the text written.
TEST(EnrichmentBar, TermAndLibraryNamesAreShownAsText) {
  const Json figure = enrichment_bar(result_of(Json::parse(R"(["<a href=\"javascript:x()\">A</a> & <b>B</b>"])"),
                                               Json::parse("[0.01]")),
                                     500, "No term of <i>lib</i> overlaps");
  EXPECT_EQ(figure["data"][0]["y"][0], "&lt;a href=\"javascript:x()\"&gt;A&lt;/a&gt; &amp; &lt;b&gt;B&lt;/b&gt;");
  EXPECT_EQ(figure["layout"]["title"]["text"], "No term of &lt;i&gt;lib&lt;/i&gt; overlaps");
}

}  // namespace
}  // namespace kalvora::chartora
