/*
 * Builds placeholder figures: a blank one with 20-pixel margins, light steel blue paper and the
 * given height, and a variant that lays one centred note over it.
 */
#include "chartora/chartora.h"
#include "chartora/figure.h"

namespace kalvora::chartora {

Json build_default_fig(int height) {
  Json figure = new_figure();
  update_layout(figure, Json{{"margin", {{"l", 20}, {"r", 20}, {"t", 20}, {"b", 20}}},
                             {"paper_bgcolor", "LightSteelBlue"},
                             {"height", height}});
  return figure;
}

Json build_default_fig(const std::string& note, int height) {
  // Starting from the blank figure gives both overloads the same margins, colour and height. The
  // second layout update then only adds the note and hides the axes.
  Json figure = build_default_fig(height);
  // Axes hidden: the note alone is what the figure has to say.
  update_layout(figure, Json{{"annotations", Json::array({Json{{"showarrow", false},
                                                               {"text", shown_as_text(note)},
                                                               {"x", 0.5},
                                                               {"xref", "paper"},
                                                               {"y", 0.5},
                                                               {"yref", "paper"}}})},
                             {"xaxis", {{"visible", false}}},
                             {"yaxis", {{"visible", false}}}});
  return figure;
}

}  // namespace kalvora::chartora
