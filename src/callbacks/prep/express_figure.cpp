/*
 * Builds a Plotly figure as JSON: one trace on an x/y pair whose axes anchor each other.
 * update_layout deep-merges later settings into that layout.
 */
#include "callbacks/prep/express_figure.h"

#include "chartora/chartora.h"

namespace kalvora::callbacks {
namespace {

Json express_axis(const std::string& anchor, const std::string& title) {
  Json axis = Json::object();
  axis["anchor"] = anchor;
  axis["domain"] = {0.0, 1.0};
  axis["title"] = {{"text", title}};
  return axis;
}

// Recurses only when both sides hold an object under the key; anything else, arrays included,
// replaces the old value. So {"xaxis": {"showgrid": false}} keeps the axis's anchor and title.
void merge(Json& target, const Json& values) {
  for (const auto& [key, value] : values.items()) {
    if (value.is_object() && target.contains(key) && target[key].is_object()) merge(target[key], value);
    else target[key] = value;
  }
}

}  // namespace

Json express_figure(Json trace, const std::string& x_title, const std::string& y_title,
                    const std::string& mode_key, const std::string& mode_value) {
  Json layout = Json::object();
  layout["template"] = chartora::plotly_template();
  layout["xaxis"] = express_axis("y", x_title);
  layout["yaxis"] = express_axis("x", y_title);
  layout["legend"] = {{"tracegroupgap", 0}};
  layout["margin"] = {{"t", 60}};
  layout[mode_key] = mode_value;
  Json figure = Json::object();
  // Moved in, not listed: an initializer list would copy every point of the trace.
  figure["data"] = Json::array();
  figure["data"].push_back(std::move(trace));
  figure["layout"] = std::move(layout);
  return figure;
}

void update_layout(Json& figure, const Json& values) { merge(figure["layout"], values); }

}  // namespace kalvora::callbacks
