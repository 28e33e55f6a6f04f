#pragma once
// Building blocks shared by the figure functions: an empty figure with the template, traces
// written the way plotly.py writes them, and numbers with NaN as null.

#include <string>
#include <string_view>
#include <vector>

#include "chartora/chartora.h"

namespace kalvora::chartora {

// {"data": [], "layout": {"template": ...}}: what plotly.py's go.Figure() serialises to.
Json new_figure();

// A trace of the given type. plotly.py writes trace properties (and the keys of nested
// objects) sorted by name, with "type" last.
Json make_trace(const std::string& type, Json props);

// NaN and infinities become null: Plotly leaves those points out.
Json number(double value);
Json numbers(const std::vector<double>& values);
Json numbers(const Matrix& rows);

// Numbers as precise as a figure can show them, no more: the answer carries a few digits
// where it would carry seventeen. A colour of a heatmap tells values apart to a part in ten
// thousand at best; a point's position on a plot of a few thousand pixels at most, or a value
// binned by a histogram, needs six digits (and hovers show fewer).
inline constexpr int colour_digits = 4;
inline constexpr int position_digits = 6;
// `value` rounded to `digits` significant digits: the double nearest to that decimal, which
// the JSON writer spells with those digits alone. NaN and infinities stay as they are.
double significant(double value, int digits);
Json rounded_numbers(const std::vector<double>& values, int digits);
Json rounded_numbers(const Matrix& rows, int digits);
Json texts(const std::vector<std::string>& values);
// Text from data as Plotly shows it literally: Plotly reads a subset of HTML in labels, titles
// and hover text (links, bold, line breaks) and decodes entities, so "&", "<" and ">" become
// entities.
std::string shown_as_text(std::string_view text);

// Row positions of a table column, and the values or labels at those rows.
std::vector<double> column_numbers(const Column& column, const std::vector<std::size_t>& rows);
std::vector<std::string> labels_at(const Table& table, const std::vector<std::size_t>& rows);
std::vector<std::size_t> rows_with_text(const Column& column, const std::string& text);

// Smallest and largest value skipping NaN; NaN when there is none (numpy's nanmin/nanmax).
double nan_min(const std::vector<double>& values);
double nan_max(const std::vector<double>& values);

// The axis style most figures give both axes.
Json axis_template();

// Sets layout keys in the order given, merging nested objects (so an axis keeps its title
// when a style is applied after it, as update_layout does).
void update_layout(Json& figure, const Json& values);

// A (possibly nested) text as plotly.py writes titles: {"text": ...}.
Json title_of(const std::string& text);
// A title with `notes` under it in smaller type, shown literally, each note starting a line and
// broken between words into lines of at most `line_chars` characters (a longer word stands on a
// line of its own); the title alone without notes. What a reader must know before reading the
// figure.
struct NotedTitle {
  Json title;
  int top_margin;  // what holds the title and its lines above the plot
};
NotedTitle title_with_notes(const std::string& title, const std::vector<std::string>& notes, std::size_t line_chars);

}  // namespace kalvora::chartora
