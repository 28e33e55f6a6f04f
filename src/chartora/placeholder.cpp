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

}  // namespace kalvora::chartora
