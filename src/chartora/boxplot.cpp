/*
 * Draws one gene's expression in two sample groups as a box plot, laid out the way px.box would
 * produce it. GroupValues collects a long table of (group, value) pairs from the gene's row, group
 * `a` first. boxplot then sends a single box trace whose x holds the group labels, so plotly
 * splits it into one box per group. The layout is applied in two passes: first the px.box frame,
 * then the shared style with a title that carries the notes.
 */
#include "chartora/chartora.h"
#include "chartora/figure.h"

namespace kalvora::chartora {

namespace {

// The long table px.box draws: one (group, value) pair per sample found, group `a` first.
struct GroupValues {
  // Parallel to `values`: entry i of each forms one pair.
  std::vector<std::string> groups;
  std::vector<double> values;

  // Samples that are not columns of `df` are skipped without error, so a group may end up with
  // fewer values or none.
  void add(const Table& df, std::size_t row, const std::vector<std::string>& samples,
           const std::string& name) {
    for (const auto& sample : samples) {
      if (auto col = df.find_column(sample)) {
        groups.push_back(name);
        values.push_back(df.data[*col].number(row));
      }
    }
  }
};

// The frame px.box gives its single-panel figure before our own layout values.
Json express_axis(const char* anchor, const char* title) {
  return Json{{"anchor", anchor}, {"domain", {0.0, 1.0}}, {"title", title_of(title)}};
}

}  // namespace

Json boxplot(const Table& df, const std::string& gene, const std::vector<std::string>& a,
             const std::vector<std::string>& b, const std::string& name_a,
             const std::string& name_b, const std::string& title, int figure_height,
             const std::vector<std::string>& notes) {
  // A gene missing from the index gives the placeholder figure.
  const auto row = df.find_row(gene);
  if (!row) return build_default_fig(figure_height);

  GroupValues long_table;
  // Adding group `a` first puts name_a first along the x axis.
  long_table.add(df, *row, a, name_a);
  long_table.add(df, *row, b, name_b);

  // The trace below is added only when at least one sample was found.
  Json figure = new_figure();
  // px.box draws no trace at all when no sample was found.
  if (!long_table.groups.empty()) figure["data"].push_back(make_trace(
      "box", Json{{"alignmentgroup", "True"},
                  {"hovertemplate", "Group=%{x}<br>Expression=%{y}<extra></extra>"},
                  {"legendgroup", ""},
                  {"marker", {{"color", "#636efa"}}},
                  {"name", ""},
                  {"notched", false},
                  {"offsetgroup", ""},
                  {"orientation", "v"},
                  {"showlegend", false},
                  {"x", texts(long_table.groups)},
                  {"x0", " "},
                  {"xaxis", "x"},
                  {"y", numbers(long_table.values)},
                  {"y0", " "},
                  {"yaxis", "y"}}));
  // The first pass sets the px.box frame; the second pass below replaces the axes with the
  // template.
  update_layout(figure, Json{{"xaxis", express_axis("y", "Group")},
                             {"yaxis", express_axis("x", "Expression")},
                             {"legend", {{"tracegroupgap", 0}}},
                             {"margin", {{"t", 60}}},
                             {"boxmode", "group"}});
  // The box plot spans a third of the page.
  NotedTitle noted = title_with_notes(title, notes, 55);
  // The top margin comes from title_with_notes, so it grows with the notes placed under the title.
  update_layout(figure, Json{{"clickmode", "event+select"},
                             {"xaxis", axis_template()},
                             {"yaxis", axis_template()},
                             {"title", std::move(noted.title)},
                             {"margin", {{"l", 20}, {"r", 20}, {"t", noted.top_margin}, {"b", 20}}},
                             {"height", figure_height},
                             {"paper_bgcolor", "White"},
                             {"plot_bgcolor", "White"}});
  return figure;
}

}  // namespace kalvora::chartora
